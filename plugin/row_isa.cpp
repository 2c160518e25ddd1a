// What the row mappers may use of this processor: the instruction set and
// the size of the last-level cache. The processor cannot change while the
// module is loaded, and asking it costs a trip to the hypervisor per cpuid
// on a virtual machine (microseconds, more than a small frame's pixels):
// it is asked once and the answers kept.
#include "plugin/row_map.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>

namespace {

const unsigned kLeaf1Sse2 = 1u << 26;      // edx
const unsigned kLeaf1Ssse3 = 1u << 9;      // ecx
const unsigned kLeaf1OsXsave = 1u << 27;   // ecx: the system uses XSAVE
const unsigned kLeaf1Avx = 1u << 28;       // ecx
const unsigned kLeaf7Avx2 = 1u << 5;       // ebx
const unsigned kLeaf7Avx512F = 1u << 16;   // ebx
const unsigned kLeaf7Avx512Bw = 1u << 30;  // ebx
const unsigned kLeaf7Avx512Vbmi = 1u << 1; // ecx
const unsigned kXcr0SseAndAvxState = 0x6;  // the system saves xmm and the upper ymm halves
const unsigned kXcr0Avx512State = 0xE0;    // and the mask registers and the zmm registers

// The processor may offer AVX while the system does not save the ymm
// registers across task switches: then the instructions fault. (Every
// system that runs the module saves the xmm registers.)
unsigned long long ReadXcr0()
{
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return static_cast<unsigned long long>(hi) << 32 | lo;
}

RowIsa IsaAbove(RowIsa floor, unsigned leaf1Ecx)
{
    if ((leaf1Ecx & (kLeaf1OsXsave | kLeaf1Avx)) != (kLeaf1OsXsave | kLeaf1Avx))
        return floor;
    const unsigned long long xcr0 = ReadXcr0();
    if ((xcr0 & kXcr0SseAndAvxState) != kXcr0SseAndAvxState)
        return floor;
    unsigned eax, ebx, ecx, edx;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    if (!(ebx & kLeaf7Avx2))
        return floor;
    const unsigned avx512 = kLeaf7Avx512F | kLeaf7Avx512Bw;
    if ((ebx & avx512) == avx512 && (ecx & kLeaf7Avx512Vbmi) && (xcr0 & kXcr0Avx512State) == kXcr0Avx512State)
        return RowIsa::kAvx512Vbmi;
    return RowIsa::kAvx2;
}

// The deterministic cache leaves (4 on some processors, 0x8000001D on
// others) describe one cache per subleaf, innermost first, in one layout.
const unsigned kCacheTypeMask = 0x1F;  // eax: 0 ends the list
const unsigned kCacheTypeInstructions = 2;
const unsigned kMostCacheSubleaves = 16;

size_t LargestCacheOfLeaf(unsigned leaf)
{
    size_t largest = 0;
    for (unsigned sub = 0; sub < kMostCacheSubleaves; ++sub) {
        unsigned eax, ebx, ecx, edx;
        __cpuid_count(leaf, sub, eax, ebx, ecx, edx);
        const unsigned type = eax & kCacheTypeMask;
        if (type == 0)
            break;
        if (type == kCacheTypeInstructions)
            continue;
        const size_t ways = (ebx >> 22) + 1, partitions = ((ebx >> 12) & 0x3FF) + 1, line = (ebx & 0xFFF) + 1;
        const size_t bytes = ways * partitions * line * (static_cast<size_t>(ecx) + 1);
        if (bytes > largest)
            largest = bytes;
    }
    return largest;
}

const unsigned kExtendedLeaves = 0x80000000u;
const unsigned kExtendedCacheLeaf = 0x8000001Du;
const unsigned kExtendedSizesLeaf = 0x80000006u;  // edx 31..18: the L3 in 512 KiB, ecx 31..16: the L2 in KiB

} // namespace

RowIsa DetectRowIsa()
{
    // A few cpuid instructions, each a trip to the hypervisor on a virtual
    // machine: the checked forms of cpuid.h would ask for the highest leaf
    // again each time. __get_cpuid_max first checks that cpuid exists at all.
    const unsigned highest = __get_cpuid_max(0, nullptr);
    if (highest < 1)
        return RowIsa::kPortable;
    unsigned eax, ebx, ecx, edx;
    __cpuid(1, eax, ebx, ecx, edx);
    if (!(edx & kLeaf1Sse2) || !(ecx & kLeaf1Ssse3))
        return RowIsa::kPortable;
    return highest < 7 ? RowIsa::kSsse3 : IsaAbove(RowIsa::kSsse3, ecx);
}

size_t DetectLastLevelCache()
{
    const unsigned highest = __get_cpuid_max(0, nullptr);
    if (highest >= 4) {
        const size_t bytes = LargestCacheOfLeaf(4);
        if (bytes > 0)
            return bytes;
    }
    const unsigned extended = __get_cpuid_max(kExtendedLeaves, nullptr);
    if (extended >= kExtendedCacheLeaf) {
        const size_t bytes = LargestCacheOfLeaf(kExtendedCacheLeaf);
        if (bytes > 0)
            return bytes;
    }
    if (extended >= kExtendedSizesLeaf) {
        unsigned eax, ebx, ecx, edx;
        __cpuid(kExtendedSizesLeaf, eax, ebx, ecx, edx);
        if (edx >> 18)
            return static_cast<size_t>(edx >> 18) * 512 * 1024;
        return static_cast<size_t>(ecx >> 16) * 1024;
    }
    return 0;
}

#else

RowIsa DetectRowIsa() { return RowIsa::kPortable; }

size_t DetectLastLevelCache() { return 0; }

#endif

namespace {

// 0 until the first question; then the instruction set plus one in the low
// byte and the cache in KiB above it, one word so that no reader sees one
// answer without the other. Read-only once stored, and two threads that race
// on the first call store the same value.
std::atomic<uint32_t> knownMachine{0};
const uint32_t kIsaBits = 8;
const uint32_t kIsaMask = (1u << kIsaBits) - 1;
const uint32_t kMostCacheKiB = (1u << (32 - kIsaBits)) - 1;

uint32_t KnownMachine()
{
    const uint32_t known = knownMachine.load(std::memory_order_relaxed);
    if (known != 0)
        return known;
    const size_t cacheKiB = DetectLastLevelCache() / 1024;
    const uint32_t word = static_cast<uint32_t>(cacheKiB < kMostCacheKiB ? cacheKiB : kMostCacheKiB) << kIsaBits |
                          (static_cast<uint32_t>(DetectRowIsa()) + 1);
    knownMachine.store(word, std::memory_order_relaxed);
    return word;
}

} // namespace

RowIsa RowIsaOfThisProcessor() { return static_cast<RowIsa>((KnownMachine() & kIsaMask) - 1); }

size_t LastLevelCacheOfThisProcessor() { return static_cast<size_t>(KnownMachine() >> kIsaBits) * 1024; }
