// Writing images as files in the format of their extension.
#include "host/fxhost/image_codec.h"

#include <oleauto.h>

#include <cstdint>
#include <vector>

#include "host/fxhost/console.h"

using Microsoft::WRL::ComPtr;

namespace {

const GUID& ContainerOf(ImageFileKind kind)
{
    switch (kind) {
    case ImageFileKind::Png: return GUID_ContainerFormatPng;
    case ImageFileKind::Bmp: return GUID_ContainerFormatBmp;
    case ImageFileKind::Tiff: return GUID_ContainerFormatTiff;
    default: return GUID_ContainerFormatJpeg;
    }
}

// The format that holds the image's samples exactly.
WICPixelFormatGUID WantedFormat(const Image& image)
{
    switch (image.colorModel) {
    case kModelGrey: return GUID_WICPixelFormat8bppGray;
    case kModelCmyk: return GUID_WICPixelFormat32bppCMYK;
    default: return image.alpha.empty() ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat32bppBGRA;
    }
}

// Colour samples with their alpha, blue, green, red, alpha per pixel.
std::vector<uint8_t> WithAlpha(const Image& image)
{
    std::vector<uint8_t> bgra(image.alpha.size() * 4);
    for (size_t i = 0; i < image.alpha.size(); ++i) {
        for (int k = 0; k < 3; ++k)
            bgra[i * 4 + k] = image.samples[i * 3 + k];
        bgra[i * 4 + 3] = image.alpha[i];
    }
    return bgra;
}

// Opaque grey or colour samples as `outBpp` (3 or 4) bytes of blue, green,
// red (and an alpha of 255): grey gives equal bytes.
std::vector<uint8_t> ExpandedTo(const Image& image, int outBpp)
{
    const int inBpp = BytesPerPixel(image.colorModel);
    const size_t pixels = image.samples.size() / inBpp;
    std::vector<uint8_t> out(pixels * outBpp, 255);
    for (size_t i = 0; i < pixels; ++i) {
        for (int k = 0; k < 3; ++k)
            out[i * outBpp + k] = image.samples[i * inBpp + (inBpp == 1 ? 0 : k)];
    }
    return out;
}

// The pixels of the image in `format`, when the host can give them in that
// format without changing a sample: its own layout, grey as equal blue,
// green and red, opaque colour with an alpha of 255. Empty otherwise.
std::vector<uint8_t> PixelsAs(const Image& image, const WICPixelFormatGUID& format)
{
    if (IsEqualGUID(format, WantedFormat(image)))
        return image.alpha.empty() ? image.samples : WithAlpha(image);
    const bool opaqueGreyOrColour =
        image.alpha.empty() && (image.colorModel == kModelGrey || image.colorModel == kModelRgb);
    if (!opaqueGreyOrColour)
        return std::vector<uint8_t>();
    if (IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
        return ExpandedTo(image, 3);
    if (IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) || IsEqualGUID(format, GUID_WICPixelFormat32bppBGR))
        return ExpandedTo(image, 4);
    return std::vector<uint8_t>();
}

std::string SuggestionFor(const Image& image)
{
    if (image.colorModel == kModelCmyk)
        return "a JPEG file (.jpg) keeps CMYK samples";
    if (!image.alpha.empty())
        return "a PNG or TIFF file keeps the transparency";
    return "try PNG (.png)";
}

// Asks the encoder for its best quality; an encoder without the option
// keeps its own.
void AskBestQuality(IPropertyBag2* options)
{
    PROPBAG2 option = {};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = 1.0f;
    options->Write(1, &option, &value);
}

// One image encoded into a stream: the frame is set up and its pixel format
// negotiated by `negotiate`, which gives the pixels to write or an error.
template <typename Negotiate>
HRESULT Encode(IWICImagingFactory* factory, IStream* stream, ImageFileKind kind, const Image& image,
               Negotiate negotiate)
{
    ComPtr<IWICBitmapEncoder> encoder;
    HRESULT hr = factory->CreateEncoder(ContainerOf(kind), nullptr, &encoder);
    if (SUCCEEDED(hr))
        hr = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (SUCCEEDED(hr))
        hr = encoder->CreateNewFrame(&frame, &options);
    if (SUCCEEDED(hr) && kind == ImageFileKind::Jpeg && options)
        AskBestQuality(options.Get());
    if (SUCCEEDED(hr))
        hr = frame->Initialize(options.Get());
    if (SUCCEEDED(hr))
        hr = frame->SetSize(static_cast<UINT>(image.width), static_cast<UINT>(image.height));
    WICPixelFormatGUID format = WantedFormat(image);
    if (SUCCEEDED(hr))
        hr = frame->SetPixelFormat(&format);
    if (FAILED(hr))
        return hr;
    std::vector<uint8_t> pixels;
    if (!negotiate(format, &pixels))
        return E_ABORT;
    const UINT stride = static_cast<UINT>(pixels.size() / image.height);
    hr = frame->WritePixels(static_cast<UINT>(image.height), stride, static_cast<UINT>(pixels.size()), pixels.data());
    if (SUCCEEDED(hr))
        hr = frame->Commit();
    if (SUCCEEDED(hr))
        hr = encoder->Commit();
    return hr;
}

} // namespace

// CMYK JPEG samples written through WIC are not always read back as they
// were written: one side may follow the convention of inverted samples and
// the other not. A small probe tells which; the writer then inverts so that
// the decoder reads back exactly what the effect produced.
ImageCodec::CmykJpegRoundTrip ImageCodec::cmykJpegRoundTrip()
{
    if (cmykJpeg_ != CmykJpegRoundTrip::Unknown)
        return cmykJpeg_;
    cmykJpeg_ = CmykJpegRoundTrip::Broken;
    Image probe;
    // One 8 x 8 block of one colour comes back exactly from a JPEG codec.
    if (!AllocateImage(&probe, 8, 8, kModelCmyk))
        return cmykJpeg_;
    const uint8_t inks[4] = {10, 60, 130, 200};
    for (size_t i = 0; i < probe.samples.size(); ++i)
        probe.samples[i] = inks[i % 4];

    ComPtr<IStream> stream;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (SUCCEEDED(hr))
        hr = Encode(factory_.Get(), stream.Get(), ImageFileKind::Jpeg, probe,
                    [&](const WICPixelFormatGUID& format, std::vector<uint8_t>* pixels) {
                        *pixels = probe.samples;
                        return IsEqualGUID(format, GUID_WICPixelFormat32bppCMYK) != 0;
                    });
    const LARGE_INTEGER start = {};
    if (SUCCEEDED(hr))
        hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    WICPixelFormatGUID format;
    if (SUCCEEDED(hr))
        hr = factory_->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
    if (SUCCEEDED(hr))
        hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr))
        hr = frame->GetPixelFormat(&format);
    std::vector<uint8_t> back(probe.samples.size());
    if (SUCCEEDED(hr) && IsEqualGUID(format, GUID_WICPixelFormat32bppCMYK))
        hr = frame->CopyPixels(nullptr, 8 * 4, static_cast<UINT>(back.size()), back.data());
    else
        hr = E_FAIL;
    if (FAILED(hr))
        return cmykJpeg_;
    bool same = true, inverted = true;
    for (size_t i = 0; i < back.size(); ++i) {
        same = same && back[i] == probe.samples[i];
        inverted = inverted && back[i] == 255 - probe.samples[i];
    }
    cmykJpeg_ = same ? CmykJpegRoundTrip::Faithful : inverted ? CmykJpegRoundTrip::Inverted : CmykJpegRoundTrip::Broken;
    return cmykJpeg_;
}

bool ImageCodec::write(const std::string& path, const std::string& shownAs, ImageFileKind kind, const Image& image,
                       std::string* error)
{
    bool invertCmyk = false;
    if (kind == ImageFileKind::Jpeg && image.colorModel == kModelCmyk) {
        const CmykJpegRoundTrip roundTrip = cmykJpegRoundTrip();
        if (roundTrip == CmykJpegRoundTrip::Broken) {
            *error = "the JPEG codec here does not read back the CMYK samples it writes; not writing " + shownAs;
            return false;
        }
        invertCmyk = roundTrip == CmykJpegRoundTrip::Inverted;
    }

    ComPtr<IWICStream> stream;
    HRESULT hr = factory_->CreateStream(&stream);
    if (SUCCEEDED(hr))
        hr = stream->InitializeFromFilename(Widen(path).c_str(), GENERIC_WRITE);
    if (FAILED(hr)) {
        *error = "cannot create " + shownAs + ": " + HResultText(hr);
        return false;
    }
    std::string refusal;
    hr = Encode(factory_.Get(), stream.Get(), kind, image,
                [&](const WICPixelFormatGUID& offered, std::vector<uint8_t>* pixels) {
                    *pixels = PixelsAs(image, offered);
                    if (pixels->empty()) {
                        refusal = std::string("the ") + ImageFileKindName(kind) + " encoder cannot write " +
                                  PixelFormatName(WantedFormat(image)) + " (it offered " +
                                  PixelFormatName(offered) + "); " + SuggestionFor(image);
                        return false;
                    }
                    if (invertCmyk) {
                        for (uint8_t& v : *pixels)
                            v = static_cast<uint8_t>(255 - v);
                    }
                    return true;
                });
    if (FAILED(hr)) {
        *error = refusal.empty() ? "cannot write " + shownAs + ": " + HResultText(hr) : shownAs + ": " + refusal;
        return false;
    }
    return true;
}
