/*
 * Raises, on the calling thread or on a thread of its own, the fault an environment variable names
 * by exact text; other texts do nothing.
 */
#include "host/program/test_faults.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

#include "host/driver/host_variables.h"

void RaiseTestFault()
{
    const char* fault = std::getenv(kTestFaultVariable.name);
    if (!fault)
        return;
    if (std::strcmp(fault, "bad_alloc") == 0)
        throw std::bad_alloc();
    if (std::strcmp(fault, "exception") == 0)
        throw std::runtime_error("test fault");
    if (std::strcmp(fault, "abort") == 0)
        std::abort();
    if (std::strcmp(fault, "thread") == 0) {
        // The exception leaves the thread's function uncaught, so std::terminate ends the process;
        // a catch around the caller never sees it.
        std::thread thrower([] { throw std::runtime_error("test fault in a thread"); });
        thrower.join();
    }
}
