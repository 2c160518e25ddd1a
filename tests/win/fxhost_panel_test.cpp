// fxhost panel, end to end: the effect's panel in the host's window under
// the test's X server.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <set>

#include "host/panel_window/panel_layout.h"
#include "tests/win/fxhost_support.h"

namespace {

const wchar_t kPanelWindowClass[] = L"FxHostPanelWindow";
const char kParmsKey[] = "Software\\GammaFx\\fxhost\\Parameters";

// A grey image small enough to be previewed at its own size.
Picture GreyPicture()
{
    Picture image = MakePicture(200, 150, 1);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.samples[y * image.width + x] = static_cast<uint8_t>((x + y) * 255 / 348);
    return image;
}

// The screenshot's pixel (red, green, blue) at x, y.
const uint8_t* Pixel(const Picture& shot, int x, int y)
{
    return &shot.samples[(static_cast<size_t>(y) * shot.width + x) * shot.channels];
}

std::string RememberedParms()
{
    char value[256] = {};
    DWORD bytes = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, kParmsKey, "GAMMA.zfx", RRF_RT_REG_SZ, nullptr, value, &bytes) !=
        ERROR_SUCCESS)
        return "(none)";
    return value;
}

// The effect's first gamma slider, found among the window's descendants.
const int kFirstSliderId = 11301;

struct SliderSearch {
    int id;
    HWND found;
};

BOOL CALLBACK MatchSlider(HWND window, LPARAM context)
{
    SliderSearch* search = reinterpret_cast<SliderSearch*>(context);
    if (GetDlgCtrlID(window) == search->id)
        search->found = window;
    return search->found == nullptr;
}

HWND FindSlider(HWND window, int id)
{
    SliderSearch search = {id, nullptr};
    EnumChildWindows(window, MatchSlider, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class Panel : public HostTest {};

} // namespace

// The screenshot is the client area laid out around the effect's panel; the
// panel is drawn (not one flat colour) and the preview shows the image
// before and after the panel's parameters.
TEST_F(Panel, ScreenshotShowsThePanelAndTheCorrectedPreview)
{
    const Picture picture = GreyPicture();
    ASSERT_TRUE(WritePng(path("picture.png"), picture));
    const HostRun run =
        RunHost({"panel", "--parms", "0 20 20 20 20", path("picture.png"), "--screenshot", path("shot.png")});
    ASSERT_EQ(0u, run.exitCode) << run.err;
    int width = 0, height = 0, panelWidth = 0, panelHeight = 0, panelLeft = 0, panelTop = 0;
    ASSERT_EQ(6, std::sscanf(run.out.c_str(), "screenshot %d x %d -> %*s (panel %d x %d at %d,%d)", &width, &height,
                             &panelWidth, &panelHeight, &panelLeft, &panelTop))
        << run.out;

    const PanelLayout layout = LayOutPanel(panelWidth, panelHeight, picture.width, picture.height);
    const Picture shot = ReadPng(path("shot.png"));
    EXPECT_EQ(layout.clientWidth, shot.width);
    EXPECT_EQ(layout.clientHeight, shot.height);
    ASSERT_EQ(width, shot.width);
    ASSERT_EQ(height, shot.height);
    EXPECT_EQ(layout.panel.left, panelLeft);
    EXPECT_EQ(layout.panel.top, panelTop);
    EXPECT_GT(panelWidth, 50);
    EXPECT_GT(panelHeight, 50);

    std::set<uint32_t> colours;
    for (int y = panelTop; y < panelTop + panelHeight; ++y) {
        for (int x = panelLeft; x < panelLeft + panelWidth; ++x) {
            const uint8_t* p = Pixel(shot, x, y);
            colours.insert(p[0] | p[1] << 8 | p[2] << 16);
        }
    }
    EXPECT_GE(colours.size(), 3u) << "the panel area is blank";
    // The panel erases no background of its own: the host's shows through
    // its empty corners, as at the window's edge.
    const uint8_t* corner = Pixel(shot, panelLeft + 1, panelTop + panelHeight - 2);
    const uint8_t* edge = Pixel(shot, 1, shot.height - 2);
    EXPECT_TRUE(corner[0] == edge[0] && corner[1] == edge[1] && corner[2] == edge[2])
        << "the panel's background is " << int(corner[0]) << "," << int(corner[1]) << "," << int(corner[2]);

    const std::vector<uint8_t> table = GammaTable(20);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t v = picture.samples[y * picture.width + x];
            const uint8_t* before = Pixel(shot, layout.before.left + x, layout.before.top + y);
            const uint8_t* after = Pixel(shot, layout.after.left + x, layout.after.top + y);
            ASSERT_TRUE(before[0] == v && before[1] == v && before[2] == v) << "before at " << x << "," << y;
            ASSERT_TRUE(after[0] == table[v] && after[1] == table[v] && after[2] == table[v])
                << "after at " << x << "," << y << ": " << int(after[0]) << " for " << int(v);
        }
    }
}

// OK prints the panel's text as the user left it and remembers it for the
// effect; apply then starts from it.
TEST_F(Panel, OkPrintsTheTextAndTheNextRunStartsFromIt)
{
    RegDeleteKeyValueA(HKEY_CURRENT_USER, kParmsKey, "GAMMA.zfx");
    HostProcess panel({"panel", "--parms", "0 20 10 5 40"});
    HWND window = panel.waitForWindow(kPanelWindowClass);
    // The first slider moved to 25, as a drag ends.
    HWND slider = FindSlider(window, kFirstSliderId);
    ASSERT_NE(nullptr, slider);
    SendMessageW(slider, TBM_SETPOS, TRUE, 25);
    SendMessageW(GetParent(slider), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    const HostRun run = panel.finish();
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_EQ("0 25 10 5 40\r\n", run.out);
    EXPECT_EQ("0 25 10 5 40", RememberedParms());

    ASSERT_TRUE(WritePng(path("grey.png"), GreyPicture()));
    const HostRun apply = RunHost({"apply", path("grey.png"), "-o", path("out.png")});
    EXPECT_EQ(0u, apply.exitCode) << apply.err;
    EXPECT_NE(std::string::npos, apply.out.find("(gammas 2.5, 1.0, 0.5, 4.0, remembered from the panel)"))
        << apply.out;
    EXPECT_EQ(GammaTable(25)[GreyPicture().samples[100]], ReadPng(path("out.png")).samples[100]);

    // Forgotten, the next apply says it takes the module's defaults, which
    // leave the samples as they are.
    const HostRun forget = RunHost({"panel", "--forget"});
    EXPECT_EQ(0u, forget.exitCode) << forget.err;
    EXPECT_EQ("forgot the parameters remembered for GAMMA.zfx\r\n", forget.out);
    EXPECT_EQ("(none)", RememberedParms());
    const HostRun plain = RunHost({"apply", path("grey.png"), "-o", path("plain.png")});
    EXPECT_EQ(0u, plain.exitCode) << plain.err;
    EXPECT_NE(std::string::npos, plain.out.find("(the module's defaults)")) << plain.out;
    EXPECT_NE(std::string::npos, plain.err.find("leaves the samples as they are")) << plain.err;
    EXPECT_EQ(GreyPicture().samples[100], ReadPng(path("plain.png")).samples[100]);
    EXPECT_EQ("no parameters were remembered for GAMMA.zfx\r\n", RunHost({"panel", "--forget"}).out);
}

TEST_F(Panel, ClosingTheWindowAcceptsNothing)
{
    RegDeleteKeyValueA(HKEY_CURRENT_USER, kParmsKey, "GAMMA.zfx");
    HostProcess panel({"panel", "--model", "cmyk"});
    PostMessageW(panel.waitForWindow(kPanelWindowClass), WM_CLOSE, 0, 0);
    const HostRun run = panel.finish();
    EXPECT_EQ(3u, run.exitCode);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("(none)", RememberedParms());
}
