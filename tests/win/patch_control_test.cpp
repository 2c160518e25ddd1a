// The "patch" control as a real window: pixels read back from the screen
// after each synchronous repaint, and the WM_COMMAND notifications its parent
// receives. The class is registered for this program's own instance.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "host/frame/frame_api.h"
#include "tests/win/support/message_log.h"
#include "toolkit/patch_control.h"
#include "toolkit/patch_press.h"

namespace {

const COLORREF kMagenta = RGB(255, 0, 255);  // the parent's background, under the patch
const int kWidth = 20, kHeight = 16;         // the patch's client size
const int kPatchId = 1234;

HINSTANCE Instance()
{
    return GetModuleHandleA(nullptr);
}

// A visible parent on screen with a magenta background that is not clipped
// by its children, so a patch's untouched pixels show magenta. The
// notifications it receives are logged.
class PatchWindows : public ::testing::Test {
protected:
    // Both registrations must return an atom, so a class left over from an earlier test stops the
    // run here and not later as a puzzling pixel. A fatal failure in SetUp makes gtest skip the
    // test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_NE(0, RegisterPatchClass(Instance(), 0));
        WNDCLASSA parentClass = {};
        parentClass.lpfnWndProc = DefWindowProcA;
        parentClass.hInstance = Instance();
        parentClass.hbrBackground = CreateSolidBrush(kMagenta);
        parentClass.lpszClassName = "patchtestparent";
        ASSERT_NE(0, RegisterClassA(&parentClass));
        parent = CreateWindowExA(0, "patchtestparent", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                 Instance(), nullptr);
        ASSERT_NE(nullptr, parent);
        parentLog.reset(new MessageLog(parent, {WM_COMMAND}));
    }

    void TearDown() override
    {
        // The order matters. The log watches the parent, so it goes while that window still
        // exists. Destroying the parent also destroys the patches still on it, and only then can
        // the classes go, because Windows refuses to unregister a class that has a window.
        parentLog.reset();
        DestroyWindow(parent);
        UnregisterPatchClass(Instance());
        UnregisterClassA("patchtestparent", Instance());
    }

    // For a child window the menu argument carries the control id, which comes back in the low
    // word of each WM_COMMAND. A second patch beside the default one needs its own x: at 10 a
    // patch covers columns 10 to 29, so the tests put the other one at 60.
    HWND makePatch(const char* text, DWORD style = 0, int x = 10, int y = 10)
    {
        HWND patch = CreateWindowExA(0, "patch", text, WS_CHILD | WS_VISIBLE | style, x, y, kWidth, kHeight, parent,
                                     reinterpret_cast<HMENU>(kPatchId), Instance(), nullptr);
        EXPECT_NE(nullptr, patch);
        UpdateWindow(parent);
        return patch;
    }

    // The notification `code` from `patch`, as its parent receives it.
    static LoggedMessage Notification(HWND patch, WORD code)
    {
        return {WM_COMMAND, MAKEWPARAM(kPatchId, code), reinterpret_cast<LPARAM>(patch)};
    }
    // Handed out by reference so that a test can clear the log between cases and compare only what
    // came afterwards.
    std::vector<LoggedMessage>& notifications() { return parentLog->messages; }

    HWND parent = nullptr;
    std::unique_ptr<MessageLog> parentLog;
};

// Coordinates are relative to the window's client area. GetPixel gives CLR_INVALID for a point
// outside the clipping region, so a covered or off-screen patch shows up as a failed comparison
// and not as a plausible colour.
COLORREF Pixel(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

COLORREF Center(HWND patch)
{
    return Pixel(patch, kWidth / 2, kHeight / 2);
}

COLORREF Sys(int index)
{
    return GetSysColor(index);
}

// Differs from the parent's magenta and from the blue fill of the patches that get scribbled on,
// so a pixel still holding it was not painted again.
const COLORREF kScribble = RGB(1, 2, 3);

// Paints over the whole patch behind its back, so a later repaint shows.
void Scribble(HWND patch)
{
    // Drawing through GetDC adds nothing to the update region. Whatever replaces the scribble
    // later was therefore caused by the event under test, not by this function.
    HDC dc = GetDC(patch);
    const RECT all = {0, 0, kWidth, kHeight};
    HBRUSH brush = CreateSolidBrush(kScribble);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(patch, dc);
}

struct ExpectedPixel {
    int x, y;
    COLORREF colour;
    const char* what;
};

void ExpectPixels(HWND patch, const std::vector<ExpectedPixel>& expected)
{
    for (const ExpectedPixel& e : expected)
        EXPECT_EQ(e.colour, Pixel(patch, e.x, e.y)) << e.what << " at (" << e.x << ", " << e.y << ")";
}

// The last column and row inside the patch: 19 and 15 for the 20 by 16 client area.
const int kLast = kWidth - 1, kBottom = kHeight - 1;

// The untouched corners, the outer frame, and a raised bevel one pixel in.
std::vector<ExpectedPixel> RaisedLook(COLORREF fill, COLORREF corners = kMagenta)
{
    const COLORREF frame = Sys(COLOR_WINDOWFRAME), light = Sys(COLOR_BTNHIGHLIGHT), dark = Sys(COLOR_BTNSHADOW);
    // The frame leaves out the four corner pixels, so they show whatever lay there before: magenta
    // on a new patch, kScribble after Scribble. The bevel's shared ends are checked too. The light
    // colour owns (1,14) and (17,1), while the dark edges take over at (18,1) and (2,14).
    return {
        {0, 0, corners, "top-left corner"},
        {kLast, 0, corners, "top-right corner"},
        {0, kBottom, corners, "bottom-left corner"},
        {kLast, kBottom, corners, "bottom-right corner"},
        {1, 0, frame, "top frame"},
        {kLast - 1, 0, frame, "top frame end"},
        {kLast, 1, frame, "right frame"},
        {kLast, kBottom - 1, frame, "right frame end"},
        {1, kBottom, frame, "bottom frame end"},
        {0, 1, frame, "left frame end"},
        {1, 1, light, "bevel top-left"},
        {1, kBottom - 1, light, "bevel left edge, bottom end"},
        {kLast - 2, 1, light, "bevel top edge, right end"},
        {kLast - 1, 1, dark, "bevel right edge, top end"},
        {kLast - 1, kBottom - 1, dark, "bevel bottom-right"},
        {2, kBottom - 1, dark, "bevel bottom edge, left end"},
        {2, 2, fill, "fill inside the bevel"},
        {kLast - 2, kBottom - 2, fill, "fill inside the bevel"},
    };
}

// The expected value comes from HSLtoRGB itself, so the cases that use it check how the text is
// read and which channel goes where, not the conversion formula.
COLORREF HslColour(unsigned char h, unsigned char s, unsigned char l)
{
    _rgb rgb = {};
    HSLtoRGB(h, s, l, &rgb);
    return RGB(rgb.red, rgb.green, rgb.blue);
}

} // namespace

// A plain TEST, because the fixture's SetUp would already have registered the class and the first
// call here has to be the one that succeeds.
TEST(PatchClass, RegistersOncePerInstanceWithDoubleClicksAndFourExtraBytes)
{
    const uint16_t atom = RegisterPatchClass(Instance(), CS_HREDRAW);
    ASSERT_NE(0, atom);
    EXPECT_EQ(0, RegisterPatchClass(Instance(), 0)) << "already registered";
    WNDCLASSA info = {};
    ASSERT_TRUE(GetClassInfoA(Instance(), "patch", &info));
    // The caller's style is kept and CS_DBLCLKS is added to it. Without that bit Windows sends a
    // second WM_LBUTTONDOWN in place of WM_LBUTTONDBLCLK, and a patch would have no double click
    // to report.
    EXPECT_EQ(static_cast<UINT>(CS_HREDRAW | CS_DBLCLKS), info.style);
    EXPECT_EQ(PatchWndProc, info.lpfnWndProc);
    EXPECT_EQ(0, info.cbClsExtra);
    // Four bytes are room for one window long at offset 0, the colour that a patch with empty text
    // uses.
    EXPECT_EQ(4, info.cbWndExtra);
    EXPECT_EQ(nullptr, info.hCursor);
    EXPECT_EQ(nullptr, info.hbrBackground);
    EXPECT_EQ(nullptr, info.hIcon);

    // A window of the class keeps it registered; the refusal is ignored.
    HWND patch = CreateWindowExA(0, "patch", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, Instance(), nullptr);
    ASSERT_NE(nullptr, patch);
    UnregisterPatchClass(Instance());
    EXPECT_TRUE(GetClassInfoA(Instance(), "patch", &info));
    DestroyWindow(patch);
    UnregisterPatchClass(Instance());
    EXPECT_FALSE(GetClassInfoA(Instance(), "patch", &info));
    // Registering again shows that the name is really free. The last call then removes the class,
    // since every fixture test expects to register it itself.
    EXPECT_NE(0, RegisterPatchClass(Instance(), 0));
    UnregisterPatchClass(Instance());
}

TEST_F(PatchWindows, FillsWithTheColourOfItsText)
{
    // The first character is consumed as the mode letter whatever it is, so "255,0,0" leaves 55
    // for red. Numbers that are missing or cannot be read count as 0, and each one is cut to its
    // low 8 bits: 300 - 256 = 44, and -1 becomes 255.
    struct Case {
        const char* text;
        COLORREF fill;
    } cases[] = {
        {"r255,0,0", RGB(255, 0, 0)},
        {"R255,0,0", RGB(255, 0, 0)},  // no display context: the renderer's patch looks the same
        {"r0,0,255", RGB(0, 0, 255)},
        {"255,0,0", RGB(55, 0, 0)},  // the '2' is the mode letter
        {"r10, 20, 30", RGB(10, 0, 0)},  // a blank after a comma ends that number
        {"r300,-1,0", RGB(44, 255, 0)},  // low 8 bits
        {"r,,", RGB(0, 0, 0)},
        {"R", RGB(0, 0, 0)},
        {"r255", RGB(255, 0, 0)},
        {"r7,8", RGB(7, 8, 0)},
        {"h170,255,128", HslColour(170, 255, 128)},
        {"H40,200,100", HslColour(40, 200, 100)},
        {"H", HslColour(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HWND patch = makePatch(c.text);
        ExpectPixels(patch, RaisedLook(c.fill));
        DestroyWindow(patch);
    }
}

TEST_F(PatchWindows, EmptyTextTakesTheWindowLongColour)
{
    HWND bevelled = makePatch("");
    // Storing the window long does not repaint by itself, so the test invalidates the patch and
    // forces the paint before reading pixels.
    SetWindowLongA(bevelled, 0, RGB(0, 255, 0));
    InvalidateRect(bevelled, nullptr, FALSE);
    UpdateWindow(bevelled);
    ExpectPixels(bevelled, RaisedLook(RGB(0, 255, 0)));

    HWND flat = makePatch("", PATCH_FLAT, 60);
    EXPECT_EQ(RGB(0, 0, 0), Center(flat)) << "window long 0 starts at black";
    SetWindowLongA(flat, 0, RGB(0, 255, 0));
    InvalidateRect(flat, nullptr, FALSE);
    UpdateWindow(flat);
    EXPECT_EQ(RGB(0, 255, 0), Center(flat));
    EXPECT_EQ(RGB(0, 255, 0), Pixel(flat, 1, 1));
}

TEST_F(PatchWindows, FlatAndDisabledPatchesDrawAPlainBlackFrameAroundTheirColour)
{
    const DWORD styles[] = {PATCH_FLAT, WS_DISABLED, PATCH_FLAT | WS_TABSTOP};
    // The focus is requested for each style, but it matters most for PATCH_FLAT with WS_TABSTOP: a
    // tab stop alone would put a ring at (1,1), where a flat patch must already show its fill.
    for (DWORD style : styles) {
        SCOPED_TRACE(style);
        HWND patch = makePatch("r0,0,255", style);
        SetFocus(patch);
        InvalidateRect(patch, nullptr, FALSE);
        UpdateWindow(patch);
        const COLORREF black = RGB(0, 0, 0), blue = RGB(0, 0, 255);
        ExpectPixels(patch, {{0, 0, black, "corner"},
                             {kLast, kBottom, black, "corner"},
                             {kLast / 2, 0, black, "top"},
                             {0, kBottom / 2, black, "left"},
                             {kLast, kBottom / 2, black, "right"},
                             {kLast / 2, kBottom, black, "bottom"},
                             {1, 1, blue, "no bevel, no focus ring"},
                             {kLast - 1, kBottom - 1, blue, "no bevel"}});
        DestroyWindow(patch);
    }
}

TEST_F(PatchWindows, ATabStopShowsTheFocusRingInsideTheFrame)
{
    HWND patch = makePatch("r0,0,255", WS_TABSTOP);
    SetFocus(patch);
    ASSERT_EQ(patch, GetFocus());
    const COLORREF frame = Sys(COLOR_WINDOWFRAME), light = Sys(COLOR_BTNHIGHLIGHT), dark = Sys(COLOR_BTNSHADOW);
    // From the outside in, the layers are the outer frame at 0, the ring at 1, the bevel at 2 and
    // the fill from 3. Without the focus there is no ring, and bevel and fill each move out by one
    // pixel.
    ExpectPixels(patch, {{0, 0, kMagenta, "corner"},
                         {1, 0, frame, "outer frame"},
                         {1, 1, frame, "ring"},
                         {kLast - 1, kBottom - 1, frame, "ring"},
                         {kLast / 2, kBottom - 1, frame, "ring bottom"},
                         {2, 2, light, "bevel one pixel further in"},
                         {kLast - 2, kBottom - 2, dark, "bevel one pixel further in"},
                         {3, 3, RGB(0, 0, 255), "fill"}});

    // Losing the focus repaints at once, without the ring.
    Scribble(patch);
    SetFocus(parent);
    // No UpdateWindow comes before this check, so the repaint must have happened inside SetFocus.
    // The corners are expected in the scribble colour because the raised look never paints them.
    ExpectPixels(patch, RaisedLook(RGB(0, 0, 255), kScribble));
}

TEST_F(PatchWindows, WithoutATabStopNoFocusRingIsDrawnAndFocusDoesNotRepaint)
{
    HWND patch = makePatch("r0,0,255");
    Scribble(patch);
    SetFocus(patch);
    ASSERT_EQ(patch, GetFocus());
    EXPECT_EQ(kScribble, Center(patch)) << "the focus change repainted the patch";
    RECT update;
    // Checked apart from the pixel above: an invalidated patch that has not been painted yet would
    // still show the scribble and pass that check alone.
    EXPECT_FALSE(GetUpdateRect(patch, &update, FALSE)) << "the focus change invalidated the patch";
    // Paint it anyway: still no ring.
    InvalidateRect(patch, nullptr, FALSE);
    UpdateWindow(patch);
    ExpectPixels(patch, RaisedLook(RGB(0, 0, 255), kScribble));
}

TEST_F(PatchWindows, APressShowsTheCheckerboardAndTheSunkenEdgesUntilReleased)
{
    const DWORD styles[] = {0, PATCH_FLAT};
    for (DWORD style : styles) {
        SCOPED_TRACE(style);
        notifications().clear();
        HWND patch = makePatch("r0,0,255", style);
        SendMessageA(patch, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        EXPECT_EQ(patch, GetFocus()) << "the press gives the patch the focus";
        EXPECT_EQ(patch, GetCapture());

        const COLORREF face = Sys(COLOR_BTNFACE), shadow = Sys(COLOR_BTNSHADOW);
        // If the theme gave both system colours the same value, the neighbour comparisons below
        // could not hold, so the test stops here with a clearer message.
        ASSERT_NE(face, shadow);
        // A one-pixel checkerboard of face and shadow, no blue.
        for (int y = 3; y < kBottom - 2; ++y) {
            // The loops cover x 3 to 16 and y 3 to 12, and their neighbours reach 17 and 13, which
            // stays inside the bevel. With only two colours allowed and each right and lower
            // neighbour different, the pattern can only be a one-pixel checkerboard.
            for (int x = 3; x < kLast - 2; ++x) {
                const COLORREF here = Pixel(patch, x, y);
                ASSERT_TRUE(here == face || here == shadow) << x << ", " << y;
                EXPECT_NE(here, Pixel(patch, x + 1, y)) << x << ", " << y;
                EXPECT_NE(here, Pixel(patch, x, y + 1)) << x << ", " << y;
            }
        }
        if (style == PATCH_FLAT) {
            EXPECT_EQ(RGB(0, 0, 0), Pixel(patch, 0, 0)) << "black frame kept";
        } else {
            ExpectPixels(patch, {{0, 0, kMagenta, "corner"},
                                 {1, kBottom - 1, shadow, "left edge in shadow"},
                                 {kLast - 2, 1, shadow, "top edge in shadow"},
                                 {kLast - 1, 1, shadow, "top-right pixel"},
                                 {1, 0, Sys(COLOR_WINDOWFRAME), "outer frame"}});
            // No right or bottom edge: the checkerboard runs on into them.
            for (int y = 2; y < kBottom - 1; ++y)
                EXPECT_NE(Pixel(patch, kLast - 1, y), Pixel(patch, kLast - 1, y + 1)) << "right edge, row " << y;
            for (int x = 2; x < kLast - 1; ++x)
                EXPECT_NE(Pixel(patch, x, kBottom - 1), Pixel(patch, x + 1, kBottom - 1)) << "bottom edge, " << x;
        }
        // A press alone is silent. The single click notification is sent on release, after the
        // capture is given up and the raised look is back.
        EXPECT_TRUE(notifications().empty());

        SendMessageA(patch, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        EXPECT_EQ(nullptr, GetCapture());
        EXPECT_EQ(RGB(0, 0, 255), Center(patch)) << "raised again";
        EXPECT_EQ(std::vector<LoggedMessage>{Notification(patch, kPatchClicked)}, notifications());
        DestroyWindow(patch);
    }
}

TEST_F(PatchWindows, NotifiesItsParentAsAPushButtonDoes)
{
    struct Message {
        UINT message;
        WPARAM wParam;
        int x, y;
    };
    const Message down = {WM_LBUTTONDOWN, MK_LBUTTON, 5, 5}, up = {WM_LBUTTONUP, 0, 5, 5};
    const Message outside = {WM_MOUSEMOVE, MK_LBUTTON, -3, 40}, inside = {WM_MOUSEMOVE, MK_LBUTTON, 6, 6};
    const Message upOutside = {WM_LBUTTONUP, 0, -3, 40};
    const Message dblclk = {WM_LBUTTONDBLCLK, MK_LBUTTON, 5, 5};
    const Message spaceDown = {WM_KEYDOWN, VK_SPACE, 0, 0}, spaceUp = {WM_KEYUP, VK_SPACE, 0, 0};
    const Message otherKeyDown = {WM_KEYDOWN, VK_RETURN, 0, 0}, otherKeyUp = {WM_KEYUP, VK_RETURN, 0, 0};
    // Each case pairs a message sequence with the exact codes expected. Two space-down messages
    // stand for key repeat and still give one click. Moving the pointer outside cancels a press
    // begun with the space bar as well. The release after a double click adds no second
    // kPatchClicked.
    struct Case {
        const char* what;
        DWORD style;
        std::vector<Message> messages;
        std::vector<WORD> codes;
    } cases[] = {
        {"click", 0, {down, up}, {kPatchClicked}},
        {"release outside", 0, {down, outside, upOutside}, {}},
        {"leave and return", 0, {down, outside, inside, up}, {kPatchClicked}},
        {"double click", 0, {down, up, dblclk, up}, {kPatchClicked, kPatchDoubleClicked}},
        {"space bar", 0, {spaceDown, spaceDown, spaceUp}, {kPatchClicked}},
        {"space bar then mouse away", 0, {spaceDown, outside, spaceUp}, {}},
        {"other keys", 0, {otherKeyDown, otherKeyUp}, {}},
        {"space bar on a flat patch", PATCH_FLAT, {spaceDown, spaceUp}, {}},
        {"mouse on a flat patch", PATCH_FLAT, {down, up}, {kPatchClicked}},
        {"space bar on a disabled patch", WS_DISABLED, {spaceDown, spaceUp}, {}},
        {"release without a press", 0, {up, spaceUp}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND patch = makePatch("r1,2,3", c.style);
        SetFocus(patch);
        // Cleared after the focus change, so that only the messages of the case itself are
        // compared.
        notifications().clear();
        for (const Message& m : c.messages)
            EXPECT_EQ(0, SendMessageA(patch, m.message, m.wParam, MAKELPARAM(m.x, m.y)));
        std::vector<LoggedMessage> expected;
        for (WORD code : c.codes)
            expected.push_back(Notification(patch, code));
        EXPECT_EQ(expected, notifications());
        // The tracking state is shared by all patches of the program, so a sequence that left it
        // set would carry over into the next case.
        EXPECT_EQ(0u, patchTracking) << "the sequence ends idle";
        DestroyWindow(patch);
    }
}

TEST_F(PatchWindows, TheLookFollowsThePointerInAndOutDuringAPress)
{
    HWND patch = makePatch("r0,0,255");
    SendMessageA(patch, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_NE(RGB(0, 0, 255), Center(patch));
    // The client area is half open: x = 20 is the first column outside and x = 19 the last one
    // inside.
    SendMessageA(patch, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(kWidth, 5));
    EXPECT_EQ(RGB(0, 0, 255), Center(patch)) << "raised while outside";
    SendMessageA(patch, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(kWidth - 1, 5));
    EXPECT_NE(RGB(0, 0, 255), Center(patch)) << "pressed again inside";
    // Ends the press, so that no capture or tracking state is left for the next test.
    SendMessageA(patch, WM_LBUTTONUP, 0, MAKELPARAM(kWidth - 1, 5));
}

TEST_F(PatchWindows, DestroyingAnyPatchEndsTheTrackedPress)
{
    HWND pressed = makePatch("r0,0,255");
    HWND other = makePatch("r0,0,255", 0, 60);
    SendMessageA(pressed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ASSERT_EQ(1u, patchTracking);
    // The destroyed patch is not the pressed one. Tracking is global, so any patch that goes away
    // ends the press, and the release sent to the surviving patch then reports nothing.
    DestroyWindow(other);
    EXPECT_EQ(0u, patchTracking);
    EXPECT_EQ(nullptr, GetCapture());
    SendMessageA(pressed, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(notifications().empty());
}

TEST_F(PatchWindows, SettingTheTextRepaintsAtOnce)
{
    HWND patch = makePatch("r0,0,255");
    EXPECT_TRUE(SetWindowTextA(patch, "r0,255,0"));
    EXPECT_EQ(RGB(0, 255, 0), Center(patch));
    char text[16] = "";
    GetWindowTextA(patch, text, sizeof text);
    EXPECT_STREQ("r0,255,0", text);

    // A disabled patch draws its frame over the corners too, so (0,0) changes from the parent's
    // magenta to black. That makes one pixel enough to prove the repaint.
    EnableWindow(patch, FALSE);
    EXPECT_EQ(RGB(0, 0, 0), Pixel(patch, 0, 0)) << "disabling repaints with the black frame";
}

TEST_F(PatchWindows, AFontRepaintsOnlyWhenAskedToAndAPaletteChangeOnlyInvalidates)
{
    HWND patch = makePatch("r0,0,255");
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    RECT update;
    EXPECT_EQ(0, SendMessageA(patch, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0));
    EXPECT_FALSE(GetUpdateRect(patch, &update, FALSE));
    EXPECT_EQ(0, SendMessageA(patch, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE));
    EXPECT_TRUE(GetUpdateRect(patch, &update, FALSE));
    // A result of 1 tells Windows that the background has been dealt with, so nothing is erased
    // before a paint.
    EXPECT_EQ(1, SendMessageA(patch, WM_ERASEBKGND, reinterpret_cast<WPARAM>(GetDC(patch)), 0));
    EXPECT_EQ(DLGC_WANTARROWS, SendMessageA(patch, WM_GETDLGCODE, 0, 0));

    // Validates the area that the WM_SETFONT above left invalid. Otherwise the last check would
    // pass even if the palette message did nothing.
    UpdateWindow(patch);
    EXPECT_EQ(0, SendMessageA(patch, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(parent), 0));
    EXPECT_TRUE(GetUpdateRect(patch, &update, FALSE)) << "left for the next paint";
}
