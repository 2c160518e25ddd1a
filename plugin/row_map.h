// The row mapping: every sample of a row through its byte's table, one
// function per pixel layout, chosen once per call. No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

// The tables of one call, in byte order of the pixel and in one block, so a
// mapper addresses all of them from one register: byte k of every pixel is
// mapped through byte[k]. RGB rows are stored blue first, so byte[0] is the
// blue table; CMYK tables are held already inverted. Aligned so that no
// 64-byte vector of a table straddles two cache lines.
//
// chain[k] is byte[k] as the 128- and 256-bit loops look it up (see
// row_map_avx2.cpp): each row of sixteen entries XOR the row before it,
// rows 0 and 8 as they are. ChooseRowMapper makes it for the mappers that
// use it, once per call rather than once per row.
struct ChainedTable {
    alignas(16) uint8_t row[16][16];
};

struct PixelTables {
    alignas(64) uint8_t byte[4][256];
    ChainedTable chain[4];
};

// Maps `width` pixels of src into dst. src and dst are either the same row
// (a host may pass one frame as source and destination) or rows that do not
// overlap. Nothing is allocated and nothing outside the pixels is touched.
typedef void (*RowMapper)(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables);

// The instruction sets a mapper may use beyond the i686 baseline, each
// including the ones before it. Every processor runs the portable mappers.
enum class RowIsa { kPortable, kSsse3, kAvx2, kAvx512Vbmi };

// How a mapper writes its rows. Ordinary stores leave the rows in the
// caches, where a host that reads them next finds them. Streaming
// (non-temporal) stores go around the caches and skip the read of each
// destination line that an ordinary store makes first: faster once the
// destination is larger than the last-level cache, and they need
// FinishStreamingStores before anyone else may read the rows.
enum class RowStores { kOrdinary, kStreaming };

// The best instruction set this processor offers and its operating system
// saves across task switches, asked of the processor now (a few cpuid
// instructions, each slow on a virtual machine).
RowIsa DetectRowIsa();

// The size in bytes of this processor's last-level data cache, asked of the
// processor now; 0 when it does not say.
size_t DetectLastLevelCache();

// The same answers, asked of the processor at the first call and kept for
// the life of the process: what the effect uses on every call.
RowIsa RowIsaOfThisProcessor();
size_t LastLevelCacheOfThisProcessor();

// The stores for a call that writes `destinationBytes` in all: streaming
// when they cannot stay in a cache of `lastLevelCache` bytes and the
// instruction set has streaming stores, ordinary otherwise.
RowStores ChooseRowStores(uint64_t destinationBytes, RowIsa isa, size_t lastLevelCache);

// The mapper for pixels of `bytesPerPixel` (1, 3 or 4) bytes, as fast as
// `isa` allows, writing with `stores`, for these tables: what the mapper
// needs beyond byte[] is made into them now. When every byte of the pixel
// has the same table the row is mapped as one flat run of bytes, and an
// identity table makes it a copy.
RowMapper ChooseRowMapper(int bytesPerPixel, PixelTables& tables, RowIsa isa, RowStores stores = RowStores::kOrdinary);

// chain[0..count) made from byte[0..count), with the instruction set the
// 128-bit loops need.
void MakeChainedTablesSsse3(PixelTables& tables, int count);

// Makes the streaming stores made so far by this thread visible to every
// other reader, in order with what the thread writes next. Only after a
// mapper with streaming stores ran, which the processor then has.
void FinishStreamingStores();

// The loops behind the choice. One table for every byte (byte[0], and
// chain[0] for the 128- and 256-bit loops): a flat run of bytes. A table
// per byte of the pixel: per layout. The vector loops write
// whole vectors with `stores` and the bytes before and after them with
// ordinary stores.
void MapBytes(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t table[256]);
void MapRow3(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables);
void MapRow4(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables);
// With identity tables: a copy with `stores`, for any instruction set from
// SSSE3 on; nothing when src is dst.
void CopyBytesSsse3(const uint8_t* src, uint8_t* dst, size_t count, const PixelTables& tables, RowStores stores);
void MapBytesSsse3(const uint8_t* src, uint8_t* dst, size_t count, const PixelTables& tables, RowStores stores);
void MapRow3Ssse3(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores stores);
void MapRow4Ssse3(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores stores);
void MapBytesAvx2(const uint8_t* src, uint8_t* dst, size_t count, const PixelTables& tables, RowStores stores);
void MapRow3Avx2(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores stores);
void MapRow4Avx2(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores stores);
void MapBytesAvx512(const uint8_t* src, uint8_t* dst, size_t count, const PixelTables& tables, RowStores stores);
void MapRow3Avx512(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores stores);
void MapRow4Avx512(const uint8_t* src, uint8_t* dst, int32_t width, const PixelTables& tables, RowStores stores);
