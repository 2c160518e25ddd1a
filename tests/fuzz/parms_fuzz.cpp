// The parameter text: any text reads into the five numbers the reference of
// the token rules (text_model.h) finds in it, and the module's format of
// them reads back as the same five numbers, in every code page.
// The module formats with the system's "%d %d %d %d %d"; snprintf makes the
// same text for 32-bit integers.
#include "parameters/gamma_parms.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/text_model.h"

namespace {

// The longest text: five 11-character numbers and four spaces, with room to
// spare in the module's 128-byte block.
const size_t kTextBlock = 128;

bool SameParms(const GammaParms& a, const GammaParms& b)
{
    return a.lock == b.lock && std::memcmp(a.level, b.level, sizeof a.level) == 0;
}

void Format(const GammaParms& parms, char (&text)[kTextBlock])
{
    const int n = std::snprintf(text, sizeof text, "%d %d %d %d %d", static_cast<int>(parms.lock),
                                static_cast<int>(parms.level[0]), static_cast<int>(parms.level[1]),
                                static_cast<int>(parms.level[2]), static_cast<int>(parms.level[3]));
    FUZZ_CHECK(n > 0 && static_cast<size_t>(n) < 5 * 11 + 4 + 1);
}

void CheckRoundTrip(const GammaParms& parms)
{
    char text[kTextBlock];
    Format(parms, text);
    GammaParms back;
    ReadGammaParmsText(text, &back);
    FUZZ_CHECK(SameParms(parms, back));
    char again[kTextBlock];
    Format(back, again);
    FUZZ_CHECK(std::strcmp(text, again) == 0);
}

// Token k of the text by the reference, 0 when the text has none.
int32_t ModelToken(const std::vector<text_model::Char>& chars, const std::vector<size_t>& starts, size_t k)
{
    return k < starts.size() ? text_model::ParseInt(chars, starts[k]) : 0;
}

void CheckAgainstModel(const ExactText& t, const GammaParms& read)
{
    const std::vector<text_model::Char> chars = text_model::Chars(t.text(), LeadByteTable);
    const std::vector<size_t> starts = text_model::TokenStarts(chars, 5);
    FUZZ_CHECK(read.lock == ModelToken(chars, starts, 0));
    for (size_t k = 0; k < 4; ++k)
        FUZZ_CHECK(read.level[k] == ModelToken(chars, starts, k + 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const CodePageLeadBytes* const* page = FuzzCodePages(); *page; ++page) {
        LeadByteTable = **page;
        ExactText t(data, size);
        GammaParms read;
        ReadGammaParmsText(t.text(), &read);
        CheckAgainstModel(t, read);
        CheckRoundTrip(read);

        // The same bytes taken as five numbers, any values at all.
        InputReader in(data, size);
        GammaParms raw;
        raw.lock = in.i32();
        for (int32_t& level : raw.level)
            level = in.i32();
        CheckRoundTrip(raw);
    }
    GammaParms defaults;
    ReadGammaParmsText(nullptr, &defaults);
    FUZZ_CHECK(defaults.lock == kDefaultGammaLock && defaults.level[3] == kDefaultGammaLevel);
    return 0;
}
