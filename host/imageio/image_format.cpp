/*
 * Recognises an image format from a file's first bytes, and looks up names for formats and names
 * and pixel sizes for colour models.
 */
#include "host/imageio/image_format.h"

#include <cstring>

const char* ImageFileKindName(ImageFileKind kind)
{
    switch (kind) {
    case ImageFileKind::Png: return "PNG";
    case ImageFileKind::Bmp: return "BMP";
    case ImageFileKind::Tiff: return "TIFF";
    case ImageFileKind::Jpeg: return "JPEG";
    case ImageFileKind::Gif: return "GIF";
    case ImageFileKind::Webp: return "WebP";
    case ImageFileKind::Unknown: break;
    }
    return "unknown";
}

ImageFileKind SniffImageFile(const uint8_t* head, size_t size)
{
    struct Signature {
        const char* bytes;
        // Stored explicitly because a signature may hold zero bytes: strlen would count 3 bytes in
        // "II*\0", not 4.
        size_t length;
        ImageFileKind kind;
    };
    static const Signature kSignatures[] = {
        {"\x89PNG\r\n\x1a\n", 8, ImageFileKind::Png},
        {"\xff\xd8\xff", 3, ImageFileKind::Jpeg},
        {"II*\0", 4, ImageFileKind::Tiff},
        {"MM\0*", 4, ImageFileKind::Tiff},
        {"II+\0", 4, ImageFileKind::Tiff},  // BigTIFF
        {"MM\0+", 4, ImageFileKind::Tiff},
        {"BM", 2, ImageFileKind::Bmp},
        {"GIF87a", 6, ImageFileKind::Gif},
        {"GIF89a", 6, ImageFileKind::Gif},
    };
    for (const Signature& s : kSignatures) {
        // The size test comes first, so memcmp stays within the bytes given: a 3-byte head can
        // still match JPEG's FF D8 FF, while the 8-byte PNG entry is passed over.
        if (size >= s.length && std::memcmp(head, s.bytes, s.length) == 0)
            return s.kind;
    }
    // RIFF, the file's length, then the form type.
    if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
        return ImageFileKind::Webp;
    return ImageFileKind::Unknown;
}

// kColorModelGrey0 is answered before ChannelsOf is asked; the 0 makes SampleRowBytes return 0 for
// a header without a palette.
int BytesPerPixel(uint32_t colorModel) { return colorModel == kColorModelGrey0 ? 0 : ChannelsOf(colorModel); }

const char* ColorModelName(uint32_t colorModel)
{
    switch (colorModel) {
    case 0:
    case kModelGrey: return "grey";
    case kModelRgb: return "RGB";
    case kModelCmyk: return "CMYK";
    default: return "an unknown colour model";
    }
}
