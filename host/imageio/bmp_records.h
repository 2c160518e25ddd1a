// The BMP file's fixed records as byte offsets, read and written only
// through byte_order.h's little-endian accessors, so no structure's packing or
// the host's byte order ever matters. No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/imageio/byte_order.h"

namespace bmp {

// ---- The file header: 14 bytes at the file's start.
const size_t kFileHeaderSize = 14;
const size_t kFileSignature = 0;     // "BM"
const size_t kFileSize = 2;          // u32, the whole file
const size_t kFilePixelOffset = 10;  // u32, where the rows start
static_assert(kFilePixelOffset + 4 == kFileHeaderSize, "the file header ends after the pixel offset");

// ---- The info header, at kFileHeaderSize; offsets from its own start.
const size_t kInfoSize = 0;  // u32, which header this is

// The 12-byte core header of the oldest files.
const size_t kCoreWidth = 4;      // u16
const size_t kCoreHeight = 6;     // u16, always bottom-up
const size_t kCoreBitCount = 10;  // u16
const size_t kCoreHeaderSize = 12;
static_assert(kCoreBitCount + 2 == kCoreHeaderSize, "the core header ends after its bit count");

// The 40-byte header and the longer ones that begin with it.
const size_t kWidth = 4;           // i32
const size_t kHeight = 8;          // i32, negative for top-down rows
const size_t kPlanes = 12;         // u16, 1
const size_t kBitCount = 14;       // u16
const size_t kCompression = 16;    // u32
const size_t kImageSize = 20;      // u32, bytes of rows (0 allowed when uncompressed)
const size_t kXPelsPerMeter = 24;  // i32
const size_t kYPelsPerMeter = 28;  // i32
const size_t kColoursUsed = 32;    // u32, palette entries (0: all 2^bits)
const size_t kColoursImportant = 36;
const size_t kInfoHeaderSize = 40;
static_assert(kColoursImportant + 4 == kInfoHeaderSize, "the 40-byte header ends after its important colours");

// Masks, inside the header from 52 bytes up (after a 40-byte header, the
// masks follow it instead).
const size_t kRedMask = 40;
const size_t kGreenMask = 44;
const size_t kBlueMask = 48;
const size_t kAlphaMask = 52;
const size_t kV2HeaderSize = 52;
const size_t kV3HeaderSize = 56;
static_assert(kBlueMask + 4 == kV2HeaderSize && kAlphaMask + 4 == kV3HeaderSize, "the masks end the V2 and V3 headers");

// Colour space, up to the 108-byte V4 header, and the profile of the
// 124-byte V5 header.
const size_t kColourSpaceType = 56;  // u32
const size_t kEndpoints = 60;        // 36 bytes
const size_t kGammas = 96;           // 12 bytes
const size_t kV4HeaderSize = 108;
static_assert(kEndpoints + 36 == kGammas && kGammas + 12 == kV4HeaderSize, "endpoints and gammas end the V4 header");
const size_t kIntent = 108;          // u32
const size_t kProfileOffset = 112;   // u32, from the info header's start
const size_t kProfileSize = 116;     // u32
const size_t kV5Reserved = 120;
const size_t kV5HeaderSize = 124;
static_assert(kV5Reserved + 4 == kV5HeaderSize, "the V5 header ends after its reserved field");

// Compression codes.
const uint32_t kRgb = 0;
const uint32_t kRle8 = 1;
const uint32_t kRle4 = 2;
const uint32_t kBitFields = 3;
const uint32_t kJpeg = 4;
const uint32_t kPng = 5;
const uint32_t kAlphaBitFields = 6;

// Colour space types of the V4 and V5 headers ("sRGB", "MBED" as numbers).
const uint32_t kSrgbSpace = 0x73524742;
const uint32_t kEmbeddedProfile = 0x4D424544;
const uint32_t kLinkedProfile = 0x4C494E4B;  // "LINK": the profile data is a file's name
const uint32_t kIntentImages = 4;  // perceptual

const size_t kPaletteEntryBytes = 4;      // blue, green, red, 0
const size_t kCorePaletteEntryBytes = 3;  // blue, green, red

// Masks of the uncompressed 16- and 32-bit rows.
const uint32_t kRed555 = 0x7C00, kGreen555 = 0x03E0, kBlue555 = 0x001F;
const uint32_t kRed888 = 0x00FF0000, kGreen888 = 0x0000FF00, kBlue888 = 0x000000FF, kAlpha888 = 0xFF000000;

// The header's signed fields (a top-down height).
inline int32_t LoadSigned32(const uint8_t* p) { return static_cast<int32_t>(LoadLittle32(p)); }

// Bytes of one stored row: whole 32-bit words, as every BMP pads them.
inline uint64_t RowStride(uint64_t width, unsigned bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }
// Bytes of one row's pixels, without the padding.
inline uint64_t RowPixelBytes(uint64_t width, unsigned bitsPerPixel) { return (width * bitsPerPixel + 7) / 8; }

} // namespace bmp
