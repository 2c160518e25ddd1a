// WebP files read through libwebp's demuxer and decoder: the file is taken
// into memory whole (the demuxer needs its chunks at hand) and each frame
// of an animation is a page, its rectangle on the canvas, decoded whole
// when the page starts, since libwebp decodes a picture only into a buffer
// of the whole picture (its incremental decoder too); the line says so.
// That decoder is fed a step at a time, so a stop ends a frame's decoding
// too. A lossy frame's quality is estimated from its quantiser.
#include <algorithm>
#include <cstring>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

#include "host/imageio/byte_buffer.h"
#include "host/imageio/exif_header.h"
#include "host/imageio/file_offset.h"
#include "host/imageio/format_openers.h"
#include "host/imageio/metadata_budget.h"
#include "host/imageio/webp_quality.h"

namespace {

const int kBgraBytes = 4;
// How much of a frame's data libwebp's incremental decoder is given
// between two questions of a stop: a few milliseconds of decoding.
const size_t kDecodeStepBytes = 64u << 10;

bool Fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

struct DemuxDeleter {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

struct IncrementalDecoderDeleter {
    void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// A frame's data decoded into `config`'s output, fed a step at a time so
// that a stop is acted on within the frame, not once it is whole
// (`stopped` true, with `error` saying so).
VP8StatusCode DecodeWithStops(const uint8_t* data, size_t size, WebPDecoderConfig* config, ReadStop stop,
                              bool* stopped, std::string* error)
{
    *stopped = false;
    std::unique_ptr<WebPIDecoder, IncrementalDecoderDeleter> decoder(WebPIDecode(nullptr, 0, config));
    if (!decoder)
        return VP8_STATUS_OUT_OF_MEMORY;
    for (size_t given = 0;;) {
        if ((*stopped = ReadStopped(stop, error)))
            return VP8_STATUS_USER_ABORT;
        given += std::min(kDecodeStepBytes, size - given);
        const VP8StatusCode status = WebPIUpdate(decoder.get(), data, given);
        if (status != VP8_STATUS_SUSPENDED)
            return status;
        if (given == size)
            return VP8_STATUS_NOT_ENOUGH_DATA;
    }
}

class WebpReader : public ImageReader {
public:
    explicit WebpReader(ReadStop stop) : stop_(stop) {}
    ~WebpReader() override
    {
        if (haveFrame_)
            WebPDemuxReleaseIterator(&frame_);
    }

    bool open(std::FILE* file, std::string* error);
    bool readRows(int rows, uint8_t* samples, uint8_t* alpha, std::string* error) override;
    bool nextPage(std::string* error) override;

private:
    bool readMetadata(std::string* error);
    bool startFrame(std::string* error);

    ReadStop stop_;
    std::vector<uint8_t> file_;
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux_;
    WebPIterator frame_{};
    bool haveFrame_ = false;
    ImageHeader first_;             // the canvas's part, the same on every page
    std::vector<uint8_t> pixels_;   // the frame, blue, green, red, alpha
    int nextRow_ = 0;
};

bool WebpReader::open(std::FILE* file, std::string* error)
{
    const int64_t start = FileTell64(file);
    const int64_t length = start < 0 ? -1 : FileBytesFrom(file, start);
    if (length < 0)
        return Fail(error, "the WebP file's length cannot be told");
    if (!ResizeBytes(&file_, static_cast<uint64_t>(length)))
        return Fail(error, "out of memory for the " + std::to_string(length) + " bytes of the WebP file");
    if (std::fread(file_.data(), 1, file_.size(), file) != file_.size())
        return Fail(error, "the WebP file cannot be read");
    const WebPData data = {file_.data(), file_.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    demux_.reset(WebPDemuxPartial(&data, &state));
    if (!demux_ || state != WEBP_DEMUX_DONE)
        return Fail(error, state == WEBP_DEMUX_PARSING_HEADER || state == WEBP_DEMUX_PARSED_HEADER
                               ? "the WebP file is cut short"
                               : "the WebP file is damaged: its chunks are not those of a WebP image");
    const uint32_t flags = WebPDemuxGetI(demux_.get(), WEBP_FF_FORMAT_FLAGS);
    WebpForm& form = first_.form.webp;
    form.canvasWidth = static_cast<int>(WebPDemuxGetI(demux_.get(), WEBP_FF_CANVAS_WIDTH));
    form.canvasHeight = static_cast<int>(WebPDemuxGetI(demux_.get(), WEBP_FF_CANVAS_HEIGHT));
    form.animated = (flags & ANIMATION_FLAG) != 0;
    form.loopCount = static_cast<int>(WebPDemuxGetI(demux_.get(), WEBP_FF_LOOP_COUNT));
    form.backgroundColour = WebPDemuxGetI(demux_.get(), WEBP_FF_BACKGROUND_COLOR);
    first_.form.kind = ImageFileKind::Webp;
    first_.metadata.edit().from = ImageFileKind::Webp;
    first_.colorModel = kModelRgb;
    if (!readMetadata(error))
        return false;
    if (!WebPDemuxGetFrame(demux_.get(), 1, &frame_))
        return Fail(error, "the WebP file holds no image");
    haveFrame_ = true;
    return startFrame(error);
}

// The ICC profile, EXIF and XMP chunks, each as it is but for the header
// some programs put before the EXIF block.
bool WebpReader::readMetadata(std::string* error)
{
    MetadataBudget budget;
    ImageMetadata& m = first_.metadata.edit();
    const struct {
        const char* fourcc;
        std::vector<uint8_t>* into;
    } chunks[] = {{"ICCP", &m.icc}, {"EXIF", &m.exif}, {"XMP ", &m.xmp}};
    for (const auto& c : chunks) {
        WebPChunkIterator chunk;
        if (!WebPDemuxGetChunk(demux_.get(), c.fourcc, 1, &chunk))
            continue;
        const bool taken = budget.take(chunk.chunk.size, error);
        if (taken)
            c.into->assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
        if (!taken)
            return false;
    }
    first_.form.webp.exifHeader = TakeExifHeader(&m.exif);
    return true;
}

// The page of the frame the iterator is at, decoded whole.
bool WebpReader::startFrame(std::string* error)
{
    if (ReadStopped(stop_, error))
        return false;
    ImageHeader header = first_;
    // Only the first frame carries the file's metadata.
    if (frame_.frame_num > 1) {
        header.metadata = SharedMetadata();
        header.metadata.edit().from = ImageFileKind::Webp;
    }
    WebpForm& form = header.form.webp;
    header.width = frame_.width;
    header.height = frame_.height;
    form.left = frame_.x_offset;
    form.top = frame_.y_offset;
    form.duration = frame_.duration;
    form.disposeToBackground = frame_.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND;
    form.blend = frame_.blend_method == WEBP_MUX_BLEND;
    const std::string which = form.animated ? "WebP frame " + std::to_string(frame_.frame_num) : "the WebP image";
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(frame_.fragment.bytes, frame_.fragment.size, &features) != VP8_STATUS_OK ||
        features.width != frame_.width || features.height != frame_.height)
        return Fail(error, which + " is damaged: its header does not match its chunks");
    form.lossless = features.format == 2;
    if (!form.lossless) {
        size_t size = 0;
        const uint8_t* vp8 = FindVp8Chunk(frame_.fragment.bytes, frame_.fragment.size, &size);
        form.quality = vp8 ? EstimateWebpQuality(vp8, size) : -1;
        if (form.quality < 0)
            return Fail(error, which + " is damaged: its lossy header cannot be read");
    }
    header.alpha = features.has_alpha != 0;
    header.codecHoldsWholePage = true;
    const uint64_t bytes = static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height) * kBgraBytes;
    if (!ResizeBytes(&pixels_, bytes))
        return Fail(error, "out of memory for " + which + " of " + std::to_string(header.width) + " x " +
                               std::to_string(header.height) + " pixels");
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return Fail(error, "libwebp is not the version the host was built with");
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels_.data();
    config.output.u.RGBA.stride = header.width * kBgraBytes;
    config.output.u.RGBA.size = pixels_.size();
    bool stopped = false;
    const VP8StatusCode status =
        DecodeWithStops(frame_.fragment.bytes, frame_.fragment.size, &config, stop_, &stopped, error);
    WebPFreeDecBuffer(&config.output);
    if (stopped)
        return false;
    if (status != VP8_STATUS_OK)
        return Fail(error, which + (status == VP8_STATUS_NOT_ENOUGH_DATA ? " is cut short" : " is damaged") +
                               " (libwebp status " + std::to_string(status) + ")");
    header_ = std::move(header);
    nextRow_ = 0;
    return true;
}

bool WebpReader::readRows(int rows, uint8_t* samples, uint8_t* alpha, std::string* error)
{
    if (rows < 0 || rows > header_.height - nextRow_)
        return Fail(error, "more rows asked for than the WebP image holds");
    const size_t width = static_cast<size_t>(header_.width);
    for (int r = 0; r < rows; ++r, ++nextRow_) {
        const uint8_t* p = &pixels_[static_cast<size_t>(nextRow_) * width * kBgraBytes];
        uint8_t* s = samples + static_cast<size_t>(r) * width * 3;
        uint8_t* a = header_.alpha && alpha ? alpha + static_cast<size_t>(r) * width : nullptr;
        for (size_t x = 0; x < width; ++x, p += kBgraBytes, s += 3) {
            s[0] = p[0];
            s[1] = p[1];
            s[2] = p[2];
            if (a)
                a[x] = p[3];
        }
    }
    // The last rows are out: the frame is let go before the writer encodes.
    if (nextRow_ == header_.height) {
        pixels_.clear();
        pixels_.shrink_to_fit();
    }
    return true;
}

bool WebpReader::nextPage(std::string* error)
{
    error->clear();
    pixels_.clear();
    pixels_.shrink_to_fit();
    if (!WebPDemuxNextFrame(&frame_))
        return false;
    return startFrame(error);
}

} // namespace

std::unique_ptr<ImageReader> OpenWebpReader(std::FILE* file, const ReadOptions& options, std::string* error)
{
    auto reader = std::make_unique<WebpReader>(options.stop);
    if (!reader->open(file, error))
        return nullptr;
    return reader;
}
