// Closes the next message box of this thread by posting it IDOK, and tells
// what it showed: its caption, its text and its owner.
#pragma once

#include <windows.h>

#include <string>

class MessageBoxCloser {
public:
    MessageBoxCloser();
    ~MessageBoxCloser();
    MessageBoxCloser(const MessageBoxCloser&) = delete;
    MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;

    int shown = 0;
    std::string caption;
    std::string text;
    HWND owner = nullptr;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK hook_;
    HWND box_ = nullptr;
};
