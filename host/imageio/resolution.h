// A resolution as whole pixels per metre, the one unit BMP and PNG store
// besides none. No Windows header.
#pragma once

#include <cstdint>

#include "host/imageio/image_header.h"

const double kMetresPerInch = 0.0254;
// The host's metadata counts pixels per centimetre, BMP and PNG per metre.
const double kCentimetresPerMetre = 100;

// How a format reaches and bounds its number of pixels per metre. The two
// formats came to it by ways that differ in the last bit of a few
// resolutions; each keeps its own, so that a file is written as it was.
struct PerMetreRule {
    double most;              // the largest number the format stores
    bool mostOfExact;         // `most` bounds the number before rounding (BMP), not after it (PNG)
    bool inchesByReciprocal;  // inches times 1 / kMetresPerInch (PNG), not divided by it (BMP)
};

// `resolution` in `unit` as pixels per metre, rounded half away from zero; a
// resolution with no unit as it is. False when the number is negative, not
// a number, or more than the rule's most.
bool PixelsPerMetre(double resolution, ResolutionUnit unit, const PerMetreRule& rule, uint32_t* perMetre);
