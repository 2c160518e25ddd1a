#include "host/imageio/jpeg_decode.h"

#include <jerror.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const int kAppMarkers = 16;
const int kJfifMarker = JPEG_APP0;
const int kAdobeMarker = JPEG_APP0 + 14;
// The fields libjpeg reads of a JFIF APP0 and an Adobe APP14.
const unsigned kJfifFieldBytes = 14;
const unsigned kAdobeFieldBytes = 12;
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

// The source's next bytes; the stdio source never suspends (at the file's
// end it warns, which the trap makes an error).
void FillSource(j_decompress_ptr info)
{
    if (info->src->bytes_in_buffer == 0 && !info->src->fill_input_buffer(info))
        JpegErrorRaise(reinterpret_cast<j_common_ptr>(info), "the file could not be read");
}

unsigned NextByte(j_decompress_ptr info)
{
    FillSource(info);
    --info->src->bytes_in_buffer;
    return *info->src->next_input_byte++;
}

// What libjpeg itself takes from a JFIF APP0 and an Adobe APP14 (how the
// samples are stored), as its own reading of them sets it: the segments
// are kept here, since libjpeg appends each one it keeps by walking its
// whole list, which takes hours for a file of a million tiny segments.
void ReadEncoderFields(j_decompress_ptr info, const JpegSegment& segment)
{
    const uint8_t* d = segment.data.data();
    const size_t n = segment.data.size();
    if (segment.marker == kJfifMarker && n >= kJfifFieldBytes && std::memcmp(d, "JFIF", 5) == 0) {
        info->saw_JFIF_marker = TRUE;
        info->JFIF_major_version = d[5];
        info->JFIF_minor_version = d[6];
        info->density_unit = d[7];
        info->X_density = static_cast<UINT16>((d[8] << 8) + d[9]);
        info->Y_density = static_cast<UINT16>((d[10] << 8) + d[11]);
        // Major version 1 is the only one; libjpeg reads others with a warning.
        if (info->JFIF_major_version != 1)
            WARNMS2(info, JWRN_JFIF_MAJOR, info->JFIF_major_version, info->JFIF_minor_version);
    } else if (segment.marker == kAdobeMarker && n >= kAdobeFieldBytes && std::memcmp(d, "Adobe", 5) == 0) {
        info->saw_Adobe_marker = TRUE;
        info->Adobe_transform = d[11];
    }
}

// A new segment of `length` bytes at the end of the decoder's list; false
// when there is no memory for it.
bool AddSegment(JpegDecoder* decoder, uint8_t marker, unsigned length)
{
    try {
        decoder->segments->emplace_back();
        decoder->segments->back().marker = marker;
        decoder->segments->back().data.resize(length);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// libjpeg's own keeping of a segment, with a budget for them all and a
// stop asked before each: a file of thousands of segments is then neither
// held whole nor walked to its end after a stop. Each is kept once, in the
// reader's own list (not in libjpeg's pool as well), appended in constant
// time.
boolean KeepSegment(j_decompress_ptr info)
{
    JpegDecoder* decoder = static_cast<JpegDecoder*>(info->client_data);
    j_common_ptr common = reinterpret_cast<j_common_ptr>(info);
    if (decoder->stop && decoder->stop())
        JpegErrorRaise(common, kReadStopped);
    unsigned length = NextByte(info) << 8;
    length |= NextByte(info);
    if (length < 2)
        ERREXIT(info, JERR_BAD_LENGTH);
    length -= 2;
    if (!decoder->segments) {
        (*info->src->skip_input_data)(info, static_cast<long>(length));
        return TRUE;
    }
    if (length + sizeof(JpegSegment) > decoder->segmentBytesLeft)
        JpegErrorRaise(common, decoder->budgetText);
    decoder->segmentBytesLeft -= length + sizeof(JpegSegment);
    if (!AddSegment(decoder, static_cast<uint8_t>(info->unread_marker), length))
        JpegErrorRaise(common, "not enough memory for the file's metadata");
    uint8_t* data = decoder->segments->back().data.data();
    for (unsigned copied = 0; copied < length;) {
        FillSource(info);
        const size_t bytes = std::min<size_t>(info->src->bytes_in_buffer, length - copied);
        std::memcpy(data + copied, info->src->next_input_byte, bytes);
        info->src->next_input_byte += bytes;
        info->src->bytes_in_buffer -= bytes;
        copied += static_cast<unsigned>(bytes);
    }
    ReadEncoderFields(info, decoder->segments->back());
    return TRUE;
}

} // namespace

bool JpegDecoderOpen(JpegDecoder* decoder, std::FILE* file, ReadStop stop, uint64_t segmentBudget,
                     const char* budgetText, std::vector<JpegSegment>* segments)
{
    decoder->created = false;
    decoder->multipleScans = false;
    decoder->stop = stop;
    decoder->segmentBytesLeft = segmentBudget;
    decoder->segments = segments;
    JpegErrorTrapInstall(&decoder->trap, reinterpret_cast<jpeg_common_struct*>(&decoder->info));
    std::snprintf(decoder->budgetText, sizeof decoder->budgetText, "%s", budgetText);
    if (setjmp(decoder->trap.jump))
        return false;
    jpeg_create_decompress(&decoder->info);
    decoder->created = true;
    decoder->info.client_data = decoder;
    decoder->progress.progress_monitor = RefuseEndlessScans;
    decoder->info.progress = &decoder->progress;
    jpeg_stdio_src(&decoder->info, file);
    for (int n = 0; n < kAppMarkers; ++n)
        jpeg_set_marker_processor(&decoder->info, JPEG_APP0 + n, KeepSegment);
    jpeg_set_marker_processor(&decoder->info, JPEG_COM, KeepSegment);
    jpeg_read_header(&decoder->info, TRUE);
    decoder->segments = nullptr;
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
