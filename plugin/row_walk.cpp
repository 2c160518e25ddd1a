#include "plugin/row_walk.h"

namespace {

// One row: a row either frame does not deliver is skipped. However many
// pixels a non-zero count says, the width is what is mapped.
void MapOneRow(const RowArea& area, int32_t row, int32_t width, RowMapper mapRow, const PixelTables& tables,
               const RowHost& host)
{
    int32_t sourceCount = width;
    const uint8_t* source = host.buildLine(host.context, RowAccess::kRead, area.left, row, &sourceCount);
    if (sourceCount == 0)
        return;
    int32_t destinationCount = width;
    uint8_t* destination = host.buildLine(host.context, RowAccess::kWrite, area.left, row, &destinationCount);
    if (destinationCount == 0 || width <= 0)
        return;
    mapRow(source, destination, width, tables);
}

} // namespace

int32_t InclusiveSpan(int32_t first, int32_t last)
{
    return static_cast<int32_t>(static_cast<uint32_t>(last) - static_cast<uint32_t>(first) + 1u);
}

int32_t WalkRows(const RowArea& area, RowMapper mapRow, const PixelTables& tables, const RowHost& host)
{
    if (area.top > area.bottom)
        return 1;
    const int32_t width = InclusiveSpan(area.left, area.right);
    const int32_t rows = InclusiveSpan(area.top, area.bottom);
    // The row never passes bottom, so it never overflows.
    for (int32_t row = area.top;; ++row) {
        if (host.reportProgress(host.context, InclusiveSpan(area.top, row) - 1, rows))
            return 0;
        MapOneRow(area, row, width, mapRow, tables, host);
        if (row == area.bottom)
            return 1;
    }
}
