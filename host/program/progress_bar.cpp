#include "host/program/progress_bar.h"

int ProgressPercent(int32_t done, int32_t total)
{
    if (total < 1)
        return 100;
    const int64_t percent = static_cast<int64_t>(done) * 100 / total;
    return percent < 0 ? 0 : percent > 100 ? 100 : static_cast<int>(percent);
}

std::string ProgressBarText(int percent, const std::string& label)
{
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    const int filled = percent * kBarCells / 100;
    std::string text = "[";
    text.append(filled, '#');
    text.append(kBarCells - filled, ' ');
    text += "] ";
    const std::string number = std::to_string(percent);
    text.append(3 - number.size(), ' ');
    text += number + "%  " + label;
    return text;
}

std::string FitToColumns(const std::string& text, size_t columns)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (!continuation && count++ == columns)
            return text.substr(0, i);
    }
    return text;
}
