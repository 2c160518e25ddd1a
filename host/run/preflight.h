// What `apply` will do, worked out before any file is read: the jobs, and
// every problem that can be seen without reading an image (formats by
// extension, outputs that clash or would replace inputs, inputs that are
// missing or are folders, folders that cannot be made or written to).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/imageio/image_format.h"

// What the pre-flight checks, as the command line gave it.
struct ApplyRequest {
    std::vector<std::string> inputs;  // none: the test chart
    std::string output;               // -o
    std::string outDir;               // --out-dir
    std::string format;               // the outputs' extension in --out-dir; empty: the inputs' own
    bool overwrite = false;           // an output may replace an input
    uint32_t chartModel = kModelRgb;  // the test chart's colour model
};

struct ApplyJob {
    std::string input;  // as given; empty for the test chart
    std::string output;
};

struct Preflight {
    std::vector<ApplyJob> jobs;         // those free of problems, in the order given
    std::vector<std::string> problems;  // one message each, in the order found
    size_t files = 0;                   // jobs asked for, with or without problems
};

// Makes --out-dir (with its parents) when given, and the folders of the
// outputs (-o's, a folder's tree below --out-dir). A job with a problem is
// left out of `jobs`; when the folder cannot be made, every job is.
Preflight RunPreflight(const ApplyRequest& request);

// The names of a job's input and output in messages.
std::string JobName(const ApplyJob& job);
std::string OutputName(const ApplyJob& job);
