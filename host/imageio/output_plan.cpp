#include "host/imageio/output_plan.h"

#include <algorithm>
#include <vector>

#include "host/imageio/jpeg_metadata.h"
#include "host/imageio/packed_levels.h"
#include "host/imageio/tiff_metadata.h"
#include "host/imageio/transparent_key.h"
#include "host/imageio/xmp_encoding.h"

namespace {

// libtiff's tag values, named once for the forms the plan makes.
const uint16_t kTiffLzw = 5;
const uint16_t kTiffJpeg = 7;
const uint16_t kTiffNoPredictor = 1;
const uint16_t kTiffHorizontalPredictor = 2;
const uint16_t kTiffMinIsBlack = 1;
const uint16_t kTiffRgb = 2;
const uint16_t kTiffPalette = 3;
const uint16_t kTiffSeparated = 5;

// An index has at most 8 bits, which can name no more than 256 entries.
const size_t kMaxPaletteEntries = 256;

// BMP's headers the writer does not make again, and its calibrated colour
// space type.
const uint32_t kBmpCoreHeader = 12;
const uint32_t kBmpV2Header = 52;
const uint32_t kBmpCalibratedSpace = 0;

const char kKeyAsAlphaReason[] = "the transparent colour became an alpha channel: reduced to 8 bits, other "
                                 "levels would meet it";

// What the plan asks of an input page, read once from its header.
struct InputShape {
    bool indexed = false;
    bool greyPalette = false;   // indexed, the entries one grey byte each
    bool alpha = false;         // an alpha plane, or a palette's alpha below 255 somewhere
    size_t entries = 0;         // palette entries
    int greyBits = 8;           // stored bits of a grey image: 1, 2, 4 or 8
    int indexBits = 8;          // stored bits of an index: 1, 2, 4 or 8
};

// Any other depth, such as 16, 24 or 32, makes ShapeOf fall back to 8.
bool IsLowBitDepth(int bits) { return bits == 1 || bits == 2 || bits == 4; }

// Grey of 2 or 4 bits has too few levels for the corrected greys (levels
// merge, and a sample lands up to 42 levels off the table): it is stored at
// 8 bits. The two levels of 1 bit, black and white, stay as they are under
// every gamma.
bool GreyNeedsMoreBits(const ImageHeader& input, int stored)
{
    return input.palette.empty() && input.colorModel == kModelGrey && !input.alpha && (stored == 2 || stored == 4);
}

std::string MoreBitsReason(int stored)
{
    return std::to_string(stored) + "-bit levels cannot hold every corrected grey";
}

// A PNG colour of `bits`-bit levels (grey in [0]) as 8-bit levels.
void WidenStoredColour(uint16_t levels[3], int bits)
{
    const unsigned top = (1u << bits) - 1;
    for (int c = 0; c < 3; ++c)
        levels[c] = static_cast<uint16_t>(levels[c] * 255u / top);
}

// An empty list counts as opaque, and so does one whose entries are all 255.
bool HasTranslucentEntry(const std::vector<uint8_t>& paletteAlpha)
{
    for (uint8_t a : paletteAlpha) {
        if (a != 255)
            return true;
    }
    return false;
}

// The depth the input's own format stored its samples (grey) or indices
// (palette) at, as its reader recorded it in the form.
int StoredBits(const ImageForm& form)
{
    switch (form.kind) {
    case ImageFileKind::Png: return form.png.bitDepth;
    case ImageFileKind::Tiff: return form.tiff.bitsPerSample;
    case ImageFileKind::Bmp: return form.bmp.bitsPerPixel;
    case ImageFileKind::Jpeg:
    case ImageFileKind::Gif:
    case ImageFileKind::Webp:
    case ImageFileKind::Unknown: break;
    }
    return 8;
}

InputShape ShapeOf(const ImageHeader& input)
{
    InputShape shape;
    const int modelBytes = BytesPerPixel(input.colorModel);
    shape.indexed = !input.palette.empty();
    shape.greyPalette = shape.indexed && input.colorModel == kModelGrey;
    shape.entries = modelBytes > 0 ? input.palette.size() / static_cast<size_t>(modelBytes) : 0;
    shape.alpha = input.alpha || (shape.indexed && HasTranslucentEntry(input.paletteAlpha));
    const int stored = StoredBits(input.form);
    if (!shape.indexed && input.colorModel == kModelGrey && stored == 1)
        shape.greyBits = stored;
    if (shape.indexed) {
        const int stored8 = IsLowBitDepth(stored) ? stored : 8;
        const int needed = FewestIndexBits(shape.entries);
        shape.indexBits = stored8 > needed ? stored8 : needed;
    }
    return shape;
}

// Why a header cannot be planned at all, or empty.
std::string HeaderFault(const ImageHeader& input, const InputShape& shape)
{
    const int modelBytes = BytesPerPixel(input.colorModel);
    // Must come first: the palette test below takes a remainder by modelBytes, which would divide
    // by zero.
    if (modelBytes == 0)
        return "the page's colour model is not one the host writes";
    if (input.width < 1 || input.height < 1)
        return "the page has no pixels";
    if (shape.indexed && input.palette.size() % static_cast<size_t>(modelBytes) != 0)
        return "the palette is not a whole number of colours";
    if (shape.entries > kMaxPaletteEntries)
        return "the palette has more than 256 colours";
    return std::string();
}

// What each format's writer holds of the neutral metadata (every one holds
// the ICC profile; all but BMP the rest unless said here).
struct MetadataRoom {
    bool icc = true;
    bool exif = true;
    bool xmp = true;
    bool iptc = true;
    bool anyText = true;
    bool (*holdsText)(const std::string& keyword) = nullptr;  // the texts kept when not anyText
    const char* holds = "";                                    // the note's words for what it holds
};

bool IsComment(const std::string& keyword) { return keyword == "Comment"; }

MetadataRoom RoomFor(ImageFileKind kind)
{
    MetadataRoom room;
    switch (kind) {
    case ImageFileKind::Jpeg:
        room.anyText = false;
        room.holdsText = IsComment;
        room.holds = "JPEG holds only a comment";
        break;
    case ImageFileKind::Png:
        room.iptc = false;
        room.holds = "PNG holds no IPTC";
        break;
    case ImageFileKind::Bmp:
        room.exif = room.xmp = room.iptc = room.anyText = false;
        room.holds = "BMP holds only the ICC profile and the resolution";
        break;
    case ImageFileKind::Gif:
        room.icc = room.exif = room.iptc = room.anyText = false;
        room.holdsText = IsComment;
        room.holds = "GIF holds only comments and XMP";
        break;
    case ImageFileKind::Webp:
        room.iptc = room.anyText = false;
        room.holds = "WebP holds only ICC, EXIF and XMP";
        break;
    case ImageFileKind::Tiff:
        room.anyText = false;
        room.holdsText = TiffHoldsText;
        room.holds = "TIFF holds only a description, the software, the creation time, the author and the copyright";
        break;
    case ImageFileKind::Unknown: break;
    }
    return room;
}

// A TIFF's tags that no other format has a place for (the orientation
// travels in the EXIF block): "TIFF tags 297 and 33550", or empty.
std::string TiffOnlyTags(const ImageMetadata& m)
{
    const uint32_t kOrientation = 274;
    std::vector<std::string> tags;
    for (const TiffField& field : m.tiffFields)
        if (field.tag != kOrientation)
            tags.push_back(std::to_string(field.tag));
    std::string words;
    for (size_t i = 0; i < tags.size(); ++i)
        words += (i == 0 ? "" : i + 1 == tags.size() ? " and " : ", ") + tags[i];
    return tags.empty() ? words : (tags.size() == 1 ? "TIFF tag " : "TIFF tags ") + words;
}

// ---- The output line's words for a planned header.

const char* ModelWord(const ImageHeader& header)
{
    // A palette is tested first, since colorModel then gives the model of its entries rather than
    // that of the stored rows.
    if (!header.palette.empty())
        return header.colorModel == kModelGrey ? "grey palette" : "palette";
    return header.colorModel == kModelGrey ? "grey" : ColorModelName(header.colorModel);
}

std::string AlphaWords(const ImageHeader& header)
{
    if (header.alpha || HasTranslucentEntry(header.paletteAlpha))
        return " with alpha";
    return std::string();
}

// The factors say how many luma samples stand beside one chroma sample: 2 by 2 halves the chroma
// both ways (4:2:0), 2 by 1 only across (4:2:2).
std::string SamplingWords(const JpegForm& jpeg)
{
    if (jpeg.lumaHorizontal == 2 && jpeg.lumaVertical == 2)
        return ", 4:2:0";
    if (jpeg.lumaHorizontal == 2 && jpeg.lumaVertical == 1)
        return ", 4:2:2";
    return ", 4:4:4";
}

const char* TiffCompressionWord(uint16_t compression)
{
    switch (compression) {
    case 1: return "uncompressed";
    case kTiffLzw: return "LZW";
    case kTiffJpeg: return "JPEG-compressed";
    case 8: return "Deflate";
    case 32773: return "PackBits";
    case 34925: return "LZMA";
    case 2: return "CCITT RLE";
    case 3: return "CCITT Group 3";
    case 4: return "CCITT Group 4";
    default: return "compressed";
    }
}

std::string Describe(const ImageHeader& header)
{
    const std::string model = ModelWord(header);
    const std::string alpha = AlphaWords(header);
    switch (header.form.kind) {
    case ImageFileKind::Jpeg:
        return model + " JPEG at quality " + std::to_string(header.form.jpeg.quality) +
               (header.colorModel == kModelRgb ? SamplingWords(header.form.jpeg) : std::string());
    case ImageFileKind::Png:
        return std::to_string(header.form.png.bitDepth) + "-bit " + model + " PNG" + alpha;
    case ImageFileKind::Tiff:
        return std::string(TiffCompressionWord(header.form.tiff.compression)) + " " +
               std::to_string(header.form.tiff.bitsPerSample) + "-bit " + model + " TIFF" + alpha;
    case ImageFileKind::Bmp:
        return std::to_string(header.form.bmp.bitsPerPixel) + "-bit " + model + " BMP" + alpha;
    case ImageFileKind::Gif:
        return model + " GIF" + alpha;
    case ImageFileKind::Webp:
        return (header.form.webp.lossless ? "lossless " + model + " WebP"
                                          : model + " WebP at quality " + std::to_string(header.form.webp.quality)) +
               alpha;
    case ImageFileKind::Unknown: break;
    }
    return model;
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string all;
    for (const std::string& part : parts)
        all += (all.empty() ? "" : "; ") + part;
    return all;
}

// ---- Forms of an output in another format than its input.

JpegForm JpegFormFor(const OutputOptions& options)
{
    JpegForm jpeg;
    // Zero means that the user gave no quality.
    jpeg.quality = options.quality > 0 ? options.quality : kDefaultJpegQuality;
    jpeg.lumaHorizontal = 1;
    jpeg.lumaVertical = 1;
    jpeg.progressive = false;
    return jpeg;
}

// The palette decides before the model, because an indexed page still carries its entries' colour
// model.
uint16_t TiffPhotometric(const ImageHeader& output)
{
    if (!output.palette.empty())
        return kTiffPalette;
    switch (output.colorModel) {
    case kModelGrey: return kTiffMinIsBlack;
    case kModelCmyk: return kTiffSeparated;
    default: return kTiffRgb;
    }
}

// Call it after the palette has been kept or cleared and the colour model settled: both the
// predictor and the photometric value follow from them.
TiffForm TiffFormFor(const ImageHeader& output, int bits)
{
    TiffForm tiff;
    tiff.compression = kTiffLzw;
    const bool fullBytes = bits == 8 && output.palette.empty();
    tiff.predictor = fullBytes ? kTiffHorizontalPredictor : kTiffNoPredictor;
    tiff.photometric = TiffPhotometric(output);
    tiff.bitsPerSample = static_cast<uint16_t>(bits);
    return tiff;
}

// The rules of the table for one output format. `output` arrives as a copy
// of the input with the output's kind; each rule changes what it must and
// says why in `reasons`.
class CrossFormatPlanner {
public:
    // out_ is the plan's own header under another name, so each change to it lands in the result.
    // input_ stays as read, and the rules test it for what the page was.
    CrossFormatPlanner(const ImageHeader& input, const InputShape& shape, ImageFileKind kind,
                       const OutputOptions& options, OutputPlan* plan)
        : input_(input), shape_(shape), kind_(kind), options_(options), plan_(*plan), out_(plan->header)
    {}

    void plan()
    {
        const char* format = ImageFileKindName(kind_);
        if (input_.colorModel == kModelCmyk && kind_ != ImageFileKind::Jpeg && kind_ != ImageFileKind::Tiff) {
            refuse(std::string("CMYK cannot be written as ") + format + ": " + format + " holds no CMYK");
            return;
        }
        switch (kind_) {
        case ImageFileKind::Jpeg: planJpeg(); break;
        case ImageFileKind::Png: planPng(); break;
        case ImageFileKind::Tiff: planTiff(); break;
        case ImageFileKind::Bmp: planBmp(); break;
        case ImageFileKind::Gif:
            if (!planGif())
                return;
            break;
        case ImageFileKind::Webp: planWebp(); break;
        case ImageFileKind::Unknown: refuse("no image format to write"); return;
        }
        noteMetadataLost();
        if (kind_ == ImageFileKind::Png)
            reencodeXmp();
        noteJpegSegmentsLost(format);
        notePngChunksLost(format);
        if (!input_.metadata->jpegTrailer.empty())
            reasons_.push_back("the data after the JPEG image (" + std::to_string(input_.metadata->jpegTrailer.size()) +
                               " bytes) dropped: only a JPEG output keeps it");
        if (input_.form.kind == ImageFileKind::Png && input_.form.png.hasTransparentColour)
            reasons_.push_back(std::string("the transparent colour dropped: ") + format + " holds none");
        if (input_.form.kind == ImageFileKind::Png && input_.form.png.hasBackground)
            reasons_.push_back(std::string("the background colour dropped: ") + format + " holds none");
        noteBmpHeaderLost(format);
        if (input_.reducedFrom16Bits)
            reasons_.push_back("reduced from 16 bits per sample");
        if (input_.form.kind == ImageFileKind::Png && input_.form.png.transparentColourAsAlpha)
            reasons_.push_back(kKeyAsAlphaReason);
        if (GreyNeedsMoreBits(input_, StoredBits(input_.form)))
            reasons_.push_back(MoreBitsReason(StoredBits(input_.form)));
        plan_.note = "as " + Describe(out_) + (reasons_.empty() ? "" : ": " + Joined(reasons_));
    }

private:
    void refuse(const std::string& reason)
    {
        plan_.refused = true;
        plan_.note = reason;
    }

    // The palette's colours (or greys) become the samples.
    void expandPalette()
    {
        plan_.conversion.expandPalette = true;
        plan_.conversion.palette = input_.palette;
        out_.palette.clear();
        out_.paletteAlpha.clear();
    }

    // Goes by shape_.alpha, so it still works after expandPalette has cleared the palette's alpha.
    // A page without transparency gets neither a plane nor a note.
    void keepOrDropAlpha(bool keep)
    {
        if (!shape_.alpha)
            return;
        if (keep) {
            out_.alpha = true;
            return;
        }
        out_.alpha = false;
        plan_.conversion.dropAlpha = true;
        reasons_.push_back(std::string("transparency dropped: ") + ImageFileKindName(kind_) + " holds none");
    }

    void planJpeg()
    {
        if (shape_.indexed) {
            expandPalette();
            // A grey palette turns into plain grey samples, so there is nothing to report.
            if (!shape_.greyPalette)
                reasons_.push_back("JPEG holds no palette");
        }
        keepOrDropAlpha(false);
        out_.form.jpeg = JpegFormFor(options_);
    }

    void planPng()
    {
        PngForm png;
        png.interlaced = false;
        png.bitDepth = 8;
        // PNG palettes hold RGB entries only, so a grey one is expanded to samples of 8 bits.
        if (shape_.greyPalette) {
            expandPalette();
            keepOrDropAlpha(true);
        } else if (shape_.indexed) {
            // The palette and its alpha are already in out_ from the copy, so only the index depth
            // needs setting.
            png.bitDepth = shape_.indexBits;
        } else if (input_.colorModel == kModelGrey && !input_.alpha) {
            // PNG allows grey below 8 bits only without an alpha channel, so grey with alpha keeps
            // the 8 set above.
            png.bitDepth = shape_.greyBits;
        }
        out_.form.png = png;
    }

    void planTiff()
    {
        int bits = 8;
        if (shape_.greyPalette) {
            expandPalette();
            keepOrDropAlpha(true);
        } else if (shape_.indexed && shape_.alpha) {
            // Each pixel takes its entry's colour and alpha, so the samples stay at 8 bits
            // whatever the index depth was.
            expandPalette();
            keepOrDropAlpha(true);
            reasons_.push_back("TIFF palettes hold no transparency");
        } else if (shape_.indexed) {
            bits = shape_.indexBits;
            // shape_.alpha is false here, so the list is empty or all 255 and clearing it loses
            // nothing.
            out_.paletteAlpha.clear();
        } else if (input_.colorModel == kModelGrey && !input_.alpha) {
            bits = shape_.greyBits;
        }
        // Must stay last, since TiffFormFor reads the palette that the branches above may have
        // cleared.
        out_.form.tiff = TiffFormFor(out_, bits);
    }

    void planBmp()
    {
        BmpForm bmp;
        if (shape_.indexed && shape_.alpha) {
            expandPalette();
            keepOrDropAlpha(true);
            // A grey palette expands to grey samples first, and these then become the three equal
            // colours a 32-bit BMP needs; RowConversion's order depends on this.
            if (input_.colorModel == kModelGrey)
                plan_.conversion.greyToBgr = true;
            out_.colorModel = kModelRgb;
            bmp.bitsPerPixel = 32;
            reasons_.push_back("BMP palettes hold no transparency");
        } else if (shape_.indexed) {
            out_.paletteAlpha.clear();
            // BMP indices take 1, 4 or 8 bits here, so 2 goes up to 4, which holds the same
            // entries.
            bmp.bitsPerPixel = shape_.indexBits == 2 ? 4 : shape_.indexBits;
        } else if (input_.colorModel == kModelGrey && input_.alpha) {
            // out_.alpha is already true from the copy, so only the colours change.
            plan_.conversion.greyToBgr = true;
            out_.colorModel = kModelRgb;
            bmp.bitsPerPixel = 32;
            reasons_.push_back("BMP holds no grey with alpha");
        } else if (input_.colorModel == kModelGrey) {
            // Low-bit grey is widened too: shape_.greyBits is not used for BMP.
            bmp.bitsPerPixel = 8;
        } else {
            bmp.bitsPerPixel = input_.alpha ? 32 : 24;
        }
        out_.form.bmp = bmp;
    }

    // A JPEG input's segments whose content the output's writer has no
    // place for (a maker's segment, extended XMP, a multi-picture index).
    void noteJpegSegmentsLost(const char* format)
    {
        if (input_.metadata->from != ImageFileKind::Jpeg)
            return;
        const std::vector<std::string> markers = SegmentsOnlyJpegHolds(input_.metadata->jpegSegments);
        if (markers.empty())
            return;
        std::string words;
        for (const std::string& marker : markers)
            words += (words.empty() ? "" : ", ") + marker;
        reasons_.push_back("the JPEG segments " + words + " dropped: " + format + " holds them nowhere");
    }

    // A PNG input's colour-space and time chunks (sRGB, gAMA, cHRM, tIME),
    // which only a PNG output carries.
    void notePngChunksLost(const char* format)
    {
        const std::vector<PngChunk>& chunks = input_.metadata->pngChunks;
        if (chunks.empty())
            return;
        std::string words;
        for (const PngChunk& chunk : chunks)
            words += (words.empty() ? "" : ", ") + std::string(chunk.type);
        const bool one = chunks.size() == 1;
        reasons_.push_back((one ? "the PNG chunk " : "the PNG chunks ") + words + " dropped: " + format +
                           (one ? " holds it nowhere" : " holds them nowhere"));
    }

    // What a BMP header says that no other format's writer keeps: a
    // calibrated colour space (sRGB and the system's colour space are what
    // every output means anyway), and an alpha mask no pixel uses.
    void noteBmpHeaderLost(const char* format)
    {
        const BmpForm& bmp = input_.form.bmp;
        if (input_.form.kind != ImageFileKind::Bmp)
            return;
        if (bmp.hasColourSpace && bmp.colourSpace == kBmpCalibratedSpace)
            reasons_.push_back(std::string("the BMP header's calibrated colour space dropped: ") + format +
                               " holds none of its kind");
        if (bmp.zeroAlpha)
            reasons_.push_back("the alpha channel of zeros dropped: the image is opaque");
    }

    // PNG holds XMP as UTF-8 text without a NUL: a packet of UTF-16 or
    // UTF-32 goes in re-encoded, every character kept, and one that is no
    // whole text of its encoding is dropped; the line says which.
    void reencodeXmp()
    {
        // Read through the shared block; the output's own copy only when it changes.
        const std::vector<uint8_t>& xmp = input_.metadata->xmp;
        if (xmp.empty())
            return;
        const char* encoding = XmpEncodingName(XmpEncodingOf(xmp));
        const bool utf8 = XmpEncodingOf(xmp) == XmpEncoding::Utf8;
        std::vector<uint8_t> text;
        if (XmpAsUtf8(xmp, &text)) {
            if (!utf8)
                reasons_.push_back(std::string("XMP re-encoded from ") + encoding + " to UTF-8: PNG holds it as UTF-8");
            if (text != xmp)
                out_.metadata.edit().xmp.swap(text);
            return;
        }
        out_.metadata.edit().xmp.clear();
        reasons_.push_back(std::string("XMP dropped: it is no whole ") + encoding +
                           " text, and PNG holds it as UTF-8 text");
    }

    // A palette image as it is; GIF has room for nothing else. Of a
    // palette's alpha GIF keeps one fully transparent entry (the writer
    // takes the first).
    bool planGif()
    {
        if (!shape_.indexed) {
            refuse(std::string("only a palette image can be written as GIF (it holds at most 256 colours); this is ") +
                   ModelWord(input_) + AlphaWords(input_));
            return false;
        }
        int transparent = 0;
        bool translucent = false;
        for (uint8_t a : input_.paletteAlpha) {
            transparent += a == 0;
            translucent = translucent || (a != 0 && a != 255);
        }
        if (translucent || transparent > 1)
            reasons_.push_back("partial transparency dropped: GIF holds one transparent colour");
        // GIF's XMP runs on through its sub-blocks' lengths, where a zero
        // byte would end it.
        const std::vector<uint8_t>& xmp = input_.metadata->xmp;
        if (std::find(xmp.begin(), xmp.end(), 0) != xmp.end()) {
            out_.metadata.edit().xmp.clear();
            reasons_.push_back("XMP dropped: GIF holds it only as text without zero bytes");
        }
        out_.form.gif = GifForm();
        return true;
    }

    // Samples as blue, green, red (WebP holds neither grey nor a palette),
    // alpha kept; lossless, but lossy at the quality of a JPEG input (or
    // --quality).
    void planWebp()
    {
        if (shape_.indexed)
            expandPalette();
        if (input_.colorModel == kModelGrey) {
            plan_.conversion.greyToBgr = true;
            out_.colorModel = kModelRgb;
        }
        keepOrDropAlpha(true);
        WebpForm webp;
        if (input_.form.kind == ImageFileKind::Jpeg) {
            webp.lossless = false;
            webp.quality = options_.quality > 0 ? options_.quality : input_.form.jpeg.quality;
        }
        out_.form.webp = webp;
    }

    // The neutral metadata the output's format has no place for, by name.
    void noteMetadataLost()
    {
        const MetadataRoom room = RoomFor(kind_);
        const ImageMetadata& m = *input_.metadata;
        std::vector<std::string> lost;
        if (!m.icc.empty() && !room.icc)
            lost.push_back("the ICC profile");
        if (!m.exif.empty() && !room.exif)
            lost.push_back("EXIF");
        if (!m.xmp.empty() && !room.xmp)
            lost.push_back("XMP");
        if (!m.iptc.empty() && !room.iptc)
            lost.push_back("IPTC");
        bool textLost = false;
        for (const ImageText& text : out_.metadata->texts)
            textLost = textLost || !(room.anyText || (room.holdsText && room.holdsText(text.keyword)));
        if (textLost)
            lost.push_back("texts");
        const std::string tags = TiffOnlyTags(m);
        if (!tags.empty())
            reasons_.push_back(tags + " dropped: " + ImageFileKindName(kind_) + " has no place for them");

        if (lost.empty())
            return;
        std::string words;
        for (size_t i = 0; i < lost.size(); ++i)
            words += (i == 0 ? "" : i + 1 == lost.size() ? " and " : ", ") + lost[i];
        reasons_.push_back(words + " dropped: " + room.holds);
    }

    const ImageHeader& input_;
    const InputShape& shape_;
    ImageFileKind kind_;
    const OutputOptions& options_;
    OutputPlan& plan_;
    ImageHeader& out_;
    std::vector<std::string> reasons_;
};

// The input's own format: its form as it is, with the changes the user
// asks for and those the writers cannot avoid.
void PlanSameFormat(const ImageHeader& input, const OutputOptions& options, OutputPlan* plan)
{
    ImageForm& form = plan->header.form;
    std::vector<std::string> reasons;
    switch (form.kind) {
    case ImageFileKind::Jpeg:
        if (options.quality > 0) {
            form.jpeg.quality = options.quality;
            form.jpeg.ownTables = false;
        }
        break;
    case ImageFileKind::Tiff:
        if (options.quality > 0 && form.tiff.compression == kTiffJpeg)
            form.tiff.jpegQuality = options.quality;
        if (form.tiff.bitsPerSample > 8)
            form.tiff.bitsPerSample = 8;
        if (GreyNeedsMoreBits(input, form.tiff.bitsPerSample)) {
            reasons.push_back(MoreBitsReason(form.tiff.bitsPerSample));
            form.tiff.bitsPerSample = 8;
        }
        break;
    case ImageFileKind::Png:
        if (form.png.bitDepth > 8)
            form.png.bitDepth = 8;
        if (GreyNeedsMoreBits(input, form.png.bitDepth)) {
            reasons.push_back(MoreBitsReason(form.png.bitDepth));
            WidenStoredColour(form.png.transparentColour, form.png.bitDepth);
            WidenStoredColour(form.png.background, form.png.bitDepth);
            form.png.bitDepth = 8;
        }
        break;
    case ImageFileKind::Bmp:
        if (form.bmp.bitsPerPixel == 16) {
            form.bmp.bitsPerPixel = 24;
            reasons.push_back("the corrected samples need 8 bits each");
        }
        if (form.bmp.runLength) {
            form.bmp.runLength = false;
            reasons.push_back("stored uncompressed");
        }
        if (form.bmp.infoSize == kBmpCoreHeader || form.bmp.infoSize == kBmpV2Header)
            reasons.push_back("with a 40-byte header in place of its " + std::to_string(form.bmp.infoSize) + "-byte one");
        break;
    case ImageFileKind::Webp:
        if (options.quality > 0 && !form.webp.lossless)
            form.webp.quality = options.quality;
        break;
    case ImageFileKind::Gif:
    case ImageFileKind::Unknown: break;
    }
    if (input.reducedFrom16Bits)
        reasons.push_back("reduced from 16 bits per sample");
    if (form.kind == ImageFileKind::Png && form.png.transparentColourAsAlpha)
        reasons.push_back(kKeyAsAlphaReason);
    if (!reasons.empty())
        plan->note = "as " + Describe(plan->header) + ": " + Joined(reasons);
}

// TIFF holds pages of any kind; GIF and WebP the frames of their own
// animations, each on the canvas the first set up.
bool HoldsPages(ImageFileKind kind, const ImageHeader& input)
{
    return kind == ImageFileKind::Tiff ||
           ((kind == ImageFileKind::Gif || kind == ImageFileKind::Webp) && input.form.kind == kind);
}

// ---- The colours beside the samples

// A PNG's stored levels (grey, or red, green, blue) scaled to the 8-bit
// samples the effect takes, and back; `top` is the depth's highest level.
void AddStoredLevels(const uint16_t levels[3], int bpp, int top, std::vector<uint8_t>* samples)
{
    // A frame's pixel is blue first.
    for (int k = 0; k < bpp; ++k)
        samples->push_back(static_cast<uint8_t>(std::min<int>(levels[bpp - 1 - k], top) * 255 / top));
}

void TakeStoredLevels(const uint8_t* corrected, int bpp, int top, uint16_t levels[3])
{
    for (int k = 0; k < bpp; ++k)
        levels[bpp - 1 - k] = static_cast<uint16_t>((corrected[k] * top + 127) / 255);
}

// PNG's transparent and background colours name sample values, so they are
// corrected as the samples are: the pixels that were transparent stay so.
// A palette image's are indices, kept as they are.
bool HasPngColours(const ImageHeader& output)
{
    const int bpp = BytesPerPixel(output.colorModel);
    return output.form.kind == ImageFileKind::Png && output.palette.empty() && (bpp == 1 || bpp == 3);
}

int PngTopLevel(const PngForm& png) { return (1 << std::min(png.bitDepth, 8)) - 1; }

void AddPart(ColoursToCorrect::Role role, const std::vector<uint8_t>& samples, ColoursToCorrect* colours)
{
    if (samples.empty())
        return;
    colours->samples.insert(colours->samples.end(), samples.begin(), samples.end());
    colours->parts.push_back({role, samples.size()});
}

std::vector<uint8_t> StoredColour(const uint16_t levels[3], const ImageHeader& output)
{
    std::vector<uint8_t> samples;
    AddStoredLevels(levels, BytesPerPixel(output.colorModel), PngTopLevel(output.form.png), &samples);
    return samples;
}

ColoursToCorrect ColoursOf(const ImageHeader& input, const ImageHeader& output)
{
    using Role = ColoursToCorrect::Role;
    ColoursToCorrect colours;
    colours.colorModel = input.colorModel;
    AddPart(Role::Palette, input.palette, &colours);
    if (HasPngColours(output)) {
        const PngForm& png = output.form.png;
        if (png.hasTransparentColour) {
            AddPart(Role::KeyAndNeighbours, KeyAndNeighbours(input), &colours);
            AddPart(Role::TransparentColour, StoredColour(png.transparentColour, output), &colours);
        }
        if (png.hasBackground)
            AddPart(Role::Background, StoredColour(png.background, output), &colours);
    }
    if (output.form.kind == ImageFileKind::Gif && input.colorModel == kModelRgb)
        AddPart(Role::GifGlobalTable, output.form.gif.globalTable, &colours);
    if (output.form.kind == ImageFileKind::Webp && output.form.webp.animated && input.colorModel == kModelRgb) {
        // Stored blue, green, red, alpha from the low byte: a pixel's layout.
        const uint32_t c = output.form.webp.backgroundColour;
        AddPart(Role::WebpBackground,
                {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)}, &colours);
    }
    return colours;
}

// A PNG output whose corrected key an opaque colour can take: written with
// an alpha channel made from the key instead, 0 where a pixel as read
// equals it.
void PlanKeyAsAlpha(const ImageHeader& input, OutputPlan* plan)
{
    plan->header.alpha = true;
    plan->header.form.png.hasTransparentColour = false;
    plan->conversion.keyToAlpha = true;
    KeySamples(input, plan->conversion.key);
    const char reason[] = "the transparent colour written as an alpha channel: corrected, it would match an "
                          "opaque colour";
    plan->note += (plan->note.empty() ? "" : "; ") + std::string(reason);
}

} // namespace

OutputPlan PlanOutput(const ImageHeader& input, ImageFileKind output, const OutputOptions& options, bool laterPage)
{
    OutputPlan plan;
    if (laterPage && !HoldsPages(output, input)) {
        plan.skip = true;
        plan.note = std::string("the first page only: ") + ImageFileKindName(output) +
                    (output == ImageFileKind::Gif || output == ImageFileKind::Webp
                         ? std::string(" makes frames only of its own")
                         : std::string(" holds one"));
        return plan;
    }
    const InputShape shape = ShapeOf(input);
    const std::string fault = HeaderFault(input, shape);
    if (!fault.empty()) {
        plan.refused = true;
        plan.note = fault;
        return plan;
    }
    if (output == ImageFileKind::Unknown) {
        plan.refused = true;
        plan.note = "no image format to write";
        return plan;
    }
    plan.header = input;
    plan.header.reducedFrom16Bits = false;
    plan.header.codecHoldsWholePage = false;
    if (output == input.form.kind) {
        PlanSameFormat(input, options, &plan);
    } else {
        plan.header.form = ImageForm();
        plan.header.form.kind = output;
        if (input.metadata->from == ImageFileKind::Jpeg)
            plan.header.metadata = SharedMetadata(NeutralOfJpeg(*input.metadata));
        CrossFormatPlanner(input, shape, output, options, &plan).plan();
    }
    if (!plan.refused)
        plan.colours = ColoursOf(input, plan.header);
    return plan;
}

void TakeCorrectedColours(const ImageHeader& input, const std::vector<uint8_t>& corrected, OutputPlan* plan)
{
    using Role = ColoursToCorrect::Role;
    if (corrected.size() != plan->colours.samples.size())
        return;
    const int bpp = BytesPerPixel(plan->header.colorModel);
    PngForm& png = plan->header.form.png;
    size_t at = 0;
    for (const ColoursToCorrect::Part& part : plan->colours.parts) {
        const std::vector<uint8_t> colours(corrected.begin() + at, corrected.begin() + at + part.bytes);
        at += part.bytes;
        switch (part.role) {
        case Role::Palette:
            if (!plan->header.palette.empty())
                plan->header.palette = colours;
            if (plan->conversion.expandPalette)
                plan->conversion.palette = colours;
            break;
        case Role::KeyAndNeighbours:
            if (CorrectedKeyCollides(colours, BytesPerPixel(input.colorModel)))
                PlanKeyAsAlpha(input, plan);
            break;
        case Role::TransparentColour:
            // Unless the key just became an alpha channel.
            if (png.hasTransparentColour)
                TakeStoredLevels(colours.data(), bpp, PngTopLevel(png), png.transparentColour);
            break;
        case Role::Background: TakeStoredLevels(colours.data(), bpp, PngTopLevel(png), png.background); break;
        case Role::GifGlobalTable: plan->header.form.gif.globalTable = colours; break;
        case Role::WebpBackground: {
            uint32_t& c = plan->header.form.webp.backgroundColour;
            c = (c & 0xFF000000u) | static_cast<uint32_t>(colours[2]) << 16 | static_cast<uint32_t>(colours[1]) << 8 |
                colours[0];
            break;
        }
        }
    }
}
