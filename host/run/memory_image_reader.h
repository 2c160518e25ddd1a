// An image the host holds in memory (the test chart), read as a file is:
// one page, band by band. No Windows header.
#pragma once

#include <memory>

#include "host/driver/image.h"
#include "host/imageio/image_reader.h"

// The reader keeps its own copy of the image.
std::unique_ptr<ImageReader> OpenMemoryImageReader(const Image& image);
