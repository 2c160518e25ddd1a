// Whole numbers written in options. No Windows header.
#pragma once

#include <string>

// Decimal digits only (no sign, no blanks) for a value from `min` to `max`.
bool ParseWholeNumber(const std::string& text, int min, int max, int* value);
