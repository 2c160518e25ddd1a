// Reads a TIFF page by page (one directory each), and each page a row at a
// time (chunky strips), a strip of every plane, or a row of tiles: memory is
// at most that whatever the page's size, however many rows the host asks
// for at once.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "host/imageio/byte_buffer.h"
#include "host/imageio/format_openers.h"
#include "host/imageio/metadata_budget.h"
#include "host/imageio/tiff_buffer.h"
#include "host/imageio/tiff_codec.h"
#include "host/imageio/tiff_metadata.h"
#include "host/imageio/tiff_page.h"
#include "host/imageio/tiff_rows.h"
#include "host/imageio/zlib_stream_check.h"

namespace {

// libtiff's words for LZW data of its first, since mended, form.
const char kOldLzwWarning[] = "Old-style LZW codes";

const uint32_t kNoChunk = UINT32_MAX;

// How many times its stored size a page's samples may be, by compression:
// beyond that a file cannot hold what its header declares. Generous for
// the general-purpose codecs; the fax codecs shrink blank rows to a bit.
uint64_t MaxExpansion(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 128;
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 4096;
    default: return 65536;
    }
}

std::string Megabytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

class TiffReader : public ImageReader {
public:
    explicit TiffReader(const ReadOptions& options) : options_(options) {}
    ~TiffReader() override
    {
        if (tiff_)
            TIFFClose(tiff_);
    }
    TiffReader(const TiffReader&) = delete;
    TiffReader& operator=(const TiffReader&) = delete;

    bool open(std::FILE* file, std::string* error);
    bool readRows(int rows, uint8_t* samples, uint8_t* alpha, std::string* error) override;
    std::string notes() const override { return notes_; }
    bool nextPage(std::string* error) override;

private:
    bool startPage(std::string* error);
    void keepStoredRowsPerStrip();
    bool planChunks(std::string* error);
    bool checkStoredSize(std::string* error);
    bool loadChunk(uint32_t chunk, std::string* error);
    bool loadStrips(uint32_t firstRow, uint32_t rows, std::string* error);
    bool loadTiles(uint32_t firstRow, std::string* error);
    bool fail(const char* fallback, std::string* error);
    bool refuseLostColourMap(std::string* error) const;
    bool judgeDecodeWarnings(uint32_t firstRow, std::string* error);
    bool checkDeflateStream(uint32_t strile, bool tile, std::string* error);

    ReadOptions options_;
    TiffStream stream_;
    TIFF* tiff_ = nullptr;
    int64_t fileLength_ = 0;
    tdir_t page_ = 0;
    TiffRowLayout layout_;
    bool tiled_ = false;
    bool scanlines_ = false;   // chunky strips, read a row at a time
    uint32_t chunkRows_ = 0;   // rows of a strip or of a row of tiles; 1 for scanlines
    uint64_t rowStride_ = 0;   // bytes of one plane's row in chunk_
    uint32_t tileWidth_ = 0;
    uint64_t tileRowBytes_ = 0;
    std::vector<uint8_t> chunk_;  // the decoded strip or row of tiles, plane after plane
    std::vector<uint8_t> tile_;
    std::vector<uint8_t> levels_;
    std::vector<uint8_t> spareAlpha_;
    uint32_t loadedChunk_ = kNoChunk;
    uint32_t row_ = 0;
    std::string notes_;  // harmless warnings of the decoding, for the output line
    std::vector<uint8_t> raw_;  // a Deflate strip or tile as stored, to check its stream
};

bool TiffReader::fail(const char* fallback, std::string* error)
{
    *error = TiffErrorText(stream_, fallback);
    return false;
}

bool TiffReader::open(std::FILE* file, std::string* error)
{
    stream_.file = file;
    stream_.stop = options_.stop;
    tiff_ = OpenTiffOnStream(&stream_, "rm");
    if (!tiff_)
        return fail("not a TIFF file libtiff can open", error);
    fileLength_ = TiffStreamLength(&stream_);
    if (fileLength_ <= 0) {
        *error = "the file's length cannot be known";
        return false;
    }
    return startPage(error);
}

bool TiffReader::startPage(std::string* error)
{
    header_ = ImageHeader();
    layout_ = TiffRowLayout();
    loadedChunk_ = kNoChunk;
    row_ = 0;
    if (refuseLostColourMap(error))
        return false;
    // A page's sub-images (a raw camera file's raw data, reduced copies)
    // are pages the output could not keep: none is written without them.
    uint16_t subImages = 0;
    void* subOffsets = nullptr;
    if (TIFFGetField(tiff_, TIFFTAG_SUBIFD, &subImages, &subOffsets) && subImages > 0) {
        *error = "its page " + std::to_string(page_ + 1) + " holds sub-images, such as a raw camera file's, which "
                 "would be lost";
        return false;
    }
    // The metadata first: reading the EXIF directory reads the page's
    // directory again, which would undo the decoding set up below.
    if (!ReadTiffMetadata(tiff_, page_, &header_.metadata.edit(), error) || !MetadataFits(*header_.metadata, error) ||
        !DescribeTiffPage(tiff_, options_, &header_, &layout_, error))
        return false;
    keepStoredRowsPerStrip();
    return planChunks(error) && checkStoredSize(error);
}

// libtiff cuts an uncompressed page stored in one strip into strips of
// some 8 KB as it reads the directory (which bounds what it reads at once);
// the form is the file's own, as a second handle that does not cut them
// reads it.
void TiffReader::keepStoredRowsPerStrip()
{
    TiffForm& form = header_.form.tiff;
    if (form.tiled || form.compression != COMPRESSION_NONE || layout_.separate || TIFFNumberOfStrips(tiff_) < 2)
        return;
    TiffStream stored;
    TIFF* uncut = ReopenTiffOnStream(stream_, &stored, "rmc");
    uint32_t rowsPerStrip = 0;
    if (uncut && TIFFSetDirectory(uncut, page_) && TIFFGetFieldDefaulted(uncut, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip))
        form.rowsPerStrip = std::min<uint32_t>(rowsPerStrip, uint32_t(header_.height));
    if (uncut)
        TIFFClose(uncut);
}

bool TiffReader::planChunks(std::string* error)
{
    tiled_ = TIFFIsTiled(tiff_) != 0;
    scanlines_ = false;
    const uint64_t planeRow = layout_.planeRowBytes();
    // A row is unpacked to a byte a sample: rows of tiny samples that a
    // fax codec shrinks to nothing must still fit.
    if (layout_.levelBytes() > kTiffMaxChunkBytes) {
        *error = "the page's rows of " + std::to_string(layout_.width) + " pixels are more than the host reads";
        return false;
    }
    if (tiled_) {
        uint32_t tileLength = 0;
        TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth_);
        TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tileLength);
        tileRowBytes_ = TIFFTileRowSize64(tiff_);
        const uint64_t bitsPerTileRow
            = uint64_t(tileWidth_) * (layout_.separate ? 1 : layout_.samplesPerPixel()) * layout_.bits;
        if (tileWidth_ == 0 || tileLength == 0 || bitsPerTileRow % 8 != 0 || tileRowBytes_ != bitsPerTileRow / 8) {
            *error = "the page's tiles have a size the host does not read";
            return false;
        }
        chunkRows_ = tileLength;
        rowStride_ = tileRowBytes_ * ((uint64_t(layout_.width) + tileWidth_ - 1) / tileWidth_);
    } else {
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // Chunky strips are decoded a row at a time (libtiff reads a large
        // strip's bytes a part at a time too): a page in one strip of any
        // size reads in a row's memory.
        scanlines_ = !layout_.separate;
        chunkRows_ = scanlines_ ? 1 : std::max<uint32_t>(1, std::min<uint32_t>(rowsPerStrip, header_.height));
        rowStride_ = TIFFScanlineSize64(tiff_);
        if (rowStride_ != planeRow) {
            *error = "the page's rows have a size the host does not read";
            return false;
        }
    }
    const uint64_t chunkRowBytes = rowStride_ * uint64_t(layout_.planes());
    if (chunkRowBytes > kTiffMaxChunkBytes / chunkRows_) {
        *error = std::string("a ") + (tiled_ ? "row of tiles" : "strip") + " of the page holds "
            + std::to_string(chunkRows_) + " rows of " + std::to_string(chunkRowBytes) + " bytes, more than the "
            + Megabytes(kTiffMaxChunkBytes) + " the host decodes at once";
        return false;
    }
    return true;
}

// What the header declares is checked against what the file can hold,
// before anything is allocated for it; and every strip must be in the file
// (a truncated file is an error even where a codec would only warn, as the
// JPEG one does).
bool TiffReader::checkStoredSize(std::string* error)
{
    const uint64_t rowBytes = layout_.planeRowBytes() * uint64_t(layout_.planes());
    const uint64_t length = uint64_t(fileLength_);
    const uint64_t expansion = MaxExpansion(header_.form.tiff.compression);
    if (uint64_t(header_.height) > UINT64_MAX / rowBytes || uint64_t(header_.height) * rowBytes / expansion > length) {
        *error = "the page declares " + std::to_string(header_.width) + " x " + std::to_string(header_.height) +
                 " pixels, more than a file of " + std::to_string(fileLength_) + " bytes can hold";
        return false;
    }
    const uint32_t striles = tiled_ ? TIFFNumberOfTiles(tiff_) : TIFFNumberOfStrips(tiff_);
    for (uint32_t i = 0; i < striles; ++i) {
        int failed = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff_, i, &failed);
        const uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff_, i, &failed);
        const bool pastTheEnd = failed || offset > length || bytes > length - offset;
        // libtiff would give zeros for a strip with no bytes: samples the
        // file does not hold.
        const bool missing = offset == 0 || bytes == 0;
        if (pastTheEnd || missing) {
            const std::string which = (tiled_ ? "tile " : "strip ") + std::to_string(i);
            *error = pastTheEnd ? "the file is truncated: " + which + " ends past its end"
                                : which + " of the page is missing";
            return false;
        }
    }
    const uint64_t chunkBytes = uint64_t(chunkRows_) * rowStride_ * layout_.planes();
    if (!AllocateTiffBuffer(&chunk_, chunkBytes) || !AllocateTiffBuffer(&levels_, layout_.levelBytes())
        || !AllocateTiffBuffer(&spareAlpha_, layout_.width)
        || (tiled_ && !AllocateTiffBuffer(&tile_, TIFFTileSize64(tiff_)))) {
        *error = "out of memory for a strip of the page";
        return false;
    }
    return true;
}

bool TiffReader::loadStrips(uint32_t firstRow, uint32_t rows, std::string* error)
{
    const tmsize_t expected = static_cast<tmsize_t>(uint64_t(rows) * rowStride_);
    for (int p = 0; p < layout_.planes(); ++p) {
        const uint32_t strip = TIFFComputeStrip(tiff_, firstRow, static_cast<uint16_t>(p));
        uint8_t* into = chunk_.data() + uint64_t(p) * chunkRows_ * rowStride_;
        if (TIFFReadEncodedStrip(tiff_, strip, into, expected) != expected)
            return fail(("strip " + std::to_string(strip) + " cannot be decoded").c_str(), error);
        if (!checkDeflateStream(strip, false, error))
            return false;
    }
    return true;
}

// libtiff stops inflating once it has a strip's bytes: the rest of the
// stream, its checksum included, is read here, so that damage libtiff
// decodes without a word is found.
bool TiffReader::checkDeflateStream(uint32_t strile, bool tile, std::string* error)
{
    const uint16_t compression = header_.form.tiff.compression;
    if (compression != COMPRESSION_ADOBE_DEFLATE && compression != COMPRESSION_DEFLATE)
        return true;
    const uint64_t stored = TIFFGetStrileByteCount(tiff_, strile);
    if (!ResizeBytes(&raw_, stored)) {
        *error = "not enough memory to check the Deflate data of " + std::string(tile ? "tile " : "strip ") +
                 std::to_string(strile);
        return false;
    }
    const tmsize_t read = tile ? TIFFReadRawTile(tiff_, strile, raw_.data(), static_cast<tmsize_t>(stored))
                               : TIFFReadRawStrip(tiff_, strile, raw_.data(), static_cast<tmsize_t>(stored));
    std::string problem;
    if (read < 0 || !ZlibStreamIsWhole(raw_.data(), static_cast<size_t>(read), &problem)) {
        *error = std::string(tile ? "tile " : "strip ") + std::to_string(strile) + " is damaged: " +
                 (read < 0 ? "it cannot be read again" : problem);
        return false;
    }
    return true;
}

bool TiffReader::loadTiles(uint32_t firstRow, std::string* error)
{
    const tmsize_t expected = static_cast<tmsize_t>(tile_.size());
    for (int p = 0; p < layout_.planes(); ++p) {
        uint8_t* plane = chunk_.data() + uint64_t(p) * chunkRows_ * rowStride_;
        uint64_t column = 0;
        for (uint32_t x = 0; x < layout_.width; x += tileWidth_, column += tileRowBytes_) {
            const uint32_t tile = TIFFComputeTile(tiff_, x, firstRow, 0, static_cast<uint16_t>(p));
            if (TIFFReadEncodedTile(tiff_, tile, tile_.data(), expected) != expected)
                return fail(("tile " + std::to_string(tile) + " cannot be decoded").c_str(), error);
            if (!checkDeflateStream(tile, true, error))
                return false;
            for (uint32_t r = 0; r < chunkRows_; ++r)
                std::copy_n(tile_.data() + r * tileRowBytes_, tileRowBytes_, plane + r * rowStride_ + column);
        }
    }
    return true;
}

bool TiffReader::loadChunk(uint32_t chunk, std::string* error)
{
    const uint32_t firstRow = chunk * chunkRows_;
    const uint32_t rows = std::min<uint32_t>(chunkRows_, uint32_t(header_.height) - firstRow);
    loadedChunk_ = kNoChunk;
    ClearTiffWarnings(&stream_);
    stream_.warningIsError = header_.form.tiff.compression == COMPRESSION_JPEG;
    bool loaded;
    if (scanlines_) {
        loaded = TIFFReadScanline(tiff_, chunk_.data(), firstRow, 0) == 1;
        if (!loaded)
            fail(("row " + std::to_string(firstRow) + " cannot be decoded").c_str(), error);
    } else {
        loaded = tiled_ ? loadTiles(firstRow, error) : loadStrips(firstRow, rows, error);
    }
    stream_.warningIsError = false;
    if (loaded && !stream_.error.empty()) {
        *error = "the JPEG data of row " + std::to_string(firstRow) + " is damaged: " + stream_.error;
        return false;
    }
    if (!loaded || !judgeDecodeWarnings(firstRow, error))
        return false;
    loadedChunk_ = chunk;
    return true;
}

// libtiff ignores a colour map of the wrong length (or one the file cuts
// short) with a warning, and then reads a palette page of 8 bits as grey:
// its indices would be corrected as levels.
bool TiffReader::refuseLostColourMap(std::string* error) const
{
    for (const std::string& warning : stream_.warnings) {
        if (warning.find("ColorMap") != std::string::npos) {
            *error = "its colour map is short or miscounted, so the palette's colours are unknown (" + warning + ")";
            return true;
        }
    }
    return false;
}

// A codec that warns while it decodes has dropped or made up samples
// (damaged PackBits runs, an LZW strip cut short), except for the one
// warning about an old but readable LZW form, which the line notes.
bool TiffReader::judgeDecodeWarnings(uint32_t firstRow, std::string* error)
{
    for (const std::string& warning : stream_.warnings) {
        if (warning.find(kOldLzwWarning) == 0) {
            if (notes_.empty())
                notes_ = "old-style LZW data, read as such";
            continue;
        }
        *error = "the data of row " + std::to_string(firstRow) + " is damaged: " + warning;
        return false;
    }
    return true;
}

bool TiffReader::readRows(int rows, uint8_t* samples, uint8_t* alpha, std::string* error)
{
    stream_.error.clear();
    if (rows < 0 || uint64_t(row_) + uint64_t(rows) > uint64_t(header_.height)) {
        *error = "rows were asked for past the end of the page";
        return false;
    }
    const uint64_t rowBytes = SampleRowBytes(header_);
    const uint8_t* planeRows[5] = {};
    for (int i = 0; i < rows; ++i, ++row_) {
        const uint32_t chunk = row_ / chunkRows_;
        if (chunk != loadedChunk_ && !loadChunk(chunk, error))
            return false;
        const uint64_t inChunk = uint64_t(row_ % chunkRows_) * rowStride_;
        for (int p = 0; p < layout_.planes(); ++p)
            planeRows[p] = chunk_.data() + uint64_t(p) * chunkRows_ * rowStride_ + inChunk;
        uint8_t* alphaRow = header_.alpha && alpha ? alpha + uint64_t(i) * header_.width : spareAlpha_.data();
        TiffRowToFrame(layout_, planeRows, levels_.data(), samples + uint64_t(i) * rowBytes, alphaRow);
    }
    return true;
}

bool TiffReader::nextPage(std::string* error)
{
    stream_.error.clear();
    ClearTiffWarnings(&stream_);
    error->clear();
    if (!TIFFReadDirectory(tiff_)) {
        *error = stream_.error;
        return false;
    }
    ++page_;
    return startPage(error);
}

} // namespace

std::unique_ptr<ImageReader> OpenTiffReader(std::FILE* file, const ReadOptions& options, std::string* error)
{
    std::unique_ptr<TiffReader> reader(new (std::nothrow) TiffReader(options));
    if (!reader) {
        *error = "out of memory";
        return nullptr;
    }
    if (!reader->open(file, error))
        return nullptr;
    return reader;
}
