// The codec's writer, which opens its file by name, by way of an OutputFile.
#include "host/fxhost/image_codec.h"
#include "host/fxhost/output_file.h"

bool WriteOutputFile(ImageCodec& codec, const std::string& path, const Image& image, std::string* error)
{
    OutputFile output;
    // The codec opens the file by its name: the stream is closed first.
    if (!output.create(path, error) || !output.closeStream(error))
        return false;
    return codec.write(output.temporaryPath(), path, ImageFileKindOf(path), image, error) && output.commit(error);
}
