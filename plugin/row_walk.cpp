/*
 * Sizes the row walk's inclusive spans.
 */
#include "plugin/row_walk.h"

int32_t InclusiveSpan(int32_t first, int32_t last)
{
    // Unsigned, since signed overflow is undefined; 3 to 5 gives 3.
    return static_cast<int32_t>(static_cast<uint32_t>(last) - static_cast<uint32_t>(first) + 1u);
}
