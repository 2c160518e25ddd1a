// The effect's entry points: query, begin, apply, end.
#include "plugin/exports.h"
#include "plugin/frame_library.h"
#include "plugin/fx_memory.h"
#include "plugin/gamma_table.h"
#include "plugin/parse_gamma_parms.h"
#include "plugin/progress.h"
#include "plugin/row_map.h"

#include <cstring>

namespace {

const int32_t kQueryVersion = 0;
const int32_t kQueryCapacity = 1;
const int32_t kQueryKind = 2;
const int32_t kCapacityPerUnit = 50;

const unsigned int kAccessRead = 0;
const unsigned int kAccessWrite = 1;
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
    if (!record || !record->privateData)
        return 0;
    GammaEffectData* data = record->privateData;
    const int channels = ChannelsOf(record->colorModel);
    if (channels == 0)
        return 0;
    for (int k = 0; k < channels; ++k) {
        if (!data->table[k])
            return 0;
    }
    for (int k = 0; k < channels; ++k)
        BuildGammaTable(data->table[k], data->parms.level[k]);

    PixelTables tables;
    for (int byte = 0; byte < channels; ++byte) {
        const uint8_t* table = data->table[ByteChannel(channels, byte)];
        if (record->colorModel == kColorModelCmyk)
            InvertGammaTable(table, tables.byte[byte]);
        else
            memcpy(tables.byte[byte], table, sizeof tables.byte[byte]);
    }
    const RowMapper mapRow = ChooseRowMapper(channels, tables, RowIsaOfThisProcessor());

    const FxRect area = record->area;
    if (area.top > area.bottom)
        return 1;
    // Signed 32-bit arithmetic that wraps instead of overflowing.
    const int32_t width = static_cast<int32_t>(static_cast<uint32_t>(area.right) - area.left + 1u);
    const int32_t rows = static_cast<int32_t>(static_cast<uint32_t>(area.bottom) - area.top + 1u);
    for (int32_t y = area.top;; ++y) {
        const int32_t done = static_cast<int32_t>(static_cast<uint32_t>(y) - area.top);
        if (ReportProgress(record, done, rows, kProgressMode))
            return 0;
        int32_t sourceCount = width;
        const uint8_t* source = record->sourceFrame->BuildLine(area.left, y, kAccessRead, &sourceCount);
        if (sourceCount != 0) {
            int32_t destinationCount = width;
            uint8_t* destination =
                record->destinationFrame->BuildLine(area.left, y, kAccessWrite, &destinationCount);
            if (destinationCount != 0 && width > 0)
                mapRow(source, destination, width, tables);
        }
        if (y == area.bottom)
            break;
    }
    return 1;
}

extern "C" int32_t __cdecl FXEndEffect(FxEffectRecord* record)
{
    if (record)
        FreeEffectData(record);
    return 1;
}
