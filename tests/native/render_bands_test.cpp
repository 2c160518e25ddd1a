/*
 * Checks the arithmetic that divides a patch into bands of rows and places each row in its buffer.
 * A plan made from bit count, width and row limit must keep both the band and the colour row
 * behind it within fixed sizes, and zero band rows means there is nothing to paint. Fixed cases
 * pin the boundaries, then a sweep over widths checks the same limits as inequalities.
 */
#include <gtest/gtest.h>

#include "toolkit/render_bands.h"

TEST(RenderBands, StridesAreRoundedToFourBytesByBitCount)
{
    // At 24 bits, 5 pixels take 15 bytes and round to 16; at 4 bits, 9 pixels take 4.5 bytes and
    // round to 8.
    struct Case {
        int32_t bitCount;
        int64_t width;
        int32_t stride;
    } cases[] = {
        {24, 1, 4},  {24, 4, 12}, {24, 5, 16}, {8, 1, 4}, {8, 4, 4}, {8, 5, 8},
        {4, 1, 4},   {4, 8, 4},   {4, 9, 8},   {4, 16, 8}, {4, 17, 12},
    };
    for (const Case& c : cases) {
        const RenderBandPlan plan = PlanRenderBands(c.bitCount, c.width, 16);
        EXPECT_EQ(c.stride, plan.stride) << c.bitCount << " bits, width " << c.width;
        EXPECT_EQ(3 * c.width, plan.rowBytes);
        EXPECT_EQ(16, plan.bandRows);
        // The colour row starts behind 16 rows of three bytes per pixel, whatever the bit count.
        EXPECT_EQ(48 * c.width, plan.colorRowOffset);
        EXPECT_EQ(12 * (c.width + 1), plan.workRowSize);
    }
}

TEST(RenderBands, BandRowsAreWhatTheBuffersHoldUnlessAPositiveLimitIsSmaller)
{
    // A band whose colour row does not fit is dropped, not shortened: at 8 bits and width 1000, 20
    // rows would fit, yet the plan has 0.
    struct Case {
        int32_t bitCount;
        int64_t width;
        int32_t limit;
        int32_t bandRows;
    } cases[] = {
        {24, 100, 0, 217},    // (65500 - 300) / 300
        {24, 100, -5, 217},   // a limit below 1 does not apply
        {24, 100, 16, 16},
        {24, 100, 500, 217},
        {8, 1000, 16, 16},
        {8, 1000, 0, 0},      // 21 rows by the band, but a colour row behind them would end past the row buffer
        {8, 10, 0, 2182},     // (65500 - 12) / 30: the colour rows bound it
        {24, 1284, 16, 16},   // the widest 24-bit patch
        {24, 1285, 16, 15},   // too wide for a 16-row band
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bandRows, PlanRenderBands(c.bitCount, c.width, c.limit).bandRows)
            << c.bitCount << " bits, width " << c.width << ", limit " << c.limit;
}

TEST(RenderBands, WidthsWhoseColourRowWouldLeaveTheRowBufferAreNotPainted)
{
    // Behind 16 rows the colour row fits up to 1285 pixels; on 4- and 8-bit
    // devices the band limits alone would admit 1336 and 1350.
    for (int32_t bitCount : {4, 8}) {
        SCOPED_TRACE(bitCount);
        EXPECT_EQ(16, PlanRenderBands(bitCount, 1285, 16).bandRows);
        EXPECT_EQ(0, PlanRenderBands(bitCount, 1286, 16).bandRows);
        // At 8 bits the band alone would pass: 1336 + 16 * 4008 = 65464, within 65500.
        EXPECT_EQ(0, PlanRenderBands(bitCount, 1336, 16).bandRows);
    }
}

TEST(RenderBands, WidthsAndBitCountsWithoutARowLayoutPlanNothing)
{
    // The extreme widths would overflow if multiplied before being checked, and 1LL << 40 would
    // become 0 if cut to 32 bits.
    struct Case {
        int32_t bitCount;
        int64_t width;
    } cases[] = {
        {24, 0}, {24, -1}, {8, INT64_MIN}, {24, INT64_MAX}, {4, 1LL << 40}, {1, 10}, {16, 10}, {32, 10}, {0, 10},
    };
    for (const Case& c : cases) {
        const RenderBandPlan plan = PlanRenderBands(c.bitCount, c.width, 16);
        EXPECT_EQ(0, plan.bandRows) << c.bitCount << " bits, width " << c.width;
        EXPECT_EQ(0, plan.stride);
        EXPECT_EQ(0, plan.workRowSize);
    }
}

TEST(RenderBands, EveryPlannedBandAndColourRowStaysInsideItsBuffer)
{
    for (int32_t bitCount : {4, 8, 24}) {
        // The sweep runs past the last usable width: at 23000 one three-byte-per-pixel row needs
        // 69000 bytes.
        for (int64_t width = 1; width <= 23000; ++width) {
            for (int32_t limit : {0, 16}) {
                const RenderBandPlan p = PlanRenderBands(bitCount, width, limit);
                if (p.bandRows == 0)
                    continue;
                ASSERT_EQ(0, p.stride % 4);
                ASSERT_GE(int64_t{p.stride} * 8, width * bitCount) << "a row fits its stride";
                // Padding can make the stride exceed rowBytes: at 24 bits and width 1, (65500 - 4)
                // / 3 = 21832 rows of stride 4 would need 87328 bytes, so the stride must bound
                // the rows too.
                ASSERT_GE(RenderBandRowOffset(p.stride, p.bandRows - 1), p.stride) << bitCount << " " << width;
                ASSERT_LE(p.stride + int64_t{p.bandRows} * p.rowBytes, kRenderBandBytes) << bitCount << " " << width;
                ASSERT_LE(p.colorRowOffset + p.rowBytes, kRenderRowBufferSize) << bitCount << " " << width;
            }
        }
    }
}

TEST(RenderBands, BandRowsRunDownwardsFromTheEndOfTheBand)
{
    EXPECT_EQ(65500 - 12, RenderBandRowOffset(12, 0));
    EXPECT_EQ(65500 - 16 * 12, RenderBandRowOffset(12, 15));
}

TEST(RenderBands, AnEmptySpanCountsAsOneColumn)
{
    // Both ends count, so the width is last - first + 1, with 0 raised to 1; a more reversed span
    // stays negative. The full int32_t range needs a 64-bit result.
    EXPECT_EQ(1, RenderSpanWidth(5, 5));
    EXPECT_EQ(1, RenderSpanWidth(5, 4));
    EXPECT_EQ(-1, RenderSpanWidth(5, 3));
    EXPECT_EQ(int64_t{1} << 32, RenderSpanWidth(INT32_MIN, INT32_MAX));
}
