// Source pixel formats and how the host turns each into a colour model.
#pragma once

#include <windows.h>
#include <wincodec.h>

enum class SourceRoute {
    GreyAsIs,        // 8-bit grey, copied as it is: WIC's grey conversion is wrong
    GreyViaBgra,     // 1, 2, 4-bit grey and palettes of greys, expanded through 32bppBGRA
    ColourViaBgra,   // palette and 8-bit-per-sample colour, through 32bppBGRA
    CmykAsIs,        // 8-bit CMYK, copied as it is: WIC cannot convert to CMYK
    Refused,
};

struct PixelFormatEntry {
    const GUID* format;
    const char* name;
    SourceRoute route;
    bool hasAlpha;
    const char* refusal;  // why a refused format is refused
};

// The entry of a format; for a format not in the table, an entry with
// route Refused and a null format.
const PixelFormatEntry& PixelFormatEntryOf(const GUID& format);
