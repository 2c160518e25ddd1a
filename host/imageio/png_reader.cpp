// The PNG reader: the header and metadata at open, then rows band by band
// through the C-style layer in png_decode. An interlaced image is read whole
// on the first band (libpng needs every pass), and says so in its header.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/imageio/format_openers.h"
#include "host/imageio/metadata_budget.h"
#include "host/imageio/packed_levels.h"
#include "host/imageio/png_chunk_walk.h"
#include "host/imageio/png_decode.h"
#include "host/imageio/png_metadata_read.h"

namespace {

// Deflate inflates one byte into at most this many (a 258-byte match in two
// bits), so image data of N bytes holds at most N times this of rows.
const uint64_t kMaxInflateRatio = 1032;

// The stored bits of one pixel.
int StoredBitsPerPixel(const PngDecodeHeader& h)
{
    switch (h.colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: return h.bitDepth;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2 * h.bitDepth;
    case PNG_COLOR_TYPE_RGB: return 3 * h.bitDepth;
    default: return 4 * h.bitDepth;  // RGBA
    }
}

// Whether image data of `imageDataBytes` can hold the rows the header
// declares (a lower bound on them: every stored bit of every pixel).
bool ImageDataCanHold(const PngDecodeHeader& h, uint64_t imageDataBytes)
{
    const uint64_t bits = uint64_t{h.width} * h.height * static_cast<uint64_t>(StoredBitsPerPixel(h));
    return (bits / 8) / kMaxInflateRatio <= imageDataBytes;
}

// A grey or RGB colour of tRNS or bKGD in the form's stored levels: grey in
// [0], or red, green, blue; 16-bit levels as the rows are reduced.
void TakeStoredColour(const png_color_16& colour, const PngDecodeHeader& h, uint16_t levels[3])
{
    if (h.colorType & PNG_COLOR_MASK_COLOR) {
        levels[0] = colour.red;
        levels[1] = colour.green;
        levels[2] = colour.blue;
    } else {
        levels[0] = colour.gray;
    }
    if (h.bitDepth == 16) {
        for (int c = 0; c < 3; ++c)
            levels[c] = ScaledTo8Bits(levels[c]);
    }
}

class PngReader : public ImageReader {
public:
    ~PngReader() override
    {
        PngDecodeClose(&decode_);
    }

    bool open(std::FILE* file, const ReadOptions& options, std::string* error);
    bool readRows(int rows, uint8_t* samples, uint8_t* alpha, std::string* error) override;

private:
    bool describe(const PngDecodeHeader& h, const ReadOptions& options, std::string* error);
    void takePalette();
    void takeTransparency(const PngDecodeHeader& h);
    void takeBackground(const PngDecodeHeader& h);
    void noteWarnings();
    void notePassedOver(const std::vector<std::string>& types, size_t unnamed);
    bool readWholeImage(std::string* error);
    bool nextRow(uint8_t* scratch, const uint8_t** row, std::string* error);
    bool checkIndices(const uint8_t* indices, std::string* error);
    void splitRow(const uint8_t* row, uint8_t* samples, uint8_t* alpha) const;
    bool fail(const char* what, std::string* error);

    PngDecode decode_{};
    MetadataBudget budget_;
    size_t rowBytes_ = 0;         // one decoded row: samples and alpha interleaved
    int channels_ = 1;            // of a decoded row
    int rowsRead_ = 0;
    bool failed_ = false;
    std::vector<uint8_t> row_;    // a decoded row with alpha, before it is split
    std::unique_ptr<uint8_t[]> image_;  // an interlaced image, whole
};

bool PngReader::fail(const char* what, std::string* error)
{
    failed_ = true;
    const char* said = decode_.messages.error;
    *error = std::strcmp(said, kReadStopped) == 0 ? std::string(said) : std::string(what) + ": " + said;
    return false;
}

bool PngReader::open(std::FILE* file, const ReadOptions& options, std::string* error)
{
    PngFileMap map;
    if (!WalkPngChunks(file, options.stop, &budget_, &map, error))
        return false;
    PngDecodeHeader h{};
    if (!PngDecodeOpen(&decode_, file, options.stop, &h))
        return fail("damaged PNG header", error);
    if (!ImageDataCanHold(h, map.imageDataBytes)) {
        *error = "its image data (" + std::to_string(map.imageDataBytes) + " bytes) cannot hold the " +
                 std::to_string(h.width) + " x " + std::to_string(h.height) + " image its header declares";
        return false;
    }
    if (!describe(h, options, error))
        return false;
    if (!PngDecodeStart(&decode_, options.reduceTo8Bits, header_.form.png.transparentColourAsAlpha, &rowBytes_))
        return fail("damaged PNG file", error);
    if (rowBytes_ != static_cast<size_t>(h.width) * channels_) {
        *error = "libpng decodes rows of an unexpected size";
        return false;
    }
    if (!ReadPngMetadata(map, &budget_, &header_.metadata.edit(), error))
        return false;
    noteWarnings();
    notePassedOver(map.passedOver, map.passedOverUnnamed);
    return true;
}

// A chunk the host has no use for is named, so that the user knows it is
// gone: the PNG rules let an editor of the pixels copy none of the
// standard ones (bKGD, sBIT, hIST, sPLT), and the host copies no other.
void PngReader::notePassedOver(const std::vector<std::string>& types, size_t unnamed)
{
    if (types.empty())
        return;
    std::string names;
    for (size_t i = 0; i < types.size(); ++i)
        names += (i == 0 ? "" : i + 1 == types.size() && unnamed == 0 ? " and " : ", ") + types[i];
    std::string& notKept = header_.metadata.edit().notKept;
    notKept += (notKept.empty() ? "its " : "; its ") + names + (types.size() == 1 ? " chunk" : " chunks");
    if (unnamed > 0)
        notKept += " and chunks of " + std::to_string(unnamed) + " other kinds";
}

// What libpng discarded while reading the header (a tRNS longer than the
// palette, say) joins what the metadata read could not keep.
void PngReader::noteWarnings()
{
    const PngMessages& m = decode_.messages;
    if (m.warnings == 0)
        return;
    std::string& notKept = header_.metadata.edit().notKept;
    notKept += (notKept.empty() ? "" : "; ") + std::string(m.warning);
    if (m.warnings > 1)
        notKept += " (and " + std::to_string(m.warnings - 1) + " more)";
}

bool PngReader::describe(const PngDecodeHeader& h, const ReadOptions& options, std::string* error)
{
    if (h.bitDepth == 16 && !options.reduceTo8Bits) {
        *error = "16 bits per sample, and the effect maps 8-bit samples (--depth 8 reduces them)";
        return false;
    }
    header_.width = static_cast<int>(h.width);
    header_.height = static_cast<int>(h.height);
    header_.colorModel = (h.colorType & PNG_COLOR_MASK_COLOR) ? kModelRgb : kModelGrey;
    header_.alpha = (h.colorType & PNG_COLOR_MASK_ALPHA) != 0;
    header_.reducedFrom16Bits = h.bitDepth == 16;
    header_.codecHoldsWholePage = h.interlaced != PNG_INTERLACE_NONE;
    header_.form.kind = ImageFileKind::Png;
    header_.form.png.bitDepth = h.bitDepth == 16 ? 8 : h.bitDepth;
    header_.form.png.interlaced = header_.codecHoldsWholePage;
    channels_ = h.colorType == PNG_COLOR_TYPE_PALETTE ? 1 : BytesPerPixel(header_.colorModel) + header_.alpha;
    if (h.colorType == PNG_COLOR_TYPE_PALETTE)
        takePalette();
    takeTransparency(h);
    takeBackground(h);
    return true;
}

void PngReader::takePalette()
{
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(decode_.png, decode_.info, &colours, &count);
    header_.palette.resize(static_cast<size_t>(count) * 3);
    for (int i = 0; i < count; ++i) {
        header_.palette[3 * i] = colours[i].blue;
        header_.palette[3 * i + 1] = colours[i].green;
        header_.palette[3 * i + 2] = colours[i].red;
    }
}

void PngReader::takeTransparency(const PngDecodeHeader& h)
{
    png_bytep alphas = nullptr;
    int count = 0;
    png_color_16p colour = nullptr;
    if (!png_get_tRNS(decode_.png, decode_.info, &alphas, &count, &colour))
        return;
    if (h.colorType == PNG_COLOR_TYPE_PALETTE) {
        header_.paletteAlpha.assign(alphas, alphas + count);
        return;
    }
    if (!colour)
        return;
    if (h.bitDepth == 16) {
        // Reduced to 8 bits, opaque levels next to the key would merge with it.
        header_.form.png.transparentColourAsAlpha = true;
        header_.alpha = true;
        channels_ += 1;
        return;
    }
    header_.form.png.hasTransparentColour = true;
    TakeStoredColour(*colour, h, header_.form.png.transparentColour);
}

void PngReader::takeBackground(const PngDecodeHeader& h)
{
    png_color_16p colour = nullptr;
    if (!png_get_bKGD(decode_.png, decode_.info, &colour) || !colour)
        return;
    PngForm& form = header_.form.png;
    form.hasBackground = true;
    if (h.colorType == PNG_COLOR_TYPE_PALETTE) {
        form.background[0] = colour->index;
        return;
    }
    TakeStoredColour(*colour, h, form.background);
}

bool PngReader::readWholeImage(std::string* error)
{
    const size_t height = static_cast<size_t>(header_.height);
    const uint64_t bytes = PngWholeImageBytes(rowBytes_, header_.height);
    std::unique_ptr<png_bytep[]> rows;
    if (PngFitsInMemory(bytes)) {
        image_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
        rows.reset(new (std::nothrow) png_bytep[height]);
    }
    if (!image_ || !rows) {
        failed_ = true;
        *error = "not enough memory to hold the interlaced image (" + std::to_string(bytes >> 20) + " MB)";
        return false;
    }
    for (size_t y = 0; y < height; ++y)
        rows[y] = image_.get() + y * rowBytes_;
    return PngDecodeImage(&decode_, rows.get()) || fail("damaged PNG image data", error);
}

// The next decoded row: from the whole image when interlaced, else read
// from the file into `scratch`.
bool PngReader::nextRow(uint8_t* scratch, const uint8_t** row, std::string* error)
{
    if (header_.codecHoldsWholePage) {
        if (!image_ && !readWholeImage(error))
            return false;
        *row = image_.get() + static_cast<size_t>(rowsRead_) * rowBytes_;
        return true;
    }
    if (!PngDecodeRow(&decode_, scratch))
        return fail("damaged PNG image data", error);
    *row = scratch;
    return true;
}

// An index past the palette makes the file damaged: libpng only warns of
// it after the last row, when the rows would have been written already.
bool PngReader::checkIndices(const uint8_t* indices, std::string* error)
{
    const size_t count = header_.palette.size() / 3;
    for (int x = 0; x < header_.width; ++x) {
        if (indices[x] >= count) {
            failed_ = true;
            *error = "damaged: a pixel's index " + std::to_string(indices[x]) + " lies beyond the palette's " +
                     std::to_string(count) + " colours";
            return false;
        }
    }
    return true;
}

// Samples and alpha of an interleaved row into their own planes.
void PngReader::splitRow(const uint8_t* row, uint8_t* samples, uint8_t* alpha) const
{
    const int colours = channels_ - 1;
    for (int x = 0; x < header_.width; ++x) {
        for (int c = 0; c < colours; ++c)
            *samples++ = *row++;
        *alpha++ = *row++;
    }
}

bool PngReader::readRows(int rows, uint8_t* samples, uint8_t* alpha, std::string* error)
{
    if (failed_) {
        *error = "the PNG file could not be read";
        return false;
    }
    if (rows < 0 || rows > header_.height - rowsRead_ || (header_.alpha && !alpha)) {
        *error = header_.alpha && !alpha ? "no place for the alpha plane's rows"
                                        : "more rows asked for than the image has left";
        return false;
    }
    if (header_.alpha && row_.size() != rowBytes_)
        row_.resize(rowBytes_);
    const size_t sampleBytes = static_cast<size_t>(SampleRowBytes(header_));
    for (int i = 0; i < rows; ++i) {
        // Rows without alpha are decoded where they go.
        uint8_t* to = samples + static_cast<size_t>(i) * sampleBytes;
        const uint8_t* row = nullptr;
        if (!nextRow(header_.alpha ? row_.data() : to, &row, error))
            return false;
        if (header_.alpha)
            splitRow(row, to, alpha + static_cast<size_t>(i) * header_.width);
        else if (row != to)
            std::memcpy(to, row, sampleBytes);
        if (!header_.palette.empty() && !checkIndices(to, error))
            return false;
        ++rowsRead_;
    }
    if (rowsRead_ == header_.height && rows > 0 && !PngDecodeEnd(&decode_))
        return fail("damaged PNG file after its image data", error);
    return true;
}

} // namespace

std::unique_ptr<ImageReader> OpenPngReader(std::FILE* file, const ReadOptions& options, std::string* error)
{
    std::unique_ptr<PngReader> reader(new PngReader);
    if (!reader->open(file, options, error))
        return nullptr;
    return reader;
}
