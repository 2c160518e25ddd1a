// fxhost query: the module's answers to the queries a host asks.
#include "host/driver/effect_module.h"
#include "host/driver/system_text.h"
#include "host/program/commands.h"

namespace {

// Query 1 compares the record's capacity with 50 per unit asked about; the
// host asks about one unit with room for many.
const uint16_t kQueryUnits = 1;
const int32_t kQueryCapacity = 1000;

std::string Answer(const EffectModule& module, int32_t query)
{
    FxEffectRecord record = {};
    record.capacity = kQueryCapacity;
    FxQueryRecord answer = {};
    answer.units = kQueryUnits;
    if (!module.query(query, &record, &answer))
        return "query " + std::to_string(query) + ": not known to the module\n";
    std::string text = "query " + std::to_string(query);
    if (query == 1)
        text += " (units " + std::to_string(kQueryUnits) + ", capacity " + std::to_string(kQueryCapacity) + ")";
    text += ": answer " + std::to_string(answer.answer);
    if (query == 1)
        text += ", value1 " + std::to_string(answer.value1) + ", value2 " + std::to_string(answer.value2);
    return text + "\n";
}

} // namespace

int RunQuery(const CommandLine& line)
{
    std::string error;
    EffectModule module;
    if (!module.load(line.effect, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    if (!module.query) {
        ReportError(module.displayName() + " does not export FXQuery: it answers no queries");
        return kExitFailure;
    }
    PrintOut(ShownPath(module.fileName()) + "\n");
    for (int32_t query = 0; query <= 2; ++query)
        PrintOut(Answer(module, query));
    return kExitSuccess;
}
