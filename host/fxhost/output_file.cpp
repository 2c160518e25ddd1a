/*
 * Writes an image through the codec under a suffixed name in the target's own folder, then renames
 * it over the target, and deletes the suffixed file if either step fails. Two helpers compare
 * paths: one by the identity of files on disk, the other by a text form that also works for files
 * that do not exist yet.
 */
#include "host/fxhost/output_file.h"

#include <windows.h>

#include "host/fxhost/console.h"

namespace {

const char kPartialSuffix[] = ".fxhost-partial";

bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info)
{
    // Access 0 asks for metadata only, full sharing tolerates handles others hold, and backup
    // semantics lets a folder be opened too.
    HANDLE file = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const BOOL ok = GetFileInformationByHandle(file, info);
    CloseHandle(file);
    return ok != 0;
}

} // namespace

bool IsSameFile(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return FileIdentity(a, &ia) && FileIdentity(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

std::string FullPathOf(const std::string& path)
{
    const std::wstring wide = Widen(path);
    wchar_t full[MAX_PATH];
    // A result of MAX_PATH or more means the buffer was too small; the path is then used as given,
    // only lower-cased.
    const DWORD n = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    std::wstring result = n > 0 && n < MAX_PATH ? std::wstring(full, n) : wide;
    CharLowerBuffW(&result[0], static_cast<DWORD>(result.size()));
    return Narrow(result);
}

bool WriteOutputFile(ImageCodec& codec, const std::string& path, const Image& image, std::string* error)
{
    const std::string partial = path + kPartialSuffix;
    // The kind comes from `path`, since the partial name ends in the suffix and not in the image's
    // extension.
    const bool written = codec.write(partial, path, ImageFileKindOf(path), image, error);
    if (written &&
        MoveFileExW(Widen(partial).c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (written)
        *error = "cannot write " + path + ": " + SystemErrorText(GetLastError());
    DeleteFileW(Widen(partial).c_str());
    return false;
}
