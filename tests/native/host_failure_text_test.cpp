// What the user is told when an exception ends a piece of the host's work.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "host/run/failure_text.h"

// Throws different exceptions inside RunGuarded and checks the false result and the message, then
// checks that a normal run passes its result through and leaves the error text alone.
TEST(HostFailures, AnExceptionBecomesAMessageNamingWhatFailed)
{
    struct Case {
        // An int carries no what() text, so its message ends at "failure" with no colon after it.
        std::exception_ptr thrown;
        const char* message;
    } cases[] = {
        {std::make_exception_ptr(std::bad_alloc()), "a.bmp: not enough memory"},
        {std::make_exception_ptr(std::length_error("vector")), "a.bmp: an unexpected failure: vector"},
        {std::make_exception_ptr(42), "a.bmp: an unexpected failure"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(RunGuarded("a.bmp", [&]() -> bool { std::rethrow_exception(c.thrown); }, &error));
        EXPECT_EQ(c.message, error);
    }
    std::string error = "untouched";
    EXPECT_TRUE(RunGuarded("a.bmp", [] { return true; }, &error));
    EXPECT_EQ("untouched", error);
}
