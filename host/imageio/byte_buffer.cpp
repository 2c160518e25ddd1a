#include "host/imageio/byte_buffer.h"

#include <cstddef>
#include <new>

bool ResizeBytes(std::vector<uint8_t>* block, uint64_t bytes)
{
    // Half the address space at most: a size past it is no allocation at all.
    if (bytes > SIZE_MAX / 2)
        return false;
    try {
        block->resize(static_cast<size_t>(bytes));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
