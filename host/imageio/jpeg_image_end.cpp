#include "host/imageio/jpeg_image_end.h"

#include <cstring>

#include "host/imageio/jpeg_mpf.h"

namespace {

const int kMarkerPrefix = 0xFF;
const int kStartOfImage = 0xD8;
const int kEndOfImage = 0xD9;
const int kStartOfScan = 0xDA;
const int kFirstRestart = 0xD0;
const int kLastRestart = 0xD7;
const int kTem = 0x01;          // a marker without a length
const int kStuffed = 0x00;      // 0xFF 0x00 is a 0xFF byte of the entropy-coded data
const size_t kBufferBytes = 16384;

// The stream byte by byte, through a buffer of its own; the position
// counts from where the walk started. A stop ends the stream.
class ByteSource {
public:
    ByteSource(std::FILE* file, ReadStop stop) : file_(file), stop_(stop) {}

    // The next byte, or -1 at the end of the stream.
    int next()
    {
        if (at_ == filled_ && !refill())
            return -1;
        ++position_;
        return buffer_[at_++];
    }

    bool skip(uint64_t count)
    {
        while (count > 0) {
            if (at_ == filled_ && !refill())
                return false;
            const size_t step = count < filled_ - at_ ? static_cast<size_t>(count) : filled_ - at_;
            at_ += step;
            position_ += step;
            count -= step;
        }
        return true;
    }

    // Past every byte before the next `value`, a buffer at a time; false at
    // the end of the stream.
    bool skipTo(uint8_t value)
    {
        for (;;) {
            if (at_ == filled_ && !refill())
                return false;
            const void* found = std::memchr(buffer_ + at_, value, filled_ - at_);
            const size_t end = found ? static_cast<size_t>(static_cast<const uint8_t*>(found) - buffer_) : filled_;
            position_ += end - at_;
            at_ = end;
            if (found)
                return true;
        }
    }

    uint64_t position() const { return position_; }
    bool stopped() const { return stopped_; }

private:
    bool refill()
    {
        at_ = 0;
        filled_ = 0;
        if (stop_ && stop_()) {
            stopped_ = true;
            return false;
        }
        filled_ = std::fread(buffer_, 1, sizeof buffer_, file_);
        return filled_ > 0;
    }

    std::FILE* file_;
    ReadStop stop_;
    bool stopped_ = false;
    uint8_t buffer_[kBufferBytes];
    size_t filled_ = 0;
    size_t at_ = 0;
    uint64_t position_ = 0;
};

bool IsRestart(int marker) { return marker >= kFirstRestart && marker <= kLastRestart; }

// The next marker's code between segments: stray bytes and fill bytes
// skipped, as the library's reader skips them. -1 at the end.
int NextMarker(ByteSource* source)
{
    int byte = source->next();
    for (;;) {
        while (byte >= 0 && byte != kMarkerPrefix)
            byte = source->next();
        while (byte == kMarkerPrefix)
            byte = source->next();
        if (byte != kStuffed)
            return byte;
        byte = source->next();
    }
}

// The marker that ends entropy-coded data: the first 0xFF followed by
// neither a stuffed zero nor a restart. -1 at the end.
int MarkerAfterScan(ByteSource* source)
{
    for (;;) {
        if (!source->skipTo(kMarkerPrefix))
            return -1;
        int byte = source->next();
        while (byte == kMarkerPrefix)
            byte = source->next();
        if (byte < 0 || (byte != kStuffed && !IsRestart(byte)))
            return byte;
    }
}

// A segment after its marker: its length, then `length - 2` bytes.
bool SkipSegment(ByteSource* source, int marker, JpegImageExtent* extent)
{
    const int high = source->next();
    const int low = source->next();
    if (high < 0 || low < 0)
        return false;
    const unsigned length = static_cast<unsigned>(high << 8 | low);
    if (length < 2)
        return false;
    unsigned payload = length - 2;
    if (marker == kMpfMarker && extent->mpfIndex == 0 && payload > kMpfIdBytes) {
        char id[kMpfIdBytes];
        for (size_t i = 0; i < kMpfIdBytes; ++i) {
            const int byte = source->next();
            if (byte < 0)
                return false;
            id[i] = static_cast<char>(byte);
        }
        payload -= kMpfIdBytes;
        if (std::memcmp(id, kMpfId, kMpfIdBytes) == 0)
            extent->mpfIndex = source->position();
    }
    return source->skip(payload);
}

// From the SOI to just after the first EOI; false when there is none.
bool WalkToImageEnd(ByteSource* source, JpegImageExtent* extent)
{
    if (source->next() != kMarkerPrefix || source->next() != kStartOfImage)
        return false;
    int marker = NextMarker(source);
    for (;;) {
        if (marker < 0)
            return false;
        if (marker == kEndOfImage) {
            extent->end = source->position();
            return true;
        }
        if (IsRestart(marker) || marker == kTem || marker == kStartOfImage) {
            marker = NextMarker(source);
            continue;
        }
        if (!SkipSegment(source, marker, extent))
            return false;
        marker = marker == kStartOfScan ? MarkerAfterScan(source) : NextMarker(source);
    }
}

} // namespace

JpegEndWalk FindJpegImageEnd(std::FILE* file, ReadStop stop, JpegImageExtent* extent)
{
    *extent = JpegImageExtent();
    ByteSource source(file, stop);
    if (WalkToImageEnd(&source, extent))
        return JpegEndWalk::kEnded;
    return source.stopped() ? JpegEndWalk::kStopped : JpegEndWalk::kNoEnd;
}
