#include "toolkit/patch_color_text.h"

#include "toolkit/text.h"

namespace {

const uint16_t kLetterH = 'H';
const uint16_t kLetterLowerH = 'h';
const uint16_t kLowerFirst = 'a';
const uint16_t kLowerLast = 'z';

} // namespace

bool ReadPatchColorText(char* text, PatchTextColor* out)
{
    if (!out)
        return false;
    *out = PatchTextColor{};
    out->path = kPatchPaintRenderer;
    const uint16_t mode = TextCharCode(text);
    if (mode == 0)
        return false;
    // TextCharAt steps over a two-byte mode character and stops at the
    // terminator, so a text of the mode letter alone parses the empty rest.
    char* numbers = text + (TextCharAt(text, 1) - text);
    TextParseTriplet(numbers, out->color.bytes);
    out->hsl = (mode == kLetterH || mode == kLetterLowerH);
    out->path = (mode >= kLowerFirst && mode <= kLowerLast) ? kPatchPaintSolid : kPatchPaintRenderer;
    return true;
}

uint32_t PatchColorToColorRef(PatchColor color)
{
    return color.bytes[2] | (uint32_t{color.bytes[1]} << 8) | (uint32_t{color.bytes[0]} << 16);
}

PatchColor PatchColorFromColorRef(uint32_t colorRef)
{
    PatchColor color;
    color.bytes[2] = static_cast<unsigned char>(colorRef & 0xFF);
    color.bytes[1] = static_cast<unsigned char>((colorRef >> 8) & 0xFF);
    color.bytes[0] = static_cast<unsigned char>((colorRef >> 16) & 0xFF);
    return color;
}
