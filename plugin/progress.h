// Progress arithmetic of the row loop. No Windows header.
#pragma once

#include <cstdint>

// The report for `done` of `total` rows inside a host range running from
// `start` toward `end`: start + (end - start) x done / total, truncated toward
// zero. The product is taken in 64 bits, so every report lies between start
// and end however tall the image and wide the range.
int32_t ScaleProgress(int32_t start, int32_t end, int32_t done, int32_t total);
