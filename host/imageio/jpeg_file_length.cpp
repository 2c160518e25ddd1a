/*
 * Measures what is left of a stream by seeking to its end and back: at position 200 of 1000 bytes
 * the answer is 800.
 */
#include "host/imageio/jpeg_file_length.h"

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace {

#ifdef _WIN32
using Offset = long long;
Offset Tell(std::FILE* file) { return _ftelli64(file); }
int Seek(std::FILE* file, Offset at, int whence) { return _fseeki64(file, at, whence); }
#else
using Offset = off_t;
Offset Tell(std::FILE* file) { return ftello(file); }
int Seek(std::FILE* file, Offset at, int whence) { return fseeko(file, at, whence); }
#endif

} // namespace

bool BytesFromPosition(std::FILE* file, uint64_t* bytes)
{
    const Offset start = Tell(file);
    if (start < 0 || Seek(file, 0, SEEK_END) != 0)
        return false;
    const Offset end = Tell(file);
    // Seeks back before judging `end`, so the position is restored even when Tell failed with -1.
    if (Seek(file, start, SEEK_SET) != 0 || end < start)
        return false;
    *bytes = static_cast<uint64_t>(end - start);
    return true;
}
