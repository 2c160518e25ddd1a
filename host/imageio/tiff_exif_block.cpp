/*
 * Reads an EXIF block, which is a small classic TIFF, into fields, and builds such a block from
 * fields. Reading walks the first directory by hand for the image's texts, its orientation and the
 * offsets of the EXIF and GPS directories, then lets libtiff read those two from a copy that it
 * accepts as an image file. Writing goes the other way: libtiff writes the private directories
 * into the block, then the texts and a first directory pointing at them are appended by hand. In
 * both, the header's offset at byte 4 is patched to lead to the appended directory.
 */
#include "host/imageio/tiff_exif_block.h"

#include <algorithm>

#include "host/imageio/byte_order.h"
#include "host/imageio/tiff_fields.h"
#include "host/imageio/tiff_codec.h"

// In rising tag order: the first three come before the orientation tag, the others after it.
const uint16_t kExifImageTags[7] = {TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,   TIFFTAG_MODEL,    TIFFTAG_SOFTWARE,
                                    TIFFTAG_DATETIME,         TIFFTAG_ARTIST, TIFFTAG_COPYRIGHT};

namespace {

bool IsImageTag(uint16_t tag)
{
    return std::find(std::begin(kExifImageTags), std::end(kExifImageTags), tag) != std::end(kExifImageTags);
}

// Two byte-order letters, a two-byte magic number and the four-byte offset of the first directory.
const size_t kHeaderBytes = 8;
// Tag and type of two bytes each, then a four-byte count and a four-byte value or offset.
const size_t kEntryBytes = 12;
const uint16_t kClassicMagic = 42;

// Refers to the block without copying it, so the block must outlive the reader. The number getters
// check nothing: ask has() first.
struct BlockReader {
    const std::vector<uint8_t>& bytes;
    bool bigEndian;

    // Compares by subtraction, so a huge n cannot wrap round: in 20 bytes, 4 at offset 16 fit and
    // 5 do not.
    bool has(size_t at, size_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
    uint16_t u16(size_t at) const { return Load16(&bytes[at], bigEndian); }
    uint32_t u32(size_t at) const { return Load32(&bytes[at], bigEndian); }
};

void Put16(std::vector<uint8_t>* out, bool bigEndian, uint32_t v) { AppendNumber(out, 2, bigEndian, v); }
void Put32(std::vector<uint8_t>* out, bool bigEndian, uint32_t v) { AppendNumber(out, 4, bigEndian, v); }

// libtiff reads a TIFF only from an image directory, which an EXIF block's
// first directory is not: the copy gets one of a 1 x 1 grey image as its
// first, after the block's bytes, which keep their offsets.
std::vector<uint8_t> WithImageDirectory(const std::vector<uint8_t>& block, bool bigEndian)
{
    std::vector<uint8_t> copy(block);
    // A TIFF directory starts at an even offset: a block of 101 bytes is padded to 102, and the
    // directory goes there.
    if (copy.size() % 2)
        copy.push_back(0);
    const uint32_t directory = uint32_t(copy.size());
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    // Entries must stand in rising tag order. The strip fields only make the image complete; no
    // pixels are added for them.
    const Entry entries[] = {
        {TIFFTAG_IMAGEWIDTH, TIFF_SHORT, 1},   {TIFFTAG_IMAGELENGTH, TIFF_SHORT, 1},
        {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 8}, {TIFFTAG_COMPRESSION, TIFF_SHORT, COMPRESSION_NONE},
        {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_MINISBLACK}, {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 0},
        {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1}, {TIFFTAG_ROWSPERSTRIP, TIFF_SHORT, 1},
        {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1},
    };
    Put16(&copy, bigEndian, sizeof entries / sizeof entries[0]);
    for (const Entry& e : entries) {
        Put16(&copy, bigEndian, e.tag);
        Put16(&copy, bigEndian, e.type);
        Put32(&copy, bigEndian, 1);
        // A short fills the first two of the four value bytes in either byte order, so a
        // big-endian 1 is 00 01 00 00.
        if (e.type == TIFF_SHORT) {
            Put16(&copy, bigEndian, e.value);
            Put16(&copy, bigEndian, 0);
        } else {
            Put32(&copy, bigEndian, e.value);
        }
    }
    // No next directory: the chain ends here.
    Put32(&copy, bigEndian, 0);
    std::vector<uint8_t> offset;
    Put32(&offset, bigEndian, directory);
    // The copy's header now leads to the image directory; the block's own first directory is still
    // in the copy but off the chain.
    std::copy(offset.begin(), offset.end(), copy.begin() + 4);
    return copy;
}

// A private directory of the block, which must lie inside it: past it is
// the image directory the copy gets.
bool ReadBlockDirectory(TIFF* tiff, const BlockReader& in, TiffPrivateDirectory kind, uint32_t offset,
                        std::vector<TiffField>* fields)
{
    // The entry count must be inside before it is read. Then come 12 bytes an entry and 4 for the
    // next directory's offset: 3 entries take 2 + 36 + 4 = 42 bytes.
    if (!in.has(offset, 2) || !in.has(offset + 2, in.u16(offset) * kEntryBytes + 4))
        return false;
    return ReadPrivateDirectory(tiff, kind, offset, fields);
}

void PutEntry(std::vector<uint8_t>* block, uint16_t tag, uint16_t type, uint32_t value)
{
    const bool kLittleEndian = false;
    Put16(block, kLittleEndian, tag);
    Put16(block, kLittleEndian, type);
    Put32(block, kLittleEndian, 1);
    if (type == TIFF_SHORT) {
        Put16(block, kLittleEndian, value);
        Put16(block, kLittleEndian, 0);
    } else {
        Put32(block, kLittleEndian, value);
    }
}

// An ASCII entry of `text` with its NUL: in the entry when it fits, else at `at`.
void PutText(std::vector<uint8_t>* block, const std::pair<uint16_t, std::string>& text, uint32_t at)
{
    const bool kLittleEndian = false;
    // The count includes the NUL: "abc" counts 4 and sits in the entry, "abcd" counts 5 and goes
    // to `at`.
    const uint32_t count = uint32_t(text.second.size() + 1);
    Put16(block, kLittleEndian, text.first);
    Put16(block, kLittleEndian, TIFF_ASCII);
    Put32(block, kLittleEndian, count);
    if (count <= 4) {
        // The zeros supply the NUL and the padding of a shorter text.
        uint8_t inline4[4] = {0, 0, 0, 0};
        std::copy(text.second.begin(), text.second.end(), inline4);
        block->insert(block->end(), inline4, inline4 + 4);
    } else {
        Put32(block, kLittleEndian, at);
    }
}

} // namespace

bool ReadExifBlock(const std::vector<uint8_t>& block, ExifBlockFields* exif)
{
    *exif = ExifBlockFields();
    // The block starts with "II" for little-endian or "MM" for big-endian.
    if (block.size() < kHeaderBytes || block[0] != block[1] || (block[0] != 'I' && block[0] != 'M'))
        return false;
    const BlockReader in{block, block[0] == 'M'};
    if (in.u16(2) != kClassicMagic)
        return false;
    const size_t first = in.u32(4);
    if (!in.has(first, 2))
        return false;
    const size_t entries = in.u16(first);
    uint32_t exifOffset = 0, gpsOffset = 0;
    // A directory cut short ends the walk at the first entry that is not whole; the entries before
    // it are kept.
    for (size_t i = 0; i < entries && in.has(first + 2 + i * kEntryBytes, kEntryBytes); ++i) {
        const size_t at = first + 2 + i * kEntryBytes;
        const uint16_t tag = in.u16(at), type = in.u16(at + 2);
        const uint32_t count = in.u32(at + 4);
        // Only a single four-byte value can be a directory's offset; an entry of another form is
        // passed over.
        const bool offset = (type == TIFF_LONG || type == TIFF_IFD) && count == 1;
        if (tag == TIFFTAG_ORIENTATION && type == TIFF_SHORT && count == 1)
            exif->orientation = in.u16(at + 8);
        if (IsImageTag(tag) && type == TIFF_ASCII && count > 0) {
            // Up to four characters lie in the entry's value field; a longer text lies at the
            // offset stored there.
            const size_t text = count <= 4 ? at + 8 : in.u32(at + 8);
            if (in.has(text, count)) {
                std::string value(block.begin() + text, block.begin() + text + count);
                // Drops the NULs at the end. When the text is all NULs, nothing is found and npos
                // + 1 is 0, so the whole value goes and no tag is added.
                value.erase(value.find_last_not_of('\0') + 1);
                if (!value.empty())
                    exif->imageTags.emplace_back(tag, value);
            }
        }
        if (tag == TIFFTAG_EXIFIFD && offset)
            exifOffset = in.u32(at + 8);
        if (tag == TIFFTAG_GPSIFD && offset)
            gpsOffset = in.u32(at + 8);
    }
    // An offset of 0 means no such directory, so without either the work is done and libtiff is
    // not needed.
    if (exifOffset == 0 && gpsOffset == 0)
        return true;
    // The stream points into this copy, so it must live until TIFFClose.
    const std::vector<uint8_t> copy = WithImageDirectory(block, in.bigEndian);
    TiffStream stream;
    stream.memory = copy.data();
    stream.memorySize = copy.size();
    TIFF* tiff = OpenTiffInMemory(&stream);
    if (!tiff)
        return false;
    bool read = true;
    if (exifOffset)
        read = ReadBlockDirectory(tiff, in, TiffPrivateDirectory::Exif, exifOffset, &exif->fields);
    // The call stands before `read`, so the GPS fields are still read when the EXIF directory
    // failed.
    if (gpsOffset)
        read = ReadBlockDirectory(tiff, in, TiffPrivateDirectory::Gps, gpsOffset, &exif->gps) && read;
    TIFFClose(tiff);
    return read;
}

bool MakeExifBlock(const ExifBlockFields& exif, std::vector<uint8_t>* block)
{
    const bool kLittleEndian = false;
    TiffStream stream;
    stream.written = block;
    // The "l" makes libtiff write little-endian, which the entries appended by hand below must
    // match.
    TIFF* tiff = OpenTiffInMemoryForWriting(&stream, "wl");
    if (!tiff)
        return false;
    uint64_t exifOffset = 0, gpsOffset = 0;
    bool ok = exif.fields.empty() || WritePrivateDirectory(tiff, TiffPrivateDirectory::Exif, exif.fields, &exifOffset);
    ok = ok && (exif.gps.empty() || WritePrivateDirectory(tiff, TiffPrivateDirectory::Gps, exif.gps, &gpsOffset));
    TIFFCleanup(tiff);  // no image directory: the first one is made below
    // Classic TIFF offsets have four bytes, so a larger one cannot be stored.
    if (!ok || block->size() < kHeaderBytes || exifOffset > UINT32_MAX || gpsOffset > UINT32_MAX)
        return false;
    // The texts first, each where its entry will point (or in the entry
    // itself when it fits in four bytes), in tag order as entries must be.
    std::vector<std::pair<uint16_t, std::string>> texts = exif.imageTags;
    std::sort(texts.begin(), texts.end());
    std::vector<uint32_t> textAt;
    for (const auto& t : texts) {
        if (block->size() % 2)
            block->push_back(0);
        // Noted for a short text too, which keeps textAt in step with texts; PutText ignores it
        // then.
        textAt.push_back(uint32_t(block->size()));
        if (t.second.size() + 1 > 4) {
            block->insert(block->end(), t.second.begin(), t.second.end());
            block->push_back(0);
        }
    }
    if (block->size() % 2)
        block->push_back(0);
    if (block->size() > UINT32_MAX)
        return false;
    const uint32_t first = uint32_t(block->size());
    // Must equal the number of entries put below: two texts, an orientation and an EXIF offset
    // make 4.
    Put16(block, kLittleEndian,
          uint32_t(texts.size()) + (exif.orientation ? 1 : 0) + (exifOffset ? 1 : 0) + (gpsOffset ? 1 : 0));
    size_t next = 0;
    // The texts are split around the orientation tag so that the whole directory rises by tag; the
    // two directory offsets have the highest tags and come last.
    for (; next < texts.size() && texts[next].first < TIFFTAG_ORIENTATION; ++next)
        PutText(block, texts[next], textAt[next]);
    if (exif.orientation)
        PutEntry(block, TIFFTAG_ORIENTATION, TIFF_SHORT, exif.orientation);
    for (; next < texts.size(); ++next)
        PutText(block, texts[next], textAt[next]);
    if (exifOffset)
        PutEntry(block, TIFFTAG_EXIFIFD, TIFF_LONG, uint32_t(exifOffset));
    if (gpsOffset)
        PutEntry(block, TIFFTAG_GPSIFD, TIFF_LONG, uint32_t(gpsOffset));
    Put32(block, kLittleEndian, 0);
    std::vector<uint8_t> offset;
    Put32(&offset, kLittleEndian, first);
    // Only now is the first directory's place known to be final, so the header libtiff wrote is
    // pointed at it last.
    std::copy(offset.begin(), offset.end(), block->begin() + 4);
    return true;
}
