/*
 * Works out a packet's text encoding from its first four bytes and rewrites the packet as UTF-8.
 * XmpAsUtf8 takes the encoding from XmpEncodingOf, reads one code unit at a time through Unit,
 * joins UTF-16 surrogate pairs and hands each code point to PutUtf8. It clears the output before
 * it starts, so a conversion that fails halfway leaves the characters done so far in it.
 */
#include "host/imageio/xmp_encoding.h"

namespace {

const uint32_t kLargestCodePoint = 0x10FFFF;
const uint32_t kFirstHighSurrogate = 0xD800;
const uint32_t kFirstLowSurrogate = 0xDC00;
const uint32_t kAfterSurrogates = 0xE000;

int UnitBytes(XmpEncoding encoding)
{
    switch (encoding) {
    case XmpEncoding::Utf16Big:
    case XmpEncoding::Utf16Little: return 2;
    case XmpEncoding::Utf32Big:
    case XmpEncoding::Utf32Little: return 4;
    case XmpEncoding::Utf8: break;
    }
    return 1;
}

bool IsBigEndian(XmpEncoding encoding)
{
    return encoding == XmpEncoding::Utf16Big || encoding == XmpEncoding::Utf32Big;
}

// Reads one unit without a bounds check, so at + bytes must not pass the packet's end. Byte i of
// the value counts from the low end: for FE FF read as big-endian, i = 0 takes FF and i = 1 takes
// FE shifted by 8, giving 0xFEFF.
uint32_t Unit(const std::vector<uint8_t>& packet, size_t at, int bytes, bool big)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(packet[at + (big ? bytes - 1 - i : i)]) << (8 * i);
    return value;
}

// Checks nothing itself: surrogates and values above 0x10FFFF must be refused before the call.
// Example: 0x20AC takes the three-byte branch and becomes E2 82 AC.
void PutUtf8(uint32_t c, std::vector<uint8_t>* out)
{
    if (c < 0x80) {
        out->push_back(static_cast<uint8_t>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<uint8_t>(0xC0 | c >> 6));
        out->push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<uint8_t>(0xE0 | c >> 12));
        out->push_back(static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<uint8_t>(0xF0 | c >> 18));
        out->push_back(static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F)));
        out->push_back(static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    }
}

bool IsSurrogate(uint32_t c) { return c >= kFirstHighSurrogate && c < kAfterSurrogates; }

} // namespace

XmpEncoding XmpEncodingOf(const std::vector<uint8_t>& packet)
{
    // Too short for the tests below, which read four bytes. A lone UTF-16 '<' (3C 00) therefore
    // counts as UTF-8, and XmpAsUtf8 refuses it for its zero byte.
    if (packet.size() < 4)
        return XmpEncoding::Utf8;
    const uint8_t* b = packet.data();
    // UTF-32 first: its little-endian mark begins as UTF-16's does.
    if ((b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) || (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] != 0))
        return XmpEncoding::Utf32Big;
    if ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) || (b[0] != 0 && b[1] == 0 && b[2] == 0 && b[3] == 0))
        return XmpEncoding::Utf32Little;
    // Without a mark, the place of the zero byte tells the order: '<' is 00 3C in big-endian and
    // 3C 00 in little-endian.
    if ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && b[1] != 0))
        return XmpEncoding::Utf16Big;
    if ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] != 0 && b[1] == 0))
        return XmpEncoding::Utf16Little;
    return XmpEncoding::Utf8;
}

const char* XmpEncodingName(XmpEncoding encoding)
{
    switch (UnitBytes(encoding)) {
    case 2: return "UTF-16";
    case 4: return "UTF-32";
    default: return "UTF-8";
    }
}

bool XmpAsUtf8(const std::vector<uint8_t>& packet, std::vector<uint8_t>* utf8)
{
    const XmpEncoding encoding = XmpEncodingOf(packet);
    const size_t unit = static_cast<size_t>(UnitBytes(encoding));
    const bool big = IsBigEndian(encoding);
    utf8->clear();
    if (encoding == XmpEncoding::Utf8) {
        for (uint8_t byte : packet) {
            if (byte == 0)
                return false;
        }
        *utf8 = packet;
        return true;
    }
    // A partial unit at the end would make Unit read past the packet.
    if (packet.size() % unit != 0)
        return false;
    utf8->reserve(packet.size());
    for (size_t at = 0; at < packet.size(); at += unit) {
        uint32_t c = Unit(packet, at, static_cast<int>(unit), big);
        if (unit == 2 && c >= kFirstHighSurrogate && c < kFirstLowSurrogate) {
            // Moves on to the low half; the loop's own step then passes it. When nothing follows,
            // 0 stands in and fails the range test.
            at += unit;
            const uint32_t low = at < packet.size() ? Unit(packet, at, 2, big) : 0;
            if (low < kFirstLowSurrogate || low >= kAfterSurrogates)
                return false;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - kFirstHighSurrogate) << 10) + (low - kFirstLowSurrogate);
        } else if (IsSurrogate(c) || c > kLargestCodePoint || c == 0) {
            return false;
        }
        PutUtf8(c, utf8);
    }
    return true;
}
