// Drawing a patch control. Everything draws into the HDC it is given, so a
// paint can also be made into a memory DC.
#pragma once

#include <windows.h>

#include "toolkit/patch_color_text.h"

// Paints the whole patch `window` into `dc`: fill, then frame or bevel, in
// the pressed look when `pressed`.
void PatchPaint(HWND window, HDC dc, bool pressed);

// Fills `rect` (right and bottom exclusive) with `color`, with a solid brush
// or through the patch renderer and the toolkit's display context.
void PatchFill(HDC dc, const RECT* rect, PatchColor color, PatchPaintPath path);
// Draws the 3D frame on the client rectangle `client`, leaving its four
// corner pixels untouched; the focus ring goes one pixel inside the outer
// frame and moves the bevel one pixel further in.
void PatchDrawBevel(HDC dc, const RECT* client, bool focusRing, bool pressed);
