// Writing an image file band by band: a page's header (samples, form,
// metadata), N rows at a time, then the end of the file. The writer stores
// exactly what it is given or fails: it never switches to another form on
// its own. No Windows header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/imageio/image_header.h"

class ImageWriter {
public:
    virtual ~ImageWriter() = default;

    // Starts a page stored as `header` says: its form (header.form, whose
    // kind is the writer's format) and its metadata. Only TIFF takes more
    // than one page. False with a message in words when the format cannot
    // hold the header (CMYK as PNG, say) or the stream fails.
    virtual bool beginPage(const ImageHeader& header, std::string* error) = 0;

    // The next `rows` rows of the page, laid out as ImageReader::readRows
    // gives them (alpha only when the page's header has it).
    virtual bool writeRows(int rows, const uint8_t* samples, const uint8_t* alpha, std::string* error) = 0;

    // After the last row of the last page: writes what the format needs at
    // its end and flushes the stream. The stream stays the caller's, who
    // closes it (and checks that close).
    virtual bool finish(std::string* error) = 0;
};

// A writer of `kind` onto the stream, which must outlive it. Null with a
// message for ImageFileKind::Unknown.
std::unique_ptr<ImageWriter> OpenImageWriter(std::FILE* file, ImageFileKind kind, std::string* error);
