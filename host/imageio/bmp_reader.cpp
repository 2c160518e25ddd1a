// BMP files read band by band: uncompressed rows have fixed offsets, so a
// band of a bottom-up file is one read of its rows in reverse; run-length
// rows are decoded from a resumption point near the band (bmp_rle.h). A
// palette of greys gives grey samples when it is the ramp 0..255 (the index
// is the level), else an indexed grey page, so its entries are corrected
// with the grey level and the file's depth is kept. 32-bit pixels have alpha when a
// header declares an alpha mask and some pixel's alpha is not 0: files that
// declare the mask and leave it zero are opaque images, not invisible ones.
#include <algorithm>
#include <vector>

#include "host/imageio/bmp_codec.h"
#include "host/imageio/bmp_header.h"
#include "host/imageio/bmp_records.h"
#include "host/imageio/bmp_rle.h"
#include "host/imageio/metadata_budget.h"
#include "host/imageio/bmp_rows.h"
#include "host/imageio/packed_levels.h"
#include "host/imageio/byte_buffer.h"
#include "host/imageio/format_openers.h"
#include "host/imageio/resolution.h"

namespace {

// Rows scanned at a time when looking for a non-zero alpha.
const uint64_t kScanBytes = 1u << 20;

bool Fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

bool Resize(std::vector<uint8_t>* block, size_t size, std::string* error)
{
    return ResizeBytes(block, size) || Fail(error, "out of memory for " + std::to_string(size) + " bytes of BMP rows");
}

bool IsGreyRamp(const std::vector<uint8_t>& greys)
{
    if (greys.size() != 256)
        return false;
    for (size_t i = 0; i < greys.size(); ++i) {
        if (greys[i] != i)
            return false;
    }
    return true;
}

class BmpReader : public ImageReader {
public:
    BmpReader(std::FILE* file, uint64_t base) : file_(file), base_(base) {}

    bool open(std::string* error);
    bool readRows(int rows, uint8_t* samples, uint8_t* alpha, std::string* error) override;

private:
    bool readLayout(std::string* error);
    bool readPalette(std::string* error);
    bool findAlpha(bool* found, std::string* error);
    bool readProfile(std::string* error);
    void describeMetadata();
    void keepHeaderVersion();
    bool openRunLength(std::string* error);
    bool readFileRows(uint64_t firstFileRow, uint64_t rows, std::string* error);
    bool readRunLengthRows(int rows, uint8_t* samples, std::string* error);
    bool unpackRow(const uint8_t* row, uint8_t* samples, uint8_t* alpha, std::string* error) const;
    bool checkIndices(const uint8_t* indices, std::string* error) const;

    std::FILE* file_;
    uint64_t base_;
    uint64_t length_ = 0;
    bmp::Layout layout_;
    size_t entries_ = 0;       // palette entries an index may name
    int nextRow_ = 0;
    std::vector<uint8_t> band_;  // stored rows of the band being read
    std::unique_ptr<bmp::RleDecoder> rle_;
};

bool BmpReader::open(std::string* error)
{
    if (!readLayout(error) || !readPalette(error))
        return false;
    header_.width = static_cast<int>(layout_.width);
    header_.height = static_cast<int>(layout_.height);
    header_.form.kind = ImageFileKind::Bmp;
    header_.form.bmp.bitsPerPixel = static_cast<int>(layout_.bitsPerPixel);
    header_.form.bmp.runLength = layout_.runLength;
    if (layout_.runLength && !openRunLength(error))
        return false;
    if (layout_.bitsPerPixel >= 16) {
        header_.colorModel = kModelRgb;
        bool found = false;
        if (layout_.bitsPerPixel != 24 && layout_.channels.alpha.mask != 0 && !findAlpha(&found, error))
            return false;
        header_.alpha = found;
        header_.form.bmp.zeroAlpha = layout_.bitsPerPixel == 32 && layout_.channels.alpha.mask != 0 && !found;
    }
    keepHeaderVersion();
    describeMetadata();
    return readProfile(error);
}

bool BmpReader::readLayout(std::string* error)
{
    if (!bmp::LengthFrom(file_, base_, &length_))
        return Fail(error, "the file's length cannot be told");
    uint8_t head[bmp::kMaxHeadBytes] = {};
    const size_t size = static_cast<size_t>(length_ < sizeof head ? length_ : sizeof head);
    if (!bmp::ReadAt(file_, base_, head, size))
        return Fail(error, "the BMP header cannot be read");
    return bmp::ParseLayout(head, size, length_, &layout_, error);
}

// The palette in the host's layout: greys (one byte each) when every entry
// is grey, else blue, green, red.
bool BmpReader::readPalette(std::string* error)
{
    if (layout_.bitsPerPixel > 8)
        return true;
    const size_t entryBytes = layout_.paletteEntryBytes;
    std::vector<uint8_t> stored;
    if (!Resize(&stored, layout_.paletteEntries * entryBytes, error))
        return false;
    if (!bmp::ReadAt(file_, base_ + layout_.paletteOffset, stored.data(), stored.size()))
        return Fail(error, "the BMP palette cannot be read");
    bool allGrey = true;
    for (size_t i = 0; i < stored.size(); i += entryBytes)
        allGrey = allGrey && stored[i] == stored[i + 1] && stored[i] == stored[i + 2];
    entries_ = layout_.paletteEntries;
    const size_t modelBytes = allGrey ? 1 : 3;
    std::vector<uint8_t> palette;
    if (!Resize(&palette, entries_ * modelBytes, error))
        return false;
    for (size_t i = 0; i < entries_; ++i)
        std::copy(stored.begin() + static_cast<std::ptrdiff_t>(i * entryBytes),
                  stored.begin() + static_cast<std::ptrdiff_t>(i * entryBytes + modelBytes),
                  palette.begin() + static_cast<std::ptrdiff_t>(i * modelBytes));
    header_.colorModel = allGrey ? kModelGrey : kModelRgb;
    // The ramp's indices are its grey levels: plain grey samples.
    if (!(allGrey && layout_.bitsPerPixel == 8 && IsGreyRamp(palette)))
        header_.palette.swap(palette);
    return true;
}

bool BmpReader::findAlpha(bool* found, std::string* error)
{
    const uint64_t rowsAtOnce = kScanBytes / layout_.stride > 0 ? kScanBytes / layout_.stride : 1;
    const unsigned bytesPerPixel = layout_.bitsPerPixel / 8;
    *found = false;
    for (uint64_t y = 0; y < layout_.height && !*found; y += rowsAtOnce) {
        const uint64_t rows = layout_.height - y < rowsAtOnce ? layout_.height - y : rowsAtOnce;
        if (!readFileRows(y, rows, error))
            return false;
        for (uint64_t r = 0; r < rows && !*found; ++r)
            *found = bmp::RowHasAlpha(band_.data() + r * layout_.stride, layout_.width, bytesPerPixel,
                                      layout_.channels.alpha);
    }
    return true;
}

// Pixels per metre become pixels per centimetre, which every other format
// holds exactly (PNG in metres again).
void BmpReader::keepHeaderVersion()
{
    BmpForm& form = header_.form.bmp;
    form.infoSize = layout_.infoSize;
    form.hasColourSpace = layout_.infoSize >= bmp::kV4HeaderSize && layout_.colourSpace != bmp::kLinkedProfile;
    if (layout_.infoSize >= bmp::kV4HeaderSize && layout_.colourSpace == bmp::kLinkedProfile)
        header_.metadata.edit().notKept = "the linked colour profile (a file's name; read as sRGB)";
    form.colourSpace = layout_.colourSpace;
    std::copy(layout_.endpointsAndGammas, layout_.endpointsAndGammas + sizeof layout_.endpointsAndGammas,
              form.endpointsAndGammas);
    form.hasIntent = layout_.infoSize >= bmp::kV5HeaderSize;
    form.intent = layout_.intent;
}

void BmpReader::describeMetadata()
{
    ImageMetadata& m = header_.metadata.edit();
    m.from = ImageFileKind::Bmp;
    if (layout_.xPelsPerMeter > 0 && layout_.yPelsPerMeter > 0) {
        m.hasResolution = true;
        m.resolutionUnit = ResolutionUnit::Centimetre;
        m.xResolution = layout_.xPelsPerMeter / kCentimetresPerMetre;
        m.yResolution = layout_.yPelsPerMeter / kCentimetresPerMetre;
    }
}

bool BmpReader::readProfile(std::string* error)
{
    if (layout_.profileSize == 0)
        return true;
    std::vector<uint8_t>& icc = header_.metadata.edit().icc;
    if (layout_.profileSize > kMetadataBudgetBytes) {
        *error = MetadataBudgetText(kMetadataBudgetBytes);
        return false;
    }
    if (!Resize(&icc, layout_.profileSize, error))
        return false;
    if (!bmp::ReadAt(file_, base_ + layout_.profileOffset, icc.data(), icc.size()))
        return Fail(error, "the BMP's ICC profile cannot be read");
    return true;
}

// The whole stream is checked before the first band, so a damaged file
// fails before any output is written.
bool BmpReader::openRunLength(std::string* error)
{
    bmp::RleImage image;
    image.file = file_;
    image.start = base_ + layout_.pixelOffset;
    image.length = layout_.streamLength;
    image.width = layout_.width;
    image.height = layout_.height;
    image.bits = layout_.bitsPerPixel;
    image.entries = entries_;
    rle_.reset(new (std::nothrow) bmp::RleDecoder(image));
    if (!rle_)
        return Fail(error, "out of memory");
    return rle_->check(error);
}

// A band of run-length rows: stored bottom-up, so flipped into place.
bool BmpReader::readRunLengthRows(int rows, uint8_t* samples, std::string* error)
{
    const uint64_t width = layout_.width;
    const uint64_t count = static_cast<uint64_t>(rows);
    if (count * width > SIZE_MAX || !Resize(&band_, static_cast<size_t>(count * width), error))
        return Fail(error, "out of memory for a band of BMP rows");
    const uint64_t first = layout_.height - static_cast<uint64_t>(nextRow_) - count;
    if (!rle_->decodeRows(first, count, band_.data(), error))
        return false;
    for (uint64_t r = 0; r < count; ++r) {
        const uint8_t* stored = band_.data() + (count - 1 - r) * width;
        std::copy(stored, stored + width, samples + r * width);
    }
    nextRow_ += rows;
    return true;
}

// `rows` rows in the file's own order from its `firstFileRow`-th into
// band_, `stride` bytes apart; the last row of the file may lack its padding.
bool BmpReader::readFileRows(uint64_t firstFileRow, uint64_t rows, std::string* error)
{
    const uint64_t bytes = rows * layout_.stride;
    if (bytes > SIZE_MAX || !Resize(&band_, static_cast<size_t>(bytes), error))
        return Fail(error, "out of memory for a band of BMP rows");
    const uint64_t start = layout_.pixelOffset + firstFileRow * layout_.stride;
    const uint64_t inFile = length_ - start < bytes ? length_ - start : bytes;
    if (!bmp::ReadAt(file_, base_ + start, band_.data(), static_cast<size_t>(inFile)))
        return Fail(error, "the BMP's rows cannot be read: the file is truncated or unreadable");
    std::fill(band_.begin() + static_cast<std::ptrdiff_t>(inFile), band_.end(), 0);
    return true;
}

bool BmpReader::checkIndices(const uint8_t* indices, std::string* error) const
{
    for (uint32_t x = 0; x < layout_.width; ++x) {
        if (indices[x] >= entries_)
            return Fail(error, "a BMP pixel names colour " + std::to_string(indices[x]) + " of a palette of " +
                                   std::to_string(entries_));
    }
    return true;
}

bool BmpReader::unpackRow(const uint8_t* row, uint8_t* samples, uint8_t* alpha, std::string* error) const
{
    const size_t width = layout_.width;
    switch (layout_.bitsPerPixel) {
    case 24:
        std::copy(row, row + width * 3, samples);
        return true;
    case 16:
    case 32:
        bmp::UnpackChannels(row, width, layout_.bitsPerPixel / 8, layout_.channels, samples,
                            header_.alpha ? alpha : nullptr);
        return true;
    default:
        UnpackLevels(row, layout_.bitsPerPixel, width, samples, 1);
        return checkIndices(samples, error);
    }
}

bool BmpReader::readRows(int rows, uint8_t* samples, uint8_t* alpha, std::string* error)
{
    if (rows < 0 || rows > header_.height - nextRow_)
        return Fail(error, "more BMP rows asked for than the page has");
    if (rows == 0)
        return true;
    if (header_.alpha && !alpha)
        return Fail(error, "no alpha plane given for a BMP page with alpha");
    if (rle_)
        return readRunLengthRows(rows, samples, error);
    // The band's rows are consecutive in the file, in reverse when bottom-up.
    const uint64_t top = static_cast<uint64_t>(nextRow_);
    const uint64_t first = layout_.topDown ? top : layout_.height - top - static_cast<uint64_t>(rows);
    if (!readFileRows(first, static_cast<uint64_t>(rows), error))
        return false;
    const size_t rowBytes = static_cast<size_t>(SampleRowBytes(header_));
    for (int r = 0; r < rows; ++r) {
        const size_t fileRow = layout_.topDown ? static_cast<size_t>(r) : static_cast<size_t>(rows - 1 - r);
        uint8_t* rowAlpha = alpha ? alpha + static_cast<size_t>(r) * layout_.width : nullptr;
        if (!unpackRow(band_.data() + fileRow * layout_.stride, samples + static_cast<size_t>(r) * rowBytes, rowAlpha,
                       error))
            return false;
    }
    nextRow_ += rows;
    return true;
}

} // namespace

std::unique_ptr<ImageReader> OpenBmpReader(std::FILE* file, const ReadOptions&, std::string* error)
{
    uint64_t base = 0;
    if (!bmp::TellFile(file, &base)) {
        *error = "the file's position cannot be told";
        return nullptr;
    }
    std::unique_ptr<BmpReader> reader(new (std::nothrow) BmpReader(file, base));
    if (!reader) {
        *error = "out of memory";
        return nullptr;
    }
    if (!reader->open(error))
        return nullptr;
    return reader;
}
