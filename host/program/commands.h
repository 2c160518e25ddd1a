// The host's commands; each returns the process's exit status.
#pragma once

#include "host/program/command_line.h"

const int kExitSuccess = 0;
const int kExitFailure = 1;   // something failed; each failure was reported
const int kExitUsage = 2;     // the command line made no valid command
const int kExitStopped = 3;   // the user pressed Ctrl+C

int RunApply(const CommandLine& line);
int RunPanel(const CommandLine& line);
int RunRegister(const CommandLine& line);
int RunQuery(const CommandLine& line);
int RunVersion(const CommandLine& line);
