// libtiff over the caller's FILE* (or a block in memory): client procedures
// with 64-bit offsets, and the library's errors kept per open file, its
// warnings dropped (unless asked for), none printed, so that several files
// on several threads never share a message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <tiffio.h>

#include "host/imageio/read_stop.h"

// One open TIFF's stream and messages; it must outlive the TIFF handle,
// which holds its address.
struct TiffStream {
    std::FILE* file = nullptr;
    int64_t base = 0;       // the stream offset of the TIFF's first byte
    // Or a TIFF in memory, when `file` is null: read from `memory`, or
    // written into `written`.
    const uint8_t* memory = nullptr;
    uint64_t memorySize = 0;
    uint64_t memoryAt = 0;
    std::vector<uint8_t>* written = nullptr;
    std::string error;      // libtiff's first error on this file
    // A warning counts as an error: while decoding JPEG data, where the
    // codec only warns of damaged or missing data and fills in the rest.
    bool warningIsError = false;
    // libtiff's warnings since the reader last cleared them, the first
    // kTiffKeptWarnings in order, and how many came in all.
    std::vector<std::string> warnings;
    unsigned warningCount = 0;
    // Asked at every read of `file`: a stop fails the read with kReadStopped.
    ReadStop stop = nullptr;
};

const size_t kTiffKeptWarnings = 8;

void ClearTiffWarnings(TiffStream* stream);

// The most libtiff itself may allocate at once for one file.
const tmsize_t kTiffMaxSingleAlloc = tmsize_t(256) << 20;

// Opens libtiff in `mode` ("r", "w", "w8", "wb", ...) on stream->file from
// its current position. Null with stream->error filled on failure.
TIFF* OpenTiffOnStream(TiffStream* stream, const char* mode);

// Opens a second handle in `mode` on the file and from the first byte of
// `open`, an open stream, into `second`. Null on failure.
TIFF* ReopenTiffOnStream(const TiffStream& open, TiffStream* second, const char* mode);

// Opens libtiff for reading on stream->memory. Null with stream->error
// filled on failure.
TIFF* OpenTiffInMemory(TiffStream* stream);

// Opens libtiff for writing in `mode` into stream->written (emptied).
TIFF* OpenTiffInMemoryForWriting(TiffStream* stream, const char* mode);

// libtiff's first error on the file, or `fallback` when it reported none.
std::string TiffErrorText(const TiffStream& stream, const char* fallback);

// The stream's length in bytes from the TIFF's first byte; -1 if unknown.
int64_t TiffStreamLength(TiffStream* stream);
