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

// The width a line may take: one column less than the console's, as
// writing the last column moves some terminals to the next line.
static size_t LineColumns()
{
    const size_t kFallback = 80;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return kFallback - 1;
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    return width > 1 ? static_cast<size_t>(width - 1) : kFallback - 1;
}

ProgressLine::ProgressLine(bool quiet) : console_(!quiet && StderrIsConsole())
{
    if (console_)
        columns_ = LineColumns();
}

void ProgressLine::draw(double fraction, const std::string& label)
{
    if (!console_)
        return;
    const std::string text = FitToColumns(ProgressBarText(static_cast<int>(fraction * 100), label), columns_);
    if (text == last_)
        return;
    // Blanks clear what a longer label left.
    const size_t shown = FitToColumns(last_, columns_).size();
    const size_t clear = shown > text.size() ? shown - text.size() : 0;
    PrintError("\r" + text + std::string(clear, ' '));
    last_ = text;
}

void ProgressLine::erase()
{
    if (last_.empty())
        return;
    PrintError("\r" + std::string(FitToColumns(last_, columns_).size(), ' ') + "\r");
    last_.clear();
}
