#include "host/run/system_names.h"

#include <windows.h>

#include <vector>

#include "host/driver/system_text.h"

namespace {

const wchar_t kUnixNamesVariable[] = L"FXHOST_UNIX_NAMES";

// Wine's own answer to where a Windows path lies among the Unix files;
// null outside Wine.
using UnixFileName = char*(__cdecl*)(const wchar_t*);

// The current folder as a Unix path, asked of Wine once; empty when it
// cannot be known.
const std::string& UnixCurrentFolder()
{
    static const std::string folder = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        const auto unixName =
            kernel ? reinterpret_cast<UnixFileName>(GetProcAddress(kernel, "wine_get_unix_file_name")) : nullptr;
        std::vector<wchar_t> current(GetCurrentDirectoryW(0, nullptr) + 1, L'\0');
        if (!unixName || GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data()) == 0)
            return std::string();
        char* name = unixName(current.data());
        if (!name)
            return std::string();
        std::string text(name);
        HeapFree(GetProcessHeap(), 0, name);
        return text;
    }();
    return folder;
}

} // namespace

NameStyle UserNameStyle()
{
    static const NameStyle style = [] {
        wchar_t value[4];
        const DWORD n = GetEnvironmentVariableW(kUnixNamesVariable, value, 4);
        return n == 1 && value[0] == L'1' ? NameStyle::Unix : NameStyle::Windows;
    }();
    return style;
}

std::wstring SystemPathOf(const std::string& name)
{
    std::string passage;
    if (UserNameStyle() == NameStyle::Unix && !UnixCurrentFolder().empty() &&
        UnixPassageOf(name, UnixCurrentFolder(), &passage))
        return Widen(passage);
    return Widen(name);
}
