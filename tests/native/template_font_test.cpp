#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/template_font.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void Put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& b, uint32_t v)
{
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

void PutString(Bytes& b, const std::u16string& s)
{
    for (char16_t c : s)
        Put16(b, c);
    Put16(b, 0);
}

void PutOrdinal(Bytes& b, uint16_t ordinal)
{
    Put16(b, 0xFFFF);
    Put16(b, ordinal);
}

// Menu or class: an ordinal when `name` is empty and `ordinal` non-zero, a
// lone zero unit when both are empty, else the string.
void PutOrdinalOrString(Bytes& b, const std::u16string& name, uint16_t ordinal)
{
    if (name.empty() && ordinal)
        PutOrdinal(b, ordinal);
    else
        PutString(b, name);
}

void AlignDword(Bytes& b)
{
    while (b.size() % 4)
        b.push_back(0xEE);  // padding the rewrite must never need
}

struct Header {
    uint32_t style;
    uint16_t itemCount;
    std::u16string menu;
    uint16_t menuOrdinal;
    std::u16string windowClass;
    uint16_t classOrdinal;
    std::u16string title;
};

Bytes HeaderBytes(const Header& h)
{
    Bytes b;
    Put32(b, h.style);
    Put32(b, 0x00000080);  // extended style: any value; it must survive
    Put16(b, h.itemCount);
    for (int16_t v : {0, 0, 106, 130})  // x, y, cx, cy
        Put16(b, static_cast<uint16_t>(v));
    PutOrdinalOrString(b, h.menu, h.menuOrdinal);
    PutOrdinalOrString(b, h.windowClass, h.classOrdinal);
    PutString(b, h.title);
    return b;
}

// Three control records of different shapes, the first on a DWORD: a button
// by class ordinal, a trackbar by class name, a static with creation data.
Bytes ItemBytes()
{
    Bytes b;
    Put32(b, 0x50010000);
    Put32(b, 0);
    for (int16_t v : {13, 5, 80, 14})
        Put16(b, static_cast<uint16_t>(v));
    Put16(b, 30000);
    PutOrdinal(b, 0x0080);
    PutString(b, u"Gamma");
    Put16(b, 0);
    AlignDword(b);
    Put32(b, 0x50000005);
    Put32(b, 0);
    for (int16_t v : {13, 32, 80, 12})
        Put16(b, static_cast<uint16_t>(v));
    Put16(b, 11301);
    PutString(b, u"msctls_trackbar32");
    PutString(b, u"0 0 40 1 4 2");
    Put16(b, 0);
    AlignDword(b);
    Put32(b, 0x50020002);
    Put32(b, 0);
    for (int16_t v : {71, 24, 21, 8})
        Put16(b, static_cast<uint16_t>(v));
    Put16(b, 11300);
    PutOrdinal(b, 0x0082);
    PutString(b, u"4.0");
    Put16(b, 2);  // two bytes of creation data
    Put16(b, 0xBEEF);
    return b;
}

const uint32_t kPanelStyle = 0x54000040;  // WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | DS_SETFONT
const std::u16string kPlaceHolder = u"VellumarkFontPlaceHolder!";

// A template shaped like the panel's: no menu, no class, an empty title (so
// the font block starts at 24), 8 points of the placeholder face, controls.
struct PanelTemplate {
    Bytes bytes;
    size_t firstItem;
    Bytes items;
};

PanelTemplate MakePanelTemplate(uint16_t itemCount = 3)
{
    PanelTemplate t;
    t.bytes = HeaderBytes({kPanelStyle, itemCount, u"", 0, u"", 0, u""});
    Put16(t.bytes, 8);
    PutString(t.bytes, kPlaceHolder);
    if (itemCount) {
        AlignDword(t.bytes);
        t.firstItem = t.bytes.size();
        t.items = ItemBytes();
        t.bytes.insert(t.bytes.end(), t.items.begin(), t.items.end());
    } else {
        t.firstItem = t.bytes.size();
    }
    return t;
}

// The template in a buffer of exactly `capacity` bytes, the spare bytes
// filled with a pattern, so that the sanitizers see any access beyond it.
Bytes InBuffer(const Bytes& t, size_t capacity)
{
    Bytes b(capacity, 0xCC);
    std::copy(t.begin(), t.begin() + std::min(t.size(), capacity), b.begin());
    return b;
}

uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) | (static_cast<uint32_t>(Get16(b, at + 2)) << 16); }

std::u16string FaceAt(const Bytes& b, size_t at)
{
    std::u16string face;
    for (; at + 2 <= b.size() && Get16(b, at) != 0; at += 2)
        face.push_back(static_cast<char16_t>(Get16(b, at)));
    return face;
}

bool Rewrite(Bytes& buffer, size_t size, const std::u16string& face, uint16_t pointSize)
{
    return SetTemplateFont(buffer.data(), size, buffer.size(), face.c_str(), face.size() + 1, pointSize);
}

const std::u16string kGothic = u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF";  // the double-byte systems' face
const std::u16string kFace31 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde";

} // namespace

TEST(TemplateFont, NewFaceRealignsTheControlsBehindTheFontBlock)
{
    struct Case {
        std::u16string face;
        uint16_t pointSize;
        size_t firstItem;
    } cases[] = {
        {u"Arial", 10, 40},                         // 24 + 14 rounded up
        {kFace31, 10, 92},                          // a block of 66 bytes
        {u"", 10, 28},                              // the point size and a lone terminator
        {kGothic, 9, 44},                           // 7 units
        {u"ABCDEFGHIJKLMNOPQRSTUVWXY", 12, 80},     // as long as the placeholder: nothing moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face.begin(), c.face.end()));
        const PanelTemplate t = MakePanelTemplate();
        Bytes buffer = InBuffer(t.bytes, t.bytes.size() + kTemplateFontSpare);
        ASSERT_TRUE(Rewrite(buffer, t.bytes.size(), c.face, c.pointSize));

        EXPECT_EQ(Bytes(t.bytes.begin(), t.bytes.begin() + 24), Bytes(buffer.begin(), buffer.begin() + 24));
        EXPECT_EQ(c.pointSize, Get16(buffer, 24));
        EXPECT_EQ(c.face, FaceAt(buffer, 26));
        EXPECT_EQ(t.items, Bytes(buffer.begin() + c.firstItem, buffer.begin() + c.firstItem + t.items.size()));
    }
}

TEST(TemplateFont, FaceOfEqualLengthOverwritesOnlyPointSizeAndFace)
{
    const PanelTemplate t = MakePanelTemplate();
    Bytes buffer = InBuffer(t.bytes, t.bytes.size() + kTemplateFontSpare);
    const std::u16string face = u"abcdefghijklmnopqrstuvwxy";
    ASSERT_TRUE(Rewrite(buffer, t.bytes.size(), face, 11));

    Bytes expected = InBuffer(t.bytes, buffer.size());
    expected[24] = 11;
    for (size_t i = 0; i < face.size(); ++i)
        expected[26 + 2 * i] = static_cast<uint8_t>(face[i]);
    EXPECT_EQ(expected, buffer);
}

TEST(TemplateFont, TemplateWithoutFontBlockGetsOneAfterItsTitle)
{
    // Menu by ordinal, class and title by name: the block goes in at 46.
    Bytes t = HeaderBytes({0x50000000, 3, u"", 7, u"panel", 0, u"Gamma"});
    ASSERT_EQ(46u, t.size());
    AlignDword(t);
    const Bytes items = ItemBytes();
    t.insert(t.end(), items.begin(), items.end());

    const std::u16string face = kFace31.substr(0, 30);
    Bytes buffer = InBuffer(t, t.size() + kTemplateFontSpare);
    ASSERT_TRUE(Rewrite(buffer, t.size(), face, 12));

    EXPECT_EQ(0x50000040u, Get32(buffer, 0));
    EXPECT_EQ(Bytes(t.begin() + 4, t.begin() + 46), Bytes(buffer.begin() + 4, buffer.begin() + 46));
    EXPECT_EQ(12, Get16(buffer, 46));
    EXPECT_EQ(face, FaceAt(buffer, 48));
    // 46 + 2 + 62 = 110, realigned to 112.
    EXPECT_EQ(items, Bytes(buffer.begin() + 112, buffer.begin() + 112 + items.size()));
}

// The largest growth there is: the longest face inserted where the records
// began on a DWORD right after the title takes all of the spare bytes; with
// one byte less the rewrite is refused and the template left alone.
TEST(TemplateFont, SpareBytesHoldTheLongestFaceInsertedIntoATemplateWithoutFont)
{
    Bytes t = HeaderBytes({0x50000000, 3, u"", 0, u"", 0, u""});
    ASSERT_EQ(24u, t.size());
    const Bytes items = ItemBytes();
    t.insert(t.end(), items.begin(), items.end());

    Bytes fits = InBuffer(t, t.size() + kTemplateFontSpare);
    ASSERT_TRUE(Rewrite(fits, t.size(), kFace31, 10));
    EXPECT_EQ(kFace31, FaceAt(fits, 26));
    EXPECT_EQ(items, Bytes(fits.begin() + 92, fits.end()));

    Bytes tooSmall = InBuffer(t, t.size() + kTemplateFontSpare - 1);
    const Bytes before = tooSmall;
    EXPECT_FALSE(Rewrite(tooSmall, t.size(), kFace31, 10));
    EXPECT_EQ(before, tooSmall);
}

TEST(TemplateFont, TemplateWithoutControlsMovesNothing)
{
    const PanelTemplate t = MakePanelTemplate(0);
    Bytes buffer = InBuffer(t.bytes, t.bytes.size() + kTemplateFontSpare);
    ASSERT_TRUE(Rewrite(buffer, t.bytes.size(), u"Arial", 10));

    EXPECT_EQ(10, Get16(buffer, 24));
    EXPECT_EQ(u"Arial", FaceAt(buffer, 26));
    // Behind the new face: the rest of the old one, as it was.
    EXPECT_EQ(Bytes(t.bytes.begin() + 38, t.bytes.end()), Bytes(buffer.begin() + 38, buffer.begin() + t.bytes.size()));
}

TEST(TemplateFont, FontBlockFollowsMenuClassAndTitleInEitherForm)
{
    struct Case {
        Header header;
        size_t font;
    } cases[] = {
        {{kPanelStyle, 0, u"", 0, u"", 0, u""}, 24},
        {{kPanelStyle, 0, u"", 0xFFFF, u"", 0x8002, u""}, 28},
        {{kPanelStyle, 0, u"m", 0, u"cls", 0, u"Title"}, 42},
    };
    for (const Case& c : cases) {
        const Bytes t = HeaderBytes(c.header);
        EXPECT_EQ(c.font, FindTemplateFont(t.data(), t.size()));
    }
}

// Cut anywhere, a template is read only within its size: everything up to
// the start of the records must be there, and a shorter face then fits.
TEST(TemplateFont, TruncatedTemplateIsRefusedAndNeverReadPastItsEnd)
{
    const PanelTemplate t = MakePanelTemplate();
    for (size_t size = 0; size < t.bytes.size(); ++size) {
        SCOPED_TRACE(size);
        Bytes cut(t.bytes.begin(), t.bytes.begin() + size);
        EXPECT_EQ(size >= 24 ? 24u : 0u, FindTemplateFont(cut.data(), cut.size()));

        const Bytes before = cut;
        const bool rewritten = Rewrite(cut, size, u"Arial", 10);
        EXPECT_EQ(size >= t.firstItem, rewritten);
        if (!rewritten)
            EXPECT_EQ(before, cut);
    }
}

TEST(TemplateFont, FaceThatIsNotATerminatedPanelFaceIsRefused)
{
    const std::u16string longFace(kTemplateFaceUnits, u'x');  // 32 characters and a terminator
    const char16_t unterminated[] = {u'A', u'r', u'i', u'a', u'l'};
    struct Case {
        const char16_t* face;
        size_t units;
    } cases[] = {
        {longFace.c_str(), longFace.size() + 1},
        {unterminated, 5},
        {u"Arial", 0},
        {u"Ari\0al", 7},  // a zero unit before the last one
        {nullptr, 6},
    };
    for (const Case& c : cases) {
        const PanelTemplate t = MakePanelTemplate();
        Bytes buffer = InBuffer(t.bytes, t.bytes.size() + kTemplateFontSpare);
        const Bytes before = buffer;
        EXPECT_FALSE(SetTemplateFont(buffer.data(), t.bytes.size(), buffer.size(), c.face, c.units, 10)) << c.units;
        EXPECT_EQ(before, buffer);
    }
}
