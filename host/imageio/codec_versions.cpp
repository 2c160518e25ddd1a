/*
 * Puts the codec libraries' versions into one line of text. The JPEG and giflib numbers come from
 * header macros, so they are those of the build; the others are asked of the libraries at run
 * time.
 */
#include "host/imageio/codec_versions.h"

#include <cstdio>
#include <cstdlib>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <zlib.h>

namespace {

// libjpeg-turbo gives its version only as a number, MMMmmmppp.
std::string JpegVersion()
{
#ifdef LIBJPEG_TURBO_VERSION_NUMBER
    const long n = LIBJPEG_TURBO_VERSION_NUMBER;
    // 2001005 gives 2, 2001 % 1000 = 1 and 5: "2.1.5".
    return "libjpeg-turbo " + std::to_string(n / 1000000) + "." + std::to_string(n / 1000 % 1000) + "." +
           std::to_string(n % 1000);
#else
    return "libjpeg " + std::to_string(JPEG_LIB_VERSION / 10) + "." + std::to_string(JPEG_LIB_VERSION % 10);
#endif
}

// libtiff's is the first line of a longer text: "LIBTIFF, Version 4.5.0".
std::string TiffVersion()
{
    const std::string text = TIFFGetVersion();
    const std::string line = text.substr(0, text.find('\n'));
    // Text without this word is kept as its whole first line; the 8 below is the word's length,
    // space included.
    const size_t at = line.find("Version ");
    return "libtiff " + (at == std::string::npos ? line : line.substr(at + 8));
}

// libwebp's is a number too, 0xMMmmpp.
std::string WebpVersion()
{
    const int n = WebPGetDecoderVersion();
    // The shift binds before the mask: 0x010204 gives "1.2.4".
    return "libwebp " + std::to_string(n >> 16 & 0xFF) + "." + std::to_string(n >> 8 & 0xFF) + "." +
           std::to_string(n & 0xFF);
}

} // namespace

std::string CodecLibraryVersions()
{
    return JpegVersion() + ", libpng " + png_get_libpng_ver(nullptr) + ", " + TiffVersion() + ", giflib " +
           std::to_string(GIFLIB_MAJOR) + "." + std::to_string(GIFLIB_MINOR) + "." + std::to_string(GIFLIB_RELEASE) +
           ", " + WebpVersion() + ", zlib " + zlibVersion();
}
