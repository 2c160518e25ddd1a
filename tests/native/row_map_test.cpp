// Every mapper the choice can return, on every instruction set this
// processor has, against the plain mapping of each byte through its table.
// Built natively and for Win32, so the i686 code of each path runs too.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugin/row_map.h"

namespace {

// Each instruction set includes the ones before it: the processor runs the
// mappers of every one up to its best.
std::vector<RowIsa> IsasOfThisProcessor()
{
    const RowIsa best = DetectRowIsa();
    std::vector<RowIsa> isas;
    for (RowIsa isa : {RowIsa::kPortable, RowIsa::kSsse3, RowIsa::kAvx2, RowIsa::kAvx512Vbmi}) {
        if (static_cast<int>(isa) <= static_cast<int>(best))
            isas.push_back(isa);
    }
    return isas;
}

const char* IsaName(RowIsa isa)
{
    const char* const names[] = {"portable", "ssse3", "avx2", "avx512vbmi"};
    return names[static_cast<int>(isa)];
}

const char* StoresName(RowStores stores) { return stores == RowStores::kStreaming ? "streaming" : "ordinary"; }

const RowStores kEveryStores[] = {RowStores::kOrdinary, RowStores::kStreaming};

// A permutation with no pattern a nibble lookup could get right by chance.
uint8_t Scrambled(int v, int k) { return static_cast<uint8_t>(v * 167 + 13 + 50 * k); }

enum class Tables { kPerByte, kOne, kIdentity };

PixelTables MakeTables(Tables kind)
{
    PixelTables t;
    for (int k = 0; k < 4; ++k)
        for (int v = 0; v < 256; ++v)
            t.byte[k][v] = kind == Tables::kIdentity ? static_cast<uint8_t>(v)
                           : kind == Tables::kOne    ? Scrambled(v, 0)
                                                     : Scrambled(v, k);
    return t;
}

std::vector<uint8_t> NoiseBytes(size_t n)
{
    std::vector<uint8_t> bytes(n);
    uint32_t state = 12345;
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 23);
    }
    return bytes;
}

void MapPlainly(const uint8_t* src, uint8_t* dst, int width, int bpp, const PixelTables& t)
{
    for (int i = 0; i < width * bpp; ++i)
        dst[i] = t.byte[i % bpp][src[i]];
}

const int kBytesPerPixel[] = {1, 3, 4};
const int kMaxWidth = 70;
// Beyond the widest group of vectors a mapper takes at once (256 bytes: four
// 64-byte vectors of samples, or 64 pixels), each side of it, and rows long
// enough (2 KB and more) for a mapper to align its stores first.
const int kWideWidths[] = {127, 128, 129, 191, 192, 193, 255, 256, 257, 319, 320, 321, 575, 2085, 2111};
const size_t kGuard = 128;  // beyond the widest vector, a whole number of cache lines
const uint8_t kGuardByte = 0xCD;
const size_t kLine = 64;

// A row's buffer: guard bytes, `offset` bytes into a cache line the row's
// first byte, the row, guard bytes.
struct GuardedRow {
    GuardedRow(size_t offset, size_t bytes) : storage(kLine + kGuard + offset + bytes + kGuard, kGuardByte)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(storage.data());
        begin = (kLine - address % kLine) % kLine;
        end = begin + kGuard + offset + bytes + kGuard;
        row = begin + kGuard + offset;
    }
    uint8_t* at(size_t i) { return storage.data() + i; }
    std::vector<uint8_t> storage;
    size_t begin, row, end;  // indices of storage
};

// Maps `width` pixels at byte offsets srcOffset/dstOffset into a cache line
// (one buffer when inPlace) and checks the result and the guard bytes.
void CheckMapping(RowMapper map, const PixelTables& t, int bpp, int width, size_t srcOffset, size_t dstOffset,
                  bool inPlace)
{
    const size_t bytes = width > 0 ? static_cast<size_t>(width) * bpp : 0;
    const std::vector<uint8_t> input = NoiseBytes(bytes);
    std::vector<uint8_t> expected(bytes);
    MapPlainly(input.data(), expected.data(), width, bpp, t);

    GuardedRow source(srcOffset, bytes), destination(dstOffset, bytes);
    GuardedRow& out = inPlace ? source : destination;
    std::copy(input.begin(), input.end(), source.at(source.row));

    map(source.at(source.row), out.at(out.row), width, t);

    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.at(out.row)));
    for (size_t i = out.begin; i < out.end; ++i) {
        if (i < out.row || i >= out.row + bytes)
            ASSERT_EQ(kGuardByte, *out.at(i)) << "written outside the row at " << static_cast<long>(i - out.row);
    }
    if (!inPlace)
        ASSERT_TRUE(std::equal(input.begin(), input.end(), source.at(source.row))) << "source changed";
}

// Destination offsets that put the row's start at every kind of place in a
// cache line, against
// sources that sit alike and differently.
void CheckEveryWidthAndAlignment(bool inPlace)
{
    const size_t offsets[][2] = {{0, 0}, {1, 1}, {3, 0}, {0, 5}, {7, 31}, {31, 2}, {16, 16}, {0, 48}, {33, 63}, {2, 60}};
    std::vector<int> widths;
    for (int width = -2; width <= kMaxWidth; ++width)
        widths.push_back(width);
    widths.insert(widths.end(), std::begin(kWideWidths), std::end(kWideWidths));
    for (RowIsa isa : IsasOfThisProcessor())
        for (RowStores stores : kEveryStores)
            for (int bpp : kBytesPerPixel)
                for (Tables kind : {Tables::kPerByte, Tables::kOne, Tables::kIdentity}) {
                    PixelTables t = MakeTables(kind);
                    const RowMapper map = ChooseRowMapper(bpp, t, isa, stores);
                    for (int width : widths)
                        for (const auto& offset : offsets) {
                            SCOPED_TRACE(testing::Message()
                                         << IsaName(isa) << ", " << StoresName(stores) << " stores, " << bpp
                                         << " bytes per pixel, tables " << static_cast<int>(kind) << ", width "
                                         << width << ", offsets " << offset[0] << "/" << offset[1]);
                            CheckMapping(map, t, bpp, width, offset[0], offset[1], inPlace);
                            if (testing::Test::HasFatalFailure())
                                return;
                        }
                }
    FinishStreamingStores();
}

} // namespace

TEST(RowMappers, MatchThePlainMappingAtEveryWidthAndAlignment) { CheckEveryWidthAndAlignment(false); }

TEST(RowMappers, MapInPlaceWhenSourceAndDestinationAreOneRow) { CheckEveryWidthAndAlignment(true); }

// A pixel whose bytes are all p: every byte position meets every value, so a
// single differing table entry shows.
TEST(RowMappers, TablesThatDifferInOneEntryAreNotMappedAsOne)
{
    const int width = 256 + 37;
    struct Case {
        const char* what;
        Tables base;
        int byte, value;  // the entry that differs
    } cases[] = {
        {"one table but the last byte's", Tables::kOne, 3, 200},
        {"one table but the third byte's", Tables::kOne, 2, 255},
        {"identity but the first byte's", Tables::kIdentity, 0, 0},
        {"identity but the second byte's", Tables::kIdentity, 1, 131},
    };
    for (RowIsa isa : IsasOfThisProcessor())
        for (int bpp : kBytesPerPixel)
            for (const Case& c : cases) {
                if (c.byte >= bpp)
                    continue;
                SCOPED_TRACE(testing::Message() << IsaName(isa) << ", " << bpp << " bytes per pixel, " << c.what);
                PixelTables t = MakeTables(c.base);
                t.byte[c.byte][c.value] ^= 0x5A;
                std::vector<uint8_t> src(width * bpp), dst(width * bpp), expected(width * bpp);
                for (size_t i = 0; i < src.size(); ++i)
                    src[i] = static_cast<uint8_t>(i / bpp);
                MapPlainly(src.data(), expected.data(), width, bpp, t);
                ChooseRowMapper(bpp, t, isa)(src.data(), dst.data(), width, t);
                EXPECT_EQ(expected, dst);
            }
}

// The effect asks the processor once and keeps the answer: what it keeps
// must be what the processor says now, at the first question and after.
TEST(RowIsa, TheKeptAnswerIsTheProcessorsAnswer)
{
    const RowIsa first = RowIsaOfThisProcessor();
    EXPECT_EQ(DetectRowIsa(), first);
    EXPECT_EQ(first, RowIsaOfThisProcessor());
    EXPECT_EQ(DetectRowIsa(), RowIsaOfThisProcessor());
}

// Streaming stores only for destinations the last-level cache cannot hold,
// and never where the instruction set has none or the cache is unknown.
TEST(RowStores, StreamOnlyWhatTheCacheCannotHold)
{
    const size_t cache = 32u << 20;
    const struct {
        uint64_t bytes;
        RowIsa isa;
        size_t cache;
        RowStores expected;
    } cases[] = {
        {cache, RowIsa::kSsse3, cache, RowStores::kOrdinary},
        {cache + 1, RowIsa::kSsse3, cache, RowStores::kStreaming},
        {uint64_t{1} << 40, RowIsa::kAvx512Vbmi, cache, RowStores::kStreaming},
        {uint64_t{1} << 40, RowIsa::kPortable, cache, RowStores::kOrdinary},
        {uint64_t{1} << 40, RowIsa::kAvx2, 0, RowStores::kOrdinary},
        {0, RowIsa::kAvx2, cache, RowStores::kOrdinary},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ChooseRowStores(c.bytes, c.isa, c.cache)) << c.bytes << " bytes, " << IsaName(c.isa);
}

// What the effect keeps of the cache is what the processor says, to the KiB.
TEST(RowIsa, TheKeptCacheIsTheProcessorsCache)
{
    EXPECT_EQ(DetectLastLevelCache() / 1024 * 1024, LastLevelCacheOfThisProcessor());
    if (DetectRowIsa() != RowIsa::kPortable)
        EXPECT_GE(LastLevelCacheOfThisProcessor(), size_t{256} << 10) << "every processor with SSSE3 has that much";
}
