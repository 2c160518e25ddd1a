/*
 * Turns lstrcmpiA's 0 for equal texts into a 1.
 */
#include "toolkit/text_compare.h"

#include <windows.h>

int TextEqualNoCase(const char* a, const char* b) { return lstrcmpiA(a, b) == 0 ? 1 : 0; }
