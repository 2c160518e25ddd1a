/*
 * Compresses rows of samples to a JPEG on the caller's stdio stream, through a libjpeg destination
 * that counts its bytes. The calls go Open, Start, segments, rows, Finish, and Close last, also
 * after a failure. Each call that enters libjpeg past Open's setup sets its own jump point, since
 * one is valid only while the function that set it is running; a library error lands there and
 * becomes false. All state sits in the caller's JpegEncoder.
 */
#include "host/imageio/jpeg_encode.h"

#include <jerror.h>

namespace {

const int kCmykComponents = 4;
// K follows Y, Cb and Cr.
const int kYcckBlack = 3;

// Before jpeg_simple_progression, which plans its scans by the colour space.
void SetColourAndSampling(jpeg_compress_struct* info, const JpegEncodeSettings* settings)
{
    // With neither branch taken, the choice of jpeg_set_defaults stands: grey stays grey and
    // colour becomes YCbCr.
    if (settings->input == JCS_CMYK)
        jpeg_set_colorspace(info, settings->ycck ? JCS_YCCK : JCS_CMYK);
    else if (settings->rgb && settings->input != JCS_GRAYSCALE)
        jpeg_set_colorspace(info, JCS_RGB);
    // jpeg_set_colorspace writes sampling factors of its own, so they are replaced after it. Luma
    // 2x1 over chroma 1x1 stores chroma at half the width.
    for (int c = 0; c < info->num_components; ++c) {
        info->comp_info[c].h_samp_factor = 1;
        info->comp_info[c].v_samp_factor = 1;
    }
    info->comp_info[0].h_samp_factor = settings->lumaHorizontal;
    info->comp_info[0].v_samp_factor = settings->lumaVertical;
    // Black carries detail as luma does, so it gets the same sampling. The component count keeps a
    // three-component image from having a fourth entry written.
    if (settings->ycck && info->num_components == kCmykComponents) {
        info->comp_info[kYcckBlack].h_samp_factor = settings->lumaHorizontal;
        info->comp_info[kYcckBlack].v_samp_factor = settings->lumaVertical;
    }
}

// The caller's own tables in the slots the input numbered them, each
// component pointed at its slot; values above 255 make a 16-bit table, as
// the input had.
void SetOwnTables(jpeg_compress_struct* info, const JpegEncodeSettings* settings)
{
    for (int c = 0; c < info->num_components; ++c) {
        unsigned values[kJpegTableValues];
        for (int i = 0; i < kJpegTableValues; ++i)
            values[i] = settings->tables[c][i];
        const int slot = settings->tableSlot[c];
        // A scale of 100 keeps the values as given, and FALSE lets them pass 255. Components
        // sharing a slot write it in turn, so the last one's table stays.
        jpeg_add_quant_table(info, slot, values, 100, FALSE);
        info->comp_info[c].quant_tbl_no = slot;
    }
}

JpegDestination* DestinationOf(j_compress_ptr info)
{
    return reinterpret_cast<JpegDestination*>(info->dest);
}

void StartDestination(j_compress_ptr info)
{
    JpegDestination* destination = DestinationOf(info);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kJpegOutputBufferBytes;
}

// A failed write jumps out through ERREXIT, so `flushed` counts only bytes the stream accepted.
void Flush(j_compress_ptr info, size_t bytes)
{
    JpegDestination* destination = DestinationOf(info);
    if (bytes > 0 && std::fwrite(destination->buffer, 1, bytes, destination->file) != bytes)
        ERREXIT(info, JERR_FILE_WRITE);
    destination->flushed += bytes;
    StartDestination(info);
}

boolean EmptyDestination(j_compress_ptr info)
{
    // libjpeg's contract here is to write the whole buffer, whatever free_in_buffer says at that
    // moment.
    Flush(info, kJpegOutputBufferBytes);
    return TRUE;
}

void EndDestination(j_compress_ptr info)
{
    // Only the filled part is left to write: with 16000 bytes free, 384 go out. The fflush brings
    // out errors stdio still held back.
    Flush(info, kJpegOutputBufferBytes - DestinationOf(info)->manager.free_in_buffer);
    if (std::fflush(DestinationOf(info)->file) != 0)
        ERREXIT(info, JERR_FILE_WRITE);
}

int ComponentsOf(J_COLOR_SPACE input)
{
    switch (input) {
    case JCS_GRAYSCALE: return 1;
    case JCS_CMYK: return kCmykComponents;
    default: return 3;
    }
}

} // namespace

bool JpegEncoderOpen(JpegEncoder* encoder, std::FILE* file)
{
    // Cleared before anything can fail, so that Close does not destroy an object never created.
    encoder->created = false;
    JpegErrorTrapInstall(&encoder->trap, reinterpret_cast<jpeg_common_struct*>(&encoder->info));
    if (setjmp(encoder->trap.jump))
        return false;
    jpeg_create_compress(&encoder->info);
    encoder->created = true;
    JpegDestination* destination = &encoder->destination;
    destination->manager.init_destination = StartDestination;
    destination->manager.empty_output_buffer = EmptyDestination;
    destination->manager.term_destination = EndDestination;
    destination->file = file;
    destination->flushed = 0;
    // Set here as well as in StartDestination, so that JpegEncoderBytesWritten gives 0 before the
    // start.
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kJpegOutputBufferBytes;
    encoder->info.dest = &destination->manager;
    return true;
}

bool JpegEncoderStart(JpegEncoder* encoder, const JpegEncodeSettings* settings)
{
    if (setjmp(encoder->trap.jump))
        return false;
    jpeg_compress_struct* info = &encoder->info;
    info->image_width = settings->width;
    info->image_height = settings->height;
    info->in_color_space = settings->input;
    info->input_components = ComponentsOf(settings->input);
    // Needs the input colour space and component count, and resets the other parameters, so every
    // setting below must follow it.
    jpeg_set_defaults(info);
    SetColourAndSampling(info, settings);
    jpeg_set_quality(info, settings->quality, TRUE);
    if (settings->tables)
        SetOwnTables(info, settings);
    if (settings->progressive)
        jpeg_simple_progression(info);
    info->arith_code = settings->arithmetic ? TRUE : FALSE;
    info->restart_interval = settings->restartInterval;
    // jpeg_set_colorspace turned the Adobe marker on for CMYK and YCCK; the setting has the last
    // word, unless `inputMarkers` drops both markers below.
    if (settings->input == JCS_CMYK)
        info->write_Adobe_marker = settings->adobeMarker ? TRUE : FALSE;
    if (settings->inputMarkers) {
        info->write_JFIF_header = FALSE;
        info->write_Adobe_marker = FALSE;
    }
    info->density_unit = settings->densityUnit;
    info->X_density = settings->xDensity;
    info->Y_density = settings->yDensity;
    jpeg_start_compress(info, TRUE);
    return true;
}

// Valid only between JpegEncoderStart and the first row; libjpeg raises an error once rows have
// been written.
bool JpegEncoderWriteSegment(JpegEncoder* encoder, int marker, const uint8_t* data, size_t size)
{
    if (setjmp(encoder->trap.jump))
        return false;
    jpeg_write_marker(&encoder->info, marker, data, static_cast<unsigned>(size));
    return true;
}

uint64_t JpegEncoderBytesWritten(const JpegEncoder* encoder)
{
    // With 16384 bytes flushed and 16284 free in the buffer, 100 are pending and the result is
    // 16484.
    return encoder->destination.flushed + (kJpegOutputBufferBytes - encoder->destination.manager.free_in_buffer);
}

bool JpegEncoderWriteRows(JpegEncoder* encoder, const uint8_t* rows, size_t stride, int count)
{
    if (setjmp(encoder->trap.jump))
        return false;
    for (int y = 0; y < count; ++y) {
        JSAMPROW row = const_cast<uint8_t*>(rows + static_cast<size_t>(y) * stride);
        if (jpeg_write_scanlines(&encoder->info, &row, 1) != 1) {
            std::snprintf(encoder->trap.message, sizeof encoder->trap.message, "the encoder took no row");
            return false;
        }
    }
    return true;
}

// Needs all image_height rows written, or libjpeg raises an error. A progressive file's scans are
// put out here, and EndDestination runs last.
bool JpegEncoderFinish(JpegEncoder* encoder)
{
    if (setjmp(encoder->trap.jump))
        return false;
    jpeg_finish_compress(&encoder->info);
    return true;
}

void JpegEncoderClose(JpegEncoder* encoder)
{
    if (encoder->created)
        jpeg_destroy_compress(&encoder->info);
    encoder->created = false;
}
