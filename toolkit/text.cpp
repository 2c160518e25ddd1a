/*
 * Scans text one character at a time, where a character may take two bytes. The searching and
 * counting functions step with TextNextChar, so a trail byte that looks like a space, quote or
 * comma is not taken for one. Tokens are found by skipping blanks and searching for a delimiter,
 * and numbers in them go through TextParseInt.
 */
#include "toolkit/text.h"

// Until it is filled, the zero table makes every byte a character of its own.
CodePageLeadBytes LeadByteTable = {{0}, 0};

const CodePageLeadBytes kCodePage932LeadBytes = {{0x81, 0x9F, 0xE0, 0xFC, 0, 0, 0, 0, 0, 0, 0, 0}, 1};

namespace {

const uint16_t kSpace = 32;
const uint16_t kQuote = 34;
const uint16_t kComma = 44;
const uint16_t kMinus = 45;

bool InLeadRanges(unsigned char byte)
{
    // The early exit relies on the first range being the lowest. With code page 932, 0x41 leaves
    // here at once, while 0xE5 fails the first pair and matches the second.
    const unsigned char* r = LeadByteTable.leadRanges;
    if (r[0] == 0 || byte < r[0])
        return false;  // all of ASCII in the usual double-byte code pages
    for (int i = 0; i < 12; i += 2) {
        if (r[i] == 0)
            return false;
        if (r[i] <= byte && byte <= r[i + 1])
            return true;
    }
    return false;
}

} // namespace

int TextIsLeadByte(unsigned char byte)
{
    return LeadByteTable.doubleByte && InLeadRanges(byte) ? 1 : 0;
}

const char* TextNextChar(const char* p)
{
    if (!p)
        return nullptr;
    // A lead byte right before the terminator has lost its trail byte: it
    // counts as one byte, so no step ever crosses the terminator.
    if (InLeadRanges(static_cast<unsigned char>(*p)) && p[1] != '\0')
        return p + 2;
    return p + 1;
}

uint16_t TextCharCode(const char* p)
{
    if (!p)
        return 0;
    unsigned char lead = static_cast<unsigned char>(p[0]);
    // The lead byte goes into the low half: bytes 0x82 0xA0 give 0xA082.
    if (TextIsLeadByte(lead) && p[1] != '\0')
        return static_cast<uint16_t>(lead | (static_cast<unsigned char>(p[1]) << 8));
    return lead;
}

uint32_t TextCharCount(const char* text)
{
    if (!text || *text == '\0')
        return 0;
    uint32_t count = 0;
    for (const char* p = text; *p != '\0'; p = TextNextChar(p))
        ++count;
    return count;
}

const char* TextCharAt(const char* text, uint32_t n)
{
    // An n equal to the character count is allowed and yields the terminator's position.
    if (!text || TextCharCount(text) < n)
        return nullptr;
    const char* p = text;
    for (uint32_t i = 0; i < n; ++i)
        p = TextNextChar(p);
    return p;
}

const char* TextSkipBlanks(const char* p)
{
    if (!p)
        return nullptr;
    while (*p != '\0' && TextCharCode(p) <= kSpace)
        p = TextNextChar(p);
    return p;
}

const char* TextFindChar(const char* p, char ch)
{
    if (!p || *p == '\0')
        return nullptr;
    // Widened with its sign: a character from 128 up never matches.
    const int wanted = static_cast<signed char>(ch);
    for (; *p != '\0'; p = TextNextChar(p)) {
        if (TextCharCode(p) == wanted)
            return p;
    }
    return nullptr;
}

int32_t TextParseInt(const char* p)
{
    if (!p)
        return 0;
    // Unsigned, so too many digits wrap around instead of overflowing. A space ends the number
    // even at the front, so callers skip blanks first.
    uint32_t value = 0;
    bool negative = false;
    for (; *p != '\0'; p = TextNextChar(p)) {
        uint16_t code = TextCharCode(p);
        if (code == kMinus)
            negative = true;
        else if (code >= '0' && code <= '9')
            value = value * 10u + (code - '0');
        else if (code >= kSpace)
            break;  // control characters below the space are skipped
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

const char* TextTokenAt(const char* text, int32_t n)
{
    if (!text)
        return nullptr;
    const char* p = TextSkipBlanks(text);
    // Each round passes one token: for "a b" in quotes followed by 7, n = 1 lands on the 7. Only a
    // space ends an unquoted token, although tabs are skipped as blanks.
    for (int32_t i = 0; i < n; ++i) {
        char delimiter = ' ';
        if (TextCharCode(p) == kQuote) {
            ++p;  // a quoted token runs to the next quote
            delimiter = '"';
        }
        const char* q = TextFindChar(p, delimiter);
        if (!q)
            return nullptr;
        p = TextSkipBlanks(TextNextChar(q));
    }
    return p;
}

int32_t TextTokenInt(const char* text, int32_t n, int32_t* found)
{
    const char* token = TextTokenAt(text, n);
    // Tells a missing token from one that reads as 0.
    if (found)
        *found = token ? 1 : 0;
    return token ? TextParseInt(token) : 0;
}

void TextParseTriplet(char* text, unsigned char out[3])
{
    if (!text || !out)
        return;
    // The end is noted first, since the zero bytes written over commas would otherwise hide it.
    char* end = text;
    while (*end != '\0')
        ++end;
    for (char* p = text; *p != '\0';) {
        if (TextCharCode(p) == kComma) {
            *p = '\0';
            ++p;
        } else {
            p += TextNextChar(p) - p;
        }
    }
    // Segments after the original terminator do not exist: they read as 0.
    const char* segment = text;
    // "10,20" puts 10 in out[2] and 20 in out[1]; the next segment would start past the end, so
    // out[0] is 0.
    for (int byte = 2; byte >= 0; --byte) {
        if (segment > end) {
            out[byte] = 0;
            continue;
        }
        out[byte] = static_cast<unsigned char>(TextParseInt(segment));
        while (*segment != '\0')
            ++segment;
        ++segment;
    }
}
