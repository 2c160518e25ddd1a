/*
 * Checks that CopyEffectEntryName takes the text between the first and second runs of '>' in a
 * menu entry, ignoring leading ones, and gives an empty string when there is no such part or no
 * entry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/menu_entry_name.h"

TEST(EffectEntryName, IsTheSecondPartOfTheMenuEntry)
{
    struct Case {
        const char* entry;
        const char* name;
    } cases[] = {
        {"Color Adjust>Gamma Correction", "Gamma Correction"},
        {">>Color Adjust>>>Gamma Correction>Extra", "Gamma Correction"},
        {"Gamma Correction", ""},
        {"Color Adjust>", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry ? c.entry : "(null)");
        char name[64];
        std::memset(name, 'x', sizeof name);
        CopyEffectEntryName(c.entry, name, sizeof name);
        EXPECT_STREQ(c.name, name);
    }
}

TEST(EffectEntryName, IsCutShortToTheBufferAndNothingIsWrittenBeyondIt)
{
    char name[8];
    std::memset(name, 'x', sizeof name);
    // Six bytes hold five letters and the terminator, so name[6] and name[7] must keep their x.
    CopyEffectEntryName("Color Adjust>Gamma Correction", name, 6);
    EXPECT_STREQ("Gamma", name);
    EXPECT_EQ("xx", std::string(name + 6, 2));
    CopyEffectEntryName("Color Adjust>Gamma Correction", name, 0);
    EXPECT_STREQ("Gamma", name);
}
