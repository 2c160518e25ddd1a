// The quality a JPEG file was most likely written at: which of the standard
// tables scaled at 1..100 (as libjpeg's jpeg_set_quality scales them) lie
// closest to the file's own. Exact for files libjpeg wrote at a quality.
// No Windows header.
#pragma once

#include <cstdint>

const int kJpegTableEntries = 64;

// The tables in natural (row by row) order, as libjpeg keeps them; `chroma`
// is null for a file with one table (grey, or CMYK written with one).
int EstimateJpegQuality(const uint16_t* luma, const uint16_t* chroma);

// The table libjpeg writes at `quality` with baseline-compatible entries.
void ScaledStandardTable(int quality, bool chroma, uint16_t* out);
