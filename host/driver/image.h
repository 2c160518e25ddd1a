// An image as the host holds it between a file and the effect's frames.
// No Windows header.
#pragma once

#include <cstdint>
#include <vector>

#include "host/imageio/image_format.h"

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

// Sizes the sample buffer for width x height pixels of the model, zeroed.
// False when the size does not fit in memory addressing.
bool AllocateImage(Image* image, int width, int height, uint32_t colorModel);
