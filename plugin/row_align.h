// Where the vector loops of a row start storing: the bytes before the
// destination's first aligned vector are mapped apart, so that every vector
// store lies within one cache line (a store split across two lines costs a
// full-frame loop about a fifth of its speed, and a streaming store must be
// aligned). No Windows header, no instruction set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/row_map.h"

// Streaming stores fill whole cache lines, so a streamed row starts on a
// line: the line before it is then written by ordinary stores only.
const size_t kCacheLine = 64;

// Rows of ordinary stores shorter than this are not aligned: the bytes
// mapped apart cost them more than the split stores do.
const size_t kAlignOrdinaryFrom = 2048;

// Returned by HeadBytes when no whole number of pixels reaches a boundary
// (a 4-byte pixel at an odd address): the row is then stored unaligned with
// ordinary stores.
const size_t kNoAlignedHead = SIZE_MAX;

// The bytes, whole pixels of `bytesPerPixel`, from dst to the first
// multiple of `alignment` (a power of two); kNoAlignedHead when there is none.
inline size_t HeadBytes(const uint8_t* dst, size_t bytesPerPixel, size_t alignment)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(dst);
    for (size_t k = 0; k < alignment * bytesPerPixel; k += bytesPerPixel) {
        if ((address + k) % alignment == 0)
            return k;
    }
    return kNoAlignedHead;
}

// With streaming stores the head and the tail, the two lines the row shares
// with whatever lies beside it, are written last and with ordinary stores:
// an ordinary store waits for its line to be read, and every streaming store
// behind it waits too, so the loops ask for those lines before the row's
// vectors and store into them after, when they have come.

// How one row of `count` bytes is stored: `head` bytes mapped apart with
// ordinary stores, then vectors with `stores`, streaming only when aligned.
struct RowPlan {
    size_t head;
    RowStores stores;
    bool aligned;  // the vectors after the head start on a multiple of the vector
};

inline RowPlan PlanRow(const uint8_t* dst, size_t count, size_t bytesPerPixel, size_t vector, RowStores stores)
{
    const size_t alignment = stores == RowStores::kStreaming ? kCacheLine : vector;
    if (stores == RowStores::kOrdinary && count < kAlignOrdinaryFrom)
        return {0, RowStores::kOrdinary, false};
    const size_t head = HeadBytes(dst, bytesPerPixel, alignment);
    if (head == kNoAlignedHead || head >= count)
        return {0, RowStores::kOrdinary, false};
    return {head, stores, true};
}
