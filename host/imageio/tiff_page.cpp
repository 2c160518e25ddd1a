/*
 * Turns the tags of libtiff's current directory into the host's terms, or into a reason for
 * refusing the page. The tags are first copied into one plain struct, then a chain of checks runs
 * over it, stopping at the first that fails. Choosing the sample kind comes before the depth and
 * alpha checks, since both read the kind or colour count it leaves in the row layout. Only an
 * accepted page has its size, layout and stored form filled in, the form being what an output
 * needs to resemble its source.
 */
#include "host/imageio/tiff_page.h"

#include "host/imageio/packed_levels.h"
#include "host/imageio/tiff_quality.h"

#include <climits>

namespace {

const uint16_t kMaxPaletteBits = 8;

// The tags as the file gives them, before any is judged. The initial values stand wherever libtiff
// supplies nothing.
struct Directory {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    uint16_t compression = COMPRESSION_NONE, inkSet = INKSET_CMYK;
    uint16_t extraCount = 0;
    // Points into memory that libtiff owns for the current directory, so it must be used before
    // another directory is read.
    const uint16_t* extraKinds = nullptr;
};

// Size and photometric interpretation are required, as there is no sensible default for them. The
// other tags may be absent, and then take the standard's defaults, such as 1 bit and 1 sample per
// pixel.
bool ReadDirectory(TIFF* tiff, Directory* d, std::string* error)
{
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &d->width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &d->height)) {
        *error = "the page has no width or height";
        return false;
    }
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &d->photometric)) {
        *error = "the page does not say how its samples are to be read (no photometric interpretation)";
        return false;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &d->bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &d->samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &d->planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &d->format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &d->compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &d->inkSet);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &d->extraCount, &d->extraKinds);
    return true;
}

bool CheckSize(const Directory& d, std::string* error)
{
    // The header keeps width and height as int, so this bound is what makes the casts in
    // DescribeTiffPage lossless.
    if (d.width < 1 || d.height < 1 || d.width > INT_MAX || d.height > INT_MAX) {
        *error = "the page's size (" + std::to_string(d.width) + " x " + std::to_string(d.height) +
                 ") is not one the host handles";
        return false;
    }
    return true;
}

// The model the host corrects, from the photometric interpretation.
// A compression this build's libtiff has no decoder for, in words of its
// own: old-style JPEG (6) is not the JPEG compression (7) it reads.
bool CheckCompression(const Directory& d, std::string* error)
{
    if (d.compression == COMPRESSION_OJPEG) {
        *error = "the page is compressed with old-style JPEG (6), which the host does not read";
        return false;
    }
    if (!TIFFIsCODECConfigured(d.compression)) {
        // libtiff may know a scheme's name without having its decoder: the message then gives the
        // name with the number in brackets, otherwise the number alone.
        const TIFFCodec* codec = TIFFFindCODEC(d.compression);
        *error = "the page's compression " + std::string(codec ? codec->name : "") + (codec ? " (" : "") +
                 std::to_string(d.compression) + (codec ? ")" : "") + " is not one the host reads";
        return false;
    }
    return true;
}

// Sets the kind and the number of colour samples that CheckBits and ChooseAlpha rely on. A YCbCr
// page also changes the state of the TIFF handle, which lasts only until a directory is read
// again.
bool ChooseKind(TIFF* tiff, const Directory& d, TiffRowLayout* layout, ImageHeader* header, std::string* error)
{
    switch (d.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        // Both polarities are grey to the rest of the host; the kind alone records that 0 means
        // white.
        layout->kind = d.photometric == PHOTOMETRIC_MINISBLACK ? TiffSampleKind::Grey : TiffSampleKind::WhiteIsZero;
        layout->colourSamples = 1;
        header->colorModel = kModelGrey;
        return true;
    case PHOTOMETRIC_PALETTE:
        layout->kind = TiffSampleKind::Palette;
        layout->colourSamples = 1;
        header->colorModel = kModelRgb;
        return true;
    case PHOTOMETRIC_YCBCR:
        if (d.compression != COMPRESSION_JPEG) {
            *error = "the page holds YCbCr samples that are not JPEG-compressed, which the host does not read";
            return false;
        }
        // libtiff's JPEG codec turns the samples into RGB as it decodes.
        if (!TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) {
            *error = "the page's JPEG samples cannot be decoded to RGB";
            return false;
        }
        /* fall through */
    case PHOTOMETRIC_RGB:
        // JPEG YCbCr pages arrive here too, since their decoded samples are already RGB. Their
        // original photometric value survives in the form.
        layout->kind = TiffSampleKind::Rgb;
        layout->colourSamples = 3;
        header->colorModel = kModelRgb;
        return true;
    case PHOTOMETRIC_SEPARATED:
        // Extra samples don't count as inks: 5 samples with 1 extra leave 4 and pass, while 4
        // samples with 1 extra leave 3 and are refused.
        if (d.inkSet != INKSET_CMYK || d.samples - d.extraCount < 4) {
            *error = "the page's inks are not cyan, magenta, yellow and black";
            return false;
        }
        layout->kind = TiffSampleKind::Cmyk;
        layout->colourSamples = 4;
        header->colorModel = kModelCmyk;
        return true;
    default:
        *error = "the page's photometric interpretation (" + std::to_string(d.photometric) +
                 ") is not grey, RGB, palette or CMYK";
        return false;
    }
}

// Accepts 8 bits for every kind, 1, 2 or 4 bits for the single-sample kinds, and 16 bits only when
// the caller asked for reduction.
bool CheckBits(const Directory& d, const ReadOptions& options, const TiffRowLayout& layout, ImageHeader* header,
               std::string* error)
{
    if (d.format != SAMPLEFORMAT_UINT) {
        *error = "the page's samples are not unsigned integers";
        return false;
    }
    const bool fewBitsAllowed = layout.kind == TiffSampleKind::Grey || layout.kind == TiffSampleKind::WhiteIsZero ||
                                layout.kind == TiffSampleKind::Palette;
    const bool few = d.bits == 1 || d.bits == 2 || d.bits == 4;
    if (d.bits == 8 || (few && fewBitsAllowed))
        return true;
    // A 16-bit level can be rounded to 8 bits, but a palette sample is an index, which rounding
    // would turn into a different colour.
    if (d.bits == 16 && layout.kind != TiffSampleKind::Palette) {
        if (options.reduceTo8Bits) {
            header->reducedFrom16Bits = true;
            return true;
        }
        *error = "the page stores 16 bits per sample, and the effect corrects 8-bit samples (--depth 8 reduces them)";
        return false;
    }
    *error = "the page stores " + std::to_string(d.bits) + " bits per sample, which the host does not read";
    return false;
}

// One extra sample is the alpha plane; more the host has no frame for.
bool ChooseAlpha(const Directory& d, TiffRowLayout* layout, ImageHeader* header, std::string* error)
{
    // Computed as int, so too few samples give a negative number: RGB with 2 samples yields -1 and
    // is refused, with 4 yields 1, the alpha.
    const int extras = d.samples - layout->colourSamples;
    if (extras < 0 || extras > 1 || (extras == 1 && layout->kind == TiffSampleKind::Palette)) {
        *error = "the page has " + std::to_string(d.samples)
            + " samples per pixel, which its colour model does not explain";
        return false;
    }
    layout->alpha = extras == 1;
    header->alpha = layout->alpha;
    if (layout->alpha)
        header->form.tiff.extraSample = d.extraCount >= 1 && d.extraKinds ? d.extraKinds[0] : EXTRASAMPLE_UNSPECIFIED;
    // An extra sample of undeclared kind counts as alpha that isn't premultiplied.
    layout->premultiplied = layout->alpha && header->form.tiff.extraSample == EXTRASAMPLE_ASSOCALPHA;
    return true;
}

uint8_t ColourMapLevel(uint16_t value, bool eightBitMap)
{
    return eightBitMap ? static_cast<uint8_t>(value) : ScaledTo8Bits(value);
}

// The colour map in frame layout. Old writers stored 8-bit levels in the
// 16-bit map: a map with no level above 255 is taken as such.
bool ReadPalette(TIFF* tiff, int bits, ImageHeader* header, std::string* error)
{
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) {
        *error = "the palette page has no colour map";
        return false;
    }
    // One entry per possible index: 4 bits give 16 entries, hence 48 palette bytes.
    const size_t entries = size_t(1) << bits;
    // Decided over the whole map, because a single dark entry proves nothing: one level of 256 or
    // more anywhere makes every entry 16-bit.
    bool eightBitMap = true;
    for (size_t i = 0; i < entries; ++i)
        eightBitMap = eightBitMap && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    header->palette.resize(entries * 3);
    bool finerThan8Bits = false;
    for (size_t i = 0; i < entries; ++i) {
        // Frame order is blue, green, red, the reverse of the order in which the map's arrays are
        // fetched.
        header->palette[3 * i] = ColourMapLevel(blue[i], eightBitMap);
        header->palette[3 * i + 1] = ColourMapLevel(green[i], eightBitMap);
        header->palette[3 * i + 2] = ColourMapLevel(red[i], eightBitMap);
        // An 8-bit level v widens to v * 257, so multiples of 257 lose nothing: 32896 is 128 *
        // 257, while 32900 leaves a remainder of 4 and counts as finer.
        finerThan8Bits = finerThan8Bits || (!eightBitMap && (red[i] % 257 || green[i] % 257 || blue[i] % 257));
    }
    // The effect corrects 8-bit levels, and the output's map holds them
    // again as 16-bit ones: finer levels the file had are gone, even at a
    // gamma of 1.0.
    if (finerThan8Bits) {
        // Appended, so that losses already noted while the metadata was read stay listed.
        std::string& notKept = header->metadata.edit().notKept;
        notKept += (notKept.empty() ? "" : "; ") + std::string("the colour map's 16-bit levels, rounded to 8 bits");
    }
    return true;
}

// Records how the page is stored rather than how it is decoded, so a JPEG YCbCr page keeps its
// YCbCr photometric value and subsampling here.
void ReadForm(TIFF* tiff, const Directory& d, ImageHeader* header)
{
    TiffForm& form = header->form.tiff;
    header->form.kind = ImageFileKind::Tiff;
    form.compression = d.compression;
    form.photometric = d.photometric;
    form.planar = d.planar;
    // A 16-bit page gets this far only when it is being reduced, so its form states the 8 bits
    // that remain.
    form.bitsPerSample = d.bits == 16 ? 8 : d.bits;
    uint16_t predictor = 1;
    // The tag exists only for codecs that use a predictor; for others the form's own default
    // stays.
    if (TIFFGetField(tiff, TIFFTAG_PREDICTOR, &predictor))
        form.predictor = predictor;
    form.tiled = TIFFIsTiled(tiff) != 0;
    if (form.tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &form.tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &form.tileLength);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &form.rowsPerStrip);
        // Without the tag libtiff reports the largest 32-bit value, meaning a single strip: a page
        // of 600 rows then records 600.
        if (form.rowsPerStrip > d.height)
            form.rowsPerStrip = d.height;
    }
    uint16_t horizontal = 2, vertical = 2;
    if (d.photometric == PHOTOMETRIC_YCBCR
        && TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical)) {
        form.ycbcrSubsampling[0] = horizontal;
        form.ycbcrSubsampling[1] = vertical;
    }
    // Both fax schemes share one options field, whose meaning follows from the compression stored
    // beside it.
    if (d.compression == COMPRESSION_CCITTFAX3)
        TIFFGetField(tiff, TIFFTAG_GROUP3OPTIONS, &form.faxOptions);
    if (d.compression == COMPRESSION_CCITTFAX4)
        TIFFGetField(tiff, TIFFTAG_GROUP4OPTIONS, &form.faxOptions);
    if (d.compression == COMPRESSION_JPEG) {
        const int quality = EstimateTiffJpegQuality(tiff);
        // An estimate of 0 means no usable table was found, and leaves the form's default quality
        // alone.
        if (quality > 0)
            form.jpegQuality = quality;
    }
    form.bigEndian = TIFFIsBigEndian(tiff) != 0;
    form.bigTiff = TIFFIsBigTIFF(tiff) != 0;
}

} // namespace

// On failure the header and layout may be partly filled and must not be used. Metadata has to be
// read before this call, since rereading the directory would undo the RGB decoding set for JPEG
// pages.
bool DescribeTiffPage(TIFF* tiff, const ReadOptions& options, ImageHeader* header, TiffRowLayout* layout,
                      std::string* error)
{
    Directory d;
    if (!ReadDirectory(tiff, &d, error) || !CheckSize(d, error) || !CheckCompression(d, error) ||
        !ChooseKind(tiff, d, layout, header, error) ||
        !CheckBits(d, options, *layout, header, error) || !ChooseAlpha(d, layout, header, error))
        return false;
    if (d.planar != PLANARCONFIG_CONTIG && d.planar != PLANARCONFIG_SEPARATE) {
        *error = "the page's planar configuration (" + std::to_string(d.planar) + ") is unknown";
        return false;
    }
    // Runs after CheckBits, which admits palettes of 1, 2, 4 or 8 bits, so the map read has at
    // most 256 entries.
    if (layout->kind == TiffSampleKind::Palette
        && (d.bits > kMaxPaletteBits || !ReadPalette(tiff, d.bits, header, error)))
        return false;
    header->width = static_cast<int>(d.width);
    header->height = static_cast<int>(d.height);
    layout->width = d.width;
    // The stored depth, still 16 for a page being reduced, because rows are decoded at that size
    // before they are converted.
    layout->bits = d.bits;
    // With one sample per pixel both planar arrangements are the same, so such a page is handled
    // as chunky.
    layout->separate = d.planar == PLANARCONFIG_SEPARATE && d.samples > 1;
    ReadForm(tiff, d, header);
    return true;
}
