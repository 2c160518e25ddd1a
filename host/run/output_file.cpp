#include "host/run/output_file.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "host/driver/host_variables.h"
#include "host/driver/system_text.h"
#include "host/imageio/file_names.h"
#include "host/run/system_names.h"
#include "host/run/temporary_names.h"

namespace {

std::string FolderShown(const std::string& prefix)
{
    return prefix.empty() ? std::string("the current folder") : "the folder " + prefix;
}

bool IsNameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// CREATE_NEW fails on any existing name, a link (dangling or not) included,
// so nothing is ever opened that this run did not make. Others may read
// the file while it is written. Writers may read back what they wrote (a
// TIFF writer follows its chain of directories).
HANDLE CreateExclusively(const std::string& path)
{
    return CreateFileW(SystemPathOf(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// While marked, the system deletes the file when its last handle closes:
// also when the process is ended from outside before it could clean up.
bool MarkForDeletion(HANDLE file, bool marked)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = marked ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The stream over a new file's handle; on failure the handle is closed.
std::FILE* StreamOver(HANDLE file)
{
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_RDWR);
    if (descriptor < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, "w+b");
    if (!stream)
        _close(descriptor);
    return stream;
}

// The system's folder for temporary files, with its trailing separator.
std::string TemporaryFolder()
{
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    return n > 0 && n <= MAX_PATH ? Narrow(std::wstring(folder, n)) : std::string();
}

// Another run moving its own output onto the same name at the same moment
// makes a move fail for an instant ("access denied" under Wine, a sharing
// violation on Windows). The move is tried again for this long, so that
// each run ends with the whole output it wrote; a refusal that lasts (a
// read-only file, a file another program holds open) is then reported.
const ULONGLONG kMoveRetryMs = 3000;
const DWORD kMoveRetryMostWaitMs = 50;

bool MayBeMomentary(DWORD code)
{
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

// False with the last move's error in `code`.
bool MoveIntoPlace(const std::wstring& from, const std::wstring& to, DWORD* code)
{
    const ULONGLONG start = GetTickCount64();
    for (DWORD wait = 1;; wait = std::min(2 * wait, kMoveRetryMostWaitMs)) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        *code = GetLastError();
        if (!MayBeMomentary(*code) || IsFolder(to) || GetTickCount64() - start >= kMoveRetryMs)
            return false;
        Sleep(wait);
    }
}

} // namespace

bool CopyStream(std::FILE* from, std::FILE* to, uint64_t* bytes)
{
    const size_t kCopyBytes = 1 << 16;
    std::vector<char> buffer(kCopyBytes);
    *bytes = 0;
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), from)) > 0; *bytes += n) {
        if (std::fwrite(buffer.data(), 1, n, to) != n)
            return false;
    }
    return !std::ferror(from);
}

std::FILE* OpenScratchFile(std::string* error)
{
    const std::string folder = TemporaryFolder();
    TemporaryNames names(TemporaryNameSeed());
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const HANDLE file = CreateFileW(Widen(folder + names.next()).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                        nullptr);
        if (file == INVALID_HANDLE_VALUE && IsNameTaken(GetLastError()))
            continue;
        if (file == INVALID_HANDLE_VALUE) {
            *error = "cannot make a scratch file in the folder for temporary files: " +
                     SystemErrorText(GetLastError());
            return nullptr;
        }
        std::FILE* stream = StreamOver(file);
        if (!stream)
            *error = "cannot make a scratch file: " + RuntimeErrorText(errno);
        return stream;
    }
    *error = "cannot make a scratch file: every name tried is taken";
    return nullptr;
}

uint64_t TemporaryNameSeed()
{
    wchar_t text[32];
    const DWORD n = GetEnvironmentVariableW(kTemporarySeedVariable.wideName, text, sizeof text / sizeof text[0]);
    if (n > 0 && n < sizeof text / sizeof text[0])
        return std::wcstoull(text, nullptr, 10);
    // Several outputs of one run (and of threads) start apart.
    static std::atomic<uint64_t> calls(0);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<uint64_t>(counter.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 40) ^
           (++calls << 20);
}

bool OutputFile::create(const std::string& path, std::string* error)
{
    return create(path, TemporaryNameSeed(), error);
}

bool OutputFile::create(const std::string& path, uint64_t seed, std::string* error)
{
    abandon();
    // Standard output is written to a temporary of the system's folder, whose
    // Windows path the system takes as it is.
    const std::string prefix = path == kStandardStream ? TemporaryFolder() : FolderPartOf(path, UserNameStyle());
    TemporaryNames names(seed);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const std::string temporary = prefix + names.next();
        const HANDLE file = CreateExclusively(temporary);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (IsNameTaken(code))
                continue;
            *error = "cannot write " + path + ": " +
                     (code == ERROR_PATH_NOT_FOUND
                          ? FolderShown(prefix) + " does not exist"
                          : "cannot create a file in " + FolderShown(prefix) + ": " + SystemErrorText(code));
            return false;
        }
        path_ = path;
        temporary_ = temporary;
        // Without the mark the file is still deleted on every path this
        // process runs to its end; the mark only covers being ended.
        MarkForDeletion(file, true);
        stream_ = StreamOver(file);
        if (!stream_) {
            *error = "cannot write " + path + ": " + RuntimeErrorText(errno);
            abandon();
            return false;
        }
        return true;
    }
    *error = "cannot write " + path + ": every temporary name tried in " + FolderShown(prefix) +
             " is taken by another file";
    return false;
}

bool OutputFile::closeStream(std::string* error)
{
    if (!stream_)
        return true;
    std::FILE* stream = stream_;
    stream_ = nullptr;
    bool ok = std::fflush(stream) == 0 && !std::ferror(stream);
    int code = errno;
    // The data reaches the disk before the name does, and the file stays
    // once it is closed.
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (ok && (!FlushFileBuffers(file) || !MarkForDeletion(file, false))) {
        *error = "cannot write " + path_ + ": " + SystemErrorText(GetLastError());
        std::fclose(stream);
        return false;
    }
    if (std::fclose(stream) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok)
        *error = "cannot write " + path_ + ": " + RuntimeErrorText(code);
    return ok;
}

bool OutputFile::commit(std::string* error)
{
    if (temporary_.empty()) {
        *error = "cannot write " + path_ + ": no file was made for it";
        return false;
    }
    if (path_ == kStandardStream)
        return copyToStandardOutput(error);
    if (!closeStream(error)) {
        abandon();
        return false;
    }
    DWORD code = 0;
    if (!MoveIntoPlace(SystemPathOf(temporary_), SystemPathOf(path_), &code)) {
        *error = "cannot write " + path_ + ": " +
                 (IsFolder(SystemPathOf(path_)) ? std::string("it is a folder") : SystemErrorText(code));
        abandon();
        return false;
    }
    temporary_.clear();
    return true;
}

bool OutputFile::copyToStandardOutput(std::string* error)
{
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_) && std::fseek(stream_, 0, SEEK_SET) == 0;
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    uint64_t bytes = 0;
    ok = ok && CopyStream(stream_, stdout, &bytes) && std::fflush(stdout) == 0;
    if (!ok)
        *error = "cannot write standard output: " + RuntimeErrorText(errno);
    abandon();
    return ok;
}

void OutputFile::abandon()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        DeleteFileW(SystemPathOf(temporary_).c_str());
        temporary_.clear();
    }
}

namespace {

bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info)
{
    HANDLE file = CreateFileW(SystemPathOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const BOOL ok = GetFileInformationByHandle(file, info);
    CloseHandle(file);
    return ok != 0;
}

} // namespace

bool FileIdOf(const std::string& path, FileId* id)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!FileIdentity(path, &info))
        return false;
    id->volume = info.dwVolumeSerialNumber;
    id->indexHigh = info.nFileIndexHigh;
    id->indexLow = info.nFileIndexLow;
    return true;
}

std::string FullPathOf(const std::string& path)
{
    const std::wstring wide = SystemPathOf(path);
    std::wstring result = wide;
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size > 0) {
        std::wstring full(size, L'\0');
        const DWORD n = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
        if (n > 0 && n < size)
            result = full.substr(0, n);
    }
    // Windows names ignore case; Unix names do not.
    if (UserNameStyle() == NameStyle::Windows)
        CharLowerBuffW(&result[0], static_cast<DWORD>(result.size()));
    return Narrow(result);
}
