// The WebP reader and writer, on files libwebp itself writes: a file copied
// through the host's reader and writer keeps its chunks (the metadata, the
// animation's and each frame's header) byte for byte, its lossless pixels
// exactly, its lossy ones closely at the same estimated quality; hostile
// files fail with a message before any page.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/imageio/output_plan.h"
#include "tests/native/imageio_copy.h"
#include "tests/support/image_fixtures.h"

namespace {

// A picture of red, green, blue (and alpha, some of it 0 over colours that
// must survive lossless) that runs through many values.
Picture Pixels(int width, int height, int channels, int seed)
{
    Picture p = MakePicture(width, height, channels, false, seed);
    if (channels == 4) {
        for (size_t i = 3; i < p.samples.size(); i += 16)
            p.samples[i] = 0;
    }
    return p;
}

// A smooth picture, as photographs are, for the lossy encoder.
Picture Smooth(int width, int height, int channels)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.channels = channels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            p.samples.push_back(static_cast<uint8_t>(128 + 100 * std::sin(x / 9.0)));
            p.samples.push_back(static_cast<uint8_t>(128 + 100 * std::cos(y / 7.0)));
            p.samples.push_back(static_cast<uint8_t>((x + y) * 2));
            if (channels == 4)
                p.samples.push_back(static_cast<uint8_t>(x * 255 / (width - 1)));
        }
    }
    return p;
}

WebpFrameFixture Frame(const Picture& picture, bool lossless, int quality = 75)
{
    WebpFrameFixture frame;
    frame.picture = picture;
    frame.lossless = lossless;
    frame.quality = quality;
    return frame;
}

WebpFixture Still(const WebpFrameFixture& frame)
{
    WebpFixture webp;
    webp.width = frame.picture.width;
    webp.height = frame.picture.height;
    webp.frames = {frame};
    return webp;
}

// An animation with what WebP animations carry: frames lossless and lossy,
// with and without alpha, at offsets, with their timing, disposal and
// blending, a loop count, a background colour, and metadata chunks.
WebpFixture Animation()
{
    WebpFixture webp;
    webp.width = 48;
    webp.height = 36;
    webp.animated = true;
    webp.loopCount = 3;
    webp.background = 0x80402010;
    webp.icc = std::string("\0\0\1\0profile", 11);
    webp.exif = std::string("II*\0\x08\0\0\0\0\0\0\0\0\0", 14);
    webp.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    WebpFrameFixture first = Frame(Pixels(48, 36, 4, 0), true);
    first.duration = 80;
    WebpFrameFixture second = Frame(Smooth(30, 20, 3), false, 70);
    second.left = 6;
    second.top = 10;
    second.duration = 120;
    second.disposeToBackground = true;
    WebpFrameFixture third = Frame(Pixels(11, 7, 3, 2), true);
    third.left = 36;
    third.top = 28;
    third.duration = 40;
    third.blend = false;
    webp.frames = {first, second, third};
    return webp;
}

std::vector<std::pair<std::string, std::string>> Items(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> items;
    for (const FileItem& item : ListFileItems(path))
        items.emplace_back(item.name, item.bytes);
    return items;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

// The colour samples and the alpha of a picture, apart.
std::vector<uint8_t> Channels(const Picture& p, bool alpha)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < p.samples.size(); ++i) {
        const bool isAlpha = p.channels == 4 && i % 4 == 3;
        if (isAlpha == alpha)
            out.push_back(p.samples[i]);
    }
    return out;
}

} // namespace

TEST(WebpFiles, CopiedThroughTheHostKeepEveryChunkAndTheLosslessPixels)
{
    WebpFixture withMetadata = Still(Frame(Pixels(23, 17, 4, 1), true));
    withMetadata.icc = "an ICC profile";
    withMetadata.exif = std::string("MM\0*\0\0\0\x08\0\0", 10);
    withMetadata.xmp = "<x:xmpmeta/>";
    const struct {
        const char* name;
        WebpFixture webp;
    } cases[] = {
        {"lossless RGB", Still(Frame(Pixels(31, 9, 3, 0), true))},
        {"lossless with alpha and metadata", withMetadata},
        {"animation", Animation()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = TempPath("in.webp"), out = TempPath("out.webp");
        ASSERT_TRUE(WriteWebp(in, c.webp));
        const Copied copied = CopyThroughHost(in, out, ImageFileKind::Webp);
        ASSERT_EQ("", copied.error);
        ASSERT_EQ(c.webp.frames.size(), copied.headers.size());
        EXPECT_TRUE(copied.headers[0].codecHoldsWholePage);
        EXPECT_EQ(Items(in), Items(out));
        const WebpFixture back = ReadWebp(out);
        ASSERT_EQ(c.webp.frames.size(), back.frames.size());
        if (c.webp.animated)
            EXPECT_EQ(c.webp.loopCount, back.loopCount);
        EXPECT_EQ(c.webp.icc, back.icc);
        for (size_t f = 0; f < back.frames.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f + 1));
            const WebpFrameFixture& i = c.webp.frames[f];
            const WebpFrameFixture& o = back.frames[f];
            EXPECT_EQ(i.lossless, o.lossless);
            EXPECT_EQ(i.duration, o.duration);
            EXPECT_EQ(i.left, o.left);
            EXPECT_EQ(i.disposeToBackground, o.disposeToBackground);
            EXPECT_EQ(i.blend, o.blend);
            if (i.lossless)
                EXPECT_EQ(i.picture.samples, o.picture.samples);
            else
                EXPECT_GT(Psnr(Channels(i.picture, false), Channels(o.picture, false)), 30);
        }
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
}

// Some programs put JPEG's "Exif\0\0" before the block in a WebP file's EXIF
// chunk. The block is held without it, as every format's is: a WebP copy
// keeps the chunk as it was, and a JPEG gets the header once, not twice.
TEST(WebpFiles, AnExifChunkWithJpegsHeaderKeepsItInWebpAndGivesJpegTheBlockOnce)
{
    const std::string block("II*\0\x08\0\0\0\0\0\0\0\0\0", 14);
    WebpFixture webp = Still(Frame(Pixels(9, 7, 3, 0), true));
    webp.exif = std::string("Exif\0\0", 6) + block;
    const std::string in = TempPath("headed-exif.webp"), copy = TempPath("headed-exif-copy.webp"),
                      jpeg = TempPath("headed-exif.jpg");
    ASSERT_TRUE(WriteWebp(in, webp));

    Copied copied = CopyThroughHost(in, copy, ImageFileKind::Webp);
    ASSERT_EQ("", copied.error);
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()), copied.headers[0].metadata->exif);
    EXPECT_EQ(Items(in), Items(copy));
    EXPECT_EQ(webp.exif, ReadWebp(copy).exif);

    copied = CopyThroughHost(in, jpeg, ImageFileKind::Jpeg);
    ASSERT_EQ("", copied.error);
    std::vector<std::string> app1;
    for (const JpegMarkerSegment& segment : ReadJpegSegments(jpeg)) {
        if (segment.marker == 0xE1)
            app1.push_back(segment.bytes);
    }
    EXPECT_EQ(std::vector<std::string>{std::string("Exif\0\0", 6) + block}, app1);
    for (const std::string& path : {in, copy, jpeg})
        std::remove(path.c_str());
}

// A lossy image is written at its own quality, estimated from its
// quantiser: the copy's estimate is the input's, and the copy is close;
// its alpha stays exact.
TEST(WebpFiles, LossyImagesKeepTheirQualityAndTheirAlphaExactly)
{
    for (int quality : {10, 40, 75, 90, 100}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        const Picture picture = Smooth(64, 48, 4);
        const std::string in = TempPath("lossy.webp"), out = TempPath("lossy-out.webp");
        ASSERT_TRUE(WriteWebp(in, Still(Frame(picture, false, quality))));
        const Copied copied = CopyThroughHost(in, out, ImageFileKind::Webp);
        ASSERT_EQ("", copied.error);
        const WebpForm& form = copied.headers[0].form.webp;
        EXPECT_FALSE(form.lossless);
        EXPECT_NEAR(quality, form.quality, 3);
        const Copied again = CopyThroughHost(out, TempPath("lossy-again.webp"), ImageFileKind::Webp);
        ASSERT_EQ("", again.error);
        EXPECT_EQ(form.quality, again.headers[0].form.webp.quality);
        const WebpFixture read = ReadWebp(in), written = ReadWebp(out);
        ASSERT_EQ(1u, written.frames.size());
        EXPECT_EQ(Channels(read.frames[0].picture, true), Channels(written.frames[0].picture, true));
        EXPECT_GT(Psnr(Channels(read.frames[0].picture, false), Channels(written.frames[0].picture, false)),
                  quality >= 75 ? 38 : 30);
        std::remove(in.c_str());
        std::remove(out.c_str());
        std::remove(TempPath("lossy-again.webp").c_str());
    }
}

// Into WebP from another format: lossless, or lossy at a JPEG's quality; a
// palette and grey become colour; CMYK is refused.
TEST(WebpFiles, OtherFormatsBecomeTheNearestWebp)
{
    ImageHeader jpeg;
    jpeg.width = 8;
    jpeg.height = 8;
    jpeg.colorModel = kModelRgb;
    jpeg.form.kind = ImageFileKind::Jpeg;
    jpeg.form.jpeg.quality = 83;
    OutputPlan plan = PlanOutput(jpeg, ImageFileKind::Webp, OutputOptions());
    ASSERT_FALSE(plan.refused);
    EXPECT_FALSE(plan.header.form.webp.lossless);
    EXPECT_EQ(83, plan.header.form.webp.quality);
    EXPECT_NE(std::string::npos, plan.note.find("WebP at quality 83")) << plan.note;

    ImageHeader palette = jpeg;
    palette.form.kind = ImageFileKind::Png;
    palette.colorModel = kModelGrey;
    palette.palette = {0, 128, 255};
    palette.paletteAlpha = {255, 0, 255};
    plan = PlanOutput(palette, ImageFileKind::Webp, OutputOptions());
    ASSERT_FALSE(plan.refused);
    EXPECT_TRUE(plan.header.form.webp.lossless);
    EXPECT_TRUE(plan.conversion.expandPalette);
    EXPECT_TRUE(plan.conversion.greyToBgr);
    EXPECT_TRUE(plan.header.alpha);
    EXPECT_EQ(kModelRgb, plan.header.colorModel);

    ImageHeader cmyk = jpeg;
    cmyk.colorModel = kModelCmyk;
    EXPECT_TRUE(PlanOutput(cmyk, ImageFileKind::Webp, OutputOptions()).refused);
}

TEST(WebpFiles, HostileFilesFailWithAReasonBeforeAnyPage)
{
    const std::string good = TempPath("good.webp");
    ASSERT_TRUE(WriteWebp(good, Animation()));
    const std::string bytes = FileBytes(good);
    std::remove(good.c_str());
    ASSERT_EQ("VP8X", bytes.substr(12, 4));
    auto patched = [&](size_t at, const std::string& with) { return std::string(bytes).replace(at, with.size(), with); };
    const struct {
        const char* name;
        std::string file;
        const char* words;
    } cases[] = {
        {"cut in its header", bytes.substr(0, 20), "WebP"},
        {"cut in a frame", bytes.substr(0, bytes.size() / 2), "WebP"},
        {"cut in the last chunk", bytes.substr(0, bytes.size() - 5), "WebP"},
        // The canvas (24-bit sizes less one at 24 and 27) smaller than the
        // first frame.
        {"a canvas smaller than its frames", patched(24, std::string("\x09\0\0\x09\0\0", 6)), "WebP"},
        {"a RIFF length past the end", patched(4, "\xff\xff\xff\x7f"), "WebP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefusedBeforeAnyPage(c.file, ImageFileKind::Webp, c.words);
    }
}

// libwebp's own test picture, lossy as another program wrote it: copied
// at its estimated quality, close to it.
// A frame is decoded whole when its page starts; a stop during that is
// acted on within it, at the next of the decoder's steps.
TEST(WebpFiles, AStopEndsTheReadWithinAFramesDecoding)
{
    const std::string path = TempPath("stopped.webp");
    // Noise, which no coder makes small.
    Picture noise = MakePicture(400, 300, 3, false, 0);
    uint32_t state = 1;
    for (uint8_t& sample : noise.samples)
        sample = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    ASSERT_TRUE(WriteWebp(path, Still(Frame(noise, true))));
    ASSERT_GT(FileBytes(path).size(), 3u * 64 * 1024) << "a frame of several steps";
    // The page's start asks once, then each step of its decoding.
    for (long after : {1L, 2L})
        ExpectOpenStoppedAfter(path, after);
    std::remove(path.c_str());
}

TEST(WebpRealFiles, LibwebpsOwnPictureIsWrittenAgainAtItsQuality)
{
    const std::string in = std::string(FX_CODEC_SOURCES) + "/libwebp/examples/test.webp";
    if (FileBytes(in).empty())
        GTEST_SKIP() << "no " << in << ": cmake/setup.sh fetches it";
    const std::string out = TempPath("real.webp");
    const Copied copied = CopyThroughHost(in, out, ImageFileKind::Webp);
    ASSERT_EQ("", copied.error);
    ASSERT_EQ(1u, copied.headers.size());
    EXPECT_FALSE(copied.headers[0].form.webp.lossless);
    EXPECT_EQ(Items(in), Items(out));
    // Its encoder's settings are not known (the segments' spread is taken
    // as the default's): the copy's estimate is within one of the file's,
    // and a copy of the copy keeps it exactly.
    const Copied again = CopyThroughHost(out, TempPath("real-again.webp"), ImageFileKind::Webp);
    const Copied third = CopyThroughHost(TempPath("real-again.webp"), TempPath("real-third.webp"), ImageFileKind::Webp);
    ASSERT_EQ("", again.error);
    ASSERT_EQ("", third.error);
    EXPECT_NEAR(copied.headers[0].form.webp.quality, again.headers[0].form.webp.quality, 1);
    EXPECT_EQ(again.headers[0].form.webp.quality, third.headers[0].form.webp.quality);
    const WebpFixture a = ReadWebp(in), b = ReadWebp(out);
    ASSERT_EQ(1u, b.frames.size());
    EXPECT_GT(Psnr(a.frames[0].picture.samples, b.frames[0].picture.samples), 35);
    std::remove(out.c_str());
    std::remove(TempPath("real-again.webp").c_str());
    std::remove(TempPath("real-third.webp").c_str());
}
