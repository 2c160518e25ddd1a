// "fxdialog": the system dialog class under the module's own name, instance
// and light grey background. The module creates no window of it; hosts may.
#include "host_interface/fxdialog_class.h"

namespace {

const char kFxDialogClass[] = "fxdialog";
// The predefined dialog box class has no name, only this atom.
const ATOM kSystemDialogClassAtom = 0x8002;

} // namespace

int32_t RegisterFxDialogClass(HINSTANCE instance)
{
    WNDCLASSA dialogClass;
    // A system without a dialog class to copy leaves nothing to register,
    // which is not this module's failure.
    if (!GetClassInfoA(nullptr, MAKEINTATOM(kSystemDialogClassAtom), &dialogClass))
        return 1;
    dialogClass.lpszClassName = kFxDialogClass;
    dialogClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    dialogClass.hInstance = instance;
    return RegisterClassA(&dialogClass) != 0;
}

int32_t UnregisterFxDialogClass(HINSTANCE instance)
{
    return UnregisterClassA(kFxDialogClass, instance) != 0;
}
