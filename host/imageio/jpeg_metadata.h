// The APPn and COM segments that carry metadata: the neutral metadata found
// in a file's segments, and the segments that carry neutral metadata into a
// JPEG file. Pure byte work, no library calls. No Windows header.
#pragma once

#include <string>
#include <vector>

#include "host/imageio/image_header.h"

const uint8_t kJpegApp0 = 0xE0;
const uint8_t kJpegApp15 = 0xEF;
const uint8_t kJpegComment = 0xFE;
// The most payload one segment holds: its 16-bit length counts itself.
const size_t kJpegSegmentMaxData = 65533;

// Fills the neutral parts of `metadata` from the segments (in file order):
// EXIF and XMP from their APP1, the ICC profile from its APP2 chunks joined
// (left empty when the chunks do not make one profile), IPTC from the
// Photoshop APP13's IPTC resource. The comments stay in their segments
// (CommentTexts), so that a JPEG output holds them once.
void FillNeutralMetadata(const std::vector<JpegSegment>& segments, ImageMetadata* metadata);

// Each COM segment as a "Comment" text, its trailing NULs dropped.
std::vector<ImageText> CommentTexts(const std::vector<JpegSegment>& segments);

// A JPEG input's metadata for a writer of another format: the neutral
// parts, its comments among the texts, without the segments themselves.
ImageMetadata NeutralOfJpeg(const ImageMetadata& jpeg);

// The markers ("APP9", "APP2") of the segments whose content no other
// format's output carries, each once, in file order: all but the JFIF and
// Adobe segments (which say how the file stores its samples), the EXIF,
// XMP and Photoshop segments FillNeutralMetadata draws from, the ICC chunks
// when they make one profile, and comments.
std::vector<std::string> SegmentsOnlyJpegHolds(const std::vector<JpegSegment>& segments);

// The image resources of the first Photoshop APP13 among the segments (what
// a TIFF's Photoshop tag holds), or none.
std::vector<uint8_t> PhotoshopResources(const std::vector<JpegSegment>& segments);

// The segments carrying `metadata`'s neutral parts, in the order EXIF, XMP,
// ICC chunks, IPTC (as a Photoshop APP13), "Comment" texts as COM. Texts of
// other keywords have no place in a JPEG file and are left out. False with
// a message when a part is larger than a JPEG file can hold.
bool MakeNeutralSegments(const ImageMetadata& metadata, std::vector<JpegSegment>* segments,
                         std::string* error);
