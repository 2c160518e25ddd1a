// Text scanning and tokens on null-terminated 8-bit texts of the ANSI code
// page, stepping over double-byte characters. No Windows header: the code
// page's lead bytes come from LeadByteTable, filled once at module load
// (toolkit/code_page_lead_bytes.cpp) or set directly by native tests.
//
// Every operation works in the caller's buffers, allocates nothing, accepts
// null where it takes a text or a position, and never reads past a text's
// terminator, also when the text ends in a lead byte without its trail byte
// (that byte is then a character of its own).
#pragma once

#include <cstdint>

struct CodePageLeadBytes {
    // Up to six (low, high) lead-byte ranges, inclusive, in the order the
    // system reports them; a pair whose low byte is 0 ends the list.
    unsigned char leadRanges[12];
    // 1 when the code page's characters can be longer than one byte.
    uint32_t doubleByte;
};

extern CodePageLeadBytes LeadByteTable;

// Code page 932's ranges, for tests and fuzzing of the double-byte paths.
extern const CodePageLeadBytes kCodePage932LeadBytes;

int TextIsLeadByte(unsigned char byte);
const char* TextNextChar(const char* p);
uint16_t TextCharCode(const char* p);
uint32_t TextCharCount(const char* text);
const char* TextCharAt(const char* text, uint32_t n);
const char* TextSkipBlanks(const char* p);
const char* TextFindChar(const char* p, char ch);
int32_t TextParseInt(const char* p);
const char* TextTokenAt(const char* text, int32_t n);
int32_t TextTokenInt(const char* text, int32_t n, int32_t* found);

// Reads "a,b,c" into out[2] = a, out[1] = b, out[0] = c (low 8 bits each),
// overwriting the text's commas with zero bytes. A number the text does not
// hold (fewer than two commas) reads as 0.
void TextParseTriplet(char* text, unsigned char out[3]);
