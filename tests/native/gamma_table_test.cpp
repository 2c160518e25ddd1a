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
            ASSERT_NEAR(exact, table[i], 0.5 + 1e-9) << "level " << level << " at " << i;
        }
    }
}

TEST(GammaTable, InvertedTableIsTheCmykMapping)
{
    uint8_t table[256], inverted[256];
    BuildGammaTable(table, 20);
    InvertGammaTable(table, inverted);
    EXPECT_EQ(127, inverted[191]);
    EXPECT_EQ(255, inverted[255]);
    EXPECT_EQ(0, inverted[0]);
}

TEST(RowMappers, MapEachByteWithItsTable)
{
    uint8_t t[4][256];
    for (int k = 0; k < 4; ++k)
        for (int v = 0; v < 256; ++v)
            t[k][v] = static_cast<uint8_t>(v + k + 1);
    RowTables tables = {{t[0], t[1], t[2], t[3]}};
    uint8_t src[12] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110};
    uint8_t dst[13];
    dst[12] = 0xEE;

    MapRow1(src, dst, 12, tables);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(src[i] + 1, dst[i]);
    MapRow3(src, dst, 4, tables);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(src[i] + i % 3 + 1, dst[i]);
    MapRow4(src, dst, 3, tables);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(src[i] + i % 4 + 1, dst[i]);
    EXPECT_EQ(0xEE, dst[12]);
    MapRow3(src, dst, 0, tables);
    MapRow4(src, dst, -5, tables);
}
