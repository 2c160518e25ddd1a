// What an output keeps of its input, as fxhost apply writes it: everything
// the input held besides its pixels comes out as it was, or the output line
// names what changed; nothing comes out that the input did not hold. One
// table of inputs, each made with its codec library as other programs
// write such files, with the items the effect corrects (colours a chunk or
// a tag holds) and the items the line must name, with its words.
#include <algorithm>
#include <functional>
#include <cctype>
#include <cstdlib>
#include <map>

#include "tests/win/fxhost_support.h"

namespace {

const char kParms[] = "0 20 15 5 30";

struct KeepCase {
    const char* input;  // the output is "out" with the same extension
    std::function<bool(const std::string&)> make;
    std::vector<std::string> options;
    std::vector<std::string> corrected;
    std::vector<std::pair<std::string, std::string>> named;  // item, words of the line
};

std::string Shown(const std::string& bytes)
{
    std::string s;
    for (char c : bytes.substr(0, 60))
        s += (c >= 32 && c < 127) ? c : '.';
    return s + (bytes.size() > 60 ? "..." : "");
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Values in this machine's order, as libtiff takes a tag's values.
template <typename T> std::string Values(std::initializer_list<T> values)
{
    std::string s;
    for (T v : values)
        s.append(reinterpret_cast<const char*>(&v), sizeof v);
    return s;
}

std::string Chunk(const char* text, size_t bytes) { return std::string(text, bytes); }

// libtiff's TIFFDataType values.
const int kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7, kSlong = 9, kDouble = 12;

// A map scan's tags (GeoTIFF's and GDAL's), a maker's private ones and
// the page tags libtiff holds in fields of its own.
TiffOptions TaggedTiff()
{
    TiffOptions options;
    options.compression = 8;
    options.pageNumbers = true;
    options.subfileType = 2;  // a page of a multi-page document
    options.tags = {
        {33550, kDouble, Values<double>({0.5, 0.5, 0})},                       // ModelPixelScale
        {33922, kDouble, Values<double>({0, 0, 0, 440720, 3751320, 0})},       // ModelTiepoint
        {34735, kShort, Values<uint16_t>({1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0, 1, 26711})},  // GeoKeyDirectory
        {34736, kDouble, Values<double>({6378137.0, 298.257223563})},          // GeoDoubleParams
        {34737, kAscii, Chunk("WGS 84 / UTM zone 11N|\0", 24)},          // GeoAsciiParams
        {42112, kAscii, Chunk("<GDALMetadata></GDALMetadata>\0", 30)},  // GDAL_METADATA
        {42113, kAscii, Chunk("-9999\0", 6)},                           // GDAL_NODATA
        {50000, kUndefined, Chunk("\x01\x00\xfe\x7f", 4)},
        {65000, kSlong, Values<int32_t>({-1, 2, -3})},
    };
    return options;
}

// A grey ramp in the four levels of two bits.
Picture TwoBitGrey()
{
    Picture grey = MakePicture(24, 5, 1);
    for (size_t i = 0; i < grey.samples.size(); ++i)
        grey.samples[i] = static_cast<uint8_t>(i % 4);
    return grey;
}

// A camera's JPEG: EXIF first and no JFIF, the maker's own segment, IPTC
// in Photoshop's segment and again as a trailer after the image.
bool CameraJpeg(const std::string& p)
{
    JpegOptions options;
    options.libraryMarkers = false;
    options.segments = {{0xE1, Chunk("Exif\0\0MM\0*\0\0\0\x08\0\0\0\0\0\0", 20)},
                        {0xE9, "a maker's notes"},
                        {0xED, Chunk("Photoshop 3.0\0008BIM\x04\x04\0\0\0\0\0\x05\x1c\x02\x00\x00\x02\0", 32)},
                        {0xFE, "a comment"}};
    options.trailer = Chunk("\x1c\x02\x00\x00\x02\x00\x04\x1c\x02\x78\x00\x03" "abc", 15);
    return WriteJpeg(p, MakePicture(33, 17, 3), options);
}

// Another program's JFIF (version 1.02, 72 dpi) and Adobe segments.
bool JfifAdobeJpeg(const std::string& p)
{
    JpegOptions options;
    options.libraryMarkers = false;
    options.lumaHorizontal = options.lumaVertical = 1;
    options.segments = {{0xE0, Chunk("JFIF\0\x01\x02\x01\0\x48\0\x48\0\0", 14)},
                        {0xEE, Chunk("Adobe\0\x64\0\0\0\0\x01", 12)},
                        {0xFE, "after them"}};
    return WriteJpeg(p, MakePicture(19, 22, 3), options);
}

// A multi-picture file: the first image's index names the second after it.
bool MultiPictureJpeg(const std::string& p)
{
    JpegOptions options;
    options.optimized = true;
    options.libraryMarkers = false;
    options.segments = {{0xE1, Chunk("Exif\0\0II*\0\x08\0\0\0\0\0\0\0\0\0", 20)}};
    return WriteMultiPictureJpeg(p, MakePicture(40, 30, 3), options, MakePicture(8, 6, 3, false, 1));
}

// Stray bytes before the end-of-image marker: a warning, the image whole.
bool StrayBytesJpeg(const std::string& p)
{
    if (!WriteJpeg(p, MakePicture(16, 16, 1)))
        return false;
    std::string file = ReadFileBytes(p);
    file.insert(file.size() - 2, std::string(40, 'Z'));
    WriteFileBytes(p, file);
    return true;
}

// BMP headers other programs write: V5 of sRGB at another intent, with a
// profile; V4 of a calibrated colour space; 32 bits whose alpha mask no
// pixel uses.
bool V5Bmp(const std::string& p)
{
    BmpOptions options;
    options.infoSize = 124;
    options.intent = 2;
    options.pelsPerMetre = 2835;
    options.icc = std::string(300, '\x11');
    return WriteBmp(p, MakePicture(13, 7, 3), options);
}

bool CalibratedV4Bmp(const std::string& p)
{
    BmpOptions options;
    options.infoSize = 108;
    options.colourSpace = 0;
    for (int i = 0; i < 48; ++i)
        options.endpointsAndGammas += static_cast<char>(i * 5 + 1);
    return WriteBmp(p, MakePicture(10, 9, 3), options);
}

bool ZeroAlphaBmp(const std::string& p)
{
    BmpOptions options;
    options.infoSize = 124;
    options.alphaMask = true;
    options.colourSpace = 0x57696E20;  // "Win ", the system's colour space
    return WriteBmp(p, MakePicture(11, 6, 3), options);
}

const KeepCase kCases[] = {
    {"v5.bmp", V5Bmp, {}, {}, {}},
    {"calibrated.bmp", CalibratedV4Bmp, {}, {}, {}},
    {"zero-alpha.bmp", ZeroAlphaBmp, {}, {}, {}},
    {"camera.jpg", CameraJpeg, {}, {}, {}},
    {"jfif-adobe.jpg", JfifAdobeJpeg, {}, {}, {}},
    // The index's offsets follow the second image, which the new first one moves.
    {"multi-picture.jpg", MultiPictureJpeg, {}, {"APP2"}, {}},
    {"stray-bytes.jpg", StrayBytesJpeg, {}, {}, {{"", "stray bytes before a marker skipped"}}},
    {"chunks.png",
     [](const std::string& p) {
         PngOptions options;
         options.texts = {{"Title", "a chart"}, {"Author", "the tests"}};
         options.physical = true;
         return WritePng(p, MakePicture(30, 9, 3), options) &&
                InsertPngChunk(p, "gAMA", Chunk("\0\0\xb1\x8f", 4)) &&
                InsertPngChunk(p, "cHRM", std::string(32, '\x01')) &&
                InsertPngChunk(p, "tIME", Chunk("\x07\xea\x0c\x18\x17\x3b\x3b", 7)) &&
                InsertPngChunk(p, "eXIf", Chunk("MM\0*\0\0\0\x08\0\0\0\0\0\0", 14)) &&
                InsertPngChunk(p, "zTXt", Chunk("Comment\0\0x\x9c\x4b\x04\0\0\x62\0\x62", 18)) &&
                InsertPngChunk(p, "iTXt", Chunk("Title\0\0\0fr\0Titre\0un graphique", 29));
     },
     {},
     {},
     {}},
    {"palette.png",
     [](const std::string& p) {
         PngOptions options;
         options.bitDepth = 4;
         for (int i = 0; i < 16 * 3; ++i)
             options.palette.push_back(static_cast<uint8_t>(i * 5 + 3));
         options.paletteAlpha = {0, 128, 255};
         options.background = true;
         options.backgroundColour[0] = 2;
         Picture indices = MakePicture(23, 7, 1);
         for (uint8_t& v : indices.samples)
             v &= 15;
         return WritePng(p, indices, options);
     },
     {},
     {"PLTE"},
     {}},
    {"grey-key.png",
     [](const std::string& p) {
         PngOptions options;
         options.transparentColour = true;
         options.transparent[0] = 40;
         options.background = true;
         options.backgroundColour[0] = 200;
         return WritePng(p, MakePicture(26, 8, 1), options);
     },
     {},
     {"tRNS", "bKGD"},
     {}},
    {"grey2.png", [](const std::string& p) { PngOptions o; o.bitDepth = 2; return WritePng(p, TwoBitGrey(), o); },
     {},
     {},
     {{"IHDR", "as 8-bit grey PNG: 2-bit levels cannot hold every corrected grey"}}},
    {"meeting-key.png",
     [](const std::string& p) {
         // Gamma 2.0 maps 200 and 201 to 226.
         PngOptions options;
         options.transparentColour = true;
         options.transparent[0] = 200;
         Picture grey = MakePicture(16, 16, 1);
         for (size_t i = 0; i < grey.samples.size(); ++i)
             grey.samples[i] = static_cast<uint8_t>(i);
         return WritePng(p, grey, options);
     },
     {},
     {},
     {{"IHDR", "the transparent colour written as an alpha channel"}, {"tRNS", "an alpha channel"}}},
    {"nul-in-texts.png",
     [](const std::string& p) {
         PngOptions options;
         options.texts = {{"Title", "before"}, {"Comment", "first"}};
         // A NUL inside each kind of text; zTXt's stream deflates "a\0b".
         return WritePng(p, MakePicture(12, 5, 3), options) &&
                InsertPngChunk(p, "tEXt", Chunk("Comment\0first\0second", 20)) &&
                InsertPngChunk(p, "zTXt", Chunk("Comment\0\0x\x9c\x4b\x64\x48\x02\0\x01\x88\0\xc4", 20)) &&
                InsertPngChunk(p, "iTXt", Chunk("Comment\0\0\0en\0\0one\0two", 21));
     },
     {},
     {},
     {}},
    {"significant-bits.png",
     [](const std::string& p) {
         return WritePng(p, MakePicture(20, 6, 3)) && InsertPngChunk(p, "sBIT", "\x05\x06\x05") &&
                InsertPngChunk(p, "prVt", "a private chunk");
     },
     {},
     {},
     {{"sBIT", "sBIT"}, {"prVt", "prVt"}}},
    {"tagged.tif",
     [](const std::string& p) { return WriteTiff(p, {MakePicture(21, 10, 3), MakePicture(9, 4, 1, false, 1)}, TaggedTiff()); },
     {},
     {},
     {}},
    {"rationals.tif",
     [](const std::string& p) {
         // libtiff writes rationals through a float: the fixture's own are
         // put in place after, one a float holds, one it does not.
         TiffOptions options;
         options.tags = {{65001, kRational, Values<float>({0.75f})}, {65002, kRational, Values<float>({0.066f})}};
         return WriteTiff(p, {MakePicture(12, 9, 1)}, options) && SetTiffRational(p, 65001, 3, 4) &&
                SetTiffRational(p, 65002, 1, 15);
     },
     {},
     {},
     {{"p1 65002", "the exact rational of tag 65002 of the page, rounded to libtiff's float"}}},
    {"set-aside.tif",
     [](const std::string& p) {
         // A GrayResponseUnit, which libtiff reads past.
         TiffOptions options;
         options.tags = {{65003, kShort, Values<uint16_t>({2})}};
         return WriteTiff(p, {MakePicture(12, 9, 1)}, options) && RenumberTiffTag(p, 65003, 290);
     },
     {},
     {},
     {{"p1 290", "GrayResponseUnit (290) of the page, which libtiff does not carry"}}},
    {"cut-off.tif",
     [](const std::string& p) {
         // A tag whose values the file ends within: libtiff reads past it,
         // and the line says why it is gone.
         TiffOptions options;
         options.tags = {{65004, kLong, Values<uint32_t>({1, 2, 3, 4, 5, 6})}};
         return WriteTiff(p, {MakePicture(12, 9, 1)}, options) && CutOffTiffValues(p, 65004);
     },
     {},
     {},
     {{"p1 65004", "tag 65004 of the page, whose values run past the end of the file"}}},
    {"animation.webp",
     [](const std::string& p) {
         WebpFixture webp;
         webp.width = 24;
         webp.height = 16;
         webp.animated = true;
         webp.loopCount = 5;
         webp.background = 0xFF102030;
         webp.icc = "a profile";
         webp.exif = std::string("II*\0\x08\0\0\0\0\0\0\0", 12);
         webp.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
         WebpFrameFixture frame;
         frame.picture = MakePicture(24, 16, 4);
         frame.duration = 50;
         WebpFrameFixture lossy;
         lossy.picture = MakePicture(10, 8, 3, false, 1);
         lossy.lossless = false;
         lossy.left = 4;
         lossy.top = 6;
         lossy.duration = 90;
         lossy.disposeToBackground = true;
         lossy.blend = false;
         webp.frames = {frame, lossy};
         return WriteWebp(p, webp);
     },
     {},
     {"ANIM"},  // its background colour
     {}},
    {"animation.gif",
     [](const std::string& p) {
         GifFixture gif;
         gif.width = 20;
         gif.height = 12;
         gif.globalTable.assign(8 * 3, 77);
         gif.background = 2;
         gif.loopCount = 0;
         gif.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
         GifFrameFixture frame;
         frame.width = 20;
         frame.height = 12;
         frame.indices.assign(240, 3);
         frame.delay = 15;
         frame.extensions.push_back(GifBlock{0xFE, {"a comment"}});
         GifFrameFixture second = frame;
         second.left = 4;
         second.top = 2;
         second.width = 9;
         second.height = 6;
         second.indices.resize(54);
         second.table.assign(4 * 3, 200);
         second.transparent = 1;
         second.disposal = 2;
         second.interlaced = true;
         second.extensions = {GifBlock{0xFF, {"PRIVATEAPP1", "data of its own"}}};
         gif.frames = {frame, second};
         gif.trailing.push_back(GifBlock{0xFE, {"written last"}});
         return WriteGif(p, gif);
     },
     {},
     {"global table", "f2 table"},
     {}},
    {"described.tif",
     [](const std::string& p) {
         TiffOptions options;
         options.compression = 5;
         options.predictor = 2;
         options.description = "a chart";
         return WriteTiff(p, {MakePicture(21, 10, 3), MakePicture(9, 4, 1, false, 1)}, options);
     },
     {},
     {},
     {}},
};

class Keeps : public HostTest {};

} // namespace

TEST_F(Keeps, EveryItemOfTheInputIsKeptOrNamedAndNothingIsAdded)
{
    for (const KeepCase& c : kCases) {
        SCOPED_TRACE(c.input);
        const std::string input = c.input;
        const std::string output = "out" + input.substr(input.find_last_of('.'));
        ASSERT_TRUE(c.make(path(input)));
        std::vector<std::string> args = {"apply", "--parms", kParms, path(input), "-o", path(output)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const HostRun run = RunHost(args, folder());
        ASSERT_EQ(0u, run.exitCode) << run.out << run.err;

        std::vector<std::string> named;
        for (const auto& n : c.named) {
            named.push_back(n.first);
            EXPECT_NE(std::string::npos, run.out.find(n.second)) << "the line names no " << n.first << ": " << run.out;
        }
        std::map<std::string, std::string> out;
        for (const FileItem& item : ListFileItems(path(output)))
            out[item.name] = item.bytes;
        const std::vector<FileItem> in = ListFileItems(path(input));
        ASSERT_FALSE(in.empty());
        std::vector<std::string> inNames;
        for (const FileItem& item : in) {
            inNames.push_back(item.name);
            if (Has(named, item.name))
                continue;
            auto kept = out.find(item.name);
            if (kept == out.end()) {
                ADD_FAILURE() << item.name << " dropped without a word: " << Shown(item.bytes) << "\n" << run.out;
                continue;
            }
            if (!Has(c.corrected, item.name))
                EXPECT_EQ(item.bytes, kept->second) << item.name << " changed without a word\n" << run.out;
        }
        for (const auto& item : out) {
            if (!Has(inNames, item.first) && !Has(named, item.first))
                ADD_FAILURE() << item.first << " added without a word: " << Shown(item.second) << "\n" << run.out;
        }
    }
}

// Whether the line names TIFF tag `tag`: "Name (297)" or "tag 65000".
bool NamesTag(const std::string& line, int tag)
{
    const std::string number = std::to_string(tag);
    for (const std::string& form : {"(" + number + ")", "tag " + number}) {
        for (size_t at = line.find(form); at != std::string::npos; at = line.find(form, at + 1)) {
            const size_t end = at + form.size();
            if (end == line.size() || !std::isdigit(static_cast<unsigned char>(line[end])))
                return true;
        }
    }
    return false;
}

// libtiff's own test images, as other programs wrote them: every tag of
// every page and private directory comes out as it was, is the page's form
// (which the writer makes anew: where the strips lie, how the samples are
// stored), or the line names it. A ColorMap is the corrected palette.
TEST_F(Keeps, LibtiffsTestImagesKeepEveryTagOrTheLineNamesIt)
{
    const std::string images = std::string(FX_CODEC_SOURCES) + "/tiff/test/images/";
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE find = FindFirstFileA(("Z:" + images + "*.tif*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "no " << images << ": cmake/setup.sh fetches it";
    do
        names.push_back(found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    // The form: dimensions, sample layout, compression and its tables, strips and tiles.
    const int kForm[] = {256, 257, 258, 259, 262, 266, 277, 278, 284, 292, 293, 317, 322, 323, 338, 339, 347,
                         530, 531, 532, 32995, 32996};
    const int kColorMap = 320;
    int written = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string input = "Z:" + images + name;
        const HostRun run = RunHost({"apply", "--parms", kParms, input, "-o", path("out.tif")}, folder());
        if (run.exitCode != 0) {
            EXPECT_EQ(1u, run.exitCode);
            EXPECT_NE(std::string::npos, run.err.find(": ")) << run.err;
            continue;
        }
        ++written;
        std::map<std::string, std::string> out;
        for (const FileItem& item : ListFileItems(path("out.tif")))
            out[item.name] = item.bytes;
        for (const FileItem& item : ListFileItems(input)) {
            const int tag = std::atoi(item.name.substr(item.name.find_last_of(' ') + 1).c_str());
            if (std::find(std::begin(kForm), std::end(kForm), tag) != std::end(kForm) || tag == kColorMap)
                continue;
            const auto kept = out.find(item.name);
            if (kept != out.end() && kept->second == item.bytes)
                continue;
            EXPECT_TRUE(NamesTag(run.out, tag))
                << item.name << " " << Shown(item.bytes) << " is "
                << (kept == out.end() ? "dropped" : "changed to " + Shown(kept->second)) << " without a word: "
                << run.out;
        }
    }
    EXPECT_GE(written, 10);
}
