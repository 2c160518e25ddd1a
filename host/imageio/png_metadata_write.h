// The metadata the PNG writer stores before the image data, in libpng's
// terms: the texts (XMP as its iTXt when no text holds it), pHYs from the
// resolution, and sRGB, gAMA, cHRM and tIME as a PNG input had them. The
// ICC profile and EXIF go to libpng as they are. No Windows header.
#pragma once

#include <png.h>

#include <string>
#include <vector>

#include "host/imageio/image_header.h"

// Points into the metadata it was planned from and into itself: both stay
// where they are until libpng has copied what it needs.
struct PngMetadataPlan {
    std::vector<png_text> texts;
    std::vector<png_unknown_chunk> verbatim;  // each with its location
    std::vector<std::vector<uint8_t>> textChunks;  // the texts' chunks, when the writer makes them
    std::string xmp;                          // the XMP iTXt's text, when added
    bool hasPhys = false;
    png_uint_32 physX = 0;
    png_uint_32 physY = 0;
    int physUnit = PNG_RESOLUTION_UNKNOWN;
};

// False with the reason in words when the resolution lies beyond what pHYs
// holds.
bool PlanPngMetadata(const ImageMetadata& metadata, PngMetadataPlan* plan, std::string* error);
