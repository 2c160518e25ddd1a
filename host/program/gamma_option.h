// The --gamma option: gammas written as decimals, turned into the gamma
// effect's parameter text. No Windows header.
#pragma once

#include <cstdint>
#include <string>

// The gammas the effect can take, "0.1 to 4.0", and the levels that stand
// for them, "1 to 40", in words.
std::string GammaRange();
std::string LevelRange();

// A gamma the effect can take: a multiple of 0.1 from 0.1 to 4.0, written
// as a decimal ("2", "2.2", "0.5", "2.20"). Gives its level (gamma x 10).
bool ParseGammaLevel(const std::string& text, int32_t* level);

// "G" or "R,G,B" or "R,G,B,K" (C,M,Y,K for CMYK images; a grey image takes
// the first). One gamma locks the channels: "1 L L L L". Several set them
// apart, a missing fourth at gamma 1.0: "0 R G B K". On a bad value, false
// and a message naming it.
bool GammaOptionToParms(const std::string& option, std::string* parms, std::string* error);

// The gamma effect's own parameter text, as the panel prints it: five whole
// numbers separated by spaces, LOCK (0 or 1) and the levels L0 to L3 (1 to
// 40 each). On anything else, false and a message naming what is wrong.
bool CheckGammaParms(const std::string& text, std::string* error);

// The levels of a parameter text in words, for the output lines: "gamma
// 2.2" when the four are alike, "gammas 1.8, 1.0, 0.7, 1.0" (L0 to L3) when
// not, whatever the lock (which only the panel reads); a text that is not
// the gamma effect's, quoted as it is.
std::string GammaParmsInWords(const std::string& text);
