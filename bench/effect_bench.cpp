// Times the effect as a host runs it: frames of our frame library, GAMMA.zfx
// loaded with LoadLibrary, FXApplyEffect called through its export. A plain
// copy of the same bytes, timed in the same run and interleaved with the
// effect's runs, is the yardstick: the row loop cannot beat memory.
//
// Every output is checked against the exact tables; a difference fails the
// run loudly. Usage: effect_bench [runs] (at least 7, default 15: a slow spell of
// the machine lasting a few runs then moves the median little).
#include <windows.h>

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
};

const int kBig = 8192, kBigRows = 6144;
const int kTile = 64;
const Case kCases[] = {
    {"grey", 1, kBig, kBigRows, {22, 10, 10, 10}, 1.45, 1, true},
    {"rgb, three levels", 3, kBig, kBigRows, {22, 14, 7, 10}, 1.75, 1, true},
    {"rgb, equal levels", 3, kBig, kBigRows, {18, 18, 18, 10}, 1.45, 1, false},
    {"cmyk, four levels", 4, kBig, kBigRows, {22, 14, 7, 30}, 1.6, 1, true},
    {"cmyk, equal levels", 4, kBig, kBigRows, {18, 18, 18, 18}, 1.45, 1, false},
    {"rgb, all levels 10", 3, kBig, kBigRows, {10, 10, 10, 10}, 1.45, 1, false},
    {"grey 64x64", 1, kTile, kTile, {22, 10, 10, 10}, 0, 2000, false},
    {"rgb 64x64, three levels", 3, kTile, kTile, {22, 14, 7, 10}, 0, 2000, false},
    {"cmyk 64x64, four levels", 4, kTile, kTile, {22, 14, 7, 30}, 0, 2000, false},
};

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
const double kTiledTarget = 1.4;  // the tiles' time as a multiple of one call's at most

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

int32_t __cdecl NoProgress(int32_t, int32_t, int32_t) { return 0; }

struct Result {
    Timings copy, effect;
};

void PrintHeader()
{
    printf("%-24s %5s | %9s %9s | %9s %9s %9s | %8s %7s | %6s %6s  %s\n", "case", "MB", "copy med", "copy min",
           "fx med", "fx min", "fx max", "MB/s", "ns/px", "ratio", "r.min", "target");
}

void PrintRow(const Case& c, double mb, const Result& r, double pixels)
{
    const double copyMed = r.copy.median(), fxMed = r.effect.median();
    const double ratio = fxMed / copyMed, ratioMin = r.effect.min() / r.copy.min();
    char target[32] = "";
    if (c.target > 0)
        snprintf(target, sizeof target, "<= %.2f %s", c.target, ratio <= c.target ? "met" : "MISSED");
    printf("%-24s %5.1f | %9.4f %9.4f | %9.4f %9.4f %9.4f | %8.0f %7.3f | %6.2f %6.2f  %s\n", c.name, mb, copyMed,
           r.copy.min(), fxMed, r.effect.min(), r.effect.max(), mb / (fxMed / 1000.0), fxMed * 1e6 / pixels, ratio,
           ratioMin, target);
}

// The large cases' effect time per byte by bytes per pixel, for the small
// frames' fixed cost.
double bigMsPerByte[5] = {0, 0, 0, 0, 0};

// A case's two frames, filled with noise, the record that applies the
// effect from one to the other over the whole frame, and the exact tables.
struct Bench {
    CFrame* source = nullptr;
    CFrame* destination = nullptr;
    int bpp = 0;
    size_t bytes = 0;
    uint8_t* src = nullptr;
    uint8_t* dst = nullptr;
    uint8_t expected[4][256];
    FxEffectRecord record;
    char text[80];
};

bool MakeBench(const Case& c, Bench& b)
{
    b.source = FrameCreate(c.width, c.height, c.model);
    b.destination = FrameCreate(c.width, c.height, c.model);
    if (!b.source || !b.destination) {
        fprintf(stderr, "*** %s: cannot create the frames\n", c.name);
        return false;
    }
    b.bpp = FrameBytesPerPixel(b.source);
    b.bytes = static_cast<size_t>(c.width) * c.height * b.bpp;
    b.src = FrameRow(b.source, 0);  // rows are contiguous
    b.dst = FrameRow(b.destination, 0);
    FillNoise(b.src, b.bytes);
    ExpectedTables(c, b.bpp, b.expected);

    memset(&b.record, 0, sizeof b.record);
    b.record.progress = NoProgress;
    b.record.sourceFrame = b.source;
    b.record.destinationFrame = b.destination;
    b.record.colorModel = c.model;
    b.record.area = {0, 0, c.width - 1, c.height - 1};
    snprintf(b.text, sizeof b.text, "0 %d %d %d %d", c.level[0], c.level[1], c.level[2], c.level[3]);
    return true;
}

void FreeBench(Bench& b)
{
    FrameDestroy(b.source);
    FrameDestroy(b.destination);
}

// Times the copy and `callsPerRun` applications of the effect, `runs` times
// after a warm-up, checking every output.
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
    // overwrite of the destination for the copy and for the effect.
    for (int run = 0; ok && run <= runs; ++run) {
        memset(b.dst, 0xA5, b.bytes);
        double t0 = NowMs();
        for (int i = 0; i < c.callsPerRun; ++i)
            memcpy(b.dst, b.src, b.bytes);
        double t1 = NowMs();
        ok = memcmp(b.dst, b.src, b.bytes) == 0;

        memset(b.dst, 0xA5, b.bytes);
        double t2 = NowMs();
        for (int i = 0; ok && i < c.callsPerRun; ++i)
            ok = module.apply(&b.record) == 1;
        double t3 = NowMs();
        if (!ok)
            fprintf(stderr, "\n*** %s: FXApplyEffect failed\n", c.name);
        ok = ok && Verify(c.name, b.src, b.dst, b.bytes, b.bpp, b.expected);
        if (run > 0) {
            r.copy.add((t1 - t0) / c.callsPerRun);
            r.effect.add((t3 - t2) / c.callsPerRun);
        }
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
    else if (c.callsPerRun > 1 && c.width == kTile && c.height == kTile && bigMsPerByte[bpp] > 0)
        printf("%-24s fixed cost per call: %.2f us (the call %.2f us less %u bytes at the large frame's rate)\n", "",
               (r.effect.median() - bigMsPerByte[bpp] * bytes) * 1000.0, r.effect.median() * 1000.0,
               static_cast<unsigned>(bytes));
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

// The whole frame in one call, then as tiles with one begin and an apply
// per tile, then as tiles each with its own begin, apply and end.
bool RunTiledCase(const Module& module, const Case& c, int runs)
{
    Bench b;
    if (!MakeBench(c, b)) {
        FreeBench(b);
        return false;
    }
    Timings whole, tiled[2];
    const FxRect all = b.record.area;
    bool ok = true;
    for (int run = 0; ok && run <= runs; ++run) {
        memset(b.dst, 0xA5, b.bytes);
        b.record.area = all;
        double t0 = NowMs();
        ok = module.begin(&b.record, b.text) == 1 && module.apply(&b.record) == 1;
        module.end(&b.record);
        double t1 = NowMs();
        ok = ok && Verify("one call", b.src, b.dst, b.bytes, b.bpp, b.expected);
        if (run > 0)
            whole.add(t1 - t0);
        for (int k = 0; ok && k < 2; ++k) {
            const TileCalls calls = k == 0 ? TileCalls::kApplyEach : TileCalls::kBeginApplyEndEach;
            memset(b.dst, 0xA5, b.bytes);
            double t2 = NowMs();
            if (calls == TileCalls::kApplyEach)
                ok = module.begin(&b.record, b.text) == 1;
            ok = ok && ApplyInTiles(module, c, b.record, calls, b.text);
            if (calls == TileCalls::kApplyEach)
                module.end(&b.record);
            double t3 = NowMs();
            ok = ok && Verify("tiles", b.src, b.dst, b.bytes, b.bpp, b.expected);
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
    printf("\n%s, %d x %d, in %d tiles of %d x %d (median of %d runs, ms [min, max]; ratio to one call)\n", c.name,
           c.width, c.height, tiles, kTile, kTile, runs);
    printf("%-34s %9.3f [%.3f, %.3f]\n", "one call", whole.median(), whole.min(), whole.max());
    const char* names[2] = {"one begin, an apply per tile", "begin, apply, end per tile"};
    for (int k = 0; k < 2; ++k) {
        const double ratio = tiled[k].median() / whole.median();
        printf("%-34s %9.3f [%.3f, %.3f] %5.2fx, %.2f us per tile", names[k], tiled[k].median(), tiled[k].min(),
               tiled[k].max(), ratio, tiled[k].median() * 1000.0 / tiles);
        if (k == 0)
            printf("  <= %.2fx %s", kTiledTarget, ratio <= kTiledTarget ? "met" : "MISSED");
        printf("\n");
    }
    return true;
}

// What a call costs before its first row: one table per channel and the
// instruction set, asked afresh and as kept.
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
}

// The row mappers called directly on the frame's rows, each instruction set
// this processor has: what the portable path costs where AVX2 is missing.
bool RunMappers(int runs)
{
    struct MapperCase {
        const char* name;
        uint32_t model;
        bool oneTable;
    } cases[] = {{"grey", 1, true}, {"rgb, three tables", 3, false}, {"rgb, one table", 3, true},
                 {"cmyk, four tables", 4, false}, {"cmyk, one table", 4, true}};
    printf("\nrow mappers called directly, %d x %d (median of %d runs, ms; ratio to the copy)\n", kBig, kBigRows, runs);
    const char* isaNames[] = {"portable", "avx2", "avx512vbmi"};
    const int isas = static_cast<int>(DetectRowIsa()) + 1;  // each includes the ones before it
    printf("%-20s %9s", "layout", "copy");
    for (int isa = 0; isa < isas; ++isa)
        printf(" %10s %6s", isaNames[isa], "ratio");
    printf("\n");
    for (const MapperCase& m : cases) {
        CFrame* source = FrameCreate(kBig, kBigRows, m.model);
        CFrame* destination = FrameCreate(kBig, kBigRows, m.model);
        if (!source || !destination) {
            FrameDestroy(source);
            FrameDestroy(destination);
            fprintf(stderr, "*** cannot create the frames\n");
            return false;
        }
        const int bpp = FrameBytesPerPixel(source);
        const size_t rowBytes = static_cast<size_t>(kBig) * bpp, bytes = rowBytes * kBigRows;
        uint8_t* src = FrameRow(source, 0);
        uint8_t* dst = FrameRow(destination, 0);
        FillNoise(src, bytes);
        PixelTables tables;
        const int32_t levels[4] = {22, 14, 7, 30};
        for (int k = 0; k < bpp; ++k)
            BuildGammaTable(tables.byte[k], m.oneTable ? 18 : levels[k]);
        uint8_t expected[4][256];
        memcpy(expected, tables.byte, sizeof expected);

        Timings copy, mapped[3];
        bool ok = true;
        for (int run = 0; ok && run <= runs; ++run) {
            memset(dst, 0xA5, bytes);
            double t0 = NowMs();
            memcpy(dst, src, bytes);
            double t1 = NowMs();
            if (run > 0)
                copy.add(t1 - t0);
            for (int isa = 0; ok && isa < isas; ++isa) {
                const RowMapper map = ChooseRowMapper(bpp, tables, static_cast<RowIsa>(isa));
                memset(dst, 0xA5, bytes);
                double t2 = NowMs();
                for (int y = 0; y < kBigRows; ++y)
                    map(src + y * rowBytes, dst + y * rowBytes, kBig, tables);
                double t3 = NowMs();
                ok = Verify(m.name, src, dst, bytes, bpp, expected);
                if (run > 0)
                    mapped[isa].add(t3 - t2);
            }
        }
        FrameDestroy(source);
        FrameDestroy(destination);
        if (!ok)
            return false;
        printf("%-20s %9.3f", m.name, copy.median());
        for (int isa = 0; isa < isas; ++isa)
            printf(" %10.3f %6.2f", mapped[isa].median(), mapped[isa].median() / copy.median());
        printf("\n");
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
    const RowIsa isa = DetectRowIsa();
    printf("instruction set of the row loop: %s\n\n",
           isa == RowIsa::kAvx512Vbmi ? "avx512vbmi" : isa == RowIsa::kAvx2 ? "avx2" : "portable");
    PrintHeader();
    bool ok = true;
    for (const Case& c : kCases)
        ok = RunCase(module, c, runs) && ok;
    ok = RunNarrowCases(module, runs) && ok;
    ok = RunTiledCase(module, kTiledCase, runs) && ok;
    PrintFixedCostParts();
    ok = RunMappers(runs) && ok;
    FreeLibrary(module.handle);
    if (!ok) {
        fprintf(stderr, "\n*** BENCHMARK FAILED: an output differs from the exact tables (see above)\n");
        return 1;
    }
    return 0;
}
