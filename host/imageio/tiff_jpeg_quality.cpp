/*
 * Finds the quantisation tables in JPEG data and has EstimateJpegQuality turn them into a quality.
 * FindJpegTables walks the marker segments up to the first scan and gives each DQT segment to
 * ReadDefineTables, which puts the entries in natural order. The TIFF function tries the page's
 * shared tables first, then the start of strip or tile 0, with 0 meaning no estimate.
 */
#include "host/imageio/tiff_jpeg_quality.h"

#include <vector>

namespace {

// Where the n-th entry of a DQT segment (zigzag order) lies in the table.
const uint8_t kNaturalOrder[kJpegTableEntries] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};
const uint8_t kMarker = 0xFF, kDefineTables = 0xDB, kStartOfScan = 0xDA, kStartOfImage = 0xD8;
const size_t kMaxTableBytes = 64 * 1024;  // tables come before the first scan

// One DQT segment's tables (`data` after its length, `size` bytes).
void ReadDefineTables(const uint8_t* data, size_t size, uint16_t* luma, uint16_t* chroma, bool* hasLuma,
                      bool* hasChroma)
{
    size_t at = 0;
    while (at < size) {
        // One byte holds the precision above and the table number below: 0x10 is table 0 with
        // 16-bit entries, so 128 bytes follow.
        const int precision = data[at] >> 4, id = data[at] & 15;
        const size_t entryBytes = precision ? 2 : 1;
        ++at;
        // A table cut short ends the segment, but tables already read from it still count.
        if (precision > 1 || size - at < kJpegTableEntries * entryBytes)
            return;
        // Tables other than 0 and 1 have no destination and are only stepped over.
        uint16_t* table = id == 0 ? luma : id == 1 ? chroma : nullptr;
        // Entry 2 of the zigzag order lands at index 8, the start of the second row. 16-bit
        // entries come high byte first.
        for (int i = 0; i < kJpegTableEntries && table; ++i)
            table[kNaturalOrder[i]] = precision ? uint16_t(data[at + 2 * i] << 8 | data[at + 2 * i + 1]) : data[at + i];
        if (id == 0)
            *hasLuma = true;
        if (id == 1)
            *hasChroma = true;
        at += kJpegTableEntries * entryBytes;
    }
}

int QualityOf(const uint8_t* data, size_t size)
{
    // Left uninitialised: luma is read only after success, chroma only when hasChroma is set.
    uint16_t luma[kJpegTableEntries], chroma[kJpegTableEntries];
    bool hasChroma = false;
    if (!FindJpegTables(data, size, luma, chroma, &hasChroma))
        return 0;
    return EstimateJpegQuality(luma, hasChroma ? chroma : nullptr);
}

} // namespace

bool FindJpegTables(const uint8_t* data, size_t size, uint16_t* luma, uint16_t* chroma, bool* hasChroma)
{
    bool hasLuma = false;
    *hasChroma = false;
    size_t at = 0;
    // A marker and its length take four bytes. No step moves past size, so the subtraction cannot
    // wrap.
    while (size - at >= 4 && data[at] == kMarker) {
        const uint8_t marker = data[at + 1];
        if (marker == kStartOfImage || marker == kMarker) {
            at += marker == kMarker ? 1 : 2;  // fill bytes, or the stream's start
            continue;
        }
        // Compressed data follows the scan header, which cannot be walked as segments.
        if (marker == kStartOfScan)
            break;
        // The length includes its own two bytes: one 8-bit table gives 67, so 65 bytes of data,
        // and the next marker is 69 bytes on.
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || length > size - at - 2)
            break;
        if (marker == kDefineTables)
            ReadDefineTables(data + at + 4, length - 2, luma, chroma, &hasLuma, hasChroma);
        at += 2 + length;
    }
    return hasLuma;
}

int EstimateTiffJpegQuality(TIFF* tiff)
{
    uint32_t count = 0;
    const uint8_t* tables = nullptr;
    // Shared tables that give no quality do not end the search; the first strip or tile is tried
    // next.
    if (TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &count, &tables) && tables) {
        const int quality = QualityOf(tables, count);
        if (quality > 0)
            return quality;
    }
    const uint64_t stored = TIFFGetStrileByteCount(tiff, 0);
    std::vector<uint8_t> head(static_cast<size_t>(stored < kMaxTableBytes ? stored : kMaxTableBytes));
    if (head.empty())
        return 0;
    const tmsize_t got = TIFFIsTiled(tiff) ? TIFFReadRawTile(tiff, 0, head.data(), tmsize_t(head.size()))
                                           : TIFFReadRawStrip(tiff, 0, head.data(), tmsize_t(head.size()));
    // A failed read returns a negative size, which must not reach the conversion to size_t.
    return got > 0 ? QualityOf(head.data(), size_t(got)) : 0;
}
