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
    uint8_t of[Vectors][BytesPerPixel][64];
};

template <int BytesPerPixel, int Vectors> constexpr PositionBytes<BytesPerPixel, Vectors> MakePositionBytes()
{
    PositionBytes<BytesPerPixel, Vectors> m{};
    for (int j = 0; j < Vectors; ++j)
        for (int c = 0; c < BytesPerPixel; ++c)
            for (int i = 0; i < 64; ++i)
                m.of[j][c][i] = (64 * j + i) % BytesPerPixel == c ? 0x80 : 0;
    return m;
}

template <int BytesPerPixel, int Vectors>
alignas(64) constexpr PositionBytes<BytesPerPixel, Vectors> kPositionBytes =
    MakePositionBytes<BytesPerPixel, Vectors>();

FX_AVX512 inline __m512i Load(const uint8_t* p) { return _mm512_loadu_si512(p); }

// Maps the whole groups of `count` bytes and returns how many bytes that
// was. Table halves are loaded once per group and used by all its vectors,
// so a group holds as many vectors as the eight registers allow.
template <int BytesPerPixel, int Vectors>
FX_AVX512 size_t MapGroupsAvx512(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* const table[])
{
    const size_t group = Vectors * kVector;
    const PositionBytes<BytesPerPixel, Vectors>& positions = kPositionBytes<BytesPerPixel, Vectors>;
    size_t i = 0;
    for (; i + group <= count; i += group) {
        __m512i v[Vectors];
        __mmask64 high[Vectors];
        for (int j = 0; j < Vectors; ++j) {
            v[j] = Load(src + i + kVector * j);
            high[j] = _mm512_movepi8_mask(v[j]);
        }
        for (int c = 0; c < BytesPerPixel; ++c)
            for (int half = 0; half < 2; ++half) {
                const __m512i a = Load(table[c] + kHalfTable * half);
                const __m512i b = Load(table[c] + kHalfTable * half + kVector);
                for (int j = 0; j < Vectors; ++j) {
                    const __mmask64 position = _mm512_movepi8_mask(Load(positions.of[j][c]));
                    const __mmask64 bytes =
                        half ? _kand_mask64(high[j], position) : _kandn_mask64(high[j], position);
                    v[j] = _mm512_mask2_permutex2var_epi8(a, v[j], bytes, b);
                }
            }
        for (int j = 0; j < Vectors; ++j)
            _mm512_storeu_si512(dst + i + kVector * j, v[j]);
    }
    return i;
}

// Whole pixels after the mapped groups, in pixels.
inline int32_t PixelsIn(size_t bytes, int bytesPerPixel) { return static_cast<int32_t>(bytes / bytesPerPixel); }

} // namespace

FX_AVX512 void MapBytesAvx512(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t table[256])
{
    const uint8_t* const tables[1] = {table};
    size_t i = MapGroupsAvx512<1, 4>(src, dst, count, tables);
    i += MapGroupsAvx512<1, 1>(src + i, dst + i, count - i, tables);
    _mm256_zeroupper();
    // The tail byte by byte: re-mapping an overlapping last vector would map
    // bytes twice when src is dst.
    for (; i < count; ++i)
        dst[i] = table[src[i]];
}

// Three-byte pixels repeat their layout every three vectors (64 pixels).
FX_AVX512 void MapRow3Avx512(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables)
{
    const uint8_t* const byTable[3] = {tables.byte[0], tables.byte[1], tables.byte[2]};
    const size_t done = width > 0 ? MapGroupsAvx512<3, 3>(src, dst, static_cast<size_t>(width) * 3, byTable) : 0;
    _mm256_zeroupper();
    MapRow3(src + done, dst + done, width - PixelsIn(done, 3), tables);
}

// Four-byte pixels have the same layout in every vector (16 pixels).
FX_AVX512 void MapRow4Avx512(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables)
{
    const uint8_t* const byTable[4] = {tables.byte[0], tables.byte[1], tables.byte[2], tables.byte[3]};
    size_t done = 0;
    if (width > 0) {
        const size_t bytes = static_cast<size_t>(width) * 4;
        done = MapGroupsAvx512<4, 4>(src, dst, bytes, byTable);
        done += MapGroupsAvx512<4, 1>(src + done, dst + done, bytes - done, byTable);
    }
    _mm256_zeroupper();
    MapRow4(src + done, dst + done, width - PixelsIn(done, 4), tables);
}

#else

void MapBytesAvx512(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t table[256])
{
    MapBytes(src, dst, count, table);
}

void MapRow3Avx512(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables)
{
    MapRow3(src, dst, width, tables);
}

void MapRow4Avx512(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables)
{
    MapRow4(src, dst, width, tables);
}

#endif
