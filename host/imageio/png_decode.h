// The C-style layer of the PNG reader: libpng's read struct and the calls
// that may fail. Each function sets its own setjmp and owns only plain C
// data, so libpng's longjmp on a damaged file never skips a destructor. A
// function that returns 0 left the reason in messages.error.
#pragma once

#include "host/imageio/png_codec.h"

struct PngDecode {
    png_structp png;
    png_infop info;
    PngMessages messages;
    PngFileSource source;
};

// Facts of the IHDR, as libpng checked them.
struct PngDecodeHeader {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colorType;
    int interlaced;
};

// Reads the signature and every chunk up to the image data from the file's
// current position, asking `stop` at every read. Metadata chunks are skipped here (their CRCs checked):
// the metadata comes from ReadPngMetadata.
int PngDecodeOpen(PngDecode* decode, std::FILE* file, ReadStop stop, PngDecodeHeader* header);
// Asks for rows of 8-bit samples: 16-bit ones scaled (`reduce16`), fewer
// bits of grey scaled to 0..255, palette indices one byte each, colour as
// blue, green, red, the passes of an interlaced image joined. The bytes of
// one such row come back in `rowBytes`. `keyToAlpha`: the transparent
// colour of tRNS becomes an alpha channel, compared at the stored depth.
int PngDecodeStart(PngDecode* decode, int reduce16, int keyToAlpha, size_t* rowBytes);
// The next row, of `rowBytes`.
int PngDecodeRow(PngDecode* decode, png_bytep row);
// Every row of an interlaced image at once.
int PngDecodeImage(PngDecode* decode, png_bytepp rows);
// After the last row: the chunks to IEND, their CRCs checked.
int PngDecodeEnd(PngDecode* decode);
void PngDecodeClose(PngDecode* decode);
