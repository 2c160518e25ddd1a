// The neutral metadata of a PNG file (ICC profile and its name, EXIF,
// resolution, texts, XMP) read through libpng from the chunks the walk took
// out, so that texts after the image data are known before a writer starts.
// No Windows header.
#pragma once

#include <string>

#include "host/imageio/image_header.h"
#include "host/imageio/png_chunk_walk.h"

// Fills the neutral part of `metadata` and its pngChunks. False with a
// message in words when a chunk's CRC is wrong; a chunk libpng discards
// (a damaged compressed text, a second eXIf) is named in metadata->notKept.
bool ReadPngMetadata(const PngFileMap& map, ImageMetadata* metadata, std::string* error);
