#include "host/imageio/jpeg_decode.h"

namespace {

// Whole segments: the longest a segment's length field can declare.
const unsigned kWholeSegment = 0xFFFF;
const int kAppMarkers = 16;
// A progressive file has some ten scans; each scan costs a pass over the
// whole page, so a file of thousands of tiny scans would take hours.
const int kMostScans = 500;

void RefuseEndlessScans(j_common_ptr common)
{
    const jpeg_decompress_struct* info = reinterpret_cast<const jpeg_decompress_struct*>(common);
    if (info->input_scan_number > kMostScans) {
        char text[80];
        std::snprintf(text, sizeof text, "more than %d scans, more than any encoder writes", kMostScans);
        JpegErrorRaise(common, text);
    }
}

} // namespace

bool JpegDecoderOpen(JpegDecoder* decoder, std::FILE* file)
{
    decoder->created = false;
    decoder->multipleScans = false;
    JpegErrorTrapInstall(&decoder->trap, reinterpret_cast<jpeg_common_struct*>(&decoder->info));
    if (setjmp(decoder->trap.jump))
        return false;
    jpeg_create_decompress(&decoder->info);
    decoder->created = true;
    decoder->progress.progress_monitor = RefuseEndlessScans;
    decoder->info.progress = &decoder->progress;
    jpeg_stdio_src(&decoder->info, file);
    for (int n = 0; n < kAppMarkers; ++n)
        jpeg_save_markers(&decoder->info, JPEG_APP0 + n, kWholeSegment);
    jpeg_save_markers(&decoder->info, JPEG_COM, kWholeSegment);
    jpeg_read_header(&decoder->info, TRUE);
    decoder->multipleScans = jpeg_has_multiple_scans(&decoder->info) != 0;
    return true;
}

bool JpegDecoderStart(JpegDecoder* decoder, J_COLOR_SPACE outSpace)
{
    if (setjmp(decoder->trap.jump))
        return false;
    decoder->info.out_color_space = outSpace;
    jpeg_start_decompress(&decoder->info);
    return true;
}

bool JpegDecoderReadRows(JpegDecoder* decoder, uint8_t* rows, size_t stride, int count)
{
    if (setjmp(decoder->trap.jump))
        return false;
    for (int y = 0; y < count; ++y) {
        JSAMPROW row = rows + static_cast<size_t>(y) * stride;
        // The stdio source never suspends, so every call gives a row.
        if (jpeg_read_scanlines(&decoder->info, &row, 1) != 1) {
            std::snprintf(decoder->trap.message, sizeof decoder->trap.message, "the decoder gave no row");
            return false;
        }
    }
    return true;
}

bool JpegDecoderFinish(JpegDecoder* decoder)
{
    if (setjmp(decoder->trap.jump))
        return false;
    jpeg_finish_decompress(&decoder->info);
    return true;
}

size_t JpegDecoderBytesUnread(const JpegDecoder* decoder)
{
    return decoder->info.src ? decoder->info.src->bytes_in_buffer : 0;
}

void JpegDecoderClose(JpegDecoder* decoder)
{
    if (decoder->created)
        jpeg_destroy_decompress(&decoder->info);
    decoder->created = false;
}
