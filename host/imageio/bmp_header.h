// What a BMP file's headers declare, checked against the file's length
// before anything is sized by it. No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/imageio/bmp_rows.h"

namespace bmp {

// Bytes that hold every header the reader knows: the file header, the
// largest info header, and the masks that may follow a 40-byte one.
const size_t kMaxHeadBytes = 14 + 124 + 16;

struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    bool topDown = false;
    unsigned bitsPerPixel = 0;  // 1, 2, 4, 8, 16, 24 or 32
    uint32_t infoSize = 0;
    // Run-length rows (8-bit or 4-bit indices): a stream of `streamLength`
    // bytes at pixelOffset, stride 0. Else rows of fixed size.
    bool runLength = false;
    uint64_t streamLength = 0;
    // 16 and 32 bits: where each channel is (alpha.mask 0: none declared).
    PixelChannels channels;
    // 1 to 8 bits: the palette's entries, at paletteOffset.
    uint64_t paletteOffset = 0;
    size_t paletteEntries = 0;
    size_t paletteEntryBytes = 0;
    // The rows, each `stride` bytes, the first stored at pixelOffset.
    uint64_t pixelOffset = 0;
    uint64_t stride = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    // An embedded ICC profile (V5), 0 bytes when none.
    uint64_t profileOffset = 0;
    uint32_t profileSize = 0;
    // V4 and V5: the colour space type and the 48 bytes of endpoints and
    // gammas at kEndpoints; V5: the intent.
    uint32_t colourSpace = 0;
    uint8_t endpointsAndGammas[48] = {};
    uint32_t intent = 0;
};

// From the file's first `size` bytes (all of them, up to kMaxHeadBytes)
// and its whole length: the layout, or false with a message in words when
// the headers are damaged, describe a BMP the host does not read, or
// declare more than a file of `fileLength` bytes holds.
bool ParseLayout(const uint8_t* head, size_t size, uint64_t fileLength, Layout* layout, std::string* error);

} // namespace bmp
