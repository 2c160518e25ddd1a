/*
 * Builds the bar's text and trims text to a column count; both functions only make strings.
 */
#include "host/program/progress_bar.h"

std::string ProgressBarText(int percent, const std::string& label)
{
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    // Rounds down, so 99 percent fills 29 of 30 cells.
    const int filled = percent * kBarCells / 100;
    std::string text = "[";
    text.append(filled, '#');
    text.append(kBarCells - filled, ' ');
    text += "] ";
    const std::string number = std::to_string(percent);
    // The clamp above keeps the number to three digits, so this subtraction cannot wrap.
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
