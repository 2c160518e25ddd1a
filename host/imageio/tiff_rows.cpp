/*
 * Converts one row at a time between the packed samples libtiff handles and the host's 8-bit
 * samples, in both directions. Reading unpacks the row to a byte a sample in `levels`, maps or
 * reorders the colours, fills the alpha plane and lastly divides the colours by it. Writing goes
 * the other way: it multiplies a copy of the colours by alpha, lays out colours and alpha, then
 * packs. Rows that are already 8-bit and chunky skip the unpacking and packing. One-sample pixels
 * go through lookup tables built on first use, the only state kept between calls.
 */
#include "host/imageio/tiff_rows.h"

#include <cstring>
#include <vector>

#include "host/imageio/packed_levels.h"

namespace {

const int kMaxLevel = 255;

// 1 for 1 bit, 15 for 4 bits, 255 for 8. It is the divisor when levels are scaled up and the mask
// when palette indices are cut to their depth.
int MaxStored(int bits) { return (1 << bits) - 1; }

// 16-bit samples come from libtiff in the machine's byte order.
uint8_t Reduce16(const uint8_t* at)
{
    uint16_t value;
    // Copied rather than read through a uint16_t pointer, as the row is a byte buffer with no
    // promised alignment.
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
    for (uint32_t i = 0; i < count; ++i)
        out[static_cast<size_t>(i) * stride] = Reduce16(row + 2 * static_cast<size_t>(i));
}

void Pack(const uint8_t* levels, int stride, int bits, uint32_t count, uint8_t* row)
{
    PackLevels(levels, static_cast<size_t>(stride), static_cast<unsigned>(bits), count, row);
}

uint8_t ScaleUp(uint8_t stored, int bits)
{
    // Multiplying first keeps the result exact, since 255 divides by 1, 3 and 15: a 2-bit level 2
    // gives 2 x 255 / 3 = 170. Levels of 16 bits were already reduced by Unpack, so they pass
    // unchanged like 8-bit ones.
    return bits >= 8 ? stored : static_cast<uint8_t>(stored * kMaxLevel / MaxStored(bits));
}

void UnpackPlanes(const TiffRowLayout& layout, const uint8_t* const* planeRows, uint8_t* levels)
{
    const int spp = layout.samplesPerPixel();
    if (!layout.separate) {
        // A chunky row is one run of interleaved samples: 5 pixels of 3 samples are unpacked as 15
        // samples with stride 1.
        Unpack(planeRows[0], layout.bits, layout.width * static_cast<uint32_t>(spp), levels, 1);
        return;
    }
    // Plane p fills bytes p, p + spp, p + 2 x spp and so on, so `levels` ends up interleaved just
    // as for a chunky row and the callers need only one pixel loop.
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
    // Gathers every spp-th byte starting at p, the reverse of the spreading in UnpackPlanes.
    for (int p = 0; p < spp; ++p)
        Pack(levels + p, spp, layout.bits, layout.width, planeRows[p]);
}

// Such a row already has the form of `levels`, one interleaved byte per sample, so both
// conversions can work on libtiff's buffer and leave `levels` untouched.
bool IsDirect(const TiffRowLayout& layout) { return layout.bits == 8 && !layout.separate; }

const int kLevels = 256;

// One grey sample (or index) of the host from its stored level, and back.
uint8_t GreyFromStored(const TiffRowLayout& layout, uint8_t stored)
{
    switch (layout.kind) {
    // Inverted after scaling, so that the subtraction is from 255: a 4-bit level 3 becomes 51,
    // then 204.
    case TiffSampleKind::WhiteIsZero: return static_cast<uint8_t>(kMaxLevel - ScaleUp(stored, layout.bits));
    // An index names a colour and is no brightness; scaling it would pick another palette entry.
    case TiffSampleKind::Palette: return stored;
    default: return ScaleUp(stored, layout.bits);
    }
}

uint8_t StoredFromGrey(const TiffRowLayout& layout, uint8_t sample)
{
    const unsigned bits = static_cast<unsigned>(layout.bits);
    switch (layout.kind) {
    // Inverted before the depth is reduced, mirroring GreyFromStored: 204 becomes 51, which is
    // level 3 of 4 bits.
    case TiffSampleKind::WhiteIsZero: return NearestStoredLevel(static_cast<uint8_t>(kMaxLevel - sample), bits);
    // Keeps the low bits instead of clamping: index 18 at 4 bits becomes 2.
    case TiffSampleKind::Palette: return static_cast<uint8_t>(sample & MaxStored(layout.bits));
    default: return NearestStoredLevel(sample, bits);
    }
}

// Both maps of every one-sample kind at every depth, made once for the
// process: a row then goes through its map, rather than making it again.
// 16-bit levels arrive reduced to 8 bits and are never written.
const int kGreyKinds = 3;
// The maps are indexed by the bit depth itself, hence the + 1 in their sizes; depths that are not
// stored leave unused rows.
const int kMostBits = 16;
static_assert(static_cast<int>(TiffSampleKind::Grey) == 0 && static_cast<int>(TiffSampleKind::WhiteIsZero) == 1 &&
                  static_cast<int>(TiffSampleKind::Palette) == 2,
              "the one-sample kinds index the maps");

// Indexed by kind, bit depth and level. Each of the two maps takes 3 x 17 x 256 = 13056 bytes.
struct GreyMaps {
    uint8_t fromStored[kGreyKinds][kMostBits + 1][kLevels];
    uint8_t toStored[kGreyKinds][kMostBits + 1][kLevels];
};

GreyMaps MakeGreyMaps()
{
    // The braces zero everything, so depths the loop skips hold zeros and not stray values.
    GreyMaps maps{};
    for (int kind = 0; kind < kGreyKinds; ++kind)
        for (int bits : {1, 2, 4, 8, 16}) {
            TiffRowLayout layout;
            layout.kind = static_cast<TiffSampleKind>(kind);
            layout.bits = bits;
            // Every byte value gets an entry at each depth, so the row loops can index a map with
            // a byte without a range check.
            for (int v = 0; v < kLevels; ++v) {
                maps.fromStored[kind][bits][v] = GreyFromStored(layout, static_cast<uint8_t>(v));
                // A 16-bit stored level would not fit a byte of the map, so that row of toStored
                // stays zero.
                if (bits <= 8)
                    maps.toStored[kind][bits][v] = StoredFromGrey(layout, static_cast<uint8_t>(v));
            }
        }
    return maps;
}

const GreyMaps& TheGreyMaps()
{
    // The language makes this initialisation happen once even when threads arrive together;
    // afterwards the maps are only read.
    static const GreyMaps maps = MakeGreyMaps();
    return maps;
}

} // namespace

uint64_t TiffRowLayout::planeRowBytes() const
{
    // Widened before multiplying, so a wide row of several samples does not wrap at 32 bits.
    const uint64_t perRow = static_cast<uint64_t>(width) * (separate ? 1 : samplesPerPixel());
    // Rounds up to whole bytes: 10 pixels of three 1-bit samples are 30 bits, which take 4 bytes.
    return (perRow * static_cast<uint64_t>(bits) + 7) / 8;
}

// Bytes of one pixel's colour in the frame: an index or grey, or the colours.
size_t FrameBytes(const TiffRowLayout& layout)
{
    return layout.kind == TiffSampleKind::Rgb ? 3 : layout.kind == TiffSampleKind::Cmyk ? 4 : 1;
}

// round(p / q) for q > 0, halves up.
unsigned Rounded(unsigned p, unsigned q) { return (2 * p + q) / (2 * q); }

// Colour samples of `bytes` each pixel divided by their alpha: round(c x
// 255 / a), at most 255; 0 where a is 0.
void Unpremultiply(uint8_t* samples, size_t width, size_t bytes, const uint8_t* alpha)
{
    for (size_t x = 0; x < width; ++x) {
        const unsigned a = alpha[x];
        // `samples` moves on with every colour sample, so it crosses from pixel to pixel by
        // itself.
        for (size_t c = 0; c < bytes; ++c, ++samples) {
            // The test for 0 also prevents a division by zero. With alpha 128, a stored 64 gives
            // 16320 / 128 = 127.5, rounded to 128.
            const unsigned v = a == 0 ? 0 : Rounded(*samples * 255u, a);
            *samples = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
}

// And back: round(c x a / 255).
std::vector<uint8_t> Premultiplied(const uint8_t* samples, size_t width, size_t bytes, const uint8_t* alpha)
{
    // Works on a copy because the caller's samples must stay straight. A sample of 128 at alpha
    // 128 becomes 64, which Unpremultiply turns back into 128.
    std::vector<uint8_t> out(samples, samples + width * bytes);
    for (size_t x = 0; x < width; ++x)
        for (size_t c = 0; c < bytes; ++c)
            out[x * bytes + c] = static_cast<uint8_t>(Rounded(out[x * bytes + c] * unsigned{alpha[x]}, 255));
    return out;
}

void TiffRowToFrame(const TiffRowLayout& layout, const uint8_t* const* planeRows, uint8_t* levels,
                    uint8_t* samples, uint8_t* alpha)
{
    // 8-bit chunky rows are read where libtiff left them; others are first
    // unpacked to a byte a sample.
    const uint8_t* in = levels;
    if (IsDirect(layout))
        in = planeRows[0];
    else
        UnpackPlanes(layout, planeRows, levels);
    const size_t spp = static_cast<size_t>(layout.samplesPerPixel());
    const size_t width = layout.width;
    switch (layout.kind) {
    case TiffSampleKind::Grey:
    case TiffSampleKind::WhiteIsZero:
    case TiffSampleKind::Palette: {
        // The enum value is the first index, which the static_assert above protects; a reordered
        // enum would select the wrong map.
        const uint8_t* const map = TheGreyMaps().fromStored[static_cast<int>(layout.kind)][layout.bits];
        for (size_t x = 0; x < width; ++x)
            samples[x] = map[in[x * spp]];
        break;
    }
    case TiffSampleKind::Rgb:
        for (size_t x = 0; x < width; ++x) {
            // Byte 0 of the frame pixel is blue, which TIFF stores third; the outer two samples
            // change places and green stays.
            samples[3 * x] = in[x * spp + 2];
            samples[3 * x + 1] = in[x * spp + 1];
            samples[3 * x + 2] = in[x * spp];
        }
        break;
    case TiffSampleKind::Cmyk:
        for (size_t x = 0; x < width; ++x)
            std::memcpy(samples + 4 * x, in + x * spp, 4);
        break;
    }
    // Without alpha in the layout the `alpha` pointer is not touched. The alpha sample follows the
    // colours, so its offset equals their number.
    if (layout.alpha) {
        const size_t at = static_cast<size_t>(layout.colourSamples);
        for (size_t x = 0; x < width; ++x)
            alpha[x] = ScaleUp(in[x * spp + at], layout.bits);
        // Must follow the loop above, because the division reads the alpha plane just filled,
        // already scaled to 0..255.
        if (layout.premultiplied)
            Unpremultiply(samples, width, FrameBytes(layout), alpha);
    }
}

void FrameToTiffRow(const TiffRowLayout& layout, const uint8_t* samples, const uint8_t* alpha, uint8_t* levels,
                    uint8_t* const* planeRows)
{
    // 8-bit chunky rows are written where libtiff takes them; others are
    // packed from a byte a sample afterwards.
    uint8_t* out = IsDirect(layout) ? planeRows[0] : levels;
    const size_t spp = static_cast<size_t>(layout.samplesPerPixel());
    const size_t width = layout.width;
    // Declared out here because `samples` may point into it until the colour loops are done.
    std::vector<uint8_t> multiplied;
    if (layout.alpha && layout.premultiplied) {
        multiplied = Premultiplied(samples, width, FrameBytes(layout), alpha);
        samples = multiplied.data();
    }
    switch (layout.kind) {
    case TiffSampleKind::Grey:
    case TiffSampleKind::WhiteIsZero:
    case TiffSampleKind::Palette: {
        // Valid for depths up to 8 only; the 16-bit row of this map holds zeros.
        const uint8_t* const map = TheGreyMaps().toStored[static_cast<int>(layout.kind)][layout.bits];
        for (size_t x = 0; x < width; ++x)
            out[x * spp] = map[samples[x]];
        break;
    }
    case TiffSampleKind::Rgb:
        for (size_t x = 0; x < width; ++x) {
            out[x * spp] = samples[3 * x + 2];
            out[x * spp + 1] = samples[3 * x + 1];
            out[x * spp + 2] = samples[3 * x];
        }
        break;
    case TiffSampleKind::Cmyk:
        for (size_t x = 0; x < width; ++x)
            std::memcpy(out + x * spp, samples + 4 * x, 4);
        break;
    }
    // Alpha itself is stored unmultiplied, from the caller's plane, in the slot the colour loops
    // stepped over.
    if (layout.alpha) {
        const size_t at = static_cast<size_t>(layout.colourSamples);
        for (size_t x = 0; x < width; ++x)
            out[x * spp + at] = NearestStoredLevel(alpha[x], static_cast<unsigned>(layout.bits));
    }
    // Packing waits until colours and alpha are both in `levels`. A direct row is already in
    // libtiff's buffer and needs no such step.
    if (out == levels)
        PackPlanes(layout, levels, planeRows);
}
