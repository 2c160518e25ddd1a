// The title bar of the window a panel opens in, read back from the screen:
// its buttons are drawn from the system's symbol font, and without that font
// Wine draws them as the letters the font maps to the symbols ("0 1 r").
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/win/support/panel_host.h"

namespace {

// A button's glyph as dark pixels inside its bevel.
struct Glyph {
    int width = 0, height = 0;
    std::vector<bool> ink;
    bool at(int x, int y) const { return ink[static_cast<size_t>(y) * width + x]; }
    int pixels() const
    {
        int n = 0;
        for (bool dark : ink)
            n += dark;
        return n;
    }
};

// The bevel DrawFrameControl gives a caption button: its outer and inner edges.
const int kBevel = 2;

// The caption button `fromRight` places from the right (0: close), read
// from the screen through the window's own DC.
Glyph CaptionButtonGlyph(HWND window, int fromRight)
{
    TITLEBARINFO bar = {sizeof bar};
    EXPECT_TRUE(GetTitleBarInfo(window, &bar));
    RECT frame;
    GetWindowRect(window, &frame);
    const int buttonWidth = GetSystemMetrics(SM_CXSIZE), buttonHeight = GetSystemMetrics(SM_CYSIZE);
    const int right = bar.rcTitleBar.right - frame.left - fromRight * buttonWidth;
    const int top = bar.rcTitleBar.top - frame.top + (bar.rcTitleBar.bottom - bar.rcTitleBar.top - buttonHeight) / 2;

    Glyph glyph;
    glyph.width = buttonWidth - 2 * kBevel - 2;
    glyph.height = buttonHeight - 2 * kBevel - 2;
    glyph.ink.assign(static_cast<size_t>(glyph.width) * glyph.height, false);
    HDC dc = GetWindowDC(window);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const int faceLevel = GetRValue(face) + GetGValue(face) + GetBValue(face);
    for (int y = 0; y < glyph.height; ++y) {
        for (int x = 0; x < glyph.width; ++x) {
            const COLORREF c = GetPixel(dc, right - buttonWidth + kBevel + 1 + x, top + kBevel + 1 + y);
            glyph.ink[static_cast<size_t>(y) * glyph.width + x] =
                c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < faceLevel / 2;
        }
    }
    ReleaseDC(window, dc);
    return glyph;
}

// The glyph's dark pixels without their mirror image across the middle of
// their own extent: left to right, or top to bottom.
int Asymmetry(const Glyph& glyph, bool acrossVertical)
{
    int left = glyph.width, right = -1, top = glyph.height, bottom = -1;
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x)
            if (glyph.at(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    int unmatched = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (glyph.at(x, y) && !glyph.at(acrossVertical ? left + right - x : x, acrossVertical ? y : top + bottom - y))
                ++unmatched;
    return unmatched;
}

std::string Picture(const Glyph& glyph)
{
    std::string text;
    for (int y = 0; y < glyph.height; ++y) {
        for (int x = 0; x < glyph.width; ++x)
            text += glyph.at(x, y) ? '#' : '.';
        text += '\n';
    }
    return text;
}

} // namespace

// The close button shows a cross, which mirrors onto itself both ways; the
// letter "r" it becomes without the symbol font mirrors onto itself neither way.
TEST(PanelTitleBar, CloseButtonShowsACrossNotALetter)
{
    PanelHost host;
    ASSERT_EQ(1, host.begin("0 10 10 10 10"));
    SetWindowPos(host.frame(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    UpdateWindow(host.frame());
    const Glyph close = CaptionButtonGlyph(host.frame(), 0);
    ASSERT_GT(close.pixels(), 8) << "no glyph on the close button:\n" << Picture(close);
    // A pixel or two of rounding either way.
    const int allowed = close.pixels() / 10 + 1;
    EXPECT_LE(Asymmetry(close, true), allowed) << Picture(close);
    EXPECT_LE(Asymmetry(close, false), allowed) << Picture(close);
}
