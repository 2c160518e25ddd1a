// An independent reference of the text rules, for the fuzz targets to judge
// the toolkit by: the text is first cut into characters, and every rule is
// then stated on that list of characters, with none of the toolkit's own
// functions. Written for plainness, not speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/text.h"

namespace text_model {

struct Char {
    size_t offset;  // byte offset in the text
    size_t bytes;   // 1, or 2 for a lead byte followed by a trail byte
    uint16_t code;  // the byte; lead + 256 x trail for two bytes when the page is double-byte
};

inline bool IsLead(const CodePageLeadBytes& page, unsigned char byte)
{
    for (int i = 0; i < 12; i += 2) {
        if (page.leadRanges[i] == 0)
            return false;
        if (page.leadRanges[i] <= byte && byte <= page.leadRanges[i + 1])
            return true;
    }
    return false;
}

// The characters of a text, its terminator left out. A lead byte just before
// the terminator has lost its trail byte: it is one character.
inline std::vector<Char> Chars(const char* text, const CodePageLeadBytes& page)
{
    std::vector<Char> chars;
    size_t i = 0;
    while (text[i] != '\0') {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        const unsigned char next = static_cast<unsigned char>(text[i + 1]);
        const bool pair = IsLead(page, b) && next != 0;
        uint16_t code = b;
        if (pair && page.doubleByte)
            code = static_cast<uint16_t>(b + 256u * next);
        chars.push_back({i, pair ? 2u : 1u, code});
        i += pair ? 2 : 1;
    }
    return chars;
}

const uint16_t kSpace = 32;
const uint16_t kQuote = 34;
const uint16_t kComma = 44;

inline bool IsBlank(uint16_t code) { return code >= 1 && code <= kSpace; }

// The integer that starts at character `first`: digits accumulate modulo
// 2^32, a minus sign anywhere before the stop makes the result negative,
// control characters are passed over, anything else from the space up stops.
inline int32_t ParseInt(const std::vector<Char>& chars, size_t first, size_t end)
{
    uint64_t value = 0;
    bool negative = false;
    for (size_t i = first; i < end; ++i) {
        const uint16_t c = chars[i].code;
        if (c == '-')
            negative = true;
        else if (c >= '0' && c <= '9')
            value = (value * 10 + (c - '0')) % (uint64_t(1) << 32);
        else if (c >= kSpace)
            break;
    }
    const uint64_t result = negative ? ((uint64_t(1) << 32) - value) % (uint64_t(1) << 32) : value;
    return static_cast<int32_t>(static_cast<uint32_t>(result));
}

inline int32_t ParseInt(const std::vector<Char>& chars, size_t first) { return ParseInt(chars, first, chars.size()); }

// The first character at or after `i` that is not a blank (chars.size() for
// none).
inline size_t SkipBlanks(const std::vector<Char>& chars, size_t i)
{
    while (i < chars.size() && IsBlank(chars[i].code))
        ++i;
    return i;
}

// Where each token starts, as character indexes (chars.size() for one that
// starts at the terminator), token 0 first, up to `most` of them. A token
// opening with a quote runs to the next quote, any other to the next space;
// the blanks after either are passed over. A token whose end cannot be found
// is the last.
inline std::vector<size_t> TokenStarts(const std::vector<Char>& chars, size_t most)
{
    std::vector<size_t> starts;
    size_t at = SkipBlanks(chars, 0);
    while (starts.size() < most) {
        starts.push_back(at);
        size_t search = at;
        uint16_t delimiter = kSpace;
        if (at < chars.size() && chars[at].code == kQuote) {
            delimiter = kQuote;
            ++search;
        }
        while (search < chars.size() && chars[search].code != delimiter)
            ++search;
        if (search >= chars.size())
            break;
        at = SkipBlanks(chars, search + 1);
    }
    return starts;
}

// The three numbers of "a,b,c": the segments between one-byte commas, the
// first in out[2]; a segment the text does not hold reads as 0.
inline void Triplet(const std::vector<Char>& chars, unsigned char out[3])
{
    std::vector<size_t> segmentStarts = {0};
    std::vector<size_t> segmentEnds;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].code == kComma) {
            segmentEnds.push_back(i);
            segmentStarts.push_back(i + 1);
        }
    }
    segmentEnds.push_back(chars.size());
    for (size_t k = 0; k < 3; ++k) {
        const int32_t v = k < segmentStarts.size() ? ParseInt(chars, segmentStarts[k], segmentEnds[k]) : 0;
        out[2 - k] = static_cast<unsigned char>(v);
    }
}

} // namespace text_model
