// The row loops with AVX2, called only when the processor and the system
// have it. Only the functions here carry the instruction set (a function
// attribute, not a flag of the build), so the module still loads and runs on
// a processor without it.
//
// A gather of 8-bit table entries is slower than scalar code, so the lookup
// is done with byte shuffles instead: the 256-byte table is sixteen rows of
// sixteen bytes; a shuffle looks up the low nibble of every sample in one
// row, and the row is chosen by the high nibble (below). Pixels whose bytes
// have tables of their own are first gathered into one vector per channel,
// looked up, and put back.
#include "plugin/row_align.h"
#include "plugin/row_map.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define FX_AVX2 __attribute__((target("avx2")))

namespace {

const size_t kVector = 32;

alignas(32) constexpr uint8_t kTopBits[kVector] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

FX_AVX2 inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
// A streaming store needs p aligned to the vector.
template <RowStores Stores> FX_AVX2 inline void Store(uint8_t* p, __m256i v)
{
    if (Stores == RowStores::kStreaming)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The lookup tree would pick a table row by bits 4 to 7 with 15 byte blends,
// but a blend takes the same two ports as a shuffle, and 31 of them are 15
// cycles per 32 bytes. Chained rows instead: in each half of the table
// (rows 0..7 for samples below 128, rows 8..15 for the rest, their top bit
// flipped), the shuffle index of row r is the sample less 16r with signed
// saturation. It keeps the low nibble while it is not negative, that is for
// rows up to the sample's own, and a negative index gives 0, as does every
// index of a sample of the other half. So the XOR of rows 0..h of
// row-to-row differences is row h: 16 shuffles, and 31 subtractions and
// XORs that run on the other ports.
// PixelTables::chain holds the rows, made once per call.
using ChainRows = ChainedTable;

alignas(32) constexpr uint8_t kRowStep[kVector] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

// A shuffle looks up within each 128-bit lane, so a row is broadcast to both
// lanes. The blocks below name their scratch registers and pin their
// samples to ymm0 so that nothing is spilled: the compiler, given the same
// steps as intrinsics, keeps partial results and table rows on the stack.
// A vector load is the scarce resource after the shuffles (about 1.5 a
// cycle), so every load counts.

// Row r of the chain for the index in ymm1, summed into ymm2.
#define FX_ROW1(r) "vbroadcasti128 " #r "*16(%[t]), %%ymm3\n\t" \
                   "vpshufb %%ymm1, %%ymm3, %%ymm3\n\t"         \
                   "vpxor %%ymm3, %%ymm2, %%ymm2\n\t"
#define FX_NEXT1 "vpsubsb %[step], %%ymm1, %%ymm1\n\t"

// 32 samples through a table; 17 loads.
FX_AVX2 inline __m256i Lookup32(const ChainRows& chain, __m256i samples, __m256i step)
{
    register __m256i v __asm__("ymm0") = samples;
    __asm__("vbroadcasti128 (%[t]), %%ymm2\n\t"
            "vpshufb %[v], %%ymm2, %%ymm2\n\t"
            "vpsubsb %[step], %[v], %%ymm1\n\t"
            FX_ROW1(1) FX_NEXT1 FX_ROW1(2) FX_NEXT1 FX_ROW1(3) FX_NEXT1 FX_ROW1(4) FX_NEXT1
            FX_ROW1(5) FX_NEXT1 FX_ROW1(6) FX_NEXT1 FX_ROW1(7)
            "vpxor %[flip], %[v], %%ymm1\n\t"
            FX_ROW1(8) FX_NEXT1 FX_ROW1(9) FX_NEXT1 FX_ROW1(10) FX_NEXT1 FX_ROW1(11) FX_NEXT1
            FX_ROW1(12) FX_NEXT1 FX_ROW1(13) FX_NEXT1 FX_ROW1(14) FX_NEXT1 FX_ROW1(15)
            "vmovdqa %%ymm2, %[v]"
            : [v] "+x"(v)
            : [t] "r"(chain.row), "m"(chain), [step] "x"(step), [flip] "m"(kTopBits)
            : "xmm1", "xmm2", "xmm3");
    return v;
}

// Row r for the indices in ymm0 and ymm1, summed into ymm2 and ymm3: one
// load of the row for two vectors.
#define FX_ROW2(r) "vbroadcasti128 " #r "*16(%[t]), %%ymm4\n\t" \
                   "vpshufb %%ymm0, %%ymm4, %%ymm5\n\t"         \
                   "vpxor %%ymm5, %%ymm2, %%ymm2\n\t"           \
                   "vpshufb %%ymm1, %%ymm4, %%ymm4\n\t"         \
                   "vpxor %%ymm4, %%ymm3, %%ymm3\n\t"
#define FX_NEXT2 "vpsubsb %%ymm6, %%ymm0, %%ymm0\n\t" \
                 "vpsubsb %%ymm6, %%ymm1, %%ymm1\n\t"

// 64 samples at `in` through a table to `out` (which may be `in`) with the
// store instruction STORE; 22 loads. The samples are read again for the
// second half of the table rather than kept: there is no register left for
// them.
#define FX_LOOKUP64(STORE)                                                                                     \
    __asm__("vmovdqa %[step], %%ymm6\n\t"                                                                       \
            "vmovdqa %[flip], %%ymm7\n\t"                                                                       \
            "vmovdqu (%[src]), %%ymm0\n\t"                                                                      \
            "vmovdqu 32(%[src]), %%ymm1\n\t"                                                                    \
            "vbroadcasti128 (%[t]), %%ymm4\n\t"                                                                 \
            "vpshufb %%ymm0, %%ymm4, %%ymm2\n\t"                                                                \
            "vpshufb %%ymm1, %%ymm4, %%ymm3\n\t"                                                                \
            FX_NEXT2 FX_ROW2(1) FX_NEXT2 FX_ROW2(2) FX_NEXT2 FX_ROW2(3) FX_NEXT2 FX_ROW2(4)                       \
            FX_NEXT2 FX_ROW2(5) FX_NEXT2 FX_ROW2(6) FX_NEXT2 FX_ROW2(7)                                           \
            "vpxor (%[src]), %%ymm7, %%ymm0\n\t"                                                                \
            "vpxor 32(%[src]), %%ymm7, %%ymm1\n\t"                                                              \
            FX_ROW2(8) FX_NEXT2 FX_ROW2(9) FX_NEXT2 FX_ROW2(10) FX_NEXT2 FX_ROW2(11) FX_NEXT2                     \
            FX_ROW2(12) FX_NEXT2 FX_ROW2(13) FX_NEXT2 FX_ROW2(14) FX_NEXT2 FX_ROW2(15)                            \
            STORE " %%ymm2, (%[dst])\n\t"                                                                       \
            STORE " %%ymm3, 32(%[dst])"                                                                         \
            : "=m"(*reinterpret_cast<uint8_t(*)[2 * kVector]>(out))                                             \
            : [src] "r"(in), [dst] "r"(out), [t] "r"(chain.row),                                               \
              "m"(*reinterpret_cast<const uint8_t(*)[2 * kVector]>(in)), "m"(chain), [step] "m"(kRowStep),     \
              [flip] "m"(kTopBits)                                                                             \
            : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7")

// A streaming store needs `out` aligned to the vector.
template <RowStores Stores> FX_AVX2 inline void Lookup64(const ChainRows& chain, const uint8_t* in, uint8_t* out)
{
    if (Stores == RowStores::kStreaming)
        FX_LOOKUP64("vmovntdq");
    else
        FX_LOOKUP64("vmovdqu");
}

#undef FX_LOOKUP64
#undef FX_ROW1
#undef FX_NEXT1
#undef FX_ROW2
#undef FX_NEXT2

// mask's top bit of each byte ? b : a.
FX_AVX2 inline __m256i Blend(__m256i a, __m256i b, __m256i mask)
{
    __m256i r;
    __asm__("vpblendvb %3, %2, %1, %0" : "=x"(r) : "x"(a), "x"(b), "x"(mask));
    return r;
}

// Three-byte pixels, 96 bytes (32 pixels) as three vectors: byte i of
// vector j is byte 32j + i of the run, so it belongs to channel
// (2j + i) mod 3. At every position i the three vectors hold the three
// channels once each, so channel c is a vector of its own taken byte by
// byte from one of the three, by position mod 3: two blends, with the same
// two masks for every channel, the vectors taken in turn. The lookup does
// not care that the bytes of a channel are not in pixel order, and the same
// blends put them back.
struct PositionMasks3 {
    uint8_t one[kVector];  // top bit where i mod 3 is 1
    uint8_t two[kVector];  // where i mod 3 is 2
};

constexpr PositionMasks3 MakePositionMasks3()
{
    PositionMasks3 m{};
    for (size_t i = 0; i < kVector; ++i) {
        m.one[i] = i % 3 == 1 ? 0x80 : 0;
        m.two[i] = i % 3 == 2 ? 0x80 : 0;
    }
    return m;
}

alignas(32) constexpr PositionMasks3 kPositionMasks3 = MakePositionMasks3();

// Position i mod 3 == 0 from a, 1 from b, 2 from c.
FX_AVX2 inline __m256i ByPosition3(__m256i a, __m256i b, __m256i c)
{
    return Blend(Blend(a, b, Load(kPositionMasks3.one)), c, Load(kPositionMasks3.two));
}

// The four bytes of each pixel of a lane to the four dwords of the lane
// (channel 0 of four pixels first); its own inverse.
alignas(32) const uint8_t kSortBytes4[32] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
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

// The whole vectors of a run of bytes; returns how many bytes they were.
template <RowStores Stores>
FX_AVX2 size_t MapByteVectorsAvx2(const uint8_t* src, uint8_t* dst, size_t count, const ChainRows& chain)
{
    size_t i = 0;
    for (; i + 2 * kVector <= count; i += 2 * kVector)
        Lookup64<Stores>(chain, src + i, dst + i);
    const __m256i step = Load(kRowStep);
    for (; i + kVector <= count; i += kVector)
        Store<Stores>(dst + i, Lookup32(chain, Load(src + i), step));
    return i;
}

FX_AVX2 inline void StoreAligned(uint8_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
FX_AVX2 inline __m256i LoadAligned(const uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

// The channels of two blocks of pixels, the two vectors of each channel side
// by side, so that each channel is looked up as one pair: a table row is
// then loaded once for both vectors. Kept apart from the registers, loads
// are what the loops of several tables run short of (about 1.5 a cycle):
// looked up one vector at a time, they load 16 rows a vector.
template <size_t Channels> struct ChannelPairs {
    alignas(32) uint8_t of[Channels][2 * kVector];
};

template <size_t Channels> FX_AVX2 inline void LookUpPairs(ChannelPairs<Channels>& pairs, const ChainRows chain[])
{
    for (size_t c = 0; c < Channels; ++c)
        Lookup64<RowStores::kOrdinary>(chain[c], pairs.of[c], pairs.of[c]);
}

// Three-byte pixels, 32 at a time as 96 bytes, to their channels and back.
FX_AVX2 inline void SplitChannels3(const uint8_t* in, ChannelPairs<3>& pairs, size_t block)
{
    const __m256i v0 = Load(in), v1 = Load(in + kVector), v2 = Load(in + 2 * kVector);
    StoreAligned(pairs.of[0] + kVector * block, ByPosition3(v0, v1, v2));
    StoreAligned(pairs.of[1] + kVector * block, ByPosition3(v2, v0, v1));
    StoreAligned(pairs.of[2] + kVector * block, ByPosition3(v1, v2, v0));
}

template <RowStores Stores> FX_AVX2 inline void JoinChannels3(const ChannelPairs<3>& pairs, size_t block, uint8_t* out)
{
    const __m256i c0 = LoadAligned(pairs.of[0] + kVector * block);
    const __m256i c1 = LoadAligned(pairs.of[1] + kVector * block);
    const __m256i c2 = LoadAligned(pairs.of[2] + kVector * block);
    Store<Stores>(out, ByPosition3(c0, c1, c2));
    Store<Stores>(out + kVector, ByPosition3(c2, c0, c1));
    Store<Stores>(out + 2 * kVector, ByPosition3(c1, c2, c0));
}

// 64 pixels at a time, gathered into channels by blends, looked up in
// pairs and put back; then 32 at a time, one vector a channel.
template <RowStores Stores>
FX_AVX2 size_t MapPixelVectors3Avx2(const uint8_t* src, uint8_t* dst, size_t width, const ChainRows chain[3])
{
    ChannelPairs<3> pairs;
    size_t x = 0;
    for (; x + 64 <= width; x += 64, src += 6 * kVector, dst += 6 * kVector) {
        SplitChannels3(src, pairs, 0);
        SplitChannels3(src + 3 * kVector, pairs, 1);
        LookUpPairs(pairs, chain);
        JoinChannels3<Stores>(pairs, 0, dst);
        JoinChannels3<Stores>(pairs, 1, dst + 3 * kVector);
    }
    const __m256i step = Load(kRowStep);
    for (; x + 32 <= width; x += 32, src += 3 * kVector, dst += 3 * kVector) {
        const __m256i v0 = Load(src), v1 = Load(src + kVector), v2 = Load(src + 2 * kVector);
        const __m256i c0 = Lookup32(chain[0], ByPosition3(v0, v1, v2), step);
        const __m256i c1 = Lookup32(chain[1], ByPosition3(v2, v0, v1), step);
        const __m256i c2 = Lookup32(chain[2], ByPosition3(v1, v2, v0), step);
        Store<Stores>(dst, ByPosition3(c0, c1, c2));
        Store<Stores>(dst + kVector, ByPosition3(c2, c0, c1));
        Store<Stores>(dst + 2 * kVector, ByPosition3(c1, c2, c0));
    }
    return x;
}

// Four-byte pixels, 32 at a time as 128 bytes: each vector sorted by
// channel within its lanes, then dword k of every lane gathered into vector
// k, and back. (Dword blends of vectors sorted each in its own rotation do
// the gathering with fewer shuffles, but need all four sorted vectors and
// the table's step live at once, which eight registers cannot hold:
// measured slower.)
FX_AVX2 inline void SplitChannels4(const uint8_t* in, __m256i v[4])
{
    for (int j = 0; j < 4; ++j)
        v[j] = _mm256_shuffle_epi8(Load(in + kVector * j), Load(kSortBytes4));
    TransposeDwords(v);
}

template <RowStores Stores> FX_AVX2 inline void JoinChannels4(__m256i v[4], uint8_t* out)
{
    TransposeDwords(v);
    for (int j = 0; j < 4; ++j)
        Store<Stores>(out + kVector * j, _mm256_shuffle_epi8(v[j], Load(kSortBytes4)));
}

// 64 pixels at a time, looked up in pairs; then 32 at a time, one vector a
// channel.
template <RowStores Stores>
FX_AVX2 size_t MapPixelVectors4Avx2(const uint8_t* src, uint8_t* dst, size_t width, const ChainRows chain[4])
{
    ChannelPairs<4> pairs;
    size_t x = 0;
    for (; x + 64 <= width; x += 64, src += 8 * kVector, dst += 8 * kVector) {
        for (size_t block = 0; block < 2; ++block) {
            __m256i v[4];
            SplitChannels4(src + 4 * kVector * block, v);
            for (int c = 0; c < 4; ++c)
                StoreAligned(pairs.of[c] + kVector * block, v[c]);
        }
        LookUpPairs(pairs, chain);
        for (size_t block = 0; block < 2; ++block) {
            __m256i v[4];
            for (int c = 0; c < 4; ++c)
                v[c] = LoadAligned(pairs.of[c] + kVector * block);
            JoinChannels4<Stores>(v, dst + 4 * kVector * block);
        }
    }
    const __m256i step = Load(kRowStep);
    for (; x + 32 <= width; x += 32, src += 4 * kVector, dst += 4 * kVector) {
        __m256i v[4];
        SplitChannels4(src, v);
        for (int c = 0; c < 4; ++c)
            v[c] = Lookup32(chain[c], v[c], step);
        JoinChannels4<Stores>(v, dst);
    }
    return x;
}

// The loops of each layout for MapRowWith (row_align.h).
template <size_t BytesPerUnit> struct Avx2Loops {
    static constexpr size_t kVectorBytes = kVector;

    template <RowStores Stores>
    FX_AVX2 static size_t Vectors(const uint8_t* src, uint8_t* dst, size_t units, const PixelTables& tables)
    {
        size_t done;
        if constexpr (BytesPerUnit == 1)
            done = MapByteVectorsAvx2<Stores>(src, dst, units, tables.chain[0]);
        else if constexpr (BytesPerUnit == 3)
            done = MapPixelVectors3Avx2<Stores>(src, dst, units, tables.chain);
        else
            done = MapPixelVectors4Avx2<Stores>(src, dst, units, tables.chain);
        _mm256_zeroupper();
        return done;
    }

    FX_AVX2 static void PrefetchEnds(const uint8_t* dst, size_t bytes)
    {
        _mm_prefetch(reinterpret_cast<const char*>(dst), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(dst + bytes - 1), _MM_HINT_T0);
    }
};

} // namespace

FX_AVX2 void MapBytesAvx2(const uint8_t* src, uint8_t* dst, size_t count, const PixelTables& tables, RowStores stores)
{
    MapRowWith<Avx2Loops<1>, 1>(src, dst, count, tables, stores);
}

FX_AVX2 void MapRow3Avx2(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores stores)
{
    MapRowWith<Avx2Loops<3>, 3>(src, dst, width > 0 ? static_cast<size_t>(width) : 0, tables, stores);
}

FX_AVX2 void MapRow4Avx2(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores stores)
{
    MapRowWith<Avx2Loops<4>, 4>(src, dst, width > 0 ? static_cast<size_t>(width) : 0, tables, stores);
}

#else

void MapBytesAvx2(const uint8_t* src, uint8_t* dst, size_t count, const PixelTables& tables, RowStores)
{
    MapBytes(src, dst, count, tables.byte[0]);
}

void MapRow3Avx2(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores)
{
    MapRow3(src, dst, width, tables);
}

void MapRow4Avx2(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores)
{
    MapRow4(src, dst, width, tables);
}

#endif
