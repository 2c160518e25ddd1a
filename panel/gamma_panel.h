// The gamma panel: one slider with a label and a gamma read-out per channel
// of the image's colour model, the lock box and the description button. It
// keeps no copy of the parameters: every change goes straight into the block
// of the panel's record (host_interface/panel_state.h).
#pragma once

#include <windows.h>

#include <cstdint>

// The panel's dialog procedure, exported undecorated.
extern "C" INT_PTR CALLBACK DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Sliders and read-outs from the block, the lock box, the layout by colour
// model. 0: the dialog manager sets no focus.
INT_PTR InitGammaDialog(HWND dialog);
void GammaDialogCommand(HWND dialog, uint16_t id, HWND control, uint16_t code);
// For each channel k whose flag is non-zero: its level, slider and read-out
// become `level`.
void SetGammaSliders(HWND dialog, int32_t set0, int32_t set1, int32_t set2, int32_t set3, int32_t level);
// The control's text becomes the host frame library's text of `value`.
void SetNumberText(HWND dialog, int id, double value);
