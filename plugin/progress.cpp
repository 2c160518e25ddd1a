/*
 * Interpolates a progress value linearly.
 */
#include "plugin/progress.h"

int32_t ScaleProgress(int32_t start, int32_t end, int32_t done, int32_t total)
{
    // Zero rows would divide by zero below.
    if (total == 0)
        return start;
    int64_t span = static_cast<int64_t>(end) - start;
    return static_cast<int32_t>(start + span * done / total);
}
