/*
 * Parses parameter text into a lock and four levels stored unclamped; limiting them to 1..40 is a
 * separate call.
 */
#include "parameters/gamma_parms.h"

#include "toolkit/text.h"

void SetDefaultGammaParms(GammaParms* parms)
{
    for (int32_t& level : parms->level)
        level = kDefaultGammaLevel;
    parms->lock = kDefaultGammaLock;
}

int32_t ClampGammaLevel(int32_t level)
{
    if (level < kMinGammaLevel)
        return kMinGammaLevel;
    if (level > kMaxGammaLevel)
        return kMaxGammaLevel;
    return level;
}

void ReadGammaParmsText(const char* text, GammaParms* parms)
{
    SetDefaultGammaParms(parms);
    if (!text)
        return;
    parms->lock = TextTokenInt(text, 0, nullptr);
    // For "1 22" the last three levels become 0, which clamps to 1, not to the default 10.
    for (int k = 0; k < 4; ++k)
        parms->level[k] = TextTokenInt(text, k + 1, nullptr);
}
