// BMP files written band by band. The header fixes the file's size, so the
// headers, palette and profile are written first and each band goes to its
// rows' own offsets (bottom-up, as BMP files customarily are: a band of
// top rows lands at the end of the file). The stream must be seekable.
// Written: a palette at 1, 2, 4 or 8 bits (grey samples as an 8-bit ramp
// palette), 24-bit, and 32-bit with or without alpha.
//
// What a BMP output holds of a BMP input, the rule every header field
// answers to: its header version (40, 56, V4 or V5) with the V4 colour
// space, endpoints and gammas and the V5 intent as they were, its depth,
// resolution and ICC profile, and an alpha mask that every pixel left 0,
// declared and left 0 again. A header needs more room only for what the
// page holds: alpha (bit fields with an alpha mask, from 56 bytes) or an
// ICC profile (V5, the profile after the rows); the core and 52-byte
// headers become 40-byte ones, which the output plan names. Another
// format's input gets the 40-byte header, or V5 as its alpha and profile
// need.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "host/imageio/bmp_codec.h"
#include "host/imageio/bmp_records.h"
#include "host/imageio/bmp_rows.h"
#include "host/imageio/packed_levels.h"
#include "host/imageio/byte_buffer.h"
#include "host/imageio/format_openers.h"
#include "host/imageio/resolution.h"

namespace {

const uint64_t kMaxFileSize = 0xFFFFFFFFu;  // the file header's size field
const size_t kGreyRampEntries = 256;

bool Fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

bool IsIndexDepth(int bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

// Where everything of the file goes, from the page's header alone.
struct FilePlan {
    unsigned bits = 24;
    uint32_t infoSize = bmp::kInfoHeaderSize;
    uint32_t compression = bmp::kRgb;
    size_t paletteEntries = 0;
    // This and the other offsets count from the BMP's first byte, not from the start of the
    // stream; base_ is added when writing.
    uint64_t pixelOffset = 0;
    uint64_t stride = 0;
    uint64_t profileOffset = 0;
    uint64_t fileSize = 0;
};

// Why the page cannot be stored as its BMP form says, or empty.
std::string FormFault(const ImageHeader& header)
{
    // The order of the tests matters: a model without a byte count is turned away before the
    // palette's size is divided by it. The messages are worded for the user, and beginPage()
    // passes them on as they are.
    const int bits = header.form.bmp.bitsPerPixel;
    const bool indexed = !header.palette.empty();
    const int modelBytes = BytesPerPixel(header.colorModel);
    if (header.width < 1 || header.height < 1)
        return "a BMP page needs at least one pixel";
    if (header.form.bmp.runLength)
        return "run-length BMP rows are not written";
    if (header.colorModel == kModelCmyk)
        return "BMP holds no CMYK";
    if (modelBytes == 0)
        return std::string("BMP holds no ") + ColorModelName(header.colorModel);
    if (header.colorModel == kModelGrey && header.alpha)
        return "BMP holds no grey with alpha";
    // A palette alpha that is 255 throughout loses nothing when dropped, so it is accepted.
    for (uint8_t a : header.paletteAlpha) {
        if (a != 255)
            return "BMP palettes hold no transparency";
    }
    if (indexed) {
        const size_t entries = header.palette.size() / static_cast<size_t>(modelBytes);
        if (!IsIndexDepth(bits))
            return "a BMP palette needs 1, 2, 4 or 8 bits per pixel, not " + std::to_string(bits);
        // The palette must be whole entries and no more than the depth can name: 16 colours fit 4
        // bits, 17 do not. Fewer are fine, as the header states the count.
        if (header.palette.size() % static_cast<size_t>(modelBytes) != 0 || entries > (size_t{1} << bits))
            return "the palette does not fit " + std::to_string(bits) + "-bit BMP pixels";
        // The rules below are for pages whose samples are levels, not indices.
        return std::string();
    }
    if (header.colorModel == kModelGrey)
        return bits == 8 ? std::string() : "grey BMP samples are stored as 8-bit palette indices, not " + std::to_string(bits);
    if (bits == 24 && header.alpha)
        return "24-bit BMP pixels hold no alpha";
    if (bits != 24 && bits != 32)
        return "RGB BMP pixels are stored in 24 or 32 bits, not " + std::to_string(bits);
    return std::string();
}

bool HasAlphaMask(const ImageHeader& header)
{
    return header.alpha || (header.form.bmp.zeroAlpha && header.form.bmp.bitsPerPixel == 32);
}

// The input's header version where it holds the page, else the smallest
// one that does (see the rule above).
uint32_t InfoSizeFor(const ImageHeader& header)
{
    const uint32_t kept = header.form.bmp.infoSize;
    uint32_t size = kept == bmp::kV3HeaderSize || kept == bmp::kV4HeaderSize || kept == bmp::kV5HeaderSize
                        ? kept
                        : bmp::kInfoHeaderSize;
    if (HasAlphaMask(header) && size < bmp::kV3HeaderSize)
        size = bmp::kV5HeaderSize;
    if (!header.metadata->icc.empty())
        size = bmp::kV5HeaderSize;
    return size;
}

// The V4 fields: the input's colour space as it was, else sRGB, or the
// embedded profile's mark.
void PutColourSpace(const ImageHeader& header, uint8_t* info)
{
    const BmpForm& form = header.form.bmp;
    const bool embedded = !header.metadata->icc.empty();
    if (form.hasColourSpace && (form.colourSpace == bmp::kEmbeddedProfile) == embedded) {
        StoreLittle32(info + bmp::kColourSpaceType, form.colourSpace);
        std::copy(form.endpointsAndGammas, form.endpointsAndGammas + kBmpEndpointsAndGammas, info + bmp::kEndpoints);
    } else {
        StoreLittle32(info + bmp::kColourSpaceType, embedded ? bmp::kEmbeddedProfile : bmp::kSrgbSpace);
    }
}

FilePlan PlanFile(const ImageHeader& header)
{
    FilePlan plan;
    plan.bits = static_cast<unsigned>(header.form.bmp.bitsPerPixel);
    const int modelBytes = BytesPerPixel(header.colorModel);
    if (!header.palette.empty())
        plan.paletteEntries = header.palette.size() / static_cast<size_t>(modelBytes);
    else if (header.colorModel == kModelGrey)
        plan.paletteEntries = kGreyRampEntries;
    plan.infoSize = InfoSizeFor(header);
    plan.compression = HasAlphaMask(header) ? bmp::kBitFields : bmp::kRgb;
    plan.pixelOffset = bmp::kFileHeaderSize + plan.infoSize + plan.paletteEntries * bmp::kPaletteEntryBytes;
    plan.stride = bmp::RowStride(static_cast<uint64_t>(header.width), plan.bits);
    const uint64_t rowsBytes = plan.stride * static_cast<uint64_t>(header.height);
    plan.profileOffset = plan.pixelOffset + rowsBytes;
    plan.fileSize = plan.profileOffset + header.metadata->icc.size();
    return plan;
}

// Pixels per metre of a resolution in `unit`; 0, which says none, when it
// has no unit or lies beyond the header's signed field.
uint32_t PelsPerMetre(double resolution, ResolutionUnit unit)
{
    uint32_t perMetre = 0;
    if (unit == ResolutionUnit::None || !PixelsPerMetre(resolution, unit, &perMetre))
        return 0;
    return perMetre;
}

std::vector<uint8_t> Headers(const ImageHeader& header, const FilePlan& plan)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(plan.pixelOffset), 0);
    uint8_t* file = bytes.data();
    file[0] = 'B';
    file[1] = 'M';
    StoreLittle32(file + bmp::kFileSize, static_cast<uint32_t>(plan.fileSize));
    StoreLittle32(file + bmp::kFilePixelOffset, static_cast<uint32_t>(plan.pixelOffset));

    uint8_t* info = file + bmp::kFileHeaderSize;
    StoreLittle32(info + bmp::kInfoSize, plan.infoSize);
    StoreLittle32(info + bmp::kWidth, static_cast<uint32_t>(header.width));
    StoreLittle32(info + bmp::kHeight, static_cast<uint32_t>(header.height));  // positive: bottom-up
    StoreLittle16(info + bmp::kPlanes, 1);
    StoreLittle16(info + bmp::kBitCount, plan.bits);
    StoreLittle32(info + bmp::kCompression, plan.compression);
    StoreLittle32(info + bmp::kImageSize, static_cast<uint32_t>(plan.stride * static_cast<uint64_t>(header.height)));
    const ImageMetadata& m = *header.metadata;
    if (m.hasResolution) {
        StoreLittle32(info + bmp::kXPelsPerMeter, PelsPerMetre(m.xResolution, m.resolutionUnit));
        StoreLittle32(info + bmp::kYPelsPerMeter, PelsPerMetre(m.yResolution, m.resolutionUnit));
    }
    StoreLittle32(info + bmp::kColoursUsed, static_cast<uint32_t>(plan.paletteEntries));
    if (plan.infoSize >= bmp::kV3HeaderSize && HasAlphaMask(header)) {
        StoreLittle32(info + bmp::kRedMask, bmp::kRed888);
        StoreLittle32(info + bmp::kGreenMask, bmp::kGreen888);
        StoreLittle32(info + bmp::kBlueMask, bmp::kBlue888);
        StoreLittle32(info + bmp::kAlphaMask, bmp::kAlpha888);
    }
    if (plan.infoSize >= bmp::kV4HeaderSize)
        PutColourSpace(header, info);
    if (plan.infoSize == bmp::kV5HeaderSize) {
        const bool embedded = !m.icc.empty();
        StoreLittle32(info + bmp::kIntent, header.form.bmp.hasIntent ? header.form.bmp.intent : bmp::kIntentImages);
        if (embedded) {
            StoreLittle32(info + bmp::kProfileOffset, static_cast<uint32_t>(plan.profileOffset - bmp::kFileHeaderSize));
            StoreLittle32(info + bmp::kProfileSize, static_cast<uint32_t>(m.icc.size()));
        }
    }

    uint8_t* entry = info + plan.infoSize;
    const bool grey = header.colorModel == kModelGrey;
    for (size_t i = 0; i < plan.paletteEntries; ++i, entry += bmp::kPaletteEntryBytes) {
        if (header.palette.empty()) {
            entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
        } else if (grey) {
            entry[0] = entry[1] = entry[2] = header.palette[i];
        } else {
            entry[0] = header.palette[i * 3];
            entry[1] = header.palette[i * 3 + 1];
            entry[2] = header.palette[i * 3 + 2];
        }
    }
    return bytes;
}

// Writes one page: beginPage() once, then writeRows() from the top down until the height is
// reached, then finish(). The plan made at the start fixes the place of each row, so the bands
// need only nextRow_ to find theirs. The class does not close the stream.
class BmpWriter : public ImageWriter {
public:
    explicit BmpWriter(std::FILE* file) : file_(file) {}

    bool beginPage(const ImageHeader& header, std::string* error) override;
    bool writeRows(int rows, const uint8_t* samples, const uint8_t* alpha, std::string* error) override;
    bool finish(std::string* error) override;

private:
    void packRow(const uint8_t* samples, const uint8_t* alpha, uint8_t* row) const;

    std::FILE* file_;
    // Where the stream stood when the page began, so the BMP may follow other data in it.
    uint64_t base_ = 0;
    bool begun_ = false;
    ImageHeader header_;
    FilePlan plan_;
    int nextRow_ = 0;
    std::vector<uint8_t> band_;
};

bool BmpWriter::beginPage(const ImageHeader& header, std::string* error)
{
    if (begun_)
        return Fail(error, "a BMP file holds one page");
    if (header.form.kind != ImageFileKind::Bmp)
        return Fail(error, "the page's form is not a BMP form");
    const std::string fault = FormFault(header);
    if (!fault.empty())
        return Fail(error, fault);
    const FilePlan plan = PlanFile(header);
    if (plan.fileSize > kMaxFileSize)
        return Fail(error, "the page is too large for a BMP file (more than 4 GB)");
    if (!bmp::TellFile(file_, &base_))
        return Fail(error, "the output's position cannot be told");
    std::vector<uint8_t> headers;
    try {
        headers = Headers(header, plan);
    } catch (const std::bad_alloc&) {
        return Fail(error, "out of memory for the BMP headers");
    }
    if (!bmp::WriteAt(file_, base_, headers.data(), headers.size()))
        return Fail(error, "the BMP headers cannot be written");
    const std::vector<uint8_t>& icc = header.metadata->icc;
    if (!icc.empty() && !bmp::WriteAt(file_, base_ + plan.profileOffset, icc.data(), icc.size()))
        return Fail(error, "the BMP's ICC profile cannot be written");
    header_ = header;
    header_.metadata = SharedMetadata();  // written; only the layout is needed from here
    plan_ = plan;
    begun_ = true;
    return true;
}

void BmpWriter::packRow(const uint8_t* samples, const uint8_t* alpha, uint8_t* row) const
{
    const size_t width = static_cast<size_t>(header_.width);
    switch (plan_.bits) {
    case 24: std::copy(samples, samples + width * 3, row); break;
    // A plane passed for a page without alpha is ignored, and the fourth byte is 0.
    case 32: bmp::PackBgrx(samples, header_.alpha ? alpha : nullptr, width, row); break;
    // Samples here are one byte per pixel, indices or grey levels, packed to the page's depth.
    default: PackLevels(samples, 1, plan_.bits, width, row); break;
    }
    const size_t used = static_cast<size_t>(bmp::RowPixelBytes(width, plan_.bits));
    // band_ is reused, so the padding could otherwise carry bytes of an earlier band into the
    // file. Five 24-bit pixels use 15 bytes of a 16-byte stride, leaving one to clear.
    std::fill(row + used, row + plan_.stride, 0);
}

bool BmpWriter::writeRows(int rows, const uint8_t* samples, const uint8_t* alpha, std::string* error)
{
    if (!begun_)
        return Fail(error, "BMP rows written before the page began");
    // Compared with the rows left, because nextRow_ + rows could overflow for a huge count.
    if (rows < 0 || rows > header_.height - nextRow_)
        return Fail(error, "more BMP rows written than the page has");
    if (rows == 0)
        return true;
    if (header_.alpha && !alpha)
        return Fail(error, "no alpha plane given for a BMP page with alpha");
    const uint64_t bytes = static_cast<uint64_t>(rows) * plan_.stride;
    if (!ResizeBytes(&band_, bytes))
        return Fail(error, "out of memory for a band of BMP rows");
    // Bottom-up: the band's last row comes first in the file.
    const size_t rowBytes = static_cast<size_t>(SampleRowBytes(header_));
    const size_t width = static_cast<size_t>(header_.width);
    for (int r = 0; r < rows; ++r) {
        // In a band of 16 rows, the first goes to slot 15 and the last to slot 0.
        uint8_t* row = band_.data() + static_cast<size_t>(rows - 1 - r) * plan_.stride;
        packRow(samples + static_cast<size_t>(r) * rowBytes, alpha ? alpha + static_cast<size_t>(r) * width : nullptr,
                row);
    }
    // With height 100, a first band of 16 rows starts at file row 84, and a last band of 4, with
    // nextRow_ at 96, at file row 0.
    const uint64_t firstFileRow = static_cast<uint64_t>(header_.height - nextRow_ - rows);
    if (!bmp::WriteAt(file_, base_ + plan_.pixelOffset + firstFileRow * plan_.stride, band_.data(), band_.size()))
        return Fail(error, "the BMP's rows cannot be written");
    // Moves on only after a successful write, so nextRow_ counts rows handed to the stream.
    nextRow_ += rows;
    return true;
}

// A short page is an error, since the header already promises the full height. The flush matters:
// buffered bytes may meet a full disk only then, and a failure there has to be reported here.
bool BmpWriter::finish(std::string* error)
{
    if (!begun_)
        return Fail(error, "no BMP page was written");
    if (nextRow_ != header_.height)
        return Fail(error, "the BMP page ended after " + std::to_string(nextRow_) + " of its " +
                               std::to_string(header_.height) + " rows");
    // Leave the stream at the file's end, as a writer that never seeks would.
    if (!bmp::SeekFile(file_, base_ + plan_.fileSize) || std::fflush(file_) != 0 || std::ferror(file_))
        return Fail(error, "the BMP file cannot be written");
    return true;
}

} // namespace

// Only makes the writer; nothing reaches the stream before beginPage(). Returns null with a
// message when memory runs out.
std::unique_ptr<ImageWriter> OpenBmpWriter(std::FILE* file, std::string* error)
{
    std::unique_ptr<ImageWriter> writer(new (std::nothrow) BmpWriter(file));
    if (!writer)
        *error = "out of memory";
    return writer;
}
