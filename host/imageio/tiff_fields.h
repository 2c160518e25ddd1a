// One directory field at a time, whatever its type, as libtiff holds it in
// memory: how the EXIF directory and the metadata tags are carried from an
// input to an output (the tag tables walked by one loop).
#pragma once

#include <tiffio.h>

#include "host/imageio/image_header.h"

// The current directory's value of `tag` into `field`; false when the
// directory has no such field or libtiff knows no definition of it.
bool GetTiffField(TIFF* tiff, uint32_t tag, TiffField* field);

// Sets `field` on the directory being written, whose definitions (the main
// directory's or the EXIF directory's) must know its tag and type.
bool SetTiffField(TIFF* tiff, const TiffField& field);


// The private directories a page points to, each with its own tags.
enum class TiffPrivateDirectory { Exif, Gps };

// The private directory at `offset` read as the current directory, and
// every field of it but the offsets into the file it was read from.
bool ReadPrivateDirectory(TIFF* tiff, TiffPrivateDirectory kind, uint64_t offset, std::vector<TiffField>* fields);

// Writes `fields` as a private directory of its own, not linked to a page
// (a field libtiff cannot set is left out), and leaves a fresh directory for
// a page: the private values freed, nothing a flush would write. False when
// the directory cannot be written; `offset` is where it was.
bool WritePrivateDirectory(TIFF* tiff, TiffPrivateDirectory kind, const std::vector<TiffField>& fields,
                           uint64_t* offset);
