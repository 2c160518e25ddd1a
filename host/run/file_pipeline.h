// One file's run: a reader thread fills bands of rows, the calling thread
// corrects them with the effect, a writer thread stores them, a band in
// flight on each; memory is a few bands whatever the image's size. Page by
// page, each with its own colour model and output plan.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "host/driver/effect_module.h"
#include "host/driver/file_progress.h"
#include "host/imageio/image_reader.h"
#include "host/imageio/image_writer.h"

// Bands of one file in flight at once: one being read, one corrected, one
// written, and a spare so that no stage waits on a slower neighbour's every
// band. Each is a source and a destination frame, so a file's frames take
// kFramesInFlight times PipelineJob::bandBytes.
const int kBandSlots = 4;
const int kFramesInFlight = 2 * kBandSlots;

struct PipelineJob {
    // Opens the input; called on the reader thread.
    std::function<std::unique_ptr<ImageReader>(std::string* error)> openReader;
    std::FILE* output = nullptr;  // the temporary file the writer fills
    ImageFileKind outputKind = ImageFileKind::Unknown;
    int quality = 0;  // --quality, 0: the input's
    const char* parms = nullptr;
    // Bytes one band's frame may take; the band is at least one row.
    uint64_t bandBytes = 0;
};

enum class PipelineResult { Written, Failed, Stopped };

struct PipelineOutcome {
    PipelineResult result = PipelineResult::Failed;
    std::string error;  // why, in words, when not Written
    std::string note;   // what the output line tells about the form chosen
};

PipelineOutcome RunFilePipeline(const PipelineJob& job, const EffectModule& module, FileProgress* progress);
