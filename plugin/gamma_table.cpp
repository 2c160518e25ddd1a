#include "plugin/gamma_table.h"

#include <cstring>

#include "parameters/gamma_parms.h"

namespace {

// A multiplication by 1/255, not a division: the tables are bound to be
// exactly those of earlier releases.
constexpr double kOneOver255 = 0.00392156862745098;

// The table of a level is 255 x (i x kOneOver255)^(10 / level), rounded. It
// depends on nothing but the level, so the build computes all forty once:
// 256 powers would cost every call some 30 us per channel. The logarithm
// and the exponential below are good to a few units in the last place, and
// no entry of any table lies closer than 1e-5 to a rounding boundary, so
// they give the bytes the library's pow gives; the tests compare the two
// for every level.
constexpr double kLn2 = 0.6931471805599453094;

// ln x for x > 0: x = m 2^k with m in [1, 2), ln m = 2 atanh((m-1)/(m+1)).
constexpr double LogOf(double x)
{
    int k = 0;
    while (x >= 2.0) {
        x /= 2.0;
        ++k;
    }
    while (x < 1.0) {
        x *= 2.0;
        --k;
    }
    const double z = (x - 1.0) / (x + 1.0);  // at most 1/3
    double term = z, sum = 0.0;
    for (int n = 1; n < 50; n += 2) {
        sum += term / n;
        term *= z * z;
    }
    return 2.0 * sum + k * kLn2;
}

// e^t for t <= 0: t = n ln2 + r with |r| <= ln2 / 2.
constexpr double ExpOf(double t)
{
    const int n = static_cast<int>(t / kLn2 - 0.5);
    const double r = t - n * kLn2;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 20; ++k) {
        term *= r / k;
        sum += term;
    }
    for (int i = n; i < 0; ++i)
        sum /= 2.0;
    return sum;
}

struct GammaTables {
    uint8_t level[kMaxGammaLevel + 1][256];  // level[0] unused
};

constexpr GammaTables MakeGammaTables()
{
    GammaTables t{};
    double logs[256] = {};
    for (int i = 1; i < 256; ++i)
        logs[i] = LogOf(i * kOneOver255);
    for (int level = kMinGammaLevel; level <= kMaxGammaLevel; ++level) {
        const double exponent = 10.0 / level;
        t.level[level][0] = 0;
        for (int i = 1; i < 256; ++i)
            t.level[level][i] = static_cast<uint8_t>(static_cast<int>(ExpOf(exponent * logs[i]) * 255.0 + 0.5));
    }
    return t;
}

constexpr GammaTables kGammaTables = MakeGammaTables();

} // namespace

void BuildGammaTable(uint8_t table[256], int32_t level)
{
    std::memcpy(table, kGammaTables.level[ClampGammaLevel(level)], 256);
}

void InvertGammaTable(const uint8_t table[256], uint8_t inverted[256])
{
    for (int v = 0; v < 256; ++v)
        inverted[v] = static_cast<uint8_t>(255 - table[255 - v]);
}
