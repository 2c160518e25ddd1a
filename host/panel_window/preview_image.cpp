/*
 * Prepares images for the preview: ScaleToFit shrinks an image in its own colour model, and
 * ScreenPixels turns one into packed 0x00RRGGBB values for drawing.
 */
#include "host/panel_window/preview_image.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>((r << 16) | (g << 8) | b); }

// Three-channel samples are stored blue first. The default case takes four inks, where 0 is none
// and the fourth darkens all three: 0, 255, 255, 0 gives pure red, and a fourth value of 255 gives
// black.
uint32_t ScreenPixel(const uint8_t* p, uint32_t model)
{
    switch (model) {
    case kModelGrey: return Rgb(p[0], p[0], p[0]);
    case kModelRgb: return Rgb(p[2], p[1], p[0]);
    default: {
        const int white = 255 - p[3];
        return Rgb((255 - p[0]) * white / 255, (255 - p[1]) * white / 255, (255 - p[2]) * white / 255);
    }
    }
}

} // namespace

Image ScaleToFit(const Image& image, int maxWidth, int maxHeight)
{
    if (image.width <= maxWidth && image.height <= maxHeight)
        return image;
    // The smaller of the two ratios, in integers: width x maxHeight against
    // height x maxWidth decides which side limits.
    const bool widthLimits = static_cast<int64_t>(image.width) * maxHeight >= static_cast<int64_t>(image.height) * maxWidth;
    const int width = widthLimits ? maxWidth : std::max(1, static_cast<int>(static_cast<int64_t>(image.width) * maxHeight / image.height));
    const int height = widthLimits ? std::max(1, static_cast<int>(static_cast<int64_t>(image.height) * maxWidth / image.width)) : maxHeight;
    Image small;
    if (!AllocateImage(&small, width, height, image.colorModel))
        return small;
    const int bpp = BytesPerPixel(image.colorModel);
    for (int y = 0; y < height; ++y) {
        // Picks one source row per target row without averaging. Since y < height, the result
        // stays below image.height: row 127 of 128 reads row 508 of 512.
        const int sy = static_cast<int>(static_cast<int64_t>(y) * image.height / height);
        for (int x = 0; x < width; ++x) {
            const int sx = static_cast<int>(static_cast<int64_t>(x) * image.width / width);
            std::memcpy(&small.samples[(static_cast<size_t>(y) * width + x) * bpp],
                        &image.samples[(static_cast<size_t>(sy) * image.width + sx) * bpp], bpp);
        }
    }
    return small;
}

// Keeps the row order and adds no padding, so the result has exactly width x height entries, as
// DrawPixels requires.
std::vector<uint32_t> ScreenPixels(const Image& image)
{
    const int bpp = BytesPerPixel(image.colorModel);
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    std::vector<uint32_t> screen(pixels);
    for (size_t i = 0; i < pixels; ++i)
        screen[i] = ScreenPixel(&image.samples[i * bpp], image.colorModel);
    return screen;
}
