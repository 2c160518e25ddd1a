// The GIF reader and writer, on files giflib itself writes: a file copied
// through the host's reader and writer (no effect: the palette as read)
// keeps every frame, table and extension block as giflib reads them, and
// its indices; hostile files fail with a message before any row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/imageio/output_plan.h"
#include "tests/native/imageio_copy.h"
#include "tests/support/image_fixtures.h"

namespace {

// An animation with what GIF files carry: a global table and frames with
// tables of their own, transparency, disposal and delays, the loop count,
// comments, XMP, an application block of another program, an interlaced
// frame, frames smaller than the screen, a comment after the last frame.
GifFixture Animation()
{
    GifFixture gif;
    gif.width = 40;
    gif.height = 30;
    gif.globalTable = GifTable(16, 1);
    gif.background = 3;
    gif.loopCount = 0;
    gif.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
    GifFrameFixture first = GifFrame(0, 0, 40, 30, 16, 0);
    first.delay = 10;
    first.extensions.push_back(GifBlock{0xFE, {"made by the tests"}});
    GifFrameFixture second = GifFrame(5, 4, 17, 13, 8, 1);
    second.table = GifTable(8, 2);
    second.delay = 25;
    second.disposal = 2;
    second.transparent = 5;
    second.interlaced = true;
    second.extensions.push_back(GifBlock{0xFF, {"ANOTHERAPP1", std::string("\x01\x02\x03", 3), "more"}});
    GifFrameFixture third = GifFrame(39, 29, 1, 1, 16, 2);
    third.delay = 7;
    third.disposal = 3;
    // giflib's whole-file writer loses a table when a frame without one
    // follows a frame with one: the frame with a table of its own comes last.
    gif.frames = {first, third, second};
    gif.trailing.push_back(GifBlock{0xFE, {"the end"}});
    return gif;
}

// Where the first frame's descriptor lies: after the header, the global
// table of `entries` colours and the extension blocks before the frame.
size_t FirstDescriptor(const std::string& b, size_t entries)
{
    size_t at = 13 + 3 * entries;
    while (at + 1 < b.size() && b[at] == '\x21') {
        at += 2;
        while (at < b.size() && b[at] != 0)
            at += static_cast<uint8_t>(b[at]) + 1;
        ++at;
    }
    return at < b.size() && b[at] == '\x2c' ? at : std::string::npos;
}

std::vector<std::pair<std::string, std::string>> Items(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> items;
    for (const FileItem& item : ListFileItems(path))
        items.emplace_back(item.name, item.bytes);
    return items;
}

} // namespace

TEST(GifFiles, CopiedThroughTheHostKeepEveryFrameTableAndBlock)
{
    GifFixture still;
    still.width = 9;
    still.height = 5;
    still.globalTable = GifTable(4, 3);
    still.frames = {GifFrame(0, 0, 9, 5, 4, 0)};
    GifFixture tableless = Animation();
    tableless.globalTable.clear();
    for (GifFrameFixture& frame : tableless.frames) {
        if (frame.table.empty())
            frame.table = GifTable(16, 4);
    }
    const struct {
        const char* name;
        GifFixture gif;
    } cases[] = {{"still", still}, {"animation", Animation()}, {"local tables only", tableless}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = TempPath("in.gif"), out = TempPath("out.gif");
        ASSERT_TRUE(WriteGif(in, c.gif));
        const Copied copied = CopyThroughHost(in, out, ImageFileKind::Gif);
        ASSERT_EQ("", copied.error);
        EXPECT_EQ(c.gif.frames.size(), copied.headers.size());
        EXPECT_EQ(Items(in), Items(out));
        const GifFixture back = ReadGif(out);
        ASSERT_EQ(c.gif.frames.size(), back.frames.size());
        for (size_t f = 0; f < back.frames.size(); ++f)
            EXPECT_EQ(c.gif.frames[f].indices, back.frames[f].indices) << "frame " << f + 1;
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
}

TEST(GifFiles, EachFrameIsAPageWithItsTableTransparencyAndMetadata)
{
    const std::string in = TempPath("frames.gif"), out = TempPath("frames-out.gif");
    const GifFixture gif = Animation();
    ASSERT_TRUE(WriteGif(in, gif));
    const Copied copied = CopyThroughHost(in, out, ImageFileKind::Gif);
    ASSERT_EQ("", copied.error);
    ASSERT_EQ(3u, copied.headers.size());
    const ImageHeader& first = copied.headers[0];
    const ImageHeader& second = copied.headers[2];
    EXPECT_EQ(40, first.width);
    EXPECT_FALSE(first.form.gif.localTable);
    // Palettes in the host's layout: blue, green, red.
    ASSERT_EQ(gif.globalTable.size(), first.palette.size());
    EXPECT_EQ(gif.globalTable[2], first.palette[0]);
    EXPECT_EQ(gif.globalTable[0], first.palette[2]);
    EXPECT_EQ(first.palette, first.form.gif.globalTable);
    EXPECT_TRUE(first.paletteAlpha.empty());
    EXPECT_FALSE(first.codecHoldsWholePage);
    EXPECT_EQ(gif.xmp, std::string(first.metadata->xmp.begin(), first.metadata->xmp.end()));
    ASSERT_EQ(1u, first.metadata->texts.size());
    EXPECT_EQ("made by the tests", first.metadata->texts[0].text);
    ASSERT_EQ(1u, first.form.gif.trailingExtensions.size());

    EXPECT_EQ(17, second.width);
    EXPECT_EQ(5, second.form.gif.left);
    EXPECT_TRUE(second.form.gif.localTable);
    EXPECT_TRUE(second.form.gif.interlaced);
    EXPECT_TRUE(second.codecHoldsWholePage);
    ASSERT_EQ(8u, second.paletteAlpha.size());
    EXPECT_EQ(0, second.paletteAlpha[5]);
    EXPECT_EQ(255, second.paletteAlpha[4]);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

// XMP from a writer that knew nothing of the trailer convention: sub-blocks
// of the packet, as any other extension's, read whole, not cut by the
// trailer's length.
TEST(GifFiles, XmpWithoutItsTrailerIsReadAsItsSubBlocks)
{
    const std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
    GifFixture gif;
    gif.width = 4;
    gif.height = 2;
    gif.globalTable = GifTable(4, 0);
    gif.frames = {GifFrame(0, 0, 4, 2, 4, 0)};
    gif.frames[0].extensions.push_back(
        GifBlock{0xFF, {"XMP DataXMP", packet.substr(0, 20), packet.substr(20)}});  // an application block
    const std::string in = TempPath("plain-xmp.gif"), out = TempPath("plain-xmp-out.gif");
    ASSERT_TRUE(WriteGif(in, gif));
    const Copied copied = CopyThroughHost(in, out, ImageFileKind::Gif);
    ASSERT_EQ("", copied.error);
    ASSERT_EQ(1u, copied.headers.size());
    const std::vector<uint8_t>& xmp = copied.headers[0].metadata->xmp;
    EXPECT_EQ(packet, std::string(xmp.begin(), xmp.end()));
    std::remove(in.c_str());
    std::remove(out.c_str());
}

// A palette image of another format: one frame, its table padded to a power
// of two, its first transparent entry the transparent index, its comment
// kept; anything else is refused by the plan with the reason.
TEST(GifFiles, APaletteImageOfAnotherFormatBecomesOneFrame)
{
    ImageHeader header;
    header.width = 6;
    header.height = 4;
    header.colorModel = kModelRgb;
    header.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // three entries, blue first
    header.paletteAlpha = {255, 0, 0};
    header.form.kind = ImageFileKind::Png;
    header.metadata.edit().from = ImageFileKind::Png;
    header.metadata.edit().texts.push_back(ImageText{"Comment", "from a PNG"});
    header.metadata.edit().texts.push_back(ImageText{"Title", "lost"});

    const OutputPlan plan = PlanOutput(header, ImageFileKind::Gif, OutputOptions());
    ASSERT_FALSE(plan.refused);
    EXPECT_NE(std::string::npos, plan.note.find("GIF holds one transparent colour")) << plan.note;
    EXPECT_NE(std::string::npos, plan.note.find("texts dropped")) << plan.note;

    const std::string out = TempPath("from-png.gif");
    {
        File file(std::fopen(out.c_str(), "wb"));
        std::string error;
        std::unique_ptr<ImageWriter> writer = OpenImageWriter(file.get(), ImageFileKind::Gif, &error);
        const std::vector<uint8_t> rows = GifIndices(6, 4, 3, 0);
        ASSERT_TRUE(writer->beginPage(plan.header, &error)) << error;
        ASSERT_TRUE(writer->writeRows(4, rows.data(), nullptr, &error)) << error;
        ASSERT_TRUE(writer->finish(&error)) << error;
    }
    const GifFixture back = ReadGif(out);
    ASSERT_EQ(1u, back.frames.size());
    EXPECT_EQ(6, back.width);
    EXPECT_TRUE(back.globalTable.empty());
    EXPECT_EQ((std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}), back.frames[0].table);
    EXPECT_EQ(1, back.frames[0].transparent);
    EXPECT_EQ(GifIndices(6, 4, 3, 0), back.frames[0].indices);
    ASSERT_EQ(1u, back.frames[0].extensions.size());
    EXPECT_EQ("from a PNG", back.frames[0].extensions[0].blocks[0]);
    std::remove(out.c_str());

    ImageHeader rgb = header;
    rgb.palette.clear();
    rgb.paletteAlpha.clear();
    const OutputPlan refused = PlanOutput(rgb, ImageFileKind::Gif, OutputOptions());
    EXPECT_TRUE(refused.refused);
    EXPECT_NE(std::string::npos, refused.note.find("at most 256 colours")) << refused.note;
}

// giflib cuts each index to the bits of the table it writes: an index
// past the table (three entries, written as four) would come out as
// another colour, so the writer refuses it, and leaves the rows it was
// given as they were.
TEST(GifFiles, AnIndexPastTheFramesTableIsRefusedNotCutToAnother)
{
    ImageHeader header;
    header.width = 6;
    header.height = 2;
    header.colorModel = kModelRgb;
    header.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    header.form.kind = ImageFileKind::Png;
    header.metadata.edit().from = ImageFileKind::Png;
    const OutputPlan plan = PlanOutput(header, ImageFileKind::Gif, OutputOptions());
    ASSERT_FALSE(plan.refused) << plan.note;
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "in order");
        ImageHeader page = plan.header;
        page.form.gif.interlaced = interlaced;
        const std::string out = TempPath("past-the-table.gif");
        File file(std::fopen(out.c_str(), "wb"));
        std::string error;
        std::unique_ptr<ImageWriter> writer = OpenImageWriter(file.get(), ImageFileKind::Gif, &error);
        const std::vector<uint8_t> rows = {0, 1, 2, 3, 0, 1, 2, 1, 0, 5, 2, 1};
        std::vector<uint8_t> given = rows;
        ASSERT_TRUE(writer->beginPage(page, &error)) << error;
        EXPECT_TRUE(writer->writeRows(1, given.data(), nullptr, &error)) << error;
        EXPECT_FALSE(writer->writeRows(1, given.data() + 6, nullptr, &error));
        EXPECT_EQ("a GIF frame's pixel names colour 5, past the 4 colours of its table", error);
        EXPECT_EQ(rows, given);
        std::remove(out.c_str());
    }
}

TEST(GifFiles, HostileFilesFailWithAReasonBeforeAnyRow)
{
    const std::string good = TempPath("good.gif");
    ASSERT_TRUE(WriteGif(good, Animation()));
    const std::string bytes = FileBytes(good);
    std::remove(good.c_str());
    // The screen is 40 x 30.
    const size_t descriptor = FirstDescriptor(bytes, 16);
    ASSERT_NE(std::string::npos, descriptor);
    auto patched = [&](size_t at, std::initializer_list<uint8_t> values) {
        std::string b = bytes;
        for (uint8_t v : values)
            b[at++] = static_cast<char>(v);
        return b;
    };
    const struct {
        const char* name;
        std::string file;
        const char* words;
    } cases[] = {
        {"cut in the header", bytes.substr(0, 20), "GIF"},
        {"cut in the first frame's data", bytes.substr(0, descriptor + 20), "cut short"},
        {"cut in the last frame", bytes.substr(0, bytes.size() - 16), "GIF"},
        {"a frame wider than the screen", patched(descriptor + 5, {41, 0}), "outside the screen"},
        {"a frame placed off the screen", patched(descriptor + 1, {30, 0}), "outside the screen"},
        // The LZW code size after the descriptor (the frame has no table of
        // its own): codes of more than 12 bits.
        {"an LZW code size past the format's", patched(descriptor + 10, {15}), "GIF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefusedBeforeAnyPage(c.file, ImageFileKind::Gif, c.words);
    }
}

TEST(GifFiles, AFrameClaimingMorePixelsThanItsDataHoldsIsRefused)
{
    // A frame of one colour, its data a few bytes, made 65535 x 65535 on
    // as large a screen.
    GifFixture gif;
    gif.width = 200;
    gif.height = 200;
    gif.globalTable = GifTable(4, 0);
    gif.frames = {GifFrame(0, 0, 200, 200, 1, 0)};
    const std::string in = TempPath("lying.gif"), out = TempPath("lying-out.gif");
    ASSERT_TRUE(WriteGif(in, gif));
    std::string bytes = FileBytes(in);
    const size_t descriptor = FirstDescriptor(bytes, 4);
    ASSERT_NE(std::string::npos, descriptor);
    for (size_t at : {size_t(6), descriptor + 5})
        bytes.replace(at, 4, "\xff\xff\xff\xff");
    WriteBytes(in, bytes);
    const Copied copied = CopyThroughHost(in, out, ImageFileKind::Gif);
    EXPECT_NE(std::string::npos, copied.error.find("more than its")) << copied.error;
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(GifFiles, AStopEndsTheReadInAFramesDataAndInAnInterlacedFramesRows)
{
    // One interlaced frame: some tens of sub-blocks of data, 400 rows read
    // whole when the page starts.
    GifFixture gif;
    gif.width = 60;
    gif.height = 400;
    gif.globalTable = GifTable(16, 0);
    gif.frames = {GifFrame(0, 0, 60, 400, 16, 0)};
    gif.frames[0].interlaced = true;
    const std::string path = TempPath("stopped.gif");
    ASSERT_TRUE(WriteGif(path, gif));
    // Within the first pass's walk over the data, then within the rows.
    for (long after : {10L, 300L})
        ExpectOpenStoppedAfter(path, after);
    std::remove(path.c_str());
}

// giflib's own test pictures (animations, interlacing, transparency, a
// plain text block among them), as other programs wrote them: copied, each
// keeps every item and every index.
TEST(GifRealFiles, GiflibsOwnPicturesAreWrittenAgainWhole)
{
    const std::string folder = std::string(FX_CODEC_SOURCES) + "/giflib/";
    const std::vector<std::string> names = {"pic/fire.gif",     "pic/gifgrid.gif",  "pic/porsche.gif",
                                            "pic/solid2.gif",   "pic/treescap.gif", "pic/treescap-interlaced.gif",
                                            "pic/welcome2.gif", "pic/x-trans.gif",  "tests/wedge.gif"};
    if (FileBytes(folder + names[0]).empty())
        GTEST_SKIP() << "no " << folder << ": cmake/setup.sh fetches it";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string out = TempPath("real.gif");
        const Copied copied = CopyThroughHost(folder + name, out, ImageFileKind::Gif);
        ASSERT_EQ("", copied.error);
        EXPECT_EQ(Items(folder + name), Items(out));
        const GifFixture in = ReadGif(folder + name), back = ReadGif(out);
        ASSERT_EQ(in.frames.size(), back.frames.size());
        for (size_t f = 0; f < in.frames.size(); ++f)
            EXPECT_EQ(in.frames[f].indices, back.frames[f].indices) << "frame " << f + 1;
        std::remove(out.c_str());
    }
}
