/*
 * Checks which version strings ParseVersion accepts and the major, minor, third part and letter it
 * yields for each, and the -1, 0 or 1 that CompareVersions returns for pairs of them. A release
 * with no beta number gets kRelease as its third part, so it orders after every beta of the same
 * version. An overflowing beta number is held at kRelease - 1 so it still sorts below the release,
 * while an overflowing major or third part is held at its limit.
 */
#include "link/BuildInfo.h"

#include <gtest/gtest.h>

namespace {
// The largest 32-bit signed value; the parser reports it as the third part of a release and holds
// an overflowing major to it.
const long kRelease = 2147483647;
}

TEST(Version, ParseForms)
{
    struct Case
    {
        const char* text;
        bool ok;
        long major, minor, third;
        wxChar letter;
    };
    // The table shows that "beta" needs a space before it and either a number or a trailing space
    // after it, that an empty or zero beta counts as a release, and that a trailing space, a
    // second letter or a fourth part is refused.
    const Case cases[] = {
        {"v1.23", true, 1, 23, kRelease, ' '},
        {"V9.05", true, 9, 5, kRelease, ' '},
        {"v1.24 beta 3", true, 1, 24, 3, ' '},
        {"v1.24 BETA 007", true, 1, 24, 7, ' '},
        {"v1.24 beta ", true, 1, 24, kRelease, ' '},
        {"v1.24 beta 0", true, 1, 24, kRelease, ' '},
        // A beta number too big for a long stays below the release.
        {"v1.24 beta 99999999999999999999999", true, 1, 24, kRelease - 1, ' '},
        {"v1.23a", true, 1, 23, kRelease, 'a'},
        {"v1.23B", true, 1, 23, kRelease, 'B'},
        {"v1.23c beta 12", true, 1, 23, 12, 'c'},
        {"v3.6.2", true, 3, 6, 2, ' '},
        {"V0.0.10", true, 0, 0, 10, ' '},
        {"v..", true, 0, 0, 0, ' '},
        {"v1.23.4", true, 1, 23, 4, ' '},
        {"v99999999999999999999.1.2", true, kRelease, 1, 2, ' '},
        {"", false, 0, 0, 0, ' '},
        {"v", false, 0, 0, 0, ' '},
        {"1.23", false, 0, 0, 0, ' '},
        {"v0.12", false, 0, 0, 0, ' '},
        {"v1.2", false, 0, 0, 0, ' '},
        {"v1.23 ", false, 0, 0, 0, ' '},
        {"v1.23 beta", false, 0, 0, 0, ' '},
        {"v1.23  beta 1", false, 0, 0, 0, ' '},
        {"v1.23 beta x", false, 0, 0, 0, ' '},
        {"v1.23ab", false, 0, 0, 0, ' '},
        {"v1.23\n", false, 0, 0, 0, ' '},
        {"v1.2.3.4", false, 0, 0, 0, ' '},
        {"v1.2.-3", false, 0, 0, 0, ' '},
        {"x1.23", false, 0, 0, 0, ' '},
    };
    for (const Case& c : cases)
    {
        // Sentinel values that a successful parse must overwrite.
        long major = -5, minor = -5, third = -5;
        wxChar letter = 'z';
        EXPECT_EQ(ParseVersion(c.text, major, minor, third, letter), c.ok) << '"' << c.text << '"';
        if (!c.ok)
            continue;
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
        EXPECT_EQ(third, c.third) << c.text;
        EXPECT_EQ(letter, c.letter) << c.text;
    }
}

TEST(Version, ParseRejectsNonAsciiLetter)
{
    long major, minor, third;
    wxChar letter;
    // A non-ASCII letter after the minor, and a NUL kept inside the string by its explicit length,
    // are both refused.
    EXPECT_FALSE(ParseVersion(wxString::FromUTF8("v1.23\xc3\xa9"), major, minor, third, letter));
    EXPECT_FALSE(ParseVersion(wxString("v1.23\0", 6), major, minor, third, letter));
}

TEST(Version, CompareOrder)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    // 1 also stands for incomparable: different letters (even a and A) or an unparsable side give
    // 1 in both orders, so only -1 and 0 are conclusive.
    const Case cases[] = {
        {"v1.23", "v1.24", -1},
        {"v1.24", "v1.23", 1},
        {"v1.24", "V1.24", 0},
        {"v2.00", "v1.99", 1},
        {"v1.24 beta 3", "v1.24", -1},
        {"v1.24", "v1.24 beta 3", 1},
        {"v1.24 beta 2", "v1.24 beta 10", -1},
        {"v1.24 beta 0", "v1.24", 0},
        {"v1.24 beta 99999999999999999999", "v1.24", -1},
        {"v1.23", "v1.24 beta 1", -1},
        // Different letters cannot be compared: 1 both ways.
        {"v1.24a", "v1.24", 1},
        {"v1.24", "v1.24a", 1},
        {"v1.24a", "v1.24A", 1},
        {"v1.23a", "v1.24a", -1},
        {"v1.24a beta 1", "v1.24a", -1},
        // Unparsable on either side.
        {"garbage", "v1.24", 1},
        {"v1.24", "garbage", 1},
        {"", "", 1},
        {"v3.6.2", "v3.6.10", -1},
        {"v3.6.10", "v3.6.2", 1},
        {"v3.06.2", "v3.6.2", 0},
        {"v1.23.9", "v1.24", -1},
        {"v1.2.99999999999999999999", "v1.2.3", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
}
