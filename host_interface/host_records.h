// The host's fixed-layout records, as the module reads and writes them.
//
// The host allocates and owns these; their offsets are those of the 32-bit
// layout and are bound by every host that exists. The module touches only
// the named fields: the reserved bytes between them are the host's.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "host_interface/color_models.h"

class CFrame;
// The plug-in's own blocks (parameters/gamma_parms.h): the records only
// carry them between the plug-in's calls.
struct GammaParms;
struct GammaEffectData;

// Host progress function: non-zero asks the effect to stop at once.
typedef int32_t(__cdecl* FxProgressProc)(int32_t done, int32_t total, int32_t mode);

struct FxProgressRange {
    int32_t start;  // reported for the first row
    int32_t end;    // the reports run toward it
    int32_t total;  // passed on unchanged as the progress function's total
};

struct FxParmsRecord {
    uint8_t host0[4];
    HWND parentWindow;
    uint8_t host1[100];
    uint32_t colorModel;
    uint8_t host2[4];
    GammaParms* parms;  // the plug-in's block from FXBeginParms to FXEndParms
    uint8_t host3[4];
    char fontFace[32];  // null-terminated within the 32 bytes
    uint16_t fontPointSize;
};

struct FxRect {
    int32_t left;
    int32_t top;
    int32_t right;   // last column, inclusive
    int32_t bottom;  // last row, inclusive
};

struct FxEffectRecord {
    uint8_t host0[4];
    FxProgressProc progress;
    FxProgressRange* progressRange;  // may be null
    uint8_t host1[108];
    CFrame* sourceFrame;
    CFrame* destinationFrame;
    uint8_t host2[4];
    int32_t capacity;  // read only by query 1
    uint8_t host3[4];
    uint32_t colorModel;
    uint8_t host4[24];
    FxRect area;
    GammaEffectData* privateData;  // the plug-in's block from FXBeginEffect to FXEndEffect
};

struct FxQueryRecord {
    int32_t answer;
    uint16_t units;
    uint8_t host0[2];
    uint32_t value1;
    uint32_t value2;
};

static_assert(sizeof(void*) == 4, "host records bind the 32-bit layout");

static_assert(offsetof(FxParmsRecord, parentWindow) == 4, "FxParmsRecord.parentWindow");
static_assert(offsetof(FxParmsRecord, colorModel) == 108, "FxParmsRecord.colorModel");
static_assert(offsetof(FxParmsRecord, parms) == 116, "FxParmsRecord.parms");
static_assert(offsetof(FxParmsRecord, fontFace) == 124, "FxParmsRecord.fontFace");
static_assert(offsetof(FxParmsRecord, fontPointSize) == 156, "FxParmsRecord.fontPointSize");

static_assert(offsetof(FxEffectRecord, progress) == 4, "FxEffectRecord.progress");
static_assert(offsetof(FxEffectRecord, progressRange) == 8, "FxEffectRecord.progressRange");
static_assert(offsetof(FxEffectRecord, sourceFrame) == 120, "FxEffectRecord.sourceFrame");
static_assert(offsetof(FxEffectRecord, destinationFrame) == 124, "FxEffectRecord.destinationFrame");
static_assert(offsetof(FxEffectRecord, capacity) == 132, "FxEffectRecord.capacity");
static_assert(offsetof(FxEffectRecord, colorModel) == 140, "FxEffectRecord.colorModel");
static_assert(offsetof(FxEffectRecord, area) == 168, "FxEffectRecord.area");
static_assert(offsetof(FxEffectRecord, privateData) == 184, "FxEffectRecord.privateData");

static_assert(offsetof(FxQueryRecord, answer) == 0, "FxQueryRecord.answer");
static_assert(offsetof(FxQueryRecord, units) == 4, "FxQueryRecord.units");
static_assert(offsetof(FxQueryRecord, value1) == 8, "FxQueryRecord.value1");
static_assert(offsetof(FxQueryRecord, value2) == 12, "FxQueryRecord.value2");

static_assert(offsetof(FxProgressRange, end) == 4 && offsetof(FxProgressRange, total) == 8, "FxProgressRange");

