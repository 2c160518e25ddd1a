// The versions of the codec libraries the image layer is linked with. No
// Windows header.
#pragma once

#include <string>

// "libjpeg-turbo 2.1.5, libpng 1.6.39, libtiff 4.5.0, giflib 5.2.1,
// libwebp 1.2.4, zlib 1.2.13".
std::string CodecLibraryVersions();
