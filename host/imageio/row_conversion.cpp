/*
 * Turns a band of decoded rows into the layout an output plan asks for: palette indices become
 * colours, grey becomes three equal bytes, and alpha is copied, made or left out. ConvertRows
 * picks the path from the plan and passes the work to the helpers. Rows are taken as one flat run
 * of pixels with no padding between them, and nothing is kept from one call to the next.
 */
#include "host/imageio/row_conversion.h"

#include <cstring>

#include "host/imageio/transparent_key.h"

void ExpandIndices(const uint8_t* indices, size_t pixels, const uint8_t* palette, size_t entries,
                   int entryBytes, uint8_t* colours)
{
    const size_t step = static_cast<size_t>(entryBytes);
    for (size_t i = 0; i < pixels; ++i, colours += step) {
        // With 3-byte entries, index 5 copies palette bytes 15 to 17.
        const size_t index = indices[i];
        if (index < entries)
            std::memcpy(colours, palette + index * step, step);
        else
            std::memset(colours, 0, step);
    }
}

void ExpandPaletteAlpha(const uint8_t* indices, size_t pixels, const uint8_t* paletteAlpha, size_t alphaEntries,
                        uint8_t* alpha)
{
    for (size_t i = 0; i < pixels; ++i)
        alpha[i] = indices[i] < alphaEntries ? paletteAlpha[indices[i]] : 255;
}

void GreyToBgr(const uint8_t* grey, size_t pixels, uint8_t* bgr)
{
    for (size_t i = 0; i < pixels; ++i, bgr += 3)
        bgr[0] = bgr[1] = bgr[2] = grey[i];
}

void ConvertRows(const OutputPlan& plan, const ImageHeader& input, int rows, const uint8_t* samples,
                 const uint8_t* read, const uint8_t* alpha, uint8_t* outSamples, uint8_t* outAlpha)
{
    const RowConversion& conversion = plan.conversion;
    // A negative row count becomes 0 before the cast, which would otherwise make it a huge size.
    const size_t pixels = static_cast<size_t>(input.width) * static_cast<size_t>(rows > 0 ? rows : 0);
    const int modelBytes = BytesPerPixel(input.colorModel);
    const bool keepAlpha = plan.header.alpha && outAlpha != nullptr;

    // The input's colours, in its own model: expanded from the palette, or
    // the samples as they came.
    if (conversion.expandPalette) {
        const std::vector<uint8_t>& palette = conversion.palette;
        // Whole entries only: 768 palette bytes at 3 a colour give 256.
        const size_t entries = modelBytes > 0 ? palette.size() / static_cast<size_t>(modelBytes) : 0;
        if (conversion.greyToBgr) {
            // Through a grey palette to blue-green-red in one pass.
            for (size_t i = 0; i < pixels; ++i, outSamples += 3) {
                // The sample indexes the palette unscaled, which holds only for one byte an entry.
                const uint8_t grey = samples[i] < entries ? palette[samples[i]] : 0;
                outSamples[0] = outSamples[1] = outSamples[2] = grey;
            }
        } else {
            ExpandIndices(samples, pixels, palette.data(), entries, modelBytes, outSamples);
        }
        if (keepAlpha) {
            if (input.alpha && alpha)
                std::memcpy(outAlpha, alpha, pixels);
            else
                ExpandPaletteAlpha(samples, pixels, input.paletteAlpha.data(), input.paletteAlpha.size(), outAlpha);
        }
        // The samples are still indices here: going on would copy them over the colours just
        // written.
        return;
    }
    if (conversion.greyToBgr)
        GreyToBgr(samples, pixels, outSamples);
    else
        std::memcpy(outSamples, samples, pixels * static_cast<size_t>(modelBytes));
    // The input's own alpha comes first, then the key colour, and full opacity (255) when neither
    // applies.
    if (keepAlpha) {
        if (input.alpha && alpha)
            std::memcpy(outAlpha, alpha, pixels);
        else if (conversion.keyToAlpha && read)
            AlphaFromKey(read, pixels, modelBytes, conversion.key, outAlpha);
        else
            std::memset(outAlpha, 255, pixels);
    }
}
