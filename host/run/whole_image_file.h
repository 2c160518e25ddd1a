// Whole images to and from files, for what needs a picture at once: the
// panel's preview and its screenshots. Runs of the effect on files stream
// band by band instead (file_pipeline.h).
#pragma once

#include <string>

#include "host/driver/image.h"

// The file's first page; a palette image comes back as its colours.
// Messages name the file as given.
bool ReadImageFile(const std::string& path, Image* image, std::string* error);
// The image in the format of the path's extension, complete or not at all.
bool WriteImageFile(const std::string& path, const Image& image, std::string* error);
