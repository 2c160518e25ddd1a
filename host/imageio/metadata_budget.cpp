/*
 * Charges metadata against a limit as it is read, and separately totals a finished ImageMetadata
 * to test it against a larger cap. The two share no state: the total is summed afresh. Both
 * failures take their wording from MetadataBudgetText.
 */
#include "host/imageio/metadata_budget.h"

namespace {

// Counts elements, which equals bytes only where each element is one byte wide.
template <typename Container>
uint64_t SizeOf(const Container& c)
{
    return c.size();
}

// The struct itself is charged too, so a long list of empty items still counts.
uint64_t SizeOf(const TiffField& field) { return sizeof field + field.data.size(); }
uint64_t SizeOf(const JpegSegment& segment) { return sizeof segment + segment.data.size(); }
uint64_t SizeOf(const PngChunk& chunk) { return sizeof chunk + chunk.data.size(); }
uint64_t SizeOf(const std::pair<uint16_t, std::string>& tag) { return sizeof tag + tag.second.size(); }

uint64_t SizeOf(const ImageText& text)
{
    return sizeof text + text.keyword.size() + text.text.size() + text.language.size() +
           text.translatedKeyword.size();
}

template <typename Item>
uint64_t SizeOfAll(const std::vector<Item>& items)
{
    uint64_t bytes = 0;
    for (const Item& item : items)
        bytes += SizeOf(item);
    return bytes;
}

} // namespace

bool MetadataBudget::take(uint64_t bytes, std::string* error)
{
    // Comparing with left() keeps a huge `bytes` from overflowing a sum; with 60 of 64 MB held, 4
    // more pass and 5 fail.
    if (bytes > left()) {
        *error = MetadataBudgetText(limit_);
        return false;
    }
    held_ += bytes;
    return true;
}

std::string MetadataBudgetText(uint64_t limit)
{
    return "its metadata takes more than " + std::to_string(limit >> 20) +
           " MB, more than the host keeps of one file";
}

uint64_t MetadataBytes(const ImageMetadata& m)
{
    // A member added to ImageMetadata goes uncounted until it joins this sum.
    return SizeOfAll(m.jpegSegments) + SizeOf(m.jpegTrailer) + SizeOfAll(m.pngChunks) + SizeOfAll(m.tiffAsciiTags) + SizeOf(m.tiffPhotoshop) +
           SizeOfAll(m.tiffFields) + SizeOfAll(m.tiffExifFields) + SizeOfAll(m.tiffGpsFields) + SizeOf(m.icc) +
           SizeOf(m.iccName) + SizeOf(m.exif) + SizeOf(m.xmp) + SizeOf(m.iptc) + SizeOfAll(m.texts) +
           SizeOf(m.notKept);
}

bool MetadataFits(const ImageMetadata& metadata, std::string* error)
{
    if (MetadataBytes(metadata) <= kMetadataHeldBytes)
        return true;
    *error = MetadataBudgetText(kMetadataBudgetBytes);
    return false;
}
