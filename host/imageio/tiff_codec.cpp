/*
 * Connects libtiff to a file stream or a block of memory through client procedures. The open
 * functions set up a TiffStream, choose a set of procedures and pass both to Open, which gives
 * libtiff the stream's address as its client data. From then on reads, writes, seeks and messages
 * come back through that address, so position and errors live in the TiffStream and not in
 * globals. A TIFF may start anywhere in its file: offsets are shifted by the stream's base on the
 * way in and out.
 */
#include "host/imageio/tiff_codec.h"

#include <cstdarg>
#include <cstring>

#include "host/imageio/file_offset.h"

namespace {

TiffStream* StreamOf(thandle_t handle) { return static_cast<TiffStream*>(handle); }

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    TiffStream* stream = StreamOf(handle);
    if (size <= 0)
        return 0;
    // A stop is a short read, which fails whatever libtiff is reading: the
    // stop's words come first, so they are the file's error.
    if (stream->stop && stream->stop()) {
        // An earlier error is kept, as it came first.
        if (stream->error.empty())
            stream->error = kReadStopped;
        return 0;
    }
    // At the end of the file this is a short count, which libtiff treats as a failed read.
    return static_cast<tmsize_t>(std::fread(buffer, 1, static_cast<size_t>(size), stream->file));
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
    if (size <= 0)
        return 0;
    return static_cast<tmsize_t>(std::fwrite(buffer, 1, static_cast<size_t>(size), StreamOf(handle)->file));
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    TiffStream* stream = StreamOf(handle);
    const uint64_t kFailed = static_cast<uint64_t>(-1);
    // Keeps offset + base within a signed 64-bit number; base is not negative, as OpenTiffOnStream
    // refuses such a stream.
    if (offset > static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(stream->base))
        return kFailed;
    // Only an absolute seek needs the base. With base 100, seeking to 8 goes to stream offset 108
    // and returns 8.
    const int64_t target = static_cast<int64_t>(offset) + (whence == SEEK_SET ? stream->base : 0);
    if (!FileSeek64(stream->file, target, whence))
        return kFailed;
    // The position is asked for again because a seek from the current place or the end does not
    // tell where it landed. One before the TIFF's first byte counts as failed.
    const int64_t at = FileTell64(stream->file);
    return at < stream->base ? kFailed : static_cast<toff_t>(at - stream->base);
}

// The stream stays the caller's.
int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle)
{
    // The result is unsigned, so an unknown length of -1 must become 0 and not a huge size.
    const int64_t length = TiffStreamLength(StreamOf(handle));
    return length < 0 ? 0 : static_cast<toff_t>(length);
}

// No mapping: every read goes through ReadProc, bounded by the stream.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

tmsize_t MemoryReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    TiffStream* stream = StreamOf(handle);
    // A seek may have left the position past the end; testing that first keeps the subtraction
    // below from wrapping round.
    if (size <= 0 || stream->memoryAt >= stream->memorySize)
        return 0;
    const uint64_t left = stream->memorySize - stream->memoryAt;
    const uint64_t bytes = uint64_t(size) < left ? uint64_t(size) : left;
    std::memcpy(buffer, stream->memory + stream->memoryAt, static_cast<size_t>(bytes));
    stream->memoryAt += bytes;
    return static_cast<tmsize_t>(bytes);
}

tmsize_t MemoryWriteProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t MemorySeekProc(thandle_t handle, toff_t offset, int whence)
{
    TiffStream* stream = StreamOf(handle);
    const uint64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? stream->memoryAt : stream->memorySize;
    // Only wrapping round is refused. A position past the end is allowed: a read there gives
    // nothing, and a growing write fills the gap.
    if (offset > UINT64_MAX - from)
        return static_cast<toff_t>(-1);
    stream->memoryAt = from + offset;
    return stream->memoryAt;
}

toff_t MemorySizeProc(thandle_t handle) { return StreamOf(handle)->memorySize; }

// Writing grows the block; reading and seeking see what was written.
tmsize_t GrowingWriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
    TiffStream* stream = StreamOf(handle);
    std::vector<uint8_t>& bytes = *stream->written;
    // Bounding the position before the addition keeps the block from growing far past the limit
    // through a stray seek.
    if (size <= 0 || stream->memoryAt > kTiffMaxSingleAlloc)
        return 0;
    const size_t end = static_cast<size_t>(stream->memoryAt) + static_cast<size_t>(size);
    // The new bytes are zeros, so a gap left by a seek reads as zeros: 4 bytes written at 10 into
    // a block of 8 make it 14 long, with bytes 8 and 9 zero.
    if (bytes.size() < end)
        bytes.resize(end);
    std::memcpy(bytes.data() + stream->memoryAt, buffer, static_cast<size_t>(size));
    stream->memoryAt = end;
    // Growing may move the block, so the read side's pointer and size are taken afresh after each
    // write.
    stream->memory = bytes.data();
    stream->memorySize = bytes.size();
    return size;
}

// The text alone: libtiff's module names are its own function names.
std::string Format(const char* format, va_list args)
{
    // A longer message is cut to 511 characters and its NUL.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

// Returning 1 tells libtiff the message was taken: nothing reaches stderr.
int ErrorHandler(TIFF*, void* user, const char*, const char* format, va_list args)
{
    TiffStream* stream = static_cast<TiffStream*>(user);
    // The first message stays, so the words ReadProc leaves at a stop are not replaced by
    // libtiff's complaint about the short read that follows.
    if (stream->error.empty())
        stream->error = Format(format, args);
    return 1;
}

// A warning is mostly libtiff repairing what it can read anyway (a missing
// byte count, an unknown tag); the reader judges the ones that are not.
int WarningHandler(TIFF*, void* user, const char*, const char* format, va_list args)
{
    TiffStream* stream = static_cast<TiffStream*>(user);
    const std::string text = Format(format, args);
    if (stream->warningIsError && stream->error.empty())
        stream->error = text;
    if (stream->warnings.size() < kTiffKeptWarnings)
        stream->warnings.push_back(text);
    // Counts on past the kept ones, so a caller can tell that some were left out.
    ++stream->warningCount;
    return 1;
}

} // namespace

// Leaves stream->error alone, even when a warning put it there.
void ClearTiffWarnings(TiffStream* stream)
{
    stream->warnings.clear();
    stream->warningCount = 0;
}

int64_t TiffStreamLength(TiffStream* stream) { return FileBytesFrom(stream->file, stream->base); }

namespace {

struct Procedures {
    TIFFReadWriteProc read, write;
    TIFFSeekProc seek;
    TIFFSizeProc size;
};

TIFF* Open(TiffStream* stream, const char* mode, const Procedures& procedures)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        stream->error = "out of memory";
        return nullptr;
    }
    // Set before the open, since libtiff already reads the header and first directory while
    // opening.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kTiffMaxSingleAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(options, ErrorHandler, stream);
    TIFFOpenOptionsSetWarningHandlerExtR(options, WarningHandler, stream);
    TIFF* tiff = TIFFClientOpenExt("TIFF", mode, stream, procedures.read, procedures.write, procedures.seek, CloseProc,
                                   procedures.size, MapProc, UnmapProc, options);
    // libtiff takes over the settings during the open, so the options can go whether it worked or
    // not.
    TIFFOpenOptionsFree(options);
    if (!tiff && stream->error.empty())
        stream->error = "not a TIFF file libtiff can open";
    return tiff;
}

} // namespace

TIFF* OpenTiffOnStream(TiffStream* stream, const char* mode)
{
    // The base must be set before Open, as SeekProc and SizeProc use it at once.
    stream->base = FileTell64(stream->file);
    if (stream->base < 0) {
        stream->error = "the file cannot be positioned";
        return nullptr;
    }
    return Open(stream, mode, {ReadProc, WriteProc, SeekProc, SizeProc});
}

TIFF* ReopenTiffOnStream(const TiffStream& open, TiffStream* second, const char* mode)
{
    second->file = open.file;
    const int64_t at = FileTell64(open.file);
    // OpenTiffOnStream takes its base from the current position, so the file is moved to the first
    // handle's base to give both the same one.
    if (at < 0 || !FileSeek64(open.file, open.base, SEEK_SET))
        return nullptr;
    TIFF* tiff = OpenTiffOnStream(second, mode);
    // The first handle seeks before each read, but leave the stream as found.
    FileSeek64(open.file, at, SEEK_SET);
    return tiff;
}

TIFF* OpenTiffInMemoryForWriting(TiffStream* stream, const char* mode)
{
    stream->written->clear();
    // The old pointer may lead into a block since emptied or replaced; GrowingWriteProc sets it
    // again at the first write.
    stream->memory = nullptr;
    stream->memorySize = 0;
    stream->memoryAt = 0;
    return Open(stream, mode, {MemoryReadProc, GrowingWriteProc, MemorySeekProc, MemorySizeProc});
}

TIFF* OpenTiffInMemory(TiffStream* stream)
{
    // The caller has set memory and memorySize; only the position is reset here. The "m" in the
    // mode turns off memory mapping.
    stream->memoryAt = 0;
    return Open(stream, "rm", {MemoryReadProc, MemoryWriteProc, MemorySeekProc, MemorySizeProc});
}

std::string TiffErrorText(const TiffStream& stream, const char* fallback)
{
    return stream.error.empty() ? std::string(fallback) : stream.error;
}
