// The effect's parameters and their text form. No Windows header.
#pragma once

#include <cstdint>

// Level L stands for a gamma of L / 10. Levels are kept as parsed; what a
// level does (its table, its read-out) is that of ClampGammaLevel's answer.
struct GammaParms {
    int32_t level[4];  // red/cyan/grey, green/magenta, blue/yellow, black; default 10
    int32_t lock;      // non-zero: the panel moves all sliders together; default 1
};
static_assert(sizeof(GammaParms) == 20, "GammaParms is 20 bytes");

const int32_t kDefaultGammaLevel = 10;
const int32_t kDefaultGammaLock = 1;
const int32_t kMinGammaLevel = 1;
const int32_t kMaxGammaLevel = 40;

// An effect run's private block: the parameters, then the channel tables,
// all of them inside one block that table[0] owns.
struct GammaEffectData {
    GammaParms parms;
    uint8_t* table[4];
};

void SetDefaultGammaParms(GammaParms* parms);

// The level a stored level acts as: one outside kMinGammaLevel..kMaxGammaLevel
// stands for the end it lies beyond.
int32_t ClampGammaLevel(int32_t level);

// Parameter text: "lock level0 level1 level2 level3". Every token is stored
// unconditionally, a missing one as 0; the defaults stand only for a null text.
void ReadGammaParmsText(const char* text, GammaParms* parms);
