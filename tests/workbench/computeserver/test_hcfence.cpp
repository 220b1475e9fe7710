// The kernel's fence around a thread: a fenced thread reads and writes
// beneath its folder only, reads the system folders and the paths it was
// given, appends to the files it was given, and connects nowhere once the
// network is fenced; every other thread of the process keeps what it had.
// Reported as skipped where the kernel offers no Landlock.
#include "../../scratch_dir.h"

#include "hcfence.h"
#include "hcgate.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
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

// A listener on the loopback address given (IPv4 or IPv6), on the port
// given (0: the kernel's choice): its descriptor and address, or -1.
int fn_listen(const char *address, int port, sockaddr_storage &at)
{
    at = {};
    socklen_t size = 0;
    if (strchr(address, ':')) {
        auto &in = reinterpret_cast<sockaddr_in6 &>(at);
        in.sin6_family = AF_INET6;
        in.sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, address, &in.sin6_addr);
        size = sizeof in;
    } else {
        auto &in = reinterpret_cast<sockaddr_in &>(at);
        in.sin_family = AF_INET;
        in.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address, &in.sin_addr);
        size = sizeof in;
    }
    int fd = socket(at.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&at), size) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&at), &size) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// Whether a connection waits on the listener (taken and closed).
bool fn_waiting(int listener)
{
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 0) != 1)
        return false;
    int c = accept(listener, nullptr, nullptr);
    if (c >= 0)
        close(c);
    return c >= 0;
}

// What a process whose connections are kept did, on a page it shares with
// the test.
struct FnKept {
    std::atomic<int> started{-2};
    int fdsBefore = -1, fdsAfter = -1;
    int source = -1, sourceWaiting = -1, mapped = -1, otherHost = -1, otherPort = -1, ipv6 = -1, badAddress = -1;
    int keeper = 0;
    char note[256] = "";
};

int fn_openDescriptors()
{
    int n = 0;
    for (int fd = 0; fd < 4096; ++fd)
        n += fcntl(fd, F_GETFD) >= 0;
    return n;
}

// The error of a connect() to the address (0 when it connected); a socket
// that does not block waits for its connection.
int fn_connect(const sockaddr_storage &at, bool waiting)
{
    int fd = socket(at.ss_family, SOCK_STREAM | SOCK_CLOEXEC | (waiting ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0)
        return errno;
    const socklen_t size = at.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    int rc = connect(fd, reinterpret_cast<const sockaddr *>(&at), size);
    int error = rc == 0 ? 0 : errno;
    if (waiting && error == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        socklen_t length = sizeof error;
        if (poll(&p, 1, 5000) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = ETIMEDOUT;
    }
    close(fd);
    return error;
}

// A process whose connections are kept for a source at 127.0.0.1 and a
// port connects there, also through a socket that does not block and as an
// IPv4 address written for IPv6, and nowhere else: not to the same port of
// another address (where a listener waits), not to another port of the
// same address, not to IPv6's loopback address; the address is read from
// its memory, which must hold it. It holds no descriptor more than before,
// and its keeper ends with it; all of it for a process of a user without
// privileges that was not dumpable.
TEST_F(HcFence, AProcessWhoseConnectionsAreKeptReachesItsSourcesHostAndPortOnly)
{
    if (!hcgate_available())
        GTEST_SKIP() << "this kernel cannot hand a process's connections to another";
    sockaddr_storage source, other, sameOther, ipv6;
    int sourceListener = fn_listen("127.0.0.1", 0, source);
    ASSERT_GE(sourceListener, 0);
    const int port = ntohs(reinterpret_cast<sockaddr_in &>(source).sin_port);
    int otherListener = fn_listen("127.0.0.1", 0, other);
    ASSERT_GE(otherListener, 0);
    // The same port on another loopback address and on IPv6's: a connection
    // there would be taken.
    int sameOtherListener = fn_listen("127.0.0.2", port, sameOther);
    ASSERT_GE(sameOtherListener, 0);
    int ipv6Listener = fn_listen("::1", port, ipv6);
    if (ipv6Listener < 0) {
        auto &in = reinterpret_cast<sockaddr_in6 &>(ipv6);
        in = {};
        in.sin6_family = AF_INET6;
        in.sin6_port = htons(static_cast<uint16_t>(port));
        in.sin6_addr = in6addr_loopback;
    }
    sockaddr_storage mapped{};
    {
        auto &in = reinterpret_cast<sockaddr_in6 &>(mapped);
        in.sin6_family = AF_INET6;
        in.sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, "::ffff:127.0.0.1", &in.sin6_addr);
    }
    void *page = mmap(nullptr, sizeof(FnKept), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    auto *kept = new (page) FnKept();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As the server runs: a user without privileges, and a process that
        // is not dumpable (as changing its user leaves it).
        if (getuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            _exit(2);
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
        kept->fdsBefore = fn_openDescriptors();
        std::string note;
        kept->started = hcgate_start({{"127.0.0.1", port}}, false, note);
        kept->fdsAfter = fn_openDescriptors();
        snprintf(kept->note, sizeof kept->note, "%s", note.c_str());
        kept->source = fn_connect(source, false);
        kept->sourceWaiting = fn_connect(source, true);
        kept->mapped = fn_connect(mapped, false);
        kept->otherHost = fn_connect(sameOther, false);
        kept->otherPort = fn_connect(other, false);
        kept->ipv6 = fn_connect(ipv6, false);
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        kept->badAddress = connect(fd, reinterpret_cast<const sockaddr *>(16), sizeof(sockaddr_in)) == 0 ? 0 : errno;
        close(fd);
        const std::string children = "/proc/self/task/" + std::to_string(getpid()) + "/children";
        std::ifstream(children) >> kept->keeper;
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(kept->started.load(), 0) << kept->note;
    EXPECT_STREQ(kept->note, "");
    EXPECT_EQ(kept->fdsAfter, kept->fdsBefore);
    EXPECT_EQ(kept->source, 0) << strerror(kept->source);
    EXPECT_EQ(kept->sourceWaiting, 0) << strerror(kept->sourceWaiting);
    EXPECT_EQ(kept->mapped, 0) << strerror(kept->mapped);
    EXPECT_EQ(kept->otherHost, EACCES) << strerror(kept->otherHost);
    EXPECT_EQ(kept->otherPort, EACCES) << strerror(kept->otherPort);
    EXPECT_EQ(kept->ipv6, EACCES) << strerror(kept->ipv6);
    EXPECT_EQ(kept->badAddress, EFAULT) << strerror(kept->badAddress);
    int taken = 0;
    while (fn_waiting(sourceListener))
        ++taken;
    EXPECT_EQ(taken, 3);
    EXPECT_FALSE(fn_waiting(sameOtherListener));
    EXPECT_FALSE(fn_waiting(otherListener));
    if (ipv6Listener >= 0)
        EXPECT_FALSE(fn_waiting(ipv6Listener));
    // The keeper ended with the process it kept.
    ASSERT_GT(kept->keeper, 0);
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(kept->keeper) + "/stat");
        std::string line;
        gone = !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the keeper outlived its process";
    for (int fd : {sourceListener, otherListener, sameOtherListener, ipv6Listener})
        if (fd >= 0)
            close(fd);
    munmap(page, sizeof(FnKept));
}

// The rules a keeper follows: every address of each host with its port (or
// any port), IPv4 also as IPv6 writes it; not a port of 0, another family,
// nor an address cut short.
TEST_F(HcFence, AKeepersRulesAreTheSourcesAddressesAndPorts)
{
    std::vector<std::string> unresolved;
    const std::vector<HCGateRule> rules =
        hcgate_rules({{"127.0.0.1", 5432}, {"[::1]", 0}, {"127.0.0.3, 127.0.0.4", 7}, {"no-such-host.invalid", 1}},
                     unresolved);
    EXPECT_EQ(unresolved, std::vector<std::string>{"no-such-host.invalid"});
    auto v4 = [](const char *a, int port) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, a, &in.sin_addr);
        return in;
    };
    auto v6 = [](const char *a, int port) {
        sockaddr_in6 in{};
        in.sin6_family = AF_INET6;
        in.sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, a, &in.sin6_addr);
        return in;
    };
    struct Case {
        const char *what;
        bool allowed;
        sockaddr_storage at;
        size_t size;
    };
    auto c4 = [&](const char *what, bool allowed, const char *a, int port, size_t size = sizeof(sockaddr_in)) {
        Case c{what, allowed, {}, size};
        sockaddr_in in = v4(a, port);
        memcpy(&c.at, &in, sizeof in);
        return c;
    };
    auto c6 = [&](const char *what, bool allowed, const char *a, int port) {
        Case c{what, allowed, {}, sizeof(sockaddr_in6)};
        sockaddr_in6 in = v6(a, port);
        memcpy(&c.at, &in, sizeof in);
        return c;
    };
    const Case cases[] = {
        c4("the source", true, "127.0.0.1", 5432),
        c4("another port", false, "127.0.0.1", 5433),
        c4("another address", false, "127.0.0.2", 5432),
        c6("the source as IPv6 writes it", true, "::ffff:127.0.0.1", 5432),
        c6("IPv6's loopback on any port", true, "::1", 9),
        c6("another IPv6 address", false, "::2", 9),
        c4("the first of a list", true, "127.0.0.3", 7),
        c4("the second of a list", true, "127.0.0.4", 7),
        c4("port 0", false, "127.0.0.1", 0),
        c6("port 0 of a source of any port", false, "::1", 0),
        c4("cut short", false, "127.0.0.1", 5432, sizeof(sockaddr_in) - 1),
        c4("no family", false, "127.0.0.1", 5432, 1),
    };
    for (const Case &c : cases)
        EXPECT_EQ(hcgate_allows(rules, &c.at, c.size), c.allowed) << c.what;
    sockaddr_storage local{};
    local.ss_family = AF_UNIX;
    EXPECT_FALSE(hcgate_allows(rules, &local, sizeof local));
}

// Which hosts a run's driver looks up over the network, so that the run
// keeps the look-ups' datagrams: not an address, "localhost", nor a name of
// /etc/hosts; a list when any of its hosts is such a name.
TEST_F(HcFence, AHostFoundOnlyByANameLookUpIsTold)
{
    const struct {
        const char *host;
        bool looksUp;
    } cases[] = {
        {"127.0.0.1", false},
        {"::1", false},
        {"[::1]", false},
        {"localhost", false},
        {"LocalHost", false},
        {"db.example.invalid", true},
        {"127.0.0.3, db.example.invalid", true},
        {"127.0.0.3, localhost", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hcgate_looksUpNames({{c.host, 5432}}), c.looksUp) << c.host;
    EXPECT_FALSE(hcgate_looksUpNames({}));
    EXPECT_TRUE(hcgate_looksUpNames({{"127.0.0.1", 5432}, {"db.example.invalid", 5432}}));
    // A name that /etc/hosts gives beside "localhost", where it has one.
    FILE *hosts = fopen("/etc/hosts", "re");
    ASSERT_NE(hosts, nullptr);
    char line[1024];
    std::string named;
    while (named.empty() && fgets(line, sizeof line, hosts)) {
        std::istringstream words(line);
        std::string address, name;
        if (!(words >> address) || address[0] == '#')
            continue;
        while (named.empty() && words >> name && name[0] != '#')
            if (name != "localhost")
                named = name;
    }
    fclose(hosts);
    if (!named.empty())
        EXPECT_FALSE(hcgate_looksUpNames({{named, 5432}})) << named;
}

// A kept process whose sources reach their servers through local sockets
// connects one to a path, never to an abstract name; one whose sources do
// not connects no local socket at all.
TEST_F(HcFence, AKeptProcessConnectsLocalSocketsToPathsOnlyWhereItsSourcesUseThem)
{
    if (!hcgate_available())
        GTEST_SKIP() << "this kernel cannot hand a process's connections to another";
    sockaddr_un named{}, abstract{};
    named.sun_family = abstract.sun_family = AF_UNIX;
    const std::string file = scratch / "job/source.sock";
    ASSERT_LT(file.size(), sizeof named.sun_path);
    memcpy(named.sun_path, file.c_str(), file.size() + 1);
    const std::string name = "hcgate-" + std::to_string(getpid());
    memcpy(abstract.sun_path + 1, name.data(), name.size());
    const socklen_t abstractSize = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    int listeners[2];
    for (int i = 0; i < 2; ++i) {
        listeners[i] = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(i == 0 ? bind(listeners[i], reinterpret_cast<sockaddr *>(&named), sizeof named)
                         : bind(listeners[i], reinterpret_cast<sockaddr *>(&abstract), abstractSize),
                  0);
        ASSERT_EQ(listen(listeners[i], 8), 0);
    }
    void *page = mmap(nullptr, 4 * sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    int *seen = static_cast<int *>(page);
    // seen: for local sockets allowed and not, the path's and the abstract
    // name's errors.
    for (int allowed = 0; allowed < 2; ++allowed) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string note;
            if (hcgate_start({{"127.0.0.1", 5432}}, allowed == 1, note) != 0)
                _exit(2);
            for (int which = 0; which < 2; ++which) {
                int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const int rc = which == 0 ? connect(fd, reinterpret_cast<sockaddr *>(&named), sizeof named)
                                          : connect(fd, reinterpret_cast<sockaddr *>(&abstract), abstractSize);
                seen[allowed * 2 + which] = rc == 0 ? 0 : errno;
                close(fd);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(seen[2], 0) << strerror(seen[2]);
    EXPECT_EQ(seen[3], EACCES) << strerror(seen[3]);
    EXPECT_EQ(seen[0], EACCES) << strerror(seen[0]);
    EXPECT_EQ(seen[1], EACCES) << strerror(seen[1]);
    EXPECT_TRUE(fn_waiting(listeners[0]));
    EXPECT_FALSE(fn_waiting(listeners[0]));
    EXPECT_FALSE(fn_waiting(listeners[1]));
    for (int fd : listeners)
        close(fd);
    munmap(page, 4 * sizeof(int));
}

} // namespace
