// The panel's global memory, watched (and failed) through the module's own
// import table: what the entry points take is released, also when a call
// fails part way or a host opens a second time before closing.
#include <gtest/gtest.h>

#include "tests/win/support/module_global_memory.h"
#include "tests/win/support/panel_host.h"

using namespace panel;

TEST(PanelMemory, OpensAndSecondOpensHoldOneBlockPerRecord)
{
    PanelHost host(3);
    ModuleGlobalMemory memory(host.module.handle());
    ASSERT_TRUE(memory.ok());

    ASSERT_EQ(1, host.begin("0 5 15 25 35"));
    EXPECT_EQ(1u, memory.liveBlocks()) << "the parameter block; the template copy is gone";
    EXPECT_EQ(0, host.begin("0 1 2 3 4"));
    EXPECT_EQ(1u, memory.liveBlocks()) << "the same record's earlier block is released";

    ParmsRecord other;
    FillParmsRecord(other, host.canvas(), 3, "Tahoma", 8);
    EXPECT_EQ(0, host.beginParms(other.data(), nullptr));
    EXPECT_EQ(2u, memory.liveBlocks());
    EXPECT_EQ(1, host.endParms(other.data()));
    EXPECT_EQ(1, host.end());
    EXPECT_EQ(0u, memory.liveBlocks());

    ASSERT_EQ(1, host.begin(nullptr));
    EXPECT_EQ(1, host.end());
    EXPECT_EQ(1, host.end());
    EXPECT_EQ(0u, memory.liveBlocks());
    EXPECT_EQ(0, memory.strayFrees());
}

// Each allocation and each lock FXBeginParms makes fails once in turn: the
// call gives 0 and shows no panel, FXEndParms leaves nothing behind, and the
// next open works.
TEST(PanelMemory, OpenWithoutMemoryFailsCleanlyAndTheNextOpenWorks)
{
    PanelHost host(4);
    ModuleGlobalMemory memory(host.module.handle());
    ASSERT_TRUE(memory.ok());
    memory.reset();
    ASSERT_EQ(1, host.begin(nullptr));
    const int allocs = memory.allocCalls(), locks = memory.lockCalls();
    ASSERT_EQ(2, allocs) << "the parameter block and the template copy";
    EXPECT_EQ(1, host.end());

    for (int failLocks = 0; failLocks < 2; ++failLocks) {
        for (int n = 1; n <= (failLocks ? locks : allocs); ++n) {
            SCOPED_TRACE(testing::Message() << (failLocks ? "lock " : "alloc ") << n);
            memory.reset();
            if (failLocks)
                memory.failLock(n);
            else
                memory.failAlloc(n);
            EXPECT_EQ(0, host.begin("0 5 15 25 35"));
            EXPECT_EQ(nullptr, host.dialog());
            EXPECT_EQ(1, host.end());
            EXPECT_EQ(0u, memory.liveBlocks());

            memory.reset();
            ASSERT_EQ(1, host.begin("0 5 15 25 35"));
            EXPECT_TRUE(IsWindowVisible(host.dialog()));
            EXPECT_EQ(1, host.end());
            EXPECT_EQ(0u, memory.liveBlocks());
        }
    }
    EXPECT_EQ(0, memory.strayFrees());
}

TEST(PanelMemory, TextWithoutMemoryIsNullAndTakesNothing)
{
    PanelHost host(3);
    ASSERT_EQ(1, host.begin("0 5 15 25 35"));
    ModuleGlobalMemory memory(host.module.handle());
    ASSERT_TRUE(memory.ok());
    memory.failAlloc(1);
    EXPECT_EQ(nullptr, host.getParms(host.record.data()));
    memory.reset();
    memory.failLock(1);
    EXPECT_EQ(nullptr, host.getParms(host.record.data()));
    EXPECT_EQ(0u, memory.liveBlocks());
    memory.reset();
    EXPECT_EQ("0 5 15 25 35", host.parms());
}

// Without memory for the new text's block, the open panel keeps the block it
// edits, and goes on reporting the user's choice.
TEST(PanelMemory, SecondOpenWithoutMemoryLeavesThePanelItsBlock)
{
    PanelHost host(3);
    ASSERT_EQ(1, host.begin("0 5 15 25 35"));
    ModuleGlobalMemory memory(host.module.handle());
    ASSERT_TRUE(memory.ok());
    memory.failAlloc(1);
    EXPECT_EQ(0, host.begin("0 1 2 3 4"));
    EXPECT_EQ("0 5 15 25 35", host.parms());
    host.moveSlider(0, 20);
    EXPECT_EQ("0 20 15 25 35", host.parms());
}
