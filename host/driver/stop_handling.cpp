#include "host/driver/stop_handling.h"

#include <windows.h>

#include <cstdlib>

#include "host/driver/host_variables.h"

namespace {

// Set on the console's control thread, read on every worker thread.
volatile LONG stopRequested = 0;

// The end-to-end tests press Ctrl+C at a known row through this: with
// FXHOST_CTRL_C_AT_REPORT=N the N-th progress report (1-based) of the process
// acts as if the keys had been pressed just before it.
long reportsUntilCtrlC = 0;
volatile LONG reportsSeen = 0;

struct EffectTarget {
    FileProgress* file = nullptr;
    int64_t rowBase = 0;
};
thread_local EffectTarget effectTarget;

BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;  // closing the console or logging off ends the process as usual
    InterlockedExchange(&stopRequested, 1);
    return TRUE;
}

// ./fx turns the signals that stop a run into Ctrl+C, which ends a process
// at once, as a success, while it has no handler of its own: Wine's default
// one does. So it sends none before the handler is in place, and learns that
// from the file named by FXHOST_STOP_READY_FILE, made here.
void TellStopHandlerReady()
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(kStopReadyFileVariable.wideName, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

// A program that runs the host as its child (own_desktop.exe, which gives
// the panel a desktop of its own) takes the console's stop itself and
// passes it on by setting the event named in FXHOST_STOP_EVENT.
VOID CALLBACK OnStopEvent(PVOID, BOOLEAN) { InterlockedExchange(&stopRequested, 1); }

void WatchStopEvent()
{
    wchar_t name[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(kStopEventVariable.wideName, name, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
    HANDLE wait = nullptr;
    // Both stay for the life of the process.
    if (event && !RegisterWaitForSingleObject(&wait, event, OnStopEvent, nullptr, INFINITE, WT_EXECUTEONLYONCE))
        CloseHandle(event);
}

} // namespace

void InstallStopHandler()
{
    WatchStopEvent();
    if (SetConsoleCtrlHandler(OnConsoleControl, TRUE))
        TellStopHandlerReady();
    if (const char* at = std::getenv(kCtrlCAtReportVariable.name))
        reportsUntilCtrlC = std::strtol(at, nullptr, 10);
}

bool StopRequested() { return InterlockedCompareExchange(&stopRequested, 0, 0) != 0; }

void SetEffectProgressTarget(FileProgress* file, int64_t rowBase) { effectTarget = {file, rowBase}; }

int32_t __cdecl HostProgress(int32_t done, int32_t /*total*/, int32_t /*mode*/)
{
    if (reportsUntilCtrlC > 0 && InterlockedIncrement(&reportsSeen) == reportsUntilCtrlC)
        OnConsoleControl(CTRL_C_EVENT);
    if (StopRequested())
        return 1;
    if (effectTarget.file)
        effectTarget.file->corrected(effectTarget.rowBase + done);
    return 0;
}
