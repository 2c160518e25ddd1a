// The most heap a stretch of a test held at once, from the sanitizer's own
// allocator: a file that must not take more than a fixed amount of memory
// is read inside a HeapPeak's life.
#pragma once

#include <cstdint>

class HeapPeak {
public:
    HeapPeak();   // starts counting from what is held now
    ~HeapPeak();
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;

    // The most bytes held at once beyond what was held at the start.
    uint64_t bytes() const;
};
