// An effect's menu entry as the host shows it: "Category>Name", the parts
// split at '>' characters. No Windows header.
#pragma once

#include <cstddef>

// Copies the entry's second part into `name` (`size` bytes, the terminator
// included; a longer part is cut short). Leading '>' are skipped and a run of
// '>' separates like one, so "Color Adjust>Gamma Correction" and
// ">Color Adjust>>Gamma Correction" both give "Gamma Correction". An entry
// with fewer than two parts gives the empty text.
void CopyEffectEntryName(const char* entry, char* name, size_t size);
