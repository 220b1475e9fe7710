// Directory searches, recursive deletion, path joining and splitting, and
// the current directory kept per thread.
#include "hcerror.h"
#include "hcmem.h"
#include "sys_deps.h"

#include "core_test_env.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture for tests that move the process directory and the calling thread's own directory. Both
// outlive a single test, so both are put back in TearDown.
class DirTest : public CoreTestEnv {
protected:
    // Process directory before the test: the place TearDown returns to, and the value a thread is
    // expected to report once its block is empty.
    std::string startCwd;
    void SetUp() override
    {
        CoreTestEnv::SetUp();
        char buf[SYS_DEPS_MAX_PATH];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        startCwd = buf;
        // Failures are logged to error.log in the test folder, where slurp("error.log") picks them
        // up.
        log_to("Log File", "error.log");
    }
    void TearDown() override
    {
        // Empties this thread's block, so the next test on the same thread follows the process
        // directory again. The process then leaves the test folder before the base class tears
        // down.
        sys_deps_thread_End();
        ASSERT_EQ(chdir(startCwd.c_str()), 0);
        CoreTestEnv::TearDown();
    }
    // Gathers the matches of a pattern in a set, so the order in which the file system lists them
    // does not matter. A failed first call gives an empty set and must leave the handle null,
    // hence no Close on that path.
    std::set<std::string> search(const std::string &pattern)
    {
        std::set<std::string> names;
        DirSearch *s = nullptr;
        char name[SYS_DEPS_MAX_PATH];
        if (sys_deps_dir_First(&s, pattern.c_str(), name) != 0) {
            EXPECT_EQ(s, nullptr);
            return names;
        }
        // The first call has already delivered a name, so it is inserted before Next is asked for
        // another.
        do names.insert(name);
        while (sys_deps_dir_Next(s, name) == 0);
        EXPECT_EQ(sys_deps_dir_Close(s), 0);
        return names;
    }
    // The directory as the library sees it for the calling thread, which can differ from what
    // getcwd reports after a failed change.
    std::string thread_cwd()
    {
        char buf[SYS_DEPS_MAX_PATH];
        EXPECT_EQ(sys_deps_dir_Cwd(buf, sizeof buf), 0);
        return buf;
    }
};

TEST(PathTest, Build)
{
    // One character too many: "/m", a separator and 257 letters make 260 characters, which leaves
    // no room for the terminator in a buffer of SYS_DEPS_MAX_PATH.
    std::string longName(SYS_DEPS_MAX_PATH - 3, 'n');
    struct Case {
        const char *dir;
        const char *name;
        short result;
        std::string out;
    } cases[] = {
        {"", "a.pyx", 0, "a.pyx"},           // empty directory: the bare name
        {"/m", "a.pyx", 0, "/m/a.pyx"},
        {"/m/", "a.pyx", 0, "/m/a.pyx"},     // no second separator
        {"c\\m\\", "a", 0, "c\\m\\a"},       // a backslash ends a directory too
        {"/m", nullptr, 0, "/m/"},
        {"rel", "sub/x", 0, "rel/sub/x"},
        {"/m", longName.c_str(), -1, "/m"},  // too long: unchanged
    };
    for (const Case &c : cases) {
        char buf[SYS_DEPS_MAX_PATH];
        // The buffer is both input and output: it holds the directory and receives the joined
        // path. A refused join must therefore leave the directory as it was.
        strcpy(buf, c.dir);
        EXPECT_EQ(sys_deps_path_Build(buf, c.name), c.result) << c.dir;
        EXPECT_EQ(std::string(buf), c.out);
    }
    EXPECT_EQ(sys_deps_path_Build(nullptr, "a"), -1);
}

TEST(PathTest, Split)
{
    struct Case {
        const char *path;
        const char *dir;
        const char *name;
    } cases[] = {
        {"a.pyx", "", "a.pyx"},             // bare name
        {"/m/s/", "/m/s/", ""},             // ends in a separator
        {"/name", "", "/name"},             // separator at position 0 does not count
        {"/m/a.pyx", "/m/", "a.pyx"},
        {"c:\\m\\a.pyx", "c:\\m\\", "a.pyx"},
        {"m\\x/y", "m\\x/", "y"},           // the last of either kind
        {"", "", ""},
    };
    for (const Case &c : cases) {
        // Filled with junk so that an empty part has to be written; an output left alone would
        // still read "junk". In each row the two parts put together give the path back.
        char dir[SYS_DEPS_MAX_PATH] = "junk";
        char name[SYS_DEPS_MAX_PATH] = "junk";
        EXPECT_EQ(sys_deps_path_Split(c.path, dir, name), 0) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        // Either output may be null when the caller wants just the other part; only a missing path
        // is an error.
        EXPECT_EQ(sys_deps_path_Split(c.path, nullptr, name), 0);
        EXPECT_EQ(sys_deps_path_Split(c.path, dir, nullptr), 0);
    }
    EXPECT_EQ(sys_deps_path_Split(nullptr, nullptr, nullptr), -1);
}

TEST_F(DirTest, SearchPatterns)
{
    // error.log is made here so that its place in the "*.*" listing does not depend on whether an
    // earlier call has logged something.
    for (const char *f : {"a.pyx", "b.pyx", "c.lab", "d.pyx.bak", "README", "error.log"}) spit(f, "");
    ASSERT_EQ(mkdir(path("sub.pyx").c_str(), 0777), 0);
    // A pattern has to match the whole name, so "*.pyx" leaves out d.pyx.bak but takes the
    // directory sub.pyx. "*.*" matches names without a dot as well, such as README. No match and a
    // missing folder both give the empty set.
    struct Case {
        std::string pattern;
        std::set<std::string> names;
    } cases[] = {
        {path("*.pyx"), {"a.pyx", "b.pyx", "sub.pyx"}},
        {path("*.*"), {".", "..", "a.pyx", "b.pyx", "c.lab", "d.pyx.bak", "README", "sub.pyx", "win.ini", "error.log"}},
        {path("?.lab"), {"c.lab"}},
        {path("README"), {"README"}},
        {path("*.none"), {}},
        {path("nodir/*.*"), {}},
    };
    for (const Case &c : cases) EXPECT_EQ(search(c.pattern), c.names) << c.pattern;
}

TEST_F(DirTest, SearchArgumentsAndHandles)
{
    DirSearch *s = nullptr;
    char name[SYS_DEPS_MAX_PATH];
    // Starts the log empty, since the lines are counted below.
    spit("error.log", "");
    EXPECT_EQ(sys_deps_dir_First(&s, "", name), -1);
    EXPECT_EQ(sys_deps_dir_First(nullptr, "*.*", name), -1);
    EXPECT_EQ(sys_deps_dir_First(&s, "*.*", nullptr), -1);
    EXPECT_EQ(sys_deps_dir_Next(nullptr, name), -1);  // nothing logged
    EXPECT_EQ(sys_deps_dir_Close(nullptr), -1);
    // A valid search, opened to get a handle that can be closed and then used again while stale.
    ASSERT_EQ(sys_deps_dir_First(&s, path("*.*").c_str(), name), 0);
    EXPECT_EQ(sys_deps_dir_Close(s), 0);
    EXPECT_EQ(sys_deps_dir_Next(s, name), -1);        // closed: refused, not read
    EXPECT_EQ(sys_deps_dir_Close(s), -1);
    std::string log = slurp("error.log");
    // Seven calls above fail but five lines are expected, so a new log line for a refusal that is
    // silent today would break this count.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5);
    EXPECT_NE(log.find("error : 16\t(2612:1)"), std::string::npos);
    EXPECT_NE(log.find("error : 16\t(2614:1)"), std::string::npos);
}

TEST_F(DirTest, CreateDeleteAndClean)
{
    ASSERT_EQ(sys_deps_dir_Create(path("t").c_str()), 0);
    EXPECT_EQ(sys_deps_dir_Create(path("t").c_str()), -1);       // exists
    // Neither x nor x/y exists, and missing parents are not made.
    EXPECT_EQ(sys_deps_dir_Create(path("x/y/z").c_str()), -1);   // one level only
    ASSERT_EQ(sys_deps_dir_Create(path("t/a").c_str()), 0);
    ASSERT_EQ(sys_deps_dir_Create(path("t/a/b").c_str()), 0);
    spit("t/f1", "1");
    spit("t/a/f2", "2");
    spit("t/a/b/f3", "3");
    // A link to a folder outside: removed as a link, its target untouched.
    ASSERT_EQ(sys_deps_dir_Create(path("keep").c_str()), 0);
    spit("keep/precious", "p");
    ASSERT_EQ(symlink(path("keep").c_str(), path("t/a/link").c_str()), 0);

    // Clean empties the folder at all depths but keeps the folder itself, which is why the search
    // below still finds "." and "..".
    EXPECT_EQ(sys_deps_dir_Clean(path("t").c_str()), 0);
    EXPECT_EQ(search(path("t/*.*")), (std::set<std::string>{".", ".."}));
    EXPECT_EQ(slurp("keep/precious"), "p");
    // Puts a file back, so that Delete has to remove a folder that is not empty.
    spit("t/again", "");
    EXPECT_EQ(sys_deps_dir_Delete(path("t").c_str()), 0);
    EXPECT_EQ(sys_deps_fio_Exist(path("t").c_str()), -1);
    EXPECT_EQ(sys_deps_dir_Delete(path("t").c_str()), -1);
    EXPECT_NE(slurp("error.log").find("error : 7\t(2616:1)"), std::string::npos);
}

TEST_F(DirTest, ChdirRefusesAPathTooLongToKeep)
{
    // Cut to the 259 characters a path may have, the name would lead into
    // this existing directory instead.
    const std::string full = dir + "/" + std::string(300 - dir.size() - 1, 'a');
    // The full name has 300 characters and this is its first 259. Both lie directly in dir, so dir
    // must stay short enough to leave at least one 'a' before the cut.
    const std::string cut = full.substr(0, SYS_DEPS_MAX_PATH - 1);
    ASSERT_EQ(mkdir(cut.c_str(), 0777), 0);
    ASSERT_EQ(sys_deps_dir_Chdir(dir.c_str()), 0);
    EXPECT_EQ(sys_deps_dir_Chdir(full.c_str()), -1);
    // A name refused for its length leaves the thread's directory alone, unlike a change that
    // fails because the folder is missing.
    EXPECT_EQ(thread_cwd(), dir);
    char process[SYS_DEPS_MAX_PATH];
    // The process directory is checked too, because a successful Chdir moves it along with the
    // thread's.
    ASSERT_NE(getcwd(process, sizeof process), nullptr);
    EXPECT_EQ(std::string(process), dir);
    EXPECT_NE(slurp("error.log").find("error : 83"), std::string::npos);
}

TEST_F(DirTest, ChdirAndRelativePaths)
{
    ASSERT_EQ(mkdir(path("sub").c_str(), 0777), 0);
    ASSERT_EQ(sys_deps_dir_Chdir(dir.c_str()), 0);
    EXPECT_EQ(thread_cwd(), dir);
    ASSERT_EQ(sys_deps_dir_Chdir("sub"), 0);           // joined once, not twice
    EXPECT_EQ(thread_cwd(), dir + "/sub");
    // Relative file names follow the thread's directory.
    RawFile *f = nullptr;
    ASSERT_EQ(sys_deps_fio_Create(&f, "rel.txt", 0x20), 0);
    sys_deps_fio_Write(f, "x", 1, nullptr);
    ASSERT_EQ(sys_deps_fio_Close(f), 0);
    EXPECT_EQ(slurp("sub/rel.txt"), "x");
    // A failing change still moves the thread's directory (no ".." resolved).
    EXPECT_EQ(sys_deps_dir_Chdir("missing"), -1);
    EXPECT_EQ(thread_cwd(), dir + "/sub/missing");
    EXPECT_EQ(sys_deps_dir_Chdir("../.."), -1);
    // The text is only appended: "/missing" from the last call, then "/../..". Written out it
    // leads back to dir, but the lookup has to pass through missing, which does not exist, so the
    // change fails.
    EXPECT_EQ(thread_cwd(), dir + "/sub/missing/../..");
    // Start fills the block from the process directory again; End empties it.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(sys_deps_thread_Start(), 0);
    EXPECT_EQ(thread_cwd(), dir);
    EXPECT_EQ(sys_deps_thread_End(), 0);
    // With the block emptied, a plain chdir made outside the library is visible to the thread.
    ASSERT_EQ(chdir(startCwd.c_str()), 0);
    EXPECT_EQ(thread_cwd(), startCwd);
    char small[5];
    // Five bytes hold four characters and the terminator. A path that does not fit is cut and the
    // call still succeeds.
    EXPECT_EQ(sys_deps_dir_Cwd(small, sizeof small), 0);
    EXPECT_EQ(std::string(small), startCwd.substr(0, 4));
    EXPECT_EQ(sys_deps_dir_Cwd(nullptr, 5), -1);
}

TEST_F(DirTest, EachThreadKeepsItsOwnDirectory)
{
    ASSERT_EQ(mkdir(path("one").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(path("two").c_str(), 0777), 0);
    std::string seen[2];
    short exists[2] = {-1, -1};
    std::vector<std::thread> threads;
    const char *names[2] = {"one", "two"};
    // Both threads change directory before either resolves a relative name.
    std::atomic<int> changed{0};
    for (int i = 0; i < 2; i++) {
        // The index is captured by value because the loop changes it. The rest is captured by
        // reference and stays alive until the joins below.
        threads.emplace_back([&, i] {
            std::string target = path(names[i]);
            // EXPECT, not ASSERT: returning before the increment would leave the other thread
            // spinning in the wait for ever.
            EXPECT_EQ(sys_deps_dir_Chdir(target.c_str()), 0);
            changed++;
            while (changed.load() < 2) std::this_thread::yield();
            RawFile *f = nullptr;
            EXPECT_EQ(sys_deps_fio_Create(&f, "mine.txt", 0x20), 0);
            sys_deps_fio_Write(f, names[i], static_cast<long>(strlen(names[i])), nullptr);
            sys_deps_fio_Close(f);
            exists[i] = sys_deps_fio_Exist("mine.txt");
            char buf[SYS_DEPS_MAX_PATH];
            sys_deps_dir_Cwd(buf, sizeof buf);
            // Each thread writes only its own slot, and the slots are read after the joins, so no
            // lock is needed.
            seen[i] = buf;
            sys_deps_thread_End();
        });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(seen[0], path("one"));
    EXPECT_EQ(seen[1], path("two"));
    EXPECT_EQ(exists[0], 0);
    EXPECT_EQ(exists[1], 0);
    EXPECT_EQ(slurp("one/mine.txt"), "one");
    EXPECT_EQ(slurp("two/mine.txt"), "two");
    // This thread never changed directory: it follows the process.
    char buf[SYS_DEPS_MAX_PATH];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(thread_cwd(), buf);
}

TEST_F(DirTest, ThreadBlockIsFreedWhenTheThreadEnds)
{
    uint32_t peak, before, after;
    hcMemStatus(&peak, &before);
    // join returns after the thread's exit clean-up has run, so a block freed at that point is
    // already missing from the second reading.
    std::thread([] { sys_deps_thread_Start(); }).join(); // no thread_End
    hcMemStatus(&peak, &after);
    EXPECT_EQ(after, before);
}

} // namespace
