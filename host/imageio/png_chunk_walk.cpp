#include "host/imageio/png_chunk_walk.h"

#include <cstring>
#include <unordered_set>

#include <png.h>

#include "host/imageio/file_offset.h"
#include "host/imageio/read_stop.h"

namespace {

const uint32_t kMaxChunkLength = 0x7fffffffu;  // a PNG chunk's length has 31 bits
const uint32_t kHeaderBytes = 8;               // length and type
const uint32_t kCrcBytes = 4;
const uint32_t kIhdrLength = 13;

bool IsType(const char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool IsChunkType(const char* type)
{
    for (int i = 0; i < 4; ++i) {
        const char c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// The chunks kept as they are: the first of each kind, where a PNG file
// has it (only tIME may follow the image data).
bool IsVerbatim(const char* type, bool afterImageData, const PngFileMap& map)
{
    // A repeated or misplaced chunk of these kinds fails here and in IsMetadata, so KeepChunk
    // lists it as passed over. A second gAMA thus puts "gAMA" in passedOver although the first one
    // is kept.
    const bool kind = IsType(type, "tIME") ||
                      (!afterImageData && (IsType(type, "sRGB") || IsType(type, "gAMA") || IsType(type, "cHRM")));
    if (!kind)
        return false;
    for (const PngChunk& chunk : map.verbatim) {
        if (IsType(chunk.type, type))
            return false;
    }
    return true;
}

// The chunks libpng reads for the neutral metadata. iCCP and pHYs count only
// before the image data, where a PNG file has them.
bool IsMetadata(const char* type, bool afterImageData)
{
    if (IsType(type, "eXIf") || IsType(type, "tEXt") || IsType(type, "zTXt") || IsType(type, "iTXt"))
        return true;
    return !afterImageData && (IsType(type, "iCCP") || IsType(type, "pHYs"));
}

struct Walk {
    std::FILE* file;
    int64_t start;
    uint64_t fileBytes;
    uint64_t at;  // offset of the next chunk from `start`
    MetadataBudget* budget;
    // The kinds passed over so far, to name each once in linear time: a
    // file may hold hundreds of thousands of distinct kinds.
    std::unordered_set<std::string> passedOver;
};

bool ReadExactly(std::FILE* file, uint8_t* to, size_t bytes)
{
    return std::fread(to, 1, bytes, file) == bytes;
}

// The seek is absolute because the handlers stop at different places: an IDAT's data is unread,
// KeepVerbatim stops before the CRC and KeepWhole after it.
bool SeekToNextChunk(const Walk& walk)
{
    return FileSeek64(walk.file, walk.start + static_cast<int64_t>(walk.at), SEEK_SET);
}

// KeepChunk has already matched the length to the type, so at most 32 bytes are allocated. The
// chunk joins the map after a full read, so a failed one adds nothing.
bool KeepVerbatim(std::FILE* file, const char* type, uint32_t length, PngFileMap* map)
{
    PngChunk chunk;
    std::memcpy(chunk.type, type, 4);
    chunk.data.resize(length);
    if (!ReadExactly(file, chunk.data.data(), length))
        return false;
    map->verbatim.push_back(std::move(chunk));
    return true;
}

// ReadChunkHeader has already consumed the header from the file, so it is copied from memory and
// just the data and CRC are read. Keeping the original framing lets the chunk go into another PNG
// stream unchanged. KeepChunk checks the total size before this buffer grows.
bool KeepWhole(std::FILE* file, const uint8_t* header, uint32_t length, PngFileMap* map)
{
    std::vector<uint8_t>& to = map->metadataChunks;
    const size_t at = to.size();
    to.resize(at + kHeaderBytes + length + kCrcBytes);
    std::memcpy(&to[at], header, kHeaderBytes);
    return ReadExactly(file, &to[at + kHeaderBytes], length + kCrcBytes);
}

// The fixed lengths of the chunks kept as they are.
uint32_t VerbatimLength(const char* type)
{
    if (IsType(type, "sRGB"))
        return 1;
    if (IsType(type, "gAMA"))
        return 4;
    if (IsType(type, "cHRM"))
        return 32;
    return 7;  // tIME
}

// One chunk's header: its type and length, checked against the file.
struct ChunkHeader {
    uint8_t bytes[kHeaderBytes];
    // Four letters and a zero, so that the type can be joined into messages and compared as a C
    // string.
    char type[5];
    uint32_t length;
    uint64_t wholeBytes;  // with header and CRC
};

bool ReadChunkHeader(const Walk& walk, ChunkHeader* c, std::string* error)
{
    if (!ReadExactly(walk.file, c->bytes, sizeof c->bytes)) {
        *error = "the file ends before its IEND chunk";
        return false;
    }
    c->length = png_get_uint_32(c->bytes);
    std::memcpy(c->type, c->bytes + 4, 4);
    c->type[4] = 0;
    c->wholeBytes = uint64_t{kHeaderBytes} + c->length + kCrcBytes;
    if (!IsChunkType(c->type)) {
        *error = "damaged: a chunk's type is not four letters";
        return false;
    }
    if (c->length > kMaxChunkLength) {
        *error = std::string("damaged: its ") + c->type + " chunk declares a length of more than 2^31 bytes";
        return false;
    }
    if (c->wholeBytes > walk.fileBytes - walk.at) {
        *error = std::string("the file ends inside its ") + c->type + " chunk (" + std::to_string(c->length) +
                 " bytes declared, " + std::to_string(walk.fileBytes - walk.at) + " left in the file)";
        return false;
    }
    return true;
}

// The chunks libpng reads with the image itself.
bool IsImageChunk(const char* type)
{
    return IsType(type, "PLTE") || IsType(type, "tRNS") || IsType(type, "bKGD");
}

void NotePassedOver(Walk* walk, const char* type, PngFileMap* map)
{
    if (!walk->passedOver.insert(type).second)
        return;
    if (map->passedOver.size() < kPngMostNamedKinds)
        map->passedOver.emplace_back(type);
    else
        ++map->passedOverUnnamed;
}

// Takes out a chunk the reader keeps (sRGB, gAMA, cHRM, tIME as they are;
// the metadata chunks whole), and notes any other it passes over.
bool KeepChunk(Walk& walk, const ChunkHeader& c, bool afterImageData, PngFileMap* map, std::string* error)
{
    if (IsVerbatim(c.type, afterImageData, *map)) {
        if (c.length != VerbatimLength(c.type)) {
            *error = std::string("damaged: its ") + c.type + " chunk holds " + std::to_string(c.length) +
                     " bytes, not " + std::to_string(VerbatimLength(c.type));
            return false;
        }
        if (!KeepVerbatim(walk.file, c.type, c.length, map)) {
            *error = "the file cannot be read";
            return false;
        }
    } else if (IsMetadata(c.type, afterImageData)) {
        if (!walk.budget->take(c.wholeBytes, error))
            return false;
        if (!KeepWhole(walk.file, c.bytes, c.length, map)) {
            *error = "the file cannot be read";
            return false;
        }
    } else if (!IsImageChunk(c.type)) {
        NotePassedOver(&walk, c.type, map);
    }
    return true;
}

} // namespace

bool WalkPngChunks(std::FILE* file, ReadStop stop, MetadataBudget* budget, PngFileMap* map, std::string* error)
{
    Walk walk{file, FileTell64(file), 0, sizeof kPngSignature, budget, {}};
    const int64_t bytes = walk.start < 0 ? -1 : FileBytesFrom(file, walk.start);
    uint8_t signature[sizeof kPngSignature];
    if (bytes < 0 || !ReadExactly(file, signature, sizeof signature) ||
        std::memcmp(signature, kPngSignature, sizeof signature) != 0) {
        *error = "not a PNG file";
        return false;
    }
    walk.fileBytes = static_cast<uint64_t>(bytes);

    bool sawImageData = false;
    for (int index = 0;; ++index) {
        if (ReadStopped(stop, error))
            return false;
        ChunkHeader c;
        if (!ReadChunkHeader(walk, &c, error))
            return false;
        if ((index == 0) != IsType(c.type, "IHDR")) {
            *error = "damaged: IHDR is not its first chunk";
            return false;
        }
        if (IsType(c.type, "IHDR")) {
            if (c.length != kIhdrLength || !ReadExactly(file, map->ihdr, kIhdrLength)) {
                *error = "damaged: its IHDR chunk is not 13 bytes";
                return false;
            }
        } else if (IsType(c.type, "IDAT")) {
            sawImageData = true;
            map->imageDataBytes += c.length;
        } else if (IsType(c.type, "IEND")) {
            if (!sawImageData) {
                *error = "damaged: it has no image data (IDAT chunk)";
                return false;
            }
            if (!FileSeek64(file, walk.start, SEEK_SET)) {
                *error = "the file cannot be read from its start";
                return false;
            }
            return true;
        } else if (!KeepChunk(walk, c, sawImageData, map, error)) {
            return false;
        }
        walk.at += c.wholeBytes;
        if (!SeekToNextChunk(walk)) {
            *error = "the file cannot be read";
            return false;
        }
    }
}
