// The least any lookup by 16-entry byte shuffles does: for each vector of
// samples, a shuffle of each of the table's sixteen rows and fifteen merges
// of their results, with ordinary stores. Its time is the floor of the row
// loops of that instruction set on this processor: when the floor is slower
// than a copy, no such lookup can beat one. The bytes it writes are not a
// mapping; only its time counts.
#pragma once

#include <cstddef>
#include <cstdint>

// 64 bytes at a time; `rows` is 256 bytes, 16-byte aligned.
void ShuffleFloorSsse3(const uint8_t* src, uint8_t* dst, size_t bytes, const uint8_t* rows);
void ShuffleFloorAvx2(const uint8_t* src, uint8_t* dst, size_t bytes, const uint8_t* rows);
