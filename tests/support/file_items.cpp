// What a file holds besides its pixels, item by item, read from its bytes
// as they lie in the file: a PNG's chunks, a TIFF's directory entries, a
// JPEG's segments, a GIF's blocks, a BMP's header fields. No Windows
// header.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include <gif_lib.h>
#include <zlib.h>

#include "tests/support/image_fixtures.h"

namespace {

std::string FileText(const std::string& path)
{
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
}

// Repeated names get "#2", "#3", ... so that each item has a name of its own.
void AddItem(std::vector<FileItem>* items, std::map<std::string, int>* seen, const std::string& name,
             const std::string& bytes)
{
    const int n = ++(*seen)[name];
    items->push_back({n == 1 ? name : name + "#" + std::to_string(n), bytes});
}

uint32_t Big32(const std::string& s, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

// ---- PNG: every chunk but the image data and the end; what a compressed
// one holds inflated, since a writer may compress it otherwise.

std::string Inflated(const std::string& data)
{
    z_stream z = {};
    if (inflateInit(&z) != Z_OK)
        return "(not inflated)";
    std::string out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : "(not inflated)";
}

// zTXt and iCCP: a name, its NUL, the method, then the stream. iTXt: the
// keyword, its NUL, the flag and the method, the language and translated
// keyword (each ending in NUL), then the text, compressed when flagged.
std::string ChunkContent(const std::string& type, const std::string& data)
{
    const size_t name = data.find('\0');
    if (name == std::string::npos)
        return data;
    if ((type == "zTXt" || type == "iCCP") && name + 2 <= data.size())
        return data.substr(0, name + 2) + Inflated(data.substr(name + 2));
    if (type == "iTXt" && name + 3 <= data.size() && data[name + 1] == 1) {
        const size_t language = data.find('\0', name + 3);
        const size_t translated = language == std::string::npos ? language : data.find('\0', language + 1);
        if (translated != std::string::npos)
            return data.substr(0, name + 1) + "\1?" + data.substr(name + 3, translated + 1 - (name + 3)) +
                   Inflated(data.substr(translated + 1));
    }
    return data;
}

std::vector<FileItem> PngItems(const std::string& file)
{
    std::vector<FileItem> items;
    std::map<std::string, int> seen;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = Big32(file, at);
        if (length > file.size() - at - 12)
            break;
        const std::string type = file.substr(at + 4, 4);
        if (type != "IDAT" && type != "IEND")
            AddItem(&items, &seen, type, ChunkContent(type, file.substr(at + 8, length)));
        at += 12 + length;
    }
    return items;
}

// ---- TIFF: every entry of every page and of the directories a page points
// to, its values written out in words, but those that say where the image
// data lies.

class TiffWalk {
public:
    explicit TiffWalk(const std::string& file) : f_(file) {}

    std::vector<FileItem> items()
    {
        if (f_.size() < 8)
            return items_;
        big_ = f_[0] == 'M';
        bigTiff_ = number(2, 2) == 43;
        uint64_t ifd = bigTiff_ ? number(8, 8) : number(4, 4);
        std::set<uint64_t> visited;
        for (int page = 1; ifd != 0 && visited.insert(ifd).second; ++page)
            ifd = directory(ifd, "p" + std::to_string(page) + " ");
        return items_;
    }

private:
    uint64_t number(uint64_t at, int bytes) const
    {
        uint64_t v = 0;
        if (at + bytes > f_.size())
            return 0;
        for (int i = 0; i < bytes; ++i) {
            const uint64_t b = static_cast<uint8_t>(f_[at + (big_ ? i : bytes - 1 - i)]);
            v = v << 8 | b;
        }
        return v;
    }

    // A rational's value is what is kept: 0/10000 is 0/1, 600/2 is 300/1.
    static uint64_t Gcd(uint64_t a, uint64_t b)
    {
        while (b != 0) {
            const uint64_t t = a % b;
            a = b;
            b = t;
        }
        return a == 0 ? 1 : a;
    }

    static int TypeBytes(uint16_t type)
    {
        switch (type) {
        case 3: case 8: return 2;            // SHORT, SSHORT
        case 4: case 9: case 11: case 13: return 4;  // LONG, SLONG, FLOAT, IFD
        case 5: case 10: case 12: case 16: case 17: case 18: return 8;  // rationals, DOUBLE, LONG8, SLONG8, IFD8
        default: return 1;                   // BYTE, ASCII, SBYTE, UNDEFINED
        }
    }

    // "SHORT[2] 1 3", "RATIONAL[1] 1/15", "ASCII[6] \"Maker\"", bytes in hex.
    std::string words(uint16_t type, uint64_t count, uint64_t at) const
    {
        static const char* const kNames[] = {"?",     "BYTE",  "ASCII", "SHORT",     "LONG",  "RATIONAL", "SBYTE",
                                             "UNDEF", "SSHORT", "SLONG", "SRATIONAL", "FLOAT", "DOUBLE",   "IFD",
                                             "?",     "?",     "LONG8", "SLONG8",    "IFD8"};
        std::string s = std::string(type < 19 ? kNames[type] : "?") + "[" + std::to_string(count) + "]";
        const int size = TypeBytes(type);
        if (type == 2) {
            return s + " \"" + f_.substr(at, count) + "\"";
        }
        char buffer[64];
        for (uint64_t i = 0; i < count && at + (i + 1) * size <= f_.size(); ++i) {
            const uint64_t p = at + i * size;
            switch (type) {
            case 5: {
                const uint64_t n = number(p, 4), d = number(p + 4, 4), g = Gcd(n, d);
                std::snprintf(buffer, sizeof buffer, " %llu/%llu", static_cast<unsigned long long>(n / g),
                              static_cast<unsigned long long>(d / g));
                break;
            }
            case 10: {
                const int64_t n = int32_t(number(p, 4)), d = int32_t(number(p + 4, 4));
                const int64_t g = static_cast<int64_t>(Gcd(static_cast<uint64_t>(n < 0 ? -n : n),
                                                           static_cast<uint64_t>(d < 0 ? -d : d)));
                std::snprintf(buffer, sizeof buffer, " %lld/%lld", static_cast<long long>(n / g),
                              static_cast<long long>(d / g));
                break;
            }
            case 6: std::snprintf(buffer, sizeof buffer, " %d", int(int8_t(number(p, 1)))); break;
            case 8: std::snprintf(buffer, sizeof buffer, " %d", int(int16_t(number(p, 2)))); break;
            case 9: std::snprintf(buffer, sizeof buffer, " %d", int(int32_t(number(p, 4)))); break;
            case 11: {
                const uint32_t bits = static_cast<uint32_t>(number(p, 4));
                float v;
                std::memcpy(&v, &bits, 4);
                std::snprintf(buffer, sizeof buffer, " %.9g", v);
                break;
            }
            case 12: {
                const uint64_t bits = number(p, 8);
                double v;
                std::memcpy(&v, &bits, 8);
                std::snprintf(buffer, sizeof buffer, " %.17g", v);
                break;
            }
            case 1: case 7: std::snprintf(buffer, sizeof buffer, " %02x", unsigned(number(p, 1))); break;
            default: std::snprintf(buffer, sizeof buffer, " %llu", static_cast<unsigned long long>(number(p, size)));
            }
            s += buffer;
        }
        return s;
    }

    // The entries of the directory at `ifd` as items named `prefix` + tag;
    // the offset of the next directory.
    uint64_t directory(uint64_t ifd, const std::string& prefix)
    {
        const int countBytes = bigTiff_ ? 8 : 2, entryBytes = bigTiff_ ? 20 : 12, valueBytes = bigTiff_ ? 8 : 4;
        const uint64_t entries = number(ifd, countBytes);
        if (entries > 4096)
            return 0;
        std::map<std::string, int> seen;
        uint64_t height = 0;  // entries come in tag order: ImageLength before RowsPerStrip
        for (uint64_t i = 0; i < entries; ++i) {
            const uint64_t e = ifd + countBytes + i * entryBytes;
            const uint16_t tag = static_cast<uint16_t>(number(e, 2));
            const uint16_t type = static_cast<uint16_t>(number(e + 2, 2));
            const uint64_t count = number(e + 4, valueBytes);
            const uint64_t bytes = count * TypeBytes(type);
            const uint64_t at = bytes <= static_cast<uint64_t>(valueBytes) ? e + 4 + valueBytes
                                                                           : number(e + 4 + valueBytes, valueBytes);
            if (IsPlacement(tag))
                continue;
            if (tag == kImageLength)
                height = number(at, TypeBytes(type));
            if (tag == kRowsPerStrip && count == 1) {
                // The rows a strip holds: more than the page has is the page.
                const uint64_t rows = std::min(number(at, TypeBytes(type)), height ? height : ~uint64_t{0});
                AddItem(&items_, &seen, prefix + std::to_string(tag), "rows " + std::to_string(rows));
                continue;
            }
            const std::string name = prefix + std::to_string(tag);
            if (const char* sub = Pointed(tag)) {
                for (uint64_t k = 0; k < count; ++k) {
                    const uint64_t to = number(at + k * TypeBytes(type), TypeBytes(type));
                    directory(to, prefix + sub + (count > 1 ? std::to_string(k + 1) : std::string()) + " ");
                }
                continue;
            }
            AddItem(&items_, &seen, name, words(type, count, at));
        }
        return number(ifd + countBytes + entries * entryBytes, valueBytes);
    }

    static const uint16_t kImageLength = 257;
    static const uint16_t kRowsPerStrip = 278;

    // Where the strips and tiles lie and how long they are.
    static bool IsPlacement(uint16_t tag) { return tag == 273 || tag == 279 || tag == 324 || tag == 325; }

    // The directories a page points to, listed in their own right.
    static const char* Pointed(uint16_t tag)
    {
        switch (tag) {
        case 330: return "sub";
        case 34665: return "exif";
        case 34853: return "gps";
        case 40965: return "interop";
        default: return nullptr;
        }
    }

    const std::string& f_;
    bool big_ = false;
    bool bigTiff_ = false;
    std::vector<FileItem> items_;
};

// GIF: the screen, the global table, each frame's descriptor and table,
// and every extension block (its function code, then each sub-block with
// its length), as giflib reads them; "f2 ext1" the first before frame 2,
// "end ext1" the first after the last frame.
std::vector<FileItem> GifItems(const std::string& path)
{
    std::vector<FileItem> items;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif)
        return items;
    auto table = [](const ColorMapObject* map) {
        std::string bytes;
        for (int i = 0; map && i < map->ColorCount; ++i)
            bytes += {static_cast<char>(map->Colors[i].Red), static_cast<char>(map->Colors[i].Green),
                      static_cast<char>(map->Colors[i].Blue)};
        return bytes;
    };
    auto extensions = [&items](const std::string& prefix, int count, const ExtensionBlock* blocks) {
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const std::string sub = static_cast<char>(blocks[i].ByteCount) +
                                    std::string(reinterpret_cast<const char*>(blocks[i].Bytes), blocks[i].ByteCount);
            if (blocks[i].Function == CONTINUE_EXT_FUNC_CODE && n > 0)
                items.back().bytes += sub;
            else
                items.push_back({prefix + " ext" + std::to_string(++n), static_cast<char>(blocks[i].Function) + sub});
        }
    };
    auto words = [](std::initializer_list<int> values) {
        std::string text;
        for (int v : values)
            text += (text.empty() ? "" : " ") + std::to_string(v);
        return text;
    };
    if (DGifSlurp(gif) == GIF_OK) {
        items.push_back({"screen", words({gif->SWidth, gif->SHeight, gif->SColorResolution, gif->SBackGroundColor,
                                          gif->AspectByte})});
        if (gif->SColorMap)
            items.push_back({"global table", table(gif->SColorMap)});
        for (int f = 0; f < gif->ImageCount; ++f) {
            const SavedImage& image = gif->SavedImages[f];
            const std::string prefix = "f" + std::to_string(f + 1);
            extensions(prefix, image.ExtensionBlockCount, image.ExtensionBlocks);
            const GifImageDesc& d = image.ImageDesc;
            items.push_back({prefix + " frame", words({d.Left, d.Top, d.Width, d.Height, d.Interlace})});
            if (d.ColorMap)
                items.push_back({prefix + " table", table(d.ColorMap)});
        }
        extensions("end", gif->ExtensionBlockCount, gif->ExtensionBlocks);
    }
    DGifCloseFile(gif, &error);
    return items;
}

uint32_t Little32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
}

// A BMP's info header, field by field where the header has it; the sizes,
// offsets and masks that follow from the pixels left out, but for the
// alpha mask, which says whether the pixels have alpha at all.
std::vector<FileItem> BmpItems(const std::string& file)
{
    std::vector<FileItem> items;
    if (file.size() < 18)
        return items;
    const size_t info = 14;
    const uint32_t size = Little32(file, info);
    if (file.size() < info + size)
        return items;
    items.push_back({"header size", std::to_string(size)});
    if (size >= 40)
        items.push_back({"resolution", file.substr(info + 24, 8)});
    // The alpha mask lies 52 bytes into the info header, or in the masks
    // after a 40-byte one: the same place.
    const uint32_t compression = size >= 40 ? Little32(file, info + 16) : 0;
    const bool alphaDeclared = (compression == 3 && size >= 56) || compression == 6;
    if (alphaDeclared && file.size() >= info + 56 && Little32(file, info + 52) != 0)
        items.push_back({"alpha mask", std::to_string(Little32(file, info + 52))});
    if (size >= 108)
        items.push_back({"colour space", file.substr(info + 56, 52)});
    if (size >= 124) {
        items.push_back({"intent", std::to_string(Little32(file, info + 108))});
        const uint32_t profileSize = Little32(file, info + 116);
        const size_t profileAt = info + Little32(file, info + 112);
        if (profileSize != 0 && profileAt + profileSize <= file.size())
            items.push_back({"profile", file.substr(profileAt, profileSize)});
    }
    return items;
}

// WebP: every chunk but the image data (VP8, VP8L, ALPH) by its type, its
// bytes as they are; a frame's ANMF by its header alone (place, size,
// timing, flags), "ANMF#2" the second.
std::vector<FileItem> WebpItems(const std::string& file)
{
    std::vector<FileItem> items;
    std::map<std::string, int> seen;
    const size_t kAnmfHeaderBytes = 16;
    for (size_t at = 12; at + 8 <= file.size();) {
        const std::string type = file.substr(at, 4);
        const uint32_t length = Little32(file, at + 4);
        const std::string data = file.substr(at + 8, length);
        if (type == "ANMF")
            AddItem(&items, &seen, type, data.substr(0, kAnmfHeaderBytes));
        else if (type != "VP8 " && type != "VP8L" && type != "ALPH")
            AddItem(&items, &seen, type, data);
        at += 8 + length + (length & 1);
    }
    return items;
}

} // namespace

std::vector<FileItem> ListFileItems(const std::string& path)
{
    const std::string file = FileText(path);
    if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
        return PngItems(file);
    if (file.compare(0, 4, "II*\0", 4) == 0 || file.compare(0, 4, "MM\0*", 4) == 0 ||
        file.compare(0, 4, "II+\0", 4) == 0 || file.compare(0, 4, "MM\0+", 4) == 0)
        return TiffWalk(file).items();
    if (file.compare(0, 6, "GIF87a") == 0 || file.compare(0, 6, "GIF89a") == 0)
        return GifItems(path);
    if (file.compare(0, 2, "BM") == 0)
        return BmpItems(file);
    if (file.size() >= 12 && file.compare(0, 4, "RIFF") == 0 && file.compare(8, 4, "WEBP") == 0)
        return WebpItems(file);
    std::vector<FileItem> items;
    std::map<std::string, int> seen;
    if (file.compare(0, 2, "\xff\xd8") == 0) {
        for (const auto& segment : ReadJpegSegments(path)) {
            const std::string name = segment.marker == 0xFE ? "COM" : "APP" + std::to_string(segment.marker - 0xE0);
            AddItem(&items, &seen, name, segment.bytes);
        }
        const std::string trailer = ReadJpegTrailer(path);
        if (!trailer.empty())
            AddItem(&items, &seen, "after EOI", trailer);
    }
    return items;
}

namespace {

// The first page's entry of `tag` in a classic TIFF: where its 12 bytes
// start, and the file's byte order; 0 when there is none.
size_t FirstPageEntry(const std::string& file, uint16_t tag, bool* big)
{
    if (file.size() < 8 || (file.compare(0, 4, "II*\0", 4) != 0 && file.compare(0, 4, "MM\0*", 4) != 0))
        return 0;
    *big = file[0] == 'M';
    auto number = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes && at + i < file.size(); ++i)
            v = v << 8 | static_cast<uint8_t>(file[at + (*big ? i : bytes - 1 - i)]);
        return v;
    };
    const size_t ifd = number(4, 4);
    const size_t count = number(ifd, 2);
    for (size_t i = 0; i < count; ++i) {
        const size_t e = ifd + 2 + i * 12;
        if (e + 12 <= file.size() && number(e, 2) == tag)
            return e;
    }
    return 0;
}

void PutNumber(std::string* file, size_t at, uint32_t v, int bytes, bool big)
{
    for (int i = 0; i < bytes; ++i)
        (*file)[at + (big ? bytes - 1 - i : i)] = static_cast<char>(v >> (8 * i));
}

bool WriteText(const std::string& path, const std::string& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

} // namespace

// The first page's entry of `tag` changed by `patch` (given the file, the
// entry's offset and the byte order) and written back.
template <typename Patch> bool PatchFirstPageEntry(const std::string& path, uint16_t tag, Patch patch)
{
    std::string file = FileText(path);
    bool big = false;
    const size_t e = FirstPageEntry(file, tag, &big);
    return e != 0 && patch(&file, e, big) && WriteText(path, file);
}

bool SetTiffRational(const std::string& path, uint16_t tag, uint32_t numerator, uint32_t denominator)
{
    return PatchFirstPageEntry(path, tag, [&](std::string* file, size_t e, bool big) {
        uint32_t at = 0;
        for (int i = 0; i < 4; ++i)
            at = at << 8 | static_cast<uint8_t>((*file)[e + 8 + (big ? i : 3 - i)]);
        if (at + 8 > file->size())
            return false;
        PutNumber(file, at, numerator, 4, big);
        PutNumber(file, at + 4, denominator, 4, big);
        return true;
    });
}

bool RenumberTiffTag(const std::string& path, uint16_t from, uint16_t to)
{
    return PatchFirstPageEntry(path, from, [&](std::string* file, size_t e, bool big) {
        PutNumber(file, e, to, 2, big);
        return true;
    });
}

bool CutOffTiffValues(const std::string& path, uint16_t tag)
{
    return PatchFirstPageEntry(path, tag, [&](std::string* file, size_t e, bool big) {
        PutNumber(file, e + 8, static_cast<uint32_t>(file->size() & ~size_t(1)) - 2, 4, big);
        return true;
    });
}

bool SetTiffShort(const std::string& path, uint16_t tag, uint16_t value)
{
    return PatchFirstPageEntry(path, tag, [&](std::string* file, size_t e, bool big) {
        PutNumber(file, e + 8, value, 2, big);
        return true;
    });
}
