// Tests of the directory listing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dirlist.h"
#include "misc_test_util.h"

// Reads whole directories through an open handle and checks the names found, then the results for
// unusable paths and null handles.
TEST(Dirlist, ListsEveryEntry)
{
    MiscScratchDir s;
    s.file("a");
    s.file("b.txt");
    s.dir("sub");
    // A trailing '/' must make no difference.
    for (std::string dir : {s.path.string(), s.path.string() + "/"}) {
        dirlist *h = dirlist_open(dir.c_str());
        ASSERT_NE(h, nullptr);
        // A set is used because directory entries come in no fixed order.
        std::set<std::string> names;
        for (const char *n; (n = dirlist_read(h)) != nullptr;)
            names.insert(n);
        EXPECT_EQ(names, (std::set<std::string>{".", "..", "a", "b.txt", "sub"}));
        EXPECT_EQ(dirlist_read(h), nullptr); // stays at the end
        dirlist_close(h);
    }
}

TEST(Dirlist, Errors)
{
    MiscScratchDir s;
    EXPECT_EQ(dirlist_open(s.sub("missing").c_str()), nullptr);
    // A plain file cannot be listed.
    EXPECT_EQ(dirlist_open(s.file("plain").c_str()), nullptr);
    EXPECT_EQ(dirlist_open(nullptr), nullptr);
    EXPECT_EQ(dirlist_read(nullptr), nullptr);
    dirlist_close(nullptr);
}
