// Wide rows through the module: whichever row loop the module picks for the
// levels and the processor, every sample inside the rectangle is its table
// value and nothing outside changes, in place too.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "plugin/gamma_table.h"
#include "plugin/row_map.h"
#include "tests/win/support/effect_host.h"

namespace {

struct LevelsCase {
    const char* text;
    int32_t level[4];
};

// The table that maps byte k of a pixel of `model`.
void ByteTable(uint32_t model, const int32_t level[4], int k, uint8_t out[256])
{
    uint8_t table[256];
    BuildGammaTable(table, level[model == 3 ? 2 - k : k]);
    for (int v = 0; v < 256; ++v)
        out[v] = model == 4 ? static_cast<uint8_t>(255 - table[255 - v]) : table[v];
}

} // namespace

TEST(RowMapping, WideRowsMatchTheTablesForEqualAndDistinctLevels)
{
    const LevelsCase levels[] = {
        {"0 18 18 18 18", {18, 18, 18, 18}},
        {"0 22 14 7 30", {22, 14, 7, 30}},
        {"1 10 10 10 10", {10, 10, 10, 10}},
    };
    // Rows start off any alignment; the second span is long enough for a
    // loop to align its stores first.
    const struct {
        int width, left, right;
    } spans[] = {{75, 3, 73}, {2200, 5, 2150}};
    const int height = 3;
    for (const auto& span : spans)
    for (uint32_t model : {1u, 3u, 4u})
        for (const LevelsCase& c : levels)
            for (bool inPlace : {false, true}) {
                const int width = span.width, left = span.left, right = span.right;
                SCOPED_TRACE(testing::Message() << "width " << width << ", model " << model << ", " << c.text
                                                << (inPlace ? ", in place" : ""));
                EffectHost host;
                host.makeFrames(width, height, model, inPlace);
                const int bpp = FrameBytesPerPixel(host.source);
                std::vector<uint8_t> before;
                for (int y = 0; y < height; ++y)
                    for (int i = 0; i < width * bpp; ++i) {
                        host.sourceRow(y)[i] = static_cast<uint8_t>(i * 131 + y * 71 + (i >> 3));
                        if (!inPlace)
                            host.destinationRow(y)[i] = 0x5A;
                        before.push_back(host.destinationRow(y)[i]);
                    }
                std::vector<uint8_t> source(before);
                if (!inPlace)
                    for (int y = 0; y < height; ++y)
                        std::copy(host.sourceRow(y), host.sourceRow(y) + width * bpp, source.begin() + y * width * bpp);
                uint8_t tables[4][256];
                for (int k = 0; k < bpp; ++k)
                    ByteTable(model, c.level, k, tables[k]);
                host.setArea(left, 0, right, height - 1);
                ASSERT_EQ(1, host.run(c.text));
                for (int y = 0; y < height; ++y)
                    for (int i = 0; i < width * bpp; ++i) {
                        const size_t at = static_cast<size_t>(y) * width * bpp + i;
                        const int x = i / bpp;
                        const int expected = x >= left && x <= right ? tables[i % bpp][source[at]] : before[at];
                        ASSERT_EQ(expected, host.destinationRow(y)[i]) << "row " << y << ", byte " << i;
                    }
            }
}

// A rectangle larger than the last-level cache is written with streaming
// stores: every row's head, vectors and tail exact, the pixels beside the
// rectangle and the rows above and below untouched, and all of it there
// when the call returns.
TEST(RowMapping, RectanglesLargerThanTheCacheMatchTheTables)
{
    const int32_t level[4] = {22, 14, 7, 30};
    const int width = 4099, left = 1, right = width - 2;
    for (uint32_t model : {1u, 3u, 4u})
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(testing::Message() << "model " << model << (inPlace ? ", in place" : ""));
            EffectHost host;
            const int bpp = model == 1 ? 1 : static_cast<int>(model);
            const size_t rowBytes = static_cast<size_t>(width) * bpp;
            // Enough rows for the rectangle alone to exceed the cache, and one above and below it.
            const size_t rectangleRowBytes = static_cast<size_t>(right - left + 1) * bpp;
            const int height = static_cast<int>(LastLevelCacheOfThisProcessor() / rectangleRowBytes) + 4;
            host.makeFrames(width, height, model, inPlace);
            for (int y = 0; y < height; ++y)
                for (size_t i = 0; i < rowBytes; ++i) {
                    host.sourceRow(y)[i] = static_cast<uint8_t>(i * 131 + y * 71 + (i >> 3));
                    if (!inPlace)
                        host.destinationRow(y)[i] = 0x5A;
                }
            std::vector<uint8_t> source(host.sourceRow(0), host.sourceRow(0) + rowBytes * height);
            std::vector<uint8_t> expected(host.destinationRow(0), host.destinationRow(0) + rowBytes * height);
            uint8_t tables[4][256];
            for (int k = 0; k < bpp; ++k)
                ByteTable(model, level, k, tables[k]);
            for (int y = 1; y < height - 1; ++y)
                for (size_t i = left * bpp; i < static_cast<size_t>(right + 1) * bpp; ++i)
                    expected[y * rowBytes + i] = tables[i % bpp][source[y * rowBytes + i]];
            host.setArea(left, 1, right, height - 2);
            ASSERT_EQ(1, host.run("0 22 14 7 30"));
            for (int y = 0; y < height; ++y)
                ASSERT_TRUE(std::equal(host.destinationRow(y), host.destinationRow(y) + rowBytes,
                                       expected.begin() + y * rowBytes))
                    << "row " << y;
        }
}
