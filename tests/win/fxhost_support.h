// Running fxhost.exe as a user does, and making and reading the image files
// it is given, for the host's end-to-end tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// An image file's first frame, as WIC decodes it with no conversion.
struct TestImage {
    GUID format = {};
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    std::vector<uint8_t> bytes;  // rows packed
};

// Writes `image` with the encoder of `container`; the test fails if the
// encoder does not take the image's format as it is.
void WriteTestImage(const std::string& path, const GUID& container, const TestImage& image);
TestImage ReadTestImage(const std::string& path);
TestImage MakeTestImage(const GUID& format, int bytesPerPixel, int width, int height);

bool FileExists(const std::string& path);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// 255 x (v/255)^(10/L), rounded, as the effect defines its tables.
std::vector<uint8_t> GammaTable(int level);

// A fresh folder for one test, removed with everything in it afterwards.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return folder_ + "\\" + name; }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};
