/*
 * Fills a rectangle by packing one colour into 16 device rows and copying that band down until the
 * bottom is reached. PatchRenderColor brackets the work with BeginRender and EndRender, and the
 * RenderJob carries buffers, packer and position between them. The display context's lock is held
 * for the whole job, since the row and band buffers are shared. useCount changes under that lock
 * and tells a nested job that the row buffer is taken.
 */
#include "toolkit/patch_renderer.h"

#include <climits>
#include <cstring>

#include "host_interface/fx_memory.h"
#include "toolkit/render_bands.h"

DisplayContext* toolkitDisplayContext = nullptr;

namespace {

// Rows the patch path packs once and then copies down the rectangle.
const int32_t kPatchBandRows = 16;

// Coordinates handed to the host wrap around instead of overflowing.
int32_t AddWrapping(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// An inclusive span can be as wide as 2^32 columns, which does not fit the job's 32-bit width.
int32_t ClampToInt32(int64_t n)
{
    return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
}

// With no display context the patch still shows its colour, as the solid
// brush path would paint it.
void FillSolid(HDC deviceContext, const RECT* inclusive, COLORREF colour)
{
    // FillRect leaves out the right and bottom edges, so an inclusive right of 9 becomes 10. An
    // edge at LONG_MAX stays put, because adding one would overflow.
    RECT rect = *inclusive;
    if (rect.right < LONG_MAX)
        ++rect.right;
    if (rect.bottom < LONG_MAX)
        ++rect.bottom;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(deviceContext, &rect, brush);
    DeleteObject(brush);
}

bool IsExactlyOne(double factor)
{
    // Compares bit patterns, so a factor that differs from 1.0 in its last bit still counts as a
    // correction.
    const double one = 1.0;
    return std::memcmp(&factor, &one, sizeof factor) == 0;
}

bool CorrectionApplies(const DisplayContext& context)
{
    if (context.noCorrection)
        return false;
    if (context.kind2NoCorrection && context.activePaletteKind == 2)
        return false;
    // Three factors of exactly one make the table pass unnecessary, so it is skipped.
    const double* factors = context.correctionFactors;
    return !(IsExactlyOne(factors[0]) && IsExactlyOne(factors[1]) && IsExactlyOne(factors[2]));
}

uint16_t ColorUseFor(int32_t bitCount, const DisplayContext& context)
{
    // DIB_PAL_COLORS makes the colour table a list of indexes into the selected palette instead of
    // RGB values.
    switch (bitCount) {
    case 4: return DIB_PAL_COLORS;
    case 8: return context.rgbColors8 ? DIB_RGB_COLORS : DIB_PAL_COLORS;
    default: return DIB_RGB_COLORS;
    }
}

RowPacker RgbPackerFor(int32_t paletteKind, const DisplayContext& context)
{
    switch (paletteKind) {
    case 1: return context.rgbPackerKind1;
    case 0: return context.rgbPackerKind0;
    default: return context.rgbPackerOther;
    }
}

// The record's shared row buffer, unless a job already uses it: a nested job
// (same thread, re-entrant lock) takes one of its own.
bool TakeRowBuffer(RenderJob* job)
{
    // Must run under renderLock and before the job raises useCount; a count of 0 then means that
    // no outer job is using the shared buffer.
    DisplayContext* context = job->displayContext;
    if (context->useCount == 0) {
        job->rowBuffer = context->sharedRowBuffer;
        return true;
    }
    job->rowBuffer = static_cast<uint8_t*>(FxAlloc(kRenderRowBufferSize));
    job->ownRowBuffer = job->rowBuffer != nullptr;
    return job->ownRowBuffer != 0;
}

void ReleaseRowBuffer(RenderJob* job)
{
    // A shared buffer belongs to the display context and is only let go of, never freed here.
    if (job->ownRowBuffer)
        FxFree(job->rowBuffer);
    job->ownRowBuffer = 0;
    job->rowBuffer = nullptr;
}

// Chooses the palette and packer for three-byte rows and selects the palette.
void SetUpRgbPath(RenderJob* job, bool correct)
{
    DisplayContext* context = job->displayContext;
    HPALETTE palette = context->activePalette;
    int32_t kind = context->activePaletteKind;
    // The kind moves together with the palette because it picks the packer. With neither palette
    // present a packer is still chosen, but nothing is selected.
    if (!palette) {
        palette = context->colorPalette;
        kind = context->colorPaletteKind;
    }
    job->packer = RgbPackerFor(kind, *context);
    job->corrector = correct ? CorrectRow24 : nullptr;
    if (!palette)
        return;
    if (job->bitmapInfo.header.biBitCount == 8) {
        if (palette == context->grayPalette)
            context->activePaletteFlag = context->grayPaletteFlag;
        else if (palette == context->colorPalette)
            context->activePaletteFlag = context->colorPaletteFlag;
    }
    // Stays selected after the job: the host's device context keeps it.
    SelectDevicePalette(job->deviceContext, palette);
}

// Packs band rows 0 .. bandRows - 1 downwards in memory from the end of the
// band, so that read upwards they form a bottom-up bitmap with row 0 on top.
void PackBand(RenderJob* job)
{
    for (int32_t k = 0; k < job->bandRows; ++k) {
        uint8_t* destination = job->bandBuffer + RenderBandRowOffset(job->stride, k);
        // The colour row and work row are the same for every band row; only packY moves on, so the
        // packer sees each row's own y coordinate.
        job->packer(job->colorRow, job->width, job->errorRow, destination, job->packX, job->packY, job);
        job->packY = AddWrapping(job->packY, 1);
    }
}

// Copies the packed band down the rectangle; every copy, a short last one
// too, starts with band row 0 at its top.
void CopyBandDown(RenderJob* job, int32_t bottom)
{
    BITMAPINFOHEADER& header = job->bitmapInfo.header;
    header.biWidth = job->width;
    // Counted in 64 bits so that extreme edges cannot overflow; a bottom above the top copies
    // nothing. For 40 rows from top 0 and a band of 16, the copies are 16, 16 and 8 rows high at
    // tops 0, 16 and 32.
    for (int64_t remaining = int64_t{bottom} - job->top + 1; remaining > 0;) {
        const int32_t n = remaining < job->bandRows ? static_cast<int32_t>(remaining) : job->bandRows;
        job->bandHeight = n;
        header.biHeight = n;
        // A positive biHeight means bottom-up, so the bits must start at the lowest row shown. A
        // last copy of 8 rows starts at band row 7 and ends with row 0 on top.
        const uint8_t* bits = job->bandBuffer + RenderBandRowOffset(job->stride, n - 1);
        SetDIBitsToDevice(job->deviceContext, job->left, job->top, job->width, n, 0, 0, 0, n, bits,
                          reinterpret_cast<const BITMAPINFO*>(&job->bitmapInfo), job->colorUse);
        remaining -= n;
        // The top moves only when another copy follows; after a last row at INT32_MAX the addition
        // would overflow.
        if (remaining > 0)
            job->top += n;
    }
}

} // namespace

void PatchRenderColor(HDC deviceContext, DisplayContext* displayContext, const RECT* rect, int32_t xOffset,
                      int32_t yOffset, COLORREF colour)
{
    if (!rect)
        return;
    if (!displayContext) {
        FillSolid(deviceContext, rect, colour);
        return;
    }
    FRMTYPEINFO typeInfo;
    FrameSetTypeInfo(&typeInfo, FRMDATATYPE_RGB24, nullptr);
    RenderJob job;
    if (!BeginRender(&job, deviceContext, displayContext, rect, typeInfo, kPatchBandRows, xOffset, yOffset, true))
        return;
    // BeginRender caps the band at 16 rows, so fewer means the width left no room for a full band.
    // On a 24-bit device 1284 pixels give a stride of 3852 and 16 rows; 1285 pixels give 3856 and
    // only 15, and nothing is painted.
    if (job.bandRows >= kPatchBandRows && job.packer) {
        job.bandRows = kPatchBandRows;
        FillRow24(job.colorRow, job.width, colour);
        // Corrected once, before any packing.
        if (job.corrector) {
            const auto& tables = displayContext->correctionTables;
            job.corrector(tables[0], tables[1], tables[2], job.colorRow, job.width);
        }
        PackBand(&job);
        CopyBandDown(&job, rect->bottom);
    }
    // Also needed when nothing was painted, because BeginRender succeeded and the lock is held.
    EndRender(&job);
}

RenderJob* BeginRender(RenderJob* job, HDC deviceContext, DisplayContext* displayContext, const RECT* rect,
                       FRMTYPEINFO typeInfo, int32_t bandRowLimit, int32_t xOffset, int32_t yOffset, bool correct)
{
    *job = RenderJob{};
    job->displayContext = displayContext;
    job->deviceContext = deviceContext;
    // The job works on its own copy, so the width and height that CopyBandDown writes do not reach
    // the display context.
    job->bitmapInfo = displayContext->deviceBitmap;
    job->left = rect->left;
    job->top = rect->top;
    const int64_t width = RenderSpanWidth(rect->left, rect->right);
    job->width = ClampToInt32(width);

    // Entered before TakeRowBuffer reads useCount. The same thread may enter again, which is how
    // nested jobs arise.
    EnterCriticalSection(&displayContext->renderLock);
    if (!TakeRowBuffer(job)) {
        LeaveCriticalSection(&displayContext->renderLock);
        return nullptr;
    }
    ++displayContext->useCount;

    correct = correct && CorrectionApplies(*displayContext);
    const int32_t bitCount = job->bitmapInfo.header.biBitCount;
    job->colorUse = ColorUseFor(bitCount, *displayContext);

    // Only three-byte rows have packers here; any other type paints nothing.
    RenderBandPlan plan = {};
    if (typeInfo.dataType == FRMDATATYPE_RGB24) {
        SetUpRgbPath(job, correct);
        // Takes the unclamped width, so an oversized span is rejected by the plan instead of
        // passing as a smaller one.
        plan = PlanRenderBands(bitCount, width, bandRowLimit);
    }
    job->stride = plan.stride;
    job->rowBytes = plan.rowBytes;
    job->bandRows = plan.bandRows;
    job->bandBuffer = displayContext->sharedBandBuffer;
    // The colour row lies behind the space of bandRows three-byte rows: 100 pixels and 16 rows put
    // it at offset 4800.
    job->colorRow = job->rowBuffer + plan.colorRowOffset;

    // A width that cannot be painted packs nothing, so it needs no work row.
    if (displayContext->errorRows && plan.bandRows > 0) {
        if (!AllocRows(&job->errorRow, 1, plan.workRowSize, 1)) {
            // Undoes the steps so far, with the lock left last because the row buffer and useCount
            // are guarded by it.
            job->errorRow = nullptr;
            ReleaseRowBuffer(job);
            --displayContext->useCount;
            LeaveCriticalSection(&displayContext->renderLock);
            return nullptr;
        }
        ZeroBytes(job->errorRow, plan.workRowSize);
    }
    job->packX = AddWrapping(xOffset, job->left);
    job->packY = AddWrapping(yOffset, job->top);
    return job;
}

void EndRender(RenderJob* job)
{
    DisplayContext* context = job->displayContext;
    if (job->errorRow)
        FxFree(job->errorRow);
    job->errorRow = nullptr;
    ReleaseRowBuffer(job);
    // Lowered before the lock is left, so the next outermost job finds 0 and gets the shared
    // buffer.
    --context->useCount;
    LeaveCriticalSection(&context->renderLock);
}

int32_t AllocRows(void** rows, int32_t count, int32_t width, int32_t bytesPerItem)
{
    if (count < 1)
        count = 1;
    // Multiplied in 64 bits; a negative width or item size shows up as a negative product and is
    // refused.
    const int64_t itemBytes = int64_t{width} * bytesPerItem;
    if (itemBytes < 0)
        return 0;
    // Rounding up keeps every row's offset in the block a multiple of 16: a work row for 100
    // pixels needs 1212 bytes and gets 1216.
    const int64_t rowSize = (itemBytes + 15) & ~int64_t{15};
    const int64_t total = rowSize * count;
    // The total must fit the 32-bit size passed to FxAlloc, or the cast below would cut it short.
    if (total > UINT32_MAX - 16)
        return 0;
    uint8_t* block = static_cast<uint8_t*>(FxAlloc(static_cast<uint32_t>(total)));
    if (!block)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        rows[i] = block + i * rowSize;
    return 1;
}

void ZeroBytes(void* p, int32_t n)
{
    // A negative count would turn into a huge size_t in the memset.
    if (n < 1)
        return;
    std::memset(p, 0, static_cast<size_t>(n));
}

void FillRow24(uint8_t* row, int32_t count, COLORREF colour)
{
    const uint8_t blue = GetBValue(colour), green = GetGValue(colour), red = GetRValue(colour);
    for (int32_t i = 0; i < count; ++i, row += 3) {
        row[0] = blue;
        row[1] = green;
        row[2] = red;
    }
}

HPALETTE SelectDevicePalette(HDC deviceContext, HPALETTE palette)
{
    return SelectPalette(deviceContext, palette, FALSE);
}

void CorrectRow24(const uint8_t* redTable, const uint8_t* greenTable, const uint8_t* blueTable, uint8_t* row,
                  int32_t count)
{
    for (int32_t i = 0; i < count; ++i, row += 3) {
        // Pixels are stored blue, green, red, so the red table applies to byte 2.
        row[2] = redTable[row[2]];
        row[1] = greenTable[row[1]];
        row[0] = blueTable[row[0]];
    }
}
