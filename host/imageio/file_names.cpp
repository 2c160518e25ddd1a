/*
 * Works on image paths purely as text; no file is touched. NameStart finds the one point where a
 * path splits into folder and name, and the name, folder, batch output and refusal functions build
 * on it, so they agree on what a separator or drive is in each NameStyle. The extension lookup
 * splits in the default Windows style. UnixPassageOf stands apart: it cuts an absolute Unix path
 * into parts itself and joins them again with backslashes.
 */
#include "host/imageio/file_names.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

std::string LowerExtension(const std::string& path)
{
    // Only the name part is searched, so a dot in a folder does not count: "a.b/c" has no
    // extension.
    const std::string name = FileNamePart(path);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return std::string();
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool IsSeparator(char c, NameStyle style) { return c == '/' || (style == NameStyle::Windows && c == '\\'); }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Where the folder part of a path ends (one past its last separator or
// drive colon); 0 for a bare name. Only "X:" at the start names a drive: a
// colon later on ("photo:x.png") belongs to the name.
size_t NameStart(const std::string& path, NameStyle style)
{
    // Counts down with i one past the character tested, so the separator stays with the folder:
    // "a/b.png" gives 2.
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1], style))
            return i;
    }
    // Reached only when no separator was found; "C:\x" has already been split after its backslash,
    // while "C:x" splits here.
    if (style == NameStyle::Windows && path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0]))
        return 2;
    return 0;
}

// UTF-16 units of a UTF-8 name: one per character, two beyond U+FFFF.
size_t Utf16Units(const std::string& utf8)
{
    size_t units = 0;
    for (unsigned char c : utf8) {
        // UTF-8 continuation bytes (10xxxxxx) add nothing; a lead byte of 0xF0 or more starts a
        // character that takes a surrogate pair.
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, whatever follows a dot.
bool IsDeviceName(const std::string& name)
{
    // Cut at the first dot, not the last, so "nul.tar.gz" is tested as "NUL"; the loop below makes
    // "con .txt" a "CON" too.
    std::string base = Upper(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
        return true;
    // The length test comes first, which makes base[3] valid and lets "COM10" through.
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

// No separators here, as the name was cut after the last one; a colon can remain, as in
// "photo:x.png".
const char kWindowsRefuses[] = "<>:\"|?*";

std::string WindowsNameReason(const std::string& name)
{
    if (IsDeviceName(name))
        return "Windows takes " + name + " for a device, not a file";
    for (unsigned char c : name) {
        // The control code test must come first: strchr would also match a zero byte, at the
        // list's own terminator.
        if (c < 0x20 || std::strchr(kWindowsRefuses, c))
            return "Windows refuses the character " +
                   (c < 0x20 ? "with code " + std::to_string(c) : "'" + std::string(1, static_cast<char>(c)) + "'") +
                   " in a file name";
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return "Windows drops the dot or space at the end of a file name";
    if (Utf16Units(name) > kMostNameUnits)
        return "its file name is " + std::to_string(Utf16Units(name)) + " characters long, more than the " +
               std::to_string(kMostNameUnits) + " a folder holds";
    return std::string();
}

std::string UnixNameReason(const std::string& path, const std::string& name)
{
    // The whole path is searched, since a backslash in a folder's name is as much an obstacle as
    // one in the file's.
    if (path.find('\\') != std::string::npos)
        return "its name holds a backslash, which no Windows program can be given under Wine";
    // Bytes count here, not characters: 128 two-byte letters make 256 and are refused.
    if (name.size() > kMostNameUnits)
        return "its file name is " + std::to_string(name.size()) + " bytes long, more than the " +
               std::to_string(kMostNameUnits) + " a folder holds";
    return std::string();
}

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
    if (ext == "webp")
        return ImageFileKind::Webp;
    return ImageFileKind::Unknown;
}

std::string FileNamePart(const std::string& path, NameStyle style)
{
    return path.substr(NameStart(path, style));
}

std::string FolderPartOf(const std::string& path, NameStyle style)
{
    return path.substr(0, NameStart(path, style));
}

std::string OutputPathIn(const std::string& folder, const std::string& input, NameStyle style)
{
    if (folder.empty()) {
        // "C:x" alone would name drive C; the name stays in the current folder.
        const std::string name = FileNamePart(input, style);
        // The input "in/C:x" leaves the name "C:x", which becomes "./C:x".
        return NameStart(name, style) == 0 ? name : "./" + name;
    }
    std::string path = folder;
    // Equal when the folder already ends in a separator or is a bare drive: "C:" gives "C:x.png",
    // with nothing put between.
    if (NameStart(path, style) != path.size()) {
        const char* separators = style == NameStyle::Windows ? "\\/" : "/";
        const size_t inFolder = folder.find_last_of(separators);
        const size_t inInput = input.find_last_of(separators);
        // "out" with the input "in\a.png" gives "out\a.png" in Windows style.
        path += inFolder != std::string::npos ? folder[inFolder] : inInput != std::string::npos ? input[inInput] : '/';
    }
    return path + FileNamePart(input, style);
}

std::string UnwritableNameReason(const std::string& path, NameStyle style)
{
    const std::string name = FileNamePart(path, style);
    return style == NameStyle::Windows ? WindowsNameReason(name) : UnixNameReason(path, name);
}

bool UnixPassageOf(const std::string& name, const std::string& folder, std::string* passage)
{
    if (name.find('\\') != std::string::npos)
        return false;
    // An absolute name ignores `folder`. From "/a/b", the name "../c.png" becomes "/a/b/../c.png",
    // whose parts end as a and c.png.
    const std::string whole = !name.empty() && name[0] == '/' ? name : folder + "/" + name;
    std::vector<std::string> parts;
    for (size_t at = 0; at <= whole.size();) {
        size_t end = whole.find('/', at);
        if (end == std::string::npos)
            end = whole.size();
        const std::string part = whole.substr(at, end - at);
        if (part == "..") {
            // At the root, ".." has nothing to remove and stays there. Parts are resolved as text,
            // so symbolic links are not followed.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    *passage = "\\\\?\\unix";
    for (const std::string& part : parts)
        *passage += "\\" + part;
    // The root itself has no parts but still needs its separator.
    if (parts.empty())
        *passage += "\\";
    return true;
}
