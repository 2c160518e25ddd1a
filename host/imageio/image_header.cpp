/*
 * Computes a page's row size and carries out the copy-on-write behind shared metadata.
 */
#include "host/imageio/image_header.h"

uint64_t SampleRowBytes(const ImageHeader& header)
{
    const int bpp = header.palette.empty() ? BytesPerPixel(header.colorModel) : 1;
    if (bpp == 0 || header.width < 1)
        return 0;
    return static_cast<uint64_t>(header.width) * static_cast<uint64_t>(bpp);
}

const ImageMetadata& SharedMetadata::Empty()
{
    static const ImageMetadata none;
    return none;
}

ImageMetadata& SharedMetadata::own()
{
    // A sole owner edits in place; a shared block is copied, so other headers keep theirs.
    if (!block_)
        block_ = std::make_shared<ImageMetadata>();
    else if (block_.use_count() > 1)
        block_ = std::make_shared<ImageMetadata>(*block_);
    return *block_;
}
