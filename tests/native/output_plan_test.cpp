// The output plan's rules and the row conversions it asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/imageio/image_writer.h"
#include "host/imageio/output_plan.h"
#include "host/imageio/row_conversion.h"

namespace {

// Feeds made-up page headers to PlanOutput and checks the header, note, row conversions and
// colours to correct that come back, without decoding a real image. MakePage builds the input, and
// tests change one part of it before planning again. The table kPlanCases is walked twice, once
// against the plan alone and once through ConvertRows and the writers, so a new row is tested both
// ways unless it is a refused one. Colours follow a fixed order: PlanOutput lists them, the test
// stands in for the effect by altering them, and TakeCorrectedColours puts them into the plan
// before any rows are converted.
const ImageFileKind kJpeg = ImageFileKind::Jpeg;
const ImageFileKind kPng = ImageFileKind::Png;
const ImageFileKind kTiff = ImageFileKind::Tiff;
const ImageFileKind kBmp = ImageFileKind::Bmp;

// The kinds of page the readers give, each stored as `kind` at `bits`.
enum class Page { Grey, GreyAlpha, Rgb, RgbAlpha, Palette, PaletteTrns, GreyPalette, Cmyk, CmykAlpha };

// Builds a 5 by 3 page as a reader would describe it. The depth goes into the PNG, TIFF and BMP
// forms alike, so the form picked by the kind holds it whichever that is. A test that later
// changes form.kind leaves metadata.from as it was set here unless it changes that too.
ImageHeader MakePage(Page page, ImageFileKind kind, int bits = 8)
{
    ImageHeader h;
    h.width = 5;
    h.height = 3;
    h.form.kind = kind;
    h.form.png.bitDepth = bits;
    h.form.tiff.bitsPerSample = static_cast<uint16_t>(bits);
    h.form.bmp.bitsPerPixel = bits;
    // The metadata remembers its source format apart from the form, because a planned header takes
    // the output's kind while its metadata still says where it came from.
    h.metadata.edit().from = kind;
    switch (page) {
    case Page::Grey: h.colorModel = kModelGrey; break;
    case Page::GreyAlpha: h.colorModel = kModelGrey; h.alpha = true; break;
    case Page::Rgb: h.colorModel = kModelRgb; break;
    case Page::RgbAlpha: h.colorModel = kModelRgb; h.alpha = true; break;
    case Page::Palette:
        h.colorModel = kModelRgb;
        // Nine bytes are three entries of three bytes each, in blue, green, red order like the
        // samples. Three entries need at least a 2-bit index.
        h.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
        break;
    case Page::PaletteTrns:
        h.colorModel = kModelRgb;
        h.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
        // Two alpha values for three colours: entry 0 is opaque, entry 1 clear, and entry 2, which
        // has no value of its own, counts as opaque.
        h.paletteAlpha = {255, 0};
        break;
    case Page::GreyPalette:
        h.colorModel = kModelGrey;
        // A grey palette takes one byte an entry, so these two bytes are two entries, black and
        // white, and fit a 1-bit index.
        h.palette = {0, 255};
        break;
    case Page::Cmyk: h.colorModel = kModelCmyk; break;
    case Page::CmykAlpha: h.colorModel = kModelCmyk; h.alpha = true; break;
    }
    return h;
}

// The depth a planned header stores at, in its own format's terms.
int StoredDepth(const ImageHeader& h)
{
    switch (h.form.kind) {
    case ImageFileKind::Png: return h.form.png.bitDepth;
    case ImageFileKind::Tiff: return h.form.tiff.bitsPerSample;
    case ImageFileKind::Bmp: return h.form.bmp.bitsPerPixel;
    // The JPEG form is not asked for a depth, so table rows that write a JPEG expect 8.
    default: return 8;
    }
}

// Bits that are joined with | in the conv column, so kExpand | kDropAlpha is 5. A plan's
// keyToAlpha has no bit here, since no page from MakePage has a transparent colour; the test of
// the listed colours covers it.
enum Conv { kNone = 0, kExpand = 1, kGreyToBgr = 2, kDropAlpha = 4 };

// One row of the table: a page, where it comes from and goes to, and what the plan must say. For a
// refused row only `refused` and `note` are compared, so its other expected values have no effect.
struct PlanCase {
    Page page;
    ImageFileKind from;
    int bits;           // the input's stored depth
    ImageFileKind to;
    bool refused;
    uint32_t model;     // of the output's samples or palette
    bool alpha;         // an alpha plane written
    bool indexed;
    // BMP counts the bits of a whole pixel while PNG and TIFF count those of one sample, so the
    // same RGB page is 24 in a BMP row and 8 in a TIFF row, and RGB with alpha is 32 in BMP.
    int depth;          // StoredDepth of the output
    int conv;
    const char* note;   // a part of the note; "" when the note must be empty
};

// Index depths follow from the format and the number of entries. The three-entry palette stored at
// 1 bit in a BMP goes to a 2-bit PNG, as 1 bit can name only two entries, and a 2-bit PNG palette
// goes to a 4-bit BMP. For grey, 2 bits give only the levels 0, 85, 170 and 255, so a corrected
// grey of 100 has no level of its own and the page moves to 8 bits.
const PlanCase kPlanCases[] = {
    // Grey stays grey wherever the format holds it, 1-bit grey at its depth where stored so, 2- and
    // 4-bit grey at 8 bits, as its levels cannot hold the corrected greys.
    {Page::Grey, kPng, 8, kJpeg, false, kModelGrey, false, false, 8, kNone, "as grey JPEG at quality 90"},
    {Page::Grey, kPng, 1, kTiff, false, kModelGrey, false, false, 1, kNone, "as LZW 1-bit grey TIFF"},
    {Page::Grey, kPng, 2, kTiff, false, kModelGrey, false, false, 8, kNone,
     "as LZW 8-bit grey TIFF: 2-bit levels cannot hold every corrected grey"},
    {Page::Grey, kTiff, 4, kPng, false, kModelGrey, false, false, 8, kNone,
     "as 8-bit grey PNG: 4-bit levels cannot hold every corrected grey"},
    {Page::Grey, kPng, 1, kBmp, false, kModelGrey, false, false, 8, kNone, "as 8-bit grey BMP"},
    {Page::Grey, kJpeg, 8, kBmp, false, kModelGrey, false, false, 8, kNone, "as 8-bit grey BMP"},
    // Grey with alpha: kept where held, blue-green-red with alpha in BMP, opaque in JPEG.
    {Page::GreyAlpha, kPng, 8, kTiff, false, kModelGrey, true, false, 8, kNone, "as LZW 8-bit grey TIFF with alpha"},
    {Page::GreyAlpha, kTiff, 8, kPng, false, kModelGrey, true, false, 8, kNone, "as 8-bit grey PNG with alpha"},
    {Page::GreyAlpha, kPng, 8, kBmp, false, kModelRgb, true, false, 32, kGreyToBgr,
     "as 32-bit RGB BMP with alpha: BMP holds no grey with alpha"},
    {Page::GreyAlpha, kPng, 8, kJpeg, false, kModelGrey, false, false, 8, kDropAlpha,
     "transparency dropped: JPEG holds none"},
    // RGB, with and without alpha.
    {Page::Rgb, kJpeg, 8, kBmp, false, kModelRgb, false, false, 24, kNone, "as 24-bit RGB BMP"},
    {Page::Rgb, kBmp, 24, kJpeg, false, kModelRgb, false, false, 8, kNone, "as RGB JPEG at quality 90, 4:4:4"},
    {Page::RgbAlpha, kPng, 8, kBmp, false, kModelRgb, true, false, 32, kNone, "as 32-bit RGB BMP with alpha"},
    {Page::RgbAlpha, kBmp, 32, kTiff, false, kModelRgb, true, false, 8, kNone, "as LZW 8-bit RGB TIFF with alpha"},
    {Page::RgbAlpha, kTiff, 8, kJpeg, false, kModelRgb, false, false, 8, kDropAlpha, "transparency dropped"},
    // A palette stays a palette at its index depth; its transparency only where the format holds it.
    {Page::Palette, kPng, 4, kBmp, false, kModelRgb, false, true, 4, kNone, "as 4-bit palette BMP"},
    {Page::Palette, kPng, 2, kBmp, false, kModelRgb, false, true, 4, kNone, "as 4-bit palette BMP"},
    {Page::Palette, kBmp, 8, kTiff, false, kModelRgb, false, true, 8, kNone, "as LZW 8-bit palette TIFF"},
    {Page::Palette, kBmp, 1, kPng, false, kModelRgb, false, true, 2, kNone, "as 2-bit palette PNG"},
    {Page::Palette, kTiff, 8, kJpeg, false, kModelRgb, false, false, 8, kExpand, "JPEG holds no palette"},
    {Page::PaletteTrns, kPng, 8, kTiff, false, kModelRgb, true, false, 8, kExpand,
     "TIFF palettes hold no transparency"},
    {Page::PaletteTrns, kPng, 8, kBmp, false, kModelRgb, true, false, 32, kExpand,
     "as 32-bit RGB BMP with alpha: BMP palettes hold no transparency"},
    {Page::PaletteTrns, kPng, 8, kJpeg, false, kModelRgb, false, false, 8, kExpand | kDropAlpha,
     "JPEG holds no palette; transparency dropped"},
    // A BMP's palette of greys becomes grey samples elsewhere.
    {Page::GreyPalette, kBmp, 1, kPng, false, kModelGrey, false, false, 8, kExpand, "as 8-bit grey PNG"},
    {Page::GreyPalette, kBmp, 4, kTiff, false, kModelGrey, false, false, 8, kExpand, "as LZW 8-bit grey TIFF"},
    {Page::GreyPalette, kBmp, 8, kJpeg, false, kModelGrey, false, false, 8, kExpand, "as grey JPEG"},
    // CMYK only into JPEG and TIFF.
    {Page::Cmyk, kTiff, 8, kJpeg, false, kModelCmyk, false, false, 8, kNone, "as CMYK JPEG at quality 90"},
    {Page::Cmyk, kJpeg, 8, kTiff, false, kModelCmyk, false, false, 8, kNone, "as LZW 8-bit CMYK TIFF"},
    {Page::CmykAlpha, kTiff, 8, kJpeg, false, kModelCmyk, false, false, 8, kDropAlpha, "transparency dropped"},
    {Page::Cmyk, kTiff, 8, kPng, true, kModelCmyk, false, false, 8, kNone, "CMYK cannot be written as PNG: PNG holds no CMYK"},
    {Page::Cmyk, kJpeg, 8, kBmp, true, kModelCmyk, false, false, 8, kNone, "BMP holds no CMYK"},
    // The same format: the input's form, said only when a writer must change it.
    {Page::Palette, kBmp, 4, kBmp, false, kModelRgb, false, true, 4, kNone, ""},
    {Page::GreyPalette, kBmp, 1, kBmp, false, kModelGrey, false, true, 1, kNone, ""},
    {Page::Rgb, kBmp, 16, kBmp, false, kModelRgb, false, false, 24, kNone,
     "as 24-bit RGB BMP: the corrected samples need 8 bits each"},
    {Page::Rgb, kBmp, 32, kBmp, false, kModelRgb, false, false, 32, kNone, ""},
    {Page::Grey, kPng, 1, kPng, false, kModelGrey, false, false, 1, kNone, ""},
    {Page::Grey, kPng, 2, kPng, false, kModelGrey, false, false, 8, kNone,
     "as 8-bit grey PNG: 2-bit levels cannot hold every corrected grey"},
    {Page::Grey, kTiff, 4, kTiff, false, kModelGrey, false, false, 8, kNone,
     "as uncompressed 8-bit grey TIFF: 4-bit levels cannot hold every corrected grey"},
    {Page::PaletteTrns, kPng, 8, kPng, false, kModelRgb, true, true, 8, kNone, ""},
    {Page::CmykAlpha, kTiff, 8, kTiff, false, kModelCmyk, true, false, 8, kNone, ""},
};

// Names a row in failure messages. The page is printed as its number in the Page enum, counted
// from 0, so putting a new kind in the middle of the enum shifts the numbers after it.
std::string Describe(const PlanCase& c)
{
    return std::string("page ") + std::to_string(static_cast<int>(c.page)) + " stored by " + ImageFileKindName(c.from) +
           " at " + std::to_string(c.bits) + " bits, written as " + ImageFileKindName(c.to);
}

// Plans each row with default options and compares the result field by field. The refusal is
// checked with ASSERT, which ends the whole test at the first wrong row, while the EXPECT checks
// report and go on to the next row.
TEST(OutputPlan, GivesEachPageTheNearestFormOfTheOutputFormat)
{
    for (const PlanCase& c : kPlanCases) {
        SCOPED_TRACE(Describe(c));
        const OutputPlan plan = PlanOutput(MakePage(c.page, c.from, c.bits), c.to, OutputOptions());
        ASSERT_EQ(plan.refused, c.refused) << plan.note;
        // An empty expected note has to be compared whole: searching for "" succeeds in any
        // string, so the find below would accept every note.
        if (c.note[0] == '\0')
            EXPECT_EQ(plan.note, "");
        else
            EXPECT_NE(plan.note.find(c.note), std::string::npos) << plan.note;
        // A refused plan has no output to describe, so its header and conversions are not looked
        // at.
        if (c.refused)
            continue;
        const ImageHeader& out = plan.header;
        EXPECT_EQ(out.form.kind, c.to);
        EXPECT_EQ(out.colorModel, c.model);
        // Transparency can be written in two places, a plane beside the samples or values beside
        // the palette. The PNG palette page kept as a PNG has the second kind and counts as
        // writing alpha too.
        const bool writesAlpha = out.alpha || !out.paletteAlpha.empty();
        EXPECT_EQ(writesAlpha, c.alpha);
        EXPECT_EQ(!out.palette.empty(), c.indexed);
        EXPECT_EQ(StoredDepth(out), c.depth);
        // Each flag is compared both ways, so a conversion the row does not list fails just as a
        // missing one does.
        EXPECT_EQ(plan.conversion.expandPalette, (c.conv & kExpand) != 0);
        EXPECT_EQ(plan.conversion.greyToBgr, (c.conv & kGreyToBgr) != 0);
        EXPECT_EQ(plan.conversion.dropAlpha, (c.conv & kDropAlpha) != 0);
        EXPECT_EQ(out.width, 5);
        EXPECT_EQ(out.height, 3);
    }
}

// From JPEG to JPEG, first with default options and then with a quality asked for. The same input
// is changed between the plans, so the order of the steps matters.
TEST(OutputPlan, KeepsAJpegsFormAndSegmentsAndTakesOnlyTheQualityAsked)
{
    ImageHeader input = MakePage(Page::Rgb, kJpeg);
    // Differs from the default quality of 90, so a plan that fell back to the default would show.
    input.form.jpeg.quality = 92;
    input.form.jpeg.progressive = true;
    input.metadata.edit().jpegSegments.push_back({0xE1, {'E', 'x', 'i', 'f', 0, 0, 'I', 'I'}});
    input.metadata.edit().icc = {1, 2, 3};

    const OutputPlan kept = PlanOutput(input, kJpeg, OutputOptions());
    EXPECT_EQ(kept.note, "");
    EXPECT_EQ(kept.header.form.jpeg.quality, 92);
    EXPECT_EQ(kept.header.form.jpeg.lumaHorizontal, 1);
    EXPECT_TRUE(kept.header.form.jpeg.progressive);
    ASSERT_EQ(kept.header.metadata->jpegSegments.size(), 1u);
    EXPECT_EQ(kept.header.metadata->jpegSegments[0].data, input.metadata->jpegSegments[0].data);
    // With no conversion flag set, the rows can go to the writer as they were read.
    EXPECT_FALSE(kept.conversion.any());

    OutputOptions options;
    options.quality = 70;
    // The input's own quantisation tables are kept while no quality is asked for. Asking for 70
    // replaces them, as tables brought along from the input would not give that quality, and the
    // progressive form stays.
    input.form.jpeg.ownTables = true;
    EXPECT_TRUE(PlanOutput(input, kJpeg, OutputOptions()).header.form.jpeg.ownTables);
    const OutputPlan asked = PlanOutput(input, kJpeg, options);
    EXPECT_EQ(asked.header.form.jpeg.quality, 70);
    EXPECT_FALSE(asked.header.form.jpeg.ownTables) << "the standard tables at the quality asked";
    EXPECT_TRUE(asked.header.form.jpeg.progressive);

    // Now the page is a JPEG-compressed TIFF, and the quality asked for has to reach the TIFF
    // form's own field, 70 in place of 60.
    input.form.kind = kTiff;
    input.form.tiff.compression = 7;
    input.form.tiff.jpegQuality = 60;
    EXPECT_EQ(PlanOutput(input, kTiff, options).header.form.tiff.jpegQuality, 70);
}

// When the format changes, the output starts from that format's own settings rather than from the
// nearest match to the input's.
TEST(OutputPlan, GivesOtherFormatsLosslessOrFullChromaFormsOfTheirOwn)
{
    ImageHeader input = MakePage(Page::Rgb, kPng);
    // Interlacing is the PNG's way of storing in passes. It must not turn into a progressive JPEG
    // or a tiled TIFF.
    input.form.png.interlaced = true;

    const JpegForm jpeg = PlanOutput(input, kJpeg, OutputOptions()).header.form.jpeg;
    EXPECT_EQ(jpeg.quality, kDefaultJpegQuality);
    // A luma factor of 1 each way leaves colour at full resolution, the 4:4:4 of the note.
    EXPECT_EQ(jpeg.lumaHorizontal, 1);
    EXPECT_EQ(jpeg.lumaVertical, 1);
    EXPECT_FALSE(jpeg.progressive);
    OutputOptions options;
    options.quality = 55;
    EXPECT_EQ(PlanOutput(input, kJpeg, options).header.form.jpeg.quality, 55);

    const TiffForm rgbTiff = PlanOutput(input, kTiff, OutputOptions()).header.form.tiff;
    // Compression 5 is LZW, predictor 2 stores differences between neighbouring samples, and
    // photometric 2 is RGB.
    EXPECT_EQ(rgbTiff.compression, 5);
    EXPECT_EQ(rgbTiff.predictor, 2);
    EXPECT_EQ(rgbTiff.photometric, 2);
    EXPECT_FALSE(rgbTiff.tiled);
    const TiffForm paletteTiff = PlanOutput(MakePage(Page::Palette, kBmp), kTiff, OutputOptions()).header.form.tiff;
    // Predictor 1 means no differencing: neighbouring palette indices are not close in value the
    // way neighbouring samples are. Photometric 3 marks a palette image.
    EXPECT_EQ(paletteTiff.predictor, 1);
    EXPECT_EQ(paletteTiff.photometric, 3);

    // The PNG form still says interlaced, but the page now counts as a JPEG, so the plan must not
    // take up what is left in a form that is not the input's kind.
    input.form.kind = kJpeg;
    const PngForm png = PlanOutput(input, kPng, OutputOptions()).header.form.png;
    EXPECT_FALSE(png.interlaced);
    EXPECT_EQ(png.bitDepth, 8);
}

// A TIFF's own tags have no place in another format; its orientation
// travels in the EXIF block.
TEST(OutputPlan, NamesTheTiffTagsAnotherFormatCannotHold)
{
    ImageHeader input = MakePage(Page::Grey, kTiff);
    input.metadata.edit().from = kTiff;
    // Three tags go in but only 297 and 33550 may be named as lost, since 274 is the orientation.
    for (uint32_t tag : {274u, 297u, 33550u}) {
        input.metadata.edit().tiffFields.push_back(TiffField());
        input.metadata.edit().tiffFields.back().tag = tag;
    }
    // A TIFF output keeps all three tags, so there is nothing to say.
    EXPECT_EQ(PlanOutput(input, kTiff, OutputOptions()).note, "");
    for (ImageFileKind kind : {kPng, kJpeg, kBmp}) {
        const std::string note = PlanOutput(input, kind, OutputOptions()).note;
        EXPECT_NE(note.find(std::string("TIFF tags 297 and 33550 dropped: ") + ImageFileKindName(kind) +
                            " has no place for them"),
                  std::string::npos)
            << note;
    }
}

// One input gathers more metadata as the test goes on, and each output format is asked what it
// loses. Most notes are compared whole, so a loss named without cause fails as surely as one left
// out.
TEST(OutputPlan, CarriesTheMetadataAndNamesWhatABmpCannotHold)
{
    ImageHeader input = MakePage(Page::Rgb, kJpeg);
    input.metadata.edit().exif = {'I', 'I', 42, 0};
    input.metadata.edit().xmp = {'<', 'x', '/', '>'};
    input.metadata.edit().icc = {9, 9, 9};
    input.metadata.edit().hasResolution = true;
    input.metadata.edit().xResolution = input.metadata.edit().yResolution = 300;
    input.metadata.edit().resolutionUnit = ResolutionUnit::Inch;

    const OutputPlan tiff = PlanOutput(input, kTiff, OutputOptions());
    // The plan's metadata still names JPEG as its source although the header itself is now a
    // TIFF's.
    EXPECT_EQ(tiff.header.metadata->from, kJpeg);
    EXPECT_EQ(tiff.header.metadata->exif, input.metadata->exif);
    EXPECT_EQ(tiff.header.metadata->icc, input.metadata->icc);
    // The note is not empty, as the format changed and the new form is named, but it may not speak
    // of a loss.
    EXPECT_EQ(tiff.note.find("dropped"), std::string::npos) << tiff.note;

    const OutputPlan bmp = PlanOutput(input, kBmp, OutputOptions());
    EXPECT_EQ(bmp.header.metadata->icc, input.metadata->icc);
    EXPECT_TRUE(bmp.header.metadata->hasResolution);
    // The note gives the form first and then the losses, each after a colon. The ICC profile and
    // the resolution are carried over and so are not among them.
    EXPECT_EQ(bmp.note, "as 24-bit RGB BMP: EXIF and XMP dropped: BMP holds only the ICC profile and the resolution");

    input.metadata.edit().iptc = {28, 2, 120};
    input.metadata.edit().texts.push_back(ImageText());
    input.metadata.edit().texts.back().keyword = "Comment";
    const OutputPlan png = PlanOutput(input, kPng, OutputOptions());
    // EXIF, XMP and the text under "Comment" all fit into a PNG, which leaves IPTC as the only
    // loss.
    EXPECT_EQ(png.note, "as 8-bit RGB PNG: IPTC dropped: PNG holds no IPTC");
    // Form and metadata both have to say PNG here, or the page would still count as a JPEG in one
    // of them. Planned as a JPEG it loses nothing: the single "Comment" text becomes the JPEG's
    // comment.
    input.form.kind = input.metadata.edit().from = kPng;
    EXPECT_EQ(PlanOutput(input, kJpeg, OutputOptions()).note, "as RGB JPEG at quality 90, 4:4:4");
    // A second text under another keyword has no place in a JPEG, so the note now names the loss.
    input.metadata.edit().texts.push_back(ImageText());
    input.metadata.edit().texts.back().keyword = "Author";
    EXPECT_EQ(PlanOutput(input, kJpeg, OutputOptions()).note,
              "as RGB JPEG at quality 90, 4:4:4: texts dropped: JPEG holds only a comment");
}

// "<x>é😀</x>" in each encoding XMP allows, with and without a byte-order mark.
std::vector<uint8_t> Encoded(int unit, bool big, bool mark)
{
    // Code points rather than bytes. 0x1F600 lies above 0xFFFF, so it takes two units in UTF-16
    // and one in UTF-32, while 0xE9 takes one in both.
    const uint32_t text[] = {'<', 'x', '>', 0xE9, 0x1F600, '<', '/', 'x', '>'};
    std::vector<uint32_t> units;
    if (mark)
        units.push_back(0xFEFF);
    for (uint32_t c : text) {
        // Splits a code point above 0xFFFF into a surrogate pair. For 0x1F600 the rest after
        // taking off 0x10000 is 0xF600: its upper bits, 0x3D, give 0xD83D and its lower ten,
        // 0x200, give 0xDE00.
        if (unit == 2 && c > 0xFFFF) {
            units.push_back(0xD800 + ((c - 0x10000) >> 10));
            units.push_back(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units.push_back(c);
        }
    }
    std::vector<uint8_t> bytes;
    // Writes each unit byte by byte. With two bytes and big-endian order the shifts are 8 then 0,
    // so the mark 0xFEFF becomes FE FF; little-endian order shifts by 0 then 8 and gives FF FE.
    for (uint32_t u : units)
        for (int i = 0; i < unit; ++i)
            bytes.push_back(static_cast<uint8_t>(u >> (8 * (big ? unit - 1 - i : i))));
    return bytes;
}

// PNG takes XMP only as UTF-8, so other encodings are converted and text that cannot be converted
// whole is dropped. Each case is also planned as a TIFF, where the same bytes must pass through
// untouched, even the broken ones.
TEST(OutputPlan, ReencodesXmpForAPngAndDropsWhatIsNoWholeText)
{
    const std::string utf8 = "<x>\xC3\xA9\xF0\x9F\x98\x80</x>";
    // The byte-order mark in UTF-8. A marked input keeps its mark through the conversion, so the
    // expected packet is the mark followed by the text.
    const std::string mark = "\xEF\xBB\xBF";
    // An empty `png` means the packet is dropped. An empty `note` means the line may not mention
    // XMP at all.
    struct Case {
        const char* what;
        std::vector<uint8_t> xmp;
        std::string png;   // the packet a PNG output gets
        std::string note;  // words of the line
    };
    // The text is 10 units, 20 bytes; one more byte makes 21, which cannot be split into 2-byte
    // units.
    std::vector<uint8_t> oddLength = Encoded(2, false, false);
    oddLength.push_back('x');
    std::vector<uint8_t> loneSurrogate = Encoded(2, true, false);
    // Bytes 10 and 11 are the sixth unit, 0xDC00 plus 0x200, the second half of the pair. Taking
    // it out leaves 0xD83D followed by '<'. The length, 18, is still even, so only a check of the
    // pairs can find the error.
    loneSurrogate.erase(loneSurrogate.begin() + 10, loneSurrogate.begin() + 12);
    const Case cases[] = {
        {"UTF-8", std::vector<uint8_t>(utf8.begin(), utf8.end()), utf8, ""},
        {"UTF-16 big-endian", Encoded(2, true, false), utf8, "XMP re-encoded from UTF-16 to UTF-8"},
        {"UTF-16 little-endian, marked", Encoded(2, false, true), mark + utf8, "XMP re-encoded from UTF-16 to UTF-8"},
        {"UTF-32 big-endian, marked", Encoded(4, true, true), mark + utf8, "XMP re-encoded from UTF-32 to UTF-8"},
        {"UTF-32 little-endian", Encoded(4, false, false), utf8, "XMP re-encoded from UTF-32 to UTF-8"},
        {"UTF-16 of odd length", oddLength, "", "XMP dropped: it is no whole UTF-16 text"},
        {"UTF-16 with a lone surrogate", loneSurrogate, "", "XMP dropped: it is no whole UTF-16 text"},
        {"UTF-8 with a NUL", {'<', 'x', 0, '>'}, "", "XMP dropped: it is no whole UTF-8 text"},
    };
    for (const Case& c : cases) {
        ImageHeader input = MakePage(Page::Rgb, kJpeg);
        input.metadata.edit().from = kJpeg;
        input.metadata.edit().xmp = c.xmp;
        const OutputPlan png = PlanOutput(input, kPng, OutputOptions());
        EXPECT_EQ(c.png, std::string(png.header.metadata->xmp.begin(), png.header.metadata->xmp.end())) << c.what;
        if (!c.note.empty())
            EXPECT_NE(std::string::npos, png.note.find(c.note)) << c.what << ": " << png.note;
        else
            EXPECT_EQ(std::string::npos, png.note.find("XMP")) << c.what << ": " << png.note;
        const OutputPlan tiff = PlanOutput(input, kTiff, OutputOptions());
        EXPECT_EQ(c.xmp, tiff.header.metadata->xmp) << c.what << ": TIFF holds any encoding";
        EXPECT_EQ(std::string::npos, tiff.note.find("XMP")) << c.what;
    }
}

// Segments whose content is carried in another way are left out of the note, and the rest are
// named by marker, each marker once.
TEST(OutputPlan, NamesTheJpegSegmentsWhoseContentNoOtherFormatHolds)
{
    // Takes a std::string so that the callers can give a length: the segment bytes contain NULs,
    // at which a plain C string would end.
    auto segment = [](uint8_t marker, const std::string& bytes) {
        return JpegSegment{marker, std::vector<uint8_t>(bytes.begin(), bytes.end())};
    };
    ImageHeader input = MakePage(Page::Rgb, kJpeg);
    input.metadata.edit().from = kJpeg;
    // Nine segments give three names. The XMP extension gives APP1, the MPF block APP2, and the
    // two 0xE9 segments a single APP9. JFIF, Exif, the main XMP packet, the Adobe segment and the
    // comment must not add to the list, so APP0 and APP14 do not appear.
    input.metadata.edit().jpegSegments = {
        segment(0xE0, std::string("JFIF\0\1\2\0\0\1\0\1\0\0", 14)),
        segment(0xE1, std::string("Exif\0\0II*\0", 10)),
        segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33)),
        segment(0xE1, std::string("http://ns.adobe.com/xmp/extension/\0", 35)),
        segment(0xE2, std::string("MPF\0II*\0", 8)),
        segment(0xE9, "a maker's"),
        segment(0xE9, "another"),
        segment(0xEE, std::string("Adobe\0\144\0\0\0\0\1", 12)),
        segment(0xFE, "a comment"),
    };
    const std::string words = "the JPEG segments APP1, APP2, APP9 dropped";
    for (ImageFileKind kind : {kPng, kTiff, kBmp})
        EXPECT_NE(std::string::npos, PlanOutput(input, kind, OutputOptions()).note.find(words))
            << ImageFileKindName(kind) << ": " << PlanOutput(input, kind, OutputOptions()).note;
    EXPECT_EQ("", PlanOutput(input, kJpeg, OutputOptions()).note);
    // Takes out entries 3 to 6, which are the XMP extension, the MPF block and both 0xE9 segments.
    // What is left has nothing to name, so the note may not speak of segments.
    input.metadata.edit().jpegSegments.erase(input.metadata->jpegSegments.begin() + 3, input.metadata->jpegSegments.begin() + 7);
    EXPECT_EQ(std::string::npos, PlanOutput(input, kTiff, OutputOptions()).note.find("segments"));
}

// Two kinds of loss from a PNG: chunks, which every other format tried here drops, and texts,
// which a TIFF keeps only under certain keywords.
TEST(OutputPlan, NamesThePngChunksAndTheTextsAnotherFormatHasNoPlaceFor)
{
    auto chunk = [](const char* type) {
        PngChunk c;
        // A chunk type is exactly four characters, copied without the terminating NUL.
        std::copy(type, type + 4, c.type);
        c.data = {0, 0, 0xB1, 0x8F};
        return c;
    };
    auto text = [](const char* keyword) {
        ImageText t;
        t.keyword = keyword;
        t.text = "words";
        return t;
    };
    ImageHeader input = MakePage(Page::Rgb, kPng);
    input.metadata.edit().from = kPng;
    input.metadata.edit().pngChunks = {chunk("gAMA"), chunk("cHRM")};
    for (ImageFileKind kind : {kTiff, kJpeg, kBmp, ImageFileKind::Webp}) {
        const std::string note = PlanOutput(input, kind, OutputOptions()).note;
        EXPECT_NE(note.find(std::string("the PNG chunks gAMA, cHRM dropped: ") + ImageFileKindName(kind)),
                  std::string::npos)
            << note;
    }
    EXPECT_EQ(PlanOutput(input, kPng, OutputOptions()).note, "");

    // A TIFF keeps the texts its descriptive tags hold, and no other.
    input.metadata.edit().pngChunks.clear();
    // Both keywords have a descriptive tag in TIFF, so the note holds the form alone.
    input.metadata.edit().texts = {text("Copyright"), text("Author")};
    EXPECT_EQ(PlanOutput(input, kTiff, OutputOptions()).note, "as LZW 8-bit RGB TIFF");
    // One text without a tag is enough for the note to speak of dropped texts, though the other
    // two still fit.
    input.metadata.edit().texts.push_back(text("Licensing"));
    EXPECT_NE(PlanOutput(input, kTiff, OutputOptions()).note.find("texts dropped: TIFF holds only"), std::string::npos)
        << PlanOutput(input, kTiff, OutputOptions()).note;
}

TEST(OutputPlan, NamesTheBytesAfterAJpegImageInAnyOtherFormat)
{
    ImageHeader input = MakePage(Page::Rgb, kJpeg);
    input.metadata.edit().from = kJpeg;
    // The length is an odd one on purpose of the check: the note has to give 321, the size of the
    // data itself.
    input.metadata.edit().jpegTrailer.assign(321, 7);
    EXPECT_EQ("", PlanOutput(input, kJpeg, OutputOptions()).note);
    for (ImageFileKind kind : {kPng, kTiff, kBmp})
        EXPECT_NE(std::string::npos,
                  PlanOutput(input, kind, OutputOptions()).note.find("the data after the JPEG image (321 bytes) dropped"))
            << ImageFileKindName(kind);
}

// Each case changes one thing in the BMP form and plans the page twice, once back into a BMP and
// once into a PNG, as a detail may be lost in one and not in the other.
TEST(OutputPlan, NamesWhatABmpHeaderSaysThatTheOutputDoesNotKeep)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas in the table capture nothing and
        // convert to one.
        void (*change)(BmpForm*);
        const char* bmp;    // the words of a BMP output's line ("" for none)
        const char* other;  // of a PNG output's line
    };
    // The header sizes tell the versions apart: 12 is the core header, 40 the usual one, 108 is V4
    // and 124 is V5. Naming sRGB costs nothing in either output, while calibrated values are a
    // loss in a PNG.
    const Case cases[] = {
        {"a V5 header of sRGB", [](BmpForm* f) { f->infoSize = 124, f->hasColourSpace = true, f->colourSpace = 0x73524742; },
         "", ""},
        {"a calibrated V4 header", [](BmpForm* f) { f->infoSize = 108, f->hasColourSpace = true, f->colourSpace = 0; },
         "", "the BMP header's calibrated colour space dropped: PNG holds none of its kind"},
        {"an alpha of zeros", [](BmpForm* f) { f->bitsPerPixel = 32, f->zeroAlpha = true; }, "",
         "the alpha channel of zeros dropped: the image is opaque"},
        {"a core header", [](BmpForm* f) { f->infoSize = 12; }, "with a 40-byte header in place of its 12-byte one", ""},
    };
    for (const Case& c : cases) {
        ImageHeader input = MakePage(Page::Rgb, kBmp);
        c.change(&input.form.bmp);
        const std::string bmp = PlanOutput(input, kBmp, OutputOptions()).note;
        const std::string png = PlanOutput(input, kPng, OutputOptions()).note;
        if (*c.bmp)
            EXPECT_NE(std::string::npos, bmp.find(c.bmp)) << c.what << ": " << bmp;
        else
            EXPECT_EQ("", bmp) << c.what;
        // The two empty strings do not mean the same. A BMP output's note must then be empty, but
        // a PNG's note still names the new form, so there only words about the BMP header are
        // ruled out.
        if (*c.other)
            EXPECT_NE(std::string::npos, png.find(c.other)) << c.what << ": " << png;
        else
            EXPECT_EQ(std::string::npos, png.find("BMP header")) << c.what << ": " << png;
    }
}

// The samples arrive already reduced to 8 bits, so the plan stores 8 and says why. The second half
// gives it pages and an output it has to refuse.
TEST(OutputPlan, SaysAPageReducedFrom16BitsAndRefusesPagesItCannotLayOut)
{
    ImageHeader input = MakePage(Page::Rgb, kPng, 16);
    input.reducedFrom16Bits = true;
    const OutputPlan png = PlanOutput(input, kPng, OutputOptions());
    EXPECT_FALSE(png.refused);
    EXPECT_EQ(png.header.form.png.bitDepth, 8);
    // The flag is cleared in the planned header, since it tells of the input's samples and the
    // output really has 8 bits.
    EXPECT_FALSE(png.header.reducedFrom16Bits);
    EXPECT_NE(png.note.find("reduced from 16 bits"), std::string::npos) << png.note;

    ImageHeader lab = MakePage(Page::Rgb, kTiff);
    // A colour model the plan knows no layout for.
    lab.colorModel = 9;
    EXPECT_TRUE(PlanOutput(lab, kPng, OutputOptions()).refused);
    ImageHeader ragged = MakePage(Page::Palette, kPng);
    // Ten bytes are three entries and one byte over, so the palette cannot be divided into
    // colours.
    ragged.palette.push_back(1);
    EXPECT_TRUE(PlanOutput(ragged, kBmp, OutputOptions()).refused);
    EXPECT_TRUE(PlanOutput(MakePage(Page::Rgb, kPng), ImageFileKind::Unknown, OutputOptions()).refused);
}

// A transparent colour is a single key colour in the PNG form, not an alpha plane, so it passes to
// a PNG unchanged and is named as dropped elsewhere.
TEST(OutputPlan, KeepsAPngsTransparentColourOnlyInAPng)
{
    ImageHeader input = MakePage(Page::Rgb, kPng);
    input.form.png.hasTransparentColour = true;
    input.form.png.transparentColour[0] = 7;
    const OutputPlan png = PlanOutput(input, kPng, OutputOptions());
    EXPECT_TRUE(png.header.form.png.hasTransparentColour);
    EXPECT_EQ(png.header.form.png.transparentColour[0], 7);
    EXPECT_EQ(png.note, "");
    for (ImageFileKind other : {kJpeg, kTiff, kBmp}) {
        const OutputPlan plan = PlanOutput(input, other, OutputOptions());
        EXPECT_NE(plan.note.find(std::string("the transparent colour dropped: ") + ImageFileKindName(other) +
                                 " holds none"),
                  std::string::npos)
            << plan.note;
    }
}

// Where a part of the colours to correct starts; the end when it is missing.
size_t PartStart(const ColoursToCorrect& colours, ColoursToCorrect::Role role)
{
    // The parts lie back to back in colours.samples in the order of the list, so a part starts at
    // the sum of the sizes before it.
    size_t at = 0;
    for (const ColoursToCorrect::Part& part : colours.parts) {
        if (part.role == role)
            return at;
        at += part.bytes;
    }
    return at;
}

// The colours beside the samples go to the effect as pixels in frame
// layout and come back into the output where they were.
TEST(OutputPlan, ListsThePaletteAndAPngsColoursForTheEffectAndTakesThemBack)
{
    using Role = ColoursToCorrect::Role;
    // An RGB page with a key of red 200, green 100, blue 0. The background is switched on without
    // levels, which the checks below expect to read as zeros.
    ImageHeader rgb = MakePage(Page::Rgb, kPng);
    rgb.form.png.hasTransparentColour = true;
    const uint16_t red[3] = {200, 100, 0};
    std::copy(red, red + 3, rgb.form.png.transparentColour);
    rgb.form.png.hasBackground = true;
    OutputPlan plan = PlanOutput(rgb, kPng, OutputOptions());
    EXPECT_EQ(plan.colours.colorModel, kModelRgb);
    // The key together with its neighbours comes first, then the key alone, then the background,
    // whose three bytes end the list.
    ASSERT_EQ(plan.colours.parts.size(), 3u);
    EXPECT_EQ(plan.colours.parts[0].role, Role::KeyAndNeighbours);
    const size_t key = PartStart(plan.colours, Role::TransparentColour);
    const size_t background = PartStart(plan.colours, Role::Background);
    ASSERT_EQ(background + 3, plan.colours.samples.size());
    // PNG levels are in red, green, blue order but the samples are in blue, green, red order, so
    // 200, 100, 0 is listed as 0, 100, 200.
    EXPECT_EQ(std::vector<uint8_t>(plan.colours.samples.begin() + key, plan.colours.samples.end()),
              (std::vector<uint8_t>{0, 100, 200, 0, 0, 0}));

    // Every neighbour stays apart from the key: the key stays one.
    std::vector<uint8_t> corrected = plan.colours.samples;
    std::copy_n(std::vector<uint8_t>{1, 2, 3, 4, 5, 6}.begin(), 6, corrected.begin() + key);
    // Works on a copy, because TakeCorrectedColours changes the plan it is given and the second
    // case below needs the plan as first made.
    OutputPlan apart = plan;
    TakeCorrectedColours(rgb, corrected, &apart);
    const PngForm& png = apart.header.form.png;
    const auto levels = [](const uint16_t* l) { return std::vector<uint16_t>(l, l + 3); };
    EXPECT_TRUE(png.hasTransparentColour);
    // The corrected bytes 1, 2, 3 are blue, green, red and turn round into the levels 3, 2, 1. The
    // background's 4, 5, 6 becomes 6, 5, 4 in the same way.
    EXPECT_EQ(levels(png.transparentColour), (std::vector<uint16_t>{3, 2, 1}));
    EXPECT_EQ(levels(png.background), (std::vector<uint16_t>{6, 5, 4}));
    EXPECT_FALSE(apart.header.alpha);
    // The corrected key goes into the plan only; the input's header still has the old one.
    EXPECT_EQ(rgb.form.png.transparentColour[0], 200);

    // A neighbour meets the corrected key: the key becomes an alpha channel.
    std::copy_n(corrected.begin(), 3, corrected.begin() + 3);
    // The second colour of the first part now equals the first. If the key were kept, pixels of
    // that neighbouring colour would turn transparent as well, so the plan gives up the key and
    // writes an alpha channel.
    TakeCorrectedColours(rgb, corrected, &plan);
    EXPECT_FALSE(plan.header.form.png.hasTransparentColour);
    EXPECT_TRUE(plan.header.alpha);
    EXPECT_TRUE(plan.conversion.keyToAlpha);
    // The conversion holds the key as it was before the correction, 0, 100, 200 and not 1, 2, 3:
    // only the uncorrected samples still tell the key's pixels from its neighbours'.
    EXPECT_EQ(std::vector<uint8_t>(plan.conversion.key, plan.conversion.key + 3), (std::vector<uint8_t>{0, 100, 200}));
    EXPECT_NE(plan.note.find("the transparent colour written as an alpha channel"), std::string::npos) << plan.note;
    EXPECT_EQ(levels(plan.header.form.png.background), (std::vector<uint16_t>{6, 5, 4}));

    // 1-bit levels: 0..1 scaled to 0..255 and back, rounded.
    ImageHeader grey = MakePage(Page::Grey, kPng, 1);
    grey.form.png.hasTransparentColour = true;
    grey.form.png.transparentColour[0] = 1;
    OutputPlan greyPlan = PlanOutput(grey, kPng, OutputOptions());
    const size_t greyKey = PartStart(greyPlan.colours, Role::TransparentColour);
    // PartStart gives the end of the samples for a missing part, so this has to hold before the
    // index is used.
    ASSERT_LT(greyKey, greyPlan.colours.samples.size());
    EXPECT_EQ(greyPlan.colours.samples[greyKey], 255);
    std::vector<uint8_t> greyCorrected = greyPlan.colours.samples;
    // Scaled back to one bit, 100 / 255 is about 0.39 and rounds to level 0.
    greyCorrected[greyKey] = 100;
    TakeCorrectedColours(grey, greyCorrected, &greyPlan);
    EXPECT_EQ(greyPlan.header.form.png.transparentColour[0], 0);

    // A kept palette takes the corrected entries; the input's stays as read.
    const ImageHeader palette = MakePage(Page::Palette, kPng);
    OutputPlan palettePlan = PlanOutput(palette, kTiff, OutputOptions());
    // The page has no other colours, so the palette is the whole list, byte for byte.
    ASSERT_EQ(palettePlan.colours.samples, palette.palette);
    const std::vector<uint8_t> correctedPalette = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    TakeCorrectedColours(palette, correctedPalette, &palettePlan);
    EXPECT_EQ(palettePlan.header.palette, correctedPalette);
    EXPECT_NE(palette.palette, correctedPalette);

    // Into another format the colours are dropped, and not corrected.
    EXPECT_TRUE(PlanOutput(rgb, kTiff, OutputOptions()).colours.samples.empty());
}

// Only TIFF holds a page after the first; any page then into another
// format is let go, even one that format could not hold.
TEST(OutputPlan, LetsGoOfLaterPagesTheFormatCannotHold)
{
    // RGB is a page each of these formats could hold. CMYK is one that PNG and BMP refuse as a
    // first page, yet as a later page it must be skipped and not refused.
    for (Page page : {Page::Rgb, Page::Cmyk}) {
        const ImageHeader input = MakePage(page, kTiff);
        for (ImageFileKind other : {kJpeg, kPng, kBmp}) {
            // The last argument says that this is a page after the first.
            const OutputPlan plan = PlanOutput(input, other, OutputOptions(), true);
            EXPECT_TRUE(plan.skip);
            EXPECT_FALSE(plan.refused);
            EXPECT_EQ(plan.note, std::string("the first page only: ") + ImageFileKindName(other) + " holds one");
            // A skipped page leaves nothing for the effect to do.
            EXPECT_TRUE(plan.colours.samples.empty());
        }
        const OutputPlan tiff = PlanOutput(input, kTiff, OutputOptions(), true);
        EXPECT_FALSE(tiff.skip);
        EXPECT_EQ(tiff.header.colorModel, input.colorModel);
    }
}

// Run-length coding is given up but the index depth stays at 4 bits. The change shows in the note
// even though the format stays the same.
TEST(OutputPlan, StoresARunLengthBmpUncompressedAtItsDepthAndSaysSo)
{
    ImageHeader input = MakePage(Page::Palette, kBmp, 4);
    input.form.bmp.runLength = true;
    const OutputPlan plan = PlanOutput(input, kBmp, OutputOptions());
    EXPECT_FALSE(plan.refused);
    EXPECT_FALSE(plan.header.form.bmp.runLength);
    EXPECT_EQ(plan.header.form.bmp.bitsPerPixel, 4);
    EXPECT_EQ(plan.note, "as 4-bit palette BMP: stored uncompressed");
}

// ---- Row conversions, with a guard byte after every output buffer.

const uint8_t kGuard = 0xA5;

// The output of one conversion with the guard bytes already taken off.
struct Band {
    std::vector<uint8_t> samples;
    std::vector<uint8_t> alpha;
};

// Runs ConvertRows on buffers of exactly the planned size plus one guard byte and returns what was
// written. The sizes come from the plan's header, not the input's, since expanding a palette or a
// grey row makes it longer.
Band Convert(const OutputPlan& plan, const ImageHeader& input, int rows, const std::vector<uint8_t>& samples,
             const std::vector<uint8_t>& alpha)
{
    const size_t outBytes = static_cast<size_t>(SampleRowBytes(plan.header)) * static_cast<size_t>(rows);
    // Without an alpha plane in the output this is 0, so the buffer holds the guard alone and the
    // returned alpha is empty.
    const size_t alphaBytes = plan.header.alpha ? static_cast<size_t>(input.width) * static_cast<size_t>(rows) : 0;
    Band band;
    band.samples.assign(outBytes + 1, kGuard);
    band.alpha.assign(alphaBytes + 1, kGuard);
    // The same samples are given for both sample arguments. A missing alpha plane is passed as
    // null, on the input and on the output side.
    ConvertRows(plan, input, rows, samples.data(), samples.data(), alpha.empty() ? nullptr : alpha.data(), band.samples.data(),
                plan.header.alpha ? band.alpha.data() : nullptr);
    // A write one byte past the end would replace the guard and show here.
    EXPECT_EQ(band.samples.back(), kGuard);
    EXPECT_EQ(band.alpha.back(), kGuard);
    band.samples.pop_back();
    band.alpha.pop_back();
    return band;
}

// Two rows of four indices become blue-green-red pixels and an alpha plane, because a BMP palette
// holds no transparency.
TEST(RowConversion, ExpandsIndicesThroughTheCorrectedPaletteWithItsAlpha)
{
    ImageHeader input = MakePage(Page::PaletteTrns, kPng);
    input.width = 4;
    OutputPlan plan = PlanOutput(input, kBmp, OutputOptions());
    // The effect ran on the palette after the plan was made.
    ASSERT_EQ(plan.colours.samples, input.palette);
    // The colours must be taken back before the rows are converted, as the expansion reads the
    // palette in the plan. The expected pixels are these corrected entries, not the input's 10,
    // 20, 30.
    TakeCorrectedColours(input, {1, 2, 3, 4, 5, 6, 7, 8, 9}, &plan);
    // Index 7 is past the palette: no colour, opaque.
    const Band band = Convert(plan, input, 2, {0, 1, 2, 7, 2, 1, 0, 0}, {});
    EXPECT_EQ(band.samples, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0,  //
                                                  7, 8, 9, 4, 5, 6, 1, 2, 3, 1, 2, 3}));
    // Only index 1 is clear. Index 2 lies past the two alpha values and index 7 past the palette
    // itself, and both come out as 255.
    EXPECT_EQ(band.alpha, (std::vector<uint8_t>{255, 0, 255, 255, 255, 0, 255, 255}));
}

// Two ways out of grey: samples repeated three times for a BMP, and a grey palette expanded to one
// byte a pixel.
TEST(RowConversion, TurnsGreyIntoBlueGreenRedKeepingItsAlpha)
{
    ImageHeader input = MakePage(Page::GreyAlpha, kPng);
    input.width = 3;
    const OutputPlan plan = PlanOutput(input, kBmp, OutputOptions());
    const Band band = Convert(plan, input, 1, {0, 128, 255}, {10, 20, 30});
    // Each grey value fills blue, green and red, so three samples become nine bytes while the
    // alpha plane stays three.
    EXPECT_EQ(band.samples, (std::vector<uint8_t>{0, 0, 0, 128, 128, 128, 255, 255, 255}));
    EXPECT_EQ(band.alpha, (std::vector<uint8_t>{10, 20, 30}));

    ImageHeader greyPalette = MakePage(Page::GreyPalette, kBmp, 1);
    greyPalette.width = 3;
    // One alpha value for two entries: index 0 is clear and index 1, without a value, opaque.
    greyPalette.paletteAlpha = {0};
    // The output here is a PNG, so the indices become grey samples with an alpha plane. Indices 1,
    // 0, 1 give the samples 255, 0, 255 and, by chance of these entries, the same values as alpha.
    const OutputPlan toBmp = PlanOutput(greyPalette, kPng, OutputOptions());
    const Band grey = Convert(toBmp, greyPalette, 1, {1, 0, 1}, {});
    EXPECT_EQ(grey.samples, (std::vector<uint8_t>{255, 0, 255}));
    EXPECT_EQ(grey.alpha, (std::vector<uint8_t>{255, 0, 255}));
}

TEST(RowConversion, DropsTheAlphaPlaneAndKeepsTheSamples)
{
    // Four bytes a pixel and two pixels make the eight sample bytes below.
    ImageHeader input = MakePage(Page::CmykAlpha, kTiff);
    input.width = 2;
    const OutputPlan plan = PlanOutput(input, kJpeg, OutputOptions());
    ASSERT_FALSE(plan.header.alpha);
    const std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6, 7, 8};
    // The alpha is zero throughout, yet the samples must come out unchanged: dropping the plane
    // neither blends nor clears them.
    const Band band = Convert(plan, input, 1, samples, {0, 0});
    EXPECT_EQ(band.samples, samples);
    EXPECT_TRUE(band.alpha.empty());
}

} // namespace

namespace {

// The plan and the writers agree: every header the plan makes is one its
// format's writer stores, rows converted as the plan says.
TEST(OutputPlan, MakesHeadersTheWritersStore)
{
    // Goes through the same table as the first test, this time down to a file, and skips the rows
    // that have no output to write.
    for (const PlanCase& c : kPlanCases) {
        if (c.refused)
            continue;
        SCOPED_TRACE(Describe(c));
        const ImageHeader input = MakePage(c.page, c.from, c.bits);
        const OutputPlan plan = PlanOutput(input, c.to, OutputOptions());
        // Three rows filled with 1, a value that is also a valid index in both the two-entry and
        // the three-entry palettes.
        const std::vector<uint8_t> samples(static_cast<size_t>(SampleRowBytes(input)) * 3, 1);
        // 15 is one byte for each pixel of the 5 by 3 page.
        const std::vector<uint8_t> alpha(input.alpha ? 15 : 0, 200);
        std::vector<uint8_t> outSamples(static_cast<size_t>(SampleRowBytes(plan.header)) * 3);
        std::vector<uint8_t> outAlpha(15);
        // Rows are written straight from the input unless the plan asks for a conversion; then
        // both pointers move to the converted buffers.
        const uint8_t* rows = samples.data();
        const uint8_t* rowsAlpha = input.alpha ? alpha.data() : nullptr;
        if (plan.conversion.any()) {
            ConvertRows(plan, input, 3, samples.data(), samples.data(), rowsAlpha, outSamples.data(), outAlpha.data());
            rows = outSamples.data();
            rowsAlpha = outAlpha.data();
        }
        // A temporary file that the C library removes when it is closed.
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::string error;
        std::unique_ptr<ImageWriter> writer = OpenImageWriter(file, c.to, &error);
        ASSERT_TRUE(writer) << error;
        // The calls have a fixed order, page, rows, finish, and && stops at the first that fails,
        // so the error printed belongs to that step.
        EXPECT_TRUE(writer->beginPage(plan.header, &error) && writer->writeRows(3, rows, rowsAlpha, &error) &&
                    writer->finish(&error))
            << error;
        // The writer was opened on this file, so it is destroyed first and cannot touch the file
        // after the close.
        writer.reset();
        std::fclose(file);
    }
}

} // namespace
