// What every effect panel shares: the handling of the messages a panel does
// not treat itself, and operations on its controls by id. Nothing here knows
// about gamma.
#pragma once

#include <windows.h>

#include <cstdint>

// The dialog procedure's answer for a message the panel leaves to this
// module: no background erase, the help cursor over the description button,
// owner-draw messages accepted, trackbar scrolls turned into WM_COMMAND.
INT_PTR CommonDlgMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Over the control IDC_DESCRIPTION: shows the help cursor and answers the
// dialog manager with 1, so that nothing replaces it. 0 elsewhere, and when
// the cursor cannot be loaded, so that the default handling follows.
int32_t SetDescriptionCursor(HWND dialog, HWND window);

// Sends (not posts) the trackbar's parent WM_COMMAND: the trackbar's id in
// the low word, 1 while the thumb is dragged (TB_THUMBTRACK) and 2 for any
// other scroll code in the high word, the trackbar as lParam.
void TrackbarScrollToCommand(HWND trackbar, uint16_t code);

// Line size and tic frequency from the trackbar's own text (tokens 3, 4
// and 5), then the range and the position the caller gives. 0 when the panel
// has no such control.
int32_t SetupTrackbar(HWND dialog, int id, int32_t position, int32_t minimum, int32_t maximum);
// 0 when the panel has no such control.
int32_t SetTrackbarPos(HWND dialog, int id, int32_t position);
// The position, or 0 when the panel has no such control.
int32_t GetTrackbarPos(HWND dialog, int id);

// 0 when there is no such control; 1 when it already was in the asked state
// (then nothing is done); otherwise EnableWindow's result.
int32_t EnableDlgControl(HWND dialog, int id, int32_t enable);

// The effect's description in a task-modal box: caption string buttonId + 1,
// text string buttonId + 2. Returns once the user has closed the box, with
// the keyboard focus back where it was. Always 1.
int32_t ShowEffectDescription(HWND dialog, int buttonId);
