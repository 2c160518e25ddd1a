// The reference host's command line and --gamma option, natively.
#include <gtest/gtest.h>

#include "host/imageio/file_names.h"
#include "host/program/command_line.h"
#include "host/program/command_options.h"
#include "host/program/gamma_option.h"
#include "host/program/progress_bar.h"

// A level is ten times the gamma, so "2.2" reads as 22 and "0.1" as 1. Zeros past the first
// decimal change nothing ("2.20" is 22), but "2.25" falls between two levels and is refused. A
// point needs a digit after it, though not before it: ".5" is 5, "1." is refused. Signs, blanks
// and exponents are refused too.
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
        // The level is compared for accepted texts only; what a refusal leaves in it is not part
        // of the test.
        if (c.level != 0)
            EXPECT_EQ(c.level, level) << c.text;
    }
}

// The parameter text is the lock, then four levels. One gamma sets the lock to 1 and is repeated
// four times. Three gammas leave the lock at 0 and the fourth level at 10, which is gamma 1.0:
// "2,1,0.5" gives "0 20 10 5 10". Two or five values, an empty one, or one out of range refuse the
// whole option.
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

// Options and file names may be mixed, and a value may follow its option after "=" or as the next
// argument. The gamma has no field of its own here: it arrives in parms, already turned into the
// effect's text.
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

// An apply with no file name at all parses, as the tests below rely on, so a row such as --model
// lab is refused for its option and not for want of an input. Naming an input is what makes an
// output necessary.
TEST(HostCommandLine, RefusesCommandsThatCannotRun)
{
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"paint"},
        {"apply", "a.png"},                             // no output named
        {"apply", "a.png", "b.png", "-o", "x.png"},     // -o for two inputs
        {"apply", "a.png", "-o", "x.png", "--out-dir", "d"},
        {"apply", "-o", "chart.pcx"},                   // no format for the extension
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
        // Only the presence of a message is checked here; the wording is compared in the next
        // test.
        EXPECT_FALSE(error.empty()) << shown;
    }
}

// Parameter texts are read strictly: five whole numbers separated by spaces, the lock first and
// then L0 to L3, so the final 0 of "1 10 10 10 0" is reported as L3. A tab does not separate
// numbers. The job count of twenty nines is larger than 64 bits can hold and must be refused, not
// wrapped into the range from 1 to 64.
TEST(HostCommandLine, RefusesBadValuesSayingWhatIsWrong)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;  // a part of the message
    } cases[] = {
        {{"apply", "", "-o", "x.png"}, "empty file name"},  // an unset shell variable
        {{"apply", "a.png", "--", "", "--out-dir", "d"}, "empty file name"},
        {{"panel", ""}, "empty file name"},
        {{"apply", "--parms", "hello"}, "\"hello\" is not a whole number"},
        {{"apply", "--parms", "0 22 10"}, "has 3 number(s); it takes 5"},
        {{"apply", "--parms", "0 20 10 5 10 7"}, "has 6 number(s)"},
        {{"apply", "--parms", "0 99 10 10 10"}, "L0 is a level from 1 to 40"},
        {{"apply", "--parms", "1 10 10 10 0"}, "L3 is a level from 1 to 40"},
        {{"apply", "--parms", "2 10 10 10 10"}, "LOCK is 0 or 1, not 2"},
        {{"apply", "--parms", "0 -5 10 10 10"}, "\"-5\" is not a whole number"},
        {{"apply", "--parms", "0 10,10 10 10"}, "\"10,10\" is not a whole number"},
        {{"apply", "--parms", "0 20 10\t5 10"}, "\"10\t5\" is not a whole number"},  // the module reads 105
        {{"panel", "--parms", "1 2 3"}, "it takes 5"},
        {{"apply", "--quality", "0"}, "--quality is a JPEG quality from 1 to 100, not \"0\""},
        {{"apply", "--quality", "101"}, "--quality is a JPEG quality from 1 to 100"},
        {{"apply", "--quality", "9x"}, "--quality is a JPEG quality"},
        {{"apply", "--quality", "80", "--quality", "90"}, "--quality is given twice"},
        {{"apply", "--depth", "16"}, "--depth takes 8"},
        {{"apply", "--depth", ""}, "--depth takes 8"},
        {{"apply", "--jobs", "0"}, "--jobs is a number of threads from 1 to 64, not \"0\""},
        {{"apply", "--jobs", "65"}, "--jobs is a number of threads from 1 to 64"},
        {{"apply", "--jobs", "99999999999999999999"}, "--jobs is a number of threads"},
        {{"panel", "--jobs", "2"}, "panel has no option --jobs"},
    };
    for (const Case& c : cases) {
        CommandLine line;
        std::string error;
        std::string shown;
        // The brackets keep an empty argument visible in a failure's output.
        for (const std::string& a : c.args)
            shown += "[" + a + "] ";
        EXPECT_FALSE(ParseCommandLine(c.args, &line, &error)) << shown;
        EXPECT_NE(std::string::npos, error.find(c.message)) << shown << "gave: " << error;
    }
}

// A valid --parms text is handed on exactly as typed, outer and doubled spaces included; it is
// checked but not rewritten.
TEST(HostCommandLine, TakesTheEffectsTextAndTheImageOptions)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"apply", "--parms", " 0  20 10 5 10 ", "--quality=85", "--depth", "8", "--jobs",
                                  "64", "a.jpg", "-o", "b.jpg"},
                                 &line, &error))
        << error;
    EXPECT_EQ(" 0  20 10 5 10 ", line.parms);
    EXPECT_EQ(85, line.quality);
    EXPECT_EQ(8, line.depth);
    EXPECT_EQ(64, line.jobs);

    // The same CommandLine is parsed into again on purpose. It still holds 85, 8 and 64 from the
    // first parse, so the zeros below also show that a parse resets the options it is not given.
    ASSERT_TRUE(ParseCommandLine({"apply", "--parms", "1 1 40 40 40"}, &line, &error)) << error;
    EXPECT_EQ(0, line.quality);  // the input's
    EXPECT_EQ(0, line.depth);    // kept
    EXPECT_EQ(0, line.jobs);     // one per core
}

// A --help after a command replaces the command with Help and keeps the one it followed in
// helpTopic. The --screenshot option tells that the panel's own help was chosen.
TEST(HostCommandLine, HelpAnswersForTheCommandItFollows)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"panel", "--model", "cmyk", "--help"}, &line, &error));
    EXPECT_EQ(Command::Help, line.command);
    EXPECT_EQ(Command::Panel, line.helpTopic);
    EXPECT_NE(std::string::npos, HelpText(line.helpTopic, "fxhost").find("--screenshot"));
}

TEST(HostCommandLine, HelpNamesTheProgramAsItWasRun)
{
    for (const char* program : {"fxhost", "./fx"}) {
        const std::string usage = UsageText(program);
        // Position 0 means that the text begins with this, not merely that it holds it somewhere.
        EXPECT_EQ(0u, usage.find(std::string("usage: ") + program + " apply    [--effect FILE]")) << usage;
        // The seven spaces are as wide as "usage: ", so the later commands line up under the
        // first.
        EXPECT_NE(std::string::npos, usage.find(std::string("\n       ") + program + " register [--effect FILE]\n"))
            << usage;
        // None stands for the general help, which opens with the program's name and a colon; a
        // command's help opens with the name and a space.
        for (Command topic : {Command::None, Command::Apply, Command::Panel, Command::Register, Command::Query}) {
            const std::string help = HelpText(topic, program);
            EXPECT_EQ(0u, help.find(std::string(program) + (topic == Command::None ? ": " : " "))) << help;
            // Opening with the right name is not enough: the word PROGRAM may appear nowhere in
            // the text.
            EXPECT_EQ(std::string::npos, help.find("PROGRAM")) << help;
        }
    }
    // Run under another name, the help must not fall back to the usual one in its examples either.
    EXPECT_EQ(std::string::npos, HelpText(Command::Apply, "./fx").find("fxhost apply"));
}

// The separator put between folder and name is taken from the folder if it has one, otherwise from
// the input, otherwise it is a slash. That is why "out" with "C:\images\a.png" joins with a
// backslash, while "out/sub" with the same input joins with a slash.
TEST(HostFileNames, BatchOutputsKeepTheInputsNamesInTheFolder)
{
    EXPECT_EQ("out\\a.png", OutputPathIn("out", "C:\\images\\a.png"));
    EXPECT_EQ("out/a.png", OutputPathIn("out/", "images/a.png"));
    // Nothing is put after a bare drive: "D:\a.png" would name the drive's root instead of its
    // current folder.
    EXPECT_EQ("D:a.png", OutputPathIn("D:", "a.png"));
    EXPECT_EQ("a.png", OutputPathIn("", "x/a.png"));
    // Joined as the user writes names: backslashes only where given.
    EXPECT_EQ("out/sub/a.png", OutputPathIn("out/sub", "C:\\images\\a.png"));
    EXPECT_EQ("out/a.png", OutputPathIn("out", "a.png"));
    EXPECT_EQ("out/a.png", OutputPathIn("out", "images/a.png"));
    // The extension is looked for in the last part of the path and in any case of letters; a dot
    // in a folder's name does not count, as the next line shows.
    EXPECT_EQ(ImageFileKind::Jpeg, ImageFileKindOf("dir.png\\Photo.JPEG"));
    EXPECT_EQ(ImageFileKind::Unknown, ImageFileKindOf("images.tif\\noext"));
}

// Every option in the table has a rule, words for its help, a place in the
// help of each command that takes it, and is taken by those commands alone,
// in each of its spellings; an option without a rule fails here.
TEST(HostCommandOptions, EachOptionIsReadByItsRuleForItsCommandsOnly)
{
    // The names are what a user types for each command, used below to build argument lists. Help
    // and Version have no row, so no option is tried with them.
    const struct {
        Command command;
        const char* name;
    } commands[] = {{Command::Apply, "apply"}, {Command::Panel, "panel"}, {Command::Register, "register"},
                    {Command::Query, "query"}};
    size_t count = 0;
    const CommandOption* options = CommandOptions(&count);
    // With an empty table the loop would check nothing and the test would pass.
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; ++i) {
        const CommandOption& option = options[i];
        const std::string name = option.name;
        ASSERT_NE(nullptr, option.rule) << name << " has no rule";
        EXPECT_FALSE(option.help.empty()) << name;
        // An option either takes a value, and then has a sample of one, or has neither; the
        // spellings below depend on the sample being there.
        EXPECT_EQ(option.value == nullptr, option.example == nullptr) << name;
        for (const auto& c : commands) {
            const bool takes = (option.commands & CommandBit(c.command)) != 0;
            const std::string help = HelpText(c.command, "fxhost");
            // The two leading spaces, and the short name with its comma where there is one, match
            // the option's own entry in the list rather than a mention of it in other text.
            EXPECT_EQ(takes, help.find("  " + (option.shortName ? std::string(option.shortName) + ", " : "") + name) !=
                                 std::string::npos)
                << name << " in help " << c.name;
            std::vector<std::vector<std::string>> spellings;
            if (option.value) {
                // A value can stand apart, follow "=", or be glued to the short name, as in
                // "-oout/x.png". The sample is really parsed, so it must be valid for each command
                // that takes the option: a locked --parms text away from gamma 1.0, for example,
                // would be refused by panel.
                spellings = {{c.name, name, option.example}, {c.name, name + "=" + option.example}};
                if (option.shortName)
                    spellings.push_back({c.name, std::string(option.shortName) + option.example});
            } else {
                spellings = {{c.name, name}};
                if (option.shortName)
                    spellings.push_back({c.name, option.shortName});
            }
            for (const std::vector<std::string>& args : spellings) {
                CommandLine line;
                std::string error;
                EXPECT_EQ(takes, ParseCommandLine(args, &line, &error)) << args[1] << " for " << c.name << ": " << error;
                // A command that does not take the option must say so, even though the value given
                // with it is a good one.
                if (!takes)
                    EXPECT_NE(std::string::npos, error.find("has no option")) << error;
            }
            if (!takes)
                continue;
            CommandLine line;
            std::string error;
            if (option.value) {
                // The name is the last argument here, so there is nothing after it to read as the
                // value.
                EXPECT_FALSE(ParseCommandLine({c.name, name}, &line, &error)) << name;
                EXPECT_NE(std::string::npos, error.find("needs a value")) << error;
            } else {
                // A switch refuses "=1" instead of ignoring it, so "--overwrite=no" cannot be
                // mistaken for a way to turn it off.
                EXPECT_FALSE(ParseCommandLine({c.name, name + "=1"}, &line, &error)) << name;
                EXPECT_NE(std::string::npos, error.find("takes no value")) << error;
            }
        }
    }
}

TEST(HostCommandOptions, ReadTheNewOptionsAndTheirRules)
{
    CommandLine line;
    std::string error;
    // The format loses its leading dot but keeps the case it was typed in: ".PNG" is stored as
    // "PNG".
    ASSERT_TRUE(ParseCommandLine({"apply", "-q", "--format", ".PNG", "a.tif", "dir", "--out-dir", "out"}, &line, &error))
        << error;
    EXPECT_TRUE(line.quiet);
    EXPECT_EQ("PNG", line.format);
    ASSERT_TRUE(ParseCommandLine({"apply", "-oout/x.png", "a.tif"}, &line, &error)) << error;
    EXPECT_EQ("out/x.png", line.output);
    // After a short name the "=" is a separator and not the start of the value, so the output is
    // "x.png", not "=x.png".
    ASSERT_TRUE(ParseCommandLine({"apply", "-o=x.png", "a.tif"}, &line, &error)) << error;
    EXPECT_EQ("x.png", line.output);
    // This is accepted in the command's place, with no command before it.
    ASSERT_TRUE(ParseCommandLine({"--version"}, &line, &error)) << error;
    EXPECT_EQ(Command::Version, line.command);
    ASSERT_TRUE(ParseCommandLine({"panel", "--forget"}, &line, &error)) << error;
    EXPECT_TRUE(line.forget);
    // The panel opens at the gamma given: the channels equal, not locked
    // (a locked text would open at gamma 1.0).
    ASSERT_TRUE(ParseCommandLine({"panel", "--gamma", "2.2"}, &line, &error)) << error;
    EXPECT_EQ("0 22 22 22 22", line.parms);
    // The same option gives a locked text for apply, where no sliders have to open at it.
    // parmsFrom records which option the text came from.
    ASSERT_TRUE(ParseCommandLine({"apply", "--gamma", "2.2"}, &line, &error)) << error;
    EXPECT_EQ("1 22 22 22 22", line.parms);
    EXPECT_EQ("--gamma", line.parmsFrom);
    // A locked text is accepted for the panel when its levels are all 10, since gamma 1.0 is where
    // a locked text opens anyway. The first refused case below has 22 instead.
    ASSERT_TRUE(ParseCommandLine({"panel", "--parms", " 1 10 10 10 10"}, &line, &error)) << error;

    // Mostly options that are valid alone but not together. An output file's extension already
    // settles the format, so --format goes with --out-dir, or with "-o -", where there is no
    // extension to go by. Standard input has no name to give a file in the output folder.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"panel", "--parms", "1 22 22 22 22"}, "opens a locked text"},
        {{"panel", "--forget", "--gamma", "2"}, "--forget forgets"},
        {{"apply", "--format", "pcx"}, "--format is png, bmp, tif, jpg, gif or webp, not \"pcx\""},
        {{"apply", "a.png", "-o", "x.png", "--format", "jpg"}, "--format is for --out-dir"},
        {{"apply", "-", "--out-dir", "d"}, "standard input) has no name"},
        {{"apply", "-", "-o", "-"}, "needs --format"},
        {{"apply", "-q", "-v"}, "give -q or -v"},
        {{"apply", "--overwrite", "--overwrite"}, "--overwrite is given twice"},
        {{"apply", "-x"}, "apply has no option -x"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(ParseCommandLine(c.args, &line, &error)) << c.message;
        EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    }
}

// The bar never reaches a terminal's last column, and a name outside ASCII
// is cut between its characters, never inside one.
TEST(HostProgressBar, IsCutToTheColumnsAtCharacterBoundaries)
{
    // Columns are counted in characters, not bytes: "café!" is six bytes but five characters, so
    // four columns keep five bytes and three columns drop both bytes of the é. The three-byte
    // character in the fifth case counts as one column.
    struct Case {
        const char* text;
        size_t columns;
        const char* cut;
    } cases[] = {
        {"abcdef", 4, "abcd"},
        {"abc", 4, "abc"},
        {"caf\xc3\xa9!", 4, "caf\xc3\xa9"},
        {"caf\xc3\xa9!", 3, "caf"},
        {"\xe6\x97\xa5\xe6\x9c\xac", 1, "\xe6\x97\xa5"},
        {"x", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cut, FitToColumns(c.text, c.columns)) << c.text << " in " << c.columns;
    // At 40 percent 12 of the 30 cells are filled. The brackets, cells and percentage take 39
    // columns with their spaces, so 10 of the 100 letters of the name fit in 49. All of it is
    // ASCII, which is why size() can be compared with the columns.
    const std::string bar = FitToColumns(ProgressBarText(40, std::string(100, 'n')), 49);
    EXPECT_EQ(49u, bar.size());
    EXPECT_EQ(0u, bar.find("[############                  ]  40%  nnn"));
}

// Four equal levels are said as one gamma and different ones are listed in order, each with one
// decimal, so 40 becomes 4.0. The lock is left out of the words.
TEST(HostGammaWords, SayTheLevelsAsGammas)
{
    EXPECT_EQ("gamma 2.2", GammaParmsInWords("1 22 22 22 22"));
    // The lock ties the panel's sliders; the effect applies each level.
    EXPECT_EQ("gammas 0.5, 4.0, 4.0, 4.0", GammaParmsInWords("1 5 40 40 40"));
    EXPECT_EQ("gamma 1.0", GammaParmsInWords("0 10 10 10 10"));
    EXPECT_EQ("gammas 1.8, 1.0, 0.7, 4.0", GammaParmsInWords(" 0 18 10 7 40 "));
    // A text that cannot be read as levels is quoted as it stands.
    EXPECT_EQ("parameters \"hello\"", GammaParmsInWords("hello"));
}

// The style is passed in, so both sets of rules are tested whatever system the test runs on. With
// Windows names "C:" is dropped as a drive, but "photo:" has too many letters and "12:" has none,
// so both stay in the name. With Unix names "D:" is an ordinary folder and gets a separator after
// it, and a backslash is part of the file's name.
TEST(HostFileNames, OnlyALetterAndAColonAtTheStartNameADrive)
{
    struct Case {
        NameStyle style;
        const char* folder;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {NameStyle::Windows, "D", "photo:x.png", "D/photo:x.png"},
        {NameStyle::Windows, "D", "C:x.png", "D/x.png"},
        {NameStyle::Windows, "D", "12:x.png", "D/12:x.png"},
        // Unix names: only / separates.
        {NameStyle::Unix, "D", "photo:x.png", "D/photo:x.png"},
        {NameStyle::Unix, "D", "C:x.png", "D/C:x.png"},
        {NameStyle::Unix, "D:", "in/a\\b.png", "D:/a\\b.png"},
        {NameStyle::Unix, "", "in/x:y.png", "x:y.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.output, OutputPathIn(c.folder, c.input, c.style)) << c.input;
        // The two parts must join to exactly the input, so no character is lost or doubled where
        // the path is cut, a drive's colon included.
        EXPECT_EQ(FolderPartOf(c.input, c.style) + FileNamePart(c.input, c.style), c.input);
    }
}

TEST(HostFileNames, SaysWhyANameCannotBeWrittenAsSpelled)
{
    // Four units are left for ".png", so this name with its extension is exactly at the limit. One
    // é more makes 256 characters for Windows but 257 bytes for Unix, because it takes two bytes
    // in UTF-8.
    const std::string longest(kMostNameUnits - 4, 'n');
    struct Case {
        NameStyle style;
        std::string path;
        const char* says;  // empty: writable
    };
    // A device name is judged by the last part of the path up to its first dot, in any case of
    // letters: "com1.tar.png" is refused, while "com0" and "console" are ordinary names. With Unix
    // names a backslash is refused in a folder's name as well as in the file's.
    const Case cases[] = {
        {NameStyle::Windows, "out/a.png", ""},
        {NameStyle::Windows, "out/NUL.png", "device"},
        {NameStyle::Windows, "com1.tar.png", "device"},
        {NameStyle::Windows, "Lpt9.png", "device"},
        {NameStyle::Windows, "com0.png", ""},
        {NameStyle::Windows, "console.png", ""},
        {NameStyle::Windows, "a*b.png", "'*'"},
        {NameStyle::Windows, "tab\there.png", "code 9"},
        {NameStyle::Windows, "end.png.", "dot or space"},
        {NameStyle::Windows, longest + ".png", ""},
        {NameStyle::Windows, longest + "é.png", "256 characters"},
        // Under Wine's Unix passage only a backslash and the length matter.
        {NameStyle::Unix, "out/nul.png", ""},
        {NameStyle::Unix, "a*b?\"<>|:\t\n.png", ""},
        {NameStyle::Unix, "end.png. ", ""},
        {NameStyle::Unix, "back\\slash.png", "backslash"},
        {NameStyle::Unix, "in\\folder/a.png", "backslash"},
        {NameStyle::Unix, longest + ".png", ""},
        {NameStyle::Unix, longest + "é.png", "257 bytes"},
    };
    for (const Case& c : cases) {
        const std::string reason = UnwritableNameReason(c.path, c.style);
        // An empty string is found in any text, so a writable name has to be compared with an
        // empty reason; a search would pass whatever the reason said.
        if (*c.says == 0)
            EXPECT_EQ("", reason) << c.path;
        else
            EXPECT_NE(std::string::npos, reason.find(c.says)) << c.path << ": " << reason;
    }
}

TEST(HostFileNames, AUnixNamePassesThroughWineWithItsPartsAsTheyAre)
{
    struct Case {
        const char* name;
        const char* passage;
    };
    const Case cases[] = {
        {"a.png", "\\\\?\\unix\\home\\u\\a.png"},
        {"/tmp/x/nul.png", "\\\\?\\unix\\tmp\\x\\nul.png"},
        {"./sub/../sub//a*b:c.png", "\\\\?\\unix\\home\\u\\sub\\a*b:c.png"},
        {"../../../up.png", "\\\\?\\unix\\up.png"},
        {"/", "\\\\?\\unix\\"},
        {"end. ", "\\\\?\\unix\\home\\u\\end. "},
    };
    for (const Case& c : cases) {
        std::string passage;
        EXPECT_TRUE(UnixPassageOf(c.name, "/home/u", &passage)) << c.name;
        EXPECT_EQ(c.passage, passage) << c.name;
    }
    std::string passage;
    // Slashes turn into backslashes in the passage, so a backslash inside a name would be read as
    // a separator and lead to a different file.
    EXPECT_FALSE(UnixPassageOf("back\\slash.png", "/home/u", &passage));
}
