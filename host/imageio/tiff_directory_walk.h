// The entries of a TIFF directory as the file holds them, read beside
// libtiff through its own stream procedures: libtiff sets some tags aside
// unseen and hands every rational back as a float, so this is how the host
// knows what an output would lose and names it. No Windows header.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <vector>

struct TiffRawEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint64_t count = 0;
    // False when the entry's values run past the end of the file: libtiff
    // then reads past the tag, having nothing whole to read.
    bool valuesInFile = true;
    // A RATIONAL or SRATIONAL entry's values as stored (numerator,
    // denominator; signed ones as their bits), the first kMaxRawRationals.
    std::vector<std::pair<uint32_t, uint32_t>> rationals;
};
const uint64_t kMaxRawRationals = 256;

// The entries of the directory at `offset` of the file libtiff reads; false
// when they cannot be read. libtiff's own position is its to set again
// before each read, so reading here leaves it undisturbed.
bool ScanTiffDirectory(TIFF* tiff, uint64_t offset, std::vector<TiffRawEntry>* entries);

// Whether libtiff's float holds numerator / denominator exactly, so that
// the rational it writes back has the stored value.
bool FloatHoldsRational(uint32_t numerator, uint32_t denominator, bool isSigned);

// Whether every rational of the entry is held exactly (true for other types).
bool FloatHoldsEntry(const TiffRawEntry& entry);
