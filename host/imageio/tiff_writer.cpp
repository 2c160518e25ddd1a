#include "host/imageio/image_writer.h"

std::unique_ptr<ImageWriter> OpenTiffWriter(std::FILE*, std::string* error)
{
    *error = "writing tiff files is not built yet";
    return nullptr;
}
