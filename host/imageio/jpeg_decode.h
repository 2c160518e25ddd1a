// The C-style layer under the JPEG reader: each function sets the error
// trap, calls libjpeg, and owns nothing with a destructor, so an error's jump
// back skips no C++ cleanup. The decoder is plain data owned by the reader
// object; JpegDecoderClose is safe in any state, after a failure too.
// No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/imageio/jpeg_error.h"

struct JpegDecoder {
    jpeg_decompress_struct info;
    JpegErrorTrap trap;
    jpeg_progress_mgr progress;  // counts the scans of a file read whole
    bool created;
    bool multipleScans;  // the library decodes the whole page into memory first
};

// Reads the header up to the first scan, keeping every APPn and COM segment
// whole (info.marker_list, in file order).
bool JpegDecoderOpen(JpegDecoder* decoder, std::FILE* file);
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
