/*
 * Converts text between UTF-8, which the host's strings use, and the UTF-16 of the system calls,
 * and builds on that the words shown to the user. Error codes become phrases without a capital or
 * full stop, so that they can follow a colon in a longer message. Reports go to stderr behind the
 * program's name, and both output functions flush at once.
 */
#include "host/driver/system_text.h"

#include <cstdio>
#include <cstring>
#include <cwctype>

#include "host/driver/host_variables.h"

std::wstring Widen(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    // The length is passed explicitly, so n counts no terminator and the string ends up exactly as
    // long as its text. An empty string has to return earlier, because the call rejects a length
    // of 0.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    return wide;
}

std::string Narrow(const std::wstring& utf16)
{
    if (utf16.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), &narrow[0], n, nullptr,
                        nullptr);
    return narrow;
}

void PrintOut(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void PrintError(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

const std::string& ProgramName()
{
    // Worked out on the first call and kept, so later changes to the environment are not seen.
    static const std::string name = [] {
        const wchar_t* const kVariable = kProgramNameVariable.wideName;
        const DWORD size = GetEnvironmentVariableW(kVariable, nullptr, 0);
        // The size counts the terminator: 0 means the variable is unset, 1 that it is set but
        // empty. Both give the default name.
        if (size <= 1)
            return std::string("fxhost");
        std::wstring value(size, L'\0');
        // On success n leaves out the terminator and is below `size`; a larger n means that the
        // value grew between the two calls.
        const DWORD n = GetEnvironmentVariableW(kVariable, &value[0], size);
        return n > 0 && n < size ? Narrow(value.substr(0, n)) : std::string("fxhost");
    }();
    return name;
}

std::string ShownPath(const std::string& path)
{
    if (GetEnvironmentVariableW(L"FXHOST_UNIX_PATHS", nullptr, 0) == 0)
        return path;
    // Wine's own export; Windows has none, and its paths stay as they are.
    using ToUnixName = char*(CDECL*)(LPCWSTR);
    // Looked up at run time, and only once, because a direct import would keep the program from
    // starting where kernel32 lacks the function.
    static const ToUnixName toUnixName = reinterpret_cast<ToUnixName>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unixName = toUnixName ? toUnixName(Widen(path).c_str()) : nullptr;
    if (!unixName)
        return path;
    // In the Unix locale's encoding, which ./fx makes UTF-8.
    const std::string shown = unixName;
    // The name was allocated on the process heap for the caller to free, which must wait until
    // `shown` has copied it.
    HeapFree(GetProcessHeap(), 0, unixName);
    return shown;
}

void ReportError(const std::string& text) { PrintError(ProgramName() + ": " + text + "\n"); }

namespace {

// The text continues a sentence: "Access denied" reads "access denied" (a
// word in capitals, "TIFF", stays as it is).
void LowerSentenceStart(std::wstring* text)
{
    // The second letter decides: "Access" has a small one and is lowered, "TIFF" does not and
    // stays.
    if (text->size() > 1 && iswupper((*text)[0]) && iswlower((*text)[1]))
        (*text)[0] = towlower((*text)[0]);
}

std::string Hex(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", value);
    return text;
}

std::string MessageOf(DWORD code)
{
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer, so the address of
    // `buffer` is passed in place of a buffer. IGNORE_INSERTS leaves marks such as %1 alone, as no
    // arguments are supplied for them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", n);
    LocalFree(buffer);
    // "Access is denied." with its line break becomes "access is denied", ready for " (error 5)"
    // to follow.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    LowerSentenceStart(&text);
    return Narrow(text);
}

} // namespace

std::string SystemErrorText(DWORD error)
{
    const std::string text = MessageOf(error);
    return (text.empty() ? "a failure the system has no words for" : text) + " (error " + std::to_string(error) + ")";
}

std::string RuntimeErrorText(int code)
{
    std::wstring text = Widen(std::strerror(code));
    LowerSentenceStart(&text);
    return Narrow(text);
}

std::string HResultText(HRESULT hr)
{
    const std::string text = MessageOf(static_cast<DWORD>(hr));
    return (text.empty() ? "a failure the system has no words for" : text) + " (error " +
           Hex(static_cast<unsigned long>(hr)) + ")";
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The failure value has every bit set, the directory bit included, so without the first test a
    // path that does not exist would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
