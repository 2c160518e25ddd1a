// The "patch" window class: a push-button-like colour patch.
//
// The colour comes from the window text: a mode letter and three numbers,
// "r255,0,0" (a lower-case letter paints with a solid brush, any other first
// character through the patch renderer; "H"/"h" read hue, saturation and
// lightness). With an empty text it comes from the COLORREF at window long 0,
// which the control never writes. A click notifies the parent with
// WM_COMMAND code kPatchClicked, a double click with kPatchDoubleClicked.
#pragma once

#include <windows.h>

#include <cstdint>

#include "toolkit/patch_codes.h"

// Registers "patch" for `instance` with classStyle | CS_DBLCLKS; the class
// atom, or 0 when the system refused (for instance while it is registered).
uint16_t RegisterPatchClass(HINSTANCE instance, uint32_t classStyle);
// Unregisters "patch" for `instance`; a refusal is not reported.
void UnregisterPatchClass(HINSTANCE instance);

LRESULT CALLBACK PatchWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
