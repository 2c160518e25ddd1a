// The C-style layer under the JPEG reader: each function sets the error
// trap, calls libjpeg, and owns nothing with a destructor, so an error's jump
// back skips no C++ cleanup. The decoder is plain data owned by the reader
// object; JpegDecoderClose is safe in any state, after a failure too.
// No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/imageio/image_header.h"
#include "host/imageio/jpeg_codec.h"
#include "host/imageio/read_stop.h"

struct JpegDecoder {
    jpeg_decompress_struct info;  // its client_data is this decoder
    JpegErrorTrap trap;
    jpeg_progress_mgr progress;  // counts the scans of a file read whole
    bool created;
    bool multipleScans;  // the library decodes the whole page into memory first
    // While the header is read: asked before each segment, and the bytes
    // the kept segments may still take.
    ReadStop stop;
    uint64_t segmentBytesLeft;
    char budgetText[JMSG_LENGTH_MAX];  // the words for segments past it
    // The reader's, where the header's segments go; null once the header
    // is read, since the list is then the page's shared metadata: segments
    // between scans or before the end are read past.
    std::vector<JpegSegment>* segments;
};

// Reads the header up to the first scan, keeping every APPn and COM segment
// whole, in file order, at the end of `segments` (libjpeg's marker_list
// stays empty); those after the header are read past. Fails with `budgetText` when
// the segments would take more than `segmentBudget` bytes, and with
// kReadStopped when `stop` asks to stop before a segment.
bool JpegDecoderOpen(JpegDecoder* decoder, std::FILE* file, ReadStop stop, uint64_t segmentBudget,
                     const char* budgetText, std::vector<JpegSegment>* segments);
// Starts decoding into `outSpace` with the library's default decoding
// (accurate integer DCT, fancy upsampling).
bool JpegDecoderStart(JpegDecoder* decoder, J_COLOR_SPACE outSpace);
// The next `count` rows, each `stride` bytes apart in `rows`.
bool JpegDecoderReadRows(JpegDecoder* decoder, uint8_t* rows, size_t stride, int count);
// After the last row: reads to the end of the image, so damage after the
// last row's data is found too.
bool JpegDecoderFinish(JpegDecoder* decoder);
// After JpegDecoderFinish: the bytes the library took from the stream but
// has not read (they follow its end-of-image marker).
size_t JpegDecoderBytesUnread(const JpegDecoder* decoder);
void JpegDecoderClose(JpegDecoder* decoder);
