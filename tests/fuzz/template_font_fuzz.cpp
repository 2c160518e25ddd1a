// The dialog template font rewrite on arbitrary templates, faces, point
// sizes and spare bytes. The template lies in a block that ends where its
// writable capacity ends, so AddressSanitizer sees any read past the
// template's size into unwritten room, or any write past the capacity; the
// checks see what the dialog manager relies on afterwards.
#include "panel/template_font.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const uint8_t kSpareFill = 0xEE;

uint16_t Read16(const uint8_t* p, size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); }

size_t AlignDword(size_t offset) { return (offset + 3) & ~static_cast<size_t>(3); }

// Where the old font block ends in the original: past its face's zero unit.
size_t OldFontEnd(const std::vector<uint8_t>& original, size_t font)
{
    for (size_t at = font + 2; at + 2 <= original.size(); at += 2) {
        if (Read16(original.data(), at) == 0)
            return at + 2;
    }
    return 0;
}

void CheckRewrite(const std::vector<uint8_t>& original, const uint8_t* rewritten, size_t capacity,
                  const char16_t* face, size_t faceUnits, uint16_t pointSize)
{
    const size_t size = original.size();
    const size_t font = FindTemplateFont(original.data(), size);
    FUZZ_CHECK(font >= 20 && font <= size);
    FUZZ_CHECK(FindTemplateFont(rewritten, capacity) == font);

    const uint32_t oldStyle = original[0] | original[1] << 8 | original[2] << 16 | static_cast<uint32_t>(original[3]) << 24;
    const uint32_t newStyle = rewritten[0] | rewritten[1] << 8 | rewritten[2] << 16 | static_cast<uint32_t>(rewritten[3]) << 24;
    FUZZ_CHECK(newStyle == (oldStyle | kTemplateSetFont));
    FUZZ_CHECK(std::memcmp(original.data() + 4, rewritten + 4, font - 4) == 0);

    FUZZ_CHECK(Read16(rewritten, font) == pointSize);
    for (size_t i = 0; i < faceUnits; ++i)
        FUZZ_CHECK(Read16(rewritten, font + 2 + 2 * i) == face[i]);

    // The control records, byte for byte, now start on the DWORD after the
    // new font block.
    const uint16_t items = Read16(original.data(), 8);
    if (items == 0)
        return;
    const size_t oldEnd = (oldStyle & kTemplateSetFont) ? OldFontEnd(original, font) : font;
    FUZZ_CHECK(oldEnd != 0);
    const size_t oldItems = AlignDword(oldEnd), newItems = AlignDword(font + 2 + 2 * faceUnits);
    if (oldItems >= size)
        return;
    FUZZ_CHECK(newItems + (size - oldItems) <= capacity);
    FUZZ_CHECK(std::memcmp(original.data() + oldItems, rewritten + newItems, size - oldItems) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // spare bytes, point size, face length (bit 7: terminate the face),
    // the face's units, then the template.
    InputReader in(data, size);
    const size_t spare = in.byte() % 96;
    const uint16_t pointSize = static_cast<uint16_t>(in.byte() | in.byte() << 8);
    const uint8_t faceChoice = in.byte();
    const size_t faceUnits = faceChoice & 0x3F;  // up to 63, past the 32 a panel takes
    std::vector<char16_t> face(faceUnits + 1, 0);
    for (size_t i = 0; i < faceUnits; ++i)
        face[i] = static_cast<char16_t>(in.byte() | in.byte() << 8);
    if ((faceChoice & 0x80) && faceUnits)
        face[faceUnits - 1] = 0;

    const std::vector<uint8_t> original(in.rest(), in.rest() + in.restSize());
    const size_t capacity = original.size() + spare;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(capacity ? capacity : 1));
    if (!original.empty())
        std::memcpy(block, original.data(), original.size());
    std::memset(block + original.size(), kSpareFill, spare);

    const size_t font = FindTemplateFont(block, original.size());
    FUZZ_CHECK(font == 0 || (font >= 20 && font <= original.size()));
    FUZZ_CHECK(FindTemplateFont(nullptr, original.size()) == 0);

    const bool done = SetTemplateFont(block, original.size(), capacity, face.data(), faceUnits, pointSize);
    if (done) {
        CheckRewrite(original, block, capacity, face.data(), faceUnits, pointSize);
    } else {
        // A refused rewrite changes nothing at all.
        FUZZ_CHECK(original.empty() || std::memcmp(block, original.data(), original.size()) == 0);
        for (size_t i = original.size(); i < capacity; ++i)
            FUZZ_CHECK(block[i] == kSpareFill);
    }
    std::free(block);
    return 0;
}
