#include "host/imageio/file_names.h"

#include <cctype>

namespace {

std::string LowerExtension(const std::string& path)
{
    const std::string name = FileNamePart(path);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return std::string();
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

} // namespace

ImageFileKind ImageFileKindOf(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    if (ext == "png")
        return ImageFileKind::Png;
    if (ext == "bmp" || ext == "dib")
        return ImageFileKind::Bmp;
    if (ext == "tif" || ext == "tiff")
        return ImageFileKind::Tiff;
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe")
        return ImageFileKind::Jpeg;
    if (ext == "gif")
        return ImageFileKind::Gif;
    return ImageFileKind::Unknown;
}

std::string FileNamePart(const std::string& path)
{
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderPartOf(const std::string& path)
{
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string OutputPathIn(const std::string& folder, const std::string& input)
{
    if (folder.empty())
        return FileNamePart(input);
    std::string path = folder;
    if (!IsSeparator(path.back()) && path.back() != ':') {
        const size_t inFolder = folder.find_last_of("\\/");
        const size_t inInput = input.find_last_of("\\/");
        path += inFolder != std::string::npos ? folder[inFolder] : inInput != std::string::npos ? input[inInput] : '/';
    }
    return path + FileNamePart(input);
}
