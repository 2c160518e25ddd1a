// Image files made and read by the tests with the codec libraries
// themselves, not through the host's own layer: fixtures, and the samples
// every other program decodes from the host's outputs. No Windows header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Samples in file order: grey; grey, alpha; red, green, blue; red, green,
// blue, alpha; or cyan, magenta, yellow, black with 0 = no ink (cmyk).
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 3;
    bool cmyk = false;
    std::vector<uint8_t> samples;
};

// A picture whose samples run through many values (`seed` varies them).
Picture MakePicture(int width, int height, int channels, bool cmyk = false, int seed = 0);

struct PngOptions {
    int bitDepth = 8;                    // 1, 2, 4, 8 (grey and palette), 16
    bool interlaced = false;
    std::vector<uint8_t> palette;        // red, green, blue per entry: the samples are indices
    std::vector<uint8_t> paletteAlpha;   // tRNS of a palette
    bool transparentColour = false;      // tRNS of grey or RGB: this colour (grey in [0]) is transparent
    uint8_t transparent[3] = {0, 0, 0};
    bool background = false;             // bKGD of grey or RGB: this colour (grey in [0])
    uint8_t backgroundColour[3] = {0, 0, 0};
    std::vector<std::pair<std::string, std::string>> texts;  // tEXt keyword, text
    bool physical = false;               // pHYs of 11811 pixels per metre (300 dpi)
    // The chunks of a file that carries every kind of metadata, written by
    // libpng's own calls: iCCP (this profile, named "Profile"), sRGB, gAMA,
    // cHRM, eXIf, then tEXt, zTXt and an XMP iTXt before the image data, and
    // a compressed iTXt with a language and tIME after it.
    std::vector<uint8_t> icc;
    bool everyMetadataChunk = false;
    int idatBytes = 0;                   // IDAT chunks of at most this many bytes; 0: libpng's own size
};
bool WritePng(const std::string& path, const Picture& picture, const PngOptions& options = PngOptions());

// ---- PNG in each form it stores (every colour type, depth, interlace and
// transparency), made and decoded in memory by libpng with the levels
// libpng itself stores: a fixture libpng cannot write aborts the test.

struct png_struct_def;
struct png_info_def;
// libpng's own calls on a write structure whose file goes to memory.
using PngCalls = std::function<void(png_struct_def* png, png_info_def* info)>;
// The file those calls write; the calls write it whole (png_write_end).
std::vector<uint8_t> PngWrittenBy(const PngCalls& calls);

struct PngStoredForm {
    const char* name;
    int colorType;  // libpng's PNG_COLOR_TYPE_*
    int bitDepth;
    bool interlaced;
    // tRNS (a colour, or alpha for the first palette entries) and bKGD (a
    // colour or a palette index).
    bool transparency;
    int width = 13;
    int height = 11;
    int paletteEntries = 0;  // PLTE's length when not the default for the depth
};
int PngChannels(int colorType);
// The default PLTE length of a palette of `bitDepth` bits.
int PngPaletteEntries(int bitDepth);
// The stored level of channel c at (x, y): it varies with the pixel, the
// channel and every bit (a palette index for a palette).
unsigned PngFormLevel(const PngStoredForm& form, int x, int y, int c);
// The file of that form, with chunks added through libpng before the image
// data and after it.
std::vector<uint8_t> PngFormBytes(const PngStoredForm& form, const PngCalls& beforeImage = nullptr,
                                  const PngCalls& afterImage = nullptr);

// Every form of 8 bits and fewer: each colour type, depth, interlacing and
// transparency, a palette image wider than a few rows of bytes and a
// single pixel among them.
const std::vector<PngStoredForm>& PngStoredForms();

// The offset of a file's first chunk of `type` (its length field), or 0
// when it has none.
size_t PngChunkOffset(const std::vector<uint8_t>& file, const char* type);
// The CRC of the chunk at `at` made right again after its data changed,
// so that a reader meets the change itself.
void MendPngCrc(std::vector<uint8_t>* file, size_t at);

// libpng's own decode: 8-bit samples (16 scaled, fewer bits of grey
// expanded to 0..255), palette indices one byte each, red, green, blue
// order, alpha interleaved; `keyToAlpha`: tRNS's colour as an alpha channel.
struct PngDecode {
    int channels = 0;
    std::vector<uint8_t> samples;
};
PngDecode DecodePngForm(const std::vector<uint8_t>& file, bool keyToAlpha = false);

// What libpng says of a file's header, palette and tRNS.
struct PngDescription {
    struct Colour {
        unsigned red = 0, green = 0, blue = 0, gray = 0;
    };
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    std::vector<Colour> palette;
    std::vector<uint8_t> paletteAlpha;
    bool hasColour = false;  // tRNS of grey or RGB: `colour` is transparent
    Colour colour;
};
PngDescription DescribePng(const std::vector<uint8_t>& file);

// BMP files as other programs write them, byte by byte: 24 bits, or 32
// with bit fields and an alpha mask; the header's version and fields.
struct BmpOptions {
    uint32_t infoSize = 40;           // 40, 56 (masks inside), 108 (V4) or 124 (V5)
    bool alphaMask = false;           // 32 bits, the alpha mask declared (the pixels' alpha from the picture, or 0)
    uint32_t colourSpace = 0x73524742;  // V4, V5: "sRGB"; 0 calibrated
    std::string endpointsAndGammas;   // 48 bytes, zeros when empty
    uint32_t intent = 4;              // V5
    std::string icc;                  // V5: an embedded profile, after the rows
    int32_t pelsPerMetre = 0;
};
bool WriteBmp(const std::string& path, const Picture& picture, const BmpOptions& options = BmpOptions());

struct TiffOptions {
    int compression = 1;  // libtiff's COMPRESSION_* values
    int jpegQuality = 75;   // with JPEG compression (libtiff's own default)
    int bitsPerSample = 8;  // 1, 2 or 4 for grey in strips: the samples are levels of that depth
    int predictor = 1;
    bool tiled = false;   // 16 x 16 tiles, else strips of 8 rows
    bool separate = false;
    std::string description;  // ImageDescription, when not empty
    // Tags libtiff has no definition of (a maker's private ones, GeoTIFF's,
    // GDAL's), on every page: tag, libtiff's TIFFDataType, the values in this
    // machine's order (an ASCII text with its NUL).
    struct Tag {
        uint32_t tag;
        int type;
        std::string values;
    };
    std::vector<Tag> tags;
    std::vector<std::pair<int, std::string>> texts;  // ASCII tags libtiff knows (Make 271, Model 272, ...)
    bool pageNumbers = false;   // PageNumber: the page's index and the count, on every page
    uint32_t subfileType = 0;   // NewSubfileType of every page, when not 0
    int extraSample = 2;        // EXTRASAMPLE_* of an alpha channel: 2 unassociated, 1 premultiplied
    bool subImage = false;      // the first page points to a sub-image (SubIFDs), a copy of itself
};
bool WriteTiff(const std::string& path, const std::vector<Picture>& pages, const TiffOptions& options = TiffOptions());

// TIFF pages in each stored form libtiff writes (photometric, 1 to 16 bits,
// alpha, codec, predictor, planes, tiles or strips), of a size odd and not
// a multiple of the 16-pixel tiles; their stored levels a pattern of the
// pixel, the sample and every bit (smooth for JPEG).
struct tiff;
const int kTiffFormWidth = 37, kTiffFormHeight = 29;
struct TiffStoredForm {
    const char* name;
    uint16_t photometric;   // libtiff's PHOTOMETRIC_*
    uint16_t bits;
    bool alpha;
    uint16_t compression;   // COMPRESSION_*
    uint16_t predictor;
    uint16_t planar;        // PLANARCONFIG_*
    uint32_t tile;          // square tiles of this size; 0: strips
    uint32_t rowsPerStrip;
};
int TiffFormColourSamples(const TiffStoredForm& form);
int TiffFormSamples(const TiffStoredForm& form);  // with the alpha
bool TiffFormLossy(const TiffStoredForm& form);
// The stored level of sample s at (x, y).
uint32_t TiffFormLevel(const TiffStoredForm& form, int x, int y, int s);
// The form's tags on the directory being written (`alphaKind`: the
// EXTRASAMPLE_* of an alpha, 2 unassociated), then its strips or tiles.
void SetTiffFormTags(tiff* file, const TiffStoredForm& form, uint16_t alphaKind = 2);
bool WriteTiffFormData(tiff* file, const TiffStoredForm& form);
// A file of these pages, opened with libtiff's `mode` ("w", "w8" for BigTIFF, ...).
bool WriteTiffForms(const std::string& path, const std::vector<TiffStoredForm>& pages, const char* mode = "w",
                    uint16_t alphaKind = 2);
// The same, the first page carrying the descriptive tags, a resolution, an
// ICC profile, XMP, IPTC and an EXIF directory.
bool WriteTiffFormsWithMetadata(const std::string& path, const std::vector<TiffStoredForm>& pages);
// Page `page`'s samples as libtiff decodes them (YCbCr as RGB), scanline by
// scanline or tile by tile, plane by plane: width x height x samples,
// chunky; empty when libtiff cannot.
std::vector<uint8_t> DecodeTiffFormSamples(const std::string& path, const TiffStoredForm& form, unsigned page);

// ---- TIFF laid out byte by byte, for files libtiff would not write: one
// little-endian directory of entries of one value each.
struct TiffEntry {
    uint16_t tag;
    uint16_t type;  // TIFF_SHORT (3) or TIFF_LONG (4): one value, held in the entry
    uint32_t value;
};
// Where the bytes after a directory of `entries` entries begin.
inline uint32_t TiffTailOffset(size_t entries) { return uint32_t(8 + 2 + 12 * entries + 4); }
// A file whose one directory holds `entries`, then `tail` bytes of a pattern.
std::vector<uint8_t> HandMadeTiff(const std::vector<TiffEntry>& entries, size_t tail, uint32_t nextDirectory = 0);
// An 8-bit grey page of width x height in one strip of `bytes` at `offset`
// (by default the tail after its nine entries).
std::vector<TiffEntry> TiffGreyPage(uint32_t width, uint32_t height, uint16_t compression, uint32_t bytes,
                                    uint32_t offset = TiffTailOffset(9));
// The entries with `tag` of this one value, added in tag order when missing.
std::vector<TiffEntry> TiffWith(std::vector<TiffEntry> entries, uint16_t tag, uint16_t type, uint32_t value);

// What each library decodes with its defaults; an empty picture (width 0)
// when the file does not decode. PNG: 8-bit samples, palettes expanded to
// red, green, blue (and alpha with a tRNS). TIFF: every page.
Picture ReadPng(const std::string& path);
std::vector<Picture> ReadTiff(const std::string& path);

// A PNG's bKGD colour as stored: one grey level or red, green, blue; empty
// when the file has none.
std::vector<int> ReadPngBackground(const std::string& path);

// The same files in memory, through each library's own memory destination
// and source: empty bytes, or an empty picture, when the library fails.
std::vector<uint8_t> PngBytes(const Picture& picture, const PngOptions& options = PngOptions());
Picture DecodePng(const std::vector<uint8_t>& file);

// A chunk spliced into a PNG file before its first IDAT, with its CRC: for
// what libpng writes only from its own structures (a text with a NUL in it).
bool InsertPngChunk(const std::string& path, const std::string& type, const std::string& data);

// The first value of a RATIONAL entry `tag` of the first page, set to
// numerator / denominator in place: libtiff itself writes every rational
// through a float.
bool SetTiffRational(const std::string& path, uint16_t tag, uint32_t numerator, uint32_t denominator);

// The first page's entry `from` given the number `to` in place, for a tag
// libtiff itself would not write (one it reads and sets aside).
bool RenumberTiffTag(const std::string& path, uint16_t from, uint16_t to);

// The first page's entry `tag` pointed at the file's last two bytes, so
// that its values (more than two bytes of them) run past the end.
bool CutOffTiffValues(const std::string& path, uint16_t tag);

// The first page's SHORT entry `tag` set to `value` in place (a
// compression libtiff has no encoder for, say).
bool SetTiffShort(const std::string& path, uint16_t tag, uint16_t value);

// Each page's compression (libtiff's COMPRESSION_* value).
std::vector<int> ReadTiffCompressions(const std::string& path);

// A file's bytes; none when it cannot be read.
std::vector<uint8_t> FileContents(const std::string& path);
// A file of these bytes, made anew.
bool WriteFileContents(const std::string& path, const std::vector<uint8_t>& bytes);

// What a file holds besides its pixels, item by item, as it lies in the
// file. PNG: every chunk but IDAT and IEND, named by type ("tEXt", then
// "tEXt#2"), its data as it is. TIFF: every directory entry of every page
// and of the directories a page points to, named "p1 297", "p1 exif 33434",
// "p1 sub1 254", its type, count and values in words ("SHORT[2] 0 1",
// "RATIONAL[1] 1/15", a rational in its lowest terms); the offsets and
// sizes of strips and tiles left out.
// JPEG: every APPn and COM segment ("APP1", "COM"), and the bytes after
// the end-of-image marker ("after EOI"). GIF: the screen, the tables, each
// frame's place and each extension block ("f1 ext1", "f1 table", "end
// ext1"). BMP: the info header's size, the resolution, a declared alpha
// mask, V4's colour space, V5's intent and profile. WebP: every chunk but
// the image data, an ANMF by its header ("VP8X", "ANMF#2", "XMP ").
struct FileItem {
    std::string name;
    std::string bytes;
};
std::vector<FileItem> ListFileItems(const std::string& path);

// ---- JPEG, through libjpeg's compressor and decompressor on memory. Its
// header is not included here (it clashes with windows.h, which the Win32
// tests include): a colour space is libjpeg's J_COLOR_SPACE value as an int.

// A marker segment as libjpeg writes and saves it: APPn (0xE0 + n) or COM
// (0xFE), and its bytes after the length field.
struct JpegMarkerSegment {
    int marker = 0;
    std::string bytes;
};
bool operator==(const JpegMarkerSegment& a, const JpegMarkerSegment& b);

// One scan of a progressive file's own script, as libjpeg's jpeg_scan_info
// holds it: the components it codes, its spectral range and bit positions.
struct JpegScan {
    int components;
    int component[4];
    int spectralStart, spectralEnd;
    int bitHigh, bitLow;
};

// What a file carries beside its stored form.
struct JpegExtras {
    std::vector<JpegMarkerSegment> segments;  // after the encoder's own markers, in this order
    std::vector<uint8_t> icc;                 // in APP2 chunks as libjpeg writes them, after the segments
    bool libraryMarkers = true;  // the library's JFIF APP0 or Adobe APP14 (a camera writes neither)
    int densityUnit = 0;         // the library's JFIF APP0: 0 an aspect ratio, 1 dots per inch
    int xDensity = 1, yDensity = 1;
    bool optimized = false;      // Huffman tables of the image's own, not the standard ones
    bool arithmetic = false;     // the arithmetic coder instead of Huffman tables
    std::vector<JpegScan> scans;                // a progressive file's own script
    std::vector<std::vector<unsigned>> tables;  // quantisation tables of its own by slot, natural order
    std::string trailer;         // bytes after the end-of-image marker (an IPTC trailer, say)
};

// A JPEG in a stored form: its colour space, quality, sampling, progression
// and restart interval, of samples as the file stores them (before any
// colour transform; CMYK as Adobe stores it, 255 for no ink).
struct JpegStoredForm {
    const char* name;
    int space;       // JCS_YCbCr, JCS_RGB (without the transform), JCS_GRAYSCALE, JCS_CMYK, JCS_YCCK, JCS_UNKNOWN
    int quality;
    int h, v;        // the first component's sampling (and YCCK's black's); the others' 1
    bool progressive;
    int width, height;
    unsigned restartInterval = 0;  // MCUs; 0 for none
};
// The components of a colour space: JCS_UNKNOWN has two.
int JpegComponents(int space);
// Gradients, edges and noise in every component, so that subsampling,
// upsampling and quantisation all show in the samples.
std::vector<uint8_t> JpegFormSamples(const JpegStoredForm& form);
// The file libjpeg writes of `stored` samples (JpegFormSamples when not
// given) in that form; a fixture libjpeg cannot write aborts the test.
std::vector<uint8_t> JpegFormBytes(const JpegStoredForm& form, const std::vector<uint8_t>& stored,
                                   const JpegExtras& extras = JpegExtras());
std::vector<uint8_t> JpegFormBytes(const JpegStoredForm& form, const JpegExtras& extras = JpegExtras());

// What libjpeg's default decoding gives of a file, the whole image, and
// what it read on the way: width 0 when the file does not decode.
struct JpegDecode {
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> samples;  // RGB, grey, or CMYK as stored
    int stored = 0;                // the colour space the file stores
    bool progressive = false;
    bool arithmetic = false;
    unsigned restartInterval = 0;
    bool sawAdobe = false;
    bool sawJfif = false;
    int densityUnit = 0;
    int xDensity = 0, yDensity = 0;
    std::vector<std::pair<int, int>> sampling;  // per component
    std::vector<std::vector<uint16_t>> tables;  // each component's quantisation table
    std::vector<JpegMarkerSegment> segments;    // every APPn and COM, in order
    std::vector<uint8_t> icc;                   // as jpeg_read_icc_profile joins it
    std::string trailer;                        // the bytes after the end-of-image marker
};
JpegDecode DecodeJpegForm(const std::vector<uint8_t>& file);

// A picture's file: the picture in the form these options choose (CMYK
// stored as Adobe stores it), with their extras.
struct JpegOptions : JpegExtras {
    int quality = 90;
    int lumaHorizontal = 2;  // colour and YCCK; grey and CMYK are stored 1 x 1
    int lumaVertical = 2;
    bool progressive = false;
    bool ycck = false;          // CMYK stored with the colour transform
    unsigned restartInterval = 0;  // MCUs; 0 for none
};
// Empty bytes, or false, when libjpeg fails.
std::vector<uint8_t> JpegBytes(const Picture& picture, const JpegOptions& options = JpegOptions());
bool WriteJpeg(const std::string& path, const Picture& picture, const JpegOptions& options = JpegOptions());

// A file's picture as libjpeg decodes it with its defaults (CMYK with 0 =
// no ink); an empty picture (width 0) when it does not decode.
Picture DecodeJpeg(const std::vector<uint8_t>& file);
Picture ReadJpeg(const std::string& path);
// The segments a JPEG file carries (APPn and COM), in order.
std::vector<JpegMarkerSegment> ReadJpegSegments(const std::string& path);
// The bytes after the image's end-of-image marker, as libjpeg leaves them
// unread; empty when there are none or the file does not decode.
std::string ReadJpegTrailer(const std::string& path);

// A multi-picture file's index as cameras write it: an MPF APP2 payload
// ("MPF\0", a TIFF header in either byte order, one directory with the
// version, the count 2 and two 16-byte entries), its sizes and offsets 0.
std::string MpfIndexPayload(bool littleEndian);
const size_t kMpfEntriesFromIndex = 8 + 2 + 3 * 12 + 4;  // from the byte-order mark
// The offset of a file's first MPF index (its byte-order mark), or 0.
size_t FindMpfIndex(const std::string& file);
// Makes `file` (a first image holding MpfIndexPayload) a multi-picture file
// with `second` after it: the entries get the two images' sizes and the
// second's offset, moved by `offsetShift` to make an index that lies.
bool JoinMultiPicture(std::string* file, const std::string& second, long offsetShift = 0);
// A multi-picture file as cameras write one: `first` with its options'
// segments and a little-endian MPF index after them, then `second`.
bool WriteMultiPictureJpeg(const std::string& path, const Picture& first, const JpegOptions& options,
                           const Picture& second, long offsetShift = 0);

// ---- GIF, through giflib's whole-file reader and writer.

// An extension block as giflib holds it: the function code and each data
// sub-block (an application extension's first is its identifier).
struct GifBlock {
    int function = 0;
    std::vector<std::string> blocks;
};

struct GifFrameFixture {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<uint8_t> table;    // red, green, blue per entry: a table of its own; empty: the global one
    std::vector<uint8_t> indices;  // top to bottom
    int delay = -1;                // a graphics control block (hundredths of a second) when >= 0
    int disposal = 0;
    int transparent = -1;
    std::vector<GifBlock> extensions;  // before the frame, after its graphics control block
};

struct GifFixture {
    int width = 0, height = 0;
    std::vector<uint8_t> globalTable;  // red, green, blue per entry; empty: none
    int background = 0;
    int loopCount = -1;                // a NETSCAPE2.0 block before the first frame when >= 0
    std::string xmp;                   // an XMP packet, stored the GIF way, before the first frame
    std::vector<GifFrameFixture> frames;
    std::vector<GifBlock> trailing;    // after the last frame
};

bool WriteGif(const std::string& path, const GifFixture& gif);
// As giflib reads it: every frame's indices top to bottom, its own table,
// its graphics control values; every other extension in `extensions`
// (loop count and XMP among them, giflib's way). Width 0 when it does not
// decode.
GifFixture ReadGif(const std::string& path);
// The XMP packet of an "XMP DataXMP" extension as GIF stores it.
GifBlock GifXmpBlock(const std::string& packet);
// Indices below `entries` in a pattern of `seed`, top to bottom; a table of
// `entries` colours; a frame at (left, top) of such indices.
std::vector<uint8_t> GifIndices(int width, int height, int entries, int seed);
std::vector<uint8_t> GifTable(int entries, int seed);
GifFrameFixture GifFrame(int left, int top, int width, int height, int entries, int seed);

// ---- WebP, through libwebp's encoder, muxer, demuxer and decoder.

struct WebpFrameFixture {
    int left = 0, top = 0;  // on the canvas, even
    Picture picture;        // red, green, blue, with alpha when 4 channels
    bool lossless = true;
    int quality = 75;       // lossy
    int duration = 0;
    bool disposeToBackground = false;
    bool blend = true;
};

struct WebpFixture {
    int width = 0, height = 0;
    bool animated = false;
    int loopCount = 0;
    uint32_t background = 0xFFFFFFFF;
    std::vector<WebpFrameFixture> frames;  // one for a still image
    std::string icc, exif, xmp;
};

bool WriteWebp(const std::string& path, const WebpFixture& webp);
// As libwebp reads it: every frame decoded (4 channels when it has alpha),
// whether it is lossless, its place and timing. Width 0 when it does not
// decode.
WebpFixture ReadWebp(const std::string& path);
