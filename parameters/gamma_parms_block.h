// A parameter block in host memory, as the host records hold it, filled from
// a parameter text.
#pragma once

#include "parameters/gamma_parms.h"

// Fills `block`, or a new 36-byte block from FxAlloc when `block` is null
// (then null when that fails). Only the first 20 bytes of a given block are
// written.
GammaParms* ParseGammaParms(const char* text, GammaParms* block);
