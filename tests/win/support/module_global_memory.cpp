/*
 * Redirects a module's GlobalAlloc, GlobalLock and GlobalFree imports to static hooks, which find
 * the current object through a file-wide pointer. The hooks keep the counts and the set of live
 * handles, and forward to the addresses their patches displaced unless a call was chosen to fail.
 */
#include "tests/win/support/module_global_memory.h"

namespace {

ModuleGlobalMemory* watch = nullptr;
const char kKernel[] = "KERNEL32.dll";

typedef HGLOBAL(WINAPI* GlobalAllocFn)(UINT, SIZE_T);
typedef LPVOID(WINAPI* GlobalLockFn)(HGLOBAL);
typedef HGLOBAL(WINAPI* GlobalFreeFn)(HGLOBAL);

template <typename F> F Original(const std::unique_ptr<ImportPatch>& patch)
{
    return reinterpret_cast<F>(patch->original());
}

} // namespace

ModuleGlobalMemory::ModuleGlobalMemory(HMODULE module)
{
    // Set before the patches, since a hook uses it as soon as a table entry leads there; the
    // destructor clears it last for the same reason.
    watch = this;
    alloc_.reset(new ImportPatch(module, kKernel, "GlobalAlloc", reinterpret_cast<const void*>(&Alloc)));
    lock_.reset(new ImportPatch(module, kKernel, "GlobalLock", reinterpret_cast<const void*>(&Lock)));
    free_.reset(new ImportPatch(module, kKernel, "GlobalFree", reinterpret_cast<const void*>(&Free)));
}

ModuleGlobalMemory::~ModuleGlobalMemory()
{
    free_.reset();
    lock_.reset();
    alloc_.reset();
    watch = nullptr;
}

bool ModuleGlobalMemory::ok() const { return alloc_->ok() && lock_->ok() && free_->ok(); }

void ModuleGlobalMemory::reset()
{
    // Live blocks and stray frees are kept, so a leak check can span several resets.
    allocCalls_ = lockCalls_ = 0;
    failAllocAt_ = failLockAt_ = 0;
}

HGLOBAL WINAPI ModuleGlobalMemory::Alloc(UINT flags, SIZE_T bytes)
{
    // The count is raised before the test, so 0 matches no call: failAlloc(2) after a reset lets
    // one call through and fails the next.
    if (++watch->allocCalls_ == watch->failAllocAt_) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HGLOBAL handle = Original<GlobalAllocFn>(watch->alloc_)(flags, bytes);
    if (handle)
        watch->live_.insert(handle);
    return handle;
}

LPVOID WINAPI ModuleGlobalMemory::Lock(HGLOBAL handle)
{
    if (++watch->lockCalls_ == watch->failLockAt_) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return Original<GlobalLockFn>(watch->lock_)(handle);
}

HGLOBAL WINAPI ModuleGlobalMemory::Free(HGLOBAL handle)
{
    if (watch->live_.erase(handle) == 0)
        ++watch->strayFrees_;
    return Original<GlobalFreeFn>(watch->free_)(handle);
}

void ModuleGlobalMemory::freeAsHost(void* block)
{
    HGLOBAL handle = block ? GlobalHandle(block) : nullptr;
    if (!handle)
        return;
    live_.erase(handle);
    GlobalUnlock(handle);
    // The displaced address avoids the Free hook even if the watched module is this program, whose
    // own GlobalFree import is then patched; the hook would count a stray, as the handle has just
    // left the live set.
    const GlobalFreeFn free = free_->ok() ? Original<GlobalFreeFn>(free_) : &GlobalFree;
    free(handle);
}
