// How the user's stop reaches a reader while it walks a file's chunks,
// segments or tags: a reader asks at each step and ends with kReadStopped,
// so that a stop is acted on within a few milliseconds in every phase, not
// once a long walk is over. No Windows header.
#pragma once

#include <string>

// True once the user asked the run to stop; it may be called from any
// thread. Null: the read is never stopped.
using ReadStop = bool (*)();

// A reader's words when it ended at a stop.
const char kReadStopped[] = "stopped by the user";

// Whether `stop` asks to stop now; if so, `error` says so.
inline bool ReadStopped(ReadStop stop, std::string* error)
{
    if (!stop || !stop())
        return false;
    *error = kReadStopped;
    return true;
}
