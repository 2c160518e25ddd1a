// Wide rows through the module: whichever row loop the module picks for the
// levels and the processor, every sample inside the rectangle is its table
// value and nothing outside changes, in place too.
#include <gtest/gtest.h>

#include "plugin/gamma_table.h"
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
