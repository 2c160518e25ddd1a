#include "host/imageio/image_reader.h"

std::unique_ptr<ImageReader> OpenJpegReader(std::FILE*, const ReadOptions&, std::string* error)
{
    *error = "reading jpeg files is not built yet";
    return nullptr;
}
