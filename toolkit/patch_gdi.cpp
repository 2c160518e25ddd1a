#include "toolkit/patch_gdi.h"

#include <cstdlib>

PatchGdiObjects PatchGdiSet;

namespace {

HBRUSH CreateCheckerboardBrush()
{
    // One 16-bit word per row, alternating, so neighbouring pixels differ
    // both across and down.
    WORD rows[16];
    for (int y = 0; y < 16; ++y)
        rows[y] = (y % 2 == 0) ? 0xAAAA : 0x5555;
    HBITMAP bitmap = CreateBitmap(16, 16, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(bitmap);
    // The brush keeps its own copy of the pattern.
    DeleteObject(bitmap);
    return brush;
}

HPEN CreateSystemColorPen(int index)
{
    return CreatePen(PS_SOLID, 1, GetSysColor(index));
}

// Runs at unload, after the detach handler: no window of the module can be
// painting any more.
void DeletePatchGdiSet()
{
    DeleteObject(PatchGdiSet.patternBrush);
    DeleteObject(PatchGdiSet.shadowPen);
    DeleteObject(PatchGdiSet.highlightPen);
    DeleteObject(PatchGdiSet.framePen);
    PatchGdiSet = PatchGdiObjects{};
}

} // namespace

void CreatePatchGdiSet()
{
    PatchGdiSet.patternBrush = CreateCheckerboardBrush();
    PatchGdiSet.shadowPen = CreateSystemColorPen(COLOR_BTNSHADOW);
    PatchGdiSet.highlightPen = CreateSystemColorPen(COLOR_BTNHIGHLIGHT);
    PatchGdiSet.framePen = CreateSystemColorPen(COLOR_WINDOWFRAME);
    std::atexit(DeletePatchGdiSet);
}
