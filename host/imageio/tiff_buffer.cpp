/*
 * Clears the block before resizing it, so no earlier contents are kept.
 */
#include "host/imageio/tiff_buffer.h"

#include "host/imageio/byte_buffer.h"

bool AllocateTiffBuffer(std::vector<uint8_t>* block, uint64_t bytes)
{
    block->clear();
    return ResizeBytes(block, bytes);
}
