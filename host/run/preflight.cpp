#include "host/run/preflight.h"

#include <windows.h>

#include <map>
#include <set>

#include "host/driver/system_text.h"
#include "host/imageio/file_names.h"
#include "host/run/folder_inputs.h"
#include "host/run/input_file.h"
#include "host/run/output_file.h"
#include "host/run/output_folder.h"
#include "host/run/system_names.h"

namespace {

const char kChartPng[] = "gamma-chart.png";
const char kChartJpeg[] = "gamma-chart.jpg";  // CMYK needs a format that holds it

// `path` with the extension `ext` in place of its own.
std::string WithExtension(const std::string& path, const std::string& ext)
{
    const std::string name = FileNamePart(path);
    const size_t dot = name.find_last_of('.');
    const std::string stem = path.substr(0, path.size() - name.size() + (dot == std::string::npos ? name.size() : dot));
    return stem + "." + ext;
}

std::vector<ApplyJob> JobsOf(const ApplyRequest& request)
{
    std::vector<ApplyJob> jobs;
    if (request.inputs.empty()) {
        const std::string name = request.chartModel == kModelCmyk ? kChartJpeg : kChartPng;
        jobs.push_back({std::string(),
                        request.output.empty() ? OutputPathIn(request.outDir, name, UserNameStyle()) : request.output});
    }
    for (const std::string& input : request.inputs) {
        // A folder into --out-dir has its tree mirrored there; one with -o,
        // or with no image file in it, stays a job, refused as a folder.
        const std::vector<std::string> files = !request.outDir.empty() && IsFolder(SystemPathOf(input))
                                                   ? ImageFilesUnder(input)
                                                   : std::vector<std::string>();
        for (const std::string& file : files)
            jobs.push_back({file, MirroredPath(request.outDir, input, file)});
        if (!files.empty())
            continue;
        jobs.push_back(
            {input, request.output.empty() ? OutputPathIn(request.outDir, input, UserNameStyle()) : request.output});
    }
    if (!request.format.empty() && request.output.empty()) {
        for (ApplyJob& job : jobs)
            job.output = WithExtension(job.output, request.format);
    }
    return jobs;
}

// The folders of the outputs, made as --out-dir is: -o's own, and those a
// folder's tree needs below --out-dir.
bool MakeOutputFolders(const std::vector<ApplyJob>& jobs, std::string* problem)
{
    std::set<std::string> made;
    for (const ApplyJob& job : jobs) {
        // No folder is made for a name the checks will refuse.
        const std::string folder = FolderPartOf(job.output, UserNameStyle());
        if (folder.empty() || !UnwritableNameReason(job.output, UserNameStyle()).empty() ||
            !made.insert(folder).second)
            continue;
        if (!MakeFolderWithParents(folder, problem))
            return false;
    }
    return true;
}

// An input that cannot be opened is seen now, not when its turn comes.
bool CanRead(const std::string& input, std::string* problem)
{
    InputFile file;
    std::string error;
    if (file.open(input, &error))
        return true;
    *problem = input + ": " + error;
    return false;
}

// Each file is asked for its identity once, so a batch of n files costs n
// look-ups, not n squared.
class JobChecker {
public:
    explicit JobChecker(const ApplyRequest& request) : request_(request)
    {
        FileId id;
        for (const std::string& input : request.inputs) {
            if (input != kStandardStream && FileIdOf(input, &id))
                inputs_.emplace(id, input);
        }
    }

    // False with the problem that keeps the job from running.
    bool check(const ApplyJob& job, std::string* problem)
    {
        // Standard input is read once, when its turn comes; standard output
        // is never a file of the run's.
        if (!job.input.empty() && job.input != kStandardStream && !CanRead(job.input, problem))
            return false;
        if (job.output == kStandardStream)
            return true;
        // A batch's output takes its input's extension: the input is what
        // the words must be about, and --format what to type.
        if (ImageFileKindOf(job.output) == ImageFileKind::Unknown && request_.output.empty() && !job.input.empty()) {
            *problem = JobName(job) + ": its extension names no format the host writes, so its output in " +
                       request_.outDir + " would have none; give --format png, bmp, tif, jpg or gif";
            return false;
        }
        if (ImageFileKindOf(job.output) == ImageFileKind::Unknown) {
            *problem = "cannot tell the format of the output " + job.output +
                       " from its extension; use .png, .bmp, .tif or .jpg";
            return false;
        }
        const std::string unwritable = UnwritableNameReason(job.output, UserNameStyle());
        if (!unwritable.empty()) {
            *problem = "cannot write " + job.output + ": " + unwritable;
            return false;
        }
        if (IsFolder(SystemPathOf(job.output))) {
            *problem = "the output " + job.output + " is a folder";
            return false;
        }
        FileId id;
        const bool exists = FileIdOf(job.output, &id);
        return (!exists || mayReplace(job, id, problem)) && isNew(job, exists ? &id : nullptr, problem) &&
               canWriteBeside(job, problem);
    }

private:
    // An output never replaces an input unless --overwrite says so.
    bool mayReplace(const ApplyJob& job, const FileId& output, std::string* problem) const
    {
        const auto input = inputs_.find(output);
        if (request_.overwrite || input == inputs_.end())
            return true;
        *problem = "the output " + job.output + " is the input " + input->second +
                   "; not overwriting it (give --overwrite to allow that)";
        return false;
    }

    // Nor an output of an earlier job, whatever the spelling (`id`: the
    // output's identity when it exists).
    bool isNew(const ApplyJob& job, const FileId* id, std::string* problem)
    {
        const std::string full = FullPathOf(job.output);
        auto earlier = byPath_.find(full);
        if (earlier == byPath_.end() && id) {
            const auto same = byId_.find(*id);
            if (same != byId_.end())
                earlier = byPath_.find(same->second);
        }
        if (earlier != byPath_.end()) {
            *problem = JobName(job) + " and " + JobName(earlier->second) + " would both be written to " +
                       job.output + "; not writing " + JobName(job);
            return false;
        }
        byPath_.emplace(full, job);
        if (id)
            byId_.emplace(*id, full);
        return true;
    }

    // A file can be made in the output's folder: one is made and removed,
    // once a folder (a batch into one --out-dir probes it once). A folder
    // that refuses is probed again for each output, which its message names.
    bool canWriteBeside(const ApplyJob& job, std::string* problem)
    {
        const std::string folder = FolderPartOf(FullPathOf(job.output));
        if (writableFolders_.count(folder) != 0)
            return true;
        OutputFile probe;
        if (!probe.create(job.output, problem))
            return false;
        writableFolders_.insert(folder);
        return true;
    }

    const ApplyRequest& request_;
    std::map<FileId, std::string> inputs_;    // as given
    std::map<std::string, ApplyJob> byPath_;  // the jobs so far by their outputs' full paths
    std::map<FileId, std::string> byId_;      // full paths of those outputs that exist
    std::set<std::string> writableFolders_;   // full paths of the folders probed so far
};

} // namespace

std::string JobName(const ApplyJob& job)
{
    return job.input.empty() ? "test chart" : job.input == kStandardStream ? "standard input" : job.input;
}

std::string OutputName(const ApplyJob& job) { return job.output == kStandardStream ? "standard output" : job.output; }

Preflight RunPreflight(const ApplyRequest& request)
{
    Preflight preflight;
    const std::vector<ApplyJob> jobs = JobsOf(request);
    preflight.files = jobs.size();
    std::string problem;
    if ((!request.outDir.empty() && !MakeFolderWithParents(request.outDir, &problem)) ||
        !MakeOutputFolders(jobs, &problem)) {
        preflight.problems.push_back(problem);
        return preflight;
    }
    JobChecker checker(request);
    for (const ApplyJob& job : jobs) {
        if (checker.check(job, &problem))
            preflight.jobs.push_back(job);
        else
            preflight.problems.push_back(problem);
    }
    return preflight;
}
