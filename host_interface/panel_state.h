// The parameter panel's module-wide state: one panel at a time, on the
// host's user-interface thread. Defined in host_interface/module_state.cpp.
#pragma once

#include <windows.h>

#include "host_interface/host_records.h"

// The record of the panel: set by FXBeginParms, read by the panel on every
// message to reach the parameter block and the colour model.
extern FxParmsRecord* currentParmsRecord;
// The open panel's window, or null: set by CreateParmsDialog, destroyed and
// cleared by FXEndParms.
extern HWND parmsDialog;
// Set by the first CreateParmsDialog that gets past its check for an open
// panel, never cleared; while set, FXEndParms unregisters "fxdialog".
extern bool fxdialogFlag;
