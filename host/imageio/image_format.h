// The image file formats the host reads and writes, and the colour models
// of the samples it hands to an effect. No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host_interface/color_models.h"

enum class ImageFileKind { Unknown, Png, Bmp, Tiff, Jpeg, Gif, Webp };

// "PNG", "BMP", "TIFF", "JPEG", "GIF", "WebP", or "unknown".
const char* ImageFileKindName(ImageFileKind kind);

// The format a file's first bytes announce (its signature); Unknown when
// they announce none of ours. `size` may be anything from 0 up.
ImageFileKind SniffImageFile(const uint8_t* head, size_t size);

// Colour model codes of the host records, for the models the host makes
// frames of.
const uint32_t kModelGrey = kColorModelGrey;  // one byte per pixel
const uint32_t kModelRgb = kColorModelRgb;    // three bytes per pixel, stored blue, green, red
const uint32_t kModelCmyk = kColorModelCmyk;  // four bytes per pixel: cyan, magenta, yellow, black (0 = no ink)

// 1, 3 or 4; 0 for a model the host makes no frames of.
int BytesPerPixel(uint32_t colorModel);
// "grey", "RGB", "CMYK", or "an unknown colour model".
const char* ColorModelName(uint32_t colorModel);
