// The module-wide variables of the host boundary, all in one place. Every
// one is used only on the host's user-interface thread, so none has a lock.
#include "host_interface/module_resources.h"
#include "host_interface/panel_state.h"

HINSTANCE moduleInstance = nullptr;

FxParmsRecord* currentParmsRecord = nullptr;
HWND parmsDialog = nullptr;
bool fxdialogFlag = false;
