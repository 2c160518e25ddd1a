/*
 * Expands a run-length bitmap stream into one palette index per byte. check walks the stream once
 * without storing pixels, and leaves behind the resumption points and the end position that
 * decodeRows relies on, so it must succeed first. Both go through decode, which pulls bytes with
 * nextByte and places pixels through emit, directly or by way of emitRun. The read buffer and
 * next_ are shared state, so one decoder serves one call at a time.
 */
#include "host/imageio/bmp_rle.h"

#include <cstring>
#include <new>

#include "host/imageio/bmp_codec.h"
#include "host/imageio/byte_buffer.h"

namespace bmp {

namespace {

const size_t kReadChunk = 64u << 10;

// Escape codes after a zero count.
const uint8_t kEndOfLine = 0;
const uint8_t kEndOfBitmap = 1;
const uint8_t kDelta = 2;

bool Fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

const char* const kTruncated = "the run-length BMP rows end before the bitmap does: the file is truncated";

} // namespace

// Refills start at next_ itself, so a jump back to an earlier resumption point simply misses the
// buffer and reads a new chunk from there.
bool RleDecoder::nextByte(uint8_t* byte)
{
    if (next_ >= image_.length)
        return false;
    if (next_ < bufferStart_ || next_ - bufferStart_ >= buffer_.size()) {
        const uint64_t left = image_.length - next_;
        const size_t size = left < kReadChunk ? static_cast<size_t>(left) : kReadChunk;
        if (!ResizeBytes(&buffer_, size))
            return false;
        bufferStart_ = next_;
        if (!ReadAt(image_.file, image_.start + next_, buffer_.data(), size)) {
            // An empty buffer makes the next call read again instead of serving bytes that never
            // arrived.
            buffer_.clear();
            return false;
        }
    }
    *byte = buffer_[static_cast<size_t>(next_ - bufferStart_)];
    ++next_;
    return true;
}

// The palette test comes before the target test, so check, which has no index buffer, still
// rejects bad indices. A pixel outside the bitmap is dropped, but x still advances; it never wraps
// into the next row.
bool RleDecoder::emit(RlePosition* at, uint8_t index, const Target& target, std::string* error) const
{
    if (at->x < image_.width && at->row < image_.height) {
        if (index >= image_.entries)
            return Fail(error, "a BMP pixel names colour " + std::to_string(index) + " of a palette of " +
                                   std::to_string(image_.entries));
        if (target.indices && at->row >= target.first && at->row < target.end)
            target.indices[(at->row - target.first) * image_.width + at->x] = index;
    }
    ++at->x;
    return true;
}

// A run of `count` pixels: one index, or two alternating nibbles. Only
// the pixels inside the row are stored or checked.
bool RleDecoder::emitRun(RlePosition* at, unsigned count, uint8_t value, const Target& target,
                         std::string* error) const
{
    // With width 100, a run of 200 at x = 90 has room for 10 pixels; the other 190 only move x on,
    // to 290.
    const uint64_t room = at->x < image_.width ? image_.width - at->x : 0;
    const unsigned inside = room < count ? static_cast<unsigned>(room) : count;
    const bool nibbles = image_.bits == 4;
    for (unsigned i = 0; i < inside; ++i) {
        const uint8_t index = !nibbles ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F);
        if (!emit(at, index, target, error))
            return false;
    }
    at->x += count - inside;
    return true;
}

bool RleDecoder::keepPoint(const RlePosition& at, std::string* error)
{
    const RlePosition& last = points_.back();
    const uint64_t bytes = at.offset - last.offset;
    // 64 short rows taking 640 bytes add no point; one is added once 1024 bytes have passed, or
    // after 64 KB however few the rows.
    if (bytes < kCheckpointBytes && (at.row - last.row < kCheckpointRows || bytes < kCheckpointMinBytes))
        return true;
    try {
        points_.push_back(at);
    } catch (const std::bad_alloc&) {
        return Fail(error, "out of memory for the run-length BMP's resumption points");
    }
    return true;
}

bool RleDecoder::decode(RlePosition from, const Target& target, bool keepPoints, std::string* error)
{
    next_ = from.offset;
    RlePosition at = from;
    const bool nibbles = image_.bits == 4;
    // Only an end of line or a skip changes the row, so a stream that fills the last row and ends
    // that line needs no end-of-bitmap code.
    while (at.row < target.end && at.row < image_.height) {
        uint8_t count = 0;
        uint8_t value = 0;
        at.offset = next_;
        if (!nextByte(&count) || !nextByte(&value))
            return Fail(error, kTruncated);
        if (count > 0) {
            if (!emitRun(&at, count, value, target, error))
                return false;
            continue;
        }
        if (value == kEndOfBitmap)
            break;
        if (value == kEndOfLine) {
            ++at.row;
            at.x = 0;
        } else if (value == kDelta) {
            uint8_t dx = 0;
            uint8_t dy = 0;
            if (!nextByte(&dx) || !nextByte(&dy))
                return Fail(error, kTruncated);
            at.x += dx;
            at.row += dy;
        } else {
            // `value` indices stored as they are, padded to a 16-bit word.
            const unsigned bytes = nibbles ? (value + 1u) / 2 : value;
            uint8_t byte = 0;
            for (unsigned i = 0; i < value; ++i) {
                if ((!nibbles || i % 2 == 0) && !nextByte(&byte))
                    return Fail(error, kTruncated);
                const uint8_t index = !nibbles ? byte : (i % 2 == 0 ? byte >> 4 : byte & 0x0F);
                if (!emit(&at, index, target, error))
                    return false;
            }
            // Five 4-bit indices take 3 bytes, so one padding byte must be consumed here or the
            // next count would be read from it.
            if (bytes % 2 != 0 && !nextByte(&byte))
                return Fail(error, kTruncated);
            continue;
        }
        // The point must name the byte after this code, where the next count begins. Runs and
        // literal pixels skip this step, so points follow only line ends and skips.
        at.offset = next_;
        if (keepPoints && !keepPoint(at, error))
            return false;
    }
    at.offset = next_;
    if (keepPoints)
        end_ = at;
    return true;
}

bool RleDecoder::check(std::string* error)
{
    // The start of the stream is the first point: keepPoint measures from the last one and needs
    // the list non-empty.
    points_.assign(1, RlePosition());
    Target whole;
    // An empty row range at the top lets decode run through the whole bitmap while storing
    // nothing.
    whole.first = whole.end = image_.height;
    return decode(RlePosition(), whole, true, error);
}

bool RleDecoder::decodeRows(uint64_t first, uint64_t rows, uint8_t* indices, std::string* error)
{
    // Skips and early line ends write nothing, so their pixels keep the 0 set here.
    std::memset(indices, 0, static_cast<size_t>(rows * image_.width));
    if (first > end_.row || (first == end_.row && end_.x == 0))
        return true;  // past the stream's last pixel
    // The last point at or before the band's first pixel in raster order.
    size_t chosen = 0;
    for (size_t i = points_.size(); i-- > 0;) {
        const RlePosition& p = points_[i];
        // A point inside row `first` at x > 0 is passed over, since pixels to its left would be
        // lost. With points at rows 0, 64 and 128, a band from row 100 resumes at 64 and discards
        // rows 64 to 99.
        if (p.row < first || (p.row == first && p.x == 0)) {
            chosen = i;
            break;
        }
    }
    Target band;
    band.first = first;
    band.end = first + rows;
    band.indices = indices;
    return decode(points_.empty() ? RlePosition() : points_[chosen], band, false, error);
}

} // namespace bmp
