#include "host/run/output_folder.h"

#include <windows.h>

#include "host/driver/system_text.h"
#include "host/run/system_names.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The parent of a folder path without trailing separators; empty at the top
// (a drive, a share, a bare name).
std::wstring ParentOf(const std::wstring& path)
{
    const size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut == 0)
        return std::wstring();
    std::wstring parent = path.substr(0, cut);
    while (!parent.empty() && IsSeparator(parent.back()))
        parent.pop_back();
    return parent;
}

// ERROR_SUCCESS when `path` is a folder now.
DWORD MakeFolder(const std::wstring& path)
{
    if (IsFolder(path))
        return ERROR_SUCCESS;
    if (CreateDirectoryW(path.c_str(), nullptr))
        return ERROR_SUCCESS;
    DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
        const std::wstring parent = ParentOf(path);
        if (parent.empty() || parent == path)
            return error;
        const DWORD parentError = MakeFolder(parent);
        if (parentError != ERROR_SUCCESS)
            return parentError;
        if (CreateDirectoryW(path.c_str(), nullptr))
            return ERROR_SUCCESS;
        error = GetLastError();
    }
    // Made meanwhile by another run: as good.
    return IsFolder(path) ? ERROR_SUCCESS : error;
}

} // namespace

bool MakeFolderWithParents(const std::string& path, std::string* error)
{
    std::wstring folder = SystemPathOf(path);
    while (folder.size() > 1 && IsSeparator(folder.back()) && folder[folder.size() - 2] != L':')
        folder.pop_back();
    const DWORD status = MakeFolder(folder);
    if (status == ERROR_SUCCESS)
        return true;
    // A file in the way (the folder itself or a parent) is said as such.
    for (std::wstring up = folder; !up.empty(); up = ParentOf(up)) {
        if (GetFileAttributesW(up.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        if (!IsFolder(up)) {
            *error = "cannot create the folder " + path + ": " + Narrow(up) + " is a file, not a folder";
            return false;
        }
        break;
    }
    *error = "cannot create the folder " + path + ": " + SystemErrorText(status);
    return false;
}
