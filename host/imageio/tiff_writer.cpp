// Writes a TIFF page by page in the form the header gives (compression,
// predictor, strips or tiles, planes, photometric, bits), each page a row at
// a time (chunky strips), a strip of every plane or a row of tiles, with its
// metadata and EXIF and GPS directories.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "host/imageio/format_openers.h"
#include "host/imageio/tiff_buffer.h"
#include "host/imageio/tiff_codec.h"
#include "host/imageio/tiff_metadata.h"
#include "host/imageio/tiff_rows.h"

namespace {

// A first page of this many bytes of samples or more is written as BigTIFF:
// with codec overhead and further pages, 32-bit offsets could overflow.
const uint64_t kBigTiffFrom = uint64_t(3) << 30;
// Upper end of the clamp on the quality a header asks for.
const int kMaxJpegQuality = 100;
// 1048576 bytes, the size of the buffer planChunks gives libtiff for encoded data.
const tmsize_t kEncodedBufferBytes = tmsize_t(1) << 20;

// Lists what this writer can set up. A libtiff built without one of these codecs is not noticed
// here but in the libtiff calls that use it.
bool IsWrittenCompression(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_JPEG:
    case COMPRESSION_LZMA:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return true;
    default: return false;
    }
}

// In libtiff the predictor tag belongs to the codec, and of the compressions accepted above these
// are the ones that define it.
bool TakesPredictor(uint16_t compression)
{
    return compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE ||
           compression == COMPRESSION_DEFLATE || compression == COMPRESSION_LZMA;
}

// The stored layout and photometric interpretation of a header's model;
// false with the reason when TIFF cannot store it as the form asks.
bool ChooseLayout(const ImageHeader& header, TiffRowLayout* layout, uint16_t* photometric, std::string* error)
{
    const TiffForm& form = header.form.tiff;
    // A palette is looked at before the colour model, since the model of an indexed page describes
    // its palette entries and not its samples.
    const bool indexed = !header.palette.empty();
    // beginPage has already refused widths below 1, so the conversion keeps the value.
    layout->width = static_cast<uint32_t>(header.width);
    layout->bits = form.bitsPerSample;
    layout->alpha = header.alpha;
    // Tells FrameToTiffRow to multiply the colours by alpha. All of it must hold: the page has
    // alpha, the form comes from a TIFF, and that form asks for associated alpha.
    layout->premultiplied = header.alpha && header.form.kind == ImageFileKind::Tiff &&
                            header.form.tiff.extraSample == EXTRASAMPLE_ASSOCALPHA;
    if (indexed) {
        layout->kind = TiffSampleKind::Palette;
        layout->colourSamples = 1;
        *photometric = PHOTOMETRIC_PALETTE;
        // The colour map consists of red, green and blue columns, so entries of another model have
        // no place in it.
        if (header.colorModel != kModelRgb || header.alpha) {
            *error = "TIFF holds palettes of RGB colours without alpha only";
            return false;
        }
    } else if (header.colorModel == kModelGrey) {
        // Only an explicit white-is-zero form inverts grey; every other photometric value is
        // written as black-is-zero.
        const bool inverted = form.photometric == PHOTOMETRIC_MINISWHITE;
        layout->kind = inverted ? TiffSampleKind::WhiteIsZero : TiffSampleKind::Grey;
        layout->colourSamples = 1;
        *photometric = inverted ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    } else if (header.colorModel == kModelRgb) {
        layout->kind = TiffSampleKind::Rgb;
        layout->colourSamples = 3;
        *photometric = form.photometric == PHOTOMETRIC_YCBCR ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB;
        // The rows stay RGB in this class and the JPEG codec turns them into YCbCr, as
        // setCodecTags asks it to. No other codec here would do that conversion.
        if (*photometric == PHOTOMETRIC_YCBCR && form.compression != COMPRESSION_JPEG) {
            *error = "YCbCr pages are written only JPEG-compressed";
            return false;
        }
    } else if (header.colorModel == kModelCmyk) {
        layout->kind = TiffSampleKind::Cmyk;
        layout->colourSamples = 4;
        *photometric = PHOTOMETRIC_SEPARATED;
    } else {
        *error = std::string("TIFF pages of ") + ColorModelName(header.colorModel) + " are not written";
        return false;
    }
    // Comes last because samplesPerPixel() reads the colour count and alpha set above. With one
    // sample both arrangements hold the same bytes, so such a page takes the simpler chunky path.
    layout->separate = form.planar == PLANARCONFIG_SEPARATE && layout->samplesPerPixel() > 1;
    return true;
}

// Grey and palette indices of 1, 2 or 4 bits, else 8; a palette the
// indices reach.
bool CheckDepth(const ImageHeader& header, std::string* error)
{
    const TiffForm& form = header.form.tiff;
    const bool indexed = !header.palette.empty();
    const bool fewBitsAllowed = indexed || header.colorModel == kModelGrey;
    const int bits = form.bitsPerSample;
    // This also keeps 16-bit pages out, which FrameToTiffRow cannot produce.
    if (!(bits == 8 || (fewBitsAllowed && (bits == 1 || bits == 2 || bits == 4)))) {
        *error = "TIFF pages of " + std::to_string(bits) + " bits per sample are not written for this colour model";
        return false;
    }
    // Three bytes make one colour, so 4-bit indices allow 16 colours or 48 bytes. A shorter
    // palette is accepted and filled up by setColourMap.
    if (indexed && (header.palette.size() % 3 != 0 || header.palette.size() / 3 > (size_t(1) << bits))) {
        *error = "the palette has more colours than " + std::to_string(bits) + "-bit indices reach";
        return false;
    }
    return true;
}

// Judges the form from the header alone, before any libtiff call for the page, so a refusal here
// leaves the file as it was.
bool CheckCompression(const ImageHeader& header, std::string* error)
{
    const TiffForm& form = header.form.tiff;
    if (!IsWrittenCompression(form.compression)) {
        *error = "TIFF compression " + std::to_string(form.compression) +
                 " is not written (none, LZW, Deflate, PackBits and JPEG are)";
        return false;
    }
    const bool fax = form.compression == COMPRESSION_CCITTRLE || form.compression == COMPRESSION_CCITTFAX3 ||
                     form.compression == COMPRESSION_CCITTFAX4;
    // These codes describe runs of black and white pixels, so there is no way to hold a second
    // sample or a deeper one.
    if (fax && (form.bitsPerSample != 1 || header.colorModel != kModelGrey || header.alpha || !header.palette.empty())) {
        *error = "the fax compressions take 1-bit grey without alpha";
        return false;
    }
    // JPEG is lossy, and an index that came back slightly changed would name an unrelated colour.
    if (form.compression == COMPRESSION_JPEG && (form.bitsPerSample != 8 || !header.palette.empty())) {
        *error = "JPEG compression takes 8-bit samples without a palette";
        return false;
    }
    // Horizontal differencing is the one predictor taken, and just at 8 bits with a codec that
    // knows the tag.
    if (form.predictor != PREDICTOR_NONE &&
        !(form.predictor == PREDICTOR_HORIZONTAL && TakesPredictor(form.compression) && form.bitsPerSample == 8)) {
        *error = "predictor " + std::to_string(form.predictor) + " is not written with this compression and depth";
        return false;
    }
    if (form.planar != PLANARCONFIG_CONTIG && form.planar != PLANARCONFIG_SEPARATE) {
        *error = "planar configuration " + std::to_string(form.planar) + " is unknown";
        return false;
    }
    // The zero tests are needed beside the remainders: 0 % 16 is 0 and would pass, and planChunks
    // divides by the tile width.
    if (form.tiled && (form.tileWidth == 0 || form.tileLength == 0 || form.tileWidth % 16 || form.tileLength % 16)) {
        *error = "tiles are written in multiples of 16 pixels";
        return false;
    }
    return true;
}

// Holds one libtiff handle for the whole file and the layout and buffers of the current page. The
// calls go beginPage, then writeRows until the page's height is reached, again for each further
// page, then finish. Rows are converted into `chunk_` and handed to libtiff whenever a chunk is
// full or the page ends.
class TiffWriter : public ImageWriter {
public:
    // The FILE is borrowed: this class flushes it but does not close it. The libtiff handle is
    // opened by the first beginPage, because its mode depends on that page's header.
    explicit TiffWriter(std::FILE* file) { stream_.file = file; }
    ~TiffWriter() override
    {
        // TIFFCleanup frees the handle without writing the pending directory. After finish the
        // pointer is null, so nothing is freed twice.
        if (tiff_)
            TIFFCleanup(tiff_);  // an unfinished file is the caller's to discard
    }
    // A copy would free the same handle again, and the handle was opened on the address of this
    // object's `stream_`.
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;

    bool beginPage(const ImageHeader& header, std::string* error) override;
    bool writeRows(int rows, const uint8_t* samples, const uint8_t* alpha, std::string* error) override;
    bool finish(std::string* error) override;

private:
    bool openFile(const ImageHeader& header, std::string* error);
    bool setUpPage(const ImageHeader& header, uint16_t photometric, std::string* error);
    bool setSampleTags(const ImageHeader& header, uint16_t photometric);
    bool setCodecTags(const ImageHeader& header, uint16_t photometric);
    bool setColourMap(const ImageHeader& header);
    bool planChunks(const ImageHeader& header, std::string* error);
    // Expects `row_` to count the last row put in the chunk already.
    bool flushChunk(std::string* error);
    bool fail(const char* fallback, std::string* error);

    // Has to live as long as `tiff_`, which is opened on its address.
    TiffStream stream_;
    TIFF* tiff_ = nullptr;
    // True from a successful beginPage until the last row is encoded; while it is true, `row_` is
    // below `height_` between successful calls.
    bool pageOpen_ = false;
    int pages_ = 0;
    uint32_t height_ = 0;
    // Distance between two rows in the caller's samples, unlike `rowStride_`, which measures rows
    // as they are stored.
    uint64_t sampleRowBytes_ = 0;
    TiffRowLayout layout_;
    bool tiled_ = false;
    bool scanlines_ = false;  // chunky strips, written a row at a time
    uint32_t chunkRows_ = 0;  // rows buffered before they are encoded
    // Bytes of one buffered row of one plane; with tiles it is rounded up to whole tiles.
    uint64_t rowStride_ = 0;
    uint32_t tileWidth_ = 0;
    uint64_t tileRowBytes_ = 0;
    // The planes follow one another, each taking chunkRows_ x rowStride_ bytes.
    std::vector<uint8_t> chunk_;
    // One tile gathered from `chunk_`, allocated for tiled pages only.
    std::vector<uint8_t> tile_;
    std::vector<uint8_t> levels_;
    // A row of 255, used as alpha when the caller gives none.
    std::vector<uint8_t> opaque_;
    uint32_t row_ = 0;
};

// Returns false in every case, so that callers can report and leave in one statement.
bool TiffWriter::fail(const char* fallback, std::string* error)
{
    *error = TiffErrorText(stream_, fallback);
    return false;
}

bool TiffWriter::openFile(const ImageHeader& header, std::string* error)
{
    // Counted in 64 bits and as a byte per sample whatever the stored depth. At 3 bytes a pixel,
    // 40000 x 30000 pixels make 3600000000 bytes, past the limit of 3221225472, and the file
    // becomes BigTIFF.
    const uint64_t pageBytes = uint64_t(header.width) * uint64_t(header.height) *
                               uint64_t(BytesPerPixel(header.colorModel) + (header.alpha ? 1 : 0));
    // To libtiff the "b" means big-endian and not binary, and "l" little-endian.
    std::string mode = header.form.tiff.bigEndian ? "wb" : "wl";
    // The width of offsets is fixed for the whole file when it is opened, so the first page
    // decides for all that follow.
    if (header.form.tiff.bigTiff || pageBytes >= kBigTiffFrom)
        mode += "8";
    tiff_ = OpenTiffOnStream(&stream_, mode.c_str());
    return tiff_ ? true : fail("the TIFF file cannot be started", error);
}

bool TiffWriter::setSampleTags(const ImageHeader& header, uint16_t photometric)
{
    const uint16_t spp = static_cast<uint16_t>(layout_.samplesPerPixel());
    // The chain stops at the first tag libtiff refuses, and setUpPage then reports the failure.
    bool ok = TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, uint32_t(header.width))
        && TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, uint32_t(header.height))
        && TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, uint16_t(layout_.bits))
        && TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, spp)
        && TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, layout_.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG)
        && TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, photometric);
    if (ok && layout_.alpha) {
        // The tag takes a count and a pointer to that many values, hence a variable whose address
        // can be passed.
        const uint16_t kind = header.form.tiff.extraSample;
        ok = TIFFSetField(tiff_, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
    }
    if (ok && photometric == PHOTOMETRIC_SEPARATED)
        ok = TIFFSetField(tiff_, TIFFTAG_INKSET, INKSET_CMYK);
    // Has to follow the bits per sample, from which libtiff works out how many entries each column
    // holds.
    if (ok && photometric == PHOTOMETRIC_PALETTE)
        ok = setColourMap(header);
    return ok;
}

// The compression first: the codec's own tags exist only once it is set.
bool TiffWriter::setCodecTags(const ImageHeader& header, uint16_t photometric)
{
    const TiffForm& form = header.form.tiff;
    bool ok = TIFFSetField(tiff_, TIFFTAG_COMPRESSION, form.compression);
    // None is the default and needs no tag; setting it anyway would fail for codecs that do not
    // define it.
    if (ok && form.predictor != PREDICTOR_NONE)
        ok = TIFFSetField(tiff_, TIFFTAG_PREDICTOR, form.predictor);
    // The same option bits go to a different tag for each fax group. Plain CCITTRLE has neither
    // tag, so its options are not written.
    if (ok && form.faxOptions != 0 && form.compression == COMPRESSION_CCITTFAX3)
        ok = TIFFSetField(tiff_, TIFFTAG_GROUP3OPTIONS, form.faxOptions);
    if (ok && form.faxOptions != 0 && form.compression == COMPRESSION_CCITTFAX4)
        ok = TIFFSetField(tiff_, TIFFTAG_GROUP4OPTIONS, form.faxOptions);
    if (ok && form.compression == COMPRESSION_JPEG) {
        // Quality is held to 1..100: 0 becomes 1 and 150 becomes 100.
        ok = TIFFSetField(tiff_, TIFFTAG_JPEGQUALITY, std::min(std::max(form.jpegQuality, 1), kMaxJpegQuality));
        // RGB colour mode makes the codec take full RGB rows and do the conversion and subsampling
        // itself. It also changes the row sizes libtiff reports, so it has to be set before
        // planChunks asks for them.
        if (ok && photometric == PHOTOMETRIC_YCBCR)
            ok = TIFFSetField(tiff_, TIFFTAG_YCBCRSUBSAMPLING, form.ycbcrSubsampling[0], form.ycbcrSubsampling[1]) &&
                 TIFFSetField(tiff_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    return ok;
}

// 8-bit levels into the 16-bit map (255 -> 65535); entries past the
// palette's are black.
bool TiffWriter::setColourMap(const ImageHeader& header)
{
    // libtiff reads full columns of 2^bits entries, however short the palette is. At 4 bits that
    // is three columns of 16, 48 values in all.
    const size_t entries = size_t(1) << layout_.bits;
    std::vector<uint16_t> map(entries * 3, 0);
    const size_t colours = header.palette.size() / 3;
    for (size_t i = 0; i < colours; ++i) {
        // Palette entries lie blue, green, red, while the map has its red column first. The factor
        // 257 repeats the byte in both halves: 128 becomes 32896 and 255 becomes 65535.
        map[i] = static_cast<uint16_t>(header.palette[3 * i + 2] * 257);
        map[entries + i] = static_cast<uint16_t>(header.palette[3 * i + 1] * 257);
        map[2 * entries + i] = static_cast<uint16_t>(header.palette[3 * i] * 257);
    }
    // libtiff copies the columns, so the local vector may go at the end of the call.
    return TIFFSetField(tiff_, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries);
}

// Works out how many rows are buffered and how wide they are, then allocates for that. It must run
// after the sample and codec tags are set, as the sizes libtiff returns depend on them.
bool TiffWriter::planChunks(const ImageHeader& header, std::string* error)
{
    const TiffForm& form = header.form.tiff;
    tiled_ = form.tiled;
    scanlines_ = false;
    bool ok;
    if (tiled_) {
        ok = TIFFSetField(tiff_, TIFFTAG_TILEWIDTH, form.tileWidth) &&
             TIFFSetField(tiff_, TIFFTAG_TILELENGTH, form.tileLength);
        tileWidth_ = form.tileWidth;
        chunkRows_ = form.tileLength;
        // Asked for after the tile tags, which it is computed from.
        tileRowBytes_ = TIFFTileRowSize64(tiff_);
        // Rounds up to whole tiles, so the last tile can be cut from the buffer like the others: a
        // width of 100 with 16-pixel tiles gives 7 tiles, 112 pixels.
        rowStride_ = tileRowBytes_ * ((uint64_t(header.width) + tileWidth_ - 1) / tileWidth_);
    } else {
        // A form without a strip height gets libtiff's default.
        uint32_t rowsPerStrip = form.rowsPerStrip ? form.rowsPerStrip : TIFFDefaultStripSize(tiff_, 0);
        // Kept between 1 and the page height: a zero would break the divisions by `chunkRows_`,
        // and 64 rows asked for on a 10-row page would only waste buffer.
        rowsPerStrip = std::max<uint32_t>(1, std::min<uint32_t>(rowsPerStrip, height_));
        ok = TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        // Chunky strips are encoded a row at a time, whatever their size;
        // planes need a whole strip of each before the next plane's.
        scanlines_ = !layout_.separate;
        chunkRows_ = scanlines_ ? 1 : rowsPerStrip;
        rowStride_ = TIFFScanlineSize64(tiff_);
    }
    // libtiff would hold a whole strip's encoded bytes; it writes them out
    // whenever this much is ready instead.
    ok = ok && TIFFWriteBufferSetup(tiff_, nullptr, kEncodedBufferBytes);
    // FrameToTiffRow writes planeRowBytes() for each plane's row, so a smaller stride would let
    // rows run into each other. A size of 0 from a failed libtiff query is caught here too.
    if (!ok || rowStride_ < layout_.planeRowBytes())
        return fail("the page's strips or tiles cannot be laid out", error);
    // Divides the limit rather than multiplying by the rows, which might overflow. If the limit
    // were 100 bytes and the chunk 3 rows, 33 bytes a row would pass and 34 would not.
    if (rowStride_ * uint64_t(layout_.planes()) > kTiffMaxChunkBytes / chunkRows_) {
        *error = "a strip or row of tiles of the page would hold more than the host encodes at once";
        return false;
    }
    // Sized afresh for each page, since width, depth and chunk height may differ from the last
    // one's.
    if (!AllocateTiffBuffer(&chunk_, uint64_t(chunkRows_) * rowStride_ * layout_.planes()) ||
        !AllocateTiffBuffer(&levels_, layout_.levelBytes()) || !AllocateTiffBuffer(&opaque_, layout_.width) ||
        (tiled_ && !AllocateTiffBuffer(&tile_, TIFFTileSize64(tiff_)))) {
        *error = "out of memory for a strip of the page";
        return false;
    }
    std::fill(opaque_.begin(), opaque_.end(), 255);
    return true;
}

bool TiffWriter::beginPage(const ImageHeader& header, std::string* error)
{
    // Text left by an earlier call must not be taken for the reason of a failure in this one.
    stream_.error.clear();
    if (pageOpen_) {
        *error = "a page was begun before the last one's rows were all written";
        return false;
    }
    uint16_t photometric = 0;
    layout_ = TiffRowLayout();
    if (header.width < 1 || header.height < 1) {
        *error = "the page has no pixels";
        return false;
    }
    // All checks on the header come before the file is opened or touched, so after a refusal here
    // the caller may still begin another page.
    if (!ChooseLayout(header, &layout_, &photometric, error) || !CheckDepth(header, error) ||
        !CheckCompression(header, error))
        return false;
    // Only the first accepted page opens the file; byte order and BigTIFF settings of later
    // headers have no effect.
    if (!tiff_ && !openFile(header, error))
        return false;
    if (!setUpPage(header, photometric, error)) {
        // libtiff would write the half-set directory when the handle is
        // freed; no samples of this page were given to it yet. Going back
        // to no compression first frees the codec's own state.
        TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFFreeDirectory(tiff_);
        // Leaves the handle with an empty directory, so another page can be begun on it after the
        // failure.
        TIFFCreateDirectory(tiff_);
        return false;
    }
    // Reached only when everything above succeeded; after a failure `pageOpen_` stays false and
    // writeRows refuses rows.
    row_ = 0;
    pageOpen_ = true;
    return true;
}

bool TiffWriter::setUpPage(const ImageHeader& header, uint16_t photometric, std::string* error)
{
    uint64_t exifOffset = 0, gpsOffset = 0;
    // Written before the page's own tags, because the links set below need the offsets. An offset
    // still 0 means there is no such directory to link.
    if (!WriteTiffPrivateDirectories(tiff_, *header.metadata, &exifOffset, &gpsOffset, error))
        return false;
    height_ = static_cast<uint32_t>(header.height);
    sampleRowBytes_ = SampleRowBytes(header);
    // Sample tags, then codec tags, then chunk planning: each step relies on what the one before
    // has set.
    if (!setSampleTags(header, photometric) || !setCodecTags(header, photometric))
        return fail("the page's tags cannot be set", error);
    if (!SetTiffMetadata(tiff_, *header.metadata, error))
        return false;
    if ((exifOffset && !TIFFSetField(tiff_, TIFFTAG_EXIFIFD, exifOffset)) ||
        (gpsOffset && !TIFFSetField(tiff_, TIFFTAG_GPSIFD, gpsOffset)))
        return fail("the page's EXIF or GPS directory cannot be linked", error);
    return planChunks(header, error);
}

bool TiffWriter::flushChunk(std::string* error)
{
    // Steps back to the last buffered row to find its chunk. With 16-row chunks and a 40-row page,
    // the final call has row_ = 40, so firstRow is 39 / 16 x 16 = 32 and 8 rows remain. At row_ =
    // 32 it gives 16 and a full 16 rows.
    const uint32_t firstRow = (row_ - 1) / chunkRows_ * chunkRows_;
    const uint32_t rows = row_ - firstRow;
    // Here a chunk is a single row, so firstRow is simply row_ - 1; the last argument, the plane,
    // does not matter for chunky data.
    if (scanlines_)
        return TIFFWriteScanline(tiff_, chunk_.data(), firstRow, 0) == 1 ? true
                                                                         : fail("a row cannot be written", error);
    for (int p = 0; p < layout_.planes(); ++p) {
        uint8_t* plane = chunk_.data() + uint64_t(p) * chunkRows_ * rowStride_;
        if (!tiled_) {
            // Strips are numbered through all planes, so the strip number depends on the plane as
            // well as on the row.
            const uint32_t strip = TIFFComputeStrip(tiff_, firstRow, static_cast<uint16_t>(p));
            // The last strip of a page may be short; just its real rows are passed, without
            // padding.
            if (TIFFWriteEncodedStrip(tiff_, strip, plane, static_cast<tmsize_t>(uint64_t(rows) * rowStride_)) < 0)
                return fail("a strip cannot be written", error);
            continue;
        }
        // Byte offset of the current tile within a buffered row; it moves on together with x.
        uint64_t column = 0;
        for (uint32_t x = 0; x < layout_.width; x += tileWidth_, column += tileRowBytes_) {
            // A last row of tiles can have fewer rows than a tile is long. Without the clearing,
            // its lower part would repeat rows of the tile before.
            std::fill(tile_.begin(), tile_.end(), 0);
            for (uint32_t r = 0; r < rows; ++r)
                std::copy_n(plane + r * rowStride_ + column, tileRowBytes_, tile_.data() + r * tileRowBytes_);
            const uint32_t tile = TIFFComputeTile(tiff_, x, firstRow, 0, static_cast<uint16_t>(p));
            // Unlike a strip, a tile is encoded at full size even where the page ends inside it.
            if (TIFFWriteEncodedTile(tiff_, tile, tile_.data(), static_cast<tmsize_t>(tile_.size())) < 0)
                return fail("a tile cannot be written", error);
        }
    }
    return true;
}

bool TiffWriter::writeRows(int rows, const uint8_t* samples, const uint8_t* alpha, std::string* error)
{
    stream_.error.clear();
    // The sum is made in 64 bits so that it cannot wrap, and negative counts are refused before
    // the cast. Zero rows on an open page are accepted and change nothing.
    if (!pageOpen_ || rows < 0 || uint64_t(row_) + uint64_t(rows) > height_) {
        *error = "rows were given past the end of the page";
        return false;
    }
    // Five is the most a page can need: four CMYK planes and alpha. A chunky page uses just the
    // first.
    uint8_t* planeRows[5] = {};
    for (int i = 0; i < rows; ++i) {
        // Position of the row inside its chunk: row 18 with 16-row chunks goes to buffered row 2.
        const uint64_t inChunk = uint64_t(row_ % chunkRows_) * rowStride_;
        for (int p = 0; p < layout_.planes(); ++p)
            planeRows[p] = chunk_.data() + uint64_t(p) * chunkRows_ * rowStride_ + inChunk;
        // A page with alpha whose caller passes none is written fully opaque. Given alpha rows are
        // exactly `width` bytes apart.
        const uint8_t* alphaRow = layout_.alpha && alpha ? alpha + uint64_t(i) * layout_.width : opaque_.data();
        FrameToTiffRow(layout_, samples + uint64_t(i) * sampleRowBytes_, alphaRow, levels_.data(), planeRows);
        // Counted before the flush, because flushChunk derives the chunk from the number of rows
        // done.
        ++row_;
        // The second test sends out a last chunk that is not full; the rows left in it would
        // otherwise be lost.
        if ((row_ % chunkRows_ == 0 || row_ == height_) && !flushChunk(error))
            return false;
    }
    // The directory can be written only now, when libtiff knows where every strip or tile went.
    // The page is closed first, so no more rows are accepted even if this fails.
    if (row_ == height_) {
        pageOpen_ = false;
        ++pages_;
        if (!TIFFWriteDirectory(tiff_))
            return fail("the page's directory cannot be written", error);
    }
    return true;
}

bool TiffWriter::finish(std::string* error)
{
    stream_.error.clear();
    // `tiff_` is set once a page has been begun, so with at least one page counted the calls below
    // have a handle to work on.
    if (pageOpen_ || pages_ == 0) {
        *error
            = pageOpen_ ? "the file was finished before the last page's rows were all written" : "no page was written";
        return false;
    }
    // The result is taken here because TIFFCleanup returns none.
    const bool flushed = TIFFFlush(tiff_) != 0;
    TIFFCleanup(tiff_);
    // Tells the destructor that the handle is gone.
    tiff_ = nullptr;
    if (!flushed)
        return fail("the TIFF file cannot be completed", error);
    // Bytes may still sit in the FILE's own buffer, so a full disk can show up only at this flush;
    // ferror also catches a failure from an earlier write.
    if (std::fflush(stream_.file) != 0 || std::ferror(stream_.file)) {
        *error = "the file cannot be written";
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<ImageWriter> OpenTiffWriter(std::FILE* file, std::string* error)
{
    // The nothrow form gives null instead of an exception, so running out of memory is reported
    // like other errors. Nothing is written yet; trouble with the file itself appears at the first
    // beginPage.
    std::unique_ptr<TiffWriter> writer(new (std::nothrow) TiffWriter(file));
    if (!writer) {
        *error = "out of memory";
        return nullptr;
    }
    return writer;
}
