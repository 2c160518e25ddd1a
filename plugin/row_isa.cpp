// Which instruction set the row mappers may use, asked of the processor on
// every call rather than kept: the effect holds no module-wide state.
#include "plugin/row_map.h"

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>

namespace {

const unsigned kLeaf1OsXsave = 1u << 27;  // ecx: the system uses XSAVE
const unsigned kLeaf1Avx = 1u << 28;      // ecx
const unsigned kLeaf7Avx2 = 1u << 5;      // ebx
const unsigned kXcr0SseAndAvxState = 0x6; // the system saves xmm and the upper ymm halves

// The processor may offer AVX while the system does not save the ymm
// registers across task switches: then the instructions fault.
unsigned long long ReadXcr0()
{
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return static_cast<unsigned long long>(hi) << 32 | lo;
}

} // namespace

RowIsa DetectRowIsa()
{
    // Three cpuid instructions, each a trip to the hypervisor on a virtual
    // machine: the checked forms of cpuid.h would ask for the highest leaf
    // twice more. __get_cpuid_max first checks that cpuid exists at all.
    if (__get_cpuid_max(0, nullptr) < 7)
        return RowIsa::kPortable;
    unsigned eax, ebx, ecx, edx;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & (kLeaf1OsXsave | kLeaf1Avx)) != (kLeaf1OsXsave | kLeaf1Avx))
        return RowIsa::kPortable;
    if ((ReadXcr0() & kXcr0SseAndAvxState) != kXcr0SseAndAvxState)
        return RowIsa::kPortable;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & kLeaf7Avx2) ? RowIsa::kAvx2 : RowIsa::kPortable;
}

#else

RowIsa DetectRowIsa() { return RowIsa::kPortable; }

#endif
