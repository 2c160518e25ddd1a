// The patch control's style bit and notification codes: what a parent
// window and every part of the control agree on.
#pragma once

#include <windows.h>

// Control-specific style bit: an empty text paints with a solid brush, the
// frame is plain black, and the space bar does not press the control.
const DWORD PATCH_FLAT = 0x0001;

// Notification codes in the high word of WM_COMMAND's wParam.
const WORD kPatchClicked = 0;
const WORD kPatchDoubleClicked = 1;
