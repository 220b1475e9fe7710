// Tests of the allocated text copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "stralloc.h"

// Checks the helpers that return text in newly allocated memory: plain copies, a copy with its
// length, a copy of the first n bytes, and formatted text. The caller releases the results with
// std::free, or with sa_free_null, which also clears the pointer. Null text gives null, while
// empty text gives a real, empty copy.
TEST(Stralloc, DupCopiesAndNullGivesNull)
{
    char *a = sa_dup("hello");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "hello");
    char *b = str_dup("");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b, "");
    EXPECT_EQ(sa_dup(nullptr), nullptr);
    EXPECT_EQ(str_dup(nullptr), nullptr);
    std::free(a);
    std::free(b);
}

TEST(Stralloc, DupLenGivesLength)
{
    size_t len = 99;
    char *a = sa_dup_len("abcd", &len);
    EXPECT_STREQ(a, "abcd");
    EXPECT_EQ(len, 4u);
    std::free(a);
    // Set to 99 again, so the 0 after a null text must come from the call.
    len = 99;
    EXPECT_EQ(sa_dup_len(nullptr, &len), nullptr);
    EXPECT_EQ(len, 0u);
}

TEST(Stralloc, NdupTakesFirstBytesZeroFilled)
{
    struct Case {
        const char *text;
        size_t n;
        const char *want;
    } cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"ab", 5, "ab"}, // shorter text: the rest stays zero
        {"abc", 0, ""},
    };
    for (const auto &c : cases) {
        char *s = sa_ndup(c.text, c.n);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, c.want);
        // Runs to n inclusive, as the copy has n + 1 bytes: for "ab" with n = 5, bytes 2 to 5 must
        // be zero.
        for (size_t i = std::strlen(c.want); i <= c.n; ++i)
            EXPECT_EQ(s[i], '\0') << c.text << " at " << i;
        std::free(s);
    }
    EXPECT_EQ(sa_ndup(nullptr, 4), nullptr);
}

TEST(Stralloc, FreeNullClearsPointer)
{
    char *a = sa_dup("x");
    sa_free_null(&a);
    EXPECT_EQ(a, nullptr);
    sa_free_null(&a); // NULL text: nothing
    sa_free_null(nullptr);
}

TEST(Stralloc, FormatIsNeverCut)
{
    std::string big(5000, 'q');
    char *s = sa_format("<%s>%d", big.c_str(), 42);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s), "<" + big + ">42");
    std::free(s);
}
