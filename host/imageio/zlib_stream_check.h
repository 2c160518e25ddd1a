// Whether a zlib stream (a Deflate strip or tile of a TIFF file) runs whole
// to its end with its checksum right. libtiff stops inflating a strip once
// it has the strip's bytes, so damage that leaves the stream decodable, or
// a checksum that does not match, would give wrong samples unseen. No
// Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// False with what is wrong, in words, when the stream is damaged or ends
// before its end; bytes after the end are the writer's and are let be.
bool ZlibStreamIsWhole(const uint8_t* data, size_t size, std::string* error);
