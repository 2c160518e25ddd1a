// Run-length BMP rows (8-bit and 4-bit indices) decoded band by band. The
// stream stores the bottom row first and can only be decoded forwards, while
// the host reads top to bottom; so one pass at open checks the whole stream
// and keeps a few resumption points, and each band is decoded from the
// nearest point before it. Memory: the points (below) and the band. No
// Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bmp {

// Resumption points: one after at most kCheckpointBytes of stream, or
// sooner, after kCheckpointRows rows of at least kCheckpointMinBytes, so a
// band decodes at most about a kilobyte or 64 rows of stream before its own
// rows, and the points (24 bytes each) take at most 1/40 of the stream's size.
const uint64_t kCheckpointBytes = 64u << 10;
const uint64_t kCheckpointRows = 64;
const uint64_t kCheckpointMinBytes = 1024;
// A stream that declares more pixels than this per byte of it is refused:
// even runs of skips (255 rows per 4 bytes) of narrow rows stay below it,
// and a header cannot make the host walk through billions of empty rows.
const uint64_t kMaxRlePixelsPerByte = 16384;
// Nor more rows than skips can pass over: 255 rows in 4 bytes, at most.
const uint64_t kMaxRleRowsPerByte = 64;

// Where decoding stands: the stream's next byte, and the pixel it goes to
// (rows counted from the bottom, as stored). Pixels come in raster order,
// so every pixel before (row, x) has been decoded.
struct RlePosition {
    uint64_t offset = 0;
    uint64_t row = 0;
    uint64_t x = 0;
};

struct RleImage {
    std::FILE* file = nullptr;
    uint64_t start = 0;   // the stream's first byte, from the file's start
    uint64_t length = 0;  // the stream's bytes
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned bits = 8;    // 8 or 4
    size_t entries = 0;   // palette entries an index may name
};

class RleDecoder {
public:
    explicit RleDecoder(const RleImage& image) : image_(image) {}

    // Decodes the whole stream once: false with a message in words when it
    // is damaged, truncated, or names a colour past the palette.
    bool check(std::string* error);

    // Stored rows [first, first + rows) as indices, `width` bytes each, the
    // lowest stored row first; pixels the stream skips are index 0.
    bool decodeRows(uint64_t first, uint64_t rows, uint8_t* indices, std::string* error);

private:
    struct Target {
        uint64_t first = 0;
        uint64_t end = 0;
        uint8_t* indices = nullptr;  // null: nothing kept
    };

    bool decode(RlePosition from, const Target& target, bool keepPoints, std::string* error);
    bool nextByte(uint8_t* byte);
    bool emit(RlePosition* at, uint8_t index, const Target& target, std::string* error) const;
    bool emitRun(RlePosition* at, unsigned count, uint8_t value, const Target& target, std::string* error) const;
    bool keepPoint(const RlePosition& at, std::string* error);

    RleImage image_;
    std::vector<RlePosition> points_;
    RlePosition end_;  // where the stream's pixels end: every one after it is index 0
    // The stream's bytes around the decoding position.
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0;
    uint64_t next_ = 0;
};

} // namespace bmp
