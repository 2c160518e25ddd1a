#include "host/imageio/image_reader.h"

std::unique_ptr<ImageReader> OpenTiffReader(std::FILE*, const ReadOptions&, std::string* error)
{
    *error = "reading tiff files is not built yet";
    return nullptr;
}
