/*
 * Checks integer interpolation between two ends on rising, falling and full-range spans, and that
 * a zero total yields the start.
 */
#include <gtest/gtest.h>

#include <climits>

#include "plugin/progress.h"

TEST(ScaleProgress, TruncatesTowardZeroAndStaysInsideTheRange)
{
    // From 200 to 100 at 1/3 the step of -33.3 truncates to -33, giving 167; flooring would give
    // 166.
    struct Case {
        int32_t start, end, done, total, expected;
    } cases[] = {
        {100, 200, 0, 4, 100},       {100, 200, 3, 4, 175},        {200, 100, 1, 3, 167},
        {200, 100, 2, 3, 134},       {0, 1000000, 4999, 5000, 999800}, {INT_MIN, INT_MAX, 1, 2, -1},
        {INT_MAX, INT_MIN, 65535, 65536, INT_MIN + 65536}, {5, 9, 0, 0, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ScaleProgress(c.start, c.end, c.done, c.total))
            << c.start << ".." << c.end << " " << c.done << "/" << c.total;
}
