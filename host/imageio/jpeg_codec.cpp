#include "host/imageio/jpeg_codec.h"

#include <cstring>

#include <jerror.h>

namespace {

// No library message has this code.
const int kRaisedByTheLayer = -1;

void JumpOnError(j_common_ptr common)
{
    JpegErrorTrap* trap = reinterpret_cast<JpegErrorTrap*>(common->err);
    trap->code = trap->library.msg_code;
    (*trap->library.format_message)(common, trap->message);
    std::longjmp(trap->jump, 1);
}

struct WholeWarning {
    int code;
    const char* words;  // a format of the library's parameters, as its own messages are
};

// The warnings after which the image is whole: the library skipped bytes
// that belong to no segment and no scan, or read past a field it does not
// know, and decodes what every other reader decodes.
const WholeWarning kWholeWarnings[] = {
    {JWRN_EXTRANEOUS_DATA, "%d stray bytes before a marker skipped"},
    {JWRN_NOT_SEQUENTIAL, "a baseline scan header with its unused fields set, read as baseline"},
    {JWRN_ADOBE_XFORM, "an Adobe colour transform code the library does not know (%d), read as YCbCr or YCCK"},
    {JWRN_JFIF_MAJOR, "a JFIF version the library does not know (%d.%02d)"},
    {JWRN_BOGUS_ICC, "a damaged ICC chunk"},
};

void Note(JpegErrorTrap* trap, const WholeWarning& warning)
{
    for (int i = 0; i < trap->noted; ++i) {
        if (trap->notedCodes[i] == warning.code)
            return;
    }
    if (trap->noted == kJpegMostNotes)
        return;
    trap->notedCodes[trap->noted++] = warning.code;
    char words[JMSG_LENGTH_MAX];
    const int* p = trap->library.msg_parm.i;
    std::snprintf(words, sizeof words, warning.words, p[0], p[1], p[2]);
    const size_t used = std::strlen(trap->notes);
    std::snprintf(trap->notes + used, sizeof trap->notes - used, "%s%s", used ? "; " : "", words);
}

// Level -1 is a warning: damaged data the library would paper over with
// grey rows, unless it is one that leaves the image whole. Traces (levels
// 0 and up) are dropped.
void JumpOnWarning(j_common_ptr common, int level)
{
    if (level >= 0)
        return;
    JpegErrorTrap* trap = reinterpret_cast<JpegErrorTrap*>(common->err);
    for (const WholeWarning& warning : kWholeWarnings) {
        if (warning.code == trap->library.msg_code) {
            Note(trap, warning);
            return;
        }
    }
    JumpOnError(common);
}

struct CodeText {
    int code;
    const char* text;
};

const CodeText kCodeTexts[] = {
    {JWRN_JPEG_EOF, "the file ends before its image data does (truncated)"},
    {JERR_INPUT_EOF, "the file ends before its image data does (truncated)"},
    {JWRN_HIT_MARKER, "the image data stops short of what the header declares"},
    {JERR_BAD_PRECISION, "the samples are not 8-bit (the host reads 8-bit JPEG only)"},
    {JERR_SOF_UNSUPPORTED, "a JPEG process the host does not read (lossless or hierarchical)"},
    {JERR_BAD_LENGTH, "a segment declares a length that cannot be"},
    {JERR_OUT_OF_MEMORY, "not enough memory for this image"},
    {JERR_FILE_WRITE, "the output file cannot be written (disk full?)"},
    {JERR_EMPTY_IMAGE, "the header declares no image height"},
    {JERR_NOTIMPL, "a JPEG feature this build of the library does not have"},
};

} // namespace

void JpegErrorTrapInstall(JpegErrorTrap* trap, jpeg_common_struct* common)
{
    common->err = jpeg_std_error(&trap->library);
    trap->library.error_exit = JumpOnError;
    trap->library.emit_message = JumpOnWarning;
    trap->code = 0;
    trap->message[0] = '\0';
    trap->notes[0] = '\0';
    trap->noted = 0;
}

void JpegErrorRaise(jpeg_common_struct* common, const char* text)
{
    JpegErrorTrap* trap = reinterpret_cast<JpegErrorTrap*>(common->err);
    trap->code = kRaisedByTheLayer;
    std::snprintf(trap->message, sizeof trap->message, "%s", text);
    std::longjmp(trap->jump, 1);
}

void JpegErrorDescribe(const JpegErrorTrap* trap, char* out)
{
    for (const CodeText& entry : kCodeTexts) {
        if (entry.code == trap->code) {
            std::snprintf(out, kJpegErrorTextBytes, "%s", entry.text);
            return;
        }
    }
    std::snprintf(out, kJpegErrorTextBytes, "%s", trap->message);
}
