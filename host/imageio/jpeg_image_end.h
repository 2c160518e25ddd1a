// Where a JPEG file's image ends, found before the library reads it, so
// that the bytes after it (an IPTC trailer, a multi-picture file's further
// images) are known with the header. Pure stdio, no Windows header.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/imageio/read_stop.h"

struct JpegImageExtent {
    uint64_t end = 0;        // from the SOI to just after the first EOI
    // The first APP2 "MPF" segment's index: the offset of its byte-order
    // mark from the SOI, 0 when the image has none.
    uint64_t mpfIndex = 0;
};

enum class JpegEndWalk {
    kEnded,    // at the first EOI
    kNoEnd,    // the stream ended (or failed) before an EOI
    kStopped,  // `stop` asked to stop
};

// Walks from the stream's position as libjpeg's reader does: segments by
// their lengths, entropy-coded data to the next marker that is neither a
// restart nor a stuffed byte, stray bytes between markers skipped. It reads
// the whole image, so it asks `stop` at every buffer it reads. The position
// afterwards is the caller's to restore.
JpegEndWalk FindJpegImageEnd(std::FILE* file, ReadStop stop, JpegImageExtent* extent);
