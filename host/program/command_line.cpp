#include "host/program/command_line.h"

#include "host/imageio/file_names.h"
#include "host/program/gamma_option.h"
#include "host/program/whole_number.h"

namespace {

struct CommandName {
    const char* name;
    Command command;
};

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

const int kMinQuality = 1, kMaxQuality = 100;
const int kReducedDepth = 8;
const int kMinJobs = 1, kMaxJobs = 64;

bool IsHelpFlag(const std::string& arg) { return arg == "--help" || arg == "-h" || arg == "-?" || arg == "/?"; }

bool ParseModel(const std::string& name, uint32_t* model)
{
    if (name == "grey" || name == "gray")
        *model = kModelGrey;
    else if (name == "rgb")
        *model = kModelRgb;
    else if (name == "cmyk")
        *model = kModelCmyk;
    else
        return false;
    return true;
}

// Which options each command takes.
bool Takes(Command command, const std::string& option)
{
    if (option == "--effect")
        return true;
    const bool applyOrPanel = command == Command::Apply || command == Command::Panel;
    if (option == "--parms" || option == "--gamma" || option == "--model")
        return applyOrPanel;
    if (option == "-o" || option == "--out" || option == "--out-dir" || option == "--overwrite" ||
        option == "--quality" || option == "--depth" || option == "--jobs")
        return command == Command::Apply;
    if (option == "--screenshot")
        return command == Command::Panel;
    return false;
}

bool TakesValue(const std::string& option) { return option != "--overwrite"; }

class Parser {
public:
    Parser(CommandLine* line, std::string* error) : line_(line), error_(error) {}

    bool option(const std::string& name, const std::string& value)
    {
        if (name == "--effect")
            return set(&line_->effect, name, value);
        if (name == "--parms" || name == "--gamma")
            return parms(name, value);
        if (name == "--model") {
            line_->modelGiven = true;
            return ParseModel(value, &line_->model) || fail("--model is grey, rgb or cmyk, not \"" + value + "\"");
        }
        if (name == "-o" || name == "--out")
            return set(&line_->output, "-o", value);
        if (name == "--out-dir")
            return set(&line_->outDir, name, value);
        if (name == "--screenshot")
            return set(&line_->screenshot, name, value);
        if (name == "--quality")
            return number(&line_->quality, name, value, kMinQuality, kMaxQuality,
                          "--quality is a JPEG quality from 1 to 100");
        if (name == "--depth")
            return number(&line_->depth, name, value, kReducedDepth, kReducedDepth,
                          "--depth takes 8 (16-bit samples reduced to 8 bits)");
        if (name == "--jobs")
            return number(&line_->jobs, name, value, kMinJobs, kMaxJobs,
                          "--jobs is a number of threads from 1 to 64");
        line_->overwrite = true;
        return true;
    }

    bool fail(const std::string& message)
    {
        *error_ = message;
        return false;
    }

private:
    bool set(std::string* field, const std::string& name, const std::string& value)
    {
        if (!field->empty())
            return fail(name + " is given twice");
        if (value.empty())
            return fail(name + " needs a non-empty value");
        *field = value;
        return true;
    }

    bool number(int* field, const std::string& name, const std::string& value, int min, int max,
                const std::string& rule)
    {
        if (*field != 0)
            return fail(name + " is given twice");
        return ParseWholeNumber(value, min, max, field) || fail(rule + ", not \"" + value + "\"");
    }

    bool parms(const std::string& name, const std::string& value)
    {
        if (line_->parmsGiven)
            return fail("give the parameters once: --parms or --gamma");
        // An empty text is not "the defaults" to an effect: the gamma effect
        // reads it as five zeros. Leaving the option out gives the defaults.
        if (value.empty())
            return fail(name + " needs a non-empty value");
        line_->parmsGiven = true;
        if (name == "--parms") {
            line_->parms = value;
            return CheckGammaParms(value, error_);
        }
        return GammaOptionToParms(value, &line_->parms, error_);
    }

    CommandLine* line_;
    std::string* error_;
};

bool CheckApply(const CommandLine& line, Parser& parser)
{
    if (!line.output.empty() && !line.outDir.empty())
        return parser.fail("give -o or --out-dir, not both");
    if (line.inputs.size() > 1 && !line.output.empty())
        return parser.fail("-o names the output of one input; use --out-dir DIR for several");
    if (!line.inputs.empty() && line.output.empty() && line.outDir.empty())
        return parser.fail("apply needs -o OUT or --out-dir DIR for its output");
    if (!line.inputs.empty() && line.modelGiven)
        return parser.fail("--model chooses the test chart's colour model; an input file has its own");
    if (!line.output.empty() && ImageFileKindOf(line.output) == ImageFileKind::Unknown)
        return parser.fail("cannot tell the format of \"" + line.output + "\" from its extension; use .png, .bmp, .tif or .jpg");
    return true;
}

bool CheckPanel(const CommandLine& line, Parser& parser)
{
    if (line.inputs.size() > 1)
        return parser.fail("panel shows one image");
    if (!line.inputs.empty() && line.modelGiven)
        return parser.fail("--model chooses the test chart's colour model; an image has its own");
    if (!line.screenshot.empty() && ImageFileKindOf(line.screenshot) != ImageFileKind::Png)
        return parser.fail("--screenshot writes a PNG file: give it a .png name");
    return true;
}

} // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* line, std::string* error)
{
    *line = CommandLine();
    Parser parser(line, error);
    if (args.empty())
        return parser.fail("no command given");
    if (IsHelpFlag(args[0])) {
        line->command = Command::Help;
        return true;
    }
    const Command command = CommandNamed(args[0]);
    if (command == Command::None)
        return parser.fail("unknown command \"" + args[0] + "\"");
    if (command == Command::Help) {
        line->command = Command::Help;
        if (args.size() > 2)
            return parser.fail("help takes one command name");
        if (args.size() == 2 && (line->helpTopic = CommandNamed(args[1])) == Command::None)
            return parser.fail("no command \"" + args[1] + "\" to help with");
        return true;
    }
    line->command = command;

    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty())
            return parser.fail(args[0] + ": an empty file name was given (is a shell variable unset?)");
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line->inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (IsHelpFlag(arg)) {
            *line = CommandLine();
            line->command = Command::Help;
            line->helpTopic = command;
            return true;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (!Takes(command, name))
            return parser.fail(args[0] + " has no option " + name);
        std::string value;
        if (!TakesValue(name)) {
            if (equals != std::string::npos)
                return parser.fail(name + " takes no value");
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return parser.fail(name + " needs a value");
        }
        if (!parser.option(name, value))
            return false;
    }

    switch (command) {
    case Command::Apply: return CheckApply(*line, parser);
    case Command::Panel: return CheckPanel(*line, parser);
    default:
        if (!line->inputs.empty())
            return parser.fail(args[0] + " takes no file names; use --effect FILE for the module");
        return true;
    }
}
