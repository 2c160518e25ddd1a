// The reference host's command line and --gamma option, natively.
#include <gtest/gtest.h>

#include "host/fxhost/command_line.h"
#include "host/fxhost/gamma_option.h"
#include "host/fxhost/image_files.h"

TEST(GammaOption, TakesMultiplesOfATenthFromATenthToFour)
{
    struct Case {
        const char* text;
        int32_t level;  // 0: refused
    } cases[] = {
        {"2.2", 22}, {"2", 20},   {"2.0", 20}, {"2.20", 22}, {"0.1", 1},  {".5", 5},     {"4", 40},
        {"4.0", 40}, {"1.", 0},   {"0", 0},    {"0.0", 0},   {"4.1", 0},  {"2.25", 0},   {"-1", 0},
        {"+2", 0},   {"", 0},     {".", 0},    {"2.2x", 0},  {" 2", 0},   {"99999999999", 0}, {"1e1", 0},
    };
    for (const Case& c : cases) {
        int32_t level = 0;
        EXPECT_EQ(c.level != 0, ParseGammaLevel(c.text, &level)) << '"' << c.text << '"';
        if (c.level != 0)
            EXPECT_EQ(c.level, level) << c.text;
    }
}

TEST(GammaOption, OneGammaLocksTheChannelsAndSeveralSetThemApart)
{
    struct Case {
        const char* option;
        const char* parms;  // null: refused
    } cases[] = {
        {"2.2", "1 22 22 22 22"},       {"2,1,0.5", "0 20 10 5 10"}, {"0.1,0.2,0.3,4", "0 1 2 3 40"},
        {"2,1", nullptr},               {"1,1,1,1,1", nullptr},      {"2,,1", nullptr},
        {"2,1,5", nullptr},
    };
    for (const Case& c : cases) {
        std::string parms, error;
        const bool ok = GammaOptionToParms(c.option, &parms, &error);
        EXPECT_EQ(c.parms != nullptr, ok) << c.option;
        if (c.parms)
            EXPECT_EQ(c.parms, parms) << c.option;
        else
            EXPECT_NE(std::string::npos, error.find("--gamma")) << error;
    }
}

TEST(HostCommandLine, ReadsApplyWithItsOptionsInEitherSpelling)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"apply", "--gamma=2.0", "--effect", "X.zfx", "--out-dir", "d", "a.png",
                                  "--overwrite", "--", "-b.png", "--model"},
                                 &line, &error))
        << error;
    EXPECT_EQ(Command::Apply, line.command);
    EXPECT_EQ("X.zfx", line.effect);
    EXPECT_EQ("1 20 20 20 20", line.parms);
    EXPECT_EQ("d", line.outDir);
    EXPECT_TRUE(line.overwrite);
    // After "--" everything is a file name, "--model" included.
    EXPECT_EQ((std::vector<std::string>{"a.png", "-b.png", "--model"}), line.inputs);
}

TEST(HostCommandLine, RefusesCommandsThatCannotRun)
{
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"paint"},
        {"apply", "a.png"},                             // no output named
        {"apply", "a.png", "b.png", "-o", "x.png"},     // -o for two inputs
        {"apply", "a.png", "-o", "x.png", "--out-dir", "d"},
        {"apply", "-o", "chart.gif"},                   // no format for the extension
        {"apply", "a.png", "-o", "x.png", "--model", "rgb"},
        {"apply", "--parms", "1 2 3 4 5", "--gamma", "2"},
        {"apply", "--parms", ""},                       // not the defaults: five zeros to the effect
        {"apply", "--model", "lab"},
        {"apply", "-o"},                                // value missing
        {"apply", "--overwrite=yes"},
        {"query", "--screenshot", "a.png"},             // not an option of query
        {"query", "a.png"},
        {"panel", "a.png", "b.png"},
        {"panel", "--screenshot", "shot.bmp"},
        {"help", "paint"},
    };
    for (const std::vector<std::string>& args : refused) {
        CommandLine line;
        std::string error;
        std::string shown;
        for (const std::string& a : args)
            shown += a + " ";
        EXPECT_FALSE(ParseCommandLine(args, &line, &error)) << shown;
        EXPECT_FALSE(error.empty()) << shown;
    }
}

TEST(HostCommandLine, HelpAnswersForTheCommandItFollows)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"panel", "--model", "cmyk", "--help"}, &line, &error));
    EXPECT_EQ(Command::Help, line.command);
    EXPECT_EQ(Command::Panel, line.helpTopic);
    EXPECT_NE(std::string::npos, HelpText(line.helpTopic).find("--screenshot"));
}

TEST(HostFileNames, BatchOutputsKeepTheInputsNamesInTheFolder)
{
    EXPECT_EQ("out\\a.png", OutputPathIn("out", "C:\\images\\a.png"));
    EXPECT_EQ("out/a.png", OutputPathIn("out/", "images/a.png"));
    EXPECT_EQ("D:a.png", OutputPathIn("D:", "a.png"));
    EXPECT_EQ("a.png", OutputPathIn("", "x/a.png"));
    EXPECT_EQ(ImageFileKind::Jpeg, ImageFileKindOf("dir.png\\Photo.JPEG"));
    EXPECT_EQ(ImageFileKind::Unknown, ImageFileKindOf("images.tif\\noext"));
}
