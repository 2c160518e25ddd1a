/*
 * Reads a JPEG as rows of grey, BGR or CMYK samples. Opening measures the stream, reads the
 * header, refuses what the host cannot use, fills in the header's form and metadata, and only then
 * starts the decoder. Rows then come from the top down in batches of the caller's size, and the
 * batch that completes the image also finishes the decoder. After a decoder failure the reader
 * refuses further rows.
 */
#include <cstdio>
#include <cstring>

#include "host/imageio/file_offset.h"
#include "host/imageio/image_reader.h"
#include "host/imageio/jpeg_decode.h"
#include "host/imageio/jpeg_ink.h"
#include "host/imageio/jpeg_quality.h"
#include "host/imageio/jpeg_segments.h"

namespace {

// Each block of each component costs the entropy-coded data at least one
// bit (a Huffman code is never shorter), whatever the process.
const uint64_t kMostBlocksPerByte = 8;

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

JpegForm FormOf(const jpeg_decompress_struct& info)
{
    JpegForm form;
    // Without a first table the quality keeps the value JpegForm starts with.
    const uint16_t* luma = TableOf(info, 0);
    if (luma)
        form.quality = EstimateJpegQuality(luma, SecondTableOf(info));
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

// Copies the saved segments out of the decoder, so the metadata outlives it.
ImageMetadata MetadataOf(const jpeg_decompress_struct& info)
{
    ImageMetadata metadata;
    metadata.from = ImageFileKind::Jpeg;
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        JpegSegment segment;
        segment.marker = m->marker;
        segment.data.assign(m->data, m->data + m->data_length);
        // The encoder writes its own JFIF and Adobe segments; keeping these would put them into a
        // rewritten file twice.
        if (!IsEncoderOwnSegment(segment))
            metadata.jpegSegments.push_back(segment);
    }
    FillNeutralMetadata(metadata.jpegSegments, &metadata);
    ReadResolution(info, &metadata);
    return metadata;
}

class JpegReader : public ImageReader {
public:
    // Zeroing makes `created` false, so the destructor can close a decoder that was not opened.
    JpegReader() { std::memset(&decoder_, 0, sizeof decoder_); }
    ~JpegReader() override { JpegDecoderClose(&decoder_); }

    bool open(std::FILE* file, std::string* error);
    bool readRows(int rows, uint8_t* samples, uint8_t* alpha, std::string* error) override;

private:
    bool fail(std::string* error);
    bool refuseUnreadable(uint64_t fileBytes, std::string* error);

    // The library's info points at the trap and the progress monitor beside it, so an opened
    // reader must not be copied or moved.
    JpegDecoder decoder_;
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
    if (info.arith_code) {
        *error = "arithmetic-coded JPEG, which the host does not read";
        return true;
    }
    // Done before decoding starts, because a page of several scans is held whole in memory: a
    // short file that declares a huge page is turned away before that memory is asked for.
    if (DeclaredBlocks(info) > fileBytes * kMostBlocksPerByte) {
        char text[160];
        std::snprintf(text, sizeof text, "the header declares %u x %u pixels, more than a file of %llu bytes holds",
                      info.image_width, info.image_height, static_cast<unsigned long long>(fileBytes));
        *error = text;
        return true;
    }
    return false;
}

bool JpegReader::open(std::FILE* file, std::string* error)
{
    // Measured before the header is read, as reading moves the position.
    const int64_t at = FileTell64(file);
    const int64_t fileBytes = at < 0 ? -1 : FileBytesFrom(file, at);
    if (fileBytes < 0) {
        *error = "the file's length cannot be told";
        return false;
    }
    if (!JpegDecoderOpen(&decoder_, file))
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
    header_.metadata = MetadataOf(info);
    // Only CMYK is turned round. The Adobe marker in an RGB file changes nothing here, and CMYK
    // without the marker is passed on as stored.
    inverted_ = model.model == kModelCmyk && info.saw_Adobe_marker;
    // With several scans the library reads them all here, so damage in them, or too many of them,
    // fails the open rather than a later readRows.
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
    // Subtracting avoids an overflowing sum: with 96 of 100 rows read, a request for 8 exceeds the
    // 4 left. The reader is not marked failed, so a smaller request may follow.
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
    // The library reports an error if it is finished before the last row, hence the test.
    if (rowsRead_ == header_.height && !JpegDecoderFinish(&decoder_))
        return fail(error);
    return true;
}

} // namespace

// The stream stays the caller's: nothing here closes it, and it must stay open while rows are
// read. On failure the reader is destroyed, which closes the decoder.
std::unique_ptr<ImageReader> OpenJpegReader(std::FILE* file, const ReadOptions&, std::string* error)
{
    std::unique_ptr<JpegReader> reader(new JpegReader);
    if (!reader->open(file, error))
        return nullptr;
    return reader;
}
