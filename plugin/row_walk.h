// The row walk of an effect call: every row of the host's rectangle, top to
// bottom, each reported before it is asked for, and reached only through the
// host's frames. No Windows header: the host's side comes in as a RowHost
// (below), which the module binds to its record and CFrame::BuildLine and
// tests bind to frames of their own.
#pragma once

#include <cstdint>

#include "plugin/row_map.h"

// An inclusive rectangle: right and bottom are the last column and row.
struct RowArea {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Which frame a row is asked of; the values are the frame library's access
// codes (the source is read, the destination written).
enum class RowAccess : uint32_t { kRead = 0, kWrite = 1 };

// The number of columns or rows from `first` to `last` inclusive, in 32-bit
// arithmetic that wraps: zero or negative when last < first.
int32_t InclusiveSpan(int32_t first, int32_t last);

// What the walk asks of the host, a RowHost: any type with
//
//   // Before row `done` (0 for the first) of `total`: non-zero asks the
//   // walk to stop at once.
//   int32_t ReportProgress(int32_t done, int32_t total);
//   // The frame's bytes of `row` from `column` on. `*count` holds the
//   // wanted number of pixels and comes back 0 when the span is not
//   // available; the pointer is then not used.
//   uint8_t* BuildLine(RowAccess access, int32_t column, int32_t row, int32_t* count);
//
// A template parameter rather than a class with virtual members: the calls
// of every row are direct (a host with small rows pays for each), and the
// module links no C++ runtime support for them.

// One row: a row either frame does not deliver is skipped. However many
// pixels a non-zero count says, the width is what is mapped.
template <class RowHost>
void MapOneRow(RowHost& host, int32_t column, int32_t row, int32_t width, RowMapper mapRow, const PixelTables& tables)
{
    int32_t sourceCount = width;
    const uint8_t* source = host.BuildLine(RowAccess::kRead, column, row, &sourceCount);
    if (sourceCount == 0)
        return;
    int32_t destinationCount = width;
    uint8_t* destination = host.BuildLine(RowAccess::kWrite, column, row, &destinationCount);
    if (destinationCount == 0 || width <= 0)
        return;
    mapRow(source, destination, width, tables);
}

// Walks the rows of `area`: for each, the progress report, then the source
// row, then (when the source came) the destination row, then `mapRow` over
// the area's width when both came and the width is positive. Returns 0 at
// once when the host asks to stop (the row is then asked of neither frame),
// 1 after the last row, and 1 without any call when top > bottom.
template <class RowHost>
int32_t WalkRows(const RowArea& area, RowMapper mapRow, const PixelTables& tables, RowHost& host)
{
    if (area.top > area.bottom)
        return 1;
    const int32_t width = InclusiveSpan(area.left, area.right);
    const int32_t rows = InclusiveSpan(area.top, area.bottom);
    // The row never passes bottom, so it never overflows.
    for (int32_t row = area.top;; ++row) {
        if (host.ReportProgress(InclusiveSpan(area.top, row) - 1, rows))
            return 0;
        MapOneRow(host, area.left, row, width, mapRow, tables);
        if (row == area.bottom)
            return 1;
    }
}
