#include "parameters/gamma_parms_block.h"

#include "host_interface/fx_memory.h"

static_assert(sizeof(GammaEffectData) == 36, "GammaEffectData is 36 bytes");

GammaParms* ParseGammaParms(const char* text, GammaParms* block)
{
    if (!block) {
        // Always the size of a GammaEffectData: a parameter block and an
        // effect run's block are allocated alike.
        block = static_cast<GammaParms*>(FxAlloc(sizeof(GammaEffectData)));
        if (!block)
            return nullptr;
    }
    ReadGammaParmsText(text, block);
    return block;
}
