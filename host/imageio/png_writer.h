// What the PNG writer tells its caller beyond ImageWriter. No Windows header.
#pragma once

#include "host/imageio/image_header.h"

// Whether writing `header` as PNG holds the whole page in memory (an
// interlaced image: libpng writes each pass over every row).
bool PngWriteHoldsWholePage(const ImageHeader& header);
