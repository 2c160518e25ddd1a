/*
 * Carries a page's metadata between a libtiff directory and an ImageMetadata, in both directions.
 * Reading fills the native parts, kept for a TIFF output, and derives from them the neutral ones
 * (texts and an EXIF block) that other formats use. Writing looks at `from` to choose between the
 * two. EXIF and GPS sit in directories of their own, so their order matters: they are read after
 * the page's other tags, and written before them.
 */
#include "host/imageio/tiff_metadata.h"

#include <cstring>
#include <utility>

#include "host/imageio/jpeg_segments.h"
#include "host/imageio/tiff_exif_block.h"
#include "host/imageio/tiff_fields.h"

namespace {

// The descriptive tags, and the text keyword each travels under to and
// from other formats (none for the camera's make and model).
struct DescriptiveTag {
    uint16_t tag;
    const char* keyword;
};
const DescriptiveTag kDescriptiveTags[] = {
    {TIFFTAG_IMAGEDESCRIPTION, "Description"},
    {TIFFTAG_MAKE, nullptr},
    {TIFFTAG_MODEL, nullptr},
    {TIFFTAG_SOFTWARE, "Software"},
    {TIFFTAG_DATETIME, "Creation Time"},
    {TIFFTAG_ARTIST, "Author"},
    {TIFFTAG_COPYRIGHT, "Copyright"},
};

// The blocks kept whole, each in a part of ImageMetadata.
std::vector<uint8_t>* BlockOf(ImageMetadata* metadata, uint32_t tag)
{
    switch (tag) {
    case TIFFTAG_ICCPROFILE: return &metadata->icc;
    case TIFFTAG_XMLPACKET: return &metadata->xmp;
    case TIFFTAG_RICHTIFFIPTC: return &metadata->iptc;
    case TIFFTAG_PHOTOSHOP: return &metadata->tiffPhotoshop;
    default: return nullptr;
    }
}
// Each tag listed here needs a case in BlockOf: ReadBlocks writes through the pointer it returns,
// which is null for other tags.
const uint32_t kBlockTags[] = {TIFFTAG_ICCPROFILE, TIFFTAG_XMLPACKET, TIFFTAG_RICHTIFFIPTC, TIFFTAG_PHOTOSHOP};

// Fields copied as they are from a TIFF input to a TIFF output.
const uint32_t kCopiedTags[] = {TIFFTAG_ORIENTATION,  TIFFTAG_DOCUMENTNAME, TIFFTAG_PAGENAME,
                                TIFFTAG_XPOSITION,    TIFFTAG_YPOSITION,    TIFFTAG_HOSTCOMPUTER,
                                TIFFTAG_WHITEPOINT,   TIFFTAG_PRIMARYCHROMATICITIES};

void ReadDescriptiveTags(TIFF* tiff, ImageMetadata* metadata)
{
    for (const DescriptiveTag& d : kDescriptiveTags) {
        const char* text = nullptr;
        if (!TIFFGetField(tiff, d.tag, &text) || !text)
            continue;
        // The text belongs to libtiff and goes away with the directory, so both lists take copies.
        // An artist tag lands here and, as "Author", in `texts`; a make tag lands only here.
        metadata->tiffAsciiTags.emplace_back(d.tag, text);
        if (d.keyword) {
            ImageText neutral;
            neutral.keyword = d.keyword;
            neutral.text = text;
            metadata->texts.push_back(neutral);
        }
    }
}

// Writers of old stored the IPTC records typed as 32-bit integers, which
// libtiff turns into this machine's order: records start with 0x1C, so a
// block whose first integer ends with it is turned back.
void RestoreIptcOrder(std::vector<uint8_t>* iptc)
{
    const uint8_t kRecordMarker = 0x1C;
    // The size tests come first: a non-empty multiple of 4 has at least four bytes, so index 3
    // exists. A block that already starts with the marker is left alone.
    if (iptc->size() % 4 != 0 || iptc->empty() || (*iptc)[0] == kRecordMarker || (*iptc)[3] != kRecordMarker)
        return;
    // Reverses each group of four: 00 05 02 1C becomes 1C 05 02 00 after the first swap and 1C 02
    // 05 00 after the second.
    for (size_t i = 0; i < iptc->size(); i += 4) {
        std::swap((*iptc)[i], (*iptc)[i + 3]);
        std::swap((*iptc)[i + 1], (*iptc)[i + 2]);
    }
}

void ReadBlocks(TIFF* tiff, ImageMetadata* metadata)
{
    for (uint32_t tag : kBlockTags) {
        TiffField field;
        // An absent tag leaves its part empty, which SetBlock later takes as nothing to write.
        if (GetTiffField(tiff, tag, &field))
            *BlockOf(metadata, tag) = std::move(field.data);
    }
    RestoreIptcOrder(&metadata->iptc);
    // The orientation is kept among these fields, where MakeNeutralExif looks for it.
    for (uint32_t tag : kCopiedTags) {
        TiffField field;
        if (GetTiffField(tiff, tag, &field))
            metadata->tiffFields.push_back(std::move(field));
    }
}

void ReadResolution(TIFF* tiff, ImageMetadata* metadata)
{
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    // One resolution without the other is ignored, and hasResolution stays false.
    if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y))
        return;
    // A page that names no unit counts as inches, the format's default; a value that is neither
    // inch nor centimetre becomes None below.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    metadata->hasResolution = true;
    metadata->xResolution = x;
    metadata->yResolution = y;
    metadata->resolutionUnit = unit == RESUNIT_INCH         ? ResolutionUnit::Inch
                               : unit == RESUNIT_CENTIMETER ? ResolutionUnit::Centimetre
                                                            : ResolutionUnit::None;
}

// A damaged EXIF or GPS directory loses its fields, not the page.
void ReadPrivateFields(TIFF* tiff, ImageMetadata* metadata)
{
    // libtiff stores these offsets through a 64-bit pointer, even for a classic TIFF, so the
    // variables must not be narrower.
    uint64_t exif = 0, gps = 0;
    // Both offsets are fetched before either directory is read, since reading one can replace the
    // page's directory, where the other is looked up.
    const bool hasExif = TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif) && exif != 0;
    const bool hasGps = TIFFGetField(tiff, TIFFTAG_GPSIFD, &gps) && gps != 0;
    if (hasExif && !ReadPrivateDirectory(tiff, TiffPrivateDirectory::Exif, exif, &metadata->tiffExifFields))
        metadata->tiffExifFields.clear();
    if (hasGps && !ReadPrivateDirectory(tiff, TiffPrivateDirectory::Gps, gps, &metadata->tiffGpsFields))
        metadata->tiffGpsFields.clear();
}

// The EXIF block other formats write: the EXIF and GPS fields and the
// page's orientation, when there is any of them to tell (the orientation
// alone when it is not the default). Left out when libtiff cannot write it.
void MakeNeutralExif(ImageMetadata* metadata)
{
    ExifBlockFields exif;
    // Copies, not moves: the native fields are still needed if the output is a TIFF.
    exif.fields = metadata->tiffExifFields;
    exif.gps = metadata->tiffGpsFields;
    // The field holds raw bytes, so its size must match the orientation's before they are copied
    // over it.
    for (const TiffField& field : metadata->tiffFields)
        if (field.tag == TIFFTAG_ORIENTATION && field.data.size() == sizeof exif.orientation)
            std::memcpy(&exif.orientation, field.data.data(), sizeof exif.orientation);
    // An orientation of 6 alone is worth a block; 1 (top left) or 0 (none) is not.
    const bool turned = exif.orientation != 0 && exif.orientation != ORIENTATION_TOPLEFT;
    if ((!exif.fields.empty() || !exif.gps.empty() || turned) && !MakeExifBlock(exif, &metadata->exif))
        metadata->exif.clear();
}

// A TIFF's own EXIF fields, or those of another format's EXIF block.
ExifBlockFields ExifOf(const ImageMetadata& metadata)
{
    ExifBlockFields exif;
    // The orientation is not filled in for a TIFF, because it travels in tiffFields and
    // SetTiffMetadata sets it from there.
    if (metadata.from == ImageFileKind::Tiff) {
        exif.fields = metadata.tiffExifFields;
        exif.gps = metadata.tiffGpsFields;
    } else {
        ReadExifBlock(metadata.exif, &exif);
    }
    return exif;
}

bool SetBlock(TIFF* tiff, uint32_t tag, const std::vector<uint8_t>& block)
{
    // An empty block counts as success and sets no tag. The cast matters: the arguments are
    // variadic, and libtiff takes a 32-bit count for these tags.
    return block.empty() || TIFFSetField(tiff, tag, static_cast<uint32_t>(block.size()), block.data());
}

bool SetDescriptiveTags(TIFF* tiff, const ImageMetadata& metadata)
{
    bool ok = true;
    if (metadata.from == ImageFileKind::Tiff) {
        // The call stands before `ok`, so one tag that fails does not keep the later ones from
        // being set, though the result is still false.
        for (const auto& tag : metadata.tiffAsciiTags)
            ok = TIFFSetField(tiff, tag.first, tag.second.c_str()) && ok;
        return ok;
    }
    for (const DescriptiveTag& d : kDescriptiveTags) {
        for (const ImageText& text : metadata.texts) {
            // The null test must come first, as a string cannot be compared with a null pointer.
            // The first text with the keyword wins: a second "Author" is passed over.
            if (d.keyword && text.keyword == d.keyword) {
                ok = TIFFSetField(tiff, d.tag, text.text.c_str()) && ok;
                break;
            }
        }
    }
    return ok;
}

bool SetResolution(TIFF* tiff, const ImageMetadata& metadata)
{
    if (!metadata.hasResolution)
        return true;
    const uint16_t unit = metadata.resolutionUnit == ResolutionUnit::Inch         ? RESUNIT_INCH
                          : metadata.resolutionUnit == ResolutionUnit::Centimetre ? RESUNIT_CENTIMETER
                                                                                  : RESUNIT_NONE;
    // The unit is written even when it is None, since a reader takes a missing one as inches.
    return TIFFSetField(tiff, TIFFTAG_XRESOLUTION, metadata.xResolution) &&
           TIFFSetField(tiff, TIFFTAG_YRESOLUTION, metadata.yResolution) &&
           TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, unit);
}

} // namespace

// `page` must already be the current directory: it is used only to return there at the end.
bool ReadTiffMetadata(TIFF* tiff, tdir_t page, ImageMetadata* metadata, std::string* error)
{
    *metadata = ImageMetadata();
    metadata->from = ImageFileKind::Tiff;
    ReadDescriptiveTags(tiff, metadata);
    ReadBlocks(tiff, metadata);
    ReadResolution(tiff, metadata);
    uint64_t offset = 0;
    // Only the presence of either tag matters here; ReadPrivateFields fetches the offsets again
    // for itself.
    const bool hasPrivate = TIFFGetField(tiff, TIFFTAG_EXIFIFD, &offset) || TIFFGetField(tiff, TIFFTAG_GPSIFD, &offset);
    if (hasPrivate)
        ReadPrivateFields(tiff, metadata);
    // Needs the orientation from ReadBlocks and the fields from ReadPrivateFields, so it follows
    // both.
    MakeNeutralExif(metadata);
    // Without private directories the page's directory is still the current one, and this second
    // read is spared.
    if (hasPrivate && !TIFFSetDirectory(tiff, page)) {
        *error = "the page's directory cannot be read again after its EXIF and GPS directories";
        return false;
    }
    return true;
}

bool WriteTiffPrivateDirectories(TIFF* tiff, const ImageMetadata& metadata, uint64_t* exifOffset, uint64_t* gpsOffset,
                                 std::string* error)
{
    *exifOffset = 0;
    *gpsOffset = 0;
    const ExifBlockFields exif = ExifOf(metadata);
    // The two directories are independent: with GPS fields alone, gpsOffset is set and exifOffset
    // stays 0.
    if (!exif.fields.empty() && !WritePrivateDirectory(tiff, TiffPrivateDirectory::Exif, exif.fields, exifOffset)) {
        *error = "the EXIF directory cannot be written";
        return false;
    }
    if (!exif.gps.empty() && !WritePrivateDirectory(tiff, TiffPrivateDirectory::Gps, exif.gps, gpsOffset)) {
        *error = "the GPS directory cannot be written";
        return false;
    }
    return true;
}

bool SetTiffMetadata(TIFF* tiff, const ImageMetadata& metadata, std::string* error)
{
    bool ok = SetDescriptiveTags(tiff, metadata) && SetResolution(tiff, metadata);
    // From here on the first failure stops the rest, as each call is made only while `ok` holds.
    ok = ok && SetBlock(tiff, TIFFTAG_ICCPROFILE, metadata.icc) && SetBlock(tiff, TIFFTAG_XMLPACKET, metadata.xmp) &&
         SetBlock(tiff, TIFFTAG_RICHTIFFIPTC, metadata.iptc);
    if (metadata.from == ImageFileKind::Tiff) {
        ok = ok && SetBlock(tiff, TIFFTAG_PHOTOSHOP, metadata.tiffPhotoshop);
        for (const TiffField& field : metadata.tiffFields)
            ok = ok && SetTiffField(tiff, field);
    } else {
        const ExifBlockFields exif = ExifOf(metadata);
        // Zero means the EXIF block gave no orientation, and the tag is then left unset.
        if (exif.orientation)
            ok = ok && TIFFSetField(tiff, TIFFTAG_ORIENTATION, exif.orientation);
        // The Photoshop resources come from the JPEG segments here; when there are none, SetBlock
        // sets nothing.
        ok = ok && SetBlock(tiff, TIFFTAG_PHOTOSHOP, PhotoshopResources(metadata.jpegSegments));
    }
    if (!ok)
        *error = "the page's metadata tags cannot be set";
    return ok;
}
