/*
 * Moves a picture between a file and memory in one piece. Reading opens the file, sizes the image
 * from the reader's header and fills it; writing builds a header from the image and commits the
 * output once the writer has finished. Each step runs only if the one before succeeded, and the
 * failing step leaves its message in `error`.
 */
#include "host/run/whole_image_file.h"

#include <new>

#include "host/imageio/file_names.h"
#include "host/imageio/image_reader.h"
#include "host/imageio/image_writer.h"
#include "host/imageio/row_conversion.h"
#include "host/run/input_file.h"
#include "host/run/output_file.h"

namespace {

// A preview is scaled down from the whole image: more than this is refused
// rather than risked in a 32-bit process.
const uint64_t kMaxWholeImageBytes = 512u << 20;

bool ReadAll(ImageReader& reader, Image* image, std::string* error)
{
    const ImageHeader& header = reader.header();
    // Multiplied in 64 bits, so a huge header cannot wrap a 32-bit size. At three bytes a pixel,
    // 14,000 x 14,000 gives 588,000,000, above the limit of 536,870,912.
    const uint64_t bytes = SampleRowBytes(header) * static_cast<uint64_t>(header.height);
    if (bytes == 0 || bytes > kMaxWholeImageBytes) {
        *error = "too large to show whole (" + std::to_string(header.width) + " x " +
                 std::to_string(header.height) + ")";
        return false;
    }
    if (!AllocateImage(image, header.width, header.height, header.colorModel)) {
        *error = "not enough memory for the image";
        return false;
    }
    const size_t pixels = static_cast<size_t>(header.width) * header.height;
    if (header.alpha)
        image->alpha.resize(pixels);
    if (header.palette.empty())
        return reader.readRows(header.height, image->samples.data(), image->alpha.data(), error);
    // Palette rows arrive as one index per pixel and are expanded afterwards; a 768-byte palette
    // at 3 bytes a colour has 256 entries.
    std::vector<uint8_t> indices(pixels);
    if (!reader.readRows(header.height, indices.data(), image->alpha.data(), error))
        return false;
    const int bpp = BytesPerPixel(header.colorModel);
    ExpandIndices(indices.data(), pixels, header.palette.data(), header.palette.size() / bpp, bpp,
                  image->samples.data());
    return true;
}

} // namespace

bool ReadImageFile(const std::string& path, Image* image, std::string* error)
{
    // Declared before the reader, so it is destroyed after it and the stream outlives its user.
    InputFile input;
    std::unique_ptr<ImageReader> reader;
    try {
        if (input.open(path, error))
            reader = OpenImageReader(input.stream(), ReadOptions(), error);
        if (reader && ReadAll(*reader, image, error))
            return true;
    } catch (const std::bad_alloc&) {
        *error = "not enough memory for the image";
    }
    *error = path + ": " + *error;
    return false;
}

bool WriteImageFile(const std::string& path, const Image& image, std::string* error)
{
    ImageHeader header;
    header.width = image.width;
    header.height = image.height;
    header.colorModel = image.colorModel;
    header.alpha = !image.alpha.empty();
    header.form.kind = ImageFileKindOf(path);
    OutputFile output;
    // The message from create already names the output, so no path is put in front.
    if (!output.create(path, error))
        return false;
    std::unique_ptr<ImageWriter> writer = OpenImageWriter(output.stream(), header.form.kind, error);
    // The commit comes last: any earlier failure leaves the output uncommitted, so a half-written
    // image does not land at `path`.
    if (writer && writer->beginPage(header, error) &&
        writer->writeRows(image.height, image.samples.data(), header.alpha ? image.alpha.data() : nullptr, error) &&
        writer->finish(error) && output.commit(error))
        return true;
    *error = path + ": " + *error;
    return false;
}
