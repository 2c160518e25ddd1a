#include "host/run/page_plan.h"

#include "host/imageio/byte_buffer.h"
#include "host/imageio/row_conversion.h"

bool PlanPage(ImageFileKind kind, const OutputOptions& options, bool laterPage, PagePlan* plan, std::string* error)
{
    plan->skip = laterPage && kind != ImageFileKind::Tiff;
    plan->output = PlanOutput(plan->input, kind, options);
    if (plan->skip) {
        plan->output.note = std::string("the first page only: ") + ImageFileKindName(kind) + " holds one";
        return true;
    }
    if (plan->output.refused) {
        *error = plan->output.note;
        return false;
    }
    return true;
}

void SetCorrectedPalette(PagePlan* plan, const std::vector<uint8_t>& palette)
{
    plan->input.palette = palette;
    if (!plan->output.header.palette.empty())
        plan->output.header.palette = palette;
}

bool ConvertBand(const PagePlan& plan, const uint8_t* samples, const uint8_t* read, const uint8_t* alpha, int rows,
                 std::vector<uint8_t>* converted, std::vector<uint8_t>* convertedAlpha, std::string* error)
{
    if (!plan.output.conversion.any()) {
        converted->clear();
        return true;
    }
    const ImageHeader& output = plan.output.header;
    if (!ResizeBytes(converted, SampleRowBytes(output) * rows) ||
        !ResizeBytes(convertedAlpha, output.alpha ? static_cast<uint64_t>(output.width) * rows : 0)) {
        *error = "not enough memory to convert the rows";
        return false;
    }
    ConvertRows(plan.output, plan.input, rows, samples, read, alpha, converted->data(),
                output.alpha ? convertedAlpha->data() : nullptr);
    return true;
}
