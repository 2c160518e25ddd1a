#include "toolkit/render_bands.h"

namespace {

int64_t RoundUpTo4(int64_t n)
{
    return (n + 3) & ~int64_t{3};
}

// Bytes one row of `width` pixels needs on the device bitmap; 0 when the bit
// count has no row layout here.
int64_t DeviceRowBytes(int32_t bitCount, int64_t width)
{
    switch (bitCount) {
    case 4: return (width + 1) / 2;
    case 8: return width;
    case 24: return 3 * width;
    default: return 0;
    }
}

int64_t Smaller(int64_t a, int64_t b)
{
    return a < b ? a : b;
}

} // namespace

int64_t RenderSpanWidth(int32_t left, int32_t right)
{
    const int64_t width = int64_t{right} - left + 1;
    return width == 0 ? 1 : width;
}

RenderBandPlan PlanRenderBands(int32_t bitCount, int64_t width, int32_t bandRowLimit)
{
    RenderBandPlan plan = {};
    // Wider than this, not even the colour row fits the row buffer; the
    // bound also keeps every product below within 32 bits. Divided rather
    // than multiplied, so that no width overflows the test itself.
    if (width < 1 || width > kRenderRowBufferSize / 3)
        return plan;
    const int64_t stride = RoundUpTo4(DeviceRowBytes(bitCount, width));
    if (stride == 0)
        return plan;
    const int64_t rowBytes = 3 * width;
    const int64_t room = kRenderBandBytes - stride;
    int64_t bandRows = room < 0 ? 0 : Smaller(room / stride, room / rowBytes);
    if (bandRowLimit > 0 && bandRowLimit < bandRows)
        bandRows = bandRowLimit;
    const int64_t colorRowOffset = rowBytes * bandRows;
    // The colour row sits behind bandRows rows; on 4- and 8-bit devices the
    // band limits alone admit widths whose colour row would end past the
    // buffer.
    if (bandRows < 1 || colorRowOffset + rowBytes > kRenderRowBufferSize)
        return plan;
    plan.stride = static_cast<int32_t>(stride);
    plan.rowBytes = static_cast<int32_t>(rowBytes);
    plan.bandRows = static_cast<int32_t>(bandRows);
    plan.colorRowOffset = static_cast<int32_t>(colorRowOffset);
    plan.workRowSize = static_cast<int32_t>(12 * (width + 1));
    return plan;
}

int32_t RenderBandRowOffset(int32_t stride, int32_t k)
{
    return kRenderBandBytes - (k + 1) * stride;
}
