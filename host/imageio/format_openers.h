// Each format's reader and writer, which OpenImageReader and OpenImageWriter
// (image_io.cpp) open once the format is known: private to the image layer,
// whose users open files by their signature or the output's kind. No Windows
// header.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "host/imageio/image_reader.h"
#include "host/imageio/image_writer.h"

// The file's signature was seen; otherwise as OpenImageReader.
std::unique_ptr<ImageReader> OpenJpegReader(std::FILE* file, const ReadOptions& options, std::string* error);
std::unique_ptr<ImageReader> OpenPngReader(std::FILE* file, const ReadOptions& options, std::string* error);
std::unique_ptr<ImageReader> OpenTiffReader(std::FILE* file, const ReadOptions& options, std::string* error);
std::unique_ptr<ImageReader> OpenBmpReader(std::FILE* file, const ReadOptions& options, std::string* error);
std::unique_ptr<ImageReader> OpenGifReader(std::FILE* file, const ReadOptions& options, std::string* error);
std::unique_ptr<ImageReader> OpenWebpReader(std::FILE* file, const ReadOptions& options, std::string* error);

// As OpenImageWriter, for a page of the writer's own format.
std::unique_ptr<ImageWriter> OpenJpegWriter(std::FILE* file, std::string* error);
std::unique_ptr<ImageWriter> OpenPngWriter(std::FILE* file, std::string* error);
std::unique_ptr<ImageWriter> OpenTiffWriter(std::FILE* file, std::string* error);
std::unique_ptr<ImageWriter> OpenBmpWriter(std::FILE* file, std::string* error);
std::unique_ptr<ImageWriter> OpenGifWriter(std::FILE* file, std::string* error);
std::unique_ptr<ImageWriter> OpenWebpWriter(std::FILE* file, std::string* error);
