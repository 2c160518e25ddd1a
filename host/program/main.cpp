// fxhost: the reference host of effect modules.
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "host/driver/host_variables.h"
#include "host/driver/system_text.h"
#include "host/program/commands.h"
#include "host/program/test_faults.h"
#include "host/run/failure_text.h"

namespace {

// For Unix programs (./fx) the standard streams write "\n" as it is rather
// than as Windows' CR LF.
void TakeUnixLineEnds()
{
    if (GetEnvironmentVariableW(kUnixLinesVariable.wideName, nullptr, 0) == 0)
        return;
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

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
    case Command::Version: return RunVersion(line);
    default:
        PrintOut(HelpText(line.helpTopic, ProgramName()));
        return kExitSuccess;
    }
}

int RunCommandLine()
{
    const std::vector<std::string> args = Arguments();
    if (args.empty()) {
        PrintError(UsageText(ProgramName()));
        return kExitUsage;
    }
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(args, &line, &error)) {
        // One line: what is wrong, and where to read more.
        const Command topic = line.command == Command::Help ? Command::None : line.command;
        ReportError(error + "; try " + ProgramName() + (topic == Command::None ? " --help" : " help " + args[0]));
        return kExitUsage;
    }
    RaiseTestFault();
    return Run(line);
}

// Even the report may fail for want of memory: then a fixed text is left.
void ReportFailure(std::exception_ptr failure)
{
    try {
        ReportError(FailureText(failure));
    } catch (...) {
        std::fputs("fxhost: not enough memory\n", stderr);  // the name may need memory too
    }
}

// An exception that reaches no handler (in another thread, or through a
// function that may not throw) is reported as a failure too, never left to
// end the process with the status of a user's stop.
[[noreturn]] void OnTerminate()
{
    ReportFailure(std::current_exception());
    std::fflush(stderr);
    std::_Exit(kExitFailure);
}

// abort() (a library's last resort) would end the process with 3, the
// status of a user's stop: it is a failure, and said so.
void OnAbort(int)
{
    std::fputs("fxhost: an internal failure ended the run\n", stderr);
    std::fflush(stderr);
    std::_Exit(kExitFailure);
}

} // namespace

int main()
{
    std::set_terminate(OnTerminate);
    std::signal(SIGABRT, OnAbort);
    const Utf8Console console;
    TakeUnixLineEnds();
    try {
        return RunCommandLine();
    } catch (...) {
        ReportFailure(std::current_exception());
        return kExitFailure;
    }
}
