// Every option of the host's commands, once: its names, the commands that
// take it, its value, the rule that reads the value, the words that refuse
// one, and its help line. The parser and the help both read this table. No
// Windows header.
#pragma once

#include <string>

struct CommandLine;
enum class Command;

// Commands as bits, for the commands that take an option.
enum CommandSet : unsigned {
    kForApply = 1u << 0,
    kForPanel = 1u << 1,
    kForRegister = 1u << 2,
    kForQuery = 1u << 3,
    kForEvery = kForApply | kForPanel | kForRegister | kForQuery,
};
unsigned CommandBit(Command command);

struct CommandOption;

// What a rule reads a value into, and where it says why it refuses one.
struct OptionTarget {
    CommandLine* line;
    std::string* error;
    const CommandOption* option;
    bool fail(const std::string& message) const
    {
        *error = message;
        return false;
    }
};

// Reads `value` (empty for a flag) into the command line; false with the
// message when it is refused.
using OptionRule = bool (*)(const OptionTarget& target, const std::string& value);

struct CommandOption {
    const char* name;       // "--quality"
    const char* shortName;  // "-o", or null; a short name takes -oVALUE too
    unsigned commands;      // CommandSet bits
    const char* value;      // "N" as the help shows it; null for a flag
    OptionRule rule;
    std::string words;      // what a value must be, to begin a refusal; empty when any text goes
    std::string help;       // one paragraph, wrapped by the help
    const char* example;    // a value the rule takes alone; null for a flag
};

// The table, and its size.
const CommandOption* CommandOptions(size_t* count);
// The option named `name` (long or short), or null.
const CommandOption* FindCommandOption(const std::string& name);
