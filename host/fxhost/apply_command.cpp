// fxhost apply: the effect on image files, or on the test chart.
#include <vector>

#include "host/fxhost/apply_plan.h"
#include "host/fxhost/commands.h"
#include "host/fxhost/console.h"
#include "host/fxhost/effect_driver.h"
#include "host/fxhost/failure_text.h"
#include "host/fxhost/image_codec.h"
#include "host/fxhost/output_file.h"
#include "host/fxhost/parms_memory.h"
#include "host/fxhost/progress_report.h"
#include "host/fxhost/test_chart.h"

namespace {

// Progress units of one file inside a batch's FxProgressRange.
const int32_t kRangePerFile = 1000;

using Job = ApplyJob;

std::string NameOf(const Job& job) { return JobName(job); }

// Carries one job from its source through the effect to its output file. The image stays in memory
// until WriteOutputFile, so a job that fails before that does not touch its output. The command
// line, module and codec are held by reference and the parameter text by pointer, so all of them
// must outlive this object.
class ApplyRun {
public:
    ApplyRun(const CommandLine& line, const EffectModule& module, ImageCodec& codec, const char* parms)
        : line_(line), driver_(module), codec_(codec), parms_(parms)
    {
    }

    // False with a message when the job fails; `stopped` tells a Ctrl+C.
    bool run(const Job& job, size_t index, size_t count, bool* stopped, std::string* error)
    {
        *stopped = false;
        Image image;
        if (!load(job, &image, error))
            return false;
        // Each file has its own thousand units of the batch: the second of three (index 1) runs
        // from 1000 to 2000 of 3000.
        FxProgressRange range = {static_cast<int32_t>(index) * kRangePerFile,
                                 static_cast<int32_t>(index + 1) * kRangePerFile,
                                 static_cast<int32_t>(count) * kRangePerFile};
        // The same share in percent, rounded down: 33 to 66 for the second of three. Multiplying
        // before dividing keeps the integer division from giving 0.
        BeginProgress(NameOf(job), static_cast<int>(index * 100 / count),
                      static_cast<int>((index + 1) * 100 / count));
        const EffectOutcome outcome = driver_.apply(&image, parms_, count > 1 ? &range : nullptr);
        EndProgress(outcome == EffectOutcome::Done);
        if (outcome != EffectOutcome::Done) {
            *stopped = outcome == EffectOutcome::Stopped;
            *error = NameOf(job) + ": " + EffectOutcomeText(outcome, image.colorModel) + "; " + job.output +
                     " not written";
            return false;
        }
        if (!WriteOutputFile(codec_, job.output, image, error))
            return false;
        PrintOut(NameOf(job) + (job.input.empty() ? std::string(" (") + ColorModelName(image.colorModel) + ")" : "") +
                 " -> " + job.output + "\n");
        return true;
    }

private:
    bool load(const Job& job, Image* image, std::string* error)
    {
        // An empty input name stands for the test chart, made in the colour model of the command
        // line.
        if (!job.input.empty())
            return codec_.read(job.input, image, error);
        if (MakeTestChart(line_.model, image))
            return true;
        *error = "not enough memory for the test chart";
        return false;
    }

    const CommandLine& line_;
    EffectDriver driver_;
    ImageCodec& codec_;
    const char* parms_;
};

} // namespace

int RunApply(const CommandLine& line)
{
    std::string error;
    EffectModule module;
    if (!module.load(line.effect, &error) || !module.hasEffectEntryPoints(&error)) {
        ReportError(error);
        return kExitFailure;
    }
    ImageCodec codec;
    if (!codec.open(&error)) {
        ReportError(error);
        return kExitFailure;
    }

    // Parameters from the command line come first, then the recalled ones; with neither, the run
    // gets a null pointer, which means the module's defaults.
    std::string parms = line.parms;
    bool haveParms = line.parmsGiven;
    if (!haveParms && RecallParms(module.displayName(), &parms)) {
        haveParms = true;
        PrintError("fxhost: parameters \"" + parms + "\", as last accepted in the panel\n");
    }

    const ApplyPlan plan = PlanApply(line);
    for (const std::string& problem : plan.problems)
        ReportError(problem);
    const std::vector<Job>& jobs = plan.jobs;

    InstallStopHandler();
    // The run keeps the pointer from c_str(), so parms must not change from here on.
    ApplyRun run(line, module, codec, haveParms ? parms.c_str() : nullptr);
    // Jobs the plan refused count as failures from the start, so the exit code tells of them even
    // when the remaining jobs succeed.
    size_t failed = plan.problems.size();
    for (size_t i = 0; i < jobs.size(); ++i) {
        bool stopped = false;
        if (RunGuarded(NameOf(jobs[i]), [&] { return run.run(jobs[i], i, jobs.size(), &stopped, &error); }, &error))
            continue;
        ReportError(error);
        // A stop ends the whole batch, while a plain failure lets the next job run. Stopped at i =
        // 1 of five jobs, three are reported as not processed.
        if (stopped) {
            if (i + 1 < jobs.size())
                ReportError(std::to_string(jobs.size() - i - 1) + " further file(s) not processed");
            return kExitStopped;
        }
        ++failed;
    }
    if (failed > 0 && plan.files > 1)
        ReportError(std::to_string(failed) + " of " + std::to_string(plan.files) + " files failed");
    return failed == 0 ? kExitSuccess : kExitFailure;
}
