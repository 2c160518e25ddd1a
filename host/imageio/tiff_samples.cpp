/*
 * Converts a row between libtiff's packed samples and the host's 8-bit samples by way of a scratch
 * row, `levels`, with one interleaved byte per sample. Reading unpacks the whole row there and
 * then rearranges it pixel by pixel; writing fills it pixel by pixel and packs it at the end. The
 * pixel loops therefore need not know about bit packing or separate planes. Nothing is kept
 * between calls.
 */
#include "host/imageio/tiff_samples.h"

#include <cstring>

#include "host/imageio/packed_levels.h"

namespace {

const int kMaxLevel = 255;

int MaxStored(int bits) { return (1 << bits) - 1; }

// 16-bit samples come from libtiff in the machine's byte order.
uint8_t Reduce16(const uint8_t* at)
{
    uint16_t value;
    // The byte row has no promised alignment for a uint16_t, so the two bytes are copied out.
    std::memcpy(&value, at, sizeof value);
    return ScaledTo8Bits(value);
}

// `count` samples of `bits` each (16 reduced to 8), into one byte each,
// `stride` bytes apart.
void Unpack(const uint8_t* row, int bits, uint32_t count, uint8_t* out, int stride)
{
    if (bits != 16) {
        UnpackLevels(row, static_cast<unsigned>(bits), count, out, static_cast<size_t>(stride));
        return;
    }
    // Each 16-bit sample takes two bytes of the row; the index is widened first so that doubling
    // it cannot wrap.
    for (uint32_t i = 0; i < count; ++i)
        out[static_cast<size_t>(i) * stride] = Reduce16(row + 2 * static_cast<size_t>(i));
}

void Pack(const uint8_t* levels, int stride, int bits, uint32_t count, uint8_t* row)
{
    PackLevels(levels, static_cast<size_t>(stride), static_cast<unsigned>(bits), count, row);
}

uint8_t ScaleUp(uint8_t stored, int bits)
{
    // Exact for 1, 2 and 4 bits, because 255 is a multiple of 1, 3 and 15: level 7 of 4 bits gives
    // 119. From 8 bits up the byte is already on the full scale.
    return bits >= 8 ? stored : static_cast<uint8_t>(stored * kMaxLevel / MaxStored(bits));
}

void UnpackPlanes(const TiffRowLayout& layout, const uint8_t* const* planeRows, uint8_t* levels)
{
    const int spp = layout.samplesPerPixel();
    if (!layout.separate) {
        Unpack(planeRows[0], layout.bits, layout.width * static_cast<uint32_t>(spp), levels, 1);
        return;
    }
    // Each plane is spread with a stride of spp from its own offset: with 3 planes, plane 1 fills
    // bytes 1, 4, 7 and so on.
    for (int p = 0; p < spp; ++p)
        Unpack(planeRows[p], layout.bits, layout.width, levels + p, spp);
}

void PackPlanes(const TiffRowLayout& layout, const uint8_t* levels, uint8_t* const* planeRows)
{
    const int spp = layout.samplesPerPixel();
    if (!layout.separate) {
        Pack(levels, 1, layout.bits, layout.width * static_cast<uint32_t>(spp), planeRows[0]);
        return;
    }
    // Picks each plane's samples back out of the interleaved bytes with the same offset and
    // stride.
    for (int p = 0; p < spp; ++p)
        Pack(levels + p, spp, layout.bits, layout.width, planeRows[p]);
}

} // namespace

uint64_t TiffRowLayout::planeRowBytes() const
{
    const uint64_t perRow = static_cast<uint64_t>(width) * (separate ? 1 : samplesPerPixel());
    // A part-filled last byte counts as a whole one: 9 samples of 1 bit take 2 bytes.
    return (perRow * static_cast<uint64_t>(bits) + 7) / 8;
}

void TiffRowToFrame(const TiffRowLayout& layout, const uint8_t* const* planeRows, uint8_t* levels,
                    uint8_t* samples, uint8_t* alpha)
{
    UnpackPlanes(layout, planeRows, levels);
    const int spp = layout.samplesPerPixel();
    const int bits = layout.bits;
    for (uint32_t x = 0; x < layout.width; ++x) {
        // The step covers the alpha sample too, so in[0] is a pixel's first colour sample at any
        // layout.
        const uint8_t* in = levels + static_cast<size_t>(x) * spp;
        switch (layout.kind) {
        case TiffSampleKind::Grey: samples[x] = ScaleUp(in[0], bits); break;
        // Scaled to 0..255 first and then inverted: a stored 1-bit 0 becomes 255, white.
        case TiffSampleKind::WhiteIsZero: samples[x] = static_cast<uint8_t>(kMaxLevel - ScaleUp(in[0], bits)); break;
        case TiffSampleKind::Palette: samples[x] = in[0]; break;
        case TiffSampleKind::Rgb:
            // Red and blue change places between stored order and frame order.
            samples[3 * static_cast<size_t>(x)] = in[2];
            samples[3 * static_cast<size_t>(x) + 1] = in[1];
            samples[3 * static_cast<size_t>(x) + 2] = in[0];
            break;
        case TiffSampleKind::Cmyk: std::memcpy(samples + 4 * static_cast<size_t>(x), in, 4); break;
        }
        // Read from the slot after the colours; without alpha in the layout the pointer is not
        // used.
        if (layout.alpha)
            alpha[x] = ScaleUp(in[layout.colourSamples], bits);
    }
}

void FrameToTiffRow(const TiffRowLayout& layout, const uint8_t* samples, const uint8_t* alpha, uint8_t* levels,
                    uint8_t* const* planeRows)
{
    const int spp = layout.samplesPerPixel();
    const int bits = layout.bits;
    const unsigned levelBits = static_cast<unsigned>(bits);
    for (uint32_t x = 0; x < layout.width; ++x) {
        uint8_t* out = levels + static_cast<size_t>(x) * spp;
        switch (layout.kind) {
        case TiffSampleKind::Grey: out[0] = NearestStoredLevel(samples[x], levelBits); break;
        case TiffSampleKind::WhiteIsZero:
            // The inversion is done on the 8-bit scale, before the level is reduced to the stored
            // depth.
            out[0] = NearestStoredLevel(static_cast<uint8_t>(kMaxLevel - samples[x]), levelBits);
            break;
        // An index is cut to its low bits, not scaled: 5 stays 5 at 4 bits but becomes 1 at 2
        // bits.
        case TiffSampleKind::Palette: out[0] = static_cast<uint8_t>(samples[x] & MaxStored(bits)); break;
        case TiffSampleKind::Rgb:
            out[0] = samples[3 * static_cast<size_t>(x) + 2];
            out[1] = samples[3 * static_cast<size_t>(x) + 1];
            out[2] = samples[3 * static_cast<size_t>(x)];
            break;
        case TiffSampleKind::Cmyk: std::memcpy(out, samples + 4 * static_cast<size_t>(x), 4); break;
        }
        if (layout.alpha)
            out[layout.colourSamples] = NearestStoredLevel(alpha[x], levelBits);
    }
    // Comes after the loop because a packed byte can hold samples of several pixels.
    PackPlanes(layout, levels, planeRows);
}
