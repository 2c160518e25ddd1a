// The row loops with SSSE3 (128-bit byte shuffles), called only when the
// processor has it: the tier of processors without AVX2. Only the functions
// here carry the instruction set (a function attribute, not a flag of the
// build), so the module still loads and runs on an i686 without SSE.
//
// The lookup is that of the AVX2 loops on 16 bytes: the 256-byte table as
// sixteen rows of sixteen bytes, each row's differences from the row before
// shuffled by the sample less 16 per row with signed saturation, and XORed
// together (see row_map_avx2.cpp). Pixels whose bytes have tables of their
// own are first gathered into one vector per channel, looked up, and put
// back.
#include "plugin/row_align.h"
#include "plugin/row_map.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define FX_SSSE3 __attribute__((target("ssse3")))

namespace {

const size_t kVector = 16;

using ChainRows = ChainedTable;

FX_SSSE3 inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
FX_SSSE3 inline __m128i LoadAligned(const void* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

// A streaming store needs p aligned to the vector.
template <RowStores Stores> FX_SSSE3 inline void Store(uint8_t* p, __m128i v)
{
    if (Stores == RowStores::kStreaming)
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

alignas(16) constexpr uint8_t kRowStep[kVector] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
alignas(16) constexpr uint8_t kTopBits[kVector] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                                   0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

// The compiler, given the steps below as intrinsics, keeps table rows and
// partial sums on the stack (eight registers on i686): the blocks name
// their registers so that nothing is spilled. The table rows are read with
// unaligned loads, which cost nothing more when the rows are aligned and
// cannot fault when a caller's stack is not.

// Row r of the chain for the index in xmm1, summed into xmm2.
#define FX_ROW1(r) "movdqu " #r "*16(%[t]), %%xmm3\n\t" \
                   "pshufb %%xmm1, %%xmm3\n\t"         \
                   "pxor %%xmm3, %%xmm2\n\t"
#define FX_NEXT1 "psubsb %[step], %%xmm1\n\t"

// 16 samples through a table.
FX_SSSE3 inline __m128i Lookup16(const ChainRows& chain, __m128i samples)
{
    register __m128i v __asm__("xmm0") = samples;
    __asm__("movdqu (%[t]), %%xmm2\n\t"
            "pshufb %[v], %%xmm2\n\t"
            "movdqa %[v], %%xmm1\n\t"
            "psubsb %[step], %%xmm1\n\t"
            FX_ROW1(1) FX_NEXT1 FX_ROW1(2) FX_NEXT1 FX_ROW1(3) FX_NEXT1 FX_ROW1(4) FX_NEXT1
            FX_ROW1(5) FX_NEXT1 FX_ROW1(6) FX_NEXT1 FX_ROW1(7)
            "movdqa %[v], %%xmm1\n\t"
            "pxor %[flip], %%xmm1\n\t"
            FX_ROW1(8) FX_NEXT1 FX_ROW1(9) FX_NEXT1 FX_ROW1(10) FX_NEXT1 FX_ROW1(11) FX_NEXT1
            FX_ROW1(12) FX_NEXT1 FX_ROW1(13) FX_NEXT1 FX_ROW1(14) FX_NEXT1 FX_ROW1(15)
            "movdqa %%xmm2, %[v]"
            : [v] "+x"(v)
            : [t] "r"(chain.row), "m"(chain), [step] "m"(kRowStep), [flip] "m"(kTopBits)
            : "xmm1", "xmm2", "xmm3");
    return v;
}

// Row r for the indices in xmm0 and xmm1, summed into xmm2 and xmm3.
#define FX_ROW2(r) "movdqu " #r "*16(%[t]), %%xmm4\n\t" \
                   "movdqa %%xmm4, %%xmm5\n\t"         \
                   "pshufb %%xmm0, %%xmm4\n\t"         \
                   "pxor %%xmm4, %%xmm2\n\t"           \
                   "pshufb %%xmm1, %%xmm5\n\t"         \
                   "pxor %%xmm5, %%xmm3\n\t"
#define FX_NEXT2 "psubsb %%xmm6, %%xmm0\n\t" \
                 "psubsb %%xmm6, %%xmm1\n\t"

// 32 samples at `in` through a table to `out` (which may be `in`) with the
// store instruction STORE: one load of each row for both vectors. The
// samples are read again for the second half of the table rather than
// kept: there is no register left for them.
#define FX_LOOKUP32(STORE)                                                                                 \
    __asm__("movdqa %[step], %%xmm6\n\t"                                                                   \
            "movdqa %[flip], %%xmm7\n\t"                                                                   \
            "movdqu (%[src]), %%xmm0\n\t"                                                                  \
            "movdqu 16(%[src]), %%xmm1\n\t"                                                                \
            "movdqu (%[t]), %%xmm2\n\t"                                                                    \
            "movdqa %%xmm2, %%xmm3\n\t"                                                                    \
            "pshufb %%xmm0, %%xmm2\n\t"                                                                    \
            "pshufb %%xmm1, %%xmm3\n\t"                                                                    \
            FX_NEXT2 FX_ROW2(1) FX_NEXT2 FX_ROW2(2) FX_NEXT2 FX_ROW2(3) FX_NEXT2 FX_ROW2(4)                   \
            FX_NEXT2 FX_ROW2(5) FX_NEXT2 FX_ROW2(6) FX_NEXT2 FX_ROW2(7)                                       \
            "movdqu (%[src]), %%xmm0\n\t"                                                                  \
            "pxor %%xmm7, %%xmm0\n\t"                                                                      \
            "movdqu 16(%[src]), %%xmm1\n\t"                                                                \
            "pxor %%xmm7, %%xmm1\n\t"                                                                      \
            FX_ROW2(8) FX_NEXT2 FX_ROW2(9) FX_NEXT2 FX_ROW2(10) FX_NEXT2 FX_ROW2(11) FX_NEXT2                 \
            FX_ROW2(12) FX_NEXT2 FX_ROW2(13) FX_NEXT2 FX_ROW2(14) FX_NEXT2 FX_ROW2(15)                        \
            STORE " %%xmm2, (%[dst])\n\t"                                                                  \
            STORE " %%xmm3, 16(%[dst])"                                                                    \
            : "=m"(*reinterpret_cast<uint8_t(*)[2 * kVector]>(out))                                        \
            : [src] "r"(in), [dst] "r"(out), [t] "r"(chain.row),                                          \
              "m"(*reinterpret_cast<const uint8_t(*)[2 * kVector]>(in)), "m"(chain), [step] "m"(kRowStep), \
              [flip] "m"(kTopBits)                                                                        \
            : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7")

// A streaming store needs `out` aligned to the vector.
template <RowStores Stores> FX_SSSE3 inline void Lookup32(const ChainRows& chain, const uint8_t* in, uint8_t* out)
{
    if (Stores == RowStores::kStreaming)
        FX_LOOKUP32("movntdq");
    else
        FX_LOOKUP32("movdqu");
}

#undef FX_LOOKUP32
#undef FX_ROW1
#undef FX_NEXT1
#undef FX_ROW2
#undef FX_NEXT2

// Three-byte pixels, 48 bytes (16 pixels) as three vectors: byte i of
// vector j is byte 16j + i of the run, so it belongs to channel
// (j + i) mod 3. At every position the three vectors hold the three
// channels once each, so a channel is a vector of its own taken byte by
// byte from one of the three by position mod 3, with the same three masks
// for every channel and the vectors taken in turn (AND and OR: SSSE3 has no
// byte blend). The lookup does not care that the bytes of a channel are not
// in pixel order, and the same selection puts them back.
struct PositionMasks3 {
    alignas(16) uint8_t of[3][kVector];  // all ones where i mod 3 is k
};

constexpr PositionMasks3 MakePositionMasks3()
{
    PositionMasks3 m{};
    for (size_t k = 0; k < 3; ++k)
        for (size_t i = 0; i < kVector; ++i)
            m.of[k][i] = i % 3 == k ? 0xFF : 0;
    return m;
}

alignas(16) constexpr PositionMasks3 kPositionMasks3 = MakePositionMasks3();

// Position i mod 3 == 0 from a, 1 from b, 2 from c.
FX_SSSE3 inline __m128i ByPosition3(__m128i a, __m128i b, __m128i c)
{
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(a, LoadAligned(kPositionMasks3.of[0])),
                                     _mm_and_si128(b, LoadAligned(kPositionMasks3.of[1]))),
                        _mm_and_si128(c, LoadAligned(kPositionMasks3.of[2])));
}

// The four bytes of each pixel to the four dwords (channel 0 of four pixels
// first); its own inverse.
alignas(16) constexpr uint8_t kSortBytes4[kVector] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};

// Dword k of v[0..3] to v[k]: a transpose, its own inverse.
FX_SSSE3 inline void TransposeDwords(__m128i v[4])
{
    const __m128i t0 = _mm_unpacklo_epi32(v[0], v[1]);
    const __m128i t1 = _mm_unpackhi_epi32(v[0], v[1]);
    const __m128i t2 = _mm_unpacklo_epi32(v[2], v[3]);
    const __m128i t3 = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(t0, t2);
    v[1] = _mm_unpackhi_epi64(t0, t2);
    v[2] = _mm_unpacklo_epi64(t1, t3);
    v[3] = _mm_unpackhi_epi64(t1, t3);
}

// The whole vectors of a run of bytes; returns how many bytes they were.
template <RowStores Stores>
FX_SSSE3 size_t MapByteVectorsSsse3(const uint8_t* src, uint8_t* dst, size_t count, const ChainRows& chain)
{
    size_t i = 0;
    for (; i + 2 * kVector <= count; i += 2 * kVector)
        Lookup32<Stores>(chain, src + i, dst + i);
    for (; i + kVector <= count; i += kVector)
        Store<Stores>(dst + i, Lookup16(chain, Load(src + i)));
    return i;
}

FX_SSSE3 inline void StoreAligned(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

// The channels of two blocks of pixels, the two vectors of each channel side
// by side, so that each channel is looked up as one pair (Lookup32): a
// table row is then loaded once for both vectors, where one vector at a
// time loads 16 rows a vector.
template <size_t Channels> struct ChannelPairs {
    alignas(16) uint8_t of[Channels][2 * kVector];
};

template <size_t Channels> FX_SSSE3 inline void LookUpPairs(ChannelPairs<Channels>& pairs, const ChainRows chain[])
{
    for (size_t c = 0; c < Channels; ++c)
        Lookup32<RowStores::kOrdinary>(chain[c], pairs.of[c], pairs.of[c]);
}

// Three-byte pixels, 16 at a time as 48 bytes, to their channels and back.
FX_SSSE3 inline void SplitChannels3(const uint8_t* in, ChannelPairs<3>& pairs, size_t block)
{
    const __m128i v0 = Load(in), v1 = Load(in + kVector), v2 = Load(in + 2 * kVector);
    StoreAligned(pairs.of[0] + kVector * block, ByPosition3(v0, v2, v1));
    StoreAligned(pairs.of[1] + kVector * block, ByPosition3(v1, v0, v2));
    StoreAligned(pairs.of[2] + kVector * block, ByPosition3(v2, v1, v0));
}

template <RowStores Stores> FX_SSSE3 inline void JoinChannels3(const ChannelPairs<3>& pairs, size_t block, uint8_t* out)
{
    const __m128i c0 = LoadAligned(pairs.of[0] + kVector * block);
    const __m128i c1 = LoadAligned(pairs.of[1] + kVector * block);
    const __m128i c2 = LoadAligned(pairs.of[2] + kVector * block);
    Store<Stores>(out, ByPosition3(c0, c1, c2));
    Store<Stores>(out + kVector, ByPosition3(c1, c2, c0));
    Store<Stores>(out + 2 * kVector, ByPosition3(c2, c0, c1));
}

// 32 pixels at a time, gathered into channels, looked up in pairs and put
// back; then 16 at a time, one vector a channel.
template <RowStores Stores>
FX_SSSE3 size_t MapPixelVectors3Ssse3(const uint8_t* src, uint8_t* dst, size_t width, const ChainRows chain[3])
{
    ChannelPairs<3> pairs;
    size_t x = 0;
    for (; x + 32 <= width; x += 32, src += 6 * kVector, dst += 6 * kVector) {
        SplitChannels3(src, pairs, 0);
        SplitChannels3(src + 3 * kVector, pairs, 1);
        LookUpPairs(pairs, chain);
        JoinChannels3<Stores>(pairs, 0, dst);
        JoinChannels3<Stores>(pairs, 1, dst + 3 * kVector);
    }
    for (; x + 16 <= width; x += 16, src += 3 * kVector, dst += 3 * kVector) {
        const __m128i v0 = Load(src), v1 = Load(src + kVector), v2 = Load(src + 2 * kVector);
        const __m128i c0 = Lookup16(chain[0], ByPosition3(v0, v2, v1));
        const __m128i c1 = Lookup16(chain[1], ByPosition3(v1, v0, v2));
        const __m128i c2 = Lookup16(chain[2], ByPosition3(v2, v1, v0));
        Store<Stores>(dst, ByPosition3(c0, c1, c2));
        Store<Stores>(dst + kVector, ByPosition3(c1, c2, c0));
        Store<Stores>(dst + 2 * kVector, ByPosition3(c2, c0, c1));
    }
    return x;
}

// Four-byte pixels, 16 at a time as 64 bytes: each vector sorted by channel,
// then dword k of every vector gathered into vector k, and back.
FX_SSSE3 inline void SplitChannels4(const uint8_t* in, __m128i v[4])
{
    for (int j = 0; j < 4; ++j)
        v[j] = _mm_shuffle_epi8(Load(in + kVector * j), LoadAligned(kSortBytes4));
    TransposeDwords(v);
}

template <RowStores Stores> FX_SSSE3 inline void JoinChannels4(__m128i v[4], uint8_t* out)
{
    TransposeDwords(v);
    for (int j = 0; j < 4; ++j)
        Store<Stores>(out + kVector * j, _mm_shuffle_epi8(v[j], LoadAligned(kSortBytes4)));
}

// 32 pixels at a time, looked up in pairs; then 16 at a time, one vector a
// channel.
template <RowStores Stores>
FX_SSSE3 size_t MapPixelVectors4Ssse3(const uint8_t* src, uint8_t* dst, size_t width, const ChainRows chain[4])
{
    ChannelPairs<4> pairs;
    size_t x = 0;
    for (; x + 32 <= width; x += 32, src += 8 * kVector, dst += 8 * kVector) {
        for (size_t block = 0; block < 2; ++block) {
            __m128i v[4];
            SplitChannels4(src + 4 * kVector * block, v);
            for (int c = 0; c < 4; ++c)
                StoreAligned(pairs.of[c] + kVector * block, v[c]);
        }
        LookUpPairs(pairs, chain);
        for (size_t block = 0; block < 2; ++block) {
            __m128i v[4];
            for (int c = 0; c < 4; ++c)
                v[c] = LoadAligned(pairs.of[c] + kVector * block);
            JoinChannels4<Stores>(v, dst + 4 * kVector * block);
        }
    }
    for (; x + 16 <= width; x += 16, src += 4 * kVector, dst += 4 * kVector) {
        __m128i v[4];
        SplitChannels4(src, v);
        for (int c = 0; c < 4; ++c)
            v[c] = Lookup16(chain[c], v[c]);
        JoinChannels4<Stores>(v, dst);
    }
    return x;
}

// The loops of each layout for MapRowWith (row_align.h).
template <size_t BytesPerUnit> struct Ssse3Loops {
    static constexpr size_t kVectorBytes = kVector;

    template <RowStores Stores>
    FX_SSSE3 static size_t Vectors(const uint8_t* src, uint8_t* dst, size_t units, const PixelTables& tables)
    {
        size_t done;
        if constexpr (BytesPerUnit == 1)
            done = MapByteVectorsSsse3<Stores>(src, dst, units, tables.chain[0]);
        else if constexpr (BytesPerUnit == 3)
            done = MapPixelVectors3Ssse3<Stores>(src, dst, units, tables.chain);
        else
            done = MapPixelVectors4Ssse3<Stores>(src, dst, units, tables.chain);
        return done;
    }

    FX_SSSE3 static void PrefetchEnds(const uint8_t* dst, size_t bytes)
    {
        _mm_prefetch(reinterpret_cast<const char*>(dst), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(dst + bytes - 1), _MM_HINT_T0);
    }
};

// A copy, what identity tables make of a row, in whole cache lines; the
// bytes apart go through the identity table.
struct Ssse3CopyLoops : Ssse3Loops<1> {
    template <RowStores Stores>
    FX_SSSE3 static size_t Vectors(const uint8_t* src, uint8_t* dst, size_t units, const PixelTables&)
    {
        const size_t step = 4 * kVector;
        size_t i = 0;
        for (; i + step <= units; i += step)
            for (size_t k = 0; k < step; k += kVector)
                Store<Stores>(dst + i + k, Load(src + i + k));
        return i;
    }
};

} // namespace

FX_SSSE3 void CopyBytesSsse3(const uint8_t* src, uint8_t* dst, size_t count, const PixelTables& tables,
                             RowStores stores)
{
    if (src != dst)
        MapRowWith<Ssse3CopyLoops, 1>(src, dst, count, tables, stores);
}

FX_SSSE3 void MapBytesSsse3(const uint8_t* src, uint8_t* dst, size_t count, const PixelTables& tables, RowStores stores)
{
    MapRowWith<Ssse3Loops<1>, 1>(src, dst, count, tables, stores);
}

FX_SSSE3 void MapRow3Ssse3(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores stores)
{
    MapRowWith<Ssse3Loops<3>, 3>(src, dst, width > 0 ? static_cast<size_t>(width) : 0, tables, stores);
}

FX_SSSE3 void MapRow4Ssse3(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores stores)
{
    MapRowWith<Ssse3Loops<4>, 4>(src, dst, width > 0 ? static_cast<size_t>(width) : 0, tables, stores);
}

FX_SSSE3 void MakeChainedTablesSsse3(PixelTables& tables, int count)
{
    for (int k = 0; k < count; ++k)
        for (int r = 0; r < 16; ++r) {
            __m128i row = LoadAligned(tables.byte[k] + 16 * r);
            if (r % 8 != 0)
                row = _mm_xor_si128(row, LoadAligned(tables.byte[k] + 16 * (r - 1)));
            _mm_store_si128(reinterpret_cast<__m128i*>(tables.chain[k].row[r]), row);
        }
}

__attribute__((target("sse"))) void FinishStreamingStores() { _mm_sfence(); }

#else

void MapBytesSsse3(const uint8_t* src, uint8_t* dst, size_t count, const PixelTables& tables, RowStores)
{
    MapBytes(src, dst, count, tables.byte[0]);
}

void MakeChainedTablesSsse3(PixelTables&, int) {}

void CopyBytesSsse3(const uint8_t* src, uint8_t* dst, size_t count, const PixelTables& tables, RowStores)
{
    MapBytes(src, dst, count, tables.byte[0]);
}

void MapRow3Ssse3(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores)
{
    MapRow3(src, dst, width, tables);
}

void MapRow4Ssse3(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores)
{
    MapRow4(src, dst, width, tables);
}

void FinishStreamingStores() {}

#endif
