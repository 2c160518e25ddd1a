// One BMP row, unpacked into the host's layout or packed from it. Pure
// functions on buffers the caller sized; no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmp {

// One channel of a 16- or 32-bit pixel: where its bits are.
struct Channel {
    uint32_t mask = 0;  // 0: the pixel has no such channel
    unsigned shift = 0;
    unsigned bits = 0;
};

// The channel of a contiguous mask; false when the mask's bits have a gap.
bool ChannelOfMask(uint32_t mask, Channel* channel);

// The channel's 8-bit level in `pixel`, scaled from its own depth (a 5-bit
// 31 gives 255).
uint8_t Level(uint32_t pixel, const Channel& channel);

struct PixelChannels {
    Channel red, green, blue, alpha;
};

// 16- or 32-bit pixels (`bytesPerPixel` 2 or 4) into blue, green, red, and
// into `alpha` when it is not null.
void UnpackChannels(const uint8_t* row, size_t width, unsigned bytesPerPixel, const PixelChannels& channels,
                    uint8_t* bgr, uint8_t* alpha);

// Whether any pixel of the row has a non-zero alpha.
bool RowHasAlpha(const uint8_t* row, size_t width, unsigned bytesPerPixel, const Channel& alpha);

// Blue, green, red and a fourth byte into 32-bit pixels: the alpha, or 0
// when `alpha` is null (a 32-bit row without alpha).
void PackBgrx(const uint8_t* bgr, const uint8_t* alpha, size_t width, uint8_t* row);

} // namespace bmp
