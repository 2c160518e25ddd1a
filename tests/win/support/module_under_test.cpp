/*
 * Loads a library from the test program's own folder, looks up its exports, and measures or frees
 * the global memory blocks it hands out. A failed load or lookup is recorded as a test failure and
 * yields null.
 */
#include "tests/win/support/module_under_test.h"

#include <gtest/gtest.h>

std::string ProgramFolder()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    // Without a separator, npos + 1 wraps to 0 and the folder is empty.
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

ModuleUnderTest::ModuleUnderTest(const char* fileName)
{
    module_ = LoadLibraryA((ProgramFolder() + fileName).c_str());
    if (!module_)
        ADD_FAILURE() << "cannot load " << fileName << ", error " << GetLastError();
}

ModuleUnderTest::~ModuleUnderTest() { unload(); }

void ModuleUnderTest::unload()
{
    if (module_)
        FreeLibrary(module_);
    // Clearing the handle lets the destructor follow an explicit unload harmlessly.
    module_ = nullptr;
}

FARPROC ModuleUnderTest::proc(const char* name) const
{
    FARPROC p = module_ ? GetProcAddress(module_, name) : nullptr;
    if (!p)
        ADD_FAILURE() << "module does not export " << name;
    return p;
}

SIZE_T BlockSize(const void* block)
{
    HGLOBAL handle = block ? GlobalHandle(block) : nullptr;
    return handle ? GlobalSize(handle) : 0;
}

void FreeModuleBlock(void* block)
{
    HGLOBAL handle = block ? GlobalHandle(block) : nullptr;
    if (!handle)
        return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}
