// Every decoder on arbitrary bytes: open, read every page band by band. A
// finding is a crash, a sanitizer report, or a reader that claims more than
// the bytes can hold.
#include <cstdio>
#include <string>
#include <vector>

#include "host/imageio/image_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Bands of a few rows, as the host reads them; a header that asks for
// more than this many bytes of one band is refused by the host anyway.
const int kBandRows = 7;
const uint64_t kMaxBandBytes = 64u << 20;

void ReadEveryPage(ImageReader& reader)
{
    std::string error;
    do {
        const ImageHeader& header = reader.header();
        FUZZ_CHECK(header.width >= 1 && header.height >= 1);
        const uint64_t rowBytes = SampleRowBytes(header);
        FUZZ_CHECK(rowBytes > 0);
        if (rowBytes * kBandRows > kMaxBandBytes)
            return;
        std::vector<uint8_t> samples(static_cast<size_t>(rowBytes) * kBandRows);
        std::vector<uint8_t> alpha(header.alpha ? static_cast<size_t>(header.width) * kBandRows : 0);
        for (int y = 0; y < header.height; y += kBandRows) {
            const int rows = header.height - y < kBandRows ? header.height - y : kBandRows;
            if (!reader.readRows(rows, samples.data(), header.alpha ? alpha.data() : nullptr, &error)) {
                FUZZ_CHECK(!error.empty());
                return;
            }
        }
    } while (reader.nextPage(&error));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    for (bool reduce : {false, true}) {
        std::rewind(file);
        ReadOptions options;
        options.reduceTo8Bits = reduce;
        std::string error;
        std::unique_ptr<ImageReader> reader = OpenImageReader(file, options, &error);
        if (reader)
            ReadEveryPage(*reader);
        else
            FUZZ_CHECK(!error.empty());
    }
    std::fclose(file);
    return 0;
}
