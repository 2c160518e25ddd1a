// Output files: written beside their final name and moved into place only
// when complete, so a failed or stopped run leaves no partial output and an
// existing file stays whole until its replacement is.
#pragma once

#include <string>

#include "host/fxhost/image_codec.h"

bool WriteOutputFile(ImageCodec& codec, const std::string& path, const Image& image, std::string* error);

// Both paths name one existing file (whatever their spelling or links).
bool IsSameFile(const std::string& a, const std::string& b);
// The full path of a file name, for comparing outputs of one run.
std::string FullPathOf(const std::string& path);
