// WebP files written through libwebp's encoder and muxer: each page is
// encoded once its last row has come (the encoder takes a whole picture),
// lossless and exact or lossy at the form's quality with its alpha
// lossless, and the file is assembled when it ends: the still image, or the
// frames at their places with their timing, disposal and blending, the
// loop count and background, and the ICC profile, EXIF and XMP chunks.
#include <cstring>
#include <vector>

#include <webp/encode.h>
#include <webp/mux.h>

#include "host/imageio/byte_buffer.h"
#include "host/imageio/exif_header.h"
#include "host/imageio/format_openers.h"

namespace {

const int kBgraBytes = 4;
const int kMaxDimension = WEBP_MAX_DIMENSION;

// The constant false lets a caller set the message and return in one expression, also after ||.
bool Fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// One picture encoded into a still WebP file in memory.
class EncodedPicture {
public:
    EncodedPicture() { WebPMemoryWriterInit(&memory_); }
    ~EncodedPicture() { WebPMemoryWriterClear(&memory_); }
    // A copy would hold the same buffer, and both destructors would free it.
    EncodedPicture(const EncodedPicture&) = delete;
    EncodedPicture& operator=(const EncodedPicture&) = delete;

    // `bgra` is let go once libwebp holds the picture, before it encodes.
    bool encode(const WebpForm& form, int width, int height, std::vector<uint8_t>* bgra, std::string* error);
    // A view into memory_, valid only while this object lives; whoever keeps the bytes longer must
    // copy them.
    WebPData data() const { return {memory_.mem, memory_.size}; }

private:
    WebPMemoryWriter memory_;
};

bool EncodedPicture::encode(const WebpForm& form, int width, int height, std::vector<uint8_t>* bgra,
                            std::string* error)
{
    WebPConfig config;
    if (!WebPConfigInit(&config))
        return Fail(error, "libwebp is not the version the host was built with");
    config.lossless = form.lossless ? 1 : 0;
    // Lossless keeps the colour under transparent pixels too; lossy keeps
    // its alpha lossless (the default alpha quality, 100).
    config.exact = form.lossless ? 1 : 0;
    // Quality is held to 0..100, so -1 becomes 0 and 130 becomes 100. Lossless leaves libwebp's
    // default, since there the value sets effort and not loss.
    if (!form.lossless)
        config.quality = static_cast<float>(form.quality < 0 ? 0 : form.quality > 100 ? 100 : form.quality);
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        return Fail(error, "libwebp is not the version the host was built with");
    picture.width = width;
    picture.height = height;
    // Must be set before the import, which reads it to choose between keeping ARGB pixels, as
    // lossless needs, and converting them to YUV.
    picture.use_argb = form.lossless ? 1 : 0;
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &memory_;
    bool ok = WebPPictureImportBGRA(&picture, bgra->data(), width * kBgraBytes) != 0;
    // The import has copied the pixels, so they can go even if it failed. clear() alone would keep
    // the capacity, and the encoder would run with both copies in memory.
    bgra->clear();
    bgra->shrink_to_fit();
    ok = ok && WebPEncode(&config, &picture) != 0;
    const int code = picture.error_code;
    // Frees the picture's own planes on success and failure alike; the encoded bytes are in
    // memory_ and stay.
    WebPPictureFree(&picture);
    return ok || Fail(error, "the WebP image cannot be encoded (libwebp error " + std::to_string(code) + ")");
}

// Calls come in a fixed order: beginPage, then writeRows until the page's height is reached, both
// repeated for each further frame, then finish. Pictures gather in mux_, and file_ is not touched
// before finish.
class WebpWriter : public ImageWriter {
public:
    explicit WebpWriter(std::FILE* file) : file_(file), mux_(WebPMuxNew()) {}

    bool beginPage(const ImageHeader& header, std::string* error) override;
    bool writeRows(int rows, const uint8_t* samples, const uint8_t* alpha, std::string* error) override;
    bool finish(std::string* error) override;

private:
    bool addPicture(std::string* error);
    bool setChunks(std::string* error);

    // Borrowed: it is written and flushed here but not closed.
    std::FILE* file_;
    std::unique_ptr<WebPMux, MuxDeleter> mux_;
    // The first page's header, which decides for the whole file: still or animated, canvas, loop
    // count, background and metadata. Later pages' values for these are not written.
    ImageHeader first_;
    ImageHeader page_;
    int pages_ = 0;
    // Rows of the current page filled so far; equal to page_.height once the page is complete,
    // which beginPage and finish both check.
    int nextRow_ = 0;
    std::vector<uint8_t> pixels_;  // the page, blue, green, red, alpha
};

bool WebpWriter::beginPage(const ImageHeader& header, std::string* error)
{
    // The constructor cannot report that WebPMuxNew failed, so it shows here, before mux_ is used.
    if (!mux_)
        return Fail(error, "out of memory for the WebP file");
    if (!header.palette.empty() || header.colorModel != kModelRgb)
        return Fail(error, "WebP holds only colour images, as blue, green, red");
    if (header.width < 1 || header.height < 1 || header.width > kMaxDimension || header.height > kMaxDimension)
        return Fail(error, "WebP holds no image of " + std::to_string(header.width) + " x " +
                               std::to_string(header.height) + " pixels");
    if (pages_ > 0 && nextRow_ != page_.height)
        return Fail(error, "the WebP frame before was not written whole");
    const WebpForm& form = header.form.webp;
    if (pages_ > 0 && !first_.form.webp.animated)
        return Fail(error, "a still WebP image holds one picture");
    // The format stores a frame's offsets halved, so odd ones cannot be kept. With left 10 and
    // width 100 the canvas must be at least 110 wide; left 7 is refused. A still image's offsets
    // are not looked at.
    if (form.animated && (form.left % 2 != 0 || form.top % 2 != 0 || form.left + header.width > form.canvasWidth ||
                          form.top + header.height > form.canvasHeight))
        return Fail(error, "the WebP frame does not lie on the canvas at even offsets");
    // Set only after the checks above, so a refused first page leaves the writer as it was.
    if (pages_ == 0)
        first_ = header;
    page_ = header;
    nextRow_ = 0;
    ++pages_;
    const uint64_t bytes = static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height) * kBgraBytes;
    return ResizeBytes(&pixels_, bytes) ||
           Fail(error, "out of memory for a WebP image of " + std::to_string(header.width) + " x " +
                           std::to_string(header.height) + " pixels");
}

bool WebpWriter::writeRows(int rows, const uint8_t* samples, const uint8_t* alpha, std::string* error)
{
    // Comparing with the rows left, not adding to nextRow_, keeps a huge count from overflowing.
    // The rows must come tightly packed, three bytes a pixel in samples and one in alpha.
    if (pages_ == 0 || rows < 0 || rows > page_.height - nextRow_)
        return Fail(error, "more rows given than the WebP image holds");
    const size_t width = static_cast<size_t>(page_.width);
    for (int r = 0; r < rows; ++r, ++nextRow_) {
        uint8_t* p = &pixels_[static_cast<size_t>(nextRow_) * width * kBgraBytes];
        const uint8_t* s = samples + static_cast<size_t>(r) * width * 3;
        // Alpha is used only when the header announces it and the caller passes it; otherwise each
        // pixel becomes opaque, 255.
        const uint8_t* a = page_.alpha && alpha ? alpha + static_cast<size_t>(r) * width : nullptr;
        for (size_t x = 0; x < width; ++x, p += kBgraBytes, s += 3) {
            p[0] = s[0];
            p[1] = s[1];
            p[2] = s[2];
            p[3] = a ? a[x] : 255;
        }
    }
    // The call that brings the last row also encodes the page, so encoding errors come back from
    // writeRows and not from finish.
    return nextRow_ < page_.height || addPicture(error);
}

// The page, complete, encoded into the file's image or its next frame.
bool WebpWriter::addPicture(std::string* error)
{
    EncodedPicture picture;
    if (!picture.encode(page_.form.webp, page_.width, page_.height, &pixels_, error))
        return false;
    const WebPData data = picture.data();
    const WebpForm& form = page_.form.webp;
    WebPMuxError result;
    // The first page decides, not this one: a file is either one image or a list of frames, and
    // beginPage lets no second page follow a still first one.
    if (first_.form.webp.animated) {
        WebPMuxFrameInfo frame;
        std::memset(&frame, 0, sizeof frame);
        frame.bitstream = data;
        frame.x_offset = form.left;
        frame.y_offset = form.top;
        frame.duration = form.duration;
        frame.id = WEBP_CHUNK_ANMF;
        frame.dispose_method = form.disposeToBackground ? WEBP_MUX_DISPOSE_BACKGROUND : WEBP_MUX_DISPOSE_NONE;
        frame.blend_method = form.blend ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
        // The last argument makes the muxer copy the bytes, which is needed because picture frees
        // them when this method returns. WebPMuxSetImage below is told the same.
        result = WebPMuxPushFrame(mux_.get(), &frame, 1);
    } else {
        result = WebPMuxSetImage(mux_.get(), &data, 1);
    }
    return result == WEBP_MUX_OK ||
           Fail(error, "the WebP image cannot be added to the file (libwebp mux error " + std::to_string(result) + ")");
}

bool WebpWriter::setChunks(std::string* error)
{
    const ImageMetadata& m = *first_.metadata;
    // Puts back the header the reader took off the EXIF block, if there was one. The result needs
    // a name of its own because chunks below holds only references.
    const std::vector<uint8_t> exif = first_.form.webp.exifHeader ? WithExifHeader(m.exif) : m.exif;
    const struct {
        const char* fourcc;
        const std::vector<uint8_t>& bytes;
    } chunks[] = {{"ICCP", m.icc}, {"EXIF", exif}, {"XMP ", m.xmp}};
    for (const auto& c : chunks) {
        // Empty metadata gets no chunk at all, not one of zero length.
        if (c.bytes.empty())
            continue;
        const WebPData data = {c.bytes.data(), c.bytes.size()};
        if (WebPMuxSetChunk(mux_.get(), c.fourcc, &data, 1) != WEBP_MUX_OK)
            return Fail(error, std::string("the WebP file's ") + c.fourcc + " chunk cannot be written");
    }
    // Loop count, background and canvas size belong to an animation; a still image is done here.
    if (!first_.form.webp.animated)
        return true;
    const WebpForm& form = first_.form.webp;
    WebPMuxAnimParams params = {form.backgroundColour, form.loopCount};
    return (WebPMuxSetAnimationParams(mux_.get(), &params) == WEBP_MUX_OK &&
            WebPMuxSetCanvasSize(mux_.get(), form.canvasWidth, form.canvasHeight) == WEBP_MUX_OK) ||
           Fail(error, "the WebP animation's canvas cannot be written");
}

// Chunks and animation settings go in before the assembly, which turns all that mux_ holds into
// one block of memory, written in a single call.
bool WebpWriter::finish(std::string* error)
{
    if (pages_ == 0 || nextRow_ != page_.height)
        return Fail(error, "the WebP file ends before its last image is whole");
    if (!setChunks(error))
        return false;
    WebPData assembled;
    WebPDataInit(&assembled);
    const WebPMuxError result = WebPMuxAssemble(mux_.get(), &assembled);
    if (result != WEBP_MUX_OK)
        return Fail(error, "the WebP file cannot be assembled (libwebp mux error " + std::to_string(result) + ")");
    // The outcome is kept first, so that the assembled block is freed whether or not the write
    // succeeded.
    const bool written = std::fwrite(assembled.bytes, 1, assembled.size, file_) == assembled.size;
    WebPDataClear(&assembled);
    // fwrite may only have filled the stream's buffer; flushing here makes a full disk an error of
    // finish, while it can still be reported.
    if (!written || std::fflush(file_) != 0 || std::ferror(file_))
        return Fail(error, "the WebP file cannot be written");
    return true;
}

} // namespace

// The error string is unused, since nothing is reported at this point: a muxer that could not be
// made is reported by the first beginPage.
std::unique_ptr<ImageWriter> OpenWebpWriter(std::FILE* file, std::string*)
{
    return std::make_unique<WebpWriter>(file);
}
