/*
 * Writes one PNG to a FILE* in a fixed order: PngEncodeOpen, PngEncodeBegin, the rows,
 * PngEncodeEnd, PngEncodeClose. PngEncodeBegin moves the whole PngEncodeSetup into libpng's info
 * struct, writes it out, and only then says how the caller's rows are laid out. Rows go one by one
 * through PngEncodeRow, or all together through PngEncodeImage when interlaced, as each pass
 * revisits the image. libpng points at the messages inside PngEncode, so the struct must not move
 * while open. After a failure PngEncodeClose still has to free it; the FILE* stays open.
 */
#include "host/imageio/png_encode.h"

namespace {

// The chunks the writer copies as they are; libpng writes such a chunk only
// when told to keep it.
const png_byte kVerbatimChunks[] = "sRGB\0gAMA\0cHRM\0tIME\0tEXt\0zTXt\0iTXt\0";
const int kVerbatimChunkCount = 7;

void SetColourChunks(png_structp png, png_infop info, const PngEncodeSetup* s)
{
    if (s->colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, s->palette, s->paletteCount);
        // The list may be shorter than the palette: 3 alphas for 10 colours leave entries 3 to 9
        // opaque.
        if (s->paletteAlphaCount > 0)
            png_set_tRNS(png, info, s->paletteAlpha, s->paletteAlphaCount, nullptr);
    } else if (s->transparentColour) {
        png_set_tRNS(png, info, nullptr, 0, s->transparentColour);
    }
    if (s->background)
        png_set_bKGD(png, info, s->background);
}

// False when libpng refused the profile (it warns, or errors, and leaves it out).
int SetProfile(png_structp png, png_infop info, const PngEncodeSetup* s)
{
    if (s->iccBytes == 0)
        return 1;
    png_set_iCCP(png, info, s->iccName, PNG_COMPRESSION_TYPE_BASE, s->icc, s->iccBytes);
    // png_set_iCCP returns nothing, so the valid bit in info is what tells whether the profile was
    // taken.
    return png_get_valid(png, info, PNG_INFO_iCCP) != 0;
}

void SetOtherChunks(png_structp png, png_infop info, const PngEncodeSetup* s)
{
    if (s->hasPhys)
        png_set_pHYs(png, info, s->physX, s->physY, s->physUnit);
    if (s->exifBytes > 0)
        png_set_eXIf_1(png, info, s->exifBytes, s->exif);
    if (s->textCount > 0)
        png_set_text(png, info, s->texts, s->textCount);
    if (s->verbatimCount > 0) {
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kVerbatimChunks, kVerbatimChunkCount);
        // A chunk marked PNG_HAVE_IHDR, as PlanVerbatim marks sRGB, goes out before the palette;
        // one marked PNG_HAVE_PLTE, as it marks tIME, goes after it.
        png_set_unknown_chunks(png, info, s->verbatim, s->verbatimCount);
    }
}

} // namespace

int PngEncodeOpen(PngEncode* encode, std::FILE* file)
{
    PngMessagesClear(&encode->messages);
    encode->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encode->messages, PngOnError, PngOnWarning);
    if (encode->png)
        encode->info = png_create_info_struct(encode->png);
    if (!encode->png || !encode->info) {
        PngMessagesSetError(&encode->messages, "not enough memory to write it");
        return 0;
    }
    if (setjmp(png_jmpbuf(encode->png)))
        return 0;
    png_set_write_fn(encode->png, file, PngWriteToFile, PngFlushFile);
    png_set_user_limits(encode->png, kPngMaxSide, kPngMaxSide);
    png_set_option(encode->png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    return 1;
}

int PngEncodeBegin(PngEncode* encode, const PngEncodeSetup* s)
{
    png_structp png = encode->png;
    png_infop info = encode->info;
    if (setjmp(png_jmpbuf(png)))
        return 0;
    // Comes first because libpng checks the later chunks against it: a palette at 4 bits may hold
    // at most 16 entries.
    png_set_IHDR(png, info, s->width, s->height, s->bitDepth, s->colorType,
                 s->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    SetColourChunks(png, info, s);
    if (!SetProfile(png, info, s)) {
        // A refusal that came as a warning made no jump and left messages.error empty, so the
        // reason is taken from the warning.
        PngMessagesSetError(&encode->messages, "the ICC profile cannot be stored in a PNG file: %s",
                            encode->messages.warning);
        return 0;
    }
    SetOtherChunks(png, info, s);
    // The row settings below must follow this call: writing the header sets libpng's row depth to
    // the stored one, which would undo an earlier png_set_packing. With packing, 10 pixels of 4
    // bits arrive as 10 bytes and are stored as 5.
    png_write_info(png, info);
    if (s->bgr)
        png_set_bgr(png);
    if (s->packing)
        png_set_packing(png);
    if (s->interlaced)
        png_set_interlace_handling(png);
    return 1;
}

int PngEncodeRow(PngEncode* encode, png_const_bytep row)
{
    if (setjmp(png_jmpbuf(encode->png)))
        return 0;
    png_write_row(encode->png, row);
    return 1;
}

int PngEncodeImage(PngEncode* encode, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(encode->png)))
        return 0;
    png_write_image(encode->png, rows);
    return 1;
}

int PngEncodeEnd(PngEncode* encode)
{
    if (setjmp(png_jmpbuf(encode->png)))
        return 0;
    // The null info means no further chunks are taken from it here; texts and times already went
    // out with png_write_info.
    png_write_end(encode->png, nullptr);
    return 1;
}

void PngEncodeClose(PngEncode* encode)
{
    // Info is null when only the first allocation succeeded. Clearing both fields lets a second
    // close find nothing to free.
    if (encode->png)
        png_destroy_write_struct(&encode->png, encode->info ? &encode->info : nullptr);
    encode->png = nullptr;
    encode->info = nullptr;
}
