// One row of a TIFF page as libtiff decodes or encodes it (samples of 1 to
// 16 bits, chunky or one row per plane) and the same row in the host's
// layout (8-bit samples in frame order, alpha as a plane of its own).
#pragma once

#include <cstddef>
#include <cstdint>

enum class TiffSampleKind {
    Grey,         // 0 is black
    WhiteIsZero,  // grey stored inverted: 0 is white
    Palette,      // indices
    Rgb,          // stored red, green, blue; the frame holds blue, green, red
    Cmyk,         // cyan, magenta, yellow, black both ways
};

struct TiffRowLayout {
    TiffSampleKind kind = TiffSampleKind::Grey;
    uint32_t width = 0;
    int bits = 8;           // stored per sample: 1, 2, 4, 8 or 16 (16 read only)
    int colourSamples = 1;  // 1, 3 or 4
    bool alpha = false;     // one more sample after the colour samples
    bool separate = false;  // one plane per sample
    // The colour samples are stored multiplied by alpha (associated alpha);
    // the host's hold them straight (divided by alpha, 0 where alpha is 0),
    // so that the effect corrects the colour and not its product.
    bool premultiplied = false;

    int samplesPerPixel() const { return colourSamples + (alpha ? 1 : 0); }
    int planes() const { return separate ? samplesPerPixel() : 1; }
    // Bytes of one plane's row, as libtiff's scanline size gives them.
    uint64_t planeRowBytes() const;
    // Bytes of the scratch row both conversions need: one byte per sample.
    uint64_t levelBytes() const { return uint64_t(width) * uint64_t(samplesPerPixel()); }
};

// A decoded row (planeRows[p] for each plane) into host samples and, when
// the layout has alpha, `alpha`. Samples of fewer than 8 bits are scaled to
// 0..255 (palette indices are not), 16-bit ones rounded to the nearest
// 8-bit level. `levels` holds levelBytes().
void TiffRowToFrame(const TiffRowLayout& layout, const uint8_t* const* planeRows, uint8_t* levels,
                    uint8_t* samples, uint8_t* alpha);

// Host samples (and alpha) into a row to encode (planeRows[p], each
// planeRowBytes()): each sample takes the nearest stored level. `bits` is
// at most 8. `levels` holds levelBytes().
void FrameToTiffRow(const TiffRowLayout& layout, const uint8_t* samples, const uint8_t* alpha, uint8_t* levels,
                    uint8_t* const* planeRows);
