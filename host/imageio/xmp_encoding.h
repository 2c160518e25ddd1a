// An XMP packet's text encoding: UTF-8, or UTF-16 or UTF-32 of either byte
// order, as XMP allows and some writers store it (told, as XML is, from the
// packet's first character, '<' or a byte-order mark). PNG holds XMP as
// UTF-8 text only, so a packet of another encoding goes into a PNG file
// re-encoded. No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class XmpEncoding { Utf8, Utf16Big, Utf16Little, Utf32Big, Utf32Little };

XmpEncoding XmpEncodingOf(const std::vector<uint8_t>& packet);

// "UTF-8", "UTF-16", "UTF-32".
const char* XmpEncodingName(XmpEncoding encoding);

// The packet as UTF-8, every character as it was (a byte-order mark
// becomes UTF-8's); false when it is not whole text of its encoding (a
// stray surrogate, a code point beyond Unicode, an odd length) or holds a
// NUL, which no PNG text can.
bool XmpAsUtf8(const std::vector<uint8_t>& packet, std::vector<uint8_t>* utf8);
