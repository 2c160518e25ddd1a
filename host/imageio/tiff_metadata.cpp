#include "host/imageio/tiff_metadata.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/imageio/jpeg_metadata.h"
#include "host/imageio/tiff_directory_walk.h"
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

// The tags of a page's form: the writer makes them anew from the header
// (the output plan says when it changes them).
const uint16_t kFormTags[] = {
    TIFFTAG_IMAGEWIDTH,      TIFFTAG_IMAGELENGTH,     TIFFTAG_BITSPERSAMPLE,   TIFFTAG_COMPRESSION,
    TIFFTAG_PHOTOMETRIC,     TIFFTAG_FILLORDER,       TIFFTAG_STRIPOFFSETS,    TIFFTAG_SAMPLESPERPIXEL,
    TIFFTAG_ROWSPERSTRIP,    TIFFTAG_STRIPBYTECOUNTS, TIFFTAG_PLANARCONFIG,    TIFFTAG_T4OPTIONS,
    TIFFTAG_T6OPTIONS,       TIFFTAG_PREDICTOR,       TIFFTAG_COLORMAP,        TIFFTAG_TILEWIDTH,
    TIFFTAG_TILELENGTH,      TIFFTAG_TILEOFFSETS,     TIFFTAG_TILEBYTECOUNTS,  TIFFTAG_EXTRASAMPLES,
    TIFFTAG_SAMPLEFORMAT,    TIFFTAG_JPEGTABLES,      TIFFTAG_YCBCRSUBSAMPLING, TIFFTAG_YCBCRPOSITIONING,
    TIFFTAG_REFERENCEBLACKWHITE, TIFFTAG_MATTEING,      TIFFTAG_DATATYPE};  // the last two written as ExtraSamples, SampleFormat

bool IsFormTag(uint32_t tag)
{
    for (uint16_t t : kFormTags)
        if (t == tag)
            return true;
    return false;
}

// Tags libtiff holds in fields of its own rather than as custom values,
// which a page keeps as they are. The sample bounds only of 8-bit samples:
// a page reduced from 16 bits has others.
const uint32_t kCoreKeptTags[] = {TIFFTAG_SUBFILETYPE,    TIFFTAG_THRESHHOLDING, TIFFTAG_PAGENUMBER,
                                  TIFFTAG_HALFTONEHINTS,  TIFFTAG_NUMBEROFINKS};
const uint32_t kSampleBoundTags[] = {TIFFTAG_MINSAMPLEVALUE, TIFFTAG_MAXSAMPLEVALUE};

bool Carried(const ImageMetadata& metadata, uint32_t tag)
{
    for (const TiffField& field : metadata.tiffFields)
        if (field.tag == tag)
            return true;
    return false;
}

// Every other tag libtiff holds for the page (its custom values: private
// and unknown tags, GeoTIFF's, GDAL's, and those above), kept by its type
// and count. Called with the page's directory current.
void ReadOtherFields(TIFF* tiff, ImageMetadata* metadata)
{
    std::vector<uint32_t> tags(std::begin(kCoreKeptTags), std::end(kCoreKeptTags));
    uint16_t bits = 8;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    if (bits <= 8)
        tags.insert(tags.end(), std::begin(kSampleBoundTags), std::end(kSampleBoundTags));
    const int custom = TIFFGetTagListCount(tiff);
    for (int i = 0; i < custom; ++i)
        tags.push_back(TIFFGetTagListEntry(tiff, i));
    for (uint32_t tag : tags) {
        const bool elsewhere = IsFormTag(tag) || BlockOf(metadata, tag) || tag == TIFFTAG_EXIFIFD ||
                               tag == TIFFTAG_GPSIFD || Carried(*metadata, tag);
        bool descriptive = false;
        for (const DescriptiveTag& d : kDescriptiveTags)
            descriptive = descriptive || d.tag == tag;
        TiffField field;
        if (!elsewhere && !descriptive && GetTiffField(tiff, tag, &field) && field.type != TIFF_IFD &&
            field.type != TIFF_IFD8 && field.count > 0)
            metadata->tiffFields.push_back(std::move(field));
    }
}

// "GrayResponseUnit (290)", or the tag's number alone when libtiff knows no name.
std::string TagName(TIFF* tiff, uint16_t tag)
{
    const TIFFField* definition = TIFFFieldWithTag(tiff, tag);
    const char* name = definition && !TIFFFieldIsAnonymous(definition) ? TIFFFieldName(definition) : nullptr;
    return name ? std::string(name) + " (" + std::to_string(tag) + ")" : "tag " + std::to_string(tag);
}

void AddWords(std::string* to, const std::string& words)
{
    if (!words.empty())
        *to += (to->empty() ? "" : "; ") + words;
}

std::string Listed(const std::vector<std::string>& names)
{
    std::string all;
    for (size_t i = 0; i < names.size(); ++i)
        all += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return all;
}

// What a directory of the file held that the output will not: its tags
// outside `carried`, and the rationals of carried ones a float cannot hold,
// named in the metadata's notKept.
void NameLosses(TIFF* tiff, uint64_t offset, const char* where, const std::function<bool(uint32_t)>& carried,
                ImageMetadata* metadata)
{
    std::vector<TiffRawEntry> entries;
    if (!ScanTiffDirectory(tiff, offset, &entries))
        return;
    std::vector<std::string> dropped, cutOff, rounded;
    for (const TiffRawEntry& e : entries) {
        if (!carried(e.tag))
            (e.valuesInFile ? dropped : cutOff).push_back(TagName(tiff, e.tag));
        else if (!FloatHoldsEntry(e))
            rounded.push_back(TagName(tiff, e.tag));
    }
    std::string words;
    if (!dropped.empty())
        words = Listed(dropped) + " of " + where + ", which libtiff does not carry";
    if (!cutOff.empty())
        AddWords(&words, Listed(cutOff) + " of " + where + ", whose values run past the end of the file");
    if (!rounded.empty())
        AddWords(&words, std::string("the exact ") + (rounded.size() == 1 ? "rational" : "rationals") + " of " +
                             Listed(rounded) + " of " + where + ", rounded to libtiff's float");
    AddWords(&metadata->notKept, words);
}

// The page's tags and those of its EXIF and GPS directories against what
// the metadata carries.
void NameTiffLosses(TIFF* tiff, uint64_t pageOffset, uint64_t exifOffset, uint64_t gpsOffset, ImageMetadata* m)
{
    NameLosses(tiff, pageOffset, "the page", [m](uint32_t tag) {
        // A block libtiff could not read (its bytes past the end of the
        // file, say) is one the output will not hold.
        const std::vector<uint8_t>* blockRead = BlockOf(m, tag);
        const bool block = blockRead && !blockRead->empty();
        bool ascii = false;
        for (const auto& a : m->tiffAsciiTags)
            ascii = ascii || a.first == tag;
        const bool resolution = m->hasResolution && (tag == TIFFTAG_XRESOLUTION || tag == TIFFTAG_YRESOLUTION ||
                                                     tag == TIFFTAG_RESOLUTIONUNIT);
        const bool pointer = (tag == TIFFTAG_EXIFIFD && !m->tiffExifFields.empty()) ||
                             (tag == TIFFTAG_GPSIFD && !m->tiffGpsFields.empty());
        return IsFormTag(tag) || block || ascii || resolution || pointer || Carried(*m, tag);
    }, m);
    auto in = [](const std::vector<TiffField>& fields) {
        return [&fields](uint32_t tag) {
            for (const TiffField& f : fields)
                if (f.tag == tag)
                    return true;
            return false;
        };
    };
    if (exifOffset)
        NameLosses(tiff, exifOffset, "the EXIF directory", in(m->tiffExifFields), m);
    if (gpsOffset)
        NameLosses(tiff, gpsOffset, "the GPS directory", in(m->tiffGpsFields), m);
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
    exif.fields = metadata->tiffExifFields;
    exif.gps = metadata->tiffGpsFields;
    for (const TiffField& field : metadata->tiffFields)
        if (field.tag == TIFFTAG_ORIENTATION && field.data.size() == sizeof exif.orientation)
            std::memcpy(&exif.orientation, field.data.data(), sizeof exif.orientation);
    // Make and Model have no text of their own elsewhere: the block carries
    // them, with the other image tags.
    for (const auto& tag : metadata->tiffAsciiTags)
        if (std::find(std::begin(kExifImageTags), std::end(kExifImageTags), tag.first) != std::end(kExifImageTags))
            exif.imageTags.push_back(tag);
    const bool turned = exif.orientation != 0 && exif.orientation != ORIENTATION_TOPLEFT;
    bool cameraTags = false;
    for (const auto& tag : exif.imageTags)
        cameraTags = cameraTags || tag.first == TIFFTAG_MAKE || tag.first == TIFFTAG_MODEL;
    if ((!exif.fields.empty() || !exif.gps.empty() || turned || cameraTags) && !MakeExifBlock(exif, &metadata->exif))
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
        for (const auto& tag : metadata.tiffAsciiTags)
            ok = TIFFSetField(tiff, tag.first, tag.second.c_str()) && ok;
        return ok;
    }
    std::vector<uint32_t> set;
    for (const DescriptiveTag& d : kDescriptiveTags) {
        for (const ImageText& text : metadata.texts) {
            if (d.keyword && text.keyword == d.keyword) {
                ok = TIFFSetField(tiff, d.tag, text.text.c_str()) && ok;
                set.push_back(d.tag);
                break;
            }
        }
    }
    // The EXIF block's image tags (a camera's Make and Model, its Artist and
    // Copyright) where no text gave them.
    for (const auto& tag : ExifOf(metadata).imageTags)
        if (std::find(set.begin(), set.end(), tag.first) == set.end())
            ok = TIFFSetField(tiff, tag.first, tag.second.c_str()) && ok;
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

bool TiffHoldsText(const std::string& keyword)
{
    for (const DescriptiveTag& d : kDescriptiveTags)
        if (d.keyword && keyword == d.keyword)
            return true;
    return false;
}

bool ReadTiffMetadata(TIFF* tiff, tdir_t page, ImageMetadata* metadata, std::string* error)
{
    *metadata = ImageMetadata();
    metadata->from = ImageFileKind::Tiff;
    ReadDescriptiveTags(tiff, metadata);
    ReadBlocks(tiff, metadata);
    ReadResolution(tiff, metadata);
    ReadOtherFields(tiff, metadata);
    const uint64_t pageOffset = TIFFCurrentDirOffset(tiff);
    uint64_t exifOffset = 0, gpsOffset = 0;
    TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exifOffset);
    TIFFGetField(tiff, TIFFTAG_GPSIFD, &gpsOffset);
    const bool hasPrivate = exifOffset != 0 || gpsOffset != 0;
    if (hasPrivate)
        ReadPrivateFields(tiff, metadata);
    MakeNeutralExif(metadata);
    if (hasPrivate && !TIFFSetDirectory(tiff, page)) {
        *error = "the page's directory cannot be read again after its EXIF and GPS directories";
        return false;
    }
    NameTiffLosses(tiff, pageOffset, exifOffset, gpsOffset, metadata);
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
