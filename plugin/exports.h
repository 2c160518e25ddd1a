// The module's entry points, exported by undecorated name (plugin/gamma.def).
// The FX functions use cdecl; DlgProc and DllRegisterServer the Win32
// conventions of a dialog procedure and a registration entry point.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host_interface/host_records.h"

extern "C" {
int32_t __cdecl FXQuery(int32_t query, FxEffectRecord* record, FxQueryRecord* answer);
int32_t __cdecl FXBeginEffect(FxEffectRecord* record, const char* text);
int32_t __cdecl FXApplyEffect(FxEffectRecord* record);
int32_t __cdecl FXEndEffect(FxEffectRecord* record);
int32_t __cdecl FXBeginParms(FxParmsRecord* record, const char* text);
char* __cdecl FXGetParms(FxParmsRecord* record);
int32_t __cdecl FXEndParms(FxParmsRecord* record);

// S_OK when every entry was written, SELFREG_E_CLASS otherwise.
HRESULT STDAPICALLTYPE DllRegisterServer();
}
