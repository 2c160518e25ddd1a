// Image file names: the format an extension stands for, and where batch
// outputs go. No Windows header; paths are UTF-8 with \ or / separators.
#pragma once

#include <string>

#include "host/imageio/image_format.h"

// An input or an output named "-": standard input or output.
const char kStandardStream[] = "-";

// By extension, case-insensitively: .png, .bmp/.dib, .tif/.tiff, .jpg/.jpeg/.jpe.
ImageFileKind ImageFileKindOf(const std::string& path);

// The file name part of a path (after the last \, / or drive colon).
std::string FileNamePart(const std::string& path);
// The folder part of a path as given, its last separator (or drive colon)
// included; empty for a bare file name.
std::string FolderPartOf(const std::string& path);
// The output of `input` in a batch: the input's file name inside `folder`,
// joined with the separator the user wrote (the folder's, else the
// input's, else /, which Windows takes as well).
std::string OutputPathIn(const std::string& folder, const std::string& input);
