// The row conversions an output plan may ask for, one band at a time:
// index rows to the palette's colours, grey to blue-green-red, an alpha
// plane kept or dropped. Pure functions on buffers; no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/imageio/image_header.h"
#include "host/imageio/output_plan.h"

// Each index becomes its palette entry of `entryBytes` bytes (1 for grey, 3
// for RGB, 4 for CMYK). An index past the palette's `entries` gives zero
// bytes, so a short palette never reads outside its block.
void ExpandIndices(const uint8_t* indices, size_t pixels, const uint8_t* palette, size_t entries,
                   int entryBytes, uint8_t* colours);

// The alpha of each index's entry: 255 past the end of `paletteAlpha`, as a
// palette's alpha may be shorter than the palette.
void ExpandPaletteAlpha(const uint8_t* indices, size_t pixels, const uint8_t* paletteAlpha, size_t alphaEntries,
                        uint8_t* alpha);

// Blue = green = red = grey.
void GreyToBgr(const uint8_t* grey, size_t pixels, uint8_t* bgr);

// `rows` rows laid out as `input` describes them (indices expanded through
// the plan's palette), written as the plan's output header lays them out: `outSamples`
// holds rows x SampleRowBytes(plan.header) bytes, `outAlpha` rows x width
// when plan.header.alpha (else it may be null). `alpha` is the input's
// alpha plane when input.alpha, else ignored. `read` is the rows as read,
// before the effect, which a plan that makes alpha from a transparent
// colour compares with it (else ignored; it may be `samples` then).
void ConvertRows(const OutputPlan& plan, const ImageHeader& input, int rows, const uint8_t* samples,
                 const uint8_t* read, const uint8_t* alpha, uint8_t* outSamples, uint8_t* outAlpha);
