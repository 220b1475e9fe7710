// Tests of the backslash escapes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stresc.h"

// Checks the translation between backslash escapes and the characters they stand for, in both
// directions. stresc_letter maps one letter, stresc_number reads one escape behind the backslash
// and moves the cursor past it, and decode and encode work on whole texts. The size given to those
// two counts the terminator, and the length they return does not.
TEST(Stresc, Letters)
{
    struct Case {
        int in, out;
    } cases[] = {{'a', 7}, {'b', 8}, {'f', 12}, {'n', 10}, {'r', 13}, {'t', 9}, {'v', 11},
                 {'q', 'q'}, {'\\', '\\'}, {'E', 'E'}, {'"', '"'}};
    for (const auto &c : cases)
        EXPECT_EQ(stresc_letter(c.in), c.out) << static_cast<char>(c.in);
}

TEST(Stresc, Numbers)
{
    // At most three octal digits, or two hex digits behind an x, are taken: "0101" gives 010 and
    // leaves the last 1, "18" stops before the 8, and "xg" consumes the x alone and gives 0.
    struct Case {
        const char *text; // behind the backslash
        int value;
        size_t consumed;
    } cases[] = {
        {"101", 'A', 3},  {"0", 0, 1},      {"0101", 010, 3}, {"7", 7, 1},     {"18", 1, 1},
        {"x41B", 'A', 3}, {"x4a", 0x4A, 3}, {"xFFF", 0xFF, 3}, {"xg", 0, 1},   {"n", 10, 1},
        {"z", 'z', 1},    {"", 0, 0},
    };
    for (const auto &c : cases) {
        const char *cursor = c.text;
        EXPECT_EQ(stresc_number(&cursor), c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(cursor - c.text), c.consumed) << c.text;
    }
}

TEST(Stresc, Decode)
{
    struct Case {
        const char *source;
        int size;
        std::string want;
    } cases[] = {
        {"\\x41B", 10, "AB"},
        {"\\101", 10, "A"},
        {"a\\tb\\n", 10, "a\tb\n"},
        {"\\\\", 10, "\\"},
        {"ab\\", 10, "ab\\"},      // a backslash at the end stands for itself
        {"abcdef", 4, "abc"},      // 3 characters and the terminator
        {"abc", 1, ""},
        {"\\0x", 10, std::string("\0x", 2)},
    };
    for (const auto &c : cases) {
        char buf[16];
        // The '#' fill makes a write past size visible in the loop below.
        std::memset(buf, '#', sizeof buf);
        int n = stresc_decode(buf, c.source, c.size);
        // Built from the returned length, so a decoded zero byte is compared like the others and
        // does not end the text.
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), c.want) << c.source;
        EXPECT_EQ(buf[n], '\0') << c.source;
        for (size_t i = static_cast<size_t>(c.size); i < sizeof buf; ++i)
            EXPECT_EQ(buf[i], '#') << c.source << ": wrote beyond size at " << i;
    }
}

TEST(Stresc, Encode)
{
    struct Case {
        const char *source;
        // The terminator counts here too: "ab" and an escaped tab need 2 + 2 + 1 = 5 bytes, so
        // size 4 leaves room for "ab" alone.
        int size;
        const char *want;
    } cases[] = {
        {"\t\n", 10, "\\t\\n"},
        {"\a\b\t\n\v\f\r", 16, "\\a\\b\\t\\n\\v\\f\\r"},
        {"plain", 10, "plain"},
        {"ab\t", 4, "ab"},    // the escape does not fit whole: left out
        {"ab\t", 5, "ab\\t"},
        {"abcdef", 3, "ab"},
    };
    for (const auto &c : cases) {
        char buf[20];
        std::memset(buf, '#', sizeof buf);
        int n = stresc_encode(buf, c.source, c.size);
        EXPECT_STREQ(buf, c.want) << c.source;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.want)));
        for (size_t i = static_cast<size_t>(c.size); i < sizeof buf; ++i)
            EXPECT_EQ(buf[i], '#') << c.source << ": wrote beyond size at " << i;
    }
}

TEST(Stresc, SizeZeroOrLessWritesNothing)
{
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(stresc_decode(buf, "abc", 0), 0);
    EXPECT_EQ(stresc_encode(buf, "abc", -3), 0);
    EXPECT_EQ(buf[0], '#');
}

TEST(Stresc, EncodeThenDecodeRoundTrips)
{
    const char *text = "a\tb\r\nc\v\f\a\bz";
    char enc[64], dec[64];
    stresc_encode(enc, text, sizeof enc);
    stresc_decode(dec, enc, sizeof dec);
    EXPECT_STREQ(dec, text);
}
