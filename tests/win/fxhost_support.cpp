/*
 * Runs fxhost.exe with its stdout and stderr sent to temporary files, waits for it under a time
 * limit, and returns the exit code with both texts. RunHost does this in one call through
 * StartHost and Finish; HostProcess keeps the process between the two, so that a test can work its
 * window before finish hands it to the same Finish. The rest serves the tests around such runs:
 * expected pixel values, small file helpers, and a folder for each test that is cleared before and
 * after it.
 */
#include "tests/win/fxhost_support.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "tests/win/support/module_under_test.h"

namespace {

// Limits both the wait for the process to end and the wait for its window.
const DWORD kHostTimeoutMs = 60000;

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// An empty argument has to be quoted or it would vanish from the command line. One with spaces,
// such as 0 20 10 5 40, stays a single argument only inside quotes, and a quote within an argument
// gets a backslash before it.
std::string Quote(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The child can use the handle as its stdout or stderr only if it is inheritable, hence the TRUE
// in the attributes. CREATE_ALWAYS empties a file that already has this name.
HANDLE InheritableFile(const std::string& path)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// The current environment with `extra` entries added, as CreateProcess takes it.
std::string EnvironmentBlock(const std::vector<std::string>& extra)
{
    std::string block;
    char* current = GetEnvironmentStringsA();
    // An environment block is a row of NUL-terminated strings closed by an empty one, as in A=1,
    // NUL, B=2, NUL, NUL. Each append therefore takes the terminator along, and the return adds
    // the closing NUL.
    for (const char* p = current; *p; p += strlen(p) + 1)
        block.append(p, strlen(p) + 1);
    FreeEnvironmentStringsA(current);
    for (const std::string& entry : extra)
        block.append(entry.c_str(), entry.size() + 1);
    return block + '\0';
}

// Works from the bottom up, since RemoveDirectoryA takes only empty folders. For a folder that
// does not exist the calls just fail, so it can be called before the folder is first made.
void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Entering these would recurse into the same folder again or climb out of it.
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
}

} // namespace

namespace {

struct Started {
    PROCESS_INFORMATION process = {};
    std::string outPath, errPath;
};

// Starts fxhost.exe with stdout and stderr going to files of its own.
Started StartHost(const std::vector<std::string>& args, const std::string& folder,
                  const std::vector<std::string>& environment)
{
    // The counter keeps the files of runs in one test process apart, and the process id those of
    // test processes running side by side.
    static int runs = 0;
    Started started;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string stem =
        std::string(temp) + "fxhost-run-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
    started.outPath = stem + ".out";
    started.errPath = stem + ".err";
    HANDLE out = InheritableFile(started.outPath), err = InheritableFile(started.errPath);

    std::string command = Quote(ProgramFolder() + "fxhost.exe");
    for (const std::string& arg : args)
        command += " " + Quote(arg);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    std::string env = EnvironmentBlock(environment);
    const BOOL ok = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, &env[0],
                                   folder.empty() ? nullptr : folder.c_str(), &si, &started.process);
    // The child holds its own inherited handles. With these closed, nothing in the test keeps the
    // files open once the child ends, and Finish can delete them.
    CloseHandle(out);
    CloseHandle(err);
    EXPECT_TRUE(ok) << "cannot start " << command << ", error " << GetLastError();
    return started;
}

// Waits for the process (ending it after the timeout) and collects its output.
HostRun Finish(Started& started)
{
    HostRun run;
    // The handle is null when the process could not be started; exitCode then keeps its initial
    // 0xFFFFFFFF.
    if (started.process.hProcess) {
        const DWORD waited = WaitForSingleObject(started.process.hProcess, kHostTimeoutMs);
        EXPECT_EQ(WAIT_OBJECT_0, waited) << "fxhost.exe did not end";
        if (waited != WAIT_OBJECT_0)
            TerminateProcess(started.process.hProcess, 99);
        GetExitCodeProcess(started.process.hProcess, &run.exitCode);
        CloseHandle(started.process.hThread);
        CloseHandle(started.process.hProcess);
        started.process = PROCESS_INFORMATION();
    }
    // Read only after the wait, when the host has written all it will write.
    run.out = ReadFileBytes(started.outPath);
    run.err = ReadFileBytes(started.errPath);
    DeleteFileA(started.outPath.c_str());
    DeleteFileA(started.errPath.c_str());
    return run;
}

} // namespace

HostRun RunHost(const std::vector<std::string>& args, const std::string& folder,
                const std::vector<std::string>& environment)
{
    Started started = StartHost(args, folder, environment);
    return Finish(started);
}

HostProcess::HostProcess(const std::vector<std::string>& args)
{
    // With an empty folder the host starts in the test's own current folder, so file arguments
    // need full paths.
    Started started = StartHost(args, std::string(), std::vector<std::string>());
    process_ = started.process;
    outPath_ = started.outPath;
    errPath_ = started.errPath;
}

// A test that returns early, as after a failed ASSERT, still waits for the host and has its
// temporary files deleted.
HostProcess::~HostProcess()
{
    if (process_.hProcess)
        finish();
}

namespace {

struct WindowSearch {
    DWORD process;
    const wchar_t* windowClass;
    HWND found;
};

// The process is compared as well as the class, since another host may have a window of the same
// class. Returning FALSE ends the enumeration at the first match.
BOOL CALLBACK MatchWindow(HWND window, LPARAM context)
{
    WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    wchar_t name[64] = {};
    GetWindowThreadProcessId(window, &owner);
    GetClassNameW(window, name, 64);
    if (owner == search->process && IsWindowVisible(window) && lstrcmpW(name, search->windowClass) == 0)
        search->found = window;
    return search->found == nullptr;
}

} // namespace

HWND HostProcess::waitForWindow(const wchar_t* windowClass)
{
    WindowSearch search = {process_.dwProcessId, windowClass, nullptr};
    // Looks every 20 ms, at most 3000 times. Only the sleeps are counted, so the real limit is
    // slightly longer. The result is null if no window turned up, and the caller must expect that.
    for (DWORD waited = 0; !search.found && waited < kHostTimeoutMs; waited += 20) {
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            Sleep(20);
    }
    EXPECT_NE(nullptr, search.found) << "no window of the host appeared";
    return search.found;
}

HostRun HostProcess::finish()
{
    Started started;
    started.process = process_;
    started.outPath = outPath_;
    started.errPath = errPath_;
    // Cleared so that the destructor does not finish the same process again through closed
    // handles.
    process_ = PROCESS_INFORMATION();
    return Finish(started);
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A file that cannot be opened reads as an empty string, just like an empty file. Binary mode
// keeps the host's CRLF line ends, which the tests spell out.
std::string ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

std::vector<uint8_t> GammaTable(int level)
{
    std::vector<uint8_t> table(256);
    // Adding 0.5 before the cast rounds to nearest. At level 20 the exponent is 0.5, so 64 gives
    // 127.75 and is stored as 128; level 10 leaves each value as it is.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(std::pow(i * (1.0 / 255), 10.0 / level) * 255.0 + 0.5);
    return table;
}

Picture Corrected(const Picture& picture, const int levels[4])
{
    Picture out = picture;
    // Grey with alpha has two channels but one colour, so its second sample is skipped below.
    const int colours = picture.cmyk ? 4 : picture.channels >= 3 ? 3 : 1;
    std::vector<uint8_t> tables[4];
    for (int k = 0; k < colours; ++k)
        tables[k] = GammaTable(levels[k]);
    for (size_t i = 0; i < out.samples.size(); ++i) {
        const int k = static_cast<int>(i % picture.channels);
        if (k >= colours)
            continue;  // alpha
        const uint8_t v = picture.samples[i];
        // CMYK goes through the table inverted and back: at level 20, 191 becomes 64, the table
        // gives 128, and 127 is stored.
        out.samples[i] = picture.cmyk ? static_cast<uint8_t>(255 - tables[k][255 - v]) : tables[k][v];
    }
    return out;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    // The order in which the system lists files depends on the file system; sorting lets tests
    // compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> HostTest::entries() const { return FilesIn(folder_); }

void HostTest::SetUp()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::string(temp) + "fxhost-" + test->name() + "-" + std::to_string(GetCurrentProcessId());
    // A folder left by an earlier process with the same id would make CreateDirectoryA fail.
    RemoveTree(folder_);
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << folder_;
}

void HostTest::TearDown() { RemoveTree(folder_); }
