// How the PNG writer stores a page: colour type, bit depth, palette and
// transparency, planned from the page's header, or refused when PNG cannot
// store the header as it is. No Windows header.
#pragma once

#include <png.h>

#include <string>
#include <vector>

#include "host/imageio/image_header.h"

struct PngWriteForm {
    int colorType = PNG_COLOR_TYPE_GRAY;
    int bitDepth = 8;
    bool interlaced = false;
    int paletteCount = 0;             // of an indexed page
    std::vector<png_color> palette;   // its colours, as PLTE holds them
    bool hasTransparentColour = false;
    png_color_16 transparentColour{};  // tRNS of grey or RGB, in stored levels
    bool hasBackground = false;
    png_color_16 background{};         // bKGD: a palette index, or as transparentColour
};

// The form the header asks for: its PNG form when it has one, else PNG's
// plainest (8 bits, not interlaced) and a palette in the fewest bits that
// hold it. False with the reason in words: a model PNG has no samples for
// (CMYK), a depth it has not for the colour type, a palette beyond its
// depth, a transparent or background colour beyond the depth's levels, a
// background index beyond the palette.
bool PlanPngWriteForm(const ImageHeader& header, PngWriteForm* stored, std::string* error);
