// own_desktop.exe NAME PROGRAM [ARGS...]: runs PROGRAM on a desktop of its
// own called NAME, waits for it and ends with its exit code.
//
// Under Wine a desktop draws on the display of the first program that made
// a window on it, and keeps that display for as long as the session lives.
// A session started by a run without a display (apply, query and register
// need none) has a default desktop that can show no window at all, so a
// program that needs one, run beside it, is put on a fresh desktop, which
// takes that program's display.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "host/driver/host_variables.h"

namespace {

// The quoting CommandLineToArgvW undoes: backslashes are literal unless they
// precede a quote, so those are doubled, and the quote is escaped.
void AppendQuoted(std::wstring* line, const wchar_t* arg)
{
    const std::wstring text(arg);
    if (!text.empty() && text.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line->append(text);
        return;
    }
    line->push_back(L'"');
    size_t backslashes = 0;
    for (const wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line->append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line->push_back(c);
    }
    line->append(2 * backslashes, L'\\');
    line->push_back(L'"');
}

// The console's stop (Ctrl+C, or a signal ./fx turns into one) is taken
// here and passed on to the program through an event it watches: the
// program is not ended halfway, and ends with its own status.
HANDLE stopEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    SetEvent(stopEvent);
    return TRUE;
}

// An event named for this process, its name in the program's environment.
bool PassStopsOn()
{
    wchar_t name[64];
    wsprintfW(name, L"fxhost-stop-%lu", GetCurrentProcessId());
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, name);
    return stopEvent && SetEnvironmentVariableW(kStopEventVariable.wideName, name) &&
           SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

int Fail(const char* what)
{
    const DWORD error = GetLastError();
    char text[160];
    wsprintfA(text, "own_desktop: %s failed (error %lu)\n", what, error);
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, lstrlenA(text), &written, nullptr);
    return 1;
}

} // namespace

int main()
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv || count < 3) {
        SetLastError(ERROR_BAD_ARGUMENTS);
        return Fail("usage: own_desktop NAME PROGRAM [ARGS...];");
    }
    std::wstring line;
    for (int i = 2; i < count; ++i) {
        if (i > 2)
            line.push_back(L' ');
        AppendQuoted(&line, argv[i]);
    }

    HDESK desktop = CreateDesktopW(argv[1], nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (!desktop)
        return Fail("CreateDesktop");
    if (!PassStopsOn())
        return Fail("setting up the stop event");

    // The program goes with this process: if the launcher is ended (a signal
    // to the Wine process), closing the job ends the program too.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.lpDesktop = argv[1];
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process))
        return Fail("CreateProcess");
    if (job)
        AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    if (job)
        CloseHandle(job);
    CloseDesktop(desktop);
    CloseHandle(stopEvent);
    LocalFree(argv);
    return static_cast<int>(status);
}
