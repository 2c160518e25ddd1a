#include "plugin/parse_gamma_parms.h"

#include "plugin/fx_memory.h"
#include "plugin/host_records.h"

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
