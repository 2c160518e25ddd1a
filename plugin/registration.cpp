// DllRegisterServer: the registry entries through which the host finds the
// effect, its category and name, and the module's file.
//
// Everything that can be written is written, also when one key cannot be
// made; the result is S_OK only when every key and value was written. A
// module file name that cannot be stored exactly (too long, or not in the
// process's code page) leaves out the values that carry it.
#include <olectl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "host_interface/module_resources.h"
#include "plugin/menu_entry_name.h"
#include "plugin/exports.h"
#include "resources/resource_ids.h"

namespace {

const char kEffectsKeyPrefix[] = "Software\\Orvandel\\Vellumark\\10.0\\fx\\3.0\\Effects\\";
const char kEffectKeyPrefix[] = "Software\\Orvandel\\Vellumark\\10.0\\fx\\3.0\\Effect\\";
// The host's number for this effect.
const int kEffectNumber = 19;
// The host reads the category under this spelling.
const char kCategoryValue[] = "Catagory";
const char kNameValue[] = "Name";
const char kPathValue[] = "Path";

// Every text below, key paths included, terminator included.
const size_t kTextSize = MAX_PATH;

// A text that could not be had in full is null: its value is not written,
// since a cut file name or a missing name would announce the wrong thing.
struct RegistryValue {
    const char* name;
    const char* data;
};

struct RegistryKey {
    const char* path; // under HKEY_LOCAL_MACHINE
    const RegistryValue* values;
    size_t valueCount;
};

class RegistrationTexts {
public:
    RegistrationTexts()
    {
        haveCategory_ = LoadResString(IDS_EFFECT_CATEGORY, category_, kTextSize) > 0;
        haveEntry_ = LoadResString(IDS_EFFECT_ENTRY, entry_, kTextSize) > 0;
        CopyEffectEntryName(entry_, name_, kTextSize);
        haveName_ = name_[0] != '\0';
        haveModulePath_ = LoadModuleFileName(modulePath_, kTextSize);
        haveEffectsKey_ = haveCategory_ && Format(effectsKey_, "%s%s", kEffectsKeyPrefix, category_);
        haveEffectKey_ = Format(effectKey_, "%s%d", kEffectKeyPrefix, kEffectNumber);
    }

    const char* effectsKey() const { return haveEffectsKey_ ? effectsKey_ : nullptr; }
    const char* effectKey() const { return haveEffectKey_ ? effectKey_ : nullptr; }
    const char* entry() const { return haveEntry_ ? entry_ : nullptr; }
    const char* category() const { return haveCategory_ ? category_ : nullptr; }
    const char* name() const { return haveName_ ? name_ : nullptr; }
    const char* modulePath() const { return haveModulePath_ ? modulePath_ : nullptr; }

private:
    // The module's file name in the process's ANSI code page, in which the
    // host reads it. A name cut short, or one with a character the code page
    // lacks (it would come out as '?' or as a look-alike), is not had at all.
    static bool LoadModuleFileName(char* path, DWORD size)
    {
        path[0] = '\0';
        wchar_t wide[kTextSize];
        const DWORD n = GetModuleFileNameW(moduleInstance, wide, kTextSize);
        // n == kTextSize: the name was cut short.
        if (n == 0 || n >= kTextSize)
            return false;
        const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(n), path,
                                              static_cast<int>(size) - 1, nullptr, nullptr);
        if (bytes <= 0 || !ReadsBackAs(path, bytes, wide, n)) {
            path[0] = '\0';
            return false;
        }
        path[bytes] = '\0';
        return true;
    }

    // The ANSI text converts back to exactly the wide one.
    static bool ReadsBackAs(const char* text, int bytes, const wchar_t* wide, DWORD length)
    {
        wchar_t back[kTextSize];
        const int n = MultiByteToWideChar(CP_ACP, 0, text, bytes, back, static_cast<int>(kTextSize));
        return n == static_cast<int>(length) && std::wmemcmp(back, wide, length) == 0;
    }

    template <typename... Args> static bool Format(char (&text)[kTextSize], const char* format, Args... args)
    {
        int n = std::snprintf(text, kTextSize, format, args...);
        return n > 0 && static_cast<size_t>(n) < kTextSize;
    }

    char effectsKey_[kTextSize];
    char effectKey_[kTextSize];
    char entry_[kTextSize]; // "Category>Name", the host's menu entry
    char category_[kTextSize];
    char name_[kTextSize];
    char modulePath_[kTextSize];
    bool haveEffectsKey_, haveEffectKey_, haveEntry_, haveCategory_, haveName_, haveModulePath_;
};

bool WriteValue(HKEY key, const RegistryValue& value)
{
    if (!value.name || !value.data)
        return false;
    // The stored length counts the terminator.
    DWORD length = static_cast<DWORD>(std::strlen(value.data) + 1);
    LONG status = RegSetValueExA(key, value.name, 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(value.data), length);
    return status == ERROR_SUCCESS;
}

// A key that cannot be created or opened gets no values; the caller goes
// on with the next key.
bool WriteKey(const RegistryKey& entry)
{
    if (!entry.path)
        return false;
    HKEY key = nullptr;
    LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, entry.path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return false;
    bool written = true;
    for (size_t i = 0; i < entry.valueCount; ++i)
        written &= WriteValue(key, entry.values[i]);
    RegCloseKey(key);
    return written;
}

} // namespace

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    const RegistrationTexts texts;
    const RegistryValue effectsValues[] = {
        {texts.entry(), texts.modulePath()},
    };
    const RegistryValue effectValues[] = {
        {kCategoryValue, texts.category()},
        {kNameValue, texts.name()},
        {kPathValue, texts.modulePath()},
    };
    const RegistryKey keys[] = {
        {texts.effectsKey(), effectsValues, std::size(effectsValues)},
        {texts.effectKey(), effectValues, std::size(effectValues)},
    };
    bool written = true;
    for (const RegistryKey& key : keys)
        written &= WriteKey(key);
    return written ? S_OK : SELFREG_E_CLASS;
}
