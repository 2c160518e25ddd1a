// The module's string loader and its "fxdialog" registration, linked in from
// the module's objects: this program is the module instance here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host_interface/fxdialog_class.h"
#include "host_interface/module_resources.h"
#include "resources/resource_ids.h"

namespace {

// A null name yields the handle of the running executable, which stands in for the module when
// strings and classes are looked up.
HINSTANCE ThisProgram() { return GetModuleHandleA(nullptr); }

class StringLoader : public ::testing::Test {
protected:
    // moduleInstance lives outside the fixture, so it is set before a test and cleared afterwards,
    // and no test inherits it from the one before.
    void SetUp() override { moduleInstance = ThisProgram(); }
    void TearDown() override { moduleInstance = nullptr; }
};

class FxDialogRegistration : public ::testing::Test {
protected:
    // A class registration lasts as long as the process. One left over would make the first
    // registration in the next test fail. When the test has already unregistered it, this call
    // fails harmlessly.
    void TearDown() override { UnregisterClassA("fxdialog", ThisProgram()); }
};

// Neither a terminator nor a character of the expected texts, so a byte that was written can be
// told from one left alone.
const char kFill = '\x7f';

} // namespace

TEST_F(StringLoader, CopiesAtMostSizeLessOneCharactersAndAlwaysTerminates)
{
    // "Color Adjust" has 12 characters. Size 13 holds it with its terminator, size 12 leaves room
    // for 11 characters, and size 1 has room for the terminator alone.
    struct Case {
        uint32_t id;
        int32_t size;
        const char* expected;
    } cases[] = {
        {IDS_EFFECT_CATEGORY, 260, "Color Adjust"},
        {IDS_EFFECT_CATEGORY, 13, "Color Adjust"}, // exactly fits
        {IDS_EFFECT_CATEGORY, 12, "Color Adjus"},
        {IDS_EFFECT_CATEGORY, 2, "C"},
        {IDS_EFFECT_CATEGORY, 1, ""},
        {12345, 260, ""}, // no such string
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " into " << c.size);
        char buffer[300];
        std::memset(buffer, kFill, sizeof buffer);
        // The result counts the characters copied without the terminator: 11 for size 12, and 0
        // for an unknown id.
        EXPECT_EQ(static_cast<int32_t>(std::strlen(c.expected)), LoadResString(c.id, buffer, c.size));
        EXPECT_STREQ(c.expected, buffer);
        // The buffer is larger than the largest size passed, so even the 260 cases leave 40 filled
        // bytes to check.
        for (int32_t i = c.size; i < static_cast<int32_t>(sizeof buffer); ++i)
            ASSERT_EQ(kFill, buffer[i]) << "written past the buffer at " << i;
    }
}

TEST_F(StringLoader, WritesNothingIntoABufferWithoutRoom)
{
    char buffer[4];
    std::memset(buffer, kFill, sizeof buffer);
    // The id is a valid one, so the zero results come from the size or the pointer and not from a
    // missing string.
    EXPECT_EQ(0, LoadResString(IDS_EFFECT_CATEGORY, buffer, 0));
    EXPECT_EQ(0, LoadResString(IDS_EFFECT_CATEGORY, buffer, -1));
    EXPECT_EQ(0, LoadResString(IDS_EFFECT_CATEGORY, nullptr, 260));
    EXPECT_EQ(std::string(sizeof buffer, kFill), std::string(buffer, sizeof buffer));
}

TEST_F(FxDialogRegistration, RegisteringAgainFailsAndKeepsTheClassAsItWas)
{
    // A class of that name already there for the instance, with another
    // background, as a host or an earlier registration may have left it.
    WNDCLASSA earlier = {};
    earlier.lpfnWndProc = DefWindowProcA;
    earlier.hInstance = ThisProgram();
    earlier.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    earlier.lpszClassName = "fxdialog";
    // This must succeed first, or the refusal below would not be caused by a class already in
    // place.
    ASSERT_NE(0, RegisterClassA(&earlier));

    EXPECT_EQ(0, RegisterFxDialogClass(ThisProgram()));
    WNDCLASSA found = {};
    ASSERT_TRUE(GetClassInfoA(ThisProgram(), "fxdialog", &found));
    // The white brush still being there shows that the failed call neither replaced nor altered
    // the earlier class.
    EXPECT_EQ(earlier.hbrBackground, found.hbrBackground);
}

TEST_F(FxDialogRegistration, RegistersOncePerInstanceAndUnregistersOnce)
{
    // A class name can be registered once per instance, so the second call returns 0. After one
    // unregistration there is nothing left to remove, and the name is free for the last call.
    EXPECT_EQ(1, RegisterFxDialogClass(ThisProgram()));
    EXPECT_EQ(0, RegisterFxDialogClass(ThisProgram()));
    EXPECT_NE(0, UnregisterFxDialogClass(ThisProgram()));
    EXPECT_EQ(0, UnregisterFxDialogClass(ThisProgram()));
    EXPECT_EQ(1, RegisterFxDialogClass(ThisProgram()));
}
