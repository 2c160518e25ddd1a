// Misuse the host contract allows, and hostile parameter texts, at the
// module's exports: each gets its stated result and nothing crashes. The
// program runs in the process's ANSI code page and once more under code page
// 932; every text ends right before an inaccessible page.
#include <gtest/gtest.h>

#include <string>

#include "tests/win/support/effect_host.h"
#include "tests/win/support/guarded_text.h"
#include "tests/win/support/panel_host.h"

namespace {

const size_t kMegabyte = 1 << 20;

struct Parms {
    int32_t lock, level[4];
};

// The value the text's first token reads as: decimal digits wrap modulo 2^32.
int32_t WrappedDigits(size_t count, char digit)
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = value * 10u + static_cast<uint32_t>(digit - '0');
    return static_cast<int32_t>(value);
}

struct TextCase {
    const char* name;
    std::string text;
    Parms expected;
};

// Every token is stored as read; a missing or digitless one as 0. A lead
// byte without its trail byte at the end is a character of its own.
std::vector<TextCase> HostileTexts()
{
    return {
        {"1 MB of blanks", std::string(kMegabyte / 2, ' ') + std::string(kMegabyte / 2, '\t'), {0, {0, 0, 0, 0}}},
        {"1 MB of quotes", std::string(kMegabyte, '"'), {0, {0, 0, 0, 0}}},
        {"one quote", "\"", {0, {0, 0, 0, 0}}},
        {"an unclosed quote before the levels", "1 \"20 30 40 50", {1, {0, 0, 0, 0}}},
        {"1 MB of digits", std::string(kMegabyte, '9'), {WrappedDigits(kMegabyte, '9'), {0, 0, 0, 0}}},
        {"1 MB token before the last", "1 20 30 " + std::string(kMegabyte, 'x') + " 7", {1, {20, 30, 0, 7}}},
        {"1 MB of lead bytes", "0 " + std::string(kMegabyte, '\x81'), {0, {0, 0, 0, 0}}},
        {"a lone lead byte at the end", "1 20 30 40 5\x81", {1, {20, 30, 40, 5}}},
        {"a lone lead byte as the last token", "1 20 30 40 \x81", {1, {20, 30, 40, 0}}},
        {"only a lead byte", "\x81", {0, {0, 0, 0, 0}}},
        {"the widest levels", "0 -2147483648 2147483647 99 -0", {0, {INT32_MIN, INT32_MAX, 99, 0}}},
    };
}

} // namespace

TEST(BadInput, HostileParameterTextsAreReadAsTheirTokens)
{
    for (const TextCase& c : HostileTexts()) {
        SCOPED_TRACE(c.name);
        GuardedText text(c.text);
        ASSERT_NE(nullptr, text.c_str());
        EffectHost host;
        host.makeFrames(2, 1, color_model::kGrey);
        ASSERT_EQ(1, host.begin(text.c_str()));
        const Parms* parms = host.record.getPtr<Parms>(effect_record::kPrivateData);
        ASSERT_NE(nullptr, parms);
        // The block holds the levels first, then the lock flag.
        const int32_t* stored = reinterpret_cast<const int32_t*>(parms);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c.expected.level[k], stored[k]) << "level " << k;
        EXPECT_EQ(c.expected.lock, stored[4]) << "lock";
        EXPECT_EQ(1, host.apply()) << "any level is clamped when the tables are made";
        EXPECT_EQ(1, host.end());
    }
}

// A run begun for one model and applied for another works only when the
// tables the new model needs were made at the begin.
TEST(BadInput, ColourModelChangedBetweenBeginAndApply)
{
    struct Case {
        uint32_t begun, applied;
        int32_t result;
    } cases[] = {{3, 4, 0}, {2, 1, 0}, {0, 3, 0}, {4, 2, 0}, {3, 9, 0}, {4, 1, 1}, {3, 0, 1}, {4, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "begun as " << c.begun << ", applied as " << c.applied);
        EffectHost host;
        host.makeFrames(1, 1, c.applied == 3 || c.applied == 4 ? c.applied : 1);
        memset(host.sourceRow(0), 64, FrameBytesPerPixel(host.source));
        host.record.put<uint32_t>(effect_record::kColorModel, c.begun);
        ASSERT_EQ(1, host.begin("0 20 20 20 20"));
        host.record.put<uint32_t>(effect_record::kColorModel, c.applied);
        EXPECT_EQ(c.result, host.apply());
        if (c.result) {
            EXPECT_EQ(128, host.destinationRow(0)[0]);
        } else {
            EXPECT_TRUE(host.progress.empty());
            EXPECT_TRUE(host.lines.empty());
        }
        EXPECT_EQ(1, host.end());
        EXPECT_EQ(nullptr, host.record.getPtr(effect_record::kPrivateData));
    }
}

// The panel opens on the same texts and gives back what it read; a set lock
// flag has the panel start every level at 10.
TEST(BadInput, HostileParameterTextsOpenThePanelOnTheirTokens)
{
    PanelHost host;
    for (const TextCase& c : HostileTexts()) {
        SCOPED_TRACE(c.name);
        GuardedText text(c.text);
        ASSERT_NE(nullptr, text.c_str());
        ASSERT_EQ(1, host.begin(text.c_str()));
        std::string expected = std::to_string(c.expected.lock);
        for (int32_t level : c.expected.level)
            expected += " " + std::to_string(c.expected.lock ? 10 : level);
        EXPECT_EQ(expected, host.parms());
        EXPECT_EQ(1, host.end());
    }
}
