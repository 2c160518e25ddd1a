/*
 * Drives the effect module through a simulated host and checks the pixels it writes and the calls
 * it makes. Tests fill source rows, pass a parameter text whose first number is the lock and whose
 * others are levels, then look at destination rows and at the recorded progress and row requests.
 * Tests that must act between stages call begin and apply themselves instead of run. The expected
 * samples rest on one table rule, 255 * (v / 255)^(10 / level), so 64 becomes 128 at level 20 and
 * 16 at level 5.
 */
#include <gtest/gtest.h>

#include <climits>

#include "tests/win/support/effect_host.h"

namespace {

// A grey frame holding 0..255 in one row, mapped at one level: the table.
std::vector<int> GreyTable(const char* text)
{
    EffectHost host;
    host.makeFrames(256, 1, color_model::kGrey);
    for (int i = 0; i < 256; ++i)
        host.sourceRow(0)[i] = static_cast<uint8_t>(i);
    // The ASSERT macros need a void function, so a failed run is just recorded here and the table
    // is still returned.
    EXPECT_EQ(1, host.run(text));
    return std::vector<int>(host.destinationRow(0), host.destinationRow(0) + 256);
}

struct TableCase {
    const char* text;
    int input;
    int output;
};

// Level 1 turns 192 into 255 * (192 / 255)^10 = 14.9, stored as 15. Levels 0 and -7 repeat the
// results of level 1, and 99 and 2147483647 those of level 40, which pins the clamp to 1..40.
const TableCase kTableCases[] = {
    {"0 20", 64, 128},   {"0 20", 128, 181}, {"0 40", 1, 64},     {"0 40", 128, 215},
    {"0 5", 64, 16},     {"0 5", 128, 64},   {"0 1", 192, 15},    {"0 1", 254, 245},
    {"0 0", 192, 15},    {"0 0", 254, 245},  {"0 -7", 192, 15},   {"0 -7", 254, 245},
    {"0 99", 1, 64},     {"0 99", 128, 215}, {"0 2147483647", 128, 215},
};

} // namespace

TEST(GammaTables, MapSamplesAsTheLevelsGammaDoes)
{
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.text);
        std::vector<int> table = GreyTable(c.text);
        EXPECT_EQ(c.output, table[c.input]);
        EXPECT_EQ(0, table[0]);
        EXPECT_EQ(255, table[255]);
    }
}

TEST(GammaTables, LevelsAboveFortyGiveTheTableOfForty)
{
    EXPECT_EQ(GreyTable("0 40"), GreyTable("0 41"));
    EXPECT_EQ(GreyTable("0 40"), GreyTable("0 1000"));
    EXPECT_EQ(GreyTable("0 1"), GreyTable("0 -2147483647"));
}

TEST(GammaTables, TablesAreMonotoneAndLevelTenIsTheIdentity)
{
    for (int level = 1; level <= 40; ++level) {
        std::string text = "0 " + std::to_string(level);
        std::vector<int> table = GreyTable(text.c_str());
        // Equal neighbours are allowed, because low levels flatten the dark end: level 1 sends
        // both 63 and 64 to 0.
        for (int i = 1; i < 256; ++i)
            ASSERT_LE(table[i - 1], table[i]) << "level " << level << " at " << i;
        if (level == 10) {
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(i, table[i]);
        }
    }
}

TEST(RowMapping, LevelTenLeavesEveryModelUnchanged)
{
    for (uint32_t model : {0u, 1u, 3u, 4u}) {
        SCOPED_TRACE(model);
        EffectHost host;
        host.makeFrames(97, 3, model);
        const int bytes = 97 * FrameBytesPerPixel(host.source);
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < bytes; ++i)
                host.sourceRow(y)[i] = static_cast<uint8_t>(i * 7 + y * 13);
        ASSERT_EQ(1, host.run("0 10 10 10 10"));
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(0, memcmp(host.sourceRow(y), host.destinationRow(y), bytes)) << "row " << y;
    }
}

TEST(RowMapping, RgbRowsAreStoredBlueFirst)
{
    EffectHost host;
    host.makeFrames(2, 1, color_model::kRgb);
    memset(host.sourceRow(0), 64, 6);
    ASSERT_EQ(1, host.run("0 20 10 5 10"));
    // Levels are given as red 20, green 10, blue 5, while a pixel holds blue first: 64 maps to 16
    // by level 5, stays 64 by level 10 and becomes 128 by level 20.
    const uint8_t expected[6] = {16, 64, 128, 16, 64, 128};
    EXPECT_EQ(0, memcmp(expected, host.destinationRow(0), 6));
}

TEST(RowMapping, CmykSamplesAreCorrectedOnTheirInverse)
{
    EffectHost host;
    host.makeFrames(1, 1, color_model::kCmyk);
    memset(host.sourceRow(0), 191, 4);
    ASSERT_EQ(1, host.run("0 20 10 40 5"));
    // 255 - T[64] per channel: level 20 -> 127, 10 -> 191, 40 -> 255 - 191, 5 -> 255 - 16.
    const uint8_t expected[4] = {127, 191, static_cast<uint8_t>(255 - GreyTable("0 40")[64]), 255 - 16};
    EXPECT_EQ(0, memcmp(expected, host.destinationRow(0), 4));
}

TEST(RowMapping, OnlyTheRectangleIsWrittenAndInPlaceWorks)
{
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace);
        EffectHost host;
        host.makeFrames(6, 5, 1, inPlace);
        for (int y = 0; y < 5; ++y) {
            memset(host.sourceRow(y), 64, 6);
            // In place the two rows are the same memory, and this fill would overwrite the samples
            // to be mapped.
            if (!inPlace)
                memset(host.destinationRow(y), 7, 6);
        }
        host.setArea(1, 1, 4, 3);
        ASSERT_EQ(1, host.run("0 20"));
        const int outside = inPlace ? 64 : 7;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 3;
                EXPECT_EQ(inside ? 128 : outside, host.destinationRow(y)[x]) << x << "," << y;
            }
    }
}

TEST(RowLoop, ReportsEachRowBeforeFetchingItSourceFirst)
{
    EffectHost host;
    host.makeFrames(5, 3, color_model::kRgb);
    host.setArea(1, 0, 3, 2);
    ASSERT_EQ(1, host.run(nullptr));
    EXPECT_EQ((std::vector<ProgressCall>{{0, 3, 1}, {1, 3, 1}, {2, 3, 1}}), host.progress);
    ASSERT_EQ(6u, host.lines.size());
    // Calls alternate between source (access 0) and destination (access 1), so i / 2 is the row.
    // The count is right - left + 1 = 3 pixels, not bytes.
    for (int i = 0; i < 6; ++i) {
        const LineCall& c = host.lines[i];
        EXPECT_EQ(i % 2 == 0 ? host.source : host.destination, c.frame);
        EXPECT_EQ(static_cast<unsigned>(i % 2), c.access);
        EXPECT_EQ(1, c.column);
        EXPECT_EQ(i / 2, c.row);
        EXPECT_EQ(3, c.count);
    }
}

TEST(RowLoop, OneRowReportsOnce)
{
    EffectHost host;
    host.makeFrames(4, 1, color_model::kGrey);
    ASSERT_EQ(1, host.run(nullptr));
    EXPECT_EQ((std::vector<ProgressCall>{{0, 1, 1}}), host.progress);
}

// A report is start + (end - start) * row / rows, with the division truncating toward zero: 100 +
// 100 * 1 / 4 = 125, and for the falling range 200 - 100 * 2 / 3 = 134. The total is handed on
// unchanged.
struct RangeCase {
    int32_t start, end, total;
    int rows;
    std::vector<int32_t> reports;
};

TEST(RowLoop, MapsProgressIntoTheHostsRange)
{
    const RangeCase cases[] = {
        {100, 200, 1000, 4, {100, 125, 150, 175}},
        {200, 100, 7, 3, {200, 167, 134}},
        {0, 0, 0, 2, {0, 0}},
    };
    for (const RangeCase& c : cases) {
        EffectHost host;
        host.makeFrames(2, c.rows, color_model::kGrey);
        int32_t range[3] = {c.start, c.end, c.total};
        host.record.putPtr(effect_record::kProgressRange, range);
        ASSERT_EQ(1, host.run(nullptr));
        ASSERT_EQ(c.reports.size(), host.progress.size());
        for (size_t i = 0; i < c.reports.size(); ++i) {
            EXPECT_EQ(c.reports[i], host.progress[i].done) << "report " << i;
            EXPECT_EQ(c.total, host.progress[i].total);
            EXPECT_EQ(1, host.progress[i].mode);
        }
    }
}

TEST(RowLoop, ProgressOfTallImagesInWideRangesStaysInTheRange)
{
    EffectHost host;
    host.makeFrames(1, 5000, color_model::kGrey);
    // The span times the last row, 2000000 * 4999, is far past 32 bits, so the product needs 64.
    // The last report is 999600, since the end value itself is not reported.
    int32_t range[3] = {-1000000, 1000000, 77};
    host.record.putPtr(effect_record::kProgressRange, range);
    ASSERT_EQ(1, host.run(nullptr));
    ASSERT_EQ(5000u, host.progress.size());
    int32_t previous = INT_MIN;
    for (const ProgressCall& c : host.progress) {
        ASSERT_GE(c.done, -1000000);
        ASSERT_LT(c.done, 1000000);
        ASSERT_GE(c.done, previous);
        previous = c.done;
    }
    EXPECT_EQ(-1000000 + 2000000LL * 4999 / 5000, host.progress.back().done);
}

TEST(RowLoop, StopRequestEndsTheRunAtOnce)
{
    EffectHost host;
    host.makeFrames(3, 5, color_model::kGrey);
    for (int y = 0; y < 5; ++y)
        memset(host.sourceRow(y), 64, 3);
    // The third report precedes any request for row 2, so stopping there leaves two complete rows
    // and four row requests. Although apply returns 0, the run still has to be released by end.
    host.stopOnCall(3);
    ASSERT_EQ(1, host.begin("0 20"));
    EXPECT_EQ(0, host.apply());
    EXPECT_EQ(3u, host.progress.size());
    EXPECT_EQ(4u, host.lines.size()) << "rows 0 and 1 only";
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(y < 2 ? 128 : 0, host.destinationRow(y)[0]) << "row " << y;
    EXPECT_EQ(1, host.end());
}

TEST(RowLoop, RowsAFrameDoesNotDeliverAreSkipped)
{
    EffectHost host;
    host.makeFrames(2, 4, color_model::kGrey);
    for (int y = 0; y < 4; ++y)
        memset(host.sourceRow(y), 64, 2);
    // A refusal costs its row but not the run, which still returns 1. The destination is asked
    // after the source, so row 2 logs both requests and row 1 just one: 8 - 1 = 7.
    host.refuseRow(host.source, 1);
    host.refuseRow(host.destination, 2);
    ASSERT_EQ(1, host.run("0 20"));
    EXPECT_EQ(4u, host.progress.size());
    // Row 1: the source refused, so the destination is not asked for.
    ASSERT_EQ(7u, host.lines.size());
    EXPECT_EQ(host.source, host.lines[2].frame);
    EXPECT_EQ(1, host.lines[2].row);
    EXPECT_EQ(host.source, host.lines[3].frame);
    EXPECT_EQ(2, host.lines[3].row);
    const int expected[4] = {128, 0, 0, 128};
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(expected[y], host.destinationRow(y)[0]) << "row " << y;
}

TEST(RowLoop, EmptyAndInvertedRectangles)
{
    {
        EffectHost host;
        host.makeFrames(4, 4, color_model::kGrey);
        // The top row, 3, lies past the bottom row, 2, so the row loop has nothing to do and the
        // run still succeeds.
        host.setArea(0, 3, 3, 2);
        ASSERT_EQ(1, host.run(nullptr));
        EXPECT_TRUE(host.progress.empty());
        EXPECT_TRUE(host.lines.empty());
    }
    for (int right : {1, 0}) {  // right = left - 1 and right = left - 2
        EffectHost host;
        host.makeFrames(4, 3, color_model::kGrey);
        // The row range is valid here, so progress is reported and the source is asked with a
        // count of right - left + 1, which is 0 or -1.
        host.setArea(2, 0, right, 2);
        ASSERT_EQ(1, host.run(nullptr));
        EXPECT_EQ(3u, host.progress.size());
        ASSERT_EQ(3u, host.lines.size()) << "the source rows only: a span of " << right - 1 << " is refused";
        for (const LineCall& c : host.lines)
            EXPECT_EQ(right - 1, c.count);
    }
}

TEST(RowLoop, RunsWithoutAProgressFunction)
{
    EffectHost host;
    host.makeFrames(2, 3, color_model::kGrey);
    memset(host.sourceRow(2), 64, 2);
    host.record.putPtr(effect_record::kProgress, nullptr);
    ASSERT_EQ(1, host.run("0 20"));
    EXPECT_EQ(128, host.destinationRow(2)[1]);
}

TEST(RowLoop, UnhandledModelsMapNothing)
{
    for (uint32_t model : {color_model::kUnknown, 5u, 0xFFFFFFFFu}) {
        EffectHost host;
        host.makeFrames(2, 2, color_model::kGrey);
        host.record.put<uint32_t>(effect_record::kColorModel, model);
        ASSERT_EQ(1, host.begin(nullptr));
        uint8_t* data = host.record.getPtr<uint8_t>(effect_record::kPrivateData);
        ASSERT_NE(nullptr, data);
        // The table pointers start at offset 20, after four 4-byte levels and the 4-byte lock. The
        // step of 4 holds for a 32-bit process.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(nullptr, *reinterpret_cast<void**>(data + 20 + 4 * k));
        EXPECT_EQ(0, host.apply());
        EXPECT_TRUE(host.progress.empty());
        EXPECT_TRUE(host.lines.empty());
        EXPECT_EQ(1, host.end());
    }
}

TEST(RowLoop, ModelChangedBetweenBeginAndApply)
{
    {
        EffectHost host;  // begun as CMYK, applied as RGB: enough tables
        host.makeFrames(1, 1, color_model::kRgb);
        memset(host.sourceRow(0), 64, 3);
        // CMYK makes four tables and RGB needs three, so apply can go on. Byte 2 is red, mapped by
        // level 20.
        host.record.put<uint32_t>(effect_record::kColorModel, color_model::kCmyk);
        ASSERT_EQ(1, host.begin("0 20 20 20 20"));
        host.record.put<uint32_t>(effect_record::kColorModel, color_model::kRgb);
        EXPECT_EQ(1, host.apply());
        EXPECT_EQ(128, host.destinationRow(0)[2]);
    }
    {
        EffectHost host;  // begun as grey, applied as RGB: tables missing
        host.makeFrames(1, 1, color_model::kRgb);
        // Grey makes one table, so apply lacks the others RGB needs and returns 0 before the first
        // report.
        host.record.put<uint32_t>(effect_record::kColorModel, color_model::kGrey);
        ASSERT_EQ(1, host.begin(nullptr));
        host.record.put<uint32_t>(effect_record::kColorModel, color_model::kRgb);
        EXPECT_EQ(0, host.apply());
        EXPECT_TRUE(host.progress.empty());
    }
}
