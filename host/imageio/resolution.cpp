#include "host/imageio/resolution.h"

#include <cmath>

bool PixelsPerMetre(double resolution, ResolutionUnit unit, const PerMetreRule& rule, uint32_t* perMetre)
{
    double exact = resolution;
    if (unit == ResolutionUnit::Centimetre)
        exact = resolution * kCentimetresPerMetre;
    else if (unit == ResolutionUnit::Inch)
        exact = rule.inchesByReciprocal ? resolution * (1 / kMetresPerInch) : resolution / kMetresPerInch;
    const double rounded = std::round(exact);
    if (!(rounded >= 0 && (rule.mostOfExact ? exact : rounded) <= rule.most))
        return false;
    *perMetre = static_cast<uint32_t>(rounded);
    return true;
}
