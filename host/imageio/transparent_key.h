// A PNG's one transparent colour (tRNS of grey or RGB) under the effect:
// the effect maps several levels to one, so the corrected key can be the
// corrected colour of an opaque pixel, which would then turn transparent.
// Where that can happen the page is written with an alpha channel instead
// of the key. Pure rules on headers and rows; no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/imageio/image_header.h"

// Pixels in frame layout for the effect to correct: the input's key first,
// then every colour the page's samples can hold that differs from the key
// in one channel (the levels of its stored depth). The effect corrects each
// channel through its own table, so an opaque colour can take the key's
// corrected value only if one of these does. Empty when the input has no
// transparent colour.
std::vector<uint8_t> KeyAndNeighbours(const ImageHeader& input);

// Whether a pixel after the first of `corrected` (KeyAndNeighbours as the
// effect corrected them) equals the first.
bool CorrectedKeyCollides(const std::vector<uint8_t>& corrected, int bytesPerPixel);

// The input's key in 8-bit samples, frame layout (grey in [0], or blue,
// green, red), as a pixel as read holds it.
void KeySamples(const ImageHeader& input, uint8_t key[3]);

// The alpha plane of `pixels` pixels as read (frame layout of `bytesPerPixel`).
void AlphaFromKey(const uint8_t* samples, size_t pixels, int bytesPerPixel, const uint8_t key[3], uint8_t* alpha);
