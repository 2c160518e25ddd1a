#include <cstdio>
#include <cstring>

#include "host/imageio/byte_buffer.h"
#include "host/imageio/file_offset.h"
#include "host/imageio/format_openers.h"
#include "host/imageio/jpeg_decode.h"
#include "host/imageio/jpeg_image_end.h"
#include "host/imageio/jpeg_ink.h"
#include "host/imageio/jpeg_metadata.h"
#include "host/imageio/jpeg_mpf.h"
#include "host/imageio/jpeg_quality.h"
#include "host/imageio/metadata_budget.h"

namespace {

// Each block of each component costs the entropy-coded data at least one
// bit (a Huffman code is never shorter), whatever the process.
const uint64_t kMostBlocksPerByte = 8;
// The arithmetic coder codes a block in at least two decisions (its DC
// difference is zero, its AC coefficients end), and a decision costs at
// least 2^-15 bits (the smallest probability it estimates is 2^-15 of the
// interval): at most 8 x 2^15 / 2 blocks per byte.
const uint64_t kMostArithmeticBlocksPerByte = 131072;

// A file of several scans (progressive, or components scanned apart) is
// decoded from the coefficients of the whole image, held by the library at
// once: a block's 64 coefficients of 16 bits each. What a reader may hold so:
// a tenth of that would do for 30-megapixel photographs, and more than this
// does not fit a 32-bit process beside the rest of a run.
const uint64_t kCoefficientBytesPerBlock = DCTSIZE2 * sizeof(JCOEF);
const uint64_t kMostCoefficientBytes = uint64_t{1} << 30;

// The two members must agree: the library writes rows in `outSpace`, while their stride is worked
// out from the header that carries `model`.
struct ModelOfFile {
    uint32_t model;
    J_COLOR_SPACE outSpace;
};

// Which model the host gets the file's samples in; false for a colour space
// the host has no frames for.
bool ChooseModel(J_COLOR_SPACE stored, ModelOfFile* out)
{
    switch (stored) {
    case JCS_GRAYSCALE: *out = {kModelGrey, JCS_GRAYSCALE}; return true;
    case JCS_YCbCr:
    case JCS_RGB: *out = {kModelRgb, JCS_EXT_BGR}; return true;
    case JCS_CMYK:
    // The library turns YCCK into CMYK but leaves inverted ink inverted; readRows undoes that.
    case JCS_YCCK: *out = {kModelCmyk, JCS_CMYK}; return true;
    default: return false;
    }
}

// Sums the 8x8 blocks over the components at their own sampling. 640 x 480 with chroma halved both
// ways has 80 * 60 + 2 * (40 * 30) = 7200 blocks, so it needs at least 900 bytes.
uint64_t DeclaredBlocks(const jpeg_decompress_struct& info)
{
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += static_cast<uint64_t>(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    return blocks;
}

// Null when the slot is out of range or no table has been read into it yet. The pointer leads into
// the decoder's own memory and is good only while the decoder lives.
const uint16_t* TableOf(const jpeg_decompress_struct& info, int component)
{
    const int slot = info.comp_info[component].quant_tbl_no;
    if (slot < 0 || slot >= NUM_QUANT_TBLS || !info.quant_tbl_ptrs[slot])
        return nullptr;
    return info.quant_tbl_ptrs[slot]->quantval;
}

// The first table that is not the first component's, if any.
const uint16_t* SecondTableOf(const jpeg_decompress_struct& info)
{
    // Compares slot numbers, not contents: two slots with equal tables still count as two.
    for (int c = 1; c < info.num_components; ++c) {
        if (info.comp_info[c].quant_tbl_no != info.comp_info[0].quant_tbl_no)
            return TableOf(info, c);
    }
    return nullptr;
}

// Each component's table as the file gives it, when every component has one.
void KeepOwnTables(const jpeg_decompress_struct& info, JpegForm* form)
{
    if (info.num_components > kJpegMostComponents)
        return;
    for (int c = 0; c < info.num_components; ++c) {
        const uint16_t* table = TableOf(info, c);
        if (!table)
            return;
        form->tableSlot[c] = static_cast<uint8_t>(info.comp_info[c].quant_tbl_no);
        std::memcpy(form->tables[c], table, sizeof form->tables[c]);
    }
    form->tableComponents = info.num_components;
    form->ownTables = true;
}

JpegForm FormOf(const jpeg_decompress_struct& info)
{
    JpegForm form;
    const uint16_t* luma = TableOf(info, 0);
    if (luma)
        form.quality = EstimateJpegQuality(luma, SecondTableOf(info));
    KeepOwnTables(info, &form);
    form.arithmetic = info.arith_code != 0;
    form.lumaHorizontal = info.comp_info[0].h_samp_factor;
    form.lumaVertical = info.comp_info[0].v_samp_factor;
    form.progressive = info.progressive_mode != 0;
    form.restartInterval = info.restart_interval;
    form.storedAsRgb = info.jpeg_color_space == JCS_RGB;
    form.adobeInverted = info.saw_Adobe_marker != 0;
    form.cmykAsYcck = info.jpeg_color_space == JCS_YCCK;
    return form;
}

// JFIF's density: per inch, per centimetre, or only the pixels' aspect
// ratio (unit 0), which says something only when it is not 1:1.
void ReadResolution(const jpeg_decompress_struct& info, ImageMetadata* metadata)
{
    // A zero density says nothing, so the metadata is left without a resolution.
    if (!info.saw_JFIF_marker || info.X_density == 0 || info.Y_density == 0)
        return;
    switch (info.density_unit) {
    case 1: metadata->resolutionUnit = ResolutionUnit::Inch; break;
    case 2: metadata->resolutionUnit = ResolutionUnit::Centimetre; break;
    default:
        if (info.X_density == info.Y_density)
            return;
        metadata->resolutionUnit = ResolutionUnit::None;
    }
    metadata->hasResolution = true;
    metadata->xResolution = info.X_density;
    metadata->yResolution = info.Y_density;
}

// Of the segments the decoder kept in `metadata`.
void FillMetadata(const jpeg_decompress_struct& info, ImageMetadata* metadata)
{
    metadata->from = ImageFileKind::Jpeg;
    FillNeutralMetadata(metadata->jpegSegments, metadata);
    ReadResolution(info, metadata);
}

class JpegReader : public ImageReader {
public:
    // Zeroing makes `created` false, so the destructor can close a decoder that was not opened.
    JpegReader() { std::memset(&decoder_, 0, sizeof decoder_); }
    ~JpegReader() override { JpegDecoderClose(&decoder_); }

    bool open(std::FILE* file, const ReadOptions& options, std::string* error);
    bool readRows(int rows, uint8_t* samples, uint8_t* alpha, std::string* error) override;
    std::string notes() const override { return decoder_.trap.notes; }

private:
    bool fail(std::string* error);
    bool refuseUnreadable(uint64_t fileBytes, std::string* error);
    bool readTrailer(std::FILE* file, int64_t start, int64_t fileBytes, ReadStop stop, std::string* error);
    void keepTrailerIfSafe();
    bool endsWhereItsMarkersSay(std::FILE* file, std::string* error);

    JpegDecoder decoder_;
    std::FILE* file_ = nullptr;
    int64_t start_ = 0;           // the SOI's offset in the stream
    JpegImageExtent extent_;
    bool inverted_ = false;  // CMYK stored as the Adobe convention has it
    bool failed_ = false;
    // Rows handed out so far; bounds the next request and tells when to finish.
    int rowsRead_ = 0;
};

// Only for failures of the decoder layer, since the text comes from its trap. Other refusals write
// `error` themselves.
bool JpegReader::fail(std::string* error)
{
    char text[kJpegErrorTextBytes];
    JpegErrorDescribe(&decoder_.trap, text);
    *error = text;
    failed_ = true;
    return false;
}

// What the host cannot read, said before any sample is decoded.
bool JpegReader::refuseUnreadable(uint64_t fileBytes, std::string* error)
{
    const jpeg_decompress_struct& info = decoder_.info;
#ifndef D_ARITH_CODING_SUPPORTED
    if (info.arith_code) {
        *error = "arithmetic-coded JPEG, which this build of the library does not read";
        return true;
    }
#endif
    const uint64_t perByte = info.arith_code ? kMostArithmeticBlocksPerByte : kMostBlocksPerByte;
    if (DeclaredBlocks(info) > fileBytes * perByte) {
        char text[160];
        std::snprintf(text, sizeof text, "the header declares %u x %u pixels, more than a file of %llu bytes holds",
                      info.image_width, info.image_height, static_cast<unsigned long long>(fileBytes));
        *error = text;
        return true;
    }
    const uint64_t coefficientBytes = DeclaredBlocks(info) * kCoefficientBytesPerBlock;
    if (jpeg_has_multiple_scans(&decoder_.info) && coefficientBytes > kMostCoefficientBytes) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "the %u x %u pixels of several scans are decoded from %llu MB of coefficients held at once, "
                      "more than the %llu MB a reader may hold",
                      info.image_width, info.image_height, static_cast<unsigned long long>(coefficientBytes >> 20),
                      static_cast<unsigned long long>(kMostCoefficientBytes >> 20));
        *error = text;
        return true;
    }
    return false;
}

// The bytes after the image's end-of-image marker, whole; none when the
// walk finds no end (the library then says what is wrong with the file).
// A stop during the walk ends the read.
bool JpegReader::readTrailer(std::FILE* file, int64_t start, int64_t fileBytes, ReadStop stop, std::string* error)
{
    const JpegEndWalk walk = FindJpegImageEnd(file, stop, &extent_);
    if (walk == JpegEndWalk::kStopped) {
        *error = kReadStopped;
        return false;
    }
    const bool ended = walk == JpegEndWalk::kEnded && extent_.end <= static_cast<uint64_t>(fileBytes);
    std::vector<uint8_t>& trailer = header_.metadata.edit().jpegTrailer;
    if (ended && extent_.end < static_cast<uint64_t>(fileBytes)) {
        const uint64_t bytes = static_cast<uint64_t>(fileBytes) - extent_.end;
        if (bytes > kMetadataBudgetBytes) {
            *error = MetadataBudgetText(kMetadataBudgetBytes);
            return false;
        }
        if (!ResizeBytes(&trailer, bytes)) {
            *error = "not enough memory for the " + std::to_string(bytes) + " bytes after the image";
            return false;
        }
        if (!FileSeek64(file, start + static_cast<int64_t>(extent_.end), SEEK_SET) ||
            std::fread(trailer.data(), 1, trailer.size(), file) != trailer.size()) {
            *error = "the data after the image cannot be read";
            return false;
        }
    }
    if (!ended)
        extent_ = JpegImageExtent();
    if (!FileSeek64(file, start, SEEK_SET)) {
        *error = "the file cannot be read again from its start";
        return false;
    }
    return true;
}

// A multi-picture file's index is kept with the trailer only when its
// offsets can follow the images once the first is encoded anew; else both
// go, and the line names them.
void JpegReader::keepTrailerIfSafe()
{
    ImageMetadata& metadata = header_.metadata.edit();
    std::vector<JpegSegment>& segments = metadata.jpegSegments;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (!IsMpfSegment(segments[i]))
            continue;
        const bool follows = !metadata.jpegTrailer.empty() && extent_.mpfIndex != 0 &&
                             MpfIndexFollowsTrailer(segments[i], extent_.end - extent_.mpfIndex,
                                                    metadata.jpegTrailer.size());
        if (follows) {
            metadata.jpegMpfToTrailer = extent_.end - extent_.mpfIndex;
            return;
        }
        segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i));
        if (!metadata.jpegTrailer.empty()) {
            metadata.jpegTrailer.clear();
            metadata.notKept = "the further images of the multi-picture file and their index "
                               "(the index does not say where they are)";
        } else {
            metadata.notKept = "the multi-picture index (the images it names are not in the file)";
        }
        return;
    }
}

bool JpegReader::open(std::FILE* file, const ReadOptions& options, std::string* error)
{
    const int64_t at = FileTell64(file);
    const int64_t fileBytes = at < 0 ? -1 : FileBytesFrom(file, at);
    if (fileBytes < 0) {
        *error = "the file's length cannot be told";
        return false;
    }
    file_ = file;
    start_ = at;
    if (!readTrailer(file, at, fileBytes, options.stop, error))
        return false;
    // The trailer is the file's metadata too: the segments get what it
    // leaves of the budget.
    MetadataBudget budget;
    if (!budget.take(header_.metadata->jpegTrailer.size(), error))
        return false;
    ImageMetadata& metadata = header_.metadata.edit();
    if (!JpegDecoderOpen(&decoder_, file, options.stop, budget.left(), MetadataBudgetText(budget.limit()).c_str(),
                         &metadata.jpegSegments))
        return fail(error);
    const jpeg_decompress_struct& info = decoder_.info;
    ModelOfFile model;
    if (!ChooseModel(info.jpeg_color_space, &model)) {
        char text[120];
        std::snprintf(text, sizeof text, "a JPEG of %d components in no colour model the host has frames for",
                      info.num_components);
        *error = text;
        return false;
    }
    if (refuseUnreadable(static_cast<uint64_t>(fileBytes), error))
        return false;
    header_.width = static_cast<int>(info.image_width);
    header_.height = static_cast<int>(info.image_height);
    header_.colorModel = model.model;
    header_.codecHoldsWholePage = decoder_.multipleScans;
    header_.form.kind = ImageFileKind::Jpeg;
    header_.form.jpeg = FormOf(info);
    FillMetadata(info, &metadata);
    keepTrailerIfSafe();
    if (!MetadataFits(*header_.metadata, error))
        return false;
    inverted_ = model.model == kModelCmyk && info.saw_Adobe_marker;
    if (!JpegDecoderStart(&decoder_, model.outSpace))
        return fail(error);
    return true;
}

bool JpegReader::readRows(int rows, uint8_t* samples, uint8_t*, std::string* error)
{
    if (failed_) {
        *error = "the JPEG reader failed before";
        return false;
    }
    if (rows < 1 || rows > header_.height - rowsRead_) {
        *error = "rows asked for beyond the image's height";
        return false;
    }
    const size_t stride = static_cast<size_t>(SampleRowBytes(header_));
    if (!JpegDecoderReadRows(&decoder_, samples, stride, rows))
        return fail(error);
    if (inverted_)
        InvertInk(samples, samples, stride * static_cast<size_t>(rows));
    rowsRead_ += rows;
    if (rowsRead_ == header_.height && !JpegDecoderFinish(&decoder_))
        return fail(error);
    if (rowsRead_ == header_.height && !endsWhereItsMarkersSay(file_, error)) {
        failed_ = true;
        return false;
    }
    return true;
}

// The trailer was cut where the walk found the end; the library must have
// ended there too, or the trailer holds image data (or lacks some).
bool JpegReader::endsWhereItsMarkersSay(std::FILE* file, std::string* error)
{
    if (header_.metadata->jpegTrailer.empty())
        return true;
    const int64_t at = FileTell64(file);
    const uint64_t unread = JpegDecoderBytesUnread(&decoder_);
    const uint64_t libraryEnd = at < 0 ? 0 : static_cast<uint64_t>(at - start_) - unread;
    if (at >= 0 && libraryEnd == extent_.end)
        return true;
    *error = "the image's end is not where its markers put it, so the data after it cannot be told apart";
    return false;
}

} // namespace

std::unique_ptr<ImageReader> OpenJpegReader(std::FILE* file, const ReadOptions& options, std::string* error)
{
    std::unique_ptr<JpegReader> reader(new JpegReader);
    if (!reader->open(file, options, error))
        return nullptr;
    return reader;
}
