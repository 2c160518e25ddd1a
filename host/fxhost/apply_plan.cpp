/*
 * Turns the command line into a list of jobs, each an input and its output, and sorts out those
 * that cannot run before any image is processed. JobsOf pairs the names, then one Planner checks
 * the jobs in order, remembering the outputs already claimed. Jobs that pass go into the plan, and
 * the others leave a problem text there instead.
 */
#include "host/fxhost/apply_plan.h"

#include <windows.h>

#include <map>

#include "host/fxhost/console.h"
#include "host/fxhost/image_files.h"
#include "host/fxhost/input_file.h"
#include "host/fxhost/output_file.h"
#include "host/fxhost/output_folder.h"

namespace {

const char kChartPng[] = "gamma-chart.png";
const char kChartJpeg[] = "gamma-chart.jpg";  // CMYK needs a format that holds it

std::vector<ApplyJob> JobsOf(const CommandLine& line)
{
    std::vector<ApplyJob> jobs;
    if (line.inputs.empty()) {
        const std::string name = line.model == kModelCmyk ? kChartJpeg : kChartPng;
        // No input means a single job with an empty input name, which JobName shows as the test
        // chart. An explicit output is used as it is, and the output folder then plays no part in
        // the name.
        jobs.push_back({std::string(), line.output.empty() ? OutputPathIn(line.outDir, name) : line.output});
        return jobs;
    }
    // With one explicit output, several inputs all get that same output; isNew then refuses the
    // later ones.
    for (const std::string& input : line.inputs)
        jobs.push_back({input, line.output.empty() ? OutputPathIn(line.outDir, input) : line.output});
    return jobs;
}

bool IsFolder(DWORD attributes)
{
    // INVALID_FILE_ATTRIBUTES has all its bits set, the folder bit too, so without the first test
    // a path that does not exist would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An input that cannot be opened is seen now, not when its turn comes.
bool canRead(const std::string& input, std::string* problem)
{
    InputFile file;
    std::string error;
    if (file.open(input, &error))
        return true;
    *problem = input + ": " + error;
    return false;
}

class Planner {
public:
    explicit Planner(const CommandLine& line) : line_(line) {}

    // False with the problem that keeps the job from running.
    bool check(const ApplyJob& job, std::string* problem)
    {
        if (!job.input.empty() && !canRead(job.input, problem))
            return false;
        if (ImageFileKindOf(job.output) == ImageFileKind::Unknown) {
            *problem = "cannot tell the format of the output " + job.output +
                       " from its extension; use .png, .bmp, .tif or .jpg";
            return false;
        }
        if (IsFolder(GetFileAttributesW(Widen(job.output).c_str()))) {
            *problem = "the output " + job.output + " is a folder";
            return false;
        }
        // The order matters: isNew records the output, so it runs only for a job that may write
        // there, and the probe that touches the disk comes last. An output stays claimed even if
        // the probe then fails.
        return mayReplace(job, problem) && isNew(job, problem) && canWriteBeside(job, problem);
    }

private:
    // An output never replaces an input unless --overwrite says so.
    bool mayReplace(const ApplyJob& job, std::string* problem) const
    {
        if (line_.overwrite)
            return true;
        // All inputs are compared, not only the job's own: with inputs a.png and b.png, writing
        // the first result to b.png would destroy the second input before its turn.
        for (const std::string& input : line_.inputs) {
            if (IsSameFile(input, job.output)) {
                *problem = "the output " + job.output + " is the input " + input +
                           "; not overwriting it (give --overwrite to allow that)";
                return false;
            }
        }
        return true;
    }

    // Nor an output of an earlier job, whatever the spelling.
    bool isNew(const ApplyJob& job, std::string* problem)
    {
        const std::string full = FullPathOf(job.output);
        // A lookup by key is not enough, since IsSameFile has to be asked about each earlier
        // output as well.
        for (const auto& earlier : outputs_) {
            if (earlier.first == full || IsSameFile(earlier.second.output, job.output)) {
                *problem = JobName(job) + " and " + JobName(earlier.second) + " would both be written to " +
                           job.output + "; not writing " + JobName(job);
                return false;
            }
        }
        outputs_.emplace(full, job);
        return true;
    }

    // A file can be made in the output's folder: one is made and removed.
    static bool canWriteBeside(const ApplyJob& job, std::string* problem)
    {
        OutputFile probe;
        return probe.create(job.output, problem);
    }

    const CommandLine& line_;
    std::map<std::string, ApplyJob> outputs_;  // by full path
};

} // namespace

std::string JobName(const ApplyJob& job) { return job.input.empty() ? "test chart" : job.input; }

ApplyPlan PlanApply(const CommandLine& line)
{
    ApplyPlan plan;
    const std::vector<ApplyJob> jobs = JobsOf(line);
    // Counted before the checks, so that the total includes refused jobs.
    plan.files = jobs.size();
    std::string problem;
    // The folder has to exist before the checks, because canWriteBeside makes a file in it.
    // Without it no job can run, and the plan returns with one problem and no jobs.
    if (!line.outDir.empty() && !MakeFolderWithParents(line.outDir, &problem)) {
        plan.problems.push_back(problem);
        return plan;
    }
    Planner planner(line);
    for (const ApplyJob& job : jobs) {
        if (planner.check(job, &problem))
            plan.jobs.push_back(job);
        else
            plan.problems.push_back(problem);
    }
    return plan;
}
