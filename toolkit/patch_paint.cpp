#include "toolkit/patch_paint.h"

#include "host_interface/frame_library.h"
#include "toolkit/patch_codes.h"
#include "toolkit/patch_gdi.h"
#include "toolkit/patch_renderer.h"

namespace {

// GetWindowTextA reads at most 259 characters into it.
const int kColorTextSize = 260;

struct PatchLook {
    PatchColor color;
    PatchPaintPath path;
};

// The colour text decides; an empty text falls back to window long 0.
PatchLook ReadPatchLook(HWND window, LONG style)
{
    char text[kColorTextSize] = "";
    GetWindowTextA(window, text, kColorTextSize);
    PatchTextColor read;
    if (!ReadPatchColorText(text, &read)) {
        const uint32_t colorRef = static_cast<uint32_t>(GetWindowLongA(window, 0));
        return {PatchColorFromColorRef(colorRef), (style & PATCH_FLAT) ? kPatchPaintSolid : kPatchPaintRenderer};
    }
    if (read.hsl) {
        // The record holds the numbers as read; the library overwrites it.
        const PatchColor& c = read.color;
        _rgb rgb = {c.bytes[0], c.bytes[1], c.bytes[2]};
        HSLtoRGB(c.bytes[2], c.bytes[1], c.bytes[0], &rgb);
        read.color.bytes[0] = rgb.blue;
        read.color.bytes[1] = rgb.green;
        read.color.bytes[2] = rgb.red;
    }
    return {read.color, read.path};
}

// The pressed look: a checkerboard of button face (1 bits) and button
// shadow (0 bits) in place of the colour.
void FillPressed(HDC dc, const RECT* rect)
{
    const COLORREF oldBack = SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    FillRect(dc, rect, PatchGdiSet.patternBrush);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
}

void Line(HDC dc, int fromX, int fromY, int toX, int toY)
{
    MoveToEx(dc, fromX, fromY, nullptr);
    LineTo(dc, toX, toY);
}

} // namespace

void PatchPaint(HWND window, HDC dc, bool pressed)
{
    RECT client;
    GetClientRect(window, &client);
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    const bool focused = GetFocus() == window;
    const PatchLook look = ReadPatchLook(window, style);

    RECT inner = client;
    InflateRect(&inner, -1, -1);
    if (pressed)
        FillPressed(dc, &inner);
    else
        PatchFill(dc, &inner, look.color, look.path);

    if (style & (WS_DISABLED | PATCH_FLAT))
        FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    else
        PatchDrawBevel(dc, &client, focused && (style & WS_TABSTOP), pressed);
}

void PatchFill(HDC dc, const RECT* rect, PatchColor color, PatchPaintPath path)
{
    const COLORREF colorRef = PatchColorToColorRef(color);
    if (path == kPatchPaintSolid) {
        HBRUSH brush = CreateSolidBrush(colorRef);
        FillRect(dc, rect, brush);
        DeleteObject(brush);
        return;
    }
    // The renderer takes the last column and row, not the ones after them.
    RECT inclusive = *rect;
    --inclusive.right;
    --inclusive.bottom;
    PatchRenderColor(dc, toolkitDisplayContext, &inclusive, 0, 0, colorRef);
}

void PatchDrawBevel(HDC dc, const RECT* client, bool focusRing, bool pressed)
{
    const int l = client->left, t = client->top;
    const int x1 = client->right - 1, y1 = client->bottom - 1;  // last column and row
    HGDIOBJ oldPen = SelectObject(dc, PatchGdiSet.framePen);

    // Outer frame; each line stops short of the corner the next one starts
    // beside, so the four corner pixels stay as they were.
    Line(dc, l + 1, t, x1, t);
    Line(dc, x1, t + 1, x1, y1);
    Line(dc, x1 - 1, y1, l, y1);
    Line(dc, l, y1 - 1, l, t);

    int wl = l + 1, wt = t + 1, wr = x1 - 1, wb = y1 - 1;
    if (focusRing) {
        MoveToEx(dc, wl, wt, nullptr);
        LineTo(dc, wr, wt);
        LineTo(dc, wr, wb);
        LineTo(dc, wl, wb);
        LineTo(dc, wl, wt);
        ++wl, ++wt, --wr, --wb;
    }

    SelectObject(dc, pressed ? PatchGdiSet.shadowPen : PatchGdiSet.highlightPen);
    MoveToEx(dc, wl, wb, nullptr);
    LineTo(dc, wl, wt);
    LineTo(dc, wr, wt);
    if (pressed) {
        LineTo(dc, wr, wt + 1);  // only the top-right pixel of the right edge
    } else {
        SelectObject(dc, PatchGdiSet.shadowPen);
        LineTo(dc, wr, wb);
        LineTo(dc, wl, wb);
    }
    SelectObject(dc, oldPen);
}
