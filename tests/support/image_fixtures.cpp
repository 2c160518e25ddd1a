/*
 * Builds image files in PNG, BMP, TIFF, GIF and WebP from plain structures, and reads such files
 * back into the same kind of structures so that tests can compare them. Sample values come from
 * arithmetic on position, channel and sometimes a seed, so an expected value can be worked out
 * again instead of being stored. The PNG functions share one PngFile holding the libpng structures
 * and the source or sink: a caller creates it, SetPngIo connects it, a body reads or writes, and
 * the caller destroys it. Functions that take a path report failure as false or an empty result,
 * while the PNG functions built on PngCalls abort the process. The libtiff message handlers are
 * process-wide state, replaced when a file is opened through OpenTiffQuietly.
 */
#include "tests/support/image_fixtures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

namespace {

// ---- PNG, through libpng's own read and write structures. Errors longjmp
// back to the setjmp of the function that owns only C data.

// A file on disk, or bytes in memory (`out` to write, `in` from `at` to read).
struct PngFile {
    // SetPngIo looks at `file` first, then `out`, and takes `in` when both are null, so a caller
    // fills in exactly one of the three. None of them is owned here: the function that set them up
    // closes or keeps them.
    std::FILE* file = nullptr;
    std::vector<uint8_t>* out = nullptr;
    const std::vector<uint8_t>* in = nullptr;
    // Stays at or below in->size(), because TakePngBytes checks the remaining length before it
    // advances. The subtraction in that check therefore cannot wrap.
    size_t at = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// libpng hands over its output in pieces of whatever length suits it. The io pointer is the
// PngFile registered by SetPngIo, so each piece is appended to the vector that its `out` points
// to.
void AppendPngBytes(png_structp png, png_bytep data, size_t length)
{
    PngFile* f = static_cast<PngFile*>(png_get_io_ptr(png));
    f->out->insert(f->out->end(), data, data + length);
}

// Passed in place of a null flush function, for which libpng would fall back to its stdio flush
// and treat the PngFile pointer as a FILE*.
void FlushNothing(png_structp) {}

// Serves libpng exactly `length` bytes from memory or fails. A short read cannot be reported by a
// return value, so it goes through png_error, which does not come back here and leaves the copy
// below unreached.
void TakePngBytes(png_structp png, png_bytep data, size_t length)
{
    PngFile* f = static_cast<PngFile*>(png_get_io_ptr(png));
    if (length > f->in->size() - f->at)
        png_error(png, "the file ends early");
    std::memcpy(data, f->in->data() + f->at, length);
    f->at += length;
}

// libpng keeps the pointer `f` for its callbacks, so the PngFile must stay where it is until the
// libpng structures are destroyed. This has to run before the first call that reads or writes.
void SetPngIo(PngFile* f)
{
    if (f->file)
        png_init_io(f->png, f->file);
    else if (f->out)
        png_set_write_fn(f->png, f, AppendPngBytes, FlushNothing);
    else
        png_set_read_fn(f->png, f, TakePngBytes);
}

// A palette overrides the channel count, since the samples are then indices. Without one, 1, 2 and
// 4 channels map to grey, grey with alpha and RGB with alpha, and any other count is written as
// RGB.
int PngColorType(const Picture& picture, const PngOptions& options)
{
    if (!options.palette.empty())
        return PNG_COLOR_TYPE_PALETTE;
    switch (picture.channels) {
    case 1: return PNG_COLOR_TYPE_GRAY;
    case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 4: return PNG_COLOR_TYPE_RGB_ALPHA;
    default: return PNG_COLOR_TYPE_RGB;
    }
}

// Rows packed to the bit depth: 8-bit values are the samples (indices or
// levels already within the depth); 16 bits repeat each byte.
std::vector<uint8_t> PackRow(const uint8_t* row, int values, int bitDepth)
{
    std::vector<uint8_t> packed;
    if (bitDepth == 16) {
        // The value 0xAB becomes 0xABAB, which spans the full 16-bit range. With both bytes equal
        // the result is the same in either byte order, so the row suits libpng, which takes
        // big-endian samples, and libtiff, which takes native ones.
        for (int i = 0; i < values; ++i) {
            packed.push_back(row[i]);
            packed.push_back(row[i]);
        }
        return packed;
    }
    if (bitDepth == 8)
        return std::vector<uint8_t>(row, row + values);
    const int perByte = 8 / bitDepth;
    // Rounds up so that a partly filled last byte is kept, and starts from zero because the loop
    // below ORs values in. Five 2-bit values need (5 + 3) / 4 = 2 bytes.
    packed.assign((values + perByte - 1) / perByte, 0);
    // The first value lands in the highest bits, as PNG and TIFF both expect. At 2 bits, the
    // values 1, 2, 3, 0 shift by 6, 4, 2, 0 and give 0x40 | 0x20 | 0x0C = 0x6C. A value beyond the
    // depth would spill into its neighbour's bits.
    for (int i = 0; i < values; ++i)
        packed[i / perByte] |= static_cast<uint8_t>(row[i] << (8 - bitDepth * (i % perByte + 1)));
    return packed;
}

// Grey in [0], or red, green, blue.
png_color_16 Colour16(const uint8_t levels[3])
{
    // The first level goes into both grey and red, so one helper serves both kinds of image:
    // libpng writes the grey member for a grey image and the three others for a colour one.
    png_color_16 colour = {};
    colour.gray = levels[0];
    colour.red = levels[0];
    colour.green = levels[1];
    colour.blue = levels[2];
    return colour;
}

// The casts are there because png_text has non-const pointers. The strings are borrowed, so they
// must live until png_set_text has been called with the result.
png_text Text(const char* keyword, const char* text, int compression)
{
    png_text t = png_text();
    t.compression = compression;
    t.key = const_cast<char*>(keyword);
    t.text = const_cast<char*>(text);
    return t;
}

// libpng writes sRGB only without an iCCP chunk, which says more.
void SetMetadataBeforeImage(png_structp png, png_infop info, bool srgb)
{
    // The caller passes true when no ICC profile was set, so the file describes its colour space
    // by one of the two chunks.
    if (srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_gAMA_fixed(png, info, 45455);
    png_set_cHRM_fixed(png, info, 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000);
    static const uint8_t exif[] = {'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0,
                                   3,   0,   0, 0,    1, 0, 6, 0, 0, 0, 0,    0,    0};
    png_set_eXIf_1(png, info, sizeof exif, const_cast<png_bytep>(exif));
    // One text for each of three storage forms: plain tEXt, compressed zTXt and uncompressed iTXt.
    // The compression constant is what makes libpng choose the chunk type.
    png_text texts[3] = {Text("Title", "Harbour", PNG_TEXT_COMPRESSION_NONE),
                         Text("Description", "A harbour at dusk", PNG_TEXT_COMPRESSION_zTXt),
                         Text("XML:com.adobe.xmp", "<x:xmpmeta/>", PNG_ITXT_COMPRESSION_NONE)};
    png_set_text(png, info, texts, 3);
}

// Runs between png_write_image and png_write_end. What is set here was not known when
// png_write_info ran, so png_write_end puts it after the image data, which gives readers metadata
// on both sides of the IDAT chunks.
void SetMetadataAfterImage(png_structp png, png_infop info)
{
    // The bytes 0xC3 0xB8 are one letter in UTF-8, the encoding iTXt text uses. The hex escape
    // ends at the letter r, which is not a hex digit; a following a to f would be taken into it.
    png_text author = Text("Author", "J\xc3\xb8rgen", PNG_ITXT_COMPRESSION_zTXt);
    author.lang = const_cast<char*>("da");
    author.lang_key = const_cast<char*>("Forfatter");
    png_set_text(png, info, &author, 1);
    png_time time = {2026, 12, 24, 11, 30, 59};
    png_set_tIME(png, info, &time);
    // Written before the image already; libpng would write it again.
    png_set_invalid(png, info, PNG_INFO_eXIf);
}

bool PngWriteAll(PngFile* f, const Picture& picture, const PngOptions& options, std::vector<std::vector<uint8_t>>* rows)
{
    // Must come before any libpng call that can fail, because the writers create their structures
    // without an error function and libpng then jumps here. The jump makes setjmp return non-zero,
    // and the caller still owns and destroys the structures.
    if (setjmp(png_jmpbuf(f->png)))
        return false;
    SetPngIo(f);
    // libpng emits an IDAT chunk each time its compression buffer fills, so this size limits the
    // data in one chunk and splits a larger image over several.
    if (options.idatBytes > 0)
        png_set_compression_buffer_size(f->png, static_cast<size_t>(options.idatBytes));
    png_set_IHDR(f->png, f->info, picture.width, picture.height, options.bitDepth, PngColorType(picture, options),
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!options.palette.empty()) {
        // The palette is a flat list of red, green, blue bytes, so its size divided by three is
        // the number of entries. Twelve bytes make four colours.
        std::vector<png_color> colours(options.palette.size() / 3);
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i] = {options.palette[i * 3], options.palette[i * 3 + 1], options.palette[i * 3 + 2]};
        png_set_PLTE(f->png, f->info, colours.data(), static_cast<int>(colours.size()));
        // There may be fewer alphas than palette entries. PNG treats the entries past the end of
        // the tRNS list as opaque.
        if (!options.paletteAlpha.empty())
            png_set_tRNS(f->png, f->info, options.paletteAlpha.data(), static_cast<int>(options.paletteAlpha.size()),
                         nullptr);
    }
    if (options.transparentColour) {
        png_color_16 colour = Colour16(options.transparent);
        png_set_tRNS(f->png, f->info, nullptr, 0, &colour);
    }
    if (options.background) {
        png_color_16 colour = Colour16(options.backgroundColour);
        png_set_bKGD(f->png, f->info, &colour);
    }
    std::vector<png_text> texts(options.texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        texts[i] = png_text();
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        // The keys and texts are borrowed from `options`, which outlives the writing. The const
        // casts are needed by the type of png_text and nothing here writes through them.
        texts[i].key = const_cast<char*>(options.texts[i].first.c_str());
        texts[i].text = const_cast<char*>(options.texts[i].second.c_str());
    }
    if (!texts.empty())
        png_set_text(f->png, f->info, texts.data(), static_cast<int>(texts.size()));
    if (options.physical)
        png_set_pHYs(f->png, f->info, 11811, 11811, PNG_RESOLUTION_METER);
    if (!options.icc.empty())
        png_set_iCCP(f->png, f->info, "Profile", PNG_COMPRESSION_TYPE_BASE, options.icc.data(),
                     static_cast<png_uint_32>(options.icc.size()));
    if (options.everyMetadataChunk)
        SetMetadataBeforeImage(f->png, f->info, options.icc.empty());
    // Writes the header chunks set so far, so everything meant to stand before the image has to be
    // set above this line.
    png_write_info(f->png, f->info);
    std::vector<png_bytep> pointers;
    for (std::vector<uint8_t>& row : *rows)
        pointers.push_back(row.data());
    // Takes whole rows for an interlaced file as well: png_write_image runs the Adam7 passes over
    // the same row pointers itself.
    png_write_image(f->png, pointers.data());
    if (options.everyMetadataChunk)
        SetMetadataAfterImage(f->png, f->info);
    png_write_end(f->png, f->info);
    return true;
}

// Decodes to 8 bits a channel whatever the file stores, so a caller sees the pixels and not the
// stored form. On failure the picture may be partly filled; DecodePng and ReadPng then discard it
// and return an empty one.
bool PngReadAll(PngFile* f, Picture* picture)
{
    if (setjmp(png_jmpbuf(f->png)))
        return false;
    SetPngIo(f);
    png_read_info(f->png, f->info);
    // Turns palette indices into colours, grey below 8 bits into 8-bit grey, and a tRNS chunk into
    // an alpha channel. A grey file with a transparent colour therefore comes back with 2
    // channels.
    png_set_expand(f->png);
    // Scales 16-bit samples to 8 bits with rounding rather than dropping the low byte. A repeated
    // byte as PackRow writes it, such as 0xABAB, returns as 0xAB.
    png_set_scale_16(f->png);
    // Has to be asked for before png_read_update_info so that full rows are set up for an
    // interlaced file. The number of passes is not needed, because png_read_image loops over them.
    const int passes = png_set_interlace_handling(f->png);
    (void)passes;
    // Applies the transforms requested above to `info`. The channel count read below is the one
    // after expansion, and the sample buffer is sized from it.
    png_read_update_info(f->png, f->info);
    picture->width = static_cast<int>(png_get_image_width(f->png, f->info));
    picture->height = static_cast<int>(png_get_image_height(f->png, f->info));
    picture->channels = png_get_channels(f->png, f->info);
    picture->samples.assign(static_cast<size_t>(picture->width) * picture->height * picture->channels, 0);
    std::vector<png_bytep> rows(picture->height);
    for (int y = 0; y < picture->height; ++y)
        rows[y] = &picture->samples[static_cast<size_t>(y) * picture->width * picture->channels];
    png_read_image(f->png, rows.data());
    // Reads on to the end of the file, so a damaged or missing chunk after the image also makes
    // the read fail.
    png_read_end(f->png, nullptr);
    return true;
}

// ---- TIFF

void QuietTiff(const char*, const char*, va_list) {}

// The fixtures' files, libtiff's messages about them unprinted.
TIFF* OpenTiffQuietly(const std::string& path, const char* mode)
{
    // The handlers are global to libtiff and are not put back, so they also silence files opened
    // later with plain TIFFOpen. They are set before the open because the open itself can report
    // messages.
    TIFFSetErrorHandler(QuietTiff);
    TIFFSetWarningHandler(QuietTiff);
    return TIFFOpen(path.c_str(), mode);
}

// The size of one value in the memory handed to TIFFSetField, which is not always its size in the
// file. A type libtiff has no width for counts as 1, which also keeps the division in
// SetUnknownTags from dividing by zero.
int TiffTypeBytes(int type)
{
    return TIFFDataWidth(static_cast<TIFFDataType>(type)) == 0 ? 1
           : type == TIFF_RATIONAL || type == TIFF_SRATIONAL   ? 4  // libtiff holds a custom rational as a float
                                                               : TIFFDataWidth(static_cast<TIFFDataType>(type));
}

// Defined as libtiff defines a tag it reads without knowing it: any count.
bool SetUnknownTags(TIFF* tiff, const std::vector<TiffOptions::Tag>& tags)
{
    // Static because libtiff keeps the name pointer of a merged field instead of copying the text,
    // and writable because TIFFFieldInfo takes a char*.
    static char kName[] = "fixture tag";
    bool ok = true;
    for (const TiffOptions::Tag& t : tags) {
        // TIFF_VARIABLE2 makes libtiff expect a 32-bit count before the data pointer, which is the
        // form of the TIFFSetField call below.
        TIFFFieldInfo info = {t.tag, TIFF_VARIABLE2, TIFF_VARIABLE2, static_cast<TIFFDataType>(t.type),
                              FIELD_CUSTOM, 1, 1, kName};
        // Defines the tag just where libtiff does not know it yet, so its own definition of a
        // known tag is left alone.
        if (!TIFFFindField(tiff, t.tag, TIFF_ANY))
            ok = TIFFMergeFieldInfo(tiff, &info, 1) == 0 && ok;
        // Twelve value bytes of type TIFF_LONG, four bytes each, give a count of 3. Bytes that do
        // not fill a whole value are left out by the division.
        const uint32_t count = static_cast<uint32_t>(t.values.size() / TiffTypeBytes(t.type));
        ok = ok && TIFFSetField(tiff, t.tag, count, t.values.data());
    }
    return ok;
}

} // namespace

// Fills a picture with a fixed pattern that depends on the arguments alone, so two calls with
// equal arguments give equal samples. Another seed shifts all samples by 31 for each step, modulo
// 256.
Picture MakePicture(int width, int height, int channels, bool cmyk, int seed)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.channels = channels;
    picture.cmyk = cmyk;
    picture.samples.resize(static_cast<size_t>(width) * height * channels);
    // With width 2, 3 channels and seed 1, sample 7 lies in row 1 and becomes 49 + 1 + 31 + 3 =
    // 84. The row term divides by the row length, but a picture with no samples never enters the
    // loop.
    for (size_t i = 0; i < picture.samples.size(); ++i)
        picture.samples[i] = static_cast<uint8_t>(i * 7 + i / 5 + seed * 31 + (i / (width * channels)) * 3);
    return picture;
}

namespace {

std::vector<std::vector<uint8_t>> PngRows(const Picture& picture, const PngOptions& options)
{
    // A palette image has one index for each pixel, whatever `channels` says, so its rows are
    // `width` samples long. Other images have `channels` samples for each pixel.
    const int values = options.palette.empty() ? picture.width * picture.channels : picture.width;
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < picture.height; ++y)
        rows.push_back(PackRow(&picture.samples[static_cast<size_t>(y) * values], values, options.bitDepth));
    return rows;
}

} // namespace

bool WritePng(const std::string& path, const Picture& picture, const PngOptions& options)
{
    std::vector<std::vector<uint8_t>> rows = PngRows(picture, options);
    // The rows above are packed before the file is opened, so that PngWriteAll just needs pointers
    // into them. They must stay alive until it returns.
    PngFile f;
    f.file = std::fopen(path.c_str(), "wb");
    if (!f.file)
        return false;
    f.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    f.info = f.png ? png_create_info_struct(f.png) : nullptr;
    // The test of `info` covers both creations, since `info` stays null when `png` does.
    // PngWriteAll needs both.
    const bool ok = f.info && PngWriteAll(&f, picture, options, &rows);
    // Runs after success and failure alike, and libpng accepts null structures here.
    png_destroy_write_struct(&f.png, &f.info);
    // fclose stands first so that it runs even when writing failed. Its own result counts too,
    // because buffered bytes may reach the disk at this point and fail there.
    return std::fclose(f.file) == 0 && ok;
}

std::vector<uint8_t> PngBytes(const Picture& picture, const PngOptions& options)
{
    std::vector<std::vector<uint8_t>> rows = PngRows(picture, options);
    std::vector<uint8_t> bytes;
    PngFile f;
    f.out = &bytes;
    f.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    f.info = f.png ? png_create_info_struct(f.png) : nullptr;
    const bool ok = f.info && PngWriteAll(&f, picture, options, &rows);
    png_destroy_write_struct(&f.png, &f.info);
    // An error can leave part of a file in `bytes`, so the result is the whole file or nothing.
    return ok ? bytes : std::vector<uint8_t>();
}

Picture DecodePng(const std::vector<uint8_t>& file)
{
    Picture picture;
    PngFile f;
    f.in = &file;
    f.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    f.info = f.png ? png_create_info_struct(f.png) : nullptr;
    const bool ok = f.info && PngReadAll(&f, &picture);
    png_destroy_read_struct(&f.png, &f.info, nullptr);
    // A failed read may already have set the size and some samples. Returning a default Picture
    // keeps a half-decoded one from being compared.
    return ok && !picture.samples.empty() ? picture : Picture();
}

// ---- PNG in each form it stores: libpng on memory, aborting on an error.

namespace {

// libpng requires that an error function does not return, and abort meets that. It also means that
// PngCalls bodies need no setjmp and may hold vectors, which a longjmp would leave without running
// their destructors.
void AbortOnPngError(png_structp, png_const_charp message)
{
    std::fprintf(stderr, "libpng error in a test fixture: %s\n", message);
    std::abort();
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// Runs `calls` on a libpng reader of `file`.
void ReadPngWith(const std::vector<uint8_t>& file, const PngCalls& calls)
{
    PngFile f;
    f.in = &file;
    f.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, AbortOnPngError, IgnorePngWarning);
    f.info = png_create_info_struct(f.png);
    SetPngIo(&f);
    calls(f.png, f.info);
    png_destroy_read_struct(&f.png, &f.info, nullptr);
}

// At 8 bits there are 200 entries out of a possible 256, so that form has index values that no
// entry backs.
const int kPaletteEntries[] = {2, 4, 16, 200};  // for 1, 2, 4, 8 bits

} // namespace

// `calls` makes the whole sequence from png_set_IHDR to png_write_end; the reader counterpart is
// ReadPngWith. The bytes are collected through AppendPngBytes, and an error ends the process, so a
// returned vector comes from a sequence that reported no error.
std::vector<uint8_t> PngWrittenBy(const PngCalls& calls)
{
    std::vector<uint8_t> bytes;
    PngFile f;
    f.out = &bytes;
    f.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, AbortOnPngError, IgnorePngWarning);
    f.info = png_create_info_struct(f.png);
    SetPngIo(&f);
    calls(f.png, f.info);
    png_destroy_write_struct(&f.png, &f.info);
    return bytes;
}

// Stored channels, so a palette image has 1, its index, like plain grey.
int PngChannels(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

int PngPaletteEntries(int bitDepth)
{
    return kPaletteEntries[bitDepth == 1 ? 0 : bitDepth == 2 ? 1 : bitDepth == 4 ? 2 : 3];
}

// The stored level of channel c at (x, y), in the units of the file. PngFormBytes writes it, and a
// test can call it again to learn what a decoder should have seen.
unsigned PngFormLevel(const PngStoredForm& s, int x, int y, int c)
{
    // At x = 2, y = 1, c = 0 this is 74 + 101 + 0 + 14 = 189. With a 2-bit palette the index is
    // 189 % 4 = 1, and with an 8-bit one 189 % 200 = 189.
    const unsigned v = static_cast<unsigned>(x * 37 + y * 101 + c * 59 + x * y * 7);
    if (s.colorType == PNG_COLOR_TYPE_PALETTE)
        return v % static_cast<unsigned>(PngPaletteEntries(s.bitDepth));
    // For 16 bits the unsigned product wraps and its upper half is kept, so both bytes of the
    // sample vary even though v itself is small. Lower depths keep v modulo the number of levels:
    // 189 at 4 bits is 13.
    return s.bitDepth == 16 ? (v * 2654435761u) >> 16 : v % (1u << s.bitDepth);
}

// Encodes a picture in exactly the stored form asked for, with levels from PngFormLevel. The two
// callbacks may be empty; otherwise they run just before png_write_info and between the image and
// png_write_end, so a test can place chunks on either side of the image.
std::vector<uint8_t> PngFormBytes(const PngStoredForm& s, const PngCalls& beforeImage, const PngCalls& afterImage)
{
    return PngWrittenBy([&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
                     s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                     PNG_FILTER_TYPE_BASE);
        std::vector<png_color> palette;
        std::vector<png_byte> alphas;
        if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
            // Zero entries in the form means the usual number for the bit depth.
            const int entries = s.paletteEntries ? s.paletteEntries : PngPaletteEntries(s.bitDepth);
            for (int i = 0; i < entries; ++i) {
                // Green falls by one for each entry, so up to 256 entries are distinct colours and
                // a wrong index shows up as a wrong colour.
                palette.push_back(png_color{static_cast<png_byte>(i * 3), static_cast<png_byte>(255 - i),
                                            static_cast<png_byte>(i * 7)});
                // The alphas wrap as bytes: entry 5 has 250 and entry 6 has 300 - 256 = 44.
                alphas.push_back(static_cast<png_byte>(i * 50));
            }
            png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        }
        if (s.transparency) {
            png_color_16 colour{};
            // The key is the colour of the pixel at (1, 0), so at least that pixel is transparent
            // in an image two or more pixels wide.
            colour.gray = static_cast<png_uint_16>(PngFormLevel(s, 1, 0, 0));
            colour.red = static_cast<png_uint_16>(PngFormLevel(s, 1, 0, 0));
            colour.green = static_cast<png_uint_16>(PngFormLevel(s, 1, 0, 1));
            colour.blue = static_cast<png_uint_16>(PngFormLevel(s, 1, 0, 2));
            // A palette gets alphas for about half its entries: 4 entries give 3 alphas and leave
            // the last one opaque. The count is at least 1 for a palette and 0 otherwise, so it
            // also selects between the alpha list and the key colour below.
            const int count = s.colorType == PNG_COLOR_TYPE_PALETTE ? static_cast<int>(alphas.size()) / 2 + 1 : 0;
            png_set_tRNS(png, info, count ? alphas.data() : nullptr, count, count ? nullptr : &colour);
            png_color_16 background{};
            // Used for palette images, where libpng writes the index instead of the levels. Both
            // default palettes and larger ones have an entry 1.
            background.index = 1;
            background.gray = static_cast<png_uint_16>(PngFormLevel(s, 2, 0, 0));
            background.red = static_cast<png_uint_16>(PngFormLevel(s, 2, 0, 0));
            background.green = static_cast<png_uint_16>(PngFormLevel(s, 2, 0, 1));
            background.blue = static_cast<png_uint_16>(PngFormLevel(s, 2, 0, 2));
            png_set_bKGD(png, info, &background);
        }
        if (beforeImage)
            beforeImage(png, info);
        png_write_info(png, info);
        // The rows below hold one byte for each sample, and this makes libpng pack them to the bit
        // depth. It must follow png_write_info, because writing the header resets the sample depth
        // that this call sets.
        if (s.bitDepth < 8)
            png_set_packing(png);

        const int channels = PngChannels(s.colorType);
        const int sampleBytes = s.bitDepth == 16 ? 2 : 1;
        const size_t rowBytes = static_cast<size_t>(s.width) * channels * sampleBytes;
        std::vector<uint8_t> image(rowBytes * s.height);
        std::vector<png_bytep> rows;
        for (int y = 0; y < s.height; ++y) {
            png_bytep row = &image[y * rowBytes];
            rows.push_back(row);
            for (int x = 0; x < s.width; ++x) {
                for (int c = 0; c < channels; ++c) {
                    const unsigned v = PngFormLevel(s, x, y, c);
                    png_bytep p = row + (static_cast<size_t>(x) * channels + c) * sampleBytes;
                    if (sampleBytes == 2) {
                        // PNG stores 16-bit samples with the high byte first, and libpng takes
                        // them in that order unless told to swap.
                        p[0] = static_cast<png_byte>(v >> 8);
                        p[1] = static_cast<png_byte>(v);
                    } else {
                        p[0] = static_cast<png_byte>(v);
                    }
                }
            }
        }
        png_write_image(png, rows.data());
        if (afterImage)
            afterImage(png, info);
        png_write_end(png, info);
    });
}

// Built on the first call and shared by later ones, so the reference stays valid for the life of
// the program. Rows with five values leave the remaining members at their defaults.
const std::vector<PngStoredForm>& PngStoredForms()
{
    static const std::vector<PngStoredForm> forms = {
        {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey2_trns", PNG_COLOR_TYPE_GRAY, 2, false, true},
        {"grey4_interlaced", PNG_COLOR_TYPE_GRAY, 4, true, false},
        {"grey8_trns_interlaced", PNG_COLOR_TYPE_GRAY, 8, true, true},
        {"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"grey_alpha8_interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, false},
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"rgb8_trns", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"rgb8_interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
        {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"rgba8_interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
        {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
        {"palette2_trns", PNG_COLOR_TYPE_PALETTE, 2, false, true},
        {"palette4_interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, false},
        {"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"palette8_trns_interlaced_wide", PNG_COLOR_TYPE_PALETTE, 8, true, true, 301, 7},
        {"grey1_one_pixel", PNG_COLOR_TYPE_GRAY, 1, true, false, 1, 1},
    };
    return forms;
}

namespace {

uint32_t PngBigEndian32(const uint8_t* p)
{
    // Each of the first three bytes is widened before shifting, since a byte of 0x80 or more
    // shifted by 24 as a plain int would not fit.
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

} // namespace

// Returns the offset of the chunk's length field, not of its type, for the first chunk of that
// type. Zero means not found and cannot be confused with a match, because the 8-byte signature
// comes first.
size_t PngChunkOffset(const std::vector<uint8_t>& file, const char* type)
{
    // A chunk is its data plus 12 bytes of length, type and CRC. The IHDR at 8 holds 13 bytes, so
    // the next chunk is at 8 + 12 + 13 = 33. The size test keeps the reads of length and type
    // inside the file.
    for (size_t at = 8; at + 12 <= file.size(); at += 12 + size_t{PngBigEndian32(&file[at])}) {
        if (std::memcmp(&file[at + 4], type, 4) == 0)
            return at;
    }
    return 0;
}

// Makes a chunk valid again after a test has changed its type or data. `at` is an offset as
// PngChunkOffset returns it, and the length field must be right and the chunk complete, since it
// decides where the CRC is written.
void MendPngCrc(std::vector<uint8_t>* file, size_t at)
{
    const uint32_t length = PngBigEndian32(&(*file)[at]);
    // The CRC covers the 4 type bytes and the data but not the length. For 13 data bytes that is
    // 17 bytes from at + 4, and the CRC goes to at + 21.
    const uLong crc = crc32(crc32(0, nullptr, 0), &(*file)[at + 4], 4 + length);
    for (int i = 0; i < 4; ++i)
        (*file)[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// Decodes while keeping the stored form visible: without `keyToAlpha` a palette image comes back
// as indices and a transparent colour is left unapplied. With it, libpng expands palettes to
// colours and turns tRNS into alpha. Samples are 8 bits in both cases.
PngDecode DecodePngForm(const std::vector<uint8_t>& file, bool keyToAlpha)
{
    PngDecode d;
    ReadPngWith(file, [&](png_structp png, png_infop info) {
        png_read_info(png, info);
        const int colorType = png_get_color_type(png, info);
        if (keyToAlpha)
            png_set_tRNS_to_alpha(png);
        png_set_scale_16(png);
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_packing(png);
        else
            png_set_expand_gray_1_2_4_to_8(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        d.channels = png_get_channels(png, info);
        // Taken after png_read_update_info, so it is the length of a transformed row and fits the
        // buffer that png_read_image fills.
        const size_t rowBytes = png_get_rowbytes(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        d.samples.resize(rowBytes * height);
        std::vector<png_bytep> rows;
        for (png_uint_32 y = 0; y < height; ++y)
            rows.push_back(&d.samples[y * rowBytes]);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
    });
    return d;
}

// Reads the header chunks and stops before the image data, so the description covers what stands
// ahead of the first IDAT and does not show whether the pixels decode.
PngDescription DescribePng(const std::vector<uint8_t>& file)
{
    PngDescription d;
    ReadPngWith(file, [&](png_structp png, png_infop info) {
        png_read_info(png, info);
        png_uint_32 width = 0, height = 0;
        png_get_IHDR(png, info, &width, &height, &d.bitDepth, &d.colorType, &d.interlace, nullptr, nullptr);
        d.width = width;
        d.height = height;
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count)) {
            for (int i = 0; i < count; ++i) {
                // Copied one by one, because the array belongs to the libpng structures that
                // ReadPngWith destroys afterwards.
                PngDescription::Colour c;
                c.red = colours[i].red;
                c.green = colours[i].green;
                c.blue = colours[i].blue;
                d.palette.push_back(c);
            }
        }
        png_bytep alphas = nullptr;
        png_color_16p colour = nullptr;
        if (png_get_tRNS(png, info, &alphas, &count, &colour)) {
            // A tRNS chunk means alphas for the first `count` entries of a palette image, and one
            // fully transparent colour otherwise. Nothing is scaled here, so the levels are in the
            // file's own bit depth.
            if (d.colorType == PNG_COLOR_TYPE_PALETTE) {
                d.paletteAlpha.assign(alphas, alphas + count);
            } else {
                d.hasColour = true;
                d.colour.red = colour->red;
                d.colour.green = colour->green;
                d.colour.blue = colour->blue;
                d.colour.gray = colour->gray;
            }
        }
    });
    return d;
}

namespace {

// Runs `read` (a function that sets its own setjmp) on a libpng reader of
// the file; false when the file does not open or the read fails.
template <typename Read>
bool ReadPngFile(const std::string& path, Read read)
{
    // `read` has to call SetPngIo itself, after its setjmp, since the structures are created
    // without an error function. The file and the structures are released here whether or not it
    // succeeds.
    PngFile f;
    f.file = std::fopen(path.c_str(), "rb");
    if (!f.file)
        return false;
    f.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    f.info = f.png ? png_create_info_struct(f.png) : nullptr;
    const bool ok = f.info && read(&f);
    png_destroy_read_struct(&f.png, &f.info, nullptr);
    std::fclose(f.file);
    return ok;
}

bool PngReadBackground(PngFile* f, std::vector<int>* levels)
{
    if (setjmp(png_jmpbuf(f->png)))
        return false;
    SetPngIo(f);
    png_read_info(f->png, f->info);
    png_color_16p colour = nullptr;
    // A file without a background is a successful read that leaves `levels` empty.
    // ReadPngBackground also returns an empty list on failure, so its callers cannot tell the two
    // apart.
    if (!png_get_bKGD(f->png, f->info, &colour))
        return true;
    // The colour bit is set for palette images as well, and libpng fills in red, green and blue
    // from the palette entry that the chunk names. Such a file therefore gives three levels, and a
    // grey one gives one.
    if (png_get_color_type(f->png, f->info) & PNG_COLOR_MASK_COLOR)
        *levels = {colour->red, colour->green, colour->blue};
    else
        *levels = {colour->gray};
    return true;
}

} // namespace

Picture ReadPng(const std::string& path)
{
    Picture picture;
    // The lambda passes the picture to PngReadAll, which has the setjmp that ReadPngFile requires.
    if (!ReadPngFile(path, [&](PngFile* f) { return PngReadAll(f, &picture); }) || picture.samples.empty())
        return Picture{};
    return picture;
}

std::vector<int> ReadPngBackground(const std::string& path)
{
    std::vector<int> levels;
    if (!ReadPngFile(path, [&](PngFile* f) { return PngReadBackground(f, &levels); }))
        levels.clear();
    return levels;
}

namespace {

// Overwrites `count` bytes at `at`, lowest byte first: 0x1234 with count 2 is stored as 0x34,
// 0x12. The string must already reach that far, as it is never extended.
void PutLittle(std::string* b, size_t at, uint32_t v, int count)
{
    for (int i = 0; i < count; ++i)
        (*b)[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

} // namespace

// Lays the whole file out in one zero-filled string and writes it in one go, so a field that is
// not set is zero. The picture needs 3 or 4 channels, because three samples are read for each
// pixel.
bool WriteBmp(const std::string& path, const Picture& picture, const BmpOptions& options)
{
    const bool bitFields = options.alphaMask;
    const uint32_t bits = bitFields ? 32 : 24;
    const size_t infoSize = options.infoSize;
    // A 40-byte header has no room for the four colour masks, so they follow it and push the
    // pixels back by 16 bytes. Longer headers hold the masks at the same distance from their
    // start, which is why the masks are written at info + 40 in both cases.
    const size_t masksAfter = bitFields && infoSize == 40 ? 16 : 0;
    const size_t pixelOffset = 14 + infoSize + masksAfter;
    // Rows are padded to a multiple of 4 bytes. Three pixels of 24 bits take 9 bytes, and (72 +
    // 31) / 32 * 4 = 12 are stored.
    const size_t stride = (static_cast<size_t>(picture.width) * bits + 31) / 32 * 4;
    const size_t rows = stride * static_cast<size_t>(picture.height);
    std::string b(pixelOffset + rows + options.icc.size(), '\0');
    b[0] = 'B';
    b[1] = 'M';
    PutLittle(&b, 2, static_cast<uint32_t>(b.size()), 4);
    PutLittle(&b, 10, static_cast<uint32_t>(pixelOffset), 4);
    const size_t info = 14;
    PutLittle(&b, info, static_cast<uint32_t>(infoSize), 4);
    PutLittle(&b, info + 4, static_cast<uint32_t>(picture.width), 4);
    PutLittle(&b, info + 8, static_cast<uint32_t>(picture.height), 4);  // bottom-up
    PutLittle(&b, info + 12, 1, 2);
    PutLittle(&b, info + 14, bits, 2);
    // The compression field says how the masks are found: 3 for three masks or those inside a
    // longer header, 6 for a 40-byte header followed by masks that include alpha, and 0 for plain
    // pixels without masks.
    PutLittle(&b, info + 16, bitFields ? (infoSize == 40 ? 6 : 3) : 0, 4);
    PutLittle(&b, info + 20, static_cast<uint32_t>(rows), 4);
    PutLittle(&b, info + 24, static_cast<uint32_t>(options.pelsPerMetre), 4);
    PutLittle(&b, info + 28, static_cast<uint32_t>(options.pelsPerMetre), 4);
    if (bitFields) {
        const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
        for (int i = 0; i < 4; ++i)
            PutLittle(&b, info + 40 + static_cast<size_t>(i) * 4, masks[i], 4);
    }
    if (infoSize >= 108) {
        // With a profile the field takes the value for an embedded one, and the colour space in
        // the options is ignored.
        PutLittle(&b, info + 56, options.icc.empty() ? options.colourSpace : 0x4D424544, 4);
        // Replaces as many bytes as it inserts, so the offsets after it do not move. The block has
        // to fit into the 48 bytes up to info + 108, where the next fields or the pixels begin.
        b.replace(info + 60, options.endpointsAndGammas.size(), options.endpointsAndGammas);
    }
    if (infoSize >= 124) {
        PutLittle(&b, info + 108, options.intent, 4);
        if (!options.icc.empty()) {
            // The profile lies after the pixels, but its offset is counted from the start of the
            // info header and not from the start of the file, hence the subtraction.
            PutLittle(&b, info + 112, static_cast<uint32_t>(pixelOffset + rows - info), 4);
            PutLittle(&b, info + 116, static_cast<uint32_t>(options.icc.size()), 4);
            b.replace(pixelOffset + rows, options.icc.size(), options.icc);
        }
    }
    const int channels = picture.channels;
    for (int y = 0; y < picture.height; ++y) {
        // Row 0 of the picture is the top one and goes last in the file, to match the positive
        // height written above.
        const size_t fileRow = static_cast<size_t>(picture.height - 1 - y);
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.samples[(static_cast<size_t>(y) * picture.width + x) * channels];
            char* q = &b[pixelOffset + fileRow * stride + static_cast<size_t>(x) * bits / 8];
            // BMP stores blue, green, red, the reverse of the picture's order.
            q[0] = static_cast<char>(p[2]);
            q[1] = static_cast<char>(p[1]);
            q[2] = static_cast<char>(p[0]);
            if (bits == 32)
                q[3] = static_cast<char>(channels == 4 ? p[3] : 0);
        }
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), file) == b.size();
    return std::fclose(file) == 0 && ok;
}

// Writes one directory for each page, plus a copy of the first page as its sub-image when asked.
// Setting tags is mostly unchecked; the result depends on texts, custom tags, image data and
// directories. After a failure the loops go on without writing more data.
bool WriteTiff(const std::string& path, const std::vector<Picture>& pages, const TiffOptions& options)
{
    TIFF* tiff = OpenTiffQuietly(path, "w");
    if (!tiff)
        return false;
    bool ok = true;
    // The directories in file order: a sub-image follows the page pointing to it.
    std::vector<const Picture*> directories;
    for (const Picture& page : pages) {
        directories.push_back(&page);
        // Two pages with a sub-image give the order page 0, page 0, page 1.
        if (options.subImage && &page == &pages[0])
            directories.push_back(&page);
    }
    for (size_t d = 0; d < directories.size(); ++d) {
        const Picture& page = *directories[d];
        const int colours = page.cmyk ? 4 : page.channels >= 3 ? 3 : 1;
        if (options.subImage && d == 0) {
            // Announces one sub-image. libtiff then links the next directory written as that
            // sub-image and fills in the offset, which is why the copy must follow directly and
            // why the value here does not matter.
            uint64_t placeholder = 0;
            TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, &placeholder);
        }
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, options.bitsPerSample);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.channels);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                     page.cmyk ? PHOTOMETRIC_SEPARATED : colours == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        // Channels beyond the colours need an EXTRASAMPLES entry saying what they are. One entry
        // is written, which fits grey with alpha, RGB with alpha and CMYK with alpha.
        if (page.channels > colours) {
            const uint16_t extra = static_cast<uint16_t>(options.extraSample);
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, options.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, options.compression);
        // Set after the compression tag, because libtiff knows this tag once the JPEG codec is
        // chosen. The same holds for the predictor and the codecs that use one.
        if (options.compression == COMPRESSION_JPEG)
            TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, options.jpegQuality);
        if (options.predictor != 1)
            TIFFSetField(tiff, TIFFTAG_PREDICTOR, options.predictor);
        if (!options.description.empty())
            TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, options.description.c_str());
        for (const auto& text : options.texts)
            ok = TIFFSetField(tiff, static_cast<uint32_t>(text.first), text.second.c_str()) && ok;
        // The page's place in `pages`, found from its address, so the sub-image copy carries the
        // number of the first page and the total leaves the copy out.
        if (options.pageNumbers)
            TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<int>(&page - pages.data()), static_cast<int>(pages.size()));
        if (options.subfileType || (options.subImage && d == 1))
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, options.subImage && d == 1 ? FILETYPE_REDUCEDIMAGE : options.subfileType);
        ok = ok && SetUnknownTags(tiff, options.tags);
        // Separate planes are written one after another with a single sample for each pixel;
        // otherwise there is one plane with all samples of a pixel side by side. The loops below
        // serve both layouts through these two numbers.
        const int planes = options.separate ? page.channels : 1;
        const int perPixel = options.separate ? 1 : page.channels;
        if (options.tiled) {
            // TIFF requires tile sides to be multiples of 16, so this is the smallest tile and
            // even a small page has several or a partly filled one.
            const int tile = 16;
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
            std::vector<uint8_t> buffer(static_cast<size_t>(tile) * tile * perPixel);
            for (int plane = 0; plane < planes; ++plane) {
                for (int ty = 0; ty < page.height; ty += tile) {
                    for (int tx = 0; tx < page.width; tx += tile) {
                        // Tiles are stored at full size. The part beyond the right or bottom edge
                        // of the page stays zero instead of keeping pixels from the previous tile.
                        std::fill(buffer.begin(), buffer.end(), 0);
                        for (int y = ty; y < ty + tile && y < page.height; ++y)
                            for (int x = tx; x < tx + tile && x < page.width; ++x)
                                for (int k = 0; k < perPixel; ++k)
                                    buffer[((y - ty) * tile + (x - tx)) * perPixel + k] =
                                        page.samples[(static_cast<size_t>(y) * page.width + x) * page.channels +
                                                     (options.separate ? plane : k)];
                        ok = ok && TIFFWriteTile(tiff, buffer.data(), tx, ty, 0, static_cast<uint16_t>(plane)) >= 0;
                    }
                }
            }
        } else {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8);
            std::vector<uint8_t> row(static_cast<size_t>(page.width) * perPixel);
            for (int plane = 0; plane < planes; ++plane) {
                // Rows go in order within each plane, as libtiff needs for compressed strips. Each
                // row is first gathered as bytes and then packed to the bit depth by PackRow.
                for (int y = 0; y < page.height; ++y) {
                    for (int x = 0; x < page.width; ++x)
                        for (int k = 0; k < perPixel; ++k)
                            row[x * perPixel + k] = page.samples[(static_cast<size_t>(y) * page.width + x) *
                                                                     page.channels +
                                                                 (options.separate ? plane : k)];
                    std::vector<uint8_t> packed = PackRow(row.data(), static_cast<int>(row.size()), options.bitsPerSample);
                    ok = ok && TIFFWriteScanline(tiff, packed.data(), y, static_cast<uint16_t>(plane)) >= 0;
                }
            }
        }
        // Closes this directory and resets the tags, so each pass of the loop sets them all again.
        ok = ok && TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return ok;
}

// Returns one Picture for each directory in the main chain, so a sub-image is not among them. A
// page that fails to decode stays in the list as an empty Picture, which keeps the positions of
// later pages right.
std::vector<Picture> ReadTiff(const std::string& path)
{
    std::vector<Picture> pages;
    TIFF* tiff = OpenTiffQuietly(path, "r");
    if (!tiff)
        return pages;
    do {
        uint32_t width = 0, height = 0;
        uint16_t channels = 1, photometric = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &channels);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        Picture page;
        page.width = static_cast<int>(width);
        page.height = static_cast<int>(height);
        page.cmyk = photometric == PHOTOMETRIC_SEPARATED;
        page.channels = channels;
        // Strips of interleaved samples are read as stored (the library
        // decompresses them); other layouts through the library's RGBA
        // decoding, which holds no CMYK and premultiplies alpha.
        uint16_t planar = PLANARCONFIG_CONTIG;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        if (!TIFFIsTiled(tiff) && planar == PLANARCONFIG_CONTIG) {
            page.samples.resize(static_cast<size_t>(width) * height * channels);
            for (uint32_t y = 0; y < height; ++y) {
                if (TIFFReadScanline(tiff, &page.samples[static_cast<size_t>(y) * width * channels], y, 0) < 0)
                    page = Picture();
                // The failed read above replaced the page with an empty one, so its sample buffer
                // is gone and no further row may be read into it.
                if (page.width == 0)
                    break;
            }
        } else {
            std::vector<uint32_t> rgba(static_cast<size_t>(width) * height);
            // The RGBA route gives 8-bit red, green and blue for any layout. Grey has three equal
            // values, so one is kept; everything else becomes RGB without its alpha.
            page.channels = photometric == PHOTOMETRIC_MINISBLACK ? 1 : 3;
            page.cmyk = false;
            // The top-left orientation puts the first row first. libtiff's plain RGBA call would
            // start with the bottom row.
            if (!TIFFReadRGBAImageOriented(tiff, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
                page = Picture();
            } else {
                page.samples.resize(static_cast<size_t>(width) * height * page.channels);
                for (size_t i = 0; i < rgba.size(); ++i) {
                    const uint32_t p = rgba[i];
                    uint8_t* out = &page.samples[i * page.channels];
                    out[0] = static_cast<uint8_t>(TIFFGetR(p));
                    if (page.channels == 3) {
                        out[1] = static_cast<uint8_t>(TIFFGetG(p));
                        out[2] = static_cast<uint8_t>(TIFFGetB(p));
                    }
                }
            }
        }
        pages.push_back(page);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

// Lists the compression of each directory in the main chain, in file order, without decoding an
// image.
std::vector<int> ReadTiffCompressions(const std::string& path)
{
    std::vector<int> compressions;
    TIFF* tiff = OpenTiffQuietly(path, "r");
    if (!tiff)
        return compressions;
    do {
        uint16_t compression = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
        compressions.push_back(compression);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return compressions;
}

namespace {

// A file's bytes, or none when it cannot be read.
std::string FileBytes(const std::string& path)
{
    std::string file;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return file;
    char buffer[65536];
    size_t got;
    // Stops at the end of the file or at a read error, so an error midway gives the bytes read up
    // to then.
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        file.append(buffer, got);
    std::fclose(in);
    return file;
}

} // namespace

std::vector<uint8_t> FileContents(const std::string& path)
{
    const std::string bytes = FileBytes(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool WriteFileContents(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    // An empty vector is a success and leaves an empty file, since zero bytes were asked for and
    // zero written.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

// Rebuilds the file with one more chunk placed just before the first IDAT, which is where most
// optional PNG chunks have to stand. The chunk gets a correct length and CRC but its content is
// not checked, so a test can insert a malformed one.
bool InsertPngChunk(const std::string& path, const std::string& type, const std::string& data)
{
    std::string file = FileBytes(path);
    if (file.empty())
        return false;
    const size_t idat = file.find("IDAT");
    // The type follows the 8-byte signature and a 4-byte length, so a real one is never before
    // offset 12. A chunk type has exactly four letters.
    if (idat == std::string::npos || idat < 12 || type.size() != 4)
        return false;
    std::string chunk;
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>(length >> shift);
    chunk += type + data;
    // `chunk` holds length, type and data at this point, and the first four bytes are skipped
    // because the CRC leaves out the length. It is appended afterwards, high byte first.
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.data() + 4),
                            static_cast<uInt>(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>(crc >> shift);
    // Goes in front of the IDAT chunk's length field, which starts 4 bytes before its type.
    file.insert(idat - 4, chunk);
    return WriteFileContents(path, std::vector<uint8_t>(file.begin(), file.end()));
}

// ---- GIF

namespace {

// Returns null for an empty table, which giflib reads as no table. Otherwise the caller owns the
// map and frees it with GifFreeMapObject.
ColorMapObject* GifMap(const std::vector<uint8_t>& rgb)
{
    if (rgb.empty())
        return nullptr;
    const int entries = static_cast<int>(rgb.size() / 3);
    // A GIF table has a power of two of entries, at least 2, and giflib refuses other counts. Five
    // entries become 8, the last three black, and ReadGif later returns all 8.
    int count = 2;
    while (count < entries)
        count *= 2;
    ColorMapObject* map = GifMakeMapObject(count, nullptr);
    for (int i = 0; i < count; ++i) {
        GifColorType& c = map->Colors[i];
        c.Red = i < entries ? rgb[i * 3] : 0;
        c.Green = i < entries ? rgb[i * 3 + 1] : 0;
        c.Blue = i < entries ? rgb[i * 3 + 2] : 0;
    }
    return map;
}

std::vector<uint8_t> GifRgb(const ColorMapObject* map)
{
    std::vector<uint8_t> rgb;
    // A missing table gives an empty list, the reverse of what GifMap does.
    for (int i = 0; map && i < map->ColorCount; ++i)
        rgb.insert(rgb.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    return rgb;
}

// giflib's saved form: the leader's first sub-block, then each further
// one as a continuation.
void AddGifBlock(int* count, ExtensionBlock** blocks, const GifBlock& block)
{
    for (size_t i = 0; i < block.blocks.size(); ++i) {
        const std::string& b = block.blocks[i];
        // The function code goes with the first sub-block and later ones are marked as
        // continuations; GifBlocksOf relies on this to join them again. A block without sub-blocks
        // adds nothing.
        GifAddExtensionBlock(count, blocks, i == 0 ? block.function : CONTINUE_EXT_FUNC_CODE,
                             static_cast<unsigned>(b.size()),
                             reinterpret_cast<unsigned char*>(const_cast<char*>(b.data())));
    }
}

std::vector<GifBlock> GifBlocksOf(int count, const ExtensionBlock* blocks)
{
    std::vector<GifBlock> out;
    for (int i = 0; i < count; ++i) {
        const std::string bytes(reinterpret_cast<const char*>(blocks[i].Bytes), blocks[i].ByteCount);
        // A continuation joins the block before it. One that comes first has nothing to join and
        // starts a block of its own, so each returned block has at least one sub-block.
        if (blocks[i].Function == CONTINUE_EXT_FUNC_CODE && !out.empty())
            out.back().blocks.push_back(bytes);
        else
            out.push_back(GifBlock{blocks[i].Function, {bytes}});
    }
    return out;
}

} // namespace

GifBlock GifXmpBlock(const std::string& packet)
{
    // The packet's bytes run on through the sub-block lengths; the trailer
    // (0x01, 0xFF down to 0x00) leads any reading of them to the end.
    std::string stream = packet;
    stream += '\x01';
    for (int v = 0xFF; v >= 0; --v)
        stream += static_cast<char>(v);
    GifBlock block{APPLICATION_EXT_FUNC_CODE, {"XMP DataXMP"}};
    for (size_t at = 0; at < stream.size();) {
        // Each byte reached is read as a sub-block length. For the packet "AB" the letter A means
        // 65 bytes, ending at 0xC1 in the trailer; the next byte, 0xC0, means 192 bytes, which run
        // exactly to the final zero. A zero inside the packet would end the block early.
        const size_t length = static_cast<uint8_t>(stream[at]);
        if (length == 0)
            break;
        block.blocks.push_back(stream.substr(at + 1, length));
        at += 1 + length;
    }
    return block;
}

// Makes indices that stay below `entries`, so the table can back each of them. `entries` must be
// at least 1, and at most 256 for an index to fit a byte.
std::vector<uint8_t> GifIndices(int width, int height, int entries, int seed)
{
    std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
    // With width 4, 8 entries and seed 0, index 5 lies in row 1 and is (35 + 3) % 8 = 6.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint8_t>((i * 7 + i / width * 3 + seed) % entries);
    return indices;
}

std::vector<uint8_t> GifTable(int entries, int seed)
{
    std::vector<uint8_t> rgb;
    // Consecutive bytes differ by 11 modulo 256. With seed 1 the first entry is 37, 48, 59.
    for (int i = 0; i < entries * 3; ++i)
        rgb.push_back(static_cast<uint8_t>(i * 11 + seed * 37));
    return rgb;
}

GifFrameFixture GifFrame(int left, int top, int width, int height, int entries, int seed)
{
    GifFrameFixture frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.indices = GifIndices(width, height, entries, seed);
    return frame;
}

// Builds the whole GIF in giflib's memory, then has EGifSpew write it. The loop count and XMP hang
// on the first frame, so they come before it in the file and a fixture without frames has neither.
bool WriteGif(const std::string& path, const GifFixture& fixture)
{
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    gif->SWidth = fixture.width;
    gif->SHeight = fixture.height;
    gif->SColorResolution = 8;
    gif->SBackGroundColor = fixture.background;
    // Copied by the writer when it writes the screen, which takes the copy.
    ColorMapObject* global = GifMap(fixture.globalTable);
    gif->SColorMap = global;
    for (size_t f = 0; f < fixture.frames.size(); ++f) {
        const GifFrameFixture& frame = fixture.frames[f];
        SavedImage image{};
        image.ImageDesc.Left = frame.left;
        image.ImageDesc.Top = frame.top;
        image.ImageDesc.Width = frame.width;
        image.ImageDesc.Height = frame.height;
        image.ImageDesc.Interlace = frame.interlaced;
        image.ImageDesc.ColorMap = GifMap(frame.table);
        // The cast is harmless because giflib copies the indices below and `image` is never used
        // to write to them.
        image.RasterBits = const_cast<GifByteType*>(frame.indices.data());
        // Copied whole, the table and the indices too.
        SavedImage* saved = GifMakeSavedImage(gif, &image);
        GifFreeMapObject(image.ImageDesc.ColorMap);
        if (f == 0 && fixture.loopCount >= 0) {
            // A sub-block of 1 followed by the count, low byte first: 300 becomes 1, 44, 1. The
            // string is built with an explicit length because the count often contains zero bytes.
            // A negative count means no loop block at all.
            const char loop[3] = {1, static_cast<char>(fixture.loopCount & 255),
                                  static_cast<char>(fixture.loopCount >> 8)};
            AddGifBlock(&saved->ExtensionBlockCount, &saved->ExtensionBlocks,
                        GifBlock{APPLICATION_EXT_FUNC_CODE, {"NETSCAPE2.0", std::string(loop, 3)}});
        }
        if (f == 0 && !fixture.xmp.empty())
            AddGifBlock(&saved->ExtensionBlockCount, &saved->ExtensionBlocks, GifXmpBlock(fixture.xmp));
        // A frame with neither a delay nor a transparent index gets no graphics control block, and
        // its disposal is then not stored either. A negative delay next to a transparent index is
        // written as 0.
        if (frame.delay >= 0 || frame.transparent >= 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = frame.disposal;
            gcb.DelayTime = frame.delay < 0 ? 0 : frame.delay;
            gcb.TransparentColor = frame.transparent;
            GifByteType bytes[4];
            EGifGCBToExtension(&gcb, bytes);
            // Comes after the loop and XMP blocks and before the frame's own extensions. ReadGif
            // takes it apart into the frame's fields and does not list it.
            GifAddExtensionBlock(&saved->ExtensionBlockCount, &saved->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE, 4,
                                 bytes);
        }
        for (const GifBlock& block : frame.extensions)
            AddGifBlock(&saved->ExtensionBlockCount, &saved->ExtensionBlocks, block);
    }
    for (const GifBlock& block : fixture.trailing)
        AddGifBlock(&gif->ExtensionBlockCount, &gif->ExtensionBlocks, block);
    // EGifSpew writes the whole file and closes it, but leaves the frames
    // and blocks it was given to their maker.
    GifFileType held{};
    // EGifSpew frees `gif` when it closes the file, so the frames and trailing blocks are
    // remembered here first and released through these copies afterwards.
    held.SavedImages = gif->SavedImages;
    held.ImageCount = gif->ImageCount;
    int trailingCount = gif->ExtensionBlockCount;
    ExtensionBlock* trailing = gif->ExtensionBlocks;
    const bool written = EGifSpew(gif) == GIF_OK;
    GifFreeSavedImages(&held);
    GifFreeExtensions(&trailingCount, &trailing);
    GifFreeMapObject(global);
    return written;
}

// Inverse of WriteGif for frames and tables. The loop count and XMP are not put back into their
// own fields: they appear as extension blocks of the first frame. A file that does not open or
// decode gives a default fixture.
GifFixture ReadGif(const std::string& path)
{
    GifFixture out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif)
        return out;
    if (DGifSlurp(gif) == GIF_OK) {
        out.width = gif->SWidth;
        out.height = gif->SHeight;
        out.background = gif->SBackGroundColor;
        out.globalTable = GifRgb(gif->SColorMap);
        for (int f = 0; f < gif->ImageCount; ++f) {
            const SavedImage& image = gif->SavedImages[f];
            GifFrameFixture frame;
            frame.left = image.ImageDesc.Left;
            frame.top = image.ImageDesc.Top;
            frame.width = image.ImageDesc.Width;
            frame.height = image.ImageDesc.Height;
            frame.interlaced = image.ImageDesc.Interlace;
            frame.table = GifRgb(image.ImageDesc.ColorMap);
            // giflib stores the rows of an interlaced frame in display order, so the indices
            // compare directly with those given to WriteGif.
            frame.indices.assign(image.RasterBits, image.RasterBits + static_cast<size_t>(frame.width) * frame.height);
            for (const GifBlock& block : GifBlocksOf(image.ExtensionBlockCount, image.ExtensionBlocks)) {
                GraphicsControlBlock gcb{};
                // A control block that does not have the size giflib expects fails to convert and
                // is kept as an ordinary extension, so nothing is lost from the result.
                if (block.function == GRAPHICS_EXT_FUNC_CODE &&
                    DGifExtensionToGCB(block.blocks[0].size(),
                                       reinterpret_cast<const GifByteType*>(block.blocks[0].data()), &gcb) == GIF_OK) {
                    frame.delay = gcb.DelayTime;
                    frame.disposal = gcb.DisposalMode;
                    frame.transparent = gcb.TransparentColor;
                } else {
                    frame.extensions.push_back(block);
                }
            }
            out.frames.push_back(std::move(frame));
        }
        // Blocks after the last frame. giflib ties the earlier ones to the frame that follows
        // them.
        out.trailing = GifBlocksOf(gif->ExtensionBlockCount, gif->ExtensionBlocks);
    }
    DGifCloseFile(gif, &error);
    return out;
}

// ---- WebP

bool WriteWebp(const std::string& path, const WebpFixture& fixture)
{
    WebPMux* mux = WebPMuxNew();
    bool ok = mux != nullptr;
    for (const WebpFrameFixture& frame : fixture.frames) {
        const Picture& p = frame.picture;
        WebPConfig config;
        WebPConfigInit(&config);
        config.lossless = frame.lossless;
        // Keeps the colours under fully transparent pixels, which the encoder may otherwise change
        // to save space. A lossless frame then comes back sample for sample.
        config.exact = frame.lossless;
        config.quality = static_cast<float>(frame.quality);
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = p.width;
        picture.height = p.height;
        // Lossless coding needs the ARGB form; the YUV form would lose colour precision before
        // encoding.
        picture.use_argb = frame.lossless;
        WebPMemoryWriter memory;
        WebPMemoryWriterInit(&memory);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &memory;
        ok = ok && (p.channels == 4 ? WebPPictureImportRGBA(&picture, p.samples.data(), p.width * 4)
                                    : WebPPictureImportRGB(&picture, p.samples.data(), p.width * 3));
        ok = ok && WebPEncode(&config, &picture);
        WebPPictureFree(&picture);
        WebPData data = {memory.mem, memory.size};
        if (fixture.animated) {
            WebPMuxFrameInfo info{};
            info.bitstream = data;
            // WebP stores frame offsets in units of 2 pixels, so just even offsets come back
            // unchanged.
            info.x_offset = frame.left;
            info.y_offset = frame.top;
            info.duration = frame.duration;
            info.id = WEBP_CHUNK_ANMF;
            info.dispose_method = frame.disposeToBackground ? WEBP_MUX_DISPOSE_BACKGROUND : WEBP_MUX_DISPOSE_NONE;
            info.blend_method = frame.blend ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
            // The last argument asks the mux to copy the bitstream, so the memory writer can be
            // cleared at the end of each pass.
            ok = ok && WebPMuxPushFrame(mux, &info, 1) == WEBP_MUX_OK;
        } else {
            // Replaces an image set earlier, so a still fixture with several frames keeps the last
            // one.
            ok = ok && WebPMuxSetImage(mux, &data, 1) == WEBP_MUX_OK;
        }
        WebPMemoryWriterClear(&memory);
    }
    // Chunk names are four characters, hence the trailing space in the XMP one. Empty entries are
    // left out of the file instead of being written as empty chunks.
    for (const auto& chunk : {std::make_pair("ICCP", &fixture.icc), std::make_pair("EXIF", &fixture.exif),
                              std::make_pair("XMP ", &fixture.xmp)}) {
        const WebPData data = {reinterpret_cast<const uint8_t*>(chunk.second->data()), chunk.second->size()};
        if (!chunk.second->empty())
            ok = ok && WebPMuxSetChunk(mux, chunk.first, &data, 1) == WEBP_MUX_OK;
    }
    if (fixture.animated) {
        const WebPMuxAnimParams params = {fixture.background, fixture.loopCount};
        ok = ok && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK &&
             WebPMuxSetCanvasSize(mux, fixture.width, fixture.height) == WEBP_MUX_OK;
    }
    WebPData assembled;
    WebPDataInit(&assembled);
    ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    // The file is opened after everything else has worked, so a failed encode leaves an existing
    // file untouched.
    std::FILE* file = ok ? std::fopen(path.c_str(), "wb") : nullptr;
    ok = file && std::fwrite(assembled.bytes, 1, assembled.size, file) == assembled.size;
    if (file)
        ok = std::fclose(file) == 0 && ok;
    WebPDataClear(&assembled);
    return ok;
}

// Returns the frames as stored, each with its own size and offset, and does not draw them onto the
// canvas. The canvas size is filled in at the end if all frames decoded, so a missing size marks a
// failed read.
WebpFixture ReadWebp(const std::string& path)
{
    WebpFixture out;
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, n);
        std::fclose(file);
    }
    // The demuxer reads from these bytes without copying them, so `bytes` has to outlive it.
    const WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux)
        return out;
    out.animated = (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;
    out.loopCount = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_LOOP_COUNT));
    out.background = WebPDemuxGetI(demux, WEBP_FF_BACKGROUND_COLOR);
    for (const auto& chunk : {std::make_pair("ICCP", &out.icc), std::make_pair("EXIF", &out.exif),
                              std::make_pair("XMP ", &out.xmp)}) {
        WebPChunkIterator it;
        if (WebPDemuxGetChunk(demux, chunk.first, 1, &it))
            chunk.second->assign(reinterpret_cast<const char*>(it.chunk.bytes), it.chunk.size);
        WebPDemuxReleaseChunkIterator(&it);
    }
    bool ok = true;
    WebPIterator it;
    // Frames are numbered from 1. A still image counts as one frame, so both kinds of file go
    // through this loop.
    if (WebPDemuxGetFrame(demux, 1, &it)) {
        do {
            WebpFrameFixture frame;
            frame.left = it.x_offset;
            frame.top = it.y_offset;
            frame.duration = it.duration;
            frame.disposeToBackground = it.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND;
            frame.blend = it.blend_method == WEBP_MUX_BLEND;
            WebPBitstreamFeatures features;
            ok = ok && WebPGetFeatures(it.fragment.bytes, it.fragment.size, &features) == VP8_STATUS_OK;
            // The decoder reports format 1 for lossy and 2 for lossless bitstreams.
            frame.lossless = features.format == 2;
            Picture& p = frame.picture;
            int width = 0, height = 0;
            uint8_t* pixels = features.has_alpha ? WebPDecodeRGBA(it.fragment.bytes, it.fragment.size, &width, &height)
                                                 : WebPDecodeRGB(it.fragment.bytes, it.fragment.size, &width, &height);
            ok = ok && pixels;
            p.width = width;
            p.height = height;
            p.channels = features.has_alpha ? 4 : 3;
            if (pixels)
                p.samples.assign(pixels, pixels + static_cast<size_t>(width) * height * p.channels);
            // The decoder allocated the pixels and they were copied above. WebPFree takes null as
            // well, so a failed decode needs no special case.
            WebPFree(pixels);
            out.frames.push_back(std::move(frame));
        } while (WebPDemuxNextFrame(&it));
        WebPDemuxReleaseIterator(&it);
    }
    if (ok) {
        out.width = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH));
        out.height = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT));
    }
    WebPDemuxDelete(demux);
    return out;
}

// ---- TIFF pages in each stored form, written and decoded by libtiff.

int TiffFormColourSamples(const TiffStoredForm& f)
{
    switch (f.photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR: return 3;
    case PHOTOMETRIC_SEPARATED: return 4;
    default: return 1;
    }
}
int TiffFormSamples(const TiffStoredForm& f) { return TiffFormColourSamples(f) + (f.alpha ? 1 : 0); }
bool TiffFormLossy(const TiffStoredForm& f) { return f.compression == COMPRESSION_JPEG; }

// The stored level of sample s at (x, y): varied for the lossless codecs,
// smooth for JPEG.
uint32_t TiffFormLevel(const TiffStoredForm& f, int x, int y, int s)
{
    if (TiffFormLossy(f))
        return static_cast<uint32_t>(40 + x * 3 + y * 2 + s * 30) & 0xFF;
    // At x = 2, y = 1, s = 0 this is 85 ^ 2 = 87. It stays 87 at 8 bits, is 7 at 4 bits and is 87
    // * 613 = 53331 at 16 bits.
    const uint32_t v = static_cast<uint32_t>((x * 37 + y * 11 + s * 71) ^ (x * y));
    return f.bits == 16 ? (v * 613) & 0xFFFF : v & ((1u << f.bits) - 1);
}

namespace {

// One stored row of a plane (chunky: every sample), packed as TIFF packs it.
std::vector<uint8_t> StoredRow(const TiffStoredForm& f, int y, int plane, uint32_t width)
{
    const bool separate = f.planar == PLANARCONFIG_SEPARATE;
    const int perPixel = separate ? 1 : TiffFormSamples(f);
    const size_t count = static_cast<size_t>(width) * perPixel;
    // Rounded up to whole bytes, so ten 1-bit samples take 2 bytes. It starts at zero because
    // samples below 8 bits are ORed in.
    std::vector<uint8_t> row((count * f.bits + 7) / 8, 0);
    for (size_t i = 0; i < count; ++i) {
        const int x = static_cast<int>(i / perPixel);
        const int s = separate ? plane : static_cast<int>(i % perPixel);
        // `width` may reach past the page when a tile does, and those columns are zero.
        const uint32_t v = x < kTiffFormWidth ? TiffFormLevel(f, x, y, s) : 0;
        if (f.bits == 16) {
            const uint16_t v16 = static_cast<uint16_t>(v);
            // Copied in the machine's own byte order, since libtiff swaps 16-bit samples itself
            // when the file's order differs.
            std::memcpy(&row[2 * i], &v16, 2);
        } else if (f.bits == 8) {
            row[i] = static_cast<uint8_t>(v);
        } else {
            // The first sample takes the highest bits: at 4 bits, sample 0 is shifted by 4 and
            // sample 1 by 0 in the same byte.
            row[i * f.bits / 8] |= static_cast<uint8_t>(v << (8 - f.bits - (i * f.bits) % 8));
        }
    }
    return row;
}

} // namespace

// Sets the tags WriteTiffFormData depends on, so it comes first for each page. The order matters:
// bits and samples are set before the tags whose length depends on them, and the compression
// before tags that belong to a codec. `alphaKind` is used just for forms with alpha.
void SetTiffFormTags(TIFF* tiff, const TiffStoredForm& f, uint16_t alphaKind)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kTiffFormWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kTiffFormHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, f.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, TiffFormSamples(f));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, f.planar);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, f.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, f.compression);
    if (f.predictor != PREDICTOR_NONE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, f.predictor);
    if (f.alpha)
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &alphaKind);
    if (f.photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (f.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
        // Has libtiff convert between RGB and YCbCr, so StoredRow can supply RGB levels although
        // the file holds subsampled YCbCr. DecodeTiffFormSamples makes the same setting to get RGB
        // back.
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (f.photometric == PHOTOMETRIC_PALETTE) {
        // Three runs of n = 2^bits values, all red, then all green, then all blue. At 4 bits that
        // is 3 * 16 = 48 values.
        std::vector<uint16_t> map(3u << f.bits);
        const size_t n = size_t(1) << f.bits;
        for (size_t i = 0; i < n; ++i) {
            map[i] = static_cast<uint16_t>(i * 4099);
            map[n + i] = static_cast<uint16_t>(65535 - i * 257);
            // A multiple of 257 repeats one byte in both halves: i = 1 gives 97 * 257 = 0x6161.
            // Such a value reduces to 8 bits without rounding.
            map[2 * n + i] = static_cast<uint16_t>((i * 97 % 256) * 257);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    if (f.tile) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, f.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, f.tile);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, f.rowsPerStrip);
    }
}

// Writes the pixels of the current directory in strips or tiles but does not close it; WriteForms
// follows with TIFFWriteDirectory. With separate planes, each plane is written completely before
// the next.
bool WriteTiffFormData(TIFF* tiff, const TiffStoredForm& f)
{
    const int planes = f.planar == PLANARCONFIG_SEPARATE ? TiffFormSamples(f) : 1;
    for (int p = 0; p < planes; ++p) {
        if (!f.tile) {
            for (uint32_t y0 = 0; y0 < uint32_t(kTiffFormHeight); y0 += f.rowsPerStrip) {
                std::vector<uint8_t> strip;
                // The last strip stops at the bottom of the page and may hold fewer rows, so it is
                // written with its real size.
                for (uint32_t y = y0; y < y0 + f.rowsPerStrip && y < uint32_t(kTiffFormHeight); ++y) {
                    const std::vector<uint8_t> row = StoredRow(f, int(y), p, kTiffFormWidth);
                    strip.insert(strip.end(), row.begin(), row.end());
                }
                if (TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, y0, uint16_t(p)), strip.data(),
                                          tmsize_t(strip.size())) < 0)
                    return false;
            }
            continue;
        }
        for (uint32_t y0 = 0; y0 < uint32_t(kTiffFormHeight); y0 += f.tile) {
            for (uint32_t x0 = 0; x0 < uint32_t(kTiffFormWidth); x0 += f.tile) {
                std::vector<uint8_t> tile;
                for (uint32_t y = y0; y < y0 + f.tile; ++y) {
                    // The row is built from column 0 to the right edge of the tile. Rows below the
                    // page repeat row 0 as filler, which DecodeTiffFormSamples skips.
                    std::vector<uint8_t> row = StoredRow(f, int(y < uint32_t(kTiffFormHeight) ? y : 0), p, x0 + f.tile);
                    const size_t rowBytes = TIFFTileRowSize(tiff);
                    // Keeps the tail of the row, the tile's own columns: for a tile of 16 at x0 =
                    // 16, the last 16 of 32 pixels. Tile sides are multiples of 16, so even 1-bit
                    // columns start on a byte boundary.
                    tile.insert(tile.end(), row.end() - rowBytes, row.end());
                }
                if (TIFFWriteTile(tiff, tile.data(), x0, y0, 0, uint16_t(p)) < 0)
                    return false;
            }
        }
    }
    return true;
}

namespace {

// Its EXIF directory's offset is a placeholder until the directory is written.
void SetFirstPageMetadata(TIFF* tiff)
{
    static const uint8_t icc[] = {0,   0,   0,   24,  'a', 'c', 's', 'p', 2, 16, 0, 0,
                                  'm', 'n', 't', 'r', 1,   2,   3,   4,   5, 6,  7, 8};
    static const uint8_t iptc[] = {0x1C, 2, 0, 0, 2, 0, 4, 0};
    TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, "fixture");
    TIFFSetField(tiff, TIFFTAG_ARTIST, "fixtures");
    // TIFFSetField is variadic, so the argument types must be exact. The resolution is passed as a
    // double and the counts below are cast to 32 bits for that reason.
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(sizeof icc), icc);
    // Five bytes are the text with its line break, without the terminating zero.
    TIFFSetField(tiff, TIFFTAG_XMLPACKET, static_cast<uint32_t>(5), "<x/>\n");
    TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, static_cast<uint32_t>(sizeof iptc), iptc);
    TIFFSetField(tiff, TIFFTAG_EXIFIFD, static_cast<uint64_t>(0));
}

// The EXIF directory after the pages, and the first page pointed at it.
bool WriteExifDirectory(TIFF* tiff)
{
    uint64_t offset = 0;
    TIFFCreateEXIFDirectory(tiff);
    TIFFSetField(tiff, EXIFTAG_EXPOSURETIME, 0.004);
    TIFFSetField(tiff, EXIFTAG_DATETIMEORIGINAL, "2024:01:02 03:04:05");
    if (!TIFFWriteCustomDirectory(tiff, &offset) || !TIFFSetDirectory(tiff, 0))
        return false;
    TIFFSetField(tiff, TIFFTAG_EXIFIFD, offset);
    return TIFFRewriteDirectory(tiff) != 0;
}

// Shared by both public writers. `mode` goes straight to TIFFOpen, so a caller can use its flags
// for byte order or BigTIFF. Unlike WriteTiff, it installs no message handlers.
bool WriteForms(const std::string& path, const std::vector<TiffStoredForm>& pages, const char* mode,
                uint16_t alphaKind, bool metadata)
{
    TIFF* tiff = TIFFOpen(path.c_str(), mode);
    if (!tiff)
        return false;
    bool ok = true;
    for (const TiffStoredForm& f : pages) {
        // Set on the still open first directory, before its pixels are written, so that the EXIF
        // entry exists when WriteExifDirectory comes to replace it.
        if (metadata && &f == &pages.front())
            SetFirstPageMetadata(tiff);
        SetTiffFormTags(tiff, f, alphaKind);
        ok = ok && WriteTiffFormData(tiff, f) && TIFFWriteDirectory(tiff);
    }
    ok = ok && (!metadata || WriteExifDirectory(tiff));
    TIFFClose(tiff);
    return ok;
}

} // namespace

bool WriteTiffForms(const std::string& path, const std::vector<TiffStoredForm>& pages, const char* mode,
                    uint16_t alphaKind)
{
    return WriteForms(path, pages, mode, alphaKind, false);
}

bool WriteTiffFormsWithMetadata(const std::string& path, const std::vector<TiffStoredForm>& pages)
{
    return WriteForms(path, pages, "w", EXTRASAMPLE_UNASSALPHA, true);
}

// Gives interleaved samples for any layout, so a planar or tiled page compares directly with a
// chunky one. One byte is taken for each sample, so `f` has to be an 8-bit form matching the page.
// Any failure returns an empty list.
std::vector<uint8_t> DecodeTiffFormSamples(const std::string& path, const TiffStoredForm& f, unsigned page)
{
    const int spp = TiffFormSamples(f), planes = f.planar == PLANARCONFIG_SEPARATE ? spp : 1;
    std::vector<uint8_t> out(size_t(kTiffFormWidth) * kTiffFormHeight * spp);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return {};
    if (!TIFFSetDirectory(tiff, static_cast<tdir_t>(page))) {
        TIFFClose(tiff);
        return {};
    }
    // Done before the buffer is sized, because it changes how many bytes libtiff delivers for a
    // row or tile of subsampled YCbCr.
    if (f.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const int perPixel = planes == 1 ? spp : 1;
    std::vector<uint8_t> buffer(f.tile ? TIFFTileSize(tiff) : TIFFScanlineSize(tiff));
    for (int p = 0; p < planes; ++p) {
        // One loop serves both layouts: a tiled page advances by tiles, while a stripped one goes
        // row by row with a single step across the whole width.
        for (uint32_t y0 = 0; y0 < uint32_t(kTiffFormHeight); y0 += f.tile ? f.tile : 1) {
            for (uint32_t x0 = 0; x0 < uint32_t(kTiffFormWidth); x0 += f.tile ? f.tile : kTiffFormWidth) {
                const bool read = f.tile ? TIFFReadTile(tiff, buffer.data(), x0, y0, 0, uint16_t(p)) > 0
                                         : TIFFReadScanline(tiff, buffer.data(), y0, uint16_t(p)) == 1;
                if (!read) {
                    TIFFClose(tiff);
                    return {};
                }
                const uint32_t w = f.tile ? f.tile : kTiffFormWidth, h = f.tile ? f.tile : 1;
                // Edge tiles come at full size, and the parts outside the page are skipped. With
                // separate planes p selects the channel and s stays 0; with one plane p is 0 and s
                // runs over the channels.
                for (uint32_t y = 0; y < h && y0 + y < uint32_t(kTiffFormHeight); ++y)
                    for (uint32_t x = 0; x < w && x0 + x < uint32_t(kTiffFormWidth); ++x)
                        for (int s = 0; s < perPixel; ++s)
                            out[((size_t(y0 + y) * kTiffFormWidth + x0 + x) * spp) + p + s] =
                                buffer[(size_t(y) * w + x) * perPixel + s];
            }
        }
    }
    TIFFClose(tiff);
    return out;
}

// ---- TIFF laid out byte by byte

std::vector<uint8_t> HandMadeTiff(const std::vector<TiffEntry>& entries, size_t tail, uint32_t nextDirectory)
{
    // Byte order mark, the number 42 and the offset of the directory, which follows directly at 8.
    std::vector<uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint32_t v) { file.insert(file.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    put16(uint32_t(entries.size()));
    for (const TiffEntry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(1);
        // A value shorter than 4 bytes stands at the start of the field, so a SHORT is followed by
        // two zero bytes.
        if (e.type == TIFF_SHORT) {
            put16(e.value);
            put16(0);
        } else {
            put32(e.value);
        }
    }
    // The offset of a further directory, where zero ends the chain. A test can point it anywhere,
    // including back to 8.
    put32(nextDirectory);
    // The tail starts at 8 + 2 + 12 * entries + 4. For the nine entries of TiffGreyPage that is
    // 122, the offset to give when its strip should lie here.
    for (size_t i = 0; i < tail; ++i)
        file.push_back(uint8_t(i * 7));
    return file;
}

// The smallest usual set for an 8-bit grey page in a single strip, in the ascending tag order TIFF
// asks for. `offset` and `bytes` are taken as given, so they can describe a strip outside the
// file.
std::vector<TiffEntry> TiffGreyPage(uint32_t width, uint32_t height, uint16_t compression, uint32_t bytes,
                                    uint32_t offset)
{
    return {{TIFFTAG_IMAGEWIDTH, TIFF_LONG, width},
            {TIFFTAG_IMAGELENGTH, TIFF_LONG, height},
            {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 8},
            {TIFFTAG_COMPRESSION, TIFF_SHORT, compression},
            {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_MINISBLACK},
            {TIFFTAG_STRIPOFFSETS, TIFF_LONG, offset},
            {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1},
            {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, height},
            {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, bytes}};
}

// Changes one entry of a copy, so calls can be nested to alter several tags. A replaced entry
// keeps its place; a new tag is added and the list sorted again to keep the tags ascending.
std::vector<TiffEntry> TiffWith(std::vector<TiffEntry> entries, uint16_t tag, uint16_t type, uint32_t value)
{
    for (TiffEntry& e : entries)
        if (e.tag == tag) {
            e = {tag, type, value};
            return entries;
        }
    entries.push_back({tag, type, value});
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    return entries;
}
