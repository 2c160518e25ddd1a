// The TIFF reader and writer, on files the test makes with libtiff itself.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <dirent.h>

#include "host/imageio/image_reader.h"
#include "host/imageio/image_writer.h"
#include "host/imageio/output_plan.h"
#include "tests/support/image_fixtures.h"

namespace {

// Checks the host's TIFF reader and writer against libtiff. Fixtures come either from the `kForms`
// table, written through libtiff, or from bytes laid out by hand. `ReadPages` turns a file into
// `Page` values, `WritePages` turns those values back into a file, and the tests compare the
// result with `ExpectedRows`, with an earlier read, or with tags fetched by libtiff directly. The
// metadata tests follow tags, EXIF and GPS directories along the same path, and the damaged-file
// tests look for an error message in place of pages. Temporary files are named after the running
// test, so the helpers that build paths belong inside test bodies.
const int kWidth = kTiffFormWidth;
const int kHeight = kTiffFormHeight;

// ---- Files

// Unique to this process too: other builds run the same tests at once.
std::string TempPath(const std::string& name)
{
    // googletest gives a null test here when none is running, so this helper can't be used from
    // static initialisers. The same test and the same `name` give the same path again: files that
    // must exist together need different names, as the "in" and "out" of a round trip have.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string path
        = testing::TempDir() + "tiff_" + std::to_string(getpid()) + "_" + test->name() + "_" + name + ".tif";
    // A slash in a test's name would point into a folder that does not exist, so "Case/0" becomes
    // "Case_0". The slashes of the temporary folder itself must stay, hence the comparison with
    // the end of that prefix.
    for (char& c : path)
        if (c == '/' && &c > path.c_str() + testing::TempDir().size())
            c = '_';
    return path;
}

// A file that can't be opened gives an empty vector and no test failure, so a caller sees a
// missing file as one without bytes.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    // An int, not a char: the byte 0xFF has to stay different from `EOF`, or reading would stop at
    // the first 0xFF, which JPEG data is full of.
    int c;
    while ((c = std::fgetc(file)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}

// The `ASSERT_` macros return from the function they stand in, so this must return void, and a
// failure here is recorded while the calling test goes on to its next line.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
}

// Fixtures are libtiff's own (tests/support/image_fixtures.h).
using Form = TiffStoredForm;

// Page i of the file has the form `pages[i]`. `mode` is libtiff's open mode, where letters after
// the "w" choose byte order and BigTIFF; `alphaKind` reaches the fixture code for pages that have
// an alpha sample.
void WriteFixture(const std::string& path, const std::vector<Form>& pages, const char* mode = "w",
                  uint16_t alphaKind = EXTRASAMPLE_UNASSALPHA)
{
    ASSERT_TRUE(WriteTiffForms(path, pages, mode, alphaKind));
}

// A JPEG page's samples as libtiff decodes them (zeros when it does not).
std::vector<uint8_t> DecodedSamples(const std::string& path, const Form& f, tdir_t page)
{
    std::vector<uint8_t> samples = DecodeTiffFormSamples(path, f, page);
    EXPECT_FALSE(samples.empty()) << "libtiff does not decode page " << page;
    // Keeps the promise of one byte for each sample of each pixel even when decoding failed.
    // `ExpectedRows` indexes this vector without a check, so the test then reports wrong samples
    // and does not read past the end.
    samples.resize(size_t(kWidth) * kHeight * TiffFormSamples(f));
    return samples;
}

// The host's rows as libtiff itself decodes the fixture: its stored levels,
// or for JPEG its RGBA decoding.
struct Rows {
    // Rows from the top, without padding: one byte a pixel for grey and for palette indexes, blue,
    // green, red for RGB, and four bytes in stored order for CMYK.
    std::vector<uint8_t> samples;
    // A plane of its own with one byte a pixel, never mixed into `samples`; empty when the page
    // has no alpha.
    std::vector<uint8_t> alpha;
};

// Brings a stored level to the 8 bits the host works in. A palette level is an index into the
// colour map, not a brightness, so it passes unscaled: index 5 of a 4-bit page stays 5, where grey
// level 5 becomes 85.
uint8_t To8(const Form& f, uint32_t level)
{
    // Adding half the divisor rounds to the nearest level: 128 gives 65407 / 65535 = 0, and 129
    // gives 65662 / 65535 = 1. The largest level, 65535, gives 255, and the product still fits in
    // 32 bits.
    if (f.bits == 16)
        return uint8_t((level * 255 + 32767) / 65535);
    // The top level maps to 255: 1 of 1 bit gives 255, 2 of 2 bits gives 170. The division leaves
    // no remainder at 1, 2 and 4 bits, because 255 is a multiple of 1, 3 and 15, so no rounding
    // rule is needed.
    if (f.bits < 8 && f.photometric != PHOTOMETRIC_PALETTE)
        return uint8_t(level * 255 / ((1u << f.bits) - 1));
    return uint8_t(level);
}

// Gives the answer the reader has to match. For lossless forms it comes from the fixture's formula
// and the file is not opened, so a fault shared by writing and reading the fixture can't hide.
// JPEG changes the levels, so there the file itself is decoded, and `page` matters for that case
// alone.
Rows ExpectedRows(const std::string& path, const Form& f, tdir_t page)
{
    Rows rows;
    const std::vector<uint8_t> decoded = TiffFormLossy(f) ? DecodedSamples(path, f, page) : std::vector<uint8_t>();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Decoded samples are interleaved: sample s of pixel (x, y) lies at (y * width + x) *
            // samples + s, where the samples include alpha. The formula branch needs `To8`;
            // decoded samples are 8-bit already.
            auto sample = [&](int s) {
                return TiffFormLossy(f) ? decoded[(size_t(y) * kWidth + x) * TiffFormSamples(f) + s] : To8(f, TiffFormLevel(f, x, y, s));
            };
            // Chosen by the number of colour samples, alpha not counted. A palette page has one
            // and so falls under case 1 with its index, although its colours are RGB.
            switch (TiffFormColourSamples(f)) {
            case 1:
                // The host's grey has 0 for black. A white-is-zero page is turned over after
                // scaling, so a stored 1 in a 1-bit page becomes 255 and then 0.
                rows.samples.push_back(f.photometric == PHOTOMETRIC_MINISWHITE ? uint8_t(255 - sample(0)) : sample(0));
                break;
            // RGB files store red first and the host's rows have blue first, so the three change
            // places.
            case 3: rows.samples.insert(rows.samples.end(), {sample(2), sample(1), sample(0)}); break;
            default: rows.samples.insert(rows.samples.end(), {sample(0), sample(1), sample(2), sample(3)}); break;
            }
            // Alpha follows the colours in the stored pixel, so its sample number equals the
            // colour count: 1 for grey, 3 for RGB, 4 for CMYK.
            if (f.alpha)
                rows.alpha.push_back(sample(TiffFormColourSamples(f)));
        }
    }
    return rows;
}

// ---- The reader and writer under test

struct Page {
    // What `ReadPages` yields is what `WritePages` takes, with form, palette and metadata inside
    // the header, so a round trip passes pages on unchanged. `rows` must match the header:
    // `SampleRowBytes` times the height in samples, and width times height in alpha when the
    // header has alpha.
    ImageHeader header;
    Rows rows;
};

// Every page, `band` rows at a time; false with the reader's message.
bool ReadPages(const std::string& path, int band, std::vector<Page>* pages, std::string* error,
               bool reduce = false)
{
    // Pages are appended to `*pages`, which is not cleared, and a page goes in once all its rows
    // have been read. After a failure the vector holds the pages before the bad one.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "no file";
        return false;
    }
    ReadOptions options;
    options.reduceTo8Bits = reduce;
    std::unique_ptr<ImageReader> reader = OpenImageReader(file, options, error);
    bool ok = reader != nullptr;
    while (ok) {
        Page page;
        page.header = reader->header();
        const size_t rowBytes = SampleRowBytes(page.header);
        page.rows.samples.resize(rowBytes * page.header.height);
        // Without alpha the plane stays empty and the reader gets a null pointer for it below, so
        // no address is taken inside an empty vector.
        page.rows.alpha.resize(page.header.alpha ? size_t(page.header.width) * page.header.height : 0);
        for (int y = 0; ok && y < page.header.height; y += band) {
            // The last band is cut to the rows that remain: a page of 8 rows in bands of 3 is read
            // as 3, 3 and 2.
            const int n = std::min(band, page.header.height - y);
            ok = reader->readRows(n, page.rows.samples.data() + rowBytes * y,
                                  page.header.alpha ? page.rows.alpha.data() + size_t(page.header.width) * y : nullptr,
                                  error);
        }
        // A page that failed part way is dropped here, before the push, so callers never see rows
        // that are half filled.
        if (!ok)
            break;
        pages->push_back(page);
        // `nextPage` returns false both after the last page and on a failure. The message tells
        // them apart: an empty one means the file simply ended.
        if (!reader->nextPage(error)) {
            ok = error->empty();
            break;
        }
    }
    std::fclose(file);
    return ok;
}

// Writes the pages as their headers say, `band` rows at a time.
bool WritePages(const std::string& path, const std::vector<Page>& pages, int band, std::string* error)
{
    // The caller owns the stream: it is opened and closed here, while the writer just works on it.
    // An existing file at this path is emptied first.
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    if (!file) {
        *error = "no file";
        return false;
    }
    std::unique_ptr<ImageWriter> writer = OpenImageWriter(file, ImageFileKind::Tiff, error);
    bool ok = writer != nullptr;
    for (const Page& page : pages) {
        // Each call depends on `ok`, so after the first failure the writer is left alone and
        // `*error` keeps the message of the call that failed. The page loop still runs on but does
        // nothing.
        ok = ok && writer->beginPage(page.header, error);
        const size_t rowBytes = SampleRowBytes(page.header);
        for (int y = 0; ok && y < page.header.height; y += band) {
            const int n = std::min(band, page.header.height - y);
            ok = writer->writeRows(n, page.rows.samples.data() + rowBytes * y,
                                   page.header.alpha ? page.rows.alpha.data() + size_t(page.header.width) * y : nullptr,
                                   error);
        }
    }
    // `finish` is called once, after the last page, and is skipped when a page failed. The file
    // counts as written only if it succeeds too.
    ok = ok && writer->finish(error);
    std::fclose(file);
    return ok;
}

// Short names in the 16-bit type of the tags, so that the table below fits in columns. `kDeflate`
// is the Adobe code for Deflate, not libtiff's older one.
const uint16_t kNone = COMPRESSION_NONE, kLzw = COMPRESSION_LZW, kDeflate = COMPRESSION_ADOBE_DEFLATE,
               kPackBits = COMPRESSION_PACKBITS, kJpeg = COMPRESSION_JPEG;
const uint16_t kChunky = PLANARCONFIG_CONTIG, kPlanes = PLANARCONFIG_SEPARATE;

// `tile` is the side of a square tile; 0 means strips, and then the last column gives the rows of
// a strip. Predictor 2 goes with LZW or Deflate alone, tile sides are multiples of 16, and JPEG
// strips have 8 or 16 rows because JPEG codes whole blocks. Names must be unique, since `Forms`
// looks rows up by them and file names are built from them. One entry has strips taller than the
// page, to exercise the clamping of that value.
const Form kForms[] = {
    // name                  photometric                 bits alpha compression predictor planar  tile rows
    {"grey8_none",           PHOTOMETRIC_MINISBLACK,      8, false, kNone,     1, kChunky, 0,  5},
    {"grey8_white_lzw",      PHOTOMETRIC_MINISWHITE,      8, false, kLzw,      2, kChunky, 0,  8},
    {"grey1_packbits",       PHOTOMETRIC_MINISBLACK,      1, false, kPackBits, 1, kChunky, 0,  3},
    {"grey1_white_tiles",    PHOTOMETRIC_MINISWHITE,      1, false, kDeflate,  1, kChunky, 16, 0},
    {"grey2_deflate",        PHOTOMETRIC_MINISBLACK,      2, false, kDeflate,  1, kChunky, 0,  7},
    {"grey4_lzw_tiles",      PHOTOMETRIC_MINISBLACK,      4, false, kLzw,      1, kChunky, 32, 0},
    {"grey_alpha_planes",    PHOTOMETRIC_MINISBLACK,      8, true,  kLzw,      2, kPlanes, 0,  4},
    {"rgb_none",             PHOTOMETRIC_RGB,             8, false, kNone,     1, kChunky, 0,  kHeight},
    {"rgb_none_one_strip",   PHOTOMETRIC_RGB,             8, false, kNone,     1, kChunky, 0,  kHeight + 5},
    {"rgb_lzw_predictor",    PHOTOMETRIC_RGB,             8, false, kLzw,      2, kChunky, 0,  6},
    {"rgb_deflate_planes",   PHOTOMETRIC_RGB,             8, false, kDeflate,  2, kPlanes, 0,  9},
    {"rgb_packbits_tiles",   PHOTOMETRIC_RGB,             8, false, kPackBits, 1, kChunky, 16, 0},
    {"rgba_lzw_tiles_planes",PHOTOMETRIC_RGB,             8, true,  kLzw,      2, kPlanes, 16, 0},
    {"rgba_none",            PHOTOMETRIC_RGB,             8, true,  kNone,     1, kChunky, 0,  10},
    {"palette8_lzw",         PHOTOMETRIC_PALETTE,         8, false, kLzw,      1, kChunky, 0,  4},
    {"palette4_none",        PHOTOMETRIC_PALETTE,         4, false, kNone,     1, kChunky, 0,  11},
    {"palette1_tiles",       PHOTOMETRIC_PALETTE,         1, false, kPackBits, 1, kChunky, 16, 0},
    {"cmyk_none",            PHOTOMETRIC_SEPARATED,       8, false, kNone,     1, kChunky, 0,  8},
    {"cmyk_lzw_planes",      PHOTOMETRIC_SEPARATED,       8, false, kLzw,      2, kPlanes, 0,  5},
    {"cmyka_deflate_tiles",  PHOTOMETRIC_SEPARATED,       8, true,  kDeflate,  1, kChunky, 16, 0},
    {"rgb_jpeg_ycbcr",       PHOTOMETRIC_YCBCR,           8, false, kJpeg,     1, kChunky, 0,  16},
    {"rgb_jpeg_ycbcr_tiles", PHOTOMETRIC_YCBCR,           8, false, kJpeg,     1, kChunky, 16, 0},
    {"rgb_jpeg_rgb",         PHOTOMETRIC_RGB,             8, false, kJpeg,     1, kChunky, 0,  8},
    {"grey_jpeg",            PHOTOMETRIC_MINISBLACK,      8, false, kJpeg,     1, kChunky, 0,  8},
    {"rgb_jpeg_planes",      PHOTOMETRIC_RGB,             8, false, kJpeg,     1, kPlanes, 0,  8},
    {"rgba_jpeg",            PHOTOMETRIC_RGB,             8, true,  kJpeg,     1, kChunky, 0,  16},
    {"cmyk_jpeg",            PHOTOMETRIC_SEPARATED,       8, false, kJpeg,     1, kChunky, 16, 0},
};

// The result follows the order of `names`, not the table's, and tests that write several pages
// count on that. A name absent from the table adds nothing, so spelling matters: callers take
// element 0 or loop over the result.
std::vector<Form> Forms(std::initializer_list<const char*> names)
{
    std::vector<Form> forms;
    for (const char* name : names)
        for (const Form& f : kForms)
            if (std::strcmp(f.name, name) == 0)
                forms.push_back(f);
    return forms;
}

// The colour model the reader should report. Palette pages have one stored sample but count as RGB
// because their colours are; alpha plays no part, so CMYK with alpha is still CMYK.
uint32_t Model(const Form& f)
{
    return TiffFormColourSamples(f) == 4                                        ? kModelCmyk
        : TiffFormColourSamples(f) == 3 || f.photometric == PHOTOMETRIC_PALETTE ? kModelRgb
                                                                        : kModelGrey;
}

// ---- Reading

TEST(TiffReader, GivesTheSamplesLibtiffDecodesForEveryForm)
{
    // Bands of 7 rows do not line up with most of the strips and tiles in the table. With strips
    // of 5 rows the first band needs all of strip 0 and two rows of strip 1, so the reader has to
    // carry rows over between calls.
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.name);
        const std::string path = TempPath(f.name);
        WriteFixture(path, {f});
        const Rows expected = ExpectedRows(path, f, 0);
        std::vector<Page> pages;
        std::string error;
        ASSERT_TRUE(ReadPages(path, 7, &pages, &error)) << error;
        ASSERT_EQ(pages.size(), 1u);
        const ImageHeader& h = pages[0].header;
        EXPECT_EQ(h.width, kWidth);
        EXPECT_EQ(h.height, kHeight);
        EXPECT_EQ(h.colorModel, Model(f));
        EXPECT_EQ(h.alpha, f.alpha);
        EXPECT_EQ(h.palette.empty(), f.photometric != PHOTOMETRIC_PALETTE);
        EXPECT_EQ(h.form.kind, ImageFileKind::Tiff);
        EXPECT_EQ(h.form.tiff.compression, f.compression);
        EXPECT_EQ(h.form.tiff.predictor, f.predictor);
        EXPECT_EQ(h.form.tiff.planar, f.planar);
        // The header keeps the stored photometric even where the rows were converted: a
        // white-is-zero page reports itself as such although its rows have 0 for black. The writer
        // needs this to store the page in the same way again.
        EXPECT_EQ(h.form.tiff.photometric, f.photometric);
        EXPECT_EQ(h.form.tiff.bitsPerSample, f.bits);
        EXPECT_EQ(h.form.tiff.tiled, f.tile != 0);
        // Strips report 0 for both tile sides, and tiles report 0 for `rowsPerStrip`, so just one
        // of the two layouts is filled in.
        EXPECT_EQ(h.form.tiff.tileWidth, f.tile);
        EXPECT_EQ(h.form.tiff.tileLength, f.tile);
        // A strip can't hold more rows than the page has: the form that asks for `kHeight` + 5
        // rows must be reported with `kHeight`.
        EXPECT_EQ(h.form.tiff.rowsPerStrip, f.tile ? 0 : std::min<uint32_t>(f.rowsPerStrip, kHeight));
        EXPECT_EQ(pages[0].rows.samples, expected.samples);
        EXPECT_EQ(pages[0].rows.alpha, expected.alpha);
        std::remove(path.c_str());
    }
}

// The samples of a JPEG page are libtiff's own decoding of it in the table
// above; RGB pages are also what libtiff's RGBA reader gives, a decoding
// done without the reader's row layout.
TEST(TiffReader, JpegRgbSamplesAreWhatLibtiffsRgbaReaderGives)
{
    for (const Form& f : Forms({"rgb_jpeg_ycbcr", "rgb_jpeg_ycbcr_tiles", "rgb_jpeg_rgb", "rgb_jpeg_planes"})) {
        SCOPED_TRACE(f.name);
        const std::string path = TempPath(f.name);
        WriteFixture(path, {f});
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(tiff);
        std::vector<uint32_t> rgba(size_t(kWidth) * kHeight);
        // libtiff's plain RGBA call puts the bottom row first. Asking for a top-left origin gives
        // the order of the host's rows, and the final 1 makes it stop at a decoding error.
        ASSERT_TRUE(TIFFReadRGBAImageOriented(tiff, kWidth, kHeight, rgba.data(), ORIENTATION_TOPLEFT, 1));
        TIFFClose(tiff);
        std::vector<uint8_t> expected;
        // Each pixel is a packed 32-bit word, so the macros pick the channels out whatever the
        // machine's byte order, and they are stored blue first like the host's rows.
        for (uint32_t pixel : rgba)
            expected.insert(expected.end(), {uint8_t(TIFFGetB(pixel)), uint8_t(TIFFGetG(pixel)), uint8_t(TIFFGetR(pixel))});
        // This checks `ExpectedRows`, not the reader. The table test above holds the reader to
        // `ExpectedRows`, so together they tie the reader to the RGBA decoding as well.
        EXPECT_EQ(ExpectedRows(path, f, 0).samples, expected);
        std::remove(path.c_str());
    }
}

// A 4-bit page has a map of 16 colours, three bytes each, stored blue, green, red like the rows.
// The rows themselves keep the indexes.
TEST(TiffReader, GivesThePaletteInFrameLayoutAtEightBits)
{
    const Form f = Forms({"palette4_none"})[0];
    const std::string path = TempPath("palette");
    WriteFixture(path, {f});
    std::vector<Page> pages;
    std::string error;
    ASSERT_TRUE(ReadPages(path, 5, &pages, &error)) << error;
    const std::vector<uint8_t>& palette = pages[0].header.palette;
    ASSERT_EQ(palette.size(), 16u * 3);
    for (size_t i = 0; i < 16; ++i) {
        // The fixture's red is i * 4099 in 16 bits and must be rounded, not cut: for i = 5, 20495
        // * 255 / 65535 is 79.75, so the entry has to be 80, where cutting would give 79.
        EXPECT_EQ(palette[3 * i + 2], (i * 4099 * 255 + 32767) / 65535) << i;  // red
        EXPECT_EQ(palette[3 * i + 1], 255 - i) << i;                          // green
        // Blue wraps round at 256: entry 3 has 291 % 256 = 35. Red, green and blue follow
        // different formulas so that channels in the wrong order are noticed.
        EXPECT_EQ(palette[3 * i], i * 97 % 256) << i;                         // blue
    }
    // Red's levels are finer than 8 bits: the output's map cannot give them back.
    EXPECT_NE(pages[0].header.metadata->notKept.find("colour map's 16-bit levels, rounded to 8 bits"),
              std::string::npos)
        << pages[0].header.metadata->notKept;
    std::remove(path.c_str());
}

// Losing bits must be the user's choice. The plain read fails with a message naming the option
// that allows it, and the same file is then read with `reduce` set.
TEST(TiffReader, RefusesSixteenBitSamplesUnlessAskedToReduceThem)
{
    const Form f = {"rgb16", PHOTOMETRIC_RGB, 16, true, kLzw, 2, kChunky, 0, 6};
    const std::string path = TempPath("rgb16");
    WriteFixture(path, {f});
    std::vector<Page> pages;
    std::string error;
    EXPECT_FALSE(ReadPages(path, 4, &pages, &error));
    EXPECT_NE(error.find("16 bits"), std::string::npos) << error;
    EXPECT_NE(error.find("--depth 8"), std::string::npos) << error;
    // Uses the same vector as the refused read, which added no page because it failed before any
    // page was complete. Element 0 is therefore the page reduced here.
    ASSERT_TRUE(ReadPages(path, 4, &pages, &error, true)) << error;
    EXPECT_TRUE(pages[0].header.reducedFrom16Bits);
    // The form says 8 bits from here on, so a writer given this header stores the samples it
    // really has and not the 16 bits of the input.
    EXPECT_EQ(pages[0].header.form.tiff.bitsPerSample, 8);
    // `f` still says 16 bits, so the expected rows go through the rounding branch of `To8`, for
    // the colours and for alpha.
    const Rows expected = ExpectedRows(path, f, 0);
    EXPECT_EQ(pages[0].rows.samples, expected.samples);
    EXPECT_EQ(pages[0].rows.alpha, expected.alpha);
    std::remove(path.c_str());
}

// ---- Round trips

void ExpectSameForm(const TiffForm& a, const TiffForm& b)
{
    // Uses `EXPECT_` so that one run lists every field that differs. JPEG quality and subsampling
    // are not compared here; the quality test looks at them itself.
    EXPECT_EQ(a.compression, b.compression);
    EXPECT_EQ(a.predictor, b.predictor);
    EXPECT_EQ(a.planar, b.planar);
    EXPECT_EQ(a.tiled, b.tiled);
    EXPECT_EQ(a.tileWidth, b.tileWidth);
    EXPECT_EQ(a.tileLength, b.tileLength);
    EXPECT_EQ(a.rowsPerStrip, b.rowsPerStrip);
    EXPECT_EQ(a.photometric, b.photometric);
    EXPECT_EQ(a.bitsPerSample, b.bitsPerSample);
    EXPECT_EQ(a.extraSample, b.extraSample);
}

// Takes each form through read, write and read again, then compares the two reads. Reading in
// bands of 6 and writing in bands of 5 keeps the two sides from sharing a rhythm that could hide a
// buffering mistake.
TEST(TiffWriter, KeepsTheFormAndTheSamplesOfEveryForm)
{
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.name);
        const std::string in = TempPath(std::string(f.name) + "_in"), out = TempPath(std::string(f.name) + "_out");
        WriteFixture(in, {f});
        std::vector<Page> read, again;
        std::string error;
        ASSERT_TRUE(ReadPages(in, 6, &read, &error)) << error;
        ASSERT_TRUE(WritePages(out, read, 5, &error)) << error;
        ASSERT_TRUE(ReadPages(out, 6, &again, &error)) << error;
        ASSERT_EQ(again.size(), 1u);
        ExpectSameForm(again[0].header.form.tiff, read[0].header.form.tiff);
        EXPECT_EQ(again[0].header.palette, read[0].header.palette);
        // Encoding JPEG a second time may change samples slightly, so for those pages the form and
        // palette are compared and the rows are not.
        if (!TiffFormLossy(f)) {
            EXPECT_EQ(again[0].rows.samples, read[0].rows.samples);
            EXPECT_EQ(again[0].rows.alpha, read[0].rows.alpha);
        }
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
}

// The writer buffers a strip or a row of tiles whatever the bands.
TEST(TiffWriter, AnyBandSizeWritesTheSameFile)
{
    for (const Form& f : Forms({"rgb_deflate_planes", "cmyka_deflate_tiles", "grey2_deflate", "rgb_jpeg_ycbcr"})) {
        SCOPED_TRACE(f.name);
        const std::string in = TempPath(std::string(f.name) + "_in");
        WriteFixture(in, {f});
        std::vector<Page> read;
        std::string error;
        ASSERT_TRUE(ReadPages(in, kHeight, &read, &error)) << error;
        // The number of rows the writer has to collect before it can encode: the tile side or the
        // strip's rows. For `grey2_deflate` this is 7, so the bands tried are the whole page, 1,
        // 3, 6, 7 and 8, which end just before, at and just past the point where the buffer fills.
        const int chunk = int(f.tile ? f.tile : f.rowsPerStrip);
        std::vector<uint8_t> first;
        for (int band : {kHeight, 1, 3, chunk - 1, chunk, chunk + 1}) {
            const std::string out = TempPath(std::string(f.name) + "_out");
            ASSERT_TRUE(WritePages(out, read, band, &error)) << error;
            // The first band size, the whole page in one call, sets the reference. Later files
            // must match it byte for byte, offsets and compressed data included, not just decode
            // to the same rows.
            if (first.empty())
                first = FileBytes(out);
            else
                EXPECT_EQ(FileBytes(out), first) << band;
            std::remove(out.c_str());
        }
        std::remove(in.c_str());
    }
}

// Puts an inverted LZW grey page, a JPEG page and a CMYK page in separate planes into one file.
// Reader and writer must set up colour model, codec and layout afresh for each page, and anything
// left over from the page before would show here.
TEST(TiffWriter, KeepsEveryPageInItsOwnModel)
{
    const std::vector<Form> forms = Forms({"grey8_white_lzw", "rgb_jpeg_ycbcr", "cmyk_lzw_planes"});
    const std::string in = TempPath("in"), out = TempPath("out");
    WriteFixture(in, forms);
    std::vector<Page> read, again;
    std::string error;
    ASSERT_TRUE(ReadPages(in, 4, &read, &error)) << error;
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read[i].header.colorModel, Model(forms[i])) << i;
        // The directory number counts from 0 in the order the fixture wrote the pages.
        // `ExpectedRows` opens the file for the JPEG page alone and works out the other two by
        // formula.
        const Rows expected = ExpectedRows(in, forms[i], tdir_t(i));
        EXPECT_EQ(read[i].rows.samples, expected.samples) << i;
    }
    ASSERT_TRUE(WritePages(out, read, 4, &error)) << error;
    ASSERT_TRUE(ReadPages(out, 4, &again, &error)) << error;
    ASSERT_EQ(again.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again[i].header.colorModel, read[i].header.colorModel) << i;
        ExpectSameForm(again[i].header.form.tiff, read[i].header.form.tiff);
        if (!TiffFormLossy(forms[i]))
            EXPECT_EQ(again[i].rows.samples, read[i].rows.samples) << i;
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
}

// The quality JPEG pages were written at is read from their tables and
// written again; a band of grey and one of YCbCr.
TEST(TiffWriter, KeepsTheJpegQuality)
{
    for (const Form& f : Forms({"grey_jpeg", "rgb_jpeg_ycbcr_tiles"})) {
        for (int quality : {35, 75, 92, 100}) {
            SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(quality));
            const std::string in = TempPath("in"), out = TempPath("out");
            TIFF* tiff = TIFFOpen(in.c_str(), "w");
            ASSERT_TRUE(tiff);
            // The order matters: the quality belongs to libtiff's JPEG codec and is known to it
            // after the compression has been set to JPEG. It steers the encoder and is not a tag
            // stored in the file.
            SetTiffFormTags(tiff, f);
            TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, quality);
            ASSERT_TRUE(WriteTiffFormData(tiff, f));
            TIFFClose(tiff);
            std::vector<Page> read, again;
            std::string error;
            ASSERT_TRUE(ReadPages(in, 8, &read, &error)) << error;
            EXPECT_EQ(read[0].header.form.tiff.jpegQuality, quality);
            ASSERT_TRUE(WritePages(out, read, 8, &error)) << error;
            ASSERT_TRUE(ReadPages(out, 8, &again, &error)) << error;
            EXPECT_EQ(again[0].header.form.tiff.jpegQuality, quality);
            // The subsampling is compared between the two reads, not with a fixed value, since it
            // is the fixture code that picks it. A change would alter the colour detail although
            // the quality stayed the same.
            EXPECT_EQ(again[0].header.form.tiff.ycbcrSubsampling[0], read[0].header.form.tiff.ycbcrSubsampling[0]);
            EXPECT_EQ(again[0].header.form.tiff.ycbcrSubsampling[1], read[0].header.form.tiff.ycbcrSubsampling[1]);
            std::remove(in.c_str());
            std::remove(out.c_str());
        }
    }
}

// In libtiff's modes the letter after "w" is the byte order, "b" for big-endian and "l" for
// little-endian, not C's binary flag; an "8" asks for BigTIFF. The writer has to learn both from
// the headers, as `WritePages` is given nothing else.
TEST(TiffWriter, KeepsTheByteOrderAndBigTiff)
{
    const Form f = Forms({"rgba_lzw_tiles_planes"})[0];
    for (const char* mode : {"wb", "wl8", "wb8"}) {
        SCOPED_TRACE(mode);
        const std::string in = TempPath("in"), out = TempPath("out");
        WriteFixture(in, {f, f}, mode);
        std::vector<Page> read, again;
        std::string error;
        ASSERT_TRUE(ReadPages(in, 5, &read, &error)) << error;
        ASSERT_TRUE(WritePages(out, read, 5, &error)) << error;
        TIFF* tiff = TIFFOpen(out.c_str(), "r");
        ASSERT_TRUE(tiff);
        EXPECT_EQ(TIFFIsBigEndian(tiff) != 0, mode[1] == 'b');
        // For "wb" this reads the string's closing zero, which is not '8', so a classic TIFF is
        // expected.
        EXPECT_EQ(TIFFIsBigTIFF(tiff) != 0, mode[2] == '8');
        TIFFClose(tiff);
        ASSERT_TRUE(ReadPages(out, 5, &again, &error)) << error;
        ASSERT_EQ(again.size(), 2u);
        // The second page is the one compared, because to reach it the output's chain of
        // directories must be right in the chosen byte order and offset size.
        EXPECT_EQ(again[1].rows.samples, ExpectedRows(in, f, 1).samples);
        EXPECT_EQ(again[1].rows.alpha, ExpectedRows(in, f, 1).alpha);
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
}

// libtiff cuts a large uncompressed strip into small ones as it reads; the
// output still has the input's one strip.
TEST(TiffWriter, KeepsTheOneStripOfALargeUncompressedPage)
{
    // 300 x 100 pixels of 3 bytes make 90000 bytes, enough for libtiff to offer the strip as
    // several small ones when the file is opened with a plain "r".
    const uint32_t kWide = 300, kTall = 100;  // 90 KB in one strip
    const std::string in = TempPath("in"), out = TempPath("out");
    TIFF* tiff = TIFFOpen(in.c_str(), "w");
    ASSERT_TRUE(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWide);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kTall);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kTall);
    std::vector<uint8_t> strip(size_t(kWide) * kTall * 3);
    for (size_t i = 0; i < strip.size(); ++i)
        strip[i] = uint8_t(i * 31 / 7);
    ASSERT_GE(TIFFWriteEncodedStrip(tiff, 0, strip.data(), tmsize_t(strip.size())), 0);
    TIFFClose(tiff);
    std::vector<Page> read, again;
    std::string error;
    ASSERT_TRUE(ReadPages(in, 7, &read, &error)) << error;
    // The reader must report the strip as stored, 100 rows, and not the smaller strips libtiff
    // makes up; the writer copies whatever value stands here.
    EXPECT_EQ(read[0].header.form.tiff.rowsPerStrip, kTall);
    ASSERT_TRUE(WritePages(out, read, 7, &error)) << error;
    tiff = TIFFOpen(out.c_str(), "rc");  // as stored, not cut
    ASSERT_TRUE(tiff);
    // Counted with the cutting turned off by the "c" in the mode. Opened without it, even a
    // correct output could show more than one strip.
    EXPECT_EQ(TIFFNumberOfStrips(tiff), 1u);
    TIFFClose(tiff);
    ASSERT_TRUE(ReadPages(out, 7, &again, &error)) << error;
    EXPECT_EQ(again[0].rows.samples, read[0].rows.samples);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

// Premultiplied, unassociated or unspecified: the alpha plane is written
// back as the input said it was.
TEST(TiffWriter, KeepsTheKindOfAlpha)
{
    // The samples are the same for the three kinds, and only the tag says how they are to be
    // understood. The kind is checked in the header and again in the output with libtiff, so a
    // loss in the reader can be told from one in the writer.
    const Form f = Forms({"grey_alpha_planes"})[0];
    for (uint16_t kind : {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNASSALPHA}) {
        SCOPED_TRACE(kind);
        const std::string in = TempPath("in"), out = TempPath("out");
        WriteFixture(in, {f}, "w", kind);
        std::vector<Page> read;
        std::string error;
        ASSERT_TRUE(ReadPages(in, 4, &read, &error)) << error;
        EXPECT_TRUE(read[0].header.alpha);
        EXPECT_EQ(read[0].header.form.tiff.extraSample, kind);
        ASSERT_TRUE(WritePages(out, read, 4, &error)) << error;
        TIFF* tiff = TIFFOpen(out.c_str(), "r");
        ASSERT_TRUE(tiff);
        uint16_t count = 0;
        uint16_t* kinds = nullptr;
        // This tag gives a count and a pointer into memory that libtiff owns, so the values must
        // be looked at before `TIFFClose`.
        ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds));
        ASSERT_EQ(count, 1);
        EXPECT_EQ(kinds[0], kind);
        TIFFClose(tiff);
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
}

// The host may hand over a stream positioned past other bytes: offsets in
// the TIFF count from its own first byte, read and written.
TEST(TiffWriter, ReadsAndWritesATiffThatStartsPartWayIntoItsStream)
{
    const std::vector<Form> forms = Forms({"rgb_lzw_predictor", "palette4_none"});
    const std::string in = TempPath("in");
    WriteFixture(in, forms);
    std::vector<Page> expected;
    std::string error;
    ASSERT_TRUE(ReadPages(in, 4, &expected, &error)) << error;
    // An odd distance, larger than the TIFF header: an offset counted from the start of the stream
    // would land in the filler or in the wrong place, and could not be right by chance.
    const size_t kBefore = 1001;
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(file);
    const std::vector<uint8_t> junk(kBefore, 0xAB);
    ASSERT_EQ(std::fwrite(junk.data(), 1, junk.size(), file), junk.size());
    // The writer starts where the stream stands, just after the filler. That position becomes
    // offset 0 of the TIFF.
    std::unique_ptr<ImageWriter> writer = OpenImageWriter(file, ImageFileKind::Tiff, &error);
    ASSERT_TRUE(writer) << error;
    for (const Page& page : expected) {
        ASSERT_TRUE(writer->beginPage(page.header, &error)) << error;
        // Neither form has alpha, so the plane is null, and the whole page goes over in one call.
        ASSERT_TRUE(writer->writeRows(page.header.height, page.rows.samples.data(), nullptr, &error)) << error;
    }
    ASSERT_TRUE(writer->finish(&error)) << error;
    // The writer is freed before the stream is moved and read, so nothing of it can touch the
    // stream any more.
    writer.reset();
    ASSERT_EQ(std::fseek(file, long(kBefore), SEEK_SET), 0);
    std::unique_ptr<ImageReader> reader = OpenImageReader(file, ReadOptions(), &error);
    ASSERT_TRUE(reader) << error;
    for (const Page& page : expected) {
        std::vector<uint8_t> samples(page.rows.samples.size());
        ASSERT_TRUE(reader->readRows(page.header.height, samples.data(), nullptr, &error)) << error;
        EXPECT_EQ(samples, page.rows.samples);
        EXPECT_EQ(reader->header().palette, page.header.palette);
        // The result is dropped on purpose, as it is false after the last page. A failure leaves
        // its message in `error`, which is checked after the loop.
        reader->nextPage(&error);
    }
    EXPECT_TRUE(error.empty()) << error;
    std::fclose(file);
    std::remove(in.c_str());
}

// A page refused after others were written leaves a writer that frees
// cleanly (the caller discards the file).
TEST(TiffWriter, APageRefusedAfterTheFirstLeavesNothingHalfMade)
{
    const Form f = Forms({"rgb_lzw_predictor"})[0];
    const std::string in = TempPath("in");
    WriteFixture(in, {f});
    std::vector<Page> read;
    std::string error;
    ASSERT_TRUE(ReadPages(in, 4, &read, &error)) << error;
    // A copy of a header that was just accepted, changed in size and tiling alone, so those
    // changes are what the refusal is about.
    ImageHeader huge = read[0].header;
    huge.width = 1 << 20;
    huge.height = 1 << 20;
    huge.form.tiff.tiled = true;
    // One row of these tiles would be 2^20 pixels wide, 2^16 rows high and 3 bytes deep, which is
    // 192 GiB. The writer has to work this out without overflow and refuse before it allocates.
    huge.form.tiff.tileWidth = huge.form.tiff.tileLength = 1 << 16;  // rows of tiles far past what is buffered
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(file);
    {
        std::unique_ptr<ImageWriter> writer = OpenImageWriter(file, ImageFileKind::Tiff, &error);
        ASSERT_TRUE(writer->beginPage(read[0].header, &error)) << error;
        ASSERT_TRUE(writer->writeRows(kHeight, read[0].rows.samples.data(), nullptr, &error)) << error;
        // The capture covers the refused call and the freeing of the writer, since libtiff could
        // complain at either point.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(writer->beginPage(huge, &error));
        EXPECT_FALSE(error.empty());
        // Freed here, after a refusal and without `finish`: the case under test. It also has to
        // happen while stderr is still captured and before the stream is closed.
        writer.reset();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    std::fclose(file);
    std::remove(in.c_str());
}

// One form the writer has to refuse. `what` labels failures, and a `tile` of 0 means the page is
// not tiled.
struct Refused {
    const char* what;
    uint32_t model;
    bool palette;
    bool alpha;
    uint16_t compression, predictor, bits, photometric;
    uint32_t tile;
};

// Each case breaks one rule of the format, such as a tile side of 10, which is not a multiple of
// 16, or a predictor with PackBits. The refusal must come from `beginPage`, before any rows are
// handed over, so that the caller learns of it early.
TEST(TiffWriter, RefusesFormsTiffCannotStoreRatherThanChangingThem)
{
    const Refused cases[] = {
        {"palette JPEG", kModelRgb, true, false, kJpeg, 1, 8, PHOTOMETRIC_PALETTE, 0},
        {"YCbCr without JPEG", kModelRgb, false, false, kLzw, 1, 8, PHOTOMETRIC_YCBCR, 0},
        {"fax compression of 8-bit grey", kModelGrey, false, false, COMPRESSION_CCITTFAX4, 1, 8, PHOTOMETRIC_MINISBLACK, 0},
        {"predictor without LZW or Deflate", kModelRgb, false, false, kPackBits, 2, 8, PHOTOMETRIC_RGB, 0},
        {"4-bit RGB", kModelRgb, false, false, kNone, 1, 4, PHOTOMETRIC_RGB, 0},
        {"palette with alpha", kModelRgb, true, true, kNone, 1, 8, PHOTOMETRIC_PALETTE, 0},
        {"tiles of 10 pixels", kModelRgb, false, false, kNone, 1, 8, PHOTOMETRIC_RGB, 10},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        ImageHeader header;
        header.width = 8;
        header.height = 8;
        header.colorModel = c.model;
        header.alpha = c.alpha;
        // Four colours of three bytes. Their values don't matter; a palette that isn't empty is
        // what marks the page as having one.
        if (c.palette)
            header.palette.assign(4 * 3, 100);
        header.form.kind = ImageFileKind::Tiff;
        header.form.tiff.compression = c.compression;
        header.form.tiff.predictor = c.predictor;
        header.form.tiff.bitsPerSample = c.bits;
        header.form.tiff.photometric = c.photometric;
        header.form.tiff.tiled = c.tile != 0;
        header.form.tiff.tileWidth = header.form.tiff.tileLength = c.tile;
        std::FILE* file = std::tmpfile();
        ASSERT_TRUE(file);
        std::string error;
        std::unique_ptr<ImageWriter> writer = OpenImageWriter(file, ImageFileKind::Tiff, &error);
        ASSERT_TRUE(writer) << error;
        EXPECT_FALSE(writer->beginPage(header, &error));
        EXPECT_FALSE(error.empty());
        std::fclose(file);
    }
}

} // namespace

// ---- Metadata

namespace {

// Holds zero bytes from the start, as do the blocks below other than the XMP text, so code that
// treated a block as a C string would cut it short and fail the comparison.
const uint8_t kIcc[] = {0, 0, 1, 44, 'l', 'c', 'm', 's', 2, 16, 0, 0, 'm', 'n', 't', 'r', 'R', 'G', 'B', ' ', 0xFF, 0};
// The array has a closing zero that is not part of the packet, so each use takes `sizeof kXmp - 1`
// bytes.
const char kXmp[] = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
// The length must stay a multiple of four: one test stores these 20 bytes as five 32-bit integers
// and divides the size to get the count.
const uint8_t kIptc[] = {0x1C, 2, 0, 0, 2, 0, 4, 0x1C, 2, 120, 0, 5, 'h', 'e', 'l', 'l', 'o', 0, 0, 0};
const uint8_t kPhotoshop[] = {'8', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4};
const uint8_t kMakerNote[] = {'N', 'o', 't', 'e', 0, 1, 2, 3, 4, 5, 0xFE};

struct AsciiTag {
    uint32_t tag;
    const char* text;
};
// Shared by the code that sets the tags and the code that checks them, so a tag added here is
// tested on both sides. The neutral texts expected later follow this order but leave out make and
// model, which gives five texts from seven tags.
const AsciiTag kAsciiTags[] = {
    {TIFFTAG_IMAGEDESCRIPTION, "A portrait"}, {TIFFTAG_MAKE, "Camera maker"}, {TIFFTAG_MODEL, "Model 7"},
    {TIFFTAG_SOFTWARE, "Editor 2.1"},         {TIFFTAG_DATETIME, "2024:05:06 07:08:09"},
    {TIFFTAG_ARTIST, "A. Photographer"},      {TIFFTAG_COPYRIGHT, "(c) the photographer"},
};

// Works on whichever directory is current in `tiff`, so it is called while the page is being set
// up and before its data is written.
void SetMetadataTags(TIFF* tiff)
{
    for (const AsciiTag& t : kAsciiTags)
        TIFFSetField(tiff, t.tag, t.text);
    // `TIFFSetField` takes variable arguments and can't convert them. The counts of these blocks
    // are read as 32 bits, so the 64-bit `sizeof` needs its cast, here and for the blocks that
    // follow.
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(sizeof kIcc), kIcc);
    TIFFSetField(tiff, TIFFTAG_XMLPACKET, uint32_t(sizeof kXmp - 1), kXmp);
    TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, uint32_t(sizeof kIptc), kIptc);
    TIFFSetField(tiff, TIFFTAG_PHOTOSHOP, uint32_t(sizeof kPhotoshop), kPhotoshop);
    // The two resolutions differ so that swapping them, or using one for both, is noticed.
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 150.0);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // A turned page: the orientation has to travel as a tag, without the rows being turned. The
    // comparison with `ExpectedRows`, which knows nothing of orientation, relies on that.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
    TIFFSetField(tiff, TIFFTAG_DOCUMENTNAME, "scan.tif");
    TIFFSetField(tiff, TIFFTAG_PAGENAME, "front");
    TIFFSetField(tiff, TIFFTAG_XPOSITION, 1.5);
    const float whitePoint[] = {0.3127f, 0.329f};
    TIFFSetField(tiff, TIFFTAG_WHITEPOINT, whitePoint);
}

// The EXIF directory must be the current one, made by `TIFFCreateEXIFDirectory`; these tags are
// not defined for a page's own directory.
void SetExifFields(TIFF* tiff)
{
    const uint16_t iso[] = {400};
    TIFFSetField(tiff, EXIFTAG_EXPOSURETIME, 1.0 / 250);
    TIFFSetField(tiff, EXIFTAG_FNUMBER, 2.8);
    TIFFSetField(tiff, EXIFTAG_ISOSPEEDRATINGS, 1, iso);
    TIFFSetField(tiff, EXIFTAG_DATETIMEORIGINAL, "2024:05:06 07:08:09");
    // Four characters stored without a closing zero, so the check later builds its string with the
    // length 4.
    TIFFSetField(tiff, EXIFTAG_EXIFVERSION, "0231");
    TIFFSetField(tiff, EXIFTAG_MAKERNOTE, uint32_t(sizeof kMakerNote), kMakerNote);
    TIFFSetField(tiff, EXIFTAG_PIXELXDIMENSION, uint32_t(kWidth));
    TIFFSetField(tiff, EXIFTAG_COLORSPACE, 1);
}

// Degrees, minutes and seconds, each a rational in the file. 12.5 is exact as a fraction and as a
// double, so the check can ask for equality.
const double kLatitude[] = {51, 30, 12.5};

void SetGpsFields(TIFF* tiff)
{
    const uint8_t version[] = {2, 3, 0, 0};
    TIFFSetField(tiff, GPSTAG_VERSIONID, version);
    TIFFSetField(tiff, GPSTAG_LATITUDEREF, "N");
    TIFFSetField(tiff, GPSTAG_LATITUDE, kLatitude);
    TIFFSetField(tiff, GPSTAG_ALTITUDE, 35.25);
}

// A page with every metadata tag the host keeps and an EXIF directory,
// written as libtiff's own tools do: the EXIF directory after the page,
// then the page's directory again with its offset.
void WriteMetadataFixture(const std::string& path, const Form& f)
{
    // Leaves one page with links to an EXIF and a GPS directory. A failed `ASSERT_` ends this
    // helper but not its caller, so a half-written fixture shows up in the checks that follow.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tiff);
    SetTiffFormTags(tiff, f);
    SetMetadataTags(tiff);
    // The directories don't exist yet, so their offsets are unknown. Zeros put both entries into
    // the page's directory now, and the real values replace them at the end.
    TIFFSetField(tiff, TIFFTAG_EXIFIFD, uint64_t(0));
    TIFFSetField(tiff, TIFFTAG_GPSIFD, uint64_t(0));
    ASSERT_TRUE(WriteTiffFormData(tiff, f));
    // The page's directory has to reach the file first, since creating the EXIF directory replaces
    // the one libtiff holds in memory.
    ASSERT_TRUE(TIFFWriteDirectory(tiff));
    ASSERT_EQ(TIFFCreateEXIFDirectory(tiff), 0);
    SetExifFields(tiff);
    uint64_t exif = 0, gps = 0;
    // Writes the directory without adding it to the chain of pages and gives back its offset,
    // which is the one way to link it from the page.
    ASSERT_TRUE(TIFFWriteCustomDirectory(tiff, &exif));
    TIFFFreeDirectory(tiff);  // making another directory does not free the EXIF values
    ASSERT_EQ(TIFFCreateGPSDirectory(tiff), 0);
    SetGpsFields(tiff);
    ASSERT_TRUE(TIFFWriteCustomDirectory(tiff, &gps));
    // Makes the page current again; without this the two offsets would be set in the GPS
    // directory.
    ASSERT_TRUE(TIFFSetDirectory(tiff, 0));
    TIFFSetField(tiff, TIFFTAG_EXIFIFD, exif);
    TIFFSetField(tiff, TIFFTAG_GPSIFD, gps);
    // A changed directory is written anew and the chain of pages pointed at it. An ordinary write
    // would add a second page.
    ASSERT_TRUE(TIFFRewriteDirectory(tiff));
    TIFFClose(tiff);
}

// Copies the bytes, because libtiff's pointer is good only while this directory is current and the
// file open. A missing tag gives an empty vector, which can't equal any of the test's blocks.
std::vector<uint8_t> Block(TIFF* tiff, uint32_t tag)
{
    uint32_t count = 0;
    const uint8_t* data = nullptr;
    if (!TIFFGetField(tiff, tag, &count, &data))
        return {};
    return std::vector<uint8_t>(data, data + count);
}

void ExpectTheExifDirectory(TIFF* tiff);

// Every tag the host keeps, read back from `path` with libtiff itself.
void ExpectEveryMetadataTag(const std::string& path)
{
    // Reads with libtiff and not with the reader under test, so the same checks serve for the
    // fixture and for the writer's output.
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(tiff);
    for (const AsciiTag& t : kAsciiTags) {
        const char* text = nullptr;
        ASSERT_TRUE(TIFFGetField(tiff, t.tag, &text)) << t.tag;
        EXPECT_STREQ(text, t.text);
    }
    EXPECT_EQ(Block(tiff, TIFFTAG_ICCPROFILE), std::vector<uint8_t>(kIcc, kIcc + sizeof kIcc));
    EXPECT_EQ(Block(tiff, TIFFTAG_XMLPACKET), std::vector<uint8_t>(kXmp, kXmp + sizeof kXmp - 1));
    EXPECT_EQ(Block(tiff, TIFFTAG_RICHTIFFIPTC), std::vector<uint8_t>(kIptc, kIptc + sizeof kIptc));
    EXPECT_EQ(Block(tiff, TIFFTAG_PHOTOSHOP), std::vector<uint8_t>(kPhotoshop, kPhotoshop + sizeof kPhotoshop));
    float x = 0, y = 0;
    uint16_t unit = 0;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) &&
                TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit));
    // Exact comparison is right here: 300 and 150 are whole numbers and survive as rationals and
    // as floats.
    EXPECT_EQ(x, 300.0f);
    EXPECT_EQ(y, 150.0f);
    EXPECT_EQ(unit, RESUNIT_INCH);
    uint16_t orientation = 0;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation));
    EXPECT_EQ(orientation, ORIENTATION_RIGHTTOP);
    const char* name = nullptr;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_DOCUMENTNAME, &name) && std::string(name) == "scan.tif");
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_PAGENAME, &name) && std::string(name) == "front");
    float position = 0;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_XPOSITION, &position));
    EXPECT_EQ(position, 1.5f);
    float* whitePoint = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_WHITEPOINT, &whitePoint));
    EXPECT_EQ(whitePoint[0], 0.3127f);
    EXPECT_EQ(whitePoint[1], 0.329f);

    // Has to come last. Reading another directory replaces the page's fields in `tiff`, and the
    // tags above could no longer be fetched.
    ExpectTheExifDirectory(tiff);
    TIFFClose(tiff);
}

// Leaves the GPS directory current, so a caller must have taken what it needs from the page before
// this.
void ExpectTheGpsDirectory(TIFF* tiff, uint64_t gps)
{
    ASSERT_TRUE(TIFFReadGPSDirectory(tiff, gps));
    uint8_t* version = nullptr;
    const char* latitudeRef = nullptr;
    double* latitude = nullptr;
    double altitude = 0;
    ASSERT_TRUE(TIFFGetField(tiff, GPSTAG_VERSIONID, &version));
    EXPECT_EQ(version[0], 2);
    EXPECT_EQ(version[1], 3);
    ASSERT_TRUE(TIFFGetField(tiff, GPSTAG_LATITUDEREF, &latitudeRef));
    EXPECT_STREQ(latitudeRef, "N");
    ASSERT_TRUE(TIFFGetField(tiff, GPSTAG_LATITUDE, &latitude));
    // libtiff gives a pointer to three doubles and no count, as the tag has a fixed length.
    // Vectors make a failure print all three values.
    EXPECT_EQ(std::vector<double>(latitude, latitude + 3), std::vector<double>(kLatitude, kLatitude + 3));
    EXPECT_TRUE(TIFFGetField(tiff, GPSTAG_ALTITUDE, &altitude));
    EXPECT_EQ(altitude, 35.25);
}

// The page's EXIF and GPS directories, the page's directory current.
void ExpectTheExifDirectory(TIFF* tiff)
{
    uint64_t exif = 0, gps = 0;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif));
    // Both offsets are fetched before either directory is read. Once the GPS directory is current,
    // the page's link to the EXIF directory is out of reach.
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_GPSIFD, &gps));
    ExpectTheGpsDirectory(tiff, gps);
    ASSERT_TRUE(TIFFReadEXIFDirectory(tiff, exif));
    float exposure = 0, fnumber = 0;  // libtiff holds these rationals as floats
    uint16_t isoCount = 0, colourSpace = 0;
    uint16_t* iso = nullptr;
    const char* original = nullptr;
    uint8_t* version = nullptr;
    uint32_t noteCount = 0, pixels = 0;
    uint8_t* note = nullptr;
    EXPECT_TRUE(TIFFGetField(tiff, EXIFTAG_EXPOSURETIME, &exposure));
    EXPECT_FLOAT_EQ(exposure, 1.0f / 250);
    EXPECT_TRUE(TIFFGetField(tiff, EXIFTAG_FNUMBER, &fnumber));
    EXPECT_FLOAT_EQ(fnumber, 2.8f);
    ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_ISOSPEEDRATINGS, &isoCount, &iso));
    EXPECT_EQ(isoCount, 1);
    EXPECT_EQ(iso[0], 400);
    ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_DATETIMEORIGINAL, &original));
    EXPECT_STREQ(original, "2024:05:06 07:08:09");
    ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_EXIFVERSION, &version));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(version), 4), "0231");
    ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_MAKERNOTE, &noteCount, &note));
    EXPECT_EQ(
        std::vector<uint8_t>(note, note + noteCount), std::vector<uint8_t>(kMakerNote, kMakerNote + sizeof kMakerNote));
    EXPECT_TRUE(TIFFGetField(tiff, EXIFTAG_PIXELXDIMENSION, &pixels));
    EXPECT_EQ(pixels, uint32_t(kWidth));
    EXPECT_TRUE(TIFFGetField(tiff, EXIFTAG_COLORSPACE, &colourSpace));
    EXPECT_EQ(colourSpace, 1);
}

} // namespace

// Uses one page in strips and one in tiles with CMYK and alpha, as the tags have to survive
// whatever the layout. The metadata goes from read to write inside each page's header, with no
// step of its own in the test.
TEST(TiffMetadata, EveryKeptTagAndTheExifDirectorySurviveARun)
{
    for (const Form& f : Forms({"rgb_lzw_predictor", "cmyka_deflate_tiles"})) {
        SCOPED_TRACE(f.name);
        const std::string in = TempPath(std::string(f.name) + "_in"), out = TempPath(std::string(f.name) + "_out");
        WriteMetadataFixture(in, f);
        ExpectEveryMetadataTag(in);  // the fixture itself
        std::vector<Page> read, again;
        std::string error;
        ASSERT_TRUE(ReadPages(in, 4, &read, &error)) << error;
        EXPECT_EQ(read[0].rows.samples, ExpectedRows(in, f, 0).samples);
        ASSERT_TRUE(WritePages(out, read, 4, &error)) << error;
        ExpectEveryMetadataTag(out);
        ASSERT_TRUE(ReadPages(out, 4, &again, &error)) << error;
        EXPECT_EQ(again[0].rows.samples, read[0].rows.samples);
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
}

// Besides the TIFF's own tags, the reader fills in parts that have the same shape for every
// format. This pins their values, names and order without writing a file.
TEST(TiffMetadata, GivesTheNeutralPartsOtherFormatsWrite)
{
    const Form f = Forms({"grey8_none"})[0];
    const std::string in = TempPath("in");
    WriteMetadataFixture(in, f);
    std::vector<Page> read;
    std::string error;
    ASSERT_TRUE(ReadPages(in, 4, &read, &error)) << error;
    const ImageMetadata& m = *read[0].header.metadata;
    EXPECT_EQ(m.from, ImageFileKind::Tiff);
    EXPECT_EQ(m.icc, std::vector<uint8_t>(kIcc, kIcc + sizeof kIcc));
    EXPECT_EQ(m.xmp, std::vector<uint8_t>(kXmp, kXmp + sizeof kXmp - 1));
    EXPECT_EQ(m.iptc, std::vector<uint8_t>(kIptc, kIptc + sizeof kIptc));
    EXPECT_TRUE(m.hasResolution);
    EXPECT_EQ(m.xResolution, 300);
    EXPECT_EQ(m.yResolution, 150);
    EXPECT_EQ(m.resolutionUnit, ResolutionUnit::Inch);
    // These are keywords and no longer tag numbers: the artist becomes "Author" and the date
    // "Creation Time". The camera's make and model are absent.
    const std::pair<const char*, const char*> texts[] = {{"Description", "A portrait"},
                                                         {"Software", "Editor 2.1"},
                                                         {"Creation Time", "2024:05:06 07:08:09"},
                                                         {"Author", "A. Photographer"},
                                                         {"Copyright", "(c) the photographer"}};
    ASSERT_EQ(m.texts.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(m.texts[i].keyword, texts[i].first);
        EXPECT_EQ(m.texts[i].text, texts[i].second);
    }
    std::remove(in.c_str());
}

// Metadata read from another format: the neutral parts become tags, and a
// JPEG's Photoshop segment the Photoshop tag.
TEST(TiffMetadata, WritesTheNeutralPartsOfAnotherFormatsMetadata)
{
    Page page;
    page.header.width = 4;
    page.header.height = 3;
    page.header.colorModel = kModelRgb;
    page.header.form.kind = ImageFileKind::Tiff;
    page.rows.samples.assign(4 * 3 * 3, 77);
    ImageMetadata& m = page.header.metadata.edit();
    // Tells the writer how to treat the rest: for metadata from a JPEG it must go by the neutral
    // parts and leave TIFF-only fields alone.
    m.from = ImageFileKind::Jpeg;
    m.icc.assign(kIcc, kIcc + sizeof kIcc);
    m.xmp.assign(kXmp, kXmp + sizeof kXmp - 1);
    m.iptc.assign(kIptc, kIptc + sizeof kIptc);
    m.hasResolution = true;
    m.xResolution = 118;
    m.yResolution = 118;
    m.resolutionUnit = ResolutionUnit::Centimetre;
    // Three of these have a TIFF tag and are looked for below. "Title" has none here and must not
    // make the write fail.
    m.texts = {{"Title", "not a tag"}, {"Author", "Someone"}, {"Description", "A chart"}, {"Software", "Tool"}};
    // Set to show that it is ignored: with `from` saying JPEG, the make must not turn up in the
    // output.
    m.tiffAsciiTags = {{TIFFTAG_MAKE, "from a TIFF only"}};
    JpegSegment photoshop;
    photoshop.marker = 0xED;
    const char signature[] = "Photoshop 3.0";
    // `sizeof` counts the closing zero, which is part of the segment's 14-byte signature. The
    // writer has to drop exactly these 14 bytes and store what follows.
    photoshop.data.assign(signature, signature + sizeof signature);
    photoshop.data.insert(photoshop.data.end(), kPhotoshop, kPhotoshop + sizeof kPhotoshop);
    // A segment of another kind comes first, so the writer must look for the Photoshop one by
    // marker and signature and can't just take the first.
    m.jpegSegments = {{0xE1, {'X', 'M', 'P'}}, photoshop};
    const std::string out = TempPath("out");
    std::string error;
    ASSERT_TRUE(WritePages(out, {page}, 2, &error)) << error;
    TIFF* tiff = TIFFOpen(out.c_str(), "r");
    ASSERT_TRUE(tiff);
    EXPECT_EQ(Block(tiff, TIFFTAG_ICCPROFILE), m.icc);
    EXPECT_EQ(Block(tiff, TIFFTAG_XMLPACKET), m.xmp);
    EXPECT_EQ(Block(tiff, TIFFTAG_RICHTIFFIPTC), m.iptc);
    EXPECT_EQ(Block(tiff, TIFFTAG_PHOTOSHOP), std::vector<uint8_t>(kPhotoshop, kPhotoshop + sizeof kPhotoshop));
    const char* text = nullptr;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_ARTIST, &text) && std::string(text) == "Someone");
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &text) && std::string(text) == "A chart");
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_SOFTWARE, &text) && std::string(text) == "Tool");
    EXPECT_FALSE(TIFFGetField(tiff, TIFFTAG_MAKE, &text));
    float x = 0;
    uint16_t unit = 0;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit));
    EXPECT_EQ(x, 118.0f);
    EXPECT_EQ(unit, RESUNIT_CENTIMETER);
    TIFFClose(tiff);
    std::remove(out.c_str());
}

// ---- Damaged and hostile files

namespace {

// The file gives an error in words, from the open or a read, never a
// crash, a huge allocation or a message of libtiff's own on stderr.
void ExpectRefused(const std::vector<uint8_t>& bytes, const std::string& path)
{
    // Writes, reads and removes the file itself, so cases can share one path. The captured stderr
    // covers both opening and reading, as either may be the step that refuses.
    WriteBytes(path, bytes);
    std::vector<Page> pages;
    std::string error;
    testing::internal::CaptureStderr();
    const bool ok = ReadPages(path, 3, &pages, &error);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(printed, "");
    std::remove(path.c_str());
}

} // namespace

TEST(TiffHostileFiles, LyingSizesAndCountsGiveAnError)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Sizes to see through: 100000 x 100000 grey pixels are 10^10 bytes, past 32 bits; a tile of
    // 2^30 a side is 2^60 bytes; a row of 0x7FFFFFFF one-bit pixels is 2^28 bytes. An 8 x 8 page
    // needs 64 bytes, or four strips when each has 2 rows. The last two files have a directory
    // offset of 2^24 in 10 bytes, and one of 8 in a file of just 8.
    const Case cases[] = {
        { "100000 x 100000 pixels in 64 bytes", HandMadeTiff(TiffGreyPage(100000, 100000, kNone, 64), 64) },
        { "100000 x 100000 LZW pixels in 64 bytes", HandMadeTiff(TiffGreyPage(100000, 100000, kLzw, 64), 64) },
        { "a strip longer than the file", HandMadeTiff(TiffGreyPage(8, 8, kNone, 1000), 30) },
        { "a strip past the end of the file", HandMadeTiff(TiffGreyPage(8, 8, kNone, 64, 1u << 30), 64) },
        { "a short uncompressed strip in a short file", HandMadeTiff(TiffGreyPage(8, 8, kNone, 20), 30) },
        { "garbage LZW data", HandMadeTiff(TiffGreyPage(8, 8, kLzw, 64), 64) },
        { "one strip where four are needed",
            HandMadeTiff(TiffWith(TiffGreyPage(8, 8, kNone, 16), TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 2), 16) },
        { "no width", HandMadeTiff(TiffWith(TiffGreyPage(0, 8, kNone, 64), TIFFTAG_IMAGEWIDTH, TIFF_LONG, 0), 64) },
        { "3 bits per sample",
            HandMadeTiff(TiffWith(TiffGreyPage(8, 8, kNone, 64), TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 3), 64) },
        { "7 samples of grey",
            HandMadeTiff(TiffWith(TiffGreyPage(8, 8, kNone, 64), TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 7), 64) },
        { "CIE L*a*b*",
            HandMadeTiff(
                TiffWith(TiffGreyPage(8, 8, kNone, 64), TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_CIELAB), 64) },
        { "a huge tile in a tiny file",
            HandMadeTiff(TiffWith(TiffWith(TiffGreyPage(8, 8, kNone, 64), TIFFTAG_TILEWIDTH, TIFF_LONG, 1u << 30),
                             TIFFTAG_TILELENGTH, TIFF_LONG, 1u << 30),
                64) },
        { "a row of two billion fax pixels",
            HandMadeTiff(
                TiffWith(TiffGreyPage(0x7FFFFFFF, 1, COMPRESSION_CCITTFAX4, 5000), TIFFTAG_BITSPERSAMPLE, TIFF_SHORT,
                         1),
                5000) },
        { "a directory past the end", { 'I', 'I', 42, 0, 0, 0, 0, 1, 0, 0 } },
        { "a header alone", { 'I', 'I', 42, 0, 8, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(c.bytes, TempPath("hostile"));
    }
}

// Older writers typed the IPTC records as 32-bit integers; in a big-endian
// file libtiff hands them over in this machine's order.
TEST(TiffMetadata, IptcTypedAsIntegersKeepsItsBytesInEitherByteOrder)
{
    // Both files carry the same records, byte for byte. Just the numbers of the TIFF around them
    // change order.
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        std::vector<uint8_t> b;
        auto put16 = [&](uint32_t v) {
            b.insert(b.end(), bigEndian ? std::initializer_list<uint8_t>{uint8_t(v >> 8), uint8_t(v)}
                                        : std::initializer_list<uint8_t>{uint8_t(v), uint8_t(v >> 8)});
        };
        // The halves go out in the file's order, and `put16` orders the bytes within each:
        // 0x01020304 becomes 01 02 03 04 for MM and 04 03 02 01 for II.
        auto put32 = [&](uint32_t v) {
            put16(bigEndian ? v >> 16 : v & 0xFFFF);
            put16(bigEndian ? v & 0xFFFF : v >> 16);
        };
        // Header 8, entry count 2, ten entries of 12 and a next-directory offset of 4 put the
        // records at 134 and the strip at 154. `kEntries` must equal the number of rows in
        // `entries`, or every offset after the directory is wrong.
        const uint32_t kEntries = 10, kIptcAt = 8 + 2 + 12 * kEntries + 4, kStripAt = kIptcAt + sizeof kIptc;
        b.insert(b.end(),
            bigEndian ? std::initializer_list<uint8_t> { 'M', 'M', 0, 42 }
                      : std::initializer_list<uint8_t> { 'I', 'I', 42, 0 });
        put32(8);
        put16(kEntries);
        // In rising order of tag, as TIFF requires. The last row is the point of the test: the
        // records' 20 bytes given as five 32-bit integers.
        const uint32_t entries[][4] = {
            {TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, 8},       {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, 8},
            {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 8},   {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, 1},
            {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, 1},     {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, kStripAt},
            {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 1}, {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, 8},
            {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, 64}, {TIFFTAG_RICHTIFFIPTC, TIFF_LONG, sizeof kIptc / 4, kIptcAt},
        };
        for (const auto& e : entries) {
            put16(e[0]);
            put16(e[1]);
            put32(e[2]);
            // A 16-bit value lies in the first two bytes of its 4-byte field. Written with
            // `put32`, an 8 in an MM file would be 00 00 00 08 and be read as 0.
            if (e[1] == TIFF_SHORT) {
                put16(e[3]);
                put16(0);
            } else {
                put32(e[3]);
            }
        }
        put32(0);
        // On a little-endian machine libtiff turns the first four bytes of the MM file, 1C 02 00
        // 00, into 00 00 02 1C. The reader has to turn each group of four back, and leave the II
        // file's alone.
        b.insert(b.end(), kIptc, kIptc + sizeof kIptc);  // the records' bytes as they are
        b.resize(b.size() + 64, 0x55);
        const std::string path = TempPath("iptc");
        WriteBytes(path, b);
        std::vector<Page> pages;
        std::string error;
        ASSERT_TRUE(ReadPages(path, 8, &pages, &error)) << error;
        EXPECT_EQ(pages[0].header.metadata->iptc, std::vector<uint8_t>(kIptc, kIptc + sizeof kIptc));
        std::remove(path.c_str());
    }
}

// An EXIF directory holding fields of an image directory (as a damaged
// or hostile file may): the page reads and writes, whatever is kept of them.
TEST(TiffHostileFiles, AnExifDirectoryOfImageTagsReadsAndWrites)
{
    // The EXIF directory follows the page's directory, whose ten entries include the link to it.
    // It takes 2 + 48 + 4 = 54 bytes, and the page's 64 samples come right after, which is why the
    // strip offset is `exifAt + exifBytes`.
    const uint32_t exifAt = TiffTailOffset(10), exifBytes = 2 + 4 * 12 + 4;
    std::vector<uint8_t> bytes =
        HandMadeTiff(TiffWith(TiffGreyPage(8, 8, kNone, 64, exifAt + exifBytes), TIFFTAG_EXIFIFD, TIFF_LONG, exifAt),
                     0);
    // Must stay 54 bytes long to match `exifBytes`. The tags are valid numbers in the wrong place:
    // a width and a compression here must not change those of the page.
    const uint8_t exif[] = {4, 0,
                            0x00, 0x01, 3, 0, 1, 0, 0, 0, 5, 0, 0, 0,      // ImageWidth 5
                            0x03, 0x01, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0,      // Compression 7
                            0x9A, 0x82, 5, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, // a rational past the end
                            0x06, 0x21, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // an unknown tag of no values
                            0, 0, 0, 0};
    bytes.insert(bytes.end(), exif, exif + sizeof exif);
    bytes.resize(bytes.size() + 64, 0x42);
    const std::string in = TempPath("in"), out = TempPath("out");
    WriteBytes(in, bytes);
    std::vector<Page> read;
    std::string error;
    // Covers the read and both writes. Odd EXIF entries are tolerated, but libtiff's complaints
    // about them must not reach the user.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(ReadPages(in, 3, &read, &error)) << error;
    EXPECT_TRUE(WritePages(out, read, 3, &error)) << error;
    // Writes the page again as if it came from a JPEG, so that its metadata takes the writer's
    // path for other formats too. The final read sees this second file.
    read[0].header.metadata.edit().from = ImageFileKind::Jpeg;
    EXPECT_TRUE(WritePages(out, read, 3, &error)) << error;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::vector<Page> again;
    EXPECT_TRUE(ReadPages(out, 3, &again, &error)) << error;
    std::remove(in.c_str());
    std::remove(out.c_str());
}

// libjpeg only warns of damaged data, and fills in what is missing: a JPEG
// strip cut short inside the file is still an error.
TEST(TiffHostileFiles, DamagedJpegDataGivesAnError)
{
    for (const Form& f : Forms({"rgb_jpeg_ycbcr", "rgb_jpeg_ycbcr_tiles", "grey_jpeg"})) {
        SCOPED_TRACE(f.name);
        const std::string path = TempPath("jpeg");
        WriteFixture(path, {f});
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(tiff);
        // "Strile" is libtiff's word for strip or tile, so the same calls find the first block of
        // data in the strip and the tile forms alike.
        const uint64_t offset = TIFFGetStrileOffset(tiff, 0), bytes = TIFFGetStrileByteCount(tiff, 0);
        TIFFClose(tiff);
        std::vector<uint8_t> file = FileBytes(path);
        // Checked before the bytes are changed, since the offsets come from the file and are about
        // to be used as indexes.
        ASSERT_LE(offset + bytes, file.size());
        // An end of image marker half way through the first strip's data.
        file[offset + bytes / 2] = 0xFF;
        file[offset + bytes / 2 + 1] = 0xD9;
        ExpectRefused(file, path);
    }
}

// The directory names itself, at offset 8, as the next one. The page must come once, and
// `nextPage` must then return false with no message, as `ReadPages` succeeds only in that case.
TEST(TiffHostileFiles, ADirectoryLoopEndsThePages)
{
    const std::string path = TempPath("loop");
    WriteBytes(path, HandMadeTiff(TiffGreyPage(8, 8, kNone, 64), 64, 8));
    std::vector<Page> pages;
    std::string error;
    EXPECT_TRUE(ReadPages(path, 3, &pages, &error)) << error;
    EXPECT_EQ(pages.size(), 1u);
    std::remove(path.c_str());
}

// ---- The EXIF block of another format

namespace {

const uint16_t kPrivateTag = 0xEA1C;

// An EXIF block as a camera's JPEG carries it, in either byte order: a
// first directory with the orientation and the EXIF directory's offset,
// then the EXIF directory (exposure 1/250, ISO 400, the time taken, and a
// private tag).
std::vector<uint8_t> CameraExifBlock(bool bigEndian)
{
    // The offsets are fixed by the sizes: header 8, first directory 2 + 24 + 4 up to 38, EXIF
    // directory 2 + 48 + 4 up to 92, the exposure's 8 bytes up to 100, then the time. Another
    // entry in either directory moves everything after it, and the numbers below must follow.
    std::vector<uint8_t> b;
    auto put16 = [&](uint32_t v) {
        if (bigEndian)
            b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    auto put32 = [&](uint32_t v) {
        put16(bigEndian ? v >> 16 : v & 0xFFFF);
        put16(bigEndian ? v & 0xFFFF : v >> 16);
    };
    // `shortValue` puts a 16-bit value in the first half of the field, where readers look for it
    // in either byte order. Longer values are given as an offset from the start of the block.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value, bool shortValue) {
        put16(tag);
        put16(type);
        put32(count);
        if (shortValue) {
            put16(value);
            put16(0);
        } else {
            put32(value);
        }
    };
    const char taken[] = "2024:05:06 07:08:09";
    b.insert(b.end(),
        bigEndian ? std::initializer_list<uint8_t> { 'M', 'M', 0, 42 }
                  : std::initializer_list<uint8_t> { 'I', 'I', 42, 0 });
    put32(8);
    put16(2);                                         // first directory at 8
    entry(TIFFTAG_ORIENTATION, TIFF_SHORT, 1, ORIENTATION_RIGHTTOP, true);
    entry(TIFFTAG_EXIFIFD, TIFF_LONG, 1, 38, false);
    put32(0);
    put16(4);                                         // EXIF directory at 38
    entry(EXIFTAG_EXPOSURETIME, TIFF_RATIONAL, 1, 38 + 2 + 48 + 4, false);
    entry(EXIFTAG_ISOSPEEDRATINGS, TIFF_SHORT, 1, 400, true);
    entry(EXIFTAG_DATETIMEORIGINAL, TIFF_ASCII, sizeof taken, 38 + 2 + 48 + 4 + 8, false);
    put16(kPrivateTag);                               // a maker's own, which libtiff does not know
    put16(TIFF_UNDEFINED);
    put32(4);
    // Four bytes of undefined type fit in the entry itself and have no byte order, so they go in
    // as they are and not through `put32`.
    b.insert(b.end(), {'a', 'b', 'c', 'd'});
    put32(0);
    put32(1);                                         // the exposure's rational
    put32(250);
    b.insert(b.end(), taken, taken + sizeof taken);
    return b;
}

} // namespace

TEST(TiffMetadata, AnotherFormatsExifBlockBecomesTheExifDirectoryAndOrientation)
{
    // The output is written in the writer's own byte order whatever the block's is, so the same
    // values must come out for both kinds of block.
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        Page page;
        page.header.width = 5;
        page.header.height = 4;
        page.header.colorModel = kModelGrey;
        page.header.form.kind = ImageFileKind::Tiff;
        page.rows.samples.assign(5 * 4, 128);
        page.header.metadata.edit().from = ImageFileKind::Jpeg;
        page.header.metadata.edit().exif = CameraExifBlock(bigEndian);
        const std::string out = TempPath("out");
        std::string error;
        ASSERT_TRUE(WritePages(out, {page}, 3, &error)) << error;
        TIFF* tiff = TIFFOpen(out.c_str(), "r");
        ASSERT_TRUE(tiff);
        // libtiff's own warning that it does not know the private tag.
        const TIFFErrorHandler warnings = TIFFSetWarningHandler(nullptr);
        uint16_t orientation = 0;
        EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation));
        EXPECT_EQ(orientation, ORIENTATION_RIGHTTOP);
        uint64_t exif = 0;
        // Fetched while the page is current, like the orientation above; the next call replaces
        // the page's fields with those of the EXIF directory.
        ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif));
        ASSERT_TRUE(TIFFReadEXIFDirectory(tiff, exif));
        float exposure = 0;
        uint16_t isoCount = 0;
        uint16_t* iso = nullptr;
        const char* taken = nullptr;
        EXPECT_TRUE(TIFFGetField(tiff, EXIFTAG_EXPOSURETIME, &exposure));
        EXPECT_FLOAT_EQ(exposure, 1.0f / 250);
        ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_ISOSPEEDRATINGS, &isoCount, &iso));
        EXPECT_EQ(iso[0], 400);
        ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_DATETIMEORIGINAL, &taken));
        EXPECT_STREQ(taken, "2024:05:06 07:08:09");
        uint32_t count = 0;
        const uint8_t* data = nullptr;
        // For a tag it has no definition of, libtiff gives a 32-bit count and a pointer. The four
        // bytes must come through unswapped from the MM block too.
        ASSERT_TRUE(TIFFGetField(tiff, kPrivateTag, &count, &data));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), count), "abcd");
        // The handler belongs to the whole process, so the saved one is put back for the tests
        // that run after this one.
        TIFFSetWarningHandler(warnings);
        TIFFClose(tiff);
        std::remove(out.c_str());
    }
}

// A TIFF's EXIF directory and orientation go to other formats as their
// EXIF block: written from it, a TIFF has them again.
TEST(TiffMetadata, TheExifDirectoryTravelsAsAnExifBlock)
{
    const Form f = Forms({"rgb_none"})[0];
    const std::string in = TempPath("in"), out = TempPath("out");
    WriteMetadataFixture(in, f);
    std::vector<Page> read;
    std::string error;
    ASSERT_TRUE(ReadPages(in, 4, &read, &error)) << error;
    ImageMetadata& m = read[0].header.metadata.edit();
    ASSERT_GE(m.exif.size(), 8u);
    // The literal has a zero inside, so its length is given; otherwise the string would end after
    // three characters. 42, the TIFF number, is the asterisk.
    EXPECT_EQ(std::string(m.exif.begin(), m.exif.begin() + 4), std::string("II*\0", 4));
    m.from = ImageFileKind::Jpeg;  // as another format's reader gives it
    // With the TIFF's own fields gone, the orientation, the EXIF and the GPS values found in the
    // output can have come from the block alone.
    m.tiffExifFields.clear();
    m.tiffFields.clear();
    ASSERT_TRUE(WritePages(out, read, 4, &error)) << error;
    TIFF* tiff = TIFFOpen(out.c_str(), "r");
    ASSERT_TRUE(tiff);
    uint16_t orientation = 0;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation));
    EXPECT_EQ(orientation, ORIENTATION_RIGHTTOP);
    // Last again, because it leaves the EXIF directory current. It checks the GPS directory as
    // well, so the block has to carry both.
    ExpectTheExifDirectory(tiff);
    TIFFClose(tiff);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

// A turned page without EXIF still tells other formats how it is turned;
// a page the right way up gives them no block at all.
TEST(TiffMetadata, TheOrientationAloneTravelsAsAnExifBlock)
{
    const Form f = Forms({"grey8_none"})[0];
    for (uint16_t orientation : {ORIENTATION_LEFTBOT, ORIENTATION_TOPLEFT}) {
        SCOPED_TRACE(orientation);
        const std::string in = TempPath("in");
        TIFF* tiff = TIFFOpen(in.c_str(), "w");
        ASSERT_TRUE(tiff);
        SetTiffFormTags(tiff, f);
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
        ASSERT_TRUE(WriteTiffFormData(tiff, f));
        TIFFClose(tiff);
        std::vector<Page> read;
        std::string error;
        ASSERT_TRUE(ReadPages(in, 4, &read, &error)) << error;
        const std::vector<uint8_t>& block = read[0].header.metadata->exif;
        // Top-left is what a reader assumes when nothing is said, so a block would tell other
        // formats nothing.
        if (orientation == ORIENTATION_TOPLEFT) {
            EXPECT_TRUE(block.empty());
        } else {
            // "II", 42, the first directory's offset; it holds one entry.
            ASSERT_GE(block.size(), 8u + 2 + 12 + 4);
            uint32_t first = 0;
            std::memcpy(&first, &block[4], 4);
            // The offset comes from the block under test, so it is checked before use: the
            // directory needs 2 bytes of count, one entry of 12 and 4 for the next offset.
            ASSERT_LE(size_t(first) + 2 + 12 + 4, block.size());
            EXPECT_EQ(block[first], 1);
            EXPECT_EQ(block[first + 2] | block[first + 3] << 8, TIFFTAG_ORIENTATION);
            // Within an entry come the tag (2 bytes), the type (2) and the count (4), so the value
            // starts 8 bytes in. With the directory's own count before it, that is `first + 10`.
            EXPECT_EQ(block[first + 10] | block[first + 11] << 8, orientation);
        }
        std::remove(in.c_str());
    }
}

// A damaged block loses the EXIF fields, not the page.
TEST(TiffMetadata, ADamagedExifBlockIsLeftOut)
{
    // Cuts a good block at telling places: 30 bytes end inside the first directory, which runs
    // from 8 to 38, and 50 inside the EXIF directory, which runs from 38 to 92. The others are an
    // empty block, one shorter than a header, and a first offset of 0x7FFFFFFF.
    std::vector<uint8_t> block = CameraExifBlock(false);
    const std::vector<std::vector<uint8_t>> damaged = {
        {}, {'I', 'I'}, std::vector<uint8_t>(block.begin(), block.begin() + 30),
        std::vector<uint8_t>(block.begin(), block.begin() + 50), {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F}};
    for (const std::vector<uint8_t>& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        Page page;
        page.header.width = 2;
        page.header.height = 2;
        page.header.colorModel = kModelGrey;
        page.rows.samples.assign(4, 9);
        page.header.metadata.edit().from = ImageFileKind::Png;
        page.header.metadata.edit().exif = bytes;
        const std::string out = TempPath("out");
        std::string error;
        testing::internal::CaptureStderr();
        // The page must be written and nothing printed. The read that follows shows the output is
        // a whole TIFF and not one spoiled by the attempt to copy the block.
        EXPECT_TRUE(WritePages(out, {page}, 1, &error)) << error;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        std::vector<Page> again;
        EXPECT_TRUE(ReadPages(out, 2, &again, &error)) << error;
        std::remove(out.c_str());
    }
}

// libtiff's own test images, as other programs wrote them: each is read
// whole and written again as a TIFF, or refused with a reason in words.
// The sub-image chain and old-style JPEG are refused; EXIF and GPS
// directories, tiles, palettes, fax pages and loops of directories read.
TEST(TiffRealFiles, LibtiffsOwnTestImagesAreWrittenAgainOrRefusedWithAReason)
{
    const std::string folder = std::string(FX_CODEC_SOURCES) + "/tiff/test/images/";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        GTEST_SKIP() << "no " << folder << ": cmake/setup.sh fetches it";
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Matches ".tiff" as well. Folder entries of other kinds, "." and ".." among them, are
        // left out.
        if (name.find(".tif") != std::string::npos)
            names.push_back(name);
    }
    closedir(dir);
    // `readdir` gives no fixed order, and sorting makes runs and their traces comparable.
    std::sort(names.begin(), names.end());
    // Guards against a folder that exists but is nearly empty, with which the loop would pass
    // after testing next to nothing.
    ASSERT_GE(names.size(), 20u);
    int written = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::FILE* in = std::fopen((folder + name).c_str(), "rb");
        ASSERT_TRUE(in);
        std::string error;
        std::unique_ptr<ImageReader> reader = OpenImageReader(in, ReadOptions(), &error);
        // Being refused is allowed here, but not silently. More than ten characters stands in for
        // a reason in words.
        if (!reader) {
            EXPECT_GT(error.size(), 10u) << error;
            std::fclose(in);
            continue;
        }
        std::FILE* out = std::tmpfile();
        ASSERT_TRUE(out);
        std::unique_ptr<ImageWriter> writer = OpenImageWriter(out, ImageFileKind::Tiff, &error);
        ASSERT_TRUE(writer) << error;
        bool ok = true;
        // One page in memory at a time: read whole, planned, written, then on to the next. The
        // planned header goes to the writer while the reader's own header still gives the sizes of
        // the rows.
        do {
            const ImageHeader& h = reader->header();
            const OutputPlan plan = PlanOutput(h, ImageFileKind::Tiff, OutputOptions());
            ASSERT_FALSE(plan.refused) << plan.note;
            // The alpha plane is allocated for each page and handed to the reader even when there
            // is no alpha; the writer gets null in that case.
            std::vector<uint8_t> samples(SampleRowBytes(h) * h.height), alpha(size_t(h.width) * h.height);
            ok = ok && reader->readRows(h.height, samples.data(), alpha.data(), &error);
            ok = ok && writer->beginPage(plan.header, &error) &&
                 writer->writeRows(h.height, samples.data(), h.alpha ? alpha.data() : nullptr, &error);
        } while (ok && reader->nextPage(&error));
        // The loop ends alike after the last page and on a failure to find the next, so the
        // message must be empty before the output counts as finished.
        ok = ok && error.empty() && writer->finish(&error);
        EXPECT_TRUE(ok) << error;
        written += ok;
        std::fclose(out);
        std::fclose(in);
    }
    // Refusing everything would satisfy the loop, so a minimum of files has to make it through.
    EXPECT_GE(written, 15);
}

// ---- A palette page without its colours, and codecs that warn of damage

namespace {

// Each byte is widened before it is shifted: a byte of 0x80 or more shifted by 24 as a plain int
// would run into the sign bit. The caller must make sure that four bytes follow `at`.
uint32_t Little32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Where the first directory's entry for `tag` lies in a little-endian TIFF.
size_t EntryOf(const std::vector<uint8_t>& file, uint16_t tag)
{
    // The header has the directory's offset at byte 4. The directory starts with a 2-byte count,
    // followed by entries of 12 bytes that begin with their tag.
    const size_t directory = Little32(file, 4);
    const size_t entries = file[directory] | file[directory + 1] << 8;
    for (size_t i = 0; i < entries; ++i) {
        const size_t at = directory + 2 + 12 * i;
        if ((file[at] | file[at + 1] << 8) == tag)
            return at;
    }
    // `ASSERT_` can't be used in a function that returns a value, so the failure is recorded and 0
    // returned. The test goes on with the file's header in place of an entry.
    ADD_FAILURE() << "no tag " << tag;
    return 0;
}

} // namespace

TEST(TiffHostileFiles, APalettePageWhoseColourMapIsLostIsRefused)
{
    const std::string path = TempPath("palette8");
    WriteFixture(path, Forms({"palette8_lzw"}));
    const std::vector<uint8_t> whole = FileBytes(path);
    // The fixture is written in this machine's byte order, while `Little32` and `EntryOf` read
    // little-endian, so the test stops here for a file of the other kind.
    ASSERT_EQ(whole[0], 'I');
    const size_t entry = EntryOf(whole, TIFFTAG_COLORMAP);
    const uint32_t count = Little32(whole, entry + 4), offset = Little32(whole, entry + 8);
    ASSERT_EQ(count, 3u * 256);
    // The map is 768 values of 2 bytes. All 1536 must lie inside the file, or the last case would
    // not be cutting a complete map.
    ASSERT_LT(offset + 2 * count, whole.size() + 1);
    // Changes the entry's count, bytes 4 to 7, and nothing else: 765 becomes FD 02 00 00. The
    // map's data stay whole, so the wrong count is the one thing to refuse.
    auto withCount = [&](uint32_t n) {
        std::vector<uint8_t> file = whole;
        for (int i = 0; i < 4; ++i)
            file[entry + 4 + i] = uint8_t(n >> (8 * i));
        return file;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"one colour short", withCount(count - 3)},
        {"one colour too many", withCount(count + 3)},
        {"cut inside the colour map", std::vector<uint8_t>(whole.begin(), whole.begin() + offset + 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, c.bytes);
        std::vector<Page> pages;
        std::string error;
        EXPECT_FALSE(ReadPages(path, 4, &pages, &error));
        // The message has to name the colour map. A general read error would not tell the user why
        // a page with sound pixel data was refused.
        EXPECT_NE(error.find("colour map"), std::string::npos) << error;
    }
    std::remove(path.c_str());
}

TEST(TiffHostileFiles, PackBitsRunsPastTheirRowAreRefused)
{
    // One literal run of 128 bytes where the 8 x 8 page holds 64.
    std::vector<uint8_t> file = HandMadeTiff(TiffGreyPage(8, 8, kPackBits, 129), 129);
    // The strip starts after the page's nine directory entries. In PackBits a control byte n up to
    // 127 announces n + 1 literal bytes, so 127 takes the other 128 bytes of the strip, twice what
    // the page can hold.
    file[TiffTailOffset(9)] = 127;
    const std::string path = TempPath("packbits");
    WriteBytes(path, file);
    std::vector<Page> pages;
    std::string error;
    EXPECT_FALSE(ReadPages(path, 8, &pages, &error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    std::remove(path.c_str());
}

// libtiff stops inflating once it has a strip's bytes: damage it decodes
// without a word (literal bytes changed, a checksum that does not match)
// must still be found.
TEST(TiffHostileFiles, DamagedDeflateDataIsRefusedWhereverItLies)
{
    // Tries the first block of a tiled page and of one in separate planes, damaging each byte in
    // turn, so the compressed stream's header, its data and its closing checksum are all covered.
    for (const Form& f : Forms({"cmyka_deflate_tiles", "rgb_deflate_planes"})) {
        SCOPED_TRACE(f.name);
        const std::string path = TempPath("deflate");
        WriteFixture(path, {f});
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(tiff);
        const uint64_t offset = TIFFGetStrileOffset(tiff, 0), bytes = TIFFGetStrileByteCount(tiff, 0);
        TIFFClose(tiff);
        const std::vector<uint8_t> whole = FileBytes(path);
        int accepted = 0;
        for (uint64_t at = 0; at < bytes; ++at) {
            // Starts from the whole file each time, so exactly one byte is wrong. The exclusive-or
            // flips four bits and so can't leave the byte as it was.
            std::vector<uint8_t> file = whole;
            file[offset + at] ^= 0x55;
            WriteBytes(path, file);
            std::vector<Page> pages;
            std::string error;
            accepted += ReadPages(path, 4, &pages, &error);
        }
        // Counted over the loop and checked once, so a gap in the detection gives a single failure
        // with its extent and not hundreds of lines.
        EXPECT_EQ(accepted, 0) << "of " << bytes << " damaged bytes, read as if whole";
        std::remove(path.c_str());
    }
}
