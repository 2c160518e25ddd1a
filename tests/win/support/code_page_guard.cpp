/*
 * Compares the process's ANSI code page with a number read from the environment; an unset variable
 * means no check.
 */
#include "tests/win/support/code_page_guard.h"

#include <windows.h>

#include <cstdlib>

namespace {
const char kExpectedCodePage[] = "FX_EXPECT_CODE_PAGE";
}

void CodePageGuard::SetUp()
{
    const char* expected = std::getenv(kExpectedCodePage);
    if (expected)
        ASSERT_EQ(static_cast<UINT>(std::atoi(expected)), GetACP()) << "the code page " << kExpectedCodePage << " asks for";
}
