// Tests of the home directory, program directory and search list.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "dir.h"
#include "misc_test_util.h"

// Tests how the home directory is found, from an environment variable or else from the program's
// own path, and how files are then looked up in it. The setting may name several directories
// separated by ';', tried from first to last. It is kept between calls, so a test that searches
// calls home_dir_set first and the path functions then work on that list.
TEST(Dir, ProgramDirTable)
{
    MiscScratchDir s;
    s.file("x/bin/app");
    // The first PATH entry does not exist, so the search has to go on to the second.
    ScopedEnv path("PATH", s.sub("nothing") + ":" + s.sub("x/bin"));
    ScopedEnv var("QZ_TEST_HOME", std::nullopt);
    struct Case {
        const char *program;
        // The result is the parent of the directory that holds the program: "/prog/bin/app.exe"
        // loses its name and then "bin", leaving "/prog".
        std::string want;
    } cases[] = {
        {"/prog/bin/app.exe", "/prog"},
        {"prog/bin/app", "prog"},
        {"bin/app", "."},
        {"./app", ".."},
        {"/prog/bin//app", "/prog/bin"}, // one trailing '/' removed only
        {"app", s.sub("x")},             // found on PATH
        {"missing-program", "."},        // not on PATH: empty, then "."
    };
    for (const auto &c : cases)
        EXPECT_EQ(std::string(path_program_dir(c.program, "QZ_TEST_HOME")), c.want) << c.program;
}

TEST(Dir, ProgramDirTakesVariableWhenSet)
{
    ScopedEnv var("QZ_TEST_HOME", "/opt/home");
    EXPECT_STREQ(path_program_dir("/prog/bin/app", "QZ_TEST_HOME"), "/opt/home");
    // Without a variable name only the program path counts.
    EXPECT_STREQ(path_program_dir("/prog/bin/app", nullptr), "/prog");
}

TEST(Dir, LookupUsesDendravaElseProgramParent)
{
    {
        ScopedEnv var("DENDRAVA", "/srv/dendrava");
        EXPECT_STREQ(home_dir_lookup(), "/srv/dendrava");
    }
    ScopedEnv var("DENDRAVA", std::nullopt);
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string program(exe, static_cast<size_t>(n));
    std::string dir = program.substr(0, program.rfind('/'));
    // The second cut removes the program's own directory, leaving its parent.
    EXPECT_EQ(std::string(home_dir_lookup()), dir.substr(0, dir.rfind('/')));
}

TEST(Dir, SetKeeps129Characters)
{
    std::string longdir(200, 'd');
    home_dir_set(longdir.c_str());
    EXPECT_EQ(std::string(home_dir()), longdir.substr(0, 129));
    home_dir_set("/a");
    EXPECT_STREQ(home_dir(), "/a");
    {
        ScopedEnv var("DENDRAVA", "/from/env");
        // Null makes the setting come from the environment again, replacing "/a".
        home_dir_set(nullptr);
        EXPECT_STREQ(home_dir(), "/from/env");
    }
}

TEST(Dir, SearchListFindsFileInSecondDirectory)
{
    MiscScratchDir s;
    s.file("one/other.txt");
    s.file("two/lib/en/qz_en.cat", "x");
    s.dir("two/pixmaps");
    // The second directory ends in '/', which must not appear twice in the paths found.
    home_dir_set((s.sub("one") + ";" + s.sub("two") + "/").c_str());
    EXPECT_EQ(std::string(path_find_file("lib/en/qz_en.cat")), s.sub("two") + "/lib/en/qz_en.cat");
    EXPECT_EQ(std::string(path_find_file("other.txt")), s.sub("one") + "/other.txt");
    // Absent: the candidate of the last directory.
    EXPECT_EQ(std::string(path_find_file("nope")), s.sub("two") + "/nope");
    // Backslashes become '/'.
    EXPECT_EQ(std::string(path_find_file("lib\\en\\qz_en.cat")), s.sub("two") + "/lib/en/qz_en.cat");
    // Directories are found by path_find_dir only.
    EXPECT_EQ(std::string(path_find_dir("pixmaps")), s.sub("two") + "/pixmaps");
    // The name exists in the first directory, but as a plain file, so the last directory's
    // candidate comes back.
    EXPECT_EQ(std::string(path_find_dir("other.txt")), s.sub("two") + "/other.txt");

    FILE *f = path_fopen("lib/en/qz_en.cat", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'x');
    std::fclose(f);
    EXPECT_EQ(path_fopen("nope", "r"), nullptr);
}

TEST(Dir, EmptySettingSearchesRelativeName)
{
    home_dir_set("");
    EXPECT_STREQ(path_find_file("lib/x"), "lib/x");
}
