// The "patch" window class: a push-button-like colour patch.
#pragma once

#include <windows.h>

#include <cstdint>

// Registers "patch" for `instance` with classStyle | CS_DBLCLKS; the class
// atom, or 0 when the system refused (for instance while it is registered).
uint16_t RegisterPatchClass(HINSTANCE instance, uint32_t classStyle);
// Unregisters "patch" for `instance`; a refusal is not reported.
void UnregisterPatchClass(HINSTANCE instance);
