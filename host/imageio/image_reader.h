// Reading an image file band by band: open (the header and metadata of the
// first page), read N rows at a time, move to the next page. Each format's
// reader is a thin C++ class over a C-style layer of its library, so a
// library error (a longjmp) never crosses a frame that owns an object with
// a destructor. No Windows header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/imageio/image_header.h"
#include "host/imageio/read_stop.h"

struct ReadOptions {
    // 16-bit samples are reduced to 8 bits (rounded to the nearest 8-bit
    // level, as 65535 -> 255) instead of being refused.
    bool reduceTo8Bits = false;
    // Asked while the file is read, its header and metadata walks too; a
    // stop ends the read with kReadStopped.
    ReadStop stop = nullptr;
};

class ImageReader {
public:
    virtual ~ImageReader() = default;

    // The current page's header; valid from a successful open or nextPage.
    const ImageHeader& header() const { return header_; }

    // The next `rows` rows of the current page, top to bottom, into
    // `samples` (rows x SampleRowBytes) and, when header().alpha, `alpha`
    // (rows x width; ignored otherwise). False with a message in words on a
    // corrupt or truncated file; the reader is then of no further use.
    virtual bool readRows(int rows, uint8_t* samples, uint8_t* alpha, std::string* error) = 0;

    // What the library warned of while reading that left the image whole
    // (stray bytes it skipped, a field it read past), in words for the
    // output line; empty when it warned of nothing. Asked once every row
    // was read.
    virtual std::string notes() const { return std::string(); }

    // Moves to the next page (a TIFF directory) once every row of this one
    // was read. False at the end with `error` empty, or with a message.
    virtual bool nextPage(std::string* error)
    {
        error->clear();
        return false;
    }

protected:
    ImageHeader header_;
};

// Opens the file at its current position as the format its signature
// announces, and reads the first page's header and metadata. The stream
// stays the caller's and must outlive the reader. Null with a message in
// words (the caller adds the file's name) when the file is not one the host
// reads: another format, a damaged header, a size no file of this length
// can hold, 16-bit samples without reduceTo8Bits, a model the host has no
// frames for.
std::unique_ptr<ImageReader> OpenImageReader(std::FILE* file, const ReadOptions& options, std::string* error);
