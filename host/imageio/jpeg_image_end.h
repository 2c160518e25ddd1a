// Where a JPEG file's image ends, found before the library reads it, so
// that the bytes after it (an IPTC trailer, a multi-picture file's further
// images) are known with the header. Pure stdio, no Windows header.
#pragma once

#include <cstdint>
#include <cstdio>

struct JpegImageExtent {
    uint64_t end = 0;        // from the SOI to just after the first EOI
    // The first APP2 "MPF" segment's index: the offset of its byte-order
    // mark from the SOI, 0 when the image has none.
    uint64_t mpfIndex = 0;
};

// Walks from the stream's position as libjpeg's reader does: segments by
// their lengths, entropy-coded data to the next marker that is neither a
// restart nor a stuffed byte, stray bytes between markers skipped. False
// when the stream ends (or fails) before an EOI. The position afterwards
// is the caller's to restore.
bool FindJpegImageEnd(std::FILE* file, JpegImageExtent* extent);
