// The host's progress function and stop requests: Ctrl+C asks every running
// effect, reader and writer to stop; the progress function tells the
// effect so and counts the rows it corrected for the bar.
#pragma once

#include <cstdint>

#include "host/driver/file_progress.h"

// Installs the Ctrl+C (and Ctrl+Break) handler: from then on the keys ask
// the run to stop instead of ending the process.
void InstallStopHandler();
bool StopRequested();

// The file whose effect runs on the calling thread: the progress function
// carries no context, so each effect thread names its file here. Reports
// are rows of the current page, counted from `rowBase` (the rows of the
// file's earlier pages). Null: reports count nowhere.
void SetEffectProgressTarget(FileProgress* file, int64_t rowBase);

// The FxProgressProc handed to the effect: non-zero asks it to stop.
int32_t __cdecl HostProgress(int32_t done, int32_t total, int32_t mode);
