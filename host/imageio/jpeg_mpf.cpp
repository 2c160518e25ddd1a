/*
 * Locates the entry table of a multi-picture index inside an MPF payload, checks that its offsets
 * can be followed, and rewrites sizes and offsets in place. Positions count from the byte-order
 * mark, which sits kMpfIdBytes into the payload. MpfIndexFollowsTrailer and MendMpfIndex both go
 * through FindEntries and then EntriesFollowTrailer, so an index is changed only after passing the
 * same checks that decide whether it can be kept.
 */
#include "host/imageio/jpeg_mpf.h"

#include <cstring>

namespace {

const size_t kTiffHeaderBytes = 8;  // byte order, 42, the first directory's offset
const size_t kFieldBytes = 12;
const uint16_t kMpEntryTag = 0xB002;
const uint16_t kUndefinedType = 7;
const size_t kEntryBytes = 16;      // attribute, size, offset, two dependent entries
const size_t kEntrySizeAt = 4;
const size_t kEntryOffsetAt = 8;
const uint64_t kMost32 = 0xFFFFFFFFu;

// The index's TIFF-structured bytes after "MPF\0", read in their byte order.
class IndexBytes {
public:
    explicit IndexBytes(std::vector<uint8_t>* data) : data_(*data) {}

    bool valid() const
    {
        // Must come first: on a shorter payload the reads below would run past the end, and size()
        // would wrap below zero.
        if (data_.size() < kMpfIdBytes + kTiffHeaderBytes)
            return false;
        const uint8_t* order = &data_[kMpfIdBytes];
        const bool little = order[0] == 'I' && order[1] == 'I';
        const bool big = order[0] == 'M' && order[1] == 'M';
        return (little || big) && read(2, 2) == 42;
    }

    uint64_t size() const { return data_.size() - kMpfIdBytes; }

    // `count` bytes at `at` from the byte-order mark; the caller has
    // checked `at + count <= size()`.
    uint32_t read(uint64_t at, int count) const
    {
        const uint8_t* bytes = &data_[kMpfIdBytes + at];
        const bool little = data_[kMpfIdBytes] == 'I';
        uint32_t value = 0;
        // Builds the value from its least significant byte up. Big-endian bytes 00 2A are taken
        // from the back: 2A, then 00 shifted by 8, giving 42.
        for (int i = 0; i < count; ++i)
            value |= static_cast<uint32_t>(little ? bytes[i] : bytes[count - 1 - i]) << (8 * i);
        return value;
    }

    void write32(uint64_t at, uint32_t value)
    {
        uint8_t* bytes = &data_[kMpfIdBytes + at];
        const bool little = data_[kMpfIdBytes] == 'I';
        for (int i = 0; i < 4; ++i)
            bytes[little ? i : 3 - i] = static_cast<uint8_t>(value >> (8 * i));
    }

    // Compares by subtraction, so a huge `count` cannot overflow a sum and pass.
    bool holds(uint64_t at, uint64_t count) const { return at <= size() && count <= size() - at; }

private:
    // Refers to the caller's vector, which must outlive this object; write32 changes it directly.
    std::vector<uint8_t>& data_;
};

// The MP entries' place and count in the first directory; false when the
// index has none or they lie outside the segment.
bool FindEntries(const IndexBytes& index, uint64_t* at, uint64_t* count)
{
    if (!index.valid())
        return false;
    const uint64_t directory = index.read(4, 4);
    if (!index.holds(directory, 2))
        return false;
    const uint64_t fields = index.read(directory, 2);
    // Covers the whole field table at once, so the loop reads its fields without further checks.
    if (!index.holds(directory + 2, fields * kFieldBytes))
        return false;
    for (uint64_t i = 0; i < fields; ++i) {
        const uint64_t field = directory + 2 + i * kFieldBytes;
        if (index.read(field, 2) != kMpEntryTag)
            continue;
        const uint64_t bytes = index.read(field + 4, 4);
        // A nonzero multiple of 16 means at least one whole entry, so callers may read entry 0
        // unasked; 48 bytes make 3 entries.
        if (index.read(field + 2, 2) != kUndefinedType || bytes == 0 || bytes % kEntryBytes != 0)
            return false;
        *at = bytes <= 4 ? field + 8 : index.read(field + 8, 4);
        *count = bytes / kEntryBytes;
        return index.holds(*at, bytes);
    }
    return false;
}

bool EntriesFollowTrailer(const IndexBytes& index, uint64_t at, uint64_t count, uint64_t indexToTrailer,
                          uint64_t trailerBytes)
{
    if (index.read(at + kEntryOffsetAt, 4) != 0)
        return false;
    for (uint64_t i = 1; i < count; ++i) {
        const uint64_t entry = at + i * kEntryBytes;
        const uint64_t offset = index.read(entry + kEntryOffsetAt, 4);
        const uint64_t size = index.read(entry + kEntrySizeAt, 4);
        // The size test precedes `trailerBytes - size`, which would otherwise wrap. With the
        // trailer at 1000 and 500 bytes long, a 200-byte picture may start at 1000 to 1300.
        if (offset < indexToTrailer || size > trailerBytes || offset - indexToTrailer > trailerBytes - size)
            return false;
    }
    return true;
}

} // namespace

bool IsMpfSegment(const JpegSegment& segment)
{
    return segment.marker == kMpfMarker && segment.data.size() >= kMpfIdBytes &&
           std::memcmp(segment.data.data(), kMpfId, kMpfIdBytes) == 0;
}

bool MpfIndexFollowsTrailer(const JpegSegment& segment, uint64_t indexToTrailer, uint64_t trailerBytes)
{
    if (!IsMpfSegment(segment))
        return false;
    // IndexBytes needs a vector it could write to, so the const segment's bytes are copied.
    std::vector<uint8_t> data = segment.data;
    const IndexBytes index(&data);
    uint64_t at = 0, count = 0;
    return FindEntries(index, &at, &count) &&
           EntriesFollowTrailer(index, at, count, indexToTrailer, trailerBytes);
}

bool MendMpfIndex(JpegSegment* segment, uint64_t imageBytes, uint64_t oldIndexToTrailer,
                  uint64_t newIndexToTrailer, uint64_t trailerBytes)
{
    if (!IsMpfSegment(*segment))
        return false;
    IndexBytes index(&segment->data);
    uint64_t at = 0, count = 0;
    // All checks precede the first write, so a false return leaves the segment unchanged. No new
    // offset exceeds `newIndexToTrailer + trailerBytes`, so the casts below lose nothing.
    if (!FindEntries(index, &at, &count) ||
        !EntriesFollowTrailer(index, at, count, oldIndexToTrailer, trailerBytes) || imageBytes > kMost32 ||
        newIndexToTrailer + trailerBytes > kMost32)
        return false;
    index.write32(at + kEntrySizeAt, static_cast<uint32_t>(imageBytes));
    for (uint64_t i = 1; i < count; ++i) {
        const uint64_t entry = at + i * kEntryBytes;
        // The place within the trailer stays the same: offset 1300 with the distance going from
        // 1000 to 1400 is 300 in, and becomes 1700.
        const uint64_t inTrailer = index.read(entry + kEntryOffsetAt, 4) - oldIndexToTrailer;
        index.write32(entry + kEntryOffsetAt, static_cast<uint32_t>(newIndexToTrailer + inTrailer));
    }
    return true;
}
