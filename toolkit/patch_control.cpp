#include "toolkit/patch_control.h"

#include "toolkit/patch_paint.h"
#include "toolkit/patch_press.h"

namespace {

const char kPatchClassName[] = "patch";
// The COLORREF used while the window text is empty.
const int kPatchExtraBytes = 4;

bool HasStyle(HWND window, DWORD bits)
{
    return (static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & bits) != 0;
}

// Only a tab stop shows the focus, so only a tab stop repaints for it.
void Patch_FocusChanged(HWND window)
{
    if (HasStyle(window, WS_TABSTOP))
        PatchRepaint(window);
}

void Patch_Enable(HWND window, WPARAM wParam, LPARAM lParam)
{
    DefWindowProcA(window, WM_ENABLE, wParam, lParam);
    PatchRepaint(window);
}

LRESULT Patch_SetText(HWND window, WPARAM wParam, LPARAM lParam)
{
    const LRESULT stored = DefWindowProcA(window, WM_SETTEXT, wParam, lParam);
    PatchRepaint(window);
    return stored;
}

void Patch_Paint(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (dc)
        PatchPaint(window, dc, PatchShowsPressed(window));
    EndPaint(window, &paint);
}

// The control draws no text: the font only asks for a repaint.
void Patch_SetFont(HWND window, bool redraw)
{
    if (redraw)
        InvalidateRect(window, nullptr, TRUE);
}

void Patch_KeyDown(HWND window, WPARAM key)
{
    if (key == VK_SPACE && !HasStyle(window, WS_DISABLED | PATCH_FLAT))
        PatchPress(window);
}

void Patch_KeyUp(HWND window, WPARAM key)
{
    if (key == VK_SPACE)
        PatchRelease(window);
}

} // namespace

uint16_t RegisterPatchClass(HINSTANCE instance, uint32_t classStyle)
{
    WNDCLASSA windowClass = {};
    windowClass.style = classStyle | CS_DBLCLKS;
    windowClass.lpfnWndProc = PatchWndProc;
    windowClass.cbWndExtra = kPatchExtraBytes;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kPatchClassName;
    return RegisterClassA(&windowClass);
}

void UnregisterPatchClass(HINSTANCE instance)
{
    // Fails while a patch window of the instance still exists; nothing to do then.
    UnregisterClassA(kPatchClassName, instance);
}

LRESULT CALLBACK PatchWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY: PatchCancelPress(); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: Patch_FocusChanged(window); return 0;
    case WM_ENABLE: Patch_Enable(window, wParam, lParam); return 0;
    case WM_SETTEXT: return Patch_SetText(window, wParam, lParam);
    case WM_PAINT: Patch_Paint(window); return 0;
    case WM_ERASEBKGND: return 1;  // never erased: the bevel's corners keep what lies beneath
    case WM_SETFONT: Patch_SetFont(window, lParam != 0); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN: Patch_KeyDown(window, wParam); return 0;
    case WM_KEYUP: Patch_KeyUp(window, wParam); return 0;
    case WM_MOUSEMOVE:
        PatchTrack(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    case WM_LBUTTONDOWN: PatchPress(window); return 0;
    case WM_LBUTTONUP: PatchRelease(window); return 0;
    case WM_LBUTTONDBLCLK: PatchNotifyParent(window, kPatchDoubleClicked); return 0;
    case WM_PALETTECHANGED: InvalidateRect(window, nullptr, FALSE); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}
