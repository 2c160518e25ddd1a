// The Unix side of the machine the tests run on under Wine: what a Windows
// program cannot make itself (symbolic links), made by /bin/sh.
#pragma once

#include <string>

// The Unix path of a Windows path; empty when Wine cannot tell it.
std::string UnixPathOf(const std::string& windowsPath);

// Runs `script` with /bin/sh -c and waits for it to finish. The script must
// hold no double quote. False with a message when it failed or timed out.
bool RunUnixShell(const std::string& script, std::string* error);

// A shell word for `text`, in single quotes.
std::string ShellQuoted(const std::string& text);
