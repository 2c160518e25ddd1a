// fxhost apply: the effect on image files, or on the test chart; a batch
// runs on several threads, its lines in the order of the inputs.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "host/driver/host_variables.h"
#include "host/driver/stop_handling.h"
#include "host/driver/system_text.h"
#include "host/imageio/file_names.h"
#include "host/program/commands.h"
#include "host/program/gamma_option.h"
#include "host/program/progress_line.h"
#include "host/program/remembered_parameters.h"
#include "host/program/test_chart.h"
#include "host/run/failure_text.h"
#include "host/run/file_pipeline.h"
#include "host/run/input_file.h"
#include "host/run/memory_image_reader.h"
#include "host/run/output_file.h"
#include "host/run/preflight.h"

namespace {

// The frames of every band in flight, all files together: a run's memory
// stays this and what the codecs hold, whatever the images' sizes.
const uint64_t kRunBandBudget = 48u << 20;
// How often the bar is redrawn while files are in flight.
const DWORD kBarIntervalMs = 100;

using Job = ApplyJob;

std::string NameOf(const Job& job) { return JobName(job); }

struct JobResult {
    PipelineResult result = PipelineResult::Failed;
    bool started = false;
    std::string line;  // the output line, or the message
};

class ApplyRun {
public:
    ApplyRun(const CommandLine& line, const EffectModule& module, const char* parms, const std::string& levels,
             const Preflight& plan)
        : line_(line), module_(module), parms_(parms), levels_(levels), jobs_(plan.jobs), files_(plan.files),
          problems_(plan.problems.size()), progress_(jobs_.size()), results_(jobs_.size()), ready_(jobs_.size(), false)
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        threads_ = line.jobs > 0 ? static_cast<size_t>(line.jobs) : cores;
        threads_ = std::max<size_t>(1, std::min(threads_, jobs_.size()));
        bandBytes_ = kRunBandBudget / (threads_ * kFramesInFlight);
        if (const char* bytes = std::getenv(kBandBytesVariable.name))
            bandBytes_ = std::strtoull(bytes, nullptr, 10);
    }

    // Runs every job and reports them in order; the process's exit status.
    int run()
    {
        if (line_.verbose)
            PrintError(ProgramName() + ": " + std::to_string(jobs_.size()) + " file(s) on " + std::to_string(threads_) +
                       " thread(s), in bands of up to " + std::to_string(bandBytes_ >> 10) + " KB\n");
        std::vector<std::thread> workers;
        for (size_t i = 1; i < threads_; ++i)
            workers.emplace_back([this] { work(); });
        std::thread reporter([this] { report(); });
        work();
        for (std::thread& worker : workers)
            worker.join();
        reporter.join();
        return status();
    }

private:
    void work()
    {
        for (;;) {
            const size_t i = next_++;
            if (i >= jobs_.size())
                return;
            JobResult result;
            if (!StopRequested()) {
                result.started = true;
                std::string error;
                // An exception leaves its words in `error`; a failure that
                // returned has its line already.
                if (!RunGuarded(NameOf(jobs_[i]), [&] { return runJob(jobs_[i], &progress_[i], &result); }, &error) &&
                    !error.empty()) {
                    result.result = PipelineResult::Failed;
                    result.line = error;
                }
            } else {
                result.result = PipelineResult::Stopped;
            }
            progress_[i].finish();
            std::lock_guard<std::mutex> lock(mutex_);
            results_[i] = result;
            ready_[i] = true;
            changed_.notify_all();
        }
    }

    // False only when the job failed; its line says why.
    bool runJob(const Job& job, FileProgress* progress, JobResult* result)
    {
        const ULONGLONG started = GetTickCount64();
        const bool done = runJobTimed(job, progress, result);
        if (line_.verbose) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, " in %.2f s", static_cast<double>(GetTickCount64() - started) / 1000);
            result->line += seconds;
        }
        return done;
    }

    bool runJobTimed(const Job& job, FileProgress* progress, JobResult* result)
    {
        OutputFile output;
        std::string error;
        if (!output.create(job.output, &error)) {
            result->line = NameOf(job) + ": " + error;
            return false;
        }
        InputFile input;
        Image chart;
        PipelineJob pipeline;
        if (job.input.empty()) {
            pipeline.openReader = [&](std::string* error) -> std::unique_ptr<ImageReader> {
                if (MakeTestChart(line_.model, &chart))
                    return OpenMemoryImageReader(chart);
                *error = "not enough memory for the test chart";
                return nullptr;
            };
        } else {
            pipeline.openReader = [&](std::string* error) -> std::unique_ptr<ImageReader> {
                if (!input.open(job.input, error))
                    return nullptr;
                ReadOptions options;
                options.reduceTo8Bits = line_.depth == 8;
                options.stop = StopRequested;
                return OpenImageReader(input.stream(), options, error);
            };
        }
        pipeline.output = output.stream();
        pipeline.outputKind =
            job.output == kStandardStream ? ImageFileKindOf("x." + line_.format) : ImageFileKindOf(job.output);
        pipeline.quality = line_.quality;
        pipeline.parms = parms_;
        pipeline.bandBytes = bandBytes_;
        const PipelineOutcome outcome = RunFilePipeline(pipeline, module_, progress);
        input.close();
        result->result = outcome.result;
        // A stop that comes before the move leaves the earlier output; one
        // that comes after finds this output whole, and its line says so.
        if (outcome.result == PipelineResult::Written && StopRequested()) {
            result->result = PipelineResult::Stopped;
            result->line = NameOf(job) + ": stopped by the user; " + OutputName(job) + " not written";
            return false;
        }
        if (outcome.result == PipelineResult::Written && !output.commit(&error)) {
            result->result = PipelineResult::Failed;
            result->line = NameOf(job) + ": " + error;
            return false;
        }
        if (outcome.result != PipelineResult::Written) {
            result->line = NameOf(job) + ": " + outcome.error + "; " + OutputName(job) + " not written";
            return false;
        }
        result->line = NameOf(job) + " -> " + OutputName(job) + " (" + levels_ + (outcome.note.empty() ? "" : "; " + outcome.note) + ")";
        return true;
    }

    // On the reporting thread: one bar for the run while files are in
    // flight, and each file's line as soon as every file before it has its
    // own, printed in the bar's place. A stop freezes the bar where it was.
    void report()
    {
        ProgressLine bar(line_.quiet);
        std::unique_lock<std::mutex> lock(mutex_);
        size_t printed = 0;
        while (printed < jobs_.size()) {
            changed_.wait_for(lock, std::chrono::milliseconds(kBarIntervalMs));
            while (printed < jobs_.size() && ready_[printed]) {
                bar.erase();
                print(jobs_[printed], results_[printed]);
                ++printed;
            }
            if (printed < jobs_.size() && !StopRequested())
                bar.draw(RunFraction(progress_), label(printed));
        }
        bar.erase();
    }

    // "3/13  a.png and 2 more": the files done, and those in flight.
    std::string label(size_t first) const
    {
        const size_t inFlight = std::min(jobs_.size(), next_.load()) - first;
        const std::string name = NameOf(jobs_[first]);
        const std::string done = jobs_.size() > 1 ? std::to_string(first) + "/" + std::to_string(jobs_.size()) + "  " : "";
        return done + (inFlight > 1 ? name + " and " + std::to_string(inFlight - 1) + " more" : name);
    }

    void print(const Job& job, const JobResult& result) const
    {
        if (result.result == PipelineResult::Written) {
            if (!line_.quiet)
                // Standard output may carry the image itself.
                (job.output == kStandardStream ? PrintError : PrintOut)(result.line + "\n");
        }
        else if (result.started)
            ReportError(result.line);
        else
            ReportError(NameOf(job) + ": not processed (stopped by the user)");
    }

    int status() const
    {
        size_t failed = problems_, stopped = 0;
        for (const JobResult& result : results_) {
            failed += result.result == PipelineResult::Failed;
            stopped += result.result == PipelineResult::Stopped;
        }
        if (failed > 0 && files_ > 1)
            ReportError(std::to_string(failed) + " of " + std::to_string(files_) + " files failed");
        if (stopped > 0)
            return kExitStopped;
        return failed == 0 ? kExitSuccess : kExitFailure;
    }

    const CommandLine& line_;
    const EffectModule& module_;
    const char* parms_;
    const std::string levels_;  // the levels applied and where they came from, for each output's line
    const std::vector<Job>& jobs_;
    const size_t files_;     // asked for, with or without problems
    const size_t problems_;  // files refused before any work
    size_t threads_ = 1;
    uint64_t bandBytes_ = 0;
    std::vector<FileProgress> progress_;
    std::vector<JobResult> results_;
    std::vector<bool> ready_;
    std::atomic<size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
};

// The run's peak working set on stderr, when the tests ask.
void ReportPeakMemory()
{
    if (!std::getenv(kReportPeakMemoryVariable.name))
        return;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        PrintError("fxhost: peak memory " + std::to_string(counters.PeakWorkingSetSize >> 20) + " MB\n");
}

} // namespace

int RunApply(const CommandLine& line)
{
    // First of all: until the handler is in place a stop would end the
    // process at once, without a word.
    InstallStopHandler();
    std::string error;
    EffectModule module;
    if (!module.load(line.effect, &error) || !module.hasEffectEntryPoints(&error)) {
        ReportError(error);
        return kExitFailure;
    }
    if (line.verbose)
        PrintError(ProgramName() + ": module " + ShownPath(module.fileName()) + "\n");
    std::string parms = line.parms;
    bool haveParms = line.parmsGiven;
    std::string levels = haveParms ? GammaParmsInWords(parms) + ", from " + line.parmsFrom : std::string();
    if (!haveParms && RecallParms(module.displayName(), &parms)) {
        haveParms = true;
        levels = GammaParmsInWords(parms) + ", remembered from the panel";
    } else if (!haveParms) {
        levels = "the module's defaults";
        if (!line.quiet)
            ReportError("no --gamma or --parms given, and none remembered from the panel: the module's defaults "
                        "are applied (for the gamma effect, gamma 1.0, which leaves the samples as they are)");
    }

    const Preflight plan = RunPreflight({line.inputs, line.output, line.outDir, line.format, line.overwrite, line.model});
    for (const std::string& problem : plan.problems)
        ReportError(problem);

    ApplyRun run(line, module, haveParms ? parms.c_str() : nullptr, levels, plan);
    const int status = run.run();
    ReportPeakMemory();
    return status;
}
