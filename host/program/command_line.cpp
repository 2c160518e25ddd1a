/*
 * Turns the arguments into a CommandLine or a message for the user. The first argument chooses the
 * command; the others are walked from left to right, each going to the inputs or through
 * ReadOption to the rule that its table entry names. Conflicts between options are judged only
 * after the walk, when all of them are known, by the check of the command.
 */
#include "host/program/command_line.h"

#include <algorithm>

#include "host/imageio/file_names.h"
#include "host/program/command_options.h"

namespace {

struct CommandName {
    const char* name;
    Command command;
};

// Command::Version has no word here: only --version and -V, tested before this table is searched,
// choose it.
const CommandName kCommands[] = {
    {"apply", Command::Apply},       {"panel", Command::Panel}, {"register", Command::Register},
    {"query", Command::Query},       {"help", Command::Help},
};

Command CommandNamed(const std::string& name)
{
    for (const CommandName& c : kCommands) {
        if (name == c.name)
            return c.command;
    }
    return Command::None;
}

bool IsHelpFlag(const std::string& arg) { return arg == "--help" || arg == "-h" || arg == "-?" || arg == "/?"; }
bool IsVersionFlag(const std::string& arg) { return arg == "--version" || arg == "-V"; }

// Returns false in every case, so that a check can set the message and fail in one statement, also
// as `condition || Fail(...)`.
bool Fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

// One argument that begins with '-': its option and value, the next
// argument taken as the value when needed (`i` then moves on). Long names
// take --name=VALUE and --name VALUE; short ones -oVALUE, -o=VALUE and -o VALUE.
bool ReadOption(const std::vector<std::string>& args, size_t* i, CommandLine* line, std::string* error)
{
    // The caller sends only arguments of two characters or more here, so arg[1] exists.
    const std::string& arg = args[*i];
    const bool isShort = arg[1] != '-';
    // Without a '=', find returns npos and std::min makes it the whole length. "--quality=85"
    // gives 9 and the name "--quality"; "-oa.png" gives 2 and the name "-o".
    const size_t nameEnd = isShort ? 2 : std::min(arg.find('='), arg.size());
    const std::string name = arg.substr(0, nameEnd);
    const CommandOption* option = FindCommandOption(name);
    // line->command must be set by now. An option that belongs to another command gets the same
    // message as an unknown one.
    if (!option || (option->commands & CommandBit(line->command)) == 0)
        return Fail(error, args[0] + " has no option " + name);
    if (!option->rule)
        return Fail(error, name + " cannot be read: it has no rule");
    std::string value;
    const bool attached = nameEnd < arg.size();
    if (!option->value) {
        if (attached)
            return Fail(error, name + " takes no value");
    } else if (attached) {
        // One '=' after the name is dropped: "-oa.png" and "-o=a.png" both give "a.png". "--out="
        // gives an empty value, which is left to the rule to refuse.
        value = arg.substr(arg[nameEnd] == '=' ? nameEnd + 1 : nameEnd);
    } else if (*i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, which lets "-o -" name standard
        // output; "-o -q" likewise makes "-q" the output's name.
        value = args[++*i];
    } else {
        return Fail(error, name + " needs a value (" + name + " " + option->value + ")");
    }
    return option->rule(OptionTarget{line, error, option}, value);
}

bool CheckApply(const CommandLine& line, std::string* error)
{
    if (!line.output.empty() && !line.outDir.empty())
        return Fail(error, "give -o or --out-dir, not both");
    if (line.inputs.size() > 1 && !line.output.empty())
        return Fail(error, "-o names the output of one input; use --out-dir DIR for several");
    if (!line.inputs.empty() && line.output.empty() && line.outDir.empty())
        return Fail(error, "apply needs -o OUT or --out-dir DIR for its output");
    if (!line.inputs.empty() && line.modelGiven)
        return Fail(error, "--model chooses the test chart's colour model; an input file has its own");
    if (std::count(line.inputs.begin(), line.inputs.end(), kStandardStream) > 1)
        return Fail(error, "- (standard input) can be given once");
    if (!line.inputs.empty() && line.inputs[0] == kStandardStream && line.output.empty())
        return Fail(error, "- (standard input) has no name to write under: give -o OUT, or -o - with --format");
    // Returns before the checks below: "-" has no extension to tell a format by, and it needs the
    // very --format that the next check refuses for a named file.
    if (line.output == kStandardStream)
        return !line.format.empty() || Fail(error, "-o - (standard output) needs --format png, bmp, tif, jpg, gif or webp");
    if (!line.output.empty() && !line.format.empty())
        return Fail(error, "-o OUT names its format by its extension; --format is for --out-dir and -o -");
    if (!line.output.empty() && ImageFileKindOf(line.output) == ImageFileKind::Unknown)
        return Fail(error, "cannot tell the format of \"" + line.output + "\" from its extension; use .png, .bmp, .tif or .jpg");
    return true;
}

bool CheckPanel(const CommandLine& line, std::string* error)
{
    if (line.inputs.size() > 1)
        return Fail(error, "panel shows one image");
    if (!line.inputs.empty() && line.modelGiven)
        return Fail(error, "--model chooses the test chart's colour model; an image has its own");
    if (line.forget && (line.parmsGiven || line.modelGiven || !line.inputs.empty() || !line.screenshot.empty()))
        return Fail(error, "--forget forgets the remembered text and opens no panel: give it without other options");
    if (!line.screenshot.empty() && ImageFileKindOf(line.screenshot) != ImageFileKind::Png)
        return Fail(error, "--screenshot writes a PNG file: give it a .png name");
    return true;
}

} // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* line, std::string* error)
{
    *line = CommandLine();
    if (args.empty())
        return Fail(error, "no command given");
    // Whatever follows a leading help flag is ignored, so "--help apply" gives the general help,
    // while "help apply" sets the topic.
    if (IsHelpFlag(args[0])) {
        line->command = Command::Help;
        return true;
    }
    if (IsVersionFlag(args[0])) {
        line->command = Command::Version;
        return args.size() == 1 || Fail(error, args[0] + " takes nothing after it");
    }
    const Command command = CommandNamed(args[0]);
    if (command == Command::None)
        return Fail(error, "unknown command \"" + args[0] + "\"");
    if (command == Command::Help) {
        line->command = Command::Help;
        if (args.size() > 2)
            return Fail(error, "help takes one command name");
        // Assigns the topic and tests it in one step; None, the result for an unknown name, is
        // refused.
        if (args.size() == 2 && (line->helpTopic = CommandNamed(args[1])) == Command::None)
            return Fail(error, "no command \"" + args[1] + "\" to help with");
        return true;
    }
    // Set before the loop because ReadOption and some rules depend on it.
    line->command = command;

    bool optionsEnded = false;
    // ReadOption moves `i` on when it takes the next argument as a value, so an argument used that
    // way is not seen again here.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Applies after "--" as well. An empty value such as -o "" is consumed by ReadOption and
        // does not come here.
        if (arg.empty())
            return Fail(error, args[0] + ": an empty file name was given (is a shell variable unset?)");
        // "-" alone is standard input.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line->inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help wins over what was read so far, hence the reset, but an error in an earlier
        // argument has already ended the walk.
        if (IsHelpFlag(arg)) {
            *line = CommandLine();
            line->command = Command::Help;
            line->helpTopic = command;
            return true;
        }
        if (!ReadOption(args, &i, line, error))
            return false;
    }
    if (line->quiet && line->verbose)
        return Fail(error, "give -q or -v, not both");

    switch (command) {
    case Command::Apply: return CheckApply(*line, error);
    case Command::Panel: return CheckPanel(*line, error);
    default:
        if (!line->inputs.empty())
            return Fail(error, args[0] + " takes no file names; use --effect FILE for the module");
        return true;
    }
}
