#include "panel/panel_helpers.h"

#include <commctrl.h>

#include "host_interface/module_resources.h"
#include "resources/resource_ids.h"
#include "toolkit/text.h"
#include "toolkit/text_compare.h"

namespace {

const int kClassNameChars = 260;
const int kTrackbarTextChars = 260;
const int kCaptionChars = 1024;
const int kDescriptionChars = 4096;

// Tokens of a trackbar's text; tokens 0 to 2 are not read.
const int32_t kLineSizeToken = 3;
const int32_t kTicFrequencyToken = 4;  // and the one after it
const int32_t kDefaultLineSize = 1;

// High word of the WM_COMMAND made from a scroll message.
const WORD kScrollDragging = 1;
const WORD kScrollOther = 2;

const UINT kDescriptionBoxFlags = MB_OK | MB_ICONINFORMATION | MB_TASKMODAL;

// False for a window whose class name cannot be read: it is of no class.
bool ReadClassName(HWND window, char (&name)[kClassNameChars])
{
    return window && GetClassNameA(window, name, kClassNameChars) != 0;
}

bool IsTrackbar(HWND window)
{
    char name[kClassNameChars];
    return ReadClassName(window, name) && TextEqualNoCase(name, TRACKBAR_CLASSA);
}

// List and combo boxes do not repaint themselves when enabled or disabled.
bool RepaintsOnlyWhenInvalidated(HWND window)
{
    char name[kClassNameChars];
    return ReadClassName(window, name) && (TextEqualNoCase(name, "combobox") || TextEqualNoCase(name, "listbox"));
}

// The smaller of the two tic frequencies in the text, where a missing or
// zero one does not count; 0 when neither is given.
int32_t TicFrequency(const char* text)
{
    const int32_t a = TextTokenInt(text, kTicFrequencyToken, nullptr);
    const int32_t b = TextTokenInt(text, kTicFrequencyToken + 1, nullptr);
    const int32_t smaller = a < b ? a : b;
    if (smaller != 0)
        return smaller;
    return a != 0 ? a : b;
}

void ApplyTrackbarText(HWND trackbar)
{
    char text[kTrackbarTextChars];
    if (GetWindowTextA(trackbar, text, kTrackbarTextChars) == 0 || text[0] == '\0')
        return;
    int32_t found = 0;
    int32_t line = TextTokenInt(text, kLineSizeToken, &found);
    if (!found)
        line = kDefaultLineSize;
    SendMessageA(trackbar, TBM_SETLINESIZE, 0, line);
    SendMessageA(trackbar, TBM_SETTICFREQ, static_cast<WPARAM>(TicFrequency(text)), 0);
}

} // namespace

INT_PTR CommonDlgMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1;  // the panel's background stays as the controls paint it
    case WM_SETCURSOR:
        return SetDescriptionCursor(dialog, reinterpret_cast<HWND>(wParam));
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
        return 1;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        // The panel's own scroll bars (no lParam) and scroll bar controls
        // are no sliders.
        HWND control = reinterpret_cast<HWND>(lParam);
        if (IsTrackbar(control))
            TrackbarScrollToCommand(control, LOWORD(wParam));
        return 0;
    }
    default:
        return 0;
    }
}

int32_t SetDescriptionCursor(HWND dialog, HWND window)
{
    if (!window || GetDlgCtrlID(window) != IDC_DESCRIPTION)
        return 0;
    // A cursor loaded from resources is shared by the system: loading it on
    // every message costs nothing and keeps nothing to free.
    HCURSOR cursor = LoadCursorA(moduleInstance, MAKEINTRESOURCEA(IDC_DESCRIPTION_CURSOR));
    if (!cursor)
        return 0;
    SetCursor(cursor);
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
    return 1;
}

void TrackbarScrollToCommand(HWND trackbar, uint16_t code)
{
    const WORD id = LOWORD(GetDlgCtrlID(trackbar));
    const WORD notification = code == TB_THUMBTRACK ? kScrollDragging : kScrollOther;
    SendMessageA(GetParent(trackbar), WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(trackbar));
}

int32_t SetupTrackbar(HWND dialog, int id, int32_t position, int32_t minimum, int32_t maximum)
{
    HWND trackbar = GetDlgItem(dialog, id);
    if (!trackbar)
        return 0;
    ApplyTrackbarText(trackbar);
    // The position goes last, so that the trackbar keeps it within the range.
    SendMessageA(trackbar, TBM_SETRANGEMIN, FALSE, minimum);
    SendMessageA(trackbar, TBM_SETRANGEMAX, FALSE, maximum);
    SendMessageA(trackbar, TBM_SETPOS, TRUE, position);
    return 1;
}

int32_t SetTrackbarPos(HWND dialog, int id, int32_t position)
{
    HWND trackbar = GetDlgItem(dialog, id);
    if (!trackbar)
        return 0;
    SendMessageA(trackbar, TBM_SETPOS, TRUE, position);
    return 1;
}

int32_t GetTrackbarPos(HWND dialog, int id)
{
    HWND trackbar = GetDlgItem(dialog, id);
    if (!trackbar)
        return 0;
    return static_cast<int32_t>(SendMessageA(trackbar, TBM_GETPOS, 0, 0));
}

int32_t EnableDlgControl(HWND dialog, int id, int32_t enable)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return 0;
    const int32_t enabled = (GetWindowLongA(control, GWL_STYLE) & WS_DISABLED) ? 0 : 1;
    if (enabled == enable)
        return 1;
    const int32_t result = EnableWindow(control, enable);
    if (RepaintsOnlyWhenInvalidated(control))
        InvalidateRect(control, nullptr, TRUE);
    return result;
}

int32_t ShowEffectDescription(HWND dialog, int buttonId)
{
    char caption[kCaptionChars];
    char text[kDescriptionChars];
    LoadResString(buttonId + 1, caption, kCaptionChars);
    LoadResString(buttonId + 2, text, kDescriptionChars);
    HWND focus = GetFocus();
    MessageBoxA(GetParent(GetParent(dialog)), text, caption, kDescriptionBoxFlags);
    SetFocus(focus);
    return 1;
}
