// The neutral metadata of a PNG file (ICC profile and its name, EXIF,
// resolution, texts, XMP) read through libpng from the chunks the walk took
// out, so that texts after the image data are known before a writer starts.
// No Windows header.
#pragma once

#include <string>

#include "host/imageio/image_header.h"
#include "host/imageio/metadata_budget.h"
#include "host/imageio/png_chunk_walk.h"

// Fills the neutral part of `metadata` and its pngChunks. False with a
// message in words when a chunk's CRC is wrong, or when libpng would hold
// more than `budget` has left while it inflates the texts and the profile
// (what is kept is charged to it); a chunk libpng discards (a damaged
// compressed text, a second eXIf) is named in metadata->notKept.
bool ReadPngMetadata(const PngFileMap& map, MetadataBudget* budget, ImageMetadata* metadata, std::string* error);
