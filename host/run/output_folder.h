// The folder --out-dir names, made before the first file is processed.
#pragma once

#include <string>

// Creates the folder `path` (UTF-8, as given) with every missing parent;
// true when it exists as a folder afterwards. Messages name it as given.
bool MakeFolderWithParents(const std::string& path, std::string* error);
