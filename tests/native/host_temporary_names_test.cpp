// The names an output's temporary file may take, natively.
#include <gtest/gtest.h>

#include <set>

#include "host/run/temporary_names.h"

TEST(TemporaryNames, OneSeedGivesDistinctShortNamesAndTheSameOnesAgain)
{
    TemporaryNames names(7), again(7), other(8);
    std::set<std::string> seen;
    for (int i = 0; i < kTemporaryNameAttempts; ++i) {
        const std::string name = names.next();
        // Short, so an output whose own name is as long as allowed has room;
        // characters every file system takes.
        EXPECT_LE(name.size(), 24u) << name;
        EXPECT_EQ(std::string::npos, name.find_first_not_of(".-abcdefghijklmnopqrstuvwxyz0123456789")) << name;
        EXPECT_TRUE(seen.insert(name).second) << name << " comes twice";
        EXPECT_EQ(name, again.next());
        EXPECT_NE(name, other.next());
    }
}
