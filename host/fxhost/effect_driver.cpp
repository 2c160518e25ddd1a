/*
 * Runs one image through the effect module by way of two frames of the image's size and model. The
 * samples are copied into the source frame, the module is called with a record that points to both
 * frames, and the destination is copied back only when all went well. The record is a member
 * filled anew for each image, so one driver handles one image at a time.
 */
#include "host/fxhost/effect_driver.h"

#include <cstring>

#include "host/fxhost/progress_report.h"
#include "host/frame/frame_api.h"

namespace {

// The frames of one run, destroyed on every path.
class FramePair {
public:
    FramePair(int width, int height, uint32_t model)
        : source(FrameCreate(width, height, model)), destination(FrameCreate(width, height, model))
    {
    }
    ~FramePair()
    {
        // Either frame may be null here when only one could be made; FrameDestroy accepts that.
        FrameDestroy(destination);
        FrameDestroy(source);
    }
    FramePair(const FramePair&) = delete;
    FramePair& operator=(const FramePair&) = delete;

    bool made() const { return source && destination; }

    CFrame* const source;
    CFrame* const destination;
};

size_t RowBytes(const Image& image) { return static_cast<size_t>(image.width) * BytesPerPixel(image.colorModel); }

void CopyIntoFrame(const Image& image, CFrame* frame)
{
    // Image rows and frame rows are both unpadded, so a whole row is one copy: at width 5 in RGB,
    // 15 bytes, with row 2 starting at byte 30.
    const size_t rowBytes = RowBytes(image);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(FrameRow(frame, y), image.samples.data() + y * rowBytes, rowBytes);
}

void CopyFromFrame(CFrame* frame, Image* image)
{
    const size_t rowBytes = RowBytes(*image);
    for (int y = 0; y < image->height; ++y)
        std::memcpy(image->samples.data() + y * rowBytes, FrameRow(frame, y), rowBytes);
}

} // namespace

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

EffectOutcome EffectDriver::apply(Image* image, const char* parms, FxProgressRange* range)
{
    FramePair frames(image->width, image->height, image->colorModel);
    if (!frames.made())
        return EffectOutcome::NoFrames;
    CopyIntoFrame(*image, frames.source);

    record_ = FxEffectRecord();
    record_.progress = HostProgress;
    record_.progressRange = range;
    record_.sourceFrame = frames.source;
    record_.destinationFrame = frames.destination;
    record_.colorModel = image->colorModel;
    // The right and bottom edges are inclusive: a 640 x 480 image gives 0, 0, 639, 479.
    record_.area = {0, 0, image->width - 1, image->height - 1};
    record_.privateData = nullptr;

    // The effect is applied only after a successful begin. A zero from applyEffect has two
    // meanings, and StopRequested() tells them apart.
    EffectOutcome outcome = EffectOutcome::Done;
    if (!module_.beginEffect(&record_, parms))
        outcome = EffectOutcome::BeginFailed;
    else if (!module_.applyEffect(&record_))
        outcome = StopRequested() ? EffectOutcome::Stopped : EffectOutcome::ModelNotHandled;
    // Also after a failed begin: whatever the module kept in the record is
    // its to release.
    module_.endEffect(&record_);

    // On any other outcome the destination may be half done, so the image keeps its samples.
    if (outcome == EffectOutcome::Done)
        CopyFromFrame(frames.destination, image);
    return outcome;
}
