// fxhost apply, end to end: image files made with the codec libraries in,
// corrected files out, through the real executable and GAMMA.zfx; every
// output decoded again with the libraries, as every other program reads it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "tests/win/fxhost_support.h"

namespace {

// Grey takes L0; red, green, blue L0, L1, L2; CMYK all four.
const char kParms[] = "0 20 15 5 30";
// The same four levels as the text in kParms, without its leading 0; change both together, or the
// expected pictures no longer match what the host is told. A level is ten times the gamma, so 20
// is the gamma 2.0 that the chart test passes as --gamma.
const int kLevels[4] = {20, 15, 5, 30};

// libtiff's compression codes.
const int kTiffLzw = 5;
const int kTiffDeflate = 8;
const int kTiffPackBits = 32773;

// The extension after the last dot picks the decoder, and whatever is neither png nor jpg is read
// as TIFF, a BMP path included. For a TIFF just the first page is returned; a file without pages
// gives a default Picture, which expectCorrected's width check is there to catch.
Picture DecodeFile(const std::string& path)
{
    const std::string ext = path.substr(path.find_last_of('.') + 1);
    if (ext == "png")
        return ReadPng(path);
    if (ext == "jpg")
        return ReadJpeg(path);
    const std::vector<Picture> pages = ReadTiff(path);
    return pages.empty() ? Picture() : pages[0];
}

// An 8-bit BMP file with a palette of 256 greys, as grey BMP files are,
// written field by field.
void WriteGreyPaletteBmp(const std::string& path, const Picture& grey)
{
    // Rows are padded to a multiple of four bytes, as BMP requires: a width of 41 gives a stride
    // of 44, and 256 stays 256.
    const uint32_t stride = (grey.width + 3) & ~3u;
    // File header, info header and 256 palette entries of four bytes put the first pixel at 1078.
    const uint32_t bitsOffset = 14 + 40 + 256 * 4;
    std::string file;
    // Both lambdas append the value's bytes as they lie in memory; this gives the little-endian
    // fields BMP needs because the test runs on x86 Windows.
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
    // Pixels per metre, across and down; 2835 is about 72 per inch.
    put32(2835);
    put32(2835);
    put32(256);
    put32(0);
    // Blue, green and red of entry i all equal i and the fourth byte is 0, so entry 128 is
    // 0x00808080 and a pixel's index is its grey value.
    for (uint32_t i = 0; i < 256; ++i)
        put32(i | i << 8 | i << 16);
    // The positive height in the header means the bottom row is stored first, so the rows go out
    // from last to first. After each come the zero bytes up to the stride, three for a width of
    // 41.
    for (int y = grey.height - 1; y >= 0; --y) {
        file.append(reinterpret_cast<const char*>(&grey.samples[y * grey.width]), grey.width);
        file.append(stride - grey.width, '\0');
    }
    WriteFileBytes(path, file);
}

// A BMP header declaring `width` x `height` 24-bit pixels and holding none.
std::string HeaderOnlyBmp(uint32_t width, uint32_t height)
{
    std::string file;
    auto put16 = [&](uint16_t v) { file.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&](uint32_t v) { file.append(reinterpret_cast<const char*>(&v), 4); };
    put16(0x4D42);
    // The header keeps to the size it declares: for 12000 x 12000 this is 54 + 432,000,000, which
    // still fits 32 bits. Rows get no padding here, so a width whose rows do not end on four bytes
    // would make the field too small.
    put32(14 + 40 + width * 3 * height);
    put32(0);
    put32(54);
    put32(40);
    put32(width);
    put32(height);
    put16(1);
    put16(24);
    put32(0);
    put32(0);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    // Sixteen zero bytes follow the 54 of the headers, so the file is 70 bytes long whatever size
    // it claims, far less than one row of the 12000-pixel case.
    return file + std::string(16, '\0');
}

// Shared steps of the tests below. They take file names relative to the test's folder and turn
// them into full paths with path(); a test first writes its input there, then calls apply, checks
// the exit code, and decodes the output.
class Apply : public HostTest {
protected:
    // Runs the host on one input with kParms and hands back its exit code and texts without
    // judging them, so the same helper serves runs meant to fail. `extra` goes after the output on
    // the command line; `environment` holds NAME=value strings for that run.
    HostRun apply(const std::string& input, const std::string& output,
                  const std::vector<std::string>& extra = std::vector<std::string>(),
                  const std::vector<std::string>& environment = std::vector<std::string>())
    {
        std::vector<std::string> args = {"apply", "--parms", kParms, path(input), "-o", path(output)};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunHost(args, folder(), environment);
    }

    // The output decodes to the input as decoded, corrected.
    void expectCorrected(const std::string& input, const std::string& output)
    {
        // The expected samples come from decoding the input file, not from the picture it was made
        // of: a JPEG does not give back exactly what was written, and its loss must not count
        // against the host.
        const Picture in = DecodeFile(path(input));
        // An ASSERT in a helper returns from the helper alone. The test is marked failed, but a
        // caller looping over cases goes on with the next one.
        ASSERT_GT(in.width, 0) << input << " does not decode";
        const Picture out = DecodeFile(path(output));
        ASSERT_EQ(in.width, out.width) << output;
        ASSERT_EQ(in.height, out.height) << output;
        // Size and channel count must agree before the samples are compared, because the loop
        // below indexes both pictures by the expected one's length. The check also catches an
        // alpha channel lost or added on the way.
        ASSERT_EQ(in.channels, out.channels) << output;
        const Picture expected = Corrected(in, kLevels);
        for (size_t i = 0; i < expected.samples.size(); ++i)
            ASSERT_EQ(int(expected.samples[i]), int(out.samples[i])) << output << " sample " << i;
    }
};

// One input, the output it is run into and the function that writes the input. The output's
// extension matters twice: it names the format asked of the host and picks the decoder in
// DecodeFile. `make` returns false when the input could not be written, which ends the test at
// once.
struct FormatCase {
    const char* input;
    const char* output;
    std::function<bool(const std::string&)> make;
};

// Every model the host corrects, from every format, into a lossless one.
const FormatCase kFormatCases[] = {
    {"grey.png", "out.png", [](const std::string& p) { return WritePng(p, MakePicture(67, 13, 1)); }},
    {"one-row.png", "out.png", [](const std::string& p) { return WritePng(p, MakePicture(90, 1, 3)); }},
    {"grey-alpha.png", "out.png", [](const std::string& p) { return WritePng(p, MakePicture(31, 9, 2)); }},
    {"rgb.png", "out.png", [](const std::string& p) { return WritePng(p, MakePicture(40, 17, 3)); }},
    {"rgba.png", "out.png", [](const std::string& p) { return WritePng(p, MakePicture(29, 11, 4)); }},
    {"palette.png", "out.png",
     [](const std::string& p) {
         PngOptions options;
         options.bitDepth = 4;
         // Sixteen colours of three bytes, cut to eight bits: byte 15 is 258 and becomes 2, byte
         // 47 is 802 and becomes 34.
         for (int i = 0; i < 16 * 3; ++i)
             options.palette.push_back(static_cast<uint8_t>(i * 17 + 3));
         // Three alpha values for sixteen colours: PNG takes the entries past the end of the list
         // as opaque, so index 0 is transparent, index 1 half so, and the others are solid.
         options.paletteAlpha = {0, 128, 255};
         Picture indices = MakePicture(23, 7, 1);
         // Four bits hold the indices 0 to 15, and the palette has just those sixteen entries.
         for (uint8_t& v : indices.samples)
             v &= 15;
         return WritePng(p, indices, options);
     }},
    {"interlaced.png", "out.png",
     [](const std::string& p) {
         PngOptions options;
         options.interlaced = true;
         return WritePng(p, MakePicture(33, 21, 3), options);
     }},
    {"grey.jpg", "out.png", [](const std::string& p) { return WriteJpeg(p, MakePicture(48, 24, 1)); }},
    {"rgb.jpg", "out.png", [](const std::string& p) { return WriteJpeg(p, MakePicture(50, 30, 3)); }},
    {"cmyk.jpg", "out.tif", [](const std::string& p) { return WriteJpeg(p, MakePicture(40, 16, 4, true)); }},
    {"grey.tif", "out.tif",
     [](const std::string& p) {
         TiffOptions options;
         options.compression = kTiffLzw;
         return WriteTiff(p, {MakePicture(37, 19, 1)}, options);
     }},
    {"rgb.tif", "out.tif",
     [](const std::string& p) {
         TiffOptions options;
         options.compression = kTiffDeflate;
         // Predictor 2 stores differences between neighbouring pixels, so the reader has to undo
         // them before the samples can go through the tables.
         options.predictor = 2;
         return WriteTiff(p, {MakePicture(45, 21, 3)}, options);
     }},
    {"cmyk.tif", "out.tif",
     [](const std::string& p) {
         TiffOptions options;
         options.compression = kTiffPackBits;
         return WriteTiff(p, {MakePicture(26, 10, 4, true)}, options);
     }},
    {"rgba.tif", "out.tif", [](const std::string& p) { return WriteTiff(p, {MakePicture(19, 12, 4)}); }},
    {"one-row.tif", "out.tif", [](const std::string& p) { return WriteTiff(p, {MakePicture(70, 1, 4, true)}); }},
    {"one-row.jpg", "out.png", [](const std::string& p) { return WriteJpeg(p, MakePicture(33, 1, 3)); }},
};

// BMP, read and written by the host's own code, meets band boundaries too:
// bottom-up rows are written at their offsets as the bands come.
const FormatCase kBmpCases[] = {
    {"grey.bmp", "out.bmp",
     [](const std::string& p) {
         WriteGreyPaletteBmp(p, MakePicture(41, 23, 1));
         return true;
     }},
    {"rgb.png", "out.bmp", [](const std::string& p) { return WritePng(p, MakePicture(40, 17, 3)); }},
    {"rgba.png", "out.bmp", [](const std::string& p) { return WritePng(p, MakePicture(29, 11, 4)); }},
};

} // namespace

// The cases share the names out.png and out.tif, so a run replaces the output of an earlier case
// without being given --overwrite. The exit code is asserted before decoding; otherwise a failed
// run could be judged by the file left from the case before.
TEST_F(Apply, CorrectsEverySampleAsTheLibrariesDecodeTheInput)
{
    for (const FormatCase& c : kFormatCases) {
        SCOPED_TRACE(c.input);
        ASSERT_TRUE(c.make(path(c.input)));
        const HostRun run = apply(c.input, c.output);
        ASSERT_EQ(0u, run.exitCode) << run.err;
        expectCorrected(c.input, c.output);
    }
}

// Bands of one row, of a few rows not dividing the height, and one band
// for the whole image give the same files.
TEST_F(Apply, BandsOfAnySizeGiveTheWholeImageResult)
{
    std::vector<FormatCase> cases(std::begin(kFormatCases), std::end(kFormatCases));
    // The BMP cases can join here because this test compares file bytes and decodes nothing;
    // DecodeFile has no reader for BMP.
    cases.insert(cases.end(), std::begin(kBmpCases), std::end(kBmpCases));
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_TRUE(c.make(path(c.input)));
        // A billion bytes is more than any of these small pictures needs, so the image runs as a
        // single band and serves as the reference.
        ASSERT_EQ(0u, apply(c.input, c.output, {}, {"FXHOST_BAND_BYTES=1000000000"}).exitCode);
        // Read before the loop, since the runs with smaller bands write to the same path.
        const std::string whole = ReadFileBytes(path(c.output));
        // Counting samples alone, 333 bytes have room for four of grey.png's 67-byte rows, and
        // four does not divide its 13 rows, so a short last band is met too.
        for (const char* bytes : {"1", "200", "333"}) {
            const HostRun run = apply(c.input, c.output, {}, {std::string("FXHOST_BAND_BYTES=") + bytes});
            ASSERT_EQ(0u, run.exitCode) << run.err;
            // Whole files are compared, so a difference in compression or metadata counts as much
            // as one in a sample. Compared as a bool, a mismatch prints the band size and not two
            // binary files.
            EXPECT_TRUE(whole == ReadFileBytes(path(c.output))) << "bands of " << bytes << " bytes";
        }
    }
}

TEST_F(Apply, GreyPaletteBmpIsCorrectedAsGrey)
{
    Picture ramp = MakePicture(256, 3, 1);
    // The cast wraps at 256, which is also the width, so each of the three rows runs from 0 to 255
    // and every entry of the table is used.
    for (size_t i = 0; i < ramp.samples.size(); ++i)
        ramp.samples[i] = static_cast<uint8_t>(i);
    WriteGreyPaletteBmp(path("ramp.bmp"), ramp);
    const HostRun run = apply("ramp.bmp", "out.png");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    const Picture out = ReadPng(path("out.png"));
    // One channel shows that the palette of greys was recognised as grey. Taken as colour, the
    // picture would have three channels, and green and blue would go through the tables of levels
    // 15 and 5.
    ASSERT_EQ(1, out.channels);
    EXPECT_EQ(Corrected(ramp, kLevels).samples, out.samples);
}

TEST_F(Apply, JpegKeepsEverySegmentOfItsInput)
{
    JpegOptions options;
    options.quality = 92;
    options.lumaHorizontal = options.lumaVertical = 1;
    // The payloads hold zero bytes, at which a plain literal would end, so their lengths are given
    // by hand and must be changed along with the text. Marker 0xE1 occurs twice, for EXIF and for
    // XMP, which differ only in how their bytes begin; keeping one segment per marker would lose
    // one of them.
    options.segments = {
        {0xE1, std::string("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32)},
        {0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 42)},
        {0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(300, 'p')},
        {0xED, std::string("Photoshop 3.0\0", 14) + "8BIM"},
        {0xFE, "a comment"},
    };
    ASSERT_TRUE(WriteJpeg(path("photo.jpg"), MakePicture(64, 48, 3), options));
    const HostRun run = apply("photo.jpg", "out.jpg");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    // The two lists must be equal, so a segment added by the host fails here just as a lost or
    // altered one does.
    EXPECT_EQ(ReadJpegSegments(path("photo.jpg")), ReadJpegSegments(path("out.jpg")));
}

TEST_F(Apply, PngKeepsItsColourTypeBitDepthAndTexts)
{
    PngOptions options;
    options.bitDepth = 1;
    options.texts = {{"Title", "a ramp"}, {"Author", "the tests"}};
    options.physical = true;
    Picture grey = MakePicture(40, 6, 1);
    // The writer is given one sample per byte even at a depth of 1, so the values are cut to 0 and
    // 1 first.
    for (uint8_t& v : grey.samples)
        v &= 1;
    ASSERT_TRUE(WritePng(path("low.png"), grey, options));
    const HostRun run = apply("low.png", "out.png");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    const std::string in = ReadFileBytes(path("low.png"));
    const std::string out = ReadFileBytes(path("out.png"));
    // IHDR: bit depth at byte 24, colour type at byte 25.
    ASSERT_GT(out.size(), 26u);
    // The signature takes 8 bytes, the chunk's length and name 4 each, width and height 4 each; so
    // depth and colour type follow at 24 and 25, and one two-byte comparison covers both.
    EXPECT_EQ(in.substr(24, 2), out.substr(24, 2));
    // A tEXt chunk's keyword follows its name directly, so finding the two joined shows that the
    // text is still under its own keyword in an uncompressed chunk.
    for (const char* kept : {"tEXtTitle", "tEXtAuthor", "pHYs"})
        EXPECT_NE(std::string::npos, out.find(kept)) << kept;
}

// The one transparent colour of a PNG is corrected with the samples: the
// pixels that were transparent are, and no others. Its background colour
// is corrected too.
TEST_F(Apply, PngTransparentAndBackgroundColoursAreCorrectedWithTheSamples)
{
    PngOptions options;
    options.transparentColour = true;
    options.transparent[0] = 230;
    options.transparent[1] = 140;
    options.transparent[2] = 250;
    options.background = true;
    options.backgroundColour[0] = 40;
    options.backgroundColour[1] = 128;
    options.backgroundColour[2] = 201;
    Picture rgb = MakePicture(24, 8, 3);
    // Every fifth of the 192 pixels gets the key, 39 in all, so transparent pixels are spread over
    // the rows among opaque ones.
    for (int i = 0; i < 24 * 8; i += 5)
        std::copy(options.transparent, options.transparent + 3, &rgb.samples[i * 3]);
    ASSERT_TRUE(WritePng(path("keyed.png"), rgb, options));
    const HostRun run = apply("keyed.png", "out.png");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    const Picture in = ReadPng(path("keyed.png"));
    ASSERT_EQ(4, in.channels);  // the key decoded as alpha
    // Alpha is compared along with the colours. Red 230 becomes 242 at gamma 2.0; a key left at
    // 230 would no longer match the corrected pixels, they would decode as opaque, and this would
    // fail.
    EXPECT_EQ(Corrected(in, kLevels).samples, ReadPng(path("out.png")).samples);

    // A picture of one pixel, so that the background's red, green and blue go through the same
    // per-channel correction as the samples.
    Picture background;
    background.width = background.height = 1;
    background.samples.assign(options.backgroundColour, options.backgroundColour + 3);
    const std::vector<uint8_t> corrected = Corrected(background, kLevels).samples;
    EXPECT_EQ(std::vector<int>(corrected.begin(), corrected.end()), ReadPngBackground(path("out.png")));
}

// The pixels that were transparent are, and no others, however the effect
// maps the key and its neighbours together: where an opaque colour would
// meet the corrected key, the page gets an alpha channel and the line says
// so; 2- and 4-bit grey comes out at 8 bits, every sample on the table.
struct KeyCase {
    const char* name;
    // Handed to the host as it stands and also scanned by the test for the expected levels, so the
    // two cannot drift apart.
    const char* parms;
    int bitDepth;
    int channels;
    // Given at the file's own depth, so 9 in a 4-bit file is the grey 153. Grey cases name one
    // value and the rest are zero.
    uint8_t key[3];
    std::vector<std::string> options;
    const char* words;  // of the line; nullptr: the key is kept as a key
};

// A case "meets" when another colour in the picture lands on the corrected key. In the 4-bit case
// nothing has to meet: grey 9 is 153, which gamma 2.5 takes to 208, between the 4-bit steps 204
// and 221, so the file cannot stay at its depth.
const KeyCase kKeyCases[] = {
    // Gamma 2.0 maps 200 and 201 to 226; 40 alone to 101.
    {"grey-meeting.png", "0 20 10 10 10", 8, 1, {200}, {}, "the transparent colour written as an alpha channel"},
    {"grey-apart.png", "0 20 10 10 10", 8, 1, {40}, {}, nullptr},
    // Red 229 and 230 both become 242.
    {"rgb-meeting.png", "0 20 15 5 30", 8, 3, {230, 140, 250}, {}, "an alpha channel"},
    // Gamma 0.1 takes the 2-bit levels 0 and 1 (85) to 0.
    {"grey2-meeting.png", "0 1 10 10 10", 2, 1, {1}, {}, "an alpha channel"},
    {"grey4-apart.png", "0 25 10 10 10", 4, 1, {9}, {}, "4-bit levels cannot hold every corrected grey"},
    {"grey16.png", "0 20 10 10 10", 16, 1, {0}, {"--depth", "8"}, "the transparent colour became an alpha channel"},
};

// Pixels whose alpha is 0, by index. The last channel is alpha when there are two or four, hence
// the odd test on its position; with one or three channels the loop does not start and the list is
// empty. CMYK has four channels as well, and its black would be taken for alpha, so pass no such
// picture.
std::vector<size_t> TransparentPixels(const Picture& picture)
{
    std::vector<size_t> pixels;
    const int alpha = picture.channels - 1;
    for (size_t i = 0; alpha % 2 == 1 && i * picture.channels < picture.samples.size(); ++i)
        if (picture.samples[i * picture.channels + alpha] == 0)
            pixels.push_back(i);
    return pixels;
}

TEST_F(Apply, PngTransparentPixelsStaySoAndOnlyThey)
{
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        // The highest sample value to write: 3 for 2 bits, 15 for 4. The 16-bit case is filled
        // with bytes too, as the writer is given 8-bit samples.
        const int top = c.bitDepth < 8 ? (1 << c.bitDepth) - 1 : 255;
        Picture picture = MakePicture(32, 9, c.channels);
        // The grey pictures have 288 samples, enough at 8 bits for each value from 0 to 255 to
        // occur; that is how 201 comes to stand in the picture whose key is 200.
        for (size_t i = 0; i < picture.samples.size(); ++i)
            picture.samples[i] = c.bitDepth < 8 ? static_cast<uint8_t>(i % (top + 1)) : static_cast<uint8_t>(i);
        // The key, and beside it a colour one level away in the first channel.
        std::copy(c.key, c.key + c.channels, &picture.samples[0]);
        // The second pixel is the key with its first channel one lower, or 1 where the key is 0.
        // For colour this is what makes the two meet: (229, 140, 250) and (230, 140, 250) both get
        // red 242, while the running values would hardly give a neighbour equal in green and blue.
        std::copy(c.key, c.key + c.channels, &picture.samples[c.channels]);
        picture.samples[c.channels] = static_cast<uint8_t>(c.key[0] == 0 ? 1 : c.key[0] - 1);
        PngOptions options;
        options.bitDepth = c.bitDepth;
        options.transparentColour = true;
        std::copy(c.key, c.key + 3, options.transparent);
        ASSERT_TRUE(WritePng(path(c.name), picture, options));

        std::vector<std::string> args = {"apply", "--parms", c.parms, path(c.name), "-o", path("out.png")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const HostRun run = RunHost(args, folder());
        ASSERT_EQ(0u, run.exitCode) << run.out << run.err;
        if (c.words)
            EXPECT_NE(std::string::npos, run.out.find(c.words)) << run.out;
        else
            EXPECT_EQ(std::string::npos, run.out.find("; ")) << run.out;  // no note beside the levels

        const Picture in = ReadPng(path(c.name));
        const Picture out = ReadPng(path("out.png"));
        // ReadPng turns a key into alpha as well, so the counts agree whether the host kept the
        // key or wrote an alpha channel.
        ASSERT_EQ(in.channels, out.channels);
        // Two empty lists would be equal too; this makes sure there was transparency to keep.
        EXPECT_FALSE(TransparentPixels(in).empty());
        EXPECT_EQ(TransparentPixels(in), TransparentPixels(out));
        int levels[4] = {};
        // The leading field is skipped and the next four are the levels: "0 20 15 5 30" gives 20,
        // 15, 5 and 30.
        std::sscanf(c.parms, "%*d %d %d %d %d", &levels[0], &levels[1], &levels[2], &levels[3]);
        EXPECT_EQ(Corrected(in, levels).samples, out.samples);
    }
}

// libpng's own suite of test images, as other programs wrote them: every
// colour type and depth, with and without a transparent colour or palette
// alpha, interlaced or not. Each comes out with every sample on the table
// and alpha, or transparency, on the same pixels as before.
TEST_F(Apply, PngSuiteImagesComeOutCorrectedWithTheirTransparencyOnTheSamePixels)
{
    const std::string suite = std::string(FX_CODEC_SOURCES) + "/libpng1.6/contrib/pngsuite/";
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE find = FindFirstFileA(("Z:" + suite + "*.png").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "no " << suite << ": cmake/setup.sh fetches it";
    do
        names.push_back(found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    // A folder fetched in part would otherwise pass with a handful of images.
    ASSERT_GE(names.size(), 40u);
    const char kSuiteParms[] = "0 25 15 5 30";
    // Must match the four levels in kSuiteParms, which differ from kLevels in the first.
    const int levels[4] = {25, 15, 5, 30};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string input = "Z:" + suite + name;
        // The suite has 16-bit images, which the host refuses without --depth 8; the option is
        // given for all of them, whatever their depth.
        const HostRun run = RunHost({"apply", "--parms", kSuiteParms, "--depth", "8", input, "-o", path("out.png")}, folder());
        ASSERT_EQ(0u, run.exitCode) << run.out << run.err;
        const Picture in = ReadPng(input), out = ReadPng(path("out.png"));
        ASSERT_GT(in.width, 0);
        ASSERT_EQ(in.channels, out.channels) << run.out;
        EXPECT_EQ(Corrected(in, levels).samples, out.samples) << run.out;
    }
}

// A raw camera file's raw data and a page's reduced copies hang off it as
// sub-images, which no output keeps: the file is refused, in any format.
TEST_F(Apply, ATiffPageWithSubImagesIsRefusedAndNothingIsWritten)
{
    TiffOptions options;
    options.subImage = true;
    ASSERT_TRUE(WriteTiff(path("raw.tif"), {MakePicture(20, 9, 3), MakePicture(8, 8, 1)}, options));
    // Both outputs are tried, as the refusal has to come from what the input holds and not from
    // what one output format lacks.
    for (const char* output : {"out.tif", "out.png"}) {
        const HostRun run = apply("raw.tif", output);
        EXPECT_EQ(1u, run.exitCode) << output;
        EXPECT_NE(std::string::npos, run.err.find("holds sub-images, such as a raw camera file's, which would be lost"))
            << run.err;
        EXPECT_FALSE(FileExists(path(output)));
    }
}

// Associated alpha: the colour is corrected, not its product with alpha,
// and stored multiplied again.
TEST_F(Apply, PremultipliedTiffIsCorrectedThroughItsStraightColour)
{
    Picture rgba = MakePicture(31, 7, 4);
    for (size_t i = 0; i < rgba.samples.size(); i += 4) {
        // The index moves in steps of four, so i % 5 is 0 at 0, 20, 40: every fifth pixel becomes
        // fully transparent, the case where dividing by alpha is impossible.
        const uint8_t a = static_cast<uint8_t>(i % 5 == 0 ? 0 : rgba.samples[i + 3]);
        rgba.samples[i + 3] = a;
        // The division rounds down, so no colour exceeds its alpha: colour 200 at alpha 128 is
        // stored as 100.
        for (int c = 0; c < 3; ++c)  // premultiplied: no colour above its alpha
            rgba.samples[i + c] = static_cast<uint8_t>(rgba.samples[i + c] * a / 255);
    }
    TiffOptions options;
    options.extraSample = 1;
    ASSERT_TRUE(WriteTiff(path("premultiplied.tif"), {rgba}, options));
    const HostRun run = apply("premultiplied.tif", "out.tif");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    const std::vector<Picture> out = ReadTiff(path("out.tif"));
    ASSERT_EQ(1u, out.size());
    ASSERT_EQ(rgba.samples.size(), out[0].samples.size());
    // Rounds p / q to the nearest whole number in integers, for positive q.
    auto rounded = [](int p, int q) { return (2 * p + q) / (2 * q); };
    for (size_t i = 0; i < rgba.samples.size(); i += 4) {
        const int a = rgba.samples[i + 3];
        ASSERT_EQ(a, out[0].samples[i + 3]) << "pixel " << i / 4;
        for (int c = 0; c < 3; ++c) {
            // Stored red 100 at alpha 128 is the straight colour 199; level 20 takes that to 225,
            // and multiplied again it is 113. Correcting the stored 100 itself would give another
            // value. With alpha 0 there is no colour to recover and zeros are expected.
            const int straight = a == 0 ? 0 : std::min(255, rounded(rgba.samples[i + c] * 255, a));
            const int expected = a == 0 ? 0 : rounded(GammaTable(kLevels[c])[straight] * a, 255);
            ASSERT_EQ(expected, out[0].samples[i + c]) << "pixel " << i / 4 << " sample " << c;
        }
    }
}

// Bilevel scans and faxes keep their compression, and every pixel: gamma
// leaves black and white as they are. LZMA keeps its predictor.
TEST_F(Apply, TiffKeepsTheFaxAndLzmaCompressionsOfOtherPrograms)
{
    struct Case {
        int compression;
        int predictor;
        int bits;
        int channels;
    };
    const Case cases[] = {{2, 1, 1, 1}, {3, 1, 1, 1}, {4, 1, 1, 1}, {34925, 2, 8, 3}};  // CCITT RLE, G3, G4, LZMA
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        Picture picture = MakePicture(45, 19, c.channels);
        // One bit of each made-up value becomes the pixel, as bilevel files hold 0 and 1 alone.
        if (c.bits == 1)
            for (uint8_t& v : picture.samples)
                v = static_cast<uint8_t>((v >> 3) & 1);
        TiffOptions options;
        options.compression = c.compression;
        options.predictor = c.predictor;
        options.bitsPerSample = c.bits;
        ASSERT_TRUE(WriteTiff(path("in.tif"), {picture}, options));
        const HostRun run = apply("in.tif", "out.tif");
        ASSERT_EQ(0u, run.exitCode) << run.err;
        // A list with one entry: the output must have a single page, and that page the input's own
        // compression code.
        EXPECT_EQ(std::vector<int>{c.compression}, ReadTiffCompressions(path("out.tif")));
        const std::vector<Picture> in = ReadTiff(path("in.tif")), out = ReadTiff(path("out.tif"));
        ASSERT_EQ(1u, out.size());
        EXPECT_EQ(c.bits == 1 ? in[0].samples : Corrected(in[0], kLevels).samples, out[0].samples);
    }
}

TEST_F(Apply, OldStyleJpegTiffIsRefusedWithTheTrueReason)
{
    ASSERT_TRUE(WriteTiff(path("old.tif"), {MakePicture(16, 8, 3)}));
    // Tag 259 is the compression. The file is written as an ordinary TIFF and then relabelled,
    // since libtiff does not write the old JPEG form; its pixel data is not JPEG at all, so the
    // refusal has to come from the tag.
    ASSERT_TRUE(SetTiffShort(path("old.tif"), 259, 6));
    const HostRun run = apply("old.tif", "out.tif");
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("old-style JPEG (6)")) << run.err;
    EXPECT_FALSE(FileExists(path("out.tif")));
}

// EXIF's image tags and a TIFF page's own are the same tags: they travel
// from a camera's JPEG into the TIFF's fields, and from a TIFF into the
// EXIF block of a JPEG or PNG.
const std::vector<std::pair<int, std::string>> kImageTags = {
    {270, "a harbour"}, {271, "Maker"}, {272, "Camera 7"}, {305, "Firmware 1.2"},
    {306, "2026:12:24 10:00:00"}, {315, "An Artist"}, {33432, "(c) Someone"}};

// A little-endian EXIF block whose first directory holds `tags`.
std::string ExifWithImageTags(const std::vector<std::pair<int, std::string>>& tags)
{
    std::string block("II*\0\x08\0\0\0", 8), data;
    auto put16 = [](std::string* s, uint16_t v) { s->append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [](std::string* s, uint32_t v) { s->append(reinterpret_cast<const char*>(&v), 4); };
    // Where the texts begin: after the 8-byte header, the 2-byte count, 12 bytes per entry and the
    // 4-byte offset of the next directory. Seven tags put it at 98, so "a harbour" with its zero
    // fills 98 to 107 and "Maker" starts at 108.
    const uint32_t dataAt = 8 + 2 + 12 * static_cast<uint32_t>(tags.size()) + 4;
    put16(&block, static_cast<uint16_t>(tags.size()));
    // TIFF wants the entries in ascending order of tag, and they are written as they come, so the
    // caller's list must be sorted.
    for (const auto& t : tags) {
        put16(&block, static_cast<uint16_t>(t.first));
        put16(&block, 2);  // ASCII
        put32(&block, static_cast<uint32_t>(t.second.size() + 1));
        // An offset is written whatever the length. TIFF keeps values of four bytes or fewer in
        // this field itself, so a text needs at least four characters besides its zero; the
        // shortest in kImageTags has five.
        put32(&block, dataAt + static_cast<uint32_t>(data.size()));
        data += t.second + std::string(1, '\0');
    }
    put32(&block, 0);
    return block + data;
}

// Looks for the texts anywhere in the bytes, not for the tags they belong to. The closing zero is
// part of the search, so a text that was lengthened does not count as found.
bool HoldsEveryText(const std::string& bytes)
{
    for (const auto& t : kImageTags)
        if (bytes.find(t.second + std::string(1, '\0')) == std::string::npos)
            return false;
    return true;
}

TEST_F(Apply, ExifImageTagsTravelBetweenJpegAndTiff)
{
    JpegOptions options;
    // In a JPEG the block follows "Exif" and two zero bytes, which are added apart because a
    // literal would end at the first of them.
    options.segments = {{0xE1, "Exif" + std::string(2, '\0') + ExifWithImageTags(kImageTags)}};
    ASSERT_TRUE(WriteJpeg(path("camera.jpg"), MakePicture(24, 16, 3), options));
    HostRun run = apply("camera.jpg", "out.tif");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    std::map<std::string, std::string> items;
    for (const FileItem& item : ListFileItems(path("out.tif")))
        items[item.name] = item.bytes;
    for (const auto& t : kImageTags) {
        const std::string name = "p1 " + std::to_string(t.first);
        // A tag the output lacks gives an empty string from the map, so it fails here with its
        // name shown. The opening quote ties the match to the start of the printed text.
        EXPECT_NE(std::string::npos, items[name].find('"' + t.second)) << name << ": " << items[name];
    }

    TiffOptions tiff;
    tiff.texts = kImageTags;
    ASSERT_TRUE(WriteTiff(path("scan.tif"), {MakePicture(24, 16, 3)}, tiff));
    run = apply("scan.tif", "out.jpg");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    bool found = false;
    for (const auto& segment : ReadJpegSegments(path("out.jpg")))
        found = found || (segment.marker == 0xE1 && segment.bytes.compare(0, 6, std::string("Exif\0\0", 6)) == 0 &&
                          HoldsEveryText(segment.bytes));
    EXPECT_TRUE(found) << "no EXIF segment holds the TIFF's image tags";
    run = apply("scan.tif", "out.png");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    found = false;
    // The PNG chunk holds the EXIF block without the "Exif" prefix a JPEG puts before it, so the
    // chunk's name and the texts are what is checked.
    for (const FileItem& item : ListFileItems(path("out.png")))
        found = found || (item.name == "eXIf" && HoldsEveryText(item.bytes));
    EXPECT_TRUE(found) << "no eXIf chunk holds the TIFF's image tags";
}

TEST_F(Apply, TiffKeepsEveryPageEachInItsOwnModelAndItsCompression)
{
    TiffOptions options;
    options.compression = kTiffLzw;
    // The last two pages alike, so that the second runs in the first's frames.
    const std::vector<Picture> pages = {MakePicture(20, 9, 1), MakePicture(17, 5, 3, false, 1),
                                        MakePicture(12, 8, 4, true, 2), MakePicture(12, 8, 4, true, 3)};
    ASSERT_TRUE(WriteTiff(path("pages.tif"), pages, options));
    const HostRun run = apply("pages.tif", "out.tif");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    const std::vector<Picture> in = ReadTiff(path("pages.tif"));
    const std::vector<Picture> out = ReadTiff(path("out.tif"));
    ASSERT_EQ(pages.size(), out.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(Corrected(in[i], kLevels).samples, out[i].samples) << "page " << i;
    // One code per page: four times LZW. A page that fell back to another compression, or an extra
    // page, would make the lists differ.
    EXPECT_EQ(std::vector<int>(pages.size(), kTiffLzw), ReadTiffCompressions(path("out.tif")));
}

TEST_F(Apply, StoppedRunLeavesTheEarlierOutputAndNoOtherFile)
{
    ASSERT_TRUE(WritePng(path("in.png"), MakePicture(64, 40, 3)));
    WriteFileBytes(path("out.png"), "earlier output");
    // Small bands split the work, 600 bytes having room for three of the 192-byte rows, so that
    // the stop at the third report comes while the image is still being processed.
    const HostRun run = apply("in.png", "out.png", {}, {"FXHOST_CTRL_C_AT_REPORT=3", "FXHOST_BAND_BYTES=600"});
    EXPECT_EQ(3u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("stopped by the user")) << run.err;
    EXPECT_EQ("earlier output", ReadFileBytes(path("out.png")));
    // The full list of the folder: it fails if the stopped run leaves a partly written file behind
    // under any name.
    EXPECT_EQ((std::vector<std::string>{"in.png", "out.png"}), entries());
}

TEST_F(Apply, BatchOnManyThreadsGivesTheFilesOfOneAndKeepsTheInputsOrder)
{
    std::vector<std::string> args = {"apply", "--parms", kParms};
    for (int i = 0; i < 8; ++i) {
        const std::string name = "in" + std::to_string(i) + ".png";
        // Size and content differ from file to file, so results swapped between threads would show
        // in the comparison at the end.
        ASSERT_TRUE(WritePng(path(name), MakePicture(50 + i, 30 + i, 3, false, i)));
        args.push_back(path(name));
    }
    // A file that fails in both runs, placed last; the other eight must still be written, and the
    // count has to come out as 1 of 9 whatever the number of threads.
    WriteFileBytes(path("in8.png"), "not an image");
    args.push_back(path("in8.png"));
    std::vector<std::string> outputs[2];
    for (int run = 0; run < 2; ++run) {
        const std::string folderName = run == 0 ? "one" : "many";
        std::vector<std::string> withJobs = args;
        withJobs.insert(withJobs.end(), {"--jobs", run == 0 ? "1" : "4", "--out-dir", path(folderName)});
        const HostRun result = RunHost(withJobs, folder());
        EXPECT_EQ(1u, result.exitCode);
        EXPECT_NE(std::string::npos, result.err.find("in8.png")) << result.err;
        EXPECT_NE(std::string::npos, result.err.find("1 of 9 files failed")) << result.err;
        size_t at = 0;
        for (int i = 0; i < 8; ++i) {
            // The search starts where the line before was found, so a line printed too early is
            // not seen and the assertion reports it.
            const size_t found = result.out.find("in" + std::to_string(i) + ".png ->", at);
            ASSERT_NE(std::string::npos, found) << "line " << i << " out of order:\n" << result.out;
            at = found;
            outputs[run].push_back(ReadFileBytes(path(folderName + "\\in" + std::to_string(i) + ".png")));
        }
        EXPECT_FALSE(FileExists(path(folderName + "\\in8.png")));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST_F(Apply, RefusesSixteenBitSamplesUnlessAskedToReduceThem)
{
    PngOptions options;
    options.bitDepth = 16;
    ASSERT_TRUE(WritePng(path("deep.png"), MakePicture(8, 8, 1), options));
    HostRun run = apply("deep.png", "out.png");
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("16 bits")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("--depth 8")) << run.err;
    EXPECT_FALSE(FileExists(path("out.png")));

    run = apply("deep.png", "out.png", {"--depth", "8"});
    ASSERT_EQ(0u, run.exitCode) << run.err;
    // Each 16-bit sample repeats its byte, so reduced it is that byte again.
    EXPECT_EQ(Corrected(MakePicture(8, 8, 1), kLevels).samples, ReadPng(path("out.png")).samples);
}

TEST_F(Apply, DamagedAndLyingFilesFailWithAReasonAndTheBatchGoesOn)
{
    ASSERT_TRUE(WritePng(path("whole.png"), MakePicture(40, 40, 3)));
    ASSERT_TRUE(WriteJpeg(path("whole.jpg"), MakePicture(40, 40, 3)));
    ASSERT_TRUE(WriteTiff(path("whole.tif"), {MakePicture(40, 40, 3)}));
    for (const char* name : {"whole.png", "whole.jpg", "whole.tif"}) {
        const std::string bytes = ReadFileBytes(path(name));
        // Two thirds of the file remain: the header is whole and decoding can begin, but the data
        // ends early.
        WriteFileBytes(path(std::string("cut-") + name), bytes.substr(0, bytes.size() * 2 / 3));
    }
    GifFixture gif;
    gif.width = gif.height = 40;
    gif.globalTable.assign(12, 9);
    GifFrameFixture frame;
    frame.width = frame.height = 40;
    frame.indices.assign(1600, 1);
    gif.frames = {frame, frame};
    ASSERT_TRUE(WriteGif(path("whole.gif"), gif));
    {
        const std::string bytes = ReadFileBytes(path("whole.gif"));
        // Nine bytes are less than the second frame takes, so the first frame is still whole. The
        // file must fail all the same; a reader content with the frames it got would write an
        // output here.
        WriteFileBytes(path("cut-whole.gif"), bytes.substr(0, bytes.size() - 9));
    }
    // Declares 432 MB of pixels in a file of 70 bytes.
    WriteFileBytes(path("huge.bmp"), HeaderOnlyBmp(12000, 12000));
    WriteFileBytes(path("text.png"), "not an image");
    const std::vector<std::string> bad = {"cut-whole.png", "cut-whole.jpg", "cut-whole.tif", "cut-whole.gif",
                                          "huge.bmp", "text.png"};
    std::vector<std::string> args = {"apply", "--parms", kParms, "--out-dir", path("out")};
    for (const std::string& name : bad)
        args.push_back(path(name));
    // The one good file comes last, so it is written only if the run went on past the six
    // failures.
    args.push_back(path("whole.png"));
    const HostRun run = RunHost(args, folder());
    EXPECT_EQ(1u, run.exitCode);
    for (const std::string& name : bad)
        EXPECT_NE(std::string::npos, run.err.find(name + ": ")) << name << ":\n" << run.err;
    EXPECT_NE(std::string::npos, run.err.find("6 of 7 files failed")) << run.err;
    EXPECT_TRUE(FileExists(path("out\\whole.png")));
    for (const std::string& name : bad)
        EXPECT_FALSE(FileExists(path("out\\" + name))) << name;
}

TEST_F(Apply, RefusesFormatsThatCannotHoldTheSamplesAndLeavesNothing)
{
    ASSERT_TRUE(WriteJpeg(path("cmyk.jpg"), MakePicture(16, 16, 4, true)));
    for (const char* refused : {"cmyk.png", "cmyk.bmp", "cmyk.gif"}) {
        const HostRun run = apply("cmyk.jpg", refused);
        EXPECT_EQ(1u, run.exitCode) << refused;
        EXPECT_NE(std::string::npos, run.err.find("CMYK")) << run.err;
    }
    ASSERT_TRUE(WritePng(path("rgb.png"), MakePicture(16, 16, 3)));
    const HostRun run = apply("rgb.png", "rgb.gif");
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("256 colours")) << run.err;
    // Checked once for the four refused outputs: the folder holds the two inputs and nothing else.
    EXPECT_EQ((std::vector<std::string>{"cmyk.jpg", "rgb.png"}), entries());
}

// Each frame of a GIF: its table (or the global one) corrected, its
// indices, place, timing and disposal as they were; an interlaced frame
// stays interlaced. Into PNG, the first frame, said so.
// Each frame of a WebP animation corrected, lossless ones exactly, at its
// place with its timing, disposal and blending, and the canvas's
// background colour with them; a JPEG into WebP is lossy
// at the JPEG's quality, and the line says so.
TEST_F(Apply, WebpFramesAreCorrectedInTheirOwnForm)
{
    auto frame = [](const Picture& picture, bool lossless, int left, int top) {
        WebpFrameFixture f;
        f.picture = picture;
        f.lossless = lossless;
        f.quality = 85;
        f.left = left;
        f.top = top;
        return f;
    };
    WebpFixture webp;
    webp.width = 40;
    webp.height = 30;
    webp.animated = true;
    webp.loopCount = 2;
    webp.background = 0x80405060;  // alpha 0x80, red 0x40, green 0x50, blue 0x60
    // The offsets are even because WebP stores them halved, and each frame lies within the 40 x 30
    // canvas: the last ends at 39 and 29. Lossless and lossy frames are mixed, so one setting
    // applied to the whole file would be noticed.
    webp.frames = {frame(MakePicture(40, 30, 4), true, 0, 0), frame(MakePicture(20, 14, 3, false, 1), false, 8, 6),
                   frame(MakePicture(9, 5, 3, false, 2), true, 30, 24)};
    webp.frames[1].duration = 70;
    webp.frames[1].disposeToBackground = true;
    webp.frames[2].blend = false;
    ASSERT_TRUE(WriteWebp(path("anim.webp"), webp));

    HostRun run = apply("anim.webp", "out.webp");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    // The input is read back from its file, as the lossy frame no longer holds the samples it was
    // made from.
    const WebpFixture in = ReadWebp(path("anim.webp")), out = ReadWebp(path("out.webp"));
    ASSERT_EQ(3u, out.frames.size());
    EXPECT_EQ(2, out.loopCount);
    // The alpha 0x80 stays as it is and each colour goes through its own channel's table: red 0x40
    // is 64, which level 20 takes to 128.
    const uint32_t background = 0x80000000u | uint32_t{GammaTable(kLevels[0])[0x40]} << 16 |
                                uint32_t{GammaTable(kLevels[1])[0x50]} << 8 | GammaTable(kLevels[2])[0x60];
    EXPECT_EQ(background, out.background);
    for (size_t f = 0; f < 3; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        const WebpFrameFixture& i = in.frames[f];
        const WebpFrameFixture& o = out.frames[f];
        EXPECT_EQ(i.lossless, o.lossless);
        EXPECT_EQ(i.left, o.left);
        EXPECT_EQ(i.duration, o.duration);
        EXPECT_EQ(i.disposeToBackground, o.disposeToBackground);
        EXPECT_EQ(i.blend, o.blend);
        const Picture expected = Corrected(i.picture, kLevels);
        ASSERT_EQ(expected.samples.size(), o.picture.samples.size());
        // Lossy: the lossy copy of the corrected frame, on average close
        // (the pictures run through many values, which lossy coding blurs).
        int largest = 0;
        double total = 0;
        for (size_t k = 0; k < expected.samples.size(); ++k) {
            const int difference = std::abs(expected.samples[k] - o.picture.samples[k]);
            largest = std::max(largest, difference);
            total += difference;
        }
        if (i.lossless)
            EXPECT_EQ(0, largest);
        else
            EXPECT_LT(total / expected.samples.size(), 12.0);
    }

    JpegOptions quality77;
    quality77.quality = 77;
    ASSERT_TRUE(WriteJpeg(path("photo.jpg"), MakePicture(32, 24, 3), quality77));
    run = apply("photo.jpg", "photo.webp");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    // No option names a quality, so the 77 in the line has to come from the JPEG itself.
    EXPECT_NE(std::string::npos, run.out.find("RGB WebP at quality 77")) << run.out;
    const WebpFixture photo = ReadWebp(path("photo.webp"));
    ASSERT_EQ(1u, photo.frames.size());
    EXPECT_FALSE(photo.frames[0].lossless);
}

TEST_F(Apply, GifFramesHaveTheirTablesCorrectedAndKeepEverythingElse)
{
    auto table = [](int entries, int seed) {
        std::vector<uint8_t> rgb;
        for (int i = 0; i < entries * 3; ++i)
            rgb.push_back(static_cast<uint8_t>(i * 23 + seed));
        return rgb;
    };
    auto frame = [](int left, int top, int width, int height, int entries) {
        GifFrameFixture f;
        f.left = left;
        f.top = top;
        f.width = width;
        f.height = height;
        // Steps of five, shifted by one on each new row, so that neighbouring rows differ and rows
        // put in the wrong order by interlacing show. Pixel 50 of the 50-wide frame is (250 + 1) %
        // 32 = 27.
        for (int i = 0; i < width * height; ++i)
            f.indices.push_back(static_cast<uint8_t>((i * 5 + i / width) % entries));
        return f;
    };
    GifFixture gif;
    gif.width = 50;
    gif.height = 33;
    gif.globalTable = table(32, 1);
    gif.loopCount = 3;
    // The first and third frames have no table of their own and use the 32 global colours; the
    // second gets a table of 16, so its indices stay below 16.
    gif.frames = {frame(0, 0, 50, 33, 32), frame(3, 2, 41, 29, 16), frame(10, 10, 7, 5, 32)};
    gif.frames[1].table = table(16, 7);
    gif.frames[1].interlaced = true;
    gif.frames[1].transparent = 4;
    gif.frames[1].delay = 20;
    gif.frames[1].disposal = 2;
    gif.frames[2].delay = 5;
    gif.frames[2].disposal = 3;
    ASSERT_TRUE(WriteGif(path("anim.gif"), gif));

    HostRun run = apply("anim.gif", "out.gif");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("is held while it is read")) << run.out;
    const GifFixture out = ReadGif(path("out.gif"));
    auto corrected = [](const std::vector<uint8_t>& rgb) {
        std::vector<uint8_t> c = rgb;
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = GammaTable(kLevels[i % 3])[c[i]];
        return c;
    };
    EXPECT_EQ(corrected(gif.globalTable), out.globalTable);
    ASSERT_EQ(3u, out.frames.size());
    for (size_t f = 0; f < 3; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        const GifFrameFixture& in = gif.frames[f];
        const GifFrameFixture& o = out.frames[f];
        // An empty table stays empty under corrected(), so a frame that used the global table must
        // come out without one of its own.
        EXPECT_EQ(corrected(in.table), o.table);
        EXPECT_EQ(in.indices, o.indices);
        EXPECT_EQ(in.left, o.left);
        EXPECT_EQ(in.top, o.top);
        EXPECT_EQ(in.interlaced, o.interlaced);
        EXPECT_EQ(in.delay, o.delay);
        EXPECT_EQ(in.disposal, o.disposal);
        EXPECT_EQ(in.transparent, o.transparent);
    }

    run = apply("anim.gif", "first.png");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("the first page only")) << run.out;
    const Picture png = ReadPng(path("first.png"));
    ASSERT_EQ(50, png.width);
    const std::vector<uint8_t> colours = corrected(gif.globalTable);
    // Pixel 777 is in row 15 and has index (3885 + 15) % 32 = 28. Its red is byte 84 of the table,
    // 141 before correction. The step is png.channels, so the check holds with or without an alpha
    // channel.
    for (int i : {0, 1, 777, 50 * 33 - 1}) {
        const uint8_t index = gif.frames[0].indices[i];
        EXPECT_EQ(colours[index * 3], png.samples[i * png.channels]) << "pixel " << i;
        EXPECT_EQ(colours[index * 3 + 2], png.samples[i * png.channels + 2]) << "pixel " << i;
    }
}

TEST_F(Apply, ReplacesAnInputOnlyWhenToldTo)
{
    ASSERT_TRUE(WritePng(path("in.png"), MakePicture(30, 4, 1)));
    const std::string before = ReadFileBytes(path("in.png"));
    // The output folder is the input's own, so the output would take the input's name without its
    // path being given as an output.
    HostRun run = RunHost({"apply", "--parms", kParms, path("in.png"), "--out-dir", folder()});
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("--overwrite")) << run.err;
    EXPECT_EQ(before, ReadFileBytes(path("in.png")));

    run = RunHost({"apply", "--parms", kParms, "--overwrite", path("in.png"), "-o", path("in.png")});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    // The input has been replaced by now, so the expected samples come from the picture it was
    // made of; PNG is lossless, so they are the same.
    EXPECT_EQ(Corrected(MakePicture(30, 4, 1), kLevels).samples, ReadPng(path("in.png")).samples);
}

TEST_F(Apply, WithoutInputsCorrectsTheTestChartIntoTheCurrentFolder)
{
    const HostRun run = RunHost({"apply", "--gamma", "2.0", "--model", "grey"}, folder());
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("gamma-chart.png")) << run.out;
    const Picture chart = ReadPng(path("gamma-chart.png"));
    EXPECT_EQ(512, chart.width);
    EXPECT_EQ(320, chart.height);
    ASSERT_EQ(1, chart.channels);
    // The grey ramp's ends stay, its middle is lightened.
    EXPECT_EQ(0, chart.samples[0]);
    EXPECT_EQ(255, chart.samples[511]);
    // The ramp spreads 0 to 255 over 512 columns: column 256 is 65280 / 511 = 127 in whole
    // numbers, which gamma 2.0 lifts to 180.
    EXPECT_EQ(GammaTable(20)[255 * 256 / 511], chart.samples[256]);
}

TEST_F(Apply, RefusesGammasTheEffectCannotTake)
{
    for (const char* gamma : {"0", "4.1", "2.25", "1,2", "abc"}) {
        const HostRun run = RunHost({"apply", "--gamma", gamma}, folder());
        // A bad command line gives 2, unlike the 1 of a file that failed and the 3 of a stopped
        // run. Of the values, 2.25 is finer than the tenths a level can hold, and "1,2" has a
        // comma for its point.
        EXPECT_EQ(2u, run.exitCode) << gamma;
        EXPECT_NE(std::string::npos, run.err.find("--gamma")) << run.err;
        EXPECT_FALSE(FileExists(path("gamma-chart.png"))) << gamma;
    }
}

// The whole image would take 108 MB of samples, twice over in frames: a
// run holds a few bands of it at a time.
TEST_F(Apply, LargeImageRunsInMemoryThatDoesNotGrowWithIt)
{
    ASSERT_TRUE(WriteTiff(path("large.tif"), {MakePicture(6000, 6000, 3)}));
    const HostRun run = apply("large.tif", "out.tif", {}, {"FXHOST_REPORT_PEAK_MEMORY=1"});
    ASSERT_EQ(0u, run.exitCode) << run.err;
    const size_t at = run.err.find("peak memory ");
    ASSERT_NE(std::string::npos, at) << run.err;
    // Twelve is the length of "peak memory ". Without a number there atoi gives 0, which the check
    // for more than 0 below turns into a failure.
    const int megabytes = std::atoi(run.err.c_str() + at + 12);
    // The limit lies under the 108 MB of a single copy of the samples, so a run holding the whole
    // image cannot pass. The picture made by the test does not count, as the host is a process of
    // its own.
    EXPECT_LT(megabytes, 100) << run.err;
    EXPECT_GT(megabytes, 0) << run.err;
}

TEST_F(Apply, StopMidBatchLeavesEveryOutputWholeOrAbsent)
{
    std::vector<std::string> args = {"apply", "--parms", kParms, "--jobs", "3", "--out-dir", path("out")};
    for (int i = 0; i < 8; ++i) {
        const std::string name = "in" + std::to_string(i) + ".png";
        ASSERT_TRUE(WritePng(path(name), MakePicture(60, 40, 3, false, i)));
        args.push_back(path(name));
    }
    // Made beforehand so that the listing at the end finds a folder even if the stop comes before
    // the first output.
    CreateDirectoryA(path("out").c_str(), nullptr);
    const HostRun run = RunHost(args, folder(), {"FXHOST_CTRL_C_AT_REPORT=150", "FXHOST_BAND_BYTES=600"});
    EXPECT_EQ(3u, run.exitCode) << run.err;
    int whole = 0;
    for (int i = 0; i < 8; ++i) {
        const std::string out = path("out\\in" + std::to_string(i) + ".png");
        if (!FileExists(out))
            continue;
        ++whole;
        // An output that exists must be complete: it is decoded and compared with its own input,
        // corrected.
        EXPECT_EQ(Corrected(ReadPng(path("in" + std::to_string(i) + ".png")), kLevels).samples, ReadPng(out).samples)
            << out;
    }
    // With all eight written, the stop would have interrupted nothing and the test would show
    // nothing.
    EXPECT_LT(whole, 8) << "the stop came after the last file";
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(path("out\\*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    int names = 0;
    do {
        names += std::string(found.cFileName) != "." && std::string(found.cFileName) != "..";
    } while (FindNextFileA(find, &found));
    FindClose(find);
    // Each whole output was counted above, so a larger number of names means that a partly written
    // file was left behind.
    EXPECT_EQ(whole, names) << "a file other than the whole outputs was left";
}
