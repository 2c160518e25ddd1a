/*
 * Converts between stored BMP pixels and 8-bit samples in blue, green, red order. ChannelOfMask
 * turns a header mask into a shift and a width, which Level then uses to extract and scale each
 * channel for UnpackChannels.
 */
#include "host/imageio/bmp_rows.h"

#include <cstring>

#include "host/imageio/byte_order.h"

namespace bmp {

bool ChannelOfMask(uint32_t mask, Channel* channel)
{
    *channel = Channel();
    if (mask == 0)
        return true;
    // A zero mask has returned by now; this loop would find no bit to stop at. For 0x7C00 the
    // shift is 10 and the run 31, giving 5 bits.
    unsigned shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const uint64_t run = static_cast<uint64_t>(mask) >> shift;
    if ((run & (run + 1)) != 0)
        return false;  // a gap: not one run of ones
    unsigned bits = 0;
    while ((run >> bits) & 1)
        ++bits;
    channel->mask = mask;
    channel->shift = shift;
    channel->bits = bits;
    return true;
}

uint8_t Level(uint32_t pixel, const Channel& channel)
{
    if (channel.mask == 0)
        return 0;
    const uint64_t value = (pixel & channel.mask) >> channel.shift;
    if (channel.bits == 8)
        return static_cast<uint8_t>(value);
    // Adding half of `top` rounds to nearest: a 5-bit 16 gives (4080 + 15) / 31 = 132. An absent
    // channel returned earlier, as its `top` of 0 would divide by zero.
    const uint64_t top = (uint64_t{1} << channel.bits) - 1;
    return static_cast<uint8_t>((value * 255 + top / 2) / top);
}

namespace {

uint32_t PixelAt(const uint8_t* row, size_t x, unsigned bytesPerPixel)
{
    const uint8_t* p = row + x * bytesPerPixel;
    return bytesPerPixel == 2 ? LoadLittle16(p) : LoadLittle32(p);
}

} // namespace

void UnpackChannels(const uint8_t* row, size_t width, unsigned bytesPerPixel, const PixelChannels& channels,
                    uint8_t* bgr, uint8_t* alpha)
{
    for (size_t x = 0; x < width; ++x, bgr += 3) {
        const uint32_t pixel = PixelAt(row, x, bytesPerPixel);
        bgr[0] = Level(pixel, channels.blue);
        bgr[1] = Level(pixel, channels.green);
        bgr[2] = Level(pixel, channels.red);
        if (alpha)
            alpha[x] = Level(pixel, channels.alpha);
    }
}

// Tests the raw bits, not the scaled level: a 10-bit alpha of 1 counts here though Level rounds it
// to 0.
bool RowHasAlpha(const uint8_t* row, size_t width, unsigned bytesPerPixel, const Channel& alpha)
{
    for (size_t x = 0; x < width; ++x) {
        if ((PixelAt(row, x, bytesPerPixel) & alpha.mask) != 0)
            return true;
    }
    return false;
}

void PackBgrx(const uint8_t* bgr, const uint8_t* alpha, size_t width, uint8_t* row)
{
    for (size_t x = 0; x < width; ++x, bgr += 3, row += 4) {
        row[0] = bgr[0];
        row[1] = bgr[1];
        row[2] = bgr[2];
        row[3] = alpha ? alpha[x] : 0;
    }
}

} // namespace bmp
