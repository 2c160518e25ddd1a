// What the host prints about its own use.
#include "host/program/command_line.h"

#include <algorithm>

#include "host/program/command_options.h"

namespace {

// The usage lines after the program's name, each command padded to one
// width; a continuation line (no command) lines up under the options.
struct UsageLine {
    // Null marks a continuation line; UsageText tests for it before it makes a string of the
    // command.
    const char* command;
    // Must not be null: an empty text means that the line ends after its command and gets no
    // padding.
    const char* options;
};

// Printed in this order. The first entry needs a command: UsageText writes "usage: " only on a
// command line met while its text is still empty.
const UsageLine kUsage[] = {
    {"apply", "[--effect FILE] [--parms TEXT | --gamma G | --gamma R,G,B[,K]]"},
    {nullptr, "[--overwrite] [--quality N] [--depth 8] [--jobs N] [-q | -v]"},
    {nullptr, "IN... (-o OUT | --out-dir DIR [--format EXT])"},
    {"apply", "[--effect FILE] [--parms TEXT | --gamma ...] [--model grey|rgb|cmyk] [-o OUT]"},
    {"panel", "[--effect FILE] [--model grey|rgb|cmyk] [--parms TEXT | --gamma ...] [IMAGE]"},
    {nullptr, "[--screenshot FILE.png]"},
    {"panel", "--forget [--effect FILE]"},
    {"register", "[--effect FILE]"},
    {"query", "[--effect FILE]"},
    {"--help | help [COMMAND] | --version", ""},
};
// A longer command with options still gets one blank after it, but its options then start to the
// right of the continuation lines.
const size_t kCommandWidth = 9;  // "register" and a blank

// Each command's help: what it does and its operands, then its options
// from the option table, then the notes after them.
const char kApplyIntro[] =
    "PROGRAM apply: apply the effect to image files, or to the built-in test chart.\n"
    "\n"
    "  IN...            PNG, BMP, TIFF, JPEG, GIF or WebP files, folders (their\n"
    "                   image files found in every subfolder), or - for\n"
    "                   standard input. Grey images (with alpha too) are\n"
    "                   corrected as grey, colour images as RGB (transparency\n"
    "                   kept; a palette image has its palette corrected), CMYK\n"
    "                   JPEG and TIFF files as CMYK; every page of a TIFF file\n"
    "                   in its own model, every frame of a GIF file through its\n"
    "                   colour tables, every frame of a WebP animation. Images\n"
    "                   of 16 bits per sample are refused unless --depth 8 is\n"
    "                   given.\n";

// The leading newline makes the empty line after the option list, whose last entry ends with a
// single newline.
const char kApplyNotes[] =
    "\n"
    "Without --parms or --gamma the text last accepted in `PROGRAM panel` is\n"
    "used (`PROGRAM panel --forget` forgets it), else the module's defaults,\n"
    "which for the gamma effect leave the samples as they are. Each output's\n"
    "line says the levels applied and where they came from. Without input\n"
    "files the effect is applied to the test chart (grey ramp, colour ramps,\n"
    "CMYK patches) and written to -o OUT, by default gamma-chart.png\n"
    "(gamma-chart.jpg for CMYK) in the current folder. Give all the files of a\n"
    "batch to one call: they run on several threads under one progress bar\n"
    "(drawn on a terminal only); Ctrl+C stops the run and writes no partial\n"
    "output. A file that fails is reported and the others are still processed.\n"
    "\n"
    "An output keeps its input's form and metadata: JPEG quality (estimated\n"
    "from the file), chroma subsampling, progressive mode and restart\n"
    "interval; PNG colour type, bit depth, palette, transparency, background\n"
    "colour and interlacing; TIFF compression, predictor, strips or tiles,\n"
    "planes, pages and every tag libtiff carries; BMP bit depth; GIF frames, their places, disposal,\n"
    "delays, transparency and interlacing, the loop count, comments and\n"
    "application extensions; WebP lossless or lossy at its own quality (alpha\n"
    "lossless), animation frames, their places, durations, disposal and\n"
    "blending, the loop count; EXIF, XMP, ICC profile, IPTC, resolution and\n"
    "text fields. Anything not kept (a chunk, a tag, a rational's precision)\n"
    "is named in the output's line. An output in another format gets the\n"
    "nearest form that format holds, and its line says so (GIF takes only\n"
    "palette images; a JPEG becomes a lossy WebP at its quality, others a\n"
    "lossless one).\n";

const char kPanelIntro[] =
    "PROGRAM panel: show the effect's parameter panel in a host window.\n"
    "\n"
    "  IMAGE            image for the before/after preview (default: the\n"
    "                   test chart)\n";

const char kPanelNotes[] =
    "\n"
    "The panel opens at the levels of --parms or --gamma, else at the text last\n"
    "accepted for this effect. A locked text (LOCK 1) opens with every level at\n"
    "gamma 1.0, as the effect's dialog resets locked levels, so --parms with\n"
    "LOCK 1 and other levels is refused. On OK the parameter text is printed\n"
    "(for `apply --parms`) and remembered for this effect under\n"
    "HKEY_CURRENT_USER\\Software\\GammaFx\\fxhost.\n";

const char kRegisterIntro[] =
    "PROGRAM register: call the module's DllRegisterServer, then print the\n"
    "registry values it wrote under HKEY_LOCAL_MACHINE (administrator rights\n"
    "are needed on Windows).\n";

const char kQueryIntro[] = "PROGRAM query: print the module's answers to the queries 0, 1 and 2.\n";

const char kCommonHelp[] =
    "\n"
    "Exit status: 0 success, 1 something failed (each failure is reported),\n"
    "2 a bad command line, 3 stopped by the user.\n";

// The operand texts in kApplyIntro and kPanelIntro are typed to start at this column too, so a
// change here means retyping them.
const size_t kHelpColumn = 19;  // where an option's help begins
// Lines are filled up to and including this column; a single word wider than the 59 columns left
// for help overruns it, as words are not split.
const size_t kHelpWidth = 78;

// "  -o, --out OUT    the output of ...", wrapped under its own column.
std::string OptionHelp(const CommandOption& option)
{
    // For example "  -o, --out OUT" is 2 + 4 + 5 + 4 = 15 characters, so 4 blanks follow before
    // the help text.
    std::string head = "  ";
    if (option.shortName)
        head += std::string(option.shortName) + ", ";
    head += option.name;
    if (option.value)
        head += std::string(" ") + option.value;
    std::string text = head;
    size_t column = head.size();
    // At least two blanks part the head from its help: a head of 17 characters keeps the help
    // beside it, one of 18 sends it to the next line. Without the reset to 0 a head wider than the
    // column would make the unsigned subtraction below wrap to a huge count.
    if (column + 2 > kHelpColumn) {
        text += "\n";
        column = 0;
    }
    text.append(kHelpColumn - column, ' ');
    column = kHelpColumn;
    // The help text must not be null, unlike shortName and value, which are tested first.
    const std::string words = option.help;
    for (size_t at = 0; at < words.size();) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos)
            end = words.size();
        const std::string word = words.substr(at, end - at);
        // A column past kHelpColumn means the line already holds a word, and the 1 is the blank
        // before the next. At column 70 a word of 7 letters ends at 78 and stays; one of 8 moves
        // down. The first word on a line is placed whatever its length, so no empty line can
        // arise.
        if (column > kHelpColumn && column + 1 + word.size() > kHelpWidth) {
            text += "\n" + std::string(kHelpColumn, ' ');
            column = kHelpColumn;
        } else if (column > kHelpColumn) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        // After the last word `end` is the text's size, so this steps past it and ends the loop.
        at = end + 1;
    }
    return text + "\n";
}

// Joins, in table order, the help of the options that share at least one command bit with
// `commands`; an option of several commands thus shows in the help of each. Empty when none
// matches.
std::string OptionsHelp(unsigned commands)
{
    size_t count = 0;
    const CommandOption* options = CommandOptions(&count);
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (options[i].commands & commands)
            text += OptionHelp(options[i]);
    }
    return text;
}

// The help texts name the program PROGRAM.
std::string Named(const std::string& text, const std::string& program)
{
    // Replaced wherever it occurs, in the options' help as well, so no help text can use this word
    // in capitals for anything else.
    static const std::string kPlaceholder = "PROGRAM";
    std::string named = text;
    // The search goes on behind the inserted name. Starting again at the same place would never
    // end for a program whose own name contains the placeholder.
    for (size_t at = 0; (at = named.find(kPlaceholder, at)) != std::string::npos; at += program.size())
        named.replace(at, kPlaceholder.size(), program);
    return named;
}

} // namespace

// Lays out kUsage with three prefixes, so that the options of every padded command and of every
// continuation line start at one column. For "fxhost" the first two prefixes are 14 wide and the
// third is 14 + 9 = 23 blanks.
std::string UsageText(const std::string& program)
{
    const std::string first = "usage: " + program + " ";
    // What is left after taking off the name and its blank is the width of "usage: ", 7, so later
    // commands stand exactly under the first.
    const std::string lead = std::string(first.size() - program.size() - 1, ' ') + program + " ";
    const std::string continuation(first.size() + kCommandWidth, ' ');
    std::string text;
    for (const UsageLine& line : kUsage) {
        if (!line.command) {
            text += continuation + line.options + "\n";
            continue;
        }
        std::string command = line.command;
        // A line without options keeps its command as it is, which avoids trailing blanks. "apply"
        // grows from 5 to 9 characters; the `size + 1` keeps a blank after a command of 9 or more.
        if (*line.options)
            command.resize(std::max(command.size() + 1, kCommandWidth), ' ');
        text += (text.empty() ? first : lead) + command + line.options + "\n";
    }
    return text;
}

// Puts a topic's text together from its intro, its options out of the shared table, its notes if
// it has some, and the exit statuses. The placeholder is replaced last, over the whole text, so
// each part may use it.
std::string HelpText(Command topic, const std::string& program)
{
    switch (topic) {
    case Command::Apply:
        return Named(std::string(kApplyIntro) + OptionsHelp(kForApply) + kApplyNotes + kCommonHelp, program);
    case Command::Panel:
        return Named(std::string(kPanelIntro) + OptionsHelp(kForPanel) + kPanelNotes + kCommonHelp, program);
    case Command::Register:
        // This intro lists no operands, so the empty line before the options is added here; the
        // same goes for Query.
        return Named(std::string(kRegisterIntro) + "\n" + OptionsHelp(kForRegister) + kCommonHelp, program);
    case Command::Query:
        return Named(std::string(kQueryIntro) + "\n" + OptionsHelp(kForQuery) + kCommonHelp, program);
    default:
        // Any topic without a case above gets the general help, which takes the program's name
        // directly.
        return program + ": the reference host of effect modules such as GAMMA.zfx.\n\n" + UsageText(program) +
               "\n" + program + " help COMMAND tells more about one command; " + program +
               " --version gives the versions\nof the host, the module and the codec libraries.\n" +
               Named(kCommonHelp, program);
    }
}
