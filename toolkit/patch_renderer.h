// The patch renderer: paints a rectangle in one colour through the host's
// display context, by the display's own row packer, in bands of 16 rows.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host_interface/display_context.h"
#include "host_interface/frame_library.h"

// The toolkit's display context for patches that paint through the
// renderer. Nothing in this module gives it a record: it is null from load
// to unload, and such patches are painted with a solid brush.
extern DisplayContext* toolkitDisplayContext;

// Paints the inclusive rectangle `rect` (right and bottom are the last column
// and row) in `colour`. The packer sees the rectangle's top-left corner moved
// by (xOffset, yOffset). Without a display context the rectangle is filled
// with a solid brush of the colour. Nothing is reported: a job that cannot
// be opened, or a rectangle too wide for the buffers, paints nothing.
void PatchRenderColor(HDC deviceContext, DisplayContext* displayContext, const RECT* rect, int32_t xOffset,
                      int32_t yOffset, COLORREF colour);

// Opens `job` on the display context and returns it with renderLock held, or
// returns null with the lock released, useCount as it was and nothing left
// allocated. `bandRowLimit` caps bandRows when positive; `correct` asks for
// the record's colour correction.
RenderJob* BeginRender(RenderJob* job, HDC deviceContext, DisplayContext* displayContext, const RECT* rect,
                       FRMTYPEINFO typeInfo, int32_t bandRowLimit, int32_t xOffset, int32_t yOffset, bool correct);
// Closes a job BeginRender opened: frees what it allocated, releases the lock.
void EndRender(RenderJob* job);

// One FxAlloc block for `count` rows (at least 1) of width * bytesPerItem
// bytes each, rounded up to a multiple of 16; rows[i] addresses row i and the
// block is freed through rows[0]. 1, or 0 when the memory is not available.
int32_t AllocRows(void** rows, int32_t count, int32_t width, int32_t bytesPerItem);
void ZeroBytes(void* p, int32_t n);
// Writes `count` three-byte pixels of `colour`: blue, green, red.
void FillRow24(uint8_t* row, int32_t count, COLORREF colour);
// Selects `palette` without forcing it into the background and without
// realizing it; returns the palette that was selected.
HPALETTE SelectDevicePalette(HDC deviceContext, HPALETTE palette);
// Maps each of `count` three-byte pixels through the three tables in place.
void CorrectRow24(const uint8_t* redTable, const uint8_t* greenTable, const uint8_t* blueTable, uint8_t* row,
                  int32_t count);
