// libjpeg's error reporting turned into one jump back to the C-style layer's
// entry function, which set the trap: no library error or warning ever
// reaches a frame that owns an object with a destructor. A warning that
// means lost image data (corrupt data, a file that ends early) is an error
// too: the host writes no output from a damaged file. A warning that leaves
// the image whole (stray bytes between markers, a version or code the
// library does not know and reads past) is kept as a note in words.
// No Windows header.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

const size_t kJpegNotesBytes = 512;
const int kJpegMostNotes = 8;

struct JpegErrorTrap {
    jpeg_error_mgr library;  // first, so a j_common_ptr's err is this trap
    std::jmp_buf jump;       // set by the entry function before each library call
    int code;                // the library's message code of the failure
    char message[JMSG_LENGTH_MAX];
    // The warnings that left the image whole, each kind once, "; " apart.
    char notes[kJpegNotesBytes];
    int notedCodes[kJpegMostNotes];
    int noted;
};

// Installs the trap as `common`'s error manager; call before
// jpeg_create_compress / jpeg_create_decompress.
void JpegErrorTrapInstall(JpegErrorTrap* trap, jpeg_common_struct* common);

// Fails the library call under way with `text` as its message, from a
// callback the library calls (a progress monitor).
[[noreturn]] void JpegErrorRaise(jpeg_common_struct* common, const char* text);

// The failure in words for a person: "the file ends before its image data
// does" rather than a library code where the code is a common one, else the
// library's own message. Into `out`, kJpegErrorTextBytes long.
const size_t kJpegErrorTextBytes = JMSG_LENGTH_MAX + 80;
void JpegErrorDescribe(const JpegErrorTrap* trap, char* out);
