#include "panel/template_font.h"

#include <cstring>

namespace {

// DLGTEMPLATE: style, extended style, item count, x, y, cx, cy; the menu
// follows at offset 18.
const size_t kStyleOffset = 0;
const size_t kItemCountOffset = 8;
const size_t kMenuOffset = 18;

// A menu or class given by number: this unit, then the 16-bit ordinal.
const uint16_t kOrdinalMark = 0xFFFF;

uint16_t Read16(const uint8_t* p, size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); }

uint32_t Read32(const uint8_t* p, size_t at)
{
    return static_cast<uint32_t>(p[at]) | (static_cast<uint32_t>(p[at + 1]) << 8) |
           (static_cast<uint32_t>(p[at + 2]) << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
}

void Write16(uint8_t* p, size_t at, uint16_t value)
{
    p[at] = static_cast<uint8_t>(value);
    p[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Write32(uint8_t* p, size_t at, uint32_t value)
{
    Write16(p, at, static_cast<uint16_t>(value));
    Write16(p, at + 2, static_cast<uint16_t>(value >> 16));
}

// Control records start on a DWORD, counted from the template's start.
size_t AlignDword(size_t offset) { return (offset + 3) & ~static_cast<size_t>(3); }

// The offset just past the zero unit that ends the string at `at`; 0 when
// the string does not end within `size`.
size_t SkipString(const uint8_t* p, size_t size, size_t at)
{
    for (; at + 2 <= size; at += 2) {
        if (Read16(p, at) == 0)
            return at + 2;
    }
    return 0;
}

// A menu or class: an ordinal (mark and number, 4 bytes) or a string.
size_t SkipOrdinalOrString(const uint8_t* p, size_t size, size_t at)
{
    if (at + 2 > size)
        return 0;
    if (Read16(p, at) == kOrdinalMark)
        return at + 4 <= size ? at + 4 : 0;
    return SkipString(p, size, at);
}

// Length in bytes of the new face, or 0 when it is not a terminated face of
// at most kTemplateFaceUnits units.
size_t FaceBytes(const char16_t* face, size_t faceUnits)
{
    if (!face || faceUnits == 0 || faceUnits > kTemplateFaceUnits)
        return 0;
    for (size_t i = 0; i < faceUnits; ++i) {
        if (face[i] == 0)
            return i + 1 == faceUnits ? 2 * faceUnits : 0;
    }
    return 0;
}

} // namespace

size_t FindTemplateFont(const uint8_t* dialogTemplate, size_t size)
{
    if (!dialogTemplate)
        return 0;
    size_t at = SkipOrdinalOrString(dialogTemplate, size, kMenuOffset);
    if (at)
        at = SkipOrdinalOrString(dialogTemplate, size, at);  // class
    if (at)
        at = SkipString(dialogTemplate, size, at);  // title
    return at;
}

bool SetTemplateFont(uint8_t* dialogTemplate, size_t size, size_t capacity,
                     const char16_t* face, size_t faceUnits, uint16_t pointSize)
{
    const size_t faceBytes = FaceBytes(face, faceUnits);
    if (!faceBytes || size > capacity)
        return false;
    const size_t font = FindTemplateFont(dialogTemplate, size);
    if (!font)
        return false;

    const uint32_t style = Read32(dialogTemplate, kStyleOffset);
    size_t oldLength = 0;  // a template without a font block gets one inserted
    if (style & kTemplateSetFont) {
        const size_t faceEnd = SkipString(dialogTemplate, size, font + 2);
        if (!faceEnd)
            return false;
        oldLength = faceEnd - font;
    }
    const size_t newLength = 2 + faceBytes;
    const size_t oldItems = AlignDword(font + oldLength);
    const size_t newItems = AlignDword(font + newLength);

    // The records move as one block, from their old start to the template's
    // end; without records there is nothing behind the font block to keep.
    const bool moveItems = oldLength != newLength && Read16(dialogTemplate, kItemCountOffset) != 0;
    size_t itemBytes = 0;
    if (moveItems) {
        if (oldItems > size)
            return false;
        itemBytes = size - oldItems;
        if (newItems + itemBytes > capacity)
            return false;
    }
    if (font + newLength > capacity)
        return false;

    Write32(dialogTemplate, kStyleOffset, style | kTemplateSetFont);
    if (moveItems)
        std::memmove(dialogTemplate + newItems, dialogTemplate + oldItems, itemBytes);
    // The padding between the face and the records keeps whatever it held:
    // the dialog manager never reads it.
    Write16(dialogTemplate, font, pointSize);
    for (size_t i = 0; i < faceUnits; ++i)
        Write16(dialogTemplate, font + 2 + 2 * i, static_cast<uint16_t>(face[i]));
    return true;
}
