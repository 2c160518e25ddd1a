// The bmp reader and writer, on files made in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/types.h>
#include <memory>
#include <string>
#include <vector>

#include "host/imageio/image_reader.h"
#include "host/imageio/image_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds BMP files byte by byte in memory, reads them through ImageReader, and sends pages through
// ImageWriter and back. MakeBmp turns a BmpSpec into file bytes; Decode puts them in a temporary
// file and gathers the rows band by band; Encode calls beginPage, writeRows and finish in that
// order and returns the finished file. Many refusal cases start from a valid file and overwrite
// one field or cut the end. The round-trip tests chain Decode and Encode and compare raw header
// fields as well as samples, since the decoded samples alone would not show a changed header.
void Put16(Bytes* b, size_t at, uint32_t v)
{
    (*b)[at] = static_cast<uint8_t>(v);
    (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Stores the low half first, so 0x4D424544 becomes the bytes 44 45 42 4D. The four bytes must
// already exist in the vector: nothing here grows it.
void Put32(Bytes* b, size_t at, uint32_t v)
{
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}
// The top byte is widened to unsigned before its shift, because a byte of 128 or more shifted by
// 24 as an int would run into the sign bit. The caller must know that four bytes exist at the
// offset.
uint32_t Get32(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A BMP file as a test describes it: rows top to bottom, each row's stored
// bytes without padding (the maker pads and orders them).
struct BmpSpec {
    // Chooses the layout MakeBmp writes: 12 is the core header with 16-bit sizes, 40 puts the
    // masks behind the header, and longer ones hold the masks inside. From 108 there is a colour
    // space, from 124 an intent.
    uint32_t infoSize = 40;
    int32_t width = 3;
    int32_t height = 2;  // negative: top-down
    uint16_t bits = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> masks;  // after a 40-byte header, else inside it from offset 40
    Bytes palette;                // stored entries (4 bytes each, 3 for the core header)
    // 0 leaves the number of colours to the bit depth, as for the 256 entries of the 8-bit grey
    // ramp.
    uint32_t coloursUsed = 0;
    std::vector<Bytes> rows;
    int32_t pelsPerMetre = 0;
    // Needs infoSize 124, because its offset and size are written at header offsets 112 and 116.
    // When set, it replaces the colourSpace type.
    Bytes icc;                    // a V5 header's embedded profile, after the rows
    Bytes stream;                 // run-length rows, in place of `rows`
    uint32_t colourSpace = 0;     // V4 and V5: the type (0 calibrated), then
    Bytes endpointsAndGammas;     //   its 48 bytes,
    uint32_t intent = 0;          // V5: the rendering intent
};

// Works out every part's size first, allocates the whole file as zeros and then fills it in. Row
// padding, header fields not written and rows the spec leaves out therefore all stay 0.
Bytes MakeBmp(const BmpSpec& s)
{
    const bool core = s.infoSize == 12;
    // Only the 40-byte header moves the palette and pixels back for its masks: three masks put the
    // pixels at 14 + 40 + 12 = 66.
    const size_t masksAfter = s.infoSize == 40 ? s.masks.size() * 4 : 0;
    const size_t pixelOffset = 14 + s.infoSize + masksAfter + s.palette.size();
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 15 bytes take 16.
    const size_t stride = (static_cast<size_t>(s.width) * s.bits + 31) / 32 * 4;
    const size_t height = static_cast<size_t>(s.height < 0 ? -s.height : s.height);
    // Run-length data has no fixed row size, so the stream's own length counts, whatever width and
    // height declare. That lets a test declare 100000 x 100000 pixels over two bytes.
    const size_t rowsBytes = s.stream.empty() ? stride * height : s.stream.size();
    Bytes b(pixelOffset + rowsBytes + s.icc.size(), 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(&b, 2, static_cast<uint32_t>(b.size()));
    Put32(&b, 10, static_cast<uint32_t>(pixelOffset));
    Put32(&b, 14, s.infoSize);
    // The core header has 16-bit sizes and ends after the bit depth, so compression, resolution,
    // masks and a colour count have no place in it.
    if (core) {
        Put16(&b, 18, static_cast<uint32_t>(s.width));
        Put16(&b, 20, static_cast<uint32_t>(s.height));
        Put16(&b, 22, 1);
        Put16(&b, 24, s.bits);
    } else {
        Put32(&b, 18, static_cast<uint32_t>(s.width));
        Put32(&b, 22, static_cast<uint32_t>(s.height));
        Put16(&b, 26, 1);
        Put16(&b, 28, s.bits);
        Put32(&b, 30, s.compression);
        Put32(&b, 38, static_cast<uint32_t>(s.pelsPerMetre));
        Put32(&b, 42, static_cast<uint32_t>(s.pelsPerMetre));
        Put32(&b, 46, s.coloursUsed);
        const size_t masksAt = 14 + 40;  // after a 40-byte header; inside a longer one, at the same place
        for (size_t i = 0; i < s.masks.size(); ++i)
            Put32(&b, masksAt + i * 4, s.masks[i]);
        // The 48 bytes fill header offsets 60 to 107; more than 48 would run into the fields
        // behind them. An empty vector leaves zeros there.
        if (s.infoSize >= 108) {
            Put32(&b, 14 + 56, s.colourSpace);
            std::copy(s.endpointsAndGammas.begin(), s.endpointsAndGammas.end(), b.begin() + 14 + 60);
        }
        if (s.infoSize >= 124)
            Put32(&b, 14 + 108, s.intent);
        // Has to come after the colour space is written, because it overwrites the type. The
        // profile's offset counts from the info header, not from the file's start: with 24 bytes
        // of rows it lies at 14 + 124 + 24 = 162 and is stored as 148.
        if (!s.icc.empty()) {
            Put32(&b, 14 + 56, 0x4D424544);  // an embedded profile
            Put32(&b, 14 + 112, static_cast<uint32_t>(pixelOffset + rowsBytes - 14));
            Put32(&b, 14 + 116, static_cast<uint32_t>(s.icc.size()));
            std::copy(s.icc.begin(), s.icc.end(), b.begin() + static_cast<std::ptrdiff_t>(pixelOffset + rowsBytes));
        }
    }
    std::copy(s.palette.begin(), s.palette.end(), b.begin() + static_cast<std::ptrdiff_t>(14 + s.infoSize + masksAfter));
    std::copy(s.stream.begin(), s.stream.end(), b.begin() + static_cast<std::ptrdiff_t>(pixelOffset));
    // Stops at the declared height, so surplus rows cannot be written past the pixel area.
    for (size_t y = 0; y < s.rows.size() && y < height; ++y) {
        // Bottom-up files hold the last row first: of 2 rows, row 0 goes to file row 1. A negative
        // height keeps the order of the spec.
        const size_t fileRow = s.height < 0 ? y : height - 1 - y;
        std::copy(s.rows[y].begin(), s.rows[y].end(), b.begin() + static_cast<std::ptrdiff_t>(pixelOffset + fileRow * stride));
    }
    return b;
}

// unique_ptr calls this only for a non-null pointer, so a tmpfile that failed never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The returned handle owns the temporary file, which disappears when it is closed. It is null if
// the file could not be created.
File FileHolding(const Bytes& bytes)
{
    File f(std::tmpfile());
    if (f && !bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    // Writing leaves the position at the end; without this the reader would start there and find
    // nothing.
    if (f)
        std::rewind(f.get());
    return f;
}

// Reads from the start wherever the writer left the position. The rewind is also what allows
// reading after writing on the same stream.
Bytes Contents(std::FILE* f)
{
    Bytes all;
    std::rewind(f);
    // An int, so that a byte of 255 stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        all.push_back(static_cast<uint8_t>(c));
    return all;
}

// An empty error means that the open and every band succeeded. After a failed open only the error
// is filled in; after a failed band the header and the earlier rows are there too.
struct Decoded {
    std::string error;  // of the open or of a band
    ImageHeader header;
    Bytes samples;
    Bytes alpha;
};

// Opens the bytes and reads every row in bands of `bandRows`.
Decoded Decode(const Bytes& bytes, int bandRows = 2)
{
    Decoded d;
    // Declared before the reader, so it is destroyed after it: the reader works on this raw
    // pointer and must not outlive the file.
    File f = FileHolding(bytes);
    std::unique_ptr<ImageReader> reader = OpenImageReader(f.get(), ReadOptions(), &d.error);
    if (!reader)
        return d;
    d.header = reader->header();
    // Rows are packed here without the file's padding, so a band starts at y * rowBytes.
    const size_t rowBytes = static_cast<size_t>(SampleRowBytes(d.header));
    const size_t width = static_cast<size_t>(d.header.width);
    d.samples.assign(rowBytes * static_cast<size_t>(d.header.height), 0);
    d.alpha.assign(d.header.alpha ? width * static_cast<size_t>(d.header.height) : 0, 0);
    for (int y = 0; y < d.header.height; y += bandRows) {
        // The last band may be shorter: 7 rows in bands of 3 are read as 3, 3 and 1.
        const int rows = std::min(bandRows, d.header.height - y);
        // Without alpha the plane is empty and the reader is given null in its place.
        uint8_t* alpha = d.header.alpha ? d.alpha.data() + width * static_cast<size_t>(y) : nullptr;
        if (!reader->readRows(rows, d.samples.data() + rowBytes * static_cast<size_t>(y), alpha, &d.error))
            return d;
    }
    return d;
}

// ---- Reading

struct ReadCase {
    const char* name;
    BmpSpec spec;
    uint32_t model;
    bool alpha;
    Bytes palette;  // as the header gives it
    // Top to bottom without padding: one index per pixel for palette files, else blue, green, red.
    Bytes samples;
    Bytes alphaPlane;
};

// Four colours, stored blue, green, red, 0.
const Bytes kColourEntries = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 1, 2, 3, 0};

// Entry i is the grey i, so index and grey value are the same. The reader is expected to drop such
// a palette and give plain grey samples.
Bytes GreyRamp()
{
    Bytes ramp;
    for (int i = 0; i < 256; ++i)
        ramp.insert(ramp.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0});
    return ramp;
}

// Several specs are copies of an earlier one with some fields changed, so a change to x32, for
// instance, also reaches a32, alphaFields and the cases copied from a32.
std::vector<ReadCase> ReadCases()
{
    std::vector<ReadCase> cases;
    BmpSpec s;
    s.bits = 24;
    s.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}};
    cases.push_back({"24-bit bottom-up", s, kModelRgb, false, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {}});
    // MakeBmp now stores the same rows in the other order, and the expected samples stay as they
    // were.
    s.height = -2;
    cases.push_back({"24-bit top-down", s, kModelRgb, false, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {}});

    // Core palette entries have no fourth byte. The header has no colour count either, yet just
    // the two entries that fit before the pixels are expected, not 256.
    BmpSpec core;
    core.infoSize = 12;
    core.bits = 8;
    core.palette = {10, 20, 30, 40, 50, 60};
    core.rows = {{0, 1, 1}, {1, 0, 0}};
    cases.push_back({"core header with a 3-byte palette", core, kModelRgb, false, {10, 20, 30, 40, 50, 60}, {0, 1, 1, 1, 0, 0}, {}});

    BmpSpec p1;
    p1.bits = 1;
    p1.width = 10;
    p1.palette = {0, 0, 255, 0, 255, 0, 0, 0};  // red, green
    // The highest bit is the leftmost pixel: 0xA5 is 10100101 and the top two bits of 0x80 add 1,
    // 0. The other six bits lie past the width of 10 and are ignored.
    p1.rows = {{0xA5, 0x80}, {0x00, 0x40}};
    cases.push_back({"1-bit colour palette", p1, kModelRgb, false, {0, 0, 255, 255, 0, 0},
                     {1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {}});

    BmpSpec p2 = p1;
    p2.bits = 2;
    p2.width = 5;
    p2.palette = kColourEntries;
    // Two bits per pixel from the top: 0x1B is 00 01 10 11, giving 0, 1, 2, 3, and 0xC0 starts
    // with 3.
    p2.rows = {{0x1B, 0xC0}, {0xE4, 0x00}};
    cases.push_back({"2-bit colour palette", p2, kModelRgb, false, {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3},
                     {0, 1, 2, 3, 3, 3, 2, 1, 0, 0}, {}});

    BmpSpec p4 = p2;
    p4.bits = 4;
    p4.width = 3;
    // Three entries where 4 bits could name sixteen: the palette returned must have the declared
    // length.
    p4.coloursUsed = 3;
    p4.palette = Bytes(kColourEntries.begin(), kColourEntries.begin() + 12);
    p4.rows = {{0x21, 0x00}, {0x02, 0x10}};
    cases.push_back({"4-bit palette of 3 colours", p4, kModelRgb, false, {10, 20, 30, 40, 50, 60, 70, 80, 90},
                     {2, 1, 0, 0, 2, 1}, {}});

    // When every entry is a grey, the model becomes grey and the palette shrinks to one byte per
    // entry. The samples remain indices, because entry 1 is 128 and not 1.
    BmpSpec grey4 = p4;
    grey4.palette = {0, 0, 0, 0, 128, 128, 128, 0, 255, 255, 255, 0};
    cases.push_back({"4-bit palette of greys", grey4, kModelGrey, false, {0, 128, 255}, {2, 1, 0, 0, 2, 1}, {}});

    BmpSpec ramp;
    ramp.bits = 8;
    ramp.palette = GreyRamp();
    ramp.rows = {{0, 127, 255}, {9, 8, 7}};
    cases.push_back({"8-bit grey ramp", ramp, kModelGrey, false, {}, {0, 127, 255, 9, 8, 7}, {}});

    BmpSpec s555;
    s555.bits = 16;
    // Stored low byte first: 0x7C00 is full red. The last pixel, 0x4210, has 16 in each 5-bit
    // field, and 16 * 255 / 31 = 131.6 gives 132.
    s555.rows = {{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}, {0xFF, 0x7F, 0x00, 0x00, 0x10, 0x42}};
    cases.push_back({"16-bit 555", s555, kModelRgb, false, {},
                     {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0, 132, 132, 132}, {}});

    BmpSpec s565 = s555;
    s565.compression = 3;
    s565.masks = {0xF800, 0x07E0, 0x001F};
    // 0x0020 is the smallest step of the 6-bit green: 255 / 63 is just over 4, so 4 is expected.
    // Scaled as 5 bits it would be 8.
    s565.rows = {{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00}, {0x20, 0x00, 0x00, 0x00, 0x00, 0x00}};
    cases.push_back({"16-bit 565 bit fields", s565, kModelRgb, false, {},
                     {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}, {}});

    BmpSpec x32;
    x32.bits = 32;
    x32.width = 2;
    x32.rows = {{1, 2, 3, 200, 4, 5, 6, 200}, {7, 8, 9, 200, 10, 11, 12, 200}};
    cases.push_back({"32-bit, the fourth byte ignored", x32, kModelRgb, false, {},
                     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}});

    // The same pixel layout as x32, but here a mask names the fourth byte as alpha, so it comes
    // back in a plane of its own.
    BmpSpec a32 = x32;
    a32.infoSize = 124;
    a32.compression = 3;
    a32.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    a32.rows = {{1, 2, 3, 0, 4, 5, 6, 128}, {7, 8, 9, 255, 10, 11, 12, 0}};
    cases.push_back({"32-bit V5 with alpha", a32, kModelRgb, true, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                     {0, 128, 255, 0}});

    BmpSpec rgbAlpha = a32;
    rgbAlpha.compression = 0;  // no bit fields: the header's alpha mask still names the fourth byte
    cases.push_back({"32-bit V5 without bit fields, with an alpha mask", rgbAlpha, kModelRgb, true, {},
                     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 128, 255, 0}});

    // A file whose alpha is 0 throughout would be wholly invisible. It is expected to read as
    // opaque, with no alpha plane.
    BmpSpec zeroAlpha = a32;
    zeroAlpha.rows = {{1, 2, 3, 0, 4, 5, 6, 0}, {7, 8, 9, 0, 10, 11, 12, 0}};
    cases.push_back({"32-bit V5 with an alpha mask and no alpha", zeroAlpha, kModelRgb, false, {},
                     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}});

    BmpSpec alphaFields = x32;
    alphaFields.compression = 6;
    // In file order a pixel is alpha, red, green, blue, so {9, 3, 2, 1} gives the sample 1, 2, 3
    // and the alpha 9. The masks themselves are listed red, green, blue, alpha.
    alphaFields.masks = {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF};  // alpha first, red, green, blue
    alphaFields.rows = {{9, 3, 2, 1, 0, 6, 5, 4}, {1, 9, 8, 7, 2, 12, 11, 10}};
    cases.push_back({"32-bit alpha bit fields after a 40-byte header", alphaFields, kModelRgb, true, {},
                     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {9, 0, 1, 2}});
    return cases;
}

TEST(BmpReader, GivesEveryDepthInTheHostsLayout)
{
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        // Bands of one row, so each call must carry on where the last one ended.
        const Decoded d = Decode(MakeBmp(c.spec), 1);
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.header.form.kind, ImageFileKind::Bmp);
        EXPECT_EQ(d.header.form.bmp.bitsPerPixel, c.spec.bits);
        EXPECT_EQ(d.header.colorModel, c.model);
        EXPECT_EQ(d.header.alpha, c.alpha);
        EXPECT_EQ(d.header.palette, c.palette);
        EXPECT_EQ(d.samples, c.samples);
        EXPECT_EQ(d.alpha, c.alphaPlane);
    }
}

// A picture whose rows all differ, as 24-bit rows of `width` pixels.
std::vector<Bytes> VaryingRows(int width, int height)
{
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        // Row 1 starts 31, 38, 45: each row is the one above plus 31 modulo 256, so a swapped or
        // repeated row shows up.
        for (int i = 0; i < width * 3; ++i)
            row.push_back(static_cast<uint8_t>(y * 31 + i * 7));
        rows.push_back(row);
    }
    return rows;
}

TEST(BmpReader, ReadsBandsOfAnyHeightTopToBottomFromEitherRowOrder)
{
    BmpSpec s;
    s.width = 5;
    s.height = 7;
    s.rows = VaryingRows(5, 7);
    Bytes expected;
    for (const Bytes& row : s.rows)
        expected.insert(expected.end(), row.begin(), row.end());
    // Only the stored order changes with the sign; the expected samples are the same for both.
    for (int32_t height : {7, -7}) {
        s.height = height;
        for (int band : {1, 3, 7}) {
            SCOPED_TRACE("height " + std::to_string(height) + ", bands of " + std::to_string(band));
            const Decoded d = Decode(MakeBmp(s), band);
            ASSERT_EQ(d.error, "");
            EXPECT_EQ(d.samples, expected);
        }
    }
}

TEST(BmpReader, ReadsTheResolutionAndTheEmbeddedProfile)
{
    BmpSpec s;
    s.infoSize = 124;
    // 11811 pixels per metre are 118.11 per centimetre, the unit the reader reports.
    s.pelsPerMetre = 11811;
    s.rows = VaryingRows(3, 2);
    s.icc = {'a', 'c', 's', 'p', 1, 2, 3};
    const Decoded d = Decode(MakeBmp(s));
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.header.metadata->from, ImageFileKind::Bmp);
    EXPECT_TRUE(d.header.metadata->hasResolution);
    EXPECT_EQ(d.header.metadata->resolutionUnit, ResolutionUnit::Centimetre);
    EXPECT_DOUBLE_EQ(d.header.metadata->xResolution, 118.11);
    EXPECT_EQ(d.header.metadata->icc, s.icc);
}

// A header on its own: a 70-byte file whatever it declares.
Bytes HeaderOnly(int32_t width, int32_t height, uint16_t bits)
{
    BmpSpec s;
    s.width = 1;
    s.height = 1;
    s.bits = bits;
    // Built as 1 x 1 and changed afterwards, because MakeBmp allocates what the spec declares:
    // 12000 x 12000 at 24 bits would be 432,000,000 bytes.
    Bytes b = MakeBmp(s);
    Put32(&b, 18, static_cast<uint32_t>(width));
    Put32(&b, 22, static_cast<uint32_t>(height));
    b.resize(70, 0);
    return b;
}

struct BadCase {
    const char* name;
    Bytes bytes;
    const char* error;  // a part of the message
};

std::vector<BadCase> BadCases()
{
    std::vector<BadCase> cases;
    cases.push_back({"12000 x 12000 in 70 bytes", HeaderOnly(12000, 12000, 24), "too short for the 12000 x 12000 pixels"});
    cases.push_back({"top-down 12000 x 12000 in 70 bytes", HeaderOnly(12000, -12000, 24), "too short"});
    // One such row takes 8,589,934,588 bytes, more than 32 bits can count, so the size check has
    // to use wider arithmetic.
    cases.push_back({"widest rows in 70 bytes", HeaderOnly(INT32_MAX, 1, 32), "too short"});
    cases.push_back({"no width", HeaderOnly(0, 5, 24), "declares 0 x 5 pixels"});
    // INT32_MIN has no positive counterpart in 32 bits, so a reader cannot simply negate it to get
    // the number of rows.
    cases.push_back({"the lowest height", HeaderOnly(5, INT32_MIN, 24), "pixels"});

    BmpSpec s;
    s.rows = VaryingRows(3, 2);
    Bytes truncated = MakeBmp(s);
    // A row here is 9 bytes and 3 of padding; cutting 4 also takes a byte of the last pixel.
    truncated.resize(truncated.size() - 4);
    cases.push_back({"the last row cut short", truncated, "too short"});

    Bytes unknownHeader = MakeBmp(s);
    Put32(&unknownHeader, 14, 64);
    cases.push_back({"an info header of 64 bytes", unknownHeader, "64 bytes"});

    Bytes rle = MakeBmp(s);
    Put32(&rle, 30, 1);
    cases.push_back({"run-length compression of 24-bit pixels", rle, "run-length compression 1 with 24 bits"});

    Bytes insideHeaders = MakeBmp(s);
    // Offset 20 falls within the 54 bytes of file and info header.
    Put32(&insideHeaders, 10, 20);
    cases.push_back({"rows inside the headers", insideHeaders, "inside its headers"});

    Bytes depth = MakeBmp(s);
    Put16(&depth, 28, 7);
    cases.push_back({"7 bits per pixel", depth, "7 bits"});

    BmpSpec gap;
    gap.bits = 16;
    gap.compression = 3;
    // Bits 0 to 3 and 12 to 15 make up the first mask. None of the three overlap, so the gap is
    // the only thing wrong.
    gap.masks = {0xF00F, 0x07E0, 0x0010};
    gap.rows = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
    cases.push_back({"a mask with a gap", MakeBmp(gap), "gap"});
    // Each mask is now unbroken, but the first two share bit 11 (0x0800).
    gap.masks = {0xF800, 0x0FE0, 0x001F};
    cases.push_back({"overlapping masks", MakeBmp(gap), "masks"});
    // The masks still overlap, yet the message expected is about the depth, so the depth has to be
    // checked first.
    gap.bits = 24;
    cases.push_back({"24-bit bit fields", MakeBmp(gap), "16 or 32 bits"});

    BmpSpec index;
    index.bits = 8;
    index.coloursUsed = 2;
    index.palette = {1, 2, 3, 0, 4, 5, 6, 0};
    // Index 2 stands in the second row, and the palette has only entries 0 and 1.
    index.rows = {{0, 1, 1}, {1, 2, 0}};
    cases.push_back({"an index past the palette", MakeBmp(index), "colour 2 of a palette of 2"});

    BmpSpec profile;
    profile.infoSize = 124;
    profile.rows = VaryingRows(3, 2);
    profile.icc = {1, 2, 3, 4};
    Bytes outside = MakeBmp(profile);
    // Only the declared profile size changes, from 4 to 4000; the file keeps its length.
    Put32(&outside, 14 + 116, 4000);
    cases.push_back({"a profile past the file's end", outside, "ICC profile"});

    cases.push_back({"the signature alone", Bytes{'B', 'M'}, "too short"});
    Bytes cutHeader = MakeBmp(profile);
    // The signature and header size are still there, but a V5 header would need 14 + 124 = 138
    // bytes.
    cutHeader.resize(60);
    cases.push_back({"a V5 header cut short", cutHeader, "ends inside"});
    return cases;
}

TEST(BmpReader, RefusesDamagedAndLyingFilesInWords)
{
    for (const BadCase& c : BadCases()) {
        SCOPED_TRACE(c.name);
        // Decode reports a failed open and a failed band in the same field, so this does not tell
        // at which of the two a file was refused.
        const Decoded d = Decode(c.bytes);
        EXPECT_NE(d.error.find(c.error), std::string::npos) << d.error;
    }
}

TEST(BmpReader, RefusesMoreRowsThanThePageHas)
{
    BmpSpec s;
    s.rows = VaryingRows(3, 2);
    File f = FileHolding(MakeBmp(s));
    std::string error;
    std::unique_ptr<ImageReader> reader = OpenImageReader(f.get(), ReadOptions(), &error);
    ASSERT_TRUE(reader) << error;
    // Room for all three rows asked for, though the page has two, so the request is wrong only in
    // its row count.
    Bytes samples(9 * 3);
    EXPECT_FALSE(reader->readRows(3, samples.data(), nullptr, &error));
    EXPECT_NE(error, "");
}

// ---- Run-length rows

// Eight colours; the stream's indices are what the rows give.
BmpSpec RunLengthSpec(uint16_t bits, int32_t width, int32_t height, const Bytes& stream)
{
    BmpSpec s;
    s.bits = bits;
    // In a BMP, compression 1 means 8-bit runs and 2 means 4-bit runs; the two are not
    // interchangeable.
    s.compression = bits == 8 ? 1 : 2;
    s.width = width;
    s.height = height;
    s.coloursUsed = 8;
    for (uint8_t i = 0; i < 8; ++i)
        s.palette.insert(s.palette.end(), {i, static_cast<uint8_t>(i * 2), static_cast<uint8_t>(i * 3), 0});
    s.stream = stream;
    return s;
}

TEST(BmpReader, DecodesRunLengthRowsTopToBottomInBandsOfAnyHeight)
{
    struct Case {
        const char* name;
        BmpSpec spec;
        Bytes indices;  // top to bottom
    };
    // Pixels the stream skips or never reaches are expected as index 0. In the first case that
    // covers the whole top row, the second row from the bottom and the first pixel of the row
    // between them.
    const Case cases[] = {
        // Stored bottom first: a run, an odd absolute run (padded, its last pixel past the row's
        // end), the end of the line; a
        // skip of 1 right and 1 up; a run past the row's end (clipped); the end of the bitmap.
        {"8-bit runs, absolute runs, a skip, an early end",
         RunLengthSpec(8, 4, 4, {2, 5, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 1, 6, 7, 0, 1}),
         {0, 0, 0, 0, 0, 7, 7, 7, 0, 0, 0, 0, 5, 5, 1, 2}},
        // Runs alternate nibbles; an absolute run of 3 nibbles takes 2 bytes, padded to a word.
        {"4-bit runs and absolute runs",
         RunLengthSpec(4, 5, 2, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}),
         {3, 4, 5, 0, 0, 1, 2, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        // 4 is more than the second picture's two rows; Decode then asks for just those two.
        for (int band : {1, 3, 4}) {
            SCOPED_TRACE(std::string(c.name) + ", bands of " + std::to_string(band));
            const Decoded d = Decode(MakeBmp(c.spec), band);
            ASSERT_EQ(d.error, "");
            EXPECT_TRUE(d.header.form.bmp.runLength);
            EXPECT_EQ(d.header.palette.size(), 8u * 3);
            EXPECT_EQ(d.samples, c.indices);
        }
    }
}

// Bands go from the top down while the stream starts with the bottom row, so the very first band
// needs rows from the stream's end.
TEST(BmpReader, ResumesALongRunLengthStreamNearEachBand)
{
    // 6000 rows of 20 stream bytes: resumption points inside the stream.
    const int width = 16;
    const int height = 6000;
    Bytes stream;
    Bytes expected(static_cast<size_t>(width * height));
    for (int stored = 0; stored < height; ++stored) {
        const int top = height - 1 - stored;
        // An absolute run of 16 pixels; the even count needs no padding byte, which makes 2 + 16 +
        // 2 = 20 bytes a row.
        stream.insert(stream.end(), {0, static_cast<uint8_t>(width)});
        for (int x = 0; x < width; ++x) {
            // Neighbouring rows are shifted by one index, so a band resumed one row off gives
            // different samples.
            const uint8_t index = static_cast<uint8_t>((stored + x) % 8);
            stream.push_back(index);
            expected[static_cast<size_t>(top * width + x)] = index;
        }
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    // 6000 is 857 * 7 + 1, so the last band has a single row.
    const Decoded d = Decode(MakeBmp(RunLengthSpec(8, width, height, stream)), 7);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.samples, expected);
}

// Unlike the test of plain files, this one demands that the open itself fails, before any row is
// read.
TEST(BmpReader, RefusesDamagedRunLengthRowsBeforeTheFirstBand)
{
    const BadCase cases[] = {
        {"a stream that stops two rows early", MakeBmp(RunLengthSpec(8, 2, 3, {2, 1, 0, 0})), "truncated"},
        {"an absolute run cut short", MakeBmp(RunLengthSpec(8, 4, 1, {0, 4, 1, 2})), "truncated"},
        {"a colour past the palette", MakeBmp(RunLengthSpec(4, 2, 1, {2, 0x19, 0, 1})), "colour 9 of a palette of 8"},
        {"top-down rows", MakeBmp(RunLengthSpec(8, 2, -2, {0, 1})), "top-down"},
        {"10 billion pixels in 2 bytes", MakeBmp(RunLengthSpec(8, 100000, 100000, {0, 1})), "cannot hold"},
        {"a million rows in 2 bytes", MakeBmp(RunLengthSpec(8, 1, 1000000, {0, 1})), "cannot hold the 1 x 1000000"},
        {"4-bit pixels as 8-bit runs", [] {
             // RunLengthSpec picks the compression that fits the depth, so the mismatch has to be
             // set afterwards.
             BmpSpec s = RunLengthSpec(4, 2, 1, {0, 1});
             s.compression = 1;
             return MakeBmp(s);
         }(), "run-length compression 1 with 4 bits"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        File f = FileHolding(c.bytes);
        std::string error;
        EXPECT_FALSE(OpenImageReader(f.get(), ReadOptions(), &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// ---- Writing

ImageHeader BmpPage(int width, int height, uint32_t model, int bits)
{
    // Both the form and the metadata name BMP as the source. Palette, alpha and resolution are
    // left unset for the cases to add.
    ImageHeader h;
    h.width = width;
    h.height = height;
    h.colorModel = model;
    h.form.kind = ImageFileKind::Bmp;
    h.form.bmp.bitsPerPixel = bits;
    h.metadata.edit().from = ImageFileKind::Bmp;
    return h;
}

// Writes the page in bands of `bandRows`; the file's bytes, or an error.
Bytes Encode(const ImageHeader& h, const Bytes& samples, const Bytes& alpha, std::string* error, int bandRows = 2)
{
    // The writer only gets the raw pointer; the file stays owned here so that its bytes can be
    // read after finish.
    File f(std::tmpfile());
    std::unique_ptr<ImageWriter> writer = OpenImageWriter(f.get(), ImageFileKind::Bmp, error);
    if (!writer || !writer->beginPage(h, error))
        return {};
    const size_t rowBytes = static_cast<size_t>(SampleRowBytes(h));
    for (int y = 0; y < h.height; y += bandRows) {
        const int rows = std::min(bandRows, h.height - y);
        const uint8_t* a = h.alpha ? alpha.data() + static_cast<size_t>(h.width) * static_cast<size_t>(y) : nullptr;
        if (!writer->writeRows(rows, samples.data() + rowBytes * static_cast<size_t>(y), a, error))
            return {};
    }
    // Must come before the contents are read: finish is where an incomplete page is refused. Any
    // failure gives an empty vector and leaves the reason in the error.
    if (!writer->finish(error))
        return {};
    return Contents(f.get());
}

struct WriteCase {
    const char* name;
    ImageHeader header;
    Bytes samples;
    Bytes alpha;
    uint32_t infoSize;  // the header the writer chose
};

std::vector<WriteCase> WriteCases()
{
    std::vector<WriteCase> cases;
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                       19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};  // 4 x 3
    cases.push_back({"24-bit", BmpPage(4, 3, kModelRgb, 24), rgb, {}, 40});
    cases.push_back({"32-bit without alpha", BmpPage(4, 3, kModelRgb, 32), rgb, {}, 40});
    ImageHeader alpha = BmpPage(4, 3, kModelRgb, 32);
    alpha.alpha = true;
    // Alpha needs a header that can hold its mask, so 124 is expected in place of 40. The plane
    // holds both 0 and 255, and so cannot pass for empty or opaque.
    cases.push_back({"32-bit with alpha", alpha, rgb, {0, 1, 2, 3, 4, 5, 250, 251, 252, 253, 254, 255}, 124});
    const Bytes grey = {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 255};
    cases.push_back({"8-bit grey", BmpPage(4, 3, kModelGrey, 8), grey, {}, 40});

    ImageHeader p1 = BmpPage(4, 3, kModelRgb, 1);
    p1.palette = {10, 20, 30, 40, 50, 60};
    cases.push_back({"1-bit palette", p1, {0, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 1}, {}, 40});
    ImageHeader p4 = BmpPage(4, 3, kModelRgb, 4);
    p4.palette = Bytes(3 * 16, 7);
    // Byte 45 is the first of entry 15, so the last of sixteen otherwise equal entries differs and
    // a palette cut short is noticed.
    p4.palette[45] = 99;
    cases.push_back({"4-bit palette", p4, {15, 0, 3, 9, 1, 2, 14, 13, 0, 0, 15, 15}, {}, 40});
    ImageHeader g4 = BmpPage(4, 3, kModelGrey, 4);
    // Five greys where 4 bits allow sixteen. They must come back as five, so the file has to
    // record the number of colours.
    g4.palette = {0, 40, 80, 120, 160};
    cases.push_back({"4-bit grey palette", g4, {4, 3, 2, 1, 0, 1, 2, 3, 4, 4, 4, 0}, {}, 40});
    ImageHeader p8 = BmpPage(4, 3, kModelRgb, 8);
    for (int i = 0; i < 200; ++i)
        p8.palette.insert(p8.palette.end(), {static_cast<uint8_t>(i), 3, static_cast<uint8_t>(255 - i)});
    cases.push_back({"8-bit palette of 200", p8, {199, 0, 100, 50, 1, 2, 3, 4, 5, 6, 7, 8}, {}, 40});

    ImageHeader meta = BmpPage(4, 3, kModelRgb, 24);
    meta.metadata.edit().icc = {'p', 'r', 'o', 'f', 'i', 'l', 'e'};
    meta.metadata.edit().hasResolution = true;
    meta.metadata.edit().resolutionUnit = ResolutionUnit::Centimetre;
    meta.metadata.edit().xResolution = 118.11;
    meta.metadata.edit().yResolution = 28.35;
    // The pixels alone would fit a 40-byte header; the profile is what calls for 124.
    cases.push_back({"24-bit with a profile and a resolution", meta, rgb, {}, 124});
    return cases;
}

TEST(BmpWriter, WritesEveryFormItHoldsAndReadsItBack)
{
    for (const WriteCase& c : WriteCases()) {
        SCOPED_TRACE(c.name);
        std::string error;
        const Bytes file = Encode(c.header, c.samples, c.alpha, &error);
        ASSERT_EQ(error, "");
        // Checked before the fields below are read, because Get32 does not look at the file's
        // length.
        ASSERT_GE(file.size(), 54u);
        EXPECT_EQ(Get32(file, 2), file.size());
        EXPECT_EQ(Get32(file, 14), c.infoSize);
        EXPECT_EQ(static_cast<int32_t>(Get32(file, 22)), c.header.height);  // bottom-up

        // Read in bands of 3 after writing in bands of 2, so the result cannot depend on matching
        // bands.
        const Decoded d = Decode(file, 3);
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.header.form.bmp.bitsPerPixel, c.header.form.bmp.bitsPerPixel);
        EXPECT_EQ(d.header.colorModel, c.header.colorModel);
        EXPECT_EQ(d.header.alpha, c.header.alpha);
        EXPECT_EQ(d.header.palette, c.header.palette);
        EXPECT_EQ(d.samples, c.samples);
        EXPECT_EQ(d.alpha, c.alpha);
        EXPECT_EQ(d.header.metadata->icc, c.header.metadata->icc);
        EXPECT_EQ(d.header.metadata->hasResolution, c.header.metadata->hasResolution);
        // Both values are whole numbers per metre, 11811 and 2835, so nothing is lost in the
        // file's integer fields.
        if (c.header.metadata->hasResolution) {
            EXPECT_DOUBLE_EQ(d.header.metadata->xResolution, 118.11);
            EXPECT_DOUBLE_EQ(d.header.metadata->yResolution, 28.35);
        }
    }
}

TEST(BmpWriter, StoresTheBottomRowFirstAndAnInchResolutionInPixelsPerMetre)
{
    ImageHeader h = BmpPage(2, 3, kModelRgb, 24);
    h.metadata.edit().hasResolution = true;
    h.metadata.edit().resolutionUnit = ResolutionUnit::Inch;
    // 300 per inch is 300 / 0.0254 = 11811.02 per metre, stored as 11811.
    h.metadata.edit().xResolution = h.metadata.edit().yResolution = 300;
    const Bytes samples = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6};
    std::string error;
    // Bands of one row: the top row lands at the file's end first.
    const Bytes file = Encode(h, samples, {}, &error, 1);
    ASSERT_EQ(error, "");
    // Two pixels are 6 bytes, padded to 8. The bottom row therefore fills bytes 54 to 61 and the
    // top row 70 to 77.
    ASSERT_EQ(file.size(), 54u + 3 * 8);
    EXPECT_EQ(Get32(file, 10), 54u);
    EXPECT_EQ(Get32(file, 38), 11811u);
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 62), (Bytes{5, 5, 5, 6, 6, 6, 0, 0}));
    EXPECT_EQ(Bytes(file.begin() + 70, file.end()), (Bytes{1, 1, 1, 2, 2, 2, 0, 0}));
}

// The header fields a BMP output keeps of a BMP input.
struct HeaderFields {
    uint32_t infoSize, compression, xPelsPerMetre, yPelsPerMetre, alphaMask, colourSpace, intent;
    Bytes endpointsAndGammas;
    bool operator==(const HeaderFields& o) const
    {
        return infoSize == o.infoSize && compression == o.compression && xPelsPerMetre == o.xPelsPerMetre &&
               yPelsPerMetre == o.yPelsPerMetre && alphaMask == o.alphaMask && colourSpace == o.colourSpace &&
               intent == o.intent && endpointsAndGammas == o.endpointsAndGammas;
    }
};

HeaderFields FieldsOf(const Bytes& file)
{
    // Starts as all zeros, so fields that a shorter header lacks compare equal between two files
    // of the same header size.
    HeaderFields f{};
    f.infoSize = Get32(file, 14);
    f.compression = Get32(file, 30);
    f.xPelsPerMetre = Get32(file, 38);
    f.yPelsPerMetre = Get32(file, 42);
    // Each field is read only if the header is long enough to hold it; in a 40-byte header these
    // offsets would already be palette or pixels.
    if (f.infoSize >= 56)
        f.alphaMask = Get32(file, 14 + 52);
    if (f.infoSize >= 108) {
        f.colourSpace = Get32(file, 14 + 56);
        f.endpointsAndGammas.assign(file.begin() + 14 + 60, file.begin() + 14 + 108);
    }
    if (f.infoSize >= 124)
        f.intent = Get32(file, 14 + 108);
    return f;
}

TEST(BmpRoundTrip, KeepsTheHeaderVersionItsColourSpaceAndAnAlphaOfZeros)
{
    // i * 37 + 1 modulo 256 gives 48 different bytes, none of them 0, so a field that is dropped,
    // zeroed or moved is noticed.
    Bytes calibrated(48);
    for (size_t i = 0; i < calibrated.size(); ++i)
        calibrated[i] = static_cast<uint8_t>(i * 37 + 1);
    const Bytes bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes bgr0 = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    // Fills in every field whatever the header size; MakeBmp writes the colour space only from 108
    // bytes and the intent only from 124.
    auto spec = [&](uint32_t infoSize, uint16_t bits, uint32_t space, uint32_t intent) {
        BmpSpec s;
        s.infoSize = infoSize;
        s.bits = bits;
        s.rows = {bits == 32 ? bgr0 : bgr, bits == 32 ? bgr0 : bgr};
        if (bits == 32) {
            s.compression = 3;
            s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
        }
        s.colourSpace = space;
        s.endpointsAndGammas = calibrated;
        s.intent = intent;
        return s;
    };
    struct Case {
        const char* what;
        BmpSpec spec;
    };
    // The colour space of 0 passed here does not last: with a profile set, MakeBmp writes the
    // embedded type over it.
    BmpSpec withProfile = spec(124, 24, 0, 8);
    withProfile.icc = Bytes(200, 7);
    const Case cases[] = {
        {"40-byte header", spec(40, 24, 0, 0)},
        {"V4, calibrated", spec(108, 24, 0, 0)},
        {"V4, sRGB", spec(108, 24, 0x73524742, 0)},
        {"V5, calibrated, intent 2", spec(124, 24, 0, 2)},
        {"V5, an embedded profile, intent 8", withProfile},
        {"V3, 32 bits of zero alpha", spec(56, 32, 0, 0)},
        {"V5, 32 bits of zero alpha", spec(124, 32, 0x57696E20, 1)},
    };
    for (const Case& c : cases) {
        const Bytes input = MakeBmp(c.spec);
        const Decoded read = Decode(input);
        ASSERT_EQ("", read.error) << c.what;
        EXPECT_FALSE(read.header.alpha) << c.what << ": zero alpha reads as opaque";
        std::string error;
        // The page goes back as it was read, so whatever the output header keeps must have
        // travelled in the ImageHeader.
        const Bytes output = Encode(read.header, read.samples, read.alpha, &error);
        ASSERT_EQ("", error) << c.what;
        EXPECT_TRUE(FieldsOf(input) == FieldsOf(output)) << c.what;
        const Decoded again = Decode(output);
        ASSERT_EQ("", again.error) << c.what;
        EXPECT_EQ(read.samples, again.samples) << c.what;
        EXPECT_EQ(read.header.form.bmp.zeroAlpha, again.header.form.bmp.zeroAlpha) << c.what;
        EXPECT_EQ(c.spec.icc, again.header.metadata->icc) << c.what;
        if (c.spec.bits == 32) {
            // Starts at the pixel offset and looks at every fourth byte. Rows of 32-bit pixels
            // need no padding, so the steps stay in line across rows.
            const size_t pixels = Get32(output, 10);
            for (size_t i = pixels + 3; i < output.size(); i += 4)
                ASSERT_EQ(0, output[i]) << c.what << ": alpha stays 0 at byte " << i;
        }
    }
}

TEST(BmpWriter, RefusesWhatABmpCannotHoldAndAnUnfinishedPage)
{
    struct Refusal {
        const char* name;
        ImageHeader header;
        const char* error;
    };
    ImageHeader greyAlpha = BmpPage(2, 2, kModelGrey, 8);
    greyAlpha.alpha = true;
    ImageHeader rgbAlpha24 = BmpPage(2, 2, kModelRgb, 24);
    rgbAlpha24.alpha = true;
    ImageHeader translucent = BmpPage(2, 2, kModelRgb, 8);
    translucent.palette = {1, 2, 3};
    // One half-transparent entry in the palette is enough for a refusal, although the page itself
    // has no alpha plane.
    translucent.paletteAlpha = {128};
    ImageHeader crowded = BmpPage(2, 2, kModelRgb, 1);
    // Nine bytes are three colours, and one bit can only name two.
    crowded.palette = Bytes(9, 0);
    ImageHeader png = BmpPage(2, 2, kModelRgb, 24);
    png.form.kind = ImageFileKind::Png;
    const Refusal refusals[] = {
        {"CMYK", BmpPage(2, 2, kModelCmyk, 32), "no CMYK"},
        {"grey with alpha", greyAlpha, "no grey with alpha"},
        {"alpha in 24 bits", rgbAlpha24, "no alpha"},
        {"a translucent palette", translucent, "no transparency"},
        {"3 colours in 1 bit", crowded, "does not fit"},
        {"16-bit RGB", BmpPage(2, 2, kModelRgb, 16), "24 or 32 bits"},
        {"a PNG form", png, "not a BMP form"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        std::string error;
        // 16 samples and 4 alpha bytes cover the largest page here, 2 x 2 CMYK, so the buffers
        // would suffice even if a page were accepted.
        EXPECT_TRUE(Encode(r.header, Bytes(16, 0), Bytes(4, 0), &error).empty());
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }

    File f(std::tmpfile());
    std::string error;
    std::unique_ptr<ImageWriter> writer = OpenImageWriter(f.get(), ImageFileKind::Bmp, &error);
    const ImageHeader h = BmpPage(2, 2, kModelRgb, 24);
    ASSERT_TRUE(writer->beginPage(h, &error)) << error;
    // A second page is refused while the first is open, and the refusal must leave the first
    // usable: the next row is still accepted.
    EXPECT_FALSE(writer->beginPage(h, &error));
    const Bytes row(6, 1);
    ASSERT_TRUE(writer->writeRows(1, row.data(), nullptr, &error)) << error;
    EXPECT_FALSE(writer->finish(&error));
    EXPECT_NE(error.find("1 of its 2 rows"), std::string::npos) << error;
}

// libjpeg-turbo's own BMP test images, as its tools wrote them: read and
// written again with the same header fields and samples.
TEST(BmpRealFiles, LibjpegTurbosTestImagesComeBackWithTheirHeaders)
{
    const std::string folder = std::string(FX_CODEC_SOURCES) + "/libjpeg-turbo/testimages/";
    for (const char* name : {"nightshot_iso_100.bmp", "vgl_5674_0098.bmp", "vgl_6434_0018a.bmp", "vgl_6548_0026a.bmp"}) {
        std::FILE* file = std::fopen((folder + name).c_str(), "rb");
        // The images come from a separate download, so a missing one skips the test and does not
        // fail it.
        if (!file)
            GTEST_SKIP() << "no " << folder << ": cmake/setup.sh fetches it";
        const Bytes input = Contents(file);
        std::fclose(file);
        const Decoded read = Decode(input, 7);
        ASSERT_EQ("", read.error) << name;
        std::string error;
        // Written in bands of 5 after reading in bands of 7, so the band edges of the two passes
        // differ.
        const Bytes output = Encode(read.header, read.samples, read.alpha, &error, 5);
        ASSERT_EQ("", error) << name;
        EXPECT_TRUE(FieldsOf(input) == FieldsOf(output)) << name;
        const Decoded again = Decode(output);
        EXPECT_EQ(read.samples, again.samples) << name;
        EXPECT_EQ(read.header.palette, again.header.palette) << name;
    }
}

} // namespace
