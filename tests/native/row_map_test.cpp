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
    for (RowIsa isa : {RowIsa::kPortable, RowIsa::kAvx2, RowIsa::kAvx512Vbmi}) {
        if (static_cast<int>(isa) <= static_cast<int>(best))
            isas.push_back(isa);
    }
    return isas;
}

const char* IsaName(RowIsa isa)
{
    return isa == RowIsa::kAvx512Vbmi ? "avx512vbmi" : isa == RowIsa::kAvx2 ? "avx2" : "portable";
}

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
const size_t kGuard = 72;  // beyond the widest vector
const uint8_t kGuardByte = 0xCD;

// Maps `width` pixels at byte offsets srcOffset/dstOffset of their buffers
// (one buffer when inPlace) and checks the result and the guard bytes.
void CheckMapping(RowMapper map, const PixelTables& t, int bpp, int width, size_t srcOffset, size_t dstOffset,
                  bool inPlace)
{
    const size_t bytes = width > 0 ? static_cast<size_t>(width) * bpp : 0;
    const std::vector<uint8_t> input = NoiseBytes(bytes);
    std::vector<uint8_t> expected(bytes);
    MapPlainly(input.data(), expected.data(), width, bpp, t);

    std::vector<uint8_t> srcBuffer(kGuard + srcOffset + bytes + kGuard, kGuardByte);
    std::vector<uint8_t> dstBuffer(kGuard + dstOffset + bytes + kGuard, kGuardByte);
    std::vector<uint8_t>& out = inPlace ? srcBuffer : dstBuffer;
    const size_t outOffset = kGuard + (inPlace ? srcOffset : dstOffset);
    std::copy(input.begin(), input.end(), srcBuffer.begin() + kGuard + srcOffset);

    map(srcBuffer.data() + kGuard + srcOffset, out.data() + outOffset, width, t);

    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + outOffset));
    for (size_t i = 0; i < out.size(); ++i) {
        if (i < outOffset || i >= outOffset + bytes)
            ASSERT_EQ(kGuardByte, out[i]) << "written outside the row at " << i;
    }
    if (!inPlace)
        ASSERT_TRUE(std::equal(input.begin(), input.end(), srcBuffer.begin() + kGuard + srcOffset)) << "source changed";
}

void CheckEveryWidthAndAlignment(bool inPlace)
{
    const size_t offsets[][2] = {{0, 0}, {1, 1}, {3, 0}, {0, 5}, {7, 31}, {31, 2}, {16, 16}};
    for (RowIsa isa : IsasOfThisProcessor())
        for (int bpp : kBytesPerPixel)
            for (Tables kind : {Tables::kPerByte, Tables::kOne, Tables::kIdentity}) {
                const PixelTables t = MakeTables(kind);
                const RowMapper map = ChooseRowMapper(bpp, t, isa);
                std::vector<int> widths;
                for (int width = -2; width <= kMaxWidth; ++width)
                    widths.push_back(width);
                widths.insert(widths.end(), std::begin(kWideWidths), std::end(kWideWidths));
                for (int width : widths)
                    for (const auto& offset : offsets) {
                        SCOPED_TRACE(testing::Message() << IsaName(isa) << ", " << bpp << " bytes per pixel, tables "
                                                        << static_cast<int>(kind) << ", width " << width
                                                        << ", offsets " << offset[0] << "/" << offset[1]);
                        CheckMapping(map, t, bpp, width, offset[0], offset[1], inPlace);
                        if (testing::Test::HasFatalFailure())
                            return;
                    }
            }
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
