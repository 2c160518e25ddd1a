#include "host/imageio/image_reader.h"

std::unique_ptr<ImageReader> OpenPngReader(std::FILE*, const ReadOptions&, std::string* error)
{
    *error = "reading png files is not built yet";
    return nullptr;
}
