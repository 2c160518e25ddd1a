/*
 * Checks how a run begins, is applied and ends, through the return values and the block that the
 * host record's private data points to. Begin parses the text into that block and allocates the
 * tables, apply recomputes the tables from the stored levels, and end releases the run and clears
 * the pointer. Apply returns 0 without a run, while end returns 1 in either case.
 */
#include <gtest/gtest.h>

#include "tests/win/support/effect_host.h"

TEST(BeginEffect, AllocatesTheRunsBlocksByColourModel)
{
    struct Case {
        uint32_t model;
        int tables;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}, {4, 4}, {2, 0}, {9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        EffectHost host;
        host.record.put<uint32_t>(effect_record::kColorModel, c.model);
        ASSERT_EQ(1, host.begin("1 5 15 25 35"));
        EffectData* data = DataOf(host);
        ASSERT_NE(nullptr, data);
        // (36 + 16) rounded down to a multiple of 16 is 48. A size already on a multiple still
        // grows by 16, hence 256 * tables + 16 for the table block below.
        EXPECT_EQ(48u, BlockSize(data)) << "36 bytes, rounded past the next multiple of 16";
        EXPECT_EQ(1, data->lock);
        EXPECT_EQ(5, data->level[0]);
        EXPECT_EQ(35, data->level[3]);
        for (int k = 0; k < 4; ++k) {
            // The tables lie back to back in one block, so table[0] is the start of the allocation
            // and the others point into it. Unused entries are null.
            if (k < c.tables)
                EXPECT_EQ(data->table[0] + 256 * k, data->table[k]);
            else
                EXPECT_EQ(nullptr, data->table[k]);
        }
        if (c.tables)
            EXPECT_EQ(256u * c.tables + 16, BlockSize(data->table[0]));
        EXPECT_EQ(1, host.end());
        EXPECT_EQ(nullptr, host.record.getPtr(effect_record::kPrivateData));
    }
}

TEST(BeginEffect, ParsesTheParameterText)
{
    // Null text gives levels of 10 and lock 1, but empty text gives zeros, as do missing numbers.
    // Out-of-range levels such as -5 and 99 are stored as given, and a fifth level is ignored. The
    // expected table pointers are not compared.
    struct Case {
        const char* text;
        EffectData expected;
    } cases[] = {
        {nullptr, {{10, 10, 10, 10}, 1, {}}},
        {"", {{0, 0, 0, 0}, 0, {}}},
        {"0 20", {{20, 0, 0, 0}, 0, {}}},
        {"1 -5 99 25 35", {{-5, 99, 25, 35}, 1, {}}},
        {"   0\t 7  8 9 10 11", {{7, 8, 9, 10}, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EffectHost host;
        host.record.put<uint32_t>(effect_record::kColorModel, color_model::kGrey);
        ASSERT_EQ(1, host.begin(c.text));
        EffectData* data = DataOf(host);
        EXPECT_EQ(c.expected.lock, data->lock);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c.expected.level[k], data->level[k]) << "level " << k;
    }
}

TEST(BeginEffect, ASecondBeginReplacesTheRun)
{
    EffectHost host;
    host.makeFrames(1, 1, color_model::kGrey);
    host.sourceRow(0)[0] = 64;
    ASSERT_EQ(1, host.begin("0 20"));
    // No end comes between the two, so the second begin must discard the first run's levels: 64
    // then maps to 16, not 128.
    ASSERT_EQ(1, host.begin("0 5"));
    EXPECT_EQ(5, DataOf(host)->level[0]);
    ASSERT_EQ(1, host.apply());
    EXPECT_EQ(16, host.destinationRow(0)[0]);
}

TEST(BeginEffect, LeavesTheHostsBytesAlone)
{
    EffectHost host;
    host.makeFrames(3, 2, color_model::kCmyk);
    ASSERT_EQ(1, host.run(nullptr));
    ExpectHostBytesUntouched(host.record);
}

TEST(ApplyEffect, WithoutARunReturnsZero)
{
    EffectHost host;
    host.makeFrames(2, 2, color_model::kGrey);
    EXPECT_EQ(0, host.apply());
    EXPECT_TRUE(host.progress.empty());
    EXPECT_TRUE(host.lines.empty());
}

TEST(ApplyEffect, RecomputesTablesFromTheStoredLevelsOnEveryCall)
{
    EffectHost host;
    host.makeFrames(1, 1, color_model::kGrey);
    host.sourceRow(0)[0] = 64;
    ASSERT_EQ(1, host.begin("0 20"));
    ASSERT_EQ(1, host.apply());
    EXPECT_EQ(128, host.destinationRow(0)[0]);
    // Changing the level in the block is enough, with no new begin.
    DataOf(host)->level[0] = 5;
    ASSERT_EQ(1, host.apply());
    EXPECT_EQ(16, host.destinationRow(0)[0]);
}

TEST(EndEffect, ReleasesOnceAndAlwaysReturnsOne)
{
    EffectHost host;
    host.record.put<uint32_t>(effect_record::kColorModel, color_model::kRgb);
    EXPECT_EQ(1, host.end()) << "without a run";
    ASSERT_EQ(1, host.begin(nullptr));
    EXPECT_EQ(1, host.end());
    EXPECT_EQ(nullptr, host.record.getPtr(effect_record::kPrivateData));
    EXPECT_EQ(1, host.end());
    EXPECT_EQ(0, host.apply());
}
