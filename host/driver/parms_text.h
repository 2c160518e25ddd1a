// Parameter texts the module hands over: copied, then released with the
// module's own rule for them.
#pragma once

#include <string>

#include "host/driver/effect_module.h"

// FXGetParms on the open panel. False when the module gave no text.
bool TakeParmsText(const EffectModule& module, FxParmsRecord* record, std::string* text);
