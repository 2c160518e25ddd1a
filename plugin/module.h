// Module lifetime: the instance handle, the module's strings, and the
// "fxdialog" window class registered while the module is loaded.
#pragma once

#include <windows.h>

#include <cstdint>

// Set once at process attach; every resource is loaded from it and both of
// the module's window classes are registered for it.
extern HINSTANCE moduleInstance;

// Copies string `id` into `buffer` (at most size - 1 characters, always
// terminated); a missing string leaves the empty text. Returns the number of
// characters copied.
int32_t LoadResString(uint32_t id, char* buffer, int32_t size);

// "fxdialog": the system dialog class with its own name, the stock light
// grey background and the given instance. 1 on success (or when the system
// has no dialog class to copy), 0 when registration failed.
int32_t RegisterFxDialogClass(HINSTANCE instance);
// Non-zero when the class was unregistered.
int32_t UnregisterFxDialogClass(HINSTANCE instance);
