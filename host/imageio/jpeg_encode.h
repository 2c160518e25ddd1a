// The C-style layer under the JPEG writer: each function sets the error
// trap, calls libjpeg, and owns nothing with a destructor (see
// jpeg_decode.h). No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/imageio/jpeg_error.h"

struct JpegEncoder {
    jpeg_compress_struct info;
    JpegErrorTrap trap;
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
    uint8_t densityUnit;   // JFIF: 0 aspect ratio only, 1 per inch, 2 per centimetre
    uint16_t xDensity;
    uint16_t yDensity;
};

bool JpegEncoderOpen(JpegEncoder* encoder, std::FILE* file);
// Writes everything up to the segments: SOI and the JFIF or Adobe marker.
bool JpegEncoderStart(JpegEncoder* encoder, const JpegEncodeSettings* settings);
// One APPn or COM segment, `size` <= 65533 bytes.
bool JpegEncoderWriteSegment(JpegEncoder* encoder, int marker, const uint8_t* data, size_t size);
// `count` rows, each `stride` bytes apart; the library does not change them.
bool JpegEncoderWriteRows(JpegEncoder* encoder, const uint8_t* rows, size_t stride, int count);
bool JpegEncoderFinish(JpegEncoder* encoder);
void JpegEncoderClose(JpegEncoder* encoder);
