// Creating the panel inside the host's window: template 101 with the
// host's (or the double-byte systems') font, created with DlgProc.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host_interface/host_records.h"

// 1 when a new panel was created (then parmsDialog holds its window), 0
// otherwise; while a panel is open, 0 and nothing else is done.
int32_t CreateParmsDialog(FxParmsRecord* record);

// A copy of dialog template `id` in fixed global memory (GlobalFree it) with
// the font rewritten: the given face (its first 31 bytes) and size, or on a
// double-byte system the Gothic face at 9 points. Null when the resource is
// missing, empty or malformed, or there is no memory.
HGLOBAL LoadDialogTemplate(uint16_t id, const char* face, uint16_t pointSize);
