// The portable mappers and the choice between all of them.
//
// The loops read and write four bytes at a time and assemble each output
// word from four lookups: that halves the memory operations of a byte loop,
// and the tables of a call sit in one block, so on i686 the lookups of all
// channels share one base register.
#include "plugin/row_map.h"

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are assembled byte 0 lowest");

namespace {

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// Byte k of `word` mapped through table tk, all four tables of one block:
// the compiler addresses them from one base register with offsets.
inline uint32_t Lookup4(uint32_t word, const PixelTables& t, int t0, int t1, int t2, int t3)
{
    return static_cast<uint32_t>(t.byte[t0][word & 0xFF]) | static_cast<uint32_t>(t.byte[t1][(word >> 8) & 0xFF]) << 8 |
           static_cast<uint32_t>(t.byte[t2][(word >> 16) & 0xFF]) << 16 |
           static_cast<uint32_t>(t.byte[t3][word >> 24]) << 24;
}

inline uint32_t Lookup4(uint32_t word, const uint8_t* table)
{
    return static_cast<uint32_t>(table[word & 0xFF]) | static_cast<uint32_t>(table[(word >> 8) & 0xFF]) << 8 |
           static_cast<uint32_t>(table[(word >> 16) & 0xFF]) << 16 | static_cast<uint32_t>(table[word >> 24]) << 24;
}

// A row is at most the address space: width x bytes per pixel cannot wrap
// for a row that exists.
inline size_t RowBytes(int32_t width, int bytesPerPixel)
{
    return width > 0 ? static_cast<size_t>(width) * bytesPerPixel : 0;
}

template <int BytesPerPixel>
void MapRowOneTable(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables)
{
    MapBytes(src, dst, RowBytes(width, BytesPerPixel), tables.byte[0]);
}

// The vector mappers of one instruction set, with the stores of the call.
typedef void (*ByteLoop)(const uint8_t* src, uint8_t* dst, size_t count, const PixelTables& tables,
                         RowStores stores);
typedef void (*PixelLoop)(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables,
                          RowStores stores);

template <ByteLoop Loop, int BytesPerPixel, RowStores Stores>
void MapRowOneTableWith(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables)
{
    Loop(src, dst, RowBytes(width, BytesPerPixel), tables, Stores);
}

template <PixelLoop Loop, RowStores Stores>
void MapRowWith(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables)
{
    Loop(src, dst, width, tables, Stores);
}

// Identity tables (every level 10, the default): the row is its own image.
template <int BytesPerPixel>
void CopyRow(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables&)
{
    if (src != dst)
        std::memcpy(dst, src, RowBytes(width, BytesPerPixel));
}

bool OneTable(int bytesPerPixel, const PixelTables& tables)
{
    for (int k = 1; k < bytesPerPixel; ++k) {
        if (std::memcmp(tables.byte[0], tables.byte[k], sizeof tables.byte[k]) != 0)
            return false;
    }
    return true;
}

bool IsIdentity(const uint8_t table[256])
{
    for (int v = 0; v < 256; ++v) {
        if (table[v] != v)
            return false;
    }
    return true;
}

template <ByteLoop Loop, int BytesPerPixel> RowMapper WithStores(RowStores stores)
{
    return stores == RowStores::kStreaming ? MapRowOneTableWith<Loop, BytesPerPixel, RowStores::kStreaming>
                                           : MapRowOneTableWith<Loop, BytesPerPixel, RowStores::kOrdinary>;
}

template <PixelLoop Loop> RowMapper WithStores(RowStores stores)
{
    return stores == RowStores::kStreaming ? MapRowWith<Loop, RowStores::kStreaming>
                                           : MapRowWith<Loop, RowStores::kOrdinary>;
}

template <int BytesPerPixel> RowMapper OneTableMapper(const PixelTables& tables, RowIsa isa, RowStores stores)
{
    // memcpy reads each destination line before writing it; a copy that
    // streams does not.
    if (IsIdentity(tables.byte[0]))
        return isa != RowIsa::kPortable && stores == RowStores::kStreaming
                   ? WithStores<CopyBytesSsse3, BytesPerPixel>(stores)
                   : CopyRow<BytesPerPixel>;
    switch (isa) {
    case RowIsa::kAvx512Vbmi:
        return WithStores<MapBytesAvx512, BytesPerPixel>(stores);
    case RowIsa::kAvx2:
        return WithStores<MapBytesAvx2, BytesPerPixel>(stores);
    case RowIsa::kSsse3:
        return WithStores<MapBytesSsse3, BytesPerPixel>(stores);
    default:
        return MapRowOneTable<BytesPerPixel>;
    }
}

RowMapper PixelMapper(int bytesPerPixel, RowIsa isa, RowStores stores)
{
    const bool three = bytesPerPixel == 3;
    switch (isa) {
    case RowIsa::kAvx512Vbmi:
        return three ? WithStores<MapRow3Avx512>(stores) : WithStores<MapRow4Avx512>(stores);
    case RowIsa::kAvx2:
        return three ? WithStores<MapRow3Avx2>(stores) : WithStores<MapRow4Avx2>(stores);
    case RowIsa::kSsse3:
        return three ? WithStores<MapRow3Ssse3>(stores) : WithStores<MapRow4Ssse3>(stores);
    default:
        return three ? MapRow3 : MapRow4;
    }
}

} // namespace
// Three bytes per pixel, blue, green, red, each with its table: four pixels
// are three words, and the tables rotate through the bytes of those words.
void MapRow3(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables)
{
    int32_t x = 0;
    for (; x + 4 <= width; x += 4, src += 12, dst += 12) {
        Store32(dst, Lookup4(Load32(src), tables, 0, 1, 2, 0));
        Store32(dst + 4, Lookup4(Load32(src + 4), tables, 1, 2, 0, 1));
        Store32(dst + 8, Lookup4(Load32(src + 8), tables, 2, 0, 1, 2));
    }
    for (; x < width; ++x, src += 3, dst += 3) {
        dst[0] = tables.byte[0][src[0]];
        dst[1] = tables.byte[1][src[1]];
        dst[2] = tables.byte[2][src[2]];
    }
}

// Four bytes per pixel, each with its table: one word per pixel.
void MapRow4(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables)
{
    int32_t x = 0;
    for (; x + 2 <= width; x += 2, src += 8, dst += 8) {
        Store32(dst, Lookup4(Load32(src), tables, 0, 1, 2, 3));
        Store32(dst + 4, Lookup4(Load32(src + 4), tables, 0, 1, 2, 3));
    }
    if (x < width)
        Store32(dst, Lookup4(Load32(src), tables, 0, 1, 2, 3));
}

void MapBytes(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t table[256])
{
    size_t i = 0;
    for (; i + 12 <= count; i += 12) {
        Store32(dst + i, Lookup4(Load32(src + i), table));
        Store32(dst + i + 4, Lookup4(Load32(src + i + 4), table));
        Store32(dst + i + 8, Lookup4(Load32(src + i + 8), table));
    }
    for (; i < count; ++i)
        dst[i] = table[src[i]];
}

RowStores ChooseRowStores(uint64_t destinationBytes, RowIsa isa, size_t lastLevelCache)
{
    if (isa == RowIsa::kPortable || lastLevelCache == 0)
        return RowStores::kOrdinary;
    return destinationBytes > lastLevelCache ? RowStores::kStreaming : RowStores::kOrdinary;
}

RowMapper ChooseRowMapper(int bytesPerPixel, PixelTables& tables, RowIsa isa, RowStores stores)
{
    if (isa == RowIsa::kPortable)
        stores = RowStores::kOrdinary;
    const int layout = bytesPerPixel == 1 || bytesPerPixel == 3 ? bytesPerPixel : 4;
    const bool oneTable = OneTable(layout, tables);
    if (isa == RowIsa::kSsse3 || isa == RowIsa::kAvx2)
        MakeChainedTablesSsse3(tables, oneTable ? 1 : layout);
    switch (layout) {
    case 1:
        return OneTableMapper<1>(tables, isa, stores);
    case 3:
        return oneTable ? OneTableMapper<3>(tables, isa, stores) : PixelMapper(3, isa, stores);
    default:
        return oneTable ? OneTableMapper<4>(tables, isa, stores) : PixelMapper(4, isa, stores);
    }
}
