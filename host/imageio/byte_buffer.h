// Byte buffers sized from what a file declares or a band needs: allocated
// without throwing, so a size no memory can hold is an error of its own.
// No Windows header.
#pragma once

#include <cstdint>
#include <vector>

// `block` holds `bytes` bytes (those past its earlier size zero); false,
// with the block as it was, when they cannot be had.
bool ResizeBytes(std::vector<uint8_t>* block, uint64_t bytes);
