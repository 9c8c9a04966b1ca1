/*
 * Checks that formatVersion and parseVersion agree on one text form: major, a dot, one minor and
 * one patch digit, then an optional beta number and press preview mark. Tables cover each
 * direction, and a last test sends formatted texts back through the parser. A refused text must
 * leave the caller's version unchanged.
 */
#include "foundation/VersionNumber.h"

#include <gtest/gtest.h>

TEST(VersionNumber, DefaultIsOnePointZero)
{
    const VersionNumber v;
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.minor, 0);
    EXPECT_EQ(v.patch, 0);
    EXPECT_EQ(v.beta, 0);
    EXPECT_FALSE(v.pressPreview);
    EXPECT_EQ(formatVersion(v), "1.00");
}

TEST(VersionNumber, FormatTable)
{
    // The initialisers run beta, major, minor, pressPreview, patch. {3, 2, 0, true, 1} is
    // therefore 2.01 beta 3 with the press mark, and a beta of 0 or below prints no beta part.
    const struct {
        VersionNumber version;
        const char* text;
    } cases[] = {
        {{0, 2, 0, false, 1}, "2.01"},
        {{3, 2, 0, true, 1}, "2.01 beta 3 (press preview)"},
        {{4, 3, 1, false, 2}, "3.12 beta 4"},
        {{0, 10, 5, true, 0}, "10.50 (press preview)"},
        {{-1, 2, 0, false, 0}, "2.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatVersion(c.version), c.text);
}

TEST(VersionNumber, ParseTable)
{
    // Minor and patch are read only when two characters follow the dot, so 10.5 gives 10.00. A
    // beta number stops after two digits (123 becomes 12), and an oversized major number is held
    // at 2147483647.
    const struct {
        const char* text;
        int major, minor, patch, beta;
        bool press;
    } cases[] = {
        {"2.01", 2, 0, 1, 0, false},
        {"2.0", 2, 0, 0, 0, false}, // too short for the digit form
        {"3.12 beta 4", 3, 1, 2, 4, false},
        {"10.5", 10, 0, 0, 0, false},
        {"2.01 beta 3 (press preview)", 2, 0, 1, 3, true},
        {"2.01 beta 123", 2, 0, 1, 12, false},
        {"2.01 beta x", 2, 0, 1, 0, false},
        {"2", 2, 0, 0, 0, false},
        {"2.0x", 2, 0, 0, 0, false},
        {"  7.25", 7, 2, 5, 0, false},
        {"99999999999.11", 2147483647, 1, 1, 0, false},
    };
    for (const auto& c : cases) {
        VersionNumber v;
        // Starting from true shows that parsing clears the mark when the text lacks it.
        v.pressPreview = true;
        ASSERT_TRUE(parseVersion(c.text, v)) << c.text;
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
        EXPECT_EQ(v.beta, c.beta) << c.text;
        EXPECT_EQ(v.pressPreview, c.press) << c.text;
    }
}

TEST(VersionNumber, RefusedTextsLeaveTheVersionAlone)
{
    // Each field differs from its default, so a parse that resets the version before refusing the
    // text is caught too.
    const VersionNumber before{5, 3, 4, true, 6};
    for (const char* text : {"0.9", "", "beta 2", "x.12", "-1.00", "2.x1", "2. 1", "press"}) {
        VersionNumber v = before;
        EXPECT_FALSE(parseVersion(text, v)) << text;
        EXPECT_EQ(v, before) << text;
    }
}

TEST(VersionNumber, FormattedTextsParseBack)
{
    for (const VersionNumber& v : {VersionNumber{0, 2, 0, false, 1}, VersionNumber{7, 4, 9, true, 9},
                                   VersionNumber{0, 1, 0, false, 0}}) {
        // Major 9 matches none of the versions above, so a parse that wrote nothing would fail the
        // comparison.
        VersionNumber back{0, 9, 9, false, 9};
        ASSERT_TRUE(parseVersion(formatVersion(v), back));
        EXPECT_EQ(back, v);
    }
}
