// An image as the host holds it between a file and the effect's frames.
// No Windows header.
#pragma once

#include <cstdint>
#include <vector>

// Colour model codes of the host records, for the models the host makes
// frames of.
const uint32_t kModelGrey = 1;  // one byte per pixel
const uint32_t kModelRgb = 3;   // three bytes per pixel, stored blue, green, red
const uint32_t kModelCmyk = 4;  // four bytes per pixel: cyan, magenta, yellow, black

struct Image {
    int width = 0;
    int height = 0;
    uint32_t colorModel = kModelRgb;
    // Rows top to bottom, width x BytesPerPixel bytes each, no padding: the
    // layout of a frame row.
    std::vector<uint8_t> samples;
    // One byte per pixel when the file held transparency that is not fully
    // opaque; empty otherwise. The effect never sees it; it is written back.
    std::vector<uint8_t> alpha;
};

// 1, 3 or 4; 0 for a model the host makes no frames of.
int BytesPerPixel(uint32_t colorModel);
// "grey", "RGB", "CMYK", or "colour model N" for any other code.
const char* ColorModelName(uint32_t colorModel);
// Sizes the sample buffer for width x height pixels of the model, zeroed.
// False when the size does not fit in memory addressing.
bool AllocateImage(Image* image, int width, int height, uint32_t colorModel);
