#include "host/imageio/image_reader.h"

std::unique_ptr<ImageReader> OpenBmpReader(std::FILE*, const ReadOptions&, std::string* error)
{
    *error = "reading bmp files is not built yet";
    return nullptr;
}
