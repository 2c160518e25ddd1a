// The patch renderer against display-context records built here at their
// 32-bit offsets, painting into device-independent bitmaps on memory DCs
// through packers of the test's own that log every call.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "host_interface/fx_memory.h"
#include "tests/win/support/module_global_memory.h"
#include "tests/win/support/module_under_test.h"
#include "toolkit/patch_paint.h"
#include "toolkit/patch_renderer.h"

namespace {

// DisplayContext offsets, written down independently of the module's own
// declaration.
namespace display_record {
// The numbers can be checked against each other: a 40-byte header plus 256 entries of 4 bytes ends
// at 1064, the first palette. Three doubles from 4296 end at 4320, and three tables of 256 bytes
// from there end at 5088, the use count.
const size_t kDeviceBitmap = 0;  // BITMAPINFOHEADER + 256 colour-table entries
const size_t kColorTable = 40;
const size_t kActivePalette = 1064;
const size_t kActivePaletteFlag = 1068;
const size_t kActivePaletteKind = 1072;
const size_t kGrayPalette = 2108;
const size_t kGrayPaletteFlag = 2112;
const size_t kColorPalette = 3152;
const size_t kColorPaletteFlag = 3156;
const size_t kColorPaletteKind = 3160;
const size_t kRgbPackerKind1 = 4220;
const size_t kRgbPackerKind0 = 4252;
const size_t kRgbPackerOther = 4256;
const size_t kErrorRows = 4276;
const size_t kSharedRowBuffer = 4284;
const size_t kSharedBandBuffer = 4288;
const size_t kCorrectionFactors = 4296;
const size_t kCorrectionTables = 4320;
const size_t kUseCount = 5088;
const size_t kKind2NoCorrection = 5092;
// A 32-bit CRITICAL_SECTION takes 24 bytes, which leads exactly to the next field at 5128. A
// 64-bit build would need other offsets here and for each field that follows a pointer.
const size_t kRenderLock = 5104;
const size_t kRgbColors8 = 5128;
const size_t kNoCorrection = 5132;
const size_t kSize = 5136;
} // namespace display_record
using namespace display_record;

const uint8_t kGuard = 0xC3;
const uint8_t kUntouched = 0xEE;  // every byte of a device pixel before painting

// A heap block with guard bytes on both sides.
class GuardedBuffer {
public:
    // The payload starts as 0x5A, which differs from the guard value and from zero, so bytes that
    // were never written can be told from cleared ones. The constructor body may call data()
    // because bytes_ has been built by then.
    explicit GuardedBuffer(size_t size) : bytes_(size + 2 * kPad, kGuard), size_(size)
    {
        std::memset(data(), 0x5A, size);
    }
    uint8_t* data() { return bytes_.data() + kPad; }
    bool guardsIntact() const
    {
        for (size_t i = 0; i < kPad; ++i)
            if (bytes_[i] != kGuard || bytes_[kPad + size_ + i] != kGuard)
                return false;
        return true;
    }

private:
    // An overrun is noticed only within these 64 bytes on either side; a write further out would
    // miss the guards.
    static const size_t kPad = 64;
    std::vector<uint8_t> bytes_;
    size_t size_;
};

// The renderer is linked into this program: its global memory is the
// program's own, watched through the program's import table.
HMODULE RendererModule() { return GetModuleHandleA(nullptr); }

// A snapshot, because the row buffer and the job are reused or gone when the test looks at them.
// The source bytes and the job are copied, while sourceAt, workRow and destination are kept only
// to compare addresses.
struct PackCall {
    int packer;  // 0, 1 or 2: which of the record's packers
    std::vector<uint8_t> source;
    const uint8_t* sourceAt;
    int32_t width;
    void* workRow;
    uint8_t* destination;
    int32_t x, y;
    RenderJob job;  // the job as the packer saw it
    int32_t useCount;
    LONG lockRecursion;
    bool lockOwnedHere;
};
// Global because the packers are plain function pointers and get no argument that belongs to the
// test. Each new TestDisplay clears the log, so a test with several displays reads the calls of
// the latest one only.
std::vector<PackCall> packCalls;
// Runs inside every packer call, after it has been logged.
std::function<void(const PackCall&)> duringPack;

// Writes one band row: 24-bit devices get the source's blue and green and the
// row's y as red; 8-bit devices the colour-table index y % 256; 4-bit devices
// the nibble y % 16. The rest of the stride is zero-filled, so a wrong band
// offset reaches the band buffer's guards.
int32_t Pack(int packer, const uint8_t* source, int32_t width, void* workRow, uint8_t* destination, int32_t x,
             int32_t y, RenderJob* job)
{
    DisplayContext* context = job->displayContext;
    const CRITICAL_SECTION& lock = context->renderLock;
    // The use count and lock state are read here, in the middle of a job, since both are back at
    // rest when the paint returns. OwningThread holds the thread id stored as a handle, hence the
    // cast for the comparison.
    PackCall call = {packer, std::vector<uint8_t>(source, source + 3 * width), source, width, workRow,
                     destination, x, y, *job, context->useCount, lock.RecursionCount,
                     lock.OwningThread == reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GetCurrentThreadId()))};
    packCalls.push_back(call);
    // The hook runs before this row is written. If it paints, packCalls grows and may move its
    // elements, so the hook must read what it needs from its argument before it paints.
    if (duringPack)
        duringPack(packCalls.back());
    std::memset(destination, 0, job->stride);
    const int bits = job->bitmapInfo.header.biBitCount;
    for (int32_t i = 0; i < width; ++i) {
        if (bits == 24) {
            destination[3 * i] = source[3 * i];
            destination[3 * i + 1] = source[3 * i + 1];
            destination[3 * i + 2] = static_cast<uint8_t>(y);
        } else if (bits == 8) {
            destination[i] = static_cast<uint8_t>(y);
        } else {
            // Even pixels take the high nibble and odd ones the low nibble. For y = 21 the value
            // is 5, and two pixels make the byte 0x55. The OR relies on the row having been
            // cleared above.
            destination[i / 2] |= static_cast<uint8_t>((y & 15) << (i % 2 ? 0 : 4));
        }
    }
    return 0;
}
// The record stores bare function pointers, so each slot gets a function of its own that passes on
// a number. The number in the log then shows which slot the renderer called.
int32_t __cdecl PackKind0(const uint8_t* s, int32_t w, void* r, uint8_t* d, int32_t x, int32_t y, RenderJob* j)
{
    return Pack(0, s, w, r, d, x, y, j);
}
int32_t __cdecl PackKind1(const uint8_t* s, int32_t w, void* r, uint8_t* d, int32_t x, int32_t y, RenderJob* j)
{
    return Pack(1, s, w, r, d, x, y, j);
}
int32_t __cdecl PackOther(const uint8_t* s, int32_t w, void* r, uint8_t* d, int32_t x, int32_t y, RenderJob* j)
{
    return Pack(2, s, w, r, d, x, y, j);
}

// A host display context over a device bitmap of `bitCount` bits, and a
// memory DC holding a 24-bit top-down DIB section to paint on.
class TestDisplay {
public:
    // The band buffer is 65500 bytes and the row buffer 65536. The renderer's width limits follow
    // from these two sizes, and the guards around both show whether it kept to them.
    explicit TestDisplay(uint16_t bitCount = 24, int deviceWidth = 64, int deviceHeight = 64)
        : width_(deviceWidth), height_(deviceHeight), rowBuffer(65536), bandBuffer(65500)
    {
        packCalls.clear();
        duringPack = nullptr;
        BITMAPINFOHEADER header = {};
        header.biSize = sizeof header;
        header.biWidth = 999;  // rewritten for every band
        header.biHeight = 999;
        header.biPlanes = 1;
        header.biBitCount = bitCount;
        header.biCompression = BI_RGB;
        record.put(kDeviceBitmap, header);
        // Colour table entry k: red k, green 1, blue 2 (as RGB entries).
        for (int k = 0; k < 256; ++k)
            record.put(kColorTable + 4 * k, RGBQUAD{2, 1, static_cast<BYTE>(k), 0});
        record.putPtr(kActivePalette, nullptr);
        // The three flags differ, so a test can see from the active flag afterwards whether it was
        // kept or replaced by the gray or the colour one.
        record.put32(kActivePaletteFlag, 0x1111);
        record.put32(kActivePaletteKind, 0);
        record.putPtr(kGrayPalette, nullptr);
        record.put32(kGrayPaletteFlag, 0x2222);
        record.putPtr(kColorPalette, nullptr);
        record.put32(kColorPaletteFlag, 0x3333);
        record.put32(kColorPaletteKind, 0);
        record.putPtr(kRgbPackerKind1, reinterpret_cast<const void*>(&PackKind1));
        record.putPtr(kRgbPackerKind0, reinterpret_cast<const void*>(&PackKind0));
        record.putPtr(kRgbPackerOther, reinterpret_cast<const void*>(&PackOther));
        record.put32(kErrorRows, 0);
        record.putPtr(kSharedRowBuffer, rowBuffer.data());
        record.putPtr(kSharedBandBuffer, bandBuffer.data());
        for (int k = 0; k < 3; ++k)
            record.put<double>(kCorrectionFactors + 8 * k, 1.0);
        // Tables that add 1, 2 and 3, so twice applied differs from once.
        for (int v = 0; v < 256; ++v)
            for (int k = 0; k < 3; ++k)
                record.bytes[kCorrectionTables + 256 * k + v] = static_cast<uint8_t>(v + k + 1);
        record.put32(kUseCount, 0);
        record.put32(kKind2NoCorrection, 0);
        // The lock is set up in place inside the record. A critical section must not be moved or
        // copied, so the record has to stay at one address until the destructor deletes the lock.
        InitializeCriticalSection(lock());
        record.put32(kRgbColors8, 1);
        record.put32(kNoCorrection, 0);

        BITMAPINFO surface = {};
        surface.bmiHeader.biSize = sizeof surface.bmiHeader;
        surface.bmiHeader.biWidth = width_;
        surface.bmiHeader.biHeight = -height_;  // top-down
        surface.bmiHeader.biPlanes = 1;
        surface.bmiHeader.biBitCount = 24;
        surface.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        dc = CreateCompatibleDC(nullptr);
        dib_ = CreateDIBSection(dc, &surface, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels_ = static_cast<uint8_t*>(bits);
        // DIB rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes
        // 16.
        pitch_ = (3 * width_ + 3) & ~3;
        std::memset(pixels_, kUntouched, static_cast<size_t>(pitch_) * height_);
        oldBitmap_ = SelectObject(dc, dib_);
    }

    ~TestDisplay()
    {
        // The hook usually captures a test's locals by reference, so it must not outlive the test.
        // The bitmap is then deselected before it is deleted, because GDI does not delete a bitmap
        // that is selected into a DC.
        duringPack = nullptr;
        SelectObject(dc, oldBitmap_);
        DeleteObject(dib_);
        DeleteDC(dc);
        DeleteCriticalSection(lock());
    }

    DisplayContext* context() { return static_cast<DisplayContext*>(record.data()); }
    CRITICAL_SECTION* lock() { return reinterpret_cast<CRITICAL_SECTION*>(record.bytes + kRenderLock); }

    // Right and bottom are inclusive here, unlike a normal Windows RECT: (3, 5, 10, 5) is one row
    // of 8 pixels.
    void paint(int left, int top, int right, int bottom, COLORREF colour, int xOffset = 0, int yOffset = 0)
    {
        const RECT rect = {left, top, right, bottom};
        PatchRenderColor(dc, context(), &rect, xOffset, yOffset, colour);
        // GDI may batch its calls, so the DIB's memory can be read directly only after a flush.
        GdiFlush();
    }

    // Blue, green, red of the device pixel.
    const uint8_t* pixel(int x, int y) const { return pixels_ + y * pitch_ + 3 * x; }
    bool untouched(int x, int y) const
    {
        // A painted pixel counts as untouched only if all three of its bytes are 0xEE, so tests
        // that count pixels have to paint with other values.
        const uint8_t* p = pixel(x, y);
        return p[0] == kUntouched && p[1] == kUntouched && p[2] == kUntouched;
    }
    int paintedPixels() const
    {
        int n = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                n += !untouched(x, y);
        return n;
    }

    HostRecord<kSize> record;
    HDC dc = nullptr;
    GuardedBuffer rowBuffer, bandBuffer;

private:
    int width_, height_;
    HBITMAP dib_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    uint8_t* pixels_ = nullptr;
    int pitch_ = 0;
};

// The record is as it was before a job: no job counted, the lock free.
void ExpectRecordIdle(TestDisplay& display)
{
    EXPECT_EQ(0, display.record.get32(kUseCount));
    const CRITICAL_SECTION* lock = display.lock();
    EXPECT_EQ(0, lock->RecursionCount);
    // LockCount is -1 when nobody holds or waits for the critical section, the same value that
    // InitializeCriticalSection gives it.
    EXPECT_EQ(-1, lock->LockCount);
    EXPECT_EQ(nullptr, lock->OwningThread);
    EXPECT_TRUE(display.rowBuffer.guardsIntact());
    EXPECT_TRUE(display.bandBuffer.guardsIntact());
}

std::vector<uint8_t> Repeated(std::vector<uint8_t> pixel, int count)
{
    std::vector<uint8_t> row;
    for (int i = 0; i < count; ++i)
        row.insert(row.end(), pixel.begin(), pixel.end());
    return row;
}

} // namespace

TEST(PatchRenderer, CopiesOneBandOfSixteenRowsDownTheRectangleEachCopyStartingWithBandRowZero)
{
    const int left = 3, top = 5, right = 10;
    // The heights lie below, at and just above one band, and 40 needs two full copies and a part
    // of 8 rows.
    for (int height : {1, 15, 16, 17, 40}) {
        SCOPED_TRACE(height);
        TestDisplay display;
        display.paint(left, top, right, top + height - 1, RGB(0x10, 0x20, 0x30));

        // The band is packed once: 16 rows at the rectangle's corner, y + k.
        ASSERT_EQ(16u, packCalls.size());
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(left, packCalls[k].x);
            EXPECT_EQ(top + k, packCalls[k].y);
            EXPECT_EQ(right - left + 1, packCalls[k].width);
            // The band is a bottom-up bitmap, so its row 0 is last in memory. Eight pixels of 3
            // bytes give a stride of 24: row 0 starts 24 bytes before the end of the 65500, row 15
            // starts 384 before it.
            EXPECT_EQ(display.bandBuffer.data() + 65500 - (k + 1) * 24, packCalls[k].destination);
        }
        // Device row top + r shows band row r % 16 (its red is that row's y).
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const bool inside = x >= left && x <= right && y >= top && y < top + height;
                if (!inside) {
                    ASSERT_TRUE(display.untouched(x, y)) << x << ", " << y;
                    continue;
                }
                const uint8_t* p = display.pixel(x, y);
                ASSERT_EQ(0x30, p[0]) << x << ", " << y;
                ASSERT_EQ(0x20, p[1]) << x << ", " << y;
                // With top = 5 and a height of 17, device row 21 is the first of the second copy
                // and shows red 5 again, not 21.
                ASSERT_EQ(top + (y - top) % 16, p[2]) << x << ", " << y;
            }
        }
        ExpectRecordIdle(display);
    }
}

TEST(PatchRenderer, HandsThePackerTheCornerMovedByTheOffsets)
{
    TestDisplay display;
    display.paint(4, 6, 7, 50, RGB(1, 2, 3), 100, -20);
    ASSERT_EQ(16u, packCalls.size());
    for (int k = 0; k < 16; ++k) {
        // The offsets are added to the corner: 4 + 100 = 104 and 6 - 20 = -14. Negative
        // coordinates reach the packer as they are, and the low byte of -14 shows up as red 242.
        EXPECT_EQ(104, packCalls[k].x);
        EXPECT_EQ(-14 + k, packCalls[k].y);
    }
    // The device rows are where the rectangle is; the offsets only reach the packer.
    EXPECT_FALSE(display.untouched(4, 6));
    EXPECT_TRUE(display.untouched(4, 5));
    EXPECT_EQ(static_cast<uint8_t>(-14), display.pixel(4, 6)[2]);
}

TEST(PatchRenderer, BuildsTheColourRowBlueGreenRedInTheRowBuffer)
{
    TestDisplay display;
    ModuleGlobalMemory memory(RendererModule());
    ASSERT_TRUE(memory.ok());
    // A COLORREF keeps red in its low byte, so this is red 0x11, green 0x22, blue 0x33. The row
    // has to hold them in the order of a 24-bit DIB, blue first.
    display.paint(2, 2, 9, 3, 0x00332211);
    EXPECT_EQ(0, memory.allocCalls()) << "a lone job works in the record's shared buffers";
    ASSERT_EQ(16u, packCalls.size());
    for (const PackCall& call : packCalls) {
        EXPECT_EQ(Repeated({0x33, 0x22, 0x11}, 8), call.source);
        EXPECT_EQ(display.rowBuffer.data() + 16 * 3 * 8, call.sourceAt) << "behind 16 rows of the row buffer";
        EXPECT_EQ(nullptr, call.workRow);
        EXPECT_EQ(0, call.job.ownRowBuffer);
        EXPECT_EQ(display.rowBuffer.data(), call.job.rowBuffer);
    }
}

TEST(PatchRenderer, AnEmptyOrInvertedRectangleStillBuildsTheBand)
{
    {
        SCOPED_TRACE("right = left - 1 paints one column");
        TestDisplay display;
        // The inclusive width is 4 - 5 + 1 = 0, yet the job works with a width of 1. Rows 5 to 8
        // of column 5 are painted, which makes four pixels.
        display.paint(5, 5, 4, 8, RGB(1, 2, 3));
        ASSERT_EQ(16u, packCalls.size());
        EXPECT_EQ(1, packCalls[0].width);
        EXPECT_EQ(4, display.paintedPixels());
        EXPECT_FALSE(display.untouched(5, 8));
        ExpectRecordIdle(display);
    }
    {
        SCOPED_TRACE("bottom above top copies nothing");
        TestDisplay display;
        HPALETTE palette = CreateHalftonePalette(nullptr);
        display.record.putPtr(kActivePalette, palette);
        // The height is 8 - 9 + 1 = 0. The palette is selected and the band is packed before the
        // copying starts, so only the copies are left out.
        display.paint(5, 9, 8, 8, RGB(1, 2, 3));
        EXPECT_EQ(16u, packCalls.size());
        EXPECT_EQ(0, display.paintedPixels());
        EXPECT_EQ(palette, GetCurrentObject(display.dc, OBJ_PAL)) << "the palette is selected all the same";
        ExpectRecordIdle(display);
        SelectPalette(display.dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
        DeleteObject(palette);
    }
    {
        SCOPED_TRACE("right below left - 1 paints nothing");
        TestDisplay display;
        // Here the width is 2 - 5 + 1 = -2, and the job ends before the packer is called.
        display.paint(5, 5, 2, 8, RGB(1, 2, 3));
        EXPECT_EQ(0u, packCalls.size());
        EXPECT_EQ(0, display.paintedPixels());
        ExpectRecordIdle(display);
    }
}

TEST(PatchRenderer, CorrectsTheColourRowOnceOrNotAtAll)
{
    // The renderer compares the factors with 1.0 exactly, so even the smallest possible difference
    // turns the correction on.
    const double kNear = 1.0000000000000002;  // the next double above 1.0
    struct Case {
        const char* what;
        double factors[3];
        int32_t noCorrection, kind2NoCorrection, activeKind;
        bool corrected;
    } cases[] = {
        {"factors exactly 1", {1.0, 1.0, 1.0}, 0, 0, 0, false},
        {"one factor off by one bit", {1.0, 1.0, kNear}, 0, 0, 0, true},
        {"first factor differs", {2.2, 1.0, 1.0}, 0, 0, 0, true},
        {"correction switched off", {2.2, 2.2, 2.2}, 1, 0, 0, false},
        {"kind 2 exception", {2.2, 2.2, 2.2}, 0, 1, 2, false},
        {"kind 2 exception for another kind", {2.2, 2.2, 2.2}, 0, 1, 1, true},
        {"kind 2 without the exception", {2.2, 2.2, 2.2}, 0, 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDisplay display;
        for (int k = 0; k < 3; ++k)
            display.record.put<double>(kCorrectionFactors + 8 * k, c.factors[k]);
        display.record.put32(kNoCorrection, c.noCorrection);
        display.record.put32(kKind2NoCorrection, c.kind2NoCorrection);
        display.record.put32(kActivePaletteKind, c.activeKind);
        display.paint(0, 0, 3, 0, RGB(10, 20, 30));  // the activePalette is null: colorPaletteKind picks the packer
        ASSERT_EQ(16u, packCalls.size());
        // Red + 1, green + 2, blue + 3 from the tables; twice would add double.
        const std::vector<uint8_t> expected =
            c.corrected ? Repeated({30 + 3, 20 + 2, 10 + 1}, 4) : Repeated({30, 20, 10}, 4);
        for (const PackCall& call : packCalls)
            EXPECT_EQ(expected, call.source);
        EXPECT_EQ(c.corrected, packCalls[0].job.corrector != nullptr);
    }
}

TEST(PatchRenderer, ChoosesThePaletteAndThePackerByKind)
{
    // Three separate palettes, so that comparing handles shows which one was selected.
    HPALETTE active = CreateHalftonePalette(nullptr);
    HPALETTE color = CreateHalftonePalette(nullptr);
    HPALETTE gray = CreateHalftonePalette(nullptr);
    HPALETTE defaultPalette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    // An active palette brings its own kind; without one, the colour palette's kind picks the
    // packer. Kinds 0 and 1 have a slot each and other values, -1 included, go to the third. Only
    // on 8-bit devices does the flag follow the chosen palette, when that is the record's gray or
    // colour one.
    struct Case {
        const char* what;
        uint16_t bitCount;
        HPALETTE active, gray, color;
        int32_t activeKind, colorKind;
        int packer;
        HPALETTE selected;
        uint32_t flag;  // activePaletteFlag afterwards
    } cases[] = {
        {"active kind 1", 24, active, nullptr, color, 1, 0, 1, active, 0x1111},
        {"active kind 0", 24, active, nullptr, color, 0, 1, 0, active, 0x1111},
        {"active kind 7", 24, active, nullptr, color, 7, 1, 2, active, 0x1111},
        {"active kind -1", 24, active, nullptr, color, -1, 1, 2, active, 0x1111},
        {"colour palette kind 1", 24, nullptr, nullptr, color, 0, 1, 1, color, 0x1111},
        {"no palette at all", 24, nullptr, nullptr, nullptr, 1, 0, 0, defaultPalette, 0x1111},
        {"8-bit, gray palette chosen", 8, gray, gray, color, 0, 0, 0, gray, 0x2222},
        {"8-bit, colour palette chosen", 8, nullptr, gray, color, 0, 0, 0, color, 0x3333},
        {"8-bit, neither", 8, active, gray, color, 0, 0, 0, active, 0x1111},
        {"24-bit leaves the flag", 24, nullptr, gray, color, 0, 0, 0, color, 0x1111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDisplay display(c.bitCount);
        display.record.putPtr(kActivePalette, c.active);
        display.record.putPtr(kGrayPalette, c.gray);
        display.record.putPtr(kColorPalette, c.color);
        display.record.put32(kActivePaletteKind, c.activeKind);
        display.record.put32(kColorPaletteKind, c.colorKind);
        display.paint(0, 0, 3, 3, RGB(1, 2, 3));
        ASSERT_EQ(16u, packCalls.size());
        EXPECT_EQ(c.packer, packCalls[0].packer);
        EXPECT_EQ(c.selected, GetCurrentObject(display.dc, OBJ_PAL)) << "stays selected after the job";
        EXPECT_EQ(c.flag, static_cast<uint32_t>(display.record.get32(kActivePaletteFlag)));
        // The palette stays selected after a job, so the default one is put back before the DC
        // goes and the palettes are deleted.
        SelectPalette(display.dc, defaultPalette, FALSE);
    }
    DeleteObject(active);
    DeleteObject(color);
    DeleteObject(gray);
}

TEST(PatchRenderer, PacksForFourAndEightBitDevicesWithTheirStrideAndColourUse)
{
    struct Case {
        uint16_t bitCount;
        int32_t rgbColors8;
        int width;
        int32_t stride;
        uint16_t colorUse;
    } cases[] = {
        {8, 1, 5, 8, DIB_RGB_COLORS},  {8, 0, 5, 8, DIB_PAL_COLORS}, {8, 1, 8, 8, DIB_RGB_COLORS},
        {4, 1, 9, 8, DIB_PAL_COLORS},  {4, 0, 8, 4, DIB_PAL_COLORS}, {24, 0, 5, 16, DIB_RGB_COLORS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitCount << " bits, width " << c.width);
        TestDisplay display(c.bitCount);
        display.record.put32(kRgbColors8, c.rgbColors8);
        // With left = 1 the inclusive right edge equals the width, so c.width can stand for both.
        display.paint(1, 2, c.width, 20, RGB(1, 2, 3));
        ASSERT_EQ(16u, packCalls.size());
        // Strides are rounded up to 4 bytes: 5 pixels take 8 bytes at 8 bits and 16 at 24 bits,
        // and 9 pixels at 4 bits need 5 bytes and take 8. rgbColors8 changes the colour use of
        // 8-bit devices only.
        EXPECT_EQ(c.stride, packCalls[0].job.stride);
        EXPECT_EQ(c.colorUse, packCalls[0].job.colorUse);
        EXPECT_EQ(display.bandBuffer.data() + 65500 - 16 * c.stride, packCalls[15].destination);
        ExpectRecordIdle(display);
    }

    // With an RGB colour table the device shows table entry y % 256 of each
    // band row: red y, green 1, blue 2.
    TestDisplay display(8);
    // The 39 rows are two full bands and 7 more rows. Row 18 starts the second copy, so its red is
    // 2 again.
    display.paint(1, 2, 6, 40, RGB(1, 2, 3));
    for (int y = 2; y <= 40; ++y) {
        const uint8_t* p = display.pixel(6, y);
        EXPECT_EQ(2, p[0]);
        EXPECT_EQ(1, p[1]);
        EXPECT_EQ(2 + (y - 2) % 16, p[2]) << y;
    }
    EXPECT_TRUE(display.untouched(7, 2));
    EXPECT_TRUE(display.untouched(6, 41));
}

TEST(PatchRenderer, PaintsOnlyWidthsWhoseRowsFitTheBuffers)
{
    // At 24 bits a width of 1284 needs 17 * 3852 = 65484 bytes of band, which fits. At 8 and 4
    // bits the colour row sets the limit: it starts at 48 * width and is 3 * width long, and 51 *
    // 1285 = 65535 just fits into 65536.
    struct Case {
        uint16_t bitCount;
        int width;
        bool painted;
    } cases[] = {
        {24, 1284, true}, {24, 1285, false},  // 17 band rows of 3856 bytes pass 65500
        {8, 1285, true},  {8, 1286, false},   // the colour row would end past 65536
        {4, 1285, true},  {4, 1286, false},   {8, 1336, false}, {4, 1350, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitCount << " bits, width " << c.width);
        TestDisplay display(c.bitCount, 1400, 20);
        // Asks for a work row as well, so the check on live blocks below also covers the memory of
        // jobs that are turned down for their width.
        display.record.put32(kErrorRows, 1);
        ModuleGlobalMemory memory(RendererModule());
        ASSERT_TRUE(memory.ok());
        display.paint(2, 1, 2 + c.width - 1, 17, RGB(1, 2, 3));
        EXPECT_EQ(c.painted ? 16u : 0u, packCalls.size());
        EXPECT_EQ(c.painted, !display.untouched(2 + c.width - 1, 17)) << "last column, last row";
        EXPECT_TRUE(display.untouched(2 + c.width, 17));
        if (c.painted)
            EXPECT_EQ(display.rowBuffer.data() + 48 * c.width, packCalls[0].sourceAt);
        EXPECT_EQ(0u, memory.liveBlocks());
        ExpectRecordIdle(display);
    }
}

TEST(PatchRenderer, ANestedJobTakesARowBufferOfItsOwn)
{
    TestDisplay display;
    ModuleGlobalMemory memory(RendererModule());
    ASSERT_TRUE(memory.ok());
    // The first packer call of the outer job paints another rectangle on the
    // same record, as a host's packer on the same thread might.
    bool nested = false;
    duringPack = [&](const PackCall&) {
        if (nested)
            return;
        // Set before painting, because the nested job's packer calls run this same hook and would
        // otherwise start a further job each time.
        nested = true;
        display.paint(20, 30, 23, 33, RGB(0x40, 0x50, 0x60));
    };
    display.paint(2, 2, 9, 9, RGB(0x10, 0x20, 0x30));

    // Call 0 is the outer job's first row, calls 1 to 16 are the nested job, and 17 to 31 are the
    // outer job's other 15 rows.
    ASSERT_EQ(32u, packCalls.size());
    const PackCall& outer = packCalls[0];
    const PackCall& inner = packCalls[1];
    EXPECT_EQ(1, outer.useCount);
    EXPECT_EQ(1, outer.lockRecursion);
    EXPECT_TRUE(outer.lockOwnedHere);
    EXPECT_EQ(0, outer.job.ownRowBuffer);
    EXPECT_EQ(2, inner.useCount);
    EXPECT_EQ(2, inner.lockRecursion);
    EXPECT_NE(0, inner.job.ownRowBuffer);
    EXPECT_NE(display.rowBuffer.data(), inner.job.rowBuffer);
    EXPECT_EQ(inner.job.rowBuffer + 48 * 4, inner.sourceAt);
    // Sharing works out here because the hook runs before the outer job has written its first band
    // row, so the nested job has finished with the buffer by then.
    EXPECT_EQ(display.bandBuffer.data(), inner.job.bandBuffer) << "the band buffer stays the shared one";
    EXPECT_EQ(1, memory.allocCalls()) << "65536 bytes for the nested job, nothing for the outer";

    // The outer job's colour row survived the nested one.
    for (size_t k = 17; k < 32; ++k)
        EXPECT_EQ(Repeated({0x30, 0x20, 0x10}, 8), packCalls[k].source) << k;
    EXPECT_EQ(0x60, display.pixel(20, 30)[0]);
    EXPECT_EQ(0x30, display.pixel(9, 9)[0]);
    EXPECT_EQ(0u, memory.liveBlocks());
    EXPECT_EQ(0, memory.strayFrees());
    ExpectRecordIdle(display);
}

TEST(PatchRenderer, GivesThePackerAZeroFilledWorkRowWhenTheRecordAsksForOne)
{
    TestDisplay display;
    display.record.put32(kErrorRows, 1);
    ModuleGlobalMemory memory(RendererModule());
    ASSERT_TRUE(memory.ok());
    duringPack = [](const PackCall& call) {
        // Only the first row can expect zeros. The same work row is passed to the later calls,
        // which find the 0x77 written below.
        if (call.y != 0)
            return;
        // Twelve bytes for each pixel plus one pixel more: a width of 10 needs 132 bytes.
        const int32_t size = 12 * (call.width + 1);
        ASSERT_NE(nullptr, call.workRow);
        EXPECT_GE(BlockSize(call.workRow), static_cast<SIZE_T>(size));
        const uint8_t* bytes = static_cast<const uint8_t*>(call.workRow);
        for (int32_t i = 0; i < size; ++i)
            ASSERT_EQ(0, bytes[i]) << i;
        // The packer may use it as it likes.
        std::memset(call.workRow, 0x77, size);
    };
    display.paint(0, 0, 9, 3, RGB(1, 2, 3));
    ASSERT_EQ(16u, packCalls.size());
    for (const PackCall& call : packCalls)
        EXPECT_EQ(packCalls[0].workRow, call.workRow) << "one work row for the whole band";
    EXPECT_EQ(1, memory.allocCalls());
    EXPECT_EQ(0u, memory.liveBlocks());
    ExpectRecordIdle(display);
}

TEST(PatchRenderer, AJobThatCannotBeOpenedPaintsNothingAndLeavesTheRecordAsItWas)
{
    // The n-th call selects the step that fails. A nested job first allocates its row buffer, and
    // any job allocates a work row if the record asks for one. With both in play, the second
    // allocation is the work row, and the row buffer obtained before it has to be released again.
    struct Case {
        const char* what;
        bool nested, errorRows;
        int failAlloc, failLock;  // the n-th GlobalAlloc or GlobalLock of the nested paint
    } cases[] = {
        {"own row buffer not allocated", true, false, 1, 0},
        {"own row buffer not locked", true, false, 0, 1},
        {"work row not allocated", false, true, 1, 0},
        {"work row not locked", false, true, 0, 1},
        {"work row of a nested job not allocated", true, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDisplay display;
        display.record.put32(kErrorRows, c.errorRows);
        HPALETTE palette = CreateHalftonePalette(nullptr);
        display.record.putPtr(kActivePalette, palette);
        ModuleGlobalMemory memory(RendererModule());
        ASSERT_TRUE(memory.ok());
        size_t outerCalls = 0;
        if (c.nested) {
            // The outer job is open and counted while the nested one fails.
            duringPack = [&](const PackCall& call) {
                if (call.y != 0)
                    return;
                const size_t before = packCalls.size();
                // Starts the counting afresh, so that the n-th call means the n-th of the nested
                // paint and not one the outer job already made.
                memory.reset();
                memory.failAlloc(c.failAlloc);
                memory.failLock(c.failLock);
                display.paint(30, 30, 33, 33, RGB(9, 9, 9));
                EXPECT_EQ(before, packCalls.size()) << "the nested job packed nothing";
                // The failed job has taken back its own count and its own lock entry, but not
                // those of the outer job, which is still running.
                EXPECT_EQ(1, display.record.get32(kUseCount));
                EXPECT_EQ(1, display.lock()->RecursionCount);
            };
            // The outer job has to finish with all 16 rows in spite of the failure inside it.
            // Without nesting the failing job is the only one, and no call is expected.
            outerCalls = 16;
        } else {
            memory.failAlloc(c.failAlloc);
            memory.failLock(c.failLock);
        }
        display.paint(0, 0, 7, 7, RGB(1, 2, 3));
        EXPECT_EQ(outerCalls, packCalls.size());
        EXPECT_TRUE(display.untouched(31, 31));
        EXPECT_EQ(palette, GetCurrentObject(display.dc, OBJ_PAL)) << "a selected palette stays selected";
        EXPECT_EQ(0u, memory.liveBlocks());
        EXPECT_EQ(0, memory.strayFrees());
        ExpectRecordIdle(display);
        SelectPalette(display.dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
        DeleteObject(palette);
    }
}

TEST(PatchRenderer, WithoutADisplayContextFillsTheRectangleWithTheColour)
{
    TestDisplay display;
    const RECT rect = {4, 5, 6, 9};  // inclusive
    PatchRenderColor(display.dc, nullptr, &rect, 0, 0, RGB(0x11, 0x22, 0x33));
    GdiFlush();
    // Both edges are included: columns 4 to 6 and rows 5 to 9, three by five pixels.
    EXPECT_EQ(3 * 5, display.paintedPixels());
    const uint8_t* p = display.pixel(6, 9);
    EXPECT_EQ(0x33, p[0]);
    EXPECT_EQ(0x22, p[1]);
    EXPECT_EQ(0x11, p[2]);
    EXPECT_TRUE(packCalls.empty());
}

TEST(PatchRenderer, RowHelpersWriteOnlyTheirCounts)
{
    GuardedBuffer row(9);
    FillRow24(row.data(), 3, 0x00332211);
    EXPECT_EQ(0, std::memcmp(row.data(), "\x33\x22\x11\x33\x22\x11\x33\x22\x11", 9));
    // Counts of zero or less must write nothing. The colour passed is 0, so a stray write would
    // replace the 0x33 checked below.
    FillRow24(row.data(), 0, 0);
    FillRow24(row.data(), -4, 0);
    ZeroBytes(row.data(), 0);
    ZeroBytes(row.data(), -1);
    EXPECT_EQ(0x33, row.data()[0]);
    ZeroBytes(row.data(), 9);
    EXPECT_EQ(0, row.data()[8]);
    uint8_t red[256] = {}, green[256] = {}, blue[256] = {};
    // Each table has a single entry set, at a different index, so a channel looked up in the wrong
    // table would come out as 0. The row is blue first while the tables are passed red first.
    red[5] = 50, green[6] = 60, blue[7] = 70;
    row.data()[0] = 7, row.data()[1] = 6, row.data()[2] = 5;
    CorrectRow24(red, green, blue, row.data(), 1);
    EXPECT_EQ(70, row.data()[0]);
    EXPECT_EQ(60, row.data()[1]);
    EXPECT_EQ(50, row.data()[2]);
    EXPECT_TRUE(row.guardsIntact());
}

TEST(PatchRenderer, AllocRowsSpacesRowsBySixteenByteMultiplesInOneBlock)
{
    void* rows[3] = {};
    // A row of 10 * 3 = 30 bytes is rounded up to 32, so three rows need 96. They share one block
    // that begins at rows[0], which is why only that pointer is freed.
    ASSERT_EQ(1, AllocRows(rows, 3, 10, 3));
    EXPECT_EQ(static_cast<uint8_t*>(rows[0]) + 32, rows[1]);
    EXPECT_EQ(static_cast<uint8_t*>(rows[0]) + 64, rows[2]);
    EXPECT_GE(BlockSize(rows[0]), 96u);
    FxFree(rows[0]);

    void* one[1] = {};
    ASSERT_EQ(1, AllocRows(one, 0, 4, 4)) << "a count below 1 counts as 1";
    EXPECT_GE(BlockSize(one[0]), 16u);
    FxFree(one[0]);
    EXPECT_EQ(0, AllocRows(one, 1, -1, 4));
    // The product is 2^42 bytes. Its low 32 bits are all zero, so a size worked out in 32 bits
    // would look tiny instead of too large.
    EXPECT_EQ(0, AllocRows(one, 1 << 20, 1 << 20, 4)) << "larger than any block";
}

TEST(PatchRenderer, APatchFillHandsTheRendererItsRectangleWithInclusiveRightAndBottom)
{
    TestDisplay display;
    toolkitDisplayContext = display.context();
    // Turned into inclusive edges this is columns 2 to 9 and rows 3 to 7: 8 by 5 pixels, with
    // (9,7) as the last one painted.
    const RECT inner = {2, 3, 10, 8};  // right and bottom exclusive, as a patch's inner rectangle
    PatchColor red = {{0, 0, 255}};
    PatchFill(display.dc, &inner, red, kPatchPaintRenderer);
    GdiFlush();
    // The global points into this test's display, so it is cleared before the display goes out of
    // scope.
    toolkitDisplayContext = nullptr;

    ASSERT_EQ(16u, packCalls.size());
    EXPECT_EQ(2, packCalls[0].x);
    EXPECT_EQ(3, packCalls[0].y);
    EXPECT_EQ(8, packCalls[0].width);
    EXPECT_EQ(Repeated({0, 0, 255}, 8), packCalls[0].source);
    EXPECT_EQ(8 * 5, display.paintedPixels());
    EXPECT_FALSE(display.untouched(9, 7));
}

namespace {

DWORD WINAPI PaintOnAnotherThread(void* display)
{
    TestDisplay* d = static_cast<TestDisplay*>(display);
    const RECT rect = {30, 30, 33, 33};
    PatchRenderColor(d->dc, d->context(), &rect, 0, 0, RGB(9, 9, 9));
    return 0;
}

} // namespace

TEST(PatchRenderer, JobsOnOneRecordFromTwoThreadsTakeTurns)
{
    TestDisplay display;
    HANDLE thread = nullptr;
    size_t callsWhileHeld = 0;
    const DWORD mainThread = GetCurrentThreadId();
    duringPack = [&](const PackCall& call) {
        // The second thread's packer calls come through the same hook. The thread id is tested
        // first, so they return before they touch the variables of the main thread.
        if (GetCurrentThreadId() != mainThread || call.y != 0 || thread)
            return;
        thread = CreateThread(nullptr, 0, PaintOnAnotherThread, &display, 0, nullptr);
        // Long enough for the other thread to reach its packer, were the lock not held.
        Sleep(100);
        // This call was logged before the hook ran, so the count is 1 if the other thread was kept
        // out.
        callsWhileHeld = packCalls.size();
    };
    display.paint(0, 0, 7, 7, RGB(1, 2, 3));
    ASSERT_NE(nullptr, thread);
    // The main thread does not touch the log again until the other one has ended; up to then only
    // the record's lock keeps their entries apart.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    GdiFlush();

    EXPECT_EQ(1u, callsWhileHeld) << "the other thread packed while this job held the record";
    ASSERT_EQ(32u, packCalls.size());
    // The second half of the log belongs to the other thread. Its rectangle is only 4 rows high,
    // but a full band is packed, so y runs from 30 to 45.
    for (size_t k = 16; k < 32; ++k) {
        EXPECT_EQ(30 + static_cast<int>(k) - 16, packCalls[k].y);
        EXPECT_EQ(1, packCalls[k].useCount) << "a job on another thread is not nested";
        EXPECT_EQ(0, packCalls[k].job.ownRowBuffer);
        EXPECT_EQ(1, packCalls[k].lockRecursion);
        EXPECT_TRUE(packCalls[k].lockOwnedHere);
    }
    ExpectRecordIdle(display);
}
