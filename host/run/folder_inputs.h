// A folder given to `apply` as an input: the image files in it and in every
// folder below it, each written to the same place below --out-dir.
#pragma once

#include <string>
#include <vector>

// The image files (by extension) under `folder`, named as `folder` joined
// with their path below it, with the separator the user wrote (else /);
// each folder's names in sorted order, its files before its folders.
std::vector<std::string> ImageFilesUnder(const std::string& folder);

// Where `file`, found under `folder`, goes below `outDir`: its path below
// `folder`, kept.
std::string MirroredPath(const std::string& outDir, const std::string& folder, const std::string& file);
