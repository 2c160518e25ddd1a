/*
 * Gives libpng its bytes and keeps what it reports, for the PNG reader, the writer and the
 * metadata parser. The error pointer handed to libpng leads to a PngMessages, the io pointer to a
 * source struct or a plain FILE*. A callback that fails calls png_error, which reaches PngOnError
 * and jumps to the caller's setjmp, so nothing after png_error runs.
 */
#include "host/imageio/png_codec.h"

#include <cstdarg>
#include <cstring>
#include <limits>

namespace {

void CopyMessage(char* to, const char* message)
{
    std::snprintf(to, kPngMessageBytes, "%s", message ? message : "");
}

} // namespace

uint64_t PngWholeImageBytes(size_t rowBytes, int rows)
{
    // Both factors are widened before they multiply: 4,000,000 bytes by 2,000 rows is
    // 8,000,000,000, more than 32 bits hold. Negative rows count as none.
    return static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(rows < 0 ? 0 : rows);
}

bool PngFitsInMemory(uint64_t bytes)
{
    return bytes <= std::numeric_limits<size_t>::max() / 2;
}

void PngMessagesClear(PngMessages* messages)
{
    messages->error[0] = 0;
    messages->warning[0] = 0;
    messages->warnings = 0;
}

void PngMessagesSetError(PngMessages* messages, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(messages->error, kPngMessageBytes, format, args);
    va_end(args);
}

void PngOnError(png_structp png, png_const_charp message)
{
    PngMessages* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    CopyMessage(messages->error, message);
    png_longjmp(png, 1);
}

void PngOnWarning(png_structp png, png_const_charp message)
{
    PngMessages* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    if (messages->warnings++ == 0)
        CopyMessage(messages->warning, message);
}

void PngReadFromFile(png_structp png, png_bytep data, size_t length)
{
    PngFileSource* source = static_cast<PngFileSource*>(png_get_io_ptr(png));
    if (source->stop && source->stop())
        png_error(png, kReadStopped);
    if (std::fread(data, 1, length, source->file) != length)
        png_error(png, "the file ends early");
}

void PngReadFromMemory(png_structp png, png_bytep data, size_t length)
{
    PngMemorySource* source = static_cast<PngMemorySource*>(png_get_io_ptr(png));
    // Compared by subtraction because at + length could wrap, and at never passes size here. With
    // size 100 and at 90, a length of 20 exceeds the 10 bytes left.
    if (length > source->size - source->at)
        png_error(png, "the file ends early");
    std::memcpy(data, source->data + source->at, length);
    source->at += length;
}

void PngWriteToFile(png_structp png, png_bytep data, size_t length)
{
    std::FILE* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, file) != length)
        png_error(png, "the output cannot be written");
}

void PngFlushFile(png_structp png)
{
    std::FILE* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fflush(file) != 0)
        png_error(png, "the output cannot be written");
}
