/*
 * Decodes one PNG from a FILE* in a fixed order: PngDecodeOpen, PngDecodeStart, the rows,
 * PngDecodeEnd, PngDecodeClose. An interlaced image goes through PngDecodeImage, since its rows
 * are complete only after the last pass. libpng keeps pointers to the messages and source inside
 * PngDecode, so the struct must stay in place until it is closed. A failed step frees nothing;
 * PngDecodeClose does, and leaves the FILE* open.
 */
#include "host/imageio/png_decode.h"

namespace {

// Chunks the image read passes over (CRC checked): their contents come
// from the metadata read, which knows the ones after the image data too.
// (bKGD is read here, with the palette and tRNS it depends on.)
const png_byte kMetadataChunks[] = "iCCP\0pHYs\0eXIf\0tEXt\0zTXt\0iTXt\0sRGB\0gAMA\0cHRM\0tIME\0sBIT\0hIST\0sPLT\0";
// Must match the list above, where each name takes five bytes with its NUL.
const int kMetadataChunkCount = 13;

} // namespace

int PngDecodeOpen(PngDecode* decode, std::FILE* file, ReadStop stop, PngDecodeHeader* header)
{
    PngMessagesClear(&decode->messages);
    decode->source.file = file;
    decode->source.stop = stop;
    decode->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decode->messages, PngOnError, PngOnWarning);
    if (decode->png)
        decode->info = png_create_info_struct(decode->png);
    if (!decode->png || !decode->info) {
        PngMessagesSetError(&decode->messages, "not enough memory to read it");
        return 0;
    }
    if (setjmp(png_jmpbuf(decode->png)))
        return 0;
    png_set_read_fn(decode->png, &decode->source, PngReadFromFile);
    png_set_user_limits(decode->png, kPngMaxSide, kPngMaxSide);
    png_set_chunk_malloc_max(decode->png, kPngMaxChunkBytes);
    png_set_chunk_cache_max(decode->png, kPngMaxCachedChunks);
    // By default libpng drops an ancillary chunk with a wrong CRC and warns; here that ends the
    // read too.
    png_set_crc_action(decode->png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_keep_unknown_chunks(decode->png, PNG_HANDLE_CHUNK_NEVER, kMetadataChunks, kMetadataChunkCount);
    png_read_info(decode->png, decode->info);
    png_get_IHDR(decode->png, decode->info, &header->width, &header->height, &header->bitDepth,
                 &header->colorType, &header->interlaced, nullptr, nullptr);
    return 1;
}

int PngDecodeStart(PngDecode* decode, int reduce16, int keyToAlpha, size_t* rowBytes)
{
    png_structp png = decode->png;
    // The jump buffer set in PngDecodeOpen died with that call's frame, so it is set again before
    // libpng can fail.
    if (setjmp(png_jmpbuf(png)))
        return 0;
    const int colorType = png_get_color_type(png, decode->info);
    const int bitDepth = png_get_bit_depth(png, decode->info);
    // libpng compares the key before it scales the samples.
    if (keyToAlpha)
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16 && reduce16)
        png_set_scale_16(png);
    // Indices are unpacked but not scaled: a 4-bit index of 15 stays 15, while a 4-bit grey of 15
    // becomes 255.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_packing(png);
    else if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // The palette type carries the colour bit too, but libpng swaps only RGB and RGBA pixels, so
    // index rows stay as they are.
    if (colorType & PNG_COLOR_MASK_COLOR)
        png_set_bgr(png);
    png_set_interlace_handling(png);
    // Applies the choices above to info, so the row size is that of the converted row: 100 pixels
    // of 16-bit RGB take 300 bytes with reduce16, not 600.
    png_read_update_info(png, decode->info);
    *rowBytes = png_get_rowbytes(png, decode->info);
    return 1;
}

int PngDecodeRow(PngDecode* decode, png_bytep row)
{
    if (setjmp(png_jmpbuf(decode->png)))
        return 0;
    png_read_row(decode->png, row, nullptr);
    return 1;
}

int PngDecodeImage(PngDecode* decode, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(decode->png)))
        return 0;
    png_read_image(decode->png, rows);
    return 1;
}

int PngDecodeEnd(PngDecode* decode)
{
    if (setjmp(png_jmpbuf(decode->png)))
        return 0;
    png_read_end(decode->png, decode->info);
    return 1;
}

void PngDecodeClose(PngDecode* decode)
{
    if (decode->png)
        png_destroy_read_struct(&decode->png, decode->info ? &decode->info : nullptr, nullptr);
    decode->png = nullptr;
    decode->info = nullptr;
}
