// What the host prints about its own use.
#include "host/program/command_line.h"

#include <algorithm>

namespace {

// The usage lines after the program's name, each command padded to one
// width; a continuation line (no command) lines up under the options.
struct UsageLine {
    const char* command;
    const char* options;
};

const UsageLine kUsage[] = {
    {"apply", "[--effect FILE] [--parms TEXT | --gamma G | --gamma R,G,B[,K]]"},
    {nullptr, "[--overwrite] [--quality N] [--depth 8] [--jobs N]"},
    {nullptr, "IN... (-o OUT | --out-dir DIR)"},
    {"apply", "[--effect FILE] [--parms TEXT | --gamma ...] [--model grey|rgb|cmyk] [-o OUT]"},
    {"panel", "[--effect FILE] [--model grey|rgb|cmyk] [--parms TEXT] [IMAGE]"},
    {nullptr, "[--screenshot FILE.png]"},
    {"register", "[--effect FILE]"},
    {"query", "[--effect FILE]"},
    {"--help | help [COMMAND]", ""},
};
const size_t kCommandWidth = 9;  // "register" and a blank

const char kApplyHelp[] =
    "PROGRAM apply: apply the effect to image files, or to the built-in test chart.\n"
    "\n"
    "  IN...            PNG, BMP, TIFF or JPEG files. Grey images (with alpha\n"
    "                   too) are corrected as grey, colour images as RGB\n"
    "                   (transparency kept; a palette image has its palette\n"
    "                   corrected), CMYK JPEG and TIFF files as CMYK; every\n"
    "                   page of a TIFF file in its own model. Images of 16\n"
    "                   bits per sample are refused unless --depth 8 is given.\n"
    "  -o OUT           the output of one input, in the format of its\n"
    "                   extension (.png, .bmp, .tif, .jpg)\n"
    "  --out-dir DIR    outputs of several inputs, under their own names (the\n"
    "                   folder and its parents are made when missing)\n"
    "  --overwrite      let an output replace an input file\n"
    "  --quality N      JPEG quality of JPEG outputs, 1 to 100 (default: the\n"
    "                   input's own, when it is a JPEG file)\n"
    "  --depth 8        reduce images of 16 bits per sample to 8 bits\n"
    "  --jobs N         files processed at once in a batch, 1 to 64 (default:\n"
    "                   one per processor core)\n"
    "  --parms TEXT     the effect's parameter text, as `PROGRAM panel` prints it;\n"
    "                   for the gamma effect \"LOCK L0 L1 L2 L3\", LOCK 0 or 1,\n"
    "                   each level L from 1 to 40 a gamma of L/10\n"
    "  --gamma G        gamma G (0.1 to 4.0 in steps of 0.1) in every channel\n"
    "  --gamma R,G,B[,K]  one gamma per channel (C,M,Y,K for CMYK images)\n"
    "  --model M        colour model of the test chart: grey, rgb (default), cmyk\n"
    "\n"
    "Without --parms or --gamma the text last accepted in `PROGRAM panel` is\n"
    "used, else the module's defaults. Without input files the effect is\n"
    "applied to the test chart (grey ramp, colour ramps, CMYK patches) and\n"
    "written to -o OUT, by default gamma-chart.png (gamma-chart.jpg for CMYK)\n"
    "in the current folder. A progress bar is drawn on a console; Ctrl+C\n"
    "stops the run and writes no partial output. A file that fails is\n"
    "reported and the others are still processed.\n"
    "\n"
    "An output keeps its input's form and metadata: JPEG quality (estimated\n"
    "from the file), chroma subsampling, progressive mode and restart\n"
    "interval; PNG colour type, bit depth, palette, transparency, background\n"
    "colour and interlacing; TIFF compression, predictor, strips or tiles,\n"
    "planes and pages; BMP bit depth; EXIF, XMP, ICC profile, IPTC,\n"
    "resolution and text fields. An output in another format gets the\n"
    "nearest form that format holds, and its line says so.\n";

const char kPanelHelp[] =
    "PROGRAM panel: show the effect's parameter panel in a host window.\n"
    "\n"
    "  IMAGE            image for the before/after preview (default: the\n"
    "                   test chart)\n"
    "  --model M        colour model of the test chart: grey, rgb (default), cmyk\n"
    "  --parms TEXT     parameter text to open the panel with (default: the\n"
    "                   text last accepted for this effect). With LOCK 1 the\n"
    "                   panel opens with every level at 10 (gamma 1.0): the\n"
    "                   effect's dialog resets locked levels by design\n"
    "  --screenshot F   draw the window once, save it as the PNG file F and\n"
    "                   close\n"
    "\n"
    "On OK the parameter text is printed (for `apply --parms`) and remembered\n"
    "for this effect under HKEY_CURRENT_USER\\Software\\GammaFx\\fxhost.\n";

const char kRegisterHelp[] =
    "PROGRAM register: call the module's DllRegisterServer, then print the\n"
    "registry values it wrote under HKEY_LOCAL_MACHINE (administrator rights\n"
    "are needed on Windows).\n";

const char kQueryHelp[] = "PROGRAM query: print the module's answers to the queries 0, 1 and 2.\n";

const char kCommonHelp[] =
    "\n"
    "  --effect FILE    the effect module to load (default: GAMMA.zfx beside\n"
    "                   fxhost.exe)\n"
    "\n"
    "Exit status: 0 success, 1 something failed (each failure is reported),\n"
    "2 a bad command line, 3 stopped by the user.\n";

// The help texts name the program PROGRAM.
std::string Named(const std::string& text, const std::string& program)
{
    static const std::string kPlaceholder = "PROGRAM";
    std::string named = text;
    for (size_t at = 0; (at = named.find(kPlaceholder, at)) != std::string::npos; at += program.size())
        named.replace(at, kPlaceholder.size(), program);
    return named;
}

} // namespace

std::string UsageText(const std::string& program)
{
    const std::string first = "usage: " + program + " ";
    const std::string lead = std::string(first.size() - program.size() - 1, ' ') + program + " ";
    const std::string continuation(first.size() + kCommandWidth, ' ');
    std::string text;
    for (const UsageLine& line : kUsage) {
        if (!line.command) {
            text += continuation + line.options + "\n";
            continue;
        }
        std::string command = line.command;
        if (*line.options)
            command.resize(std::max(command.size() + 1, kCommandWidth), ' ');
        text += (text.empty() ? first : lead) + command + line.options + "\n";
    }
    return text;
}

std::string HelpText(Command topic, const std::string& program)
{
    switch (topic) {
    case Command::Apply: return Named(std::string(kApplyHelp) + kCommonHelp, program);
    case Command::Panel: return Named(std::string(kPanelHelp) + kCommonHelp, program);
    case Command::Register: return Named(std::string(kRegisterHelp) + kCommonHelp, program);
    case Command::Query: return Named(std::string(kQueryHelp) + kCommonHelp, program);
    default:
        return program + ": the reference host of effect modules such as GAMMA.zfx.\n\n" + UsageText(program) +
               "\n" + program + " help COMMAND tells more about one command.\n" + Named(kCommonHelp, program);
    }
}
