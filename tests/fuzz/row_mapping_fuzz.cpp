// The row mapping on arbitrary rectangles, levels and samples: the tables of
// any level, the mappers of every pixel layout (apart and in place), and the
// progress of any row of any rectangle inside any host range.
#include "parameters/gamma_parms.h"
#include "plugin/gamma_table.h"
#include "plugin/progress.h"
#include "plugin/row_map.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Rows wider than this are mapped only this far: the arithmetic of the
// width is what matters beyond it, not the memory.
const int32_t kMaxMappedPixels = 4096;

void CheckTable(const uint8_t table[256], int32_t level)
{
    FUZZ_CHECK(table[0] == 0 && table[255] == 255);
    for (int i = 1; i < 256; ++i)
        FUZZ_CHECK(table[i - 1] <= table[i]);
    int32_t clamped = level > kMaxGammaLevel ? kMaxGammaLevel : level < kMinGammaLevel ? kMinGammaLevel : level;
    if (clamped == kDefaultGammaLevel) {
        for (int i = 0; i < 256; ++i)
            FUZZ_CHECK(table[i] == i);
    }
    uint8_t same[256];
    BuildGammaTable(same, clamped);
    FUZZ_CHECK(std::memcmp(table, same, 256) == 0);
}

struct Layout {
    int channels;
    bool cmyk;
};

const Layout kLayouts[] = {{1, false}, {3, false}, {4, true}};

// Byte b of a pixel takes the table of this channel: RGB rows are stored
// blue first.
int ChannelOfByte(const Layout& layout, int byte) { return layout.channels == 3 ? 2 - byte : byte; }

void CheckMapping(const Layout& layout, const int32_t levels[4], int32_t width, bool inPlace, RowIsa isa,
                  RowStores stores, InputReader& in)
{
    uint8_t tables[4][256];
    PixelTables rowTables;
    for (int k = 0; k < layout.channels; ++k) {
        BuildGammaTable(tables[k], levels[k]);
        CheckTable(tables[k], levels[k]);
    }
    for (int b = 0; b < layout.channels; ++b) {
        const uint8_t* table = tables[ChannelOfByte(layout, b)];
        if (layout.cmyk)
            InvertGammaTable(table, rowTables.byte[b]);
        else
            std::memcpy(rowTables.byte[b], table, 256);
    }
    if (width <= 0)
        return;  // the row loop maps nothing for an empty or inverted span
    const int32_t pixels = width < kMaxMappedPixels ? width : kMaxMappedPixels;
    const size_t bytes = static_cast<size_t>(pixels) * layout.channels;
    // Exactly the row's bytes, so a mapper that runs past them is seen.
    std::vector<uint8_t> source(bytes);
    for (size_t i = 0; i < bytes; ++i)
        source[i] = in.restSize() ? in.rest()[i % in.restSize()] : static_cast<uint8_t>(i);
    uint8_t* src = static_cast<uint8_t*>(std::malloc(bytes));
    uint8_t* dst = inPlace ? src : static_cast<uint8_t*>(std::malloc(bytes));
    std::memcpy(src, source.data(), bytes);
    ChooseRowMapper(layout.channels, rowTables, isa, stores)(src, dst, pixels, rowTables);
    for (size_t i = 0; i < bytes; ++i) {
        const int b = static_cast<int>(i % layout.channels);
        const uint8_t v = source[i];
        const uint8_t* table = tables[ChannelOfByte(layout, b)];
        const uint8_t expected = layout.cmyk ? static_cast<uint8_t>(255 - table[255 - v]) : table[v];
        FUZZ_CHECK(dst[i] == expected);
    }
    if (!inPlace)
        std::free(dst);
    std::free(src);
}

// Every report of a row loop over `rows` rows lies inside the host's range.
void CheckProgress(int32_t start, int32_t end, int32_t rows, uint32_t pick)
{
    if (rows < 1)
        return;
    const int32_t lo = start < end ? start : end, hi = start < end ? end : start;
    const int32_t dones[] = {0, 1, rows / 2, rows - 1, static_cast<int32_t>(pick % static_cast<uint32_t>(rows))};
    for (int32_t done : dones) {
        if (done < 0 || done >= rows)
            continue;
        const int32_t v = ScaleProgress(start, end, done, rows);
        FUZZ_CHECK(v >= lo && v <= hi);
    }
    FUZZ_CHECK(ScaleProgress(start, end, 0, rows) == start);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputReader in(data, size);
    const int32_t left = in.i32(), top = in.i32(), right = in.i32(), bottom = in.i32();
    const uint8_t choice = in.byte();
    int32_t levels[4];
    for (int32_t& level : levels)
        level = static_cast<int8_t>(in.byte());  // around the 1..40 range, both sides
    if (choice & 0x80)
        levels[choice & 3] = in.i32();  // and now and then any level at all
    const int32_t start = in.i32(), end = in.i32();
    const uint32_t pick = in.u32();

    // The rectangle is inclusive; its width and height wrap in 32 bits.
    const int32_t width = static_cast<int32_t>(static_cast<uint32_t>(right) - static_cast<uint32_t>(left) + 1u);
    const int32_t rows = static_cast<int32_t>(static_cast<uint32_t>(bottom) - static_cast<uint32_t>(top) + 1u);

    const Layout& layout = kLayouts[(choice & 0x1F) % 3];
    // Every instruction set the processor has, with either stores.
    const int best = static_cast<int>(RowIsaOfThisProcessor());
    const int wanted = (choice >> 4) & 3;
    const RowIsa isa = static_cast<RowIsa>(wanted < best ? wanted : best);
    const RowStores stores = (pick >> 31) ? RowStores::kStreaming : RowStores::kOrdinary;
    CheckMapping(layout, levels, width, (choice & 0x40) != 0, isa, stores, in);
    if (top <= bottom)
        CheckProgress(start, end, rows, pick);
    return 0;
}
