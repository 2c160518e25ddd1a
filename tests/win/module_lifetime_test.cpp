// What loading and unloading GAMMA.zfx leaves behind in the process.
#include <gtest/gtest.h>

#include "tests/win/support/module_under_test.h"

namespace {

// 0x8002 is 32770, the atom behind the class name "#32770" that Windows gives its dialogs.
// MAKEINTATOM passes it where a name is expected.
const ATOM kSystemDialogClass = 0x8002;

WNDCLASSA SystemDialogClass()
{
    WNDCLASSA system = {};
    EXPECT_TRUE(GetClassInfoA(nullptr, MAKEINTATOM(kSystemDialogClass), &system));
    return system;
}

// The return value is the whole answer; found is there because GetClassInfoA needs somewhere to
// write.
bool FxDialogClassExists(HMODULE instance)
{
    WNDCLASSA found;
    return GetClassInfoA(instance, "fxdialog", &found) != 0;
}

DWORD WINAPI DoNothing(void*) { return 0; }

} // namespace

TEST(ModuleLifetime, LoadRegistersFxDialogAsTheSystemDialogClassWithALightGreyBackground)
{
    ModuleUnderTest module;
    ASSERT_NE(nullptr, module.handle());
    WNDCLASSA fx = {};
    ASSERT_TRUE(GetClassInfoA(module.handle(), "fxdialog", &fx)) << GetLastError();
    // The name, the instance and the background are where the two classes may differ, so the first
    // is left out below and the other two are checked on their own.
    WNDCLASSA system = SystemDialogClass();

    EXPECT_EQ(GetStockObject(LTGRAY_BRUSH), fx.hbrBackground);
    EXPECT_EQ(module.handle(), fx.hInstance);
    // Everything else is the system dialog class's own.
    EXPECT_EQ(system.lpfnWndProc, fx.lpfnWndProc);
    EXPECT_EQ(system.style, fx.style);
    EXPECT_EQ(system.cbClsExtra, fx.cbClsExtra);
    EXPECT_EQ(system.cbWndExtra, fx.cbWndExtra);
    EXPECT_EQ(system.hIcon, fx.hIcon);
    EXPECT_EQ(system.hCursor, fx.hCursor);
    EXPECT_EQ(system.lpszMenuName, fx.lpszMenuName);
}

TEST(ModuleLifetime, ThreadNotificationsLeaveTheClassInPlace)
{
    ModuleUnderTest module;
    // A thread starting and ending makes the loader notify loaded DLLs, unless they have turned
    // that off. Waiting for the thread puts both events before the check.
    HANDLE thread = CreateThread(nullptr, 0, DoNothing, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_TRUE(FxDialogClassExists(module.handle()));
}

TEST(ModuleLifetime, UnloadUnregistersFxDialogSoTheNextLoadRegistersItAfresh)
{
    ModuleUnderTest module;
    // Kept as a plain value so the class can still be looked up under the old handle once the
    // module is gone.
    HMODULE instance = module.handle();
    ASSERT_TRUE(FxDialogClassExists(instance));
    module.unload();
    EXPECT_FALSE(FxDialogClassExists(instance));

    // A second load may land at another address, so the class is looked up under the new handle.
    ModuleUnderTest again;
    EXPECT_TRUE(FxDialogClassExists(again.handle()));
}
