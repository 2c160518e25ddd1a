#include "host/imageio/tiff_quality.h"

#include <csetjmp>
#include <vector>

#include "host/imageio/jpeg_codec.h"

namespace {

const size_t kMaxTableBytes = 64 * 1024;  // tables come before the first scan

// The quantisation tables 0 (luma) and 1 (chroma) of a JPEG stream's
// header, as libjpeg reads them (natural order): a TIFF's JPEGTables, an
// abbreviated stream of tables only, or the start of a strip that holds its
// own. False when there is no table 0. The library's errors jump back
// here, a frame that owns nothing with a destructor.
bool ReadJpegTables(const uint8_t* data, size_t size, uint16_t* luma, uint16_t* chroma, bool* hasChroma)
{
    jpeg_decompress_struct info;
    JpegErrorTrap trap;
    JpegErrorTrapInstall(&trap, reinterpret_cast<jpeg_common_struct*>(&info));
    bool hasLuma = false;
    *hasChroma = false;
    if (setjmp(trap.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
        jpeg_read_header(&info, FALSE);
        const JQUANT_TBL* const* tables = info.quant_tbl_ptrs;
        hasLuma = tables[0] != nullptr;
        *hasChroma = tables[1] != nullptr;
        for (int i = 0; i < kJpegTableEntries; ++i) {
            luma[i] = hasLuma ? tables[0]->quantval[i] : 0;
            chroma[i] = *hasChroma ? tables[1]->quantval[i] : 0;
        }
    }
    jpeg_destroy_decompress(&info);
    return hasLuma;
}

int QualityOf(const uint8_t* data, size_t size)
{
    uint16_t luma[kJpegTableEntries], chroma[kJpegTableEntries];
    bool hasChroma = false;
    if (!ReadJpegTables(data, size, luma, chroma, &hasChroma))
        return 0;
    return EstimateJpegQuality(luma, hasChroma ? chroma : nullptr);
}

} // namespace

int EstimateTiffJpegQuality(TIFF* tiff)
{
    uint32_t count = 0;
    const uint8_t* tables = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &count, &tables) && tables) {
        const int quality = QualityOf(tables, count);
        if (quality > 0)
            return quality;
    }
    const uint64_t stored = TIFFGetStrileByteCount(tiff, 0);
    std::vector<uint8_t> head(static_cast<size_t>(stored < kMaxTableBytes ? stored : kMaxTableBytes));
    if (head.empty())
        return 0;
    const tmsize_t got = TIFFIsTiled(tiff) ? TIFFReadRawTile(tiff, 0, head.data(), tmsize_t(head.size()))
                                           : TIFFReadRawStrip(tiff, 0, head.data(), tmsize_t(head.size()));
    return got > 0 ? QualityOf(head.data(), size_t(got)) : 0;
}
