// What the GIF reader and writer share over giflib: its streams on the
// caller's FILE*, its error codes in words, and extension blocks as the
// host holds them. No Windows header.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "host/imageio/image_header.h"

namespace gif {

// giflib's input and output functions over the FILE* in the GifFileType's
// UserData.
int ReadFromFile(GifFileType* gif, GifByteType* bytes, int length);
int WriteToFile(GifFileType* gif, const GifByteType* bytes, int length);

// giflib's words for an error code, with none for 0.
std::string ErrorText(int code);

// The rows of an interlaced frame in the order it stores them: four
// passes, starting at rows 0, 4, 2, 1 and stepping 8, 8, 4, 2.
std::vector<int> InterlacedRowOrder(int height);

// A colour table in palette layout (blue, green, red), and back; the table
// giflib writes has a power of two of entries, the rest black.
std::vector<uint8_t> PaletteOf(const ColorMapObject& map);
ColorMapObject* MapOf(const std::vector<uint8_t>& palette, uint32_t colorModel);

// The transparent index a graphics control block among `extensions` sets,
// or -1.
int TransparentIndexOf(const std::vector<GifExtension>& extensions);

// What an application extension names itself ("NETSCAPE2.0", "XMP DataXMP").
std::string ApplicationOf(const GifExtension& extension);

// XMP as GIF stores it: the packet's bytes run on through the sub-blocks'
// length bytes, and a 258-byte trailer ends it so that a reader unaware of
// the convention skips it whole.
bool IsXmp(const GifExtension& extension);
std::vector<uint8_t> XmpPacketOf(const GifExtension& extension);
GifExtension XmpExtensionOf(const std::vector<uint8_t>& packet);

// A comment extension's text, its sub-blocks joined; and one of a text.
std::string CommentOf(const GifExtension& extension);
GifExtension CommentExtensionOf(const std::string& text);

} // namespace gif
