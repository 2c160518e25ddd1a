#include <gtest/gtest.h>

#include <string>

#include "toolkit/patch_color_text.h"
#include "toolkit/text.h"

namespace {

const CodePageLeadBytes kSingleByte = {{0}, 0};

struct ColorTextCase {
    const char* text;
    unsigned char red, green, blue;  // as read, before any HSL conversion
    bool hsl;
    PatchPaintPath path;
};

void ExpectReads(const ColorTextCase& c)
{
    std::string text = c.text;  // the reader writes into its text
    PatchTextColor read;
    ASSERT_TRUE(ReadPatchColorText(&text[0], &read)) << c.text;
    EXPECT_EQ(c.red, read.color.bytes[2]) << c.text;
    EXPECT_EQ(c.green, read.color.bytes[1]) << c.text;
    EXPECT_EQ(c.blue, read.color.bytes[0]) << c.text;
    EXPECT_EQ(c.hsl, read.hsl) << c.text;
    EXPECT_EQ(c.path, read.path) << c.text;
}

} // namespace

TEST(PatchColorText, TheModeLetterChoosesThePathAndTheNumbersTheColour)
{
    const ColorTextCase cases[] = {
        {"r255,0,0", 255, 0, 0, false, kPatchPaintSolid},
        {"R255,0,0", 255, 0, 0, false, kPatchPaintRenderer},
        {"r0,0,255", 0, 0, 255, false, kPatchPaintSolid},
        {"255,0,0", 55, 0, 0, false, kPatchPaintRenderer},  // the '2' is the mode letter
        {"r10, 20, 30", 10, 0, 0, false, kPatchPaintSolid},  // a blank after a comma ends the number
        {"r300,-1,0", 44, 255, 0, false, kPatchPaintSolid},
        {"r,,", 0, 0, 0, false, kPatchPaintSolid},
        {"h10,20,30", 10, 20, 30, true, kPatchPaintSolid},
        {"H10,20,30", 10, 20, 30, true, kPatchPaintRenderer},
        {"a1,2,3", 1, 2, 3, false, kPatchPaintSolid},
        {"z1,2,3", 1, 2, 3, false, kPatchPaintSolid},
        {"`1,2,3", 1, 2, 3, false, kPatchPaintRenderer},  // just below 'a'
        {"{1,2,3", 1, 2, 3, false, kPatchPaintRenderer},  // just above 'z'
        {"-1,2,3", 1, 2, 3, false, kPatchPaintRenderer},
        {"\xE9" "1,2,3", 1, 2, 3, false, kPatchPaintRenderer},
    };
    for (const ColorTextCase& c : cases)
        ExpectReads(c);
}

TEST(PatchColorText, MissingNumbersReadAsZeroWithoutReadingPastTheText)
{
    const ColorTextCase cases[] = {
        {"R", 0, 0, 0, false, kPatchPaintRenderer},
        {"r", 0, 0, 0, false, kPatchPaintSolid},
        {"r255", 255, 0, 0, false, kPatchPaintSolid},
        {"r7,8", 7, 8, 0, false, kPatchPaintSolid},
        {"H", 0, 0, 0, true, kPatchPaintRenderer},
        {"r,", 0, 0, 0, false, kPatchPaintSolid},
    };
    for (const ColorTextCase& c : cases) {
        // Exactly the text's bytes on the heap, so a read past its end shows
        // under the address sanitizer.
        const size_t size = std::char_traits<char>::length(c.text) + 1;
        char* exact = new char[size];
        std::char_traits<char>::copy(exact, c.text, size);
        PatchTextColor read;
        ASSERT_TRUE(ReadPatchColorText(exact, &read));
        EXPECT_EQ(c.red, read.color.bytes[2]) << c.text;
        EXPECT_EQ(c.green, read.color.bytes[1]) << c.text;
        EXPECT_EQ(c.blue, read.color.bytes[0]) << c.text;
        EXPECT_EQ(c.path, read.path) << c.text;
        delete[] exact;
    }
}

TEST(PatchColorText, ATwoByteModeCharacterIsSkippedWhole)
{
    LeadByteTable = kCodePage932LeadBytes;
    // 0x82 0x72 is one character; its trail byte is the code of 'r' but no
    // mode letter, and no part of a number.
    ExpectReads({"\x82\x72" "1,2,3", 1, 2, 3, false, kPatchPaintRenderer});
    ExpectReads({"\x82" "5,2,3", 0, 2, 3, false, kPatchPaintRenderer});  // lead byte takes the '5'
    // A lead byte as the whole text is a character of its own.
    ExpectReads({"\x82", 0, 0, 0, false, kPatchPaintRenderer});
    LeadByteTable = kSingleByte;
}

TEST(PatchColorText, AnEmptyTextIsLeftToTheWindowLong)
{
    char empty[] = "";
    PatchTextColor read;
    EXPECT_FALSE(ReadPatchColorText(empty, &read));
    EXPECT_FALSE(ReadPatchColorText(nullptr, &read));
    EXPECT_EQ(kPatchPaintRenderer, read.path);
}

TEST(PatchColorText, ColourRefsHoldRedInTheLowByte)
{
    const PatchColor color = PatchColorFromColorRef(0xFF332211);
    EXPECT_EQ(0x33, color.bytes[0]);
    EXPECT_EQ(0x22, color.bytes[1]);
    EXPECT_EQ(0x11, color.bytes[2]);
    EXPECT_EQ(0x00332211u, PatchColorToColorRef(color));
}
