// What a reader tells of a page before its rows, and what a writer is told:
// the samples' layout, the file's form (how it stores them) and its
// metadata. The effect changes sample values, not what they mean, so an
// output carries the input's form and metadata unless the user asks
// otherwise. No Windows header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/imageio/image_format.h"

// ---- Form: how a file stores its samples, per format. A reader fills the
// part of its own format; a writer obeys the part of its own format (the
// host's output plan fills it, from the input's form when the formats
// match, else with the nearest the output's format holds).

const int kJpegMostComponents = 4;  // CMYK
const int kJpegTableValues = 64;    // one 8 x 8 block

struct JpegForm {
    int quality = 90;             // 1..100: the input's, as estimated from its quantisation tables
    int lumaHorizontal = 1;       // sampling factors of the first component, the others 1 x 1:
    int lumaVertical = 1;         //   2 x 2 is 4:2:0, 2 x 1 is 4:2:2, 1 x 1 is 4:4:4
    bool progressive = false;
    unsigned restartInterval = 0; // MCUs between restart markers (DRI), 0 for none
    // Colour stored as red, green, blue, without the YCbCr transform.
    bool storedAsRgb = false;
    // CMYK: the file stores inverted samples (Adobe APP14 convention, as
    // every CMYK JPEG reader expects); the reader gives and the writer takes
    // samples in the model's sense (0 = no ink) either way.
    bool adobeInverted = true;
    // CMYK stored with the colour transform (Adobe's YCCK), the black
    // component sampled as the first one.
    bool cmykAsYcck = false;
    // Entropy-coded with the arithmetic coder instead of Huffman tables.
    bool arithmetic = false;
    // The input's own quantisation tables, which a writer uses in place of
    // the standard tables scaled to `quality` (an encoder's or a camera's
    // tables are not the standard ones at any quality). Each component's
    // table slot (as DQT numbers it) and values in natural order.
    bool ownTables = false;
    int tableComponents = 0;
    uint8_t tableSlot[kJpegMostComponents] = {0, 0, 0, 0};
    uint16_t tables[kJpegMostComponents][kJpegTableValues] = {};
};

struct PngForm {
    // Stored samples: 8 bits for RGB(A) and grey with alpha; 1, 2, 4 or 8
    // for grey and palette images. Rows always reach the host as 8-bit
    // samples (grey of fewer bits scaled to 0..255; a writer of fewer bits
    // takes the nearest stored level of each sample).
    int bitDepth = 8;
    bool interlaced = false;
    // tRNS of a grey or RGB image: the one fully transparent colour, in
    // stored levels (grey in [0]; RGB as red, green, blue).
    bool hasTransparentColour = false;
    uint16_t transparentColour[3] = {0, 0, 0};
    // The reader made the alpha plane from the file's transparent colour
    // (of 16-bit levels: reduced to 8 bits, other levels would meet it), and
    // the page has no transparent colour of its own.
    bool transparentColourAsAlpha = false;
    // bKGD: the colour to show the image on, in stored levels as the
    // transparent colour is; of a palette image, a palette index in [0].
    bool hasBackground = false;
    uint16_t background[3] = {0, 0, 0};
};

// libtiff's tag values.
struct TiffForm {
    uint16_t compression = 1;   // COMPRESSION_NONE, _LZW (5), _ADOBE_DEFLATE (8), _PACKBITS (32773), _JPEG (7), _LZMA (34925),
                                // and of 1-bit grey _CCITTRLE (2), _CCITTFAX3 (3), _CCITTFAX4 (4)
    uint16_t predictor = 1;     // 1 none, 2 horizontal differencing
    uint32_t faxOptions = 0;    // Group 3 or 4 compression's T4Options or T6Options
    uint16_t planar = 1;        // 1 chunky, 2 separate planes
    bool tiled = false;
    uint32_t tileWidth = 0;     // when tiled
    uint32_t tileLength = 0;
    uint32_t rowsPerStrip = 0;  // when stripped; 0: the writer chooses
    int jpegQuality = 75;       // with JPEG compression
    uint16_t photometric = 0;   // the input's PHOTOMETRIC_* (a writer may store grey as MINISBLACK whatever it was)
    // Stored bits per sample: 1, 2, 4 or 8 for grey and palette images, 8
    // otherwise. A reader that reduced 16-bit samples says 8, so that an
    // output planned from this form stores what the host holds.
    uint16_t bitsPerSample = 8;
    // The alpha plane's EXTRASAMPLE_* (2 unassociated, 1 associated:
    // samples premultiplied by alpha, 0 unspecified), when the page has one.
    uint16_t extraSample = 2;
    // YCbCr sampling of a JPEG-compressed page stored as PHOTOMETRIC_YCBCR
    // (horizontal, vertical: 2, 2 is 4:2:0); samples reach the host as RGB.
    uint16_t ycbcrSubsampling[2] = {2, 2};
    bool bigEndian = false;     // "MM" byte order
    bool bigTiff = false;       // 64-bit offsets (a writer also chooses them when the output could pass 4 GB)
};

const int kBmpEndpointsAndGammas = 48;  // nine 2.30 fixed-point coordinates, three gammas

struct BmpForm {
    // As stored: 1, 2, 4 or 8 (a palette: grey or colour), 16 (read only),
    // 24, or 32 (with alpha when the header has it, else a fourth byte 0).
    int bitsPerPixel = 24;
    // The file stores run-length rows (8- or 4-bit indices); read only.
    bool runLength = false;
    // The info header's size, which is its version: 12 (core), 40, 52,
    // 56, 108 (V4) or 124 (V5); 0 when the writer chooses.
    uint32_t infoSize = 0;
    // V4 and V5: the colour space type and its endpoints and gammas as
    // stored, V5's rendering intent; kept by a writer of the same header.
    bool hasColourSpace = false;
    uint32_t colourSpace = 0;
    uint8_t endpointsAndGammas[kBmpEndpointsAndGammas] = {};
    bool hasIntent = false;
    uint32_t intent = 0;
    // 32 bits whose header declares an alpha mask that every pixel leaves
    // 0: read as opaque (no such file means invisible), stored again so.
    bool zeroAlpha = false;
};

// One GIF extension block as stored: its function code and its data
// sub-blocks in order (an application extension's first is its identifier
// and authentication code), so it is written back byte for byte.
struct GifExtension {
    uint8_t function = 0;  // 0xF9 graphics control, 0xFE comment, 0xFF application, 0x01 plain text
    std::vector<std::vector<uint8_t>> blocks;
};

// Each frame of a GIF is a page of its own: its rectangle is the page, its
// colour table (its own, else the global one) the palette.
struct GifForm {
    // The logical screen, the same on every page of a file. 0 in a form
    // planned for a page of another format: the writer makes one frame
    // filling a screen of the page's size, with a table of its own, the
    // palette's first fully transparent entry as its transparent index, and
    // the metadata's comments and XMP.
    int canvasWidth = 0;
    int canvasHeight = 0;
    int colorResolution = 8;
    int backgroundIndex = 0;
    uint8_t aspectByte = 0;
    bool gif89 = true;            // "GIF89a", else "GIF87a"
    bool sortedTables = false;    // the global table's sort flag
    // The global colour table in palette layout (blue, green, red), empty
    // when the file has none. The host corrects it as it does the palette.
    std::vector<uint8_t> globalTable;
    // The frame: its place on the screen, its rows stored interlaced, and
    // whether the palette is a table of its own (else the global table's).
    int left = 0;
    int top = 0;
    bool interlaced = false;
    bool localTable = true;
    // The transparent index of the frame's graphics control block, or -1.
    int transparentIndex = -1;
    // The extension blocks before the frame, in file order: its graphics
    // control block (disposal, delay, transparency), comments, application
    // extensions (the loop count, XMP), plain text.
    std::vector<GifExtension> extensions;
    // Those after the last frame; the first page carries them.
    std::vector<GifExtension> trailingExtensions;
};

// A WebP page: the still image, or one frame of an animation.
struct WebpForm {
    bool lossless = true;
    int quality = 75;             // lossy: 0..100, the input's, estimated from its quantiser
    // The canvas, the same on every page of a file: an animation's frames
    // are each a rectangle on it, at even offsets as WebP stores them.
    int canvasWidth = 0;
    int canvasHeight = 0;
    bool animated = false;
    int left = 0;
    int top = 0;
    int duration = 0;             // milliseconds
    bool disposeToBackground = false;
    bool blend = true;            // blended over the canvas with its alpha, else replacing it
    int loopCount = 0;            // 0: for ever
    // The animation's background colour as stored: blue, green, red,
    // alpha from the low byte.
    uint32_t backgroundColour = 0xFFFFFFFF;
    // The EXIF chunk began with JPEG's "Exif\0\0", as some programs write
    // it: the metadata holds the block without it (as every format's EXIF
    // is held), and a WebP output writes it back so.
    bool exifHeader = false;
};

struct ImageForm {
    ImageFileKind kind = ImageFileKind::Unknown;  // whose part below is meaningful
    JpegForm jpeg;
    PngForm png;
    TiffForm tiff;
    BmpForm bmp;
    GifForm gif;
    WebpForm webp;
};

// ---- Metadata

// A PNG text chunk; the keywords the PNG format defines ("Title",
// "Author", "Description", "Copyright", "Creation Time", "Software",
// "Comment", ...) are also how other formats' text fields travel.
struct ImageText {
    std::string keyword;
    std::string text;               // Latin-1 for tEXt/zTXt, UTF-8 for iTXt
    bool compressed = false;        // zTXt, or a compressed iTXt
    bool international = false;     // iTXt
    std::string language;           // iTXt
    std::string translatedKeyword;  // iTXt, UTF-8
};

// A JPEG APPn (0xE0..0xEF) or COM (0xFE) segment's payload, after its length.
struct JpegSegment {
    uint8_t marker = 0;
    std::vector<uint8_t> data;
};

// An ancillary PNG chunk kept byte for byte from a PNG input (sRGB, gAMA,
// cHRM, tIME): the four-letter type and the chunk's data.
struct PngChunk {
    char type[5] = {0, 0, 0, 0, 0};
    std::vector<uint8_t> data;
};

// One field of a TIFF directory as libtiff holds it: `count` values of the
// field's in-memory size (as TIFFGetField gives them) in `data`; an ASCII
// field's text with its terminating zero.
struct TiffField {
    uint32_t tag = 0;
    uint16_t type = 0;    // TIFFDataType
    uint32_t count = 0;
    std::vector<uint8_t> data;
};

enum class ResolutionUnit { None, Inch, Centimetre };

struct ImageMetadata {
    // The format the metadata was read from. A writer of that same format
    // writes its native part below byte for byte; a writer of another
    // format writes the neutral part, as far as it can hold it.
    ImageFileKind from = ImageFileKind::Unknown;

    // Native parts, each filled only by its own format's reader.
    // JPEG: every APPn and COM segment in file order, the JFIF APP0 and
    // the Adobe APP14 among them: the form keeps the input's colour
    // transform, so they describe a JPEG output as they described the input.
    std::vector<JpegSegment> jpegSegments;
    // JPEG: the bytes after the end-of-image marker (an IPTC trailer, the
    // further images of a multi-picture file), whole.
    std::vector<uint8_t> jpegTrailer;
    // JPEG: from the start of the first MPF APP2's index (its byte-order
    // mark) to the trailer's first byte, the distance the index's offsets
    // of the further images count from; 0 when the file has no index.
    uint64_t jpegMpfToTrailer = 0;
    // PNG: sRGB, gAMA, cHRM, tIME (iCCP, pHYs, eXIf and the texts are in
    // the neutral part, which the PNG writer uses for PNG input too).
    std::vector<PngChunk> pngChunks;
    // TIFF: the descriptive ASCII tags (ImageDescription 270, Make 271,
    // Model 272, Software 305, DateTime 306, Artist 315, Copyright 33432).
    std::vector<std::pair<uint16_t, std::string>> tiffAsciiTags;
    // TIFF: the Photoshop image resources (tag 34377), whole.
    std::vector<uint8_t> tiffPhotoshop;
    // TIFF: the page's other descriptive fields, as libtiff holds them:
    // orientation, document and page names, position, host computer, white
    // point and primaries.
    std::vector<TiffField> tiffFields;
    // TIFF: every field of the page's EXIF directory, in libtiff's own
    // in-memory form (what TIFFGetField gives), so that a TIFF writer sets
    // them back one by one.
    std::vector<TiffField> tiffExifFields;
    // TIFF: every field of the page's GPS directory, likewise.
    std::vector<TiffField> tiffGpsFields;

    // Neutral parts: filled by every reader that finds them (the JPEG
    // reader too, from the segments above), written by every writer that
    // can hold them.
    std::vector<uint8_t> icc;   // the ICC profile, whole (JPEG's APP2 chunks joined)
    std::string iccName;        // the profile's name in a PNG iCCP chunk (1..79 Latin-1 bytes); empty elsewhere
    std::vector<uint8_t> exif;  // the TIFF-structured EXIF block ("II*\0" or "MM\0*" ...), as in JPEG after "Exif\0\0"
    std::vector<uint8_t> xmp;   // the XMP packet
    std::vector<uint8_t> iptc;  // IPTC-NAA records (TIFF tag 33723, Photoshop's 0x0404 resource)
    bool hasResolution = false;
    double xResolution = 0;     // pixels per unit
    double yResolution = 0;
    ResolutionUnit resolutionUnit = ResolutionUnit::None;
    std::vector<ImageText> texts;
    // What the reader could not keep of the file's metadata (a damaged or
    // duplicated ancillary chunk its library discards), in words; empty
    // when everything was kept.
    std::string notKept;
};

// A page's metadata held once however often its header is copied (by the
// reader, the page plan, the output header): copies share one immutable
// block, and changing one (through the non-const access) first gives it a
// block of its own. Reading through a const header never copies, so the
// stages pass headers by const reference.
class SharedMetadata {
public:
    SharedMetadata() = default;
    // A block of its own holding `metadata`.
    explicit SharedMetadata(ImageMetadata metadata) : block_(std::make_shared<ImageMetadata>(std::move(metadata))) {}

    const ImageMetadata& operator*() const { return block_ ? *block_ : Empty(); }
    const ImageMetadata* operator->() const { return &**this; }
    // The block to change, its own first.
    ImageMetadata& edit() { return own(); }

private:
    static const ImageMetadata& Empty();
    ImageMetadata& own();

    std::shared_ptr<ImageMetadata> block_;
};

// ---- One page's header

struct ImageHeader {
    int width = 0;   // >= 1
    int height = 0;  // >= 1
    // What the effect corrects: kModelGrey, kModelRgb or kModelCmyk.
    uint32_t colorModel = kModelRgb;
    // Each row comes with `width` alpha bytes beside its samples (8 bits,
    // 255 opaque); the effect never sees them.
    bool alpha = false;
    // An indexed image: rows hold one index byte per pixel, and the palette
    // holds the colours (count x BytesPerPixel(colorModel) bytes, in frame
    // layout: blue, green, red for RGB). The effect corrects the palette,
    // and the rows pass through unchanged.
    std::vector<uint8_t> palette;
    std::vector<uint8_t> paletteAlpha;  // per entry (PNG tRNS); may be shorter than the palette: the rest is opaque
    // The file stores 16 bits per sample and the reader reduced them to 8
    // (asked for with ReadOptions::reduceTo8Bits).
    bool reducedFrom16Bits = false;
    // The codec library holds the whole page while it reads (an interlaced
    // PNG, a progressive JPEG): memory grows with this page's size.
    bool codecHoldsWholePage = false;

    ImageForm form;
    SharedMetadata metadata;
};

// Bytes of one row of samples as readRows/writeRows pass them: one index
// byte per pixel for an indexed image, else width x BytesPerPixel. 0 when
// the header is not one the host handles.
uint64_t SampleRowBytes(const ImageHeader& header);
