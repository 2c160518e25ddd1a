// The row loops with AVX2, called only when DetectRowIsa says the processor
// and the system have it. Only the functions here carry the instruction set
// (a function attribute, not a flag of the build), so the module still loads
// and runs on a processor without it.
//
// A gather of 8-bit table entries is slower than scalar code, so the lookup
// is done with byte shuffles instead: the 256-byte table is sixteen rows of
// sixteen bytes; a shuffle looks up the low nibble of every sample in one
// row, and a tree of byte blends picks the row by the high nibble. Pixels
// whose bytes have tables of their own are first sorted into one vector per
// channel, looked up, and put back.
#include "plugin/row_map.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define FX_AVX2 __attribute__((target("avx2")))

namespace {

// mask's top bit of each byte ? b : a. Written out because the compiler
// turns the intrinsic into a compare and a blend, one instruction too many
// in the innermost tree.
FX_AVX2 inline __m256i Blend(__m256i a, __m256i b, __m256i mask)
{
    __m256i r;
    __asm__("vpblendvb %3, %2, %1, %0" : "=x"(r) : "x"(a), "x"(b), "x"(mask));
    return r;
}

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
    const __m256i r01 = Blend(_mm256_shuffle_epi8(TableRow(rows, 0), index),
                              _mm256_shuffle_epi8(TableRow(rows, 1), index), bit4);
    const __m256i r23 = Blend(_mm256_shuffle_epi8(TableRow(rows, 2), index),
                              _mm256_shuffle_epi8(TableRow(rows, 3), index), bit4);
    const __m256i r45 = Blend(_mm256_shuffle_epi8(TableRow(rows, 4), index),
                              _mm256_shuffle_epi8(TableRow(rows, 5), index), bit4);
    const __m256i r67 = Blend(_mm256_shuffle_epi8(TableRow(rows, 6), index),
                              _mm256_shuffle_epi8(TableRow(rows, 7), index), bit4);
    return Blend(Blend(r01, r23, bit5), Blend(r45, r67, bit5), bit6);
}

// 32 samples through the table. Samples below 128 are looked up in rows
// 0..7 and give 0 in the upper half; samples from 128 on the other way round.
FX_AVX2 inline __m256i Lookup32(const uint8_t* table, __m256i samples)
{
    // Doubling a byte moves each of its bits up by one, into the top bit.
    const __m256i bit6 = _mm256_add_epi8(samples, samples);
    const __m256i bit5 = _mm256_add_epi8(bit6, bit6);
    const __m256i bit4 = _mm256_add_epi8(bit5, bit5);
    const __m256i flipped = _mm256_xor_si256(samples, _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_or_si256(LookupHalf(table, samples, bit4, bit5, bit6),
                           LookupHalf(table + 128, flipped, bit4, bit5, bit6));
}

FX_AVX2 inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
FX_AVX2 inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Two 16-byte pieces as the lanes of one vector, and back.
FX_AVX2 inline __m256i LoadLanes(const uint8_t* low, const uint8_t* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}
FX_AVX2 inline void StoreLanes(uint8_t* low, uint8_t* high, __m256i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(high), _mm256_extracti128_si256(v, 1));
}

// Shuffle controls that sort 48 bytes of 16 three-byte pixels (three
// 16-byte pieces) into three 16-byte channels and back. 0x80 gives a 0
// byte, so the pieces of a channel are joined with OR.
struct SortMasks3 {
    uint8_t split[3][3][32];  // [channel][piece]: the channel's bytes found in the piece
    uint8_t join[3][3][32];   // [piece][channel]: the piece's bytes found in the channel
};

constexpr SortMasks3 MakeSortMasks3()
{
    SortMasks3 m{};
    for (int c = 0; c < 3; ++c)
        for (int piece = 0; piece < 3; ++piece)
            for (int j = 0; j < 32; ++j) {
                const int pixelByte = 3 * (j % 16) + c;  // byte of pixel j of the channel
                m.split[c][piece][j] = pixelByte / 16 == piece ? pixelByte % 16 : 0x80;
                const int pieceByte = 16 * piece + j % 16;  // byte j of the piece
                m.join[piece][c][j] = pieceByte % 3 == c ? pieceByte / 3 : 0x80;
            }
    return m;
}

constexpr SortMasks3 kSortMasks3 = MakeSortMasks3();

FX_AVX2 inline __m256i Mask(const uint8_t (&mask)[32]) { return Load(mask); }

// The four bytes of each pixel of a lane to the four dwords of the lane
// (channel 0 of four pixels first); its own inverse.
const uint8_t kSortBytes4[32] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};

// Dword k of the lanes of v[0..3] to the lanes of v[k]: a transpose, its
// own inverse.
FX_AVX2 inline void TransposeDwords(__m256i v[4])
{
    const __m256i t0 = _mm256_unpacklo_epi32(v[0], v[1]);
    const __m256i t1 = _mm256_unpackhi_epi32(v[0], v[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(v[2], v[3]);
    const __m256i t3 = _mm256_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm256_unpacklo_epi64(t0, t2);
    v[1] = _mm256_unpackhi_epi64(t0, t2);
    v[2] = _mm256_unpacklo_epi64(t1, t3);
    v[3] = _mm256_unpackhi_epi64(t1, t3);
}

} // namespace

FX_AVX2 void MapBytesAvx2(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t table[256])
{
    size_t i = 0;
    // Four vectors at a time: four independent lookups keep the shuffle
    // units busy while each one's tree of blends completes.
    for (; i + 128 <= count; i += 128) {
        const __m256i v0 = Load(src + i), v1 = Load(src + i + 32), v2 = Load(src + i + 64), v3 = Load(src + i + 96);
        Store(dst + i, Lookup32(table, v0));
        Store(dst + i + 32, Lookup32(table, v1));
        Store(dst + i + 64, Lookup32(table, v2));
        Store(dst + i + 96, Lookup32(table, v3));
    }
    for (; i + 32 <= count; i += 32)
        Store(dst + i, Lookup32(table, Load(src + i)));
    // The tail byte by byte: re-mapping an overlapping last vector would map
    // bytes twice when src is dst.
    for (; i < count; ++i)
        dst[i] = table[src[i]];
}

// 32 pixels at a time: the two lanes hold 16 pixels each (bytes 0..47 and
// 48..95), sorted into channels and back within the lane.
FX_AVX2 void MapRow3Avx2(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables)
{
    const SortMasks3& m = kSortMasks3;
    int32_t x = 0;
    for (; x + 32 <= width; x += 32, src += 96, dst += 96) {
        const __m256i piece[3] = {LoadLanes(src, src + 48), LoadLanes(src + 16, src + 64),
                                  LoadLanes(src + 32, src + 80)};
        __m256i channel[3];
        for (int c = 0; c < 3; ++c) {
            const __m256i sorted = _mm256_or_si256(
                _mm256_or_si256(_mm256_shuffle_epi8(piece[0], Mask(m.split[c][0])),
                                _mm256_shuffle_epi8(piece[1], Mask(m.split[c][1]))),
                _mm256_shuffle_epi8(piece[2], Mask(m.split[c][2])));
            channel[c] = Lookup32(tables.byte[c], sorted);
        }
        for (int p = 0; p < 3; ++p) {
            const __m256i joined = _mm256_or_si256(
                _mm256_or_si256(_mm256_shuffle_epi8(channel[0], Mask(m.join[p][0])),
                                _mm256_shuffle_epi8(channel[1], Mask(m.join[p][1]))),
                _mm256_shuffle_epi8(channel[2], Mask(m.join[p][2])));
            StoreLanes(dst + 16 * p, dst + 48 + 16 * p, joined);
        }
    }
    MapRow3(src, dst, width - x, tables);
}

// 32 pixels at a time: each of the four vectors sorted by channel within its
// lanes, then dword k of every lane gathered into vector k.
FX_AVX2 void MapRow4Avx2(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables)
{
    const __m256i sortBytes = Load(kSortBytes4);
    int32_t x = 0;
    for (; x + 32 <= width; x += 32, src += 128, dst += 128) {
        __m256i v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = _mm256_shuffle_epi8(Load(src + 32 * k), sortBytes);
        TransposeDwords(v);
        for (int c = 0; c < 4; ++c)
            v[c] = Lookup32(tables.byte[c], v[c]);
        TransposeDwords(v);
        for (int k = 0; k < 4; ++k)
            Store(dst + 32 * k, _mm256_shuffle_epi8(v[k], sortBytes));
    }
    MapRow4(src, dst, width - x, tables);
}

#else

void MapBytesAvx2(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t table[256])
{
    MapBytes(src, dst, count, table);
}

void MapRow3Avx2(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables)
{
    MapRow3(src, dst, width, tables);
}

void MapRow4Avx2(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables)
{
    MapRow4(src, dst, width, tables);
}

#endif
