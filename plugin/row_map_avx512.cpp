// The row loops with the 512-bit byte permutes (AVX-512 VBMI), called only
// when the processor and the system have them. As with the AVX2 loops, the
// instruction set is a function attribute, never a flag of the build.
//
// One two-source byte permute looks 64 samples up in 128 table entries, so
// a whole 256-entry table is two permutes: the low half for samples below
// 128, the high half for the rest. The masked form replaces only the bytes
// whose mask bit is set and keeps the others as they are, so the samples of
// every channel and every half are replaced in turn, each byte once, and no
// sorting of pixels into channels is needed: the mask of a permute is the
// bytes of one channel (by position) that lie in one half (by top bit).
#include "plugin/row_align.h"
#include "plugin/row_map.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define FX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace {

const size_t kVector = 64;
const size_t kHalfTable = 128;

// Byte i of vector j of a run of whole pixels has its top bit set where it
// belongs to byte `channel` of its pixel. The masks are made from these
// bytes on the vector side: on i686 a 64-bit mask constant is built in
// memory from two 32-bit halves and read back whole, which stalls the
// loop.
template <int BytesPerPixel, int Vectors> struct PositionBytes {
    uint8_t of[Vectors][BytesPerPixel][kVector];
};

template <int BytesPerPixel, int Vectors> constexpr PositionBytes<BytesPerPixel, Vectors> MakePositionBytes()
{
    PositionBytes<BytesPerPixel, Vectors> m{};
    for (int j = 0; j < Vectors; ++j)
        for (int c = 0; c < BytesPerPixel; ++c)
            for (size_t i = 0; i < kVector; ++i)
                m.of[j][c][i] = (kVector * j + i) % BytesPerPixel == static_cast<size_t>(c) ? 0x80 : 0;
    return m;
}

template <int BytesPerPixel, int Vectors>
alignas(64) constexpr PositionBytes<BytesPerPixel, Vectors> kPositionBytes =
    MakePositionBytes<BytesPerPixel, Vectors>();

FX_AVX512 inline __m512i Load(const uint8_t* p) { return _mm512_loadu_si512(p); }

// The first `Used` vectors of a group of `Vectors` mapped in place. Table
// halves are loaded once per group and used by all its vectors, so a group
// holds as many vectors as the eight registers allow.
template <int BytesPerPixel, int Vectors, int Used = Vectors>
FX_AVX512 inline void MapGroupVectorsAvx512(__m512i (&v)[Used], const uint8_t* const table[])
{
    static_assert(Used >= 1 && Used <= Vectors, "a part of a group");
    if constexpr (BytesPerPixel == 1) {
        // One table for every byte: both halves looked up at once, not one
        // after the other, and each byte taken from its half.
        for (int j = 0; j < Used; ++j) {
            const __mmask64 high = _mm512_movepi8_mask(v[j]);
            const __m512i low = _mm512_permutex2var_epi8(Load(table[0]), v[j], Load(table[0] + kVector));
            const __m512i upper =
                _mm512_permutex2var_epi8(Load(table[0] + kHalfTable), v[j], Load(table[0] + kHalfTable + kVector));
            v[j] = _mm512_mask_blend_epi8(high, low, upper);
        }
        return;
    }
    const PositionBytes<BytesPerPixel, Vectors>& positions = kPositionBytes<BytesPerPixel, Vectors>;
    __mmask64 high[Used];
    for (int j = 0; j < Used; ++j)
        high[j] = _mm512_movepi8_mask(v[j]);
    for (int c = 0; c < BytesPerPixel; ++c)
        for (int half = 0; half < 2; ++half) {
            const __m512i a = Load(table[c] + kHalfTable * half);
            const __m512i b = Load(table[c] + kHalfTable * half + kVector);
            for (int j = 0; j < Used; ++j) {
                const __mmask64 position = _mm512_movepi8_mask(Load(positions.of[j][c]));
                const __mmask64 bytes = half ? _kand_mask64(high[j], position) : _kandn_mask64(high[j], position);
                v[j] = _mm512_mask2_permutex2var_epi8(a, v[j], bytes, b);
            }
        }
}

// A group of loaded vectors mapped and stored to `out`. A streaming store
// needs `out` aligned to the vector.
template <int BytesPerPixel, int Vectors, RowStores Stores>
FX_AVX512 inline void MapGroupAvx512(__m512i (&v)[Vectors], uint8_t* out, const uint8_t* const table[])
{
    MapGroupVectorsAvx512<BytesPerPixel, Vectors>(v, table);
    for (int j = 0; j < Vectors; ++j) {
        if (Stores == RowStores::kStreaming)
            _mm512_stream_si512(reinterpret_cast<__m512i*>(out + kVector * j), v[j]);
        else
            _mm512_storeu_si512(out + kVector * j, v[j]);
    }
}

// Maps the whole groups of `count` bytes and returns how many bytes that
// was. A streaming store needs dst aligned to the vector.
template <int BytesPerPixel, int Vectors, RowStores Stores>
FX_AVX512 size_t MapGroupsAvx512(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* const table[])
{
    const size_t group = Vectors * kVector;
    size_t i = 0;
    for (; i + group <= count; i += group) {
        __m512i v[Vectors];
        for (int j = 0; j < Vectors; ++j)
            v[j] = Load(src + i + kVector * j);
        MapGroupAvx512<BytesPerPixel, Vectors, Stores>(v, dst + i, table);
    }
    return i;
}

// Byte i of vector j of a group: 64j + i. Fits a byte, since a group has at
// most four vectors.
struct ByteIndex {
    uint8_t of[256];
};

constexpr ByteIndex MakeByteIndex()
{
    ByteIndex index{};
    for (int i = 0; i < 256; ++i)
        index.of[i] = static_cast<uint8_t>(i);
    return index;
}

alignas(64) constexpr ByteIndex kByteIndex = MakeByteIndex();

// The groups of a source that sits differently within a cache line from
// its aligned destination. There every vector load would span two lines,
// which costs the loops of three and four tables (whose loaded samples are
// the permutes' merge targets) about a third of their speed; they read the
// aligned lines instead and take each vector out of two of them with one
// more permute. Only groups whose lines lie within the `count` bytes are
// read so: the first group, and those whose last line would reach past the
// end, are loaded as they are. Returns the bytes mapped, like
// MapGroupsAvx512.
template <int BytesPerPixel, int Vectors, RowStores Stores>
FX_AVX512 size_t MapRealignedGroupsAvx512(const uint8_t* src, uint8_t* dst, size_t count,
                                          const uint8_t* const table[])
{
    const size_t group = Vectors * kVector;
    const size_t shift = reinterpret_cast<uintptr_t>(src) % kVector;
    if (shift == 0 || count < 2 * group + kVector)
        return MapGroupsAvx512<BytesPerPixel, Vectors, Stores>(src, dst, count, table);
    alignas(64) uint8_t take[kVector];
    for (size_t k = 0; k < kVector; ++k)
        take[k] = static_cast<uint8_t>(shift + k);  // below 128: bytes of the two lines in turn
    size_t i = MapGroupsAvx512<BytesPerPixel, Vectors, Stores>(src, dst, group, table);
    for (; i + group + kVector - shift <= count; i += group) {
        const uint8_t* const lines = src + i - shift;
        __m512i v[Vectors];
        for (int j = 0; j < Vectors; ++j)
            v[j] = _mm512_permutex2var_epi8(_mm512_load_si512(lines + kVector * j), Load(take),
                                            _mm512_load_si512(lines + kVector * (j + 1)));
        MapGroupAvx512<BytesPerPixel, Vectors, Stores>(v, dst + i, table);
    }
    return i + MapGroupsAvx512<BytesPerPixel, Vectors, Stores>(src + i, dst + i, count - i, table);
}

// Maps a part of a group, `count` bytes, fewer than a group, in its first
// `Used` vectors: masked loads read nothing beyond the bytes (a masked-off
// byte cannot fault) and masked stores write nothing beyond them.
template <int BytesPerPixel, int Vectors, int Used>
FX_AVX512 void MapPartAvx512(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* const table[])
{
    static_assert(Vectors * kVector <= sizeof kByteIndex.of, "a group's byte index fits a byte");
    // The masks by a compare on the vector side: on i686 a 64-bit mask made
    // in general registers reaches a mask register through memory, and the
    // read of the two 32-bit halves as one waits for both stores.
    const __m512i limit = _mm512_set1_epi8(static_cast<char>(count));
    __mmask64 mask[Used];
    __m512i v[Used];
    for (int j = 0; j < Used; ++j) {
        mask[j] = _mm512_cmplt_epu8_mask(Load(kByteIndex.of + kVector * j), limit);
        v[j] = _mm512_maskz_loadu_epi8(mask[j], src + kVector * j);
    }
    MapGroupVectorsAvx512<BytesPerPixel, Vectors, Used>(v, table);
    for (int j = 0; j < Used; ++j)
        _mm512_mask_storeu_epi8(dst + kVector * j, mask[j], v[j]);
}

// A part of a group in as few vectors as hold it: a narrow row is often
// one part, and the vectors it does not reach would cost it as much again.
template <int BytesPerPixel, int Vectors>
FX_AVX512 void MapPartOfGroupAvx512(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* const table[])
{
    static_assert(Vectors <= 4, "parts of up to four vectors");
    switch ((count + kVector - 1) / kVector) {
    case 1:
        MapPartAvx512<BytesPerPixel, Vectors, 1>(src, dst, count, table);
        break;
    case 2:
        MapPartAvx512<BytesPerPixel, Vectors, (Vectors < 2 ? Vectors : 2)>(src, dst, count, table);
        break;
    case 3:
        MapPartAvx512<BytesPerPixel, Vectors, (Vectors < 3 ? Vectors : 3)>(src, dst, count, table);
        break;
    default:
        MapPartAvx512<BytesPerPixel, Vectors, Vectors>(src, dst, count, table);
        break;
    }
}

FX_AVX512 inline void PrefetchEnds(const uint8_t* dst, size_t count)
{
    _mm_prefetch(reinterpret_cast<const char*>(dst), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(dst + count - 1), _MM_HINT_T0);
}

// A run of `count` bytes of whole pixels: a masked part up to the vector
// boundary (fewer than a group of pixels, so at most one part), the whole
// groups, and a masked part for the rest; with streaming stores the head
// after the groups (see row_align.h).
template <int BytesPerPixel>
FX_AVX512 void MapRunAvx512(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* const table[],
                            RowStores stores)
{
    // Three-byte pixels repeat their layout every three vectors (64 pixels);
    // the others in every vector, and four vectors share each table load.
    constexpr int kVectors = BytesPerPixel == 3 ? 3 : 4;
    const RowPlan plan = PlanRow(dst, count, BytesPerPixel, kVector, stores);
    const bool streaming = plan.stores == RowStores::kStreaming;
    if (streaming)
        PrefetchEnds(dst, count);
    else if (plan.head > 0)
        MapPartOfGroupAvx512<BytesPerPixel, kVectors>(src, dst, plan.head, table);
    size_t i = plan.head;
    // One table costs two permutes a vector: there the extra permute of
    // realigning costs more than the loads spanning lines.
    const bool realign = BytesPerPixel > 1 && plan.aligned;
    const uint8_t* const from = src + i;
    uint8_t* const to = dst + i;
    if (streaming)
        i += realign ? MapRealignedGroupsAvx512<BytesPerPixel, kVectors, RowStores::kStreaming>(from, to, count - i, table)
                     : MapGroupsAvx512<BytesPerPixel, kVectors, RowStores::kStreaming>(from, to, count - i, table);
    else
        i += realign ? MapRealignedGroupsAvx512<BytesPerPixel, kVectors, RowStores::kOrdinary>(from, to, count - i, table)
                     : MapGroupsAvx512<BytesPerPixel, kVectors, RowStores::kOrdinary>(from, to, count - i, table);
    if (streaming && plan.head > 0)
        MapPartOfGroupAvx512<BytesPerPixel, kVectors>(src, dst, plan.head, table);
    if (i < count)
        MapPartOfGroupAvx512<BytesPerPixel, kVectors>(src + i, dst + i, count - i, table);
    _mm256_zeroupper();
}

inline size_t RunBytes(int32_t width, int bytesPerPixel)
{
    return width > 0 ? static_cast<size_t>(width) * bytesPerPixel : 0;
}

} // namespace

FX_AVX512 void MapBytesAvx512(const uint8_t* src, uint8_t* dst, size_t count, const PixelTables& tables,
                              RowStores stores)
{
    const uint8_t* const table[1] = {tables.byte[0]};
    MapRunAvx512<1>(src, dst, count, table, stores);
}

FX_AVX512 void MapRow3Avx512(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores stores)
{
    const uint8_t* const byTable[3] = {tables.byte[0], tables.byte[1], tables.byte[2]};
    MapRunAvx512<3>(src, dst, RunBytes(width, 3), byTable, stores);
}

FX_AVX512 void MapRow4Avx512(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores stores)
{
    const uint8_t* const byTable[4] = {tables.byte[0], tables.byte[1], tables.byte[2], tables.byte[3]};
    MapRunAvx512<4>(src, dst, RunBytes(width, 4), byTable, stores);
}

#else

void MapBytesAvx512(const uint8_t* src, uint8_t* dst, size_t count, const PixelTables& tables, RowStores)
{
    MapBytes(src, dst, count, tables.byte[0]);
}

void MapRow3Avx512(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores)
{
    MapRow3(src, dst, width, tables);
}

void MapRow4Avx512(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores)
{
    MapRow4(src, dst, width, tables);
}

#endif
