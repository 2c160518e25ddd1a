/*
 * Subclasses a window so that chosen messages are recorded before its former procedure handles
 * them. A window property ties the log to the window, and the static procedure finds its object
 * through it.
 */
#include "tests/win/support/message_log.h"

#include <algorithm>

std::ostream& operator<<(std::ostream& out, const LoggedMessage& m)
{
    char text[64];
    wsprintfA(text, "{0x%04X, 0x%08lX, 0x%08lX}", m.message, static_cast<unsigned long>(m.wParam),
              static_cast<unsigned long>(m.lParam));
    return out << text;
}

namespace {
const char kLogProperty[] = "TestMessageLog";
}

MessageLog::MessageLog(HWND window, std::vector<UINT> filter) : window_(window), filter_(std::move(filter))
{
    // Set before the procedure is swapped, since Procedure looks up its log here from its first
    // message on. The destructor undoes the two in reverse order.
    SetPropA(window_, kLogProperty, this);
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageLog::Procedure)));
}

MessageLog::~MessageLog()
{
    if (!IsWindow(window_))
        return;
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    RemovePropA(window_, kLogProperty);
}

LRESULT CALLBACK MessageLog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MessageLog* log = static_cast<MessageLog*>(GetPropA(window, kLogProperty));
    // Logging comes before handling, so messages sent to the window while this one is handled
    // follow it in the list.
    if (std::find(log->filter_.begin(), log->filter_.end(), message) != log->filter_.end())
        log->messages.push_back({message, wParam, lParam});
    return CallWindowProcA(log->original_, window, message, wParam, lParam);
}
