/*
 * Wraps the signed 64-bit offsets of the file helpers in unsigned ones and turns their failures
 * into false. Reads and writes go through SeekFile first, so they do not depend on where the
 * stream stood.
 */
#include "host/imageio/bmp_codec.h"

#include "host/imageio/file_offset.h"

namespace bmp {

bool TellFile(std::FILE* file, uint64_t* position)
{
    const int64_t at = FileTell64(file);
    if (at < 0)
        return false;
    *position = static_cast<uint64_t>(at);
    return true;
}

bool SeekFile(std::FILE* file, uint64_t position)
{
    // A larger position would turn negative in the cast, so it is refused before it.
    return position <= static_cast<uint64_t>(INT64_MAX) && FileSeek64(file, static_cast<int64_t>(position), SEEK_SET);
}

bool LengthFrom(std::FILE* file, uint64_t base, uint64_t* length)
{
    // A base that does not fit the signed type takes the same failure path as a negative answer
    // from the helper.
    const int64_t bytes =
        base <= static_cast<uint64_t>(INT64_MAX) ? FileBytesFrom(file, static_cast<int64_t>(base)) : -1;
    if (bytes < 0)
        return false;
    *length = static_cast<uint64_t>(bytes);
    return true;
}

bool ReadAt(std::FILE* file, uint64_t position, uint8_t* bytes, size_t size)
{
    return SeekFile(file, position) && std::fread(bytes, 1, size, file) == size;
}

bool WriteAt(std::FILE* file, uint64_t position, const uint8_t* bytes, size_t size)
{
    return SeekFile(file, position) && std::fwrite(bytes, 1, size, file) == size;
}

} // namespace bmp
