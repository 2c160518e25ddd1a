#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/imageio/file_offset.h"
#include "host/imageio/format_openers.h"
#include "host/imageio/jpeg_encode.h"
#include "host/imageio/jpeg_ink.h"
#include "host/imageio/jpeg_metadata.h"
#include "host/imageio/jpeg_mpf.h"

namespace {

// What a JPEG output holds of its input, the rule every change below
// answers to: a JPEG input's segments all, in their order and byte for byte
// (its JFIF and Adobe segments too, so none is added or remade), its
// quantisation tables, coder, sampling, progression and restart interval,
// and the bytes after its image, with a multi-picture index mended to
// follow them; only --quality changes the tables. Another format's input
// gets the segments of its neutral metadata and the library's own JFIF or
// Adobe segment. What cannot be kept is refused here or named by the
// output plan, never left out silently.

const int kMostSampling = 4;  // the largest sampling factor a JPEG declares
// An APPn segment's marker and length before its payload.
const uint64_t kSegmentHead = 4;
const unsigned kMostRestartInterval = 65535;  // DRI holds it in 16 bits
const double kCentimetresPerInch = 2.54;
// Room for resolutions rounded by another unit: 11811 pixels per metre is 118.11 per centimetre,
// and times 2.54 that is 299.9994, which must still count as 300.
const double kWholeEnough = 0.01;

const uint8_t kJfifAspectOnly = 0;
const uint8_t kJfifPerInch = 1;
const uint8_t kJfifPerCentimetre = 2;
const uint16_t kJfifLargestDensity = 65535;

bool IsWhole(double value)
{
    return std::fabs(value - std::floor(value + 0.5)) < kWholeEnough;
}

// Rounds to the nearest whole density and clamps to 1..65535 before the cast, since converting a
// double outside the range of uint16_t is undefined. The negated test also sends NaN to 1.
uint16_t Density(double value)
{
    const double rounded = std::floor(value + 0.5);
    if (!(rounded >= 1))
        return 1;
    return rounded > kJfifLargestDensity ? kJfifLargestDensity : static_cast<uint16_t>(rounded);
}

// JFIF holds whole densities: a resolution per centimetre that is a whole
// number only per inch (300 dpi from a PNG's pixels per metre) goes per inch.
void SetDensity(const ImageMetadata& metadata, JpegEncodeSettings* settings)
{
    // A plain 1:1 pixel aspect, which stands when there is no resolution or either axis is zero,
    // negative or NaN.
    settings->densityUnit = kJfifAspectOnly;
    settings->xDensity = 1;
    settings->yDensity = 1;
    if (!metadata.hasResolution || !(metadata.xResolution > 0) || !(metadata.yResolution > 0))
        return;
    double x = metadata.xResolution;
    double y = metadata.yResolution;
    switch (metadata.resolutionUnit) {
    case ResolutionUnit::Inch: settings->densityUnit = kJfifPerInch; break;
    case ResolutionUnit::Centimetre:
        settings->densityUnit = kJfifPerCentimetre;
        // One unit serves both axes, so both must be whole per inch before it changes. 118.11 per
        // centimetre becomes 299.9994 and is stored as 300 per inch; left per centimetre it would
        // round to 118.
        if (!(IsWhole(x) && IsWhole(y)) && IsWhole(x * kCentimetresPerInch) && IsWhole(y * kCentimetresPerInch)) {
            settings->densityUnit = kJfifPerInch;
            x *= kCentimetresPerInch;
            y *= kCentimetresPerInch;
        }
        break;
    // Without a unit the two numbers still go in, and only their ratio has meaning.
    case ResolutionUnit::None: break;
    }
    settings->xDensity = Density(x);
    settings->yDensity = Density(y);
}

// Doubles as the test for a model JPEG can take: on false, `space` is left unset, so a caller must
// not read it. RGB samples are handed over in blue, green, red order.
bool InputSpace(uint32_t model, J_COLOR_SPACE* space)
{
    switch (model) {
    case kModelGrey: *space = JCS_GRAYSCALE; return true;
    case kModelRgb: *space = JCS_EXT_BGR; return true;
    case kModelCmyk: *space = JCS_CMYK; return true;
    default: return false;
    }
}

// What a JPEG file cannot hold, in words; empty when it holds the header.
std::string Unwritable(const ImageHeader& header)
{
    const JpegForm& form = header.form.jpeg;
    J_COLOR_SPACE space;
    if (header.alpha)
        return "JPEG holds no alpha channel";
    if (!header.palette.empty())
        return "JPEG holds no palette";
    if (!InputSpace(header.colorModel, &space))
        return std::string("JPEG holds no ") + ColorModelName(header.colorModel) + " samples";
    if (header.width < 1 || header.height < 1 || header.width > JPEG_MAX_DIMENSION ||
        header.height > JPEG_MAX_DIMENSION)
        return "JPEG holds images of 1 to " + std::to_string(JPEG_MAX_DIMENSION) + " pixels a side";
    if (form.quality < 1 || form.quality > 100)
        return "a JPEG quality is 1 to 100";
    if (form.lumaHorizontal < 1 || form.lumaHorizontal > kMostSampling || form.lumaVertical < 1 ||
        form.lumaVertical > kMostSampling)
        return "JPEG sampling factors are 1 to 4";
    if (form.restartInterval > kMostRestartInterval)
        return "a JPEG restart interval is at most " + std::to_string(kMostRestartInterval) + " MCUs";
    return std::string();
}

JpegEncodeSettings SettingsOf(const ImageHeader& header)
{
    const JpegForm& form = header.form.jpeg;
    JpegEncodeSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.width = static_cast<unsigned>(header.width);
    settings.height = static_cast<unsigned>(header.height);
    InputSpace(header.colorModel, &settings.input);
    settings.ycck = header.colorModel == kModelCmyk && form.cmykAsYcck;
    settings.rgb = header.colorModel == kModelRgb && form.storedAsRgb;
    settings.quality = form.quality;
    settings.lumaHorizontal = form.lumaHorizontal;
    settings.lumaVertical = form.lumaVertical;
    settings.progressive = form.progressive;
    settings.restartInterval = form.restartInterval;
    settings.adobeMarker = form.adobeInverted;
    settings.inputMarkers = header.metadata->from == ImageFileKind::Jpeg;
    settings.arithmetic = form.arithmetic;
    int components = 0;
    switch (header.colorModel) {
    case kModelGrey: components = 1; break;
    case kModelRgb: components = 3; break;
    default: components = kJpegMostComponents; break;
    }
    if (form.ownTables && form.tableComponents == components) {
        settings.tables = form.tables;
        settings.tableSlot = form.tableSlot;
    }
    SetDensity(*header.metadata, &settings);
    return settings;
}

// A JPEG input's own segments as they were (written from the input's
// block, not copied), else the neutral metadata's, made in `made`; null
// when they cannot be written.
const std::vector<JpegSegment>* SegmentsToWrite(const ImageMetadata& metadata, std::vector<JpegSegment>* made,
                                                std::string* error)
{
    if (metadata.from != ImageFileKind::Jpeg)
        return MakeNeutralSegments(metadata, made, error) ? made : nullptr;
    for (const JpegSegment& segment : metadata.jpegSegments) {
        const bool app = segment.marker >= kJpegApp0 && segment.marker <= kJpegApp15;
        if (!app && segment.marker != kJpegComment) {
            *error = "a JPEG segment to keep is neither APPn nor COM";
            return nullptr;
        }
        if (segment.data.size() > kJpegSegmentMaxData) {
            *error = "a JPEG segment to keep is longer than a segment holds";
            return nullptr;
        }
    }
    return &metadata.jpegSegments;
}

class JpegWriter : public ImageWriter {
public:
    // The destructor closes the encoder even when beginPage never opened it, so the struct must be
    // zeroed from the start. The file itself is not closed here.
    explicit JpegWriter(std::FILE* file) : file_(file) { std::memset(&encoder_, 0, sizeof encoder_); }
    ~JpegWriter() override { JpegEncoderClose(&encoder_); }

    bool beginPage(const ImageHeader& header, std::string* error) override;
    bool writeRows(int rows, const uint8_t* samples, const uint8_t* alpha, std::string* error) override;
    bool finish(std::string* error) override;

private:
    bool fail(std::string* error);
    bool writeInkRows(int rows, const uint8_t* samples);
    bool writeTrailer(std::string* error);

    std::FILE* file_;
    int64_t start_ = 0;             // the SOI's offset in the stream
    // A JPEG input's trailer, and its multi-picture index to mend (when
    // mpfAt_ is not 0: the index segment's offset from the SOI).
    SharedMetadata input_;          // a JPEG input's metadata, whose trailer follows the image
    uint64_t mpfToTrailer_ = 0;
    JpegSegment mpf_;
    uint64_t mpfAt_ = 0;
    JpegEncoder encoder_;
    // Set once the header and segments have been accepted, so a page refused before that leaves
    // the writer ready for another beginPage.
    bool began_ = false;
    // Set by fail() and never cleared: after an encoder error, writeRows and finish both refuse.
    bool failed_ = false;
    bool inverted_ = false;         // CMYK goes into the file as 255 - ink
    size_t rowBytes_ = 0;
    std::vector<uint8_t> inkRow_;   // one inverted row
};

// For encoder errors only: it takes the message from the encoder's trap, and returns false so that
// callers can return its result directly.
bool JpegWriter::fail(std::string* error)
{
    char text[kJpegErrorTextBytes];
    JpegErrorDescribe(&encoder_.trap, text);
    *error = text;
    failed_ = true;
    return false;
}

bool JpegWriter::beginPage(const ImageHeader& header, std::string* error)
{
    if (began_) {
        *error = "a JPEG file holds one page";
        return false;
    }
    *error = Unwritable(header);
    if (!error->empty())
        return false;
    std::vector<JpegSegment> made;
    const std::vector<JpegSegment>* segments = SegmentsToWrite(*header.metadata, &made, error);
    if (!segments)
        return false;
    began_ = true;
    const JpegEncodeSettings settings = SettingsOf(header);
    inverted_ = settings.input == JCS_CMYK && settings.adobeMarker;
    rowBytes_ = static_cast<size_t>(SampleRowBytes(header));
    if (inverted_)
        inkRow_.resize(rowBytes_);
    start_ = FileTell64(file_);
    if (start_ < 0) {
        *error = "the output file's position cannot be told";
        return false;
    }
    if (header.metadata->from == ImageFileKind::Jpeg) {
        input_ = header.metadata;
        mpfToTrailer_ = header.metadata->jpegMpfToTrailer;
    }
    if (!JpegEncoderOpen(&encoder_, file_) || !JpegEncoderStart(&encoder_, &settings))
        return fail(error);
    for (const JpegSegment& segment : *segments) {
        if (mpfToTrailer_ != 0 && !input_->jpegTrailer.empty() && mpfAt_ == 0 && IsMpfSegment(segment)) {
            mpfAt_ = JpegEncoderBytesWritten(&encoder_);
            mpf_ = segment;
        }
        if (!JpegEncoderWriteSegment(&encoder_, segment.marker, segment.data.data(), segment.data.size()))
            return fail(error);
    }
    return true;
}

// After the image: its multi-picture index rewritten in its place, now that
// the image's length is known, then the input's trailer as it was.
bool JpegWriter::writeTrailer(std::string* error)
{
    if (input_->jpegTrailer.empty())
        return true;
    const uint64_t imageBytes = JpegEncoderBytesWritten(&encoder_);
    if (mpfAt_ != 0) {
        const uint64_t index = mpfAt_ + kSegmentHead + kMpfIdBytes;
        if (!MendMpfIndex(&mpf_, imageBytes, mpfToTrailer_, imageBytes - index, input_->jpegTrailer.size())) {
            *error = "the multi-picture index cannot name where the further images now are";
            return false;
        }
        if (!FileSeek64(file_, start_ + static_cast<int64_t>(mpfAt_ + kSegmentHead), SEEK_SET) ||
            std::fwrite(mpf_.data.data(), 1, mpf_.data.size(), file_) != mpf_.data.size() ||
            !FileSeek64(file_, start_ + static_cast<int64_t>(imageBytes), SEEK_SET)) {
            *error = "the output file cannot be written (disk full?)";
            return false;
        }
    }
    if (std::fwrite(input_->jpegTrailer.data(), 1, input_->jpegTrailer.size(), file_) != input_->jpegTrailer.size()) {
        *error = "the output file cannot be written (disk full?)";
        return false;
    }
    return true;
}

// The caller's samples are const, so each row is inverted into inkRow_ and encoded before the next
// one overwrites it. Ink 0 is stored as 255, and ink 255 as 0.
bool JpegWriter::writeInkRows(int rows, const uint8_t* samples)
{
    for (int y = 0; y < rows; ++y) {
        InvertInk(samples + static_cast<size_t>(y) * rowBytes_, inkRow_.data(), rowBytes_);
        if (!JpegEncoderWriteRows(&encoder_, inkRow_.data(), rowBytes_, 1))
            return false;
    }
    return true;
}

// The alpha argument goes unused because Unwritable refuses a header with an alpha plane.
bool JpegWriter::writeRows(int rows, const uint8_t* samples, const uint8_t*, std::string* error)
{
    if (!began_ || failed_) {
        *error = failed_ ? "the JPEG writer failed before" : "rows given before the page's header";
        return false;
    }
    const bool written = inverted_ ? writeInkRows(rows, samples)
                                   : JpegEncoderWriteRows(&encoder_, samples, rowBytes_, rows);
    return written || fail(error);
}

bool JpegWriter::finish(std::string* error)
{
    if (!began_ || failed_) {
        *error = failed_ ? "the JPEG writer failed before" : "no page was written";
        return false;
    }
    if (!JpegEncoderFinish(&encoder_))
        return fail(error);
    if (!writeTrailer(error)) {
        failed_ = true;
        return false;
    }
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
        *error = "the output file cannot be written (disk full?)";
        return false;
    }
    return true;
}

} // namespace

// Nothing is written or checked yet: the encoder is opened in beginPage, which is where errors
// first appear.
std::unique_ptr<ImageWriter> OpenJpegWriter(std::FILE* file, std::string* error)
{
    error->clear();
    return std::unique_ptr<ImageWriter>(new JpegWriter(file));
}
