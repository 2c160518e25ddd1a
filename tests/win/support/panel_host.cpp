/*
 * Opens the module's parameter panel inside a real window and drives it with window messages. The
 * constructor builds the frame and its canvas, fetches the exports and fills the record. begin()
 * then opens the panel, which the other methods find afresh among the canvas's children each time
 * they need it. The destructor closes a panel that is still open.
 */
#include "tests/win/support/panel_host.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

const char kFrameClass[] = "PanelTestFrame";
const char kCanvasClass[] = "PanelTestCanvas";

void RegisterHostClasses()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kFrameClass;
    RegisterClassA(&wc);  // a second host in the same program finds them registered
    wc.lpszClassName = kCanvasClass;
    RegisterClassA(&wc);
}

} // namespace

void FillParmsRecord(ParmsRecord& record, HWND parent, uint32_t colorModel, const char* face, uint16_t pointSize)
{
    record.putPtr(parms_record::kParentWindow, parent);
    record.put<uint32_t>(parms_record::kColorModel, colorModel);
    // Clearing the whole field and copying at most 31 bytes keeps a terminating zero: a
    // 40-character face name is cut to 31.
    std::memset(record.bytes + parms_record::kFontFace, 0, parms_record::kFontFaceBytes);
    std::memcpy(record.bytes + parms_record::kFontFace, face,
                std::min<size_t>(std::strlen(face), parms_record::kFontFaceBytes - 1));
    record.put<uint16_t>(parms_record::kFontPointSize, pointSize);
}

void ExpectOnlyParmsFieldWritten(const ParmsRecord& record, const ParmsRecord& before)
{
    // Bytes 116 to 119 are skipped, since the field holds a 32-bit pointer.
    const size_t kParmsFieldBytes = 4;
    for (size_t i = 0; i < parms_record::kSize; ++i) {
        if (i >= parms_record::kParms && i < parms_record::kParms + kParmsFieldBytes)
            continue;
        EXPECT_EQ(before.bytes[i], record.bytes[i]) << "record byte " << i;
    }
}

PanelHost::PanelHost(uint32_t colorModel, const char* face, uint16_t pointSize)
{
    // A host registers the trackbar class; the module never does.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterHostClasses();
    frame_ = CreateWindowA(kFrameClass, "Panel host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 420,
                           420, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    canvas_ = CreateWindowA(kCanvasClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 380, 360, frame_,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    beginParms = module.get<FXBeginParmsFn>("FXBeginParms");
    getParms = module.get<FXGetParmsFn>("FXGetParms");
    endParms = module.get<FXEndParmsFn>("FXEndParms");
    dlgProc = module.get<DlgProcFn>("DlgProc");
    // The record carries the canvas handle, so the canvas must exist by now.
    FillParmsRecord(record, canvas_, colorModel, face, pointSize);
}

PanelHost::~PanelHost()
{
    // The panel is ended while its parent window exists and the module is loaded: the module
    // member unloads only after this body has run.
    if (dialog() && endParms)
        end();
    DestroyWindow(frame_);
}

std::string PanelHost::parms(ParmsRecord* r)
{
    char* text = getParms((r ? r : &record)->data());
    if (!text)
        return "(null)";
    // The text is copied before its block is freed.
    std::string result = text;
    FreeModuleBlock(text);
    return result;
}

// "#32770" is the system's window class for dialogs.
HWND PanelHost::dialog() const { return FindWindowExA(canvas_, nullptr, "#32770", nullptr); }

std::string PanelHost::text(int id) const
{
    char buffer[256] = "";
    GetDlgItemTextA(dialog(), id, buffer, sizeof buffer);
    return buffer;
}

int32_t PanelHost::sliderPos(int k) const
{
    return static_cast<int32_t>(SendMessageA(item(panel::kSlider[k]), TBM_GETPOS, 0, 0));
}

void PanelHost::pressKey(HWND control, UINT key) const
{
    // A key message's lParam holds the repeat count in its low word and the scan code from bit 16.
    // The key-up message also sets bits 30 and 31: previously down, now released.
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC)) << 16;
    SendMessageA(control, WM_KEYDOWN, key, scan | 1);
    SendMessageA(control, WM_KEYUP, key, scan | 1 | (3u << 30));
}

void PanelHost::moveSlider(int k, int32_t position) const
{
    // The slider starts at position - 1, so the lowest accepted target, 2, starts at 1.
    ASSERT_GT(position, 1) << "the slider is moved up to its position from below";
    HWND slider = item(panel::kSlider[k]);
    ASSERT_NE(nullptr, slider);
    SendMessageA(slider, TBM_SETPOS, TRUE, position - 1);
    SetFocus(slider);
    pressKey(slider, VK_RIGHT);
}

void PanelHost::click(int id) const { SendMessageA(item(id), BM_CLICK, 0, 0); }

bool PanelHost::classRegistered(const char* name) const
{
    WNDCLASSA wc;
    return GetClassInfoA(module.handle(), name, &wc) != 0;
}
