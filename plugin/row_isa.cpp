// Which instruction set the row mappers may use. The processor cannot change
// while the module is loaded, and asking it costs a trip to the hypervisor
// per cpuid on a virtual machine (microseconds, more than a small frame's
// pixels): it is asked once and the answer kept.
#include "plugin/row_map.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>

namespace {

const unsigned kLeaf1OsXsave = 1u << 27;  // ecx: the system uses XSAVE
const unsigned kLeaf1Avx = 1u << 28;      // ecx
const unsigned kLeaf7Avx2 = 1u << 5;      // ebx
const unsigned kLeaf7Avx512F = 1u << 16;  // ebx
const unsigned kLeaf7Avx512Bw = 1u << 30; // ebx
const unsigned kLeaf7Avx512Vbmi = 1u << 1; // ecx
const unsigned kXcr0SseAndAvxState = 0x6; // the system saves xmm and the upper ymm halves
const unsigned kXcr0Avx512State = 0xE0;   // and the mask registers and the zmm registers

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
    const unsigned long long xcr0 = ReadXcr0();
    if ((xcr0 & kXcr0SseAndAvxState) != kXcr0SseAndAvxState)
        return RowIsa::kPortable;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    if (!(ebx & kLeaf7Avx2))
        return RowIsa::kPortable;
    const unsigned avx512 = kLeaf7Avx512F | kLeaf7Avx512Bw;
    if ((ebx & avx512) == avx512 && (ecx & kLeaf7Avx512Vbmi) && (xcr0 & kXcr0Avx512State) == kXcr0Avx512State)
        return RowIsa::kAvx512Vbmi;
    return RowIsa::kAvx2;
}

#else

RowIsa DetectRowIsa() { return RowIsa::kPortable; }

#endif

namespace {

// 0 until the first question; then the answer plus one. The module's one
// fact about the machine: read-only once stored, and two threads that race
// on the first call store the same value.
std::atomic<unsigned char> knownRowIsa{0};

} // namespace

RowIsa RowIsaOfThisProcessor()
{
    const unsigned char known = knownRowIsa.load(std::memory_order_relaxed);
    if (known != 0)
        return static_cast<RowIsa>(known - 1);
    const RowIsa isa = DetectRowIsa();
    knownRowIsa.store(static_cast<unsigned char>(static_cast<unsigned char>(isa) + 1), std::memory_order_relaxed);
    return isa;
}
