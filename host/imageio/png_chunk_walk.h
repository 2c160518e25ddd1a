// A walk over a PNG file's chunk headers before libpng reads it: every
// declared length is checked against what the file holds, and the chunks
// whose contents must be known before the image data (texts and tIME may
// follow it) are taken out. CRCs are libpng's to check. No Windows header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/imageio/image_header.h"
#include "host/imageio/metadata_budget.h"
#include "host/imageio/read_stop.h"

// The eight bytes every PNG file begins with.
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The most kinds of passed-over chunks named in words; the rest are counted.
const size_t kPngMostNamedKinds = 8;

struct PngFileMap {
    uint8_t ihdr[13] = {};         // the IHDR chunk's data
    uint64_t imageDataBytes = 0;   // the data of every IDAT chunk
    // sRGB, gAMA, cHRM and tIME as they are, in file order.
    std::vector<PngChunk> verbatim;
    // iCCP, pHYs (before the image data), eXIf and the text chunks
    // (anywhere), whole: length, type, data and CRC, in file order.
    std::vector<uint8_t> metadataChunks;
    // The types of the other ancillary chunks, which are not kept: each
    // once, in file order, the first kPngMostNamedKinds of them; then how
    // many other kinds there were.
    std::vector<std::string> passedOver;
    size_t passedOverUnnamed = 0;
};

// Walks the file from its current position (its signature) to IEND and
// puts the position back. False with a message in words when a chunk's
// declared length runs past the file's end, the chunks are out of order
// for a PNG file, the file ends before its IEND chunk, the metadata chunks
// kept pass `budget` (charged with them), or `stop` asked to stop (checked
// at every chunk).
bool WalkPngChunks(std::FILE* file, ReadStop stop, MetadataBudget* budget, PngFileMap* map, std::string* error);
