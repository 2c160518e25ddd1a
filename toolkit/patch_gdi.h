// The drawing objects every patch control shares, made once per module load.
#pragma once

#include <windows.h>

struct PatchGdiObjects {
    HBRUSH patternBrush;  // one-pixel checkerboard in the DC's text and background colours
    HPEN shadowPen;       // COLOR_BTNSHADOW at load
    HPEN highlightPen;    // COLOR_BTNHIGHLIGHT at load
    HPEN framePen;        // COLOR_WINDOWFRAME at load
};

// Built from the system colours of the moment the module was loaded; a later
// change of the system colours is not picked up.
extern PatchGdiObjects PatchGdiSet;

// Builds PatchGdiSet from the current system colours and registers the
// exit-time routine that deletes it after the module's detach handler.
void CreatePatchGdiSet();
