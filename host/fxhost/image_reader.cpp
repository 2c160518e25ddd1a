// Reading image files into images of the effect's colour models.
#include "host/fxhost/image_codec.h"

#include <cstdint>
#include <vector>

#include "host/fxhost/console.h"
#include "host/fxhost/pixel_formats.h"

using Microsoft::WRL::ComPtr;

namespace {

// Keeps every buffer of a 32-bit process well inside its address space.
const uint64_t kMaxImageBytes = 1u << 30;

// Win32 errors reach the host wrapped as HRESULTs, so the codes are wrapped the same way before
// comparing.
std::string OpenFailure(const std::string& path, HRESULT hr)
{
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))
        return path + ": no such file";
    if (hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) || hr == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION))
        return path + ": cannot open it (" + HResultText(hr) + ")";
    if (hr == WINCODEC_ERR_COMPONENTNOTFOUND || hr == WINCODEC_ERR_UNKNOWNIMAGEFORMAT)
        return path + ": not an image file the host can read (PNG, BMP, TIFF, JPEG)";
    return path + ": cannot decode it: " + HResultText(hr);
}

// Copies the frame's own samples, `bytesPerPixel` per pixel, rows packed.
HRESULT CopyRows(IWICBitmapSource* source, int width, int height, int bytesPerPixel, uint8_t* out)
{
    // Neither product wraps in 32 bits, as read() has already refused images whose width x height
    // x 4 is over 2^30 bytes.
    const UINT stride = static_cast<UINT>(width) * bytesPerPixel;
    return source->CopyPixels(nullptr, stride, stride * static_cast<UINT>(height), out);
}

// BGRA pixels split into the frame's samples: grey takes one channel (the
// source was grey, so all three are equal), colour takes blue, green, red.
// Alpha is kept only when some pixel is not opaque.
void SplitBgra(const std::vector<uint8_t>& bgra, bool keepAlpha, Image* image)
{
    const size_t pixels = bgra.size() / 4;
    const int bpp = BytesPerPixel(image->colorModel);
    bool opaque = true;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = &bgra[i * 4];
        // A grey image has one byte per pixel and takes just the blue one; a colour image takes
        // three and keeps their order. Blue 10, green 20, red 30, alpha 128 gives samples 10, 20,
        // 30.
        for (int k = 0; k < bpp; ++k)
            image->samples[i * bpp + k] = p[k];
        opaque = opaque && p[3] == 255;
    }
    // AllocateImage left alpha empty, which the writer takes for fully opaque, so returning here
    // is enough.
    if (!keepAlpha || opaque)
        return;
    image->alpha.resize(pixels);
    for (size_t i = 0; i < pixels; ++i)
        image->alpha[i] = bgra[i * 4 + 3];
}

// A palette of greys only, all opaque: the image is a grey image stored with
// a palette, as 8-bit grey BMP files are.
bool HasGreyPalette(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame)
{
    Microsoft::WRL::ComPtr<IWICPalette> palette;
    UINT count = 0;
    // A palette that cannot be read counts as not grey, so read() keeps the route its format table
    // gave.
    if (FAILED(factory->CreatePalette(&palette)) || FAILED(frame->CopyPalette(palette.Get())) ||
        FAILED(palette->GetColorCount(&count)) || count == 0)
        return false;
    std::vector<WICColor> colours(count);
    if (FAILED(palette->GetColors(count, colours.data(), &count)))
        return false;
    // Each entry counts, used by a pixel or not: 0xFF808080 passes, while 0xFF808081 is a colour
    // and 0x80808080 is translucent, and one such entry makes the answer false. Translucency
    // matters because the writer has no grey format with alpha.
    for (UINT i = 0; i < count; ++i) {
        const WICColor c = colours[i];  // 0xAARRGGBB
        const uint8_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        if (a != 255 || r != g || g != b)
            return false;
    }
    return true;
}

bool IsIndexed(const GUID& format)
{
    return IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed) || IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed) ||
           IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed) || IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed);
}

} // namespace

bool ImageCodec::open(std::string* error)
{
    // Must succeed before read() or write(), which use factory_ without a check. A repeated call
    // releases the earlier factory first.
    const HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_PPV_ARGS(factory_.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) {
        *error = "the Windows Imaging Component is not available: " + HResultText(hr);
        return false;
    }
    return true;
}

// Takes the file's single frame, looks up the route for its pixel format, allocates the image for
// the matching model, then fills it straight from the frame or by way of a BGRA copy. Until a
// check reports it, hr carries the first failure past the steps that follow. A failure while
// copying leaves the image already resized, so its contents mean nothing after false.
bool ImageCodec::read(const std::string& path, Image* image, std::string* error)
{
    ComPtr<IWICBitmapDecoder> decoder;
    HRESULT hr = factory_->CreateDecoderFromFilename(Widen(path).c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, &decoder);
    if (FAILED(hr)) {
        *error = OpenFailure(path, hr);
        return false;
    }
    UINT frames = 0;
    hr = decoder->GetFrameCount(&frames);
    // Just frame 0 is read below, so the other pages of a TIFF, say, would be lost without a word.
    if (SUCCEEDED(hr) && frames > 1) {
        *error = path + ": holds " + std::to_string(frames) + " images; the host processes files of one image";
        return false;
    }
    ComPtr<IWICBitmapFrameDecode> frame;
    UINT width = 0, height = 0;
    WICPixelFormatGUID format;
    if (SUCCEEDED(hr))
        hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr))
        hr = frame->GetSize(&width, &height);
    if (SUCCEEDED(hr))
        hr = frame->GetPixelFormat(&format);
    if (FAILED(hr)) {
        *error = path + ": cannot decode it: " + HResultText(hr);
        return false;
    }

    const PixelFormatEntry& entry = PixelFormatEntryOf(format);
    if (entry.route == SourceRoute::Refused) {
        *error = path + ": unsupported pixel format " + PixelFormatName(format) + ": " + entry.refusal;
        return false;
    }
    SourceRoute route = entry.route;
    // Palette indices are not samples (index 5 may stand for grey 200), so even an all-grey
    // palette goes through BGRA, where each index becomes its colour.
    if (IsIndexed(format) && HasGreyPalette(factory_.Get(), frame.Get()))
        route = SourceRoute::GreyViaBgra;
    const uint32_t model = route == SourceRoute::CmykAsIs        ? kModelCmyk
                           : route == SourceRoute::ColourViaBgra ? kModelRgb
                                                                 : kModelGrey;
    // Counted at 4 bytes per pixel whatever the model, the size of the BGRA buffer: 16384 x 16384
    // is exactly 2^30 and passes, one more row does not. A side of 2^31 or more turns negative in
    // the cast and AllocateImage refuses it.
    if (width < 1 || height < 1 || static_cast<uint64_t>(width) * height * 4 > kMaxImageBytes ||
        !AllocateImage(image, static_cast<int>(width), static_cast<int>(height), model)) {
        *error = path + ": an image of " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels is too large for the host";
        return false;
    }

    if (route == SourceRoute::GreyAsIs || route == SourceRoute::CmykAsIs) {
        hr = CopyRows(frame.Get(), image->width, image->height, BytesPerPixel(model), image->samples.data());
    } else {
        ComPtr<IWICFormatConverter> converter;
        hr = factory_->CreateFormatConverter(&converter);
        if (SUCCEEDED(hr))
            hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                       0.0, WICBitmapPaletteTypeCustom);
        // A converter that reports another format than asked for is not used.
        WICPixelFormatGUID converted = {};
        if (SUCCEEDED(hr))
            hr = converter->GetPixelFormat(&converted);
        if (SUCCEEDED(hr) && !IsEqualGUID(converted, GUID_WICPixelFormat32bppBGRA))
            hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
        std::vector<uint8_t> bgra;
        if (SUCCEEDED(hr)) {
            bgra.resize(static_cast<size_t>(width) * height * 4);
            hr = CopyRows(converter.Get(), image->width, image->height, 4, bgra.data());
        }
        // Where the table says the format has no alpha, the fourth byte is ignored, whatever the
        // converter put there.
        if (SUCCEEDED(hr))
            SplitBgra(bgra, entry.hasAlpha, image);
    }
    if (FAILED(hr)) {
        *error = path + ": cannot read the " + PixelFormatName(format) + " samples: " + HResultText(hr);
        return false;
    }
    return true;
}
