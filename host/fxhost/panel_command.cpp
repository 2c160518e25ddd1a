// fxhost panel: the effect's parameter panel in a host window.
#include "host/fxhost/commands.h"
#include "host/fxhost/console.h"
#include "host/fxhost/effect_module.h"

int RunPanel(const CommandLine& line)
{
    std::string error;
    EffectModule module;
    if (!module.load(line.effect, &error) || !module.hasParmsEntryPoints(&error)) {
        ReportError(error);
        return kExitFailure;
    }
    ReportError("the panel window is not built yet");
    return kExitFailure;
}
