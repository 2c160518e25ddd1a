// The colour model codes both records carry, and the bytes of a pixel in
// each: a frame's row holds one byte per channel. No Windows header.
#pragma once

#include <cstdint>

enum ColorModel : uint32_t {
    kColorModelGrey0 = 0,
    kColorModelGrey = 1,
    kColorModelRgb = 3,
    kColorModelCmyk = 4,
};

// Channels the effect maps for a model, one byte each; 0 for model 2 and
// unknown codes.
inline int ChannelsOf(uint32_t colorModel)
{
    switch (colorModel) {
    case kColorModelGrey0:
    case kColorModelGrey: return 1;
    case kColorModelRgb: return 3;
    case kColorModelCmyk: return 4;
    default: return 0;
    }
}
