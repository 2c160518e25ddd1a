#include "host/imageio/tiff_buffer.h"

#include <cstddef>
#include <new>

bool AllocateTiffBuffer(std::vector<uint8_t>* block, uint64_t bytes)
{
    if (bytes > SIZE_MAX / 2)
        return false;
    try {
        block->assign(static_cast<size_t>(bytes), 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
