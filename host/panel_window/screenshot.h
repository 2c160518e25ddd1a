// A window's client area as it is on the screen, as an RGB image.
#pragma once

#include <windows.h>

#include "host/driver/image.h"

// The window must be visible and inside the screen: what it and its
// children drew is read back from the screen.
bool CaptureClientArea(HWND window, Image* image);
