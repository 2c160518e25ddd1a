// The panel's global memory, watched (and failed) through the module's own
// import table: what the entry points take is released, also when a host
// opens a second time before closing; a second open without memory leaves
// the open panel its block. Every failure point of the entry points one by
// one: fault_injection_test.cpp.
#include <gtest/gtest.h>

#include "tests/win/support/module_global_memory.h"
#include "tests/win/support/panel_host.h"

using namespace panel;

TEST(PanelMemory, OpensAndSecondOpensHoldOneBlockPerRecord)
{
    PanelHost host(color_model::kRgb);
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

// Without memory for the new text's block, the open panel keeps the block it
// edits, and goes on reporting the user's choice.
TEST(PanelMemory, SecondOpenWithoutMemoryLeavesThePanelItsBlock)
{
    PanelHost host(color_model::kRgb);
    ASSERT_EQ(1, host.begin("0 5 15 25 35"));
    ModuleGlobalMemory memory(host.module.handle());
    ASSERT_TRUE(memory.ok());
    memory.failAlloc(1);
    EXPECT_EQ(0, host.begin("0 1 2 3 4"));
    EXPECT_EQ("0 5 15 25 35", host.parms());
    host.moveSlider(0, 20);
    EXPECT_EQ("0 20 15 25 35", host.parms());
}
