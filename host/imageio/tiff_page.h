// What the reader makes of a TIFF directory: the host's header (samples,
// palette, the file's form) and the row layout libtiff decodes into; or why
// the host cannot take the page.
#pragma once

#include <string>

#include <tiffio.h>

#include "host/imageio/image_reader.h"
#include "host/imageio/tiff_rows.h"

// The current directory's header (without metadata) and row layout. A JPEG
// page stored as YCbCr is set to decode to RGB. False with the reason.
bool DescribeTiffPage(TIFF* tiff, const ReadOptions& options, ImageHeader* header, TiffRowLayout* layout,
                      std::string* error);
