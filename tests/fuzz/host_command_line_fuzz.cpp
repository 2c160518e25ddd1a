// The reference host's command line on arbitrary arguments: whatever
// ParseCommandLine accepts is a command the host can run as it stands (the
// options' ranges, the output rules of each command, a parameter text the
// effect takes, read by the module as exactly the numbers the host checked);
// what it refuses comes with a message. The --gamma and
// whole-number rules are compared with references of their own, and the
// output names of a batch with the rules of a path's parts.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "host/imageio/file_names.h"
#include "host/program/command_line.h"
#include "host/program/gamma_option.h"
#include "host/program/whole_number.h"
#include "host/run/temporary_names.h"
#include "parameters/gamma_parms.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Words the parser knows, so that inputs reach its options quickly; a byte
// of the input picks one, or the next bytes up to a zero are taken as they are.
const char* const kWords[] = {
    "apply",   "panel",     "register", "query",     "help",      "--help",   "-h",        "--",
    "--effect", "--parms",  "--gamma",  "--model",   "-o",        "--out",    "--out-dir", "--overwrite",
    "--quality", "--depth", "--jobs",   "--screenshot", "grey",   "rgb",      "cmyk",      "a.png",
    "b.jpg",   "c.tif",     "d.bmp",    "e.txt",     "dir/",      "1 10 10 10 10", "2.2", "1,2,3",
    "--format", "--forget", "-q",       "-v",        "--quiet",   "--verbose", "--version", "-",
    "png",     "jpg",       "-oa.png",  "1 22 22 22 22",
};
const size_t kWordCount = sizeof kWords / sizeof kWords[0];

std::vector<std::string> Arguments(InputReader& in)
{
    std::vector<std::string> args;
    while (in.restSize() && args.size() < 16) {
        const uint8_t pick = in.byte();
        if (pick < 0x80) {
            args.push_back(kWords[pick % kWordCount]);
            continue;
        }
        std::string arg;
        while (in.restSize()) {
            const char c = static_cast<char>(in.byte());
            if (c == '\0')
                break;
            arg += c;
        }
        if (pick & 0x40)
            arg = kWords[pick % kWordCount] + ("=" + arg);  // an option with its value attached
        args.push_back(arg);
    }
    return args;
}

bool AllDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The value of a run of digits compared by its digits: leading zeros off,
// then fewer digits is smaller.
bool ModelWholeNumber(const std::string& text, int min, int max, int* value)
{
    if (!AllDigits(text))
        return false;
    const size_t first = text.find_first_not_of('0');
    const std::string digits = first == std::string::npos ? "0" : text.substr(first);
    if (digits.size() > 10)
        return false;  // above every int
    const long long n = std::stoll(digits);
    if (n < min || n > max)
        return false;
    *value = static_cast<int>(n);
    return true;
}

// A gamma is digits, optionally a point and digits, at least one digit in
// all; its tenths are the whole part and the first decimal, and any further
// decimal must be 0.
bool ModelGammaLevel(const std::string& text, int32_t* level)
{
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    if (point != std::string::npos && !AllDigits(fraction))
        return false;
    if (!whole.empty() && !AllDigits(whole))
        return false;
    if (whole.empty() && fraction.empty())
        return false;
    if (fraction.size() > 1 && fraction.find_first_not_of('0', 1) != std::string::npos)
        return false;
    int wholeValue = 0;
    if (!whole.empty() && !ModelWholeNumber(whole, 0, 4, &wholeValue))
        return false;
    const int32_t tenths = wholeValue * 10 + (fraction.empty() ? 0 : fraction[0] - '0');
    if (tenths < 1 || tenths > 40)
        return false;
    *level = tenths;
    return true;
}

std::vector<std::string> Split(const std::string& text, char at)
{
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == at)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// --gamma: one gamma locks the four levels; three or four set them apart,
// a missing fourth at 10; two or more than four are refused.
bool ModelGammaOption(const std::string& option, std::string* parms)
{
    const std::vector<std::string> parts = Split(option, ',');
    if (parts.size() == 2 || parts.size() > 4)
        return false;
    int32_t levels[4] = {10, 10, 10, 10};
    for (size_t k = 0; k < parts.size(); ++k) {
        if (!ModelGammaLevel(parts[k], &levels[k]))
            return false;
    }
    if (parts.size() == 1)
        levels[1] = levels[2] = levels[3] = levels[0];
    *parms = parts.size() == 1 ? "1" : "0";
    for (int32_t level : levels)
        *parms += " " + std::to_string(level);
    return true;
}

// The numbers of a text of decimal digits and spaces; empty when the text
// holds anything else.
std::vector<long> NumbersOf(const std::string& text)
{
    std::vector<long> numbers;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        if (text[i] < '0' || text[i] > '9')
            return std::vector<long>();
        long n = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            n = n < 1000 ? n * 10 + (text[i] - '0') : n;
        numbers.push_back(n);
    }
    return numbers;
}

// A parameter text the host takes reaches the module as the five numbers the
// host checked, in every code page (a tab, say, would join two of them).
void CheckModuleReadsWhatTheHostChecked(const std::string& text)
{
    const std::vector<long> numbers = NumbersOf(text);
    FUZZ_CHECK(numbers.size() == 5);
    FUZZ_CHECK(numbers[0] == 0 || numbers[0] == 1);
    for (size_t k = 1; k < 5; ++k)
        FUZZ_CHECK(numbers[k] >= 1 && numbers[k] <= 40);
    for (const CodePageLeadBytes* const* page = FuzzCodePages(); *page; ++page) {
        LeadByteTable = **page;
        GammaParms read;
        ReadGammaParmsText(text.c_str(), &read);
        FUZZ_CHECK(read.lock == numbers[0]);
        for (size_t k = 0; k < 4; ++k)
            FUZZ_CHECK(read.level[k] == numbers[k + 1]);
    }
}

void CheckGammaRules(const std::string& text)
{
    std::string parmsError;
    if (CheckGammaParms(text, &parmsError))
        CheckModuleReadsWhatTheHostChecked(text);
    else
        FUZZ_CHECK(!parmsError.empty());

    int32_t level = -1, expected = -1;
    const bool ok = ParseGammaLevel(text, &level);
    FUZZ_CHECK(ok == ModelGammaLevel(text, &expected));
    FUZZ_CHECK(!ok || level == expected);

    std::string parms, modelParms, error;
    const bool optionOk = GammaOptionToParms(text, &parms, &error);
    FUZZ_CHECK(optionOk == ModelGammaOption(text, &modelParms));
    FUZZ_CHECK(optionOk ? parms == modelParms : !error.empty());
    if (optionOk) {
        error.clear();
        FUZZ_CHECK(CheckGammaParms(parms, &error) && error.empty());
    }

    const int ranges[][2] = {{0, 1}, {1, 40}, {1, 100}, {8, 8}, {1, 64}, {0, 2147483647}};
    for (const auto& r : ranges) {
        int value = -1, modelValue = -1;
        const bool whole = ParseWholeNumber(text, r[0], r[1], &value);
        FUZZ_CHECK(whole == ModelWholeNumber(text, r[0], r[1], &modelValue));
        FUZZ_CHECK(!whole || value == modelValue);
    }
}

bool IsDriveStart(const std::string& path)
{
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

void CheckOutputNames(const std::string& folder, const std::string& input, NameStyle style)
{
    const char* separators = style == NameStyle::Windows ? "\\/" : "/";
    const std::string name = FileNamePart(input, style);
    FUZZ_CHECK(FolderPartOf(input, style) + name == input);
    FUZZ_CHECK(name.find_first_of(separators) == std::string::npos);
    // A colon is part of the name, unless a letter before it starts a Windows path.
    FUZZ_CHECK(style == NameStyle::Unix || !FolderPartOf(input, style).empty() || !IsDriveStart(input));
    const std::string output = OutputPathIn(folder, input, style);
    FUZZ_CHECK(FileNamePart(output, style) == name);
    FUZZ_CHECK(output.compare(0, folder.size(), folder) == 0);
    // At most one separator is added, and only when the folder lacks one.
    const size_t added = output.size() - folder.size() - name.size();
    FUZZ_CHECK(added <= 1 || (folder.empty() && added == 2));
    FUZZ_CHECK(folder.empty() || added == 0 || std::strchr(separators, output[folder.size()]));
    FUZZ_CHECK(!folder.empty() || output == name || output == "./" + name);
    FUZZ_CHECK(ImageFileKindOf(output) == ImageFileKindOf(input));
}

// Wine's Unix passage of a name: absolute, no part empty, `.` or `..` (Wine
// resolves none), the name's own last part kept byte for byte; and a name
// the pre-flight lets through always has one.
void CheckUnixPassage(const std::string& name)
{
    std::string passage;
    const bool passes = UnixPassageOf(name, "/home/u", &passage);
    FUZZ_CHECK(passes == (name.find('\\') == std::string::npos));
    FUZZ_CHECK(passes || !UnwritableNameReason(name, NameStyle::Unix).empty());
    if (!passes)
        return;
    const std::string start = "\\\\?\\unix\\";
    FUZZ_CHECK(passage.compare(0, start.size(), start) == 0);
    FUZZ_CHECK(passage.find('/') == std::string::npos);
    const std::string parts = "\\" + passage.substr(start.size()) + "\\";
    FUZZ_CHECK(parts.find("\\.\\") == std::string::npos && parts.find("\\..\\") == std::string::npos);
    FUZZ_CHECK(passage.size() == start.size() || parts.find("\\\\") == std::string::npos);
    const std::string last = FileNamePart(name, NameStyle::Unix);
    if (!last.empty() && last != "." && last != "..")
        FUZZ_CHECK(passage.size() >= last.size() && passage.compare(passage.size() - last.size(), last.size(), last) == 0);
}

void CheckTemporaryName(uint64_t seed)
{
    TemporaryNames names(seed);
    const std::string name = names.next();
    FUZZ_CHECK(name.size() == 8 + 12 + 4 && name.compare(0, 8, ".fxhost-") == 0 &&
               name.compare(20, 4, ".tmp") == 0);
    FUZZ_CHECK(name.find_first_not_of("0123456789abcdef", 8) == 20);
    TemporaryNames again(seed);
    FUZZ_CHECK(again.next() == name);
}

// What an accepted command line promises the commands that run it.
void CheckAccepted(const std::vector<std::string>& args, const CommandLine& line)
{
    FUZZ_CHECK(line.command != Command::None);
    FUZZ_CHECK(line.quality == 0 || (line.quality >= 1 && line.quality <= 100));
    FUZZ_CHECK(line.depth == 0 || line.depth == 8);
    FUZZ_CHECK(line.jobs == 0 || (line.jobs >= 1 && line.jobs <= 64));
    FUZZ_CHECK(line.model == kModelGrey || line.model == kModelRgb || line.model == kModelCmyk);
    if (line.parmsGiven) {
        std::string error;
        FUZZ_CHECK(CheckGammaParms(line.parms, &error));
        CheckModuleReadsWhatTheHostChecked(line.parms);
    }
    // The inputs are arguments as given, in their order.
    size_t next = 1;
    for (const std::string& input : line.inputs) {
        FUZZ_CHECK(!input.empty());
        while (next < args.size() && args[next] != input)
            ++next;
        FUZZ_CHECK(next < args.size());
        ++next;
    }
    switch (line.command) {
    case Command::Apply:
        FUZZ_CHECK(line.output.empty() || line.outDir.empty());
        FUZZ_CHECK(line.inputs.size() <= 1 || line.output.empty());
        FUZZ_CHECK(line.inputs.empty() || !line.output.empty() || !line.outDir.empty());
        FUZZ_CHECK(line.output.empty() || line.output == kStandardStream ||
                   ImageFileKindOf(line.output) != ImageFileKind::Unknown);
        FUZZ_CHECK(line.inputs.empty() || !line.modelGiven);
        FUZZ_CHECK(line.format.empty() || ImageFileKindOf("x." + line.format) != ImageFileKind::Unknown);
        FUZZ_CHECK(line.output != kStandardStream || !line.format.empty());
        FUZZ_CHECK(line.output.empty() || line.output == kStandardStream || line.format.empty());
        break;
    case Command::Panel:
        FUZZ_CHECK(line.inputs.size() <= 1);
        FUZZ_CHECK(!line.forget || (!line.parmsGiven && line.inputs.empty() && line.screenshot.empty()));
        // What the panel is given it opens at: never a locked text of
        // levels other than gamma 1.0.
        FUZZ_CHECK(!line.parmsGiven || NumbersOf(line.parms)[0] == 0 ||
                   NumbersOf(line.parms) == std::vector<long>({1, 10, 10, 10, 10}));
        FUZZ_CHECK(line.screenshot.empty() || ImageFileKindOf(line.screenshot) == ImageFileKind::Png);
        FUZZ_CHECK(line.output.empty() && line.outDir.empty() && line.quality == 0 && line.jobs == 0);
        break;
    case Command::Help:
        break;
    default:
        FUZZ_CHECK(line.inputs.empty() && !line.parmsGiven && line.output.empty() && line.screenshot.empty());
    }
    FUZZ_CHECK(line.command == Command::Panel || line.screenshot.empty());
    FUZZ_CHECK(!(line.quiet && line.verbose));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputReader in(data, size);
    const std::vector<std::string> args = Arguments(in);
    CommandLine line;
    std::string error;
    const bool accepted = ParseCommandLine(args, &line, &error);
    if (accepted)
        CheckAccepted(args, line);
    else
        FUZZ_CHECK(!error.empty());
    CommandLine again;
    std::string errorAgain;
    FUZZ_CHECK(ParseCommandLine(args, &again, &errorAgain) == accepted && errorAgain == error);

    const std::string first = args.empty() ? std::string() : args[0];
    const std::string last = args.size() < 2 ? std::string() : args.back();
    CheckGammaRules(first);
    CheckGammaRules(last);
    for (NameStyle style : {NameStyle::Windows, NameStyle::Unix})
        CheckOutputNames(first, last, style);
    CheckUnixPassage(last);
    CheckTemporaryName(size ? static_cast<uint64_t>(data[0]) << 40 ^ size * 0x9E3779B97F4A7C15ull : 0);
    return 0;
}
