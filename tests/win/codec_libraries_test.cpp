// The codec libraries as the host links them (cross-built from Debian's
// sources, static): each encodes and decodes in this Windows process, and
// libjpeg-turbo runs its SIMD code, not the plain C fallback.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

// libjpeg-turbo's own answers to "is the SIMD routine usable here": zero when
// it was built without SIMD (its stubs) or the processor lacks the extension.
extern "C" int jsimd_can_rgb_ycc(void);
extern "C" int jsimd_can_idct_islow(void);

namespace {

constexpr int kWidth = 64, kHeight = 48;

// A smooth RGB picture: lossy codecs keep it within a few levels.
std::vector<unsigned char> Picture()
{
    std::vector<unsigned char> rgb(kWidth * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* p = &rgb[(y * kWidth + x) * 3];
            p[0] = static_cast<unsigned char>(x * 4);
            p[1] = static_cast<unsigned char>(y * 5);
            p[2] = static_cast<unsigned char>(128 + (x - y));
        }
    return rgb;
}

int LargestDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    int largest = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = (std::max)(largest, std::abs(a[i] - b[i]));
    return a.size() == b.size() ? largest : 256;
}

// A file of the test's own in the temporary folder, removed afterwards.
struct TempFile {
    char path[MAX_PATH] = {};
    TempFile()
    {
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        GetTempFileNameA(folder, "fxc", 0, path);
    }
    ~TempFile() { DeleteFileA(path); }
};

} // namespace

TEST(CodecLibraries, LibjpegTurboUsesItsSimdCode)
{
    EXPECT_NE(jsimd_can_rgb_ycc(), 0);
    EXPECT_NE(jsimd_can_idct_islow(), 0);
}

TEST(CodecLibraries, JpegRoundTripsInMemory)
{
    const std::vector<unsigned char> rgb = Picture();

    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;
    jpeg_compress_struct c{};
    jpeg_error_mgr cerr{};
    c.err = jpeg_std_error(&cerr);
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &encoded, &encodedSize);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&rgb[c.next_scanline * kWidth * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    ASSERT_GT(encodedSize, 2u);
    EXPECT_EQ(encoded[0], 0xFF);
    EXPECT_EQ(encoded[1], 0xD8);

    std::vector<unsigned char> decoded(rgb.size());
    jpeg_decompress_struct d{};
    jpeg_error_mgr derr{};
    d.err = jpeg_std_error(&derr);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, encoded, encodedSize);
    ASSERT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
    jpeg_start_decompress(&d);
    ASSERT_EQ(d.output_width, static_cast<JDIMENSION>(kWidth));
    ASSERT_EQ(d.output_height, static_cast<JDIMENSION>(kHeight));
    ASSERT_EQ(d.output_components, 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &decoded[d.output_scanline * kWidth * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::free(encoded);

    EXPECT_LE(LargestDifference(rgb, decoded), 12);
}

TEST(CodecLibraries, PngRoundTripsExactlyInMemory)
{
    const std::vector<unsigned char> rgb = Picture();

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr)) << image.message;
    std::vector<unsigned char> encoded(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr)) << image.message;
    encoded.resize(size);
    ASSERT_EQ(png_sig_cmp(encoded.data(), 0, 8), 0);

    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, encoded.data(), encoded.size())) << read.message;
    EXPECT_EQ(read.width, static_cast<png_uint_32>(kWidth));
    EXPECT_EQ(read.height, static_cast<png_uint_32>(kHeight));
    read.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> decoded(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, decoded.data(), 0, nullptr)) << read.message;
    EXPECT_EQ(decoded, rgb);
}

// Written through libtiff's Windows file I/O, several strips, read back.
TEST(CodecLibraries, TiffRoundTripsWithEveryCompressionTheHostWrites)
{
    struct Case {
        uint16_t compression;
        const char* name;
        bool predictor;
        int tolerance;  // lossy JPEG only
    };
    const Case cases[] = {
        {COMPRESSION_NONE, "none", false, 0},
        {COMPRESSION_LZW, "LZW", true, 0},
        {COMPRESSION_PACKBITS, "PackBits", false, 0},
        {COMPRESSION_ADOBE_DEFLATE, "Deflate", true, 0},
        {COMPRESSION_JPEG, "JPEG", false, 12},
    };
    const std::vector<unsigned char> rgb = Picture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TIFFIsCODECConfigured(c.compression));
        TempFile file;

        TIFF* out = TIFFOpen(file.path, "w");
        ASSERT_NE(out, nullptr);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(out, TIFFTAG_COMPRESSION, c.compression);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 16);  // a multiple of JPEG's 8-row blocks
        if (c.predictor)
            TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        if (c.compression == COMPRESSION_JPEG)
            TIFFSetField(out, TIFFTAG_JPEGQUALITY, 95);
        // libtiff's predictor differences the row in the caller's buffer.
        std::vector<unsigned char> row(kWidth * 3);
        for (int y = 0; y < kHeight; ++y) {
            std::copy_n(&rgb[y * kWidth * 3], row.size(), row.begin());
            ASSERT_EQ(TIFFWriteScanline(out, row.data(), y, 0), 1);
        }
        TIFFClose(out);

        TIFF* in = TIFFOpen(file.path, "r");
        ASSERT_NE(in, nullptr);
        uint16_t compression = 0;
        TIFFGetField(in, TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(compression, c.compression);
        EXPECT_EQ(TIFFNumberOfStrips(in), 3u);
        std::vector<unsigned char> decoded(rgb.size());
        for (int y = 0; y < kHeight; ++y)
            ASSERT_EQ(TIFFReadScanline(in, &decoded[y * kWidth * 3], y, 0), 1);
        TIFFClose(in);
        EXPECT_LE(LargestDifference(rgb, decoded), c.tolerance);
    }
}

// Only the codecs the host reads and writes are built in, the fax codecs of
// bilevel scans among them: fewer decoders for a hostile file to reach.
TEST(CodecLibraries, TiffHasTheFaxCodecsAndNoOthers)
{
    for (uint16_t fax : {COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4})
        EXPECT_TRUE(TIFFIsCODECConfigured(fax)) << "compression " << fax;
    for (uint16_t other : {COMPRESSION_OJPEG, COMPRESSION_PIXARLOG, COMPRESSION_LZMA,
                           COMPRESSION_ZSTD, COMPRESSION_WEBP, COMPRESSION_JBIG, COMPRESSION_LERC,
                           COMPRESSION_SGILOG, COMPRESSION_THUNDERSCAN, COMPRESSION_NEXT})
        EXPECT_FALSE(TIFFIsCODECConfigured(other)) << "compression " << other;
}

namespace {

struct GifMemory {
    std::vector<unsigned char> bytes;
    size_t readAt = 0;
};

int GifWriteToMemory(GifFileType* gif, const GifByteType* data, int length)
{
    auto* memory = static_cast<GifMemory*>(gif->UserData);
    memory->bytes.insert(memory->bytes.end(), data, data + length);
    return length;
}

int GifReadFromMemory(GifFileType* gif, GifByteType* data, int length)
{
    auto* memory = static_cast<GifMemory*>(gif->UserData);
    const size_t n = (std::min)(static_cast<size_t>(length), memory->bytes.size() - memory->readAt);
    std::copy_n(memory->bytes.begin() + memory->readAt, n, data);
    memory->readAt += n;
    return static_cast<int>(n);
}

} // namespace

TEST(CodecLibraries, GifRoundTripsIndicesAndColoursInMemory)
{
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {10, 20, 30}};
    std::vector<GifByteType> indices(kWidth * kHeight);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<GifByteType>((i * 7 + i / kWidth) % 4);

    GifMemory memory;
    int error = 0;
    GifFileType* out = EGifOpen(&memory, GifWriteToMemory, &error);
    ASSERT_NE(out, nullptr) << GifErrorString(error);
    ColorMapObject* map = GifMakeMapObject(4, colours);
    ASSERT_EQ(EGifPutScreenDesc(out, kWidth, kHeight, 8, 0, map), GIF_OK);
    ASSERT_EQ(EGifPutImageDesc(out, 0, 0, kWidth, kHeight, false, nullptr), GIF_OK);
    for (int y = 0; y < kHeight; ++y)
        ASSERT_EQ(EGifPutLine(out, &indices[y * kWidth], kWidth), GIF_OK);
    ASSERT_EQ(EGifCloseFile(out, &error), GIF_OK) << GifErrorString(error);
    GifFreeMapObject(map);

    GifFileType* in = DGifOpen(&memory, GifReadFromMemory, &error);
    ASSERT_NE(in, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(in), GIF_OK) << GifErrorString(in->Error);
    ASSERT_EQ(in->ImageCount, 1);
    ASSERT_NE(in->SColorMap, nullptr);
    EXPECT_EQ(in->SColorMap->Colors[3].Blue, 30);
    EXPECT_EQ(std::vector<GifByteType>(in->SavedImages[0].RasterBits, in->SavedImages[0].RasterBits + indices.size()),
              indices);
    DGifCloseFile(in, &error);
}

TEST(CodecLibraries, WebpLosslessRoundTripsExactlyAndLossyClosely)
{
    const std::vector<unsigned char> rgb = Picture();
    for (bool lossless : {true, false}) {
        SCOPED_TRACE(lossless ? "lossless" : "lossy");
        uint8_t* encoded = nullptr;
        const size_t size = lossless ? WebPEncodeLosslessRGB(rgb.data(), kWidth, kHeight, kWidth * 3, &encoded)
                                     : WebPEncodeRGB(rgb.data(), kWidth, kHeight, kWidth * 3, 95, &encoded);
        ASSERT_GT(size, 0u);
        int width = 0, height = 0;
        uint8_t* decoded = WebPDecodeRGB(encoded, size, &width, &height);
        ASSERT_NE(decoded, nullptr);
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);
        const std::vector<unsigned char> pixels(decoded, decoded + rgb.size());
        EXPECT_LE(LargestDifference(rgb, pixels), lossless ? 0 : 16);
        WebPFree(decoded);

        // The container libraries see the same bitstream as one frame.
        WebPData data = {encoded, size};
        WebPDemuxer* demux = WebPDemux(&data);
        ASSERT_NE(demux, nullptr);
        EXPECT_EQ(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT), 1u);
        WebPDemuxDelete(demux);
        WebPMux* mux = WebPMuxCreate(&data, 1);
        ASSERT_NE(mux, nullptr);
        WebPMuxDelete(mux);
        WebPFree(encoded);
    }
}
