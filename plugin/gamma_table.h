// The gamma tables. No Windows header.
#pragma once

#include <cstdint>

// 255 x (i / 255)^(10 / L), rounded, for L = ClampGammaLevel(level).
void BuildGammaTable(uint8_t table[256], int32_t level);

// CMYK samples are corrected on their inverse: v -> 255 - T[255 - v]. The
// inverted table does that in one lookup.
void InvertGammaTable(const uint8_t table[256], uint8_t inverted[256]);
