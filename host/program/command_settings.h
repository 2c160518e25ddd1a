// What a command line asks for, as the parser fills it and the commands
// read it. No Windows header; arguments are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/driver/image.h"
#include "host/imageio/file_names.h"

enum class Command { None, Help, Version, Apply, Panel, Register, Query };



struct CommandLine {
    Command command = Command::None;
    Command helpTopic = Command::None;  // with Help: the command asked about, or None

    std::string effect;  // --effect; empty: GAMMA.zfx beside the program
    // --parms TEXT as given, or the text --gamma stands for; the module's own
    // defaults (or the remembered text) when not given.
    bool parmsGiven = false;
    std::string parms;
    std::string parmsFrom;  // the option that gave them: "--parms" or "--gamma"
    bool modelGiven = false;
    uint32_t model = kModelRgb;  // --model: the test chart's colour model

    std::vector<std::string> inputs;
    std::string output;      // -o
    std::string outDir;      // --out-dir
    std::string screenshot;  // panel --screenshot
    std::string format;      // --format: png, bmp, tif, jpg, gif or webp as given; empty: each input's own
    bool overwrite = false;  // --overwrite: an output may replace an input
    bool forget = false;     // panel --forget: the remembered text is forgotten
    bool quiet = false;      // -q: failures only
    bool verbose = false;    // -v: more about the run

    int quality = 0;  // --quality 1..100: JPEG quality of the outputs; 0: the input's
    int depth = 0;    // --depth 8: 16-bit samples reduced to 8 bits; 0: kept
    int jobs = 0;     // --jobs 1..64: threads for a batch; 0: one per processor core
};
