// The host's progress function: it draws the progress bar on stderr and
// tells the effect to stop once the user pressed Ctrl+C.
#pragma once

#include <cstdint>
#include <string>

// Installs the Ctrl+C (and Ctrl+Break) handler: from then on the keys ask
// the running effect to stop instead of ending the process.
void InstallStopHandler();
bool StopRequested();

// A run of the effect on the item called `label` starts; its reports fill
// the bar from `startPercent` to `endPercent` (a part of a batch's bar). The
// bar is drawn only on a console.
void BeginProgress(const std::string& label, int startPercent, int endPercent);
// The run ended: a complete run draws its part of the bar full, and the
// line is closed.
void EndProgress(bool complete);

// The FxProgressProc handed to the effect: non-zero asks it to stop.
int32_t __cdecl HostProgress(int32_t done, int32_t total, int32_t mode);
