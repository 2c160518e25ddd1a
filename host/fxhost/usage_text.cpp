// What the host prints about its own use.
#include "host/fxhost/command_line.h"

namespace {

// The two apply forms differ in their input: the first takes files, the second none and so the
// test chart, which is why only the second offers --model. The text ends with a line break because
// HelpText continues after it.
const char kUsage[] =
    "usage: fxhost apply    [--effect FILE] [--parms TEXT | --gamma G | --gamma R,G,B[,K]]\n"
    "                       [--overwrite] IN... (-o OUT | --out-dir DIR)\n"
    "       fxhost apply    [--effect FILE] [--parms TEXT | --gamma ...] [--model grey|rgb|cmyk] [-o OUT]\n"
    "       fxhost panel    [--effect FILE] [--model grey|rgb|cmyk] [--parms TEXT] [IMAGE]\n"
    "                       [--screenshot FILE.png]\n"
    "       fxhost register [--effect FILE]\n"
    "       fxhost query    [--effect FILE]\n"
    "       fxhost --help | help [COMMAND]\n";

// File names, ranges and defaults are written out by hand here, so a change to them in the code
// needs the same change in this text. As an example of the two notations, level 22 in --parms is
// the gamma 2.2.
const char kApplyHelp[] =
    "fxhost apply: apply the effect to image files, or to the built-in test chart.\n"
    "\n"
    "  IN...            PNG, BMP, TIFF or JPEG files. 8-bit grey images are\n"
    "                   processed as grey, colour images as RGB, CMYK images\n"
    "                   (JPEG, TIFF) as CMYK; transparency is kept as it is.\n"
    "                   Images with 16 bits per sample are refused.\n"
    "  -o OUT           the output of one input, in the format of its\n"
    "                   extension (.png, .bmp, .tif, .jpg)\n"
    "  --out-dir DIR    outputs of several inputs, under their own names\n"
    "  --overwrite      let an output replace an input file\n"
    "  --parms TEXT     the effect's parameter text, as `fxhost panel` prints it;\n"
    "                   for the gamma effect \"LOCK L0 L1 L2 L3\", a level L\n"
    "                   being a gamma of L/10\n"
    "  --gamma G        gamma G (0.1 to 4.0 in steps of 0.1) in every channel\n"
    "  --gamma R,G,B[,K]  one gamma per channel (C,M,Y,K for CMYK images)\n"
    "  --model M        colour model of the test chart: grey, rgb (default), cmyk\n"
    "\n"
    "Without --parms or --gamma the text last accepted in `fxhost panel` is\n"
    "used, else the module's defaults. Without input files the effect is\n"
    "applied to the test chart (grey ramp, colour ramps, CMYK patches) and\n"
    "written to -o OUT, by default gamma-chart.png (gamma-chart.jpg for CMYK)\n"
    "in the current folder. A progress bar is drawn on a console; Ctrl+C\n"
    "stops the run and writes no partial output. A file that fails is\n"
    "reported and the others are still processed.\n";

const char kPanelHelp[] =
    "fxhost panel: show the effect's parameter panel in a host window.\n"
    "\n"
    "  IMAGE            image for the before/after preview (default: the\n"
    "                   test chart)\n"
    "  --model M        colour model of the test chart: grey, rgb (default), cmyk\n"
    "  --parms TEXT     parameter text to start from (default: the text\n"
    "                   last accepted for this effect)\n"
    "  --screenshot F   draw the window once, save it as the PNG file F and\n"
    "                   close\n"
    "\n"
    "On OK the parameter text is printed (for `apply --parms`) and remembered\n"
    "for this effect under HKEY_CURRENT_USER\\Software\\GammaFx\\fxhost.\n";

// Register and query take no option but --effect, which kCommonHelp explains, so neither text has
// an option list of its own.
const char kRegisterHelp[] =
    "fxhost register: call the module's DllRegisterServer, then print the\n"
    "registry values it wrote under HKEY_LOCAL_MACHINE (administrator rights\n"
    "are needed on Windows).\n";

const char kQueryHelp[] = "fxhost query: print the module's answers to the queries 0, 1 and 2.\n";

// Appended to the help of every topic. It starts with a line break because the texts before it end
// with just one, which gives a blank line between them. The exit numbers must agree with the kExit
// constants that main and the commands return.
const char kCommonHelp[] =
    "\n"
    "  --effect FILE    the effect module to load (default: GAMMA.zfx beside\n"
    "                   fxhost.exe)\n"
    "\n"
    "Exit status: 0 success, 1 something failed (each failure is reported),\n"
    "2 a bad command line, 3 stopped by the user.\n";

} // namespace

// main prints this to stderr after a missing or bad command line; the general help below contains
// it as well.
std::string UsageText() { return kUsage; }

// `topic` is the command asked about, not the one being run: main passes the helpTopic of the
// parsed line and prints the result to stdout with a success status.
std::string HelpText(Command topic)
{
    switch (topic) {
    // The std::string is needed because two character arrays cannot be joined with +.
    case Command::Apply: return std::string(kApplyHelp) + kCommonHelp;
    case Command::Panel: return std::string(kPanelHelp) + kCommonHelp;
    case Command::Register: return std::string(kRegisterHelp) + kCommonHelp;
    case Command::Query: return std::string(kQueryHelp) + kCommonHelp;
    // A command without a case of its own gets the general text, so a newly added command needs a
    // case here to show its own help.
    default:
        return "fxhost: the reference host of effect modules such as GAMMA.zfx.\n\n" + UsageText() +
               "\nfxhost help COMMAND tells more about one command.\n" + kCommonHelp;
    }
}
