// The effect on the host's frames: the host's effect record, the module's
// begin/apply/end, and the module's results turned into what the user is
// told. A page runs as one begin, an apply per band of rows, one end.
#pragma once

#include <string>

#include "host/driver/effect_module.h"
#include "host/driver/image.h"

enum class EffectOutcome {
    Done,
    Stopped,          // the progress function asked the effect to stop
    NoFrames,         // the host could not make the frames
    BeginFailed,      // FXBeginEffect returned 0: the effect had no memory
    ModelNotHandled,  // FXApplyEffect returned 0 without being asked to stop
};

// What the user reads for an outcome of the effect on an image of `model`.
std::string EffectOutcomeText(EffectOutcome outcome, uint32_t model);

// Two frames of one band: the rows read from the file go into the source,
// the effect writes the destination, the writer takes the destination.
class BandFrames {
public:
    BandFrames() = default;
    ~BandFrames();
    BandFrames(const BandFrames&) = delete;
    BandFrames& operator=(const BandFrames&) = delete;

    // Frames of width x rows pixels of the model, kept as they are when they
    // have that size already (the pages of a file are often alike); false
    // when memory is short.
    bool make(int width, int rows, uint32_t colorModel);

    CFrame* source() const { return source_; }
    CFrame* destination() const { return destination_; }
    uint8_t* sourceRows() const;
    uint8_t* destinationRows() const;

private:
    void release();

    CFrame* source_ = nullptr;
    CFrame* destination_ = nullptr;
    int width_ = 0;
    int rows_ = 0;
    uint32_t model_ = 0;
};

class EffectDriver {
public:
    explicit EffectDriver(const EffectModule& module) : module_(module) {}
    ~EffectDriver() { end(); }
    EffectDriver(const EffectDriver&) = delete;
    EffectDriver& operator=(const EffectDriver&) = delete;

    // FXBeginEffect for a page of `model` with the parameter text (null for
    // the module's defaults). BeginFailed or Done; end() is due either way.
    EffectOutcome begin(uint32_t model, const char* parms);
    // FXApplyEffect on the first `rows` rows of the band's frames. With a
    // range, the progress reports run inside it.
    EffectOutcome applyBand(const BandFrames& band, int width, int rows, FxProgressRange* range);
    // FXEndEffect, once per begin; nothing when no run is open.
    void end();

    // The whole image as one band (the panel's preview, a palette). On Done
    // the image holds the corrected samples; otherwise it is as it was.
    EffectOutcome apply(Image* image, const char* parms, FxProgressRange* range);

private:
    const EffectModule& module_;
    // The record stays at this one address from FXBeginEffect to FXEndEffect,
    // as the module relies on: the driver is never copied or moved.
    FxEffectRecord record_ = {};
    bool open_ = false;
};
