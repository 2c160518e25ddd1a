/*
 * Turns a band of corrected rows into the form the output plan asks for, sizing the buffers first,
 * and converts only when the plan needs it.
 */
#include "host/run/page_plan.h"

#include "host/imageio/byte_buffer.h"
#include "host/imageio/row_conversion.h"

bool ConvertBand(const PagePlan& plan, const uint8_t* samples, const uint8_t* read, const uint8_t* alpha, int rows,
                 std::vector<uint8_t>* converted, std::vector<uint8_t>* convertedAlpha, std::string* error)
{
    // convertedAlpha is not cleared here and may still hold an earlier band's rows, so go by
    // converted alone.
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
