/*
 * Inflates a zlib stream to its end into a scratch buffer that each round overwrites, leaving it
 * to zlib to find damage and compare the checksum.
 */
#include "host/imageio/zlib_stream_check.h"

#include <zlib.h>

#include <climits>

bool ZlibStreamIsWhole(const uint8_t* data, size_t size, std::string* error)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        *error = "not enough memory to check its Deflate data";
        return false;
    }
    // The inflated bytes are not kept: only the stream's end is sought.
    uint8_t scratch[1 << 15];
    stream.next_in = const_cast<Bytef*>(data);
    size_t left = size;
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream.avail_in == 0) {
            // avail_in is a uInt, which can be narrower than size_t, so larger data goes in by
            // pieces.
            const uInt take = left > UINT_MAX ? UINT_MAX : static_cast<uInt>(left);
            if (take == 0)
                break;
            stream.avail_in = take;
            left -= take;
        }
        stream.next_out = scratch;
        stream.avail_out = sizeof scratch;
        status = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR means only that this call could get no further; with input left, the next
        // round supplies more.
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && left > 0)
            status = Z_OK;
    }
    // inflate reports Z_STREAM_END only once the checksum has matched. Empty input leaves status
    // at Z_OK and so counts as cut short.
    const bool whole = status == Z_STREAM_END;
    if (!whole)
        *error = status == Z_DATA_ERROR && stream.msg ? std::string("its Deflate data is damaged (") + stream.msg + ")"
                                                      : "its Deflate data ends before the stream does";
    inflateEnd(&stream);
    return whole;
}
