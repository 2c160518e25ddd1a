// Reading and writing a stream at 64-bit offsets from a base position, for
// the BMP reader and writer, whose rows have fixed offsets: the stream's
// offsets (host/imageio/file_offset.h) as the unsigned numbers of a BMP
// file's records. No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace bmp {

// The stream's position, or false.
bool TellFile(std::FILE* file, uint64_t* position);
bool SeekFile(std::FILE* file, uint64_t position);
// The stream's length from `base` to its end; the position is left where it was.
bool LengthFrom(std::FILE* file, uint64_t base, uint64_t* length);
// Exactly `size` bytes at `position`, or false.
bool ReadAt(std::FILE* file, uint64_t position, uint8_t* bytes, size_t size);
bool WriteAt(std::FILE* file, uint64_t position, const uint8_t* bytes, size_t size);

} // namespace bmp
