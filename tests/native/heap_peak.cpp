/*
 * Tracks how many bytes are held through the sanitizer's malloc and free hooks while a HeapPeak
 * lives, and keeps the highest value. The counters belong to the process, so two lives must not
 * overlap: a second constructor zeroes the first one's counts.
 */
#include "heap_peak.h"

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>

namespace {

std::atomic<bool> counting{false};
std::atomic<int64_t> held{0};
std::atomic<int64_t> peak{0};

void OnMalloc(const volatile void*, size_t size)
{
    if (!counting)
        return;
    const int64_t now = held += static_cast<int64_t>(size);
    int64_t before = peak;
    // A failed exchange reloads before, so the loop stops once this value is stored or another
    // thread's is as high.
    while (now > before && !peak.compare_exchange_weak(before, now)) {
    }
}

void OnFree(const volatile void* pointer)
{
    if (counting && pointer)
        held -= static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer)));
}

// Hooks are installed once per process, before any counting starts.
const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;

} // namespace

HeapPeak::HeapPeak()
{
    held = 0;
    peak = 0;
    counting = installed;
}

HeapPeak::~HeapPeak() { counting = false; }

uint64_t HeapPeak::bytes() const { return static_cast<uint64_t>(peak.load()); }
