// GIF files read frame by frame, each frame a page of indices with its
// colour table as the palette, its rows decoded by giflib as they are asked
// for. An interlaced frame's rows come in the order of its passes, so it is
// held whole (one byte a pixel) and handed over top to bottom. A first pass
// over the file, which skips the compressed rows undecoded, checks every
// frame's place and size against the screen and its data and finds the
// extensions after the last frame, before any row is given.
#include <algorithm>
#include <vector>

#include "host/imageio/byte_buffer.h"
#include "host/imageio/file_offset.h"
#include "host/imageio/gif_codec.h"
#include "host/imageio/metadata_budget.h"
#include "host/imageio/format_openers.h"

namespace {

// No LZW code stands for more than 4096 pixels, and none is shorter than 3
// bits (2-bit pixels plus the clear and end codes), so a frame of more
// pixels than this many per byte of its data cannot be decoded from it.
const uint64_t kMaxPixelsPerByte = 4096 * 8 / 3 + 1;

bool Fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

// One extension record, its sub-blocks as they are, each charged to the
// budget (the first pass's; null on the second, which holds no more).
// False with `error` empty when giflib failed, else with the reason.
bool ReadExtension(GifFileType* gif, GifExtension* extension, MetadataBudget* budget, std::string* error)
{
    error->clear();
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return false;
    extension->function = static_cast<uint8_t>(code);
    while (block) {
        // A sub-block is held with its vector's own few bytes.
        if (budget && !budget->take(block[0] + sizeof(std::vector<uint8_t>), error))
            return false;
        extension->blocks.emplace_back(block + 1, block + 1 + block[0]);
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    }
    return true;
}

// giflib keeps a copy of every frame's descriptor it reads; the host reads
// one frame at a time, so it lets each go, and memory stays that of one
// frame whatever their number.
void ForgetSavedImages(GifFileType* gif)
{
    GifFreeSavedImages(gif);
    gif->ImageCount = 0;
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

GifHandle OpenGif(std::FILE* file, std::string* error)
{
    int code = 0;
    GifHandle gif(DGifOpen(file, gif::ReadFromFile, &code));
    if (!gif)
        *error = "not a readable GIF file: " + gif::ErrorText(code);
    return gif;
}

class GifReader : public ImageReader {
public:
    GifReader(std::FILE* file, int64_t start, ReadStop stop) : file_(file), start_(start), stop_(stop) {}

    bool open(std::string* error);
    bool readRows(int rows, uint8_t* samples, uint8_t* alpha, std::string* error) override;
    bool nextPage(std::string* error) override;

private:
    bool scan(std::string* error);
    bool checkFrame(const GifFileType& gif, const GifImageDesc& frame, uint64_t dataBytes, std::string* error) const;
    bool readRecords(std::vector<GifExtension>* extensions, bool* frame, std::string* error);
    bool startFrame(std::vector<GifExtension> extensions, std::string* error);
    bool readWholeFrame(std::string* error);
    std::string failure(const char* doing) const { return doing + gif::ErrorText(gif_->Error); }

    std::FILE* file_;
    int64_t start_;
    ReadStop stop_;
    GifHandle gif_;
    ImageHeader first_;           // the screen's part, the same on every page
    std::vector<GifExtension> trailing_;
    int frame_ = 0;               // pages begun
    int nextRow_ = 0;
    std::vector<uint8_t> whole_;  // an interlaced frame's rows, top to bottom
};

bool GifReader::open(std::string* error)
{
    if (!scan(error))
        return false;
    if (!FileSeek64(file_, start_, SEEK_SET))
        return Fail(error, "the GIF file cannot be read from its start");
    gif_ = OpenGif(file_, error);
    if (!gif_)
        return false;
    GifForm& form = first_.form.gif;
    form.canvasWidth = gif_->SWidth;
    form.canvasHeight = gif_->SHeight;
    form.colorResolution = gif_->SColorResolution;
    form.backgroundIndex = gif_->SBackGroundColor;
    form.aspectByte = static_cast<uint8_t>(gif_->AspectByte);
    if (gif_->SColorMap) {
        form.globalTable = gif::PaletteOf(*gif_->SColorMap);
        form.sortedTables = gif_->SColorMap->SortFlag;
    }
    std::vector<GifExtension> extensions;
    bool frame = false;
    if (!readRecords(&extensions, &frame, error))
        return false;
    if (!frame)
        return Fail(error, "the GIF file holds no frame");
    return startFrame(std::move(extensions), error);
}

// The first pass: the version, every frame's rectangle and data checked,
// the extensions after the last frame kept.
bool GifReader::scan(std::string* error)
{
    uint8_t signature[6] = {};
    if (std::fread(signature, 1, sizeof signature, file_) != sizeof signature ||
        !FileSeek64(file_, start_, SEEK_SET))
        return Fail(error, "the GIF header cannot be read");
    first_.form.gif.gif89 = signature[4] == '9';
    GifHandle gif = OpenGif(file_, error);
    if (!gif)
        return false;
    // Every extension block of the file is held on its page's way through,
    // so together they are the file's metadata.
    MetadataBudget budget;
    std::vector<GifExtension> pending;
    for (;;) {
        if (ReadStopped(stop_, error))
            return false;
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            return Fail(error, "the GIF file is damaged or cut short: " + gif::ErrorText(gif->Error));
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            GifExtension extension;
            if (!ReadExtension(gif.get(), &extension, &budget, error))
                return error->empty() ? Fail(error, "a GIF extension is damaged or cut short: " +
                                                        gif::ErrorText(gif->Error))
                                      : false;
            pending.push_back(std::move(extension));
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            return Fail(error, "the GIF file holds a record of no known type");
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return Fail(error, "a GIF frame's header is damaged: " + gif::ErrorText(gif->Error));
        const GifImageDesc frame = gif->Image;
        ForgetSavedImages(gif.get());
        int codeSize = 0;
        GifByteType* block = nullptr;
        uint64_t dataBytes = 0;
        if (DGifGetCode(gif.get(), &codeSize, &block) == GIF_ERROR)
            return Fail(error, "a GIF frame's data is damaged or cut short: " + gif::ErrorText(gif->Error));
        while (block) {
            // A frame's data may run to millions of sub-blocks.
            if (ReadStopped(stop_, error))
                return false;
            dataBytes += block[0];
            if (DGifGetCodeNext(gif.get(), &block) == GIF_ERROR)
                return Fail(error, "a GIF frame's data is damaged or cut short: " + gif::ErrorText(gif->Error));
        }
        if (!checkFrame(*gif, frame, dataBytes, error))
            return false;
        ++frame_;
        pending.clear();
    }
    trailing_ = std::move(pending);
    frame_ = 0;
    return true;
}

bool GifReader::checkFrame(const GifFileType& gif, const GifImageDesc& frame, uint64_t dataBytes,
                           std::string* error) const
{
    const std::string which = "frame " + std::to_string(frame_ + 1);
    if (frame.Width < 1 || frame.Height < 1)
        return Fail(error, "GIF " + which + " has no pixels");
    if (frame.Left < 0 || frame.Top < 0 || frame.Left + frame.Width > gif.SWidth ||
        frame.Top + frame.Height > gif.SHeight)
        return Fail(error, "GIF " + which + " (" + std::to_string(frame.Width) + " x " +
                               std::to_string(frame.Height) + " at " + std::to_string(frame.Left) + ", " +
                               std::to_string(frame.Top) + ") lies outside the screen");
    const uint64_t pixels = static_cast<uint64_t>(frame.Width) * static_cast<uint64_t>(frame.Height);
    if (pixels > dataBytes * kMaxPixelsPerByte)
        return Fail(error, "GIF " + which + " claims " + std::to_string(pixels) +
                               " pixels, more than its " + std::to_string(dataBytes) + " bytes of data can hold");
    return true;
}

// Extensions up to the next frame's descriptor, which is read (`frame`
// true), or to the end of the file.
bool GifReader::readRecords(std::vector<GifExtension>* extensions, bool* frame, std::string* error)
{
    *frame = false;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_.get(), &record) == GIF_ERROR)
            return Fail(error, failure("the GIF file is damaged or cut short: "));
        switch (record) {
        case TERMINATE_RECORD_TYPE: return true;
        case EXTENSION_RECORD_TYPE: {
            GifExtension extension;
            if (!ReadExtension(gif_.get(), &extension, nullptr, error))
                return Fail(error, failure("a GIF extension is damaged or cut short: "));
            extensions->push_back(std::move(extension));
            break;
        }
        case IMAGE_DESC_RECORD_TYPE:
            if (DGifGetImageDesc(gif_.get()) == GIF_ERROR)
                return Fail(error, failure("a GIF frame's header is damaged: "));
            ForgetSavedImages(gif_.get());
            *frame = true;
            return true;
        default: return Fail(error, "the GIF file holds a record of no known type");
        }
    }
}

// The page of the frame whose descriptor was just read.
bool GifReader::startFrame(std::vector<GifExtension> extensions, std::string* error)
{
    const GifImageDesc& frame = gif_->Image;
    ImageHeader header = first_;
    GifForm& form = header.form.gif;
    header.form.kind = ImageFileKind::Gif;
    header.metadata.edit().from = ImageFileKind::Gif;
    header.width = frame.Width;
    header.height = frame.Height;
    header.colorModel = kModelRgb;
    form.left = frame.Left;
    form.top = frame.Top;
    form.interlaced = frame.Interlace;
    form.localTable = frame.ColorMap != nullptr;
    header.palette = frame.ColorMap ? gif::PaletteOf(*frame.ColorMap) : form.globalTable;
    if (header.palette.empty())
        return Fail(error, "GIF frame " + std::to_string(frame_ + 1) + " has no colour table");
    form.transparentIndex = gif::TransparentIndexOf(extensions);
    const size_t entries = header.palette.size() / 3;
    if (form.transparentIndex >= 0 && static_cast<size_t>(form.transparentIndex) < entries) {
        header.paletteAlpha.assign(entries, 255);
        header.paletteAlpha[static_cast<size_t>(form.transparentIndex)] = 0;
    }
    for (const GifExtension& extension : extensions) {
        if (extension.function == COMMENT_EXT_FUNC_CODE) {
            ImageText text;
            text.keyword = "Comment";
            text.text = gif::CommentOf(extension);
            header.metadata.edit().texts.push_back(std::move(text));
        } else if (gif::IsXmp(extension)) {
            header.metadata.edit().xmp = gif::XmpPacketOf(extension);
        }
    }
    form.extensions = std::move(extensions);
    if (frame_ == 0)
        form.trailingExtensions = trailing_;
    header.codecHoldsWholePage = form.interlaced;
    header_ = std::move(header);
    ++frame_;
    nextRow_ = 0;
    whole_.clear();
    return !form.interlaced || readWholeFrame(error);
}

bool GifReader::readWholeFrame(std::string* error)
{
    const uint64_t width = static_cast<uint64_t>(header_.width);
    if (!ResizeBytes(&whole_, width * static_cast<uint64_t>(header_.height)))
        return Fail(error, "out of memory for an interlaced GIF frame of " + std::to_string(header_.width) +
                               " x " + std::to_string(header_.height) + " pixels");
    for (int y : gif::InterlacedRowOrder(header_.height)) {
        if (ReadStopped(stop_, error))
            return false;
        if (DGifGetLine(gif_.get(), &whole_[static_cast<size_t>(y) * width], header_.width) == GIF_ERROR)
            return Fail(error, failure("a GIF frame's data is damaged or cut short: "));
    }
    return true;
}

bool GifReader::readRows(int rows, uint8_t* samples, uint8_t*, std::string* error)
{
    if (rows < 0 || rows > header_.height - nextRow_)
        return Fail(error, "more rows asked for than the GIF frame holds");
    const size_t width = static_cast<size_t>(header_.width);
    for (int r = 0; r < rows; ++r, ++nextRow_) {
        uint8_t* row = samples + static_cast<size_t>(r) * width;
        if (!whole_.empty())
            std::copy_n(&whole_[static_cast<size_t>(nextRow_) * width], width, row);
        else if (DGifGetLine(gif_.get(), row, header_.width) == GIF_ERROR)
            return Fail(error, failure("a GIF frame's data is damaged or cut short: "));
    }
    return true;
}

bool GifReader::nextPage(std::string* error)
{
    error->clear();
    whole_.clear();
    whole_.shrink_to_fit();
    std::vector<GifExtension> extensions;
    bool frame = false;
    if (!readRecords(&extensions, &frame, error) || !frame)
        return false;
    return startFrame(std::move(extensions), error);
}

} // namespace

std::unique_ptr<ImageReader> OpenGifReader(std::FILE* file, const ReadOptions& options, std::string* error)
{
    const int64_t start = FileTell64(file);
    if (start < 0) {
        *error = "the GIF file cannot be read from its start";
        return nullptr;
    }
    auto reader = std::make_unique<GifReader>(file, start, options.stop);
    if (!reader->open(error))
        return nullptr;
    return reader;
}
