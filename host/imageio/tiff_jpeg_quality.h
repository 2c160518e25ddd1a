// The quality a JPEG-compressed TIFF page was written at, from the
// quantisation tables of its JPEG data, so that an output keeps it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <tiffio.h>

#include "host/imageio/jpeg_quality.h"

// The quantisation tables 0 (luma) and 1 (chroma) of the DQT segments in a
// JPEG stream's first `size` bytes, in natural order. False when there is
// no table 0; `hasChroma` says whether table 1 was there.
bool FindJpegTables(const uint8_t* data, size_t size, uint16_t* luma, uint16_t* chroma, bool* hasChroma);

// The current JPEG-compressed directory's quality: from its JPEGTables,
// else from its first strip or tile. 0 when neither holds a table.
int EstimateTiffJpegQuality(TIFF* tiff);
