// fxhost --version: the host's version, the module's name and version as its
// resources give them, and the codec libraries' versions.
#include <windows.h>

#include <vector>

#include "host/driver/effect_module.h"
#include "host/driver/system_text.h"
#include "host/imageio/codec_versions.h"
#include "host/program/commands.h"
#include "resources/resource_ids.h"

namespace {

const char kHostVersion[] = "1.0";

// "1.2.3.4" from the module's version resource; empty when it has none.
std::string FileVersion(const std::string& fileName)
{
    const std::wstring name = Widen(fileName);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
    std::vector<uint8_t> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(name.c_str(), 0, size, info.data()) ||
        !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed)
        return std::string();
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
           "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

// The effect's name as its menu entry gives it.
std::string EffectName(HMODULE module)
{
    wchar_t text[256] = L"";
    const int n = LoadStringW(module, IDS_EFFECT_ENTRY, text, sizeof text / sizeof text[0]);
    return n > 0 ? Narrow(std::wstring(text, static_cast<size_t>(n))) : std::string();
}

} // namespace

int RunVersion(const CommandLine& line)
{
    PrintOut("fxhost " + std::string(kHostVersion) + ", the reference host of effect modules\n");
    PrintOut("codec libraries: " + CodecLibraryVersions() + "\n");
    std::string error;
    EffectModule module;
    if (!module.load(line.effect, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    const std::string name = EffectName(module.handle());
    const std::string version = FileVersion(module.fileName());
    PrintOut("module " + module.displayName() + (name.empty() ? "" : ": \"" + name + "\"") +
             (version.empty() ? ", no version in its resources" : ", version " + version) + "\n");
    return kExitSuccess;
}
