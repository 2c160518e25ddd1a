// fxhost apply, end to end: image files in, corrected files out, through
// the real executable and GAMMA.zfx.
#include <wincodec.h>

#include "tests/win/fxhost_support.h"

namespace {

// Every grey value 0..255 once per row, two rows.
TestImage GreyRamp()
{
    TestImage image = MakeTestImage(GUID_WICPixelFormat8bppGray, 1, 256, 2);
    for (size_t i = 0; i < image.bytes.size(); ++i)
        image.bytes[i] = static_cast<uint8_t>(i);
    return image;
}

// Blue, green and red bytes running through different values.
TestImage RgbPattern()
{
    TestImage image = MakeTestImage(GUID_WICPixelFormat24bppBGR, 3, 64, 16);
    for (size_t i = 0; i < image.bytes.size(); ++i)
        image.bytes[i] = static_cast<uint8_t>(i * 7 + i / 3);
    return image;
}

// 8 x 8 blocks of one colour each: a JPEG codec gives such blocks back
// exactly, so the corrected samples can be compared one by one.
TestImage CmykBlocks()
{
    TestImage image = MakeTestImage(GUID_WICPixelFormat32bppCMYK, 4, 64, 32);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int block = (y / 8) * 8 + x / 8;
            for (int k = 0; k < 4; ++k)
                image.bytes[(y * image.width + x) * 4 + k] = static_cast<uint8_t>(block * 37 + k * 61 + 5);
        }
    }
    return image;
}

// WIC here cannot write CMYK TIFF files: an uncompressed, interleaved one,
// written field by field.
void WriteCmykTiff(const std::string& path, const TestImage& image)
{
    std::string file("II*\0", 4);
    auto put16 = [&](uint16_t v) { file.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&](uint32_t v) { file.append(reinterpret_cast<const char*>(&v), 4); };
    const uint16_t kShort = 3, kLong = 4;
    const uint16_t entries = 10;
    const uint32_t bitsOffset = 8 + 2 + entries * 12 + 4;
    const uint32_t dataOffset = bitsOffset + 8;
    const uint32_t bytes = static_cast<uint32_t>(image.bytes.size());
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);  // short values sit in the low half, little-endian
    };
    put32(8);  // the first directory follows the header
    put16(entries);
    entry(256, kLong, 1, image.width);   // ImageWidth
    entry(257, kLong, 1, image.height);  // ImageLength
    entry(258, kShort, 4, bitsOffset);   // BitsPerSample: 8, 8, 8, 8
    entry(259, kShort, 1, 1);            // Compression: none
    entry(262, kShort, 1, 5);            // PhotometricInterpretation: separated (CMYK)
    entry(273, kLong, 1, dataOffset);    // StripOffsets
    entry(277, kShort, 1, 4);            // SamplesPerPixel
    entry(278, kLong, 1, image.height);  // RowsPerStrip: one strip
    entry(279, kLong, 1, bytes);         // StripByteCounts
    entry(284, kShort, 1, 1);            // PlanarConfiguration: interleaved
    put32(0);                            // no further directory
    for (int k = 0; k < 4; ++k)
        put16(8);
    file.append(reinterpret_cast<const char*>(image.bytes.data()), bytes);
    WriteFileBytes(path, file);
}

// An 8-bit BMP file with a palette of 256 greys, as grey BMP files are.
void WriteGreyPaletteBmp(const std::string& path, const TestImage& grey)
{
    const uint32_t stride = (grey.width + 3) & ~3u;
    const uint32_t bitsOffset = 14 + 40 + 256 * 4;
    std::string file;
    auto put16 = [&](uint16_t v) { file.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&](uint32_t v) { file.append(reinterpret_cast<const char*>(&v), 4); };
    put16(0x4D42);  // "BM"
    put32(bitsOffset + stride * grey.height);
    put32(0);
    put32(bitsOffset);
    put32(40);  // BITMAPINFOHEADER
    put32(grey.width);
    put32(grey.height);  // bottom-up
    put16(1);
    put16(8);
    put32(0);  // BI_RGB
    put32(stride * grey.height);
    put32(2835);
    put32(2835);
    put32(256);
    put32(0);
    for (uint32_t i = 0; i < 256; ++i)
        put32(i | i << 8 | i << 16);
    for (int y = grey.height - 1; y >= 0; --y) {
        file.append(reinterpret_cast<const char*>(&grey.bytes[y * grey.width]), grey.width);
        file.append(stride - grey.width, '\0');
    }
    WriteFileBytes(path, file);
}

class Apply : public HostTest {
protected:
    // Runs apply on one input and expects success.
    TestImage applyTo(const std::string& input, const std::string& output, const std::string& gamma)
    {
        const HostRun run = RunHost({"apply", "--gamma", gamma, path(input), "-o", path(output)});
        EXPECT_EQ(0u, run.exitCode) << run.err;
        return ReadTestImage(path(output));
    }
};

} // namespace

TEST_F(Apply, MapsEveryGreySampleThroughTheTableOfItsLevel)
{
    // 8-bit grey as such (PNG), and as a palette of greys (BMP).
    WriteTestImage(path("ramp.png"), GUID_ContainerFormatPng, GreyRamp());
    WriteGreyPaletteBmp(path("ramp.bmp"), GreyRamp());
    const std::vector<uint8_t> table = GammaTable(20);
    for (const char* input : {"ramp.png", "ramp.bmp"}) {
        SCOPED_TRACE(input);
        const TestImage out = applyTo(input, "out.png", "2.0");
        ASSERT_TRUE(IsEqualGUID(GUID_WICPixelFormat8bppGray, out.format));
        ASSERT_EQ(512u, out.bytes.size());
        for (size_t i = 0; i < out.bytes.size(); ++i)
            ASSERT_EQ(table[i % 256], out.bytes[i]) << "grey " << i % 256;
        EXPECT_EQ(128, out.bytes[64]);
        EXPECT_EQ(181, out.bytes[128]);
    }
}

TEST_F(Apply, MapsRgbBytesWithTheTablesOfBlueGreenAndRed)
{
    const TestImage in = RgbPattern();
    WriteTestImage(path("in.png"), GUID_ContainerFormatPng, in);
    const TestImage out = applyTo("in.png", "out.png", "2.0,1.0,0.5");  // red, green, blue
    ASSERT_TRUE(IsEqualGUID(GUID_WICPixelFormat24bppBGR, out.format));
    const std::vector<uint8_t> tables[3] = {GammaTable(5), GammaTable(10), GammaTable(20)};  // bytes B, G, R
    ASSERT_EQ(in.bytes.size(), out.bytes.size());
    for (size_t i = 0; i < in.bytes.size(); ++i)
        ASSERT_EQ(tables[i % 3][in.bytes[i]], out.bytes[i]) << "byte " << i;
}

TEST_F(Apply, MapsCmykSamplesThroughTheirInvertedTables)
{
    WriteTestImage(path("in.jpg"), GUID_ContainerFormatJpeg, CmykBlocks());
    WriteCmykTiff(path("in.tif"), CmykBlocks());
    const std::vector<uint8_t> tables[4] = {GammaTable(20), GammaTable(15), GammaTable(5), GammaTable(30)};
    for (const char* input : {"in.jpg", "in.tif"}) {
        SCOPED_TRACE(input);
        // The reference is what the decoder reads from the input, as the host does.
        const TestImage in = ReadTestImage(path(input));
        ASSERT_TRUE(IsEqualGUID(GUID_WICPixelFormat32bppCMYK, in.format));
        const TestImage out = applyTo(input, "out.jpg", "2.0,1.5,0.5,3.0");
        ASSERT_TRUE(IsEqualGUID(GUID_WICPixelFormat32bppCMYK, out.format));
        ASSERT_EQ(in.bytes.size(), out.bytes.size());
        for (size_t i = 0; i < in.bytes.size(); ++i)
            ASSERT_EQ(255 - tables[i % 4][255 - in.bytes[i]], out.bytes[i]) << "sample " << i;
    }
}

TEST_F(Apply, GammaOneLeavesEverySampleAndTheTransparencyAsTheyWere)
{
    TestImage rgba = MakeTestImage(GUID_WICPixelFormat32bppBGRA, 4, 32, 8);
    for (size_t i = 0; i < rgba.bytes.size(); ++i)
        rgba.bytes[i] = static_cast<uint8_t>(i * 13);
    const TestImage inputs[] = {GreyRamp(), RgbPattern(), rgba};
    for (const TestImage& in : inputs) {
        WriteTestImage(path("in.png"), GUID_ContainerFormatPng, in);
        const TestImage out = applyTo("in.png", "out.png", "1.0");
        EXPECT_TRUE(IsEqualGUID(in.format, out.format)) << in.bytesPerPixel << " bytes per pixel";
        EXPECT_EQ(in.bytes, out.bytes) << in.bytesPerPixel << " bytes per pixel";
    }
}

TEST_F(Apply, StoppedRunWritesNothingAndKeepsAnExistingOutput)
{
    WriteTestImage(path("in.png"), GUID_ContainerFormatPng, RgbPattern());
    WriteFileBytes(path("out.png"), "earlier output");
    const HostRun run = RunHost({"apply", "--gamma", "2.0", path("in.png"), "-o", path("out.png")}, folder(),
                                {"FXHOST_CTRL_C_AT_REPORT=3"});
    EXPECT_EQ(3u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("stopped by the user")) << run.err;
    EXPECT_EQ("earlier output", ReadFileBytes(path("out.png")));
    EXPECT_FALSE(FileExists(path("out.png.fxhost-partial")));
}

TEST_F(Apply, BatchCarriesOnPastABadFileAndFailsAtTheEnd)
{
    WriteTestImage(path("a.png"), GUID_ContainerFormatPng, GreyRamp());
    WriteFileBytes(path("b.png"), "not an image");
    WriteTestImage(path("c.png"), GUID_ContainerFormatPng, GreyRamp());
    CreateDirectoryA(path("out").c_str(), nullptr);
    const HostRun run = RunHost({"apply", "--gamma", "0.5", path("a.png"), path("b.png"), path("c.png"),
                                 "--out-dir", path("out")});
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("b.png: not an image file")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("1 of 3 files failed")) << run.err;
    EXPECT_FALSE(FileExists(path("out\\b.png")));
    const std::vector<uint8_t> table = GammaTable(5);
    for (const char* name : {"out\\a.png", "out\\c.png"}) {
        const TestImage out = ReadTestImage(path(name));
        ASSERT_EQ(512u, out.bytes.size()) << name;
        EXPECT_EQ(table[200], out.bytes[200]) << name;
    }
}

TEST_F(Apply, RefusesImagesOfSixteenBitSamples)
{
    TestImage deep = MakeTestImage(GUID_WICPixelFormat16bppGray, 2, 8, 8);
    WriteTestImage(path("deep.png"), GUID_ContainerFormatPng, deep);
    const HostRun run = RunHost({"apply", "--gamma", "2.0", path("deep.png"), "-o", path("out.png")});
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("unsupported pixel format 16bppGray")) << run.err;
    EXPECT_FALSE(FileExists(path("out.png")));
}

// Encoders here may offer another pixel format than asked for. The host
// writes an equivalent one when it exists (grey as equal B, G, R bytes in a
// BMP) and refuses otherwise, writing nothing.
TEST_F(Apply, WritesOnlyFormatsThatHoldTheSamples)
{
    WriteTestImage(path("grey.png"), GUID_ContainerFormatPng, GreyRamp());
    HostRun run = RunHost({"apply", "--gamma", "1.0", path("grey.png"), "-o", path("grey.bmp")});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    const TestImage bmp = ReadTestImage(path("grey.bmp"));
    ASSERT_EQ(3, bmp.bytesPerPixel);
    for (size_t i = 0; i < bmp.bytes.size(); ++i)
        ASSERT_EQ(static_cast<uint8_t>(i / 3), bmp.bytes[i]) << "byte " << i;

    WriteTestImage(path("cmyk.jpg"), GUID_ContainerFormatJpeg, CmykBlocks());
    for (const char* refused : {"cmyk.png", "cmyk.bmp"}) {
        run = RunHost({"apply", "--gamma", "1.0", path("cmyk.jpg"), "-o", path(refused)});
        EXPECT_EQ(1u, run.exitCode) << refused;
        EXPECT_NE(std::string::npos, run.err.find("cannot write 32bppCMYK")) << run.err;
        EXPECT_FALSE(FileExists(path(refused)));
        EXPECT_FALSE(FileExists(path(std::string(refused) + ".fxhost-partial")));
    }
}

TEST_F(Apply, ReplacesAnInputOnlyWhenToldTo)
{
    WriteTestImage(path("in.png"), GUID_ContainerFormatPng, GreyRamp());
    const std::string before = ReadFileBytes(path("in.png"));
    HostRun run = RunHost({"apply", "--gamma", "2.0", path("in.png"), "--out-dir", folder()});
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("--overwrite")) << run.err;
    EXPECT_EQ(before, ReadFileBytes(path("in.png")));

    run = RunHost({"apply", "--gamma", "2.0", "--overwrite", path("in.png"), "-o", path("in.png")});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_EQ(GammaTable(20)[64], ReadTestImage(path("in.png")).bytes[64]);
}

TEST_F(Apply, WithoutInputsCorrectsTheTestChartIntoTheCurrentFolder)
{
    const HostRun run = RunHost({"apply", "--gamma", "2.0", "--model", "grey"}, folder());
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("gamma-chart.png")) << run.out;
    const TestImage chart = ReadTestImage(path("gamma-chart.png"));
    EXPECT_EQ(512, chart.width);
    EXPECT_EQ(320, chart.height);
    ASSERT_TRUE(IsEqualGUID(GUID_WICPixelFormat8bppGray, chart.format));
    // The grey ramp's ends stay, its middle is lightened.
    EXPECT_EQ(0, chart.bytes[0]);
    EXPECT_EQ(255, chart.bytes[511]);
    EXPECT_EQ(GammaTable(20)[255 * 256 / 511], chart.bytes[256]);
}

TEST_F(Apply, RefusesGammasTheEffectCannotTake)
{
    for (const char* gamma : {"0", "4.1", "2.25", "1,2", "abc"}) {
        const HostRun run = RunHost({"apply", "--gamma", gamma}, folder());
        EXPECT_EQ(2u, run.exitCode) << gamma;
        EXPECT_NE(std::string::npos, run.err.find("--gamma")) << run.err;
        EXPECT_FALSE(FileExists(path("gamma-chart.png"))) << gamma;
    }
}
