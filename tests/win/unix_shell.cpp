/*
 * Runs shell scripts from a Windows program under Wine and learns their outcome through files.
 * RunUnixShell picks a marker path, translates it with UnixPathOf for the shell's use, and polls
 * the same file by its Windows name. Without Wine the translation gives an empty string, and the
 * run ends before anything is started.
 */
#include "tests/win/unix_shell.h"

#include <windows.h>

namespace {

const DWORD kShellTimeoutMs = 20000;
const DWORD kPollMs = 10;

typedef char*(CDECL* UnixFileNameFn)(const wchar_t*);

} // namespace

std::string UnixPathOf(const std::string& windowsPath)
{
    const auto unixFileName = reinterpret_cast<UnixFileNameFn>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    if (!unixFileName)
        return std::string();
    // A length of -1 makes the count include the terminating zero.
    const int n = MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, &wide[0], n);
    char* unixPath = unixFileName(wide.c_str());
    if (!unixPath)
        return std::string();
    std::string result = unixPath;
    // Wine allocates the returned path on the process heap and leaves freeing it to the caller.
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    // Single quotes cannot hold a single quote, so it closes the word, adds an escaped quote and
    // reopens: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Wine starts a Unix program without a process to wait for: the script
// leaves a marker file as its last step, and the marker is waited for.
bool RunUnixShell(const std::string& script, std::string* error)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static int runs = 0;
    // The process id and the counter keep concurrent programs and successive runs apart.
    const std::string marker =
        std::string(temp) + "fx-shell-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
    // Leftovers from an earlier process with the same id would otherwise count as this run's
    // result.
    DeleteFileA(marker.c_str());
    DeleteFileA((marker + ".failed").c_str());
    const std::string unixMarker = UnixPathOf(marker);
    if (unixMarker.empty()) {
        *error = "no Unix path for " + marker;
        return false;
    }
    // The parentheses make the script one unit, so its exit status decides which of the two files
    // is touched.
    std::string command = "/bin/sh -c \"(" + script + ") && touch " + ShellQuoted(unixMarker) + " || touch " +
                          ShellQuoted(unixMarker + ".failed") + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA("/bin/sh", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process)) {
        *error = "cannot start /bin/sh, error " + std::to_string(GetLastError());
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // At most 2000 polls, 10 ms apart, give about 20 seconds.
    for (DWORD waited = 0; waited < kShellTimeoutMs; waited += kPollMs) {
        if (GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES) {
            DeleteFileA(marker.c_str());
            return true;
        }
        if (GetFileAttributesA((marker + ".failed").c_str()) != INVALID_FILE_ATTRIBUTES) {
            DeleteFileA((marker + ".failed").c_str());
            *error = "the shell script failed: " + script;
            return false;
        }
        Sleep(kPollMs);
    }
    *error = "the shell script did not finish: " + script;
    return false;
}
