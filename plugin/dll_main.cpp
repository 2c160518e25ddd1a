// The module's entry function.
//
// The runtime start-up calls DllMain after the static initialisers
// (module_statics.cpp) at load, and before the exit-time routines at unload,
// so "fxdialog" is gone before the drawing objects are deleted.
#include "host_interface/fxdialog_class.h"
#include "host_interface/module_resources.h"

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
