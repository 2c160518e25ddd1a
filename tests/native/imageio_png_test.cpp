// The png reader and writer, on files made in memory.
//
// Fixtures are written by libpng itself; what the reader gives is compared
// with libpng's own decode of the same bytes, and what the writer makes is
// taken apart chunk by chunk.
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "heap_peak.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/imageio/image_reader.h"
#include "host/imageio/image_writer.h"
#include "host/imageio/metadata_budget.h"
#include "tests/support/image_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- The chunks of a file, as they are.

struct Chunk {
    // The four letters of the type; the length and CRC around the data are dropped, so two files'
    // chunks can be compared by content.
    std::string type;
    Bytes data;
};

// The first three bytes are widened to uint32_t before the shift; as a plain int, a first byte of
// 0x80 or more would be shifted into the sign bit.
uint32_t BigEndian32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

void PutBigEndian32(uint8_t* p, uint32_t v)
{
    // The shift runs 24, 16, 8, 0, so 11811 (0x2E23) is stored as 0, 0, 0x2E, 0x23.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Steps from length field to length field and takes each length as it stands, so it is meant for
// well-formed files; the damaged ones go only to the reader. CRCs are not looked at.
std::vector<Chunk> ChunksOf(const Bytes& file)
{
    std::vector<Chunk> chunks;
    // The first 8 bytes are the PNG signature. A chunk takes 12 bytes besides its data (length,
    // type and CRC, 4 each), so the bound still lets in the empty IEND that ends a file.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = BigEndian32(&file[at]);
        Chunk c;
        c.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        c.data.assign(file.begin() + at + 8, file.begin() + at + 8 + length);
        chunks.push_back(c);
        at += 12 + length;
    }
    return chunks;
}

// The data of every chunk of `type`, in file order.
std::vector<Bytes> ChunkData(const Bytes& file, const char* type)
{
    std::vector<Bytes> all;
    for (const Chunk& c : ChunksOf(file)) {
        if (c.type == type)
            all.push_back(c.data);
    }
    return all;
}

// Offset of the first chunk of `type`.
size_t ChunkOffset(const Bytes& file, const char* type)
{
    // The offset is that of the chunk's length field: the type is at +4, the data at +8. Zero can
    // stand for "not found" because the signature fills the start of the file. A missing chunk
    // fails the test but still returns 0 to the caller.
    const size_t at = PngChunkOffset(file, type);
    if (at == 0)
        ADD_FAILURE() << "no " << type << " chunk";
    return at;
}

// ---- The layer under test, on files in memory.

struct ReadResult {
    // Set once a reader exists, while `ok` also needs every band to be read. The pair tells a file
    // refused at opening from one that failed in its rows.
    bool opened = false;
    bool ok = false;
    std::string error;
    ImageHeader header;
    Bytes samples;
    Bytes alpha;
};

// Opens the bytes as a stream, reads the page in bands of at most `bandRows` rows and gathers them
// into whole planes. On failure `error` holds the reason, and the planes may be empty or only
// partly filled.
ReadResult ReadPngWith(const Bytes& bytes, int bandRows, const ReadOptions& options)
{
    ReadResult r;
    // The cast only meets fmemopen's signature: the stream is opened for reading, so the caller's
    // bytes stay as they are.
    std::FILE* file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (!file) {
        r.error = "fmemopen";
        return r;
    }
    std::unique_ptr<ImageReader> reader = OpenImageReader(file, options, &r.error);
    if (reader) {
        r.opened = true;
        r.header = reader->header();
        const size_t rowBytes = SampleRowBytes(r.header);
        const size_t width = static_cast<size_t>(r.header.width);
        // The planes are sized from the header only after the reader has accepted the file, so a
        // header with false dimensions has to be refused at opening, before this allocation.
        r.samples.resize(rowBytes * r.header.height);
        r.alpha.resize(r.header.alpha ? width * r.header.height : 0);
        r.ok = true;
        // The first failed band ends the loop and keeps its message. The last band is cut to the
        // rows left: 11 rows in bands of 3 are read as 3, 3, 3 and 2.
        for (int y = 0; y < r.header.height && r.ok; y += bandRows) {
            const int rows = std::min(bandRows, r.header.height - y);
            r.ok = reader->readRows(rows, &r.samples[y * rowBytes], r.header.alpha ? &r.alpha[y * width] : nullptr,
                                    &r.error);
        }
    }
    // The reader was opened on this stream, so it is destroyed before the stream is closed.
    reader.reset();
    std::fclose(file);
    return r;
}

ReadResult ReadPng(const Bytes& bytes, int bandRows, bool reduce = false)
{
    ReadOptions options;
    options.reduceTo8Bits = reduce;
    return ReadPngWith(bytes, bandRows, options);
}

struct WriteResult {
    bool ok = false;
    std::string error;
    Bytes file;
};

// Runs the writer through its whole order of calls, beginPage, writeRows for each band, then
// finish, on a temporary file that is read back into `file`. The first failure skips the calls
// after it; check `ok` before using `file`, which may then hold only part of an image.
WriteResult WritePng(const ImageHeader& header, const Bytes& samples, const Bytes& alpha, int bandRows)
{
    WriteResult w;
    std::FILE* file = std::tmpfile();
    std::unique_ptr<ImageWriter> writer = OpenImageWriter(file, ImageFileKind::Png, &w.error);
    // Without a writer the short circuit leaves `ok` false, so neither the loop nor finish touches
    // the null pointer.
    w.ok = writer && writer->beginPage(header, &w.error);
    const size_t rowBytes = SampleRowBytes(header);
    const size_t width = static_cast<size_t>(header.width);
    for (int y = 0; y < header.height && w.ok; y += bandRows) {
        const int rows = std::min(bandRows, header.height - y);
        w.ok = writer->writeRows(rows, &samples[y * rowBytes], header.alpha ? &alpha[y * width] : nullptr, &w.error);
    }
    w.ok = w.ok && writer->finish(&w.error);
    // The writer goes before the size is taken, so nothing it does on destruction can come after
    // the measurement.
    writer.reset();
    // The stream's position serves as the file's size, which relies on the writer leaving it at
    // the end. A failed ftell gives -1, and the result is then an empty file.
    const long size = std::ftell(file);
    w.file.resize(size > 0 ? static_cast<size_t>(size) : 0);
    std::rewind(file);
    if (!w.file.empty() && std::fread(w.file.data(), 1, w.file.size(), file) != w.file.size())
        w.ok = false;
    std::fclose(file);
    return w;
}

// libpng's decode in the host's layout: blue, green, red, alpha apart.
void HostLayoutOf(const PngDecode& d, bool colour, bool alpha, Bytes* samples, Bytes* alphaPlane)
{
    const int colours = d.channels - (alpha ? 1 : 0);
    for (size_t p = 0; p < d.samples.size(); p += d.channels) {
        for (int c = 0; c < colours; ++c)
            samples->push_back(d.samples[p + (colour ? colours - 1 - c : c)]);
        if (alpha)
            alphaPlane->push_back(d.samples[p + colours]);
    }
}

// ---- The forms of PNG, each read and written.

// The reduced 16-bit forms (read only: the writer stores 8 bits).
const PngStoredForm kSixteenBitForms[] = {
    {"grey16_trns", PNG_COLOR_TYPE_GRAY, 16, false, true},
    {"grey_alpha16_interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
    {"rgb16_trns", PNG_COLOR_TYPE_RGB, 16, false, true},
    {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
};

// Single rows, a band that need not divide the height, and one meant to take a small image in a
// single call: the result must be the same for all three.
const int kBandRows[] = {1, 3, 1000};

// A key of 16-bit levels comes as an alpha channel: reduced, the levels
// next to it would meet it.
bool KeyBecomesAlpha(const PngStoredForm& spec)
{
    return spec.bitDepth == 16 && spec.transparency && spec.colorType != PNG_COLOR_TYPE_PALETTE;
}

// Decodes the file once with libpng, then reads it with every band size and compares header,
// samples and alpha. A failed ASSERT leaves only this function, so the calling test goes on to its
// next form.
void ExpectSamplesAsLibpngDecodes(const PngStoredForm& spec, const Bytes& file, bool reduce)
{
    const PngDecode decoded = DecodePngForm(file, KeyBecomesAlpha(spec));
    // The palette type has the colour bit set too, but its samples are one index per pixel, so
    // there is nothing to turn from RGB to BGR.
    const bool colour = (spec.colorType & PNG_COLOR_MASK_COLOR) && spec.colorType != PNG_COLOR_TYPE_PALETTE;
    // A palette's transparency does not count here: it stays a list beside the palette in the
    // header and gives no alpha plane.
    const bool alpha = (spec.colorType & PNG_COLOR_MASK_ALPHA) != 0 || KeyBecomesAlpha(spec);
    Bytes expectedSamples, expectedAlpha;
    HostLayoutOf(decoded, colour, alpha, &expectedSamples, &expectedAlpha);
    for (int band : kBandRows) {
        SCOPED_TRACE("band of " + std::to_string(band) + " rows");
        const ReadResult r = ReadPng(file, band, reduce);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.header.width, spec.width);
        EXPECT_EQ(r.header.height, spec.height);
        // Here the bare colour bit is right: a palette image counts as RGB because its palette
        // entries are RGB.
        EXPECT_EQ(r.header.colorModel, (spec.colorType & PNG_COLOR_MASK_COLOR) ? kModelRgb : kModelGrey);
        EXPECT_EQ(r.header.alpha, alpha);
        EXPECT_EQ(r.header.palette.empty(), spec.colorType != PNG_COLOR_TYPE_PALETTE);
        // In an interlaced PNG the passes are spread over the whole image, so no band of finished
        // rows can be given out before all of it is decoded.
        EXPECT_EQ(r.header.codecHoldsWholePage, spec.interlaced);
        EXPECT_EQ(r.header.reducedFrom16Bits, spec.bitDepth == 16);
        EXPECT_EQ(r.header.form.kind, ImageFileKind::Png);
        // The form describes the samples as they are handed over, so a reduced 16-bit file says 8
        // here; `reducedFrom16Bits` keeps the fact that it held more.
        EXPECT_EQ(r.header.form.png.bitDepth, spec.bitDepth == 16 ? 8 : spec.bitDepth);
        EXPECT_EQ(r.header.form.png.interlaced, spec.interlaced);
        // Transparency shows up in one of three ways: a palette's alpha list, a transparent colour
        // kept as a colour, or, for a 16-bit key, a full alpha plane. The last two exclude each
        // other.
        EXPECT_EQ(r.header.form.png.hasTransparentColour,
                  spec.transparency && spec.colorType != PNG_COLOR_TYPE_PALETTE && !KeyBecomesAlpha(spec));
        EXPECT_EQ(r.header.form.png.transparentColourAsAlpha, KeyBecomesAlpha(spec));
        // The fixtures carry a background colour exactly when they carry transparency, so one flag
        // answers for both.
        EXPECT_EQ(r.header.form.png.hasBackground, spec.transparency);
        EXPECT_EQ(r.samples, expectedSamples);
        EXPECT_EQ(r.alpha, expectedAlpha);
    }
}

TEST(PngReader, GivesTheSamplesLibpngDecodesInTheHostsLayoutForEveryForm)
{
    for (const PngStoredForm& spec : PngStoredForms()) {
        SCOPED_TRACE(spec.name);
        ExpectSamplesAsLibpngDecodes(spec, PngFormBytes(spec), false);
    }
}

TEST(PngReader, ReducesSixteenBitSamplesOnlyWhenAskedAndRoundsThem)
{
    for (const PngStoredForm& spec : kSixteenBitForms) {
        SCOPED_TRACE(spec.name);
        const Bytes file = PngFormBytes(spec);
        // Without the reduction the refusal comes at opening, before any row is read, and the
        // message has to name both the cause and the option that helps.
        const ReadResult refused = ReadPng(file, 1, false);
        EXPECT_FALSE(refused.opened);
        EXPECT_NE(refused.error.find("16 bits per sample"), std::string::npos) << refused.error;
        EXPECT_NE(refused.error.find("--depth 8"), std::string::npos) << refused.error;
        ExpectSamplesAsLibpngDecodes(spec, file, true);

        // Written back at 8 bits, the transparent colour as the alpha channel it became.
        const ReadResult in = ReadPng(file, 4, true);
        ASSERT_TRUE(in.ok) << in.error;
        const WriteResult out = WritePng(in.header, in.samples, in.alpha, 4);
        ASSERT_TRUE(out.ok) << out.error;
        const PngDescription d = DescribePng(out.file);
        EXPECT_EQ(d.bitDepth, 8);
        // The alpha bit is added to the type: grey (0) with a key becomes grey with alpha (4), and
        // RGB (2) becomes RGBA (6). Types that already have the bit are unchanged.
        EXPECT_EQ(d.colorType, spec.colorType | (spec.transparency ? PNG_COLOR_MASK_ALPHA : 0));
        EXPECT_FALSE(d.hasColour);
        const ReadResult back = ReadPng(out.file, 4);
        EXPECT_EQ(back.samples, in.samples);
        EXPECT_EQ(back.alpha, in.alpha);
    }
    // The rounding itself: 65535 -> 255, 32896 (128.5 x 256) -> 128, 128 -> 0, 129 -> 1.
    PngStoredForm one = {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false, 1, 1};
    const Bytes file = PngFormBytes(one);
    const ReadResult r = ReadPng(file, 1, true);
    ASSERT_TRUE(r.ok) << r.error;
    const unsigned stored = PngFormLevel(one, 0, 0, 0);
    // Adding 32767, just under half the divisor, rounds to the nearest level: 129 * 255 + 32767 =
    // 65662 gives 1, while 128 gives 65407 and so 0. The largest sum, 16744192, fits easily in an
    // unsigned int.
    EXPECT_EQ(r.samples[0], (stored * 255 + 32767) / 65535);
}

// Levels one apart from a 16-bit key reduce to the key's 8-bit level, yet
// stay opaque: the key is compared before the reduction.
TEST(PngReader, ASixteenBitKeyBecomesAlphaOnlyWhereTheLevelsMatchIt)
{
    const png_uint_16 key = 0x4080;
    // 0x4080, 0x4081 and 0x407F all reduce to 0x40, so after the reduction they could no longer be
    // told apart; only the two exact matches may become transparent.
    const png_uint_16 levels[] = {key, key + 1, key - 1, key, 0xFFFF};
    const Bytes file = PngWrittenBy([&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, 5, 1, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                     PNG_FILTER_TYPE_BASE);
        png_color_16 colour{};
        colour.gray = key;
        png_set_tRNS(png, info, nullptr, 0, &colour);
        png_write_info(png, info);
        Bytes row;
        for (png_uint_16 v : levels) {
            // PNG stores 16-bit samples with the high byte first, so the five levels make a row of
            // ten bytes.
            row.push_back(static_cast<uint8_t>(v >> 8));
            row.push_back(static_cast<uint8_t>(v));
        }
        png_write_row(png, row.data());
        png_write_end(png, info);
    });

    const ReadResult r = ReadPng(file, 1, true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.header.alpha);
    EXPECT_FALSE(r.header.form.png.hasTransparentColour);
    EXPECT_EQ(r.samples, (Bytes{0x40, 0x40, 0x40, 0x40, 0xFF}));
    EXPECT_EQ(r.alpha, (Bytes{0, 255, 255, 0, 255}));
}

TEST(PngReader, ScalesGreyOfFewerBitsToTheWholeRange)
{
    struct Case {
        int bitDepth;
        unsigned stored;
        uint8_t sample;
    };
    // The expected sample is the level times 255 / (2^bits - 1): a factor of 255 for 1 bit, 85 for
    // 2 bits and 17 for 4 bits, so level 14 of 4 bits gives 14 * 17 = 238.
    const Case cases[] = {{1, 1, 255}, {2, 1, 85}, {2, 2, 170}, {2, 3, 255}, {4, 1, 17}, {4, 14, 238}, {4, 0, 0}};
    for (const Case& c : cases) {
        // The fixture's pattern decides which level lands on which pixel, so the image is made 64
        // by 64 and searched for the first pixel that holds the level wanted.
        PngStoredForm spec = {"grey", PNG_COLOR_TYPE_GRAY, c.bitDepth, false, false, 64, 64};
        const Bytes file = PngFormBytes(spec);
        const ReadResult r = ReadPng(file, 64);
        ASSERT_TRUE(r.ok) << r.error;
        bool found = false;
        for (int y = 0; y < 64 && !found; ++y) {
            for (int x = 0; x < 64 && !found; ++x) {
                if (PngFormLevel(spec, x, y, 0) == c.stored) {
                    EXPECT_EQ(r.samples[y * 64 + x], c.sample) << c.bitDepth << " bits, level " << c.stored;
                    found = true;
                }
            }
        }
        // Without this, a level that the pattern never produces would pass with nothing compared.
        EXPECT_TRUE(found);
    }
}

TEST(PngReader, GivesThePaletteAndItsAlphaInFrameLayout)
{
    const PngStoredForm spec = {"palette4_trns", PNG_COLOR_TYPE_PALETTE, 4, false, true};
    const ReadResult r = ReadPng(PngFormBytes(spec), 4);
    ASSERT_TRUE(r.ok) << r.error;
    // Three bytes for each of the 16 colours. The size is asserted because the loop below indexes
    // up to byte 47.
    ASSERT_EQ(r.header.palette.size(), 16u * 3);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(r.header.palette[3 * i], i * 7);        // blue
        EXPECT_EQ(r.header.palette[3 * i + 1], 255 - i);  // green
        EXPECT_EQ(r.header.palette[3 * i + 2], i * 3);    // red
    }
    // The alpha list may be shorter than the palette: here 9 entries for 16 colours, and PNG takes
    // the colours beyond the list as opaque. The last entry is 8 * 50 = 400, which is 144 in a
    // byte.
    ASSERT_EQ(r.header.paletteAlpha.size(), 9u);
    EXPECT_EQ(r.header.paletteAlpha[8], (8 * 50) & 255);
    EXPECT_EQ(r.header.colorModel, kModelRgb);
}

// Reads each form once, writes it back with every band size and compares the result with the input
// by libpng's view and by chunk content, not by whole file, since compressed image data may differ
// while the pixels agree.
TEST(PngRoundTrip, KeepsColourTypeDepthInterlacePaletteTransparencyAndSamples)
{
    for (const PngStoredForm& spec : PngStoredForms()) {
        SCOPED_TRACE(spec.name);
        const Bytes input = PngFormBytes(spec);
        const ReadResult in = ReadPng(input, 1000);
        ASSERT_TRUE(in.ok) << in.error;
        Bytes first;
        for (int band : kBandRows) {
            SCOPED_TRACE("band of " + std::to_string(band) + " rows");
            const WriteResult out = WritePng(in.header, in.samples, in.alpha, band);
            ASSERT_TRUE(out.ok) << out.error;
            // The first band size sets the reference, and the later ones must give the same file
            // to the byte.
            if (first.empty())
                first = out.file;
            EXPECT_EQ(out.file, first) << "the band size changed the file";

            const PngDescription a = DescribePng(input), b = DescribePng(out.file);
            EXPECT_EQ(b.colorType, a.colorType);
            EXPECT_EQ(b.bitDepth, a.bitDepth);
            EXPECT_EQ(b.interlace, a.interlace);
            // The lists of chunks are compared whole, so a chunk the input lacks must also be
            // absent from the output: two empty lists match, an added chunk does not.
            EXPECT_EQ(ChunkData(out.file, "PLTE"), ChunkData(input, "PLTE"));
            EXPECT_EQ(ChunkData(out.file, "tRNS"), ChunkData(input, "tRNS"));
            EXPECT_EQ(ChunkData(out.file, "bKGD"), ChunkData(input, "bKGD"));
            EXPECT_EQ(DecodePngForm(out.file).samples, DecodePngForm(input).samples);
        }
    }
}

TEST(PngRoundTrip, WritesTheCorrectedPaletteWithTheIndicesAsTheyWere)
{
    const PngStoredForm spec = {"palette4_trns", PNG_COLOR_TYPE_PALETTE, 4, false, true};
    const Bytes input = PngFormBytes(spec);
    ReadResult in = ReadPng(input, 4);
    ASSERT_TRUE(in.ok) << in.error;
    for (uint8_t& level : in.header.palette)
        level = static_cast<uint8_t>(255 - level);  // what an effect does to the palette alone
    const WriteResult out = WritePng(in.header, in.samples, in.alpha, 4);
    ASSERT_TRUE(out.ok) << out.error;
    const PngDescription d = DescribePng(out.file);
    ASSERT_EQ(d.palette.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        // The input palette has red 3i, green 255 - i and blue 7i. Inverted, entry 2 goes from (6,
        // 253, 14) to (249, 2, 241).
        EXPECT_EQ(d.palette[i].red, 255 - i * 3);
        EXPECT_EQ(d.palette[i].green, i);
        EXPECT_EQ(d.palette[i].blue, 255 - i * 7);
    }
    EXPECT_EQ(d.bitDepth, 4);
    EXPECT_EQ(DecodePngForm(out.file).samples, DecodePngForm(input).samples);  // the indices
    // The alpha list is not part of what was inverted, so it must come out as it went in.
    EXPECT_EQ(ChunkData(out.file, "tRNS"), ChunkData(input, "tRNS"));
}

// ---- Metadata: every kept chunk, before and after the image data.

// A small ICC profile libpng accepts: the 128-byte header, a table of one
// tag, and that tag's text.
Bytes IccProfile(const char* colourSpace)
{
    // The tag's data begins right after the 128-byte header, the 4-byte tag count and one 12-byte
    // table entry: 128 + 4 + 12 = 144. With its 20 bytes the profile is 164 bytes long.
    const uint32_t kTagAt = 144, kTagBytes = 20;
    Bytes p(kTagAt + kTagBytes, 0);
    PutBigEndian32(&p[0], static_cast<uint32_t>(p.size()));
    PutBigEndian32(&p[8], 0x02100000);
    std::memcpy(&p[12], "mntr", 4);
    // Exactly four bytes are copied, so the name must be padded to four characters, as in "RGB ".
    std::memcpy(&p[16], colourSpace, 4);
    std::memcpy(&p[20], "XYZ ", 4);
    std::memcpy(&p[36], "acsp", 4);
    PutBigEndian32(&p[68], 0x0000F6D6);  // D50
    PutBigEndian32(&p[72], 0x00010000);
    PutBigEndian32(&p[76], 0x0000D32D);
    PutBigEndian32(&p[128], 1);
    std::memcpy(&p[132], "cprt", 4);
    PutBigEndian32(&p[136], kTagAt);
    PutBigEndian32(&p[140], kTagBytes);
    // Eight bytes of type and zeros, eleven letters and the literal's own closing zero make the 20
    // bytes copied.
    std::memcpy(&p[kTagAt], "text\0\0\0\0Test profil", kTagBytes);
    return p;
}

const char kXmp[] = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
const uint8_t kExif[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 1, 18, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
// Chunks written as they are, with values libpng would not derive itself.
const uint8_t kSrgb[] = {1};
const uint8_t kGama[] = {0, 0, 0xB1, 0x8F};
const uint8_t kChrm[32] = {0, 0, 0x7A, 0x26, 0, 0, 0x80, 0x84, 0, 1, 0, 0, 0, 0, 0x80, 0xE8,
                           0, 0, 0x75, 0x30, 0, 0, 0xEA, 0x60, 0, 0, 0x3A, 0x98, 0, 0, 0x17, 0x70};

// Hands libpng a chunk as raw bytes, to be written right after IHDR without being interpreted.
// Fixtures use it for kinds libpng knows as well as for private ones.
void SetUnknown(png_structp png, png_infop info, const char* type, const uint8_t* data, size_t size)
{
    png_unknown_chunk c{};
    // Five bytes, because libpng's name field holds the four letters and a closing zero.
    std::memcpy(c.name, type, 5);
    c.data = const_cast<png_byte*>(data);
    c.size = size;
    c.location = PNG_HAVE_IHDR;
    // An upper-case last letter, as in gAMA, marks a chunk that depends on the image data, and
    // libpng leaves such an unknown chunk out when writing unless its kind is set to be kept
    // always.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, reinterpret_cast<const png_byte*>(type), 1);
    png_set_unknown_chunks(png, info, &c, 1);
}

png_text Text(int compression, const char* key, const char* text, const char* lang = nullptr,
              const char* langKey = nullptr)
{
    // Starts from zeros so that the length fields and, for plain texts, the language pointers are
    // not left undefined. The casts are there because libpng's struct has no const members.
    png_text t{};
    t.compression = compression;
    t.key = const_cast<char*>(key);
    t.text = const_cast<char*>(text);
    t.lang = const_cast<char*>(lang);
    t.lang_key = const_cast<char*>(langKey);
    return t;
}

void SetMetadataBeforeImage(png_structp png, png_infop info)
{
    const Bytes icc = IccProfile("RGB ");
    png_set_iCCP(png, info, "Studio display", PNG_COMPRESSION_TYPE_BASE, icc.data(), static_cast<png_uint_32>(icc.size()));
    SetUnknown(png, info, "sRGB", kSrgb, sizeof kSrgb);
    SetUnknown(png, info, "gAMA", kGama, sizeof kGama);
    SetUnknown(png, info, "cHRM", kChrm, sizeof kChrm);
    // The two axes differ, so a reader or writer that swapped them would be caught.
    png_set_pHYs(png, info, 2835, 3779, PNG_RESOLUTION_METER);
    png_set_eXIf_1(png, info, sizeof kExif, const_cast<png_byte*>(kExif));
    // One text of each storage kind, plain and compressed, Latin-1 and international, so that
    // tEXt, zTXt and both variants of iTXt appear in the file.
    const png_text texts[] = {
        Text(PNG_TEXT_COMPRESSION_NONE, "Title", "Harbour at dusk"),
        Text(PNG_TEXT_COMPRESSION_zTXt, "Description", "A long description, compressed, of the harbour at dusk."),
        Text(PNG_ITXT_COMPRESSION_NONE, "XML:com.adobe.xmp", kXmp, "", ""),
        Text(PNG_ITXT_COMPRESSION_zTXt, "Author", "J\xc3\xb8rgen", "da", "Forfatter"),
    };
    png_set_text(png, info, texts, 4);
}

void SetMetadataAfterImage(png_structp png, png_infop info)
{
    const png_text texts[] = {
        Text(PNG_TEXT_COMPRESSION_NONE, "Comment", "written after the image data"),
        Text(PNG_ITXT_COMPRESSION_NONE, "Copyright", "\xc2\xa9 2026", "en", "Copyright"),
    };
    png_set_text(png, info, texts, 2);
    png_free_data(png, info, PNG_FREE_EXIF, -1);  // else libpng writes it once more
    png_time when = {2026, 12, 24, 11, 30, 59};
    png_set_tIME(png, info, &when);
}

const char* const kKeptChunks[] = {"iCCP", "sRGB", "gAMA", "cHRM", "pHYs", "tEXt", "zTXt", "iTXt", "eXIf", "tIME"};

TEST(PngMetadata, EveryKeptChunkSurvivesARoundTripByteForByte)
{
    const PngStoredForm forms[] = {
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"palette2_interlaced", PNG_COLOR_TYPE_PALETTE, 2, true, true},
    };
    for (const PngStoredForm& spec : forms) {
        SCOPED_TRACE(spec.name);
        const Bytes input = PngFormBytes(spec, SetMetadataBeforeImage, SetMetadataAfterImage);
        // Makes sure that the fixture really carries the late chunks; otherwise the comparison of
        // chunk lists below could match empty against empty.
        ASSERT_EQ(ChunkData(input, "tIME").size(), 1u);
        const ReadResult in = ReadPng(input, 5);
        ASSERT_TRUE(in.ok) << in.error;
        const ImageMetadata& m = *in.header.metadata;
        EXPECT_EQ(m.iccName, "Studio display");
        EXPECT_EQ(m.icc, IccProfile("RGB "));
        EXPECT_EQ(m.exif, Bytes(kExif, kExif + sizeof kExif));
        EXPECT_EQ(std::string(m.xmp.begin(), m.xmp.end()), kXmp);
        EXPECT_TRUE(m.hasResolution);
        EXPECT_EQ(m.resolutionUnit, ResolutionUnit::Centimetre);
        // 2835 pixels per metre are 28.35 per centimetre, the unit in which the host holds them.
        EXPECT_DOUBLE_EQ(m.xResolution, 28.35);
        // Four texts from before the image data and two from after it, in file order. The XMP
        // packet is counted as well, at index 2, although it is also given in `xmp`; that is why
        // "Author" is at index 3.
        ASSERT_EQ(m.texts.size(), 6u);
        EXPECT_EQ(m.texts[3].keyword, "Author");
        EXPECT_TRUE(m.texts[3].international && m.texts[3].compressed);
        EXPECT_EQ(m.texts[3].language, "da");
        EXPECT_EQ(m.texts[3].translatedKeyword, "Forfatter");
        EXPECT_EQ(m.texts[4].keyword, "Comment");  // after the image data, known before it is read
        // Of the kept kinds, sRGB, gAMA, cHRM and tIME have no field among those checked above,
        // which makes four.
        ASSERT_EQ(m.pngChunks.size(), 4u);

        const WriteResult out = WritePng(in.header, in.samples, in.alpha, 2);
        ASSERT_TRUE(out.ok) << out.error;
        for (const char* type : kKeptChunks)
            EXPECT_EQ(ChunkData(out.file, type), ChunkData(input, type)) << type;
        // Everything the writer adds comes before the image data.
        const std::vector<Chunk> chunks = ChunksOf(out.file);
        size_t firstImageData = 0;
        while (firstImageData < chunks.size() && chunks[firstImageData].type != "IDAT")
            ++firstImageData;
        // The chunks before the first IDAT, all IDATs and the one IEND must add up to the whole
        // file; a chunk after the image data would make the total larger. With no IDAT at all the
        // sum is one too high, so that fails too.
        EXPECT_EQ(chunks.size(), firstImageData + ChunkData(out.file, "IDAT").size() + 1) << "chunks after IDAT";
    }
}

const uint8_t kPrivateChunk[] = {'o', 'w', 'n'};

// Each case holds a chunk the reader leaves out. The read must still succeed, name that chunk in
// `notKept`, and go on to keep the text that follows the image data.
TEST(PngMetadata, AChunkNotKeptIsNamedAndTheRestIsKept)
{
    const PngStoredForm spec = {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false, 3, 3};
    struct Case {
        const char* name;
        // Run before and after the image data is written, so each case decides on which side its
        // chunks land.
        PngCalls before, after;
        const char* chunk;  // one the file holds and the read does not keep
        const char* says;
    };
    const Case cases[] = {
        // libpng writes a valid eXIf once more at the end when not told otherwise.
        {"second eXIf", [](png_structp png, png_infop info) {
             png_set_eXIf_1(png, info, sizeof kExif, const_cast<png_byte*>(kExif)); },
         [](png_structp png, png_infop info) {
             const png_text t = Text(PNG_TEXT_COMPRESSION_NONE, "Comment", "after");
             png_set_text(png, info, &t, 1); },
         "eXIf", "eXIf"},
        // libpng 1.6.39 reads no iCCP chunk shorter than 92 bytes.
        {"short iCCP", [](png_structp png, png_infop info) {
             Bytes tagless = IccProfile("RGB ");
             // Cut to the 128-byte header and the tag count. The size field and the count are then
             // rewritten to 132 and 0, so that the profile agrees with itself and libpng accepts
             // it for writing.
             tagless.resize(132);
             PutBigEndian32(&tagless[0], 132);
             PutBigEndian32(&tagless[128], 0);
             png_set_iCCP(png, info, "p", PNG_COMPRESSION_TYPE_BASE, tagless.data(), 132); },
         [](png_structp png, png_infop info) {
             const png_text t = Text(PNG_TEXT_COMPRESSION_NONE, "Comment", "after");
             png_set_text(png, info, &t, 1); },
         "iCCP", "iCCP"},
        // Chunks the host has no use for, a private one among them.
        {"significant bits and palette", [](png_structp png, png_infop info) {
             png_color_8 bits{};
             bits.red = bits.green = bits.blue = 5;
             png_set_sBIT(png, info, &bits);
             png_sPLT_entry entries[2] = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
             png_sPLT_t suggested{const_cast<char*>("screen"), 8, entries, 2};
             png_set_sPLT(png, info, &suggested, 1);
             SetUnknown(png, info, "prVt", kPrivateChunk, sizeof kPrivateChunk); },
         [](png_structp png, png_infop info) {
             const png_text t = Text(PNG_TEXT_COMPRESSION_NONE, "Comment", "after");
             png_set_text(png, info, &t, 1); },
         "sPLT", "its sBIT, prVt and sPLT chunks"},  // in file order
    };
    for (const Case& c : cases) {
        const Bytes file = PngFormBytes(spec, c.before, c.after);
        // Checks the fixture first: if libpng had not written the chunk, there would be nothing to
        // leave out.
        ASSERT_FALSE(ChunkData(file, c.chunk).empty()) << c.name;
        const ReadResult r = ReadPng(file, 3);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        EXPECT_NE(r.header.metadata->notKept.find(c.says), std::string::npos)
            << c.name << ": '" << r.header.metadata->notKept << "'";
        ASSERT_EQ(r.header.metadata->texts.size(), 1u) << c.name;
        EXPECT_EQ(r.header.metadata->texts[0].text, "after");
    }
    // The counterpart: a file with only kept kinds, and a single eXIf, must give an empty list, so
    // the naming above is not just noise on every file.
    const ReadResult clean = ReadPng(PngFormBytes(spec, SetMetadataBeforeImage, SetMetadataAfterImage), 3);
    EXPECT_EQ(clean.header.metadata->notKept, "");
}

// The resolution is held per centimetre as a floating-point number and must round back to the same
// integer on writing. The values run from 1 to 2147483647, the largest integer PNG allows.
TEST(PngMetadata, ResolutionInPixelsPerMetreSurvivesExactly)
{
    for (png_uint_32 ppm : {1u, 2834u, 2835u, 11811u, 39370u, 99999u, 2147483647u}) {
        const PngStoredForm spec = {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false, 2, 2};
        const Bytes input = PngFormBytes(spec, [ppm](png_structp png, png_infop info) {
            // The second axis gets a value of its own and is never zero: 2835 goes with 1418, and
            // 1 goes with 1.
            png_set_pHYs(png, info, ppm, ppm / 2 + 1, PNG_RESOLUTION_METER);
        });
        const ReadResult in = ReadPng(input, 2);
        ASSERT_TRUE(in.ok) << in.error;
        const WriteResult out = WritePng(in.header, in.samples, in.alpha, 2);
        ASSERT_TRUE(out.ok) << out.error;
        EXPECT_EQ(ChunkData(out.file, "pHYs"), ChunkData(input, "pHYs")) << ppm;
    }
}

TEST(PngMetadata, AnotherFormatsNeutralMetadataIsWrittenAndItsNativePartIsNot)
{
    ImageHeader h;
    h.width = 3;
    h.height = 2;
    h.colorModel = kModelRgb;
    h.form.kind = ImageFileKind::Png;
    ImageMetadata& m = h.metadata.edit();
    // Marks the metadata as coming from a JPEG. Profile, Exif, XMP, resolution and texts mean the
    // same in any format and are written; the raw PNG chunks below are for PNG input alone.
    m.from = ImageFileKind::Jpeg;
    m.icc = IccProfile("RGB ");
    m.exif.assign(kExif, kExif + sizeof kExif);
    // One less than the array's size, since the literal's closing zero is not part of the packet.
    m.xmp.assign(kXmp, kXmp + sizeof kXmp - 1);
    m.hasResolution = true;
    m.resolutionUnit = ResolutionUnit::Inch;
    m.xResolution = 300;
    m.yResolution = 72;
    ImageText title;
    title.keyword = "Title";
    title.text = "From a camera";
    m.texts.push_back(title);
    PngChunk stray;
    std::memcpy(stray.type, "gAMA", 4);
    stray.data.assign(kGama, kGama + 4);
    m.pngChunks.push_back(stray);  // not a PNG input: not written

    const Bytes samples(3 * 3 * 2, 77);
    const WriteResult out = WritePng(h, samples, Bytes(), 2);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_TRUE(ChunkData(out.file, "gAMA").empty());
    // 300 per inch is 300 / 0.0254 = 11811.02 per metre, and 72 per inch is 2834.65; both go to
    // the nearest integer. The final 1 is the unit, the metre.
    const uint8_t phys[9] = {0, 0, 0x2E, 0x23, 0, 0, 0x0B, 0x13, 1};  // 11811 and 2835 per metre
    EXPECT_EQ(ChunkData(out.file, "pHYs"), std::vector<Bytes>{Bytes(phys, phys + 9)});
    EXPECT_EQ(ChunkData(out.file, "eXIf"), std::vector<Bytes>{m.exif});
    const ReadResult back = ReadPng(out.file, 2);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.header.metadata->icc, m.icc);
    EXPECT_EQ(back.header.metadata->xmp, m.xmp);
    // One text was set but two come back, because PNG stores XMP as an international text under
    // its own keyword.
    ASSERT_EQ(back.header.metadata->texts.size(), 2u);
    EXPECT_EQ(back.header.metadata->texts[0].text, "From a camera");
    EXPECT_EQ(back.header.metadata->texts[1].keyword, "XML:com.adobe.xmp");
    EXPECT_EQ(back.samples, samples);
}

// ---- What the writer refuses, rather than store something else.

TEST(PngWriter, RefusesWhatPngCannotStoreAsAsked)
{
    // `change` turns an otherwise plain 4 by 4 header into one that PNG cannot hold, and `says` is
    // a piece of the message that must name the reason.
    struct Case {
        const char* name;
        void (*change)(ImageHeader&);
        const char* says;
    };
    // The limits are missed by one where there is a limit: 5 colours where 2 bits can index 4, 257
    // where a palette ends at 256, level 4 in 2 bits (0 to 3), level 16 in 4 bits (0 to 15), and
    // index 4 in a palette of 4.
    const Case cases[] = {
        {"cmyk", [](ImageHeader& h) { h.colorModel = kModelCmyk; }, "CMYK"},
        {"sixteen bits", [](ImageHeader& h) { h.form.png.bitDepth = 16; }, "bits per sample"},
        {"grey alpha of 4 bits", [](ImageHeader& h) { h.alpha = true; h.form.png.bitDepth = 4; }, "bits per sample"},
        {"palette beyond its depth", [](ImageHeader& h) { h.palette.assign(5 * 3, 9); h.form.png.bitDepth = 2; }, "2 bits"},
        {"palette of 257", [](ImageHeader& h) { h.palette.assign(257 * 3, 9); }, "256"},
        {"palette with alpha plane", [](ImageHeader& h) { h.palette.assign(4 * 3, 9); h.alpha = true; }, "alpha"},
        {"transparent colour beyond depth", [](ImageHeader& h) {
             h.colorModel = kModelGrey; h.form.png.bitDepth = 2;
             h.form.png.hasTransparentColour = true; h.form.png.transparentColour[0] = 4; }, "transparent"},
        {"transparent colour with alpha", [](ImageHeader& h) {
             h.alpha = true; h.form.png.hasTransparentColour = true; }, "transparent"},
        {"background beyond depth", [](ImageHeader& h) {
             h.colorModel = kModelGrey; h.form.png.bitDepth = 4;
             h.form.png.hasBackground = true; h.form.png.background[0] = 16; }, "background"},
        {"background beyond the palette", [](ImageHeader& h) {
             h.palette.assign(4 * 3, 9); h.form.png.bitDepth = 2;
             h.form.png.hasBackground = true; h.form.png.background[0] = 4; }, "background"},
        {"colour profile on grey", [](ImageHeader& h) {
             h.colorModel = kModelGrey; h.metadata.edit().icc = IccProfile("RGB "); }, "ICC profile"},
    };
    for (const Case& c : cases) {
        ImageHeader h;
        h.width = 4;
        h.height = 4;
        h.form.kind = ImageFileKind::Png;
        c.change(h);
        std::FILE* file = std::tmpfile();
        std::string error;
        std::unique_ptr<ImageWriter> writer = OpenImageWriter(file, ImageFileKind::Png, &error);
        ASSERT_TRUE(writer) << error;
        // The refusal must come from beginPage, on the header alone, before any sample is handed
        // over.
        EXPECT_FALSE(writer->beginPage(h, &error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        writer.reset();
        std::fclose(file);
    }
}

TEST(PngWriter, RefusesAnIndexBeyondThePalette)
{
    ImageHeader h;
    h.width = 4;
    h.height = 1;
    // Three colours allow the indices 0 to 2, so the last pixel of the row is one too high. The
    // header is valid in itself; only the samples show the error.
    h.palette.assign(3 * 3, 50);
    const Bytes indices = {0, 1, 2, 3};
    const WriteResult out = WritePng(h, indices, Bytes(), 1);
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.error.find("index 3"), std::string::npos) << out.error;
}

TEST(PngWriter, StoresGreyOfFewerBitsAsTheNearestLevelAndAPaletteInTheSmallestDepth)
{
    ImageHeader grey;
    grey.width = 6;
    grey.height = 1;
    grey.colorModel = kModelGrey;
    grey.form.kind = ImageFileKind::Png;
    grey.form.png.bitDepth = 2;
    // Two bits hold the levels 0, 85, 170 and 255, with the borders at 42.5 and 127.5: 42 goes
    // down to 0 and 43 up to 85, 127 down to 85 and 128 up to 170.
    const WriteResult g = WritePng(grey, Bytes{0, 42, 43, 127, 128, 255}, Bytes(), 1);
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_EQ(ReadPng(g.file, 1).samples, (Bytes{0, 0, 85, 85, 170, 255}));

    ImageHeader indexed;  // from another format: no PNG form
    indexed.width = 5;
    indexed.height = 1;
    indexed.colorModel = kModelGrey;
    // With the grey model a palette entry is a single byte, so these are five colours.
    indexed.palette = {0, 60, 120, 180, 240};
    const WriteResult p = WritePng(indexed, Bytes{4, 3, 2, 1, 0}, Bytes(), 1);
    ASSERT_TRUE(p.ok) << p.error;
    const PngDescription d = DescribePng(p.file);
    EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_PALETTE);
    // Five colours do not fit the four indices of 2 bits, and the next depth PNG has is 4. The
    // file's palette is always RGB, so the grey level 120 is repeated in each component.
    EXPECT_EQ(d.bitDepth, 4);
    ASSERT_EQ(d.palette.size(), 5u);
    EXPECT_EQ(d.palette[2].red, 120);
    EXPECT_EQ(d.palette[2].blue, 120);
}

// ---- Damaged and lying files: an error in words, no crash, no allocation
// sized by the header alone (ASan would stop the test).

void ExpectRefused(const Bytes& file, const std::string& what)
{
    for (bool reduce : {false, true}) {
        const ReadResult r = ReadPng(file, 3, reduce);
        EXPECT_FALSE(r.ok) << what;
        EXPECT_FALSE(r.error.empty()) << what;
    }
}

TEST(PngReader, RefusesABadCrcInAnyChunk)
{
    const PngStoredForm spec = {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false};
    // All the metadata is included so that every chunk type listed below is present to be damaged.
    const Bytes whole = PngFormBytes(spec, SetMetadataBeforeImage, SetMetadataAfterImage);
    for (const char* type : {"IHDR", "iCCP", "sRGB", "pHYs", "eXIf", "zTXt", "IDAT", "tIME", "IEND"}) {
        Bytes damaged = whole;
        const size_t at = ChunkOffset(damaged, type);
        // The CRC follows the 8 bytes of length and type and the data. Only the CRC is changed, so
        // the contents are still valid and the mismatch is the sole reason to refuse.
        damaged[at + 8 + BigEndian32(&damaged[at])] ^= 0x10;  // the CRC's first byte
        ExpectRefused(damaged, std::string("bad CRC in ") + type);
    }
}

TEST(PngReader, RefusesHeadersAndLengthsTheFileCannotHold)
{
    const PngStoredForm spec = {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false};
    struct Lie {
        const char* name;
        uint32_t width, height;
        int interlace;
    };
    const Lie lies[] = {
        {"a million squared", 1000000, 1000000, 0},
        {"a million squared, interlaced", 1000000, 1000000, 1},
        {"tall and interlaced", 13, 1000000, 1},
        {"beyond libpng's limit", 2000000, 2, 0},
    };
    for (const Lie& lie : lies) {
        Bytes file = PngFormBytes(spec);
        const size_t at = ChunkOffset(file, "IHDR");
        // In the IHDR data the width is at byte 0, the height at byte 4 and the interlace method
        // at byte 12.
        PutBigEndian32(&file[at + 8], lie.width);
        PutBigEndian32(&file[at + 12], lie.height);
        file[at + 8 + 12] = static_cast<uint8_t>(lie.interlace);
        // With the CRC made right again, the file has to be refused for what the header claims and
        // not for a mismatch.
        MendPngCrc(&file, at);
        ExpectRefused(file, lie.name);
    }
    // 0x7fffffff is the largest length PNG allows, and the next two exceed it. 0xffffffff plus the
    // 12 bytes around the data would wrap round to 11 in 32 bits.
    for (uint32_t length : {0x7fffffffu, 0x80000000u, 0xffffffffu, 5000u}) {
        Bytes file = PngFormBytes(spec);
        PutBigEndian32(&file[ChunkOffset(file, "IDAT")], length);
        ExpectRefused(file, "IDAT length " + std::to_string(length));
    }
    const ReadResult r = ReadPng([&] {
        Bytes file = PngFormBytes(spec);
        const size_t at = ChunkOffset(file, "IHDR");
        PutBigEndian32(&file[at + 8], 1000000);
        PutBigEndian32(&file[at + 12], 1000000);
        MendPngCrc(&file, at);
        return file;
    }(), 1);
    // ExpectRefused accepts any message; here the wording must show that the header was weighed
    // against the size of the file.
    EXPECT_NE(r.error.find("cannot hold"), std::string::npos) << r.error;
}

TEST(PngReader, RefusesAnIndexBeyondThePalette)
{
    // Indices run over 0..3 in 2 bits; PLTE holds 3 colours.
    const PngStoredForm spec = {"palette2_short", PNG_COLOR_TYPE_PALETTE, 2, false, false, 13, 11, 3};
    const ReadResult r = ReadPng(PngFormBytes(spec), 4);
    // The header and palette are valid, so the file opens; the index is seen only when the rows
    // are decoded.
    EXPECT_TRUE(r.opened);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("index 3"), std::string::npos) << r.error;
}

TEST(PngReader, RefusesDamagedImageDataWithAMessage)
{
    const PngStoredForm spec = {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 40, 40};
    const Bytes whole = PngFormBytes(spec);
    const size_t at = ChunkOffset(whole, "IDAT");
    const uint32_t length = BigEndian32(&whole[at]);
    // Picks the parts of the zlib stream, taken to lie in one IDAT: its two header bytes, the
    // first compressed byte, the middle, the last byte before the 4-byte checksum, and the
    // checksum's own last byte.
    for (uint32_t offset : {0u, 1u, 2u, length / 2, length - 5, length - 1}) {
        Bytes damaged = whole;
        damaged[at + 8 + offset] ^= 0xA5;
        MendPngCrc(&damaged, at);  // only the compressed stream is wrong
        const ReadResult r = ReadPng(damaged, 7);
        EXPECT_FALSE(r.ok) << "damaged at " << offset;
        EXPECT_NE(r.error.find("damaged"), std::string::npos) << r.error;
    }
}

// ---- Hostile chunk walks: time linear in the chunks, a stop at any chunk.

// `count` empty private chunks of distinct kinds ("qaaa", "qaab", ...)
// before the image data; no kind libpng knows starts with these letters.
Bytes WithDistinctPrivateChunks(const Bytes& file, size_t count)
{
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // A lower-case first letter marks a chunk as ancillary, so a reader may skip a kind it does
    // not know instead of refusing the file.
    const char firstLetters[] = "qjkuvwxy";
    Bytes chunks;
    for (size_t n = 0; n < count; ++n) {
        uint8_t chunk[12] = {};
        size_t v = n;
        // Writes n in base 52 from the last letter back: 0 gives "qaaa" and 52 gives "qaba". What
        // is left picks the first letter, so 52^3 = 140608 gives "jaaa". Names repeat only after 8
        // * 140608 = 1124864 chunks.
        for (size_t i = 3; i >= 1; --i, v /= 52)
            chunk[4 + i] = static_cast<uint8_t>(letters[v % 52]);
        chunk[4] = static_cast<uint8_t>(firstLetters[v % 8]);
        // A chunk's CRC covers type and data; with no data, only the four letters remain. The
        // length stays zero from the initialiser.
        PutBigEndian32(&chunk[8], static_cast<uint32_t>(crc32(0, &chunk[4], 4)));
        chunks.insert(chunks.end(), chunk, chunk + sizeof chunk);
    }
    // The chunks are collected first and inserted in one go, so that the image data is moved once
    // and not once per chunk.
    Bytes out = file;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(ChunkOffset(file, "IDAT")), chunks.begin(), chunks.end());
    return out;
}

TEST(PngReader, ReadsAFileOfManyDistinctChunkKindsNamingAFewAndCountingTheRest)
{
    const PngStoredForm spec = {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false, 4, 4};
    const size_t kinds = 400000;  // took minutes when each new kind was looked up among the others
    const ReadResult r = ReadPng(WithDistinctPrivateChunks(PngFormBytes(spec), kinds), 4);
    ASSERT_TRUE(r.ok) << r.error;
    // The first eight kinds are named in file order and the other 399992 only counted, which keeps
    // the message short however many kinds a file has.
    EXPECT_EQ(r.header.metadata->notKept, "its qaaa, qaab, qaac, qaad, qaae, qaaf, qaag, qaah chunks and chunks of " +
                                             std::to_string(kinds - 8) + " other kinds");
}

// A stop that comes after `stopAfter` questions, and how many were asked.
std::atomic<long> stopQuestions{0};
// Kept outside the function because the stop question takes no arguments. Both values must be set
// anew before each read.
long stopAfter = 0;
// Says no `stopAfter` times and yes from then on: with 10, the eleventh question is the first to
// be answered with a stop.
bool StopAfterSomeQuestions() { return ++stopQuestions > stopAfter; }

TEST(PngReader, AStopEndsTheReadAtTheNextChunkOfEitherWalk)
{
    const PngStoredForm spec = {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false, 4, 4};
    const size_t chunks = 20000;
    const Bytes file = WithDistinctPrivateChunks(PngFormBytes(spec), chunks);
    ReadOptions options;
    options.stop = StopAfterSomeQuestions;
    // In the host's own walk, then in libpng's, which asks at every read.
    for (long after : {10L, static_cast<long>(chunks) + 100}) {
        stopQuestions = 0;
        stopAfter = after;
        const ReadResult r = ReadPngWith(file, 4, options);
        EXPECT_FALSE(r.opened) << after;
        // The message must begin with the fixed text, not merely contain it.
        EXPECT_EQ(r.error.find(kReadStopped), 0u) << after << ": " << r.error;
        EXPECT_EQ(stopQuestions, after + 1) << "asked again after the stop";
    }
}

// ---- Metadata bombs: a small file whose texts inflate to gigabytes.

// `count` zTXt chunks before the image data, each inflating to `textBytes`.
Bytes WithCompressedTexts(const Bytes& file, int count, size_t textBytes)
{
    const std::string text(textBytes, 'a');
    // Starts as the worst-case size for the buffer; compress2 then replaces it with the length
    // really used, and only that many bytes go into the chunk.
    uLongf packedBytes = compressBound(static_cast<uLong>(textBytes));
    Bytes packed(packedBytes);
    EXPECT_EQ(compress2(packed.data(), &packedBytes, reinterpret_cast<const Bytef*>(text.data()),
                        static_cast<uLong>(textBytes), 9), Z_OK);
    const char keyword[] = "Comment";  // with its zero, then the method
    // Room for length and type. The length is filled in only once the data is complete.
    Bytes chunk(8);
    std::memcpy(&chunk[4], "zTXt", 4);
    chunk.insert(chunk.end(), keyword, keyword + sizeof keyword);
    chunk.push_back(0);
    chunk.insert(chunk.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedBytes));
    // Taken before the four CRC bytes are appended, so size minus 8 is exactly the data; after the
    // resize it would be 4 too many.
    PutBigEndian32(&chunk[0], static_cast<uint32_t>(chunk.size() - 8));
    chunk.resize(chunk.size() + 4);
    MendPngCrc(&chunk, 0);
    Bytes out = file;
    for (int i = 0; i < count; ++i)
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(ChunkOffset(out, "IDAT")), chunk.begin(), chunk.end());
    return out;
}

TEST(PngMetadata, TextsThatInflatePastTheFilesBudgetAreRefusedWithinItsMemory)
{
    const PngStoredForm spec = {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false, 4, 4};
    const Bytes bomb = WithCompressedTexts(PngFormBytes(spec), 100, 15u << 20);  // 1.5 GB of text in 1.5 MB
    // Confirms that the file itself stays small, so the refusal must be due to the inflated size.
    ASSERT_LT(bomb.size(), 2u << 20);
    ReadResult r;
    uint64_t peak = 0;
    {
        // The measurement covers this block alone: the peak is taken before the object goes, and
        // `r` is declared outside so that the result outlives it.
        HeapPeak heap;
        r = ReadPng(bomb, 4);
        peak = heap.bytes();
    }
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.error, MetadataBudgetText(kMetadataBudgetBytes));
    // Twice the budget plus the file's own size is the allowance. Inflating all 100 texts before
    // adding them up would exceed it by far, so the count has to be kept while they are read.
    EXPECT_LT(peak, 2 * kMetadataBudgetBytes + bomb.size()) << "bytes held at once";

    // The same texts, but three of them, 45 MiB in all, stay within the budget and must be read in
    // full: the limit is on the sum, and large texts as such are not refused.
    const ReadResult fits = ReadPng(WithCompressedTexts(PngFormBytes(spec), 3, 15u << 20), 4);
    ASSERT_TRUE(fits.ok) << fits.error;
    ASSERT_EQ(fits.header.metadata->texts.size(), 3u);
    EXPECT_EQ(fits.header.metadata->texts[2].text.size(), 15u << 20);
}

} // namespace
