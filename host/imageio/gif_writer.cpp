// GIF files written frame by frame through giflib: the screen (its size,
// global table and background) from the first page, then each page's
// extension blocks as they were, its descriptor and its rows, compressed as
// they come. An interlaced frame is stored in the order of its passes, so
// its rows are held until the last one arrives. A page from another format
// is one frame on a screen of its size with a colour table of its own, its
// transparent entry in a graphics control block and its comments kept.
#include <algorithm>
#include <vector>

#include "host/imageio/byte_buffer.h"
#include "host/imageio/gif_codec.h"
#include "host/imageio/format_openers.h"

namespace {

const int kMaxDimension = 65535;
const uint8_t kGcbTransparentFlag = 0x01;

bool Fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using MapHandle = std::unique_ptr<ColorMapObject, MapDeleter>;

// The graphics control block that marks `index` transparent, nothing else.
GifExtension TransparencyBlock(int index)
{
    GifExtension extension;
    extension.function = GRAPHICS_EXT_FUNC_CODE;
    extension.blocks.push_back({kGcbTransparentFlag, 0, 0, static_cast<uint8_t>(index)});
    return extension;
}

// The index a page of another format names transparent: its palette's
// first fully transparent entry, or -1.
int TransparentEntry(const ImageHeader& header)
{
    for (size_t i = 0; i < header.paletteAlpha.size(); ++i) {
        if (header.paletteAlpha[i] == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// A GifForm for a page of another format: one frame filling the screen.
GifForm FormOfOtherPage(const ImageHeader& header)
{
    GifForm form;
    form.canvasWidth = header.width;
    form.canvasHeight = header.height;
    form.gif89 = true;
    form.localTable = true;
    form.transparentIndex = TransparentEntry(header);
    if (form.transparentIndex >= 0)
        form.extensions.push_back(TransparencyBlock(form.transparentIndex));
    for (const ImageText& text : header.metadata->texts) {
        if (text.keyword == "Comment")
            form.extensions.push_back(gif::CommentExtensionOf(text.text));
    }
    return form;
}

class GifWriter : public ImageWriter {
public:
    explicit GifWriter(std::FILE* file) : file_(file) {}
    ~GifWriter() override
    {
        if (gif_) {
            int ignored = 0;
            EGifCloseFile(gif_, &ignored);
        }
    }

    bool beginPage(const ImageHeader& header, std::string* error) override;
    bool writeRows(int rows, const uint8_t* samples, const uint8_t* alpha, std::string* error) override;
    bool finish(std::string* error) override;

private:
    bool startFile(const ImageHeader& header, const GifForm& form, bool ownForm, std::string* error);
    bool putExtensions(const std::vector<GifExtension>& extensions, std::string* error);
    bool putInterlaced(std::string* error);
    bool checkIndices(const uint8_t* row, std::string* error) const;
    std::string failure(const char* doing) const { return doing + gif::ErrorText(gif_->Error); }

    std::FILE* file_;
    GifFileType* gif_ = nullptr;
    ImageHeader page_;
    std::vector<GifExtension> trailing_;
    int nextRow_ = 0;
    int tableEntries_ = 0;        // the frame's table as written, a power of two
    std::vector<uint8_t> row_;    // a row as giflib takes it, which it may change
    std::vector<uint8_t> whole_;  // an interlaced frame's rows, top to bottom
};

bool GifWriter::beginPage(const ImageHeader& header, std::string* error)
{
    if (header.palette.empty())
        return Fail(error, "GIF holds only palette images of up to 256 colours");
    if (header.width < 1 || header.height < 1 || header.width > kMaxDimension || header.height > kMaxDimension)
        return Fail(error, "GIF holds no image of " + std::to_string(header.width) + " x " +
                               std::to_string(header.height) + " pixels");
    if (gif_ && nextRow_ != page_.height)
        return Fail(error, "the GIF frame before was not written whole");
    const bool ownForm = header.form.kind == ImageFileKind::Gif && header.form.gif.canvasWidth > 0;
    const GifForm form = ownForm ? header.form.gif : FormOfOtherPage(header);
    if (form.left < 0 || form.top < 0 || form.left + header.width > form.canvasWidth ||
        form.top + header.height > form.canvasHeight)
        return Fail(error, "the GIF frame lies outside the screen");
    if (!gif_ && !startFile(header, form, ownForm, error))
        return false;
    if (!putExtensions(form.extensions, error))
        return false;
    MapHandle local;
    if (form.localTable) {
        local.reset(gif::MapOf(header.palette, header.colorModel));
        if (!local)
            return Fail(error, "GIF holds no colour table of " +
                                   std::to_string(header.palette.size() / (header.colorModel == kModelGrey ? 1 : 3)) +
                                   " colours");
    } else if (!gif_->SColorMap) {
        return Fail(error, "the GIF frame uses a global colour table the file does not have");
    }
    // giflib drops the table of the frame before, without freeing it, when
    // this one has none.
    if (!local && gif_->Image.ColorMap) {
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    if (EGifPutImageDesc(gif_, form.left, form.top, header.width, header.height, form.interlaced, local.get()) ==
        GIF_ERROR)
        return Fail(error, failure("the GIF frame cannot be started: "));
    page_ = header;
    page_.form.gif.interlaced = form.interlaced;
    nextRow_ = 0;
    tableEntries_ = local ? local->ColorCount : gif_->SColorMap->ColorCount;
    whole_.clear();
    if (form.interlaced &&
        !ResizeBytes(&whole_, static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height)))
        return Fail(error, "out of memory for an interlaced GIF frame of " + std::to_string(header.width) + " x " +
                               std::to_string(header.height) + " pixels");
    return true;
}

bool GifWriter::startFile(const ImageHeader& header, const GifForm& form, bool ownForm, std::string* error)
{
    int code = 0;
    gif_ = EGifOpen(file_, gif::WriteToFile, &code);
    if (!gif_)
        return Fail(error, "the GIF file cannot be started: " + gif::ErrorText(code));
    EGifSetGifVersion(gif_, form.gif89 || !form.extensions.empty() || !form.trailingExtensions.empty());
    gif_->AspectByte = form.aspectByte;
    MapHandle global;
    if (!form.globalTable.empty()) {
        global.reset(gif::MapOf(form.globalTable, kModelRgb));
        if (!global)
            return Fail(error, "the GIF file's global colour table is not one GIF holds");
        global->SortFlag = form.sortedTables;
    }
    const int resolution = std::clamp(form.colorResolution, 1, 8);
    if (EGifPutScreenDesc(gif_, form.canvasWidth, form.canvasHeight, resolution, form.backgroundIndex,
                          global.get()) == GIF_ERROR)
        return Fail(error, failure("the GIF screen cannot be written: "));
    trailing_ = form.trailingExtensions;
    if (!ownForm && !header.metadata->xmp.empty())
        trailing_.push_back(gif::XmpExtensionOf(header.metadata->xmp));
    return true;
}

bool GifWriter::putExtensions(const std::vector<GifExtension>& extensions, std::string* error)
{
    for (const GifExtension& extension : extensions) {
        if (EGifPutExtensionLeader(gif_, extension.function) == GIF_ERROR)
            return Fail(error, failure("a GIF extension cannot be written: "));
        for (const std::vector<uint8_t>& block : extension.blocks) {
            if (block.empty() || block.size() > 255)
                return Fail(error, "a GIF extension's sub-block is not one GIF holds");
            if (EGifPutExtensionBlock(gif_, static_cast<int>(block.size()), block.data()) == GIF_ERROR)
                return Fail(error, failure("a GIF extension cannot be written: "));
        }
        if (EGifPutExtensionTrailer(gif_) == GIF_ERROR)
            return Fail(error, failure("a GIF extension cannot be written: "));
    }
    return true;
}

bool GifWriter::writeRows(int rows, const uint8_t* samples, const uint8_t*, std::string* error)
{
    if (!gif_ || rows < 0 || rows > page_.height - nextRow_)
        return Fail(error, "more rows given than the GIF frame holds");
    const size_t width = static_cast<size_t>(page_.width);
    for (int r = 0; r < rows; ++r, ++nextRow_) {
        const uint8_t* row = samples + static_cast<size_t>(r) * width;
        if (!checkIndices(row, error))
            return false;
        if (page_.form.gif.interlaced) {
            std::copy_n(row, width, &whole_[static_cast<size_t>(nextRow_) * width]);
            continue;
        }
        row_.assign(row, row + width);
        if (EGifPutLine(gif_, row_.data(), page_.width) == GIF_ERROR)
            return Fail(error, failure("the GIF rows cannot be written: "));
    }
    if (page_.form.gif.interlaced && nextRow_ == page_.height)
        return putInterlaced(error);
    return true;
}

// giflib cuts every index to the bits of the frame's table, so an index
// past the table would come out as another colour without a word.
bool GifWriter::checkIndices(const uint8_t* row, std::string* error) const
{
    const uint8_t* end = row + page_.width;
    const uint8_t* past = std::find_if(row, end, [this](uint8_t index) { return index >= tableEntries_; });
    if (past == end)
        return true;
    return Fail(error, "a GIF frame's pixel names colour " + std::to_string(*past) + ", past the " +
                           std::to_string(tableEntries_) + " colours of its table");
}

bool GifWriter::putInterlaced(std::string* error)
{
    const size_t width = static_cast<size_t>(page_.width);
    for (int y : gif::InterlacedRowOrder(page_.height)) {
        if (EGifPutLine(gif_, &whole_[static_cast<size_t>(y) * width], page_.width) == GIF_ERROR)
            return Fail(error, failure("the GIF rows cannot be written: "));
    }
    whole_.clear();
    whole_.shrink_to_fit();
    return true;
}

bool GifWriter::finish(std::string* error)
{
    if (!gif_ || nextRow_ != page_.height)
        return Fail(error, "the GIF file ends before its last frame is whole");
    if (!putExtensions(trailing_, error))
        return false;
    int code = 0;
    GifFileType* gif = gif_;
    gif_ = nullptr;
    if (EGifCloseFile(gif, &code) == GIF_ERROR)
        return Fail(error, "the GIF file cannot be ended: " + gif::ErrorText(code));
    if (std::fflush(file_) != 0 || std::ferror(file_))
        return Fail(error, "the GIF file cannot be written");
    return true;
}

} // namespace

std::unique_ptr<ImageWriter> OpenGifWriter(std::FILE* file, std::string*)
{
    return std::make_unique<GifWriter>(file);
}
