// The EXIF block other formats carry (JPEG's APP1 after "Exif\0\0", PNG's
// eXIf): a small TIFF structure whose first directory holds the orientation
// and the offsets of the EXIF and GPS directories. Read into the fields a TIFF writer
// sets, so that a photo keeps them as a TIFF.
#pragma once

#include <cstdint>
#include <vector>

#include "host/imageio/image_header.h"

struct ExifBlockFields {
    uint16_t orientation = 0;        // 0: none
    std::vector<TiffField> fields;   // of the EXIF directory, as libtiff holds them
    std::vector<TiffField> gps;      // of the GPS directory
};

// False, with what could be read, on a block that is not such a structure.
bool ReadExifBlock(const std::vector<uint8_t>& block, ExifBlockFields* exif);

// The block for `exif`, little-endian: the EXIF and GPS directories as
// libtiff writes them, then a first directory with the orientation (when
// not 0) and their offsets. False when libtiff cannot write it.
bool MakeExifBlock(const ExifBlockFields& exif, std::vector<uint8_t>* block);
