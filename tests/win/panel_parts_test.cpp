// Parts of the panel with no export of their own, linked in from the
// module's objects: this program is the module instance here. The dialog
// template copy as the dialog manager receives it, and the dialog helpers on
// controls of the test's own.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_interface/module_resources.h"
#include "host_interface/panel_state.h"
#include "panel/panel_creation.h"
#include "panel/panel_helpers.h"
#include "panel/template_font.h"
#include "resources/resource_ids.h"
#include "tests/win/support/message_log.h"
#include "tests/win/support/panel_host.h"

namespace {

HINSTANCE ThisProgram() { return GetModuleHandleA(nullptr); }

typedef std::vector<uint8_t> Bytes;

Bytes Resource101()
{
    HRSRC found = FindResourceA(ThisProgram(), MAKEINTRESOURCEA(IDD_GAMMA), RT_DIALOG);
    const uint8_t* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(ThisProgram(), found)));
    return Bytes(bytes, bytes + SizeofResource(ThisProgram(), found));
}

// The resource's template, a DLGTEMPLATE with no menu, class or title:
// its style, then the header's other fields, the three empty words, the
// point size and the face. The 14 controls follow the face's terminating
// zero, on a DWORD boundary.
const size_t kStyleAt = 0;
const size_t kHeaderAfterStyleAt = 4;
const size_t kHeaderAfterStyleBytes = 20;  // to the point size
const size_t kPointSizeAt = 24;
const size_t kFaceAt = 26;
const size_t kResourceControlsAt = 80;  // after the 25-character placeholder
const size_t kFaceChars = parms_record::kFontFaceBytes - 1;

uint16_t Get16(const uint8_t* b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

std::u16string FaceAt(const uint8_t* b, size_t at)
{
    std::u16string face;
    for (; Get16(b, at) != 0; at += 2)
        face.push_back(static_cast<char16_t>(Get16(b, at)));
    return face;
}

class PanelParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        moduleInstance = ThisProgram();
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        parent = CreateWindowA("static", "", WS_OVERLAPPED, 0, 0, 300, 300, nullptr, nullptr, ThisProgram(), nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(parent);
        moduleInstance = nullptr;
    }

    HWND control(const char* windowClass, const char* text, int id, DWORD style = 0)
    {
        return CreateWindowA(windowClass, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 30, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisProgram(), nullptr);
    }

    HWND parent = nullptr;
};

} // namespace

// Resource 101's font block holds the 25-character placeholder, so its
// controls start at 80; the copy's start where the new face puts them.
TEST_F(PanelParts, TemplateCopyCarriesTheChosenFontAndTheResourcesControls)
{
    const Bytes resource = Resource101();
    ASSERT_EQ(u"VellumarkFontPlaceHolder!", FaceAt(resource.data(), kFaceAt));
    const Bytes controls(resource.begin() + kResourceControlsAt, resource.end());
    const bool doubleByte = GetSystemMetrics(SM_DBCSENABLED) != 0;
    const std::u16string gothic = u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF";

    struct Case {
        const char* face;
        uint16_t pointSize;
        size_t firstControl;
    } cases[] = {
        {"Arial", 10, 40},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", 10, 92},
        {"", 10, 28},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij", 12, 92},  // only 31 bytes of it are a face
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        HGLOBAL copy = LoadDialogTemplate(IDD_GAMMA, c.face, c.pointSize);
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(resource.size() + kTemplateFontSpare, GlobalSize(copy));
        const uint8_t* t = static_cast<const uint8_t*>(GlobalLock(copy));
        DWORD style;
        std::memcpy(&style, t + kStyleAt, sizeof style);
        EXPECT_EQ(panel::kDialogStyle, style);
        EXPECT_EQ(0, std::memcmp(resource.data() + kHeaderAfterStyleAt, t + kHeaderAfterStyleAt, kHeaderAfterStyleBytes))
            << "header, menu, class and title as they were";
        const size_t first = doubleByte ? 44 : c.firstControl;
        EXPECT_EQ(doubleByte ? 9 : c.pointSize, Get16(t, kPointSizeAt));
        if (doubleByte) {
            EXPECT_EQ(gothic, FaceAt(t, kFaceAt));
        } else {
            std::string face(c.face, std::min(std::strlen(c.face), kFaceChars));
            EXPECT_EQ(std::u16string(face.begin(), face.end()), FaceAt(t, kFaceAt));
        }
        EXPECT_EQ(0, std::memcmp(controls.data(), t + first, controls.size())) << "the 14 controls, byte for byte";
        GlobalUnlock(copy);
        GlobalFree(copy);
    }
}

// With a dialog open, a second creation only tells that dialog and goes no
// further: it registers nothing and makes no dialog.
TEST_F(PanelParts, SecondCreationWhileADialogIsOpenOnlyTellsThatDialog)
{
    HWND open = control("static", "", 500);
    ParmsRecord record;
    FillParmsRecord(record, parent, color_model::kRgb, "Tahoma", 8);
    parmsDialog = open;
    fxdialogFlag = false;
    {
        MessageLog log(open, {WM_USER});
        EXPECT_EQ(0, CreateParmsDialog(reinterpret_cast<FxParmsRecord*>(record.data())));
        const std::vector<LoggedMessage> expected = {{WM_USER, 0, 0}};
        EXPECT_EQ(expected, log.messages);
    }
    EXPECT_EQ(open, parmsDialog);
    EXPECT_FALSE(fxdialogFlag);
    EXPECT_EQ(open, GetWindow(parent, GW_CHILD));
    EXPECT_EQ(nullptr, GetWindow(open, GW_HWNDNEXT)) << "no new dialog";
    parmsDialog = nullptr;
}

TEST_F(PanelParts, TemplateThatIsNotThereGivesNoCopy)
{
    EXPECT_EQ(nullptr, LoadDialogTemplate(4711, "Arial", 10));
}

// The trackbar is told its line size and tic frequency only when its text
// has something to say; the range and the position always, position last.
TEST_F(PanelParts, TrackbarSettingsComeFromItsText)
{
    struct Sent {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Sent range[] = {{TBM_SETRANGEMIN, FALSE, 1}, {TBM_SETRANGEMAX, FALSE, 40}, {TBM_SETPOS, TRUE, 12}};
    struct Case {
        const char* text;
        LPARAM lineSize;   // 0: neither setting is sent
        WPARAM frequency;
    } cases[] = {
        {"0 0 40 1 4 2", 1, 2},
        {"0 0 40", 1, 0},
        {"0 0 40 5 0 3", 5, 3},
        {"0 0 40 1 6", 1, 6},
        {"0 0 40 1 5 0", 1, 5},
        {"0 0 40 1 0 0", 1, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HWND trackbar = control(TRACKBAR_CLASSA, c.text, 200);
        std::vector<LoggedMessage> expected;
        if (c.lineSize) {
            expected.push_back({TBM_SETLINESIZE, 0, c.lineSize});
            expected.push_back({TBM_SETTICFREQ, c.frequency, 0});
        }
        for (const Sent& s : range)
            expected.push_back({s.message, s.wParam, s.lParam});
        {
            MessageLog log(trackbar, {TBM_SETLINESIZE, TBM_SETTICFREQ, TBM_SETRANGEMIN, TBM_SETRANGEMAX, TBM_SETPOS});
            EXPECT_EQ(1, SetupTrackbar(parent, 200, 12, 1, 40));
            EXPECT_EQ(expected, log.messages);
        }
        EXPECT_EQ(12, GetTrackbarPos(parent, 200));
        DestroyWindow(trackbar);
    }
}

TEST_F(PanelParts, TrackbarKeepsAPositionOutsideItsRangeWithin)
{
    control(TRACKBAR_CLASSA, "0 0 40 1 4 2", 200);
    EXPECT_EQ(1, SetupTrackbar(parent, 200, 99, 1, 40));
    EXPECT_EQ(40, GetTrackbarPos(parent, 200));
    EXPECT_EQ(1, SetTrackbarPos(parent, 200, -5));
    EXPECT_EQ(1, GetTrackbarPos(parent, 200));
}

TEST_F(PanelParts, ControlThatIsNotThereIsLeftAlone)
{
    EXPECT_EQ(0, SetupTrackbar(parent, 999, 10, 1, 40));
    EXPECT_EQ(0, SetTrackbarPos(parent, 999, 10));
    EXPECT_EQ(0, GetTrackbarPos(parent, 999));
    EXPECT_EQ(0, EnableDlgControl(parent, 999, 1));
}

TEST_F(PanelParts, EnablingAControlReportsItsEarlierState)
{
    struct Case {
        DWORD style;
        int32_t enable;
        int32_t result;
        bool enableSent;  // WM_ENABLE: EnableWindow was called and changed it
    } cases[] = {
        {0, 0, 0, true},            // enabled before: EnableWindow answers 0
        {WS_DISABLED, 1, 1, true},  // disabled before: non-zero
        {WS_DISABLED, 0, 1, false}, // already so: nothing is done
        {0, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.enable);
        HWND button = control("button", "b", 300, c.style);
        MessageLog log(button, {WM_ENABLE});
        EXPECT_EQ(c.result, EnableDlgControl(parent, 300, c.enable) != 0 ? 1 : 0);
        EXPECT_EQ(c.enableSent ? 1u : 0u, log.messages.size());
        EXPECT_EQ(c.enable != 0, IsWindowEnabled(button) != 0);
        DestroyWindow(button);
    }
}

TEST_F(PanelParts, EnabledListBoxIsRepainted)
{
    ShowWindow(parent, SW_SHOWNOACTIVATE);
    HWND list = control("listbox", "", 400, WS_DISABLED);
    UpdateWindow(parent);
    ValidateRect(list, nullptr);
    EXPECT_NE(0, EnableDlgControl(parent, 400, 1));
    RECT update;
    EXPECT_TRUE(GetUpdateRect(list, &update, FALSE)) << "the whole list box waits to be repainted";
    RECT client;
    GetClientRect(list, &client);
    EXPECT_TRUE(EqualRect(&client, &update));
}
