// Image files through the Windows Imaging Component (WIC).
//
// WIC does not always give what it is asked for: a converter may produce
// wrong samples and an encoder may switch to another pixel format while it
// reports success. The codec reads each source format it can map exactly to
// a colour model, compares every format it gets with the one it asked for,
// and refuses rather than write a wrong file.
#pragma once

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <string>

#include "host/fxhost/image.h"
#include "host/fxhost/image_files.h"

class ImageCodec {
public:
    // COM must be initialised on the calling thread.
    bool open(std::string* error);

    // 8-bit grey files become grey images, colour files (palette, 16 to 32
    // bits per pixel, with their transparency) RGB images, 8-bit CMYK files
    // CMYK images. Other formats (16 bits per sample, floating point, CMYK
    // with alpha) are refused.
    bool read(const std::string& path, Image* image, std::string* error);

    // Writes the image as a file of `kind` at `path`; messages call the file
    // `shownAs` (the name it is written for, when `path` is a stand-in).
    bool write(const std::string& path, const std::string& shownAs, ImageFileKind kind, const Image& image,
               std::string* error);

private:
    // How the JPEG codec pair treats CMYK samples on a round trip.
    enum class CmykJpegRoundTrip { Unknown, Faithful, Inverted, Broken };
    CmykJpegRoundTrip cmykJpegRoundTrip();

    Microsoft::WRL::ComPtr<IWICImagingFactory> factory_;
    CmykJpegRoundTrip cmykJpeg_ = CmykJpegRoundTrip::Unknown;
};

// The short name of a WIC pixel format ("8bppGray", "32bppCMYK").
std::string PixelFormatName(const GUID& format);
