#include "host/program/test_chart.h"

namespace {

struct Cmyk {
    uint8_t c, m, y, k;
};

const int kRampBands = 4;
const int kPatchesPerRow = kChartWidth / kChartPatchSize;

const Cmyk kPatches[2][kPatchesPerRow] = {
    {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255},
     {255, 255, 0, 0}, {0, 255, 255, 0}, {255, 0, 255, 0}, {20, 60, 80, 0}},
    {{0, 0, 0, 0}, {0, 0, 0, 36}, {0, 0, 0, 73}, {0, 0, 0, 109},
     {0, 0, 0, 146}, {0, 0, 0, 182}, {0, 0, 0, 219}, {64, 64, 64, 128}},
};

// Ramp band b at ramp value v, as inks: black, then cyan, magenta, yellow.
Cmyk RampInks(int band, uint8_t v)
{
    switch (band) {
    case 0: return {0, 0, 0, v};
    case 1: return {v, 0, 0, 0};
    case 2: return {0, v, 0, 0};
    default: return {0, 0, v, 0};
    }
}

// Ramp band b at ramp value v, as screen colour (blue, green, red): grey,
// then red, green, blue.
void RampColour(int band, uint8_t v, uint8_t* bgr)
{
    bgr[0] = band == 0 || band == 3 ? v : 0;
    bgr[1] = band == 0 || band == 2 ? v : 0;
    bgr[2] = band == 0 || band == 1 ? v : 0;
}

// The naive screen colour of inks: each ink takes its complement away, black
// scales everything.
void InksToColour(const Cmyk& ink, uint8_t* bgr)
{
    const int white = 255 - ink.k;
    bgr[0] = static_cast<uint8_t>((255 - ink.y) * white / 255);
    bgr[1] = static_cast<uint8_t>((255 - ink.m) * white / 255);
    bgr[2] = static_cast<uint8_t>((255 - ink.c) * white / 255);
}

uint8_t Luminance(const uint8_t* bgr)
{
    return static_cast<uint8_t>((29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2] + 128) >> 8);
}

// Screen colour and inks of one chart pixel.
void ChartPixel(int x, int y, uint8_t* bgr, Cmyk* ink)
{
    if (y < kRampBands * kChartRampRows) {
        const int band = y / kChartRampRows;
        const uint8_t v = static_cast<uint8_t>(x * 255 / (kChartWidth - 1));
        RampColour(band, v, bgr);
        *ink = RampInks(band, v);
        return;
    }
    const int row = (y - kRampBands * kChartRampRows) / kChartPatchSize;
    *ink = kPatches[row][x / kChartPatchSize];
    InksToColour(*ink, bgr);
}

} // namespace

bool MakeTestChart(uint32_t colorModel, Image* chart)
{
    if (!AllocateImage(chart, kChartWidth, kChartHeight, colorModel))
        return false;
    uint8_t* out = chart->samples.data();
    for (int y = 0; y < kChartHeight; ++y) {
        for (int x = 0; x < kChartWidth; ++x) {
            uint8_t bgr[3];
            Cmyk ink;
            ChartPixel(x, y, bgr, &ink);
            switch (colorModel) {
            case kModelGrey:
                *out++ = Luminance(bgr);
                break;
            case kModelRgb:
                *out++ = bgr[0];
                *out++ = bgr[1];
                *out++ = bgr[2];
                break;
            default:
                *out++ = ink.c;
                *out++ = ink.m;
                *out++ = ink.y;
                *out++ = ink.k;
                break;
            }
        }
    }
    return true;
}
