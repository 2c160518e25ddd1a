// The EXIF block other formats carry (JPEG's APP1 after "Exif\0\0", PNG's
// eXIf): a small TIFF structure whose first directory holds the orientation
// and the offsets of the EXIF and GPS directories. Read into the fields a TIFF writer
// sets, so that a photo keeps them as a TIFF.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/imageio/image_header.h"

// The first directory's descriptive ASCII tags, which a TIFF holds as its
// page's own: ImageDescription, Make, Model, Software, DateTime, Artist,
// Copyright.
extern const uint16_t kExifImageTags[7];

struct ExifBlockFields {
    uint16_t orientation = 0;        // 0: none
    // Of kExifImageTags, in tag order, each text without its NUL.
    std::vector<std::pair<uint16_t, std::string>> imageTags;
    std::vector<TiffField> fields;   // of the EXIF directory, as libtiff holds them
    std::vector<TiffField> gps;      // of the GPS directory
};

// False, with what could be read, on a block that is not such a structure.
bool ReadExifBlock(const std::vector<uint8_t>& block, ExifBlockFields* exif);

// The block for `exif`, little-endian: the EXIF and GPS directories as
// libtiff writes them, the image tags' texts, then a first directory with
// the image tags, the orientation (when not 0) and the directories'
// offsets. False when libtiff cannot write it.
bool MakeExifBlock(const ExifBlockFields& exif, std::vector<uint8_t>* block);
