/*
 * Hosts an effect's parameter panel in a window with before and after images and OK and Cancel
 * buttons. open() comes first: it creates the window and a container, has the module open its
 * panel there, lays everything out and starts a timer. Each tick fetches the panel's text and,
 * when it has changed or there is no after image, applies the effect to a copy of the preview
 * image. run() pumps messages until end() sets ending_. The destructor calls close(), which takes
 * down the module's panel before the window.
 */
#include "host/panel_window/panel_window.h"

#include <commctrl.h>

#include <cstring>

#include "host/driver/parms_text.h"
#include "host/driver/stop_handling.h"
#include "host/driver/system_text.h"
#include "host/panel_window/preview_image.h"

namespace {

const wchar_t kWindowClass[] = L"FxHostPanelWindow";
const wchar_t kAreaClass[] = L"FxHostPanelArea";
const wchar_t kTitleSuffix[] = L" - fxhost";
const UINT_PTR kPreviewTimer = 1;
// The panel's text is asked for this often; the preview follows a change.
const UINT kPreviewIntervalMs = 100;
// There is no WS_THICKFRAME, so the user cannot resize the window; layOut() places everything just
// once, from open().
const DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// Inside the screen, so a screenshot reads back what the window drew.
const int kWindowLeft = 32;
const int kWindowTop = 32;
const int kDefaultPointSize = 8;

// Classes stay registered for the whole process, so a second PanelWindow finds them there already;
// that error counts as success.
bool RegisterClasses(HINSTANCE instance)
{
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof cls;
    cls.hInstance = instance;
    cls.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour used as a class brush is given as its index plus one.
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpfnWndProc = PanelWindow::Procedure;
    cls.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&cls) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    // The effect's panel lives in a plain container of its own, so nothing it
    // sends its parent reaches the host window's dispatch.
    cls.lpfnWndProc = DefWindowProcW;
    cls.lpszClassName = kAreaClass;
    return RegisterClassExW(&cls) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The host's interface font, which it also hands to the effect's panel.
LOGFONTW InterfaceFont()
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        LOGFONTW fallback = {};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof fallback, &fallback);
        return fallback;
    }
    return metrics.lfMessageFont;
}

// Fills in the record's font, which must be there before openParms() hands the record to the
// module. The conversion gets one byte less than the zeroed buffer, so the name stays terminated.
// A negative lfHeight is a character height in pixels: -12 at 96 dpi gives 12 * 72 / 96 = 9
// points. Zero or a positive height falls back to kDefaultPointSize.
void SetRecordFont(const LOGFONTW& font, FxParmsRecord* record)
{
    char face[sizeof record->fontFace] = {};
    WideCharToMultiByte(CP_ACP, 0, font.lfFaceName, -1, face, sizeof face - 1, nullptr, nullptr);
    std::memcpy(record->fontFace, face, sizeof face);
    HDC screen = GetDC(nullptr);
    const int points = font.lfHeight < 0 ? MulDiv(-font.lfHeight, 72, GetDeviceCaps(screen, LOGPIXELSY)) : 0;
    ReleaseDC(nullptr, screen);
    record->fontPointSize = static_cast<uint16_t>(points > 0 ? points : kDefaultPointSize);
}

RECT RectOf(const LayoutRect& r) { return {r.left, r.top, r.left + r.width, r.top + r.height}; }

void Place(HWND window, const LayoutRect& r)
{
    SetWindowPos(window, nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void DrawPixels(HDC dc, const LayoutRect& r, const std::vector<uint32_t>& pixels)
{
    // SetDIBitsToDevice reads width x height pixels from the vector, so any other size must not
    // reach it. An empty vector means there is no image to draw.
    if (pixels.size() != static_cast<size_t>(r.width) * r.height || pixels.empty())
        return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = r.width;
    info.bmiHeader.biHeight = -r.height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, r.left, r.top, r.width, r.height, 0, 0, 0, r.height, pixels.data(), &info,
                      DIB_RGB_COLORS);
}

void DrawLabel(HDC dc, const LayoutRect& r, const std::wstring& text)
{
    RECT rect = RectOf(r);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
}

} // namespace

// The module is held by reference and must outlive this object. The before pixels are converted
// once here, as before_ does not change afterwards.
PanelWindow::PanelWindow(const EffectModule& module, const Image& preview)
    : module_(module), driver_(module), before_(preview), beforePixels_(ScreenPixels(preview))
{
}

PanelWindow::~PanelWindow()
{
    close();
    // The font goes after the windows: the buttons were given it by WM_SETFONT, which does not
    // make them its owner.
    if (font_)
        DeleteObject(font_);
}

// After a failure, whatever was already made stays in the members until close() takes it down from
// the destructor.
bool PanelWindow::open(const char* parms, std::string* error)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The effect's panel uses the trackbar control, which a host registers
    // in its process before it opens a panel.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    if (!InitCommonControlsEx(&controls) || !RegisterClasses(instance)) {
        *error = "cannot prepare the panel window: " + SystemErrorText(GetLastError());
        return false;
    }
    const LOGFONTW font = InterfaceFont();
    font_ = CreateFontIndirectW(&font);
    const std::wstring title = Widen(module_.displayName()) + kTitleSuffix;
    // The 100 x 100 size is provisional, as layOut() sets the real one once the effect's panel
    // exists. Passing this as the last argument lets Procedure find the object.
    window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, title.c_str(), kWindowStyle, kWindowLeft,
                              kWindowTop, 100, 100, nullptr, nullptr, instance, this);
    // The effect's panel erases no background of its own: its container
    // does not clip it, so the container's background is painted beneath it.
    if (window_)
        area_ = CreateWindowExW(WS_EX_CONTROLPARENT, kAreaClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, window_,
                                nullptr, instance, nullptr);
    // Covers both creations, since area_ also stays null when the window itself could not be made.
    if (!area_) {
        *error = "cannot create the panel window: " + SystemErrorText(GetLastError());
        return false;
    }
    SetRecordFont(font, &record_);
    if (!openParms(parms, error))
        return false;
    // The order matters: layOut() measures the dialog that openParms() found, and updatePreview()
    // invalidates a rectangle taken from layout_.
    layOut();
    updatePreview();
    SetTimer(window_, kPreviewTimer, kPreviewIntervalMs, nullptr);
    return true;
}

bool PanelWindow::openParms(const char* parms, std::string* error)
{
    record_.parentWindow = area_;
    record_.colorModel = before_.colorModel;
    record_.parms = nullptr;
    // Whatever FXBeginParms returns, FXEndParms releases what it kept.
    parmsOpen_ = true;
    if (!module_.beginParms(&record_, parms)) {
        *error = "the effect could not open its panel (FXBeginParms failed)";
        return false;
    }
    // The module does not hand over its window here, so it is looked up as the container's child.
    dialog_ = GetWindow(area_, GW_CHILD);
    if (!dialog_) {
        *error = "the effect reported its panel open, but made no window in the host's";
        return false;
    }
    return true;
}

void PanelWindow::layOut()
{
    // The panel keeps the size and place the effect gave it; its container
    // takes its extent.
    RECT panel;
    GetWindowRect(dialog_, &panel);
    // In container coordinates, right and bottom include the offset the effect chose: a 200 x 100
    // panel placed at 4,4 needs a container of 204 x 104. The lower limit of 1 keeps the container
    // from being empty.
    MapWindowPoints(nullptr, area_, reinterpret_cast<POINT*>(&panel), 2);
    const int width = panel.right > 1 ? panel.right : 1;
    const int height = panel.bottom > 1 ? panel.bottom : 1;
    layout_ = LayOutPanel(width, height, before_.width, before_.height);
    Place(area_, layout_.panel);

    HINSTANCE instance = GetModuleHandleW(nullptr);
    const struct {
        int id;
        const wchar_t* text;
        const LayoutRect& rect;
        DWORD style;
    } buttons[] = {
        {IDOK, L"OK", layout_.ok, BS_DEFPUSHBUTTON},
        {IDCANCEL, L"Cancel", layout_.cancel, BS_PUSHBUTTON},
    };
    for (const auto& b : buttons) {
        HWND button = CreateWindowExW(0, WC_BUTTONW, b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | b.style,
                                      b.rect.left, b.rect.top, b.rect.width, b.rect.height, window_,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), instance, nullptr);
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }

    // Goes from client size to outer size. The frame's left and top become negative, so the outer
    // size is the difference of the edges, not right and bottom alone.
    RECT frame = {0, 0, layout_.clientWidth, layout_.clientHeight};
    AdjustWindowRectEx(&frame, kWindowStyle, FALSE, WS_EX_CONTROLPARENT);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Ctrl+C (or a stop signal to ./fx) cancels the panel as closing it does;
// the console's handler thread only sets the request, read here.
void PanelWindow::onPreviewTimer()
{
    if (StopRequested()) {
        end(PanelEnding::Cancelled);
        return;
    }
    if (parmsOpen_)
        updatePreview();
}

// Runs from open() and then from the timer. When the effect fails, afterPixels_ is left empty, so
// the same text is tried again at the next tick instead of being passed over as unchanged.
void PanelWindow::updatePreview()
{
    std::string text;
    if (!TakeParmsText(module_, &record_, &text)) {
        previewProblem_ = "the effect gave no parameter text (FXGetParms failed)";
    } else if (text == previewText_ && !afterPixels_.empty()) {
        return;
    } else {
        previewText_ = text;
        // Works on a copy, so each run starts from the untouched image and not from the last
        // result.
        Image after = before_;
        const EffectOutcome outcome = driver_.apply(&after, text.c_str(), nullptr);
        previewProblem_ = outcome == EffectOutcome::Done ? std::string() : EffectOutcomeText(outcome, after.colorModel);
        afterPixels_ = outcome == EffectOutcome::Done ? ScreenPixels(after) : std::vector<uint32_t>();
    }
    // Invalidates from the label down to the largest image height, erasing the background so that
    // an earlier image or message does not show through.
    RECT after = RectOf(layout_.afterLabel);
    after.bottom = layout_.after.top + kPreviewMaxHeight;
    InvalidateRect(window_, &after, TRUE);
}

// Draws for both WM_PAINT and WM_PRINTCLIENT. The device context is the caller's, so its old font
// is selected back at the end.
void PanelWindow::paint(HDC dc)
{
    HGDIOBJ oldFont = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawLabel(dc, layout_.beforeLabel, L"Before");
    DrawLabel(dc, layout_.afterLabel, L"After");
    DrawPixels(dc, layout_.before, beforePixels_);
    if (previewProblem_.empty()) {
        DrawPixels(dc, layout_.after, afterPixels_);
    } else {
        RECT box = RectOf(layout_.after);
        const std::wstring problem = Widen(previewProblem_);
        DrawTextW(dc, problem.c_str(), -1, &box, DT_LEFT | DT_WORDBREAK);
    }
    SelectObject(dc, oldFont);
}

// RDW_UPDATENOW paints before RedrawWindow returns; the loop then handles what is already queued
// and returns as soon as the queue is empty, without waiting.
void PanelWindow::show()
{
    ShowWindow(window_, SW_SHOWNORMAL);
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// WM_QUIT or an error from GetMessageW also ends the loop, and is reported as Cancelled because
// ending_ is still Open. The text is assigned whatever the ending, so callers must go by the
// returned value.
PanelEnding PanelWindow::run(std::string* text)
{
    MSG message;
    while (ending_ == PanelEnding::Open && GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab, the arrow keys, Enter and Esc work across the host's buttons
        // and the effect's panel.
        if (IsDialogMessageW(window_, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    *text = acceptedText_;
    return ending_ == PanelEnding::Open ? PanelEnding::Cancelled : ending_;
}

// If OK finds no parameter text, ending_ stays Open and the window stays up, so the user can
// change the panel and try again or cancel.
void PanelWindow::end(PanelEnding ending)
{
    if (ending == PanelEnding::Accepted && !TakeParmsText(module_, &record_, &acceptedText_)) {
        const std::wstring title = Widen(module_.displayName()) + kTitleSuffix;
        MessageBoxW(window_, L"The effect gave no parameter text.", title.c_str(), MB_OK | MB_ICONERROR);
        return;
    }
    ending_ = ending;
    PostMessageW(window_, WM_NULL, 0, 0);  // wakes the loop
}

// Keys arrive here too: IsDialogMessageW in run() turns Esc into IDCANCEL and Enter into the
// default button's command.
void PanelWindow::onCommand(int id)
{
    switch (id) {
    case IDOK: end(PanelEnding::Accepted); break;
    case IDCANCEL: end(PanelEnding::Cancelled); break;
    default: break;
    }
}

// The timer stops first, so no tick asks for text once the record is closed. Handles and the flag
// are reset, so a second call does nothing. The container goes with its parent window.
void PanelWindow::close()
{
    if (window_)
        KillTimer(window_, kPreviewTimer);
    // The effect destroys its panel before the host's window goes.
    if (parmsOpen_)
        module_.endParms(&record_);
    parmsOpen_ = false;
    dialog_ = nullptr;
    if (window_)
        DestroyWindow(window_);
    window_ = nullptr;
    area_ = nullptr;
}

LRESULT CALLBACK PanelWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The object's pointer comes with the creation data and is stored for later messages. Some
    // messages arrive even before WM_NCCREATE; they find no pointer and get the default handling.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* panel = reinterpret_cast<PanelWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!panel)
        return DefWindowProcW(window, message, wParam, lParam);

    switch (message) {
    case WM_COMMAND:
        panel->onCommand(LOWORD(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == kPreviewTimer)
            panel->onPreviewTimer();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        panel->paint(dc);
        EndPaint(window, &ps);
        return 0;
    }
    // The caller supplies the device context in wParam, so BeginPaint must not be used here.
    case WM_PRINTCLIENT:
        panel->paint(reinterpret_cast<HDC>(wParam));
        return 0;
    // Not passed on, because DefWindowProcW would destroy the window at once, before the module
    // has closed its panel.
    case WM_CLOSE:
        panel->end(PanelEnding::Cancelled);
        return 0;
    // The last message a window gets; the pointer is dropped so nothing can reach the object
    // through it.
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
