// Whole numbers written in options. No Windows header.
#pragma once

#include <string>

// Decimal digits only (no sign, no blanks) for a value from `min` to `max`.
bool ParseWholeNumber(const std::string& text, int min, int max, int* value);

// "1 to 100": the bounds of such a value as the help and the refusals say them.
std::string WholeNumberRange(int min, int max);
