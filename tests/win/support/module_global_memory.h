// Watches a module's global memory through its import address table:
// counts its GlobalAlloc and GlobalLock calls, fails the n-th one on
// request, and keeps the set of blocks the module holds (allocated and not
// yet freed). Wine keeps no count of global memory handles, so this set is
// how the tests see a leak. The module may be the module under test or the
// test program itself (code linked in from the module's objects): the hooks
// reach the system through the table entries they replaced, never through
// the table they sit in. One watch at a time per process.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <set>

#include "tests/win/support/iat_patch.h"

class ModuleGlobalMemory {
public:
    explicit ModuleGlobalMemory(HMODULE module);
    ~ModuleGlobalMemory();
    ModuleGlobalMemory(const ModuleGlobalMemory&) = delete;
    ModuleGlobalMemory& operator=(const ModuleGlobalMemory&) = delete;

    // Every import is patched.
    bool ok() const;

    // Counts restart at 0 and no call fails.
    void reset();
    // The n-th call from now on (1-based) fails; 0 fails none.
    void failAlloc(int n) { failAllocAt_ = n; }
    void failLock(int n) { failLockAt_ = n; }

    int allocCalls() const { return allocCalls_; }
    int lockCalls() const { return lockCalls_; }
    // Blocks the module allocated through GlobalAlloc and has not freed.
    size_t liveBlocks() const { return live_.size(); }
    // GlobalFree calls on handles the module did not hold: double frees.
    int strayFrees() const { return strayFrees_; }

    // Frees a block the module handed to the host (a parameter text), as
    // the host does; it no longer counts as the module's.
    void freeAsHost(void* block);

private:
    static HGLOBAL WINAPI Alloc(UINT flags, SIZE_T bytes);
    static LPVOID WINAPI Lock(HGLOBAL handle);
    static HGLOBAL WINAPI Free(HGLOBAL handle);

    std::unique_ptr<ImportPatch> alloc_, lock_, free_;
    int allocCalls_ = 0, lockCalls_ = 0, failAllocAt_ = 0, failLockAt_ = 0, strayFrees_ = 0;
    std::set<HGLOBAL> live_;
};
