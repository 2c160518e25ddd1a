// Positions in the caller's FILE* with 64-bit offsets on every platform, so
// that a codec reads and writes files past 4 GB on 32-bit Windows as it does
// natively. No Windows header: _fseeki64 on Windows, fseeko elsewhere.
#pragma once

#include <cstdint>
#include <cstdio>

// The stream's position, or -1.
int64_t FileTell64(std::FILE* file);
// Moves to `offset` from `whence` (SEEK_SET, SEEK_CUR or SEEK_END).
bool FileSeek64(std::FILE* file, int64_t offset, int whence);
// How many bytes the stream holds from `start` to its end; -1 when it cannot
// seek (a pipe) or ends before `start`. The position is left where it was.
int64_t FileBytesFrom(std::FILE* file, int64_t start);
