// Times the effect as a host runs it: frames of our frame library, GAMMA.zfx
// loaded with LoadLibrary, FXApplyEffect called through its export. A plain
// copy of the same bytes, timed in the same run and interleaved with the
// effect's runs, is the yardstick: the row loop cannot beat memory.
//
// Every output is checked against the exact tables; a difference fails the
// run loudly. Usage: effect_bench [runs [mappers]] (runs at least 7, default 15:
// a slow spell of the machine lasting a few runs then moves the median little;
// `mappers`: only the row mappers called directly).
#include <windows.h>

#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/frame/frame_api.h"
#include "host_interface/host_records.h"
#include "plugin/gamma_table.h"
#include "plugin/row_map.h"
#include "bench/shuffle_floor.h"

namespace {

typedef int32_t(__cdecl* BeginEffectFn)(FxEffectRecord* record, const char* text);
typedef int32_t(__cdecl* ApplyEffectFn)(FxEffectRecord* record);
typedef int32_t(__cdecl* EndEffectFn)(FxEffectRecord* record);

struct Module {
    HMODULE handle = nullptr;
    BeginEffectFn begin = nullptr;
    ApplyEffectFn apply = nullptr;
    EndEffectFn end = nullptr;
};

struct Case {
    const char* name;
    uint32_t model;
    int width, height;
    int32_t level[4];
    double target;  // the effect's time as a multiple of the copy's at most; 0: none
    int callsPerRun;  // small frames: many calls per timed run
    bool rateOfLayout;  // its time per byte stands for its pixel layout
    // Where the rows sit: the rectangle starts `left` pixels into both
    // frames, and the source frame is `sourcePad` pixels wider, so that its
    // rows drift against the destination's through every offset within a
    // cache line. `matched` names the case of the same pixels in frames that
    // line up, which such a case is compared with.
    int left = 0, sourcePad = 0;
    const char* matched = nullptr;
};

const int kBig = 8192, kBigRows = 6144;
const int kTile = 64;
const Case kCases[] = {
    {"grey", 1, kBig, kBigRows, {22, 10, 10, 10}, 1.0, 1, true},
    {"rgb, three levels", 3, kBig, kBigRows, {22, 14, 7, 10}, 1.3, 1, true},
    {"rgb, equal levels", 3, kBig, kBigRows, {18, 18, 18, 10}, 1.0, 1, false},
    {"cmyk, four levels", 4, kBig, kBigRows, {22, 14, 7, 30}, 1.3, 1, true},
    {"cmyk, equal levels", 4, kBig, kBigRows, {18, 18, 18, 18}, 1.0, 1, false},
    {"rgb, all levels 10", 3, kBig, kBigRows, {10, 10, 10, 10}, 1.0, 1, false},
    {"grey, rows drift", 1, kBig, kBigRows, {22, 10, 10, 10}, 0, 1, false, 0, 5, "grey"},
    {"grey, 1 px in", 1, kBig, kBigRows, {22, 10, 10, 10}, 0, 1, false, 1, 0, "grey"},
    {"rgb 3 lv, rows drift", 3, kBig, kBigRows, {22, 14, 7, 10}, 0, 1, false, 0, 7, "rgb, three levels"},
    {"rgb 3 lv, 1 px in", 3, kBig, kBigRows, {22, 14, 7, 10}, 0, 1, false, 1, 0, "rgb, three levels"},
    {"cmyk 4 lv, rows drift", 4, kBig, kBigRows, {22, 14, 7, 30}, 0, 1, false, 0, 3, "cmyk, four levels"},
    {"cmyk 4 lv, 1 px in", 4, kBig, kBigRows, {22, 14, 7, 30}, 0, 1, false, 1, 0, "cmyk, four levels"},
    {"grey 1x1", 1, 1, 1, {22, 10, 10, 10}, 0, 20000, false},
    {"grey 64x64", 1, kTile, kTile, {22, 10, 10, 10}, 0, 2000, false},
    {"rgb 64x64, three levels", 3, kTile, kTile, {22, 14, 7, 10}, 0, 2000, false},
    {"cmyk 64x64, four levels", 4, kTile, kTile, {22, 14, 7, 30}, 0, 2000, false},
};
const double kMisplacedTarget = 1.10;   // rows that sit differently, as a multiple of matched rows at most
const double kFixedCostTargetUs = 0.6;  // of a 64 x 64 grey call beyond its pixels, at most

// The same pixels as one tall narrow frame and one short wide one: the
// difference is the cost of the rows themselves (two BuildLine calls and a
// progress report each), which the large frames hide.
const Case kNarrowCases[] = {
    {"grey 64x4096", 1, kTile, 4096, {22, 10, 10, 10}, 0, 40, false},
    {"grey 8192x64", 1, kBig, kTile, {22, 10, 10, 10}, 0, 40, false},
};

// A large frame applied as 64 x 64 tiles, as previews and tiled editors
// do, against one call on the whole frame.
const Case kTiledCase = {"rgb, three levels", 3, kBig, kBigRows, {22, 14, 7, 10}, 0, 1, false};
const double kTiledTarget = 1.5;  // the tiles' time as a multiple of a copy of the same tiles at most

double TicksPerMs()
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart) / 1000.0;
}

double NowMs()
{
    static const double ticksPerMs = TicksPerMs();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / ticksPerMs;
}

struct Timings {
    std::vector<double> ms;  // per call
    void add(double v) { ms.push_back(v); }
    double median() const
    {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    }
    double min() const { return *std::min_element(ms.begin(), ms.end()); }
    double max() const { return *std::max_element(ms.begin(), ms.end()); }
};

// Byte k of a pixel of `model` is mapped by this table, as the effect
// defines it: RGB stored blue first, CMYK corrected on the inverse.
void ExpectedTables(const Case& c, int bytesPerPixel, uint8_t expected[4][256])
{
    for (int k = 0; k < bytesPerPixel; ++k) {
        const int channel = c.model == 3 ? 2 - k : k;
        uint8_t table[256];
        BuildGammaTable(table, c.level[channel]);
        for (int v = 0; v < 256; ++v)
            expected[k][v] = c.model == 4 ? static_cast<uint8_t>(255 - table[255 - v]) : table[v];
    }
}

bool Verify(const char* what, const uint8_t* src, const uint8_t* dst, size_t bytes, int bytesPerPixel,
            const uint8_t expected[4][256])
{
    for (size_t i = 0; i < bytes; ++i) {
        const int k = static_cast<int>(i % bytesPerPixel);
        if (dst[i] != expected[k][src[i]]) {
            fprintf(stderr, "\n*** WRONG OUTPUT in %s: byte %u (pixel %u, byte %d of it): %u gave %u, expected %u\n",
                    what, static_cast<unsigned>(i), static_cast<unsigned>(i / bytesPerPixel), k, src[i], dst[i],
                    expected[k][src[i]]);
            return false;
        }
    }
    return true;
}

void FillNoise(uint8_t* p, size_t n)
{
    uint32_t state = 2463534242u;
    for (size_t i = 0; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        p[i] = static_cast<uint8_t>(state);
    }
}

// A copy with streaming stores, the other yardstick: what a loop that skips
// the read of each destination line can reach. Aligned 16-byte stores after
// a head copied plainly.
__attribute__((target("sse2"))) void StreamCopy(uint8_t* dst, const uint8_t* src, size_t bytes)
{
    size_t head = (16 - reinterpret_cast<uintptr_t>(dst) % 16) % 16;
    if (head > bytes)
        head = bytes;
    memcpy(dst, src, head);
    size_t i = head;
    for (; i + 64 <= bytes; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
    }
    memcpy(dst + i, src + i, bytes - i);
}

__attribute__((target("sse2"))) void FenceStreamCopies() { _mm_sfence(); }

int32_t __cdecl NoProgress(int32_t, int32_t, int32_t) { return 0; }

struct Result {
    Timings copy, streamCopy, effect;
};

// A spread in per cent of the median: (max - min) / median.
double Spread(const Timings& t) { return 100.0 * (t.max() - t.min()) / t.median(); }

void PrintHeader()
{
    printf("%-24s %5s | %8s %8s | %8s %5s | %8s %7s | %6s %6s  %s\n", "case", "MB", "copy", "stream", "fx med",
           "+-%", "MB/s", "ns/px", "/copy", "/strm", "target");
}

// The large cases' time, by name, for the cases that compare with them:
// those map the same pixels, so their times compare as they are (a copy's
// own speed depends on where the rows sit, and would move a ratio to it).
struct NamedTime {
    const char* name;
    double ms;
};
std::vector<NamedTime> times;

double TimeOf(const char* name)
{
    for (const NamedTime& t : times) {
        if (strcmp(t.name, name) == 0)
            return t.ms;
    }
    return 0;
}

void PrintRow(const Case& c, double mb, const Result& r, double pixels)
{
    const double copyMed = r.copy.median(), fxMed = r.effect.median();
    const double ratio = fxMed / copyMed;
    char target[64] = "";
    if (c.target > 0)
        snprintf(target, sizeof target, "<= %.2f %s", c.target, ratio <= c.target ? "met" : "MISSED");
    const double matched = c.matched ? TimeOf(c.matched) : 0;
    if (matched > 0)
        snprintf(target, sizeof target, "%.2fx matched, <= %.2f %s", fxMed / matched, kMisplacedTarget,
                 fxMed / matched <= kMisplacedTarget ? "met" : "MISSED");
    printf("%-24s %5.1f | %8.4f %8.4f | %8.4f %5.1f | %8.0f %7.3f | %6.2f %6.2f  %s\n", c.name, mb, copyMed,
           r.streamCopy.median(), fxMed, Spread(r.effect) / 2, mb / (fxMed / 1000.0), fxMed * 1e6 / pixels, ratio,
           fxMed / r.streamCopy.median(), target);
    times.push_back({c.name, fxMed});
}

// The large cases' effect time per byte by bytes per pixel, for the small
// frames' fixed cost.
double bigMsPerByte[5] = {0, 0, 0, 0, 0};

// A case's two frames, the source filled with noise, the record that
// applies the effect from one to the other over the case's rectangle, and
// the exact tables.
struct Bench {
    CFrame* source = nullptr;
    CFrame* destination = nullptr;
    int bpp = 0;
    int rows = 0;
    size_t rowBytes = 0;  // of the rectangle
    size_t bytes = 0;     // of the rectangle
    std::vector<uint8_t*> src, dst;  // the rectangle's rows
    uint8_t expected[4][256];
    FxEffectRecord record;
    char text[80];
};

bool MakeBench(const Case& c, Bench& b)
{
    b.source = FrameCreate(c.left + c.width + c.sourcePad, c.height, c.model);
    b.destination = FrameCreate(c.left + c.width, c.height, c.model);
    if (!b.source || !b.destination) {
        fprintf(stderr, "*** %s: cannot create the frames\n", c.name);
        return false;
    }
    b.bpp = FrameBytesPerPixel(b.source);
    b.rows = c.height;
    b.rowBytes = static_cast<size_t>(c.width) * b.bpp;
    b.bytes = b.rowBytes * c.height;
    for (int y = 0; y < c.height; ++y) {
        b.src.push_back(FrameRow(b.source, y) + c.left * b.bpp);
        b.dst.push_back(FrameRow(b.destination, y) + c.left * b.bpp);
    }
    FillNoise(FrameRow(b.source, 0), static_cast<size_t>(c.left + c.width + c.sourcePad) * b.bpp * c.height);
    ExpectedTables(c, b.bpp, b.expected);

    memset(&b.record, 0, sizeof b.record);
    b.record.progress = NoProgress;
    b.record.sourceFrame = b.source;
    b.record.destinationFrame = b.destination;
    b.record.colorModel = c.model;
    b.record.area = {c.left, 0, c.left + c.width - 1, c.height - 1};
    snprintf(b.text, sizeof b.text, "0 %d %d %d %d", c.level[0], c.level[1], c.level[2], c.level[3]);
    return true;
}

void FreeBench(Bench& b)
{
    FrameDestroy(b.source);
    FrameDestroy(b.destination);
}

void Overwrite(Bench& b)
{
    for (uint8_t* row : b.dst)
        memset(row, 0xA5, b.rowBytes);
}

bool VerifyRows(const char* what, const Bench& b)
{
    for (int y = 0; y < b.rows; ++y) {
        if (!Verify(what, b.src[y], b.dst[y], b.rowBytes, b.bpp, b.expected))
            return false;
    }
    return true;
}

bool CopiedRows(const Bench& b)
{
    for (int y = 0; y < b.rows; ++y) {
        if (memcmp(b.dst[y], b.src[y], b.rowBytes) != 0)
            return false;
    }
    return true;
}

enum class CopyKind { kMemcpy, kStreaming };

// The rows of the rectangle copied as the effect maps them, row by row.
void CopyRows(const Bench& b, CopyKind kind)
{
    for (int y = 0; y < b.rows; ++y) {
        if (kind == CopyKind::kMemcpy)
            memcpy(b.dst[y], b.src[y], b.rowBytes);
        else
            StreamCopy(b.dst[y], b.src[y], b.rowBytes);
    }
    if (kind == CopyKind::kStreaming)
        FenceStreamCopies();
}

// `calls` copies of the rows, timed after the same overwrite as the effect's
// runs; false when the copy is not exact.
bool TimeCopy(Bench& b, CopyKind kind, int calls, Timings& into, bool keep)
{
    Overwrite(b);
    const double t0 = NowMs();
    for (int i = 0; i < calls; ++i)
        CopyRows(b, kind);
    const double t1 = NowMs();
    if (keep)
        into.add((t1 - t0) / calls);
    return CopiedRows(b);
}

// Times the copies and `callsPerRun` applications of the effect, `runs`
// times after a warm-up, checking every output.
bool RunCase(const Module& module, const Case& c, int runs, double* effectMedianMs = nullptr)
{
    Bench b;
    if (!MakeBench(c, b)) {
        FreeBench(b);
        return false;
    }
    bool ok = module.begin(&b.record, b.text) == 1;
    Result r;
    // Run 0 is the warm-up. Each timed run is preceded by the same
    // overwrite of the destination for the copies and for the effect.
    for (int run = 0; ok && run <= runs; ++run) {
        ok = TimeCopy(b, CopyKind::kMemcpy, c.callsPerRun, r.copy, run > 0) &&
             TimeCopy(b, CopyKind::kStreaming, c.callsPerRun, r.streamCopy, run > 0);
        Overwrite(b);
        double t2 = NowMs();
        for (int i = 0; ok && i < c.callsPerRun; ++i)
            ok = module.apply(&b.record) == 1;
        double t3 = NowMs();
        if (!ok)
            fprintf(stderr, "\n*** %s: FXApplyEffect failed or a copy differs\n", c.name);
        ok = ok && VerifyRows(c.name, b);
        if (run > 0)
            r.effect.add((t3 - t2) / c.callsPerRun);
    }
    module.end(&b.record);
    const int bpp = b.bpp;
    const size_t bytes = b.bytes;
    FreeBench(b);
    if (!ok)
        return false;

    PrintRow(c, bytes / 1e6, r, static_cast<double>(c.width) * c.height);
    if (effectMedianMs)
        *effectMedianMs = r.effect.median();
    if (c.rateOfLayout)
        bigMsPerByte[bpp] = r.effect.median() / bytes;
    else if (c.width == 1 && c.height == 1)
        printf("%-24s a call on one pixel: %.3f us\n", "", r.effect.median() * 1000.0);
    else if (c.callsPerRun > 1 && c.width == kTile && c.height == kTile && bigMsPerByte[bpp] > 0) {
        const double fixedUs = (r.effect.median() - bigMsPerByte[bpp] * bytes) * 1000.0;
        printf("%-24s fixed cost per call: %.2f us (the call %.2f us less %u bytes at the large frame's rate)", "",
               fixedUs, r.effect.median() * 1000.0, static_cast<unsigned>(bytes));
        if (bpp == 1)
            printf("  <= %.2f us %s", kFixedCostTargetUs, fixedUs <= kFixedCostTargetUs ? "met" : "MISSED");
        printf("\n");
    }
    return true;
}

// The narrow frames: time = pixels x a + rows x b for both shapes; b is
// what a row costs beyond its pixels.
bool RunNarrowCases(const Module& module, int runs)
{
    double ms[2];
    for (int k = 0; k < 2; ++k) {
        if (!RunCase(module, kNarrowCases[k], runs, &ms[k]))
            return false;
    }
    const Case &tall = kNarrowCases[0], &wide = kNarrowCases[1];
    const double p0 = static_cast<double>(tall.width) * tall.height, r0 = tall.height;
    const double p1 = static_cast<double>(wide.width) * wide.height, r1 = wide.height;
    const double perRow = (ms[0] * p1 - ms[1] * p0) / (r0 * p1 - r1 * p0);
    printf("%-24s cost per row beyond its pixels: %.1f ns\n", "", perRow * 1e6);
    return true;
}

enum class TileCalls { kApplyEach, kBeginApplyEndEach };

// One pass over the frame in 64 x 64 tiles, row of tiles by row of tiles.
bool ApplyInTiles(const Module& module, const Case& c, FxEffectRecord& record, TileCalls calls, const char* text)
{
    bool ok = true;
    for (int top = 0; ok && top < c.height; top += kTile)
        for (int left = 0; ok && left < c.width; left += kTile) {
            record.area = {left, top, std::min(left + kTile, c.width) - 1, std::min(top + kTile, c.height) - 1};
            if (calls == TileCalls::kBeginApplyEndEach)
                ok = module.begin(&record, text) == 1;
            ok = ok && module.apply(&record) == 1;
            if (calls == TileCalls::kBeginApplyEndEach)
                module.end(&record);
        }
    return ok;
}

// The same tiles copied with memcpy, row by row of each tile: what the
// tiled effect is judged against.
void CopyInTiles(const Case& c, const Bench& b)
{
    for (int top = 0; top < c.height; top += kTile)
        for (int left = 0; left < c.width; left += kTile) {
            const size_t bytes = static_cast<size_t>(std::min(left + kTile, c.width) - left) * b.bpp;
            for (int y = top; y < std::min(top + kTile, c.height); ++y)
                memcpy(b.dst[y] + left * b.bpp, b.src[y] + left * b.bpp, bytes);
        }
}

// The whole frame in one call, the same tiles copied, then the tiles with
// one begin and an apply per tile, then each with its own begin, apply and
// end.
bool RunTiledCase(const Module& module, const Case& c, int runs)
{
    Bench b;
    if (!MakeBench(c, b)) {
        FreeBench(b);
        return false;
    }
    Timings whole, copied, tiled[2];
    const FxRect all = b.record.area;
    bool ok = true;
    for (int run = 0; ok && run <= runs; ++run) {
        Overwrite(b);
        b.record.area = all;
        double t0 = NowMs();
        ok = module.begin(&b.record, b.text) == 1 && module.apply(&b.record) == 1;
        module.end(&b.record);
        double t1 = NowMs();
        ok = ok && VerifyRows("one call", b);
        if (run > 0)
            whole.add(t1 - t0);
        Overwrite(b);
        t0 = NowMs();
        CopyInTiles(c, b);
        t1 = NowMs();
        ok = ok && CopiedRows(b);
        if (run > 0)
            copied.add(t1 - t0);
        for (int k = 0; ok && k < 2; ++k) {
            const TileCalls calls = k == 0 ? TileCalls::kApplyEach : TileCalls::kBeginApplyEndEach;
            Overwrite(b);
            double t2 = NowMs();
            if (calls == TileCalls::kApplyEach)
                ok = module.begin(&b.record, b.text) == 1;
            ok = ok && ApplyInTiles(module, c, b.record, calls, b.text);
            if (calls == TileCalls::kApplyEach)
                module.end(&b.record);
            double t3 = NowMs();
            ok = ok && VerifyRows("tiles", b);
            if (run > 0)
                tiled[k].add(t3 - t2);
        }
    }
    FreeBench(b);
    if (!ok) {
        fprintf(stderr, "\n*** %s in tiles: a call failed or an output differs\n", c.name);
        return false;
    }
    const int tiles = ((c.width + kTile - 1) / kTile) * ((c.height + kTile - 1) / kTile);
    printf("\n%s, %d x %d, in %d tiles of %d x %d (median of %d runs, ms [min, max]; ratio to the copied tiles)\n",
           c.name, c.width, c.height, tiles, kTile, kTile, runs);
    printf("%-34s %9.3f [%.3f, %.3f] %5.2fx\n", "one call", whole.median(), whole.min(), whole.max(),
           whole.median() / copied.median());
    printf("%-34s %9.3f [%.3f, %.3f]\n", "memcpy of the same tiles", copied.median(), copied.min(), copied.max());
    const char* names[2] = {"one begin, an apply per tile", "begin, apply, end per tile"};
    for (int k = 0; k < 2; ++k) {
        const double ratio = tiled[k].median() / copied.median();
        printf("%-34s %9.3f [%.3f, %.3f] %5.2fx, %.2f us per tile", names[k], tiled[k].median(), tiled[k].min(),
               tiled[k].max(), ratio, tiled[k].median() * 1000.0 / tiles);
        if (k == 0)
            printf("  <= %.2fx %s", kTiledTarget, ratio <= kTiledTarget ? "met" : "MISSED");
        printf("\n");
    }
    return true;
}

const char* const kIsaNames[] = {"portable", "ssse3", "avx2", "avx512vbmi"};

// What a call costs beyond its pixels: per call, one table per channel and
// the instruction set, asked afresh and as kept; per row, the two BuildLine
// calls and the mapper on a row of a 64-pixel tile, by instruction set.
void PrintFixedCostParts()
{
    const int calls = 2000;
    uint8_t table[256];
    double t0 = NowMs();
    for (int i = 0; i < calls; ++i)
        BuildGammaTable(table, 5 + i % 30);
    double t1 = NowMs();
    volatile int isa = 0;
    for (int i = 0; i < calls; ++i)
        isa = isa + static_cast<int>(DetectRowIsa());
    double t2 = NowMs();
    for (int i = 0; i < calls; ++i)
        isa = isa + static_cast<int>(RowIsaOfThisProcessor());
    double t3 = NowMs();
    printf("\nfixed cost parts: one table %.2f us, the instruction set asked %.3f us, kept %.3f us\n",
           (t1 - t0) * 1000.0 / calls, (t2 - t1) * 1000.0 / calls, (t3 - t2) * 1000.0 / calls);

    const int rowCalls = 200000;
    CFrame* frame = FrameCreate(kTile, kTile, 4);
    int32_t sink = 0;
    t0 = NowMs();
    for (int i = 0; i < rowCalls; ++i) {
        int32_t count = kTile;
        sink += frame->BuildLine(0, i % kTile, 0, &count) != nullptr;
        count = kTile;
        sink += frame->BuildLine(0, i % kTile, 1, &count) != nullptr;
    }
    t1 = NowMs();
    printf("per row: two BuildLine calls %.1f ns (%d)\n", (t1 - t0) * 1e6 / rowCalls, sink > 0);
    // From one tile to another, row after row, as the effect maps a tile.
    CFrame* into = FrameCreate(kTile, kTile, 4);
    const int32_t levels[4] = {22, 14, 7, 30};
    for (int bpp : {1, 3, 4}) {
        PixelTables tables;
        for (int k = 0; k < bpp; ++k)
            BuildGammaTable(tables.byte[k], levels[k]);
        printf("per row: a %d-pixel row of %d bytes a pixel mapped:", kTile, bpp);
        for (int k = 0; k <= static_cast<int>(DetectRowIsa()); ++k) {
            const RowMapper map = ChooseRowMapper(bpp, tables, static_cast<RowIsa>(k));
            t0 = NowMs();
            for (int i = 0; i < rowCalls; ++i)
                map(FrameRow(frame, i % kTile), FrameRow(into, i % kTile), kTile, tables);
            t1 = NowMs();
            printf(" %s %.1f ns", kIsaNames[k], (t1 - t0) * 1e6 / rowCalls);
        }
        printf("\n");
    }
    FrameDestroy(frame);
    FrameDestroy(into);
}

// What a mapper of a layout should reach on large frames with its best
// stores, as a multiple of memcpy, by instruction set; 0: none.
struct MapperTargets {
    double of[4];
};

// The row mappers called directly on the frame's rows, on each instruction
// set this processor has (each includes the ones before it), with ordinary
// and with streaming stores: what a processor with fewer instruction sets
// gets.
bool RunMappers(int runs)
{
    struct MapperCase {
        const char* name;
        uint32_t model;
        bool oneTable;
        MapperTargets targets;
        int sourcePad;        // as in Case: rows that drift against the destination's
        const char* matched;  // the case of the same rows lined up, compared with
    } cases[] = {{"grey", 1, true, {{0, 1.8, 1.0, 1.0}}, 0, nullptr},
                 {"grey, rows drift", 1, true, {}, 5, "grey"},
                 {"rgb, three tables", 3, false, {{0, 2.2, 1.3, 1.3}}, 0, nullptr},
                 {"rgb 3 t, rows drift", 3, false, {}, 7, "rgb, three tables"},
                 {"rgb, one table", 3, true, {{0, 1.8, 1.0, 1.0}}, 0, nullptr},
                 {"cmyk, four tables", 4, false, {{0, 2.2, 1.3, 1.3}}, 0, nullptr},
                 {"cmyk 4 t, rows drift", 4, false, {}, 3, "cmyk, four tables"},
                 {"cmyk, one table", 4, true, {{0, 1.8, 1.0, 1.0}}, 0, nullptr}};
    // Each case's time by instruction set and stores, for the drifting
    // cases' comparison (as NamedTime).
    struct MapperTime {
        const char* name;
        int isa, stores;
        double ms;
    };
    std::vector<MapperTime> mapperTimes;
    const RowStores stores[2] = {RowStores::kOrdinary, RowStores::kStreaming};
    const int isas = static_cast<int>(DetectRowIsa()) + 1;
    printf("\nrow mappers called directly, %d x %d (median of %d runs, ms, +-half the spread in %%; ratio to memcpy"
           " and to a streaming copy of the same rows)\n",
           kBig, kBigRows, runs);
    printf("%-20s %-10s %-9s %8s %5s %6s %6s  %s\n", "layout", "isa", "stores", "ms", "+-%", "/copy", "/strm",
           "target (best stores)");
    for (const MapperCase& m : cases) {
        Case frames = {m.name, m.model, kBig, kBigRows, {10, 10, 10, 10}, 0, 1, false, 0, m.sourcePad};
        Bench b;
        if (!MakeBench(frames, b)) {
            FreeBench(b);
            return false;
        }
        PixelTables tables;
        const int32_t levels[4] = {22, 14, 7, 30};
        for (int k = 0; k < b.bpp; ++k)
            BuildGammaTable(tables.byte[k], m.oneTable ? 18 : levels[k]);
        memcpy(b.expected, tables.byte, sizeof b.expected);

        Timings copy, streamCopy, mapped[4][2];
        bool ok = true;
        for (int run = 0; ok && run <= runs; ++run) {
            ok = TimeCopy(b, CopyKind::kMemcpy, 1, copy, run > 0) &&
                 TimeCopy(b, CopyKind::kStreaming, 1, streamCopy, run > 0);
            for (int isa = 0; ok && isa < isas; ++isa)
                for (int k = 0; ok && k < (isa == 0 ? 1 : 2); ++k) {
                    const RowMapper map = ChooseRowMapper(b.bpp, tables, static_cast<RowIsa>(isa), stores[k]);
                    Overwrite(b);
                    double t2 = NowMs();
                    for (int y = 0; y < kBigRows; ++y)
                        map(b.src[y], b.dst[y], kBig, tables);
                    if (stores[k] == RowStores::kStreaming)
                        FinishStreamingStores();
                    double t3 = NowMs();
                    ok = VerifyRows(m.name, b);
                    if (run > 0)
                        mapped[isa][k].add(t3 - t2);
                }
        }
        FreeBench(b);
        if (!ok)
            return false;
        printf("%-20s %-10s %-9s %8.3f %5.1f\n", m.name, "memcpy", "", copy.median(), Spread(copy) / 2);
        printf("%-20s %-10s %-9s %8.3f %5.1f %6.2f\n", "", "stream", "", streamCopy.median(), Spread(streamCopy) / 2,
               streamCopy.median() / copy.median());
        for (int isa = 0; isa < isas; ++isa) {
            double best = 0;
            for (int k = 0; k < (isa == 0 ? 1 : 2); ++k) {
                const Timings& t = mapped[isa][k];
                const double ratio = t.median() / copy.median();
                best = best == 0 || ratio < best ? ratio : best;
                printf("%-20s %-10s %-9s %8.3f %5.1f %6.2f %6.2f", "", kIsaNames[isa],
                       stores[k] == RowStores::kStreaming ? "streaming" : "ordinary", t.median(), Spread(t) / 2, ratio,
                       t.median() / streamCopy.median());
                if (k == (isa == 0 ? 0 : 1) && m.targets.of[isa] > 0)
                    printf("  <= %.2f %s", m.targets.of[isa], best <= m.targets.of[isa] ? "met" : "MISSED");
                mapperTimes.push_back({m.name, isa, k, t.median()});
                for (const MapperTime& r : mapperTimes) {
                    if (m.matched && strcmp(r.name, m.matched) == 0 && r.isa == isa && r.stores == k)
                        printf("  %.2fx matched, <= %.2f %s", t.median() / r.ms, kMisplacedTarget,
                               t.median() / r.ms <= kMisplacedTarget ? "met" : "MISSED");
                }
                printf("\n");
            }
        }
    }
    return true;
}

// The floor of a lookup by 16-entry shuffles on each instruction set that
// has only those (see shuffle_floor.h), on the grey frame, against memcpy
// and against that instruction set's grey mapper in the same runs.
bool RunShuffleFloors(int runs)
{
    const RowIsa best = DetectRowIsa();
    const RowIsa isas[] = {RowIsa::kSsse3, RowIsa::kAvx2};
    Case frames = {"grey", 1, kBig, kBigRows, {10, 10, 10, 10}, 0, 1, false};
    Bench b;
    if (!MakeBench(frames, b)) {
        FreeBench(b);
        return false;
    }
    PixelTables tables;
    BuildGammaTable(tables.byte[0], 18);
    memcpy(b.expected, tables.byte, sizeof b.expected);
    alignas(16) uint8_t rows[256];
    memcpy(rows, tables.byte[0], sizeof rows);

    Timings copy, floor[2], mapped[2];
    bool ok = true;
    for (int run = 0; ok && run <= runs; ++run) {
        ok = TimeCopy(b, CopyKind::kMemcpy, 1, copy, run > 0);
        for (int k = 0; ok && k < 2; ++k) {
            if (static_cast<int>(isas[k]) > static_cast<int>(best))
                continue;
            Overwrite(b);
            double t0 = NowMs();
            for (int y = 0; y < kBigRows; ++y)
                (isas[k] == RowIsa::kSsse3 ? ShuffleFloorSsse3 : ShuffleFloorAvx2)(b.src[y], b.dst[y], b.rowBytes,
                                                                                   rows);
            double t1 = NowMs();
            const RowMapper map = ChooseRowMapper(1, tables, isas[k], RowStores::kOrdinary);
            Overwrite(b);
            double t2 = NowMs();
            for (int y = 0; y < kBigRows; ++y)
                map(b.src[y], b.dst[y], kBig, tables);
            double t3 = NowMs();
            ok = VerifyRows("grey", b);
            if (run > 0) {
                floor[k].add(t1 - t0);
                mapped[k].add(t3 - t2);
            }
        }
    }
    FreeBench(b);
    if (!ok)
        return false;
    printf("\nthe floor of a lookup by 16-entry shuffles (16 shuffles and 15 merges a vector, nothing else), grey %d x "
           "%d,\nordinary stores (median of %d runs, ms, +-half the spread in %%); memcpy %.3f ms\n",
           kBig, kBigRows, runs, copy.median());
    for (int k = 0; k < 2; ++k) {
        if (static_cast<int>(isas[k]) > static_cast<int>(best))
            continue;
        printf("%-10s floor %8.3f %5.1f  %.2f of memcpy; the mapper %8.3f, %.2f of memcpy, %.2f of the floor\n",
               kIsaNames[static_cast<int>(isas[k])], floor[k].median(), Spread(floor[k]) / 2,
               floor[k].median() / copy.median(), mapped[k].median(), mapped[k].median() / copy.median(),
               mapped[k].median() / floor[k].median());
    }
    return true;
}

// FARPROC has no parameters: go through void* to the export's real type.
template <typename F> F Export(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string ProgramFolder()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(7, atoi(argv[1])) : 15;
    const bool onlyMappers = argc > 2 && strcmp(argv[2], "mappers") == 0;
    Module module;
    module.handle = LoadLibraryA((ProgramFolder() + "GAMMA.zfx").c_str());
    if (module.handle) {
        module.begin = Export<BeginEffectFn>(module.handle, "FXBeginEffect");
        module.apply = Export<ApplyEffectFn>(module.handle, "FXApplyEffect");
        module.end = Export<EndEffectFn>(module.handle, "FXEndEffect");
    }
    if (!module.begin || !module.apply || !module.end) {
        fprintf(stderr, "*** cannot load GAMMA.zfx and its effect entry points\n");
        return 1;
    }

    printf("FXApplyEffect against memcpy of the same bytes, same run; %d runs after a warm-up, times per call in ms\n",
           runs);
    printf("instruction set of the row loop: %s; last-level cache %u KiB (streaming stores above it)\n\n",
           kIsaNames[static_cast<int>(DetectRowIsa())], static_cast<unsigned>(DetectLastLevelCache() / 1024));
    bool ok = true;
    if (!onlyMappers) {
        PrintHeader();
        for (const Case& c : kCases)
            ok = RunCase(module, c, runs) && ok;
        ok = RunNarrowCases(module, runs) && ok;
        ok = RunTiledCase(module, kTiledCase, runs) && ok;
        PrintFixedCostParts();
    }
    ok = RunMappers(runs) && ok;
    ok = RunShuffleFloors(runs) && ok;
    FreeLibrary(module.handle);
    if (!ok) {
        fprintf(stderr, "\n*** BENCHMARK FAILED: an output differs from the exact tables (see above)\n");
        return 1;
    }
    return 0;
}
