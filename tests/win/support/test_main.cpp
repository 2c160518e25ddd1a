// The main of every Win32 test program: GoogleTest's, with the checks that
// hold for a whole program registered once.
#include <gtest/gtest.h>

#include "tests/win/support/code_page_guard.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new CodePageGuard);
    return RUN_ALL_TESTS();
}
