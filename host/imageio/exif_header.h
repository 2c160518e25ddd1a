// The six bytes JPEG puts before the EXIF block in its APP1 segment, which
// some programs also put before it in a WebP file's EXIF chunk. The image
// layer holds the block without them (ImageMetadata::exif). No Windows
// header, no codec library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

const char kExifHeader[] = "Exif\0";  // with the string's own NUL, the second
const size_t kExifHeaderBytes = 6;

// Takes the header off a block that begins with it; whether it did.
inline bool TakeExifHeader(std::vector<uint8_t>* block)
{
    if (block->size() < kExifHeaderBytes || std::memcmp(block->data(), kExifHeader, kExifHeaderBytes) != 0)
        return false;
    block->erase(block->begin(), block->begin() + kExifHeaderBytes);
    return true;
}

// The block with the header before it.
inline std::vector<uint8_t> WithExifHeader(const std::vector<uint8_t>& block)
{
    std::vector<uint8_t> headed(kExifHeader, kExifHeader + kExifHeaderBytes);
    headed.insert(headed.end(), block.begin(), block.end());
    return headed;
}
