#include "host/imageio/image_writer.h"

std::unique_ptr<ImageWriter> OpenBmpWriter(std::FILE*, std::string* error)
{
    *error = "writing bmp files is not built yet";
    return nullptr;
}
