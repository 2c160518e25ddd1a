// The C-style layer of the PNG writer: libpng's write struct and the calls
// that may fail. Each function sets its own setjmp and owns only plain C
// data, so libpng's longjmp never skips a destructor. A function that
// returns 0 left the reason in messages.error.
#pragma once

#include "host/imageio/png_codec.h"

struct PngEncode {
    png_structp png;
    png_infop info;
    PngMessages messages;
};

// Everything written before the image data, as plain pointers into the
// writer's own storage, which outlives the call.
struct PngEncodeSetup {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colorType;
    int interlaced;
    int bgr;                       // rows hold blue, green, red
    int packing;                   // rows hold one byte per sample of fewer than 8 bits
    const png_color* palette;      // colorType PALETTE
    int paletteCount;
    const png_byte* paletteAlpha;  // tRNS of a palette image
    int paletteAlphaCount;
    const png_color_16* transparentColour;  // tRNS of grey or RGB, or null
    const png_color_16* background;  // bKGD, or null
    const char* iccName;           // iCCP, when icc
    const png_byte* icc;
    png_uint_32 iccBytes;
    int hasPhys;
    png_uint_32 physX;
    png_uint_32 physY;
    int physUnit;
    png_byte* exif;                // eXIf, when exifBytes
    png_uint_32 exifBytes;
    const png_text* texts;
    int textCount;
    const png_unknown_chunk* verbatim;  // written as they are, where their location says
    int verbatimCount;
};

int PngEncodeOpen(PngEncode* encode, std::FILE* file);
// The header and every chunk before the image data. An ICC profile libpng
// will not store is an error, not a profile left out.
int PngEncodeBegin(PngEncode* encode, const PngEncodeSetup* setup);
int PngEncodeRow(PngEncode* encode, png_const_bytep row);
// Every row at once: the passes of an interlaced image.
int PngEncodeImage(PngEncode* encode, png_bytepp rows);
// After the last row: IEND.
int PngEncodeEnd(PngEncode* encode);
void PngEncodeClose(PngEncode* encode);
