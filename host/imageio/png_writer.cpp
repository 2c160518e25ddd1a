// The PNG writer: the page's layout and metadata planned from its header
// (refused when PNG cannot store it as it is), then rows band by band through
// the C-style layer in png_encode. An interlaced page is held whole and
// written when its last row arrives.
#include "host/imageio/png_writer.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/imageio/image_writer.h"
#include "host/imageio/png_encode.h"

namespace {

const char kXmpKeyword[] = "XML:com.adobe.xmp";
const char kDefaultProfileName[] = "ICC profile";
const int kMaxPaletteEntries = 256;
const double kCentimetresPerMetre = 100;
const double kMetresPerInch = 0.0254;
const double kMaxPhysValue = 2147483647.0;  // a PNG four-byte unsigned integer

// How the page's samples are stored.
struct Layout {
    int colorType = PNG_COLOR_TYPE_GRAY;
    int bitDepth = 8;
    int paletteCount = 0;  // of an indexed page
    bool interlaced = false;
    png_color_16 transparentColour{};
    bool hasTransparentColour = false;
};

// The form the page asks for: its own when it is a PNG form, else PNG's
// plainest (8 bits, not interlaced, no transparent colour).
PngForm FormOf(const ImageHeader& h)
{
    return h.form.kind == ImageFileKind::Png ? h.form.png : PngForm{};
}

bool IsGreyDepth(int depth) { return depth == 1 || depth == 2 || depth == 4 || depth == 8; }

int SmallestPaletteDepth(int count)
{
    int depth = 1;
    while ((1 << depth) < count)
        depth *= 2;
    return depth;
}

bool PlanPalette(const ImageHeader& h, Layout* layout, std::string* error)
{
    const size_t entryBytes = static_cast<size_t>(BytesPerPixel(h.colorModel));
    const size_t count = h.palette.size() / entryBytes;
    if (h.palette.size() % entryBytes != 0 || count > kMaxPaletteEntries) {
        *error = "PNG holds a palette of 1 to 256 colours, not " + std::to_string(count);
        return false;
    }
    if (h.alpha) {
        *error = "PNG keeps a palette image's transparency in its palette, not in an alpha plane";
        return false;
    }
    if (h.paletteAlpha.size() > count) {
        *error = "the palette has more alpha values than colours";
        return false;
    }
    layout->colorType = PNG_COLOR_TYPE_PALETTE;
    layout->paletteCount = static_cast<int>(count);
    if (h.form.kind != ImageFileKind::Png) {
        layout->bitDepth = SmallestPaletteDepth(layout->paletteCount);
        return true;
    }
    layout->bitDepth = h.form.png.bitDepth;
    if (!IsGreyDepth(layout->bitDepth) || (1u << layout->bitDepth) < count) {
        *error = "a palette of " + std::to_string(count) + " colours cannot be stored in " +
                 std::to_string(layout->bitDepth) + " bits per pixel";
        return false;
    }
    return true;
}

bool PlanTransparentColour(const ImageHeader& h, const PngForm& form, Layout* layout, std::string* error)
{
    if (!form.hasTransparentColour)
        return true;
    if (h.alpha || !h.palette.empty()) {
        *error = "a transparent colour is for grey or RGB images without alpha";
        return false;
    }
    const unsigned top = (1u << layout->bitDepth) - 1;
    const int components = h.colorModel == kModelGrey ? 1 : 3;
    for (int c = 0; c < components; ++c) {
        if (form.transparentColour[c] > top) {
            *error = "the transparent colour lies beyond the image's " + std::to_string(layout->bitDepth) + "-bit levels";
            return false;
        }
    }
    png_color_16& t = layout->transparentColour;
    t.gray = form.transparentColour[0];
    t.red = form.transparentColour[0];
    t.green = form.transparentColour[1];
    t.blue = form.transparentColour[2];
    layout->hasTransparentColour = true;
    return true;
}

bool PlanLayout(const ImageHeader& h, Layout* layout, std::string* error)
{
    if (h.colorModel != kModelGrey && h.colorModel != kModelRgb) {
        *error = std::string("PNG stores no ") + ColorModelName(h.colorModel) + " samples";
        return false;
    }
    if (h.width < 1 || h.height < 1 || static_cast<png_uint_32>(h.width) > kPngMaxSide ||
        static_cast<png_uint_32>(h.height) > kPngMaxSide) {
        *error = "PNG images here are 1 to " + std::to_string(kPngMaxSide) + " pixels wide and high";
        return false;
    }
    const PngForm form = FormOf(h);
    layout->interlaced = form.interlaced;
    if (!h.palette.empty())
        return PlanPalette(h, layout, error);
    const bool grey = h.colorModel == kModelGrey;
    layout->colorType = grey ? (h.alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                             : (h.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    layout->bitDepth = form.bitDepth;
    const bool fewerBitsAllowed = grey && !h.alpha;
    if (!(layout->bitDepth == 8 || (fewerBitsAllowed && IsGreyDepth(layout->bitDepth)))) {
        *error = "PNG images are written with " +
                 std::string(fewerBitsAllowed ? "1, 2, 4 or 8" : "8") + " bits per sample here, not " +
                 std::to_string(layout->bitDepth);
        return false;
    }
    return PlanTransparentColour(h, form, layout, error);
}

// Metadata in libpng's terms, pointing into the header and into this plan;
// both outlive PngEncodeBegin, which copies what it needs.
struct MetadataPlan {
    std::vector<png_color> palette;
    std::vector<png_text> texts;
    std::vector<png_unknown_chunk> verbatim;
    std::string xmp;
    bool hasPhys = false;
    png_uint_32 physX = 0, physY = 0;
    int physUnit = PNG_RESOLUTION_UNKNOWN;
};

void PlanPaletteColours(const ImageHeader& h, const Layout& layout, MetadataPlan* plan)
{
    const int entryBytes = BytesPerPixel(h.colorModel);
    for (int i = 0; i < layout.paletteCount; ++i) {
        const uint8_t* p = &h.palette[static_cast<size_t>(i) * entryBytes];
        png_color c;
        c.red = entryBytes == 1 ? p[0] : p[2];
        c.green = entryBytes == 1 ? p[0] : p[1];
        c.blue = p[0];
        plan->palette.push_back(c);
    }
}

png_text TextOf(const ImageText& t)
{
    png_text text{};
    text.key = const_cast<char*>(t.keyword.c_str());
    text.text = const_cast<char*>(t.text.c_str());
    if (t.international) {
        text.compression = t.compressed ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE;
        text.lang = const_cast<char*>(t.language.c_str());
        text.lang_key = const_cast<char*>(t.translatedKeyword.c_str());
    } else {
        text.compression = t.compressed ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
    }
    return text;
}

void PlanTexts(const ImageMetadata& m, MetadataPlan* plan)
{
    bool xmpIsText = false;
    for (const ImageText& t : m.texts) {
        plan->texts.push_back(TextOf(t));
        xmpIsText = xmpIsText || t.keyword == kXmpKeyword;
    }
    if (m.xmp.empty() || xmpIsText)
        return;
    plan->xmp.assign(m.xmp.begin(), m.xmp.end());
    png_text text{};
    text.compression = PNG_ITXT_COMPRESSION_NONE;
    text.key = const_cast<char*>(kXmpKeyword);
    text.text = const_cast<char*>(plan->xmp.c_str());
    text.lang = const_cast<char*>("");
    text.lang_key = const_cast<char*>("");
    plan->texts.push_back(text);
}

// sRGB, gAMA and cHRM go before the palette, tIME after it.
void PlanVerbatim(const ImageMetadata& m, MetadataPlan* plan)
{
    if (m.from != ImageFileKind::Png)
        return;
    for (const PngChunk& c : m.pngChunks) {
        const bool before = !std::strcmp(c.type, "sRGB") || !std::strcmp(c.type, "gAMA") || !std::strcmp(c.type, "cHRM");
        if (!before && std::strcmp(c.type, "tIME") != 0)
            continue;
        png_unknown_chunk chunk{};
        std::memcpy(chunk.name, c.type, 5);
        chunk.data = const_cast<png_byte*>(c.data.data());
        chunk.size = c.data.size();
        chunk.location = before ? PNG_HAVE_IHDR : PNG_HAVE_PLTE;
        plan->verbatim.push_back(chunk);
    }
}

bool PhysValue(double resolution, double scale, png_uint_32* value)
{
    const double v = std::round(resolution * scale);
    if (!(v >= 0 && v <= kMaxPhysValue))
        return false;
    *value = static_cast<png_uint_32>(v);
    return true;
}

bool PlanResolution(const ImageMetadata& m, MetadataPlan* plan, std::string* error)
{
    if (!m.hasResolution)
        return true;
    double scale = 1;
    plan->physUnit = PNG_RESOLUTION_METER;
    switch (m.resolutionUnit) {
    case ResolutionUnit::Centimetre: scale = kCentimetresPerMetre; break;
    case ResolutionUnit::Inch: scale = 1 / kMetresPerInch; break;
    case ResolutionUnit::None: plan->physUnit = PNG_RESOLUTION_UNKNOWN; break;
    }
    if (!PhysValue(m.xResolution, scale, &plan->physX) || !PhysValue(m.yResolution, scale, &plan->physY)) {
        *error = "the resolution lies beyond what PNG stores";
        return false;
    }
    plan->hasPhys = true;
    return true;
}

class PngWriter : public ImageWriter {
public:
    explicit PngWriter(std::FILE* file) : file_(file) {}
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
    Layout layout_;
    int width_ = 0;
    int height_ = 0;
    int sampleBytes_ = 1;      // per pixel, as the host gives them
    bool alpha_ = false;
    bool begun_ = false;
    bool failed_ = false;
    int rowsWritten_ = 0;
    size_t storedRowBytes_ = 0;  // a row as libpng takes it: one byte per sample
    std::vector<uint8_t> row_;
    std::unique_ptr<uint8_t[]> image_;  // an interlaced page, whole
};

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
    if (!PlanLayout(header, &layout_, error))
        return false;
    const ImageMetadata& m = header.metadata;
    MetadataPlan plan;
    if (!PlanResolution(m, &plan, error))
        return false;
    PlanPaletteColours(header, layout_, &plan);
    PlanTexts(m, &plan);
    PlanVerbatim(m, &plan);

    width_ = header.width;
    height_ = header.height;
    alpha_ = header.alpha;
    sampleBytes_ = header.palette.empty() ? BytesPerPixel(header.colorModel) : 1;
    storedRowBytes_ = static_cast<size_t>(width_) * (sampleBytes_ + alpha_);
    row_.resize(storedRowBytes_);
    if (layout_.interlaced && !holdImage(error))
        return false;

    PngEncodeSetup s{};
    s.width = static_cast<png_uint_32>(width_);
    s.height = static_cast<png_uint_32>(height_);
    s.bitDepth = layout_.bitDepth;
    s.colorType = layout_.colorType;
    s.interlaced = layout_.interlaced;
    s.bgr = (layout_.colorType & PNG_COLOR_MASK_COLOR) && layout_.colorType != PNG_COLOR_TYPE_PALETTE;
    s.packing = layout_.bitDepth < 8;
    s.palette = plan.palette.data();
    s.paletteCount = layout_.paletteCount;
    s.paletteAlpha = header.paletteAlpha.data();
    s.paletteAlphaCount = static_cast<int>(header.paletteAlpha.size());
    s.transparentColour = layout_.hasTransparentColour ? &layout_.transparentColour : nullptr;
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
    if (!PngEncodeBegin(&encode_, &s))
        return fail("cannot write the PNG header", error);
    begun_ = true;
    return true;
}

bool PngWriter::checkIndices(const uint8_t* samples, std::string* error) const
{
    for (int x = 0; x < width_; ++x) {
        if (samples[x] >= layout_.paletteCount) {
            *error = "a pixel's index " + std::to_string(samples[x]) + " lies beyond the palette's " +
                     std::to_string(layout_.paletteCount) + " colours";
            return false;
        }
    }
    return true;
}

// One row as libpng takes it: samples and alpha interleaved, grey of fewer
// bits as the nearest of its stored levels (packed by libpng).
const uint8_t* PngWriter::storedRow(const uint8_t* samples, const uint8_t* alpha)
{
    if (alpha_) {
        uint8_t* to = row_.data();
        for (int x = 0; x < width_; ++x) {
            for (int c = 0; c < sampleBytes_; ++c)
                *to++ = *samples++;
            *to++ = alpha[x];
        }
        return row_.data();
    }
    if (layout_.colorType == PNG_COLOR_TYPE_GRAY && layout_.bitDepth < 8) {
        const unsigned top = (1u << layout_.bitDepth) - 1;
        for (int x = 0; x < width_; ++x)
            row_[x] = static_cast<uint8_t>((samples[x] * top + 127) / 255);
        return row_.data();
    }
    return samples;
}

bool PngWriter::writeHeldImage(std::string* error)
{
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
    if (rows < 0 || rows > height_ - rowsWritten_) {
        *error = "more rows than the page has left";
        return false;
    }
    const size_t sampleRowBytes = static_cast<size_t>(width_) * sampleBytes_;
    for (int i = 0; i < rows; ++i) {
        const uint8_t* s = samples + static_cast<size_t>(i) * sampleRowBytes;
        const uint8_t* a = alpha_ ? alpha + static_cast<size_t>(i) * width_ : nullptr;
        if (layout_.colorType == PNG_COLOR_TYPE_PALETTE && !checkIndices(s, error)) {
            failed_ = true;
            return false;
        }
        const uint8_t* stored = storedRow(s, a);
        if (layout_.interlaced)
            std::memcpy(image_.get() + static_cast<size_t>(rowsWritten_) * storedRowBytes_, stored, storedRowBytes_);
        else if (!PngEncodeRow(&encode_, stored))
            return fail("cannot write the PNG image data", error);
        ++rowsWritten_;
    }
    if (layout_.interlaced && rowsWritten_ == height_ && rows > 0)
        return writeHeldImage(error);
    return true;
}

bool PngWriter::finish(std::string* error)
{
    if (!begun_ || failed_ || rowsWritten_ != height_) {
        *error = failed_ ? "the PNG file could not be written" : "the page's rows were not all written";
        return false;
    }
    if (!PngEncodeEnd(&encode_))
        return fail("cannot end the PNG file", error);
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
        *error = "the output cannot be written";
        return false;
    }
    return true;
}

} // namespace

bool PngWriteHoldsWholePage(const ImageHeader& header)
{
    return header.form.kind == ImageFileKind::Png && header.form.png.interlaced;
}

std::unique_ptr<ImageWriter> OpenPngWriter(std::FILE* file, std::string* error)
{
    std::unique_ptr<PngWriter> writer(new PngWriter(file));
    if (!writer->open(error))
        return nullptr;
    return writer;
}
