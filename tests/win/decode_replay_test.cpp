// The 32-bit readers, as the host runs them under Wine, on what the native
// fuzz runs start from and found, and on the codec projects' own test
// images with truncations and damaged bytes of each: every file reads
// whole or is refused in words, and none crashes. (libFuzzer has no i686
// Windows build; this is the decode target's replay.)
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/imageio/image_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Unix folders, reached through Wine's Z: drive.
std::wstring OnDriveZ(const std::string& unixPath)
{
    std::wstring path = L"Z:";
    for (char c : unixPath)
        path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return path;
}

// Every file below `folder` whose name ends in one of `endings` (all
// files when none is given), in no particular order.
void FilesUnder(const std::wstring& folder, const std::vector<std::wstring>& endings, std::vector<std::wstring>* files)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            FilesUnder(path, endings, files);
            continue;
        }
        bool wanted = endings.empty();
        for (const std::wstring& ending : endings)
            wanted = wanted || (name.size() >= ending.size() &&
                                _wcsicmp(name.c_str() + name.size() - ending.size(), ending.c_str()) == 0);
        if (wanted)
            files->push_back(path);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

Bytes FileBytes(const std::wstring& path)
{
    Bytes bytes;
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return bytes;
    uint8_t buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return bytes;
}

// Bands of a few rows, as the host reads them; pages whose bands would take
// more than the host gives one are passed over, as it refuses them.
const int kBandRows = 7;
const uint64_t kMostBandBytes = 64u << 20;

// Reads every page of `bytes` band by band; the words of a refusal or a
// failure, empty when the whole file was read.
std::string ReadWhole(const Bytes& bytes)
{
    std::FILE* file = std::tmpfile();
    if (!file)
        return "no scratch file";
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    std::string error;
    std::unique_ptr<ImageReader> reader = OpenImageReader(file, ReadOptions(), &error);
    if (reader) {
        do {
            const ImageHeader& h = reader->header();
            const uint64_t rowBytes = SampleRowBytes(h);
            if (rowBytes == 0 || rowBytes * kBandRows > kMostBandBytes) {
                error = "too large for a band";
                break;
            }
            std::vector<uint8_t> samples(static_cast<size_t>(rowBytes) * kBandRows);
            std::vector<uint8_t> alpha(h.alpha ? size_t(h.width) * kBandRows : 0);
            bool ok = true;
            for (int y = 0; ok && y < h.height; y += kBandRows)
                ok = reader->readRows(std::min(kBandRows, h.height - y), samples.data(),
                                      h.alpha ? alpha.data() : nullptr, &error);
            if (!ok)
                break;
        } while (reader->nextPage(&error));
    }
    reader.reset();
    std::fclose(file);
    return error;
}

// The file, a few truncations of it and a few copies with a byte damaged.
std::vector<Bytes> WithMutations(const Bytes& file)
{
    std::vector<Bytes> all = {file};
    for (size_t cut : {size_t(8), size_t(33), file.size() / 3, file.size() / 2, file.size() - 1}) {
        if (cut < file.size())
            all.emplace_back(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    for (size_t at : {size_t(17), size_t(100), file.size() / 4, file.size() / 2 + 3}) {
        if (at < file.size()) {
            all.push_back(file);
            all.back()[at] ^= 0xA5;
        }
    }
    return all;
}

TEST(I686Readers, NativeFuzzSeedsAndFindingsReadWholeOrAreRefusedInWords)
{
    std::vector<std::wstring> files;
    for (const char* folder : {FX_FUZZ_TREE "/fuzz-seeds/image_decode_fuzz",
                               FX_FUZZ_TREE "/fuzz-run/image_decode_fuzz/corpus",
                               FX_FUZZ_TREE "/fuzz-run/image_roundtrip_fuzz/corpus"})
        FilesUnder(OnDriveZ(folder), {}, &files);
    if (files.empty())
        GTEST_SKIP() << "no fuzz tree beside this one (" << FX_FUZZ_TREE << ")";
    for (const std::wstring& path : files) {
        const std::string error = ReadWhole(FileBytes(path));
        // A refusal says something; success says nothing.
        EXPECT_TRUE(error.empty() || error.size() > 3) << "'" << error << "'";
    }
}

TEST(I686Readers, TheCodecProjectsTestImagesAndDamagedCopiesReadWholeOrAreRefusedInWords)
{
    std::vector<std::wstring> files;
    const std::string sources = FX_CODEC_SOURCES;
    FilesUnder(OnDriveZ(sources + "/libpng1.6/contrib/pngsuite"), {L".png"}, &files);
    FilesUnder(OnDriveZ(sources + "/tiff/test/images"), {L".tif", L".tiff"}, &files);
    FilesUnder(OnDriveZ(sources + "/libjpeg-turbo/testimages"), {L".jpg", L".bmp"}, &files);
    FilesUnder(OnDriveZ(sources + "/giflib/pic"), {L".gif"}, &files);
    FilesUnder(OnDriveZ(sources + "/libwebp/examples"), {L".webp"}, &files);
    if (files.size() < 50)
        GTEST_SKIP() << "the codec sources are not in " << sources << " (cmake/setup.sh fetches them)";
    int read = 0;
    for (const std::wstring& path : files) {
        for (const Bytes& bytes : WithMutations(FileBytes(path))) {
            const std::string error = ReadWhole(bytes);
            EXPECT_TRUE(error.empty() || error.size() > 3) << "'" << error << "'";
            read += error.empty();
        }
    }
    EXPECT_GT(read, 100) << "files read whole";
}

} // namespace
