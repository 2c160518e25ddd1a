#include "host/driver/parms_text.h"

#include <windows.h>

namespace {

// The texts are movable global blocks that the module locked and addresses
// by their locked pointer; the receiver unlocks and frees them.
void FreeModuleBlock(void* block)
{
    HGLOBAL handle = GlobalHandle(block);
    if (!handle)
        return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}

} // namespace

bool TakeParmsText(const EffectModule& module, FxParmsRecord* record, std::string* text)
{
    char* block = module.getParms(record);
    if (!block)
        return false;
    // Read no further than the block the module allocated, terminated or not.
    HGLOBAL handle = GlobalHandle(block);
    const SIZE_T size = handle ? GlobalSize(handle) : 0;
    size_t length = 0;
    while (length < size && block[length] != '\0')
        ++length;
    text->assign(block, length);
    FreeModuleBlock(block);
    return handle != nullptr;
}
