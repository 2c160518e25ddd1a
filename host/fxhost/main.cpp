// fxhost: the reference host of effect modules.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <vector>

#include "host/fxhost/commands.h"
#include "host/fxhost/console.h"

namespace {

std::vector<std::string> Arguments()
{
    std::vector<std::string> args;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; argv && i < count; ++i)
        args.push_back(Narrow(argv[i]));
    LocalFree(argv);
    return args;
}

// Messages are UTF-8 (file names may hold any character); the console's
// own code page is given back at the end, as the console is the user's.
class Utf8Console {
public:
    Utf8Console() : codePage_(GetConsoleOutputCP()) { SetConsoleOutputCP(CP_UTF8); }
    ~Utf8Console()
    {
        if (codePage_ != 0)
            SetConsoleOutputCP(codePage_);
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    const UINT codePage_;
};

int Run(const CommandLine& line)
{
    switch (line.command) {
    case Command::Apply: return RunApply(line);
    case Command::Panel: return RunPanel(line);
    case Command::Register: return RunRegister(line);
    case Command::Query: return RunQuery(line);
    default:
        PrintOut(HelpText(line.helpTopic));
        return kExitSuccess;
    }
}

} // namespace

int main()
{
    const Utf8Console console;
    const std::vector<std::string> args = Arguments();
    if (args.empty()) {
        PrintError(UsageText());
        return kExitUsage;
    }
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(args, &line, &error)) {
        ReportError(error);
        PrintError(UsageText());
        return kExitUsage;
    }
    // The imaging component and the module's dialogs live on this one
    // apartment thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int status = Run(line);
    if (SUCCEEDED(com))
        CoUninitialize();
    return status;
}
