// The row walk on scripted hosts: any rectangle, any answer of the progress
// function and of either frame, row by row. The walk's calls are compared
// with a model of the walk, call by call; every row buffer has guard bytes on
// both sides, a refused row hands out no memory at all, and a row is mapped
// exactly when both frames delivered it and the width is positive.
#include <cstdint>
#include <vector>

#include "plugin/row_map.h"
#include "plugin/row_walk.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Rectangles are wider and taller than this only in their arithmetic: the
// script stops the walk by this row at the latest, and rows this wide are
// all a frame hands out.
const int32_t kMaxScriptedRows = 48;
const int32_t kMaxRowPixels = 64;
const size_t kGuardBytes = 16;
const uint8_t kGuard = 0xA5;
const uint8_t kUnwritten = 0x5A;

// What the host answers for one row.
struct RowScript {
    bool stop;
    int32_t sourceCount;       // a count of 0 refuses the row
    int32_t destinationCount;
};

struct Call {
    enum Kind { kProgress, kSource, kDestination } kind;
    int32_t a, b, c;  // progress: done, total; rows: column, row, count asked
    bool operator==(const Call& o) const { return kind == o.kind && a == o.a && b == o.b && c == o.c; }
};

// One row's bytes, with guard bytes before and after.
class GuardedRow {
public:
    explicit GuardedRow(size_t bytes) : bytes_(bytes), block_(bytes + 2 * kGuardBytes, kGuard) {}
    uint8_t* data() { return block_.data() + kGuardBytes; }
    void Fill(uint8_t value) { std::memset(data(), value, bytes_); }
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < kGuardBytes; ++i) {
            if (block_[i] != kGuard || block_[kGuardBytes + bytes_ + i] != kGuard)
                return false;
        }
        return true;
    }

private:
    size_t bytes_;
    std::vector<uint8_t> block_;
};

struct FakeHost {
    RowArea area;
    int32_t bytesPerPixel;
    bool inPlace;  // one frame as source and destination
    std::vector<RowScript> script;
    std::vector<GuardedRow> sources, destinations;
    std::vector<Call> calls;

    // Script entry for a row, by its distance from the top.
    size_t Index(int32_t row) const { return static_cast<uint32_t>(row) - static_cast<uint32_t>(area.top); }

    int32_t ReportProgress(int32_t done, int32_t total)
    {
        calls.push_back({Call::kProgress, done, total, 0});
        FUZZ_CHECK(done >= 0 && static_cast<size_t>(done) < script.size());
        return script[done].stop ? 1 : 0;
    }

    uint8_t* BuildLine(RowAccess access, int32_t column, int32_t row, int32_t* count)
    {
        const bool read = access == RowAccess::kRead;
        FUZZ_CHECK(read || access == RowAccess::kWrite);
        calls.push_back({read ? Call::kSource : Call::kDestination, column, row, *count});
        const size_t index = Index(row);
        FUZZ_CHECK(index < script.size());
        const RowScript& answer = script[index];
        *count = read ? answer.sourceCount : answer.destinationCount;
        if (*count == 0)
            return nullptr;  // a refused row's pointer must not be used
        if (read || inPlace)
            return sources[index].data();
        return destinations[index].data();
    }
};

// The walk as the host sees it: the calls it must make, row by row.
int32_t ModelWalk(const FakeHost& host, std::vector<Call>* calls, std::vector<bool>* mapped)
{
    const RowArea& a = host.area;
    if (a.top > a.bottom)
        return 1;
    const int32_t width = static_cast<int32_t>(static_cast<uint32_t>(a.right) - static_cast<uint32_t>(a.left) + 1u);
    const int32_t rows = static_cast<int32_t>(static_cast<uint32_t>(a.bottom) - static_cast<uint32_t>(a.top) + 1u);
    for (int32_t done = 0;; ++done) {
        const int32_t row = static_cast<int32_t>(static_cast<uint32_t>(a.top) + static_cast<uint32_t>(done));
        calls->push_back({Call::kProgress, done, rows, 0});
        const RowScript& answer = host.script[done];
        if (answer.stop)
            return 0;
        calls->push_back({Call::kSource, a.left, row, width});
        if (answer.sourceCount != 0) {
            calls->push_back({Call::kDestination, a.left, row, width});
            (*mapped)[done] = answer.destinationCount != 0 && width > 0;
        }
        if (row == a.bottom)
            return 1;
    }
}

// A coordinate: near either 32-bit end as often as anywhere else, so that
// rectangles that wrap are common.
int32_t Coordinate(InputReader& in)
{
    const uint8_t pick = in.byte();
    switch (pick & 3) {
    case 0: return in.i32();
    case 1: return INT32_MAX - (pick >> 2);
    case 2: return INT32_MIN + (pick >> 2);
    default: return static_cast<int8_t>(in.byte());
    }
}

int32_t ScriptedCount(uint8_t choice, int32_t width, InputReader& in)
{
    switch (choice & 3) {
    case 0: return 0;
    case 1: return width;
    case 2: return static_cast<int8_t>(in.byte());  // fewer, more, or negative
    default: return in.i32();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputReader in(data, size);
    FakeHost host;
    const uint8_t shape = in.byte();
    host.bytesPerPixel = (shape & 3) == 0 ? 1 : (shape & 3) == 1 ? 3 : 4;
    host.inPlace = (shape & 4) != 0;
    // Left and top anywhere; the width from -3 to 64 and the height from -2
    // to any, both wrapping where the rectangle meets the 32-bit ends.
    host.area.left = Coordinate(in);
    host.area.top = Coordinate(in);
    const int32_t wantedWidth = static_cast<int32_t>(in.byte() % (kMaxRowPixels + 4)) - 3;
    host.area.right = static_cast<int32_t>(static_cast<uint32_t>(host.area.left) + static_cast<uint32_t>(wantedWidth) - 1u);
    host.area.bottom = (shape & 8) ? Coordinate(in)
                                   : static_cast<int32_t>(static_cast<uint32_t>(host.area.top) + in.byte() % 40 - 3u);
    const int32_t width = InclusiveSpan(host.area.left, host.area.right);
    FUZZ_CHECK(width == wantedWidth);

    const size_t rowBytes = static_cast<size_t>(width > 0 ? width : 0) * host.bytesPerPixel;
    for (int32_t i = 0; i < kMaxScriptedRows; ++i) {
        const uint8_t choice = in.byte();
        RowScript answer;
        answer.stop = (choice & 0x80) != 0 || i == kMaxScriptedRows - 1;
        answer.sourceCount = ScriptedCount(choice, width, in);
        answer.destinationCount = ScriptedCount(choice >> 2, width, in);
        host.script.push_back(answer);
        host.sources.emplace_back(rowBytes);
        host.destinations.emplace_back(rowBytes);
        host.sources.back().Fill(static_cast<uint8_t>(i * 37 + 11));
        host.destinations.back().Fill(kUnwritten);
    }
    std::vector<std::vector<uint8_t>> original;
    for (GuardedRow& row : host.sources)
        original.emplace_back(row.data(), row.data() + rowBytes);

    PixelTables tables;
    for (int b = 0; b < 4; ++b) {
        for (int v = 0; v < 256; ++v)
            tables.byte[b][v] = static_cast<uint8_t>(v * (2 * b + 3) + in.byte());
    }
    const RowMapper mapRow = ChooseRowMapper(host.bytesPerPixel, tables, RowIsa::kPortable);

    std::vector<Call> expected;
    std::vector<bool> mapped(kMaxScriptedRows, false);
    const int32_t expectedResult = ModelWalk(host, &expected, &mapped);

    const int32_t result = WalkRows(host.area, mapRow, tables, host);
    FUZZ_CHECK(result == expectedResult);
    FUZZ_CHECK(host.calls.size() == expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        FUZZ_CHECK(host.calls[i] == expected[i]);

    for (int32_t i = 0; i < kMaxScriptedRows; ++i) {
        FUZZ_CHECK(host.sources[i].GuardsIntact() && host.destinations[i].GuardsIntact());
        const uint8_t* written = host.inPlace ? host.sources[i].data() : host.destinations[i].data();
        for (size_t k = 0; k < rowBytes; ++k) {
            const uint8_t v = original[i][k];
            const uint8_t want = mapped[i] ? tables.byte[k % host.bytesPerPixel][v] : host.inPlace ? v : kUnwritten;
            FUZZ_CHECK(written[k] == want);
        }
        if (host.inPlace)
            continue;
        for (size_t k = 0; k < rowBytes; ++k)
            FUZZ_CHECK(host.sources[i].data()[k] == original[i][k]);  // the source is only read
    }
    return 0;
}
