/*
 * Picks the codec for a stream: reading goes by the file's leading bytes, writing by the kind the
 * caller names, and the chosen format's opener then takes over the stream and the error text.
 */
#include "host/imageio/format_openers.h"

std::unique_ptr<ImageReader> OpenImageReader(std::FILE* file, const ReadOptions& options, std::string* error)
{
    // Twelve bytes cover the longest test in SniffImageFile, WebP's form type at offsets 8 to 11.
    uint8_t head[12] = {};
    const long start = std::ftell(file);
    const size_t got = std::fread(head, 1, sizeof head, file);
    // Undoes the peek, so the codec's reader starts at the signature; a stream that cannot seek,
    // such as a pipe, fails here. The seek also clears the end-of-file flag that a file under 12
    // bytes sets.
    if (start < 0 || std::fseek(file, start, SEEK_SET) != 0) {
        *error = "the file cannot be read from its start";
        return nullptr;
    }
    switch (SniffImageFile(head, got)) {
    case ImageFileKind::Jpeg: return OpenJpegReader(file, options, error);
    case ImageFileKind::Png: return OpenPngReader(file, options, error);
    case ImageFileKind::Tiff: return OpenTiffReader(file, options, error);
    case ImageFileKind::Bmp: return OpenBmpReader(file, options, error);
    case ImageFileKind::Gif: return OpenGifReader(file, options, error);
    case ImageFileKind::Webp: return OpenWebpReader(file, options, error);
    case ImageFileKind::Unknown: break;
    }
    *error = got == 0 ? "the file is empty" : "not a PNG, JPEG, TIFF, BMP, GIF or WebP file";
    return nullptr;
}

std::unique_ptr<ImageWriter> OpenImageWriter(std::FILE* file, ImageFileKind kind, std::string* error)
{
    switch (kind) {
    case ImageFileKind::Jpeg: return OpenJpegWriter(file, error);
    case ImageFileKind::Png: return OpenPngWriter(file, error);
    case ImageFileKind::Tiff: return OpenTiffWriter(file, error);
    case ImageFileKind::Bmp: return OpenBmpWriter(file, error);
    case ImageFileKind::Gif: return OpenGifWriter(file, error);
    case ImageFileKind::Webp: return OpenWebpWriter(file, error);
    case ImageFileKind::Unknown: break;
    }
    *error = "no image format to write";
    return nullptr;
}
