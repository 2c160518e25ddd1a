#include "host/run/folder_inputs.h"

#include <windows.h>

#include <algorithm>

#include "host/driver/system_text.h"
#include "host/imageio/file_names.h"
#include "host/run/output_file.h"
#include "host/run/system_names.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char SeparatorOf(const std::string& path)
{
    const size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? '/' : path[at];
}

std::string Joined(const std::string& folder, const std::string& name, char separator)
{
    return folder.empty() || IsSeparator(folder.back()) ? folder + name : folder + separator + name;
}

// Every name in `folder`: under ./fx the folder goes through the passage
// that keeps its name's every character (a * or a : in it is no pattern
// and no drive), and only the last part is the pattern.
std::wstring EveryNameIn(const std::string& folder, char separator)
{
    if (UserNameStyle() == NameStyle::Windows)
        return Widen(Joined(folder, "*", separator));
    std::wstring pattern = SystemPathOf(folder.empty() ? "." : folder);
    if (pattern.empty() || pattern.back() != L'\\')
        pattern += L'\\';
    return pattern + L'*';
}

// `ancestors`: the folders the walk is inside, by identity. A folder that
// is one of them (a link back up the tree) is passed over: walked again,
// it would be listed, and mirrored, once per level until the path is too
// long for the system.
void Collect(const std::string& folder, char separator, std::vector<FileId>* ancestors,
             std::vector<std::string>* files)
{
    const size_t outer = ancestors->size();
    FileId id;
    if (FileIdOf(folder.empty() ? "." : folder, &id)) {
        for (const FileId& above : *ancestors) {
            if (!(above < id) && !(id < above))
                return;
        }
        ancestors->push_back(id);
    }
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(EveryNameIn(folder, separator).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        ancestors->resize(outer);
        return;
    }
    std::vector<std::string> names, folders;
    do {
        const std::string name = Narrow(found.cFileName);
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            folders.push_back(name);
        else if (ImageFileKindOf(name) != ImageFileKind::Unknown)
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : names)
        files->push_back(Joined(folder, name, separator));
    for (const std::string& name : folders)
        Collect(Joined(folder, name, separator), separator, ancestors, files);
    ancestors->resize(outer);
}

} // namespace

std::vector<std::string> ImageFilesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    std::vector<FileId> ancestors;
    Collect(folder, SeparatorOf(folder), &ancestors, &files);
    return files;
}

std::string MirroredPath(const std::string& outDir, const std::string& folder, const std::string& file)
{
    size_t below = folder.size();
    while (below < file.size() && IsSeparator(file[below]))
        ++below;
    return Joined(outDir, file.substr(below), SeparatorOf(outDir.find_first_of("\\/") != std::string::npos ? outDir : file));
}
