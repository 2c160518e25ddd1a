/*
 * Compresses one JPEG through libjpeg in a fixed order: open, start with the settings, segments,
 * rows, finish, close. Each step but the close calls setjmp again, because a jump target is valid
 * only while the function that set it is still running. A library error or warning lands there and
 * comes back as false, with its code and message left in the trap.
 */
#include "host/imageio/jpeg_encode.h"

namespace {

const int kCmykComponents = 4;
const int kYcckBlack = 3;

// Before jpeg_simple_progression, which plans its scans by the colour space.
void SetColourAndSampling(jpeg_compress_struct* info, const JpegEncodeSettings* settings)
{
    if (settings->input == JCS_CMYK)
        jpeg_set_colorspace(info, settings->ycck ? JCS_YCCK : JCS_CMYK);
    else if (settings->rgb && settings->input != JCS_GRAYSCALE)
        jpeg_set_colorspace(info, JCS_RGB);
    // The library has filled in its own sampling factors by now, so they go back to 1 before the
    // luma ones are set. With luma at 2x2, each chroma component then holds a quarter as many
    // samples.
    for (int c = 0; c < info->num_components; ++c) {
        info->comp_info[c].h_samp_factor = 1;
        info->comp_info[c].v_samp_factor = 1;
    }
    info->comp_info[0].h_samp_factor = settings->lumaHorizontal;
    info->comp_info[0].v_samp_factor = settings->lumaVertical;
    // Black carries detail as luma does, so it gets the same sampling. The count check keeps index
    // 3 within the components when `ycck` is set for an input that is not CMYK.
    if (settings->ycck && info->num_components == kCmykComponents) {
        info->comp_info[kYcckBlack].h_samp_factor = settings->lumaHorizontal;
        info->comp_info[kYcckBlack].v_samp_factor = settings->lumaVertical;
    }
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
    encoder->created = false;
    JpegErrorTrapInstall(&encoder->trap, reinterpret_cast<jpeg_common_struct*>(&encoder->info));
    if (setjmp(encoder->trap.jump))
        return false;
    jpeg_create_compress(&encoder->info);
    encoder->created = true;
    jpeg_stdio_dest(&encoder->info, file);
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
    // Needs the input colour space set above, and resets the quality, restart interval and
    // density, so those are set after it.
    jpeg_set_defaults(info);
    SetColourAndSampling(info, settings);
    jpeg_set_quality(info, settings->quality, TRUE);
    if (settings->progressive)
        jpeg_simple_progression(info);
    info->restart_interval = settings->restartInterval;
    // Choosing CMYK or YCCK turned the marker on; the setting has the last word, before
    // jpeg_start_compress writes it.
    if (settings->input == JCS_CMYK)
        info->write_Adobe_marker = settings->adobeMarker ? TRUE : FALSE;
    info->density_unit = settings->densityUnit;
    info->X_density = settings->xDensity;
    info->Y_density = settings->yDensity;
    jpeg_start_compress(info, TRUE);
    return true;
}

bool JpegEncoderWriteSegment(JpegEncoder* encoder, int marker, const uint8_t* data, size_t size)
{
    if (setjmp(encoder->trap.jump))
        return false;
    // The library takes segments only between jpeg_start_compress and the first row.
    jpeg_write_marker(&encoder->info, marker, data, static_cast<unsigned>(size));
    return true;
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

bool JpegEncoderFinish(JpegEncoder* encoder)
{
    if (setjmp(encoder->trap.jump))
        return false;
    // Fails if fewer rows than the declared height were written.
    jpeg_finish_compress(&encoder->info);
    return true;
}

void JpegEncoderClose(JpegEncoder* encoder)
{
    if (encoder->created)
        jpeg_destroy_compress(&encoder->info);
    encoder->created = false;
}
