// fxhost's outputs on disk: written to a temporary file of its own beside
// the output and moved into place, never through a file or link that was
// already there.
#include <set>
#include <vector>

#include "host/program/test_chart.h"
#include "host/run/temporary_names.h"
#include "tests/win/fxhost_support.h"
#include "tests/win/unix_shell.h"

namespace {

const uint64_t kSeed = 20261224;
const char kEarlierOutput[] = "the earlier output";
const char kTargetText[] = "a file a planted link points to";
const char kPlantedText[] = "a file that was there first";

// The names a Unix listing shows: Wine's own leaves out dangling links.
std::set<std::string> LinesOf(const std::string& text)
{
    std::set<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.insert(text.substr(start, end - start));
    return lines;
}

class OutputFiles : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        unixFolder_ = UnixPathOf(folder());
        ASSERT_FALSE(unixFolder_.empty());
        WriteFileBytes(path("target"), kTargetText);
        WriteFileBytes(path("out.png"), kEarlierOutput);
    }

    // Wine neither lists nor deletes dangling links.
    void TearDown() override
    {
        std::string error;
        EXPECT_TRUE(RunUnixShell("rm -rf " + ShellQuoted(unixFolder_), &error)) << error;
        HostTest::TearDown();
    }

    // At each of the first `count` names the host tries for an output in
    // the folder: a link to "target", an ordinary file, or a link to
    // "absent", which does not exist, in turn.
    void plant(int count)
    {
        TemporaryNames names(kSeed);
        std::string script = "cd " + ShellQuoted(unixFolder_);
        for (int i = 0; i < count; ++i) {
            const std::string name = names.next();
            planted_.push_back(name);
            switch (i % 3) {
            case 0: script += " && ln -s target " + ShellQuoted(name); break;
            case 1: script += " && printf %s " + ShellQuoted(kPlantedText) + " > " + ShellQuoted(name); break;
            default: script += " && ln -s absent " + ShellQuoted(name); break;
            }
        }
        std::string error;
        ASSERT_TRUE(RunUnixShell(script, &error)) << error;
    }

    HostRun applyToChart()
    {
        return RunHost({"apply", "--gamma", "2.2", "-o", "out.png"}, folder(),
                       {"FXHOST_TEMPORARY_SEED=" + std::to_string(kSeed)});
    }

    // Every planted name holds what it held (each link still a link to its
    // target), the targets too, and the folder holds nothing else but the
    // output.
    void expectPlantedAsTheyWere()
    {
        std::string script = "cd " + ShellQuoted(unixFolder_);
        for (size_t i = 0; i < planted_.size(); ++i) {
            const std::string name = ShellQuoted(planted_[i]);
            switch (i % 3) {
            case 0: script += " && test -L " + name + " && readlink " + name + " | grep -qx target"; break;
            case 1: EXPECT_EQ(kPlantedText, ReadFileBytes(path(planted_[i]))) << planted_[i]; break;
            default: script += " && test -L " + name + " && readlink " + name + " | grep -qx absent"; break;
            }
        }
        std::string error;
        EXPECT_TRUE(RunUnixShell(script, &error)) << error;
        EXPECT_EQ(kTargetText, ReadFileBytes(path("target")));
        std::set<std::string> expected(planted_.begin(), planted_.end());
        expected.insert({"target", "out.png"});
        EXPECT_EQ(expected, listing());
    }

    // Every name in the folder, as the Unix side lists them.
    std::set<std::string> listing()
    {
        const std::string file = folder() + ".listing";
        std::string error;
        EXPECT_TRUE(RunUnixShell("ls -A " + ShellQuoted(unixFolder_) + " > " + ShellQuoted(UnixPathOf(file)), &error))
            << error;
        const std::set<std::string> names = LinesOf(ReadFileBytes(file));
        DeleteFileA(file.c_str());
        return names;
    }

private:
    std::string unixFolder_;
    std::vector<std::string> planted_;
};

} // namespace

TEST_F(OutputFiles, FilesAndLinksAtEveryTemporaryNameFailTheRunAndStayAsTheyWere)
{
    plant(kTemporaryNameAttempts);
    const HostRun run = applyToChart();
    EXPECT_EQ(1u, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("cannot write out.png")) << run.err;
    EXPECT_EQ(kEarlierOutput, ReadFileBytes(path("out.png")));
    expectPlantedAsTheyWere();
}

TEST_F(OutputFiles, TemporaryNamesAlreadyTakenArePassedOverAndLeftAsTheyWere)
{
    plant(kTemporaryNameAttempts - 1);
    const HostRun run = applyToChart();
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_EQ(kChartWidth, ReadPng(path("out.png")).width);
    expectPlantedAsTheyWere();
}

// The temporary's name does not grow with the output's: an output name as
// long as the file system takes is written like any other.
TEST_F(OutputFiles, AnOutputNameAsLongAsTheFileSystemTakesIsWritten)
{
    const std::string name = std::string(255 - 4, 'n') + ".png";
    const HostRun run = RunHost({"apply", "--gamma", "2.2", "-o", name}, folder());
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_EQ(kChartWidth, ReadPng(path(name)).width);
    EXPECT_EQ((std::set<std::string>{"target", "out.png", name}), listing());
}

// A write that fails (the format cannot hold the samples) and a run
// stopped by the user leave the earlier output and nothing else.
TEST_F(OutputFiles, FailedAndStoppedRunsLeaveTheEarlierOutputAndNoOtherFile)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> environment;
        DWORD status;
    } cases[] = {
        {{"apply", "--model", "cmyk", "-o", "out.png"}, {}, 1},
        {{"apply", "--gamma", "2.0", "-o", "out.png"}, {"FXHOST_CTRL_C_AT_REPORT=3"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const HostRun run = RunHost(c.args, folder(), c.environment);
        EXPECT_EQ(c.status, run.exitCode) << run.err;
        EXPECT_EQ(kEarlierOutput, ReadFileBytes(path("out.png")));
        EXPECT_EQ((std::set<std::string>{"target", "out.png"}), listing());
    }
}

// Names outside ASCII reach the disk and the messages intact: read and
// written through the wide calls, printed in UTF-8.
TEST_F(OutputFiles, NamesOutsideAsciiAreReadWrittenAndShownIntact)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the names below are written in code page 1252, not " << GetACP();
    HostRun run = RunHost({"apply", "-o", "chart.png"}, folder());
    ASSERT_EQ(0u, run.exitCode) << run.err;
    ASSERT_TRUE(MoveFileA(path("chart.png").c_str(), path("caf\xe9.png").c_str()));

    run = RunHost({"apply", "--gamma", "2.0", "caf\xe9.png", "-o", "out \xe9.png"}, folder());
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("caf\xc3\xa9.png -> out \xc3\xa9.png")) << run.out;
    EXPECT_EQ((std::set<std::string>{"target", "out.png", "caf\xc3\xa9.png", "out \xc3\xa9.png"}), listing());
}
