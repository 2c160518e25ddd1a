// The two floors in assembly, as the row loops are: the compiler would drop
// shuffles whose results it can prove unused, or keep table rows on the
// stack.
#include "bench/shuffle_floor.h"

namespace {

// Row r lives at byte r*16 of the table, a sum the assembler works out: row 3 is read from byte
// 48. pshufb overwrites the operand that holds the table row, so the row is copied to xmm5 before
// the first shuffle destroys it in xmm4. movdqa faults on an address that is not a multiple of 16,
// hence the alignment asked of `rows`.
#define FX_FLOOR_SSSE3_ROW(r) "movdqa " #r "*16(%[t]), %%xmm4\n\t" \
                              "movdqa %%xmm4, %%xmm5\n\t"         \
                              "pshufb %%xmm0, %%xmm4\n\t"         \
                              "pxor %%xmm4, %%xmm2\n\t"           \
                              "pshufb %%xmm1, %%xmm5\n\t"         \
                              "pxor %%xmm5, %%xmm3\n\t"

// vpshufb looks up within each 128-bit half on its own, so the row is broadcast to both halves.
// Its separate destination leaves ymm4 intact after the first shuffle, which saves the copy the
// SSSE3 row needs; the second shuffle may then overwrite it.
#define FX_FLOOR_AVX2_ROW(r) "vbroadcasti128 " #r "*16(%[t]), %%ymm4\n\t" \
                             "vpshufb %%ymm0, %%ymm4, %%ymm5\n\t"         \
                             "vpxor %%ymm5, %%ymm2, %%ymm2\n\t"           \
                             "vpshufb %%ymm1, %%ymm4, %%ymm4\n\t"         \
                             "vpxor %%ymm4, %%ymm3, %%ymm3\n\t"

#define FX_FLOOR_ROWS(ROW) ROW(1) ROW(2) ROW(3) ROW(4) ROW(5) ROW(6) ROW(7) ROW(8) \
                           ROW(9) ROW(10) ROW(11) ROW(12) ROW(13) ROW(14) ROW(15)

// Two vectors of 16 bytes; row 0 starts each sum.
__attribute__((target("ssse3"))) inline void Floor32Ssse3(const uint8_t* in, uint8_t* out, const uint8_t* rows)
{
    // No output operand is declared, so `volatile` keeps the block from being dropped and the
    // "memory" clobber tells the compiler that the buffers are read and written behind its back.
    __asm__ volatile("movdqu (%[src]), %%xmm0\n\t"
                     "movdqu 16(%[src]), %%xmm1\n\t"
                     "movdqa (%[t]), %%xmm2\n\t"
                     "movdqa %%xmm2, %%xmm3\n\t"
                     "pshufb %%xmm0, %%xmm2\n\t"
                     "pshufb %%xmm1, %%xmm3\n\t"
                     FX_FLOOR_ROWS(FX_FLOOR_SSSE3_ROW)
                     "movdqu %%xmm2, (%[dst])\n\t"
                     "movdqu %%xmm3, 16(%[dst])"
                     :
                     : [src] "r"(in), [dst] "r"(out), [t] "r"(rows)
                     : "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5");
}

// Two vectors of 32 bytes.
__attribute__((target("avx2"))) inline void Floor64Avx2(const uint8_t* in, uint8_t* out, const uint8_t* rows)
{
    // Naming the xmm registers as clobbered covers the ymm registers too, as they are the same
    // registers.
    __asm__ volatile("vmovdqu (%[src]), %%ymm0\n\t"
                     "vmovdqu 32(%[src]), %%ymm1\n\t"
                     "vbroadcasti128 (%[t]), %%ymm4\n\t"
                     "vpshufb %%ymm0, %%ymm4, %%ymm2\n\t"
                     "vpshufb %%ymm1, %%ymm4, %%ymm3\n\t"
                     FX_FLOOR_ROWS(FX_FLOOR_AVX2_ROW)
                     "vmovdqu %%ymm2, (%[dst])\n\t"
                     "vmovdqu %%ymm3, 32(%[dst])"
                     :
                     : [src] "r"(in), [dst] "r"(out), [t] "r"(rows)
                     : "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5");
}

} // namespace

__attribute__((target("ssse3"))) void ShuffleFloorSsse3(const uint8_t* src, uint8_t* dst, size_t bytes, const uint8_t* rows)
{
    // A tail shorter than 32 bytes is neither read nor written: 100 bytes take three steps and
    // leave 4. Adding to i, rather than subtracting from `bytes`, keeps the unsigned test from
    // wrapping when `bytes` is below 32.
    for (size_t i = 0; i + 32 <= bytes; i += 32)
        Floor32Ssse3(src + i, dst + i, rows);
}

__attribute__((target("avx2"))) void ShuffleFloorAvx2(const uint8_t* src, uint8_t* dst, size_t bytes,
                                                      const uint8_t* rows)
{
    for (size_t i = 0; i + 64 <= bytes; i += 64)
        Floor64Avx2(src + i, dst + i, rows);
    // Clears the upper ymm halves once the loop is over, so that SSE code run afterwards pays no
    // transition penalty.
    __asm__ volatile("vzeroupper");
}
