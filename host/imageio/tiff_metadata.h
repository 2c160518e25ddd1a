// A TIFF page's metadata: the descriptive tags, ICC profile, XMP, IPTC,
// Photoshop resources, resolution and the EXIF and GPS directories, read from an
// input's directory and set on an output's.
#pragma once

#include <string>

#include <tiffio.h>

#include "host/imageio/image_header.h"

// Whether a TIFF output keeps a text of another format's: one whose keyword
// names a descriptive tag (Description, Software, Creation Time, Author,
// Copyright).
bool TiffHoldsText(const std::string& keyword);

// The metadata of the current directory, page `page` of the file (its EXIF
// and GPS directories are read in passing, then the page's directory again). False
// with the reason when the page's directory cannot be read back.
bool ReadTiffMetadata(TIFF* tiff, tdir_t page, ImageMetadata* metadata, std::string* error);

// Writes `metadata`'s EXIF and GPS fields as directories of their own, not
// yet linked to a page, and leaves a fresh page directory to fill. Must come
// before the page's tags. An offset is 0 when there are no such fields.
bool WriteTiffPrivateDirectories(TIFF* tiff, const ImageMetadata& metadata, uint64_t* exifOffset, uint64_t* gpsOffset,
                                 std::string* error);

// Sets the metadata tags on the page being written (before its samples):
// the native part when the metadata comes from a TIFF, else the neutral one.
bool SetTiffMetadata(TIFF* tiff, const ImageMetadata& metadata, std::string* error);
