// The host's command line, checked before anything is loaded. No Windows
// header; arguments are UTF-8.
#pragma once

#include <string>
#include <vector>

#include "host/program/command_settings.h"

// False with a message for the user when the arguments make no valid
// command. `args` excludes the program's name.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* line, std::string* error);

// The one-screen summary printed on no arguments and after a command-line
// error, and the full help of --help (of one command when `topic` names it),
// calling the program `program` ("fxhost", or the script that runs it).
std::string UsageText(const std::string& program);
std::string HelpText(Command topic, const std::string& program);
