// A run that asks for a code page (FX_EXPECT_CODE_PAGE, set by the second
// run under code page 932) must have got it: otherwise every test would pass
// while proving nothing about that code page. Checked once per program,
// before any test; a program in the wrong code page runs none.
#pragma once

#include <gtest/gtest.h>

class CodePageGuard : public ::testing::Environment {
public:
    void SetUp() override;
};
