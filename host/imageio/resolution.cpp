/*
 * Scales to pixels per metre, rounds, and range checks the rounded value: 72 per inch is 72 /
 * 0.0254 = 2834.6, stored as 2835.
 */
#include "host/imageio/resolution.h"

#include <cmath>

bool PixelsPerMetre(double resolution, ResolutionUnit unit, uint32_t* perMetre)
{
    double exact = resolution;
    if (unit == ResolutionUnit::Centimetre)
        exact = resolution * kCentimetresPerMetre;
    else if (unit == ResolutionUnit::Inch)
        exact = resolution / kMetresPerInch;
    const double rounded = std::round(exact);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(rounded >= 0 && rounded <= kMostPixelsPerMetre))
        return false;
    *perMetre = static_cast<uint32_t>(rounded);
    return true;
}
