/*
 * Converts rows between packed samples and one byte a sample, and maps levels and palette sizes to
 * bit depths. Unpacking and packing compute the same shift from a sample's place in its byte, so
 * levels that fit the depth survive a round trip.
 */
#include "host/imageio/packed_levels.h"

#include <cstring>
#include <initializer_list>

void UnpackLevels(const uint8_t* row, unsigned bits, size_t count, uint8_t* out, size_t stride)
{
    if (bits == 8) {
        if (stride == 1) {
            std::memcpy(out, row, count);
            return;
        }
        for (size_t i = 0; i < count; ++i)
            out[i * stride] = row[i];
        return;
    }
    const unsigned perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (size_t i = 0; i < count; ++i) {
        // At 2 bits, sample 5 is in byte 1 at place 1, so the shift is 8 - 2 * 2 = 4.
        const unsigned shift = 8 - bits * (static_cast<unsigned>(i % perByte) + 1);
        out[i * stride] = static_cast<uint8_t>((row[i / perByte] >> shift) & mask);
    }
}

void PackLevels(const uint8_t* levels, size_t stride, unsigned bits, size_t count, uint8_t* row)
{
    if (bits == 8) {
        if (stride == 1) {
            std::memcpy(row, levels, count);
            return;
        }
        for (size_t i = 0; i < count; ++i)
            row[i] = levels[i * stride];
        return;
    }
    const unsigned perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    // The loop ORs samples in, so old bits must be cleared first. The size rounds up: 10 samples
    // of 1 bit take (10 + 7) / 8 = 2 bytes.
    std::memset(row, 0, (count + perByte - 1) / perByte);
    for (size_t i = 0; i < count; ++i) {
        const unsigned shift = 8 - bits * (static_cast<unsigned>(i % perByte) + 1);
        row[i / perByte] = static_cast<uint8_t>(row[i / perByte] | (levels[i * stride] & mask) << shift);
    }
}

// Adding half the divisor rounds to nearest: 128 gives 0 and 129 gives 1.
uint8_t ScaledTo8Bits(uint16_t level) { return static_cast<uint8_t>((level * 255u + 32767u) / 65535u); }

uint8_t NearestStoredLevel(uint8_t sample, unsigned bits)
{
    if (bits >= 8)
        return sample;
    const unsigned top = (1u << bits) - 1;
    // At 2 bits, 128 gives (384 + 127) / 255 = 2, and 127 gives 1.
    return static_cast<uint8_t>((sample * top + 127) / 255);
}

int FewestIndexBits(size_t entries)
{
    for (int bits : {1, 2, 4})
        if (entries <= (size_t{1} << bits))
            return bits;
    return 8;
}
