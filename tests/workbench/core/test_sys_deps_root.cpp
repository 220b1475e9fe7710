// A thread's job root: every file call of the portability layer stays
// beneath the root's folder whatever the path says, with openat2 and
// walking step by step; without a root, and on other threads, the calls
// reach files as before.
#include "core_test_env.h"

#include "sys_deps.h"
#include "sys_deps_root.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

class SysDepsRoot : public CoreTestEnv, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        CoreTestEnv::SetUp();
        sys_deps_root_Stepwise(GetParam());
        // jobs/5-5-5 is the root; jobs/5-5-56 and outside are not.
        for (const char *folder : {"jobs", "jobs/5-5-5", "jobs/5-5-5/sub", "jobs/5-5-56", "outside"})
            ASSERT_EQ(mkdir(path(folder).c_str(), 0700), 0) << folder;
        spit("jobs/5-5-5/in.txt", "in");
        spit("jobs/5-5-5/sub/deep.txt", "deep");
        spit("jobs/5-5-56/b.csv", "other");
        spit("outside/secret.txt", "secret");
        ASSERT_EQ(symlink(path("outside/secret.txt").c_str(), path("jobs/5-5-5/leak.txt").c_str()), 0);
        ASSERT_EQ(symlink(path("outside").c_str(), path("jobs/5-5-5/out").c_str()), 0);
        ASSERT_EQ(symlink("in.txt", path("jobs/5-5-5/near.txt").c_str()), 0);
        job = path("jobs/5-5-5");
    }
    void TearDown() override
    {
        sys_deps_root_Leave();
        sys_deps_root_Stepwise(0);
        CoreTestEnv::TearDown();
    }
    // The bytes of the file opened through the layer; "-" when it is not.
    static std::string rt_read(const std::string &name)
    {
        RawFile *f = nullptr;
        if (sys_deps_fio_Open(&f, name.c_str(), SYS_DEPS_FIO_READ | SYS_DEPS_FIO_MUST_EXIST) != 0)
            return "-";
        char buf[64];
        long n = 0;
        sys_deps_fio_Read(f, buf, sizeof buf, &n);
        sys_deps_fio_Close(f);
        return std::string(buf, static_cast<size_t>(n));
    }
    std::string job;
};

TEST_P(SysDepsRoot, ReadsStayBeneathTheRoot)
{
    ASSERT_EQ(sys_deps_root_Enter(job.c_str()), 0);
    EXPECT_EQ(std::string(sys_deps_root_Folder()), job);
    struct Case {
        std::string name;
        const char *bytes; // "-": refused
    };
    const Case cases[] = {
        {"in.txt", "in"},
        {"./in.txt", "in"},
        {"sub/deep.txt", "deep"},
        {job + "/in.txt", "in"},
        {job + "//sub/./deep.txt", "deep"},
        {"../../outside/secret.txt", "-"},
        {"sub/../../5-5-56/b.csv", "-"},
        {path("outside/secret.txt"), "-"},
        {job + "6/b.csv", "-"}, // the slash-less root joined to a name
        {job + "/../5-5-56/b.csv", "-"},
        {"leak.txt", "-"},
        {"out/secret.txt", "-"},
        {"near.txt", "-"}, // links are refused, even those that stay inside
    };
    for (const Case &c : cases)
        EXPECT_EQ(rt_read(c.name), c.bytes) << c.name;
    // Status and existence follow the same rules.
    FileStat st;
    EXPECT_EQ(sys_deps_fio_Stat("sub", &st), 0);
    EXPECT_EQ(st.isDirectory, 1);
    EXPECT_EQ(sys_deps_fio_Stat(path("outside/secret.txt").c_str(), &st), -1);
    EXPECT_EQ(sys_deps_fio_Exist("../../outside/secret.txt"), -1);
    EXPECT_EQ(sys_deps_fio_Exist("in.txt"), 0);
    DirSearch *search = nullptr;
    char name[SYS_DEPS_MAX_PATH];
    EXPECT_EQ(sys_deps_dir_First(&search, (path("outside") + "/*.*").c_str(), name), -1);
    ASSERT_EQ(sys_deps_dir_First(&search, "sub/*.txt", name), 0);
    EXPECT_STREQ(name, "deep.txt");
    sys_deps_dir_Close(search);
}

TEST_P(SysDepsRoot, WritesRenamesAndRemovalsStayBeneathTheRoot)
{
    ASSERT_EQ(sys_deps_root_Enter(job.c_str()), 0);
    RawFile *f = nullptr;
    for (const std::string &name : {std::string("../../outside/made.txt"), path("outside/made.txt"),
                                    std::string("out/made.txt"), job + "6.txt"}) {
        EXPECT_EQ(sys_deps_fio_Create(&f, name.c_str(), SYS_DEPS_FIO_READWRITE), -1) << name;
        EXPECT_EQ(sys_deps_root_Fopen(name.c_str(), "w"), nullptr) << name;
    }
    // Writing through a link would empty what it points to.
    EXPECT_EQ(sys_deps_fio_Create(&f, "leak.txt", SYS_DEPS_FIO_READWRITE), -1);
    EXPECT_EQ(sys_deps_fio_Rename("in.txt", "../../outside/moved.txt"), 0);
    EXPECT_EQ(sys_deps_fio_Rename(path("outside/secret.txt").c_str(), "stolen.txt"), 0);
    EXPECT_EQ(sys_deps_fio_Delete("../../outside/secret.txt"), -1);
    EXPECT_EQ(sys_deps_fio_Delete("out/secret.txt"), -1);
    EXPECT_EQ(sys_deps_dir_Create("../../outside/made"), -1);
    EXPECT_EQ(sys_deps_root_Mkdir(path("outside/made").c_str(), 0700), -1);
    // Inside, each works; a relative name starts at the root.
    ASSERT_EQ(sys_deps_fio_Create(&f, "new.txt", SYS_DEPS_FIO_READWRITE), 0);
    EXPECT_EQ(sys_deps_fio_Write(f, "n", 1, nullptr), 0);
    EXPECT_EQ(sys_deps_fio_Close(f), 0);
    EXPECT_EQ(sys_deps_fio_Rename("new.txt", (job + "/sub/moved.txt").c_str()), 1);
    EXPECT_EQ(sys_deps_dir_Create("made"), 0);
    EXPECT_EQ(sys_deps_fio_Delete("leak.txt"), 0); // the link itself goes
    sys_deps_root_Leave();
    EXPECT_EQ(slurp("jobs/5-5-5/sub/moved.txt"), "n");
    EXPECT_EQ(slurp("outside/secret.txt"), "secret");
    struct stat st;
    for (const char *gone : {"outside/made.txt", "outside/moved.txt", "outside/made", "jobs/5-5-56.txt",
                             "jobs/5-5-56/made.txt", "jobs/5-5-5/stolen.txt", "jobs/5-5-5/leak.txt"})
        EXPECT_NE(lstat(path(gone).c_str(), &st), 0) << gone;
    EXPECT_EQ(lstat(path("jobs/5-5-5/made").c_str(), &st), 0);
    EXPECT_EQ(slurp("jobs/5-5-5/in.txt"), "in");
}

TEST_P(SysDepsRoot, TheRootIsTheThreadsAlone)
{
    EXPECT_EQ(sys_deps_root_Folder(), nullptr);
    EXPECT_EQ(rt_read(path("outside/secret.txt")), "secret");
    ASSERT_EQ(sys_deps_root_Enter(job.c_str()), 0);
    std::string elsewhere;
    std::thread other([&] { elsewhere = rt_read(path("outside/secret.txt")); });
    other.join();
    EXPECT_EQ(elsewhere, "secret");
    EXPECT_EQ(rt_read(path("outside/secret.txt")), "-");
    sys_deps_root_Leave();
    EXPECT_EQ(rt_read(path("outside/secret.txt")), "secret");
    // A folder that is not one makes no root.
    EXPECT_EQ(sys_deps_root_Enter(path("outside/secret.txt").c_str()), -1);
    EXPECT_EQ(sys_deps_root_Folder(), nullptr);
}

TEST_P(SysDepsRoot, TheCheckOfANamedPathNeedsNoRoot)
{
    struct Case {
        std::string name;
        int inside;
    };
    const Case cases[] = {
        {"in.txt", 0},           {"sub/", 0},
        {"./sub/deep.txt", 0},   {"missing/later.csv", 0},
        {job + "/in.txt", 0},    {job, 0},
        {"../5-5-56/b.csv", -1}, {"sub/../in.txt", -1},
        {job + "6/b.csv", -1},   {path("outside/secret.txt"), -1},
        {"leak.txt", -1},        {"out/secret.txt", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sys_deps_root_Inside(job.c_str(), c.name.c_str()), c.inside) << c.name;
    // The folder may be named without its final "/", or with it.
    EXPECT_EQ(sys_deps_root_Inside((job + "/").c_str(), (job + "/sub/deep.txt").c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, SysDepsRoot, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param ? "StepByStep" : "Openat2");
                         });

} // namespace
