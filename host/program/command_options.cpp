/*
 * Holds the table of options and the rules that read their values. The parser finds an entry by
 * its name, checks that the command accepts it and calls its rule with an OptionTarget, through
 * which the rule fills the CommandLine or fails with a message. Most rules pass one field to Text,
 * Number or Flag. These detect a repeated option by finding the field already set, which works
 * only if it starts out empty, zero or false.
 */
#include "host/program/command_options.h"

#include <sstream>

#include "host/imageio/file_names.h"
#include "host/program/command_settings.h"
#include "host/program/gamma_option.h"
#include "host/program/whole_number.h"

namespace {

// The least values of the number options stay above 0, because Number takes a field of 0 as not
// given yet.
const int kMinQuality = 1, kMaxQuality = 100;
const int kReducedDepth = 8;
const int kMinJobs = 1, kMaxJobs = 64;

// The level of a gamma of 1.0, at which the gamma effect's panel opens
// every level of a locked text.
const long kUnitLevel = 10;

// An empty field means that the option has not been given. An empty value is therefore refused:
// stored, it would look like no option at all, and a second one would go unnoticed.
bool Text(const OptionTarget& t, const std::string& value, std::string* field)
{
    if (!field->empty())
        return t.fail(std::string(t.option->name) + " is given twice");
    if (value.empty())
        return t.fail(std::string(t.option->name) + " needs a non-empty value");
    *field = value;
    return true;
}

// `min` must be above 0, or a given 0 could not be told from an option left out. The message joins
// the entry's words and the refused value, as in: --depth takes 8 (16-bit samples reduced to 8
// bits), not "16".
bool Number(const OptionTarget& t, const std::string& value, int min, int max, int* field)
{
    if (*field != 0)
        return t.fail(std::string(t.option->name) + " is given twice");
    return ParseWholeNumber(value, min, max, field) || t.fail(t.option->words + ", not \"" + value + "\"");
}

bool Flag(const OptionTarget& t, bool* field)
{
    if (*field)
        return t.fail(std::string(t.option->name) + " is given twice");
    *field = true;
    return true;
}

// A locked text opens the gamma effect's panel with every level at gamma
// 1.0, whatever its levels: the panel is never asked for what it cannot show.
bool PanelOpensAt(const OptionTarget& t, const std::string& parms)
{
    // Numbers are read until the text ends or something else comes. "1 10 10 10 10" passes and "1
    // 20 10 5 10" fails at the 20; "0 20 10 5 10" returns before its levels are read. A lock that
    // cannot be read is not 1 and passes too, its form being the business of CheckGammaParms.
    std::istringstream numbers(parms);
    long lock = 0, level = 0;
    numbers >> lock;
    if (lock != 1)
        return true;
    while (numbers >> level) {
        if (level != kUnitLevel)
            return t.fail("the panel opens a locked text (LOCK 1) with every level at 10 (gamma 1.0); give LOCK 0 "
                          "to open it at these levels");
    }
    return true;
}

// --parms and --gamma both give the parameters, once, never as an empty
// text: that is not "the defaults" to an effect (the gamma effect reads it
// as five zeros); leaving the options out gives the defaults.
bool TakeParms(const OptionTarget& t, const std::string& value)
{
    // Shared by both options, so --parms after --gamma is refused just like --parms twice. The
    // name kept in parmsFrom tells the user later where the applied levels came from.
    CommandLine& line = *t.line;
    if (line.parmsGiven)
        return t.fail("give the parameters once: --parms or --gamma");
    if (value.empty())
        return t.fail(std::string(t.option->name) + " needs a non-empty value");
    line.parmsGiven = true;
    line.parmsFrom = t.option->name;
    return true;
}

bool ReadParms(const OptionTarget& t, const std::string& value)
{
    // The text is stored before it is checked, which does no harm because a false result ends the
    // parsing. Only the panel has the further condition on locked texts; apply takes them with any
    // levels that CheckGammaParms accepts.
    CommandLine& line = *t.line;
    if (!TakeParms(t, value))
        return false;
    line.parms = value;
    return CheckGammaParms(value, t.error) && (line.command != Command::Panel || PanelOpensAt(t, value));
}

bool ReadGamma(const OptionTarget& t, const std::string& value)
{
    // The conversion has to succeed before the lock is looked at. The lock is the first character
    // of the text, so one that begins "1 22" for a gamma of 2.2 begins "0 22" for the panel, where
    // ReadParms would have refused it.
    CommandLine& line = *t.line;
    if (!TakeParms(t, value) || !GammaOptionToParms(value, &line.parms, t.error))
        return false;
    // One gamma locks the channels, which the panel would open at 1.0: it
    // opens at the gamma given, the channels apart but equal.
    if (line.command == Command::Panel && line.parms[0] == '1')
        line.parms[0] = '0';
    return true;
}

bool ReadModel(const OptionTarget& t, const std::string& value)
{
    // modelGiven is kept apart from the model itself so that CheckApply and CheckPanel can tell a
    // chosen rgb from the default, and refuse --model only when it was really given beside an
    // image.
    CommandLine& line = *t.line;
    if (line.modelGiven)
        return t.fail("--model is given twice");
    line.modelGiven = true;
    if (value == "grey" || value == "gray")
        line.model = kModelGrey;
    else if (value == "rgb")
        line.model = kModelRgb;
    else if (value == "cmyk")
        line.model = kModelCmyk;
    else
        return t.fail(t.option->words + ", not \"" + value + "\"");
    return true;
}

bool ReadFormat(const OptionTarget& t, const std::string& value)
{
    if (!t.line->format.empty())
        return t.fail("--format is given twice");
    // "png" and ".png" both store "png", while "." leaves nothing and is refused below. An empty
    // value is fine for compare at position 0 and ends in the same refusal.
    const std::string ext = value.compare(0, 1, ".") == 0 ? value.substr(1) : value;
    // ImageFileKindOf judges a file name, so the extension is put behind a made-up "x.".
    if (ext.empty() || ImageFileKindOf("x." + ext) == ImageFileKind::Unknown)
        return t.fail(t.option->words + ", not \"" + value + "\"");
    t.line->format = ext;
    return true;
}

bool ReadEffect(const OptionTarget& t, const std::string& v) { return Text(t, v, &t.line->effect); }
bool ReadOutput(const OptionTarget& t, const std::string& v) { return Text(t, v, &t.line->output); }
bool ReadOutDir(const OptionTarget& t, const std::string& v) { return Text(t, v, &t.line->outDir); }
bool ReadScreenshot(const OptionTarget& t, const std::string& v) { return Text(t, v, &t.line->screenshot); }
bool ReadQuality(const OptionTarget& t, const std::string& v)
{
    return Number(t, v, kMinQuality, kMaxQuality, &t.line->quality);
}
bool ReadDepth(const OptionTarget& t, const std::string& v)
{
    // Least and greatest are the same, so 8 is the one value accepted.
    return Number(t, v, kReducedDepth, kReducedDepth, &t.line->depth);
}
bool ReadJobs(const OptionTarget& t, const std::string& v) { return Number(t, v, kMinJobs, kMaxJobs, &t.line->jobs); }
// The value goes unnamed in the flag rules: their entries declare none, and ReadOption then passes
// an empty string.
bool ReadOverwrite(const OptionTarget& t, const std::string&) { return Flag(t, &t.line->overwrite); }
bool ReadForget(const OptionTarget& t, const std::string&) { return Flag(t, &t.line->forget); }
bool ReadQuiet(const OptionTarget& t, const std::string&) { return Flag(t, &t.line->quiet); }
bool ReadVerbose(const OptionTarget& t, const std::string&) { return Flag(t, &t.line->verbose); }

const unsigned kForApplyOrPanel = kForApply | kForPanel;

// An entry with a null value name takes no value, and ReadOption refuses one attached to it. The
// string after the rule starts the message for a bad value; it is empty where the rule words its
// own. Some texts are built by calls when the program starts, so the initialisers of other source
// files must not read this table. A new option needs its rule here and, if it conflicts with
// others, a check in command_line.cpp.
const CommandOption kOptions[] = {
    {"--effect", nullptr, kForEvery, "FILE", ReadEffect, "",
     "the effect module to load (default: GAMMA.zfx beside fxhost.exe)", "X.zfx"},
    {"--gamma", nullptr, kForApplyOrPanel, "G", ReadGamma, "",
     "gamma G in every channel, " + GammaRange() +
         " in steps of 0.1: above 1 lightens, below 1 darkens; or R,G,B[,K], one gamma per channel (C,M,Y,K for "
         "CMYK images; a grey image takes the first)",
     "2.2"},
    {"--parms", nullptr, kForApplyOrPanel, "TEXT", ReadParms, "",
     "the effect's parameter text, as `PROGRAM panel` prints it; for the gamma effect \"LOCK L0 L1 L2 L3\": L0, "
     "L1, L2 are red, green and blue (cyan, magenta and yellow in a CMYK image; a grey image takes L0), L3 is "
     "black in a CMYK image; each level from " +
         LevelRange() +
         " is a gamma of L/10; LOCK 1 ties the panel's sliders together (the effect applies each level as given), "
         "LOCK 0 sets them apart",
     "0 20 10 5 10"},
    {"--model", nullptr, kForApplyOrPanel, "M", ReadModel, "--model is grey, rgb or cmyk",
     "colour model of the test chart: grey, rgb (default), cmyk", "cmyk"},
    {"--out", "-o", kForApply, "OUT", ReadOutput, "",
     "the output of one input, in the format of its extension (.png, .bmp, .tif, .jpg, .gif, .webp), its folder "
     "made when missing. An OUT of - is standard output, in the format --format names",
     "out.png"},
    {"--out-dir", nullptr, kForApply, "DIR", ReadOutDir, "",
     "outputs of several inputs, under their own names (the folder and its parents are made when missing); a "
     "folder given as an input has its tree mirrored under DIR",
     "d"},
    {"--format", nullptr, kForApply, "EXT", ReadFormat, "--format is png, bmp, tif, jpg, gif or webp",
     "the format of the outputs into --out-dir or to standard output (png, bmp, tif, jpg, gif, webp); default: each input's "
     "own",
     "png"},
    {"--overwrite", nullptr, kForApply, nullptr, ReadOverwrite, "", "let an output replace an input file",
     nullptr},
    {"--quality", nullptr, kForApply, "N", ReadQuality,
     "--quality is a JPEG quality from " + WholeNumberRange(kMinQuality, kMaxQuality),
     "quality of JPEG and lossy WebP outputs, " + WholeNumberRange(kMinQuality, kMaxQuality) +
         " (default: the input's own, when it is a JPEG or a lossy WebP file)",
     "85"},
    {"--depth", nullptr, kForApply, "8", ReadDepth, "--depth takes 8 (16-bit samples reduced to 8 bits)",
     "reduce images of 16 bits per sample to 8 bits", "8"},
    {"--jobs", nullptr, kForApply, "N", ReadJobs,
     "--jobs is a number of threads from " + WholeNumberRange(kMinJobs, kMaxJobs),
     "files processed at once in a batch, " + WholeNumberRange(kMinJobs, kMaxJobs) +
         " (default: one per processor core)",
     "4"},
    {"--screenshot", nullptr, kForPanel, "FILE.png", ReadScreenshot, "",
     "draw the window once, save it as the PNG file FILE.png and close", "shot.png"},
    {"--forget", nullptr, kForPanel, nullptr, ReadForget, "",
     "forget the parameter text remembered for the effect, and open no panel", nullptr},
    {"--quiet", "-q", kForEvery, nullptr, ReadQuiet, "",
     "print only failures: no progress bar, no line for each output, no notes", nullptr},
    {"--verbose", "-v", kForEvery, nullptr, ReadVerbose, "",
     "say more: the module loaded, the threads of a batch, the time each file took", nullptr},
};

} // namespace

// Must agree with the masks in the table. Commands without options give 0, which matches no entry.
unsigned CommandBit(Command command)
{
    switch (command) {
    case Command::Apply: return kForApply;
    case Command::Panel: return kForPanel;
    case Command::Register: return kForRegister;
    case Command::Query: return kForQuery;
    default: return 0;
    }
}

// Gives the array and its length; the entries live as long as the program, so callers keep no copy
// and free nothing.
const CommandOption* CommandOptions(size_t* count)
{
    *count = sizeof kOptions / sizeof kOptions[0];
    return kOptions;
}

// Names match exactly, case included: "-v" is found, "-V" is not, and neither is a shortened
// "--qual".
const CommandOption* FindCommandOption(const std::string& name)
{
    for (const CommandOption& option : kOptions) {
        // Few entries have a short name; the null test must come first, since a std::string cannot
        // be compared with a null pointer.
        if (name == option.name || (option.shortName && name == option.shortName))
            return &option;
    }
    return nullptr;
}
