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

void MapRow1(const uint8_t* src, uint8_t* dst, int32_t width, const RowTables& tables)
{
    const uint8_t* t = tables.byte[0];
    for (int32_t x = 0; x < width; ++x)
        dst[x] = t[src[x]];
}

void MapRow3(const uint8_t* src, uint8_t* dst, int32_t width, const RowTables& tables)
{
    const uint8_t* t0 = tables.byte[0];
    const uint8_t* t1 = tables.byte[1];
    const uint8_t* t2 = tables.byte[2];
    for (int32_t x = 0; x < width; ++x, src += 3, dst += 3) {
        dst[0] = t0[src[0]];
        dst[1] = t1[src[1]];
        dst[2] = t2[src[2]];
    }
}

void MapRow4(const uint8_t* src, uint8_t* dst, int32_t width, const RowTables& tables)
{
    const uint8_t* t0 = tables.byte[0];
    const uint8_t* t1 = tables.byte[1];
    const uint8_t* t2 = tables.byte[2];
    const uint8_t* t3 = tables.byte[3];
    for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
        dst[0] = t0[src[0]];
        dst[1] = t1[src[1]];
        dst[2] = t2[src[2]];
        dst[3] = t3[src[3]];
    }
}
