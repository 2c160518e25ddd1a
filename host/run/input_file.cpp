#include "host/run/input_file.h"

#include <windows.h>

#include "host/driver/system_text.h"

InputFile::~InputFile() { close(); }

void InputFile::close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

bool InputFile::open(const std::string& path, std::string* error)
{
    const std::wstring wide = Widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        *error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                     ? "no such file"
                     : "cannot open it: " + SystemErrorText(code);
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        *error = "is a folder, not an image file";
        return false;
    }
    file_ = _wfopen(wide.c_str(), L"rb");
    if (!file_) {
        *error = "cannot open it: " + SystemErrorText(GetLastError());
        return false;
    }
    return true;
}
