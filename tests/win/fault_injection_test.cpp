// The module's global memory fails on every call the entry points make, one
// call at a time, through its own import table: each entry point then gives
// its failure result, the host records stay consistent, nothing leaks, and
// the next calls work.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/win/support/effect_host.h"
#include "tests/win/support/module_global_memory.h"
#include "tests/win/support/panel_host.h"

namespace {

// Failure points tried by the whole program, printed at its end.
int failurePointsTried = 0;

struct FailurePointReport : testing::Environment {
    void TearDown() override
    {
        if (failurePointsTried)
            std::printf("allocation and lock failure points tried: %d\n", failurePointsTried);
    }
};
testing::Environment* const report = testing::AddGlobalTestEnvironment(new FailurePointReport);

// A whole run on the 2 x 2 frame: level 20 maps 64 to 128, and a CMYK
// sample 191 to 127 (255 - T[64]).
void ExpectAWorkingRun(EffectHost& host, ModuleGlobalMemory& memory, uint32_t model)
{
    memory.reset();
    memset(host.sourceRow(0), model == color_model::kCmyk ? 191 : 64, 2 * FrameBytesPerPixel(host.source) * 2);
    memset(host.destinationRow(0), 0, 2 * FrameBytesPerPixel(host.destination) * 2);
    host.progress.clear();
    EXPECT_EQ(1, host.begin("0 20 20 20 20"));
    EXPECT_EQ(model == color_model::kUnknown ? 0 : 1, host.apply());
    if (model != color_model::kUnknown) {
        EXPECT_EQ(model == color_model::kCmyk ? 127 : 128, host.destinationRow(1)[0]);
    }
    EXPECT_EQ(1, host.end());
    EXPECT_EQ(0u, memory.liveBlocks());
}

} // namespace

TEST(FaultInjection, EveryGlobalMemoryCallOfTheModuleIsWatched)
{
    ModuleUnderTest module;
    // A new global memory call in the module must be watched (and failed)
    // here too.
    for (const std::string& name : ImportedNames(module.handle(), "KERNEL32.dll")) {
        if (name.compare(0, 6, "Global") == 0) {
            const bool watchedOrHarmless = name == "GlobalAlloc" || name == "GlobalLock" || name == "GlobalFree" ||
                                           name == "GlobalUnlock" || name == "GlobalHandle";
            EXPECT_TRUE(watchedOrHarmless) << name;
        }
    }
    ModuleGlobalMemory memory(module.handle());
    EXPECT_TRUE(memory.ok());
}

// Begin fails cleanly wherever its memory runs out, for a fresh record and
// for one that holds an earlier run (whose blocks must go in either case).
TEST(FaultInjection, BeginEffectFailsCleanlyAtEveryAllocationAndLock)
{
    const uint32_t models[] = {color_model::kGrey, color_model::kRgb, color_model::kCmyk, color_model::kUnknown};
    for (uint32_t model : models) {
        for (bool replacing : {false, true}) {
            for (bool failLocks : {false, true}) {
                SCOPED_TRACE(testing::Message() << "model " << model << (replacing ? ", replacing a run" : "")
                                                << (failLocks ? ", failing GlobalLock" : ", failing GlobalAlloc"));
                EffectHost host;
                host.makeFrames(2, 2, model == color_model::kUnknown ? color_model::kGrey : model);
                host.record.put<uint32_t>(effect_record::kColorModel, model);
                ModuleGlobalMemory memory(host.module.handle());
                ASSERT_TRUE(memory.ok());

                // The calls one begin makes: the run's block, then its tables.
                if (replacing)
                    ASSERT_EQ(1, host.begin(nullptr));
                memory.reset();
                ASSERT_EQ(1, host.begin("0 20 20 20 20"));
                const int calls = failLocks ? memory.lockCalls() : memory.allocCalls();
                ASSERT_EQ(model == color_model::kUnknown ? 1 : 2, calls);
                memory.reset();
                host.apply();
                EXPECT_EQ(0, memory.allocCalls()) << "the row loop allocates nothing";
                ASSERT_EQ(1, host.end());

                for (int n = 1; n <= calls; ++n) {
                    SCOPED_TRACE(testing::Message() << "call " << n << " fails");
                    ++failurePointsTried;
                    if (replacing)
                        ASSERT_EQ(1, host.begin(nullptr));
                    memory.reset();
                    failLocks ? memory.failLock(n) : memory.failAlloc(n);
                    host.progress.clear();
                    host.lines.clear();

                    EXPECT_EQ(0, host.begin("0 20 20 20 20"));
                    EffectData* data = DataOf(host);
                    if (n == 1) {
                        EXPECT_EQ(nullptr, data) << "no block for the run";
                        EXPECT_EQ(0u, memory.liveBlocks());
                    } else {
                        // The run's block stays, with no tables, until the end.
                        ASSERT_NE(nullptr, data);
                        for (uint8_t* table : data->table)
                            EXPECT_EQ(nullptr, table);
                        EXPECT_EQ(1u, memory.liveBlocks());
                    }
                    ExpectHostBytesUntouched(host.record);
                    EXPECT_EQ(0, host.apply());
                    EXPECT_TRUE(host.progress.empty());
                    EXPECT_TRUE(host.lines.empty());
                    EXPECT_EQ(1, host.end());
                    EXPECT_EQ(nullptr, DataOf(host));
                    EXPECT_EQ(0u, memory.liveBlocks()) << "leaked";
                    EXPECT_EQ(0, memory.strayFrees());

                    ExpectAWorkingRun(host, memory, model);
                }
            }
        }
    }
}

namespace {

// FXGetParms as the host calls it: the text, freed at once; "(null)" for none.
std::string ParmsText(PanelHost& host, ModuleGlobalMemory& memory)
{
    char* text = host.getParms(host.record.data());
    if (!text)
        return "(null)";
    std::string result = text;
    memory.freeAsHost(text);
    return result;
}

void ExpectAWorkingPanel(PanelHost& host, ModuleGlobalMemory& memory)
{
    memory.reset();
    ASSERT_EQ(1, host.begin("0 25 10 10 10"));
    EXPECT_TRUE(IsWindowVisible(host.dialog()));
    EXPECT_EQ("0 25 10 10 10", ParmsText(host, memory));
    EXPECT_EQ(1, host.end());
    EXPECT_EQ(nullptr, host.dialog());
    EXPECT_EQ(0u, memory.liveBlocks());
}

} // namespace

// Opening the panel fails cleanly wherever its memory runs out: the
// parameter block, the template copy, or a lock of either. The call gives 0
// and shows no panel, the record's parms field is all it wrote, FXEndParms
// leaves nothing behind, and the next open works.
TEST(FaultInjection, BeginParmsFailsCleanlyAtEveryAllocationAndLock)
{
    const uint32_t models[] = {color_model::kRgb, color_model::kCmyk};
    for (uint32_t model : models) {
        for (bool failLocks : {false, true}) {
            SCOPED_TRACE(testing::Message() << "model " << model
                                            << (failLocks ? ", failing GlobalLock" : ", failing GlobalAlloc"));
            PanelHost host(model);
            const ParmsRecord before = host.record;
            ModuleGlobalMemory memory(host.module.handle());
            ASSERT_TRUE(memory.ok());

            // The calls one open makes, with a text or without.
            memory.reset();
            ASSERT_EQ(1, host.begin(nullptr));
            const int allocs = memory.allocCalls(), locks = memory.lockCalls();
            ASSERT_EQ(1, host.end());
            ASSERT_EQ(2, allocs) << "the parameter block and the template copy";
            EXPECT_LE(2, locks) << "the parameter block and the template copy";
            memory.reset();
            ASSERT_EQ(1, host.begin("0 25 10 10 10"));
            EXPECT_EQ(allocs, memory.allocCalls());
            EXPECT_EQ(locks, memory.lockCalls());
            ASSERT_EQ(1, host.end());
            const int calls = failLocks ? locks : allocs;

            for (int n = 1; n <= calls; ++n) {
                SCOPED_TRACE(testing::Message() << "call " << n << " fails");
                ++failurePointsTried;
                memory.reset();
                failLocks ? memory.failLock(n) : memory.failAlloc(n);
                EXPECT_EQ(0, host.begin("0 25 10 10 10"));
                EXPECT_EQ(nullptr, host.dialog());
                ExpectOnlyParmsFieldWritten(host.record, before);
                memory.reset();
                if (host.record.getPtr(parms_record::kParms)) {
                    // Only the template failed: the block holds the text's choice.
                    EXPECT_EQ(1u, memory.liveBlocks());
                    EXPECT_EQ("0 25 10 10 10", ParmsText(host, memory));
                } else {
                    EXPECT_EQ(0u, memory.liveBlocks());
                    EXPECT_FALSE(host.classRegistered("patch")) << "no block, no class";
                }
                EXPECT_EQ(1, host.end());
                EXPECT_EQ(nullptr, host.record.getPtr(parms_record::kParms));
                EXPECT_FALSE(host.classRegistered("patch"));
                EXPECT_EQ(0u, memory.liveBlocks()) << "leaked";
                EXPECT_EQ(0, memory.strayFrees());
                ExpectAWorkingPanel(host, memory);
            }
            EXPECT_EQ(0, memory.strayFrees());
        }
    }
}

// Reading the text back fails with null and leaves nothing allocated; the
// open panel and its block are untouched.
TEST(FaultInjection, GetParmsFailsCleanlyAtEveryAllocationAndLock)
{
    PanelHost host;
    ModuleGlobalMemory memory(host.module.handle());
    ASSERT_TRUE(memory.ok());
    ASSERT_EQ(1, host.begin("0 7 7 7 7"));
    for (bool failLocks : {false, true}) {
        memory.reset();
        EXPECT_EQ("0 7 7 7 7", ParmsText(host, memory));
        const int calls = failLocks ? memory.lockCalls() : memory.allocCalls();
        ASSERT_EQ(1, calls);
        for (int n = 1; n <= calls; ++n) {
            SCOPED_TRACE(testing::Message() << (failLocks ? "lock " : "allocation ") << n << " fails");
            ++failurePointsTried;
            memory.reset();
            failLocks ? memory.failLock(n) : memory.failAlloc(n);
            EXPECT_EQ(nullptr, host.getParms(host.record.data()));
            EXPECT_EQ(1u, memory.liveBlocks()) << "only the panel's block";
            EXPECT_NE(nullptr, host.dialog());
            memory.reset();
            EXPECT_EQ("0 7 7 7 7", ParmsText(host, memory));
        }
    }
    EXPECT_EQ(1, host.end());
    EXPECT_EQ(0u, memory.liveBlocks());
}
