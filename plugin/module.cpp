// The module's entry function and its string loader.
//
// The runtime start-up calls DllMain after the static initialisers
// (module_statics.cpp) at load, and before the exit-time routines at unload,
// so "fxdialog" is gone before the drawing objects are deleted.
#include "plugin/module.h"

HINSTANCE moduleInstance = nullptr;

int32_t LoadResString(uint32_t id, char* buffer, int32_t size)
{
    // A buffer with no room holds not even the terminator.
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    return LoadStringA(moduleInstance, id, buffer, size);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    // A class that cannot be registered (or is already gone at detach)
    // must not keep the module from loading or unloading.
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        moduleInstance = instance;
        RegisterFxDialogClass(moduleInstance);
        break;
    case DLL_PROCESS_DETACH:
        UnregisterFxDialogClass(moduleInstance);
        break;
    default: // thread attach and detach: the module keeps no per-thread state
        break;
    }
    return TRUE;
}
