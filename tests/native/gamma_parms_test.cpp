/*
 * Checks two stages of the gamma settings by table: ClampGammaLevel brings a level into 1 to 40,
 * and ReadGammaParmsText turns a text into a lock and four levels. The text stage does not clamp:
 * "0 -5 99 0 7" is stored as -5, 99, 0 and 7.
 */
#include <gtest/gtest.h>

#include "parameters/gamma_parms.h"

TEST(GammaLevel, OutsideTheRangeActsAsTheEndItLiesBeyond)
{
    struct Case {
        int32_t level;
        int32_t acts;
    } cases[] = {
        {INT32_MIN, 1}, {-5, 1}, {0, 1}, {1, 1}, {2, 2}, {10, 10}, {39, 39}, {40, 40}, {41, 40}, {INT32_MAX, 40},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.acts, ClampGammaLevel(c.level)) << c.level;
}

TEST(GammaParmsText, EveryTokenIsStoredAndOnlyNullKeepsTheDefaults)
{
    struct Case {
        const char* text;
        GammaParms expected;
    } cases[] = {
        {nullptr, {{10, 10, 10, 10}, 1}},
        {"", {{0, 0, 0, 0}, 0}},
        {"   ", {{0, 0, 0, 0}, 0}},
        {"0 20", {{20, 0, 0, 0}, 0}},
        {"1 5 15 25 35", {{5, 15, 25, 35}, 1}},
        {"0 -5 99 0 7", {{-5, 99, 0, 7}, 0}},
        {"\"\" 1 2 3 4", {{1, 2, 3, 4}, 0}},
        {"a b c d e", {{0, 0, 0, 0}, 0}},
        {"1 2 3 4 5 6 7", {{2, 3, 4, 5}, 1}},
    };
    for (const auto& c : cases) {
        // 77 is in no expected result, so a field the reader leaves unwritten fails the
        // comparison, for a null text too.
        GammaParms parms = {{77, 77, 77, 77}, 77};
        ReadGammaParmsText(c.text, &parms);
        EXPECT_EQ(c.expected.lock, parms.lock) << (c.text ? c.text : "(null)");
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c.expected.level[k], parms.level[k]) << (c.text ? c.text : "(null)") << " level " << k;
    }
}
