/*
 * Translates between a JPEG's APPn and COM segments and the neutral metadata blocks (EXIF, XMP,
 * ICC, IPTC, comments). A block is recognised by its marker together with the identifier its data
 * starts with; reading strips that identifier and writing puts it back. ICC profiles are joined
 * from, and split into, numbered chunks, while IPTC sits one level deeper, inside a Photoshop
 * resource. The functions keep no state between calls and work on the caller's segment lists.
 */
#include "host/imageio/jpeg_metadata.h"

#include <algorithm>
#include <cstring>

#include "host/imageio/byte_order.h"
#include "host/imageio/exif_header.h"

namespace {

const uint8_t kJpegApp1 = 0xE1;
const uint8_t kJpegApp2 = 0xE2;
const uint8_t kJpegApp13 = 0xED;
const uint8_t kJpegApp14 = 0xEE;

// Each identifier with its terminating zero where the format has one.
struct SegmentId {
    // The length is stored because several identifiers end in a zero that counts as part of them,
    // which strlen would leave out.
    const char* bytes;
    size_t length;
};
const SegmentId kJfifId = {"JFIF\0", 5};
const SegmentId kAdobeId = {"Adobe", 5};
const SegmentId kExifId = {kExifHeader, kExifHeaderBytes};
const SegmentId kXmpId = {"http://ns.adobe.com/xap/1.0/\0", 29};
const SegmentId kIccId = {"ICC_PROFILE\0", 12};
const SegmentId kPhotoshopId = {"Photoshop 3.0\0", 14};

// An ICC chunk: the identifier, its number (from 1) and the count of chunks.
const size_t kIccChunkHeader = 14;
const size_t kIccChunkData = kJpegSegmentMaxData - kIccChunkHeader;
// Number and count are one byte each in the chunk header.
const size_t kIccMostChunks = 255;

// A Photoshop image resource: "8BIM", a 16-bit id, a Pascal name padded to
// an even length, a 32-bit size, the data padded to an even length.
const SegmentId kResourceType = {"8BIM", 4};
const uint16_t kIptcResource = 0x0404;
// Type, id, name and size: an empty name still takes two bytes, its zero length and one of
// padding.
const size_t kResourceHeader = 4 + 2 + 2 + 4;  // with an empty name

bool Starts(const JpegSegment& segment, uint8_t marker, const SegmentId& id)
{
    return segment.marker == marker && segment.data.size() >= id.length &&
           std::memcmp(segment.data.data(), id.bytes, id.length) == 0;
}

// Only for a segment that passed Starts with the same `id`; a shorter one would put the start past
// the end.
std::vector<uint8_t> After(const JpegSegment& segment, const SegmentId& id)
{
    return std::vector<uint8_t>(segment.data.begin() + id.length, segment.data.end());
}

// The ICC profile when the APP2 chunks number 1..count, each once, with one
// count; empty otherwise.
std::vector<uint8_t> JoinIccChunks(const std::vector<JpegSegment>& segments)
{
    // Indexed by chunk number, so slot 0 stays unused and file order does not matter: 2, 1, 3 of 3
    // join as 1, 2, 3. The pointers refer into `segments`.
    const JpegSegment* chunks[kIccMostChunks + 1] = {};
    size_t count = 0;
    for (const JpegSegment& segment : segments) {
        if (!Starts(segment, kJpegApp2, kIccId) || segment.data.size() < kIccChunkHeader)
            continue;
        const size_t number = segment.data[kIccId.length];
        const size_t declared = segment.data[kIccId.length + 1];
        // The first chunk sets the count the others must repeat. A declared count of 0 is refused
        // just below, since no number is in 1..0.
        if (count == 0)
            count = declared;
        if (declared != count || number < 1 || number > count || chunks[number])
            return {};
        chunks[number] = &segment;
    }
    std::vector<uint8_t> profile;
    for (size_t number = 1; number <= count; ++number) {
        // A gap voids the whole profile rather than giving a shortened one. Without any chunk the
        // count is 0, the loop does not run and the result is empty.
        if (!chunks[number])
            return {};
        profile.insert(profile.end(), chunks[number]->data.begin() + kIccChunkHeader, chunks[number]->data.end());
    }
    return profile;
}

// The IPTC resource of a Photoshop APP13; empty when it has none.
std::vector<uint8_t> IptcOfPhotoshopSegment(const JpegSegment& segment)
{
    const std::vector<uint8_t>& data = segment.data;
    size_t at = kPhotoshopId.length;
    // `at` never passes data.size() when this is tested, or the unsigned subtraction would wrap to
    // a huge value; the checks in the loop keep it so.
    while (data.size() - at >= kResourceHeader &&
           std::memcmp(&data[at], kResourceType.bytes, kResourceType.length) == 0) {
        const uint32_t id = LoadBig16(&data[at + 4]);
        // Length byte plus name, rounded up to even: a name of 0 bytes takes 2, of 3 takes 4, of 4
        // takes 6.
        const size_t nameField = (1 + static_cast<size_t>(data[at + 6]) + 1) & ~static_cast<size_t>(1);
        at += 6 + nameField;
        // The loop's test allowed for an empty name only; a longer one may reach past the end or
        // leave no room for the size.
        if (at > data.size() || data.size() - at < 4)
            break;
        const size_t size = LoadBig32(&data[at]);
        at += 4;
        if (size > data.size() - at)
            break;
        if (id == kIptcResource)
            return std::vector<uint8_t>(data.begin() + at, data.begin() + at + size);
        // An odd size is followed by a padding byte: 5 bytes of data advance by 6. If the last
        // resource lacks that byte, `at` passes the end and the walk stops.
        at += size + (size & 1);
        if (at > data.size())
            break;
    }
    return {};
}

// Does not check the size limit; callers do that first, through Fits or by splitting.
JpegSegment Segment(uint8_t marker, const SegmentId& id, const uint8_t* data, size_t size)
{
    JpegSegment segment;
    segment.marker = marker;
    segment.data.assign(id.bytes, id.bytes + id.length);
    segment.data.insert(segment.data.end(), data, data + size);
    return segment;
}

bool Fits(size_t size, size_t overhead, const char* what, std::string* error)
{
    // Subtracting the overhead from the limit, not adding it to `size`, keeps a huge size from
    // overflowing. `overhead` must not exceed the limit.
    if (size <= kJpegSegmentMaxData - overhead)
        return true;
    *error = std::string("the ") + what + " is larger than one JPEG segment holds";
    return false;
}

bool AddIccChunks(const std::vector<uint8_t>& icc, std::vector<JpegSegment>* segments, std::string* error)
{
    // Rounded up, so one byte more than kIccChunkData makes two chunks. The limit is checked
    // before the first chunk is appended, and it also makes the casts to one byte below lossless.
    const size_t count = (icc.size() + kIccChunkData - 1) / kIccChunkData;
    if (count > kIccMostChunks) {
        *error = "the ICC profile is larger than a JPEG file holds";
        return false;
    }
    for (size_t number = 1; number <= count; ++number) {
        const size_t start = (number - 1) * kIccChunkData;
        const size_t size = icc.size() - start < kIccChunkData ? icc.size() - start : kIccChunkData;
        const uint8_t place[2] = {static_cast<uint8_t>(number), static_cast<uint8_t>(count)};
        // The two place bytes go in as the segment's data, completing the 14-byte chunk header;
        // the profile's part follows.
        JpegSegment chunk = Segment(kJpegApp2, kIccId, place, sizeof place);
        chunk.data.insert(chunk.data.end(), icc.begin() + start, icc.begin() + start + size);
        segments->push_back(chunk);
    }
    return true;
}

JpegSegment PhotoshopIptcSegment(const std::vector<uint8_t>& iptc)
{
    const uint32_t size = static_cast<uint32_t>(iptc.size());
    std::vector<uint8_t> resource(kResourceType.bytes, kResourceType.bytes + kResourceType.length);
    // The resource id high byte first, two zeros for the empty name, then four bytes for the size,
    // filled in at offset 4. That size leaves out the padding byte added at the end.
    uint8_t header[] = {kIptcResource >> 8, kIptcResource & 0xFF, 0, 0, 0, 0, 0, 0};
    StoreBig32(header + 4, size);
    resource.insert(resource.end(), header, header + sizeof header);
    resource.insert(resource.end(), iptc.begin(), iptc.end());
    if (size & 1)
        resource.push_back(0);
    return Segment(kJpegApp13, kPhotoshopId, resource.data(), resource.size());
}

} // namespace

// The first segment of a kind that yields data wins, and later ones are ignored. A Photoshop
// segment without IPTC leaves the field empty, so the next one is tried. The ICC field is replaced
// in any case, with nothing when the chunks do not join.
void FillNeutralMetadata(const std::vector<JpegSegment>& segments, ImageMetadata* metadata)
{
    for (const JpegSegment& segment : segments) {
        if (metadata->exif.empty() && Starts(segment, kJpegApp1, kExifId))
            metadata->exif = After(segment, kExifId);
        else if (metadata->xmp.empty() && Starts(segment, kJpegApp1, kXmpId))
            metadata->xmp = After(segment, kXmpId);
        else if (metadata->iptc.empty() && Starts(segment, kJpegApp13, kPhotoshopId))
            metadata->iptc = IptcOfPhotoshopSegment(segment);
    }
    metadata->icc = JoinIccChunks(segments);
}

std::vector<ImageText> CommentTexts(const std::vector<JpegSegment>& segments)
{
    std::vector<ImageText> texts;
    for (const JpegSegment& segment : segments) {
        if (segment.marker != kJpegComment)
            continue;
        ImageText text;
        text.keyword = "Comment";
        text.text.assign(segment.data.begin(), segment.data.end());
        // Some comments are stored with a C string's terminator. One made only of zeros becomes an
        // empty text but is still listed.
        while (!text.text.empty() && text.text.back() == '\0')
            text.text.pop_back();
        texts.push_back(std::move(text));
    }
    return texts;
}

// Copies field by field: the raw segments are left out, and the texts are made anew from the COM
// segments instead of taken from `jpeg.texts`. A field not named here keeps its default.
ImageMetadata NeutralOfJpeg(const ImageMetadata& jpeg)
{
    ImageMetadata neutral;
    neutral.from = jpeg.from;
    neutral.icc = jpeg.icc;
    neutral.iccName = jpeg.iccName;
    neutral.exif = jpeg.exif;
    neutral.xmp = jpeg.xmp;
    neutral.iptc = jpeg.iptc;
    neutral.hasResolution = jpeg.hasResolution;
    neutral.xResolution = jpeg.xResolution;
    neutral.yResolution = jpeg.yResolution;
    neutral.resolutionUnit = jpeg.resolutionUnit;
    neutral.texts = CommentTexts(jpeg.jpegSegments);
    neutral.notKept = jpeg.notKept;
    return neutral;
}

std::vector<std::string> SegmentsOnlyJpegHolds(const std::vector<JpegSegment>& segments)
{
    // ICC chunks count as carried only if they join into a profile; otherwise their APP2 is
    // reported.
    const bool profile = !JoinIccChunks(segments).empty();
    bool exif = false, xmp = false, photoshop = false;
    std::vector<std::string> markers;
    for (const JpegSegment& segment : segments) {
        bool carried = segment.marker == kJpegComment || Starts(segment, kJpegApp0, kJfifId) ||
                       Starts(segment, kJpegApp14, kAdobeId) || (profile && Starts(segment, kJpegApp2, kIccId));
        // Only the first EXIF, XMP and Photoshop segments count as carried; a second one of the
        // same kind is reported.
        if (!exif && Starts(segment, kJpegApp1, kExifId))
            carried = exif = true;
        else if (!xmp && Starts(segment, kJpegApp1, kXmpId))
            carried = xmp = true;
        else if (!photoshop && Starts(segment, kJpegApp13, kPhotoshopId))
            carried = photoshop = true;
        // The name means nothing for a comment, but a comment is carried and so never listed. Two
        // uncarried APP2 segments give "APP2" once.
        const std::string name = "APP" + std::to_string(segment.marker - kJpegApp0);
        if (!carried && std::find(markers.begin(), markers.end(), name) == markers.end())
            markers.push_back(name);
    }
    return markers;
}

// The resources of the first Photoshop segment only, unparsed; later ones are not joined to it.
std::vector<uint8_t> PhotoshopResources(const std::vector<JpegSegment>& segments)
{
    for (const JpegSegment& segment : segments) {
        if (Starts(segment, kJpegApp13, kPhotoshopId))
            return After(segment, kPhotoshopId);
    }
    return {};
}

// Appends in a fixed order: EXIF, XMP, ICC, IPTC, comments. On false, the segments made before the
// failing block are still in the list.
bool MakeNeutralSegments(const ImageMetadata& metadata, std::vector<JpegSegment>* segments, std::string* error)
{
    if (!metadata.exif.empty()) {
        if (!Fits(metadata.exif.size(), kExifId.length, "EXIF block", error))
            return false;
        segments->push_back(Segment(kJpegApp1, kExifId, metadata.exif.data(), metadata.exif.size()));
    }
    if (!metadata.xmp.empty()) {
        if (!Fits(metadata.xmp.size(), kXmpId.length, "XMP packet", error))
            return false;
        segments->push_back(Segment(kJpegApp1, kXmpId, metadata.xmp.data(), metadata.xmp.size()));
    }
    if (!metadata.icc.empty() && !AddIccChunks(metadata.icc, segments, error))
        return false;
    if (!metadata.iptc.empty()) {
        // The 1 is room for the padding byte of an odd-sized block, reserved for an even one too:
        // 14 + 12 + 1 = 27 bytes of overhead.
        if (!Fits(metadata.iptc.size(), kPhotoshopId.length + kResourceHeader + 1, "IPTC block", error))
            return false;
        segments->push_back(PhotoshopIptcSegment(metadata.iptc));
    }
    for (const ImageText& text : metadata.texts) {
        // Only the keyword CommentTexts gives is written; other texts are passed over without an
        // error.
        if (text.keyword != "Comment")
            continue;
        if (!Fits(text.text.size(), 0, "comment", error))
            return false;
        // A COM segment has no identifier, so its text may fill the whole segment.
        const SegmentId none = {"", 0};
        segments->push_back(Segment(kJpegComment, none,
                                    reinterpret_cast<const uint8_t*>(text.text.data()), text.text.size()));
    }
    return true;
}
