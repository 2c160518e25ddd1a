// One image through the effect: the host's effect record and frames, and
// the module's results turned into what the user is told.
#pragma once

#include <string>

#include "host/fxhost/effect_module.h"
#include "host/fxhost/image.h"

enum class EffectOutcome {
    Done,
    Stopped,          // the progress function asked the effect to stop
    NoFrames,         // the host could not make the frames
    BeginFailed,      // FXBeginEffect returned 0: the effect had no memory
    ModelNotHandled,  // FXApplyEffect returned 0 without being asked to stop
};

// What the user reads for an outcome of the effect on an image of `model`.
std::string EffectOutcomeText(EffectOutcome outcome, uint32_t model);

class EffectDriver {
public:
    explicit EffectDriver(const EffectModule& module) : module_(module) {}
    EffectDriver(const EffectDriver&) = delete;
    EffectDriver& operator=(const EffectDriver&) = delete;

    // Runs FXBeginEffect, FXApplyEffect and FXEndEffect over the whole image
    // with the parameter text (null for the module's defaults). On Done the
    // image holds the corrected samples; otherwise it is left as it was.
    // With a range, the progress reports run inside it (several files).
    EffectOutcome apply(Image* image, const char* parms, FxProgressRange* range);

private:
    const EffectModule& module_;
    // The record stays at this one address from FXBeginEffect to FXEndEffect,
    // as the module relies on: the driver is never copied or moved.
    FxEffectRecord record_ = {};
};
