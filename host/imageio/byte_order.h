// Integers as the formats store them, in either byte order, whatever the
// machine's own. PNG's code uses libpng's png_get_uint_32 and
// png_save_uint_32 instead. No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The unsigned number in `bytes` (1 to 8) bytes at `p`.
inline uint64_t LoadNumber(const uint8_t* p, int bytes, bool bigEndian)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(p[i]) << (8 * (bigEndian ? bytes - 1 - i : i));
    return value;
}

inline uint16_t Load16(const uint8_t* p, bool bigEndian) { return static_cast<uint16_t>(LoadNumber(p, 2, bigEndian)); }
inline uint32_t Load32(const uint8_t* p, bool bigEndian) { return static_cast<uint32_t>(LoadNumber(p, 4, bigEndian)); }
inline uint16_t LoadLittle16(const uint8_t* p) { return Load16(p, false); }
inline uint32_t LoadLittle32(const uint8_t* p) { return Load32(p, false); }
inline uint16_t LoadBig16(const uint8_t* p) { return Load16(p, true); }
inline uint32_t LoadBig32(const uint8_t* p) { return Load32(p, true); }

// `value`'s low `bytes` bytes at `p`.
inline void StoreNumber(uint8_t* p, int bytes, bool bigEndian, uint64_t value)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * (bigEndian ? bytes - 1 - i : i)));
}

inline void StoreLittle16(uint8_t* p, uint32_t value) { StoreNumber(p, 2, false, value); }
inline void StoreLittle32(uint8_t* p, uint32_t value) { StoreNumber(p, 4, false, value); }
inline void StoreBig32(uint8_t* p, uint32_t value) { StoreNumber(p, 4, true, value); }

// `value`'s low `bytes` bytes after the end of `out`.
inline void AppendNumber(std::vector<uint8_t>* out, int bytes, bool bigEndian, uint64_t value)
{
    out->resize(out->size() + static_cast<size_t>(bytes));
    StoreNumber(out->data() + out->size() - bytes, bytes, bigEndian, value);
}
