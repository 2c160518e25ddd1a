// Every text operation on arbitrary bytes, in a single-byte code page and in
// code page 932. Besides the sanitizers' findings, the walk checks what all
// callers rely on: no position ever leaves [text, terminator], characters are
// one or two bytes, and the operations agree with each other; and every
// answer is compared with the reference of the rules (text_model.h), so a
// rule the code gets wrong in a consistent way is found too.
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/text_model.h"
#include "toolkit/patch_color_text.h"

namespace {

bool Inside(const char* p, const ExactText& t) { return p >= t.text() && p <= t.end(); }

// Whether the table makes `byte` a lead byte: it lies in one of the ranges
// before the first whose low byte is 0.
bool ExpectedLead(const CodePageLeadBytes& table, unsigned char byte)
{
    for (int i = 0; i < 12 && table.leadRanges[i] != 0; i += 2) {
        if (table.leadRanges[i] <= byte && byte <= table.leadRanges[i + 1])
            return true;
    }
    return false;
}

// Steps through the text one character at a time; returns the count.
uint32_t CheckCharacterWalk(ExactText& t)
{
    uint32_t count = 0;
    for (const char* p = t.text(); *p != '\0'; ++count) {
        const char* next = TextNextChar(p);
        FUZZ_CHECK(next == p + 1 || next == p + 2);
        FUZZ_CHECK(next <= t.end());
        const uint16_t code = TextCharCode(p);
        const unsigned char lead = static_cast<unsigned char>(p[0]);
        FUZZ_CHECK((next == p + 2) == (ExpectedLead(LeadByteTable, lead) && p[1] != '\0'));
        FUZZ_CHECK(TextIsLeadByte(lead) == (LeadByteTable.doubleByte && ExpectedLead(LeadByteTable, lead) ? 1 : 0));
        if (next == p + 2) {
            FUZZ_CHECK(p[1] != '\0');
            if (LeadByteTable.doubleByte)
                FUZZ_CHECK(code == (lead | static_cast<unsigned char>(p[1]) << 8) && code >= 256);
        } else {
            FUZZ_CHECK(code == lead);
        }
        p = next;
    }
    return count;
}

void CheckCharAt(ExactText& t, uint32_t count, uint32_t wanted)
{
    const uint32_t indexes[] = {0, 1, count / 2, count, count + 1, wanted, 0xFFFFFFFFu};
    for (uint32_t n : indexes) {
        const char* p = TextCharAt(t.text(), n);
        if (n > count) {
            FUZZ_CHECK(p == nullptr);
            continue;
        }
        FUZZ_CHECK(p != nullptr && Inside(p, t));
        FUZZ_CHECK((n == count) == (*p == '\0'));
        FUZZ_CHECK(n != 0 || p == t.text());
    }
}

void CheckSkipAndFind(ExactText& t, char wanted)
{
    const char* skipped = TextSkipBlanks(t.text());
    FUZZ_CHECK(skipped != nullptr && Inside(skipped, t));
    FUZZ_CHECK(*skipped == '\0' || TextCharCode(skipped) > 32);

    const char characters[] = {' ', '"', ',', '-', '0', static_cast<char>(wanted & 0x7F),
                               static_cast<char>(wanted | 0x80)};
    for (char ch : characters) {
        const char* found = TextFindChar(t.text(), ch);
        if (!found)
            continue;
        FUZZ_CHECK(ch > 0 && Inside(found, t) && *found != '\0');
        FUZZ_CHECK(TextCharCode(found) == static_cast<unsigned char>(ch));
    }
}

void CheckTokens(ExactText& t, int32_t wanted)
{
    const char* previous = t.text();
    bool ended = false;
    for (int32_t n = -2; n < 64 && !ended; ++n) {
        int32_t found = -1;
        const int32_t value = TextTokenInt(t.text(), n, &found);
        const char* token = TextTokenAt(t.text(), n);
        FUZZ_CHECK(found == (token ? 1 : 0));
        if (!token) {
            FUZZ_CHECK(value == 0);
            FUZZ_CHECK(TextTokenAt(t.text(), n + 1) == nullptr);
            ended = true;
            continue;
        }
        FUZZ_CHECK(Inside(token, t) && token >= previous);
        FUZZ_CHECK(value == TextParseInt(token));
        previous = token;
    }
    for (int32_t n : {wanted, 0x7FFFFFFF}) {
        const char* far = TextTokenAt(t.text(), n);
        FUZZ_CHECK(far == nullptr || Inside(far, t));
    }
}

// The triplet read writes only zero bytes over commas, and all three bytes.
void CheckTriplet(const ExactText& original)
{
    ExactText copy(reinterpret_cast<const uint8_t*>(original.text()), original.length());
    unsigned char out[3] = {0xA5, 0xA5, 0xA5};
    TextParseTriplet(copy.text(), out);
    for (size_t i = 0; i < original.length(); ++i) {
        const char before = original.text()[i], after = copy.text()[i];
        FUZZ_CHECK(after == before || (before == ',' && after == '\0'));
    }
    FUZZ_CHECK(copy.text()[copy.length()] == '\0');
}

// A patch's colour text: a mode character, then the triplet. The same rule
// holds: only commas after the mode character become zero bytes.
void CheckPatchColorText(const ExactText& original)
{
    ExactText copy(reinterpret_cast<const uint8_t*>(original.text()), original.length());
    PatchTextColor color;
    const bool read = ReadPatchColorText(copy.text(), &color);
    FUZZ_CHECK(read == (original.length() != 0));
    const size_t modeBytes = read ? static_cast<size_t>(TextNextChar(original.text()) - original.text()) : 0;
    for (size_t i = 0; i < original.length(); ++i) {
        const char before = original.text()[i], after = copy.text()[i];
        FUZZ_CHECK(after == before || (i >= modeBytes && before == ',' && after == '\0'));
    }
}

// Positions the reference gives as character indexes, as the toolkit's
// pointers: the terminator for an index at the end.
const char* PositionOf(const ExactText& t, const std::vector<text_model::Char>& chars, size_t index)
{
    return t.text() + (index < chars.size() ? chars[index].offset : t.length());
}

// Integers are read at a bounded number of positions: a run of digits makes
// each read as long as the text.
const size_t kModelIntPositions = 48;

void CheckCharactersAgainstModel(const ExactText& t, const std::vector<text_model::Char>& chars)
{
    FUZZ_CHECK(TextCharCount(t.text()) == chars.size());
    for (size_t i = 0; i < chars.size(); ++i) {
        const char* p = PositionOf(t, chars, i);
        FUZZ_CHECK(TextNextChar(p) == PositionOf(t, chars, i + 1));
        FUZZ_CHECK(TextCharCode(p) == chars[i].code);
        FUZZ_CHECK(TextSkipBlanks(p) == PositionOf(t, chars, text_model::SkipBlanks(chars, i)));
        const size_t step = chars.size() / kModelIntPositions + 1;
        if (i % step == 0 || i + 1 == chars.size())
            FUZZ_CHECK(TextParseInt(p) == text_model::ParseInt(chars, i));
    }
    FUZZ_CHECK(TextParseInt(t.text()) == text_model::ParseInt(chars, 0));
    FUZZ_CHECK(TextCharAt(t.text(), static_cast<uint32_t>(chars.size())) == t.end());
    if (!chars.empty())
        FUZZ_CHECK(TextCharAt(t.text(), static_cast<uint32_t>(chars.size() / 2)) == PositionOf(t, chars, chars.size() / 2));
}

void CheckFindAgainstModel(const ExactText& t, const std::vector<text_model::Char>& chars, char wanted)
{
    const char characters[] = {' ', '"', ',', '-', '0', '\t', static_cast<char>(wanted & 0x7F)};
    for (char ch : characters) {
        size_t at = 0;
        while (at < chars.size() && chars[at].code != static_cast<unsigned char>(ch))
            ++at;
        const char* expected = at < chars.size() ? PositionOf(t, chars, at) : nullptr;
        FUZZ_CHECK(TextFindChar(t.text(), ch) == (ch == 0 ? nullptr : expected));
    }
}

void CheckTokensAgainstModel(const ExactText& t, const std::vector<text_model::Char>& chars)
{
    const int32_t kLastIndex = 64;
    const std::vector<size_t> starts = text_model::TokenStarts(chars, kLastIndex + 1);
    for (int32_t n = -2; n <= kLastIndex; ++n) {
        const size_t index = n < 0 ? 0 : static_cast<size_t>(n);
        const bool exists = index < starts.size();
        const char* expected = exists ? PositionOf(t, chars, starts[index]) : nullptr;
        FUZZ_CHECK(TextTokenAt(t.text(), n) == expected);
        int32_t found = -1;
        const int32_t value = TextTokenInt(t.text(), n, &found);
        FUZZ_CHECK(found == (exists ? 1 : 0));
        FUZZ_CHECK(value == (exists ? text_model::ParseInt(chars, starts[index]) : 0));
    }
}

void CheckTripletAgainstModel(const ExactText& original, const std::vector<text_model::Char>& chars)
{
    ExactText copy(reinterpret_cast<const uint8_t*>(original.text()), original.length());
    unsigned char out[3] = {0xA5, 0xA5, 0xA5};
    TextParseTriplet(copy.text(), out);
    unsigned char expected[3];
    text_model::Triplet(chars, expected);
    FUZZ_CHECK(std::memcmp(out, expected, 3) == 0);
    for (const text_model::Char& c : chars) {
        if (c.code == text_model::kComma)
            FUZZ_CHECK(copy.text()[c.offset] == '\0');
    }
}

void CheckNullPointers()
{
    FUZZ_CHECK(TextNextChar(nullptr) == nullptr);
    FUZZ_CHECK(TextCharCode(nullptr) == 0);
    FUZZ_CHECK(TextCharCount(nullptr) == 0);
    FUZZ_CHECK(TextCharAt(nullptr, 0) == nullptr);
    FUZZ_CHECK(TextSkipBlanks(nullptr) == nullptr);
    FUZZ_CHECK(TextFindChar(nullptr, ' ') == nullptr);
    FUZZ_CHECK(TextParseInt(nullptr) == 0);
    FUZZ_CHECK(TextTokenAt(nullptr, 0) == nullptr);
    int32_t found = -1;
    FUZZ_CHECK(TextTokenInt(nullptr, 0, &found) == 0 && found == 0);
    unsigned char out[3] = {1, 2, 3};
    TextParseTriplet(nullptr, out);
    FUZZ_CHECK(out[0] == 1 && out[1] == 2 && out[2] == 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The text is the whole input; the indexes the checks also try come
    // from its last bytes, so the seeds stay plain text.
    const uint8_t last = size ? data[size - 1] : 0;
    const int32_t wantedToken = size >= 2 ? static_cast<int8_t>(data[size - 2]) : 0;
    for (const CodePageLeadBytes* const* page = FuzzCodePages(); *page; ++page) {
        LeadByteTable = **page;
        ExactText t(data, size);
        const uint32_t count = CheckCharacterWalk(t);
        FUZZ_CHECK(TextCharCount(t.text()) == count);
        CheckCharAt(t, count, last);
        CheckSkipAndFind(t, static_cast<char>(last));
        TextParseInt(t.text());
        CheckTokens(t, wantedToken);
        CheckTriplet(t);
        CheckPatchColorText(t);
        const std::vector<text_model::Char> chars = text_model::Chars(t.text(), LeadByteTable);
        CheckCharactersAgainstModel(t, chars);
        CheckFindAgainstModel(t, chars, static_cast<char>(last));
        CheckTokensAgainstModel(t, chars);
        CheckTripletAgainstModel(t, chars);
        CheckNullPointers();
    }
    return 0;
}
