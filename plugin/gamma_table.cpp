#include "plugin/gamma_table.h"

#include <cmath>

#include "plugin/gamma_parms.h"

void BuildGammaTable(uint8_t table[256], int32_t level)
{
    if (level > kMaxGammaLevel)
        level = kMaxGammaLevel;
    if (level <= kMinGammaLevel)
        level = kMinGammaLevel;
    const double exponent = 10.0 / level;
    // A multiplication by 1/255, not a division: the tables are bound to be
    // exactly those of earlier releases.
    const double oneOver255 = 0.00392156862745098;
    for (int i = 0; i < 256; ++i) {
        double y = std::pow(i * oneOver255, exponent);
        table[i] = static_cast<uint8_t>(static_cast<int>(y * 255.0 + 0.5));
    }
}

void InvertGammaTable(const uint8_t table[256], uint8_t inverted[256])
{
    for (int v = 0; v < 256; ++v)
        inverted[v] = static_cast<uint8_t>(255 - table[255 - v]);
}
