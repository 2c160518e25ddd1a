/*
 * Serves an image from memory through the reader interface: the constructor fills the header from
 * the image, and each readRows() copies the next rows and moves next_ past them.
 */
#include "host/run/memory_image_reader.h"

#include <cstring>

namespace {

class MemoryImageReader : public ImageReader {
public:
    explicit MemoryImageReader(const Image& image) : image_(image)
    {
        header_.width = image.width;
        header_.height = image.height;
        header_.colorModel = image.colorModel;
        header_.alpha = !image.alpha.empty();
    }

    bool readRows(int rows, uint8_t* samples, uint8_t* alpha, std::string* error) override
    {
        // Subtracting keeps the test from overflowing on a huge row count. With height 10 and
        // next_ at 8, 2 rows pass and 3 are refused, leaving next_ as it was.
        if (rows < 0 || rows > image_.height - next_) {
            *error = "no more rows in the image";
            return false;
        }
        const size_t rowBytes = static_cast<size_t>(image_.width) * BytesPerPixel(image_.colorModel);
        std::memcpy(samples, image_.samples.data() + next_ * rowBytes, rows * rowBytes);
        if (header_.alpha && alpha)
            std::memcpy(alpha, image_.alpha.data() + static_cast<size_t>(next_) * image_.width,
                        static_cast<size_t>(rows) * image_.width);
        next_ += rows;
        return true;
    }

private:
    const Image image_;
    int next_ = 0;
};

} // namespace

std::unique_ptr<ImageReader> OpenMemoryImageReader(const Image& image)
{
    return std::unique_ptr<ImageReader>(new MemoryImageReader(image));
}
