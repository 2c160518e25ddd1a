// Running fxhost.exe as a user does, and making and reading the image files
// it is given, for the host's end-to-end tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/image_fixtures.h"

struct HostRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;  // stdout
    std::string err;  // stderr
};

// fxhost.exe with `args` (each quoted as needed), in `folder`, with extra
// NAME=VALUE environment entries; waits for it to end.
HostRun RunHost(const std::vector<std::string>& args, const std::string& folder = std::string(),
                const std::vector<std::string>& environment = std::vector<std::string>());

// fxhost.exe running beside the test, for commands that wait for the user.
class HostProcess {
public:
    explicit HostProcess(const std::vector<std::string>& args);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // The process's visible top-level window of `windowClass`, waited for.
    HWND waitForWindow(const wchar_t* windowClass);
    // Waits for the end; the process is ended if it does not end in time.
    HostRun finish();

private:
    PROCESS_INFORMATION process_ = {};
    std::string outPath_, errPath_;
};

bool FileExists(const std::string& path);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The names in `folder`, sorted; none when it cannot be read.
std::vector<std::string> FilesIn(const std::string& folder);

// 255 x (v/255)^(10/L), rounded, as the effect defines its tables.
std::vector<uint8_t> GammaTable(int level);

// The picture as the effect corrects it with the levels of the parameter
// text "0 L0 L1 L2 L3": grey with L0; red, green, blue with L0, L1, L2;
// cyan, magenta, yellow, black with all four on the inverted samples;
// alpha unchanged.
Picture Corrected(const Picture& picture, const int levels[4]);

// A fresh folder for one test, removed with everything in it afterwards.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return folder_ + "\\" + name; }
    const std::string& folder() const { return folder_; }
    // The names in the test's folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::string folder_;
};
