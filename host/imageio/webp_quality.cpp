#include "host/imageio/webp_quality.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/imageio/byte_order.h"

namespace {

const int kMaxQuantiser = 127;
const int kSegments = 4;
const size_t kKeyFrameHeaderBytes = 10;  // the frame tag, start code, width and height
const size_t kChunkHeaderBytes = 8;

// VP8's boolean entropy decoder, enough of it to read the frame header's
// flags and literals; past the end of the partition it reads zeros.
class BoolDecoder {
public:
    BoolDecoder(const uint8_t* data, size_t size) : at_(data), end_(data + size)
    {
        value_ = (next() << 8) | next();
    }

    bool bit(unsigned probability = 128)
    {
        const unsigned split = 1 + (((range_ - 1) * probability) >> 8);
        const unsigned bigSplit = split << 8;
        bool one = value_ >= bigSplit;
        if (one) {
            range_ -= split;
            value_ -= bigSplit;
        } else {
            range_ = split;
        }
        while (range_ < 128) {
            value_ <<= 1;
            range_ <<= 1;
            if (++bits_ == 8) {
                bits_ = 0;
                value_ |= next();
            }
        }
        return one;
    }

    int literal(int bits)
    {
        int v = 0;
        while (bits-- > 0)
            v = (v << 1) | (bit() ? 1 : 0);
        return v;
    }

    // A magnitude of `bits` bits, then its sign.
    int signedLiteral(int bits)
    {
        const int v = literal(bits);
        return bit() ? -v : v;
    }

    // An optional field: a flag, then the field when it is set.
    int optionalSigned(int bits) { return bit() ? signedLiteral(bits) : 0; }

private:
    unsigned next() { return at_ < end_ ? *at_++ : 0; }

    const uint8_t* at_;
    const uint8_t* end_;
    unsigned value_ = 0;
    unsigned range_ = 255;
    int bits_ = 0;
};

// The encoder's quantiser of a quality Q (0..1): c = L^(1/3), L = 2/3 Q
// below Q = 0.75 and 2 Q - 1 above it; each segment's quantiser is
// 127 (1 - c^e), truncated, with e = 1 - k a / 127, a the segment's alpha
// in -127..127 and k = 0.9 x 127/128 x the filtering strength (0.5 by
// default). The alphas are measured from the average of the segments, so
// the segment furthest from it on one side is at -127 or at 127: c is the
// smaller of the two values those extremes give.
const double kSegmentSpread = 0.9 * 127.0 / 128.0 * 0.5;

double CompressionOf(int quantiser, double exponent)
{
    // The middle of the values the truncation maps to this quantiser.
    const double c = 1.0 - (quantiser + 0.5) / kMaxQuantiser;
    return std::pow(c < 0 ? 0 : c, 1.0 / exponent);
}

// The encoder's quantiser for `quality` of a segment with `exponent`.
int QuantiserOf(int quality, double exponent)
{
    const double q = quality / 100.0;
    const double linear = q < 0.75 ? q * (2.0 / 3.0) : 2.0 * q - 1.0;
    const int quantiser = static_cast<int>(kMaxQuantiser * (1.0 - std::pow(std::pow(linear, 1.0 / 3.0), exponent)));
    return quantiser < 0 ? 0 : quantiser > kMaxQuantiser ? kMaxQuantiser : quantiser;
}

// The quality of the middle of the run of qualities the encoder gives
// `quantiser` for a segment of `exponent`, near `c`'s: an image written at
// it stores the same quantiser, and so gives the same estimate again.
int QualityOf(int quantiser, double exponent)
{
    const double c = CompressionOf(quantiser, exponent);
    const double linear = c * c * c;
    const double estimate = (linear < 0.5 ? linear * 1.5 : (linear + 1.0) / 2.0) * 100.0;
    int first = -1, last = -1;
    for (int quality = 0; quality <= 100; ++quality) {
        if (QuantiserOf(quality, exponent) != quantiser)
            continue;
        first = first < 0 ? quality : first;
        last = quality;
    }
    if (first < 0) {
        const long rounded = std::lround(estimate);
        return static_cast<int>(rounded < 0 ? 0 : rounded > 100 ? 100 : rounded);
    }
    return (first + last) / 2;
}

} // namespace

int EstimateWebpQuality(const uint8_t* vp8, size_t size)
{
    if (size < kKeyFrameHeaderBytes || (vp8[0] & 1) != 0 || std::memcmp(vp8 + 3, "\x9d\x01\x2a", 3) != 0)
        return -1;
    const size_t partition = static_cast<size_t>(LoadNumber(vp8, 3, false) >> 5);
    if (partition > size - kKeyFrameHeaderBytes)
        return -1;
    BoolDecoder d(vp8 + kKeyFrameHeaderBytes, partition);
    d.literal(2);  // colour space, clamping
    int segmentQuantiser[kSegments] = {0, 0, 0, 0};
    bool segmented = d.bit();
    bool absolute = false;
    if (segmented) {
        const bool updateMap = d.bit();
        if (d.bit()) {  // the segments' values
            absolute = d.bit();
            for (int& q : segmentQuantiser)
                q = d.optionalSigned(7);
            for (int s = 0; s < kSegments; ++s)
                d.optionalSigned(6);  // loop filter levels
        }
        if (updateMap) {
            for (int p = 0; p < 3; ++p) {
                if (d.bit())
                    d.literal(8);
            }
        }
    }
    d.literal(1 + 6 + 3);  // filter type, level, sharpness
    if (d.bit() && d.bit()) {  // loop filter deltas, updated
        for (int delta = 0; delta < 8; ++delta)
            d.optionalSigned(6);
    }
    d.literal(2);  // partitions
    const int base = d.literal(7);
    if (!segmented)
        return QualityOf(base, 1.0);
    int lowest = kMaxQuantiser, highest = 0;
    for (int s = 0; s < kSegments; ++s) {
        int q = absolute ? segmentQuantiser[s] : base + segmentQuantiser[s];
        q = q < 0 ? 0 : q > kMaxQuantiser ? kMaxQuantiser : q;
        lowest = q < lowest ? q : lowest;
        highest = q > highest ? q : highest;
    }
    // The extreme at its alpha's bound is the one that gives the smaller c.
    const bool lowestBound = CompressionOf(lowest, 1.0 - kSegmentSpread) <= CompressionOf(highest, 1.0 + kSegmentSpread);
    return lowestBound ? QualityOf(lowest, 1.0 - kSegmentSpread) : QualityOf(highest, 1.0 + kSegmentSpread);
}

const uint8_t* FindVp8Chunk(const uint8_t* chunks, size_t bytes, size_t* size)
{
    *size = 0;
    size_t at = 0;
    while (bytes - at >= kChunkHeaderBytes) {
        const uint32_t length = LoadLittle32(chunks + at + 4);
        if (length > bytes - at - kChunkHeaderBytes)
            return nullptr;
        if (std::memcmp(chunks + at, "VP8 ", 4) == 0) {
            *size = length;
            return chunks + at + kChunkHeaderBytes;
        }
        at += kChunkHeaderBytes + length + (length & 1);
        if (at > bytes)
            return nullptr;
    }
    return nullptr;
}
