// The PNG writer: the form it stores the page in and its metadata, planned
// from its header (refused when PNG cannot store it as it is), then rows
// band by band through the C-style layer in png_encode. An interlaced page
// is held whole and written when its last row arrives.

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/imageio/format_openers.h"
#include "host/imageio/packed_levels.h"
#include "host/imageio/png_encode.h"
#include "host/imageio/png_metadata_write.h"
#include "host/imageio/png_write_form.h"

namespace {

// libpng needs a name for an ICC profile; another format's has none.
const char kDefaultProfileName[] = "ICC profile";

// Everything PngEncodeBegin writes, pointing into the header, the stored form
// and the metadata plan.
PngEncodeSetup EncodeSetup(const ImageHeader& header, const PngWriteForm& stored, const PngMetadataPlan& plan)
{
    const ImageMetadata& m = *header.metadata;
    // The setup holds bare pointers, so the header, the stored form and the plan must all stay
    // alive and unchanged until PngEncodeBegin has returned.
    PngEncodeSetup s{};
    s.width = static_cast<png_uint_32>(header.width);
    s.height = static_cast<png_uint_32>(header.height);
    s.bitDepth = stored.bitDepth;
    s.colorType = stored.colorType;
    s.interlaced = stored.interlaced;
    // RGB samples come in the frame layout, blue first, and libpng has to swap them. The palette
    // type has the colour bit set as well, but its rows are indices, and its colours were already
    // put in PLTE's order when the form was planned.
    s.bgr = (stored.colorType & PNG_COLOR_MASK_COLOR) && stored.colorType != PNG_COLOR_TYPE_PALETTE;
    // Rows are handed over with one byte per sample at every depth. Below 8 bits libpng packs
    // them, so at 1 bit eight pixels share a byte.
    s.packing = stored.bitDepth < 8;
    s.palette = stored.palette.data();
    s.paletteCount = stored.paletteCount;
    s.paletteAlpha = header.paletteAlpha.data();
    s.paletteAlphaCount = static_cast<int>(header.paletteAlpha.size());
    s.transparentColour = stored.hasTransparentColour ? &stored.transparentColour : nullptr;
    s.background = stored.hasBackground ? &stored.background : nullptr;
    s.iccName = m.iccName.empty() ? kDefaultProfileName : m.iccName.c_str();
    s.icc = m.icc.data();
    s.iccBytes = static_cast<png_uint_32>(m.icc.size());
    s.hasPhys = plan.hasPhys;
    s.physX = plan.physX;
    s.physY = plan.physY;
    s.physUnit = plan.physUnit;
    s.exif = const_cast<png_byte*>(m.exif.data());
    s.exifBytes = static_cast<png_uint_32>(m.exif.size());
    s.texts = plan.texts.data();
    s.textCount = static_cast<int>(plan.texts.size());
    s.verbatim = plan.verbatim.data();
    s.verbatimCount = static_cast<int>(plan.verbatim.size());
    return s;
}

// The calls go in order: open, beginPage once, writeRows until all the page's rows have come, then
// finish. begun_ is set once the header is written, and failed_ once encoding, memory or a pixel's
// index has failed; after that the page cannot go on. A call refused for its arguments alone
// leaves failed_ as it was, so writeRows can be called again with the right ones.
class PngWriter : public ImageWriter {
public:
    explicit PngWriter(std::FILE* file) : file_(file) {}
    // Ends the encoder's state on every path, also after a failure. The FILE itself is not closed
    // here.
    ~PngWriter() override { PngEncodeClose(&encode_); }

    bool open(std::string* error);
    bool beginPage(const ImageHeader& header, std::string* error) override;
    bool writeRows(int rows, const uint8_t* samples, const uint8_t* alpha, std::string* error) override;
    bool finish(std::string* error) override;

private:
    bool fail(const char* what, std::string* error);
    bool holdImage(std::string* error);
    bool checkIndices(const uint8_t* samples, std::string* error) const;
    const uint8_t* storedRow(const uint8_t* samples, const uint8_t* alpha);
    bool writeHeldImage(std::string* error);

    std::FILE* file_;
    PngEncode encode_{};
    PngWriteForm stored_;
    int width_ = 0;
    int height_ = 0;
    int sampleBytes_ = 1;      // per pixel, as the host gives them
    bool alpha_ = false;
    bool begun_ = false;
    bool failed_ = false;
    // Rows taken from the caller. On an interlaced page they may still be waiting in image_, not
    // yet in the file.
    int rowsWritten_ = 0;
    size_t storedRowBytes_ = 0;  // a row as libpng takes it: one byte per sample
    std::vector<uint8_t> row_;
    std::unique_ptr<uint8_t[]> image_;  // an interlaced page, whole
};

// For failures of the encode layer only, since the reason is read from its messages; other
// failures write their own words. It returns false, so that callers can write "call || fail(...)".
bool PngWriter::fail(const char* what, std::string* error)
{
    failed_ = true;
    *error = std::string(what) + ": " + encode_.messages.error;
    return false;
}

bool PngWriter::open(std::string* error)
{
    return PngEncodeOpen(&encode_, file_) || fail("cannot start a PNG file", error);
}

bool PngWriter::holdImage(std::string* error)
{
    // The size is worked out in 64 bits and tested before the cast to size_t, which would cut it
    // short on a 32-bit build. When it does not fit, image_ stays null and takes the same way out
    // as a failed allocation.
    const uint64_t bytes = PngWholeImageBytes(storedRowBytes_, height_);
    if (PngFitsInMemory(bytes))
        image_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    if (!image_) {
        failed_ = true;
        *error = "not enough memory to hold the interlaced image (" + std::to_string(bytes >> 20) + " MB)";
        return false;
    }
    return true;
}

bool PngWriter::beginPage(const ImageHeader& header, std::string* error)
{
    if (begun_ || failed_) {
        *error = "a PNG file holds one page";
        return false;
    }
    if (!PlanPngWriteForm(header, &stored_, error))
        return false;
    // Lives until the end of this method, long enough for PngEncodeBegin, which reads it through
    // the setup.
    PngMetadataPlan plan;
    if (!PlanPngMetadata(*header.metadata, &plan, error))
        return false;

    width_ = header.width;
    height_ = header.height;
    alpha_ = header.alpha;
    // A palette page has one index byte per pixel; its colour model describes the palette's
    // entries, not its rows.
    sampleBytes_ = header.palette.empty() ? BytesPerPixel(header.colorModel) : 1;
    // alpha_ counts as 0 or 1: a row of 100 RGB pixels with alpha takes 100 * (3 + 1) = 400 bytes.
    // holdImage needs this size and the height, so both are set before it is called.
    storedRowBytes_ = static_cast<size_t>(width_) * (sampleBytes_ + alpha_);
    row_.resize(storedRowBytes_);
    // Memory is taken before the header is written, so a page too large to hold is refused with
    // nothing of it in the file.
    if (stored_.interlaced && !holdImage(error))
        return false;

    const PngEncodeSetup s = EncodeSetup(header, stored_, plan);
    if (!PngEncodeBegin(&encode_, &s))
        return fail("cannot write the PNG header", error);
    begun_ = true;
    return true;
}

bool PngWriter::checkIndices(const uint8_t* samples, std::string* error) const
{
    for (int x = 0; x < width_; ++x) {
        // With 16 colours, index 15 passes and 16 is refused. Setting failed_ is left to
        // writeRows, as this method is const.
        if (samples[x] >= stored_.paletteCount) {
            *error = "a pixel's index " + std::to_string(samples[x]) + " lies beyond the palette's " +
                     std::to_string(stored_.paletteCount) + " colours";
            return false;
        }
    }
    return true;
}

// One row as libpng takes it: samples and alpha interleaved, grey of fewer
// bits as the nearest of its stored levels (packed by libpng).
const uint8_t* PngWriter::storedRow(const uint8_t* samples, const uint8_t* alpha)
{
    // The result points to row_, which the next call overwrites, or to the caller's own samples.
    // writeRows therefore encodes or copies each row before it asks for another.
    if (alpha_) {
        uint8_t* to = row_.data();
        for (int x = 0; x < width_; ++x) {
            for (int c = 0; c < sampleBytes_; ++c)
                *to++ = *samples++;
            *to++ = alpha[x];
        }
        return row_.data();
    }
    // Palette indices may have fewer than 8 bits too, but they must go through unchanged, so the
    // test is for the grey type and not for the depth alone.
    if (stored_.colorType == PNG_COLOR_TYPE_GRAY && stored_.bitDepth < 8) {
        for (int x = 0; x < width_; ++x)
            row_[x] = NearestStoredLevel(samples[x], static_cast<unsigned>(stored_.bitDepth));
        return row_.data();
    }
    return samples;
}

bool PngWriter::writeHeldImage(std::string* error)
{
    // libpng goes over an interlaced image in several passes and so wants a pointer to each row of
    // the whole image at once.
    std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[static_cast<size_t>(height_)]);
    if (!rows) {
        failed_ = true;
        *error = "not enough memory to write the interlaced image";
        return false;
    }
    for (int y = 0; y < height_; ++y)
        rows[y] = image_.get() + static_cast<size_t>(y) * storedRowBytes_;
    return PngEncodeImage(&encode_, rows.get()) || fail("cannot write the PNG image data", error);
}

bool PngWriter::writeRows(int rows, const uint8_t* samples, const uint8_t* alpha, std::string* error)
{
    if (!begun_ || failed_) {
        *error = begun_ ? "the PNG file could not be written" : "rows before the page's header";
        return false;
    }
    // Comparing with the rows left, not adding rows to rowsWritten_, keeps a huge count from
    // overflowing. Zero rows are allowed.
    if (rows < 0 || rows > height_ - rowsWritten_ || (alpha_ && !alpha)) {
        *error = alpha_ && !alpha ? "no alpha plane for the page's rows" : "more rows than the page has left";
        return false;
    }
    const size_t sampleRowBytes = static_cast<size_t>(width_) * sampleBytes_;
    for (int i = 0; i < rows; ++i) {
        const uint8_t* s = samples + static_cast<size_t>(i) * sampleRowBytes;
        // Without an alpha plane the pointer stays null, and storedRow does not touch it.
        const uint8_t* a = alpha_ ? alpha + static_cast<size_t>(i) * width_ : nullptr;
        // Indices are checked before their row is stored. Earlier rows of the band may already be
        // in the file by then, so the page is given up.
        if (stored_.colorType == PNG_COLOR_TYPE_PALETTE && !checkIndices(s, error)) {
            failed_ = true;
            return false;
        }
        const uint8_t* stored = storedRow(s, a);
        // rowsWritten_ runs on across calls, so each band lands below the one before it in the
        // held image.
        if (stored_.interlaced)
            std::memcpy(image_.get() + static_cast<size_t>(rowsWritten_) * storedRowBytes_, stored, storedRowBytes_);
        else if (!PngEncodeRow(&encode_, stored))
            return fail("cannot write the PNG image data", error);
        ++rowsWritten_;
    }
    // On a page 10 rows high, bands of 4, 4 and 2 write the image at the third call. A later call
    // with no rows still finds the count at 10, and the test for rows > 0 keeps it from writing
    // the image again.
    if (stored_.interlaced && rowsWritten_ == height_ && rows > 0)
        return writeHeldImage(error);
    return true;
}

bool PngWriter::finish(std::string* error)
{
    // A page cut short is refused before PngEncodeEnd, so the file is not ended as if it were
    // whole.
    if (!begun_ || failed_ || rowsWritten_ != height_) {
        *error = failed_ ? "the PNG file could not be written" : "the page's rows were not all written";
        return false;
    }
    if (!PngEncodeEnd(&encode_))
        return fail("cannot end the PNG file", error);
    // The last bytes may still lie in the stream's buffer, so a full disk can first show in this
    // flush. ferror also reports a write that failed earlier.
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
        *error = "the output cannot be written";
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<ImageWriter> OpenPngWriter(std::FILE* file, std::string* error)
{
    std::unique_ptr<PngWriter> writer(new PngWriter(file));
    // When open fails, the writer is destroyed on return, so PngEncodeClose also runs on an
    // encoder that did not start.
    if (!writer->open(error))
        return nullptr;
    return writer;
}
