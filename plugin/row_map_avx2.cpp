// The one-table byte loop with AVX2, called only when DetectRowIsa says the
// processor and the system have it. Only the functions here carry the
// instruction set (a function attribute, not a flag of the build), so the
// module still loads and runs on a processor without it.
//
// A gather of 8-bit table entries is slower than scalar code, so the lookup
// is done with byte shuffles instead: the 256-byte table is sixteen rows of
// sixteen bytes; a shuffle looks up the low nibble of every sample in one
// row, and a tree of byte blends picks the row by the high nibble.
#include "plugin/row_map.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define FX_AVX2 __attribute__((target("avx2")))

namespace {

// Row r of the table in both 128-bit lanes: a shuffle looks up within a lane.
FX_AVX2 inline __m256i TableRow(const uint8_t* table, int r)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * r)));
}

// Looks samples up in rows 0..7 of `rows`: a shuffle gives 0 for an index
// whose top bit is set, and bits 4 to 6 of the samples, moved to the top bit
// of each byte in bit4/bit5/bit6, choose the row.
FX_AVX2 inline __m256i LookupHalf(const uint8_t* rows, __m256i index, __m256i bit4, __m256i bit5, __m256i bit6)
{
    const __m256i r01 = _mm256_blendv_epi8(_mm256_shuffle_epi8(TableRow(rows, 0), index),
                                           _mm256_shuffle_epi8(TableRow(rows, 1), index), bit4);
    const __m256i r23 = _mm256_blendv_epi8(_mm256_shuffle_epi8(TableRow(rows, 2), index),
                                           _mm256_shuffle_epi8(TableRow(rows, 3), index), bit4);
    const __m256i r45 = _mm256_blendv_epi8(_mm256_shuffle_epi8(TableRow(rows, 4), index),
                                           _mm256_shuffle_epi8(TableRow(rows, 5), index), bit4);
    const __m256i r67 = _mm256_blendv_epi8(_mm256_shuffle_epi8(TableRow(rows, 6), index),
                                           _mm256_shuffle_epi8(TableRow(rows, 7), index), bit4);
    return _mm256_blendv_epi8(_mm256_blendv_epi8(r01, r23, bit5), _mm256_blendv_epi8(r45, r67, bit5), bit6);
}

// 32 samples through the table. Samples below 128 are looked up in rows
// 0..7 and give 0 in the upper half; samples from 128 on the other way round.
FX_AVX2 inline __m256i Lookup32(const uint8_t* table, __m256i samples)
{
    // 16-bit shifts: the top bit of every byte receives a bit of that byte.
    const __m256i bit4 = _mm256_slli_epi16(samples, 3);
    const __m256i bit5 = _mm256_slli_epi16(samples, 2);
    const __m256i bit6 = _mm256_slli_epi16(samples, 1);
    const __m256i flipped = _mm256_xor_si256(samples, _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_or_si256(LookupHalf(table, samples, bit4, bit5, bit6),
                           LookupHalf(table + 128, flipped, bit4, bit5, bit6));
}

} // namespace

FX_AVX2 void MapBytesAvx2(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t table[256])
{
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), Lookup32(table, samples));
    }
    // The tail byte by byte: re-mapping an overlapping last vector would map
    // bytes twice when src is dst.
    for (; i < count; ++i)
        dst[i] = table[src[i]];
}

#else

void MapBytesAvx2(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t table[256])
{
    MapBytes(src, dst, count, table);
}

#endif
