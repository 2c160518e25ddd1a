// The row walk of an effect call: every row of the host's rectangle, top to
// bottom, each reported before it is asked for, and reached only through the
// host's frames. No Windows header: the host's side comes in as a RowHost,
// which the module binds to its record and CFrame::BuildLine and tests bind
// to frames of their own.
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

// What the walk asks of the host. Plain function pointers rather than a
// class with virtual members, so the module links no C++ runtime support
// for them.
struct RowHost {
    void* context;
    // Before row `done` (0 for the first) of `total`: non-zero asks the walk
    // to stop at once.
    int32_t (*reportProgress)(void* context, int32_t done, int32_t total);
    // The frame's bytes of `row` from `column` on. `*count` holds the wanted
    // number of pixels and comes back 0 when the span is not available; the
    // pointer is then not used.
    uint8_t* (*buildLine)(void* context, RowAccess access, int32_t column, int32_t row, int32_t* count);
};

// The number of columns or rows from `first` to `last` inclusive, in 32-bit
// arithmetic that wraps: zero or negative when last < first.
int32_t InclusiveSpan(int32_t first, int32_t last);

// Walks the rows of `area`: for each, the progress report, then the source
// row, then (when the source came) the destination row, then `mapRow` over
// the area's width when both came and the width is positive. Returns 0 at
// once when the host asks to stop (the row is then asked of neither frame),
// 1 after the last row, and 1 without any call when top > bottom.
int32_t WalkRows(const RowArea& area, RowMapper mapRow, const PixelTables& tables, const RowHost& host);
