// The built-in test chart the host applies the effect to when it is given
// no image: four ramps from 0 to 255 (grey, then red, green and blue), then
// two rows of eight CMYK patches (inks alone and together, then black tints).
// Each colour model gets its own samples of the same layout: a CMYK chart
// holds the patches' inks and ramps of black, cyan, magenta and yellow; an
// RGB chart the patches as screen colours; a grey chart the RGB chart's
// luminance. No Windows header.
#pragma once

#include "host/driver/image.h"

const int kChartWidth = 512;
const int kChartHeight = 320;
const int kChartRampRows = 48;   // four bands of them from the top
const int kChartPatchSize = 64;  // two rows of eight below the ramps

// False when the model is not 1, 3 or 4.
bool MakeTestChart(uint32_t colorModel, Image* chart);
