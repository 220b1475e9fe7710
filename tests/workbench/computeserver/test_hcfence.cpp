// The kernel's fence around a thread: a fenced thread reads and writes
// beneath its folder only, reads the system folders and the paths it was
// given, appends to the files it was given, and connects nowhere once the
// network is fenced; every other thread of the process keeps what it had.
// Reported as skipped where the kernel offers no Landlock.
#include "../../scratch_dir.h"

#include "hcfence.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {

class HcFence : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (hcfence_version() == 0)
            GTEST_SKIP() << "this kernel offers no Landlock";
        ASSERT_TRUE(scratch.ok());
        for (const char *folder : {"job", "outside"})
            ASSERT_EQ(mkdir((scratch / folder).c_str(), 0700), 0);
        fn_spit("job/in.txt", "in");
        fn_spit("outside/secret.txt", "secret");
        fn_spit("outside/readable.txt", "readable");
        fn_spit("outside/log.txt", "");
    }
    void fn_spit(const std::string &name, const std::string &bytes)
    {
        std::ofstream(scratch / name, std::ios::binary) << bytes;
    }
    // The file's bytes, or "-" when it cannot be opened.
    static std::string fn_read(const std::string &path)
    {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return "-";
        char buf[64];
        ssize_t n = read(fd, buf, sizeof buf);
        close(fd);
        return n < 0 ? "-" : std::string(buf, static_cast<size_t>(n));
    }
    static bool fn_write(const std::string &path, int flags)
    {
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0600);
        if (fd < 0)
            return false;
        bool ok = write(fd, "w", 1) == 1;
        close(fd);
        return ok;
    }
    // Runs body on a thread of its own, which ends with it.
    static void fn_onThread(const std::function<void()> &body)
    {
        std::thread t(body);
        t.join();
    }
    ScratchDir scratch{"hcfence_"};
};

TEST_F(HcFence, AFencedThreadReachesItsFolderAndWhatItWasGivenOnly)
{
    std::string in, secret, readable, library, environment, maps;
    bool made = false, madeOutside = true, logged = false, overwritten = true;
    int rc = -2;
    fn_onThread([&] {
        rc = hcfence_files(scratch / "job", {scratch / "outside/readable.txt"}, {scratch / "outside/log.txt"});
        in = fn_read(scratch / "job/in.txt");
        made = fn_write(scratch / "job/made.txt", O_CREAT | O_EXCL);
        secret = fn_read(scratch / "outside/secret.txt");
        madeOutside = fn_write(scratch / "outside/made.txt", O_CREAT | O_EXCL);
        readable = fn_read(scratch / "outside/readable.txt");
        overwritten = fn_write(scratch / "outside/readable.txt", O_TRUNC);
        logged = fn_write(scratch / "outside/log.txt", O_APPEND);
        library = fn_read("/usr/lib/os-release").empty() ? "" : "read";
        environment = fn_read("/proc/self/environ");
        maps = fn_read("/proc/self/maps");
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(in, "in");
    EXPECT_TRUE(made);
    EXPECT_EQ(secret, "-");
    EXPECT_FALSE(madeOutside);
    EXPECT_EQ(readable, "readable");
    EXPECT_FALSE(overwritten);
    EXPECT_TRUE(logged);
    EXPECT_EQ(library, "read");
    EXPECT_EQ(environment, "-");
    EXPECT_EQ(maps, "-");
    // The rest of the process was never fenced.
    EXPECT_EQ(fn_read(scratch / "outside/secret.txt"), "secret");
    EXPECT_EQ(fn_read(scratch / "outside/readable.txt"), "readable");
    EXPECT_EQ(fn_read(scratch / "outside/log.txt"), "w");
    struct stat st;
    EXPECT_NE(stat((scratch / "outside/made.txt").c_str(), &st), 0);
    EXPECT_TRUE(fn_write(scratch / "outside/after.txt", O_CREAT | O_EXCL));
}

TEST_F(HcFence, AThreadWhoseNetworkIsFencedConnectsNowhere)
{
    if (hcfence_version() < 4)
        GTEST_SKIP() << "this kernel's Landlock does not fence the network";
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&a), &size), 0);
    auto dial = [&a] {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int rc = connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
        int error = rc == 0 ? 0 : errno;
        close(fd);
        return error;
    };
    int fenced = 0, rc = -2;
    fn_onThread([&] {
        rc = hcfence_network();
        fenced = dial();
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(fenced, EACCES);
    EXPECT_EQ(dial(), 0);
    close(listener);
}

// A thread fenced to the ports of its data sources connects to those and
// to no other port, and binds none.
TEST_F(HcFence, AThreadFencedToPortsConnectsToThoseOnly)
{
    if (hcfence_version() < 4)
        GTEST_SKIP() << "this kernel's Landlock does not fence the network";
    // Two listeners on the loopback address: the source's and another.
    int listeners[2];
    sockaddr_in at[2] = {};
    for (int i = 0; i < 2; ++i) {
        listeners[i] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listeners[i], 0);
        at[i].sin_family = AF_INET;
        at[i].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at[i];
        ASSERT_EQ(bind(listeners[i], reinterpret_cast<sockaddr *>(&at[i]), sizeof at[i]), 0);
        ASSERT_EQ(listen(listeners[i], 4), 0);
        ASSERT_EQ(getsockname(listeners[i], reinterpret_cast<sockaddr *>(&at[i]), &size), 0);
    }
    auto dial = [](const sockaddr_in &a) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int rc = connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
        int error = rc == 0 ? 0 : errno;
        close(fd);
        return error;
    };
    auto bindAny = [] {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(0);
        int rc = bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
        int error = rc == 0 ? 0 : errno;
        close(fd);
        return error;
    };
    int source = -1, other = -1, bound = -1, rc = -2, outOfRange = -2;
    fn_onThread([&] {
        outOfRange = hcfence_tcpPorts({70000});
        rc = hcfence_tcpPorts({ntohs(at[0].sin_port)});
        source = dial(at[0]);
        other = dial(at[1]);
        bound = bindAny();
    });
    EXPECT_EQ(outOfRange, -1);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(source, 0);
    EXPECT_EQ(other, EACCES);
    EXPECT_EQ(bound, EACCES);
    // The rest of the process is not fenced.
    EXPECT_EQ(dial(at[1]), 0);
    for (int fd : listeners)
        close(fd);
}

} // namespace
