// Host side of the frame library substitute: what a host (the reference host,
// the tests, the benchmark) uses to make and inspect frames. The effect
// module never calls these; it sees only host_interface/frame_library.h.
#pragma once

#include "host_interface/frame_library.h"

extern "C" {

// Called on every CFrame::BuildLine of a frame before the span is checked.
// Returning 0 refuses the row: BuildLine then gives a count of 0.
typedef int(__cdecl* FrameLineHook)(void* context, const CFrame* frame, int column, int row,
                                    unsigned int access, int count);

// A zero-filled frame of width x height pixels for colour model 0 or 1 (one
// byte per pixel), 3 (blue, green, red) or 4 (cyan, magenta, yellow, black).
// Null for any other model, a size below 1 or when memory is short.
FRM_API CFrame* __cdecl FrameCreate(int width, int height, unsigned int colorModel);
FRM_API void __cdecl FrameDestroy(CFrame* frame);

FRM_API int __cdecl FrameWidth(const CFrame* frame);
FRM_API int __cdecl FrameHeight(const CFrame* frame);
FRM_API int __cdecl FrameBytesPerPixel(const CFrame* frame);

// The frame's own bytes of one row (width x bytes per pixel of them), or null
// for a row outside the frame. Rows are contiguous: row y + 1 follows row y.
FRM_API unsigned char* __cdecl FrameRow(CFrame* frame, int row);

FRM_API void __cdecl FrameSetLineHook(CFrame* frame, FrameLineHook hook, void* context);

}
