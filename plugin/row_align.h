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

// The bytes apart from the vectors, `units` of them: pixels of
// BytesPerUnit bytes, or bytes of a run with one table.
template <size_t BytesPerUnit>
inline void MapApart(const uint8_t* src, uint8_t* dst, size_t units, const PixelTables& tables)
{
    if constexpr (BytesPerUnit == 1)
        MapBytes(src, dst, units, tables.byte[0]);
    else if constexpr (BytesPerUnit == 3)
        MapRow3(src, dst, static_cast<int32_t>(units), tables);
    else
        MapRow4(src, dst, static_cast<int32_t>(units), tables);
}

// A row of `units` through the vector loops of one instruction set, Loops:
//   Loops::kVectorBytes                      the bytes of a vector
//   Loops::Vectors<Stores>(src, dst, units, tables)
//                                            maps whole steps of vectors from
//                                            the start, returns the units
//                                            mapped, and leaves the vector
//                                            registers as portable code wants
//   Loops::PrefetchEnds(dst, bytes)          asks for the row's end lines
// The head up to the boundary and the tail are mapped apart (the tail
// because re-mapping an overlapping last vector would map bytes twice when
// src is dst).
template <class Loops, size_t BytesPerUnit>
inline void MapRowWith(const uint8_t* src, uint8_t* dst, size_t units, const PixelTables& tables, RowStores stores)
{
    const size_t bytes = units * BytesPerUnit;
    const RowPlan plan = PlanRow(dst, bytes, BytesPerUnit, Loops::kVectorBytes, stores);
    const bool streaming = plan.stores == RowStores::kStreaming;
    const size_t head = plan.head / BytesPerUnit;
    if (streaming)
        Loops::PrefetchEnds(dst, bytes);
    else
        MapApart<BytesPerUnit>(src, dst, head, tables);
    const uint8_t* const from = src + plan.head;
    uint8_t* const to = dst + plan.head;
    const size_t done = head + (streaming ? Loops::template Vectors<RowStores::kStreaming>(from, to, units - head, tables)
                                          : Loops::template Vectors<RowStores::kOrdinary>(from, to, units - head, tables));
    if (streaming)
        MapApart<BytesPerUnit>(src, dst, head, tables);
    MapApart<BytesPerUnit>(src + done * BytesPerUnit, dst + done * BytesPerUnit, units - done, tables);
}
