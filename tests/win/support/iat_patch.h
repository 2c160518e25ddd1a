// Replaces one entry of a loaded module's import address table for as long
// as the patch lives, so a test can watch or fail the module's calls into a
// system DLL without any hook in the module itself.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class ImportPatch {
public:
    // Patches `module`'s import of `function` from `dll` (names compared
    // without case) to `replacement`. ok() tells whether the import exists.
    ImportPatch(HMODULE module, const char* dll, const char* function, const void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    bool ok() const { return slot_ != nullptr; }
    // The address the table held before: the function to forward to.
    void* original() const { return original_; }

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};

// The import address table slot of `function` from `dll` in `module`, or null.
void** FindImportSlot(HMODULE module, const char* dll, const char* function);

// Everything `module` imports by name from `dll`, in table order.
std::vector<std::string> ImportedNames(HMODULE module, const char* dll);

// Points `dll`'s export of `function` at `replacement` for as long as the
// patch lives. Modules whose imports the loader binds meanwhile (the module
// under test, loaded inside that time) call the replacement from then on,
// from their static initialisers to their exit-time routines.
class ExportPatch {
public:
    ExportPatch(HMODULE dll, const char* function, const void* replacement);
    ~ExportPatch();
    ExportPatch(const ExportPatch&) = delete;
    ExportPatch& operator=(const ExportPatch&) = delete;

    bool ok() const { return slot_ != nullptr; }

private:
    DWORD* slot_ = nullptr;
    DWORD original_ = 0;
};
