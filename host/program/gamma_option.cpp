/*
 * Turns gammas typed as decimals into the effect's five-number parameter text, and checks or
 * describes such a text. GammaOptionToParms splits its text at commas, has ParseGammaLevel turn
 * each part into a whole number of tenths, and writes the lock and four levels. CheckGammaParms
 * tests a text that is already in that form, and GammaParmsInWords relies on it before reading the
 * numbers back. Gammas stay integers throughout, so no binary rounding can shift a level.
 */
#include "host/program/gamma_option.h"

#include <sstream>

#include <vector>

#include "host/program/whole_number.h"
#include "parameters/gamma_parms.h"

namespace {

const int32_t kLevelsPerGamma = 10;            // level L is gamma L / 10
const int32_t kNeutralLevel = kLevelsPerGamma;  // gamma 1.0
// Taken from the module's own record, so the count follows its level array; the four-entry
// initialiser in GammaOptionToParms has to match it.
const size_t kMaxGammas = sizeof(GammaParms::level) / sizeof(GammaParms::level[0]);
const size_t kParmsNumbers = 1 + kMaxGammas;  // LOCK L0 L1 L2 L3
const char kParmsForm[] = "LOCK L0 L1 L2 L3, as `panel` prints it";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Empty parts are kept, so there is one part more than there are commas: "2,,1" gives "2", "" and
// "1", and ParseGammaLevel then refuses the empty one.
std::vector<std::string> SplitAtCommas(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// The module splits its text at spaces only: a tab would join two numbers.
bool IsSpace(char c) { return c == ' '; }

// Runs of spaces count as one separator and spaces at the ends are dropped, so an empty or blank
// text gives no words.
std::vector<std::string> SplitAtSpaces(const std::string& text)
{
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        if (IsSpace(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && !IsSpace(text[i]))
            ++i;
        words.push_back(text.substr(start, i - start));
    }
    return words;
}

} // namespace

std::string GammaRange()
{
    const auto gamma = [](int32_t level) {
        return std::to_string(level / kLevelsPerGamma) + "." + std::to_string(level % kLevelsPerGamma);
    };
    return gamma(kMinGammaLevel) + " to " + gamma(kMaxGammaLevel);
}

std::string LevelRange() { return WholeNumberRange(kMinGammaLevel, kMaxGammaLevel); }

bool ParseGammaLevel(const std::string& text, int32_t* level)
{
    // Fixed point in tenths: whole digits, then at most one significant
    // decimal; further decimals must be zeros.
    size_t i = 0;
    int32_t whole = 0;
    size_t wholeDigits = 0;
    // Digits past the limit are still stepped over, so that i reaches the end of the number:
    // "99999" stops growing at 99 and is refused below.
    for (; i < text.size() && IsDigit(text[i]); ++i, ++wholeDigits) {
        if (whole > kMaxGammaLevel)  // already out of range; keep it from overflowing
            continue;
        whole = whole * 10 + (text[i] - '0');
    }
    int32_t tenths = 0;
    size_t decimals = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i, ++decimals) {
            if (decimals == 0)
                tenths = text[i] - '0';
            else if (text[i] != '0')
                return false;
        }
        // A point needs a digit after it: "2." is refused, while ".5" passes without a whole
        // digit.
        if (decimals == 0)
            return false;
    }
    // Stopping short of the end means a character that does not belong, such as a sign, a space or
    // a second point.
    if (i != text.size() || wholeDigits + decimals == 0 || whole > kMaxGammaLevel)
        return false;
    // "2.20" has whole 2 and tenths 2, giving level 22; "4.1" gives 41 and "0" gives 0, both
    // outside the range.
    const int32_t value = whole * kLevelsPerGamma + tenths;
    if (value < kMinGammaLevel || value > kMaxGammaLevel)
        return false;
    *level = value;
    return true;
}

bool GammaOptionToParms(const std::string& option, std::string* parms, std::string* error)
{
    const std::vector<std::string> parts = SplitAtCommas(option);
    // Must come before the loop below, which writes one array element for each part.
    if (parts.size() > kMaxGammas) {
        *error = "--gamma takes one gamma, or three or four separated by commas, not \"" + option + "\"";
        return false;
    }
    int32_t levels[kMaxGammas] = {kNeutralLevel, kNeutralLevel, kNeutralLevel, kNeutralLevel};
    for (size_t k = 0; k < parts.size(); ++k) {
        if (!ParseGammaLevel(parts[k], &levels[k])) {
            *error = "--gamma \"" + parts[k] + "\": a gamma is a multiple of 0.1 from " + GammaRange();
            return false;
        }
    }
    // Tested after the values, so "2,x" is refused for its "x" and "2,3" for having two gammas.
    if (parts.size() == 2) {
        *error = "--gamma takes one gamma for all channels, or R,G,B or C,M,Y,K; \"" + option + "\" has two";
        return false;
    }
    const bool locked = parts.size() == 1;
    // "2.2" becomes "1 22 22 22 22"; "1.8,1,0.7" skips this step and becomes "0 18 10 7 10", its
    // fourth level still neutral.
    if (locked)
        levels[1] = levels[2] = levels[3] = levels[0];
    *parms = std::to_string(locked ? 1 : 0);
    for (int32_t level : levels)
        *parms += " " + std::to_string(level);
    return true;
}

bool CheckGammaParms(const std::string& text, std::string* error)
{
    const std::vector<std::string> words = SplitAtSpaces(text);
    const std::string given = "--parms \"" + text + "\"";
    for (const std::string& word : words) {
        // Runs before the count, so a stray character is named rather than miscounted; a tab
        // inside a word is caught here too.
        if (word.find_first_not_of("0123456789") != std::string::npos) {
            *error = given + ": \"" + word + "\" is not a whole number; the text is " + kParmsForm;
            return false;
        }
    }
    if (words.size() != kParmsNumbers) {
        *error = given + " has " + std::to_string(words.size()) + " number(s); it takes " +
                 std::to_string(kParmsNumbers) + ": " + kParmsForm;
        return false;
    }
    int value = 0;
    if (!ParseWholeNumber(words[0], 0, 1, &value)) {
        *error = given + ": LOCK is 0 or 1, not " + words[0];
        return false;
    }
    // words[0] is the lock, so word k holds level k - 1.
    for (size_t k = 1; k < words.size(); ++k) {
        if (!ParseWholeNumber(words[k], kMinGammaLevel, kMaxGammaLevel, &value)) {
            *error = given + ": L" + std::to_string(k - 1) + " is a level from " + LevelRange() + " (gamma " +
                     GammaRange() + "), not " + words[k];
            return false;
        }
    }
    return true;
}

std::string GammaParmsInWords(const std::string& text)
{
    std::string error;
    // Past this check the text has five numbers in range, so the extractions below cannot fail.
    // The reason in error is dropped, as the text is only being described.
    if (!CheckGammaParms(text, &error))
        return "parameters \"" + text + "\"";
    std::istringstream numbers(text);
    int lock = 0, level[4] = {};  // the lock is read past
    numbers >> lock >> level[0] >> level[1] >> level[2] >> level[3];
    const auto gamma = [](int l) { return std::to_string(l / 10) + "." + std::to_string(l % 10); };
    // The effect applies each level as given: the lock only ties the
    // panel's sliders together.
    if (level[0] == level[1] && level[1] == level[2] && level[2] == level[3])
        return "gamma " + gamma(level[0]);
    return "gammas " + gamma(level[0]) + ", " + gamma(level[1]) + ", " + gamma(level[2]) + ", " + gamma(level[3]);
}
