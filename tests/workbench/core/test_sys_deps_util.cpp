// String and number helpers, wildcard matching, the yield hook, random
// numbers and starting programs without a shell.
#include "sys_deps.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// One buffer runs through all the steps, so each expected text depends on the calls before it. A
// null on either side makes copy and append return null and leaves the destination as it was; on
// success they return the destination pointer itself.
TEST(StringTest, NullSafeHelpers)
{
    char buf[32] = "Abc";
    EXPECT_EQ(sys_deps_str_len(nullptr), 0);
    EXPECT_EQ(sys_deps_str_len(buf), 3);
    EXPECT_EQ(sys_deps_str_cpy(nullptr, "x"), nullptr);
    EXPECT_EQ(sys_deps_str_cpy(buf, nullptr), nullptr);
    EXPECT_STREQ(buf, "Abc");
    EXPECT_EQ(sys_deps_str_cat(buf, "Def"), buf);
    EXPECT_STREQ(buf, "AbcDef");
    EXPECT_EQ(sys_deps_str_cat(nullptr, "x"), nullptr);
    EXPECT_STREQ(sys_deps_str_lwr(buf), "abcdef");
    EXPECT_STREQ(sys_deps_str_upr(buf), "ABCDEF");
    EXPECT_EQ(sys_deps_str_lwr(nullptr), nullptr);
    EXPECT_EQ(sys_deps_str_upr(nullptr), nullptr);
    EXPECT_EQ(sys_deps_str_cpy(buf, "copy"), buf);
    EXPECT_STREQ(buf, "copy");
}

// Results are exactly -1, 0 or 1, not just a sign. A null on either side gives 0, so 0 alone does
// not prove that two texts are equal. The first differing character decides before length does:
// "b" is greater than "abcdef".
TEST(StringTest, Compare)
{
    struct Case {
        const char *a, *b;
        int result;
    } cases[] = {{"abc", "abd", -1}, {"abd", "abc", 1}, {"abc", "abc", 0}, {"", "a", -1},
                 {nullptr, "a", 0},  {"a", nullptr, 0}, {"b", "abcdef", 1}};
    for (const Case &c : cases) EXPECT_EQ(sys_deps_str_cmp(c.a, c.b), c.result);
}

TEST(NumberTest, LongToText)
{
    struct Case {
        int32_t value;
        int radix;
        int length;
        short result;
        const char *text;
    } cases[] = {
        {0, 10, 12, 0, "0"},
        {-123, 10, 12, 0, "-123"},
        {INT32_MIN, 10, 12, 0, "-2147483648"},
        {255, 16, 12, 0, "ff"},
        {-1, 16, 12, 0, "ffffffff"},   // other radices show the 32-bit pattern
        {5, 2, 12, 0, "101"},
        {35, 36, 12, 0, "z"},
        {-123, 10, 5, 0, "-123"},      // exactly fits with its NUL
        {-123, 10, 4, -1, ""},         // one short
        {7, 1, 12, -1, ""},
        {7, 37, 12, -1, ""},
    };
    for (const Case &c : cases) {
        char buf[16];
        // The fill leaves no NUL in the buffer, so the empty text expected on failure must have
        // been written by the call itself. The length counts the NUL: "-123" needs five bytes, so
        // with length 4 the call returns -1 and stores "".
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(sys_deps_ltostr(c.value, c.radix, buf, c.length), c.result) << c.value << "/" << c.radix;
        EXPECT_STREQ(buf, c.text);
    }
    EXPECT_EQ(sys_deps_ltostr(1, 10, nullptr, 4), -1);
}

TEST(NumberTest, TextToNumbers)
{
    int32_t l = 1;
    EXPECT_EQ(sys_deps_strtol("  -42xyz", 10, &l), 0);
    EXPECT_EQ(l, -42);
    EXPECT_EQ(sys_deps_strtol("ff", 16, &l), 0);
    EXPECT_EQ(l, 255);
    // Text without a digit still counts as success and stores 0. The variable holds 255 from the
    // step before, so the 0 must come from this call.
    EXPECT_EQ(sys_deps_strtol("zz", 10, &l), 0);
    EXPECT_EQ(l, 0);
    double d = 0;
    EXPECT_EQ(sys_deps_strtod("2.5e3", &d), 0);
    EXPECT_EQ(d, 2500.0);
    float f = 0;
    EXPECT_EQ(sys_deps_strtof("0.1", &f), 0);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(sys_deps_ntohs(htons(9860)), 9860);
}

TEST(MatchTest, Regcmp)
{
    // The result is 0 for a match, 1 for a mismatch and -1 for the two directory entries.
    // Comparing from the name's first "." means "*.pyx" is held against ".b.pyx" for "a.b.pyx" and
    // fails, although the name ends in ".pyx".
    struct Case {
        const char *pattern, *name;
        int flag, result;
    } cases[] = {
        {"*.*", ".", 0, -1},           // "." and ".." never match
        {"*.*", "..", 0, -1},
        {"*.*", "anything", 0, 0},
        {"*.*", "a.b.c", 1, 0},
        {"*.pyx", "model.pyx", 0, 0},
        {"*.PYX", "model.pyx", 0, 0},  // case-insensitive without the flag
        {"*.PYX", "model.pyx", 1, 1},  // exact with it
        {"*.pyx", "model.pyx.bak", 0, 1},
        {"*.pyx", "a.b.pyx", 0, 1},    // compared from the name's first "."
        {"*.pyx", "model", 0, 1},
        {"model", "model", 0, 0},      // no ".": equal names only
        {"model", "Model", 0, 0},
        {"model", "model.pyx", 0, 1},
        {"*", "model", 0, 1},
        {"mod.*", "mod.pyx", 0, 0},    // stem match
        {"mod.*", "mod", 0, 0},
        {"mod.*", "model.pyx", 0, 1},
        {"mod.*", "mo.pyx", 0, 1},
        {"a.pyx", "a.pyx", 0, 0},
        {"a.pyx", "b.pyx", 0, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sys_deps_regcmp(c.pattern, c.name, c.flag), c.result) << c.pattern << " ~ " << c.name;
    EXPECT_NE(sys_deps_regcmp(nullptr, "a", 0), 0);
}

TEST(HookTest, YieldCallsTheHostsPump)
{
    int calls = 0;
    sys_deps_yield(); // no hook: nothing happens
    sys_deps_set_yield_hook([](void *ctx) { ++*static_cast<int *>(ctx); }, &calls);
    sys_deps_yield();
    sys_deps_yield();
    EXPECT_EQ(calls, 2);
    // Another thread's yield does not pump the installing thread's loop.
    std::thread other([] { sys_deps_yield(); });
    other.join();
    EXPECT_EQ(calls, 2);
    // The hook holds the address of a local counter, so it has to be cleared before this test
    // returns; a later yield on this thread would otherwise write to a dead stack slot.
    sys_deps_set_yield_hook(nullptr, nullptr);
    sys_deps_yield();
    EXPECT_EQ(calls, 2);
    // A hook installed on a worker serves that worker only.
    std::thread worker([&calls] {
        sys_deps_set_yield_hook([](void *ctx) { ++*static_cast<int *>(ctx); }, &calls);
        sys_deps_yield();
    });
    // Joining first makes the worker's increment visible here. The count goes from 2 to 3 through
    // the worker's own hook, and this thread's next yield adds nothing because its hook was
    // cleared.
    worker.join();
    sys_deps_yield();
    EXPECT_EQ(calls, 3);
    sys_deps_set_yield_hook(nullptr, nullptr);
    EXPECT_EQ(sys_deps_crit_enter(), 0);
    sys_deps_crit_exit();
    sys_deps_sleep(1);
    for (int i = 0; i < 100; i++) {
        int r = sys_deps_random();
        EXPECT_GE(r, 0);
        EXPECT_LE(r, RAND_MAX);
    }
}

TEST(ProcessTest, SplitCommandLine)
{
    struct Case {
        const char *line;
        std::vector<std::string> args;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog\t a  ", {"prog", "a"}},
        {"prog \"two words\" x", {"prog", "two words", "x"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \\\"q\\\"", {"prog", "\"q\""}},
        {"prog C:\\dir\\file", {"prog", "C:\\dir\\file"}},
        {"prog \"\"", {"prog", ""}},
        {"prog ; rm -rf x", {"prog", ";", "rm", "-rf", "x"}},
        {"", {}},
    };
    for (const Case &c : cases) {
        // Storage of the line's length plus one is enough: each separator makes room for a NUL and
        // the extra byte ends the last word. "prog a b" has 8 characters and fills 9 bytes as
        // three terminated words.
        std::vector<char> storage(strlen(c.line) + 1);
        char *argv[16];
        int argc = sys_deps_split_command(c.line, storage.data(), argv, 16);
        ASSERT_EQ(argc, static_cast<int>(c.args.size())) << c.line;
        for (int i = 0; i < argc; i++) EXPECT_EQ(argv[i], c.args[static_cast<size_t>(i)]) << c.line;
        // The list ends with a null pointer, as the exec functions need, so a capacity of 16 holds
        // at most 15 arguments.
        EXPECT_EQ(argv[argc], nullptr);
    }
    char storage[16];
    char *argv[3];
    // Three words and the closing null need four slots, so a capacity of 3 is refused rather than
    // cut short.
    EXPECT_EQ(sys_deps_split_command("a b c", storage, argv, 3), -1);
}

TEST(ProcessTest, SystemExitCodes)
{
    // mkdtemp writes the chosen name into the template, so this must be a writable array;
    // afterwards it holds the folder's path.
    char tmpl[] = "/tmp/core_sys_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string marker = std::string(tmpl) + "/marker";
    struct Case {
        std::string line;
        short result;
    } cases[] = {
        {"true", 0},
        {"false", -1},
        {"sh -c \"exit 3\"", -1},
        {"sh -c \"exit 0\"", 0},
        {"sh -c \"kill -9 $$\"", -1},                    // killed by a signal
        {"test \"a b\" = \"a b\"", 0},                   // quotes group one argument
        {"/no/such/program", -1},
        {"no-such-program-on-path", -1},
        {"", -1},
        {"true x; touch " + marker, 0},                  // no shell: ";" is in an argument
        {"true `touch " + marker + "`", 0},
    };
    // Only exit status 0 gives 0. Other statuses, a signal, a missing program and an empty line
    // all become -1, so a status such as 3 is not passed on.
    for (const Case &c : cases) EXPECT_EQ(sys_deps_system(c.line.c_str()), c.result) << c.line;
    // Had a shell run the ";" or backtick line, touch would have made this file.
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    EXPECT_EQ(sys_deps_system(nullptr), -1);
    // With "sh -c", the word after the script becomes $0. The test inside succeeds only if "x y"
    // arrives as one argument with its space.
    const char *argv[] = {"sh", "-c", "test \"$0\" = 'x y'", "x y", nullptr};
    EXPECT_EQ(sys_deps_system_argv(argv), 0);
    rmdir(tmpl);
}

} // namespace
