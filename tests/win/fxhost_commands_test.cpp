// fxhost's commands other than apply, and its command-line conventions.
#include <algorithm>

#include "tests/win/fxhost_support.h"

// Runs fxhost once for each command line and judges the run from outside, by its exit status,
// stdout and stderr. Success is 0, a run that breaks is 1 and a command line the host refuses is
// 2. Each expected text is looked for as a piece of the output, so other wording around it may
// change freely. The tests share no state and can run in any order.
TEST(HostCommands, QueryPrintsTheModulesAnswers)
{
    const HostRun run = RunHost({"query"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("GAMMA.zfx")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("query 0: answer 1")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("query 1 (units 1, capacity 1000): answer 1, value1 0, value2 0"))
        << run.out;
    EXPECT_NE(std::string::npos, run.out.find("query 2: answer 2")) << run.out;
}

TEST(HostCommands, UsageGoesToStderrWithStatusTwoAndHelpToStdoutWithZero)
{
    struct Case {
        std::vector<std::string> args;
        DWORD status;
        const char* stdoutHas;  // null: stdout stays empty
        // Unlike stdoutHas this must not be null: it goes straight to find, which reads it as a C
        // string.
        const char* stderrHas;
    } cases[] = {
        {{}, 2, nullptr, "usage: fxhost apply"},
        {{"paint"}, 2, nullptr, "unknown command \"paint\""},
        {{"apply", "in.png"}, 2, nullptr, "-o OUT or --out-dir DIR"},
        {{"apply", "--bogus"}, 2, nullptr, "fxhost: apply has no option --bogus; try fxhost help apply"},
        {{"--help"}, 0, "usage: fxhost apply", ""},
        {{"help", "apply"}, 0, "--out-dir DIR", ""},
    };
    for (const Case& c : cases) {
        const HostRun run = RunHost(c.args);
        // An empty args has no args[0] to read, so the bare run needs a label of its own.
        SCOPED_TRACE(c.args.empty() ? std::string("no arguments") : c.args[0]);
        EXPECT_EQ(c.status, run.exitCode);
        if (c.stdoutHas)
            EXPECT_NE(std::string::npos, run.out.find(c.stdoutHas)) << run.out;
        else
            EXPECT_EQ("", run.out);
        EXPECT_NE(std::string::npos, run.err.find(c.stderrHas)) << run.err;
        // A command-line error is one line, not the whole usage after it.
        if (c.status == 2 && !c.args.empty())
            EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    }
}

TEST(HostCommands, HelpCallsTheProgramByTheNameItWasRunUnder)
{
    const HostRun run = RunHost({"--help"}, std::string(), {"FXHOST_PROGRAM_NAME=./fx"});
    EXPECT_EQ(0u, run.exitCode);
    // Position 0, not just found: the output has to begin with the name given in the environment.
    EXPECT_EQ(0u, run.out.find("./fx: ")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("usage: ./fx apply")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("fxhost apply")) << run.out;
}

TEST(HostCommands, NamesAModuleThatCannotBeLoaded)
{
    const HostRun run = RunHost({"query", "--effect", "no-such-effect.zfx"});
    // Status 1 and not 2: the command line is well formed, and the failure comes from loading the
    // module.
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("cannot load the effect module")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("no-such-effect.zfx")) << run.err;
}

// However a run breaks, it ends with status 1 and a message: 3 is only for
// a stop the user asked for (abort() and an unhandled exception give 3 by
// themselves).
TEST(HostCommands, EveryWayARunBreaksIsAReportedFailure)
{
    struct Case {
        const char* fault;
        const char* message;
    } cases[] = {
        {"bad_alloc", "fxhost: not enough memory"},
        {"exception", "fxhost: an unexpected failure: test fault"},
        {"thread", "fxhost: an unexpected failure: test fault in a thread"},
        {"abort", "fxhost: an internal failure ended the run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The fault travels in the environment, as in FXHOST_TEST_FAULT=thread, so the command
        // line stays the plain query that ends with 0 in the first test. The std::string is needed
        // because a literal and a const char* cannot be added.
        const HostRun run = RunHost({"query"}, std::string(), {std::string("FXHOST_TEST_FAULT=") + c.fault});
        EXPECT_EQ(1u, run.exitCode);
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
    }
}

TEST(HostCommands, VersionNamesTheHostTheModuleAndTheCodecLibraries)
{
    const HostRun run = RunHost({"--version"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    // Library versions stop at the series, so libpng 1.6. accepts any 1.6 release, but a move to
    // 1.7 fails here. Each piece is searched from the start, so their order is not checked.
    for (const char* part : {"fxhost 1.0", "codec libraries: libjpeg-turbo 2.", ", libpng 1.6.", ", libtiff 4.",
                             ", giflib 5.", ", libwebp 1.", ", zlib 1.",
                             "module GAMMA.zfx: \"Color Adjust>Gamma Correction\""})
        EXPECT_NE(std::string::npos, run.out.find(part)) << part << "\n" << run.out;
    // Query answers this same module name with 1, so a 2 tells a refused command line from a
    // failed load.
    const HostRun missing = RunHost({"--version", "--effect", "no-such-effect.zfx"});
    EXPECT_EQ(2u, missing.exitCode) << "--version takes nothing after it: " << missing.err;
}
