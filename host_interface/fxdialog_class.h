// The "fxdialog" window class, registered while the module is loaded.
#pragma once

#include <windows.h>

#include <cstdint>

// "fxdialog": the system dialog class with its own name, the stock light
// grey background and the given instance. 1 on success (or when the system
// has no dialog class to copy), 0 when registration failed.
int32_t RegisterFxDialogClass(HINSTANCE instance);
// Non-zero when the class was unregistered.
int32_t UnregisterFxDialogClass(HINSTANCE instance);
