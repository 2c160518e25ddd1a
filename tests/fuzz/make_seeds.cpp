// Writes the binary seeds of the fuzz targets whose inputs are not text into
// OUT/<target>/, so that no binary file lives in the repository: the image
// files through the codec libraries (tests/support/image_fixtures), the rest
// byte by byte as the targets read them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "tests/support/image_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Bytes as the targets read them: integers little-endian.

struct Seed {
    Bytes bytes;

    Seed& i32(std::initializer_list<int64_t> values)
    {
        for (int64_t v : values) {
            const uint32_t u = static_cast<uint32_t>(v);
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<uint8_t>(u >> shift));
        }
        return *this;
    }
    Seed& i16(std::initializer_list<int> values)
    {
        for (int v : values) {
            bytes.push_back(static_cast<uint8_t>(v));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
        return *this;
    }
    Seed& u8(std::initializer_list<int> values)
    {
        for (int v : values)
            bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Seed& repeat(int count, std::initializer_list<int> values)
    {
        for (int i = 0; i < count; ++i)
            u8(values);
        return *this;
    }
    Seed& text(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // UTF-16 units of an ASCII text.
    Seed& utf16(const std::string& s)
    {
        for (char c : s)
            u8({c, 0});
        return *this;
    }
    Seed& append(const Seed& other)
    {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
};

bool failed = false;

std::string Folder(const std::string& out, const std::string& target)
{
    const std::string folder = out + "/" + target;
    mkdir(out.c_str(), 0777);
    mkdir(folder.c_str(), 0777);
    return folder;
}

void Write(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (!file || std::fclose(file) != 0 || !ok) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        failed = true;
    }
}

void Check(bool ok, const std::string& path)
{
    if (!ok) {
        std::fprintf(stderr, "make_seeds: the codec library did not write %s\n", path.c_str());
        failed = true;
    }
}

// ---- row_mapping_fuzz: left top right bottom, layout choice, four levels
// (one byte each), range start and end, a row pick, then the samples.

void RowMappingSeeds(const std::string& d)
{
    Write(d + "/grey_four_rows",
          Seed().i32({0, 0, 3, 3}).u8({0, 20, 10, 5, 10}).i32({100, 200, 2}).u8({0, 64, 128, 191, 255}).bytes);
    Write(d + "/rgb_one_row",
          Seed().i32({0, 0, 1, 0}).u8({1, 20, 10, 5, 10}).i32({0, 0, 0}).u8({64, 64, 64, 1, 2, 3}).bytes);
    Write(d + "/cmyk_downward_range",
          Seed().i32({2, 5, 2, 7}).u8({2, 20, 20, 20, 20}).i32({200, 100, 1}).u8({191, 64, 0, 255}).bytes);
    Write(d + "/right_before_left", Seed().i32({5, 0, 4, 9}).u8({0, 10, 10, 10, 10}).i32({0, 1000, 7}).u8({1}).bytes);
    Write(d + "/bottom_above_top", Seed().i32({0, 9, 0, 0}).u8({1, 10, 10, 10, 10}).i32({0, 1000, 7}).u8({1}).bytes);
    Write(d + "/widest_rectangle", Seed()
                                       .i32({-2147483648LL, -2147483648LL, 2147483647, 2147483647})
                                       .u8({194, 0, 1, 41, 127})
                                       .i32({99})
                                       .i32({-2147483648LL, 2147483647, 5})
                                       .u8({7})
                                       .bytes);
}

// ---- template_font_fuzz: spare bytes, point size, face length (bit 7 ends
// the face with a zero unit), the face's UTF-16 units, then the template.

// DLGTEMPLATE with no menu, no class, no title.
Seed DialogHeader(int64_t style, int items)
{
    return Seed().i32({style, 0}).u8({items & 255, items >> 8}).repeat(14, {0});
}

// One DLGITEMTEMPLATE: a button with an ordinal class and a title.
Seed Button()
{
    return Seed()
        .i32({0x50010000, 0})
        .u8({1, 0, 2, 0, 30, 0, 12, 0, 0xE8, 0x03, 0xFF, 0xFF, 0x80, 0})
        .utf16("OK")
        .u8({0, 0, 0, 0});
}

void TemplateFontSeeds(const std::string& d)
{
    Write(d + "/font_block_two_items", Seed()
                                           .u8({64, 10, 0, 0x80 | 6})
                                           .utf16("Panel")
                                           .u8({0, 0})
                                           .append(DialogHeader(0x50000040, 2))
                                           .u8({8, 0})
                                           .utf16("Placeholder")
                                           .u8({0, 0, 0, 0})
                                           .append(Button())
                                           .append(Button())
                                           .bytes);
    Write(d + "/no_font_block_longest_face", Seed()
                                                 .u8({68, 9, 0, 0x80 | 32})
                                                 .utf16("ABCDEFGHIJKLMNOPQRSTUVWXYZabcde")
                                                 .u8({0, 0})
                                                 .append(DialogHeader(0x50000000, 1))
                                                 .append(Button())
                                                 .bytes);
    Write(
        d + "/no_items_empty_face",
        Seed().u8({0, 12, 0, 0x80 | 1, 0, 0}).append(DialogHeader(0x40, 0)).u8({8, 0}).utf16("Face").u8({0, 0}).bytes);
    Write(d + "/ordinals_and_unterminated_face",
          Seed()
              .u8({64, 10, 0, 5})
              .utf16("Open")
              .i32({0x40, 0})
              .u8({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 7, 0, 0xFF, 0xFF, 9, 0})
              .utf16("Title")
              .u8({0, 0, 8, 0})
              .utf16("Face")
              .u8({0, 0, 0, 0})
              .append(Button())
              .bytes);
}

// ---- render_bands_fuzz: bit count choice (0: 4, 1: 8, 2: 24, 3: the next
// integer), left, right, band row limit, a width offset from 1285, a width.

void RenderBandsSeeds(const std::string& d)
{
    Write(d + "/widest_24_bit_band", Seed().u8({2}).i32({0, 1283, 0, 0, 1284}).bytes);
    Write(d + "/too_wide_for_16_rows", Seed().u8({2}).i32({0, 1284, 16, -1, 1285}).bytes);
    Write(d + "/empty_span_4_bit", Seed().u8({0}).i32({5, 4, 0, 100, 1}).bytes);
    Write(d + "/right_before_left_8_bit", Seed().u8({1}).i32({10, 2, 7, -2000, 21845}).bytes);
    Write(d + "/unknown_bit_count", Seed().u8({3}).i32({32, 0, 99, 0, 0, 100}).bytes);
}

// ---- image_decode_fuzz, BMP: a 40-, 124- or 12-byte info header, masks or
// a palette, then the rows (each padded to 4 bytes), in the file header.
// The fuzzer reaches truncations and lies from these.

Seed BmpInfo(int width, int height, int bits, int compression, int coloursUsed)
{
    return Seed().i32({40, width, height}).i16({1, bits}).i32({compression, 0, 2835, 2835, coloursUsed, 0});
}

// `header`: the info header and what comes before the rows.
void WriteBmp(const std::string& path, const Seed& body, size_t header)
{
    Write(path, Seed()
                    .text("BM")
                    .i32({static_cast<int64_t>(14 + body.bytes.size()), 0, static_cast<int64_t>(14 + header)})
                    .append(body)
                    .bytes);
}

void BmpSeeds(const std::string& d)
{
    WriteBmp(d + "/bmp_rgb24_bottom_up",
             BmpInfo(3, 2, 24, 0, 0).u8({1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}), 40);
    WriteBmp(d + "/bmp_palette8_top_down",
             BmpInfo(3, -2, 8, 0, 4).i32({0x000000, 0xFF0000, 0x00FF00, 0x0000FF}).u8({0, 1, 2, 0, 3, 2, 1, 0}), 56);
    WriteBmp(d + "/bmp_palette4",
             BmpInfo(5, 2, 4, 0, 3).i32({0x102030, 0x405060, 0x708090}).u8({0x01, 0x20, 0x10, 0, 0x22, 0x11, 0, 0}),
             52);
    WriteBmp(d + "/bmp_bilevel", BmpInfo(9, 2, 1, 0, 0).i32({0, 0xFFFFFF}).u8({0xA5, 0x80, 0, 0, 0x5A, 0x00, 0, 0}),
             48);
    Seed ramp = BmpInfo(2, 2, 8, 0, 0);
    for (int g = 0; g < 256; ++g)
        ramp.u8({g, g, g, 0});
    WriteBmp(d + "/bmp_grey_ramp", ramp.u8({0, 255, 0, 0, 128, 64, 0, 0}), 1064);
    WriteBmp(d + "/bmp_rgb565",
             BmpInfo(2, 2, 16, 3, 0).i32({0xF800, 0x07E0, 0x001F}).u8({0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}),
             52);
    WriteBmp(d + "/bmp_rgb555", BmpInfo(2, 2, 16, 0, 0).u8({0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}), 40);
    WriteBmp(d + "/bmp_bgra32_v5_profile",
             Seed()
                 .i32({124, 2, 2})
                 .i16({1, 32})
                 .i32({3, 16, 2835, 2835, 0, 0})
                 .i32({0xFF0000, 0xFF00, 0xFF, 0xFF000000LL, 0x4D424544})
                 .repeat(48, {0})
                 .i32({4, 124 + 16, 8, 0})
                 .u8({1, 2, 3, 0, 4, 5, 6, 128, 7, 8, 9, 255, 10, 11, 12, 64})
                 .text("acspICC!"),
             124);
    WriteBmp(d + "/bmp_core_palette",
             Seed().i32({12}).i16({2, 2, 1, 8}).u8({10, 20, 30, 40, 50, 60, 0, 1, 0, 0, 1, 0, 0, 0}), 18);
    // Run-length rows: runs, an absolute run, a skip, the ends of line and bitmap.
    WriteBmp(d + "/bmp_rle8",
             BmpInfo(4, 3, 8, 1, 4)
                 .i32({0, 0xFF0000, 0x00FF00, 0x0000FF})
                 .u8({2, 1, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 1, 3, 2, 0, 1}),
             56);
    WriteBmp(d + "/bmp_rle4",
             BmpInfo(5, 2, 4, 2, 3).i32({0x102030, 0x405060, 0x708090}).u8({5, 0x12, 0, 0, 0, 3, 0x12, 0x10, 0, 1}),
             52);
    // Tall run-length files whose rows are mostly skipped: every band must
    // cost little, whether past the end of the bitmap or among skips.
    WriteBmp(d + "/bmp_rle8_tall_early_end",
             BmpInfo(4, 8000, 8, 1, 4).i32({0, 0xFF0000, 0x00FF00, 0x0000FF}).repeat(64, {208, 1}).u8({0, 1}), 56);
    WriteBmp(
        d + "/bmp_rle8_tall_skips",
        BmpInfo(4, 8000, 8, 1, 4).i32({0, 0xFF0000, 0x00FF00, 0x0000FF}).repeat(32, {2, 3, 0, 2, 1, 255}).u8({0, 1}),
        56);
}

// An ICC profile of one tag, whose bytes do not compress: libpng refuses
// an iCCP chunk of fewer than 92 bytes.
Bytes IccProfile()
{
    Bytes profile(144 + 8 + 192, 0);
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            profile[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    };
    const auto put = [&](size_t at, const char* text) {
        for (size_t k = 0; text[k]; ++k)
            profile[at + k] = static_cast<uint8_t>(text[k]);
    };
    put32(0, static_cast<uint32_t>(profile.size()));
    put(12, "mntrRGB XYZ ");
    put(36, "acsp");
    put32(68, 0xF6D6);
    put32(72, 0x10000);
    put32(76, 0xD32D);
    put32(128, 1);
    put(132, "cprt");
    put32(136, 144);
    put32(140, 8 + 192);
    put(144, "text");
    for (size_t i = 0; i < 192; ++i)
        profile[152 + i] = static_cast<uint8_t>(((i * 2654435761u) >> 13 & 0x7F) | 0x20);
    return profile;
}

// ---- image_decode_fuzz, JPEG: one file per form the reader handles
// (sampling, progressive, grey, Adobe CMYK, YCCK, restart intervals,
// arithmetic coding), files with every metadata segment, and a
// multi-picture file (an MPF index naming a second image after the first).

std::vector<JpegMarkerSegment> JpegMetadata()
{
    return {{0xE1, std::string("Exif\0\0II*\0\10\0\0\0\1\0\22\1\3\0\1\0\0\0\6\0\0\0\0\0\0\0", 32)},
            {0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41)},
            {0xED, std::string("Photoshop 3.0\0"
                               "8BIM\4\4\0\0\0\0\0\5\34\2x\0\1a\0",
                               33)},
            {0xFE, "seed"}};
}

void JpegSeeds(const std::string& d)
{
    struct Form {
        JpegStoredForm form;  // named for its seed
        bool metadata;
        bool arithmetic = false;
    };
    const Form forms[] = {
        {{"jpeg_q92_444_metadata", JCS_YCbCr, 92, 1, 1, false, 19, 13}, true},
        {{"jpeg_q75_420", JCS_YCbCr, 75, 2, 2, false, 19, 13}, false},
        {{"jpeg_422_restarts", JCS_YCbCr, 85, 2, 1, false, 19, 13, 2}, false},
        {{"jpeg_progressive_420", JCS_YCbCr, 80, 2, 2, true, 19, 13}, false},
        {{"jpeg_grey", JCS_GRAYSCALE, 90, 1, 1, false, 19, 13}, false},
        {{"jpeg_adobe_cmyk", JCS_CMYK, 90, 1, 1, false, 19, 13}, false},
        {{"jpeg_ycck_progressive", JCS_YCCK, 88, 2, 2, true, 19, 13}, true},
        {{"jpeg_arithmetic_422", JCS_YCbCr, 85, 2, 1, false, 19, 13, 2}, false, true},
        {{"jpeg_arithmetic_progressive", JCS_YCbCr, 80, 2, 2, true, 19, 13}, false, true},
    };
    for (const Form& f : forms) {
        JpegExtras extras;
        extras.arithmetic = f.arithmetic;
        if (f.metadata) {
            extras.segments = JpegMetadata();
            extras.icc = Bytes(300);
            for (size_t i = 0; i < extras.icc.size(); ++i)
                extras.icc[i] = static_cast<uint8_t>(i);
        }
        Write(d + "/" + f.form.name, JpegFormBytes(f.form, extras));
    }
    const std::string path = d + "/jpeg_multi_picture";
    Check(WriteMultiPictureJpeg(path, MakePicture(19, 13, 3), JpegOptions(), MakePicture(8, 5, 1)), path);
}

// ---- image_decode_fuzz, PNG: every colour type, bit depth and
// interlacing, with tRNS, and files carrying every metadata chunk the host
// keeps (texts and tIME after the image data too).

void PngSeeds(const std::string& d)
{
    struct Form {
        const char* name;
        int width, height, channels, bits;
        bool interlaced;
        bool palette;
    };
    const Form forms[] = {
        {"png_grey1", 9, 5, 1, 1, false, false},        {"png_grey2_interlaced_trns", 9, 9, 1, 2, true, false},
        {"png_grey4", 7, 3, 1, 4, false, false},        {"png_grey_alpha8", 6, 4, 2, 8, false, false},
        {"png_rgb8_trns", 5, 4, 3, 8, false, false},    {"png_rgba8_interlaced", 10, 10, 4, 8, true, false},
        {"png_palette2_trns", 8, 3, 1, 2, false, true}, {"png_palette8_interlaced", 5, 5, 1, 8, true, true},
        {"png_rgb16", 3, 3, 3, 16, false, false},       {"png_grey_alpha16_interlaced", 4, 4, 2, 16, true, false},
    };
    for (const Form& f : forms) {
        Picture picture = MakePicture(f.width, f.height, f.channels);
        PngOptions options;
        options.bitDepth = f.bits;
        options.interlaced = f.interlaced;
        // Interlaced image data in several chunks, as many writers split it.
        options.idatBytes = f.interlaced ? 64 : 0;
        const std::string name = f.name;
        if (f.bits < 8 || f.palette) {
            const int levels = f.palette ? 4 : 1 << f.bits;
            for (uint8_t& s : picture.samples)
                s = static_cast<uint8_t>(s % levels);
        }
        if (f.palette) {
            for (int i = 0; i < 12; ++i)
                options.palette.push_back(static_cast<uint8_t>(i));
            if (name.find("trns") != std::string::npos)
                options.paletteAlpha = {0x00, 0x80};
        } else if (name.find("trns") != std::string::npos) {
            options.transparentColour = true;
            options.transparent[0] = f.channels == 1 ? 2 : 1;
            options.transparent[1] = 2;
            options.transparent[2] = 3;
        }
        const std::string path = d + "/" + name + ".png";
        Check(WritePng(path, picture, options), path);
    }
    PngOptions every;
    every.everyMetadataChunk = true;
    every.physical = true;
    every.icc = IccProfile();
    every.idatBytes = 16;
    const std::string withProfile = d + "/png_rgb8_every_metadata_chunk.png";
    Check(WritePng(withProfile, MakePicture(4, 4, 3), every), withProfile);
    every.icc.clear();
    const std::string withSrgb = d + "/png_rgb8_srgb_and_metadata.png";
    Check(WritePng(withSrgb, MakePicture(4, 4, 3), every), withSrgb);
}

// ---- image_decode_fuzz, TIFF: one file per form the reader handles (grey
// of 1 to 16 bits, white-is-zero, palette, RGB, JPEG YCbCr, CMYK, alpha;
// strips or tiles, chunky or planes; several pages) and one with the
// metadata tags and an EXIF directory.

void TiffSeeds(const std::string& d)
{
    const uint16_t lzw = COMPRESSION_LZW, deflate = COMPRESSION_ADOBE_DEFLATE, none = COMPRESSION_NONE;
    const uint16_t chunky = PLANARCONFIG_CONTIG, planes = PLANARCONFIG_SEPARATE;
    const uint16_t plain = PREDICTOR_NONE, predicted = PREDICTOR_HORIZONTAL;
    struct File {
        const char* name;
        std::vector<TiffStoredForm> pages;
        bool metadata;
    };
    const TiffStoredForm grey8 = {"grey8", PHOTOMETRIC_MINISBLACK, 8, false, lzw, predicted, chunky, 0, 5};
    const TiffStoredForm ycbcr = {"ycbcr", PHOTOMETRIC_YCBCR, 8, false, COMPRESSION_JPEG, plain, chunky, 0, 16};
    const TiffStoredForm cmyk = {"cmyk", PHOTOMETRIC_SEPARATED, 8, false, lzw, predicted, planes, 0, 5};
    const File files[] = {
        {"tiff_grey8_lzw_metadata", {grey8}, true},
        {"tiff_white1_packbits",
         {{"white1", PHOTOMETRIC_MINISWHITE, 1, false, COMPRESSION_PACKBITS, plain, chunky, 0, 5}}, false},
        {"tiff_grey4_tiles", {{"grey4", PHOTOMETRIC_MINISBLACK, 4, false, deflate, plain, chunky, 16, 0}}, false},
        {"tiff_grey16_alpha", {{"grey16a", PHOTOMETRIC_MINISBLACK, 16, true, lzw, predicted, chunky, 0, 5}}, false},
        {"tiff_palette4_none", {{"palette4", PHOTOMETRIC_PALETTE, 4, false, none, plain, chunky, 0, 5}}, false},
        {"tiff_rgba_planes_tiles", {{"rgba", PHOTOMETRIC_RGB, 8, true, deflate, predicted, planes, 16, 0}}, false},
        {"tiff_jpeg_ycbcr", {ycbcr}, false},
        {"tiff_cmyk_planes", {cmyk}, false},
        {"tiff_three_pages",
         {grey8, {"rgb_jpeg_tiles", PHOTOMETRIC_RGB, 8, false, COMPRESSION_JPEG, plain, chunky, 16, 0},
          {"cmyka", PHOTOMETRIC_SEPARATED, 8, true, COMPRESSION_PACKBITS, plain, planes, 0, 5}},
         false},
    };
    for (const File& f : files) {
        const std::string path = d + "/" + f.name;
        Check(f.metadata ? WriteTiffFormsWithMetadata(path, f.pages) : WriteTiffForms(path, f.pages), path);
    }
}

// ---- image_decode_fuzz, GIF: a still image with a global table, and an
// animation with a table of its own, transparency, the loop count, a
// comment after the last frame, and an interlaced frame.

void GifSeeds(const std::string& d)
{
    GifFixture still;
    still.width = 11;
    still.height = 7;
    still.background = 1;
    still.globalTable = GifTable(4, 0);
    still.frames = {GifFrame(0, 0, 11, 7, 4, 0)};
    Check(WriteGif(d + "/gif_still", still), d + "/gif_still");

    GifFixture animation = still;
    animation.loopCount = 0;
    GifFrameFixture second = GifFrame(2, 1, 9, 6, 8, 1);
    second.interlaced = true;
    second.table = GifTable(8, 9);
    second.delay = 12;
    second.disposal = 2;  // the background
    second.transparent = 2;
    animation.frames.push_back(second);
    animation.trailing = {GifBlock{0xFE, {"seed"}}};
    Check(WriteGif(d + "/gif_animation", animation), d + "/gif_animation");
}

// ---- image_decode_fuzz, WebP: lossless with alpha, lossy with alpha and
// metadata chunks, and an animation of a lossless and a lossy frame at an
// offset.

void WebpSeeds(const std::string& d)
{
    WebpFrameFixture lossless;
    lossless.picture = MakePicture(16, 12, 4);
    WebpFixture still;
    still.width = 16;
    still.height = 12;
    still.frames = {lossless};
    Check(WriteWebp(d + "/webp_lossless_alpha", still), d + "/webp_lossless_alpha");

    WebpFixture lossy = still;
    lossy.frames[0].lossless = false;
    lossy.frames[0].quality = 60;
    lossy.exif = std::string("II*\0\x08\0\0\0\0\0", 10);
    lossy.xmp = "<x:xmpmeta/>";
    Check(WriteWebp(d + "/webp_lossy_metadata", lossy), d + "/webp_lossy_metadata");

    WebpFixture animation = still;
    animation.animated = true;
    WebpFrameFixture second;
    second.picture = MakePicture(8, 6, 3, false, 1);
    second.lossless = false;
    second.left = 4;
    second.top = 2;
    second.duration = 40;
    second.disposeToBackground = true;
    animation.frames.push_back(second);
    Check(WriteWebp(d + "/webp_animation", animation), d + "/webp_animation");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUT\n");
        return 2;
    }
    const std::string out = argv[1];
    RowMappingSeeds(Folder(out, "row_mapping_fuzz"));
    TemplateFontSeeds(Folder(out, "template_font_fuzz"));
    RenderBandsSeeds(Folder(out, "render_bands_fuzz"));
    const std::string images = Folder(out, "image_decode_fuzz");
    BmpSeeds(images);
    JpegSeeds(images);
    PngSeeds(images);
    TiffSeeds(images);
    GifSeeds(images);
    WebpSeeds(images);
    return failed ? 1 : 0;
}
