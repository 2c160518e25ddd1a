// The buffers of a strip or a row of tiles, sized from what a file or a
// header declares: bounded, and allocated without throwing.
#pragma once

#include <cstdint>
#include <vector>

// The most one strip or row of tiles may hold, decoded or to encode.
const uint64_t kTiffMaxChunkBytes = uint64_t(256) << 20;

// `block` holds `bytes` zeros; false when they cannot be had.
bool AllocateTiffBuffer(std::vector<uint8_t>* block, uint64_t bytes);
