/*
 * Keeps one parameter text per effect in the current user's registry, as a string value named
 * after the effect. RememberParms creates the key when needed and replaces an earlier text,
 * RecallParms reads it back, and ForgetParms deletes the value but leaves the key. The effect name
 * is the only link between the three, so callers must pass the same one each time.
 */
#include "host/program/remembered_parameters.h"

#include <windows.h>

#include <vector>

#include "host/driver/system_text.h"

namespace {

const wchar_t kParmsKey[] = L"Software\\GammaFx\\fxhost\\Parameters";
// Parameter texts are short; a longer value is not one the host wrote.
const DWORD kMaxParmsBytes = 1024;

} // namespace

bool RecallParms(const std::string& effect, std::string* text)
{
    std::vector<wchar_t> value(kMaxParmsBytes / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = kMaxParmsBytes;
    DWORD type = 0;
    // Another type or a value over 1024 bytes fails like a missing one, and the caller's text
    // stays as it was.
    if (RegGetValueW(HKEY_CURRENT_USER, kParmsKey, Widen(effect).c_str(), RRF_RT_REG_SZ, &type, value.data(),
                     &bytes) != ERROR_SUCCESS)
        return false;
    *text = Narrow(value.data());
    return true;
}

bool RememberParms(const std::string& effect, const std::string& text, std::string* error)
{
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, kParmsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        const std::wstring value = Widen(text);
        // The size is in bytes and includes the terminator, as REG_SZ data requires.
        status = RegSetValueExW(key, Widen(effect).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS) {
        *error = "cannot remember the parameters: " + SystemErrorText(static_cast<DWORD>(status));
        return false;
    }
    return true;
}

bool ForgetParms(const std::string& effect, bool* forgotten, std::string* error)
{
    const LONG status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kParmsKey, Widen(effect).c_str());
    *forgotten = status == ERROR_SUCCESS;
    // A missing value or key is no error: the call succeeds with *forgotten false.
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND)
        return true;
    *error = "cannot forget the parameters: " + SystemErrorText(static_cast<DWORD>(status));
    return false;
}
