// The panel as FXBeginParms creates it: its controls, its layout by colour
// model, its sliders and read-outs, its style and font.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win/support/panel_host.h"

using namespace panel;

namespace {

std::string ClassOf(HWND window)
{
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Reads the window's own style bit. IsWindowVisible would also be false if a parent were hidden.
bool Visible(HWND window) { return (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0; }

std::vector<LONG> Tics(HWND trackbar)
{
    std::vector<LONG> tics;
    const LRESULT count = SendMessageA(trackbar, TBM_GETNUMTICS, 0, 0);
    // The count includes the two end tics, while TBM_GETTIC numbers the inner ones from 0. With a
    // count of 5 the loop asks for 0, 1 and 2.
    for (LRESULT i = 0; i + 2 < count; ++i)  // the two end tics are not listed
        tics.push_back(static_cast<LONG>(SendMessageA(trackbar, TBM_GETTIC, i, 0)));
    return tics;
}

// A trackbar of the panel's style set up directly, as the reference for the
// tics a frequency gives.
std::vector<LONG> ReferenceTics(HWND parent, int frequency)
{
    // Created without WS_VISIBLE, as it is only measured and then destroyed. Its range of 1 to 40
    // is the one the panel's sliders are expected to have, so the two lists can be compared.
    HWND trackbar = CreateWindowA(TRACKBAR_CLASSA, "", WS_CHILD | TBS_AUTOTICKS | TBS_TOP, 0, 0, 100, 20, parent,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(trackbar, TBM_SETTICFREQ, frequency, 0);
    SendMessageA(trackbar, TBM_SETRANGEMIN, FALSE, 1);
    SendMessageA(trackbar, TBM_SETRANGEMAX, FALSE, 40);
    std::vector<LONG> tics = Tics(trackbar);
    DestroyWindow(trackbar);
    return tics;
}

} // namespace

TEST(PanelCreation, ShowsTheTemplatesControlsInOrderInsideTheHostWindow)
{
    PanelHost host;
    ASSERT_EQ(1, host.begin(nullptr));
    HWND dialog = host.dialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(IsWindowVisible(dialog));
    // GW_CHILD returns the child at the top of the Z order.
    EXPECT_EQ(dialog, GetWindow(host.canvas(), GW_CHILD)) << "on top of its siblings";
    RECT r;
    GetWindowRect(dialog, &r);
    POINT origin = {0, 0};
    // Turns the canvas's client corner into screen coordinates, the ones GetWindowRect uses, to
    // show that the panel sits exactly in that corner.
    ClientToScreen(host.canvas(), &origin);
    EXPECT_EQ(origin.x, r.left);
    EXPECT_EQ(origin.y, r.top);

    struct Control {
        int id;
        const char* windowClass;
        const char* text;
    } expected[] = {
        {kDescription, "Button", "Gamma"},
        {kReadout[0], "Static", nullptr}, {kLabel[0], "Static", nullptr}, {kSlider[0], "msctls_trackbar32", nullptr},
        {kReadout[1], "Static", nullptr}, {kLabel[1], "Static", nullptr}, {kSlider[1], "msctls_trackbar32", nullptr},
        {kReadout[2], "Static", nullptr}, {kLabel[2], "Static", nullptr}, {kSlider[2], "msctls_trackbar32", nullptr},
        {kReadout[3], "Static", nullptr}, {kLabel[3], "Static", nullptr}, {kSlider[3], "msctls_trackbar32", nullptr},
        {kLock, "Button", "Lock Sliders"},
    };
    // Walks the dialog's children in Z order, where controls made from a template follow its
    // order. The walk must end exactly when the table does, so a missing, extra or moved control
    // fails.
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const Control& c : expected) {
        ASSERT_NE(nullptr, child) << "missing control " << c.id;
        EXPECT_EQ(c.id, GetDlgCtrlID(child));
        EXPECT_STRCASEEQ(c.windowClass, ClassOf(child).c_str()) << c.id;
        // The read-outs, labels and sliders have no text in the table; what the first two show
        // depends on the colour model and the levels, which other tests cover.
        if (c.text)
            EXPECT_EQ(c.text, host.text(c.id));
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(nullptr, child) << "no further control";
    // The type bits form a number, so they are masked out and compared whole. BS_AUTOCHECKBOX
    // would toggle by itself on a click; BS_CHECKBOX leaves that to the dialog.
    EXPECT_EQ(BS_CHECKBOX, GetWindowLongA(host.item(kLock), GWL_STYLE) & BS_TYPEMASK) << "the panel checks it itself";
}

TEST(PanelCreation, DialogHasThePanelStyleAndTheHostsFont)
{
    PanelHost host(color_model::kRgb, "Tahoma", 10);
    ASSERT_EQ(1, host.begin(nullptr));
    HWND dialog = host.dialog();
    // DS_3DLOOK is masked out, so it makes no difference whether the window carries it.
    EXPECT_EQ(kDialogStyle, static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE)) & ~DS_3DLOOK);

    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(nullptr, font);
    // The wide structure lets the face name be compared in Unicode, whatever the system's code
    // page.
    LOGFONTW logFont = {};
    ASSERT_NE(0, GetObjectW(font, sizeof logFont, &logFont));
    HDC screen = GetDC(nullptr);
    const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Systems with double-byte support are expected to get a fixed face at 9 points, others the
    // face and size from the record. A negative height is the character height in pixels: at 96
    // pixels per inch, 9 points give -12 and 10 points give -13.
    if (GetSystemMetrics(SM_DBCSENABLED)) {
        EXPECT_STREQ(L"\xFF2D\xFF33 \x30B4\x30B7\x30C3\x30AF", logFont.lfFaceName) << "whatever the host says";
        EXPECT_EQ(-MulDiv(9, pixelsPerInch, 72), logFont.lfHeight);
    } else {
        EXPECT_STREQ(L"Tahoma", logFont.lfFaceName);
        EXPECT_EQ(-MulDiv(10, pixelsPerInch, 72), logFont.lfHeight);
    }
}

TEST(PanelLayout, SlidersLabelsAndLockFollowTheColourModel)
{
    // Models 0 and 1 show one group, 3 shows three and 4 shows four. The last two rows hold values
    // outside these, for which four groups are expected, each labelled "Red".
    struct Case {
        uint32_t model;
        int channels;             // visible slider groups
        const char* labels[4];    // of the visible groups
        bool lockEnabled;
        bool lastChannelEnabled;  // slider 3 and read-out 3
    } cases[] = {
        {0, 1, {"Level"}, false, false},
        {1, 1, {"Level"}, false, false},
        {3, 3, {"Red", "Green", "Blue"}, true, false},
        {4, 4, {"Cyan", "Magenta", "Yellow", "Black"}, true, true},
        {2, 4, {"Red", "Red", "Red", "Red"}, true, true},
        {0x80000000u, 4, {"Red", "Red", "Red", "Red"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        PanelHost host(c.model);
        ASSERT_EQ(1, host.begin(nullptr));
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            // Groups are shown from the first one on: with 3 channels, k = 0 to 2 are visible and
            // k = 3 is hidden.
            const bool shown = k < c.channels;
            EXPECT_EQ(shown, Visible(host.item(kSlider[k])));
            EXPECT_EQ(shown, Visible(host.item(kReadout[k])));
            EXPECT_EQ(shown, Visible(host.item(kLabel[k])));
            if (shown)
                EXPECT_EQ(c.labels[k], host.text(kLabel[k]));
        }
        // Enabled is checked apart from visible: where the fourth group is hidden, its slider and
        // read-out are also expected to be disabled.
        EXPECT_EQ(c.lastChannelEnabled, IsWindowEnabled(host.item(kSlider[3])) != 0);
        EXPECT_EQ(c.lastChannelEnabled, IsWindowEnabled(host.item(kReadout[3])) != 0);
        EXPECT_TRUE(Visible(host.item(kLock))) << "shown, if disabled, on grey images";
        EXPECT_EQ(c.lockEnabled, IsWindowEnabled(host.item(kLock)) != 0);
        EXPECT_TRUE(Visible(host.item(kDescription)));
        EXPECT_TRUE(IsWindowEnabled(host.item(kDescription)));
    }
}

TEST(PanelSliders, TakeRangeLineSizeAndTicsFromTheirText)
{
    PanelHost host(color_model::kCmyk);
    ASSERT_EQ(1, host.begin("0 5 15 25 35"));
    // The expected tics come from a trackbar on the same system, so no positions are written into
    // the test.
    const std::vector<LONG> everySecond = ReferenceTics(host.frame(), 2);
    // If frequencies 1 and 2 gave the same list, the comparison in the loop would prove nothing.
    ASSERT_NE(ReferenceTics(host.frame(), 1), everySecond) << "the frequencies must be told apart";
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        HWND slider = host.item(kSlider[k]);
        EXPECT_EQ(1, SendMessageA(slider, TBM_GETRANGEMIN, 0, 0));
        EXPECT_EQ(40, SendMessageA(slider, TBM_GETRANGEMAX, 0, 0));
        // PanelHost::moveSlider depends on this step of 1 when it presses the arrow key once.
        EXPECT_EQ(1, SendMessageA(slider, TBM_GETLINESIZE, 0, 0));
        EXPECT_EQ(everySecond, Tics(slider));
    }
}

// What the sliders, read-outs, lock box and FXGetParms show right after the
// panel opened.
TEST(PanelSliders, StartFromTheParameterText)
{
    // Positions are tenths of the gamma shown: 15 reads "1.5". In the last case 99 is held at 40
    // and reads "4.0", while -3 and 0 are raised to 1 and read "0.1".
    struct Case {
        const char* text;
        const char* parms;  // FXGetParms afterwards
        int32_t positions[4];
        const char* readouts[4];
        bool checked;
    } cases[] = {
        {nullptr, "1 10 10 10 10", {10, 10, 10, 10}, {"1.0", "1.0", "1.0", "1.0"}, true},
        // Locked: every channel starts at 1.0, whatever the text's levels.
        {"1 5 15 25 35", "1 10 10 10 10", {10, 10, 10, 10}, {"1.0", "1.0", "1.0", "1.0"}, true},
        {"0 5 15 25 35", "0 5 15 25 35", {5, 15, 25, 35}, {"0.5", "1.5", "2.5", "3.5"}, false},
        // Out of range: kept in the block; the slider and its read-out show
        // the end of the range, the gamma the effect applies.
        {"0 99 -3 0 40", "0 99 -3 0 40", {40, 1, 1, 40}, {"4.0", "0.1", "0.1", "4.0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // CMYK is the model that shows four groups with their own labels, so each level of the
        // text has a visible slider.
        PanelHost host(color_model::kCmyk);
        ASSERT_EQ(1, host.begin(c.text));
        // The text read back is compared apart from the sliders, since for out-of-range levels the
        // two are expected to differ.
        EXPECT_EQ(c.parms, host.parms());
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(c.positions[k], host.sliderPos(k)) << "slider " << k;
            EXPECT_EQ(c.readouts[k], host.text(kReadout[k])) << "read-out " << k;
        }
        // The box follows the first number of the text: 1 is checked and 0 is not. A null text
        // starts out locked.
        EXPECT_EQ(c.checked ? BST_CHECKED : BST_UNCHECKED, IsDlgButtonChecked(host.dialog(), kLock));
    }
}
