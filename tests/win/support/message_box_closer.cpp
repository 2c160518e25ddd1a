#include "tests/win/support/message_box_closer.h"

#include <cstring>

namespace {
MessageBoxCloser* activeCloser = nullptr;
}

MessageBoxCloser::MessageBoxCloser()
{
    activeCloser = this;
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
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
