// How a patch control reads its colour text: a mode letter, then three
// numbers. No Windows header, so the rules are tested natively.
#pragma once

#include <cstdint>

// A patch's colour as three bytes: blue, green, red.
struct PatchColor {
    unsigned char bytes[3];
};

enum PatchPaintPath : uint8_t {
    kPatchPaintSolid,     // a plain solid brush
    kPatchPaintRenderer,  // through the patch renderer
};

struct PatchTextColor {
    // The numbers as read: the first in bytes[2], the second in bytes[1], the
    // third in bytes[0]. For the "H" modes they are hue, saturation and
    // lightness still to be converted.
    PatchColor color;
    bool hsl;             // mode letter "H" or "h"
    PatchPaintPath path;  // a lower-case mode letter selects the solid brush
};

// Reads a non-empty colour text; the numbers' commas in `text` are
// overwritten with zero bytes. The first character (one or two bytes) is the
// mode letter and never part of a number. A number the text does not hold
// reads as 0, so 'R' alone is black and 'r255' is red. Returns false, with
// black and the renderer, for an empty or null text.
bool ReadPatchColorText(char* text, PatchTextColor* out);

// COLORREF value (red in the low byte) of a patch colour.
uint32_t PatchColorToColorRef(PatchColor color);
// The patch colour of a COLORREF value; its top byte is ignored.
PatchColor PatchColorFromColorRef(uint32_t colorRef);
