/*
 * Gives a reader a seekable binary stream, whether the path names a file or standard input. open()
 * settles the standard stream first, then refuses names and folders it can explain in words, and
 * opens the file last. The stream belongs to the object, and close() or the destructor ends it.
 */
#include "host/run/input_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "host/driver/system_text.h"
#include "host/imageio/file_names.h"
#include "host/run/output_file.h"
#include "host/run/system_names.h"

InputFile::~InputFile() { close(); }

void InputFile::close()
{
    if (file_)
        std::fclose(file_);
    // Cleared so that the destructor, running after an explicit close(), does not close the stream
    // a second time.
    file_ = nullptr;
}

namespace {

// Standard input, copied whole to a scratch file: readers seek, a pipe
// does not.
std::FILE* StandardInputCopy(std::string* error)
{
    std::FILE* copy = OpenScratchFile(error);
    if (!copy)
        return nullptr;
    // In text mode the runtime would turn CR LF into LF and take a byte 0x1A as the end, spoiling
    // image data.
    _setmode(_fileno(stdin), _O_BINARY);
    uint64_t total = 0;
    if (!CopyStream(stdin, copy, &total) || std::fflush(copy) != 0 || std::fseek(copy, 0, SEEK_SET) != 0) {
        *error = "cannot read standard input: " + RuntimeErrorText(errno);
        std::fclose(copy);
        return nullptr;
    }
    if (total == 0) {
        *error = "nothing came in";
        std::fclose(copy);
        return nullptr;
    }
    return copy;
}

} // namespace

bool InputFile::open(const std::string& path, std::string* error)
{
    if (path == kStandardStream)
        return (file_ = StandardInputCopy(error)) != nullptr;
    const std::string unwritable = UserNameStyle() == NameStyle::Unix ? UnwritableNameReason(path, NameStyle::Unix)
                                                                      : std::string();
    // Only a reason that mentions a backslash refuses the name; with any other, the lookup below
    // decides.
    if (unwritable.find("backslash") != std::string::npos) {
        *error = "cannot open it: " + unwritable;
        return false;
    }
    const std::wstring wide = SystemPathOf(path);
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
