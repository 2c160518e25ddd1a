// Output files: written to a temporary file beside their final name and
// moved into place only when complete, so a failed or stopped run leaves no
// partial output and an existing file stays whole until its replacement is.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>


// One output being written. The temporary is created exclusively (never an
// existing file, never through a link) in the output's folder; every path
// that does not end in a successful commit() deletes it again.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { abandon(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the temporary for the output `path` (UTF-8, as the user gave
    // it; messages name it so). Names come from TemporaryNameSeed(). The
    // output "-" is standard output: its temporary is in the system's
    // folder for them, and commit() copies it there whole.
    bool create(const std::string& path, std::string* error);
    // The same with the names of `seed` (tests choose them).
    bool create(const std::string& path, uint64_t seed, std::string* error);

    // Binary, positioned at 0, 64-bit offsets through _fseeki64/_ftelli64.
    // Owned by this object: closed by commit() or abandon(). Until then the
    // file is marked for deletion, so that even a process ended from outside
    // leaves no temporary behind.
    std::FILE* stream() const { return stream_; }
    const std::string& temporaryPath() const { return temporary_; }
    const std::string& path() const { return path_; }

    // Closes the stream and moves the temporary over the output in one step.
    // False with a message when any write, the close or the move failed;
    // the temporary is gone then and an earlier output is as it was.
    bool commit(std::string* error);

    // Closes and deletes the temporary; nothing when there is none.
    void abandon();

private:
    // Flushes the data to the disk, unmarks the file and closes the stream,
    // checking each step.
    bool closeStream(std::string* error);

    // Copies the finished temporary to standard output, in binary.
    bool copyToStandardOutput(std::string* error);

    std::string path_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
};

// A scratch file in the system's folder for temporary files, open for
// reading and writing in binary and deleted when closed (or when the
// process ends). Null with a message when none can be made.
std::FILE* OpenScratchFile(std::string* error);

// Copies the rest of `from` to `to`; false when a read or a write failed.
// `bytes`: how many were copied.
bool CopyStream(std::FILE* from, std::FILE* to, uint64_t* bytes);

// Where temporary names start: FXHOST_TEMPORARY_SEED (a decimal number) when
// set, so tests can know every name an output may try; otherwise a value
// that differs from call to call and from process to process.
uint64_t TemporaryNameSeed();


// Which file a path names, whatever its spelling or links: equal for one
// file, ordered so that a run can keep a set of them.
struct FileId {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator<(const FileId& other) const
    {
        return volume != other.volume       ? volume < other.volume
               : indexHigh != other.indexHigh ? indexHigh < other.indexHigh
                                              : indexLow < other.indexLow;
    }
};
// False when no file of that name exists (or it cannot be asked).
bool FileIdOf(const std::string& path, FileId* id);

// The full path of a file name, for comparing outputs of one run.
std::string FullPathOf(const std::string& path);
