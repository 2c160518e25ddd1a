/*
 * Carries one press from PatchPress through PatchTrack to PatchRelease or PatchCancelPress in two
 * module-wide flags. The mouse capture taken at the start keeps moves and the release coming while
 * the pointer is outside the window. Tracking repaints only when the pointer crosses the client
 * edge, not on every move.
 */
#include "toolkit/patch_press.h"

#include "toolkit/patch_codes.h"

uint32_t patchTracking = 0;
uint32_t patchInside = 0;

void PatchPress(HWND window)
{
    if (patchTracking)
        return;
    SetCapture(window);
    patchTracking = 1;
    if (GetFocus() != window)
        SetFocus(window);
    patchInside = 1;
    PatchRepaint(window);
}

void PatchTrack(HWND window, int x, int y)
{
    if (!patchTracking)
        return;
    RECT client;
    GetClientRect(window, &client);
    const POINT point = {x, y};
    const uint32_t inside = PtInRect(&client, point) ? 1 : 0;
    if (inside == patchInside)
        return;
    patchInside = inside;
    PatchRepaint(window);
}

void PatchRelease(HWND window)
{
    if (!patchTracking)
        return;
    ReleaseCapture();
    // Cleared before the repaint so that PatchShowsPressed already answers false, while
    // patchInside keeps its value for the click test below.
    patchTracking = 0;
    // The raised look is on screen before the parent hears of the click.
    PatchRepaint(window);
    if (patchInside)
        PatchNotifyParent(window, kPatchClicked);
}

void PatchCancelPress()
{
    if (!patchTracking)
        return;
    ReleaseCapture();
    patchTracking = 0;
}

bool PatchShowsPressed(HWND window)
{
    return patchTracking && patchInside && GetFocus() == window;
}

void PatchRepaint(HWND window)
{
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

void PatchNotifyParent(HWND window, WORD code)
{
    const WORD id = LOWORD(GetDlgCtrlID(window));
    SendMessageA(GetParent(window), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(window));
}
