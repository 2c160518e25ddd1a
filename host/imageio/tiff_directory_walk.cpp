#include "host/imageio/tiff_directory_walk.h"

#include <cstdlib>

#include "host/imageio/byte_order.h"

namespace {

// The most entries one directory may hold here (libtiff's own bound).
const uint64_t kMaxEntries = 4096;

class RawReader {
public:
    explicit RawReader(TIFF* tiff)
        : read_(TIFFGetReadProc(tiff)), seek_(TIFFGetSeekProc(tiff)), size_(TIFFGetSizeProc(tiff)),
          data_(TIFFClientdata(tiff)), bigEndian_(TIFFIsBigEndian(tiff) != 0)
    {}

    uint64_t fileSize() { return static_cast<uint64_t>(size_(data_)); }

    bool at(uint64_t offset)
    {
        return seek_(data_, static_cast<toff_t>(offset), SEEK_SET) == static_cast<toff_t>(offset);
    }

    // An unsigned number of `bytes` (2, 4 or 8) in the file's order.
    bool number(int bytes, uint64_t* value)
    {
        uint8_t b[8];
        if (read_(data_, b, bytes) != bytes)
            return false;
        *value = LoadNumber(b, bytes, bigEndian_);
        return true;
    }

private:
    TIFFReadWriteProc read_;
    TIFFSeekProc seek_;
    TIFFSizeProc size_;
    thandle_t data_;
    bool bigEndian_;
};

bool ReadRationals(RawReader& r, TiffRawEntry* e, uint64_t valueAt)
{
    if (!r.at(valueAt))
        return false;
    const uint64_t count = e->count < kMaxRawRationals ? e->count : kMaxRawRationals;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t n = 0, d = 0;
        if (!r.number(4, &n) || !r.number(4, &d))
            return false;
        e->rationals.emplace_back(static_cast<uint32_t>(n), static_cast<uint32_t>(d));
    }
    return true;
}

bool IsRational(uint16_t type) { return type == TIFF_RATIONAL || type == TIFF_SRATIONAL; }

// Whether the `count` values of `type` stored at `at` (when they do not fit
// in the entry's `inEntry` bytes) end within a file of `fileSize` bytes. A
// type libtiff does not know has no size to judge, and counts as whole.
bool ValuesInFile(uint16_t type, uint64_t count, uint64_t at, int inEntry, uint64_t fileSize)
{
    const uint64_t width = static_cast<uint64_t>(TIFFDataWidth(static_cast<TIFFDataType>(type)));
    if (width == 0 || count <= inEntry / width)
        return true;
    return at <= fileSize && count <= (fileSize - at) / width;
}

} // namespace

bool ScanTiffDirectory(TIFF* tiff, uint64_t offset, std::vector<TiffRawEntry>* entries)
{
    RawReader r(tiff);
    const bool big = TIFFIsBigTIFF(tiff) != 0;
    const int countBytes = big ? 8 : 2;
    const int valueBytes = big ? 8 : 4;
    const uint64_t entryBytes = big ? 20 : 12;
    uint64_t count = 0;
    if (!r.at(offset) || !r.number(countBytes, &count) || count > kMaxEntries)
        return false;
    const uint64_t fileSize = r.fileSize();
    std::vector<TiffRawEntry> read;
    std::vector<uint64_t> values;  // where each rational entry's values lie
    for (uint64_t i = 0; i < count; ++i) {
        TiffRawEntry e;
        uint64_t tag = 0, type = 0, value = 0;
        if (!r.at(offset + countBytes + i * entryBytes) || !r.number(2, &tag) || !r.number(2, &type) ||
            !r.number(valueBytes, &e.count) || !r.number(valueBytes, &value))
            return false;
        e.tag = static_cast<uint16_t>(tag);
        e.type = static_cast<uint16_t>(type);
        e.valuesInFile = ValuesInFile(e.type, e.count, value, valueBytes, fileSize);
        // A rational takes 8 bytes: in BigTIFF one fits in the entry itself.
        const bool inline8 = big && e.count == 1;
        values.push_back(inline8 ? offset + countBytes + i * entryBytes + 4 + valueBytes : value);
        read.push_back(e);
    }
    for (size_t i = 0; i < read.size(); ++i) {
        if (IsRational(read[i].type) && !ReadRationals(r, &read[i], values[i]))
            return false;
    }
    *entries = std::move(read);
    return true;
}

bool FloatHoldsRational(uint32_t numerator, uint32_t denominator, bool isSigned)
{
    if (denominator == 0)
        return numerator == 0;
    uint64_t p = isSigned ? static_cast<uint64_t>(std::llabs(static_cast<int32_t>(numerator))) : numerator;
    uint64_t q = isSigned ? static_cast<uint64_t>(std::llabs(static_cast<int32_t>(denominator))) : denominator;
    if (p == 0)
        return true;
    uint64_t a = p, b = q;
    while (b != 0) {
        const uint64_t t = a % b;
        a = b;
        b = t;
    }
    p /= a;
    q /= a;
    // A power of two below, and a numerator within a float's 24 bits once
    // its factors of two are gone.
    if ((q & (q - 1)) != 0)
        return false;
    while ((p & 1) == 0)
        p >>= 1;
    return p < (uint64_t{1} << 24);
}

bool FloatHoldsEntry(const TiffRawEntry& entry)
{
    for (const auto& r : entry.rationals) {
        if (!FloatHoldsRational(r.first, r.second, entry.type == TIFF_SRATIONAL))
            return false;
    }
    return true;
}
