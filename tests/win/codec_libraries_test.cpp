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
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "tests/support/image_fixtures.h"

// libjpeg-turbo's own answers to "is the SIMD routine usable here": zero when
// it was built without SIMD (its stubs) or the processor lacks the extension.
extern "C" int jsimd_can_rgb_ycc(void);
extern "C" int jsimd_can_idct_islow(void);

namespace {

constexpr int kWidth = 64, kHeight = 48;

// A smooth RGB picture: lossy codecs keep it within a few levels.
Picture Smooth()
{
    Picture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.samples.resize(kWidth * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &picture.samples[(y * kWidth + x) * 3];
            // The ranges stay inside a byte, so no channel wraps into a hard edge: red reaches
            // 252, green 235, and blue runs from 81 to 191.
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = static_cast<uint8_t>(128 + (x - y));
        }
    return picture;
}

int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int largest = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = (std::max)(largest, std::abs(a[i] - b[i]));
    // Pictures of different sizes give 256, more than two bytes can differ, so the mismatch fails
    // each tolerance used here. The loop stops at the shorter one.
    return a.size() == b.size() ? largest : 256;
}

// A file of the test's own in the temporary folder, removed afterwards.
struct TempFile {
    char path[MAX_PATH] = {};
    TempFile()
    {
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        // With 0 as the unique number Windows picks a free name and creates the file, so the name
        // is taken before a codec writes to it.
        GetTempFileNameA(folder, "fxc", 0, path);
    }
    // Runs also when a failed ASSERT returns early from the test.
    ~TempFile() { DeleteFileA(path); }
};

} // namespace

TEST(CodecLibraries, LibjpegTurboUsesItsSimdCode)
{
    // One routine from each direction: colour conversion belongs to encoding, the inverse DCT to
    // decoding.
    EXPECT_NE(jsimd_can_rgb_ycc(), 0);
    EXPECT_NE(jsimd_can_idct_islow(), 0);
}

TEST(CodecLibraries, JpegRoundTripsInMemory)
{
    const Picture picture = Smooth();
    JpegOptions options;
    options.quality = 95;
    const std::vector<uint8_t> encoded = JpegBytes(picture, options);
    // Fatal on purpose: the next lines index the first two bytes, which must be the start-of-image
    // marker FF D8.
    ASSERT_GT(encoded.size(), 2u);
    EXPECT_EQ(encoded[0], 0xFF);
    EXPECT_EQ(encoded[1], 0xD8);
    const Picture decoded = DecodeJpeg(encoded);
    ASSERT_EQ(decoded.width, kWidth);
    ASSERT_EQ(decoded.height, kHeight);
    ASSERT_EQ(decoded.channels, 3);
    // JPEG is lossy even at quality 95, so each sample may be off by up to 12 levels.
    EXPECT_LE(LargestDifference(picture.samples, decoded.samples), 12);
}

TEST(CodecLibraries, PngRoundTripsExactlyInMemory)
{
    const Picture picture = Smooth();
    const std::vector<uint8_t> encoded = PngBytes(picture);
    ASSERT_GT(encoded.size(), 8u);
    // png_sig_cmp returns 0 on a match; the size check before it guarantees the eight bytes it
    // reads.
    ASSERT_EQ(png_sig_cmp(encoded.data(), 0, 8), 0);
    const Picture decoded = DecodePng(encoded);
    EXPECT_EQ(decoded.width, kWidth);
    EXPECT_EQ(decoded.height, kHeight);
    EXPECT_EQ(decoded.samples, picture.samples);
}

// Written through libtiff's Windows file I/O in strips, read back.
TEST(CodecLibraries, TiffRoundTripsWithEveryCompressionTheHostWrites)
{
    struct Case {
        int compression;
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
        {COMPRESSION_LZMA, "LZMA", true, 0},
    };
    const Picture picture = Smooth();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TIFFIsCODECConfigured(static_cast<uint16_t>(c.compression)));
        // Declared inside the loop, so each compression gets a fresh file that is deleted at the
        // end of its pass.
        TempFile file;
        TiffOptions options;
        options.compression = c.compression;
        // 1 is libtiff's value for no predictor. Horizontal differencing is switched on for the
        // LZW, Deflate and LZMA cases.
        options.predictor = c.predictor ? PREDICTOR_HORIZONTAL : 1;
        options.jpegQuality = 95;
        ASSERT_TRUE(WriteTiff(file.path, {picture}, options));
        // Reads the compression tag back from the file, so a writer that silently used another
        // scheme would fail here even if the pixels matched.
        EXPECT_EQ(ReadTiffCompressions(file.path), std::vector<int>{c.compression});
        const std::vector<Picture> pages = ReadTiff(file.path);
        ASSERT_EQ(pages.size(), 1u);
        // A tolerance of 0 demands identical samples, since a size mismatch also counts as a
        // difference.
        EXPECT_LE(LargestDifference(picture.samples, pages[0].samples), c.tolerance);
    }
}

// Only the codecs the host reads and writes are built in, the fax codecs of
// bilevel scans and LZMA among them: fewer decoders for a hostile file to
// reach.
TEST(CodecLibraries, TiffHasTheFaxCodecsAndLzmaAndNoOthers)
{
    for (uint16_t kept : {COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4, COMPRESSION_LZMA})
        EXPECT_TRUE(TIFFIsCODECConfigured(kept)) << "compression " << kept;
    // Codecs that libtiff knows by number but that must be left out of this build; LZW, Deflate,
    // PackBits and JPEG are covered by the round trip above.
    for (uint16_t other : {COMPRESSION_OJPEG, COMPRESSION_PIXARLOG,
                           COMPRESSION_ZSTD, COMPRESSION_WEBP, COMPRESSION_JBIG, COMPRESSION_LERC,
                           COMPRESSION_SGILOG, COMPRESSION_THUNDERSCAN, COMPRESSION_NEXT})
        EXPECT_FALSE(TIFFIsCODECConfigured(other)) << "compression " << other;
}

namespace {

// Reached through UserData by both callbacks: writing appends to bytes, reading advances readAt,
// so one object can be written first and then read from the start.
struct GifMemory {
    std::vector<unsigned char> bytes;
    size_t readAt = 0;
};

int GifWriteToMemory(GifFileType* gif, const GifByteType* data, int length)
{
    auto* memory = static_cast<GifMemory*>(gif->UserData);
    memory->bytes.insert(memory->bytes.end(), data, data + length);
    // giflib compares this with the length it asked for and treats a smaller count as a write
    // error.
    return length;
}

int GifReadFromMemory(GifFileType* gif, GifByteType* data, int length)
{
    auto* memory = static_cast<GifMemory*>(gif->UserData);
    // Near the end fewer bytes are handed out, and none once the data is used up. readAt never
    // passes the size, so the subtraction cannot wrap.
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
    // Without i / kWidth the rows would be identical, because 64 * 7 is a multiple of 4. With it
    // the first row starts 0, 3, 2 and the second starts at 1.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<GifByteType>((i * 7 + i / kWidth) % 4);

    GifMemory memory;
    int error = 0;
    GifFileType* out = EGifOpen(&memory, GifWriteToMemory, &error);
    ASSERT_NE(out, nullptr) << GifErrorString(error);
    ColorMapObject* map = GifMakeMapObject(4, colours);
    ASSERT_EQ(EGifPutScreenDesc(out, kWidth, kHeight, 8, 0, map), GIF_OK);
    // No local colour map, so the image uses the screen's map written just before. The screen,
    // image and line calls must keep this order.
    ASSERT_EQ(EGifPutImageDesc(out, 0, 0, kWidth, kHeight, false, nullptr), GIF_OK);
    for (int y = 0; y < kHeight; ++y)
        ASSERT_EQ(EGifPutLine(out, &indices[y * kWidth], kWidth), GIF_OK);
    // Closing writes the GIF trailer and frees the handle, so the bytes are complete only after
    // this.
    ASSERT_EQ(EGifCloseFile(out, &error), GIF_OK) << GifErrorString(error);
    GifFreeMapObject(map);

    GifFileType* in = DGifOpen(&memory, GifReadFromMemory, &error);
    ASSERT_NE(in, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(in), GIF_OK) << GifErrorString(in->Error);
    ASSERT_EQ(in->ImageCount, 1);
    ASSERT_NE(in->SColorMap, nullptr);
    // The last entry has three distinct values, so its blue of 30 also shows that the palette kept
    // its order.
    EXPECT_EQ(in->SColorMap->Colors[3].Blue, 30);
    EXPECT_EQ(std::vector<GifByteType>(in->SavedImages[0].RasterBits, in->SavedImages[0].RasterBits + indices.size()),
              indices);
    DGifCloseFile(in, &error);
}

TEST(CodecLibraries, WebpLosslessRoundTripsExactlyAndLossyClosely)
{
    const std::vector<unsigned char> rgb = Smooth().samples;
    for (bool lossless : {true, false}) {
        SCOPED_TRACE(lossless ? "lossless" : "lossy");
        uint8_t* encoded = nullptr;
        const size_t size = lossless ? WebPEncodeLosslessRGB(rgb.data(), kWidth, kHeight, kWidth * 3, &encoded)
                                     : WebPEncodeRGB(rgb.data(), kWidth, kHeight, kWidth * 3, 95, &encoded);
        // Both encoders return 0 on failure; otherwise they allocate the buffer, which WebPFree
        // releases at the end of the pass.
        ASSERT_GT(size, 0u);
        int width = 0, height = 0;
        uint8_t* decoded = WebPDecodeRGB(encoded, size, &width, &height);
        ASSERT_NE(decoded, nullptr);
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);
        // The decoder returns packed RGB, so once width and height are confirmed its buffer is
        // exactly as long as the source.
        const std::vector<unsigned char> pixels(decoded, decoded + rgb.size());
        EXPECT_LE(LargestDifference(rgb, pixels), lossless ? 0 : 16);
        WebPFree(decoded);

        // The container libraries see the same bitstream as one frame.
        WebPData data = {encoded, size};
        // The demuxer refers to the encoded bytes without copying them, so it has to be deleted
        // before they are freed. The 1 passed to WebPMuxCreate below makes the mux take its own
        // copy.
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
