/*
 * Pins down how the toolkit's text functions read characters, blanks, tokens, integers and comma
 * triplets. Each test body runs twice, because the functions depend on the global LeadByteTable,
 * which the fixture sets before a test and resets after it. Tests on byte 0x81 pick their expected
 * value with doubleByte(); the others expect the same under both tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolkit/text.h"

namespace {

const CodePageLeadBytes kSingleByte = {{0}, 0};

// Runs every test once per code page: single-byte, then code page 932.
class TextTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { LeadByteTable = GetParam() ? kCodePage932LeadBytes : kSingleByte; }
    void TearDown() override { LeadByteTable = kSingleByte; }
    bool doubleByte() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(CodePages, TextTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Cp932" : "SingleByte"; });

struct IntCase {
    const char* text;
    int32_t value;
};

} // namespace

TEST_P(TextTest, ParseIntReadsSignedDecimals)
{
    // A minus anywhere before the stop makes the result negative, and a second one does not flip
    // it back: "1-2" gives -12, "--3" gives -3. Tabs are passed over, while a space or any other
    // character ends the number. Values wrap modulo 2^32, so 4294967297 gives 1.
    const IntCase cases[] = {
        {"12", 12},   {"-7", -7},  {"7-", -7},   {"1-2", -12},         {"--3", -3},
        {"-", 0},     {"+5", 0},   {" 5", 0},    {"\t5", 5},           {"5 6", 5},
        {"1\t2", 12}, {"", 0},     {"4294967297", 1}, {"2147483648", INT32_MIN}, {"12a3", 12},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(c.value, TextParseInt(c.text)) << '"' << c.text << '"';
    EXPECT_EQ(0, TextParseInt(nullptr));
}

TEST_P(TextTest, TokenIntFindsBlankSeparatedTokens)
{
    // A space after the last token opens one more, empty token: in "1 10 " index 2 is found with
    // value 0 and index 3 is not found. Empty text likewise holds one empty token. A tab only
    // counts as a blank before a token, so "1\t2 3" starts with 12. A negative index reads the
    // first token.
    struct Case {
        const char* text;
        int32_t index;
        int32_t value;
        int32_t found;
    } cases[] = {
        {"1 10 10 10 10", 0, 1, 1}, {"1 10 10 10 10", 4, 10, 1}, {"1 10 10 10 10", 5, 0, 0},
        {"1 10 ", 2, 0, 1},         {"1 10 ", 3, 0, 0},          {"  3   4", 0, 3, 1},
        {"  3   4", 1, 4, 1},       {"", 0, 0, 1},               {"", 1, 0, 0},
        {" \t ", 0, 0, 1},          {" \t ", 1, 0, 0},           {"8 9", -3, 8, 1},
        {"\"a b\" 7", 0, 0, 1},     {"\"a b\" 7", 1, 7, 1},      {"\"a b\"7 8", 1, 7, 1},
        {"\"a b 7 8", 1, 0, 0},     {"1\t2 3", 0, 12, 1},        {"1\t2 3", 1, 3, 1},
        {"x\"y z", 1, 0, 1},  // a quote inside an unquoted token means nothing
    };
    for (const auto& c : cases) {
        // Starts at -1 so that a call which leaves it unwritten matches neither 0 nor 1.
        int32_t found = -1;
        EXPECT_EQ(c.value, TextTokenInt(c.text, c.index, &found)) << '"' << c.text << "\" token " << c.index;
        EXPECT_EQ(c.found, found) << '"' << c.text << "\" token " << c.index;
    }
    int32_t found = -1;
    EXPECT_EQ(0, TextTokenInt(nullptr, 0, &found));
    EXPECT_EQ(0, found);
    EXPECT_EQ(5, TextTokenInt("4 5", 1, nullptr));
}

TEST_P(TextTest, QuotedTokenStartsAtItsQuote)
{
    const char* text = "1 \"a b\" 2";
    EXPECT_EQ(text + 2, TextTokenAt(text, 1));
    EXPECT_EQ(text + 8, TextTokenAt(text, 2));
    EXPECT_EQ(nullptr, TextTokenAt(text, 3));
    EXPECT_EQ(nullptr, TextTokenAt(nullptr, 0));
}

TEST_P(TextTest, DoubleByteCharactersAreOneCharacterOnlyInDoubleByteCodePages)
{
    // The literal is split because a hex escape takes every hex digit that follows, and the "a"
    // would become part of it.
    const char* text = "\x81\x40" "a";
    EXPECT_EQ(doubleByte() ? 2u : 3u, TextCharCount(text));
    EXPECT_EQ(doubleByte() ? text + 2 : text + 1, TextNextChar(text));
    // The lead byte is the low byte of the code and the trail byte the high one: 0x81 + (0x40 <<
    // 8) = 0x4081.
    EXPECT_EQ(doubleByte() ? 0x4081 : 0x81, TextCharCode(text));
    EXPECT_EQ(doubleByte() ? 1 : 0, TextIsLeadByte(0x81));
    EXPECT_EQ(doubleByte() ? 1 : 0, TextIsLeadByte(0xFC));
    EXPECT_EQ(0, TextIsLeadByte(0xA0));
    EXPECT_EQ(0, TextIsLeadByte('A'));
    // A space as trail byte hides inside the character: it ends no token.
    EXPECT_EQ(doubleByte() ? 8 : 7, TextTokenInt("1 \x81 7 8", 2, nullptr));
    // A trail byte that looks like a comma is never replaced.
    char triplet[] = "r\x81,1,2,3";
    unsigned char rgb[3] = {9, 9, 9};
    // Under code page 932 the first comma belongs to the character before it, so the fields are
    // "\x81,1", "2" and "3" and the last byte is 3. In a single-byte page they start "\x81", "1",
    // "2", and the last byte is 2.
    TextParseTriplet(triplet + 1, rgb);
    EXPECT_EQ(doubleByte() ? 3 : 2, rgb[0]);
    EXPECT_EQ('\x81', triplet[1]);
}

TEST_P(TextTest, ALoneLeadByteAtTheEndIsACharacterOfItsOwn)
{
    // The two nines behind the terminator are bait: a reader that took the terminator for a trail
    // byte would run on and find them.
    char text[] = {'1', ' ', '2', '\x81', '\0', '9', '9', '\0'};
    EXPECT_EQ(4u, TextCharCount(text));
    EXPECT_EQ(text + 4, TextNextChar(text + 3));
    EXPECT_EQ(0x81, TextCharCode(text + 3));
    EXPECT_EQ(text + 4, TextCharAt(text, 4));
    EXPECT_EQ(nullptr, TextCharAt(text, 5));
    EXPECT_EQ(nullptr, TextFindChar(text, '9'));
    EXPECT_EQ(2, TextTokenInt(text, 1, nullptr));
    EXPECT_EQ(nullptr, TextTokenAt(text, 2));
}

TEST_P(TextTest, CharAtCountsFromZeroUpToTheTerminator)
{
    const char* text = "abc";
    EXPECT_EQ(text, TextCharAt(text, 0));
    EXPECT_EQ(text + 2, TextCharAt(text, 2));
    EXPECT_EQ(text + 3, TextCharAt(text, 3));
    EXPECT_EQ(nullptr, TextCharAt(text, 4));
    EXPECT_EQ(nullptr, TextCharAt(nullptr, 0));
    EXPECT_EQ(0u, TextCharCount(""));
    EXPECT_EQ(0u, TextCharCount(nullptr));
}

TEST_P(TextTest, SkipBlanksAndFindChar)
{
    const char* text = " \t\r\nx,y";
    EXPECT_EQ(text + 4, TextSkipBlanks(text));
    EXPECT_EQ(text + 5, TextFindChar(text, ','));
    EXPECT_EQ(nullptr, TextFindChar(text, '\0')) << "the terminator is never found";
    EXPECT_EQ(nullptr, TextFindChar("\xE9", '\xE9')) << "characters from 128 up are never found";
    EXPECT_EQ(nullptr, TextFindChar("", 'a'));
    EXPECT_EQ(nullptr, TextFindChar(nullptr, 'a'));
    EXPECT_EQ(nullptr, TextSkipBlanks(nullptr));
    const char* blanks = "  ";
    EXPECT_EQ(blanks + 2, TextSkipBlanks(blanks));
    EXPECT_EQ(0, TextCharCode(nullptr));
    EXPECT_EQ(nullptr, TextNextChar(static_cast<const char*>(nullptr)));
}

TEST_P(TextTest, ParseTripletFillsBytesTwoOneZero)
{
    // The first number goes to out[2] and the last to out[0], each cut to its low byte: 300 - 256
    // = 44, and -1 gives 255. A missing number gives 0, and so does one with a space before it.
    struct Case {
        const char* text;
        unsigned char b2, b1, b0;
    } cases[] = {
        {"255,128,0", 255, 128, 0}, {"1,2,3,4", 1, 2, 3},   {"300,-1,0", 44, 255, 0},
        {"10, 20, 30", 10, 0, 0},   {",,", 0, 0, 0},       {"7,8", 7, 8, 0},
        {"7", 7, 0, 0},             {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The text sits in a buffer of exactly its size: anything read past
        // the terminator is caught by the address sanitizer.
        std::string copy(c.text);
        std::unique_ptr<char[]> text(new char[copy.size() + 1]);
        std::memcpy(text.get(), copy.c_str(), copy.size() + 1);
        unsigned char out[3] = {0xEE, 0xEE, 0xEE};
        TextParseTriplet(text.get(), out);
        EXPECT_EQ(c.b2, out[2]) << c.text;
        EXPECT_EQ(c.b1, out[1]) << c.text;
        EXPECT_EQ(c.b0, out[0]) << c.text;
    }
    char text[] = "255,128,0";
    unsigned char out[3];
    TextParseTriplet(text, out);
    // The parser ends the first two numbers in place, turning their commas into terminators. The
    // expected bytes are split because "\0128" would read as an octal escape; 4 + 4 + 2 bytes make
    // the 10.
    EXPECT_EQ(0, std::memcmp(text, "255\0" "128\0" "0", 10));
    TextParseTriplet(nullptr, out);
    TextParseTriplet(text, nullptr);
}
