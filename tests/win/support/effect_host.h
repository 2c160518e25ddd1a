// A small effect host for the tests: the module's effect entry points, an
// FxEffectRecord with source and destination frames, and logs of the
// progress reports and the frame library's row requests.
#pragma once

#include <vector>

#include "tests/win/support/module_under_test.h"

struct ProgressCall {
    int32_t done, total, mode;
    bool operator==(const ProgressCall& o) const { return done == o.done && total == o.total && mode == o.mode; }
};

struct LineCall {
    const CFrame* frame;
    int column, row;
    unsigned access;
    int count;
};

class EffectHost {
public:
    EffectHost();
    ~EffectHost();

    // Frames of width x height in `colorModel`; the record's model and area
    // (the whole frame) follow. `inPlace` makes destination = source.
    void makeFrames(int width, int height, uint32_t colorModel, bool inPlace = false);
    void setArea(int left, int top, int right, int bottom);

    int32_t begin(const char* text) { return beginEffect(record.data(), text); }
    int32_t apply() { return applyEffect(record.data()); }
    int32_t end() { return endEffect(record.data()); }
    // begin + apply + end; the result of apply.
    int32_t run(const char* text);

    uint8_t* sourceRow(int y) { return FrameRow(source, y); }
    uint8_t* destinationRow(int y) { return FrameRow(destination, y); }

    // Rows to refuse: (frame, row) pairs whose BuildLine gives a count of 0.
    void refuseRow(const CFrame* frame, int row) { refused.push_back({frame, 0, row, 0, 0}); }
    // The progress function answers non-zero on its n-th call (1-based).
    void stopOnCall(int n) { stopOn = n; }

    ModuleUnderTest module;
    FXQueryFn query = nullptr;
    FXBeginEffectFn beginEffect = nullptr;
    FXApplyEffectFn applyEffect = nullptr;
    FXEndEffectFn endEffect = nullptr;

    EffectRecord record;
    CFrame* source = nullptr;
    CFrame* destination = nullptr;
    std::vector<ProgressCall> progress;
    std::vector<LineCall> lines;
    std::vector<LineCall> refused;
    int stopOn = 0;
};

// The module's private block of a run, as a host sees it through
// privateData: the parameters, then the four table pointers.
struct EffectData {
    int32_t level[4];
    int32_t lock;
    uint8_t* table[4];
};

inline EffectData* DataOf(EffectHost& host) { return host.record.getPtr<EffectData>(effect_record::kPrivateData); }

// Fails on any byte of the record outside the fields a host and the module
// fill (progress, range, frames, model, area, privateData): those are the
// host's, and keep the record's fill pattern.
void ExpectHostBytesUntouched(const EffectRecord& record);
