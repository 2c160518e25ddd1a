// The module's resources as a host loads them at run time from GAMMA.zfx.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/win/support/module_under_test.h"

namespace {

// The tests load the module and hold its strings, dialog template and cursor against expected
// values written here or, for the cursor's pixels, in a text picture. The two dialog tests copy
// the raw template with ResourceBytes and walk it with a TemplateReader. The reader keeps a single
// offset that each read moves on, so fields have to be read in template order, even those a test
// does not check. The cursor test goes through the system's own loading and compares the bits it
// gets back with the rows from CursorPicture.
const WORD kEnglishUnitedStates = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// The bytes of one resource, or none when it is missing.
std::vector<uint8_t> ResourceBytes(HMODULE module, LPCSTR type, WORD id)
{
    HRSRC found = FindResourceExA(module, type, MAKEINTRESOURCEA(id), kEnglishUnitedStates);
    // A failed lookup passes null down the chain, so the one check below covers a missing resource
    // and a failed load alike.
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const uint8_t* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!bytes)
        return {};
    // The bytes are copied out, so the result does not depend on the module staying loaded.
    return std::vector<uint8_t>(bytes, bytes + SizeofResource(module, found));
}

// Reads a dialog template field by field. Every read is bounded by the
// template's size; a read past the end fails the test and yields zeros.
class TemplateReader {
public:
    // The vector is held by reference and must outlive the reader; a temporary passed here would
    // dangle.
    explicit TemplateReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    size_t offset() const { return offset_; }
    bool atEnd() const { return offset_ == bytes_.size(); }

    uint16_t word()
    {
        // The zero start value is what a failed read returns, since take() then leaves its target
        // untouched.
        uint16_t w = 0;
        take(&w, sizeof w);
        return w;
    }
    uint32_t dword()
    {
        uint32_t d = 0;
        take(&d, sizeof d);
        return d;
    }
    // Coordinates are signed: the word 0xFFFF reads as -1, not 65535.
    int16_t coordinate() { return static_cast<int16_t>(word()); }

    // A string, or "#n" for the ordinal form 0xFFFF n. ASCII only.
    std::string nameOrOrdinal()
    {
        std::string name;
        uint16_t unit = word();
        // 0xFFFF is a marker, not a character, so it is tested before the loop; 0xFFFF 130 gives
        // "#130". A lone zero word is an empty name and gives "".
        if (unit == 0xFFFF)
            return "#" + std::to_string(word());
        // The loop takes the terminating zero with it, leaving the offset just past the string.
        for (; unit != 0 && !failed_; unit = word())
            name += static_cast<char>(unit);
        return name;
    }
    // Controls start on a 4-byte boundary counted from the template's start.
    void alignToDword() { offset_ = (offset_ + 3) & ~size_t(3); }

private:
    void take(void* out, size_t n)
    {
        // With 10 bytes and the offset at 8, a dword would need 12 and is refused. The offset then
        // jumps to the end, so later reads fail as well instead of picking up misplaced fields.
        if (offset_ + n > bytes_.size()) {
            ADD_FAILURE() << "template read past its end at offset " << offset_;
            failed_ = true;
            offset_ = bytes_.size();
            return;
        }
        std::memcpy(out, bytes_.data() + offset_, n);
        offset_ += n;
    }

    const std::vector<uint8_t>& bytes_;
    size_t offset_ = 0;
    bool failed_ = false;
};

// The members are in the order that reads best in a table, not in template order, where the style
// comes first and the id follows the size.
struct ControlTemplate {
    WORD id;
    const char* windowClass; // "#n" for a predefined class ordinal
    const char* text;
    DWORD style;
    short x, y, cx, cy;
};

// The text picture the cursor is drawn from, one string a row.
std::vector<std::string> CursorPicture()
{
    // The literals are joined at compile time, so FX_SOURCE_DIR has to be a string literal, and a
    // path that can follow a drive letter.
    std::string path = "Z:" FX_SOURCE_DIR "/resources/description_cursor.txt";
    std::ifstream in(path);
    // ASSERT_TRUE cannot be used in a function that returns a value. An unreadable file gives no
    // rows, and the caller's row count check stops the test.
    EXPECT_TRUE(in) << "cannot read " << path;
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        // Blank lines and those starting with ';' do not count as rows, so row y of the cursor is
        // the y-th line kept.
        if (!line.empty() && line[0] != ';')
            rows.push_back(line);
    }
    return rows;
}

} // namespace

TEST(Resources, StringsHoldTheModulesTextsExactly)
{
    ModuleUnderTest module;
    struct Case {
        UINT id;
        const char* text;
    } cases[] = {
        {IDS_PARMS_FORMAT, "%d %d %d %d %d"},
        {IDS_EFFECT_ENTRY, "Color Adjust>Gamma Correction"},
        {IDS_EFFECT_CATEGORY, "Color Adjust"},
        {IDS_LABEL_LEVEL, "Level"},
        {IDS_LABEL_RED, "Red"},
        {IDS_LABEL_GREEN, "Green"},
        {IDS_LABEL_BLUE, "Blue"},
        {IDS_LABEL_CYAN, "Cyan"},
        {IDS_LABEL_MAGENTA, "Magenta"},
        {IDS_LABEL_YELLOW, "Yellow"},
        {IDS_LABEL_BLACK, "Black"},
        {IDS_DESCRIPTION_CAPTION, "Gamma Correction"},
        {IDS_DESCRIPTION_TEXT, "The Gamma Correction effect changes the gamma of the image. A value \n"
                               "less than 1 darkens the image, and a value greater than 1 lightens the \n"
                               "image. A value of 1 has no effect on the image. Click the Unlock button \n"
                               "to adjust Red/Cyan, Green/Magenta, and Blue/Yellow colors separately."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        char buffer[4096];
        // The returned length excludes the terminator and is 0 for a missing string, so that case
        // compares as empty text and fails.
        int n = LoadStringA(module.handle(), c.id, buffer, sizeof buffer);
        EXPECT_EQ(std::string(c.text), std::string(buffer, n));
    }
    // The description's lines are separated by line feeds alone.
    char description[4096];
    LoadStringA(module.handle(), IDS_DESCRIPTION_TEXT, description, sizeof description);
    EXPECT_EQ(nullptr, std::strchr(description, '\r'));
}

TEST(Resources, EveryResourceIsEnglishUnitedStates)
{
    ModuleUnderTest module;
    struct Case {
        LPCSTR type;
        WORD id;
    } cases[] = {
        {RT_DIALOG, IDD_GAMMA},
        {RT_GROUP_CURSOR, IDC_DESCRIPTION_CURSOR},
        // A string table block holds 16 strings: string n is in block n / 16 + 1.
        {RT_STRING, IDS_PARMS_FORMAT / 16 + 1},
        {RT_STRING, IDS_EFFECT_ENTRY / 16 + 1},
        {RT_STRING, IDS_LABEL_LEVEL / 16 + 1},
        {RT_STRING, IDS_DESCRIPTION_TEXT / 16 + 1},
    };
    for (const Case& c : cases) {
        // The type is a number carried in a pointer; streamed as it is, it would be read as text
        // at that address.
        SCOPED_TRACE(testing::Message() << reinterpret_cast<uintptr_t>(c.type) << "/" << c.id);
        EXPECT_NE(nullptr, FindResourceExA(module.handle(), c.type, MAKEINTRESOURCEA(c.id), kEnglishUnitedStates));
    }
}

TEST(Resources, GammaDialogIsAClassicChildTemplateWithAPlaceholderFont)
{
    ModuleUnderTest module;
    std::vector<uint8_t> bytes = ResourceBytes(module.handle(), RT_DIALOG, IDD_GAMMA);
    ASSERT_FALSE(bytes.empty());
    TemplateReader t(bytes);

    // An extended template starts with the words 1 and 0xFFFF, so it would already fail here.
    EXPECT_EQ(0x54000040u, t.dword()) << "WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | DS_SETFONT";
    EXPECT_EQ(0u, t.dword()) << "extended style";
    EXPECT_EQ(14, t.word()) << "controls";
    EXPECT_EQ(0, t.coordinate());
    EXPECT_EQ(0, t.coordinate());
    EXPECT_EQ(106, t.coordinate());
    EXPECT_EQ(130, t.coordinate());
    EXPECT_EQ("", t.nameOrOrdinal()) << "menu";
    EXPECT_EQ("", t.nameOrOrdinal()) << "class";
    EXPECT_EQ("", t.nameOrOrdinal()) << "title";
    // 4 + 4 + 2 bytes, four coordinates of 2 and three empty names of 2 make 24.
    EXPECT_EQ(24u, t.offset()) << "font block";
    EXPECT_EQ(8, t.word()) << "point size";
    EXPECT_EQ("VellumarkFontPlaceHolder!", t.nameOrOrdinal());
}

TEST(Resources, GammaDialogHoldsItsFourteenControlsInTabOrder)
{
    const char* kButton = "#128";
    const char* kStatic = "#130";
    const char* kTrackbar = "msctls_trackbar32";
    // The low 16 bits of a style belong to the control's class, so the 2 in kReadOut and the 2 in
    // kCheckBox are unrelated.
    const DWORD kPushButton = 0x50010000, kReadOut = 0x50020002, kLabel = 0x50020000, kSlider = 0x50000005,
                kCheckBox = 0x50000002;
    const char* kSettings = "0 0 40 1 4 2";
    // Order matters, as the template is read straight through. The slider groups are 22, 23 and 23
    // units apart, so their positions cannot come from one fixed step.
    const ControlTemplate expected[] = {
        {IDC_DESCRIPTION, kButton, "Gamma", kPushButton, 13, 5, 80, 14},
        {IDC_READOUT0, kStatic, "4.0", kReadOut, 71, 24, 21, 8},
        {IDC_LABEL0, kStatic, "Red", kLabel, 14, 24, 50, 8},
        {IDC_SLIDER0, kTrackbar, kSettings, kSlider, 13, 32, 80, 12},
        {IDC_READOUT1, kStatic, "4.0", kReadOut, 71, 46, 21, 8},
        {IDC_LABEL1, kStatic, "Red", kLabel, 14, 46, 50, 8},
        {IDC_SLIDER1, kTrackbar, kSettings, kSlider, 13, 54, 80, 12},
        {IDC_READOUT2, kStatic, "4.0", kReadOut, 71, 69, 21, 8},
        {IDC_LABEL2, kStatic, "Red", kLabel, 14, 69, 50, 8},
        {IDC_SLIDER2, kTrackbar, kSettings, kSlider, 13, 77, 80, 12},
        {IDC_READOUT3, kStatic, "4.0", kReadOut, 71, 92, 21, 8},
        {IDC_LABEL3, kStatic, "Red", kLabel, 14, 92, 50, 8},
        {IDC_SLIDER3, kTrackbar, kSettings, kSlider, 13, 100, 80, 12},
        {IDC_LOCK, kButton, "Lock Sliders", kCheckBox, 26, 114, 54, 12},
    };

    ModuleUnderTest module;
    std::vector<uint8_t> bytes = ResourceBytes(module.handle(), RT_DIALOG, IDD_GAMMA);
    ASSERT_FALSE(bytes.empty());
    TemplateReader t(bytes);
    // The header is read only to move past it; its names vary in length, so no fixed offset would
    // do. The comma operator keeps the reads in order.
    t.dword(), t.dword(), t.word();
    t.coordinate(), t.coordinate(), t.coordinate(), t.coordinate();
    t.nameOrOrdinal(), t.nameOrOrdinal(), t.nameOrOrdinal();
    t.word(), t.nameOrOrdinal();

    for (const ControlTemplate& c : expected) {
        SCOPED_TRACE(c.id);
        // Strings can end on any even offset. The font name ends at 24 + 2 + 52 = 78, so the first
        // control starts at 80.
        t.alignToDword();
        EXPECT_EQ(c.style, t.dword());
        EXPECT_EQ(0u, t.dword()) << "extended style";
        EXPECT_EQ(c.x, t.coordinate());
        EXPECT_EQ(c.y, t.coordinate());
        EXPECT_EQ(c.cx, t.coordinate());
        EXPECT_EQ(c.cy, t.coordinate());
        EXPECT_EQ(c.id, t.word());
        // Byte for byte as the template gives it: the dialog manager would
        // take the class name in any case, a reader of the bytes may not.
        EXPECT_EQ(c.windowClass, t.nameOrOrdinal());
        EXPECT_EQ(c.text, t.nameOrOrdinal());
        // A zero count means no creation data follows, so the next control can be looked for right
        // here.
        EXPECT_EQ(0, t.word()) << "creation data";
    }
    EXPECT_TRUE(t.atEnd()) << "bytes after the last control at " << t.offset();
}

TEST(Resources, DescriptionCursorIsTheMonochromeBalloonWithItsHotSpotAtTheTailTip)
{
    ModuleUnderTest module;
    HCURSOR cursor = LoadCursorA(module.handle(), MAKEINTRESOURCEA(IDC_DESCRIPTION_CURSOR));
    ASSERT_NE(nullptr, cursor);
    ICONINFO info = {};
    // GetIconInfo creates bitmaps that the caller must delete, which is done below once the bits
    // are copied.
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(3u, info.xHotspot);
    EXPECT_EQ(28u, info.yHotspot);
    // Monochrome: no colour bitmap; the mask holds the AND plane above the
    // XOR plane.
    EXPECT_EQ(nullptr, info.hbmColor);
    BITMAP mask = {};
    ASSERT_TRUE(GetObjectA(info.hbmMask, sizeof mask, &mask));
    EXPECT_EQ(32, mask.bmWidth);
    EXPECT_EQ(64, mask.bmHeight);
    EXPECT_EQ(1, mask.bmBitsPixel);

    struct {
        BITMAPINFOHEADER header;
        // A 1-bit format has two palette entries and GetDIBits fills in both, while a plain
        // BITMAPINFO has room for one.
        RGBQUAD palette[2];
    } format = {};
    format.header.biSize = sizeof format.header;
    format.header.biWidth = 32;
    format.header.biHeight = -64; // top row first
    format.header.biPlanes = 1;
    format.header.biBitCount = 1;
    // 32 pixels of one bit fill exactly one uint32_t, so each element is a row.
    uint32_t rows[64] = {};
    HDC screen = GetDC(nullptr);
    int copied = GetDIBits(screen, info.hbmMask, 0, 64, rows, reinterpret_cast<BITMAPINFO*>(&format), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmMask);
    ASSERT_EQ(64, copied);

    // Each pixel as the picture draws it.
    std::vector<std::string> picture = CursorPicture();
    // This has to stop the test, as the loop below indexes the picture by row.
    ASSERT_EQ(32u, picture.size());
    for (int y = 0; y < 32; ++y) {
        std::string row;
        for (int x = 0; x < 32; ++x) {
            // A row's bytes are in screen order, the leftmost pixel in the high bit.
            auto bit = [&](int plane) {
                // Plane 1 starts at row 32, so its row 28 is rows[60]. Going by bytes keeps screen
                // order, which the integer's own byte order would upset. Pixel 10 is in byte 1,
                // shifted by 5.
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&rows[plane * 32 + y]);
                return (bytes[x / 8] >> (7 - x % 8)) & 1;
            };
            int andBit = bit(0), xorBit = bit(1);
            // AND 1 keeps the screen ('.') or, with XOR 1, inverts it ('!'); AND 0 gives white
            // ('-') with XOR 1 and black ('#') with XOR 0.
            row += andBit ? (xorBit ? '!' : '.') : (xorBit ? '-' : '#');
        }
        // A copy is changed, so the '*' is still in the picture for the last check.
        std::string drawn = picture[y];
        for (char& c : drawn)
            c = c == '*' ? '#' : c; // the hot spot is a black pixel
        EXPECT_EQ(drawn, row) << "row " << y;
    }
    // Indexed row first, so this is x 3, y 28, the hot spot checked above.
    EXPECT_EQ('*', picture[28][3]) << "the picture marks the hot spot";
}
