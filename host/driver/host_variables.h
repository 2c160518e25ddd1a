// Every environment variable the host reads, in one list: the ones the
// programs that run it set, and the ones the tests set to reach a path on
// purpose. Each is read where it acts. No Windows header.
#pragma once

// A variable's name in the two widths the C runtime and the system take.
struct HostVariable {
    const char* name;
    const wchar_t* wideName;
};
#define FXHOST_VARIABLE(suffix) HostVariable{"FXHOST_" #suffix, L"FXHOST_" #suffix}

// Set by ./fx: the name the help texts call the program by.
constexpr HostVariable kProgramNameVariable = FXHOST_VARIABLE(PROGRAM_NAME);
// Set by ./fx: stdout and stderr end their lines in LF alone, as Unix
// programs read them, rather than in CR LF.
constexpr HostVariable kUnixLinesVariable = FXHOST_VARIABLE(UNIX_LINES);
// Set by ./fx's Wine session: a file the host makes once its Ctrl+C handler
// is in place, before which ./fx sends it no stop.
constexpr HostVariable kStopReadyFileVariable = FXHOST_VARIABLE(STOP_READY_FILE);
// Set by own_desktop.exe, which runs the host as its child: the event it
// sets to pass the console's stop on.
constexpr HostVariable kStopEventVariable = FXHOST_VARIABLE(STOP_EVENT);

// Set by the tests: the seed of the temporary names, so that a test can
// make a name taken.
constexpr HostVariable kTemporarySeedVariable = FXHOST_VARIABLE(TEMPORARY_SEED);
// Set by the tests: bands of this many bytes (at least a row), to meet band
// boundaries on small images.
constexpr HostVariable kBandBytesVariable = FXHOST_VARIABLE(BAND_BYTES);
// Set by the tests: the N-th progress report (1-based) of the process acts
// as if Ctrl+C had been pressed just before it.
constexpr HostVariable kCtrlCAtReportVariable = FXHOST_VARIABLE(CTRL_C_AT_REPORT);
// Set by the tests: the run's peak working set on stderr, to watch that a
// run's memory does not grow with the image.
constexpr HostVariable kReportPeakMemoryVariable = FXHOST_VARIABLE(REPORT_PEAK_MEMORY);
// Set by the tests: a fault raised at once (bad_alloc, exception, abort, or
// thread: an exception in another thread), to show that each ends as a
// reported failure.
constexpr HostVariable kTestFaultVariable = FXHOST_VARIABLE(TEST_FAULT);

#undef FXHOST_VARIABLE
