// fxhost register: the module's self-registration, and what it wrote.
#include <windows.h>

#include <vector>

#include "host/driver/effect_module.h"
#include "host/driver/system_text.h"
#include "host/program/commands.h"

namespace {

// Where hosts of this interface look for their effects.
const wchar_t kEffectsRoot[] = L"Software\\Orvandel\\Vellumark\\10.0\\fx\\3.0";
const wchar_t kCategoriesKey[] = L"Effects";
const wchar_t kEffectsKey[] = L"Effect";
const wchar_t kPathValue[] = L"Path";
const char kMachine[] = "HKEY_LOCAL_MACHINE\\";

// One registry value as read by ValuesOf; both strings are copies that outlive the key's handle.
struct NamedValue {
    std::wstring name;
    std::wstring data;  // the string, or empty when the value is not a string
};

std::vector<std::wstring> SubkeysOf(HKEY key)
{
    std::vector<std::wstring> names;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // Reset on each pass: the call takes the buffer's size in it and returns the name's length
        // without the terminator. Key names have at most 255 characters, so 256 leaves room for
        // the terminator.
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return names;
        names.emplace_back(name, length);
    }
}

std::vector<NamedValue> ValuesOf(HKEY key)
{
    std::vector<NamedValue> values;
    wchar_t name[256];
    std::vector<wchar_t> data(4096);
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = 256, type = 0;
        // One element is held back for the terminator written below: at most 8190 of the 8192
        // bytes are filled, so the index reaches 4095 at most.
        DWORD bytes = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes) !=
            ERROR_SUCCESS)
            return values;
        // Registry strings need not be stored with a terminator, so one is added before the data
        // is read as a string.
        data[bytes / sizeof(wchar_t)] = L'\0';
        // A value of another type keeps its name with empty data, so it is still listed and
        // counted.
        values.push_back({std::wstring(name, nameLength), type == REG_SZ ? std::wstring(data.data()) : L""});
    }
}

// A key that cannot be opened gives an empty list, just like a key without values, so callers
// simply find no entries there.
std::vector<NamedValue> ValuesUnder(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::vector<NamedValue>();
    std::vector<NamedValue> values = ValuesOf(key);
    RegCloseKey(key);
    return values;
}

std::vector<std::wstring> SubkeysUnder(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::vector<std::wstring>();
    std::vector<std::wstring> names = SubkeysOf(key);
    RegCloseKey(key);
    return names;
}

// Ignores case, as Windows does for file names and registry value names, and serves for both here.
bool SamePath(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

void PrintKey(const std::wstring& path) { PrintOut(kMachine + Narrow(path) + "\n"); }

// A value that names the module's file shows it as the user knows it.
void PrintValue(const NamedValue& value, const std::wstring& module)
{
    const std::string data = Narrow(value.data);
    PrintOut("    " + Narrow(value.name) + " = " + (SamePath(value.data, module) ? ShownPath(data) : data) + "\n");
}

// The category entries that name the module: values whose data is its file.
int PrintCategoryEntries(const std::wstring& module)
{
    int found = 0;
    const std::wstring categories = std::wstring(kEffectsRoot) + L"\\" + kCategoriesKey;
    for (const std::wstring& category : SubkeysUnder(categories)) {
        const std::wstring path = categories + L"\\" + category;
        bool printedKey = false;
        for (const NamedValue& value : ValuesUnder(path)) {
            if (!SamePath(value.data, module))
                continue;
            // The key is printed once, ahead of its first matching value, and not at all when
            // nothing matches.
            if (!printedKey)
                PrintKey(path);
            printedKey = true;
            PrintValue(value, module);
            ++found;
        }
    }
    return found;
}

// The effect entries whose Path is the module: all their values.
int PrintEffectEntries(const std::wstring& module)
{
    int found = 0;
    const std::wstring effects = std::wstring(kEffectsRoot) + L"\\" + kEffectsKey;
    for (const std::wstring& number : SubkeysUnder(effects)) {
        const std::wstring path = effects + L"\\" + number;
        const std::vector<NamedValue> values = ValuesUnder(path);
        // All values are searched before anything is printed, because Path may come after others
        // that belong in the listing.
        bool names = false;
        for (const NamedValue& value : values)
            names = names || (SamePath(value.name, kPathValue) && SamePath(value.data, module));
        if (!names)
            continue;
        PrintKey(path);
        for (const NamedValue& value : values)
            PrintValue(value, module);
        // Counts values, not entries: one effect with Path and three other values adds 4.
        // RunRegister only asks whether the total is zero.
        found += static_cast<int>(values.size());
    }
    return found;
}

} // namespace

// Calls the module's own registration, then reads the machine's registry back to show what names
// the module. Success needs both a good result code and at least one entry found.
int RunRegister(const CommandLine& line)
{
    std::string error;
    EffectModule module;
    // The module is asked for its registration function only once it has loaded, so error
    // describes whichever step failed first.
    if (!module.load(line.effect, &error) || !module.hasRegistration(&error)) {
        ReportError(error);
        return kExitFailure;
    }
    const HRESULT hr = module.registerServer();
    if (FAILED(hr)) {
        ReportError("DllRegisterServer of " + module.displayName() + " failed: " + HResultText(hr));
        return kExitFailure;
    }
    // The registry functions work in wide characters, so the file name is converted once for all
    // the comparisons.
    const std::wstring file = Widen(module.fileName());
    const int found = PrintCategoryEntries(file) + PrintEffectEntries(file);
    // Guards against a module that reports success without an entry to show for it, so the exit
    // status reflects what is really in the registry.
    if (found == 0) {
        ReportError("DllRegisterServer of " + module.displayName() + " reported success, but nothing under " +
                    kMachine + Narrow(kEffectsRoot) +
                    " names the module (on Windows, registering needs administrator rights)");
        return kExitFailure;
    }
    return kExitSuccess;
}
