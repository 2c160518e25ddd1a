// fxhost apply finds what it can before it reads an image: every such
// problem is reported before the first file is processed, named as the
// user typed it.
#include "tests/win/fxhost_support.h"

namespace {

class Preflight : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        const Picture grey = MakePicture(16, 4, 1);
        for (const char* name : {"a.png", "one\\x.png", "two\\x.png"}) {
            CreateDirectoryA(path("one").c_str(), nullptr);
            CreateDirectoryA(path("two").c_str(), nullptr);
            ASSERT_TRUE(WritePng(path(name), grey));
        }
        WriteFileBytes(path("c.pcx"), "\x0a\x05\x01\x08");
        WriteFileBytes(path("file"), "a file, not a folder");
        CreateDirectoryA(path("folder.png").c_str(), nullptr);
    }
};

} // namespace

// The run is stopped in the first file, so whatever it says about the
// others was found before any work.
TEST_F(Preflight, ProblemsOfLaterFilesAreReportedBeforeTheFirstIsProcessed)
{
    const HostRun run = RunHost({"apply", "--gamma", "2.0", "a.png", "folder.png", "missing.png", "c.pcx",
                                 "one/x.png", "two/x.png", "--out-dir", "new/deeper"},
                                folder(), {"FXHOST_CTRL_C_AT_REPORT=1"});
    EXPECT_EQ(3u, run.exitCode) << run.err;
    for (const char* said : {"folder.png: is a folder, not an image file", "missing.png: no such file",
                             "c.pcx: its extension names no format the host writes, so its output in new/deeper would "
                             "have none; give --format",
                             "two/x.png and one/x.png would both be written to new/deeper/x.png"})
        EXPECT_NE(std::string::npos, run.err.find(said)) << said << "\n" << run.err;
    // Words first; the code only as a detail.
    EXPECT_EQ(std::string::npos, run.err.find("missing.png: (")) << run.err;
    EXPECT_TRUE(GetFileAttributesA(path("new\\deeper").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(FileExists(path("new\\deeper\\a.png")));
}

TEST_F(Preflight, RunsThatCannotSucceedFailBeforeAnyWork)
{
    struct Case {
        std::vector<std::string> args;
        DWORD status;
        const char* message;
    } cases[] = {
        {{"apply", "", "-o", "out.png"}, 2, "an empty file name"},
        {{"apply", "--parms", "0 99 10 10 10", "a.png", "-o", "out.png"}, 2, "L0 is a level from 1 to 40"},
        {{"apply", "a.png", "--out-dir", "file"}, 1, "cannot create the folder file: file is a file, not a folder"},
        {{"apply", "a.png", "--out-dir", "file/sub"}, 1, "cannot create the folder file/sub: file is a file"},
        {{"apply", "folder.png", "-o", "out.png"}, 1, "folder.png: is a folder, not an image file"},
        {{"apply", "a.png", "-o", "folder.png"}, 1, "the output folder.png is a folder"},
        {{"panel", "folder.png", "--screenshot", "shot.png"}, 1, "folder.png: is a folder, not an image file"},
        {{"apply", "a.png", "-o", "file/out.png"}, 1, "cannot create the folder file/: file is a file, not a folder"},
        {{"query", "--effect", "folder.png"}, 1, "cannot load the effect module folder.png: it is a folder"},
        {{"apply", "a.png", "-o", "Z:/proc/fx-out.png"}, 1, "cannot write Z:/proc/fx-out.png: cannot create a file in the folder Z:/proc/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const HostRun run = RunHost(c.args, folder());
        EXPECT_EQ(c.status, run.exitCode);
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        EXPECT_EQ("", run.out);
        EXPECT_FALSE(FileExists(path("out.png")));
    }
}

// A folder as an input: its image files in every subfolder, their tree
// mirrored under --out-dir (made as needed), in the format --format names;
// files of no image format are passed over. -o makes its folder too.
TEST_F(Preflight, AFolderInputIsMirroredUnderTheOutputFolder)
{
    const HostRun run = RunHost({"apply", "--gamma", "2.0", ".", "--out-dir", "mirror", "--format", "bmp"}, folder());
    EXPECT_EQ(0u, run.exitCode) << run.err;
    for (const char* name : {"mirror\\a.bmp", "mirror\\one\\x.bmp", "mirror\\two\\x.bmp"})
        EXPECT_TRUE(FileExists(path(name))) << name << "\n" << run.out;
    EXPECT_FALSE(FileExists(path("mirror\\c.bmp"))) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("./one/x.png -> mirror/one/x.bmp")) << run.out;

    const HostRun single = RunHost({"apply", "--gamma", "2.0", "a.png", "-onew/deeper/a.jpg"}, folder());
    EXPECT_EQ(0u, single.exitCode) << single.err;
    EXPECT_TRUE(FileExists(path("new\\deeper\\a.jpg")));
}
