// CMYK as JPEG files with the Adobe marker store it: 255 - ink, so 0 is full
// ink. The host's samples are the other way round (0 = no ink). No Windows
// header.
#pragma once

#include <cstddef>
#include <cstdint>

// `to` may be `from`.
inline void InvertInk(const uint8_t* from, uint8_t* to, size_t bytes)
{
    const uint8_t kInkMost = 255;
    for (size_t i = 0; i < bytes; ++i)
        to[i] = static_cast<uint8_t>(kInkMost - from[i]);
}
