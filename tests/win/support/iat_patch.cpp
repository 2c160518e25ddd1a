/*
 * Finds import and export table entries by walking a loaded module's PE headers in memory, and
 * replaces them for a scope. ImportPatch overwrites an address in one importing module's table, so
 * that module's calls through the slot change at once; ExportPatch overwrites an offset in the
 * DLL's own table, so only lookups made afterwards see it. Both keep the slot only if the write
 * succeeded, so ok() and the restore in the destructor agree. The patched module has to stay
 * loaded until the patch is gone.
 */
#include "tests/win/support/iat_patch.h"

namespace {

// Offsets in a loaded image count from its base, and an HMODULE is that base address.
template <typename T> T* At(HMODULE module, DWORD rva)
{
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

bool WriteSlot(void** slot, void* value)
{
    // The table may lie in read-only memory, so it is made writable for the one store and then
    // gets its former protection back.
    DWORD oldProtect;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &oldProtect))
        return false;
    *slot = value;
    // VirtualProtect fails without a place for the previous protection, so oldProtect serves as
    // both input and output.
    VirtualProtect(slot, sizeof *slot, oldProtect, &oldProtect);
    FlushInstructionCache(GetCurrentProcess(), slot, sizeof *slot);
    return true;
}

// Calls visit(name, slot) for each import of `module` from `dll` by name,
// until it returns true.
template <typename Visit> void WalkImports(HMODULE module, const char* dll, Visit visit)
{
    if (!module)
        return;
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const IMAGE_NT_HEADERS* nt = At<const IMAGE_NT_HEADERS>(module, dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return;
    // An entry with Name 0 ends the descriptor array. The walk goes on after a matching DLL, which
    // may have more than one descriptor.
    for (const IMAGE_IMPORT_DESCRIPTOR* d = At<const IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress);
         d->Name != 0; ++d) {
        if (lstrcmpiA(At<const char>(module, d->Name), dll) != 0)
            continue;
        // The name table (OriginalFirstThunk) runs beside the address table.
        const DWORD namesRva = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
        const IMAGE_THUNK_DATA* names = At<const IMAGE_THUNK_DATA>(module, namesRva);
        IMAGE_THUNK_DATA* slots = At<IMAGE_THUNK_DATA>(module, d->FirstThunk);
        // Both tables advance together, so a name and its slot share an index. An import by
        // ordinal carries no name and is passed over along with its slot.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const IMAGE_IMPORT_BY_NAME* byName = At<const IMAGE_IMPORT_BY_NAME>(module, names->u1.AddressOfData);
            if (visit(reinterpret_cast<const char*>(byName->Name), reinterpret_cast<void**>(&slots->u1.Function)))
                return;
        }
    }
}

} // namespace

void** FindImportSlot(HMODULE module, const char* dll, const char* function)
{
    void** found = nullptr;
    WalkImports(module, dll, [&](const char* name, void** slot) {
        // Unlike the DLL's name, the function's name must match in case. Returning true ends the
        // walk at the first match.
        if (lstrcmpA(name, function) != 0)
            return false;
        found = slot;
        return true;
    });
    return found;
}

std::vector<std::string> ImportedNames(HMODULE module, const char* dll)
{
    std::vector<std::string> names;
    WalkImports(module, dll, [&](const char* name, void**) {
        names.push_back(name);
        return false;
    });
    return names;
}

ImportPatch::ImportPatch(HMODULE module, const char* dll, const char* function, const void* replacement)
{
    void** slot = FindImportSlot(module, dll, function);
    if (!slot)
        return;
    // Read before the write, which replaces the only copy in the table.
    void* original = *slot;
    if (WriteSlot(slot, const_cast<void*>(replacement))) {
        slot_ = slot;
        original_ = original;
    }
}

ImportPatch::~ImportPatch()
{
    if (slot_)
        WriteSlot(slot_, original_);
}

namespace {

DWORD* FindExportSlot(HMODULE dll, const char* function)
{
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(dll);
    const IMAGE_NT_HEADERS* nt = At<const IMAGE_NT_HEADERS>(dll, dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0)
        return nullptr;
    const IMAGE_EXPORT_DIRECTORY* exports = At<const IMAGE_EXPORT_DIRECTORY>(dll, dir.VirtualAddress);
    const DWORD* names = At<const DWORD>(dll, exports->AddressOfNames);
    const WORD* ordinals = At<const WORD>(dll, exports->AddressOfNameOrdinals);
    DWORD* functions = At<DWORD>(dll, exports->AddressOfFunctions);
    // Names and ordinals run in parallel, but the address table has its own order: name i belongs
    // to functions[ordinals[i]], not to functions[i].
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        if (lstrcmpA(At<const char>(dll, names[i]), function) == 0)
            return &functions[ordinals[i]];
    }
    return nullptr;
}

bool WriteRva(DWORD* slot, DWORD value)
{
    DWORD oldProtect;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &oldProtect))
        return false;
    *slot = value;
    VirtualProtect(slot, sizeof *slot, oldProtect, &oldProtect);
    return true;
}

} // namespace

ExportPatch::ExportPatch(HMODULE dll, const char* function, const void* replacement)
{
    DWORD* slot = dll ? FindExportSlot(dll, function) : nullptr;
    if (!slot)
        return;
    const DWORD original = *slot;
    // An export is an offset from the DLL's base; in a 32-bit process one
    // that wraps around reaches any address.
    const DWORD rva = static_cast<DWORD>(reinterpret_cast<uintptr_t>(replacement) - reinterpret_cast<uintptr_t>(dll));
    // With the DLL at 0x70000000 and the replacement at 0x00401000, the offset wraps to
    // 0x90401000; adding the base in 32 bits gives 0x00401000 again.
    if (WriteRva(slot, rva)) {
        slot_ = slot;
        original_ = original;
    }
}

ExportPatch::~ExportPatch()
{
    if (slot_)
        WriteRva(slot_, original_);
}
