// What one page of an input becomes in the output: the output plan (the
// header the writer gets, its note, the row conversion), and, for a page
// after the first, whether the output's format holds it at all.
// No Windows header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/imageio/output_plan.h"

struct PagePlan {
    // The page as read; an indexed page's palette becomes the corrected one
    // once the effect has run on it (SetCorrectedPalette).
    ImageHeader input;
    OutputPlan output;
    // The output holds no further page: this one is read and let go.
    bool skip = false;
};

// Fills plan->output (and skip) from plan->input for an output of `kind`.
// `laterPage`: a page after the first. False with the reason when the
// format cannot hold the page.
bool PlanPage(ImageFileKind kind, const OutputOptions& options, bool laterPage, PagePlan* plan, std::string* error);

// The palette as the effect corrected it, for the rows and the writer.
void SetCorrectedPalette(PagePlan* plan, const std::vector<uint8_t>& palette);

// The rows the writer takes for `rows` corrected rows of the page: none to
// make (converted left empty: the corrected rows themselves) or the plan's
// conversion into `converted` (and `convertedAlpha` when the output has
// alpha). `read`: the rows as read, before the effect.
bool ConvertBand(const PagePlan& plan, const uint8_t* samples, const uint8_t* read, const uint8_t* alpha, int rows,
                 std::vector<uint8_t>* converted, std::vector<uint8_t>* convertedAlpha, std::string* error);
