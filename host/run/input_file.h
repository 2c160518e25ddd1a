// An input image file opened for its reader, by its name as the user gave
// it (UTF-8, any characters the file system holds).
#pragma once

#include <cstdio>
#include <string>

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False with a message in words (no such file, a folder, no access).
    bool open(const std::string& path, std::string* error);
    std::FILE* stream() const { return file_; }
    // Before an output replaces this very file (--overwrite).
    void close();

private:
    std::FILE* file_ = nullptr;
};
