#include "host/imageio/gif_codec.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace gif {

namespace {

const char kXmpApplication[] = "XMP DataXMP";
const size_t kXmpTrailerBytes = 258;
const size_t kMaxSubBlockBytes = 255;
const int kMaxTableEntries = 256;

} // namespace

std::vector<int> InterlacedRowOrder(int height)
{
    static const int kStart[] = {0, 4, 2, 1};
    static const int kStep[] = {8, 8, 4, 2};
    std::vector<int> order;
    order.reserve(static_cast<size_t>(height));
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            order.push_back(y);
    }
    return order;
}

int ReadFromFile(GifFileType* gif, GifByteType* bytes, int length)
{
    return static_cast<int>(std::fread(bytes, 1, static_cast<size_t>(length), static_cast<std::FILE*>(gif->UserData)));
}

int WriteToFile(GifFileType* gif, const GifByteType* bytes, int length)
{
    return static_cast<int>(
        std::fwrite(bytes, 1, static_cast<size_t>(length), static_cast<std::FILE*>(gif->UserData)));
}

std::string ErrorText(int code)
{
    if (code == 0)
        return "the GIF stream failed";
    const char* text = GifErrorString(code);
    std::string words = text ? text : "unknown GIF error";
    // giflib's texts are sentences of their own: "Failed to read from given file".
    if (!words.empty())
        words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    if (!words.empty() && words.back() == '.')
        words.pop_back();
    return words;
}

std::vector<uint8_t> PaletteOf(const ColorMapObject& map)
{
    std::vector<uint8_t> palette;
    const int count = std::min(map.ColorCount, kMaxTableEntries);
    palette.reserve(static_cast<size_t>(count) * 3);
    for (int i = 0; i < count; ++i) {
        palette.push_back(map.Colors[i].Blue);
        palette.push_back(map.Colors[i].Green);
        palette.push_back(map.Colors[i].Red);
    }
    return palette;
}

ColorMapObject* MapOf(const std::vector<uint8_t>& palette, uint32_t colorModel)
{
    const size_t bpp = colorModel == kModelGrey ? 1 : 3;
    const int entries = static_cast<int>(palette.size() / bpp);
    int count = 2;
    while (count < entries)
        count *= 2;
    if (entries < 1 || count > kMaxTableEntries)
        return nullptr;
    ColorMapObject* map = GifMakeMapObject(count, nullptr);
    if (!map)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        GifColorType& c = map->Colors[i];
        c.Red = c.Green = c.Blue = 0;
        if (i >= entries)
            continue;
        const uint8_t* p = &palette[static_cast<size_t>(i) * bpp];
        c.Blue = p[0];
        c.Green = p[bpp == 1 ? 0 : 1];
        c.Red = p[bpp == 1 ? 0 : 2];
    }
    return map;
}

int TransparentIndexOf(const std::vector<GifExtension>& extensions)
{
    for (const GifExtension& e : extensions) {
        if (e.function != GRAPHICS_EXT_FUNC_CODE || e.blocks.empty() || e.blocks[0].size() < 4)
            continue;
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(e.blocks[0].size(), e.blocks[0].data(), &gcb) == GIF_OK)
            return gcb.TransparentColor;
    }
    return -1;
}

std::string ApplicationOf(const GifExtension& extension)
{
    if (extension.function != APPLICATION_EXT_FUNC_CODE || extension.blocks.empty())
        return std::string();
    const std::vector<uint8_t>& id = extension.blocks[0];
    return std::string(id.begin(), id.end());
}

bool IsXmp(const GifExtension& extension) { return ApplicationOf(extension) == kXmpApplication; }

namespace {

// Whether `stream` (sub-blocks with their lengths, then the terminator)
// ends in the trailer: 0x01, 0xFF down to 0x00, and the terminator.
bool EndsInXmpTrailer(const std::vector<uint8_t>& stream)
{
    if (stream.size() < kXmpTrailerBytes)
        return false;
    const uint8_t* trailer = &stream[stream.size() - kXmpTrailerBytes];
    if (trailer[0] != 0x01 || trailer[kXmpTrailerBytes - 1] != 0)
        return false;
    for (size_t i = 1; i + 1 < kXmpTrailerBytes; ++i) {
        if (trailer[i] != 0x100 - i)
            return false;
    }
    return true;
}

} // namespace

std::vector<uint8_t> XmpPacketOf(const GifExtension& extension)
{
    // The stream after the identifier, length bytes and all, with the
    // terminator: the packet, then its trailer. A writer that knew nothing
    // of the convention left no trailer; its packet is then the sub-blocks'
    // bytes, as for any other extension.
    std::vector<uint8_t> stream;
    for (size_t i = 1; i < extension.blocks.size(); ++i) {
        stream.push_back(static_cast<uint8_t>(extension.blocks[i].size()));
        stream.insert(stream.end(), extension.blocks[i].begin(), extension.blocks[i].end());
    }
    stream.push_back(0);
    if (EndsInXmpTrailer(stream)) {
        stream.resize(stream.size() - kXmpTrailerBytes);
        return stream;
    }
    std::vector<uint8_t> packet;
    for (size_t i = 1; i < extension.blocks.size(); ++i)
        packet.insert(packet.end(), extension.blocks[i].begin(), extension.blocks[i].end());
    return packet;
}

GifExtension XmpExtensionOf(const std::vector<uint8_t>& packet)
{
    // The trailer: 0x01, then 0xFF down to 0x00; the terminator giflib
    // writes is its last byte. Wherever the packet's bytes, read as
    // sub-block lengths, lead into it, they lead on to that terminator.
    std::vector<uint8_t> stream = packet;
    stream.push_back(0x01);
    for (int v = 0xFF; v >= 0; --v)
        stream.push_back(static_cast<uint8_t>(v));
    GifExtension extension;
    extension.function = APPLICATION_EXT_FUNC_CODE;
    extension.blocks.emplace_back(kXmpApplication, kXmpApplication + std::strlen(kXmpApplication));
    size_t at = 0;
    while (at < stream.size()) {
        const size_t length = std::min<size_t>(stream[at], stream.size() - at - 1);
        if (length == 0)
            break;  // a zero byte in the packet: no sub-block can hold it
        extension.blocks.emplace_back(stream.begin() + at + 1, stream.begin() + at + 1 + length);
        at += 1 + length;
    }
    return extension;
}

std::string CommentOf(const GifExtension& extension)
{
    std::string text;
    for (const std::vector<uint8_t>& block : extension.blocks)
        text.append(block.begin(), block.end());
    return text;
}

GifExtension CommentExtensionOf(const std::string& text)
{
    GifExtension extension;
    extension.function = COMMENT_EXT_FUNC_CODE;
    for (size_t at = 0; at < text.size(); at += kMaxSubBlockBytes) {
        const size_t n = std::min(kMaxSubBlockBytes, text.size() - at);
        extension.blocks.emplace_back(text.begin() + at, text.begin() + at + n);
    }
    return extension;
}

} // namespace gif
