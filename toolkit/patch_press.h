// Pressing a patch with the mouse or the space bar. One press is tracked at
// a time across every patch of the module.
#pragma once

#include <windows.h>

#include <cstdint>

// 1 while a patch holds the mouse capture for a press.
extern uint32_t patchTracking;
// 1 while that press counts as inside its control: the pointer is over its
// client area, or the press came from the space bar and the pointer has not
// moved since.
extern uint32_t patchInside;

// Starts tracking a press on `window` unless one is tracked already (a held
// space bar repeats its key-down messages).
void PatchPress(HWND window);
// Follows the pointer at client coordinates (x, y) while a press is tracked.
void PatchTrack(HWND window, int x, int y);
// Ends the tracked press; notifies the parent of a click when it ended inside.
void PatchRelease(HWND window);
// Ends the tracked press without a notification (the window is going away).
void PatchCancelPress();
// True when `window` shows the pressed look: a press is tracked, it is inside,
// and `window` has the focus the press gave it.
bool PatchShowsPressed(HWND window);

// Invalidates the whole client area without erasing and paints it now, so
// that the look of a press is on screen at once.
void PatchRepaint(HWND window);

// Sends WM_COMMAND with `code` to the parent, as a push button does.
void PatchNotifyParent(HWND window, WORD code);
