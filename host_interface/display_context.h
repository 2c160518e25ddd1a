// The host's display context: the record a patch renderer paints through.
//
// The host lays the record out, fills it and owns it; the offsets are those
// of the 32-bit layout. The renderer reads the named fields and writes only
// useCount and activePaletteFlag; the bytes between them (palettes, packers
// and surfaces for other pixel types) are the host's.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

struct DisplayContext;
struct RenderJob;

// Turns `width` three-byte pixels (blue, green, red) of `source` into one
// band row of at most the job's stride bytes at `destination`, in the format
// of the record's device bitmap. `workRow` is null unless the record asks for
// one. (x, y) is where the row lands. The result is ignored.
typedef int32_t(__cdecl* RowPacker)(const uint8_t* source, int32_t width, void* workRow, uint8_t* destination,
                                    int32_t x, int32_t y, RenderJob* job);

// Maps `count` three-byte pixels of `row` through the red, green and blue
// tables in place.
typedef void (*RowCorrector)(const uint8_t* redTable, const uint8_t* greenTable, const uint8_t* blueTable,
                             uint8_t* row, int32_t count);

// A bitmap description with room for a full 256-entry colour table.
struct DeviceBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

struct DisplayContext {
    DeviceBitmapInfo deviceBitmap;  // every band's description; 4, 8 or 24 bits per pixel
    HPALETTE activePalette;         // first choice of palette, may be null
    uint32_t activePaletteFlag;     // goes with the palette in use on 8-bit devices
    int32_t activePaletteKind;      // read even when activePalette is null
    uint8_t host0[1032];
    HPALETTE grayPalette;  // only compared with the chosen palette
    uint32_t grayPaletteFlag;
    uint8_t host1[1036];
    HPALETTE colorPalette;  // used when activePalette is null
    uint32_t colorPaletteFlag;
    int32_t colorPaletteKind;
    uint8_t host2[1056];
    RowPacker rgbPackerKind1;  // three-byte rows, palette kind 1
    uint8_t host3[28];
    RowPacker rgbPackerKind0;  // three-byte rows, palette kind 0
    RowPacker rgbPackerOther;  // three-byte rows, every other palette kind
    uint8_t host4[16];
    uint32_t errorRows;  // non-zero: every job gets a zero-filled work row
    uint8_t host5[4];
    uint8_t* sharedRowBuffer;   // 65536 bytes, shared by the record's jobs
    uint8_t* sharedBandBuffer;  // bands use its first 65500 bytes
    uint8_t host6[4];
    double correctionFactors[3];  // all exactly 1.0: no correction
    uint8_t correctionTables[3][256];  // red, green, blue
    int32_t useCount;            // jobs open on the record; changed only under renderLock
    uint32_t kind2NoCorrection;  // non-zero: no correction while activePaletteKind is 2
    uint8_t host7[8];
    CRITICAL_SECTION renderLock;  // held by a job from BeginRender to EndRender
    uint32_t rgbColors8;          // 8-bit devices: 0 palette indices, else RGB colour table
    uint32_t noCorrection;        // non-zero: no correction
};

static_assert(sizeof(void*) == 4, "the display context binds the 32-bit layout");
static_assert(sizeof(DeviceBitmapInfo) == 1064, "DisplayContext.deviceBitmap");
static_assert(offsetof(DisplayContext, deviceBitmap) == 0, "DisplayContext.deviceBitmap");
static_assert(offsetof(DisplayContext, activePalette) == 1064, "DisplayContext.activePalette");
static_assert(offsetof(DisplayContext, activePaletteFlag) == 1068, "DisplayContext.activePaletteFlag");
static_assert(offsetof(DisplayContext, activePaletteKind) == 1072, "DisplayContext.activePaletteKind");
static_assert(offsetof(DisplayContext, grayPalette) == 2108, "DisplayContext.grayPalette");
static_assert(offsetof(DisplayContext, grayPaletteFlag) == 2112, "DisplayContext.grayPaletteFlag");
static_assert(offsetof(DisplayContext, colorPalette) == 3152, "DisplayContext.colorPalette");
static_assert(offsetof(DisplayContext, colorPaletteFlag) == 3156, "DisplayContext.colorPaletteFlag");
static_assert(offsetof(DisplayContext, colorPaletteKind) == 3160, "DisplayContext.colorPaletteKind");
static_assert(offsetof(DisplayContext, rgbPackerKind1) == 4220, "DisplayContext.rgbPackerKind1");
static_assert(offsetof(DisplayContext, rgbPackerKind0) == 4252, "DisplayContext.rgbPackerKind0");
static_assert(offsetof(DisplayContext, rgbPackerOther) == 4256, "DisplayContext.rgbPackerOther");
static_assert(offsetof(DisplayContext, errorRows) == 4276, "DisplayContext.errorRows");
static_assert(offsetof(DisplayContext, sharedRowBuffer) == 4284, "DisplayContext.sharedRowBuffer");
static_assert(offsetof(DisplayContext, sharedBandBuffer) == 4288, "DisplayContext.sharedBandBuffer");
static_assert(offsetof(DisplayContext, correctionFactors) == 4296, "DisplayContext.correctionFactors");
static_assert(offsetof(DisplayContext, correctionTables) == 4320, "DisplayContext.correctionTables");
static_assert(offsetof(DisplayContext, useCount) == 5088, "DisplayContext.useCount");
static_assert(offsetof(DisplayContext, kind2NoCorrection) == 5092, "DisplayContext.kind2NoCorrection");
static_assert(sizeof(CRITICAL_SECTION) == 24, "DisplayContext.renderLock");
static_assert(offsetof(DisplayContext, renderLock) == 5104, "DisplayContext.renderLock");
static_assert(offsetof(DisplayContext, rgbColors8) == 5128, "DisplayContext.rgbColors8");
static_assert(offsetof(DisplayContext, noCorrection) == 5132, "DisplayContext.noCorrection");

// One PatchRenderColor call's state, opened by BeginRender and closed by
// EndRender. A packer receives it; the fields keep this order.
struct RenderJob {
    DisplayContext* displayContext;
    DeviceBitmapInfo bitmapInfo;  // copy of deviceBitmap; width and height rewritten per band
    HDC deviceContext;
    int32_t left;
    int32_t top;  // top row of the next band
    int32_t width;
    int32_t bandHeight;  // rows of the band being copied
    int32_t rowBytes;    // 3 * width
    int32_t stride;      // bytes of one band row, a multiple of 4
    int32_t packX;
    int32_t packY;  // grows by one per packed row
    int32_t bandRows;
    uint16_t colorUse;      // DIB_RGB_COLORS or DIB_PAL_COLORS
    int32_t ownRowBuffer;   // non-zero: rowBuffer belongs to the job
    uint8_t* rowBuffer;     // the record's sharedRowBuffer, or the job's own
    uint8_t* colorRow;      // the colour row inside rowBuffer
    uint8_t* bandBuffer;    // the record's sharedBandBuffer
    RowPacker packer;
    RowCorrector corrector;  // null: no correction
    void* errorRow;          // the packer's work row, or null
};
