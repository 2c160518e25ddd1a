// A file copied page by page through the host's own reader and writer, as
// its pipeline does but without the effect, and the scratch files the image
// layer's tests make and take apart.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/imageio/image_reader.h"
#include "host/imageio/image_writer.h"

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A scratch file's path of this process's own.
inline std::string TempPath(const std::string& name)
{
    const char* folder = std::getenv("TEST_TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp/") + "imageio-" + std::to_string(getpid()) + "-" + name;
}

inline std::string FileBytes(const std::string& path)
{
    std::string bytes;
    File f(std::fopen(path.c_str(), "rb"));
    char buffer[4096];
    size_t n;
    while (f && (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
        bytes.append(buffer, n);
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    File f(std::fopen(path.c_str(), "wb"));
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
}

struct Copied {
    std::vector<ImageHeader> headers;  // each page's, as read
    std::string error;
};

// Every page of `in` through the host's reader into a writer of `kind`, in
// bands of three rows.
inline Copied CopyThroughHost(const std::string& in, const std::string& out, ImageFileKind kind)
{
    Copied copied;
    File input(std::fopen(in.c_str(), "rb"));
    File output(std::fopen(out.c_str(), "wb"));
    std::unique_ptr<ImageReader> reader = OpenImageReader(input.get(), ReadOptions(), &copied.error);
    std::unique_ptr<ImageWriter> writer = OpenImageWriter(output.get(), kind, &copied.error);
    if (!reader || !writer)
        return copied;
    const int kBandRows = 3;
    do {
        const ImageHeader& header = reader->header();
        copied.headers.push_back(header);
        const uint64_t rowBytes = SampleRowBytes(header);
        std::vector<uint8_t> samples(rowBytes * kBandRows), alpha(static_cast<size_t>(header.width) * kBandRows);
        if (!writer->beginPage(header, &copied.error))
            return copied;
        for (int y = 0; y < header.height; y += kBandRows) {
            const int n = std::min(kBandRows, header.height - y);
            uint8_t* a = header.alpha ? alpha.data() : nullptr;
            if (!reader->readRows(n, samples.data(), a, &copied.error) ||
                !writer->writeRows(n, samples.data(), a, &copied.error))
                return copied;
        }
    } while (reader->nextPage(&copied.error));
    if (copied.error.empty())
        writer->finish(&copied.error);
    return copied;
}

// `bytes`, a damaged file of `kind`, copied: it fails with `words` in its
// message before the reader gives any page.
inline void ExpectRefusedBeforeAnyPage(const std::string& bytes, ImageFileKind kind, const std::string& words)
{
    const std::string in = TempPath("hostile"), out = TempPath("hostile-out");
    WriteBytes(in, bytes);
    const Copied copied = CopyThroughHost(in, out, kind);
    EXPECT_NE(std::string::npos, copied.error.find(words)) << copied.error;
    EXPECT_TRUE(copied.headers.empty()) << "a page was given before the fault was seen";
    std::remove(in.c_str());
    std::remove(out.c_str());
}

// The file at `path` opened with a stop that comes at the question after
// `after`: the stop must end the open with kReadStopped, asked no more.
inline long stopQuestions = 0;
inline long stopAfter = 0;
inline bool StopAfterSomeQuestions() { return ++stopQuestions > stopAfter; }

inline void ExpectOpenStoppedAfter(const std::string& path, long after)
{
    SCOPED_TRACE("a stop after " + std::to_string(after) + " questions");
    stopQuestions = 0;
    stopAfter = after;
    ReadOptions options;
    options.stop = StopAfterSomeQuestions;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    std::string error;
    const bool opened = OpenImageReader(file, options, &error) != nullptr;
    std::fclose(file);
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, kReadStopped);
    EXPECT_EQ(stopQuestions, after + 1) << "asked again after the stop";
}
