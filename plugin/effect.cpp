// The effect's entry points: query, begin, apply, end.
#include "host_interface/frame_library.h"
#include "host_interface/fx_memory.h"
#include "parameters/gamma_parms_block.h"
#include "plugin/exports.h"
#include "plugin/gamma_table.h"
#include "plugin/progress.h"
#include "plugin/row_map.h"
#include "plugin/row_walk.h"

#include <cstring>

namespace {

const int32_t kQueryVersion = 0;
const int32_t kQueryCapacity = 1;
const int32_t kQueryKind = 2;
const int32_t kCapacityPerUnit = 50;

const int32_t kProgressMode = 1;

void FreeEffectData(FxEffectRecord* record)
{
    GammaEffectData* data = record->privateData;
    if (!data)
        return;
    FxFree(data->table[0]);
    FxFree(data);
    record->privateData = nullptr;
}

// Non-zero asks the loop to stop. A host that gave no progress function
// gets no reports and never stops the run.
int32_t ReportProgress(const FxEffectRecord* record, int32_t done, int32_t total, int32_t mode)
{
    if (!record->progress)
        return 0;
    const FxProgressRange* range = record->progressRange;
    if (!range)
        return record->progress(done, total, mode);
    return record->progress(ScaleProgress(range->start, range->end, done, total), range->total, mode);
}

// Byte k of a pixel takes the table of channel ByteChannel(k): RGB rows are
// stored blue first, so byte 0 uses the level of channel 2.
int ByteChannel(int channels, int byte) { return channels == 3 ? 2 - byte : byte; }

// The channels a call maps, or 0 when the record cannot run: no effect run
// begun, a colour model the effect does not handle, or a table it needs
// missing (the model changed since the run began).
int RunnableChannels(const FxEffectRecord* record)
{
    if (!record || !record->privateData)
        return 0;
    const int channels = ChannelsOf(record->colorModel);
    for (int k = 0; k < channels; ++k) {
        if (!record->privateData->table[k])
            return 0;
    }
    return channels;
}

// The tables are computed on every call, from the levels as they are now,
// into the run's own blocks, then laid out in the pixel's byte order for the
// row mapper (CMYK's held inverted).
void AssembleTables(const GammaEffectData& data, uint32_t colorModel, int channels, PixelTables* tables)
{
    for (int k = 0; k < channels; ++k)
        BuildGammaTable(data.table[k], data.parms.level[k]);
    for (int byte = 0; byte < channels; ++byte) {
        const uint8_t* table = data.table[ByteChannel(channels, byte)];
        if (colorModel == kColorModelCmyk)
            InvertGammaTable(table, tables->byte[byte]);
        else
            memcpy(tables->byte[byte], table, sizeof tables->byte[byte]);
    }
}

RowArea AreaOf(const FxEffectRecord& record)
{
    return {record.area.left, record.area.top, record.area.right, record.area.bottom};
}

// The bytes the call writes at most; 0 for an empty rectangle.
uint64_t AreaBytes(const RowArea& area, int bytesPerPixel)
{
    const int32_t width = InclusiveSpan(area.left, area.right), rows = InclusiveSpan(area.top, area.bottom);
    if (width <= 0 || rows <= 0)
        return 0;
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(rows) * static_cast<uint64_t>(bytesPerPixel);
}

// The walk's host is the record: its progress function, and its frames,
// reads from the source and writes to the destination with the access code
// the library expects.
class RecordRows {
public:
    explicit RecordRows(const FxEffectRecord* record) : record_(record) {}

    int32_t ReportProgress(int32_t done, int32_t total)
    {
        return ::ReportProgress(record_, done, total, kProgressMode);
    }

    uint8_t* BuildLine(RowAccess access, int32_t column, int32_t row, int32_t* count)
    {
        CFrame* frame = access == RowAccess::kRead ? record_->sourceFrame : record_->destinationFrame;
        return frame->BuildLine(column, row, static_cast<unsigned int>(access), count);
    }

private:
    const FxEffectRecord* record_;
};

} // namespace

extern "C" int32_t __cdecl FXQuery(int32_t query, FxEffectRecord* record, FxQueryRecord* answer)
{
    if (!answer)
        return 0;
    switch (query) {
    case kQueryVersion:
        answer->answer = 1;
        return 1;
    case kQueryCapacity: {
        if (!record)
            return 0;
        const int64_t required = static_cast<int64_t>(answer->units) * kCapacityPerUnit;
        if (record->capacity >= required) {
            answer->value1 = 0;
            answer->value2 = 0;
            answer->answer = 1;
        } else {
            answer->answer = 0;
        }
        return 1;
    }
    case kQueryKind:
        answer->answer = 2;
        return 1;
    default:
        return 0;
    }
}

extern "C" int32_t __cdecl FXBeginEffect(FxEffectRecord* record, const char* text)
{
    if (!record)
        return 0;
    FreeEffectData(record);
    GammaEffectData* data = static_cast<GammaEffectData*>(FxAlloc(sizeof(GammaEffectData)));
    record->privateData = data;
    if (!data)
        return 0;
    ParseGammaParms(text, &data->parms);
    for (uint8_t*& table : data->table)
        table = nullptr;

    const int channels = ChannelsOf(record->colorModel);
    if (channels == 0)
        return 1;
    uint8_t* tables = static_cast<uint8_t*>(FxAlloc(256u * channels));
    if (!tables)
        return 0;
    for (int k = 0; k < channels; ++k)
        data->table[k] = tables + 256 * k;
    return 1;
}

extern "C" int32_t __cdecl FXApplyEffect(FxEffectRecord* record)
{
    const int channels = RunnableChannels(record);
    if (channels == 0)
        return 0;
    PixelTables tables;
    AssembleTables(*record->privateData, record->colorModel, channels, &tables);
    const RowArea area = AreaOf(*record);
    const RowIsa isa = RowIsaOfThisProcessor();
    const RowStores stores = ChooseRowStores(AreaBytes(area, channels), isa, LastLevelCacheOfThisProcessor());
    const RowMapper mapRow = ChooseRowMapper(channels, tables, isa, stores);
    RecordRows host(record);
    const int32_t result = WalkRows(area, mapRow, tables, host);
    // Whatever the host does with the rows next, on this thread or another,
    // it sees them whole.
    if (stores == RowStores::kStreaming)
        FinishStreamingStores();
    return result;
}

extern "C" int32_t __cdecl FXEndEffect(FxEffectRecord* record)
{
    if (record)
        FreeEffectData(record);
    return 1;
}
