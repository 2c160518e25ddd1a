// The plumbing every C-style PNG function shares: libpng's error and warning
// handlers, the stream callbacks, and the limits both directions set. libpng
// reports an error by longjmp to the setjmp of the function that called it,
// so each function that calls libpng owns only plain C data and no frame it
// jumps across holds an object with a destructor. No Windows header.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/imageio/read_stop.h"

// The widest and tallest image either direction accepts (libpng's own
// default, set explicitly so it is ours).
const png_uint_32 kPngMaxSide = 1000000;
// The most one ancillary chunk may hold once inflated: an ICC profile, an
// EXIF block, a text or an XMP packet.
const png_alloc_size_t kPngMaxChunkBytes = 16u << 20;
// The most text and unknown chunks libpng keeps of one file.
const png_uint_32 kPngMaxCachedChunks = 1000;

// The bytes of `rows` rows of `rowBytes` (an interlaced image held whole),
// in 64 bits, and whether this process can address that many.
uint64_t PngWholeImageBytes(size_t rowBytes, int rows);
bool PngFitsInMemory(uint64_t bytes);

// The iTXt keyword of an XMP packet.
const char kPngXmpKeyword[] = "XML:com.adobe.xmp";

// What libpng said, per reader or writer; nothing is printed.
const size_t kPngMessageBytes = 256;
struct PngMessages {
    char error[kPngMessageBytes];    // why the last call failed
    char warning[kPngMessageBytes];  // the first warning
    int warnings;                    // how many warnings came
};

void PngMessagesClear(PngMessages* messages);
// Stores `format` (printf-style) as the error, for failures this layer
// finds itself.
void PngMessagesSetError(PngMessages* messages, const char* format, ...);

// For png_create_read_struct / png_create_write_struct, with a PngMessages*
// as the error pointer. The error handler keeps the message and jumps back.
void PngOnError(png_structp png, png_const_charp message);
void PngOnWarning(png_structp png, png_const_charp message);

// A stream libpng reads: a FILE*, or bytes in memory.
struct PngFileSource {
    std::FILE* file;
    ReadStop stop;  // asked at every read: libpng's own walk over the chunks stops too
};
struct PngMemorySource {
    const uint8_t* data;
    size_t size;
    size_t at;
};
// png_rw_ptr for each; a short read is an error ("the file ends early").
void PngReadFromFile(png_structp png, png_bytep data, size_t length);
void PngReadFromMemory(png_structp png, png_bytep data, size_t length);
// png_rw_ptr and png_flush_ptr onto a FILE* given as the io pointer.
void PngWriteToFile(png_structp png, png_bytep data, size_t length);
void PngFlushFile(png_structp png);
