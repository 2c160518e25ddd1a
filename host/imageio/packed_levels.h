// Rows of samples of 1, 2, 4 or 8 bits, the first sample in the high bits
// of a byte (as BMP and TIFF store indices and low-depth grey), to one byte
// a sample and back; and the levels of samples stored in other than 8 bits.
// Pure functions on buffers the caller sized; no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

// The fewest of 1, 2, 4 and 8 bits that number `entries` palette indices.
int FewestIndexBits(size_t entries);

// `count` samples of `bits` each from `row` into `out`, one byte each,
// `stride` bytes apart.
void UnpackLevels(const uint8_t* row, unsigned bits, size_t count, uint8_t* out, size_t stride);

// `count` levels, `stride` bytes apart, into `row` at `bits` each; the bits
// of a level beyond its depth are dropped, and the last byte's unused bits
// are 0.
void PackLevels(const uint8_t* levels, size_t stride, unsigned bits, size_t count, uint8_t* row);

// A 16-bit level to the nearest of 8 bits, as png_set_scale_16 reduces it.
uint8_t ScaledTo8Bits(uint16_t level);

// The stored level of `bits` (1 to 8) nearest to an 8-bit `sample`; the
// sample itself at 8 bits or more. The same arithmetic for every codec, so
// that a level written in one format is the level of another.
uint8_t NearestStoredLevel(uint8_t sample, unsigned bits);
