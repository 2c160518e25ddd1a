/*
 * Drives the module's effect entry points as a host would: the constructor resolves the exports
 * and prepares the record, makeFrames attaches hooked frames, and run goes through begin, apply
 * and end. The callbacks append to the host's logs, the line hook through its context pointer and
 * the progress function through a file-wide pointer. Frames exist only after makeFrames, so it
 * comes before a run or a row access.
 */
#include "tests/win/support/effect_host.h"

#include <gtest/gtest.h>

namespace {

// The progress function has no context argument: the one host of a test
// program is reached through this.
EffectHost* activeHost = nullptr;

int32_t __cdecl RecordProgress(int32_t done, int32_t total, int32_t mode)
{
    activeHost->progress.push_back({done, total, mode});
    // The report is logged first, so the size is this call's 1-based number: with stopOn 2, the
    // second report returns 1 and the others 0.
    return activeHost->stopOn != 0 && static_cast<int>(activeHost->progress.size()) == activeHost->stopOn;
}

int __cdecl RecordLine(void* context, const CFrame* frame, int column, int row, unsigned access, int count)
{
    EffectHost* host = static_cast<EffectHost*>(context);
    host->lines.push_back({frame, column, row, access, count});
    // A refused request is logged too. Only frame and row are compared, so the zeros refuseRow
    // stores for column, access and count play no part.
    for (const LineCall& r : host->refused) {
        if (r.frame == frame && r.row == row)
            return 0;
    }
    return 1;
}

} // namespace

EffectHost::EffectHost()
{
    query = module.get<FXQueryFn>("FXQuery");
    beginEffect = module.get<FXBeginEffectFn>("FXBeginEffect");
    applyEffect = module.get<FXApplyEffectFn>("FXApplyEffect");
    endEffect = module.get<FXEndEffectFn>("FXEndEffect");
    record.putPtr(effect_record::kProgress, reinterpret_cast<const void*>(&RecordProgress));
    record.putPtr(effect_record::kProgressRange, nullptr);
    record.putPtr(effect_record::kPrivateData, nullptr);
    activeHost = this;
}

EffectHost::~EffectHost()
{
    // A non-null private data pointer is taken as a run still open; it is ended while the record's
    // frames still exist.
    if (record.getPtr(effect_record::kPrivateData) && endEffect)
        endEffect(record.data());
    // An in-place host has one frame under both names, which must be destroyed only once.
    if (destination != source)
        FrameDestroy(destination);
    FrameDestroy(source);
    activeHost = nullptr;
}

void EffectHost::makeFrames(int width, int height, uint32_t colorModel, bool inPlace)
{
    source = FrameCreate(width, height, colorModel);
    destination = inPlace ? source : FrameCreate(width, height, colorModel);
    FrameSetLineHook(source, RecordLine, this);
    if (!inPlace)
        FrameSetLineHook(destination, RecordLine, this);
    record.putPtr(effect_record::kSourceFrame, source);
    record.putPtr(effect_record::kDestinationFrame, destination);
    record.put<uint32_t>(effect_record::kColorModel, colorModel);
    // The area's bounds are inclusive: a 10 x 4 frame gets 0, 0, 9, 3.
    setArea(0, 0, width - 1, height - 1);
}

void EffectHost::setArea(int left, int top, int right, int bottom)
{
    record.put32(effect_record::kLeft, left);
    record.put32(effect_record::kTop, top);
    record.put32(effect_record::kRight, right);
    record.put32(effect_record::kBottom, bottom);
}

int32_t EffectHost::run(const char* text)
{
    // EXPECT notes a failure and carries on, so apply and end are called even when begin did not
    // answer 1.
    EXPECT_EQ(1, begin(text));
    int32_t result = apply();
    EXPECT_EQ(1, end());
    return result;
}

void ExpectHostBytesUntouched(const EffectRecord& record)
{
    // The fields this host fills and the module's private data; each
    // 32 bits wide.
    using namespace effect_record;
    const size_t fields[] = {kProgress, kProgressRange, kSourceFrame, kDestinationFrame, kColorModel,
                             kLeft,     kTop,           kRight,       kBottom,           kPrivateData};
    const size_t kFieldBytes = 4;
    for (size_t i = 0; i < effect_record::kSize; ++i) {
        bool isField = false;
        // A field at offset f covers bytes f to f + 3.
        for (size_t f : fields)
            isField = isField || (i >= f && i < f + kFieldBytes);
        if (!isField)
            ASSERT_EQ(EffectRecord::kFill, record.bytes[i]) << "host byte " << i;
    }
}
