/*
 * Checks an image's dimensions and model, then gives it a zeroed sample buffer.
 */
#include "host/driver/image.h"

#include <cstddef>
#include <cstdint>
#include <new>

bool AllocateImage(Image* image, int width, int height, uint32_t colorModel)
{
    const int bpp = BytesPerPixel(colorModel);
    if (bpp == 0 || width < 1 || height < 1)
        return false;
    // Multiplied in 64 bits because a 32-bit size_t would wrap: 40000 x 40000 pixels of 3 bytes
    // need 4,800,000,000.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bpp;
    if (bytes > SIZE_MAX / 2)
        return false;
    try {
        image->samples.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Reached only once the buffer exists, so a failure leaves the old dimensions and alpha.
    image->alpha.clear();
    image->width = width;
    image->height = height;
    image->colorModel = colorModel;
    return true;
}
