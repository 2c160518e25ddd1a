/*
 * Adds a fixed odd step to a 64-bit state, scrambles the sum and spells its low 48 bits in hex.
 */
#include "host/run/temporary_names.h"

namespace {

const char kPrefix[] = ".fxhost-";
const char kSuffix[] = ".tmp";
const int kHexDigits = 12;

// splitmix64: consecutive states give unrelated outputs.
uint64_t Mix(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

std::string TemporaryNames::next()
{
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t bits = Mix(state_);
    std::string name = kPrefix;
    static const char kHex[] = "0123456789abcdef";
    // The lowest four bits come first: a value ending in 0x2F starts the digits with "f2".
    for (int i = 0; i < kHexDigits; ++i, bits >>= 4)
        name += kHex[bits & 0xF];
    return name + kSuffix;
}
