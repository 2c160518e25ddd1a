// Long runs of the host's cycles leave the module's global memory blocks,
// its GDI objects and the process's windows where they started, and the
// module's drawing objects live exactly from its load to its unload.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/win/support/effect_host.h"
#include "tests/win/support/gdi_object_watch.h"
#include "tests/win/support/iat_patch.h"
#include "tests/win/support/module_global_memory.h"
#include "tests/win/support/panel_host.h"

namespace {

// Repeats loads, effect runs and panel cycles many times and compares counts taken before and
// after: drawing objects through GdiObjectWatch, global blocks through ModuleGlobalMemory, GUI
// resources and windows through CountGui. Each test loads the module through the watch before
// anything else uses it, and the hosts then share that load. The first test checks that the watch
// covers the imports the others' counts rest on. Results inside the long loops are added up and
// checked once at the end, so a fault does not print thousands of failures.
const int kEffectCycles = 10000;
const int kModuleLoads = 100;

BOOL CALLBACK CountChild(HWND, LPARAM count)
{
    ++*reinterpret_cast<size_t*>(count);
    return TRUE;
}

// Counts the window itself and then its descendants at every depth, as EnumChildWindows visits
// them: a frame holding one panel with three controls adds 5.
BOOL CALLBACK CountTopLevel(HWND window, LPARAM count)
{
    ++*reinterpret_cast<size_t*>(count);
    EnumChildWindows(window, CountChild, count);
    return TRUE;
}

// What the system counts for the process, and the windows of this thread
// (the USER objects a panel makes), counted one by one since Wine answers 0
// to GetGuiResources.
struct GuiCounts {
    DWORD gdiObjects, userObjects;
    size_t windows;
    bool operator==(const GuiCounts& o) const
    {
        return gdiObjects == o.gdiObjects && userObjects == o.userObjects && windows == o.windows;
    }
};

GuiCounts CountGui()
{
    // The callbacks add to windows through a pointer, so it has to start at 0.
    GuiCounts counts = {GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS),
                        GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), 0};
    EnumThreadWindows(GetCurrentThreadId(), CountTopLevel, reinterpret_cast<LPARAM>(&counts.windows));
    return counts;
}

// Lets the failure messages and PrintToString show the counts as words instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const GuiCounts& c)
{
    return out << "GDI " << c.gdiObjects << ", USER " << c.userObjects << ", windows " << c.windows;
}

std::string ModulePath() { return ProgramFolder() + "GAMMA.zfx"; }

} // namespace

TEST(Leaks, EveryDrawingObjectCallOfTheModuleIsWatched)
{
    GdiObjectWatch gdi;
    HMODULE module = gdi.load(ModulePath());
    ASSERT_NE(nullptr, module);
    for (const std::string& name : ImportedNames(module, "GDI32.dll")) {
        // A function that creates or deletes objects unwatched would make the live counts of the
        // other tests meaningless. The Ext prefix is there for creators such as ExtCreatePen,
        // which do not begin with Create; other imports beginning with Ext must be watched too.
        if (name.compare(0, 6, "Create") == 0 || name.compare(0, 6, "Delete") == 0 ||
            name.compare(0, 3, "Ext") == 0)
            EXPECT_EQ(1u, GdiObjectWatch::watchedFunctions().count(name)) << name << " is not watched";
    }
    FreeLibrary(module);
}

TEST(Leaks, DrawingObjectsLiveFromEachLoadToItsUnload)
{
    GdiObjectWatch gdi;
    const GuiCounts before = CountGui();
    // Marks that no load has been measured yet; 0 would not do, as it is also a possible count.
    int createdByFirstLoad = -1;
    size_t keptByFirstLoad = 0;
    for (int i = 0; i < kModuleLoads; ++i) {
        SCOPED_TRACE(testing::Message() << "load " << i + 1);
        // created() runs on over all loads, so the share of one load is a difference.
        const int createdBefore = gdi.created();
        HMODULE module = gdi.load(ModulePath());
        ASSERT_NE(nullptr, module);
        const int created = gdi.created() - createdBefore;
        if (createdByFirstLoad < 0) {
            createdByFirstLoad = created;
            keptByFirstLoad = gdi.liveObjects();
        }
        // Some objects may be temporaries of the load; the rest stay.
        EXPECT_EQ(createdByFirstLoad, created) << "every load makes the same drawing objects";
        // Comparable with the first load only because each earlier pass ended with no live object,
        // which the last assertion of the loop makes sure of.
        EXPECT_EQ(keptByFirstLoad, gdi.liveObjects());
        FreeLibrary(module);
        // If another reference kept the module loaded, the next load would only raise its count
        // and create nothing, and the later passes would measure nothing.
        ASSERT_EQ(nullptr, GetModuleHandleA("GAMMA.zfx")) << "the module stayed loaded";
        ASSERT_EQ(0u, gdi.liveObjects()) << "the unload deletes them all";
    }
    EXPECT_EQ(0, gdi.strayDeletes());
    const GuiCounts after = CountGui();
    EXPECT_EQ(before, after);
    std::printf("%d loads and unloads: %d drawing objects made per load, %zu kept until the unload, "
                "%zu alive after the last unload; %s before, %s after\n",
                kModuleLoads, createdByFirstLoad, keptByFirstLoad, gdi.liveObjects(),
                testing::PrintToString(before).c_str(), testing::PrintToString(after).c_str());
}

TEST(Leaks, TenThousandEffectRunsLeaveNoBlockAndNoObject)
{
    GdiObjectWatch gdi;
    HMODULE module = gdi.load(ModulePath());
    ASSERT_NE(nullptr, module);
    {
        // The inner block ends the host and the memory watch while the module is still loaded; the
        // FreeLibrary after it gives back the test's own reference.
        EffectHost host;  // shares the watched load
        host.makeFrames(8, 4, color_model::kCmyk);  // four bytes a pixel: every model's rows fit
        ModuleGlobalMemory memory(host.module.handle());
        ASSERT_TRUE(memory.ok());
        // The starting counts are taken after the host and its frames are set up, so that what
        // those need is not taken for a leak.
        const size_t objectsAtStart = gdi.liveObjects();
        const int createdAtStart = gdi.created();
        const GuiCounts before = CountGui();

        // Every model the effect knows and one it does not; every third
        // cycle begins twice, replacing its run.
        const uint32_t models[] = {color_model::kGrey, color_model::kRgb, color_model::kCmyk, color_model::kUnknown};
        int wrongResults = 0;
        // The model repeats every 4 cycles and the double begin every 3, so within 12 cycles each
        // model is run with both a single and a double begin.
        for (int i = 0; i < kEffectCycles; ++i) {
            const uint32_t model = models[i % 4];
            host.record.put<uint32_t>(effect_record::kColorModel, model);
            if (i % 3 == 0)
                wrongResults += host.begin("1 5 5 5 5") != 1;
            wrongResults += host.begin("0 20 15 30 40") != 1;
            // With the unknown model only apply is expected to return 0; begin and end must still
            // succeed, so that cycle has to clean up as well.
            wrongResults += host.apply() != (model == color_model::kUnknown ? 0 : 1);
            wrongResults += host.end() != 1;
        }
        EXPECT_EQ(0, wrongResults);
        // If the second begin lost what the first had allocated, the 3334 double cycles would show
        // up here.
        EXPECT_EQ(0u, memory.liveBlocks());
        EXPECT_EQ(0, memory.strayFrees());
        EXPECT_EQ(objectsAtStart, gdi.liveObjects());
        EXPECT_EQ(createdAtStart, gdi.created()) << "an effect run draws nothing";
        const GuiCounts after = CountGui();
        EXPECT_EQ(before, after);
        std::printf("%d begin/apply/end cycles: %d global blocks allocated, %zu alive after; "
                    "module GDI objects %zu before, %zu after; %s before, %s after\n",
                    kEffectCycles, memory.allocCalls(), memory.liveBlocks(), objectsAtStart, gdi.liveObjects(),
                    testing::PrintToString(before).c_str(), testing::PrintToString(after).c_str());
    }
    FreeLibrary(module);
}

TEST(Leaks, FiveHundredPanelOpenAndCloseCyclesLeaveNoBlockObjectOrWindow)
{
    const int kPanelCycles = 500;
    GdiObjectWatch gdi;
    HMODULE module = gdi.load(ModulePath());
    ASSERT_NE(nullptr, module);
    {
        PanelHost host;  // shares the watched load
        ModuleGlobalMemory memory(host.module.handle());
        ASSERT_TRUE(memory.ok());
        const size_t objectsAtStart = gdi.liveObjects();
        // Unlike an effect run, a panel may make drawing objects while it is open. Their number is
        // therefore only printed, and the check is that none of them outlives the cycles.
        const int createdAtStart = gdi.created();
        const GuiCounts before = CountGui();

        int wrongResults = 0;
        for (int i = 0; i < kPanelCycles; ++i) {
            host.record.put<uint32_t>(parms_record::kColorModel, i % 2 ? color_model::kRgb : color_model::kCmyk);
            wrongResults += host.begin("0 25 10 10 10") != 1;
            // UpdateWindow has WM_PAINT handled at once instead of leaving it to a message loop,
            // so that what painting creates and deletes is part of each cycle.
            UpdateWindow(host.frame());  // every control paints once
            if (i % 10 == 0)
                host.moveSlider(0, 30);
            char* text = host.getParms(host.record.data());
            wrongResults += text == nullptr;
            // The text is a block of the module's that passes to the caller. Unless it is freed
            // here, in a way the memory watch sees, each cycle would leave one live block behind.
            memory.freeAsHost(text);
            wrongResults += host.end() != 1;
        }
        EXPECT_EQ(0, wrongResults);
        EXPECT_EQ(0u, memory.liveBlocks());
        EXPECT_EQ(0, memory.strayFrees());
        EXPECT_EQ(objectsAtStart, gdi.liveObjects());
        EXPECT_EQ(0, gdi.strayDeletes());
        const GuiCounts after = CountGui();
        EXPECT_EQ(before, after);
        std::printf("%d panel open/close cycles: %d global blocks allocated, %zu alive after; "
                    "module GDI objects %zu before, %zu after (%d made meanwhile); %s before, %s after\n",
                    kPanelCycles, memory.allocCalls(), memory.liveBlocks(), objectsAtStart, gdi.liveObjects(),
                    gdi.created() - createdAtStart, testing::PrintToString(before).c_str(), testing::PrintToString(after).c_str());
    }
    FreeLibrary(module);
}
