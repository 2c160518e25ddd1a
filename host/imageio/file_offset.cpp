/*
 * Each platform's own 64-bit tell and seek calls are wrapped here, and the size measurement is
 * built on those wrappers.
 */
#include "host/imageio/file_offset.h"

#ifndef _WIN32
#include <sys/types.h>

// fseeko takes off_t: it must hold a file past 4 GB.
static_assert(sizeof(off_t) == 8, "64-bit file offsets");
#endif

int64_t FileTell64(std::FILE* file)
{
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<int64_t>(ftello(file));
#endif
}

bool FileSeek64(std::FILE* file, int64_t offset, int whence)
{
#ifdef _WIN32
    return _fseeki64(file, offset, whence) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
#endif
}

int64_t FileBytesFrom(std::FILE* file, int64_t start)
{
    const int64_t at = FileTell64(file);
    if (at < 0 || !FileSeek64(file, 0, SEEK_END))
        return -1;
    const int64_t end = FileTell64(file);
    // Seeking back comes before the comparison, so a stream that ends before `start` is restored
    // too: of 4 bytes, start 4 gives 0, start 10 gives -1.
    if (!FileSeek64(file, at, SEEK_SET) || end < start)
        return -1;
    return end - start;
}
