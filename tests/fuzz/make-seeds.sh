#!/usr/bin/env bash
# Writes the binary seeds of the fuzz targets whose inputs are not text into
# OUT/<target>/, so that no binary file lives in the repository.
set -euo pipefail
out=$1

# Little-endian 32-bit integers, as the targets read them.
i32() {
    local v
    for v in "$@"; do
        v=$(( v & 0xFFFFFFFF ))
        printf "\\x$(printf %02x $(( v & 255 )))\\x$(printf %02x $(( (v >> 8) & 255 )))"
        printf "\\x$(printf %02x $(( (v >> 16) & 255 )))\\x$(printf %02x $(( (v >> 24) & 255 )))"
    done
}
bytes() { local b; for b in "$@"; do printf "\\x$(printf %02x "$b")"; done; }

# row_mapping_fuzz: left top right bottom, layout choice, four levels (one
# byte each), range start and end, a row pick, then the samples.
d=$out/row_mapping_fuzz
mkdir -p "$d"
{ i32 0 0 3 3;   bytes 0 20 10 5 10; i32 100 200 2; bytes 0 64 128 191 255; } >"$d/grey_four_rows"
{ i32 0 0 1 0;   bytes 1 20 10 5 10; i32 0 0 0;     bytes 64 64 64 1 2 3; } >"$d/rgb_one_row"
{ i32 2 5 2 7;   bytes 2 20 20 20 20; i32 200 100 1; bytes 191 64 0 255; } >"$d/cmyk_downward_range"
{ i32 5 0 4 9;   bytes 0 10 10 10 10; i32 0 1000 7; bytes 1; } >"$d/right_before_left"
{ i32 0 9 0 0;   bytes 1 10 10 10 10; i32 0 1000 7; bytes 1; } >"$d/bottom_above_top"
{ i32 -2147483648 -2147483648 2147483647 2147483647; bytes 194 0 1 41 127; i32 99; i32 -2147483648 2147483647 5; bytes 7; } >"$d/widest_rectangle"
