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
