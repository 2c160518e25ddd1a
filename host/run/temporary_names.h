// Names for the temporary file an output is written to before it is moved
// into place. No Windows header.
//
// The names are short, so that an output whose own name is as long as the
// file system allows still has a temporary beside it. They only need to be
// unlikely to clash: the file is created only when no file or link of that
// name exists, and the next name is tried when one does.
#pragma once

#include <cstdint>
#include <string>

// How many names one output tries before it gives up.
const int kTemporaryNameAttempts = 16;

// The sequence of names tried for one output, fixed by its seed: the same
// seed gives the same names (so a test can plant files at all of them).
class TemporaryNames {
public:
    explicit TemporaryNames(uint64_t seed) : state_(seed) {}

    // ".fxhost-" + 12 lower-case hex digits + ".tmp"
    std::string next();

private:
    uint64_t state_;
};
