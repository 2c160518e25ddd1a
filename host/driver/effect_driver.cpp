/*
 * Runs an effect module's begin, apply and end over a pair of frames and turns what they return
 * into an outcome. One record, kept by the driver, carries the progress function, colour model,
 * frames and area through the calls, and open_ remembers that an end is still owed. For a whole
 * image the samples are copied into the source frame, the effect runs, and the destination is
 * copied back only on success.
 */
#include "host/driver/effect_driver.h"

#include <cstring>

#include "host/driver/stop_handling.h"
#include "host/frame/frame_api.h"

std::string EffectOutcomeText(EffectOutcome outcome, uint32_t model)
{
    switch (outcome) {
    case EffectOutcome::Done: return "done";
    case EffectOutcome::Stopped: return "stopped by the user";
    case EffectOutcome::NoFrames: return "not enough memory for the image's frames";
    case EffectOutcome::BeginFailed: return "the effect could not allocate its memory (FXBeginEffect failed)";
    case EffectOutcome::ModelNotHandled:
        return std::string("the effect does not handle ") + ColorModelName(model) + " images (colour model " +
               std::to_string(model) + ")";
    }
    return "unknown outcome";
}

BandFrames::~BandFrames() { release(); }

// Nulling the pointers keeps the destructor from destroying the frames again after a failed make()
// has released them.
void BandFrames::release()
{
    FrameDestroy(destination_);
    FrameDestroy(source_);
    destination_ = source_ = nullptr;
    width_ = rows_ = 0;
    model_ = 0;
}

bool BandFrames::make(int width, int rows, uint32_t colorModel)
{
    // Testing destination_ alone is enough, since it is created only once source_ exists.
    if (destination_ && width == width_ && rows == rows_ && colorModel == model_)
        return true;
    release();
    source_ = FrameCreate(width, rows, colorModel);
    destination_ = source_ ? FrameCreate(width, rows, colorModel) : nullptr;
    if (!destination_) {
        release();
        return false;
    }
    width_ = width;
    rows_ = rows;
    model_ = colorModel;
    return true;
}

// Frame rows are contiguous, so a band's rows are one block from row 0.
uint8_t* BandFrames::sourceRows() const { return FrameRow(source_, 0); }
uint8_t* BandFrames::destinationRows() const { return FrameRow(destination_, 0); }

EffectOutcome EffectDriver::begin(uint32_t model, const char* parms)
{
    // A run still open is closed first, while the record still holds what the module put there;
    // the next line wipes it.
    end();
    record_ = FxEffectRecord();
    record_.progress = HostProgress;
    record_.colorModel = model;
    record_.privateData = nullptr;
    open_ = true;
    return module_.beginEffect(&record_, parms) ? EffectOutcome::Done : EffectOutcome::BeginFailed;
}

EffectOutcome EffectDriver::applyBand(const BandFrames& band, int width, int rows, FxProgressRange* range)
{
    record_.progressRange = range;
    record_.sourceFrame = band.source();
    record_.destinationFrame = band.destination();
    // The corners are inclusive: a band of 640 x 100 pixels gives {0, 0, 639, 99}.
    record_.area = {0, 0, width - 1, rows - 1};
    if (module_.applyEffect(&record_))
        return EffectOutcome::Done;
    // The module's zero does not say why it gave up, so the stop flag decides. That flag belongs
    // to the whole process: once it is set, a failure for another reason also reads as Stopped.
    return StopRequested() ? EffectOutcome::Stopped : EffectOutcome::ModelNotHandled;
}

void EffectDriver::end()
{
    // Also after a failed begin: whatever the module kept in the record is
    // its to release.
    if (open_)
        module_.endEffect(&record_);
    open_ = false;
}

EffectOutcome EffectDriver::apply(Image* image, const char* parms, FxProgressRange* range)
{
    BandFrames band;
    if (!band.make(image->width, image->height, image->colorModel))
        return EffectOutcome::NoFrames;
    const size_t bytes = image->samples.size();
    std::memcpy(band.sourceRows(), image->samples.data(), bytes);
    EffectOutcome outcome = begin(image->colorModel, parms);
    if (outcome == EffectOutcome::Done)
        outcome = applyBand(band, image->width, image->height, range);
    // The run can end before the results are copied out because the frames belong to `band`, not
    // to the module's run.
    end();
    if (outcome == EffectOutcome::Done)
        std::memcpy(image->samples.data(), band.destinationRows(), bytes);
    return outcome;
}
