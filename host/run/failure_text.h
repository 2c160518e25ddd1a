// Exceptions turned into what the user is told, so that none ends the
// process unreported. No Windows header.
#pragma once

#include <exception>
#include <string>

// Words for an exception: "not enough memory" for an allocation that
// failed, the exception's own text otherwise.
std::string FailureText(std::exception_ptr failure);

// Runs `work` (returning true on success, or false with `*error` set); an
// exception it throws gives false with "`subject`: " and its FailureText in
// `*error`, so that one file's failure ends only that file's work.
template <typename Work> bool RunGuarded(const std::string& subject, Work work, std::string* error)
{
    try {
        return work();
    } catch (...) {
        *error = subject + ": " + FailureText(std::current_exception());
        return false;
    }
}
