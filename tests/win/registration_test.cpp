// DllRegisterServer as a registration tool calls it: the entries it leaves
// under HKEY_LOCAL_MACHINE and the result it reports.
#include <gtest/gtest.h>

#include <olectl.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/win/support/module_under_test.h"

namespace {

typedef HRESULT(STDAPICALLTYPE* DllRegisterServerFn)();

const char kVendorKey[] = "Software\\Orvandel";
const char kVersionKey[] = "Software\\Orvandel\\Vellumark\\10.0\\fx\\3.0";
const char kEffectsKey[] = "Software\\Orvandel\\Vellumark\\10.0\\fx\\3.0\\Effects\\Color Adjust";
const char kEffectKey[] = "Software\\Orvandel\\Vellumark\\10.0\\fx\\3.0\\Effect\\19";

struct StoredValue {
    bool found;
    DWORD type;
    std::string data; // as stored, the terminator included
};

StoredValue ReadValue(const char* keyPath, const char* name)
{
    StoredValue value = {false, REG_NONE, {}};
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return value;
    char data[1024];
    DWORD size = sizeof data;
    LONG status = RegQueryValueExA(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    value.found = status == ERROR_SUCCESS;
    if (value.found)
        value.data.assign(data, size);
    return value;
}

// -1 when the key does not exist.
int ValueCount(const char* keyPath)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return -1;
    DWORD count = 0;
    LONG status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                                   nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? static_cast<int>(count) : -1;
}

// Each test starts and ends without the vendor's keys.
class Registration : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kVendorKey); }
    void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kVendorKey); }

    HRESULT registerServer() { return module.get<DllRegisterServerFn>("DllRegisterServer")(); }

    std::string modulePath() const
    {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(module.handle(), path, MAX_PATH);
        return std::string(path, n);
    }

    // The registry refuses a lasting key below a volatile one, so making
    // `path` volatile blocks every key the module would create under it.
    // The keys above it stay lasting: a volatile key's parents would be made
    // volatile with it.
    static void blockKeysUnder(const char* path)
    {
        std::string parent(path, std::strrchr(path, '\\') - path);
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, parent.c_str(), 0, nullptr,
                                                 REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        RegCloseKey(key);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_VOLATILE,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        RegCloseKey(key);
    }

    ModuleUnderTest module;
};

void ExpectString(const char* key, const char* name, const std::string& text)
{
    SCOPED_TRACE(testing::Message() << key << " : " << name);
    StoredValue value = ReadValue(key, name);
    ASSERT_TRUE(value.found);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), value.type);
    // The stored length counts the terminator.
    EXPECT_EQ(text + '\0', value.data);
}

void ExpectEffectsKeyWritten(const std::string& path)
{
    EXPECT_EQ(1, ValueCount(kEffectsKey));
    ExpectString(kEffectsKey, "Color Adjust>Gamma Correction", path);
}

void ExpectEffectKeyWritten(const std::string& path)
{
    EXPECT_EQ(3, ValueCount(kEffectKey));
    ExpectString(kEffectKey, "Catagory", "Color Adjust");
    ExpectString(kEffectKey, "Name", "Gamma Correction");
    ExpectString(kEffectKey, "Path", path);
}

// A copy of GAMMA.zfx loaded from a folder of its own (under `folders`,
// each inside the one before, below the temporary folder); removed again at
// the end. Paths go with the \\?\ prefix, so any length is taken.
class ModuleCopy {
public:
    explicit ModuleCopy(const std::vector<std::wstring>& folders)
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folders_.push_back(L"\\\\?\\" + std::wstring(temp) + L"fx-copy-" + std::to_wstring(GetCurrentProcessId()));
        for (const std::wstring& folder : folders)
            folders_.push_back(folders_.back() + L"\\" + folder);
        for (const std::wstring& folder : folders_)
            CreateDirectoryW(folder.c_str(), nullptr);

        file_ = folders_.back() + L"\\GAMMA.zfx";
        std::string original = ProgramFolder() + "GAMMA.zfx";
        std::wstring from = L"\\\\?\\" + std::wstring(original.begin(), original.end());
        if (!CopyFileW(from.c_str(), file_.c_str(), FALSE))
            ADD_FAILURE() << "cannot copy the module, error " << GetLastError();
        else if (!(module_ = LoadLibraryW(file_.c_str())))
            ADD_FAILURE() << "cannot load the copy, error " << GetLastError();
    }
    ~ModuleCopy()
    {
        if (module_)
            FreeLibrary(module_);
        DeleteFileW(file_.c_str());
        for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder)
            RemoveDirectoryW(folder->c_str());
    }
    ModuleCopy(const ModuleCopy&) = delete;
    ModuleCopy& operator=(const ModuleCopy&) = delete;

    HMODULE handle() const { return module_; }
    HRESULT registerServer() const
    {
        auto entry = reinterpret_cast<DllRegisterServerFn>(GetProcAddress(module_, "DllRegisterServer"));
        return entry ? entry() : E_FAIL;
    }

private:
    std::vector<std::wstring> folders_;
    std::wstring file_;
    HMODULE module_ = nullptr;
};

// A cut or mangled name would send the host to another file: both values
// that carry it are left out, the rest is written.
void ExpectWrittenWithoutThePath()
{
    EXPECT_EQ(0, ValueCount(kEffectsKey));
    EXPECT_EQ(2, ValueCount(kEffectKey));
    ExpectString(kEffectKey, "Catagory", "Color Adjust");
    ExpectString(kEffectKey, "Name", "Gamma Correction");
}

} // namespace

TEST_F(Registration, WritesTheEffectsEntryAndTheEffectsCategoryNameAndPath)
{
    EXPECT_EQ(S_OK, registerServer());
    ExpectEffectsKeyWritten(modulePath());
    ExpectEffectKeyWritten(modulePath());
}

TEST_F(Registration, RunningAgainWritesTheSameEntriesOverTheOldOnes)
{
    ASSERT_EQ(S_OK, registerServer());
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEffectKey, 0, KEY_SET_VALUE, &key));
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\old\\GAMMA.zfx"), 17);
    RegCloseKey(key);

    EXPECT_EQ(S_OK, registerServer());
    ExpectEffectsKeyWritten(modulePath());
    ExpectEffectKeyWritten(modulePath());
}

TEST_F(Registration, KeyThatCannotBeCreatedFailsTheResultButTheOtherKeyIsStillWritten)
{
    struct Case {
        const char* blocked;
        bool effectsWritten, effectWritten;
    } cases[] = {
        {"Software\\Orvandel\\Vellumark\\10.0\\fx\\3.0\\Effects", false, true},
        {"Software\\Orvandel\\Vellumark\\10.0\\fx\\3.0\\Effect", true, false},
        {kVersionKey, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kVendorKey);
        blockKeysUnder(c.blocked);

        EXPECT_EQ(SELFREG_E_CLASS, registerServer());
        if (c.effectsWritten)
            ExpectEffectsKeyWritten(modulePath());
        else
            EXPECT_EQ(-1, ValueCount(kEffectsKey));
        if (c.effectWritten)
            ExpectEffectKeyWritten(modulePath());
        else
            EXPECT_EQ(-1, ValueCount(kEffectKey));
    }
}

TEST_F(Registration, ModuleFileNameTooLongToHoldIsNotStoredCutShort)
{
    const ModuleCopy deep({std::wstring(100, L'a'), std::wstring(100, L'b'), std::wstring(100, L'c')});
    ASSERT_NE(nullptr, deep.handle());
    EXPECT_EQ(SELFREG_E_CLASS, deep.registerServer());
    ExpectWrittenWithoutThePath();
}

// A folder named in Japanese, under a Western code page: stored, the name
// would read '?' in place of each of its characters.
TEST_F(Registration, ModuleFileNameTheCodePageCannotHoldIsNotStoredMangled)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "needs code page 1252, not " << GetACP();
    const ModuleCopy copy({L"\u30d5\u30a3\u30eb\u30bf"});  // "filter" in katakana
    ASSERT_NE(nullptr, copy.handle());
    EXPECT_EQ(SELFREG_E_CLASS, copy.registerServer());
    ExpectWrittenWithoutThePath();
}
