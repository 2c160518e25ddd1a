// Case-insensitive equality of 8-bit texts, in the user's locale. Kept apart
// from toolkit/text.h because the system does the comparing.
#pragma once

// 1 when the two texts (not null) are equal ignoring case, else 0.
int TextEqualNoCase(const char* a, const char* b);
