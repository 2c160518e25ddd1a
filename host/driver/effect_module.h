// An effect module, loaded as a host loads it, and its entry points.
#pragma once

#include <windows.h>

#include <string>

#include "host_interface/host_records.h"

// The entry points as the host calls them: the FX functions with cdecl,
// DllRegisterServer with the Win32 convention of a registration entry point.
typedef int32_t(__cdecl* FXQueryProc)(int32_t query, FxEffectRecord* record, FxQueryRecord* answer);
typedef int32_t(__cdecl* FXBeginEffectProc)(FxEffectRecord* record, const char* text);
typedef int32_t(__cdecl* FXApplyEffectProc)(FxEffectRecord* record);
typedef int32_t(__cdecl* FXEndEffectProc)(FxEffectRecord* record);
typedef int32_t(__cdecl* FXBeginParmsProc)(FxParmsRecord* record, const char* text);
typedef char*(__cdecl* FXGetParmsProc)(FxParmsRecord* record);
typedef int32_t(__cdecl* FXEndParmsProc)(FxParmsRecord* record);
typedef HRESULT(STDAPICALLTYPE* DllRegisterServerProc)();

class EffectModule {
public:
    EffectModule() = default;
    ~EffectModule();
    EffectModule(const EffectModule&) = delete;
    EffectModule& operator=(const EffectModule&) = delete;

    // `path` as the user gave it (relative to the current folder); empty for
    // GAMMA.zfx beside the program. Entry points the module lacks stay null.
    bool load(const std::string& path, std::string* error);

    // The module's full file name, as the system loaded it.
    const std::string& fileName() const { return fileName_; }
    // Its file name without the folder: how the host names the effect.
    std::string displayName() const;

    // False, with a message naming the first missing one, unless the module
    // exports every entry point of the group.
    bool hasEffectEntryPoints(std::string* error) const;
    bool hasParmsEntryPoints(std::string* error) const;
    bool hasRegistration(std::string* error) const;

    HMODULE handle() const { return module_; }

    FXQueryProc query = nullptr;
    FXBeginEffectProc beginEffect = nullptr;
    FXApplyEffectProc applyEffect = nullptr;
    FXEndEffectProc endEffect = nullptr;
    FXBeginParmsProc beginParms = nullptr;
    FXGetParmsProc getParms = nullptr;
    FXEndParmsProc endParms = nullptr;
    DllRegisterServerProc registerServer = nullptr;

private:
    bool missing(const char* name, const char* what, std::string* error) const;

    HMODULE module_ = nullptr;
    std::string fileName_;
};

// The folder of fxhost.exe, with a trailing backslash.
std::wstring ProgramFolder();
