/*
 * Loads an effect module from a path, or the default one beside the program, and looks up its
 * entry points by name. Loading succeeds even when exports are absent: their pointers stay null,
 * and the has... checks are what a caller asks before using a group of them. The library stays
 * loaded until the object is destroyed, so the pointers must not outlive it.
 */
#include "host/driver/effect_module.h"

#include "host/driver/system_text.h"
#include "host/imageio/file_names.h"

namespace {

const wchar_t kDefaultEffect[] = L"GAMMA.zfx";

template <typename Proc> void Resolve(HMODULE module, const char* name, Proc* proc)
{
    *proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::wstring FullPath(const std::wstring& path)
{
    // Asked with no buffer, the call returns a length that counts the terminator; the second call
    // returns one that does not. For a path of 8 characters n is 9 and `written` is 8. A `written`
    // of n or more means the result no longer fitted, and the path is then returned as it was
    // given.
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return path;
    std::wstring full(n, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
    full.resize(written < n ? written : 0);
    return full.empty() ? path : full;
}

std::string LoadFailure(const std::wstring& file, const std::string& shown, DWORD error)
{
    // Asked before the error code is looked at, because the code would not tell the user that the
    // path names a folder.
    if (IsFolder(file))
        return "cannot load the effect module " + shown + ": it is a folder";
    switch (error) {
    case ERROR_MOD_NOT_FOUND:
        return "cannot load the effect module " + shown +
               ": it, or a DLL it needs (such as QTRFRM40.dll), was not found";
    case ERROR_BAD_EXE_FORMAT:
        return "cannot load " + shown + ": it is not a 32-bit Windows module";
    default: return "cannot load the effect module " + shown + ": " + SystemErrorText(error);
    }
}

} // namespace

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A return of MAX_PATH means the name was cut off, so it counts as no name at all rather than
    // yielding a wrong folder.
    std::wstring folder(path, n < MAX_PATH ? n : 0);
    // The separator is kept: "C:\tools\fxhost.exe" has its last one at index 8, so 9 characters
    // remain. With no separator, npos + 1 wraps to 0 and the result is empty.
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

EffectModule::~EffectModule()
{
    if (module_)
        FreeLibrary(module_);
}

bool EffectModule::load(const std::string& path, std::string* error)
{
    // LOAD_WITH_ALTERED_SEARCH_PATH calls for an absolute path, so a typed one is completed first.
    const std::wstring file = path.empty() ? ProgramFolder() + kDefaultEffect : FullPath(Widen(path));
    // The module's own folder is searched first for the DLLs it imports.
    module_ = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // The error code is saved before the message is built, since the system calls made on the way
    // could replace it.
    if (!module_) {
        // A module named on the command line is named as it was typed.
        const DWORD code = GetLastError();
        *error = LoadFailure(file, path.empty() ? Narrow(file) : path, code);
        return false;
    }
    wchar_t loaded[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module_, loaded, MAX_PATH);
    fileName_ = Narrow(n > 0 && n < MAX_PATH ? std::wstring(loaded, n) : file);

    Resolve(module_, "FXQuery", &query);
    Resolve(module_, "FXBeginEffect", &beginEffect);
    Resolve(module_, "FXApplyEffect", &applyEffect);
    Resolve(module_, "FXEndEffect", &endEffect);
    Resolve(module_, "FXBeginParms", &beginParms);
    Resolve(module_, "FXGetParms", &getParms);
    Resolve(module_, "FXEndParms", &endParms);
    Resolve(module_, "DllRegisterServer", &registerServer);
    return true;
}

std::string EffectModule::displayName() const { return FileNamePart(fileName_); }

// The constant false lets the checks report a missing export and fail in one return statement.
bool EffectModule::missing(const char* name, const char* what, std::string* error) const
{
    *error = displayName() + " does not export " + name + ": it has no " + what;
    return false;
}

bool EffectModule::hasEffectEntryPoints(std::string* error) const
{
    if (!beginEffect)
        return missing("FXBeginEffect", "effect to apply", error);
    if (!applyEffect)
        return missing("FXApplyEffect", "effect to apply", error);
    if (!endEffect)
        return missing("FXEndEffect", "effect to apply", error);
    return true;
}

bool EffectModule::hasParmsEntryPoints(std::string* error) const
{
    if (!beginParms)
        return missing("FXBeginParms", "parameter panel", error);
    if (!getParms)
        return missing("FXGetParms", "parameter panel", error);
    if (!endParms)
        return missing("FXEndParms", "parameter panel", error);
    return true;
}

bool EffectModule::hasRegistration(std::string* error) const
{
    return registerServer ? true : missing("DllRegisterServer", "registration entry point", error);
}
