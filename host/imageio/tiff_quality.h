// The quality a JPEG-compressed TIFF page was written at, from the
// quantisation tables of its JPEG data, so that an output keeps it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <tiffio.h>

#include "host/imageio/jpeg_quality.h"

// The current JPEG-compressed directory's quality: from its JPEGTables,
// else from its first strip or tile. 0 when neither holds a table.
int EstimateTiffJpegQuality(TIFF* tiff);
