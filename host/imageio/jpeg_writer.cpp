#include "host/imageio/image_writer.h"

std::unique_ptr<ImageWriter> OpenJpegWriter(std::FILE*, std::string* error)
{
    *error = "writing jpeg files is not built yet";
    return nullptr;
}
