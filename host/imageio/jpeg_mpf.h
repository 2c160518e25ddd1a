// The index of a multi-picture JPEG file (the MPF APP2 segment of its
// first image): where each further image is, as offsets from the index's
// byte-order mark. When the first image is encoded anew its length changes
// and the further images, kept as they were after it, move; the index is
// mended to follow them. Pure byte work, no Windows header.
#pragma once

#include <cstdint>
#include <vector>

#include "host/imageio/image_header.h"

// The segment holding the index: an APP2 whose payload opens with "MPF"
// and a zero, the index's byte-order mark right after.
const int kMpfMarker = 0xE2;
const char kMpfId[] = "MPF";
const size_t kMpfIdBytes = sizeof kMpfId;

// Whether `segment` is an MPF APP2.
bool IsMpfSegment(const JpegSegment& segment);

// Whether the index can follow the images it names: it is whole, its first
// entry is the image itself (offset 0), and every other entry lies inside
// the trailer, which starts `indexToTrailer` bytes after the index's
// byte-order mark and holds `trailerBytes`.
bool MpfIndexFollowsTrailer(const JpegSegment& segment, uint64_t indexToTrailer, uint64_t trailerBytes);

// The index for the image encoded anew: the first entry's size becomes
// `imageBytes`, every other entry's offset moves by the change of the
// distance from the index to the trailer. False when the index does not
// follow the trailer or an offset no longer fits its 32 bits.
bool MendMpfIndex(JpegSegment* segment, uint64_t imageBytes, uint64_t oldIndexToTrailer,
                  uint64_t newIndexToTrailer, uint64_t trailerBytes);
