// The module's instance handle and its string resources.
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
