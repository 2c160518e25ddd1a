/*
 * Turns option text into a bounded int in one pass over its characters, setting the result only on
 * success.
 */
#include "host/program/whole_number.h"

bool ParseWholeNumber(const std::string& text, int min, int max, int* value)
{
    if (text.empty())
        return false;
    // Wider than int, so one digit past `max` still fits: with max 100, "12345" stops growing at
    // 123 and is refused.
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        // Past `max` already: stop growing so it cannot overflow.
        if (n <= max)
            n = n * 10 + (c - '0');
    }
    if (n < min || n > max)
        return false;
    *value = static_cast<int>(n);
    return true;
}

std::string WholeNumberRange(int min, int max) { return std::to_string(min) + " to " + std::to_string(max); }
