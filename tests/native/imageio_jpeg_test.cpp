// The jpeg reader and writer, on files made in memory by libjpeg itself and
// checked against libjpeg's own default decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "heap_peak.h"

#include "host/imageio/image_reader.h"
#include "host/imageio/image_writer.h"
#include "host/imageio/jpeg_metadata.h"
#include "host/imageio/jpeg_quality.h"
#include "host/imageio/metadata_budget.h"
#include "host/imageio/output_plan.h"
#include "tests/support/image_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Files made by libjpeg (tests/support/image_fixtures)

using Form = JpegStoredForm;

// In these rows the two numbers after the quality are the luma sampling factors, then come the
// progressive flag, width, height and, where given, the restart interval. The sizes are no
// multiple of 16, so the last blocks of a row and of a column are only partly picture.
const Form kQ92Full = {"q92 4:4:4", JCS_YCbCr, 92, 1, 1, false, 37, 29};
// 37 pixels at 4:2:0 take three 16-pixel MCUs, so a restart interval of 3 puts one restart marker
// after each MCU row. kProgressive uses an interval of 1 instead.
const Form kQ75Half = {"q75 4:2:0, restarts", JCS_YCbCr, 75, 2, 2, false, 37, 29, 3};
const Form kQ85Wide = {"q85 4:2:2", JCS_YCbCr, 85, 2, 1, false, 41, 23};
const Form kQ80Quarter = {"q80 4:1:1", JCS_YCbCr, 80, 4, 1, false, 45, 17};
const Form kProgressive = {"progressive 4:2:0, restarts", JCS_YCbCr, 80, 2, 2, true, 53, 35, 1};
const Form kGrey = {"grey", JCS_GRAYSCALE, 90, 1, 1, false, 33, 27};
const Form kGreyProgressive = {"grey progressive", JCS_GRAYSCALE, 70, 1, 1, true, 19, 40};
const Form kAdobeCmyk = {"Adobe CMYK", JCS_CMYK, 90, 1, 1, false, 29, 21};
const Form kYcck = {"YCCK", JCS_YCCK, 88, 2, 2, false, 35, 26};
const Form kStoredRgb = {"RGB without the transform", JCS_RGB, 90, 1, 1, false, 31, 22};

// Left out of kEveryForm because the reader has no colour model for it: it serves only as a file
// to refuse.
const Form kTwoComponents = {"two components", JCS_UNKNOWN, 90, 1, 1, false, 8, 8};

// The forms the reader must accept and the writer must give back. A form added here is taken up by
// the decode, form and round-trip tests at once, so it needs a colour space that ModelOf maps
// correctly.
const Form kEveryForm[] = {kQ92Full, kQ75Half, kQ85Wide, kQ80Quarter, kProgressive, kStoredRgb,
                           kGrey, kGreyProgressive, kAdobeCmyk, kYcck};

// The reference in the host's layout: blue, green, red; CMYK with 0 = no ink
// (a file with the Adobe marker stores 255 - ink).
Bytes InHostLayout(const JpegDecode& d)
{
    // Works on a copy, as the decode is const. One-component samples pass through both branches
    // below unchanged.
    Bytes samples = d.samples;
    // libjpeg gives red, green, blue, so the outer two samples of each pixel trade places: 10, 20,
    // 30 becomes 30, 20, 10.
    if (d.components == 3) {
        for (size_t i = 0; i + 2 < samples.size(); i += 3)
            std::swap(samples[i], samples[i + 2]);
    }
    // The marker decides, not the component count alone: without it a four-component file is taken
    // to hold ink as it is. With it, a stored 255 becomes 0, no ink.
    if (d.components == 4 && d.sawAdobe) {
        for (uint8_t& s : samples)
            s = static_cast<uint8_t>(255 - s);
    }
    return samples;
}

// ---- The layer under test, on streams over memory

struct MemoryFile {
    // Takes a copy of the bytes because fmemopen wants a writable buffer and reads from it for as
    // long as the stream is open. The buffer must therefore not be resized while the stream is in
    // use.
    explicit MemoryFile(const Bytes& bytes) : data(bytes)
    {
        file = fmemopen(data.empty() ? nullptr : data.data(), data.size(), "rb");
    }
    // The stream is closed in the destructor's body, which runs before the members are destroyed,
    // so the buffer outlives it. The check covers an fmemopen that gave no stream.
    ~MemoryFile()
    {
        if (file)
            std::fclose(file);
    }
    Bytes data;
    std::FILE* file = nullptr;
};

// Carries a read's outcome by value, so that tests can look at it after reader and stream are
// gone. The header is already filled when a later row fails; `error` alone tells whether the
// samples are complete.
struct ReadResult {
    std::string error;  // empty when every row was read
    ImageHeader header;
    Bytes samples;
};

// Opens and reads every row, `band` rows at a time.
ReadResult ReadJpeg(const Bytes& bytes, int band)
{
    ReadResult result;
    // Declared before the reader, so it is destroyed after it: the reader never outlives the
    // stream it reads from.
    MemoryFile memory(bytes);
    std::unique_ptr<ImageReader> reader = OpenImageReader(memory.file, ReadOptions(), &result.error);
    // A refusal must come with a message. Should one be missing, that is reported as a failure of
    // its own, and a placeholder is put in so that callers, which compare `error` with the empty
    // string, do not take the refusal for success.
    if (!reader) {
        EXPECT_FALSE(result.error.empty());
        if (result.error.empty())
            result.error = "(no message)";
        return result;
    }
    result.header = reader->header();
    const size_t rowBytes = static_cast<size_t>(SampleRowBytes(result.header));
    const int height = result.header.height;
    // Sized for the whole image up front, so each band is written straight to its place at y *
    // rowBytes.
    result.samples.resize(rowBytes * height);
    for (int y = 0; y < height; y += band) {
        // The last band is cut to the rows that remain: 29 rows in bands of 7 are read as 7, 7, 7,
        // 7 and 1. Asking for more rows than the image has is not what these tests are about.
        const int rows = height - y < band ? height - y : band;
        if (!reader->readRows(rows, &result.samples[y * rowBytes], nullptr, &result.error)) {
            EXPECT_FALSE(result.error.empty());
            if (result.error.empty())
                result.error = "(no message)";
            return result;
        }
    }
    return result;
}

// What the writer makes of `header` and `samples`, `band` rows at a time;
// `error` says why it made nothing.
Bytes WriteJpeg(const ImageHeader& header, const Bytes& samples, int band, std::string* error)
{
    // An unnamed file that disappears when closed, so a failing test leaves nothing behind.
    std::FILE* file = std::tmpfile();
    if (!file) {
        *error = "no temporary file";
        return Bytes();
    }
    Bytes bytes;
    std::unique_ptr<ImageWriter> writer = OpenImageWriter(file, ImageFileKind::Jpeg, error);
    // Each step runs only if the one before it succeeded, here and in the loop below, so `error`
    // keeps the message of the first failure and no call is made on a writer that was not opened.
    bool written = writer && writer->beginPage(header, error);
    const size_t rowBytes = static_cast<size_t>(SampleRowBytes(header));
    for (int y = 0; written && y < header.height; y += band) {
        const int rows = header.height - y < band ? header.height - y : band;
        written = writer->writeRows(rows, &samples[y * rowBytes], nullptr, error);
    }
    // The file counts as written only after finish: the writer may still have data to put out, and
    // a wrong number of rows can come to light here.
    written = written && writer->finish(error);
    if (written) {
        // The size is taken from the stream's position, which relies on finish leaving it at the
        // end of the output. The rewind must come after this, or the size would be 0.
        bytes.resize(static_cast<size_t>(std::ftell(file)));
        std::rewind(file);
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
            *error = "the output cannot be read back";
    }
    std::fclose(file);
    return written ? bytes : Bytes();
}

// The segments the host holds, as the fixtures write and libjpeg saves them.
std::vector<JpegMarkerSegment> AsSaved(const std::vector<JpegSegment>& held)
{
    // Turns the host's byte vectors into the fixtures' strings so that both lists compare
    // directly. The string is built from a pair of iterators, so zero bytes in a payload do not
    // cut it short.
    std::vector<JpegMarkerSegment> segments;
    for (const JpegSegment& s : held)
        segments.push_back({s.marker, std::string(s.data.begin(), s.data.end())});
    return segments;
}

// Order counts as well as content: segments are compared place by place, so two that traded places
// fail.
void ExpectSameSegments(const std::vector<JpegMarkerSegment>& expected, const std::vector<JpegMarkerSegment>& actual)
{
    // Guards the indexing below. A fatal assertion ends only this function, so the calling test
    // goes on with its own checks.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].marker, actual[i].marker) << "segment " << i;
        // Compared as a plain truth value, since a failed EXPECT_EQ would print payloads of up to
        // 64 kB.
        EXPECT_TRUE(expected[i].bytes == actual[i].bytes) << "segment " << i << " differs";
    }
}

// Joins the identifier and the payload into the data of one segment; marker and length are left to
// whoever writes it. An identifier that ends in zero bytes must be passed with an explicit length,
// because a plain literal stops at the first zero.
JpegMarkerSegment Segment(uint8_t marker, const std::string& id, const Bytes& payload)
{
    return {marker, id + std::string(payload.begin(), payload.end())};
}

// A pattern in which misplaced blocks show. As 7 * 256 is a multiple of 256, the first term alone
// would repeat every 256 bytes; i >> 8 shifts each block by one. With start 9, byte 0 is 9 and
// byte 256 is 10.
Bytes Counting(size_t size, uint8_t start)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(start + i * 7 + (i >> 8));
    return bytes;
}

// A little-endian EXIF block with one entry: orientation 6 (rotate 90).
const Bytes kExifOrientation6 = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0,
                                 0, 0, 0, 0};
const std::string kXmpPacket = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF/></x:xmpmeta>";
// Two IPTC datasets, each a 0x1C tag, record, dataset number, two-byte length and data: 7 and 10
// bytes. The total of 17 is odd, which makes PhotoshopResources add a padding byte that must not
// come back as part of the IPTC data.
const Bytes kIptcRecords = {0x1C, 2, 0, 0, 2, 0, 4, 0x1C, 2, 120, 0, 5, 'h', 'e', 'l', 'l', 'o'};

// A Photoshop APP13 payload: a resource with a name before the IPTC one.
Bytes PhotoshopResources(const Bytes& iptc)
{
    // The resource a reader must step over first. Its name is a length byte and two letters,
    // padded from 3 to 4 bytes; its data is 3 bytes long, also padded to 4. A walk that forgets
    // either padding misses the next '8BIM'.
    Bytes data = {'8', 'B', 'I', 'M', 0x03, 0xED, 2, 'a', 'b', 0, 0, 0, 0, 3, 1, 2, 3, 0};
    // Resource 0x0404 with an empty name (two zero bytes) and a four-byte size. Only the lowest
    // size byte is filled, so `iptc` must be at most 255 bytes long.
    const Bytes iptcHeader = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, static_cast<uint8_t>(iptc.size())};
    data.insert(data.end(), iptcHeader.begin(), iptcHeader.end());
    data.insert(data.end(), iptc.begin(), iptc.end());
    // Resources are padded to an even length, while the size field keeps the true one: 17 bytes of
    // IPTC are followed by one zero that the size does not count.
    if (iptc.size() % 2)
        data.push_back(0);
    return data;
}

// A camera file's metadata: EXIF, XMP, ICC over two APP2 segments, IPTC,
// a comment, a segment nobody knows, and 300 dpi.
JpegExtras CameraMetadata()
{
    JpegExtras extras;
    // The length is given because the identifier's two zero bytes belong to it; the XMP and
    // Photoshop identifiers below need theirs for the same reason.
    extras.segments.push_back(Segment(0xE1, std::string("Exif\0\0", 6), kExifOrientation6));
    extras.segments.push_back(Segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29),
                                      Bytes(kXmpPacket.begin(), kXmpPacket.end())));
    extras.segments.push_back(Segment(0xED, std::string("Photoshop 3.0\0", 14), PhotoshopResources(kIptcRecords)));
    extras.segments.push_back(Segment(0xFE, "made by the test", Bytes()));
    extras.segments.push_back(Segment(0xE5, "", Counting(300, 9)));
    // One APP2 segment has room for 65519 bytes of profile after its 14 bytes of identifier and
    // numbering, so 70000 bytes become chunks of 65519 and 4481.
    extras.icc = Counting(70000, 3);
    extras.densityUnit = 1;
    extras.xDensity = 300;
    extras.yDensity = 300;
    return extras;
}

// The model the host should report for a file's colour space: YCbCr is a storage form of RGB, and
// YCCK one of CMYK. Whatever is not listed falls through to CMYK, so kTwoComponents must not be
// passed in.
uint32_t ModelOf(int space)
{
    return space == JCS_GRAYSCALE ? kModelGrey : space == JCS_YCbCr || space == JCS_RGB ? kModelRgb : kModelCmyk;
}

// ---- Reading

TEST(JpegReader, GivesTheLibraryDefaultDecodeAtEveryBandSize)
{
    for (const Form& fixture : kEveryForm) {
        const Bytes file = JpegFormBytes(fixture);
        const Bytes expected = InHostLayout(DecodeJpegForm(file));
        // Bands shorter than a block row, as high as a 4:2:0 MCU row (16), one row more, and the
        // whole image in one call. The result must not depend on how the bands fall across the
        // rows the library decodes together.
        for (int band : {1, 2, 3, 7, 16, 17, fixture.height}) {
            const ReadResult read = ReadJpeg(file, band);
            ASSERT_EQ("", read.error) << fixture.name << ", bands of " << band;
            EXPECT_EQ(fixture.width, read.header.width) << fixture.name;
            EXPECT_EQ(fixture.height, read.header.height) << fixture.name;
            EXPECT_EQ(ModelOf(fixture.space), read.header.colorModel) << fixture.name;
            EXPECT_FALSE(read.header.alpha);
            EXPECT_TRUE(read.header.palette.empty());
            EXPECT_TRUE(read.samples == expected) << fixture.name << ", bands of " << band;
        }
    }
}

// Checks the ink sense against known values and not against InHostLayout, so that a mistake shared
// by the reader and that helper would still show.
TEST(JpegReader, GivesCmykWithNoInkAsZero)
{
    // Flat 8 x 8 blocks at quality 100 decode exactly, so the stored values are known.
    const Form flat = {"flat CMYK", JCS_CMYK, 100, 1, 1, false, 16, 8};
    // One CMYK colour per 8-pixel block, chosen by x / 8. A stored 200 must be read as 55, and a
    // stored 255 as 0.
    const uint8_t stored[2][4] = {{255, 0, 200, 10}, {0, 128, 255, 255}};
    Bytes samples;
    for (int y = 0; y < flat.height; ++y)
        for (int x = 0; x < flat.width; ++x)
            samples.insert(samples.end(), stored[x / 8], stored[x / 8] + 4);
    const ReadResult read = ReadJpeg(JpegFormBytes(flat, samples), 3);
    ASSERT_EQ("", read.error);
    // The samples no longer tell how the file held them, so the form has to: the writer needs this
    // to store them in the same sense again.
    EXPECT_TRUE(read.header.form.jpeg.adobeInverted);
    // The rows are all alike, so looking at the first is enough.
    for (int x = 0; x < flat.width; ++x)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(255 - stored[x / 8][c], read.samples[x * 4 + c]) << "pixel " << x << " ink " << c;
}

// The qualities include the places where tables are hard to tell apart. The scale factor changes
// its formula at 50 (102, 100 and 98 percent for 49, 50 and 51), and at 100 each entry is 1, while
// at 99 only standard entries of 75 or more become 2.
TEST(JpegReader, EstimatesTheQualityTheLibraryWroteAt)
{
    for (int space : {JCS_YCbCr, JCS_GRAYSCALE}) {
        for (int quality : {1, 2, 5, 10, 25, 49, 50, 51, 60, 75, 85, 90, 92, 95, 98, 99, 100}) {
            // The picture can be as small as one MCU, since the estimate comes from the
            // quantization tables and not from the samples.
            const Form fixture = {"quality", space, quality, 2, 2, false, 16, 16};
            const ReadResult read = ReadJpeg(JpegFormBytes(fixture), 16);
            ASSERT_EQ("", read.error);
            EXPECT_EQ(quality, read.header.form.jpeg.quality) << (space == JCS_GRAYSCALE ? "grey" : "colour");
        }
    }
}

// An exact match is not to be had here, so the estimator has to choose the closest quality. The
// tables are passed to it directly, with no file involved.
TEST(JpegReader, EstimatesTheNearestQualityForTablesOfAnotherEncoder)
{
    struct Case {
        int quality;
        int nudge;  // added to every other entry, as another encoder's rounding might
        bool chroma;
    };
    const Case cases[] = {{80, 1, true}, {80, -1, true}, {35, 3, true}, {95, 1, false}, {60, -2, false}};
    for (const Case& c : cases) {
        uint16_t luma[kJpegTableEntries], chroma[kJpegTableEntries];
        ScaledStandardTable(c.quality, false, luma);
        ScaledStandardTable(c.quality, true, chroma);
        for (int i = 0; i < kJpegTableEntries; i += 2) {
            // Kept at 1 or above, since a quantizer of 0 is not valid. At quality 95 a standard
            // entry of 16 becomes 2, and nudged by 1 it is 3.
            luma[i] = static_cast<uint16_t>(luma[i] + c.nudge > 0 ? luma[i] + c.nudge : 1);
            chroma[i] = static_cast<uint16_t>(chroma[i] + c.nudge > 0 ? chroma[i] + c.nudge : 1);
        }
        // A null second table stands for a file with luma only, such as a grey one; the estimate
        // must then rest on the luma table alone.
        EXPECT_EQ(c.quality, EstimateJpegQuality(luma, c.chroma ? chroma : nullptr))
            << "quality " << c.quality << " nudged by " << c.nudge;
    }
}

TEST(JpegReader, GivesTheFormTheFileWasWrittenIn)
{
    for (const Form& fixture : kEveryForm) {
        const ReadResult read = ReadJpeg(JpegFormBytes(fixture), 8);
        ASSERT_EQ("", read.error) << fixture.name;
        const JpegForm& form = read.header.form.jpeg;
        EXPECT_EQ(ImageFileKind::Jpeg, read.header.form.kind);
        EXPECT_EQ(fixture.quality, form.quality) << fixture.name;
        EXPECT_EQ(fixture.h, form.lumaHorizontal) << fixture.name;
        EXPECT_EQ(fixture.v, form.lumaVertical) << fixture.name;
        EXPECT_EQ(fixture.progressive, form.progressive) << fixture.name;
        // The scans of a progressive file each refine the whole picture, so the library has to
        // hold the coefficients of all of it before the first final row can come out. A sequential
        // file needs only the rows at hand.
        EXPECT_EQ(fixture.progressive, read.header.codecHoldsWholePage) << fixture.name;
        EXPECT_EQ(fixture.restartInterval, form.restartInterval) << fixture.name;
        // CMYK and YCCK files both come out as CMYK samples, and YCbCr and RGB files both as RGB.
        // These two flags are what lets the writer choose the stored space again.
        EXPECT_EQ(fixture.space == JCS_YCCK, form.cmykAsYcck) << fixture.name;
        EXPECT_EQ(fixture.space == JCS_RGB, form.storedAsRgb) << fixture.name;
        if (ModelOf(fixture.space) == kModelCmyk)
            EXPECT_TRUE(form.adobeInverted) << fixture.name;
    }
}

// Compares the reader with two references: libjpeg's own list of saved segments for order and
// bytes, and the fixture's payloads for the neutral fields, which must come without identifiers,
// chunk numbers or padding.
TEST(JpegReader, KeepsEverySegmentInFileOrderAndFindsTheNeutralMetadata)
{
    const JpegExtras extras = CameraMetadata();
    const Bytes file = JpegFormBytes(kQ92Full, extras);
    const ReadResult read = ReadJpeg(file, 5);
    ASSERT_EQ("", read.error);
    const ImageMetadata& metadata = *read.header.metadata;
    EXPECT_EQ(ImageFileKind::Jpeg, metadata.from);

    const JpegDecode library = DecodeJpegForm(file);
    ASSERT_TRUE(library.sawJfif);
    // Makes sure that the reference itself is complete: one JFIF segment, the five of
    // CameraMetadata and two ICC chunks, 8 in all. Without this, a list cut short on both sides
    // could pass.
    ASSERT_EQ(1 + extras.segments.size() + 2, library.segments.size()) << "JFIF, the test's, two ICC chunks";
    ExpectSameSegments(library.segments, AsSaved(metadata.jpegSegments));

    EXPECT_TRUE(metadata.exif == kExifOrientation6);
    EXPECT_EQ(kXmpPacket, std::string(metadata.xmp.begin(), metadata.xmp.end()));
    EXPECT_TRUE(metadata.icc == extras.icc);
    EXPECT_TRUE(metadata.iptc == kIptcRecords);
    EXPECT_TRUE(metadata.texts.empty()) << "the comment is held once, in its segment";
    const std::vector<ImageText> comments = CommentTexts(metadata.jpegSegments);
    ASSERT_EQ(1u, comments.size());
    EXPECT_EQ("Comment", comments[0].keyword);
    EXPECT_EQ("made by the test", comments[0].text);
    EXPECT_TRUE(metadata.hasResolution);
    EXPECT_EQ(ResolutionUnit::Inch, metadata.resolutionUnit);
    EXPECT_EQ(300, metadata.xResolution);
    EXPECT_EQ(300, metadata.yResolution);
}

// Each chunk carries its number, from 1, and the total count. A profile is joined only if the
// numbers cover the count exactly once and the counts agree; otherwise no profile is given, not a
// partial one.
TEST(JpegReader, JoinsIccChunksByTheirNumbersAndOnlyWhenTheyMakeAProfile)
{
    const std::string id("ICC_PROFILE\0", 12);
    const Bytes first = Counting(100, 1), second = Counting(50, 2);
    // Builds the data of an APP2 segment: the 12-byte identifier, the chunk's number, the count,
    // then its part of the profile.
    auto chunk = [&](uint8_t number, uint8_t count, const Bytes& data) {
        Bytes payload = {number, count};
        payload.insert(payload.end(), data.begin(), data.end());
        return Segment(0xE2, id, payload);
    };
    Bytes joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    struct Case {
        const char* what;
        std::vector<JpegMarkerSegment> chunks;
        Bytes icc;
    };
    const Case cases[] = {
        {"in order", {chunk(1, 2, first), chunk(2, 2, second)}, joined},
        {"second chunk first", {chunk(2, 2, second), chunk(1, 2, first)}, joined},
        {"a chunk missing", {chunk(1, 2, first)}, Bytes()},
        {"a chunk twice", {chunk(1, 2, first), chunk(1, 2, first)}, Bytes()},
        {"counts disagree", {chunk(1, 2, first), chunk(2, 3, second)}, Bytes()},
        {"chunk number 0", {chunk(0, 1, first)}, Bytes()},
    };
    for (const Case& c : cases) {
        JpegExtras extras;
        extras.segments = c.chunks;
        // Keeps the library from adding its own JFIF segment, so the file's list is exactly the
        // chunks and can be compared with them below.
        extras.libraryMarkers = false;
        const ReadResult read = ReadJpeg(JpegFormBytes(kGrey, extras), 27);
        ASSERT_EQ("", read.error) << c.what;
        EXPECT_TRUE(read.header.metadata->icc == c.icc) << c.what;
        // The segments are kept as they stand, in file order, even where they make no profile: a
        // file copied to JPEG then still carries them.
        ExpectSameSegments(c.chunks, AsSaved(read.header.metadata->jpegSegments));
    }
}

TEST(JpegReader, KeepsTheJfifAndAdobeSegmentsAsTheFileHasThem)
{
    for (const Form& fixture : {kQ75Half, kGrey, kAdobeCmyk, kYcck}) {
        const Bytes file = JpegFormBytes(fixture);
        const JpegDecode library = DecodeJpegForm(file);
        // Without at least one such segment the comparison below would hold for two empty lists
        // and prove nothing.
        ASSERT_TRUE(library.sawJfif || library.sawAdobe) << fixture.name;
        const ReadResult read = ReadJpeg(file, 8);
        ASSERT_EQ("", read.error);
        ExpectSameSegments(library.segments, AsSaved(read.header.metadata->jpegSegments));
        // A density of 1:1 with no unit gives a pixel's shape, not its size, so it must not turn
        // into a resolution.
        EXPECT_FALSE(read.header.metadata->hasResolution) << fixture.name << ": 1:1 says nothing";
    }
}

// ---- Writing

// Everything of a JPEG file but its entropy-coded data, as libjpeg reads
// it: the output of a JPEG input is that file again.
void ExpectTheSameFile(const JpegDecode& before, const JpegDecode& after, const char* what)
{
    // The checks go on after a mismatch, so that one run shows each property that differs. Samples
    // are left out because coding them again may change them slightly.
    EXPECT_EQ(before.stored, after.stored) << what;
    EXPECT_EQ(before.progressive, after.progressive) << what;
    EXPECT_EQ(before.arithmetic, after.arithmetic) << what;
    EXPECT_EQ(before.restartInterval, after.restartInterval) << what;
    EXPECT_EQ(before.sampling, after.sampling) << what;
    EXPECT_EQ(before.tables, after.tables) << what;
    EXPECT_EQ(before.sawAdobe, after.sawAdobe) << what;
    EXPECT_EQ(before.sawJfif, after.sawJfif) << what;
    EXPECT_EQ(before.densityUnit, after.densityUnit) << what;
    EXPECT_EQ(before.xDensity, after.xDensity) << what;
    EXPECT_EQ(before.yDensity, after.yDensity) << what;
    ExpectSameSegments(before.segments, after.segments);
    EXPECT_TRUE(before.icc == after.icc) << what;
}

// Goes from the reader straight to the writer with the header unchanged, so whatever the output
// keeps must have travelled in the header and its metadata. Reading in bands of 9 and writing in
// bands of 4 also shows that the two sides need not agree on a band size.
TEST(JpegRoundTrip, KeepsSegmentsTablesSamplingAndProgression)
{
    for (const Form& fixture : kEveryForm) {
        const Bytes input = JpegFormBytes(fixture, CameraMetadata());
        const ReadResult read = ReadJpeg(input, 9);
        ASSERT_EQ("", read.error) << fixture.name;
        std::string error;
        const Bytes output = WriteJpeg(read.header, read.samples, 4, &error);
        ASSERT_EQ("", error) << fixture.name;

        ExpectTheSameFile(DecodeJpegForm(input), DecodeJpegForm(output), fixture.name);

        // Reads the output with the host's own reader as well: a second copy starts from the same
        // quality and colour model as the first, so copies of copies do not drift.
        const ReadResult again = ReadJpeg(output, 9);
        ASSERT_EQ("", again.error) << fixture.name;
        EXPECT_EQ(read.header.form.jpeg.quality, again.header.form.jpeg.quality) << fixture.name;
        EXPECT_EQ(read.header.colorModel, again.header.colorModel) << fixture.name;
    }
}

// Checks both directions on their own before joining them: the stored values against libjpeg, then
// the host's reading of that file. Two mistakes that cancel out in a plain round trip would fail
// the first check.
TEST(JpegRoundTrip, CmykKeepsTheInkSenseWithOrWithoutTheAdobeMarker)
{
    // Flat 8 x 8 blocks at quality 100 survive exactly.
    const uint8_t ink[3][4] = {{10, 200, 0, 255}, {0, 0, 0, 0}, {255, 128, 64, 3}};
    ImageHeader header;
    header.width = 24;
    header.height = 16;
    header.colorModel = kModelCmyk;
    header.form.kind = ImageFileKind::Jpeg;
    header.form.jpeg.quality = 100;
    Bytes samples;
    for (int y = 0; y < header.height; ++y)
        for (int x = 0; x < header.width; ++x)
            samples.insert(samples.end(), ink[x / 8], ink[x / 8] + 4);
    for (bool adobe : {true, false}) {
        // With the marker an ink of 10 is stored as 245, without it as 10. The reader must give 10
        // in either case, because it goes by the marker it finds.
        header.form.jpeg.adobeInverted = adobe;
        std::string error;
        const Bytes file = WriteJpeg(header, samples, 5, &error);
        ASSERT_EQ("", error);
        const JpegDecode library = DecodeJpegForm(file);
        EXPECT_EQ(adobe, library.sawAdobe);
        EXPECT_EQ(JCS_CMYK, library.stored);
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(adobe ? 255 - samples[i] : samples[i], library.samples[i]) << "sample " << i;
        const ReadResult read = ReadJpeg(file, 7);
        ASSERT_EQ("", read.error);
        EXPECT_EQ(adobe, read.header.form.jpeg.adobeInverted);
        EXPECT_TRUE(read.samples == samples) << (adobe ? "with" : "without") << " the Adobe marker";
    }
}

// What the host writes of a JPEG input, read and written back in bands.
Bytes RoundTrip(const Bytes& input, ReadResult* read = nullptr)
{
    // Leaves out PlanOutput, so the header the writer sees is the reader's own. If the read fails,
    // nothing is written and the result is empty; callers check for that before decoding it.
    ReadResult local = ReadJpeg(input, 6);
    EXPECT_EQ("", local.error);
    std::string error;
    const Bytes output = local.error.empty() ? WriteJpeg(local.header, local.samples, 5, &error) : Bytes();
    EXPECT_EQ("", error);
    // Hands the read result to callers that also look at its header or notes, or want to write the
    // same samples in another way.
    if (read)
        *read = local;
    return output;
}

// A camera's tables: the standard ones at 92 with every third entry nudged,
// which no quality reproduces.
std::vector<std::vector<unsigned>> CameraTables(unsigned largest)
{
    // Gives the luma table first, then the chroma one, the order the fixtures take them in.
    std::vector<std::vector<unsigned>> tables;
    for (bool chroma : {false, true}) {
        uint16_t standard[kJpegTableEntries];
        ScaledStandardTable(92, chroma, standard);
        std::vector<unsigned> table(standard, standard + kJpegTableEntries);
        // Entry 0 goes up by 1, entry 3 by 2, entry 6 by 1 and so on. An uneven change like this
        // cannot be undone by choosing another quality, so only a writer that keeps the tables
        // themselves passes.
        for (int i = 0; i < kJpegTableEntries; i += 3)
            table[i] += 1 + i % 2;
        // Must follow the nudging, since entry 63 is one of those nudged. `largest` decides the
        // table's precision: 60 fits in 8 bits, 300 calls for 16.
        table[kJpegTableEntries - 1] = largest;
        tables.push_back(table);
    }
    return tables;
}

// Five bytes with the closing zero, which is part of the identifier; Adobe's identifier below is
// five letters with no zero.
const std::string kJfifId("JFIF\0", 5);
const std::string kAdobeId("Adobe", 5);

// Each case has something libjpeg would not write by default. If the writer let the library add
// its usual markers or tables, the lists compared by ExpectTheSameFile would differ.
TEST(JpegRoundTrip, KeepsWhatOtherEncodersWroteAsTheyWroteIt)
{
    struct Case {
        const char* what;
        Form fixture;
        JpegExtras extras;
    };
    JpegExtras camera;  // EXIF first and no JFIF, the camera's own tables
    camera.libraryMarkers = false;
    camera.segments = {Segment(0xE1, std::string("Exif\0\0", 6), kExifOrientation6), Segment(0xE9, "", Counting(40, 1))};
    camera.tables = CameraTables(60);
    JpegExtras jfif102;  // another program's JFIF: version 1.02, 72 dpi, after a comment
    jfif102.libraryMarkers = false;
    // The JFIF payload is the version (1, 2), the unit (1 for inches), two densities of 72 as
    // two-byte numbers, and a thumbnail size of 0 x 0.
    jfif102.segments = {Segment(0xFE, "first", Bytes()), Segment(0xE0, kJfifId, {1, 2, 1, 0, 72, 0, 72, 0, 0})};
    JpegExtras adobeRgb;  // RGB without the transform, another program's Adobe segment
    adobeRgb.libraryMarkers = false;
    // The payload is a two-byte version, two flag words and the transform. The last byte, 0, is
    // what says that the three components are RGB and not YCbCr.
    adobeRgb.segments = {Segment(0xEE, kAdobeId, {0, 101, 0x80, 0, 0, 0, 0})};
    // Copied to take over libraryMarkers = false; its segments are then replaced. The last byte of
    // the Adobe payload is 2 here, which marks the four components as YCCK.
    JpegExtras adobeYcck = adobeRgb;
    adobeYcck.segments = {Segment(0xEE, kAdobeId, {0, 100, 0xC0, 0, 0, 1, 2}), Segment(0xE1, "x", Bytes())};
    JpegExtras arithmetic;
    arithmetic.arithmetic = true;
    JpegExtras sixteenBit;  // a table entry beyond 255 needs a 16-bit table
    sixteenBit.tables = CameraTables(300);
    const Case cases[] = {
        {"camera file", kQ75Half, camera},
        {"JFIF 1.02", kQ92Full, jfif102},
        {"Adobe RGB", kStoredRgb, adobeRgb},
        {"Adobe YCCK", kYcck, adobeYcck},
        {"arithmetic", kQ85Wide, arithmetic},
        {"arithmetic progressive", kProgressive, arithmetic},
        {"16-bit tables", kGrey, sixteenBit},
    };
    for (const Case& c : cases) {
        const Bytes input = JpegFormBytes(c.fixture, c.extras);
        const Bytes output = RoundTrip(input);
        ASSERT_FALSE(output.empty()) << c.what;
        ExpectTheSameFile(DecodeJpegForm(input), DecodeJpegForm(output), c.what);
    }
}

TEST(JpegRoundTrip, QualityChosenByTheUserReplacesTheFileTables)
{
    JpegExtras camera;
    camera.tables = CameraTables(60);
    ReadResult read;
    const Bytes input = JpegFormBytes(kQ75Half, camera);
    // Called for the header and samples it hands back; its output is not used.
    RoundTrip(input, &read);
    OutputOptions options;
    options.quality = 70;
    // The header read from the file carries the camera's tables. The plan has to drop them when a
    // quality is chosen, or the writer would go on using them and 70 would have no effect.
    const OutputPlan plan = PlanOutput(read.header, ImageFileKind::Jpeg, options);
    std::string error;
    const Bytes output = WriteJpeg(plan.header, read.samples, 8, &error);
    ASSERT_EQ("", error);
    // The reference is libjpeg's own file at quality 70 in the same form. Only the tables are
    // compared, as the choice of a quality concerns nothing else here.
    Form standard = kQ75Half;
    standard.quality = 70;
    EXPECT_EQ(DecodeJpegForm(JpegFormBytes(standard)).tables, DecodeJpegForm(output).tables);
}

// ---- The bytes after the image

uint32_t Read32(const Bytes& b, size_t at, bool little)
{
    // Puts the number together from its lowest byte up. For the bytes 0, 0, 1, 0x2C in big-endian
    // order, i = 0 takes 0x2C from at + 3 and i = 1 takes 1 from at + 2, giving 300. at() throws
    // on a position past the end, so a wrong offset fails the test.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(b.at(at + (little ? i : 3 - i))) << (8 * i);
    return v;
}

// Gives 0 when there is no index; that cannot be a real position, since a JPEG file begins with
// its start marker.
size_t MpfIndexAt(const Bytes& file) { return FindMpfIndex(std::string(file.begin(), file.end())); }

// A multi-picture file: the first image with EXIF and its index, the second
// after it (`offsetShift` makes the index lie about where). The first
// image's Huffman tables are its own, so that the host's (the standard
// ones) change its length.
Bytes MultiPicture(bool little, const Bytes& second, long offsetShift = 0)
{
    JpegExtras extras;
    extras.optimized = true;
    const std::string index = MpfIndexPayload(little);
    extras.segments = {Segment(0xE1, std::string("Exif\0\0", 6), kExifOrientation6),
                       Segment(0xE2, "", Bytes(index.begin(), index.end()))};
    const Bytes first = JpegFormBytes(kQ75Half, extras);
    std::string file(first.begin(), first.end());
    // The index can be filled in only now, when the first image's final length is known; the shift
    // is passed on to make its offset wrong.
    EXPECT_TRUE(JoinMultiPicture(&file, std::string(second.begin(), second.end()), offsetShift));
    return Bytes(file.begin(), file.end());
}

TEST(JpegRoundTrip, KeepsTheBytesAfterTheImageAndMendsTheMultiPictureIndex)
{
    const Bytes iptcTrailer = Counting(700, 5);
    // The lambda is called on the spot to build the extras inside the expression, so `withTrailer`
    // can be const.
    const Bytes withTrailer = JpegFormBytes(kGrey, [&] {
        JpegExtras e;
        e.trailer.assign(iptcTrailer.begin(), iptcTrailer.end());
        return e;
    }());
    const Bytes output = RoundTrip(withTrailer);
    ASSERT_GT(output.size(), iptcTrailer.size());
    EXPECT_TRUE(Bytes(output.end() - iptcTrailer.size(), output.end()) == iptcTrailer);
    EXPECT_EQ(kGrey.width, DecodeJpegForm(output).width);

    const Bytes second = JpegFormBytes(kGreyProgressive);
    for (bool little : {true, false}) {
        ReadResult read;
        const Bytes input = MultiPicture(little, second);
        const Bytes mpo = RoundTrip(input, &read);
        EXPECT_EQ("", read.header.metadata->notKept);
        ASSERT_GT(mpo.size(), second.size());
        // If the lengths were equal, an index copied unchanged would still be right, and the
        // checks below would not show whether it had been mended.
        ASSERT_NE(input.size(), mpo.size()) << "the first image's length changes";
        const size_t firstBytes = mpo.size() - second.size();
        EXPECT_TRUE(Bytes(mpo.begin() + firstBytes, mpo.end()) == second) << "the second image as it was";
        const size_t index = MpfIndexAt(mpo);
        ASSERT_NE(0u, index);
        // Entries are 16 bytes each, with the image's size at byte 4 and its offset at byte 8, so
        // the second image's fields lie at 16 + 4 and 16 + 8.
        const size_t entries = index + kMpfEntriesFromIndex;
        EXPECT_EQ(firstBytes, Read32(mpo, entries + 4, little)) << "the first image's size";
        // The first image's offset is 0 by the format's rule, not a distance from the index.
        EXPECT_EQ(0u, Read32(mpo, entries + 8, little));
        EXPECT_EQ(second.size(), Read32(mpo, entries + 16 + 4, little));
        // Offsets count from the index's own header, not from the start of the file. With the
        // index at 100 and a first image of 900 bytes, the second entry must say 800.
        EXPECT_EQ(firstBytes, index + Read32(mpo, entries + 16 + 8, little)) << "the second image's offset";
    }
}

// An offset that is wrong by even one byte must not be mended by guessing. The further images are
// dropped, the loss is named in notKept, and the index goes too, since it would point at nothing.
TEST(JpegReader, DropsAndNamesFurtherImagesItsIndexCannotFind)
{
    const Bytes second = JpegFormBytes(kGreyProgressive);
    for (long shift : {-40L, 1L}) {
        ReadResult read;
        const Bytes output = RoundTrip(MultiPicture(true, second, shift), &read);
        EXPECT_NE(std::string::npos, read.header.metadata->notKept.find("further images")) << shift;
        EXPECT_TRUE(read.header.metadata->jpegTrailer.empty());
        EXPECT_EQ(0u, MpfIndexAt(output)) << "no index naming what is not there";
        // Looks for the second image's bytes anywhere in the output, so it would also be found if
        // it had been written somewhere other than the end.
        EXPECT_FALSE(std::search(output.begin(), output.end(), second.begin(), second.end()) != output.end());
    }
}

TEST(JpegWriter, ObeysQualitySamplingAndProgressionOfTheForm)
{
    // The quality of 0 is a placeholder: this form gives only the size and the samples, and each
    // case sets its own quality below.
    const Form base = {"", JCS_YCbCr, 0, 1, 1, false, 40, 24};
    ImageHeader header;
    header.width = base.width;
    header.height = base.height;
    header.colorModel = kModelRgb;
    header.form.kind = ImageFileKind::Jpeg;
    const Bytes samples = JpegFormSamples(base);
    struct Case {
        int quality, h, v;
        bool progressive;
    };
    const Case cases[] = {{30, 2, 2, false}, {97, 1, 1, true}, {64, 2, 1, false}, {80, 1, 2, true}};
    for (const Case& c : cases) {
        header.form.jpeg.quality = c.quality;
        header.form.jpeg.lumaHorizontal = c.h;
        header.form.jpeg.lumaVertical = c.v;
        header.form.jpeg.progressive = c.progressive;
        std::string error;
        const Bytes file = WriteJpeg(header, samples, 6, &error);
        ASSERT_EQ("", error);
        Form same = base;
        same.quality = c.quality;
        same.h = c.h;
        same.v = c.v;
        same.progressive = c.progressive;
        const JpegDecode library = DecodeJpegForm(file);
        // The same settings written by libjpeg directly. Comparing tables and sampling with it
        // shows that the form reached the library unchanged, with no need to compare pictures.
        const JpegDecode reference = DecodeJpegForm(JpegFormBytes(same));
        EXPECT_EQ(reference.tables, library.tables) << "quality " << c.quality;
        EXPECT_EQ(reference.sampling, library.sampling) << "quality " << c.quality;
        EXPECT_EQ(c.progressive, library.progressive) << "quality " << c.quality;
    }
}

// With `from` set to PNG there are no JPEG segments to pass on, so the writer has to build each
// one from the neutral fields. The result is checked through libjpeg and then through the host's
// reader.
TEST(JpegWriter, WritesTheNeutralMetadataOfAnotherFormat)
{
    ImageHeader header;
    header.width = 20;
    header.height = 12;
    header.colorModel = kModelGrey;
    header.form.kind = ImageFileKind::Jpeg;
    ImageMetadata& metadata = header.metadata.edit();
    metadata.from = ImageFileKind::Png;
    metadata.exif = kExifOrientation6;
    metadata.xmp.assign(kXmpPacket.begin(), kXmpPacket.end());
    // At 65519 bytes a segment, 140000 bytes are split into 65519, 65519 and 8962.
    metadata.icc = Counting(140000, 11);  // three APP2 segments
    metadata.iptc = kIptcRecords;
    metadata.hasResolution = true;
    metadata.resolutionUnit = ResolutionUnit::Centimetre;
    // JPEG densities are whole numbers. 118.11 per centimetre is 299.9994 per inch, which rounds
    // to 300; kept in centimetres it would be cut to 118, or 299.7 dpi. Hence the check for inches
    // below.
    metadata.xResolution = 118.11;  // 300 dpi as pixels per metre say it
    metadata.yResolution = 118.11;
    ImageText comment, title;
    comment.keyword = "Comment";
    comment.text = "a comment";
    title.keyword = "Title";
    title.text = "no place in a JPEG file";
    // The title stands first, so a writer that simply took the first text as its comment would
    // fail.
    metadata.texts = {title, comment};
    std::string error;
    const Bytes file = WriteJpeg(header, JpegFormSamples({"", JCS_GRAYSCALE, 0, 1, 1, false, 20, 12}), 5, &error);
    ASSERT_EQ("", error);

    const JpegDecode library = DecodeJpegForm(file);
    EXPECT_TRUE(library.icc == metadata.icc) << "the library joins the chunks to the profile";
    EXPECT_EQ(1, library.densityUnit);
    EXPECT_EQ(300, library.xDensity);
    EXPECT_EQ(300, library.yDensity);
    const ReadResult read = ReadJpeg(file, 12);
    ASSERT_EQ("", read.error);
    const ImageMetadata& back = *read.header.metadata;
    EXPECT_TRUE(back.exif == metadata.exif);
    EXPECT_TRUE(back.xmp == metadata.xmp);
    EXPECT_TRUE(back.icc == metadata.icc);
    EXPECT_TRUE(back.iptc == metadata.iptc);
    const std::vector<ImageText> comments = CommentTexts(back.jpegSegments);
    ASSERT_EQ(1u, comments.size());
    EXPECT_EQ("a comment", comments[0].text);
    EXPECT_EQ(ResolutionUnit::Inch, back.resolutionUnit);
    EXPECT_EQ(300, back.xResolution);
}

// Each case makes one change to a header that is otherwise valid, so the refusal can come only
// from that change. The changes are lambdas without captures, which convert to plain function
// pointers.
TEST(JpegWriter, RefusesWhatAJpegFileCannotHold)
{
    struct Case {
        const char* what;
        void (*change)(ImageHeader*);
    };
    const Case cases[] = {
        {"alpha", [](ImageHeader* h) { h->alpha = true; }},
        {"a palette", [](ImageHeader* h) { h->palette = {0, 0, 0, 255, 255, 255}; }},
        {"no colour model", [](ImageHeader* h) { h->colorModel = 0; }},
        {"too wide", [](ImageHeader* h) { h->width = 65501; }},
        {"no rows", [](ImageHeader* h) { h->height = 0; }},
        {"quality 0", [](ImageHeader* h) { h->form.jpeg.quality = 0; }},
        {"quality 101", [](ImageHeader* h) { h->form.jpeg.quality = 101; }},
        {"sampling 5", [](ImageHeader* h) { h->form.jpeg.lumaHorizontal = 5; }},
        {"a restart interval of 65536", [](ImageHeader* h) { h->form.jpeg.restartInterval = 65536; }},
        {"sampling the library refuses", [](ImageHeader* h) {
             // Each factor is within its range of 1 to 4, but 4 x 4 luma blocks and two chroma
             // blocks make 18 in an MCU, and the limit is 10. The refusal comes from the library
             // and must reach the caller as an ordinary error.
             h->form.jpeg.lumaHorizontal = 4;
             h->form.jpeg.lumaVertical = 4;
         }},
        {"a segment no APPn",
         [](ImageHeader* h) {
             // 0xDB marks a quantization table, not application data. Passed through as a kept
             // segment, it would change how the image decodes.
             h->metadata.edit().from = ImageFileKind::Jpeg;
             JpegSegment tables;
             tables.marker = 0xDB;
             tables.data.assign(4, 0);
             h->metadata.edit().jpegSegments.push_back(tables);
         }},
        {"an XMP packet beyond one segment",
         [](ImageHeader* h) {
             // Coming from TIFF, the packet has to be put into a new segment. A segment holds at
             // most 65533 bytes of data, and the identifier needs 29 of them.
             h->metadata.edit().from = ImageFileKind::Tiff;
             h->metadata.edit().xmp.assign(65534, 'x');
         }},
    };
    for (const Case& c : cases) {
        ImageHeader header;
        header.width = 8;
        header.height = 8;
        header.colorModel = kModelRgb;
        header.form.kind = ImageFileKind::Jpeg;
        c.change(&header);
        std::FILE* file = std::tmpfile();
        ASSERT_TRUE(file);
        std::string error;
        std::unique_ptr<ImageWriter> writer = OpenImageWriter(file, ImageFileKind::Jpeg, &error);
        ASSERT_TRUE(writer);
        // The refusal must come at beginPage, before any rows are handed over, and with a message.
        EXPECT_FALSE(writer->beginPage(header, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // The writer goes before the stream is closed, since it still holds the file pointer.
        writer.reset();
        std::fclose(file);
    }
}

TEST(JpegWriter, FailsOnTooFewOrTooManyRows)
{
    ImageHeader header;
    header.width = 8;
    header.height = 4;
    header.colorModel = kModelGrey;
    header.form.kind = ImageFileKind::Jpeg;
    // Five rows of 8 samples, so that the call with one row too many still reads within the
    // buffer.
    const Bytes rows(8 * 5, 100);
    for (int given : {3, 5}) {
        std::FILE* file = std::tmpfile();
        ASSERT_TRUE(file);
        std::string error;
        std::unique_ptr<ImageWriter> writer = OpenImageWriter(file, ImageFileKind::Jpeg, &error);
        ASSERT_TRUE(writer->beginPage(header, &error)) << error;
        // Three rows are noticed only at finish, while a fifth may be refused by writeRows
        // already. Either is accepted, as long as the two calls together do not succeed.
        const bool written = writer->writeRows(given, rows.data(), nullptr, &error) && writer->finish(&error);
        EXPECT_FALSE(written) << given << " rows of 4";
        EXPECT_FALSE(error.empty());
        writer.reset();
        std::fclose(file);
    }
}

// ---- Damaged and lying files

// The offset of the first segment with `marker` before the image data, or 0.
size_t FindSegment(const Bytes& file, uint8_t marker)
{
    // Starts after the two bytes of the start marker and goes from segment to segment by their
    // lengths. No segment can begin at 0, so 0 is free to mean that none was found.
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        if (file[at + 1] == marker)
            return at;
        // After the scan header comes entropy-coded data, which has no segment lengths to walk by.
        // The wanted marker is tested first, so 0xDA itself can still be found.
        if (file[at + 1] == 0xDA)
            return 0;
        // The length counts its own two bytes but not the marker's two: a JFIF segment at 2 with
        // length 16 leads to 20.
        at += 2 + (file[at + 2] << 8 | file[at + 3]);
    }
    return 0;
}

size_t ImageDataStart(const Bytes& file)
{
    const size_t sos = FindSegment(file, 0xDA);
    // Steps over the scan header to the first coded byte. For three components its length is 12,
    // so the data starts 14 bytes after the marker.
    return sos ? sos + 2 + (file[sos + 2] << 8 | file[sos + 3]) : 0;
}

// Tries the frame markers of the files made here: Huffman-coded baseline, extended and
// progressive, and the two arithmetic-coded ones. 0xC4 lies in the same range but marks Huffman
// tables, so the markers are listed one by one.
size_t FrameSegment(const Bytes& file)
{
    for (uint8_t sof : {0xC0, 0xC1, 0xC2, 0xC9, 0xCA}) {
        if (const size_t at = FindSegment(file, sof))
            return at;
    }
    return 0;
}

// `length` must not exceed the file's own; callers work it out from offsets in that same file.
Bytes Truncated(const Bytes& file, size_t length) { return Bytes(file.begin(), file.begin() + length); }

// Overwrites bytes in place and leaves the length as it was, so offsets found earlier stay valid.
// at() throws if a patch would run past the end.
Bytes Patched(Bytes file, size_t at, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        file.at(at++) = b;
    return file;
}

// A grey progressive script of 694 scans, each coefficient's bits one scan
// at a time.
std::vector<JpegScan> EndlessScans()
{
    // One scan for the DC values, then for each of the 63 other coefficients a first scan and ten
    // refinements: 1 + 63 * 11 = 694.
    std::vector<JpegScan> scans;
    scans.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k < DCTSIZE2; ++k) {
        // The first scan gives a coefficient without its lowest 10 bits; each one after it adds
        // the next bit, from 10 down to 0. The script is valid, so it is the number of scans that
        // must be refused.
        scans.push_back({1, {0}, k, k, 0, 10});
        for (int bit = 10; bit > 0; --bit)
            scans.push_back({1, {0}, k, k, bit, bit - 1});
    }
    return scans;
}

Bytes Inserted(Bytes file, size_t at, const Bytes& bytes)
{
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
    return file;
}

TEST(JpegReader, NotesTheWarningsAfterWhichTheImageIsWhole)
{
    const Bytes clean = JpegFormBytes(kQ75Half);
    const size_t sos = FindSegment(clean, 0xDA);
    const size_t dqt = FindSegment(clean, 0xDB);
    ASSERT_TRUE(sos && dqt);
    const uint8_t components = clean[sos + 4];
    // Past the marker, the length and the component count come two bytes for each component, then
    // the three fields for the spectral range and bit position. With three components that is sos
    // + 11. Baseline decoding does not use them, so zeros there do no harm to the image.
    const size_t scanFields = sos + 5 + 2 * components;
    struct Case {
        const char* what;
        Bytes file;
        const char* note;
    };
    const Case cases[] = {
        {"stray bytes before the end marker", Inserted(clean, clean.size() - 2, Bytes(40, 0x5A)),
         "stray bytes before a marker skipped"},
        {"stray bytes between segments", Inserted(clean, dqt, {0, 0}), "2 stray bytes before a marker skipped"},
        {"a baseline scan header of zeros", Patched(clean, scanFields, {0, 0, 0}),
         "a baseline scan header with its unused fields set"},
    };
    // The undamaged file's samples: a note is right only where the image is still whole, so each
    // case must decode to exactly these.
    const ReadResult reference = ReadJpeg(clean, 29);
    ASSERT_EQ("", reference.error);
    for (const Case& c : cases) {
        MemoryFile memory(c.file);
        std::string error;
        std::unique_ptr<ImageReader> reader = OpenImageReader(memory.file, ReadOptions(), &error);
        ASSERT_TRUE(reader) << c.what << ": " << error;
        Bytes samples(reference.samples.size());
        ASSERT_TRUE(reader->readRows(kQ75Half.height, samples.data(), nullptr, &error)) << c.what << ": " << error;
        EXPECT_TRUE(samples == reference.samples) << c.what;
        // Asked for after the last row, because stray bytes before the end marker are met only
        // once the scan has been read.
        EXPECT_NE(std::string::npos, reader->notes().find(c.note)) << c.what << ": '" << reader->notes() << "'";
    }
    // The counterpart: a clean file must give no notes at all, or a note would tell the user
    // nothing.
    MemoryFile memory(clean);
    std::string error;
    std::unique_ptr<ImageReader> reader = OpenImageReader(memory.file, ReadOptions(), &error);
    ASSERT_TRUE(reader && reader->readRows(kQ75Half.height, Bytes(reference.samples.size()).data(), nullptr, &error));
    EXPECT_EQ("", reader->notes());
}

TEST(JpegReader, RefusesDamagedTruncatedAndLyingFiles)
{
    const Bytes baseline = JpegFormBytes(kQ75Half);
    const Bytes progressive = JpegFormBytes(kProgressive);
    JpegExtras arithmetic;
    arithmetic.arithmetic = true;
    const Bytes arithmeticProgressive = JpegFormBytes(kProgressive, arithmetic);
    JpegExtras endless;
    endless.scans = EndlessScans();
    const size_t data = ImageDataStart(baseline);
    // From the frame marker, the sample precision lies at byte 4, the height at 5, the width at 7
    // and the component count at 9; the patches below use these offsets.
    const size_t frame = FrameSegment(baseline);
    const size_t progressiveFrame = FrameSegment(progressive);
    const size_t dqt = FindSegment(baseline, 0xDB);
    const size_t jfif = FindSegment(baseline, 0xE0);
    const size_t arithmeticFrame = FrameSegment(arithmeticProgressive);
    // An offset of 0 means that a segment was not found. The patches would then hit the start of
    // the file, and the cases would be refused for the wrong reason.
    ASSERT_TRUE(data && frame && progressiveFrame && arithmeticFrame && dqt && jfif);

    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"nothing after the signature", Truncated(baseline, 3)},
        {"truncated in the header", Truncated(baseline, frame + 6)},
        {"truncated after the scan header", Truncated(baseline, data)},
        {"truncated in the image data", Truncated(baseline, (data + baseline.size()) / 2)},
        {"truncated before the end marker", Truncated(baseline, baseline.size() - 2)},
        {"progressive, truncated in a later scan", Truncated(progressive, progressive.size() * 3 / 4)},
        {"an end marker inside the image data", Patched(baseline, (data + baseline.size()) / 2, {0xFF, 0xD9})},
        {"a marker length of 1", Patched(baseline, dqt + 2, {0, 1})},
        {"a segment longer than the file", Patched(baseline, jfif + 2, {0xFF, 0xF0})},
        {"garbage where a marker belongs", Patched(baseline, frame, {0x12, 0x34})},
        {"65000 x 65000 declared by a small baseline file",
         Patched(baseline, frame + 5, {0xFD, 0xE8, 0xFD, 0xE8})},
        {"65000 x 65000 declared by a small progressive file",
         Patched(progressive, progressiveFrame + 5, {0xFD, 0xE8, 0xFD, 0xE8})},
        {"no height", Patched(baseline, frame + 5, {0, 0})},
        {"12-bit samples", Patched(baseline, frame + 4, {12})},
        {"lossless", Patched(baseline, frame + 1, {0xC3})},
        {"694 scans", JpegFormBytes(kGreyProgressive, endless)},
        {"two components", JpegFormBytes(kTwoComponents)},
        {"a frame that says two components and holds three", Patched(baseline, frame + 9, {2})},
        // The arithmetic coder spends so little on an empty block that a
        // small file may declare this many: its scans would need 1.9 GB of
        // coefficients held at once.
        {"28744 x 22899 declared by a small arithmetic-coded progressive file",
         Patched(arithmeticProgressive, arithmeticFrame + 5, {0x59, 0x73, 0x70, 0x48})},
    };
    for (const Case& c : cases) {
        const ReadResult read = ReadJpeg(c.file, 7);
        EXPECT_NE("", read.error) << c.what;
    }
    // Index 11 is the progressive file that claims 65000 x 65000 (0xFDE8 is 65000). A case put in
    // before it moves the index. The message must name the size, which shows that the claim was
    // the reason.
    const ReadResult lying = ReadJpeg(cases[11].file, 7);
    EXPECT_NE(std::string::npos, lying.error.find("65000 x 65000")) << lying.error;
    // The last case, so it has to stay last. At 4:2:0 there are 1.5 coefficients of two bytes for
    // each pixel: 28744 * 22899 * 3 is about 1.97 billion bytes.
    const ReadResult tooManyCoefficients = ReadJpeg(cases[std::size(cases) - 1].file, 7);
    EXPECT_NE(std::string::npos, tooManyCoefficients.error.find("MB of coefficients held at once"))
        << tooManyCoefficients.error;
}

// ---- Files of many segments: held within the file's budget, walked
// with a stop asked before each.

Bytes WithComments(int count)
{
    JpegExtras extras;
    // Each comment is as large as one segment allows, so the budget is reached with as few
    // segments as possible.
    extras.segments.assign(static_cast<size_t>(count), Segment(kJpegComment, "", Bytes(kJpegSegmentMaxData, 'c')));
    return JpegFormBytes(kQ92Full, extras);
}

TEST(JpegReader, RefusesSegmentsPastTheFilesBudgetWithinItsMemory)
{
    // The division rounds down, so the ten extra segments make sure that the total lies beyond the
    // budget.
    const int pastBudget = static_cast<int>(kMetadataBudgetBytes / kJpegSegmentMaxData) + 10;
    const Bytes bomb = WithComments(pastBudget);
    std::string error;
    uint64_t peak = 0;
    {
        MemoryFile memory(bomb);
        // Made after the copy of the file, so that the peak is about what the reader allocates and
        // not about the test's own input.
        HeapPeak heap;
        EXPECT_FALSE(OpenImageReader(memory.file, ReadOptions(), &error));
        peak = heap.bytes();
    }
    EXPECT_EQ(error, MetadataBudgetText(kMetadataBudgetBytes));
    // Refusing at the end is not enough: the reader must stop collecting once the budget is
    // passed. The 4 MiB are room for its other memory.
    EXPECT_LT(peak, kMetadataBudgetBytes + (4u << 20)) << "bytes held at once";

    // The counterpart: a file well within the budget is accepted, and none of its 100 comments is
    // lost.
    const ReadResult fits = ReadJpeg(WithComments(100), 8);
    ASSERT_EQ("", fits.error);
    const std::vector<JpegSegment>& kept = fits.header.metadata->jpegSegments;
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const JpegSegment& s) { return s.marker == kJpegComment; }),
              100);
}

// A file of comments just inside its budget, read, planned and written
// again as the host does: its segments are held by the reader, shared by
// the plan and the output header and written from there, not copied at
// each step (nor kept by the library, nor turned into texts no JPEG writer
// takes).
TEST(JpegReader, HoldsAcceptedSegmentsOnceFromReaderToWriter)
{
    // Close enough to the budget that a second copy of the segments would go far past the limit
    // checked below, yet still accepted.
    const uint64_t held = kMetadataBudgetBytes * 15 / 16;
    const Bytes comments = WithComments(static_cast<int>(held / kJpegSegmentMaxData));
    MemoryFile input(comments);
    std::FILE* output = std::tmpfile();
    ASSERT_TRUE(output);
    std::string error;
    uint64_t peak = 0;
    {
        HeapPeak heap;
        std::unique_ptr<ImageReader> reader = OpenImageReader(input.file, ReadOptions(), &error);
        ASSERT_TRUE(reader) << error;
        const ImageHeader page = reader->header();
        const OutputPlan plan = PlanOutput(page, ImageFileKind::Jpeg, OutputOptions());
        std::unique_ptr<ImageWriter> writer = OpenImageWriter(output, ImageFileKind::Jpeg, &error);
        ASSERT_TRUE(writer && writer->beginPage(plan.header, &error)) << error;
        Bytes rows(static_cast<size_t>(SampleRowBytes(page) * page.height));
        ASSERT_TRUE(reader->readRows(page.height, rows.data(), nullptr, &error)) << error;
        ASSERT_TRUE(writer->writeRows(page.height, rows.data(), nullptr, &error)) << error;
        ASSERT_TRUE(writer->finish(&error)) << error;
        // Taken while reader, plan and writer are all alive, so a copy held by any of them counts.
        peak = heap.bytes();
    }
    // Shows that the comments really were written: the low peak must not come from dropping them.
    EXPECT_GT(std::ftell(output), static_cast<long>(held));
    std::fclose(output);
    EXPECT_LT(peak, held + (4u << 20)) << "bytes held at once";
}

// A comment after the last scan comes to the library while the rows are
// read, when the page's metadata is already shared with the plan: it is
// read past, and what was planned stays as it was.
TEST(JpegReader, ReadsPastASegmentAfterTheScansLeavingTheHeaderAsPlanned)
{
    Bytes file = JpegFormBytes(kQ92Full);
    // A comment segment whose length of 6 counts its own two bytes and the four letters. It goes
    // in just before the two-byte end marker, hence end() - 2.
    const Bytes late = {0xFF, kJpegComment, 0x00, 0x06, 'l', 'a', 't', 'e'};
    file.insert(file.end() - 2, late.begin(), late.end());
    MemoryFile input(file);
    std::string error;
    std::unique_ptr<ImageReader> reader = OpenImageReader(input.file, ReadOptions(), &error);
    ASSERT_TRUE(reader) << error;
    const ImageHeader planned = reader->header();
    // The count is taken before any row is read, since the header's metadata may be shared with
    // the reader.
    const size_t segments = planned.metadata->jpegSegments.size();
    Bytes rows(static_cast<size_t>(SampleRowBytes(planned) * planned.height));
    ASSERT_TRUE(reader->readRows(planned.height, rows.data(), nullptr, &error)) << error;
    EXPECT_EQ(segments, planned.metadata->jpegSegments.size());
}

// Segments of no data, JFIF's and Adobe's markers among them, in a file of
// a few hundred kilobytes: took minutes when each kept segment was appended
// by a walk along all the earlier ones.
TEST(JpegReader, ReadsAFileOfManyEmptySegmentsInTimeLinearInThem)
{
    const Bytes plain = JpegFormBytes(kQ92Full);
    // Only the two-byte start marker; the rest of the plain file follows after the empty segments.
    Bytes file(plain.begin(), plain.begin() + 2);
    const int each = 50000;
    for (uint8_t marker : {uint8_t(0xE0), uint8_t(0xEE), uint8_t(0xE5), kJpegComment}) {
        // A length of 2 is the smallest there is and means no data. Four kinds of 50000 segments
        // at 4 bytes each make 800000 bytes. They take nothing from a budget of data bytes, so it
        // is their number that is put to the test.
        for (int i = 0; i < each; ++i)
            file.insert(file.end(), {0xFF, marker, 0x00, 0x02});
    }
    file.insert(file.end(), plain.begin() + 2, plain.end());
    const ReadResult read = ReadJpeg(file, 8);
    ASSERT_EQ("", read.error);
    // A lower bound: at least as many segments as three of the four kinds together must have been
    // kept, so the speed does not come from giving up early.
    EXPECT_GE(read.header.metadata->jpegSegments.size(), size_t(3 * each));
    // The file's own JFIF segment still gives its density.
    EXPECT_EQ(read.header.metadata->hasResolution, ReadJpeg(plain, 8).header.metadata->hasResolution);
}

// The stop function takes no arguments, so its count and limit live outside it. Both must be set
// before each read, as the test below does.
std::atomic<int> stopQuestions{0};
int stopAtQuestion = 0;
// Says no until the chosen question, then yes from there on: with 10, nine answers are false and
// the tenth is true.
bool StopAtTheChosenQuestion() { return ++stopQuestions >= stopAtQuestion; }

// Each walk asks at every step: the segment walk at each segment, and the
// walk that finds where the image ends, which reads all of its data before
// the library starts, at every buffer, so that a stop does not wait for a
// large file's scan to be read through (the header's few segments alone
// would not reach the twentieth question).
TEST(JpegReader, AStopEndsEachWalkAtItsNextStep)
{
    JpegOptions quality100;
    quality100.quality = 100;
    const Bytes large = JpegBytes(MakePicture(768, 768, 3, false, 5), quality100);
    // Twenty buffers of 16384 bytes are 327680. A smaller file could end before the twentieth
    // question and would not show that the walk asks while it is within the data.
    ASSERT_GT(large.size(), 20u * 16384) << "a scan of more buffers than the stop waits for";
    const struct {
        const char* walk;
        Bytes file;
        int question;
    } cases[] = {{"the segment walk, at a segment", WithComments(50), 10},
                 {"the walk to the image's end, within its data", large, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.walk);
        stopQuestions = 0;
        stopAtQuestion = c.question;
        MemoryFile memory(c.file);
        ReadOptions options;
        options.stop = StopAtTheChosenQuestion;
        std::string error;
        EXPECT_FALSE(OpenImageReader(memory.file, options, &error));
        EXPECT_EQ(error, kReadStopped);
        // Equality shows both that the walk got as far as the chosen question and that it did not
        // ask again after the answer was yes.
        EXPECT_EQ(stopQuestions, c.question);
    }
}

// ---- libjpeg-turbo's own test images, as its tools wrote them

TEST(JpegRealFiles, LibjpegTurbosTestImagesComeBackAsTheyWereOrAreRefusedWithAReason)
{
    const std::string folder = std::string(FX_CODEC_SOURCES) + "/libjpeg-turbo/testimages/";
    // The pictures are fetched separately, so a missing folder skips the test. Once the first one
    // is there, a missing other is a failure.
    if (FileContents(folder + "testorig.jpg").empty())
        GTEST_SKIP() << "no " << folder << ": cmake/setup.sh fetches it";
    for (const char* name : {"testorig.jpg", "testimgint.jpg", "testimgari.jpg"}) {
        const Bytes input = FileContents(folder + name);
        ASSERT_FALSE(input.empty()) << name;
        ReadResult read;
        const Bytes output = RoundTrip(input, &read);
        ASSERT_FALSE(output.empty()) << name;
        ExpectTheSameFile(DecodeJpegForm(input), DecodeJpegForm(output), name);
    }
    // The reader handles 8-bit samples only, and the message must say so instead of giving a
    // general decoding error.
    const ReadResult twelveBits = ReadJpeg(FileContents(folder + "testorig12.jpg"), 8);
    EXPECT_NE(std::string::npos, twelveBits.error.find("8-bit")) << twelveBits.error;
}

} // namespace
