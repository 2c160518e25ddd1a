// The text of the progress bar the host draws on stderr. No Windows header.
#pragma once

#include <string>

// "[############                  ]  40%  label", the bar kBarCells wide.
const int kBarCells = 30;
std::string ProgressBarText(int percent, const std::string& label);

// `text` cut to at most `columns` characters (UTF-8 sequences kept whole,
// each counted as one column), so that a terminal never wraps it.
std::string FitToColumns(const std::string& text, size_t columns);
