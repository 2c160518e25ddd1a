/*
 * Scales a PNG's transparent colour to 8-bit samples in frame layout and finds the pixels that
 * match it. KeyAndNeighbours builds its list on the key from KeySamples; once the effect has
 * corrected that list, CorrectedKeyCollides looks for its first pixel again further on.
 * AlphaFromKey compares pixels as read, so it needs the key uncorrected.
 */
#include "host/imageio/transparent_key.h"

#include <cstring>

namespace {

// The stored depth of the input's grey or RGB samples as the rows bring
// them: 1, 2, 4 or 8 (16-bit levels reduced arrive as 8-bit ones).
int KeyBits(const ImageHeader& input)
{
    const int bits = input.form.png.bitDepth;
    return bits == 1 || bits == 2 || bits == 4 ? bits : 8;
}

} // namespace

void KeySamples(const ImageHeader& input, uint8_t key[3])
{
    const unsigned top = (1u << KeyBits(input)) - 1;
    const uint16_t* levels = input.form.png.transparentColour;
    // A level above the depth's top counts as the top, so the result fits a byte: at 4 bits, 5
    // gives 5 * 255 / 15 = 85 and 20 gives 255.
    auto sample = [&](uint16_t level) { return static_cast<uint8_t>((level > top ? top : level) * 255u / top); };
    if (input.colorModel == kModelGrey) {
        key[0] = key[1] = key[2] = sample(levels[0]);
        return;
    }
    key[0] = sample(levels[2]);
    key[1] = sample(levels[1]);
    key[2] = sample(levels[0]);
}

std::vector<uint8_t> KeyAndNeighbours(const ImageHeader& input)
{
    std::vector<uint8_t> pixels;
    const int bpp = BytesPerPixel(input.colorModel);
    if (!input.form.png.hasTransparentColour || (bpp != 1 && bpp != 3))
        return pixels;
    uint8_t key[3];
    KeySamples(input, key);
    pixels.assign(key, key + bpp);
    const unsigned top = (1u << KeyBits(input)) - 1;
    for (int channel = 0; channel < bpp; ++channel) {
        for (unsigned level = 0; level <= top; ++level) {
            const uint8_t sample = static_cast<uint8_t>(level * 255u / top);
            // A second copy of the key would make CorrectedKeyCollides report a collision every
            // time. An 8-bit RGB key gives 1 + 3 * 255 = 766 pixels.
            if (sample == key[channel])
                continue;
            const size_t at = pixels.size();
            pixels.insert(pixels.end(), key, key + bpp);
            pixels[at + channel] = sample;
        }
    }
    return pixels;
}

bool CorrectedKeyCollides(const std::vector<uint8_t>& corrected, int bytesPerPixel)
{
    const size_t step = static_cast<size_t>(bytesPerPixel);
    // With a step of 0 memcmp would compare nothing and report a match, hence the test.
    for (size_t at = step; step > 0 && at + step <= corrected.size(); at += step) {
        if (std::memcmp(&corrected[at], corrected.data(), step) == 0)
            return true;
    }
    return false;
}

void AlphaFromKey(const uint8_t* samples, size_t pixels, int bytesPerPixel, const uint8_t key[3], uint8_t* alpha)
{
    const size_t step = static_cast<size_t>(bytesPerPixel);
    for (size_t i = 0; i < pixels; ++i, samples += step)
        alpha[i] = std::memcmp(samples, key, step) == 0 ? 0 : 255;
}
