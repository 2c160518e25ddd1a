// Window behaviour as message sequences: what a window receives is logged
// by subclassing it, and compared with an expected list.
#pragma once

#include <windows.h>

#include <ostream>
#include <vector>

// One message as the window received it.
struct LoggedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const LoggedMessage& o) const
    {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};
std::ostream& operator<<(std::ostream& out, const LoggedMessage& m);

// Logs the messages of `filter` that `window` receives while it lives in
// scope; the window's own procedure still handles them.
class MessageLog {
public:
    MessageLog(HWND window, std::vector<UINT> filter);
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    std::vector<LoggedMessage> messages;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_;
    WNDPROC original_;
    std::vector<UINT> filter_;
};
