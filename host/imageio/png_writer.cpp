#include "host/imageio/image_writer.h"

std::unique_ptr<ImageWriter> OpenPngWriter(std::FILE*, std::string* error)
{
    *error = "writing png files is not built yet";
    return nullptr;
}
