#include "host/imageio/png_metadata_read.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/imageio/png_codec.h"
#include "host/imageio/resolution.h"

namespace {

// libpng's allocations while it parses the metadata, counted against what
// the file's budget has left: a small file of compressed texts must not
// inflate into gigabytes.
struct CountedMemory {
    uint64_t left;
    bool refused;   // an allocation went past the budget
    bool narrowed;  // the budget cut one chunk's limit below its own
};

// Each block carries its size before it, aligned for any type.
const size_t kBlockHeader = alignof(std::max_align_t);

// The most one chunk may inflate to: its own limit, or what the budget has
// left, so that libpng stops inflating a text as soon as it passes either.
void LimitChunks(png_structp png, CountedMemory* memory)
{
    if (memory->left < kPngMaxChunkBytes)
        memory->narrowed = true;
    png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(std::max<uint64_t>(
                                      1, std::min<uint64_t>(kPngMaxChunkBytes, memory->left))));
}

png_voidp CountedMalloc(png_structp png, png_alloc_size_t size)
{
    CountedMemory* memory = static_cast<CountedMemory*>(png_get_mem_ptr(png));
    if (size > memory->left || memory->left - size < kBlockHeader) {
        memory->refused = true;
        return nullptr;
    }
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size + kBlockHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    memory->left -= size + kBlockHeader;
    LimitChunks(png, memory);
    return block + kBlockHeader;
}

void CountedFree(png_structp png, png_voidp pointer)
{
    if (!pointer)
        return;
    CountedMemory* memory = static_cast<CountedMemory*>(png_get_mem_ptr(png));
    uint8_t* block = static_cast<uint8_t*>(pointer) - kBlockHeader;
    png_alloc_size_t size;
    std::memcpy(&size, block, sizeof size);
    memory->left += size + kBlockHeader;
    std::free(block);
}

// libpng's read of a stream made of the file's own IHDR (shrunk to one
// pixel) and metadata chunks, then the header of an empty IDAT, where
// png_read_info stops. Plain C data only: libpng jumps back into Run.
struct ChunkParse {
    png_structp png;
    png_infop info;
    PngMessages messages;
    PngMemorySource source;
    CountedMemory memory;
};

int ChunkParseRun(ChunkParse* parse)
{
    parse->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &parse->messages, PngOnError, PngOnWarning,
                                          &parse->memory, CountedMalloc, CountedFree);
    if (!parse->png) {
        PngMessagesSetError(&parse->messages, "not enough memory to read it");
        return 0;
    }
    parse->info = png_create_info_struct(parse->png);
    if (!parse->info) {
        PngMessagesSetError(&parse->messages, "not enough memory to read it");
        return 0;
    }
    if (setjmp(png_jmpbuf(parse->png)))
        return 0;
    png_set_read_fn(parse->png, &parse->source, PngReadFromMemory);
    png_set_user_limits(parse->png, kPngMaxSide, kPngMaxSide);
    LimitChunks(parse->png, &parse->memory);
    png_set_chunk_cache_max(parse->png, kPngMaxCachedChunks);
    png_set_crc_action(parse->png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_option(parse->png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_read_info(parse->png, parse->info);
    return 1;
}

void ChunkParseClose(ChunkParse* parse)
{
    if (parse->png)
        png_destroy_read_struct(&parse->png, parse->info ? &parse->info : nullptr, nullptr);
}

void AppendChunk(std::vector<uint8_t>& to, const char* type, const uint8_t* data, uint32_t length)
{
    uint8_t word[4];
    png_save_uint_32(word, length);
    to.insert(to.end(), word, word + 4);
    const size_t typeAt = to.size();
    to.insert(to.end(), type, type + 4);
    to.insert(to.end(), data, data + length);
    png_save_uint_32(word, static_cast<uint32_t>(crc32(0, &to[typeAt], 4 + length)));
    to.insert(to.end(), word, word + 4);
}

// Offsets in IHDR's data.
const int kIhdrWidth = 0, kIhdrHeight = 4, kIhdrBitDepth = 8, kIhdrColourType = 9, kIhdrInterlace = 12;

// The file's IHDR as one pixel, not interlaced; a palette image as RGB, so
// that no PLTE is needed and an RGB profile still fits its colour type.
std::vector<uint8_t> MetadataStream(const PngFileMap& map)
{
    uint8_t ihdr[sizeof map.ihdr];
    std::memcpy(ihdr, map.ihdr, sizeof ihdr);
    png_save_uint_32(ihdr + kIhdrWidth, 1);
    png_save_uint_32(ihdr + kIhdrHeight, 1);
    if (ihdr[kIhdrColourType] == PNG_COLOR_TYPE_PALETTE) {
        ihdr[kIhdrBitDepth] = 8;
        ihdr[kIhdrColourType] = PNG_COLOR_TYPE_RGB;
    }
    ihdr[kIhdrInterlace] = PNG_INTERLACE_NONE;

    std::vector<uint8_t> stream(kPngSignature, kPngSignature + sizeof kPngSignature);
    AppendChunk(stream, "IHDR", ihdr, sizeof ihdr);
    stream.insert(stream.end(), map.metadataChunks.begin(), map.metadataChunks.end());
    const uint8_t emptyImageData[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    stream.insert(stream.end(), emptyImageData, emptyImageData + sizeof emptyImageData);
    return stream;
}

// Constructing a std::string from null is undefined, and libpng may leave optional text fields
// null.
std::string OrEmpty(const char* s) { return s ? s : ""; }

// A text chunk as it lies in the file, its text whole (inflated), for the
// texts libpng cuts at their first NUL.
struct RawText {
    char type[5];
    std::string keyword;
    std::string text;
};

// The deflated `data`, at most `limit` bytes of it; false when damaged or
// larger.
bool InflateText(const char* data, size_t bytes, uint64_t limit, std::string* text)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(bytes);
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK && text->size() <= limit) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        text->append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return status == Z_STREAM_END && text->size() <= limit;
}

// The text of a tEXt, zTXt or iTXt chunk's data after its keyword's NUL.
bool TextOfChunk(const char* type, const char* p, const char* end, uint64_t limit, std::string* text)
{
    if (!std::strcmp(type, "tEXt")) {
        text->assign(p, end);
        return true;
    }
    if (!std::strcmp(type, "zTXt"))
        return p < end && InflateText(p + 1, static_cast<size_t>(end - p - 1), limit, text);
    if (end - p < 2)
        return false;
    const bool compressed = p[0] == 1;
    const char* language = p + 2;
    const char* languageEnd = static_cast<const char*>(std::memchr(language, 0, static_cast<size_t>(end - language)));
    const char* translatedEnd = languageEnd ? static_cast<const char*>(std::memchr(
                                                  languageEnd + 1, 0, static_cast<size_t>(end - languageEnd - 1)))
                                            : nullptr;
    if (!translatedEnd)
        return false;
    const char* at = translatedEnd + 1;
    if (!compressed) {
        text->assign(at, end);
        return true;
    }
    return InflateText(at, static_cast<size_t>(end - at), limit, text);
}

// Every text chunk of the file, within `limit` bytes of text in all
// (false when they hold more: the file's metadata passes its budget).
bool RawTexts(const PngFileMap& map, uint64_t limit, std::vector<RawText>* texts)
{
    uint64_t held = 0;
    const std::vector<uint8_t>& chunks = map.metadataChunks;
    const size_t kFrame = 12;  // length, type, CRC
    for (size_t at = 0; at + kFrame <= chunks.size();) {
        const size_t length = png_get_uint_32(&chunks[at]);
        if (length > chunks.size() - at - kFrame)
            break;
        RawText raw{};
        std::memcpy(raw.type, &chunks[at + 4], 4);
        const char* data = reinterpret_cast<const char*>(&chunks[at + 8]);
        const char* nul = static_cast<const char*>(std::memchr(data, 0, length));
        const bool text = !std::strcmp(raw.type, "tEXt") || !std::strcmp(raw.type, "zTXt") || !std::strcmp(raw.type, "iTXt");
        if (text && nul && TextOfChunk(raw.type, nul + 1, data + length, limit - held, &raw.text)) {
            raw.keyword.assign(data, nul);
            held += raw.text.size();
            texts->push_back(std::move(raw));
        }
        if (held >= limit)
            return false;
        at += kFrame + length;
    }
    return true;
}

const char* ChunkTypeOf(const ImageText& text)
{
    return text.international ? "iTXt" : text.compressed ? "zTXt" : "tEXt";
}

// A text libpng cut at a NUL, whole again: the next raw text of its type
// and keyword that begins with what libpng gave (the same text, when it
// holds no NUL).
void MendText(const std::vector<RawText>& raw, size_t* next, ImageText* text)
{
    for (size_t i = *next; i < raw.size(); ++i) {
        if (!std::strcmp(raw[i].type, ChunkTypeOf(*text)) && raw[i].keyword == text->keyword &&
            raw[i].text.compare(0, text->text.size(), text->text) == 0) {
            text->text = raw[i].text;
            *next = i + 1;
            return;
        }
    }
}

void TakeTexts(png_structp png, png_infop info, const std::vector<RawText>& raw, ImageMetadata* metadata)
{
    size_t nextRaw = 0;
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        const png_text& t = texts[i];
        ImageText text;
        text.keyword = OrEmpty(t.key);
        text.international = t.compression == PNG_ITXT_COMPRESSION_NONE || t.compression == PNG_ITXT_COMPRESSION_zTXt;
        text.compressed = t.compression == PNG_TEXT_COMPRESSION_zTXt || t.compression == PNG_ITXT_COMPRESSION_zTXt;
        const size_t length = text.international ? t.itxt_length : t.text_length;
        if (t.text)
            text.text.assign(t.text, length);
        MendText(raw, &nextRaw, &text);
        if (text.international) {
            text.language = OrEmpty(t.lang);
            text.translatedKeyword = OrEmpty(t.lang_key);
            if (text.keyword == kPngXmpKeyword && metadata->xmp.empty())
                metadata->xmp.assign(text.text.begin(), text.text.end());
        }
        metadata->texts.push_back(std::move(text));
    }
}

void TakeNeutral(png_structp png, png_infop info, const std::vector<RawText>& raw, ImageMetadata* metadata)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileBytes = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileBytes) && profile) {
        metadata->iccName = OrEmpty(name);
        metadata->icc.assign(profile, profile + profileBytes);
    }
    png_bytep exif = nullptr;
    png_uint_32 exifBytes = 0;
    if (png_get_eXIf_1(png, info, &exifBytes, &exif) && exif)
        metadata->exif.assign(exif, exif + exifBytes);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit)) {
        metadata->hasResolution = true;
        const bool metre = unit == PNG_RESOLUTION_METER;
        metadata->resolutionUnit = metre ? ResolutionUnit::Centimetre : ResolutionUnit::None;
        metadata->xResolution = metre ? x / kCentimetresPerMetre : x;
        metadata->yResolution = metre ? y / kCentimetresPerMetre : y;
    }
    TakeTexts(png, info, raw, metadata);
}

} // namespace

bool ReadPngMetadata(const PngFileMap& map, MetadataBudget* budget, ImageMetadata* metadata, std::string* error)
{
    metadata->from = ImageFileKind::Png;
    metadata->pngChunks = map.verbatim;
    if (map.metadataChunks.empty())
        return true;

    const std::vector<uint8_t> stream = MetadataStream(map);
    ChunkParse parse{};
    PngMessagesClear(&parse.messages);
    parse.source = PngMemorySource{stream.data(), stream.size(), 0};
    parse.memory = CountedMemory{budget->left(), false, false};
    // A chunk libpng dropped once the budget had narrowed its limit may
    // have been dropped for the budget: the file is refused rather than
    // written without it.
    const bool parsed = ChunkParseRun(&parse) != 0;
    const bool overBudget = parse.memory.refused || (parsed && parse.memory.narrowed && parse.messages.warnings > 0);
    bool ok = parsed && !overBudget;
    // The texts as the file holds them, for those libpng cut at a NUL.
    std::vector<RawText> raw;
    const bool rawFits = !ok || RawTexts(map, budget->left(), &raw);
    if (overBudget || !rawFits)
        *error = MetadataBudgetText(budget->limit());
    else if (!ok)
        *error = std::string("damaged metadata: ") + parse.messages.error;
    else
        TakeNeutral(parse.png, parse.info, raw, metadata);
    ok = ok && rawFits;
    ok = ok && budget->take(MetadataBytes(*metadata), error);
    if (ok && parse.messages.warnings > 0) {
        metadata->notKept = parse.messages.warning;
        if (parse.messages.warnings > 1)
            metadata->notKept += " (and " + std::to_string(parse.messages.warnings - 1) + " more)";
    }
    ChunkParseClose(&parse);
    return ok;
}
