/*
 * Recovers each block's handle from its locked pointer, so callers keep only that.
 */
#include "host_interface/fx_memory.h"

#include <windows.h>

void* FxAlloc(uint32_t size)
{
    // From 0xFFFFFFF0 up, the rounding below would wrap to 0.
    if (size > 0xFFFFFFFFu - 16u)
        return nullptr;
    const SIZE_T rounded = (size & ~static_cast<uint32_t>(15)) + 16;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, rounded);
    if (!handle)
        return nullptr;
    void* block = GlobalLock(handle);
    if (!block) {
        GlobalFree(handle);
        return nullptr;
    }
    return block;
}

void FxFree(void* block)
{
    if (!block)
        return;
    HGLOBAL handle = GlobalHandle(block);
    if (!handle)
        return;
    // Releases the lock held since FxAlloc.
    GlobalUnlock(handle);
    GlobalFree(handle);
}
