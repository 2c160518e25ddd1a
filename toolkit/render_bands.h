// Band arithmetic of the patch renderer: how one colour row and a band of
// device rows fit the display context's row and band buffers. No Windows
// header, so it is tested and fuzzed natively.
#pragma once

#include <cstdint>

// A render job's row buffer: the display context's shared one or a job's own.
const int32_t kRenderRowBufferSize = 65536;
// Bands are built backwards from this offset of the band buffer.
const int32_t kRenderBandBytes = 65500;

struct RenderBandPlan {
    int32_t stride;          // bytes of one band row, a multiple of 4
    int32_t rowBytes;        // 3 * width: one row of three-byte pixels
    int32_t bandRows;        // rows per band; 0 when the width cannot be painted
    int32_t colorRowOffset;  // where the colour row starts in the row buffer
    int32_t workRowSize;     // a packer's work row: 4 bytes per channel of width + 1 pixels
};

// Width of an inclusive span of columns; an empty span (right = left - 1)
// counts as one column. Negative for right below left - 1.
int64_t RenderSpanWidth(int32_t left, int32_t right);

// Plans the rows of `width` pixels on a device bitmap of `bitCount` bits per
// pixel (4, 8 or 24). The band rows come out as the buffers allow, then no
// more than `bandRowLimit` when that is positive. bandRows is 0 (and nothing
// else is filled in) for another bit count, a width below 1, or a width whose
// colour row would not fit the row buffer behind bandRows rows. Otherwise
// (bandRows + 1) * stride and stride + bandRows * rowBytes stay within
// kRenderBandBytes whenever bandRows is at least 1.
RenderBandPlan PlanRenderBands(int32_t bitCount, int64_t width, int32_t bandRowLimit);

// Offset in the band buffer of band row k, for 0 <= k < bandRows of a plan
// with this stride. The rows run downwards in memory from kRenderBandBytes,
// so the n rows read upwards from RenderBandRowOffset(stride, n - 1) form a
// bottom-up bitmap whose top row is band row 0.
int32_t RenderBandRowOffset(int32_t stride, int32_t k);
