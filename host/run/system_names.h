// The names the user gave, as the system calls are given them. Under ./fx
// (FXHOST_UNIX_NAMES=1) the user's names are Unix names, and each reaches
// its file through Wine's Unix passage, so that no character of it is taken
// for a drive, a device, a wildcard or a separator on the way; elsewhere a
// name goes to the system as it is.
#pragma once

#include <string>

#include "host/imageio/file_names.h"

// Asked of the environment once per process.
NameStyle UserNameStyle();

// The name for the Windows calls of the file the user named `name`. A Unix
// name that cannot pass (it holds a backslash) is given as it is: the
// pre-flight refuses it first (UnwritableNameReason).
std::wstring SystemPathOf(const std::string& name);
