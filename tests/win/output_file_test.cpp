// OutputFile as the image writers use it: bytes through its stream, then
// commit or nothing; what is left on disk either way.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "host/run/output_file.h"
#include "tests/win/fxhost_support.h"

namespace {

// Both are arrays with a terminating zero, so `sizeof kNew - 1` is the number of bytes a test
// writes, and comparing with a std::string stops at that zero.
const char kEarlier[] = "the earlier output";
const char kNew[] = "the new output, whole";

// Each test starts with an out.bin that already holds kEarlier, so an output left alone can be
// told from one that was replaced, emptied or deleted.
class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // The test name and process id keep tests and parallel runs apart. CreateDirectoryA fails
        // on a folder that already exists, so a test never starts among leftovers.
        folder_ = std::string(temp) + "fx-output-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                  "-" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << folder_;
        output_ = folder_ + "/out.bin";
        WriteFileBytes(output_, kEarlier);
    }
    void TearDown() override
    {
        // RemoveDirectoryA takes only an empty folder, so the files go first. DeleteFileA does not
        // remove folders: a test that makes one must remove it itself.
        for (const std::string& name : files())
            DeleteFileA((folder_ + "\\" + name).c_str());
        RemoveDirectoryA(folder_.c_str());
    }

    // Bare names, subfolders included, so one comparison shows both a lost output and a leftover
    // temporary.
    std::set<std::string> files() const
    {
        const std::vector<std::string> names = FilesIn(folder_);
        return std::set<std::string>(names.begin(), names.end());
    }

    std::string folder_, output_;
};

} // namespace

TEST_F(OutputFileTest, TheOutputChangesOnlyOnCommitAndThenWhole)
{
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.create(output_, &error)) << error;
    ASSERT_NE(nullptr, file.stream());
    ASSERT_EQ(sizeof kNew - 1, std::fwrite(kNew, 1, sizeof kNew - 1, file.stream()));
    // Beside the output, in its folder, until the commit.
    EXPECT_EQ(folder_ + "/", file.temporaryPath().substr(0, folder_.size() + 1));
    // The earlier out.bin and the temporary.
    EXPECT_EQ(2u, files().size());
    EXPECT_EQ(kEarlier, ReadFileBytes(output_));

    ASSERT_TRUE(file.commit(&error)) << error;
    EXPECT_EQ(kNew, ReadFileBytes(output_));
    EXPECT_EQ(std::set<std::string>{"out.bin"}, files());
}

TEST_F(OutputFileTest, WithoutACommitNothingIsLeftAndTheEarlierOutputStays)
{
    std::string error;
    {
        // The end of this block destroys the object with neither commit nor abandon called, so the
        // destructor alone must clean up.
        OutputFile dropped;
        ASSERT_TRUE(dropped.create(output_, &error)) << error;
        std::fputs(kNew, dropped.stream());
    }
    OutputFile abandoned;
    ASSERT_TRUE(abandoned.create(output_, &error)) << error;
    std::fputs(kNew, abandoned.stream());
    abandoned.abandon();
    EXPECT_EQ(nullptr, abandoned.stream());
    EXPECT_FALSE(abandoned.commit(&error));
    // `abandoned` is still in scope here, so its temporary was removed by abandon() and not by the
    // destructor. The same check covers what `dropped` left.
    EXPECT_EQ(kEarlier, ReadFileBytes(output_));
    EXPECT_EQ(std::set<std::string>{"out.bin"}, files());
}

TEST_F(OutputFileTest, AFolderInTheOutputsPlaceFailsTheCommitAndLeavesNothing)
{
    const std::string taken = folder_ + "/taken";
    ASSERT_TRUE(CreateDirectoryA(taken.c_str(), nullptr));
    OutputFile file;
    std::string error;
    // Creating succeeds although a folder has the output's name; the conflict only shows at the
    // commit.
    ASSERT_TRUE(file.create(taken, &error)) << error;
    std::fputs(kNew, file.stream());
    EXPECT_FALSE(file.commit(&error));
    EXPECT_NE(std::string::npos, error.find(taken + ": it is a folder")) << error;
    // The object still exists, so the failed commit itself removed the temporary. The extra
    // parentheses keep the macro from splitting the braces at the comma.
    EXPECT_EQ((std::set<std::string>{"out.bin", "taken"}), files());
    RemoveDirectoryA(taken.c_str());
}

// A writer may seek (TIFF directories); offsets past 4 GiB are held. The
// file is sparse on the disks the tests run on.
TEST_F(OutputFileTest, TheStreamTakesOffsetsPastFourGigabytes)
{
    // 4294967306, which cut to 32 bits would be 10. Hence the 64-bit seek and tell: `long` has 32
    // bits on Windows.
    const long long offset = (1LL << 32) + 10;
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.create(output_, &error)) << error;
    ASSERT_EQ(0, _fseeki64(file.stream(), offset, SEEK_SET));
    ASSERT_EQ('x', std::fputc('x', file.stream()));
    EXPECT_EQ(offset + 1, _ftelli64(file.stream()));
    ASSERT_TRUE(file.commit(&error)) << error;
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(output_.c_str(), GetFileExInfoStandard, &data));
    // One byte written at the offset makes the size 4294967307: high part 1, low part 11.
    EXPECT_EQ(static_cast<unsigned long long>(offset + 1),
              (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

TEST_F(OutputFileTest, NoFolderNoFileAndAMessageInWords)
{
    OutputFile file;
    std::string error;
    EXPECT_FALSE(file.create(folder_ + "/no-such-folder/out.bin", &error));
    const std::string missing = folder_ + "/no-such-folder/";
    // The message names the folder with its trailing slash, spelled as the caller gave it.
    EXPECT_EQ("cannot write " + missing + "out.bin: the folder " + missing + " does not exist", error);
    EXPECT_EQ(nullptr, file.stream());
}

// A process ended from outside while it writes (TerminateProcess, the
// console closed, Wine's server ending it) runs none of its clean-up; the
// system still deletes the temporary. The child runs this test again from
// its start: it finds the parent's folder in the environment.
TEST(OutputFileEnded, AProcessEndedWhileWritingLeavesNoTemporary)
{
    const char kFolderVariable[] = "FX_OUTPUT_TEST_ENDED_FOLDER";
    char shared[MAX_PATH] = "";
    // An unset variable gives 0, which marks the parent. The child could not rebuild the folder's
    // name, since its process id differs.
    const bool child = GetEnvironmentVariableA(kFolderVariable, shared, MAX_PATH) > 0;
    std::string folder = shared;
    if (!child) {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "fx-output-ended-" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
        WriteFileBytes(folder + "\\out.bin", kEarlier);
        // Set before EXPECT_EXIT, because the child takes its environment from this process when
        // it starts.
        SetEnvironmentVariableA(kFolderVariable, folder.c_str());
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 7 proves the child got as far as TerminateProcess; a failed create ends with 1.
    // The flush hands the bytes to the system first, so the temporary is not empty when the
    // process ends.
    EXPECT_EXIT(
        {
            OutputFile file;
            std::string error;
            if (!file.create(folder + "\\out.bin", &error))
                std::_Exit(1);
            std::fputs(kNew, file.stream());
            std::fflush(file.stream());
            TerminateProcess(GetCurrentProcess(), 7);
        },
        ::testing::ExitedWithCode(7), "");
    // Otherwise a repeat of this test in the same process would take itself for the child.
    SetEnvironmentVariableA(kFolderVariable, nullptr);

    EXPECT_EQ(kEarlier, ReadFileBytes(folder + "\\out.bin"));
    const std::vector<std::string> names = FilesIn(folder);
    EXPECT_EQ(std::vector<std::string>{"out.bin"}, names);
    // Deletes whatever was found, so the folder can go even when the check above failed.
    for (const std::string& name : names)
        DeleteFileA((folder + "\\" + name).c_str());
    RemoveDirectoryA(folder.c_str());
}
