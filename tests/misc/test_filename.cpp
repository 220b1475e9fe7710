// Tests of the file-name helpers.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "filename.h"

// Checks the helpers that take file names apart, compare them without regard to case and derive
// the paired ".qzd" and ".qzt" names. The suffix search needs a name longer than the suffix, and
// the pairing follows the same rule: a file named just ".qzd" is taken as a stem and becomes
// ".qzd.qzd".
TEST(Filename, Basename)
{
    EXPECT_STREQ(fname_basename("/a/b/c.qzt"), "c.qzt");
    EXPECT_STREQ(fname_basename("c.qzt"), "c.qzt");
    EXPECT_STREQ(fname_basename("/a/b/"), "");
    EXPECT_EQ(fname_basename(nullptr), nullptr);
}

TEST(Filename, Stricmp)
{
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {{"ABC", "abc", 0}, {"abc", "abd", -1}, {"b", "A", 1}, {"ab", "abc", -1}, {"", "", 0}};
    // Reduces a result to -1, 0 or 1, because only its sign is tested and not its size.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const auto &c : cases) {
        EXPECT_EQ(sign(fname_stricmp(c.a, c.b)), c.sign) << c.a << " " << c.b;
        EXPECT_EQ(sign(fn_stricmp(c.a, c.b)), c.sign) << c.a << " " << c.b;
    }
}

TEST(Filename, SuffixPos)
{
    struct Case {
        const char *name, *suffix;
        int pos;
    } cases[] = {
        {"a.qzt", ".QZT", 1}, {"tree.QzD", ".qzd", 4}, {".qzd", ".qzd", -1}, // not shorter
        {"a.qzt", ".qzd", -1}, {"qzd", ".qzd", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fname_suffix_pos(c.name, c.suffix), c.pos) << c.name;
}

TEST(Filename, DataTreeNames)
{
    struct Case {
        // Only the last suffix is replaced, so "t.qzt.qzd" has the stem "t.qzt".
        const char *name, *data, *tree;
    } cases[] = {
        {"x.QZD", "x.qzd", "x.qzt"},
        {"x", "x.qzd", "x.qzt"},
        {".qzd", ".qzd.qzd", ".qzd.qzt"},
        {"/d/t.qzt", "/d/t.qzd", "/d/t.qzt"},
        {"t.qzt.qzd", "t.qzt.qzd", "t.qzt.qzt"},
        {"a.txt", "a.txt.qzd", "a.txt.qzt"},
    };
    for (const auto &c : cases) {
        char data[64], tree[64];
        EXPECT_EQ(fname_data_tree_names(c.name, data, sizeof data, tree, sizeof tree), 0);
        EXPECT_STREQ(data, c.data) << c.name;
        EXPECT_STREQ(tree, c.tree) << c.name;
    }
    char only[64];
    // A null buffer of size 0 asks for the other name alone.
    EXPECT_EQ(fname_data_tree_names("y.qzt", nullptr, 0, only, sizeof only), 0);
    EXPECT_STREQ(only, "y.qzt");
}

TEST(Filename, DataTreeNamesRefuseShortBuffers)
{
    char data[6], tree[64];
    errno = 0;
    // "long.qzd" needs 9 bytes with its terminator and data has 6. That name is left empty, yet
    // the tree name is still written.
    EXPECT_EQ(fname_data_tree_names("long.qzd", data, sizeof data, tree, sizeof tree), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_STREQ(data, "");
    EXPECT_STREQ(tree, "long.qzt");
    EXPECT_EQ(fname_data_tree_names(nullptr, data, sizeof data, tree, sizeof tree), -1);
}
