/*
 * Checks BuildGammaTable for levels 1 to 40 twice, within rounding error of the exact curve and
 * then byte for byte, and InvertGammaTable at three entries of one table.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "plugin/gamma_table.h"

TEST(GammaTable, MatchesTheRoundedPowerCurveForEveryLevel)
{
    for (int level = 1; level <= 40; ++level) {
        uint8_t table[256];
        BuildGammaTable(table, level);
        for (int i = 0; i < 256; ++i) {
            double exact = 255.0 * std::pow(i / 255.0, 10.0 / level);
            // Rounding to the nearest byte may be off by half a unit; the 1e-9 allows for
            // floating-point error at a tie.
            ASSERT_NEAR(exact, table[i], 0.5 + 1e-9) << "level " << level << " at " << i;
        }
    }
}

// Byte for byte what the library's power function gives, for every level:
// 255 x (i x 1/255)^(10 / level), the 1/255 multiplied, not divided.
TEST(GammaTable, HoldsTheBytesOfThePowerFunctionForEveryLevel)
{
    const double oneOver255 = 0.00392156862745098;
    for (int level = 1; level <= 40; ++level) {
        uint8_t table[256];
        BuildGammaTable(table, level);
        for (int i = 0; i < 256; ++i) {
            const double y = std::pow(i * oneOver255, 10.0 / level);
            ASSERT_EQ(static_cast<int>(y * 255.0 + 0.5), table[i]) << "level " << level << " at " << i;
        }
    }
}

TEST(GammaTable, InvertedTableIsTheCmykMapping)
{
    uint8_t table[256], inverted[256];
    BuildGammaTable(table, 20);
    InvertGammaTable(table, inverted);
    // Level 20 is a square root: table[64] is 127.75 rounded to 128, and inverted[191] is 255 -
    // table[255 - 191] = 127.
    EXPECT_EQ(127, inverted[191]);
    EXPECT_EQ(255, inverted[255]);
    EXPECT_EQ(0, inverted[0]);
}
