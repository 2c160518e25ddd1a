#include "host/fxhost/progress_report.h"

#include <windows.h>

#include <cstdlib>

#include "host/fxhost/console.h"
#include "host/fxhost/progress_bar.h"

namespace {

// The progress function carries no context, so the one progress line of the
// process is kept here. The stop flag is set on the console's control thread
// and read on the effect's.
volatile LONG stopRequested = 0;
bool drawing = false;
int lastPercent = -1;
int endPercent = 100;
std::string label;

// The end-to-end tests press Ctrl+C at a known row through this: with
// FXHOST_CTRL_C_AT_REPORT=N the N-th progress report (1-based) of the process
// acts as if the keys had been pressed just before it.
long reportsUntilCtrlC = 0;
long reportsSeen = 0;

BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;  // closing the console or logging off ends the process as usual
    InterlockedExchange(&stopRequested, 1);
    return TRUE;
}

bool StderrIsConsole()
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0 ||
           GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_CHAR;
}

void Draw(int percent)
{
    if (!drawing || percent == lastPercent)
        return;
    lastPercent = percent;
    PrintError("\r" + ProgressBarText(percent, label));
}

} // namespace

void InstallStopHandler()
{
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    if (const char* at = std::getenv("FXHOST_CTRL_C_AT_REPORT"))
        reportsUntilCtrlC = std::strtol(at, nullptr, 10);
}

bool StopRequested() { return InterlockedCompareExchange(&stopRequested, 0, 0) != 0; }

void BeginProgress(const std::string& name, int startPercent, int finalPercent)
{
    label = name;
    lastPercent = -1;
    endPercent = finalPercent;
    drawing = StderrIsConsole();
    Draw(startPercent);
}

void EndProgress(bool complete)
{
    if (complete)
        Draw(endPercent);
    if (drawing)
        PrintError("\n");
    drawing = false;
}

int32_t __cdecl HostProgress(int32_t done, int32_t total, int32_t /*mode*/)
{
    if (reportsUntilCtrlC > 0 && ++reportsSeen == reportsUntilCtrlC)
        OnConsoleControl(CTRL_C_EVENT);
    if (StopRequested())
        return 1;
    Draw(ProgressPercent(done, total));
    return 0;
}
