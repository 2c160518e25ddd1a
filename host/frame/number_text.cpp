/*
 * Formats a double into the caller's buffer by turning significant digits into a count of
 * decimals, then trimming zeros; NaN and infinities become "0.0".
 */
#include "host_interface/frame_library.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const size_t kTextCapacity = 32;  // callers hand over 32-byte buffers

int IntegerDigits(double magnitude)
{
    return magnitude < 1.0 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
}

// "2.50" -> "2.5", "1.00" -> "1.0": at least one decimal stays.
void TrimZeros(char* text)
{
    char* point = std::strchr(text, '.');
    // Without a point, as when snprintf cut a huge value at 31 characters, zeros belong to the
    // integer and must stay.
    if (!point)
        return;
    char* end = text + std::strlen(text);
    while (end > point + 2 && end[-1] == '0')
        *--end = '\0';
}

} // namespace

// `digits` significant digits, at least one decimal, trailing zeros dropped:
// 1.0 -> "1.0", 2.5 -> "2.5", 0.1 -> "0.1", 12.34 -> "12.3" (digits 3).
extern "C" char* __cdecl FixedAscii(double value, char* buffer, int digits)
{
    if (!buffer)
        return nullptr;
    if (!std::isfinite(value)) {
        std::strcpy(buffer, "0.0");
        return buffer;
    }
    if (digits < 1)
        digits = 1;
    if (digits > 15)
        digits = 15;
    // 12.34 with 3 digits has two before the point, leaving one decimal; 1234.5 would get -1,
    // raised to 1.
    int decimals = digits - IntegerDigits(std::fabs(value));
    if (decimals < 1)
        decimals = 1;
    std::snprintf(buffer, kTextCapacity, "%.*f", decimals, value);
    TrimZeros(buffer);
    return buffer;
}
