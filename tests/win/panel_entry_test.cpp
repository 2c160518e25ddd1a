// The parameter entry points as a host calls them: open, read back, close,
// in the orders hosts use, and the window classes they leave behind.
#include <gtest/gtest.h>

#include <string>

#include "tests/win/support/panel_host.h"

using namespace panel;

namespace {

// Whether a block the module handed out is still allocated.
bool Allocated(HGLOBAL handle) { return GlobalSize(handle) != 0; }

} // namespace

TEST(ParmsText, ComesBackAsTheFiveNumbersTheDialogHolds)
{
    struct Case {
        const char* text;
        const char* parms;
    } cases[] = {
        {nullptr, "1 10 10 10 10"},
        {"0 -5 0 40 7", "0 -5 0 40 7"},
        {"0 -2147483648 2147483647 -1 0", "0 -2147483648 2147483647 -1 0"},
        {"", "0 0 0 0 0"},
        {"0 20", "0 20 0 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        PanelHost host(color_model::kRgb);
        ASSERT_EQ(1, host.begin(c.text));
        char* text = host.getParms(host.record.data());
        ASSERT_NE(nullptr, text);
        EXPECT_STREQ(c.parms, text);
        EXPECT_EQ(144u, BlockSize(text)) << "128 bytes, rounded past the next multiple of 16";
        FreeModuleBlock(text);
        EXPECT_EQ(1, host.end());
    }
}

TEST(ParmsText, IsNullWithoutABlock)
{
    PanelHost host;
    host.record.putPtr(parms_record::kParms, nullptr);
    EXPECT_EQ(nullptr, host.getParms(host.record.data()));
    EXPECT_EQ(nullptr, host.getParms(nullptr));
}

TEST(ParmsPanel, OpensAndClosesLeavingTheHostsRecordAsItWas)
{
    PanelHost host(color_model::kCmyk);
    const ParmsRecord before = host.record;
    ASSERT_EQ(1, host.begin("0 5 15 25 35"));
    HWND dialog = host.dialog();
    ASSERT_NE(nullptr, dialog);
    void* block = host.record.getPtr(parms_record::kParms);
    EXPECT_EQ(48u, BlockSize(block)) << "a 36-byte block";
    EXPECT_TRUE(host.classRegistered("patch"));
    EXPECT_EQ("0 5 15 25 35", host.parms());

    const HGLOBAL handle = GlobalHandle(block);
    EXPECT_EQ(1, host.end());
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(nullptr, host.record.getPtr(parms_record::kParms));
    EXPECT_FALSE(Allocated(handle));
    EXPECT_FALSE(host.classRegistered("patch"));
    ExpectOnlyParmsFieldWritten(host.record, before);
}

TEST(ParmsPanel, ClosingTwiceReleasesOnce)
{
    PanelHost host;
    ASSERT_EQ(1, host.begin(nullptr));
    EXPECT_EQ(1, host.end());
    EXPECT_EQ(1, host.end());
    EXPECT_EQ(nullptr, host.record.getPtr(parms_record::kParms));
    EXPECT_EQ("(null)", host.parms());
}

// After the first close "fxdialog" stays unregistered until the module is
// loaded again; the panel does not need it.
TEST(ParmsPanel, OpensAgainAfterAClose)
{
    PanelHost host(color_model::kRgb);
    EXPECT_TRUE(host.classRegistered("fxdialog")) << "registered at load";
    ASSERT_EQ(1, host.begin("0 5 15 25 35"));
    host.moveSlider(0, 8);
    EXPECT_EQ("0 8 15 25 35", host.parms());
    EXPECT_EQ(1, host.end());
    EXPECT_FALSE(host.classRegistered("fxdialog"));

    ASSERT_EQ(1, host.begin("1 20 20 20 20"));
    EXPECT_TRUE(IsWindowVisible(host.dialog()));
    EXPECT_EQ("1 10 10 10 10", host.parms());
    host.moveSlider(1, 30);
    EXPECT_EQ("1 30 30 30 30", host.parms());
    EXPECT_EQ(1, host.end());
    EXPECT_EQ(nullptr, host.dialog());
    EXPECT_FALSE(host.classRegistered("fxdialog"));
    EXPECT_FALSE(host.classRegistered("patch"));
}

TEST(ParmsPanel, ClosingWithoutAnOpenPanelKeepsTheDialogClass)
{
    PanelHost host;
    host.record.putPtr(parms_record::kParms, nullptr);
    EXPECT_EQ(1, host.end());
    EXPECT_TRUE(host.classRegistered("fxdialog"));
    EXPECT_FALSE(host.classRegistered("patch"));
}

// The dialog manager cannot make a child window without a parent: no panel,
// and the block waits in the record for FXEndParms.
TEST(ParmsPanel, FailsWithoutAParentAndOpensLaterWithOne)
{
    PanelHost host;
    host.record.putPtr(parms_record::kParentWindow, nullptr);
    EXPECT_EQ(0, host.begin(nullptr));
    EXPECT_EQ("1 10 10 10 10", host.parms());
    EXPECT_EQ(1, host.end());
    EXPECT_EQ(nullptr, host.record.getPtr(parms_record::kParms));

    host.record.putPtr(parms_record::kParentWindow, host.canvas());
    EXPECT_EQ(1, host.begin(nullptr));
    EXPECT_NE(nullptr, host.dialog());
}

// A second FXBeginParms on the open panel's record is refused and leaves
// the panel open; the record then holds the new text's block, which the
// panel edits from then on, and the earlier block is released at once.
TEST(ParmsPanel, SecondOpenOnTheSameRecordReplacesTheBlockWithoutLeaking)
{
    PanelHost host(color_model::kRgb);
    ASSERT_EQ(1, host.begin("0 5 15 25 35"));
    HWND dialog = host.dialog();
    const HGLOBAL earlier = GlobalHandle(host.record.getPtr(parms_record::kParms));

    EXPECT_EQ(0, host.begin("0 1 2 3 4"));
    EXPECT_EQ(dialog, host.dialog());
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_FALSE(Allocated(earlier));
    EXPECT_EQ("0 1 2 3 4", host.parms());

    host.moveSlider(2, 9);
    EXPECT_EQ("0 1 2 9 4", host.parms()) << "the panel writes into the record's new block";
    const HGLOBAL current = GlobalHandle(host.record.getPtr(parms_record::kParms));
    EXPECT_EQ(1, host.end());
    EXPECT_FALSE(Allocated(current));
    EXPECT_FALSE(IsWindow(dialog));
}

// An open on another record while a panel is open is refused, and the open
// panel stays with its own record: what the user does in it goes on being
// reported for that record, and the refused record is never written again.
TEST(ParmsPanel, SecondOpenOnAnotherRecordLeavesThePanelWithItsRecord)
{
    PanelHost host(color_model::kRgb);
    ASSERT_EQ(1, host.begin("0 5 15 25 35"));
    ParmsRecord other;
    FillParmsRecord(other, host.canvas(), 3, "Tahoma", 8);
    EXPECT_EQ(0, host.beginParms(other.data(), "0 1 2 3 4"));
    EXPECT_EQ("0 1 2 3 4", host.parms(&other));

    const ParmsRecord otherBefore = other;
    host.moveSlider(0, 20);
    EXPECT_EQ("0 20 15 25 35", host.parms());
    EXPECT_EQ(0, std::memcmp(otherBefore.bytes, other.bytes, sizeof other.bytes));
    EXPECT_EQ("0 1 2 3 4", host.parms(&other));

    // Each record's close releases its own block.
    const HGLOBAL otherBlock = GlobalHandle(other.getPtr(parms_record::kParms));
    EXPECT_EQ(1, host.endParms(other.data()));
    EXPECT_FALSE(Allocated(otherBlock));
    EXPECT_EQ(1, host.end());
    EXPECT_EQ(nullptr, host.record.getPtr(parms_record::kParms));
}
