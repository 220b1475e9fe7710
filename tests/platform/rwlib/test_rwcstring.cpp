// Text strings: bytes with zeros, comparisons, searches, edits and checked
// accesses.
#include "rwcstring.h"

#include <gtest/gtest.h>

#include <sstream>

// Exercises RWCString through its public operations: construction from counted bytes and null,
// comparison with and without case, searching, substrings, in-place edits and line reading. Edits
// run in sequence on one string, so each expected text is the starting point of the next step.
// Out-of-range positions must throw RWBoundsErr, while a failed search returns RW_NPOS.
TEST(RWCString, HoldsBytesIncludingZeros)
{
    RWCString s("a\0b", 3);
    EXPECT_EQ(s.length(), 3u);
    EXPECT_EQ(s(1), '\0');
    RWCString fromNull(static_cast<const char *>(nullptr));
    EXPECT_TRUE(fromNull.isNull());
    EXPECT_STREQ(fromNull.data(), "");
}

TEST(RWCString, CompareTo)
{
    struct Case {
        const char *a, *b;
        RWCString::caseCompare cmp;
        int sign;
    };
    const Case cases[] = {
        {"abc", "abc", RWCString::exact, 0},   {"abc", "abd", RWCString::exact, -1},
        {"ABC", "abc", RWCString::exact, -1},  {"ABC", "abc", RWCString::ignoreCase, 0},
        {"ab", "abc", RWCString::exact, -1},   {"\xE9", "a", RWCString::exact, 1},
        {"", "", RWCString::ignoreCase, 0},
    };
    for (const auto &c : cases) {
        int r = RWCString(c.a).compareTo(c.b, c.cmp);
        // Only the sign of the result is checked, since its size is not part of what is tested.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(RWCString, SearchAndParts)
{
    RWCString s("Hello, World");
    EXPECT_EQ(s.index("o"), 4u);
    EXPECT_EQ(s.index("o", 5), 8u);
    EXPECT_EQ(s.index("WORLD", 0, RWCString::ignoreCase), 7u);
    EXPECT_EQ(s.index("x"), RW_NPOS);
    EXPECT_EQ(s.index("o", 99), RW_NPOS);
    EXPECT_TRUE(s.contains("World"));
    EXPECT_EQ(s.first('l'), 2u);
    EXPECT_EQ(s.last('l'), 10u);
    EXPECT_EQ(s(7, 5), "World");
    // The string has 12 characters: 7 + 5 ends exactly at the end, 7 + 6 goes one past it.
    EXPECT_THROW(s(7, 6), RWBoundsErr);
    EXPECT_THROW(s[12], RWBoundsErr);
    EXPECT_EQ(RWCString("  a b  ").strip(RWCString::both), "a b");
    EXPECT_EQ(RWCString("xxaxx").strip(RWCString::leading, 'x'), "axx");
    EXPECT_EQ(RWCString("   ").strip(RWCString::both), "");
    EXPECT_EQ(toUpper(s), "HELLO, WORLD");
    EXPECT_EQ(toLower(s), "hello, world");
}

TEST(RWCString, Edits)
{
    RWCString s("abcdef");
    s.remove(4);
    EXPECT_EQ(s, "abcd");
    s.remove(1, 2);
    EXPECT_EQ(s, "ad");
    s.insert(1, "XY");
    EXPECT_EQ(s, "aXYd");
    s.replace(0, 1, "zz");
    EXPECT_EQ(s, "zzXYd");
    s.prepend("<").append(">");
    EXPECT_EQ(s, "<zzXYd>");
    // The length is 7 here, so position 8 is outside, and so is the range 5 + 3 = 8 below.
    EXPECT_THROW(s.remove(8), RWBoundsErr);
    EXPECT_THROW(s.replace(5, 3, ""), RWBoundsErr);
    EXPECT_EQ(RWCString("a") + "b" + RWCString("c"), "abc");
    EXPECT_EQ(RWCString("abc").hash(), RWCString("abc").hash());
    EXPECT_NE(RWCString("abc").hash(), RWCString("abd").hash());
}

TEST(RWCString, ReadLine)
{
    // The last line has no newline and still counts as a line; only the third read, with nothing
    // left, reports false.
    std::istringstream in("one\ntwo");
    RWCString s;
    EXPECT_TRUE(s.readLine(in));
    EXPECT_EQ(s, "one");
    EXPECT_TRUE(s.readLine(in));
    EXPECT_EQ(s, "two");
    EXPECT_FALSE(s.readLine(in));
}
