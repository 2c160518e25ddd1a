// Gamma tables and the row mapping, per pixel layout. No Windows header.
#pragma once

#include <cstdint>

// 255 x (i / 255)^(10 / L), rounded, for the level clamped to 1..40.
void BuildGammaTable(uint8_t table[256], int32_t level);

// CMYK samples are corrected on their inverse: v -> 255 - T[255 - v]. The
// inverted table does that in one lookup.
void InvertGammaTable(const uint8_t table[256], uint8_t inverted[256]);

// The tables a row function uses, in byte order of the pixel: for RGB rows
// (stored blue, green, red) byte[0] is the blue table.
struct RowTables {
    const uint8_t* byte[4];
};

// Maps `width` pixels from src to dst (which may be the same row).
typedef void (*RowMapper)(const uint8_t* src, uint8_t* dst, int32_t width, const RowTables& tables);

void MapRow1(const uint8_t* src, uint8_t* dst, int32_t width, const RowTables& tables);
void MapRow3(const uint8_t* src, uint8_t* dst, int32_t width, const RowTables& tables);
void MapRow4(const uint8_t* src, uint8_t* dst, int32_t width, const RowTables& tables);
