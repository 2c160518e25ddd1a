/*
 * Estimates a file's JPEG quality by trying them all: it scales the standard tables to each
 * quality from 1 to 100 and keeps the one whose entries differ least from the file's. The same
 * scaling function serves callers who want the table of a known quality.
 */
#include "host/imageio/jpeg_quality.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// The example tables of the JPEG standard, natural order, which libjpeg
// scales by quality.
const uint16_t kStandardLuma[kJpegTableEntries] = {
    16, 11, 10, 16, 24, 40, 51, 61,
    12, 12, 14, 19, 26, 58, 60, 55,
    14, 13, 16, 24, 40, 57, 69, 56,
    14, 17, 22, 29, 51, 87, 80, 62,
    18, 22, 37, 56, 68, 109, 103, 77,
    24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103, 99,
};
const uint16_t kStandardChroma[kJpegTableEntries] = {
    17, 18, 24, 47, 99, 99, 99, 99,
    18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
};

const int kLowestQuality = 1;
const int kHighestQuality = 100;
const int kBaselineLargest = 255;

long Distance(const uint16_t* table, const uint16_t* candidate)
{
    // The sum of absolute differences. At most 64 * 65535 = 4194240 for a table, so two of them
    // fit a 32-bit long.
    long sum = 0;
    for (int i = 0; i < kJpegTableEntries; ++i)
        sum += std::labs(static_cast<long>(table[i]) - static_cast<long>(candidate[i]));
    return sum;
}

} // namespace

void ScaledStandardTable(int quality, bool chroma, uint16_t* out)
{
    const uint16_t* standard = chroma ? kStandardChroma : kStandardLuma;
    // libjpeg's own mapping of a quality to a percentage of the tables.
    const long percent = jpeg_quality_scaling(quality);
    for (int i = 0; i < kJpegTableEntries; ++i) {
        // Adding 50 rounds to the nearest: quality 75 gives 50 percent, so the entry 11 becomes
        // (550 + 50) / 100 = 6.
        long entry = (standard[i] * percent + 50) / 100;
        // Quality 100 gives 0 percent, which would make each entry 0, and a quantizer divides by
        // its entry.
        if (entry < 1)
            entry = 1;
        // Baseline files store entries in 8 bits. At quality 1 (5000 percent) 16 would become 800.
        if (entry > kBaselineLargest)
            entry = kBaselineLargest;
        out[i] = static_cast<uint16_t>(entry);
    }
}

int EstimateJpegQuality(const uint16_t* luma, const uint16_t* chroma)
{
    int best = kLowestQuality;
    // Negative until the first candidate is measured.
    long bestDistance = -1;
    for (int quality = kLowestQuality; quality <= kHighestQuality; ++quality) {
        uint16_t candidate[kJpegTableEntries];
        ScaledStandardTable(quality, false, candidate);
        long distance = Distance(luma, candidate);
        // Both distances go into one sum, so a single quality has to suit both tables.
        if (chroma) {
            ScaledStandardTable(quality, true, candidate);
            distance += Distance(chroma, candidate);
        }
        // Ties go to the higher quality: nothing is lost choosing it.
        if (bestDistance < 0 || distance <= bestDistance) {
            best = quality;
            bestDistance = distance;
        }
    }
    return best;
}
