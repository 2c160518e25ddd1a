// The quality a lossy WebP image was encoded at, estimated from the
// quantiser its VP8 frame header stores, as a JPEG's is from its tables: the
// inverse of the encoder's mapping from quality to quantiser, so that an
// image written at the estimate stores the same quantiser again. No Windows
// header.
#pragma once

#include <cstddef>
#include <cstdint>

// `vp8` is a VP8 key frame (the payload of a "VP8 " chunk). 0..100, or -1
// when it is no key frame whose header can be read.
int EstimateWebpQuality(const uint8_t* vp8, size_t size);

// The payload of the "VP8 " chunk among a WebP frame's chunks (ALPH, VP8 ,
// VP8L, as libwebp's demuxer gives a frame), or null with `size` 0.
const uint8_t* FindVp8Chunk(const uint8_t* chunks, size_t bytes, size_t* size);
