// The small copy of an image the panel previews, and its screen pixels.
// No Windows header.
#pragma once

#include <cstdint>
#include <vector>

#include "host/driver/image.h"

// A copy no larger than maxWidth x maxHeight, by nearest pixels, keeping
// the proportions; an image that fits is copied as it is.
Image ScaleToFit(const Image& image, int maxWidth, int maxHeight);

// Pixels for the screen, 0x00RRGGBB each, rows top to bottom: grey as grey,
// CMYK by the inks' naive complements.
std::vector<uint32_t> ScreenPixels(const Image& image);
