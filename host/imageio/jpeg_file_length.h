// How many bytes a stream holds from its current position to its end, with
// 64-bit offsets on every platform. No Windows header.
#pragma once

#include <cstdint>
#include <cstdio>

// The position is where it was afterwards. False when the stream cannot
// seek (a pipe).
bool BytesFromPosition(std::FILE* file, uint64_t* bytes);
