// Image file names: the format an extension stands for, where batch
// outputs go, which names can be written, and how a Unix name passes
// through Wine unchanged. No Windows header; paths are UTF-8.
#pragma once

#include <string>

#include "host/imageio/image_format.h"

// An input or an output named "-": standard input or output.
const char kStandardStream[] = "-";

// How the user spells names: as Windows does (\ or / separates, a letter
// and a colon at the start name a drive), or as Unix does (under ./fx):
// only / separates, and every other byte, \ and : included, belongs to the
// name.
enum class NameStyle { Windows, Unix };

// By extension, case-insensitively: .png, .bmp/.dib, .tif/.tiff, .jpg/.jpeg/.jpe.
ImageFileKind ImageFileKindOf(const std::string& path);

// The file name part of a path (after the last separator or drive colon).
std::string FileNamePart(const std::string& path, NameStyle style = NameStyle::Windows);
// The folder part of a path as given, its last separator (or drive colon)
// included; empty for a bare file name.
std::string FolderPartOf(const std::string& path, NameStyle style = NameStyle::Windows);
// The output of `input` in a batch: the input's file name inside `folder`,
// joined with the separator the user wrote (the folder's, else the
// input's, else /, which Windows takes as well); without a folder, the
// file name alone, after ./ when it would read as a drive.
std::string OutputPathIn(const std::string& folder, const std::string& input,
                         NameStyle style = NameStyle::Windows);

// The most bytes (Unix) or UTF-16 units (Windows) of one name in a folder.
const size_t kMostNameUnits = 255;

// Why a file of the name `path` cannot be made as the user spelled it, in
// words to follow "cannot write PATH: "; empty when it can. Windows: a
// device name (CON, NUL, COM1, ... with any extension), a character
// Windows refuses in a name, a name ending in a dot or a space, or one too
// long. Unix: a name too long for a folder, or one holding a backslash,
// which no Windows name can carry through Wine.
std::string UnwritableNameReason(const std::string& path, NameStyle style);

// The Windows name by which Wine reaches the Unix file `name` exactly:
// "\\?\unix" and the absolute path's parts, each after a \, with `.` and
// `..` resolved (Wine resolves none on this passage). A relative `name` is
// taken from `folder`, an absolute Unix path. False when a part holds a
// backslash, which this passage would take as a separator.
bool UnixPassageOf(const std::string& name, const std::string& folder, std::string* passage);
