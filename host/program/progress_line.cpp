#include "host/program/progress_line.h"

#include <windows.h>

#include "host/driver/system_text.h"
#include "host/program/progress_bar.h"

namespace {

bool StderrIsConsole()
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0 ||
           GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_CHAR;
}

} // namespace

ProgressLine::ProgressLine() : console_(StderrIsConsole()) {}

void ProgressLine::draw(double fraction, const std::string& label)
{
    if (!console_)
        return;
    const std::string text = ProgressBarText(static_cast<int>(fraction * 100), label);
    if (open_ && text == last_)
        return;
    // Blanks clear what a longer label left.
    const size_t clear = last_.size() > text.size() ? last_.size() - text.size() : 0;
    PrintError("\r" + text + std::string(clear, ' '));
    last_ = text;
    open_ = true;
}

void ProgressLine::close()
{
    if (open_)
        PrintError("\n");
    open_ = false;
    last_.clear();
}
