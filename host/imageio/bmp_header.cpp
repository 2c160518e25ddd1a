/*
 * Turns the first bytes of a BMP file into a Layout, refusing headers that contradict themselves
 * or the file's length. ParseLayout reads the info header, then the compression, then masks or
 * palette, and last checks rows or run-length stream and the profile against the file. Later steps
 * rely on Layout fields that earlier ones filled, such as the depth, topDown and pixelOffset, so
 * their order matters. The first failure ends the parse with a message, and the Layout is then
 * only partly filled and must not be used.
 */
#include "host/imageio/bmp_header.h"

#include <cstring>

#include "host/imageio/bmp_records.h"
#include "host/imageio/bmp_rle.h"

namespace bmp {

namespace {

bool Fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

// Exact sizes, not a minimum: the later `>=` tests on infoSize take it that a header of some
// version holds all fields of that version.
bool IsKnownInfoSize(uint32_t size)
{
    return size == kCoreHeaderSize || size == kInfoHeaderSize || size == kV2HeaderSize || size == kV3HeaderSize ||
           size == kV4HeaderSize || size == kV5HeaderSize;
}

// ReadPalette shifts by the depth and SetChannels only tells 16 bits from more, so both need this
// check made before them.
bool IsKnownDepth(unsigned bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

std::string Size(uint32_t width, uint32_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// The sizes are unsigned 16-bit numbers here, so rows are always bottom-up and topDown stays
// false. A zero size passes and is refused in ParseLayout.
void ReadCoreHeader(const uint8_t* info, Layout* layout)
{
    layout->width = LoadLittle16(info + kCoreWidth);
    layout->height = LoadLittle16(info + kCoreHeight);
    layout->bitsPerPixel = LoadLittle16(info + kCoreBitCount);
    layout->paletteEntryBytes = kCorePaletteEntryBytes;
}

bool ReadInfoHeader(const uint8_t* info, Layout* layout, std::string* error)
{
    const int32_t width = LoadSigned32(info + kWidth);
    const int32_t height = LoadSigned32(info + kHeight);
    // INT32_MIN is refused because its negation below would overflow. Any other negative height
    // means top-down rows: -480 becomes height 480 with topDown set.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return Fail(error, "the BMP header declares " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels");
    layout->width = static_cast<uint32_t>(width);
    layout->topDown = height < 0;
    layout->height = static_cast<uint32_t>(height < 0 ? -height : height);
    layout->bitsPerPixel = LoadLittle16(info + kBitCount);
    layout->xPelsPerMeter = LoadSigned32(info + kXPelsPerMeter);
    layout->yPelsPerMeter = LoadSigned32(info + kYPelsPerMeter);
    layout->paletteEntryBytes = kPaletteEntryBytes;
    return true;
}

bool SetChannels(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, Layout* layout, std::string* error)
{
    PixelChannels& c = layout->channels;
    if (!ChannelOfMask(red, &c.red) || !ChannelOfMask(green, &c.green) || !ChannelOfMask(blue, &c.blue) ||
        !ChannelOfMask(alpha, &c.alpha))
        return Fail(error, "a BMP colour mask has a gap in its bits");
    // Masks must be disjoint, within the pixel, and not zero except for alpha. The 16-bit masks
    // F800, 07E0 and 001F (hex) pass; a red of FF0000 would reach past the 16 bits and fails.
    const uint64_t pixelBits = layout->bitsPerPixel == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    const uint64_t all = static_cast<uint64_t>(red) | green | blue | alpha;
    const bool overlap = (red & green) || (red & blue) || (green & blue) || ((red | green | blue) & alpha);
    if (red == 0 || green == 0 || blue == 0 || overlap || (all & ~pixelBits) != 0)
        return Fail(error, "the BMP colour masks do not divide its " + std::to_string(layout->bitsPerPixel) +
                               "-bit pixels into red, green and blue");
    return true;
}

// The masks of 16- and 32-bit pixels: declared for bit fields (after a
// 40-byte header, else inside it), implied otherwise. The alpha mask of a
// longer header also counts for uncompressed 32-bit pixels when it names
// the fourth byte; any other alpha mask there is left unread, as the
// format has no alpha without bit fields.
bool ReadMasks(const uint8_t* info, size_t available, uint32_t compression, Layout* layout, uint64_t* masksEnd,
               std::string* error)
{
    const unsigned bits = layout->bitsPerPixel;
    const uint32_t infoSize = layout->infoSize;
    *masksEnd = kFileHeaderSize + infoSize;
    if (compression == kRgb) {
        uint32_t alpha = 0;
        if (bits == 32 && infoSize >= kV3HeaderSize && LoadLittle32(info + kAlphaMask) == kAlpha888)
            alpha = kAlpha888;
        if (bits == 16)
            return SetChannels(kRed555, kGreen555, kBlue555, 0, layout, error);
        // 24- and 32-bit pixels share these masks; for 24 bits alpha is still 0, as it is set
        // above for 32 bits only.
        return SetChannels(kRed888, kGreen888, kBlue888, alpha, layout, error);
    }
    if (bits != 16 && bits != 32)
        return Fail(error, "BMP bit fields need 16 or 32 bits per pixel, not " + std::to_string(bits));
    // An alpha mask: in the header from 56 bytes up, or after a 40-byte one
    // as the fourth of the masks that follow it.
    const bool withAlpha = infoSize >= kV3HeaderSize || (infoSize == kInfoHeaderSize && compression == kAlphaBitFields);
    const size_t maskBytes = withAlpha ? 16 : 12;
    // The masks add to the header's length here: with three of them the rows can start at byte 14
    // + 40 + 12 = 66 at the earliest. Longer headers contain them, and ParseLayout has already
    // checked that those are complete.
    if (infoSize == kInfoHeaderSize) {
        *masksEnd += maskBytes;
        if (available < kInfoHeaderSize + maskBytes)
            return Fail(error, "the file ends inside the BMP colour masks");
    }
    // One offset serves both cases, as masks after a 40-byte header lie where longer headers keep
    // theirs. The fourth is read only with alpha, since other data may follow the third.
    const uint8_t* m = info + kRedMask;
    return SetChannels(LoadLittle32(m), LoadLittle32(m + 4), LoadLittle32(m + 8), withAlpha ? LoadLittle32(m + 12) : 0, layout, error);
}

bool ReadCompression(uint32_t compression, Layout* layout, std::string* error)
{
    const unsigned bits = layout->bitsPerPixel;
    switch (compression) {
    case kRgb:
    case kBitFields:
    // The depth is not checked here: ReadMasks refuses bit fields with 24 bits, and ParseLayout
    // those with 8 or fewer.
    case kAlphaBitFields: return true;
    case kRle8:
    case kRle4:
        if (bits != (compression == kRle8 ? 8u : 4u))
            return Fail(error, "BMP run-length compression " + std::to_string(compression) + " with " +
                                   std::to_string(bits) + " bits per pixel is unknown");
        // Needs topDown, so ReadInfoHeader must have run before.
        if (layout->topDown)
            return Fail(error, "a run-length BMP cannot store its rows top-down");
        layout->runLength = true;
        return true;
    case kJpeg:
    case kPng: return Fail(error, "BMP files holding a JPEG or PNG image are not read");
    default:
        return Fail(error, "the BMP compression " + std::to_string(compression) + " with " + std::to_string(bits) +
                               " bits per pixel is unknown");
    }
}

// The palette of 1- to 8-bit pixels: after the headers, no longer than the
// pixels' depth can index, nor than the space before the rows.
bool ReadPalette(const uint8_t* info, uint64_t paletteOffset, Layout* layout, std::string* error)
{
    const size_t full = size_t{1} << layout->bitsPerPixel;
    size_t entries = full;
    if (layout->infoSize != kCoreHeaderSize) {
        const uint32_t used = LoadLittle32(info + kColoursUsed);
        if (used != 0 && used < full)
            entries = used;
    }
    const uint64_t room = layout->pixelOffset > paletteOffset ? layout->pixelOffset - paletteOffset : 0;
    // The palette is cut to the whole entries that fit before the rows: 8-bit pixels with no
    // declared count want 256, but 64 bytes of room at 4 bytes each leave 16. Pixels can therefore
    // hold indices beyond paletteEntries.
    if (room / layout->paletteEntryBytes < entries)
        entries = static_cast<size_t>(room / layout->paletteEntryBytes);
    if (entries == 0)
        return Fail(error, "the BMP has no palette for its " + std::to_string(layout->bitsPerPixel) + "-bit pixels");
    layout->paletteOffset = paletteOffset;
    layout->paletteEntries = entries;
    return true;
}

// Every row within the file: the last one may lack its padding.
bool CheckRowsFit(uint64_t fileLength, Layout* layout, std::string* error)
{
    layout->stride = RowStride(layout->width, layout->bitsPerPixel);
    const uint64_t lastRow = RowPixelBytes(layout->width, layout->bitsPerPixel);
    const std::string tooShort = "the file is too short for the " + Size(layout->width, layout->height) +
                                 " pixels its BMP header declares";
    if (layout->pixelOffset > fileLength || fileLength - layout->pixelOffset < lastRow)
        return Fail(error, tooShort);
    // The last row needs its pixel bytes only, the others a full stride. For 3 x 2 pixels of 24
    // bits that is 12 + 9 = 21 bytes; with 20, room is 11, 11 / 12 gives 0, and the one other row
    // does not fit. Dividing avoids a product that could overflow.
    const uint64_t room = fileLength - layout->pixelOffset - lastRow;
    if ((layout->height - 1) > room / layout->stride)
        return Fail(error, tooShort);
    return true;
}

// The run-length stream: its declared size when the file holds it, else up
// to the file's end; no more pixels than such a stream can describe.
bool CheckStreamFits(const uint8_t* info, uint64_t fileLength, Layout* layout, std::string* error)
{
    if (layout->pixelOffset >= fileLength)
        return Fail(error, "the file ends before its run-length BMP rows");
    const uint64_t room = fileLength - layout->pixelOffset;
    const uint32_t declared = LoadLittle32(info + kImageSize);
    // A declared size of 0, or one larger than the rest of the file, is replaced by what the file
    // has left.
    layout->streamLength = declared != 0 && declared <= room ? declared : room;
    const uint64_t pixels = static_cast<uint64_t>(layout->width) * layout->height;
    // Keeps a tiny file from declaring a huge image that would then be allocated. The divisions
    // round down, so a borderline size passes.
    if (pixels / kMaxRlePixelsPerByte > layout->streamLength || layout->height / kMaxRleRowsPerByte > layout->streamLength)
        return Fail(error, "the " + std::to_string(layout->streamLength) + " bytes of run-length rows cannot hold the " +
                               Size(layout->width, layout->height) + " pixels the BMP header declares");
    return true;
}

bool ReadProfile(const uint8_t* info, uint64_t fileLength, Layout* layout, std::string* error)
{
    if (layout->infoSize < kV5HeaderSize || LoadLittle32(info + kColourSpaceType) != kEmbeddedProfile)
        return true;
    const uint32_t size = LoadLittle32(info + kProfileSize);
    if (size == 0)
        return true;
    // The stored offset counts from the info header, so the file header's length is added, in 64
    // bits so that the sum cannot wrap.
    const uint64_t offset = kFileHeaderSize + static_cast<uint64_t>(LoadLittle32(info + kProfileOffset));
    if (offset > fileLength || fileLength - offset < size)
        return Fail(error, "the BMP's ICC profile lies outside the file");
    layout->profileOffset = offset;
    layout->profileSize = size;
    return true;
}

} // namespace

bool ParseLayout(const uint8_t* head, size_t size, uint64_t fileLength, Layout* layout, std::string* error)
{
    *layout = Layout();
    // The 4 bytes beyond the file header are the info header's own size field, which must be
    // readable before the rest can be measured.
    if (size < kFileHeaderSize + 4 || head[0] != 'B' || head[1] != 'M')
        return Fail(error, "the file is too short for a BMP header");
    const uint8_t* info = head + kFileHeaderSize;
    const size_t available = size - kFileHeaderSize;
    layout->infoSize = LoadLittle32(info + kInfoSize);
    if (!IsKnownInfoSize(layout->infoSize))
        return Fail(error, "a BMP info header of " + std::to_string(layout->infoSize) + " bytes is not one the host reads");
    // From here on, fields inside the info header can be read without further length checks; only
    // masks after a 40-byte header need their own.
    if (available < layout->infoSize)
        return Fail(error, "the file ends inside its BMP header");
    layout->pixelOffset = LoadLittle32(head + kFilePixelOffset);

    uint32_t compression = kRgb;
    if (layout->infoSize == kCoreHeaderSize) {
        ReadCoreHeader(info, layout);
    } else {
        if (!ReadInfoHeader(info, layout, error))
            return false;
        compression = LoadLittle32(info + kCompression);
    }
    if (layout->width == 0 || layout->height == 0)
        return Fail(error, "the BMP header declares " + Size(layout->width, layout->height) + " pixels");
    if (!IsKnownDepth(layout->bitsPerPixel))
        return Fail(error, "BMP pixels of " + std::to_string(layout->bitsPerPixel) + " bits are not read");
    if (!ReadCompression(compression, layout, error))
        return false;

    // Where the palette starts for 8 bits or fewer; ReadMasks moves it past masks that follow the
    // header.
    uint64_t headersEnd = kFileHeaderSize + layout->infoSize;
    if (layout->bitsPerPixel >= 16) {
        if (!ReadMasks(info, available, compression, layout, &headersEnd, error))
            return false;
    } else if (compression != kRgb && !layout->runLength) {
        return Fail(error, "BMP bit fields need 16 or 32 bits per pixel, not " + std::to_string(layout->bitsPerPixel));
    }
    // Must come after ReadMasks, which may have raised headersEnd. The palette is not counted, as
    // ReadPalette shortens it to fit instead.
    if (layout->pixelOffset < headersEnd)
        return Fail(error, "the BMP's rows start inside its headers");
    if (layout->bitsPerPixel <= 8 && !ReadPalette(info, headersEnd, layout, error))
        return false;
    if (layout->infoSize >= kV4HeaderSize) {
        layout->colourSpace = LoadLittle32(info + kColourSpaceType);
        std::memcpy(layout->endpointsAndGammas, info + kEndpoints, sizeof layout->endpointsAndGammas);
    }
    if (layout->infoSize >= kV5HeaderSize)
        layout->intent = LoadLittle32(info + kIntent);
    // The two kinds are measured differently: a run-length stream has no fixed row size, so its
    // stride stays 0.
    const bool fits = layout->runLength ? CheckStreamFits(info, fileLength, layout, error)
                                        : CheckRowsFit(fileLength, layout, error);
    return fits && ReadProfile(info, fileLength, layout, error);
}

} // namespace bmp
