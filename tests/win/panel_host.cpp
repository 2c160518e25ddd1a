/*
 * Plays the host program for the panel tests: it makes a frame with a canvas inside, fills the
 * parameter record with that canvas as parent, and fetches the module's entry points. The tests
 * then open the panel through those and work it with window messages, as a user's input would. Two
 * helpers watch from outside: one subclasses a window to log chosen messages, the other hooks the
 * thread to read and dismiss message boxes. Their callbacks are static, so they find their object
 * through a window property and a global pointer, which must be in place before the first call
 * arrives.
 */
#include "tests/win/panel_host.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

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

// Sets the parent, the colour model and the font, and leaves the rest of the record as it was.
void FillParmsRecord(ParmsRecord& record, HWND parent, uint32_t colorModel, const char* face, uint16_t pointSize)
{
    record.putPtr(parms_record::kParentWindow, parent);
    record.put<uint32_t>(parms_record::kColorModel, colorModel);
    // The 32-byte field is cleared and at most 31 bytes are copied, so a longer face name is cut
    // and still ends in a zero.
    std::memset(record.bytes + parms_record::kFontFace, 0, 32);
    std::memcpy(record.bytes + parms_record::kFontFace, face, std::min<size_t>(std::strlen(face), 31));
    record.put<uint16_t>(parms_record::kFontPointSize, pointSize);
}

PanelHost::PanelHost(uint32_t colorModel, const char* face, uint16_t pointSize)
{
    // A host registers the trackbar class; the module never does.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterHostClasses();
    frame_ = CreateWindowA(kFrameClass, "Panel host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 420,
                           420, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // The canvas, not the frame, goes into the record as parent, so the panel becomes its child.
    canvas_ = CreateWindowA(kCanvasClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 380, 360, frame_,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    beginParms = module.get<FXBeginParmsFn>("FXBeginParms");
    getParms = module.get<FXGetParmsFn>("FXGetParms");
    endParms = module.get<FXEndParmsFn>("FXEndParms");
    dlgProc = module.get<DlgProcFn>("DlgProc");
    FillParmsRecord(record, canvas_, colorModel, face, pointSize);
}

PanelHost::~PanelHost()
{
    // A panel the test left open is closed while its windows still exist; destroying the frame
    // also destroys the canvas and the dialog in it.
    if (dialog() && endParms)
        end();
    DestroyWindow(frame_);
}

// Reads the host's own record when r is null. The text is a block the caller has to free, so it is
// copied into a string first; a null result becomes "(null)" so that tests can compare it.
std::string PanelHost::parms(ParmsRecord* r)
{
    char* text = getParms((r ? r : &record)->data());
    if (!text)
        return "(null)";
    std::string result = text;
    FreeModuleBlock(text);
    return result;
}

// Searches the canvas's direct children for the dialog class, so the result is null while no panel
// is open.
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
    // Key messages carry the scan code from bit 16 up and the repeat count, here 1, in the low
    // word. The release also sets bits 30 and 31: the key was down and is now going up.
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC)) << 16;
    SendMessageA(control, WM_KEYDOWN, key, scan | 1);
    SendMessageA(control, WM_KEYUP, key, scan | 1 | (3u << 30));
}

// Setting a trackbar's position by message does not notify its parent, but a key press does. So
// the slider is placed one below and stepped up by the right arrow: for 8 it is set to 7 and the
// key makes it 8. This relies on a line size of 1, and the lowest position it can reach is 2.
void PanelHost::moveSlider(int k, int32_t position) const
{
    ASSERT_GT(position, 1) << "the slider is moved up to its position from below";
    HWND slider = item(panel::kSlider[k]);
    ASSERT_NE(nullptr, slider);
    SendMessageA(slider, TBM_SETPOS, TRUE, position - 1);
    SetFocus(slider);
    pressKey(slider, VK_RIGHT);
}

void PanelHost::click(int id) const { SendMessageA(item(id), BM_CLICK, 0, 0); }

std::ostream& operator<<(std::ostream& out, const LoggedMessage& m)
{
    char text[64];
    wsprintfA(text, "{0x%04X, 0x%08lX, 0x%08lX}", m.message, static_cast<unsigned long>(m.wParam),
              static_cast<unsigned long>(m.lParam));
    return out << text;
}

namespace {
const char kLogProperty[] = "PanelTestMessageLog";
}

MessageLog::MessageLog(HWND window, std::vector<UINT> filter) : window_(window), filter_(std::move(filter))
{
    // The property has to be there before the procedure is swapped, because Procedure reads its
    // log from it for every message.
    SetPropA(window_, kLogProperty, this);
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageLog::Procedure)));
}

MessageLog::~MessageLog()
{
    // A window destroyed before its log has no procedure left to restore. Otherwise the procedure
    // goes back before the property is removed, so no message finds the property missing.
    if (!IsWindow(window_))
        return;
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    RemovePropA(window_, kLogProperty);
}

LRESULT CALLBACK MessageLog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MessageLog* log = static_cast<MessageLog*>(GetPropA(window, kLogProperty));
    // The filter decides what is recorded, not what is delivered: each message goes on to the
    // original procedure, and an empty filter records none.
    if (std::find(log->filter_.begin(), log->filter_.end(), message) != log->filter_.end())
        log->messages.push_back({message, wParam, lParam});
    return CallWindowProcA(log->original_, window, message, wParam, lParam);
}

namespace {
// A hook procedure gets no pointer of its own, so the active object is kept here. That allows one
// closer at a time.
MessageBoxCloser* activeCloser = nullptr;
}

MessageBoxCloser::MessageBoxCloser()
{
    activeCloser = this;
    // The hook covers the current thread alone, so the boxes must be opened on the thread that
    // made the closer.
    hook_ = SetWindowsHookExA(WH_CBT, &MessageBoxCloser::Hook, nullptr, GetCurrentThreadId());
}

MessageBoxCloser::~MessageBoxCloser()
{
    UnhookWindowsHookEx(hook_);
    activeCloser = nullptr;
}

LRESULT CALLBACK MessageBoxCloser::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    HWND window = reinterpret_cast<HWND>(wParam);
    char className[32] = "";
    // A box may be activated more than once (another program's window can
    // take the activation meanwhile): each box counts and is closed once.
    if (code == HCBT_ACTIVATE && activeCloser && window != activeCloser->box_ &&
        GetClassNameA(window, className, sizeof className) && std::strcmp(className, "#32770") == 0) {
        activeCloser->box_ = window;
        char buffer[4096] = "";
        GetWindowTextA(window, buffer, sizeof buffer);
        activeCloser->caption = buffer;
        buffer[0] = '\0';
        GetDlgItemTextA(window, 0xFFFF, buffer, sizeof buffer);  // the box's text
        activeCloser->text = buffer;
        activeCloser->owner = GetWindow(window, GW_OWNER);
        ++activeCloser->shown;
        // Posted rather than sent, so the box finishes its activation and handles the command
        // later in its own message loop, as if OK had been pressed.
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
