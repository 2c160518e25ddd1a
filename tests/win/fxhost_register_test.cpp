// fxhost register: the module's self-registration and its read-back.
#include "tests/win/fxhost_support.h"

#include "tests/win/support/module_under_test.h"

// Runs fxhost register and checks its status and its printed text: once with the default module,
// whose registry values must be read back, and once with a DLL that has no registration function,
// which must fail with nothing on stdout.
TEST(HostRegister, PrintsTheValuesTheModuleWrote)
{
    // Whatever an earlier run left is removed, so only this run's values can show.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Orvandel\\Vellumark\\10.0\\fx\\3.0");
    const HostRun run = RunHost({"register"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    const std::string module = ProgramFolder() + "GAMMA.zfx";
    // Compared as a whole, so the order of keys and values, the indents and the CRLF line ends all
    // count.
    const std::string expected =
        "HKEY_LOCAL_MACHINE\\Software\\Orvandel\\Vellumark\\10.0\\fx\\3.0\\Effects\\Color Adjust\r\n"
        "    Color Adjust>Gamma Correction = " + module + "\r\n"
        "HKEY_LOCAL_MACHINE\\Software\\Orvandel\\Vellumark\\10.0\\fx\\3.0\\Effect\\19\r\n"
        "    Catagory = Color Adjust\r\n"
        "    Name = Gamma Correction\r\n"
        "    Path = " + module + "\r\n";
    EXPECT_EQ(expected, run.out);
}

TEST(HostRegister, RefusesAModuleWithoutARegistrationEntryPoint)
{
    const HostRun run = RunHost({"register", "--effect", ProgramFolder() + "QTRFRM40.dll"});
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("QTRFRM40.dll does not export DllRegisterServer")) << run.err;
    EXPECT_EQ("", run.out);
}
