// The patch renderer's band arithmetic on arbitrary spans, bit counts and
// band limits. Every plan is laid into buffers of exactly the display
// context's sizes, so AddressSanitizer sees a band row or a colour row that
// would run past them.
#include "tests/fuzz/fuzz_support.h"
#include "toolkit/render_bands.h"

namespace {

uint8_t* const rowBuffer = static_cast<uint8_t*>(std::malloc(kRenderRowBufferSize));
uint8_t* const bandBuffer = static_cast<uint8_t*>(std::malloc(kRenderBandBytes));

int64_t DeviceRowBytes(int32_t bitCount, int64_t width)
{
    return bitCount == 4 ? (width + 1) / 2 : bitCount == 8 ? width : 3 * width;
}

void CheckPlan(int32_t bitCount, int64_t width, int32_t bandRowLimit)
{
    const RenderBandPlan plan = PlanRenderBands(bitCount, width, bandRowLimit);
    if (plan.bandRows == 0) {
        FUZZ_CHECK(plan.stride == 0 && plan.rowBytes == 0 && plan.colorRowOffset == 0 && plan.workRowSize == 0);
        return;
    }
    FUZZ_CHECK(plan.bandRows > 0);
    FUZZ_CHECK(bitCount == 4 || bitCount == 8 || bitCount == 24);
    FUZZ_CHECK(width >= 1);
    FUZZ_CHECK(plan.stride % 4 == 0 && plan.stride >= DeviceRowBytes(bitCount, width) && plan.stride < DeviceRowBytes(bitCount, width) + 4);
    FUZZ_CHECK(plan.rowBytes == 3 * width);
    FUZZ_CHECK(bandRowLimit <= 0 || plan.bandRows <= bandRowLimit);
    FUZZ_CHECK(int64_t{plan.bandRows + 1} * plan.stride <= kRenderBandBytes);
    FUZZ_CHECK(plan.stride + int64_t{plan.bandRows} * plan.rowBytes <= kRenderBandBytes);
    FUZZ_CHECK(plan.colorRowOffset == int64_t{plan.rowBytes} * plan.bandRows);
    FUZZ_CHECK(plan.workRowSize == 12 * (width + 1));

    // The colour row behind the band rows, then every band row, and the
    // block a band of n rows is copied from, all inside their buffers.
    std::memset(rowBuffer + plan.colorRowOffset, 0x5A, plan.rowBytes);
    for (int32_t k = 0; k < plan.bandRows; ++k) {
        const int32_t offset = RenderBandRowOffset(plan.stride, k);
        FUZZ_CHECK(offset >= 0 && offset + plan.stride <= kRenderBandBytes);
        std::memset(bandBuffer + offset, k, plan.stride);
    }
    const int32_t n = plan.bandRows < 16 ? plan.bandRows : 16;
    const int32_t bottom = RenderBandRowOffset(plan.stride, n - 1);
    FUZZ_CHECK(bottom >= 0 && bottom + int64_t{n} * plan.stride == kRenderBandBytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputReader in(data, size);
    const uint8_t choice = in.byte();
    const int32_t bitCounts[] = {4, 8, 24};
    const int32_t bitCount = (choice & 3) < 3 ? bitCounts[choice & 3] : in.i32();
    const int32_t left = in.i32(), right = in.i32(), bandRowLimit = in.i32();

    const int64_t width = RenderSpanWidth(left, right);
    const int64_t expected = int64_t{right} - left + 1;
    FUZZ_CHECK(width == (expected == 0 ? 1 : expected));
    CheckPlan(bitCount, width, bandRowLimit);
    // Widths near the limits, whatever span gave them.
    const int64_t near = static_cast<int16_t>(in.u32() & 0xFFFF);
    CheckPlan(bitCount, 1285 + near, bandRowLimit);
    CheckPlan(bitCount, static_cast<int64_t>(in.u32()) << (choice >> 5), bandRowLimit);
    return 0;
}
