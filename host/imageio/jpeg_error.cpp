/*
 * Turns libjpeg's error callbacks into a longjmp to the function that last called setjmp on the
 * trap, and a failure into a sentence for a person. Both ways of failing, a library message and
 * JpegErrorRaise, store a code and a text in the trap before they jump, and JpegErrorDescribe
 * reads them afterwards.
 */
#include "host/imageio/jpeg_error.h"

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

// Level -1 is a warning: damaged data the library would paper over with
// grey rows. Traces (levels 0 and up) are dropped.
void JumpOnWarning(j_common_ptr common, int level)
{
    if (level < 0)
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
};

} // namespace

void JpegErrorTrapInstall(JpegErrorTrap* trap, jpeg_common_struct* common)
{
    // jpeg_std_error fills in every handler, so the two replacements must come after it. Its own
    // error_exit would end the process.
    common->err = jpeg_std_error(&trap->library);
    trap->library.error_exit = JumpOnError;
    trap->library.emit_message = JumpOnWarning;
    trap->code = 0;
    trap->message[0] = '\0';
}

void JpegErrorRaise(jpeg_common_struct* common, const char* text)
{
    JpegErrorTrap* trap = reinterpret_cast<JpegErrorTrap*>(common->err);
    trap->code = kRaisedByTheLayer;
    // Printed through "%s" so that a percent sign in `text` stays literal; a longer text is cut to
    // fit.
    std::snprintf(trap->message, sizeof trap->message, "%s", text);
    std::longjmp(trap->jump, 1);
}

void JpegErrorDescribe(const JpegErrorTrap* trap, char* out)
{
    // A code without an entry, such as the -1 of JpegErrorRaise, falls through to the stored
    // message.
    for (const CodeText& entry : kCodeTexts) {
        if (entry.code == trap->code) {
            std::snprintf(out, kJpegErrorTextBytes, "%s", entry.text);
            return;
        }
    }
    std::snprintf(out, kJpegErrorTextBytes, "%s", trap->message);
}
