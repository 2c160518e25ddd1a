// The text operations against the system's own answers, in the ANSI code
// page this process runs in (CTest runs this program a second time under
// code page 932).
#include <gtest/gtest.h>

#include "tests/win/support/effect_host.h"
#include "toolkit/code_page_lead_bytes.h"
#include "toolkit/text.h"

TEST(LeadByteTable, AgreesWithTheSystemForEveryByte)
{
    FillLeadByteTable();
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    EXPECT_EQ(info.MaxCharSize > 1 ? 1u : 0u, LeadByteTable.doubleByte);
    for (int b = 0; b < 256; ++b) {
        const bool lead = IsDBCSLeadByte(static_cast<BYTE>(b)) != 0;
        EXPECT_EQ(lead ? 1 : 0, TextIsLeadByte(static_cast<unsigned char>(b))) << "byte " << b;
        const char text[3] = {static_cast<char>(b), 'x', '\0'};
        if (b != 0)
            EXPECT_EQ(text + (lead ? 2 : 1), TextNextChar(text)) << "byte " << b;
    }
}

TEST(LeadByteTable, CharacterCountAgreesWithTheSystemsConversion)
{
    FillLeadByteTable();
    const char* text = "a\x82\xa0\x81\x40z\x93\xfa";
    int wide = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0) - 1;
    EXPECT_EQ(static_cast<uint32_t>(wide), TextCharCount(text));
}

TEST(ModuleInCodePage, ParameterTextIsReadInTheProcessCodePage)
{
    EffectHost host;
    host.record.put<uint32_t>(effect_record::kColorModel, color_model::kGrey);
    // 0x81 is a lead byte in code page 932: there it swallows the space
    // after it, and the levels move by one token.
    ASSERT_EQ(1, host.begin("1 \x81 7 8 9 10"));
    const int32_t* levels = host.record.getPtr<int32_t>(effect_record::kPrivateData);
    if (GetACP() == 932) {
        EXPECT_EQ(8, levels[1]);
        EXPECT_EQ(10, levels[3]);
    } else {
        EXPECT_EQ(7, levels[1]);
        EXPECT_EQ(9, levels[3]);
    }
    std::printf("ANSI code page %u\n", GetACP());
}
