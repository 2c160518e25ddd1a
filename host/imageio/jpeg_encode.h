// The C-style layer under the JPEG writer: each function sets the error
// trap, calls libjpeg, and owns nothing with a destructor (see
// jpeg_decode.h). No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/imageio/image_header.h"
#include "host/imageio/jpeg_codec.h"

const size_t kJpegOutputBufferBytes = 16384;

// The library's output into the caller's stream, counting what it wrote,
// so that a segment's place in the file is known (to mend it at the end).
struct JpegDestination {
    jpeg_destination_mgr manager;  // first, so the library's pointer is this
    std::FILE* file;
    uint64_t flushed;              // bytes handed to the stream so far
    JOCTET buffer[kJpegOutputBufferBytes];
};

struct JpegEncoder {
    jpeg_compress_struct info;
    JpegErrorTrap trap;
    JpegDestination destination;
    bool created;
};

// Everything the encoder is told before its first row.
struct JpegEncodeSettings {
    unsigned width;
    unsigned height;
    J_COLOR_SPACE input;   // JCS_GRAYSCALE, JCS_EXT_BGR or JCS_CMYK
    bool ycck;             // CMYK stored with the colour transform
    bool rgb;              // colour stored as red, green, blue, without the transform
    int quality;           // 1..100, the library's standard tables scaled
    int lumaHorizontal;    // sampling of the first component (and of black in YCCK)
    int lumaVertical;
    bool progressive;
    unsigned restartInterval;  // MCUs, 0 for none
    bool adobeMarker;      // CMYK: say the samples are stored inverted
    // No JFIF or Adobe segment of the library's own: the caller writes the
    // input's as they were.
    bool inputMarkers;
    bool arithmetic;       // the arithmetic coder instead of Huffman tables
    // Each component's quantisation table (natural order) and its slot, in
    // place of the standard tables at `quality`; null for those.
    const uint16_t (*tables)[kJpegTableValues];
    const uint8_t* tableSlot;
    uint8_t densityUnit;   // JFIF: 0 aspect ratio only, 1 per inch, 2 per centimetre
    uint16_t xDensity;
    uint16_t yDensity;
};

bool JpegEncoderOpen(JpegEncoder* encoder, std::FILE* file);
// Writes everything up to the segments: SOI and the JFIF or Adobe marker.
bool JpegEncoderStart(JpegEncoder* encoder, const JpegEncodeSettings* settings);
// One APPn or COM segment, `size` <= 65533 bytes.
bool JpegEncoderWriteSegment(JpegEncoder* encoder, int marker, const uint8_t* data, size_t size);
// Bytes of the file written so far, from its SOI (in the stream or still
// in the library's buffer).
uint64_t JpegEncoderBytesWritten(const JpegEncoder* encoder);
// `count` rows, each `stride` bytes apart; the library does not change them.
bool JpegEncoderWriteRows(JpegEncoder* encoder, const uint8_t* rows, size_t stride, int count);
bool JpegEncoderFinish(JpegEncoder* encoder);
void JpegEncoderClose(JpegEncoder* encoder);
