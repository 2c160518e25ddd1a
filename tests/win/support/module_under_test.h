// Loading GAMMA.zfx as a host does, and the host records as byte buffers.
//
// The records are filled at their 32-bit offsets here, independently of the
// module's own declarations, so a wrong offset in the module shows up.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/frame/frame_api.h"

// The folder of the running test program, with a trailing backslash.
std::string ProgramFolder();

// A module loaded with LoadLibrary from the test program's folder.
class ModuleUnderTest {
public:
    explicit ModuleUnderTest(const char* fileName = "GAMMA.zfx");
    ~ModuleUnderTest();
    ModuleUnderTest(const ModuleUnderTest&) = delete;
    ModuleUnderTest& operator=(const ModuleUnderTest&) = delete;

    HMODULE handle() const { return module_; }
    FARPROC proc(const char* name) const;
    template <typename F> F get(const char* name) const { return reinterpret_cast<F>(proc(name)); }
    // Unloads the module now (also done by the destructor).
    void unload();

private:
    HMODULE module_ = nullptr;
};

// Host entry-point types (cdecl, as the host calls them).
typedef int32_t(__cdecl* FxProgressFn)(int32_t done, int32_t total, int32_t mode);
typedef int32_t(__cdecl* FXQueryFn)(int32_t query, void* record, void* answer);
typedef int32_t(__cdecl* FXBeginEffectFn)(void* record, const char* text);
typedef int32_t(__cdecl* FXApplyEffectFn)(void* record);
typedef int32_t(__cdecl* FXEndEffectFn)(void* record);
typedef int32_t(__cdecl* FXBeginParmsFn)(void* record, const char* text);
typedef char*(__cdecl* FXGetParmsFn)(void* record);
typedef int32_t(__cdecl* FXEndParmsFn)(void* record);

// A host record of `Size` bytes, filled with a pattern so that any write the
// module makes outside its fields can be seen.
template <size_t Size> struct HostRecord {
    static constexpr uint8_t kFill = 0xA5;
    alignas(8) uint8_t bytes[Size];

    HostRecord() { std::memset(bytes, kFill, Size); }
    void* data() { return bytes; }

    template <typename T> void put(size_t offset, T value) { std::memcpy(bytes + offset, &value, sizeof value); }
    template <typename T> T get(size_t offset) const
    {
        T value;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    }
    void put32(size_t offset, int32_t value) { put<int32_t>(offset, value); }
    int32_t get32(size_t offset) const { return get<int32_t>(offset); }
    void putPtr(size_t offset, const void* p) { put<uint32_t>(offset, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p))); }
    template <typename T = void> T* getPtr(size_t offset) const
    {
        return reinterpret_cast<T*>(static_cast<uintptr_t>(get<uint32_t>(offset)));
    }
};

// The colour models a host gives in a record's colour model field (and a
// frame is made in); any other value is one the module does not know.
namespace color_model {
const uint32_t kGrey0 = 0;  // grey, as older hosts name it
const uint32_t kGrey = 1;
const uint32_t kRgb = 3;
const uint32_t kCmyk = 4;
// A value among the known ones that the module does not know: it makes no
// tables for it, and FXApplyEffect gives 0.
const uint32_t kUnknown = 2;
} // namespace color_model

// FxEffectRecord offsets.
namespace effect_record {
const size_t kProgress = 4;
const size_t kProgressRange = 8;
const size_t kSourceFrame = 120;
const size_t kDestinationFrame = 124;
const size_t kCapacity = 132;
const size_t kColorModel = 140;
const size_t kLeft = 168;
const size_t kTop = 172;
const size_t kRight = 176;
const size_t kBottom = 180;
const size_t kPrivateData = 184;
const size_t kSize = 188;
} // namespace effect_record

// FxParmsRecord offsets.
namespace parms_record {
const size_t kParentWindow = 4;
const size_t kColorModel = 108;
const size_t kParms = 116;
const size_t kFontFace = 124;
const size_t kFontFaceBytes = 32;  // the face name and its terminating zero
const size_t kFontPointSize = 156;
const size_t kSize = 160;
} // namespace parms_record

// FxQueryRecord offsets.
namespace query_record {
const size_t kAnswer = 0;
const size_t kUnits = 4;
const size_t kValue1 = 8;
const size_t kValue2 = 12;
const size_t kSize = 16;
} // namespace query_record

typedef HostRecord<effect_record::kSize> EffectRecord;
typedef HostRecord<parms_record::kSize> ParmsRecord;
typedef HostRecord<query_record::kSize> QueryRecord;

// The size GlobalSize reports for a block the module allocated, or 0 when
// the pointer is not a locked global block.
SIZE_T BlockSize(const void* block);
// Frees a block the module handed over, with the module's release rule.
void FreeModuleBlock(void* block);
