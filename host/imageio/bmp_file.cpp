/*
 * Gives stdio streams 64-bit positions on Windows and elsewhere: two thin wrappers hide the
 * platform's seek and tell calls, and the functions below build on them with unsigned offsets and
 * a bool result. Reads and writes seek first, so they do not depend on the stream's earlier
 * position.
 */
#include "host/imageio/bmp_file.h"

#include <cstdint>
#ifndef _WIN32
#include <sys/types.h>
#endif

namespace bmp {

namespace {

#ifdef _WIN32
using FileOffset = long long;
int SeekRaw(std::FILE* file, FileOffset offset, int whence) { return _fseeki64(file, offset, whence); }
FileOffset TellRaw(std::FILE* file) { return _ftelli64(file); }
#else
using FileOffset = off_t;
// Stops the build where off_t is 32 bits, as offsets past 2 GB would be cut off there.
static_assert(sizeof(off_t) == 8, "64-bit file offsets");
int SeekRaw(std::FILE* file, FileOffset offset, int whence) { return fseeko(file, offset, whence); }
FileOffset TellRaw(std::FILE* file) { return ftello(file); }
#endif

const uint64_t kMaxOffset = static_cast<uint64_t>(INT64_MAX);

} // namespace

bool TellFile(std::FILE* file, uint64_t* position)
{
    const FileOffset at = TellRaw(file);
    if (at < 0)
        return false;
    *position = static_cast<uint64_t>(at);
    return true;
}

bool SeekFile(std::FILE* file, uint64_t position)
{
    return position <= kMaxOffset && SeekRaw(file, static_cast<FileOffset>(position), SEEK_SET) == 0;
}

bool LengthFrom(std::FILE* file, uint64_t base, uint64_t* length)
{
    uint64_t end = 0;
    // A base past the end fails here because the unsigned subtraction would wrap: with 100 bytes
    // and base 120 it would give a huge length.
    if (SeekRaw(file, 0, SEEK_END) != 0 || !TellFile(file, &end) || end < base)
        return false;
    *length = end - base;
    return true;
}

bool ReadAt(std::FILE* file, uint64_t position, uint8_t* bytes, size_t size)
{
    // A short read counts as failure, though `bytes` may then be partly filled.
    return SeekFile(file, position) && std::fread(bytes, 1, size, file) == size;
}

bool WriteAt(std::FILE* file, uint64_t position, const uint8_t* bytes, size_t size)
{
    return SeekFile(file, position) && std::fwrite(bytes, 1, size, file) == size;
}

} // namespace bmp
