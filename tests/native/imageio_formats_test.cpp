// What every format's reader and writer share, one table over all formats,
// on files the codec libraries write (tests/support/image_fixtures): any
// band size gives the same rows; a file starting past 4 GB in its stream
// reads and writes as at its start; every truncation is refused in words
// (or, when the image is whole, its losses named); readers on threads at
// once keep their own rows and messages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <tiffio.h>

#include "host/imageio/image_reader.h"
#include "host/imageio/image_writer.h"
#include "host/imageio/output_plan.h"
#include "tests/support/image_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string TempPath(const std::string& name)
{
    const char* folder = std::getenv("TEST_TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp/") + "formats-" + std::to_string(getpid()) + "-" + name;
}

struct Fixture {
    const char* name;
    ImageFileKind kind;
    // Writes the file at `path` through its library (or, for BMP, as
    // image_fixtures lays it out); false when it could not.
    std::function<bool(const std::string& path)> write;
};

GifFixture Animation()
{
    GifFixture gif;
    gif.width = 11;
    gif.height = 7;
    gif.globalTable = {0, 0, 0, 90, 40, 10, 200, 120, 60, 255, 255, 255};
    gif.loopCount = 0;
    GifFrameFixture first;
    first.width = 11;
    first.height = 7;
    for (int i = 0; i < 77; ++i)
        first.indices.push_back(static_cast<uint8_t>((i * 7 + i / 11) % 4));
    GifFrameFixture second = first;
    second.left = 2;
    second.top = 1;
    second.width = 9;
    second.height = 6;
    second.interlaced = true;
    second.table = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    second.indices.resize(54);
    second.delay = 12;
    second.transparent = 2;
    gif.frames = {first, second};
    gif.trailing = {GifBlock{0xFE, {"a comment"}}};
    return gif;
}

PngOptions PaletteWithAlpha()
{
    PngOptions options;
    options.bitDepth = 2;
    options.interlaced = true;
    options.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 210, 220};
    options.paletteAlpha = {0, 128};
    options.texts = {{"Title", "Harbour"}};
    return options;
}

Picture Indices(int width, int height, int entries)
{
    Picture picture = MakePicture(width, height, 1);
    for (uint8_t& s : picture.samples)
        s = static_cast<uint8_t>(s % entries);
    return picture;
}

const std::vector<Fixture>& Fixtures()
{
    static const std::vector<Fixture> fixtures = [] {
        JpegOptions progressive;
        progressive.progressive = true;
        JpegOptions restarts;
        restarts.lumaVertical = 1;
        restarts.restartInterval = 3;  // a row of 4:2:2 MCUs
        PngOptions everyChunk;
        everyChunk.everyMetadataChunk = true;
        everyChunk.interlaced = true;
        everyChunk.idatBytes = 64;
        PngOptions sixteen;
        sixteen.bitDepth = 16;
        BmpOptions v5;
        v5.infoSize = 124;
        v5.alphaMask = true;
        TiffOptions lzw;
        lzw.compression = 5;
        lzw.predictor = 2;
        return std::vector<Fixture>{
            {"JPEG 4:2:0", ImageFileKind::Jpeg,
             [](const std::string& p) { return WriteJpeg(p, MakePicture(37, 29, 3)); }},
            {"JPEG progressive grey", ImageFileKind::Jpeg,
             [=](const std::string& p) { return WriteJpeg(p, MakePicture(37, 29, 1), progressive); }},
            {"JPEG 4:2:2 with restarts", ImageFileKind::Jpeg,
             [=](const std::string& p) { return WriteJpeg(p, MakePicture(37, 29, 3), restarts); }},
            {"JPEG Adobe CMYK", ImageFileKind::Jpeg,
             [](const std::string& p) { return WriteJpeg(p, MakePicture(21, 13, 4, true)); }},
            {"PNG 2-bit palette with alpha, interlaced", ImageFileKind::Png,
             [](const std::string& p) { return WritePng(p, Indices(19, 11, 4), PaletteWithAlpha()); }},
            {"PNG RGBA with every metadata chunk, interlaced", ImageFileKind::Png,
             [=](const std::string& p) { return WritePng(p, MakePicture(19, 11, 4), everyChunk); }},
            {"PNG 16-bit grey with alpha", ImageFileKind::Png,
             [=](const std::string& p) { return WritePng(p, MakePicture(19, 11, 2), sixteen); }},
            {"TIFF RGB, LZW with the predictor, two pages", ImageFileKind::Tiff,
             [=](const std::string& p) {
                 return WriteTiff(p, {MakePicture(23, 17, 3), MakePicture(23, 17, 3, false, 1)}, lzw);
             }},
            {"TIFF RGBA in planes and tiles", ImageFileKind::Tiff,
             [](const std::string& p) {
                 return WriteTiffForms(p, {{"rgba", PHOTOMETRIC_RGB, 8, true, COMPRESSION_ADOBE_DEFLATE,
                                            PREDICTOR_HORIZONTAL, PLANARCONFIG_SEPARATE, 16, 0}});
             }},
            {"TIFF CMYK with alpha, Deflate, tiles", ImageFileKind::Tiff,
             [](const std::string& p) {
                 return WriteTiffForms(p, {{"cmyka", PHOTOMETRIC_SEPARATED, 8, true, COMPRESSION_ADOBE_DEFLATE,
                                            PREDICTOR_HORIZONTAL, PLANARCONFIG_CONTIG, 16, 0}});
             }},
            {"TIFF 1-bit grey, PackBits", ImageFileKind::Tiff,
             [](const std::string& p) {
                 return WriteTiffForms(p, {{"grey1", PHOTOMETRIC_MINISBLACK, 1, false, COMPRESSION_PACKBITS,
                                            PREDICTOR_NONE, PLANARCONFIG_CONTIG, 0, 5}});
             }},
            {"TIFF JPEG YCbCr, then CMYK with the metadata", ImageFileKind::Tiff,
             [](const std::string& p) {
                 return WriteTiffFormsWithMetadata(
                     p, {{"ycbcr", PHOTOMETRIC_YCBCR, 8, false, COMPRESSION_JPEG, PREDICTOR_NONE, PLANARCONFIG_CONTIG,
                          0, 16},
                         {"cmyk", PHOTOMETRIC_SEPARATED, 8, false, COMPRESSION_LZW, PREDICTOR_HORIZONTAL,
                          PLANARCONFIG_SEPARATE, 0, 5}});
             }},
            {"BMP 24-bit", ImageFileKind::Bmp, [](const std::string& p) { return WriteBmp(p, MakePicture(13, 9, 3)); }},
            {"BMP 32-bit with alpha, V5 header", ImageFileKind::Bmp,
             [=](const std::string& p) { return WriteBmp(p, MakePicture(13, 9, 4), v5); }},
            {"GIF animation", ImageFileKind::Gif, [](const std::string& p) { return WriteGif(p, Animation()); }},
            {"WebP lossless with alpha", ImageFileKind::Webp,
             [](const std::string& p) {
                 WebpFixture webp;
                 webp.width = 23;
                 webp.height = 17;
                 webp.frames.resize(1);
                 webp.frames[0].picture = MakePicture(23, 17, 4);
                 return WriteWebp(p, webp);
             }},
            {"WebP animation, lossy and lossless", ImageFileKind::Webp,
             [](const std::string& p) {
                 WebpFixture webp;
                 webp.width = 30;
                 webp.height = 20;
                 webp.animated = true;
                 webp.frames.resize(2);
                 webp.frames[0].picture = MakePicture(30, 20, 3);
                 webp.frames[0].lossless = false;
                 webp.frames[1].picture = MakePicture(12, 8, 4, false, 1);
                 webp.frames[1].left = 10;
                 webp.frames[1].top = 6;
                 return WriteWebp(p, webp);
             }},
        };
    }();
    return fixtures;
}

Bytes Made(const Fixture& fixture)
{
    const std::string path = TempPath("fixture");
    EXPECT_TRUE(fixture.write(path)) << fixture.name;
    Bytes bytes = FileContents(path);
    std::remove(path.c_str());
    return bytes;
}

struct Page {
    ImageHeader header;
    Bytes samples;
    Bytes alpha;
};

struct ReadResult {
    bool ok = false;
    std::string error;
    std::vector<Page> pages;
};

// Every page of the file at the stream's current position, `band` rows at
// a time (16-bit samples reduced); a page whose rows fail is kept with the
// rows read before, so that those too can be compared.
ReadResult ReadFrom(std::FILE* file, int band)
{
    ReadResult result;
    std::unique_ptr<ImageReader> reader = OpenImageReader(file, ReadOptions{true}, &result.error);
    if (!reader)
        return result;
    for (;;) {
        Page page;
        page.header = reader->header();
        const size_t rowBytes = static_cast<size_t>(SampleRowBytes(page.header));
        const size_t width = static_cast<size_t>(page.header.width);
        page.samples.resize(rowBytes * page.header.height);
        page.alpha.resize(page.header.alpha ? width * page.header.height : 0);
        for (int y = 0; y < page.header.height; y += band) {
            const int rows = std::min(band, page.header.height - y);
            if (!reader->readRows(rows, page.samples.data() + rowBytes * y,
                                  page.header.alpha ? page.alpha.data() + width * y : nullptr, &result.error)) {
                result.pages.push_back(page);
                return result;
            }
        }
        result.pages.push_back(page);
        if (!reader->nextPage(&result.error)) {
            result.ok = result.error.empty();
            return result;
        }
    }
}

// `bytes` placed at `start` in a stream of its own.
std::FILE* StreamHolding(const Bytes& bytes, off_t start)
{
    std::FILE* file = std::tmpfile();
    if (file &&
        (fseeko(file, start, SEEK_SET) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
         fseeko(file, start, SEEK_SET) != 0)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

ReadResult Read(const Bytes& bytes, int band, off_t start = 0)
{
    std::FILE* file = StreamHolding(bytes, start);
    if (!file)
        return ReadResult{false, "no stream", {}};
    ReadResult result = ReadFrom(file, band);
    std::fclose(file);
    return result;
}

void ExpectSameRows(const ReadResult& a, const ReadResult& b, const std::string& what)
{
    ASSERT_TRUE(a.ok && b.ok) << what << ": " << a.error << b.error;
    ASSERT_EQ(a.pages.size(), b.pages.size()) << what;
    for (size_t i = 0; i < a.pages.size(); ++i) {
        const ImageHeader& h = a.pages[i].header;
        const ImageHeader& g = b.pages[i].header;
        EXPECT_EQ(h.width, g.width) << what;
        EXPECT_EQ(h.height, g.height) << what;
        EXPECT_EQ(h.colorModel, g.colorModel) << what;
        EXPECT_EQ(h.alpha, g.alpha) << what;
        EXPECT_EQ(h.palette, g.palette) << what;
        EXPECT_EQ(h.paletteAlpha, g.paletteAlpha) << what;
        EXPECT_EQ(h.metadata->icc, g.metadata->icc) << what;
        EXPECT_EQ(h.metadata->exif, g.metadata->exif) << what;
        EXPECT_EQ(h.metadata->xmp, g.metadata->xmp) << what;
        EXPECT_EQ(h.metadata->texts.size(), g.metadata->texts.size()) << what;
        EXPECT_TRUE(a.pages[i].samples == b.pages[i].samples) << what << ", page " << i;
        EXPECT_TRUE(a.pages[i].alpha == b.pages[i].alpha) << what << ", page " << i;
    }
}

// The pages as read, written by the format's own writer at the stream's
// position, each page planned as the host plans an output of its input's
// format; false with the writer's words.
bool WriteTo(std::FILE* file, ImageFileKind kind, const ReadResult& read, std::string* error)
{
    std::unique_ptr<ImageWriter> writer = OpenImageWriter(file, kind, error);
    if (!writer)
        return false;
    for (size_t i = 0; i < read.pages.size(); ++i) {
        const Page& page = read.pages[i];
        OutputPlan plan = PlanOutput(page.header, kind, OutputOptions(), i > 0);
        if (plan.skip)
            break;
        TakeCorrectedColours(page.header, plan.colours.samples, &plan);
        if (plan.refused || plan.conversion.any()) {
            *error = "not written as read: " + plan.note;
            return false;
        }
        if (!writer->beginPage(plan.header, error) ||
            !writer->writeRows(page.header.height, page.samples.data(), plan.header.alpha ? page.alpha.data() : nullptr,
                               error))
            return false;
    }
    return writer->finish(error);
}

Bytes StreamBytesFrom(std::FILE* file, off_t start)
{
    Bytes bytes;
    if (fseeko(file, start, SEEK_SET) != 0)
        return bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    return bytes;
}

// Bands of one row, odd counts, the fixtures' strip, tile and MCU heights
// (5, 8, 16) and one either side of them give the rows of the whole page.
TEST(EveryFormat, AnyBandSizeGivesTheSameRows)
{
    for (const Fixture& fixture : Fixtures()) {
        const Bytes file = Made(fixture);
        const ReadResult whole = Read(file, 1 << 20);
        ASSERT_TRUE(whole.ok) << fixture.name << ": " << whole.error;
        for (int band : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17})
            ExpectSameRows(whole, Read(file, band), std::string(fixture.name) + ", bands of " + std::to_string(band));
    }
}

// A file 5 GB into its stream (a sparse file): every offset the reader and
// the writer seek to needs more than 32 bits.
TEST(EveryFormat, AFileStartingPast4GBReadsAndWritesAsAtItsStart)
{
    const off_t start = off_t{5} << 30;
    for (const Fixture& fixture : Fixtures()) {
        SCOPED_TRACE(fixture.name);
        const Bytes file = Made(fixture);
        const ReadResult atStart = Read(file, 5);
        ExpectSameRows(atStart, Read(file, 5, start), "read past 4 GB");

        std::FILE* near = std::tmpfile();
        std::FILE* far = std::tmpfile();
        ASSERT_TRUE(near && far);
        ASSERT_EQ(fseeko(far, start, SEEK_SET), 0);
        std::string error;
        ASSERT_TRUE(WriteTo(near, fixture.kind, atStart, &error)) << error;
        ASSERT_TRUE(WriteTo(far, fixture.kind, atStart, &error)) << error;
        const Bytes written = StreamBytesFrom(near, 0);
        EXPECT_TRUE(StreamBytesFrom(far, start) == written) << "the file written past 4 GB differs";
        ASSERT_EQ(fseeko(far, start, SEEK_SET), 0);
        ExpectSameRows(Read(written, 5), ReadFrom(far, 5), "read back past 4 GB");
        std::fclose(near);
        std::fclose(far);
    }
}

bool SameMetadata(const ImageMetadata& a, const ImageMetadata& b)
{
    return a.icc == b.icc && a.xmp == b.xmp && a.exif == b.exif && a.iptc == b.iptc &&
           a.texts.size() == b.texts.size() && a.jpegSegments.size() == b.jpegSegments.size() &&
           a.pngChunks.size() == b.pngChunks.size() && a.tiffAsciiTags.size() == b.tiffAsciiTags.size() &&
           a.tiffFields.size() == b.tiffFields.size() && a.tiffExifFields.size() == b.tiffExifFields.size();
}

// A truncated file is refused in words, or reads whole: the rows of the
// file as it was, and any metadata it lost named (a BMP's last row may lack
// its padding; the values of a TIFF's tags may lie after its image data).
TEST(EveryFormat, EveryTruncationIsRefusedInWordsOrReadsWhole)
{
    for (const Fixture& fixture : Fixtures()) {
        const Bytes file = Made(fixture);
        const ReadResult whole = Read(file, 7);
        ASSERT_TRUE(whole.ok) << fixture.name << ": " << whole.error;
        for (size_t length = 0; length < file.size(); ++length) {
            const std::string what = std::string(fixture.name) + ", truncated to " + std::to_string(length) + " of " +
                                     std::to_string(file.size());
            const ReadResult cut = Read(Bytes(file.begin(), file.begin() + length), 7);
            if (!cut.ok) {
                EXPECT_NE(cut.error, "") << what;
                continue;
            }
            ASSERT_EQ(cut.pages.size(), whole.pages.size()) << what;
            for (size_t p = 0; p < cut.pages.size(); ++p) {
                const ImageHeader& h = cut.pages[p].header;
                EXPECT_TRUE(cut.pages[p].samples == whole.pages[p].samples &&
                            cut.pages[p].alpha == whole.pages[p].alpha)
                    << what << ": rows of their own";
                EXPECT_TRUE(SameMetadata(*h.metadata, *whole.pages[p].header.metadata) || !h.metadata->notKept.empty())
                    << what << ": metadata lost and not named";
            }
        }
    }
}

// Files beside the table's that reach other paths of a format's reader,
// as its own tests make them: PNG in every stored form, whole and with its
// image data damaged past its CRC (so that zlib meets the damage); TIFF
// laid out by hand with a strip cut short, and with LZW data of garbage.
struct OtherPath {
    std::string name;
    ImageFileKind kind;
    Bytes bytes;
};

std::vector<OtherPath> OtherPaths()
{
    std::vector<OtherPath> files;
    for (const PngStoredForm& form : PngStoredForms()) {
        Bytes damaged = PngFormBytes(form);
        files.push_back({form.name, ImageFileKind::Png, damaged});
        const size_t idat = PngChunkOffset(damaged, "IDAT");
        damaged[idat + 8 + 2] ^= 0x5A;
        MendPngCrc(&damaged, idat);
        files.push_back({std::string(form.name) + ", image data damaged", ImageFileKind::Png, damaged});
    }
    files.push_back({"TIFF, a short strip in a short file", ImageFileKind::Tiff,
                     HandMadeTiff(TiffGreyPage(8, 8, COMPRESSION_NONE, 20), 30)});
    files.push_back({"TIFF, garbage LZW data", ImageFileKind::Tiff,
                     HandMadeTiff(TiffGreyPage(8, 8, COMPRESSION_LZW, 64), 64)});
    return files;
}

// The host reads a batch on threads: each file's rows and messages stay
// its own, for every fixture, a copy damaged halfway through (which fails
// in its own words or gives rows of its own), and the other paths.
TEST(EveryFormat, ReadersOnThreadsAtOnceKeepTheirOwnRowsAndMessages)
{
    std::vector<OtherPath> files;
    for (const Fixture& fixture : Fixtures()) {
        Bytes damaged = Made(fixture);
        files.push_back({fixture.name, fixture.kind, damaged});
        for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 16 && i < damaged.size(); ++i)
            damaged[i] ^= 0x5A;
        files.push_back({std::string(fixture.name) + ", damaged halfway", fixture.kind, damaged});
    }
    for (const OtherPath& other : OtherPaths())
        files.push_back(other);
    std::vector<ReadResult> alone;
    for (const OtherPath& f : files)
        alone.push_back(Read(f.bytes, 3));
    // Messages that differ from file to file of one format, or a reader that
    // gave one file another's would not show.
    for (const ImageFileKind kind : {ImageFileKind::Png, ImageFileKind::Tiff}) {
        std::set<std::string> messages;
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].kind == kind && !alone[i].ok)
                messages.insert(alone[i].error);
        EXPECT_GT(messages.size(), 1u) << "one message for every failing file";
    }
    std::vector<std::thread> threads;
    std::vector<std::atomic<int>> mismatches(files.size());
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                for (size_t k = 0; k < files.size(); ++k) {
                    const size_t i = (k + static_cast<size_t>(t) * 3) % files.size();
                    const ReadResult r = Read(files[i].bytes, 3);
                    bool same =
                        r.ok == alone[i].ok && r.error == alone[i].error && r.pages.size() == alone[i].pages.size();
                    for (size_t p = 0; same && p < r.pages.size(); ++p)
                        same = r.pages[p].samples == alone[i].pages[p].samples;
                    if (!same)
                        ++mismatches[i];
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(mismatches[i].load(), 0) << files[i].name << ": " << alone[i].error;
}

} // namespace
