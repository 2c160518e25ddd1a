// One page of an input and what it becomes in the output, and the rows the
// writer takes for the effect's. No Windows header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/imageio/output_plan.h"

struct PagePlan {
    ImageHeader input;  // as read
    OutputPlan output;
};

// The rows the writer takes for `rows` corrected rows of the page: none to
// make (converted left empty: the corrected rows themselves) or the plan's
// conversion into `converted` (and `convertedAlpha` when the output has
// alpha). `read`: the rows as read, before the effect.
bool ConvertBand(const PagePlan& plan, const uint8_t* samples, const uint8_t* read, const uint8_t* alpha, int rows,
                 std::vector<uint8_t>* converted, std::vector<uint8_t>* convertedAlpha, std::string* error);
