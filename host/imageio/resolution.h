// A resolution as whole pixels per metre, the one unit BMP and PNG store
// besides none. No Windows header.
#pragma once

#include <cstdint>

#include "host/imageio/image_header.h"

const double kMetresPerInch = 0.0254;
// The host's metadata counts pixels per centimetre, BMP and PNG per metre.
const double kCentimetresPerMetre = 100;

// The largest number of pixels per metre either format stores (BMP's is a
// signed, PNG's an unsigned four-byte number of at most 2^31 - 1).
const double kMostPixelsPerMetre = 2147483647.0;

// `resolution` in `unit` as pixels per metre, rounded half away from zero; a
// resolution with no unit as it is. False when the number is negative, not
// a number, or more than kMostPixelsPerMetre.
bool PixelsPerMetre(double resolution, ResolutionUnit unit, uint32_t* perMetre);
