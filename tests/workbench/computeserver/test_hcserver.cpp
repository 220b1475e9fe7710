// Remote runs against the compute server stand-in on 127.0.0.1 (a port of
// the kernel's choice): columns mapped on the server, every compression
// method, two runs with two tags, a failing job, a server that goes away,
// an abort, an empty host; the security rules (tokens, tags, packages,
// patterns, the listening address, the database sources a study may
// name); and the hcxfer program.
#include "../classlib/study/classlib_test_env.h"
#include "../classlib/study/mapping_names.h"

#include "../../loopback_port.h"
#include "../../support/tls_pair.h"

#include "hcaccountant.h"
#include "hcbx.h"
#include "hcdb.h"
#include "hcfield.h"
#include "hcfieldacc.h"
#include "hcgetcolumns.h"
#include "hclogin.h"
#include "hcrbpack.h"
#include "hclds.h"
#include "hcfence.h"
#include "hcgate.h"
#include "hcquota.h"
#include "hcserver.h"
#include "hcsettings.h"
#include "profile.h"
#include "sys_deps.h"
#include "sys_deps_root.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <csignal>
#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace sfs = std::filesystem;

// Every byte any socket of the process sends, kept while recording.
std::mutex g_srvWireLock;
std::string g_srvWire;
ssize_t srv_recordingSend(int fd, const void *buffer, size_t length, int flags)
{
    ssize_t n = ::send(fd, buffer, length, flags);
    if (n > 0) {
        std::lock_guard<std::mutex> hold(g_srvWireLock);
        g_srvWire.append(static_cast<const char *>(buffer), static_cast<size_t>(n));
    }
    return n;
}

// Each run goes in a process of its own, made from a copy of this one when
// the server starts: what a job's hook tells the test goes through a page
// shared with it (lines of "key\tvalue"), and so do its counters.
struct SrvShared {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    std::atomic<long long> count{0};
    std::atomic<int> begun{0};
    size_t used = 0;
    char text[1 << 16];

    static SrvShared *make()
    {
        void *page = mmap(nullptr, sizeof(SrvShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return page == MAP_FAILED ? nullptr : new (page) SrvShared();
    }
    void put(const std::string &key, const std::string &value)
    {
        const std::string line = key + "\t" + value + "\n";
        while (busy.test_and_set(std::memory_order_acquire))
            ;
        if (used + line.size() <= sizeof text) {
            memcpy(text + used, line.data(), line.size());
            used += line.size();
        }
        busy.clear(std::memory_order_release);
    }
    // The values told for key, in the order told.
    std::vector<std::string> all(const std::string &key)
    {
        while (busy.test_and_set(std::memory_order_acquire))
            ;
        const std::string copy(text, used);
        busy.clear(std::memory_order_release);
        std::vector<std::string> values;
        std::istringstream in(copy);
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, key.size() + 1, key + "\t") == 0)
                values.push_back(line.substr(key.size() + 1));
        return values;
    }
    // The last value told for key; "" when none.
    std::string last(const std::string &key)
    {
        const std::vector<std::string> values = all(key);
        return values.empty() ? std::string() : values.back();
    }
};

// A datagram socket on the loopback address, at a port of the kernel's
// choice (its address to at); -1 when none.
int srv_udpLoopback(sockaddr_in &at)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (fd >= 0 && (bind(fd, reinterpret_cast<sockaddr *>(&at), size) != 0 ||
                    getsockname(fd, reinterpret_cast<sockaddr *>(&at), &size) != 0)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// A new socket of the family and type reaches the address: sends "fenced"
// there (sendto with the flags), or connects when not sending. 0 done, else
// -1 with errno.
int srv_reach(int family, int type, const sockaddr *to, socklen_t size, bool sending, int flags = 0)
{
    int fd = socket(family, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int rc = sending ? (sendto(fd, "fenced", 6, flags, to, size) == 6 ? 0 : -1) : connect(fd, to, size);
    int saved = errno;
    close(fd);
    errno = saved;
    return rc;
}

std::string srv_error(const HCAtom &atom)
{
    HCError *e = atom.getError();
    if (!e)
        return "none";
    std::ostringstream os;
    os << e->getPlace() << ' ' << e->getErrorId() << ' ' << e->getDetail() << ' ' << e->getText().data();
    // A failed remote run's cause (the server's words) is the record below.
    if (const HCError *cause = e->getRelatedError())
        os << " <- " << cause->getText().data();
    return os.str();
}

// A yield hook that aborts the job at its n-th yield.
struct SrvAbortAfter {
    HCJob *job;
    int yields;
};
void srv_abortingYield(void *context)
{
    auto *a = static_cast<SrvAbortAfter *>(context);
    if (--a->yields == 0)
        a->job->abort();
}

// A get-columns job with its remote run open to the tests.
class SrvJob : public HCJobGetColumns {
public:
    static SrvJob *make()
    {
        auto *job = new SrvJob();
        job->makeSafeForDelete();
        return job;
    }
    using HCJob::runRemotely;
};

// A package of tag "1-2-3" holding one file (its CRC off by crcDelta).
std::string srv_package(const std::string &name, const std::string &bytes, uint32_t crcDelta)
{
    auto le = [](std::string &s, uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    std::string s = "HCPK";
    le(s, 1, 2);
    le(s, 5, 2);
    s += "1-2-3";
    s.push_back('F');
    le(s, name.size(), 2);
    s += name;
    le(s, bytes.size(), 8);
    s += bytes;
    le(s, HCPackCrc32(0, bytes.data(), bytes.size()) + crcDelta, 4);
    s.push_back('E');
    le(s, 1, 4);
    return s;
}

// A token as head -c 32 /dev/urandom | base64 makes one.
const char *const srv_token = "73y4+zeyy+nR/t7yX0YYjAbzhBV99bz/0lH4Q/fWWRY=";

// Signals of the host program taken by any thread of the process.
std::atomic<int> g_srvSignals{0};
void srv_countSignal(int) { ++g_srvSignals; }

// The path of a program built beside this test program.
std::string srv_besideMe(const std::string &program)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return program;
    self[n] = '\0';
    return sfs::path(self).parent_path().string() + "/" + program;
}

// The source address this thread's library connections come from (empty:
// the system's choice): the tests' floods come from addresses of their own,
// the token's holder from 127.0.0.1.
thread_local std::string t_srvSource;
int srv_connectFromSource(int fd, const sockaddr *address, socklen_t length)
{
    if (!t_srvSource.empty()) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, t_srvSource.c_str(), &from.sin_addr);
        if (bind(fd, reinterpret_cast<const sockaddr *>(&from), sizeof from) != 0)
            return -1;
    }
    return ::connect(fd, address, length);
}
const SocketOps srv_sourcedOps = {::socket, srv_connectFromSource, ::poll, ::recv, ::send, ::getaddrinfo,
                                  ::freeaddrinfo};

// A socket connected to the loopback port from the source address; -1 when
// it is refused.
int srv_dialFrom(int port, const std::string &source)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The processor seconds the process has used (user and system time).
double srv_cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs the program with its arguments (its error output into the file
// errors names, when one is named); its exit code, or -1 when it did not
// end within the seconds (it is then killed).
int srv_runWithin(const std::vector<std::string> &args, double seconds, double *took,
                  const std::string &errors = "")
{
    const auto began = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (!errors.empty()) {
            int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (err < 0 || dup2(err, 2) < 0)
                _exit(127);
        }
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (std::chrono::steady_clock::now() - began > std::chrono::duration<double>(seconds)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            *took = seconds;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    *took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class HcServer : public ClassLibTestEnv {
protected:
    void SetUp() override
    {
        ClassLibTestEnv::SetUp();
        ASSERT_EQ(profile_WriteString("Halcyra", "SocketTimeout", "15"), 0);
        sfs::create_directory(path("study"));
        sfs::create_directory(path("root"));
        ASSERT_EQ(study.setPath(path("study").c_str()), 0);
        study.setDefaultSettings(&settings);
        port = test_free_loopback_port();
        settings.setSetting("BrevanHost", "127.0.0.1");
        settings.setSetting("BrevanService", std::to_string(port).c_str());
    }
    void TearDown() override
    {
        if (server)
            server->stop();
        server.reset();
        socket_set_ops(nullptr);
        sys_deps_set_yield_hook(nullptr, nullptr);
        ClassLibTestEnv::TearDown();
    }
    void srv_start(HCServerOptions options = HCServerOptions())
    {
        options.service = std::to_string(port);
        options.root = path("root");
        std::string error;
        server = HCComputeServer::start(options, error);
        ASSERT_TRUE(server) << error;
    }
    // A source of the study over a three-column file in the study folder.
    HCLogicalDataSource *srv_source()
    {
        spit("study/cols.txt", "region\tincome\tage\r\nnorth\t10\t31\r\nsouth\t20\t42\r\n");
        HCLogicalDataSource *lds = study.getLDS("cols", 1);
        EXPECT_EQ(lds->createOfType(HCDsr::Ascii), 0);
        auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
        ascii->setFileName("cols.txt");
        ascii->setSeparator("\t");
        ascii->setSkipFirstLine(1);
        return lds;
    }
    std::string srv_mapped(HCLogicalDataSource &lds) { return cls_mappedNames(study, lds); }
    template <class J>
    J *srv_add(J *job, HCLogicalDataSource *lds)
    {
        long id = -1;
        EXPECT_EQ(study.addJob(job, id), 0);
        EXPECT_EQ(job->setInputLDS(lds), 0);
        return job;
    }
    std::vector<std::string> srv_tags()
    {
        std::vector<std::string> out;
        for (const auto &e : sfs::directory_iterator(path("root")))
            out.push_back(e.path().filename().string());
        return out;
    }
    // One raw command line to the server and its reply line.
    std::string srv_say(int fd, const std::string &line)
    {
        std::string out = line + "\r\n";
        send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        return srv_reply(fd);
    }
    // One reply line (without its line end).
    static std::string srv_reply(int fd)
    {
        std::string reply;
        char c;
        while (recv(fd, &c, 1, 0) == 1 && c != '\n')
            if (c != '\r')
                reply.push_back(c);
        return reply;
    }
    int srv_dial()
    {
        int fd = test_dial_loopback(port);
        EXPECT_GE(fd, 0);
        return fd;
    }

    HCAppSettings settings;
    HCStudyManager study;
    std::unique_ptr<HCComputeServer> server;
    int port = 0;
};

TEST_F(HcServer, ASourceInRemoteModeIsMappedOnTheServer)
{
    srv_start();
    HCLogicalDataSource *lds = srv_source();
    lds->setRemoteMode(1);
    ASSERT_EQ(lds->initDefaultMapping(), 0) << srv_error(*lds);
    EXPECT_EQ(srv_mapped(*lds), "region income age ");
    HCJob *job = nullptr;
    ASSERT_EQ(study.getJob(job, 0x6010000), 0);
    EXPECT_EQ(job->getStatus(), JobDone);
    EXPECT_EQ(job->getRemoteMode(), 1);
    EXPECT_EQ(job->isAutoDetectRemote(), 1);
    // The server's copy under its tag is purged once the study came back;
    // the client's folder holds what came back, and the process directory
    // did not move.
    EXPECT_TRUE(srv_tags().empty());
    char cwd[SYS_DEPS_MAX_PATH];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_NE(std::string(cwd), path("study"));
}

TEST_F(HcServer, EveryCompressionMethodCarriesTheStudy)
{
    struct Case {
        const char *offered;
        const char *accepted; // the reply the wire must show, or none
    };
    const Case cases[] = {{"hc_arith hc_rle", "200 hc_arith"}, {"hc_rle", "200 hc_rle"}, {"", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offered);
        HCServerOptions options;
        options.methods = c.offered;
        srv_start(options);
        HCLogicalDataSource *lds = srv_source();
        auto *job = srv_add(HCJobGetColumns::create(), lds);
        static const SocketOps recording = {::socket, ::connect, ::poll, ::recv, srv_recordingSend,
                                            ::getaddrinfo, ::freeaddrinfo};
        g_srvWire.clear();
        socket_set_ops(&recording);
        EXPECT_EQ(job->run(), 0) << srv_error(*job);
        socket_set_ops(nullptr);
        EXPECT_EQ(srv_mapped(*lds), "region income age ");
        EXPECT_EQ(g_srvWire.find("COMP hc_lzw"), std::string::npos);
        for (const char *reply : {"200 hc_arith", "200 hc_rle"})
            EXPECT_EQ(g_srvWire.find(reply) != std::string::npos, c.accepted && strcmp(reply, c.accepted) == 0)
                << reply;
        server->stop();
        server.reset();
        study.remove(job);
        HCJob::destroy(job);
    }
}

TEST_F(HcServer, TwoRunsOfAJobUseTwoTags)
{
    HCServerOptions options;
    SrvShared *told = SrvShared::make(); // the folders the runs ran in
    options.beforeRun = [told](HCJob &run) {
        RWCString p;
        run.getStudy()->getPath(p);
        std::string folder = p.data();
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        told->put("tag", folder.substr(folder.rfind('/') + 1));
    };
    srv_start(options);
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    ASSERT_EQ(job->run(), 0) << srv_error(*job);
    ASSERT_EQ(job->run(), 0) << srv_error(*job);
    const std::vector<std::string> tags = told->all("tag");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_NE(tags[0], tags[1]);
    for (const std::string &t : tags)
        EXPECT_EQ(hcbx_tag_is_valid(t.c_str()), 1) << t;
}

TEST_F(HcServer, AFailingRunEndsWithTheServersText)
{
    srv_start();
    // The source's file has no columns to map.
    HCLogicalDataSource *lds = srv_source();
    spit("study/empty.txt", "");
    static_cast<HCAsciiDsr *>(lds->getPhysicalSource())->setFileName("empty.txt");
    auto *job = srv_add(HCJobGetColumns::create(), lds);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(job->run(), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(job->getStatus(), JobError);
    // The server's line: the job's error code, detail and text.
    EXPECT_EQ(srv_error(*job).rfind("9 622 174 ", 0), 0u) << srv_error(*job);
    EXPECT_GT(srv_error(*job).size(), std::string("9 622 174 ").size() + 4);
    EXPECT_EQ(job->getRemoteMode(), 1);
}

TEST_F(HcServer, AServerThatGoesAwayEndsTheRunWithError)
{
    HCServerOptions options;
    SrvShared *running = SrvShared::make();
    options.beforeRun = [running](HCJob &job) {
        running->begun = 1;
        while (!job.isAbortRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    srv_start(options);
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    std::thread killer([&] {
        while (running->begun.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server->stop();
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(job->run(), -1);
    killer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
    EXPECT_EQ(job->getStatus(), JobError);
    EXPECT_EQ(srv_error(*job).rfind("9 622 174 ", 0), 0u) << srv_error(*job);
}

TEST_F(HcServer, AnAbortStopsAndPurgesTheRemoteRun)
{
    HCServerOptions options;
    options.beforeRun = [](HCJob &job) {
        for (int i = 0; i < 2000 && !job.isAbortRequested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    srv_start(options);
    log_to("BXLog", "bx.log");
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    SrvAbortAfter after{job, 3};
    sys_deps_set_yield_hook(srv_abortingYield, &after);
    EXPECT_EQ(job->run(), 1);
    sys_deps_set_yield_hook(nullptr, nullptr);
    EXPECT_EQ(job->getStatus(), JobAborting);
    EXPECT_EQ(job->getRemoteMode(), 1);
    EXPECT_TRUE(srv_tags().empty());
    std::string log = slurp("bx.log");
    size_t abrt = log.find("Received command: ABRT"), purg = log.find("Received command: PURG");
    EXPECT_NE(abrt, std::string::npos);
    EXPECT_NE(purg, std::string::npos);
    EXPECT_LT(abrt, purg);
}

// What a run leaves counts at any depth of its folder: results beyond what
// a tag may hold, or beyond the room the total leaves, end the run with
// Error and the reason.
TEST_F(HcServer, ARunsResultsInFoldersCountAgainstTheQuotas)
{
    struct Case {
        long long tagBytes, totalBytes;
        const char *reason;
    };
    const Case cases[] = {{60000, 1LL << 30, "the run's results are larger than a tag may hold (60000 bytes)"},
                          {1LL << 30, 60000, "the run's results are larger than the server has room for (60000 bytes)"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        HCServerOptions options;
        options.tagBytes = c.tagBytes;
        options.totalBytes = c.totalBytes;
        options.beforeRun = [](HCJob &job) {
            RWCString p;
            job.getStudy()->getPath(p);
            const std::string deep = std::string(p.data()) + "/made";
            mkdir(deep.c_str(), 0700);
            mkdir((deep + "/deeper").c_str(), 0700);
            std::ofstream(deep + "/deeper/big.bin", std::ios::binary) << std::string(100000, 'b');
        };
        srv_start(options);
        auto *job = srv_add(HCJobGetColumns::create(), srv_source());
        EXPECT_EQ(job->run(), -1);
        EXPECT_NE(srv_error(*job).find(c.reason), std::string::npos) << srv_error(*job);
        server->stop();
        server.reset();
        study.remove(job);
        HCJob::destroy(job);
    }
}

// The tag is the key to a study: the log names it by its first digits
// only, in the commands it received and in the replies it gave.
TEST_F(HcServer, TheLogCutsARunsTag)
{
    HCServerOptions options;
    SrvShared *told = SrvShared::make();
    options.beforeRun = [told](HCJob &job) {
        RWCString p;
        job.getStudy()->getPath(p);
        told->put("folder", p.data());
    };
    srv_start(options);
    log_to("BXLog", "bx.log");
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    ASSERT_EQ(job->run(), 0) << srv_error(*job);
    std::string tag = told->last("folder");
    while (!tag.empty() && tag.back() == '/')
        tag.pop_back();
    tag = tag.substr(tag.rfind('/') + 1);
    ASSERT_TRUE(hcbx_tag_is_issued(tag.c_str())) << tag;
    const std::string log = slurp("bx.log");
    EXPECT_EQ(log.find(tag.substr(0, 7)), std::string::npos) << log;
    const std::string shown = tag.substr(0, 6) + "...";
    for (const std::string &line : {"Replying with 354 send the study " + shown, "Received command: OPER " + shown,
                                    "Received command: RECV " + shown, "Received command: PURG " + shown})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// The program's settings take the range each needs (a run of two days, a
// total of 2^62 bytes); other text is refused, and so are options whose
// quotas are not positive.
TEST_F(HcServer, SettingsTakeTheirRangeAndQuotasMustBePositive)
{
    struct Case {
        const char *text;
        long long most, value;
    };
    const Case cases[] = {{"172800", HCSERVER_MOST_SECONDS, 172800},
                          {"604800", HCSERVER_MOST_SECONDS, 604800},
                          {"604801", HCSERVER_MOST_SECONDS, -1},
                          {"4611686018427387904", HCSERVER_MOST_BYTES, 4611686018427387904LL},
                          {"4611686018427387905", HCSERVER_MOST_BYTES, -1},
                          {"99999999999999999999", HCSERVER_MOST_BYTES, -1},
                          {"100000", HCSERVER_MOST_COUNT, 100000},
                          {"100001", HCSERVER_MOST_COUNT, -1},
                          {"0", HCSERVER_MOST_COUNT, -1},
                          {"-5", HCSERVER_MOST_COUNT, -1},
                          {" 5", HCSERVER_MOST_COUNT, -1},
                          {"5x", HCSERVER_MOST_COUNT, -1},
                          {"", HCSERVER_MOST_COUNT, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(hcserver_setting_value(c.text, c.most), c.value) << c.text;

    sfs::create_directory(path("positive"));
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        HCServerOptions options;
        options.service = std::to_string(test_free_loopback_port());
        options.root = path("positive");
        (which == 0 ? options.runSeconds : options.maxRuns) = 0;
        std::string error;
        EXPECT_EQ(HCComputeServer::start(options, error), nullptr);
        EXPECT_EQ(error, "the quotas must be positive");
    }
}

TEST_F(HcServer, AnEmptyHostFailsAtOnce)
{
    SrvJob *job = srv_add(SrvJob::make(), srv_source());
    job->setAutoDetectRemote(0);
    job->setHostName("");
    EXPECT_EQ(job->runRemotely(), -1);
    EXPECT_EQ(job->getStatus(), JobError);
    EXPECT_EQ(srv_error(*job), "9 561 -1 host");
    EXPECT_EQ(job->getRemoteMode(), 1);
    EXPECT_EQ(job->isAutoDetectRemote(), 0);
}

TEST_F(HcServer, TheServersThreadsTakeNoSignalOfTheProgramItServesIn)
{
    srv_start();
    // The program's own threads hold SIGUSR1 back; a server thread that
    // took it would see its socket calls broken off.
    struct sigaction counting = {}, before = {};
    counting.sa_handler = srv_countSignal;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &counting, &before), 0);
    sigset_t usr1, mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, &mask);
    g_srvSignals = 0;
    std::atomic<bool> signalling{true};
    std::thread sender([&] {
        while (signalling.load()) {
            kill(getpid(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < 3; ++i) {
        auto *job = srv_add(HCJobGetColumns::create(), srv_source());
        EXPECT_EQ(job->run(), 0) << srv_error(*job);
        study.remove(job);
        HCJob::destroy(job);
    }
    signalling.store(false);
    sender.join();
    EXPECT_EQ(g_srvSignals.load(), 0);
    // The signal still waiting is dropped.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR1, &ignore, nullptr);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGUSR1, &before, nullptr);
}

TEST_F(HcServer, TokensGuardTheServerAndNeverTravel)
{
    const std::string secret = "Ay0B35fQ8uVjFcAM4OjEJdMnCntDAneR/GHQOsXlxxg=";
    spit("server.token", secret + "\n");
    spit("client.token", secret + "\n");
    spit("wrong.token", "not the one\n");
    for (const char *f : {"server.token", "client.token", "wrong.token"})
        chmod(path(f).c_str(), 0600);
    HCServerOptions options;
    ASSERT_EQ(hcbx_read_token(path("server.token").c_str(), options.token), 0);
    srv_start(options);
    struct Case {
        const char *tokenFile;
        long result;
        const char *error; // beginning of the job's error
    };
    const Case cases[] = {
        {"client.token", 0, "none"},
        {"wrong.token", -1, "9 622 171 "},
        {"", -1, "9 622 171 "}, // the login is refused
        {"missing.token", -1, "9 622 171 "},
    };
    static const SocketOps recording = {::socket, ::connect, ::poll, ::recv, srv_recordingSend,
                                        ::getaddrinfo, ::freeaddrinfo};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tokenFile);
        settings.setSetting("BrevanTokenFile", *c.tokenFile ? path(c.tokenFile).c_str() : "");
        auto *job = srv_add(HCJobGetColumns::create(), srv_source());
        g_srvWire.clear();
        socket_set_ops(&recording);
        EXPECT_EQ(job->run(), c.result);
        socket_set_ops(nullptr);
        EXPECT_EQ(srv_error(*job).rfind(c.error, 0), 0u) << srv_error(*job);
        EXPECT_EQ(g_srvWire.find(secret), std::string::npos);
        EXPECT_EQ(g_srvWire.find("correct horse"), std::string::npos);
        study.remove(job);
        HCJob::destroy(job);
    }
    // Before AUTH every command is refused.
    int fd = srv_dial();
    EXPECT_EQ(srv_say(fd, "VERS 1 1"), "530 authenticate first");
    EXPECT_EQ(srv_say(fd, "AUTH").rfind("334 ", 0), 0u);
    EXPECT_EQ(srv_say(fd, "00"), "535 authentication failed");
    close(fd);
}

TEST_F(HcServer, BadTagsPatternsAndPackagesAreRefused)
{
    srv_start();
    int fd = srv_dial();
    EXPECT_EQ(srv_say(fd, "VERS 1 1"), "200 1 1");
    EXPECT_EQ(srv_say(fd, "COMP hc_lzw"), "504 compression not offered");
    for (const char *line : {"SEND ../x 10", "STAT ../x", "OPER ../x 1", "RECV /etc", "PURG 1-2", "SEND", "ABRT 1-2-3-4"})
        EXPECT_EQ(srv_say(fd, line), "501 bad tag") << line;
    EXPECT_EQ(srv_say(fd, "STAT 1-2-3"), "550 unknown tag");
    EXPECT_EQ(srv_say(fd, "HELO"), "500 unknown command");
    close(fd);

    // Packages the server must refuse: nothing lands outside the tag, and
    // the broken study is replaced by a good one sent again.
    auto package = srv_package;
    struct Case {
        const char *what;
        std::string stream;
        const char *reply;
    };
    const Case cases[] = {
        {"parent", package("../a", "x", 0), "451 study not received"},
        {"absolute", package("/a", "x", 0), "451 study not received"},
        {"backslash", package("a\\b", "x", 0), "451 study not received"},
        {"empty name", package("", "x", 0), "451 study not received"},
        {"bad CRC", package("a", "x", 1), "451 study not received"},
        {"short", package("a", "xyz", 0).substr(0, 20), "451 study not received"},
        {"good", package("a", "x", 0), "250 study received"},
    };
    std::string tag; // the one the good study was given
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int s = srv_dial();
        // The declared count is the whole package even when fewer bytes come.
        std::string count = std::to_string(c.what == std::string("short") ? 40 : c.stream.size());
        std::string go = srv_say(s, "SEND 1-2-3 " + count);
        ASSERT_EQ(go.rfind("354 send the study ", 0), 0u) << go;
        tag = go.substr(go.rfind(' ') + 1);
        send(s, c.stream.data(), c.stream.size(), MSG_NOSIGNAL);
        if (c.what == std::string("short"))
            shutdown(s, SHUT_WR);
        EXPECT_EQ(srv_reply(s), c.reply);
        close(s);
        EXPECT_FALSE(sfs::exists(path("a")));
        EXPECT_FALSE(sfs::exists(path("root/a")));
    }
    EXPECT_EQ(srv_tags(), std::vector<std::string>{tag});
    EXPECT_EQ(slurp("root/" + tag + "/a"), "x");
    fd = srv_dial();
    // A whole study is not overwritten; patterns stay in the tag's folder.
    EXPECT_EQ(srv_say(fd, "SEND " + tag + " 10"), "550 a study of this tag exists");
    EXPECT_EQ(srv_say(fd, "RVFL " + tag + " ../*"), "501 bad file pattern");
    EXPECT_EQ(srv_say(fd, "RVFL " + tag + " /etc/*"), "501 bad file pattern");
    EXPECT_EQ(srv_say(fd, "PURG " + tag), "250 purged");
    EXPECT_TRUE(srv_tags().empty());
    close(fd);
}

TEST_F(HcServer, AStartedServerMakesItsProcessNonDumpable)
{
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
    srv_start();
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
}

// Beyond the loopback address a server needs a token and a certificate
// with its key. The one that passes the rules finds its port held on
// loopback here, so nothing ever listens on another address.
TEST_F(HcServer, WithoutATokenAndACertificateOnlyLoopbackIsServed)
{
    sfs::create_directory(path("tls"));
    const test_support::TlsPair pair = test_support::tls_make_pair(path("tls/server"));
    ASSERT_FALSE(pair.fingerprint.empty());
    spit("tls/shared.key", slurp("tls/server.key"));
    ASSERT_EQ(chmod(path("tls/shared.key").c_str(), 0644), 0);
    int heldPort = 0;
    const int held = test_bind_loopback(&heldPort, 1);
    ASSERT_EQ(profile_WriteString("Halcyra", HC_KEY_SERVER_ADDRESS, "0.0.0.0"), 0);
    struct Case {
        const char *token, *certFile, *keyFile, *error;
    };
    const std::string cert = pair.certFile, key = pair.keyFile, shared = path("tls/shared.key");
    const Case cases[] = {
        {"", "", "", "without a token the server listens on the loopback address only"},
        {"", cert.c_str(), key.c_str(), "without a token the server listens on the loopback address only"},
        {srv_token, "", "", "without a certificate and key the server listens on the loopback address only"},
        {srv_token, cert.c_str(), "", "a certificate needs its key, and a key its certificate"},
        {srv_token, "", key.c_str(), "a certificate needs its key, and a key its certificate"},
        {srv_token, cert.c_str(), shared.c_str(), "may be read by others than its owner"},
        {srv_token, cert.c_str(), key.c_str(), "cannot listen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.token) + "|" + c.certFile + "|" + c.keyFile);
        HCServerOptions options;
        options.service = std::to_string(heldPort);
        options.root = path("root");
        options.token = c.token;
        options.certFile = c.certFile;
        options.keyFile = c.keyFile;
        std::string error;
        EXPECT_FALSE(HCComputeServer::start(options, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    close(held);
}

// A client without the server's certificate speaks plain text to this
// computer only: another address is refused before anything connects,
// whether named by its digits or by a name that resolves to it.
TEST_F(HcServer, APlainSessionIsForThisComputerOnly)
{
    static std::atomic<int> connects{0};
    static const SocketOps counting = {
        ::socket,
        [](int, const sockaddr *, socklen_t) {
            // Counted, never made: no byte goes to another network.
            ++connects;
            errno = ECONNREFUSED;
            return -1;
        },
        ::poll, ::recv, ::send,
        [](const char *node, const char *service, const addrinfo *hints, addrinfo **result) {
            // A name of the test's own for an address of another network.
            return ::getaddrinfo(strcmp(node, "far.example") == 0 ? "10.255.255.1" : node, service, hints, result);
        },
        ::freeaddrinfo};
    connects = 0;
    socket_set_ops(&counting);
    for (const char *host : {"10.255.255.1", "far.example"}) {
        SCOPED_TRACE(host);
        std::string reason;
        EXPECT_EQ(HCbxTestServer("9860", host, "", reason), -1);
        EXPECT_NE(reason.find("is not on this computer"), std::string::npos) << reason;
        EXPECT_NE(reason.find(HCBX_KEY_SERVER_FINGERPRINT), std::string::npos) << reason;
    }
    socket_set_ops(nullptr);
    EXPECT_EQ(connects.load(), 0);
}

// The address checked for a plain session is the one connected to: a name
// whose answer moves to another network after the check (as a name server
// could make it) changes nothing, and no connection leaves this computer.
TEST_F(HcServer, APlainSessionConnectsToTheAddressItChecked)
{
    srv_start();
    static std::atomic<int> lookups{0};
    static std::atomic<int> farConnects{0};
    static const SocketOps moving = {
        ::socket,
        [](int fd, const sockaddr *address, socklen_t length) {
            const auto *to = reinterpret_cast<const sockaddr_in *>(address);
            if ((ntohl(to->sin_addr.s_addr) >> 24) != 127) {
                // Counted, never made.
                ++farConnects;
                errno = ECONNREFUSED;
                return -1;
            }
            return ::connect(fd, address, length);
        },
        ::poll, ::recv, ::send,
        [](const char *node, const char *service, const addrinfo *hints, addrinfo **result) {
            if (strcmp(node, "moving.example") != 0)
                return ::getaddrinfo(node, service, hints, result);
            return ::getaddrinfo(++lookups == 1 ? "127.0.0.1" : "10.255.255.1", service, hints, result);
        },
        ::freeaddrinfo};
    lookups = 0;
    farConnects = 0;
    socket_set_ops(&moving);
    std::string reason;
    EXPECT_EQ(HCbxTestServer(std::to_string(port).c_str(), "moving.example", "", reason), 0) << reason;
    socket_set_ops(nullptr);
    EXPECT_EQ(lookups.load(), 1);
    EXPECT_EQ(farConnects.load(), 0);
}

TEST_F(HcServer, TheTransferProgramMovesAStudyWithBlanksInItsPath)
{
    srv_start();
    sfs::create_directory(path("my study"));
    sfs::create_directory(path("back here"));
    spit("my study/a.obj", std::string(50000, 'z'));
    spit("my study/study.hc", "index");
    std::string hcxfer = srv_besideMe("hcxfer");
    // Its output goes to a file of the test's own.
    const std::string out = path("hcxfer.out");
    auto run = [&](std::vector<std::string> args) {
        pid_t pid = fork();
        if (pid == 0) {
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(127);
            std::vector<char *> argv;
            argv.push_back(const_cast<char *>(hcxfer.c_str()));
            for (auto &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(hcxfer.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string p = std::to_string(port);
    EXPECT_EQ(run({"127.0.0.1", p, path("my study"), "5-6-7", "0"}), 0);
    // Sending prints the tag the server gave; the name sent reaches nothing
    // on another connection, the tag does.
    std::string tag = slurp("hcxfer.out");
    ASSERT_FALSE(tag.empty());
    tag.pop_back();
    EXPECT_EQ(hcbx_tag_is_issued(tag.c_str()), 1) << tag;
    EXPECT_EQ(run({"127.0.0.1", p, path("back here"), "5-6-7", "1"}), 1);
    EXPECT_EQ(run({"127.0.0.1", p, path("back here"), tag, "1"}), 0);
    EXPECT_EQ(slurp("back here/a.obj"), std::string(50000, 'z'));
    EXPECT_EQ(slurp("back here/study.hc"), "index");
    // A host beginning with '-' is a host, not an option; bad arguments are
    // refused.
    EXPECT_EQ(run({"-x", p, path("my study"), "5-6-8", "0"}), 1);
    EXPECT_EQ(run({"127.0.0.1", p, path("my study"), "../x", "0"}), 2);
    EXPECT_EQ(run({"127.0.0.1", p, path("my study"), "5-6-9"}), 2);
}

// The same server as the program hcserver, in a process of its own with a
// profile of its own, over loopback.
class HcServerProgram : public HcServer {
protected:
    void TearDown() override
    {
        srvp_stop();
        HcServer::TearDown();
    }
    // Starts hcserver on the fixture's root and port with these profile
    // lines (section Halcyra; a socket time-out of 15 s unless they set
    // one) and waits until it takes connections.
    void srvp_start(const std::vector<std::string> &lines = {})
    {
        pid_ = srvp_spawn(lines);
        ASSERT_GT(pid_, 0);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            int fd = test_dial_loopback(port);
            if (fd >= 0) {
                close(fd);
                return;
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid_, &status, WNOHANG), 0) << "hcserver ended";
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "hcserver never listened";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Starts hcserver as srvp_start does, its error output going to the
    // test's file errors when one is named; its process.
    pid_t srvp_spawn(const std::vector<std::string> &lines, const std::string &errors = "")
    {
        std::string profile = "[Halcyra]\n";
        bool timeout = false;
        for (const std::string &l : lines) {
            profile += l + "\n";
            timeout = timeout || l.rfind("SocketTimeout=", 0) == 0;
        }
        if (!timeout)
            profile += "SocketTimeout=15\n";
        spit("server.ini", profile);
        std::string program = srv_besideMe("hcserver");
        std::string root = path("root"), service = std::to_string(port);
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            if (strncmp(*e, PROFILE_ENV_VAR "=", strlen(PROFILE_ENV_VAR) + 1) != 0)
                env.push_back(*e);
        env.push_back(std::string(PROFILE_ENV_VAR) + "=" + path("server.ini"));
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char *argv[] = {program.data(), root.data(), service.data(), nullptr};
        std::string errorPath = errors.empty() ? "" : path(errors);
        pid_t pid = fork();
        if (pid == 0) {
            if (!srvpWorkDir.empty() && chdir(srvpWorkDir.c_str()) != 0)
                _exit(127);
            if (!errorPath.empty()) {
                int fd = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd < 0 || dup2(fd, 2) < 0)
                    _exit(127);
            }
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
        return pid;
    }
    // Stops the server; it must end cleanly (sanitizers included).
    void srvp_stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "hcserver status " << status;
    }
    // A connection whose receive buffer is small.
    int srvp_dialSmall()
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        int size = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        return fd;
    }
    // Waits until the server has closed fd (without reading from it); false
    // when it has not within the seconds.
    static bool srvp_closedByServer(int fd, int seconds)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLRDHUP, 0};
            if (poll(&p, 1, 100) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
                return true;
        }
        return false;
    }
    // A reply line read within the seconds; empty when none came.
    static std::string srvp_replyWithin(int fd, int seconds)
    {
        timeval tv{seconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return srv_reply(fd);
    }
    // One command line and its reply, read within the seconds.
    static std::string srvp_sayWithin(int fd, const std::string &line, int seconds)
    {
        std::string out = line + "\r\n";
        send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        return srvp_replyWithin(fd, seconds);
    }
    // The study of path("study") with a get-columns job over cols.txt; the
    // job's id.
    long srvp_saveStudy()
    {
        auto *job = srv_add(HCJobGetColumns::create(), srv_source());
        EXPECT_EQ(study.save(), 0) << srv_error(study);
        return job->getId();
    }
    // Copies the files of folder from into the new folder to.
    void srvp_copyFolder(const std::string &from, const std::string &to)
    {
        sfs::create_directory(path(to));
        for (const auto &e : sfs::directory_iterator(path(from)))
            sfs::copy_file(e.path(), path(to) + "/" + e.path().filename().string());
    }
    // Runs job id of the study sent under tag to its end: the status text
    // ("Done..." or the failure's).
    static std::string srvp_run(HCbxConnection *conn, const std::string &tag, long id)
    {
        if (HCbxExecuteSent(conn, tag.c_str(), id) != 0)
            return "not started";
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (;;) {
            char status[HCBX_STATUS_SIZE] = "";
            if (HCbxStatusSent(conn, tag.c_str(), status, sizeof status) != 0 || strncmp(status, "Done", 4) == 0)
                return status;
            if (std::chrono::steady_clock::now() > until)
                return "still running";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // n clients at once, each dialling the server again while going holds
    // and handing each connection to body; the connection is closed after.
    // They come from the source address when one is named.
    std::vector<std::thread> srvp_redialling(int n, std::atomic<bool> &going, std::function<void(int)> body,
                                             const std::string &source = "")
    {
        std::vector<std::thread> clients;
        for (int i = 0; i < n; ++i)
            clients.emplace_back([this, &going, body, source] {
                while (going.load()) {
                    int fd = source.empty() ? test_dial_loopback(port) : srv_dialFrom(port, source);
                    if (fd < 0)
                        continue;
                    body(fd);
                    close(fd);
                }
            });
        return clients;
    }

    // The token file server.token (srv_token) and a certificate and key
    // in the folder tls; an empty fingerprint when they were not made.
    test_support::TlsPair srvp_tokenAndCertificate()
    {
        spit("server.token", std::string(srv_token) + "\n");
        sfs::create_directory(path("tls"));
        if (chmod(path("server.token").c_str(), 0600) != 0)
            return {};
        return test_support::tls_make_pair(path("tls/server"));
    }

    // The server's working folder (the test's own); empty: the test's.
    std::string srvpWorkDir;
    pid_t pid_ = -1;
};

TEST_F(HcServerProgram, EightJobsOfOneStudyAtOnceEachKeepTheirOwnResult)
{
    srvp_start();
    long id = srvp_saveStudy();
    const int n = 8;
    // Eight copies of the study, each with columns of its own.
    for (int i = 0; i < n; ++i) {
        std::string s = "s" + std::to_string(i);
        srvp_copyFolder("study", s);
        std::string c = std::to_string(i);
        spit(s + "/cols.txt", "a" + c + "\tb" + c + "\tc" + c + "\r\nnorth\t10\t31\r\n");
        sfs::create_directory(path("back" + c));
    }
    std::vector<HCbxConnection *> conns(n, nullptr);
    std::vector<std::string> tags, status(n);
    for (int i = 0; i < n; ++i) {
        tags.push_back("7-7-" + std::to_string(i));
        ASSERT_EQ(HCbxConnect(&conns[i], std::to_string(port).c_str(), "127.0.0.1"), 0);
        ASSERT_EQ(HCbxSendStudy(conns[i], (path("s" + std::to_string(i)) + "/").c_str(), tags[i].c_str(), nullptr), 0);
    }
    // Every run starts at once.
    std::vector<std::thread> runs;
    for (int i = 0; i < n; ++i)
        runs.emplace_back([&, i] { status[i] = srvp_run(conns[i], tags[i], id); });
    for (std::thread &t : runs)
        t.join();
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(tags[i]);
        std::string c = std::to_string(i);
        ASSERT_EQ(status[i].rfind("Done", 0), 0u) << status[i];
        ASSERT_EQ(HCbxRecvStudy(conns[i], (path("back" + c) + "/").c_str(), tags[i].c_str(), nullptr), 0);
        HCStudyManager back;
        ASSERT_EQ(back.setPath(path("back" + c).c_str()), 0);
        ASSERT_EQ(back.load(), 0);
        HCLogicalDataSource *lds = back.getLDS("cols", 0);
        ASSERT_TRUE(lds);
        EXPECT_EQ(cls_mappedNames(back, *lds), "a" + c + " b" + c + " c" + c + " ");
        HCbxCloseConnection(&conns[i]);
    }
}

TEST_F(HcServerProgram, AStudyThatNamesFilesOutsideItsFolderEndsWithError)
{
    srvp_start();
    sfs::create_directory(path("outside"));
    spit("outside/secret.csv", "secret\tcolumns\r\n1\t2\r\n");
    struct Case {
        const char *what;
        std::string folder; // the table's own folder
        std::string file;   // its file name
        std::string named;  // what the error names
        const char *made;   // a file that must not appear, or null
    };
    const Case cases[] = {
        {"absolute name", "", path("outside/secret.csv"), path("outside/secret.csv"), nullptr},
        {"parent steps", "", "../../outside/secret.csv", "../../outside/secret.csv", nullptr},
        {"a result outside", "", "../../outside/made.csv", "../../outside/made.csv", "outside/made.csv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The job reads a good table; another table of the study points out.
        HCLogicalDataSource *good = srv_source();
        HCLogicalDataSource *bad = study.getLDS("elsewhere", 1);
        ASSERT_EQ(bad->createOfType(HCDsr::Ascii), 0);
        auto *ascii = static_cast<HCAsciiDsr *>(bad->getPhysicalSource());
        ascii->setPath(c.folder.c_str());
        ascii->setFileName(c.file.c_str());
        auto *job = srv_add(HCJobGetColumns::create(), good);
        EXPECT_EQ(job->run(), -1);
        EXPECT_EQ(job->getStatus(), JobError);
        EXPECT_NE(srv_error(*job).find(c.named), std::string::npos) << srv_error(*job);
        EXPECT_EQ(slurp("outside/secret.csv"), "secret\tcolumns\r\n1\t2\r\n");
        if (c.made) {
            EXPECT_FALSE(sfs::exists(path(c.made)));
        }
        study.remove(job);
        HCJob::destroy(job);
        study.remove(bad);
        HCLogicalDataSource::destroy(bad);
    }
    // The same job with its tables beside the study runs.
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    EXPECT_EQ(job->run(), 0) << srv_error(*job);
    // A study sent as it is, not by a run (which carries the tables that
    // live outside the study with it): a table's absolute folder outside.
    HCbxConnection *conn = nullptr;
    ASSERT_EQ(HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1"), 0);
    {
        HCLogicalDataSource *bad = study.getLDS("elsewhere", 1);
        ASSERT_EQ(bad->createOfType(HCDsr::Ascii), 0);
        auto *ascii = static_cast<HCAsciiDsr *>(bad->getPhysicalSource());
        ascii->setPath((path("outside") + "/").c_str());
        ascii->setFileName("secret.csv");
        long id = srvp_saveStudy();
        ASSERT_EQ(HCbxSendStudy(conn, (path("study") + "/").c_str(), "3-3-3", nullptr), 0);
        std::string status = srvp_run(conn, "3-3-3", id);
        EXPECT_NE(status.find(path("outside") + "/secret.csv"), std::string::npos) << status;
        EXPECT_NE(status.rfind("Done", 0), 0u) << status;
        EXPECT_EQ(slurp("outside/secret.csv"), "secret\tcolumns\r\n1\t2\r\n");
        study.remove(bad);
        HCLogicalDataSource::destroy(bad);
    }
    // A link in the job's folder that leads out of it.
    srvp_saveStudy();
    std::string tag;
    ASSERT_EQ(HCbxSendStudyAs(conn, (path("study") + "/").c_str(), "4-4-4", nullptr, tag), 0);
    ASSERT_EQ(unlink(path("root/" + tag + "/cols.txt").c_str()), 0);
    ASSERT_EQ(symlink(path("outside/secret.csv").c_str(), path("root/" + tag + "/cols.txt").c_str()), 0);
    std::string status = srvp_run(conn, "4-4-4", job->getId());
    EXPECT_NE(status.find("cols.txt"), std::string::npos) << status;
    EXPECT_NE(status.rfind("Done", 0), 0u) << status;
    HCbxCloseConnection(&conn);
}

TEST_F(HcServerProgram, AClientThatNeverReadsStopsNoOtherAndIsDropped)
{
    srvp_start({"SocketTimeout=2"});
    // A run that failed over a long path: each status reply is long.
    HCLogicalDataSource *far = study.getLDS("far", 1);
    ASSERT_EQ(far->createOfType(HCDsr::Ascii), 0);
    auto *ascii = static_cast<HCAsciiDsr *>(far->getPhysicalSource());
    ASSERT_EQ(ascii->setPath(("/" + std::string(250, 'd') + "/").c_str()), 0);
    ASSERT_EQ(ascii->setFileName(std::string(250, 'f').c_str()), 0);
    long id = srvp_saveStudy();
    HCbxConnection *conn = nullptr;
    ASSERT_EQ(HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1"), 0);
    ASSERT_EQ(HCbxSendStudy(conn, (path("study") + "/").c_str(), "5-5-5", nullptr), 0);
    EXPECT_NE(srvp_run(conn, "5-5-5", id).rfind("Done", 0), 0u);
    HCbxCloseConnection(&conn);
    study.remove(far);
    HCLogicalDataSource::destroy(far);
    // The client asks for that status again and again and never reads,
    // until the server stops taking its lines: its replies fill the way.
    int stuck = srvp_dialSmall();
    fcntl(stuck, F_SETFL, O_NONBLOCK);
    std::string lines;
    for (int i = 0; i < 1024; ++i)
        lines += "STAT 5-5-5\r\n";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        ssize_t n = send(stuck, lines.data(), lines.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EAGAIN) {
            pollfd p{stuck, POLLOUT, 0};
            if (poll(&p, 1, 2000) == 0)
                break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the server kept reading";
    }
    // Others are served meanwhile: a status at once, and a whole job.
    int other = srv_dial();
    send(other, "STAT 1-2-3\r\n", 12, MSG_NOSIGNAL);
    EXPECT_EQ(srvp_replyWithin(other, 3), "550 unknown tag");
    close(other);
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    EXPECT_EQ(job->run(), 0) << srv_error(*job);
    // The client that did not read is cut off.
    EXPECT_TRUE(srvp_closedByServer(stuck, 60));
    close(stuck);
}

TEST_F(HcServerProgram, ConnectionsAreLimited)
{
    srvp_start({"BrevanMaxConnections=3"});
    std::vector<int> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(srv_dial());
        EXPECT_EQ(srv_say(idle.back(), "VERS 1 1"), "200 1 1");
    }
    int over = srv_dial();
    EXPECT_EQ(srvp_replyWithin(over, 10), "421 too many connections");
    EXPECT_TRUE(srvp_closedByServer(over, 10));
    close(over);
    // A place that frees up is taken again.
    close(idle.back());
    idle.pop_back();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        int fd = srv_dial();
        std::string reply = srv_say(fd, "VERS 1 1");
        close(fd);
        if (reply == "200 1 1")
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), until) << reply;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (int fd : idle)
        close(fd);
}

// Whether the process's memory (its mappings of at most 64 MiB, as read
// through /proc) holds the bytes.
bool srv_memoryHolds(pid_t pid, const std::string &bytes)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return false;
    bool found = false;
    std::string chunk;
    for (std::string line; !found && std::getline(maps, line);) {
        unsigned long long from = 0, to = 0;
        char mode[8] = "";
        if (sscanf(line.c_str(), "%llx-%llx %7s", &from, &to, mode) != 3 || mode[0] != 'r' || to - from > (64ull << 20))
            continue;
        chunk.resize(static_cast<size_t>(to - from));
        const ssize_t n = pread(mem, chunk.data(), chunk.size(), static_cast<off_t>(from));
        found = n > 0 && chunk.find(bytes) < static_cast<size_t>(n);
    }
    close(mem);
    return found;
}

// The server program makes its runs' starter before it reads anything: the
// starter, whose copies are the runs' processes, holds the server's
// environment (the profile's path) but never the token.
TEST_F(HcServerProgram, TheRunsStarterHoldsNoToken)
{
    spit("server.token", std::string(srv_token) + "\n");
    chmod(path("server.token").c_str(), 0600);
    srvp_start({"BrevanTokenFile=" + path("server.token")});
    std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
    pid_t starter = 0;
    children >> starter;
    ASSERT_GT(starter, 0) << "the server made no starter";
    EXPECT_TRUE(srv_memoryHolds(starter, path("server.ini"))) << "the memory of the starter could not be read";
    EXPECT_FALSE(srv_memoryHolds(starter, srv_token)) << "the runs' starter holds the token";
}

TEST_F(HcServerProgram, LoginsAreTimedFailuresSlowTheirOwnConnectionAndLinesNameThePeer)
{
    spit("server.token", std::string(srv_token) + "\n");
    chmod(path("server.token").c_str(), 0600);
    srvp_start({"BrevanTokenFile=" + path("server.token"), "BrevanLoginSeconds=5", "BXLog=" + path("server.log")});
    // One byte now and then does not keep a login open.
    int slow = srv_dialFrom(port, "127.0.0.2");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < until) {
        send(slow, "A", 1, MSG_NOSIGNAL);
        closed = srvp_closedByServer(slow, 1);
    }
    EXPECT_TRUE(closed);
    close(slow);
    // Each failed proof on a connection makes its next one wait longer;
    // the last one it may give closes it.
    int failing = srv_dialFrom(port, "127.0.0.3");
    std::vector<double> waits;
    for (int i = 0; i < HCSERVER_LOGIN_TRIES; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(srvp_sayWithin(failing, "AUTH", 10).rfind("334 ", 0), 0u);
        waits.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        EXPECT_EQ(srvp_sayWithin(failing, "00", 10), "535 authentication failed");
    }
    EXPECT_GE(waits[1], 0.5);
    EXPECT_GE(waits[2], 1.0);
    EXPECT_TRUE(srvp_closedByServer(failing, 10));
    close(failing);
    // Wrong proofs on more connections of another address: after the
    // third its penalty refuses it for a while, and says so.
    for (int i = 0; i < 3; ++i) {
        int fd = srv_dialFrom(port, "127.0.0.4");
        EXPECT_EQ(srvp_sayWithin(fd, "AUTH", 20).rfind("334 ", 0), 0u);
        EXPECT_EQ(srvp_sayWithin(fd, "00", 20), "535 authentication failed");
        close(fd);
    }
    int refused = srv_dialFrom(port, "127.0.0.4");
    EXPECT_EQ(srvp_replyWithin(refused, 10).rfind("421 too many failed logins from this address; try again in ", 0), 0u);
    close(refused);
    // A connection of another address does not wait for them: the right
    // proof gets in within a short read time-out.
    int fd = srv_dial();
    std::string nonce = srvp_sayWithin(fd, "AUTH", 3);
    ASSERT_EQ(nonce.rfind("334 ", 0), 0u);
    EXPECT_EQ(srvp_sayWithin(fd, hcbx_token_answer(srv_token, nonce.substr(4)), 3), "235 authenticated");
    EXPECT_EQ(srv_say(fd, "VERS 1 1"), "200 1 1");
    close(fd);
    srvp_stop();
    // Every line about a client names it.
    std::istringstream log(slurp("server.log"));
    int aboutClients = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.find("Received command") == std::string::npos && line.find("Replying with") == std::string::npos)
            continue;
        ++aboutClients;
        EXPECT_NE(line.find("[127.0.0."), std::string::npos) << line;
    }
    EXPECT_GT(aboutClients, 0);
}

TEST_F(HcServerProgram, AReconnectingFloodBeforeTheLoginIsCutAndTheLogStaysSmallAndPrivate)
{
    spit("server.token", std::string(srv_token) + "\n");
    ASSERT_EQ(chmod(path("server.token").c_str(), 0600), 0);
    const long limit = 65536;
    srvp_start({"BrevanTokenFile=" + path("server.token"), "BXLog=" + path("server.log"),
                "LogSizeLimit=" + std::to_string(limit)});
    // Eight clients that never log in send command after command, each
    // dialling again as soon as the server cuts it, for a few seconds.
    std::atomic<bool> flooding{true};
    std::atomic<long> connections{0}, mostAnswers{0}, uncut{0};
    std::vector<std::thread> flood = srvp_redialling(8, flooding, [&](int fd) {
        ++connections;
        long answers = 0;
        for (;;) {
            std::string reply = srvp_sayWithin(fd, "VERS 1 1", 5);
            if (reply.empty())
                break;
            if (reply.rfind("530 ", 0) == 0)
                ++answers;
            if (answers > 100 || !flooding.load()) {
                ++uncut;
                break;
            }
        }
        long most = mostAnswers.load();
        while (answers > most && !mostAnswers.compare_exchange_weak(most, answers)) {
        }
    });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    flooding.store(false);
    for (std::thread &t : flood)
        t.join();
    srvp_stop();
    EXPECT_GT(connections.load(), 8);
    EXPECT_LE(mostAnswers.load(), HCSERVER_PRELOGIN_LINES);
    EXPECT_LE(uncut.load(), 8) << "connections the server did not cut";
    // The log and the one it was renamed to stay within the limit (a
    // line's length over it at most), both its owner's only; in them a
    // connection's refusal is written once.
    std::map<std::string, int> refusalsOf;
    for (const char *name : {"server.log", "server.log.1"}) {
        SCOPED_TRACE(name);
        struct stat st;
        if (name[10] == '.' && stat(path(name).c_str(), &st) != 0)
            continue; // the flood was not enough to fill one
        ASSERT_EQ(stat(path(name).c_str(), &st), 0);
        EXPECT_LE(st.st_size, limit);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::istringstream log(slurp(name));
        for (std::string line; std::getline(log, line);) {
            size_t open = line.find('['), close = line.find(']');
            if (line.find("Replying with 530") != std::string::npos && open != std::string::npos &&
                close != std::string::npos)
                ++refusalsOf[line.substr(open, close - open)];
        }
    }
    EXPECT_FALSE(refusalsOf.empty());
    for (const auto &r : refusalsOf)
        EXPECT_EQ(r.second, 1) << r.first;
}

namespace {
// The base64 text of bytes, as "base64" writes it (padded with '=').
std::string srv_base64(const std::string &bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}
} // namespace

// A token must look random: the base64 text of 32 random bytes or more.
// Texts people choose, whatever their length, and the hex of a hash are
// refused; the server's own tokens, and any base64 text of 32 bytes from
// the kernel's random source, are taken.
TEST(HcServerToken, OnlyATokenThatLooksRandomIsStrong)
{
    const struct {
        std::string token;
        bool strong;
    } cases[] = {
        {"t", false},
        {"correct horse battery staple", false},
        {"correcthorsebatterystaplecorrecthorsebatterystaple", false},          // words
        {"Thequickbrownfoxjumpsoverthelazydog", false},                          // a pangram
        {"ThequickbrownfoxjumpsoverthelazydogPackmyboxwithfivedozenliquorjugs", false},
        {"MyCatHasNineLives2026!", false},
        {"1qaz2wsx3edc4rfv5tgb6yhn7ujm8ik9ol0p1qaz2wsx3edc4rfv", false},         // a keyboard walk
        {"1QAZ2wsx3EDC4rfv5TGB6yhn7UJM8ik9OL0pqazwsxedcrfvtgbyhnujm", false},   // ... of both cases
        {"aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ", false},         // interleaved alphabets
        {"aZbYcXdWeVfUgThSiRjQkPlOmNnMoLpKqJrIsHtGuFvEwDxCyBzA", false},
        {"a0b1c2d3e4f5g6h7i8j9kalbmcndoepfqgrhsitjukvlwmxnyoz", false},
        {"dXNlci0wMDAxOnVzZXItMDAwMjp1c2VyLTAwMDM6dXNlci0wMDA0OnVzZXItMDAwNQ==", false}, // user-0001:...
        // The digits of a hash look as chance makes them (as its base64 does).
        {"5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8", true}, // sha256("password")
        {"9f86d081884c7d659a2feaa0c55ad015", false},                             // 32 hexadecimal digits
        {"5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542", false},  // 62 digits
        {"5E884898DA28047151D0E56F8DC6292773603D0D6AABBDD62A11EF721D1542D8", true},
        {"5E884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8", false}, // both cases
        {"00000000000000000000000000000000000000000000000000000000000000000000", false},
        {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", false},
        {"636f72726563742d686f7273652d626174746572792d737461706c652d31323334", false}, // a text's digits
        {"abababababababababababababababababababababababababababababababab", false},
        {"QMU+bjWrVX5Lv2LpZr03sQ==", false},                                     // base64 of 16 bytes: too few
        {"pASW9H4GJBRBj/RInmjC8ukG+m0oD+QPWQNaExTbp7Q=QMU+bjWrVX5Lv2LpZr03sQ==", false}, // '=' inside
        {"pASW9H4GJBRBj/RInmjC8ukG+m0oD+QPWQNaExTbp7Q_", false},                 // both alphabets
        {"pASW9H4GJBRBj/RInmjC8ukG+m0oD+QPWQNaExTbp7QpASW9H4GJBRBj/RInmjC8ukG+m0oD+QPWQNaExTbp7Q", false}, // twice
        {"73y4+zeyy+nR/t7yX0YYjAbzhBV99bz/0lH4Q/fWWRY=", true},                 // head -c 32 /dev/urandom | base64
        {"pASW9H4GJBRBj/RInmjC8ukG+m0oD+QPWQNaExTbp7Q=", true},
        {"pASW9H4GJBRBj_RInmjC8ukG-m0oD-QPWQNaExTbp7Q", true},                   // URL alphabet, unpadded
        {"08frSlbJK0UN3FqINaO5K+7C97CJShGvEdWA/nBj6iUAy0B35fQ8uVjFcAM4OjEJdMnCntDAneR/GHQOsXlxxg==", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hcserver_token_is_strong(c.token), c.strong) << c.token;
    EXPECT_EQ(hcserver_token_period("abcabcab"), 3u);
    EXPECT_EQ(hcserver_token_period("abcd"), 4u);
    // Texts in bytes that are no text to the eye: a pass phrase in UTF-16
    // (every second byte zero), and a phrase with a few other bytes added.
    auto utf16 = [](const std::string &text) {
        std::string bytes;
        for (char c : text)
            bytes += std::string{c, '\0'};
        return bytes;
    };
    const std::string texts[] = {
        utf16("Tr0ub4dor&3 is my pass phrase"),
        utf16("correct horse battery staple"),
        "my very own pass phrase, kept well" + std::string("\x01\x02\x03", 3),
        "Another phrase that is long enough!" + std::string("\xff\xfe\x00\x7f", 4),
        "\x80\x81" + std::string("a phrase behind two high bytes, and long"),
    };
    for (const std::string &text : texts)
        EXPECT_FALSE(hcserver_token_is_strong(srv_base64(text))) << srv_base64(text);
    // The hexadecimal digits of 32 random bytes, as openssl rand -hex 32
    // writes them, in either case.
    for (int i = 0; i < 4000; ++i) {
        unsigned char bytes[32];
        ASSERT_EQ(getrandom(bytes, sizeof bytes, 0), static_cast<ssize_t>(sizeof bytes));
        std::string text;
        for (unsigned char b : bytes) {
            char two[3];
            snprintf(two, sizeof two, i % 2 ? "%02x" : "%02X", b);
            text += two;
        }
        EXPECT_TRUE(hcserver_token_is_strong(text)) << text;
    }
    // Any base64 text of 32 or 48 random bytes from the kernel's random
    // source, and every token the server makes.
    for (int i = 0; i < 4000; ++i) {
        std::string bytes(i % 2 ? 32 : 48, '\0');
        ASSERT_EQ(getrandom(bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        const std::string text = srv_base64(bytes);
        EXPECT_TRUE(hcserver_token_is_strong(text)) << text;
    }
    std::set<std::string> made;
    for (int i = 0; i < 200; ++i) {
        const std::string token = hcserver_make_token();
        EXPECT_EQ(token.size(), 44u);
        EXPECT_TRUE(hcserver_token_is_strong(token)) << token;
        made.insert(token);
    }
    EXPECT_EQ(made.size(), 200u);
}

TEST_F(HcServerProgram, ATokenThatDoesNotLookRandomIsRefusedAtStart)
{
    const struct {
        std::string token;
        bool strong;
    } cases[] = {
        {"t", false},
        {"correct horse battery staple", false},
        {"1qaz2wsx3edc4rfv5tgb6yhn7ujm8ik9ol0p1qaz2wsx3edc4rfv", false},
        {"YwBvAHIAcgBlAGMAdAAgAGgAbwByAHMAZQAgAGIAYQB0AHQAZQByAHkAIQA=", false}, // a phrase in UTF-16
        {"a5c3e1f0b27d946e8f31d0c5b9a84e7f62d1c0b3a5e98f4d7c6b2a1e0f9d8c7b", true}, // 64 hexadecimal digits
        {"dXNlci0wMDAxOnVzZXItMDAwMjp1c2VyLTAwMDM6dXNlci0wMDA0OnVzZXItMDAwNQ==", false},
        {"08frSlbJK0UN3FqINaO5K+7C97CJShGvEdWA/nBj6iU=", true},
        {srv_token, true},
    };
    int run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.token);
        const std::string file = "weak" + std::to_string(++run) + ".token";
        spit(file, c.token + "\n");
        ASSERT_EQ(chmod(path(file).c_str(), 0600), 0);
        EXPECT_EQ(hcserver_token_is_strong(c.token), c.strong);
        if (c.strong) {
            srvp_start({"BrevanTokenFile=" + path(file)});
            srvp_stop();
            continue;
        }
        const std::string errors = "errors" + std::to_string(run) + ".txt";
        pid_t pid = srvp_spawn({"BrevanTokenFile=" + path(file)}, errors);
        ASSERT_GT(pid, 0);
        // It ends by itself; one that serves on is stopped.
        int status = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid, SIGTERM);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "hcserver served with the token";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(slurp(errors).find("hcserver: the token is too weak: it must be the base64 text (or "
                                     "hexadecimal digits) of at least 32 random bytes"),
                  std::string::npos)
            << slurp(errors);
        EXPECT_NE(slurp(errors).find("make one with hcserver --make-token"), std::string::npos)
            << slurp(errors);
        // It never listened.
        int fd = test_dial_loopback(port);
        EXPECT_LT(fd, 0);
        if (fd >= 0)
            close(fd);
    }
}

TEST_F(HcServerProgram, GuessersOnTwelveConnectionsGetFewAnswersAndTheHolderGetsInAtOnce)
{
    spit("server.token", std::string(srv_token) + "\n");
    ASSERT_EQ(chmod(path("server.token").c_str(), 0600), 0);
    srvp_start({"BrevanTokenFile=" + path("server.token")});
    // Twelve guessers of 127.0.0.2, each dialling again as soon as its wrong
    // proof is answered or has waited a second for the answer (or it is
    // refused).
    std::atomic<bool> guessing{true};
    std::atomic<long> wrong{0}, right{0};
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::thread> guessers = srvp_redialling(12, guessing, [&](int fd) {
        if (srvp_sayWithin(fd, "AUTH", 2).rfind("334 ", 0) != 0)
            return;
        std::string answer = srvp_sayWithin(fd, std::string(64, '0'), 1);
        if (answer == "535 authentication failed")
            ++wrong;
        else if (answer == "235 authenticated")
            ++right;
    }, "127.0.0.2");
    // Once the guessers are answered, the token's holder (of another
    // address) logs in without waiting for them: its proof is answered
    // within a short read time-out.
    auto until = began + std::chrono::seconds(60);
    while (wrong.load() < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool in = false;
    std::string attempts; // what each attempt was told
    for (int attempt = 0; !in && attempt < 10; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int fd = srv_dial();
        std::string nonce = srvp_sayWithin(fd, "AUTH", 3);
        attempts += " [" + nonce.substr(0, 3);
        if (nonce.rfind("334 ", 0) == 0) {
            std::string answer = srvp_sayWithin(fd, hcbx_token_answer(srv_token, nonce.substr(4)), 3);
            in = answer == "235 authenticated" && srvp_sayWithin(fd, "VERS 1 1", 3) == "200 1 1";
            attempts += " " + answer;
        }
        attempts += "]";
        close(fd);
    }
    EXPECT_TRUE(in) << attempts;
    // Guessing goes on for a few seconds in all.
    while (std::chrono::steady_clock::now() < began + std::chrono::seconds(4))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    guessing.store(false);
    for (std::thread &t : guessers)
        t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(right.load(), 0);
    // What the address may have at once, one more a second, and a margin
    // (its penalty refuses it sooner).
    const double most = HCSERVER_ADDRESS_FAILURES + seconds * 1000.0 / HCSERVER_ADDRESS_REFILL_MS + 4;
    EXPECT_LE(static_cast<double>(wrong.load()), most) << seconds << " s";
    EXPECT_GE(wrong.load(), 1);
    srvp_stop();
}

TEST_F(HcServerProgram, ATagIsRefusedWhileItsUploadRunsAndAFailedUploadLeavesNothing)
{
    srvp_start();
    std::string stream = srv_package("a", std::string(30000, 'x'), 0);
    int first = srv_dial();
    std::string go = srv_say(first, "SEND 1-2-3 " + std::to_string(stream.size()));
    ASSERT_EQ(go.rfind("354 send the study ", 0), 0u) << go;
    const std::string tag = go.substr(go.rfind(' ') + 1);
    send(first, stream.data(), 20000, MSG_NOSIGNAL);
    ASSERT_TRUE(sfs::exists(path("root/" + tag)));
    int second = srv_dial();
    for (const char *command : {"SEND", "PURG", "OPER", "RECV"}) {
        std::string line = std::string(command) + " " + tag + (command[0] == 'S' ? " 10" : command[0] == 'O' ? " 1" : "");
        EXPECT_EQ(srv_say(second, line).substr(0, 4), line[0] == 'S' || line[0] == 'P' ? "450 " : "550 ") << line;
    }
    EXPECT_TRUE(sfs::exists(path("root/" + tag)));
    // The upload breaks off: what it made goes, file by file.
    close(first);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sfs::exists(path("root/" + tag))) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the broken upload stayed";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Sent again, the study arrives.
    go = srv_say(second, "SEND 1-2-3 " + std::to_string(stream.size()));
    ASSERT_EQ(go.rfind("354 send the study ", 0), 0u) << go;
    send(second, stream.data(), stream.size(), MSG_NOSIGNAL);
    EXPECT_EQ(srvp_replyWithin(second, 30), "250 study received");
    close(second);
    // A folder the server did not make is left as it is: a study named
    // like it goes to a tag of its own.
    sfs::create_directory(path("root/9-9-9"));
    spit("root/9-9-9/keep", "mine");
    int third = srv_dial();
    go = srv_say(third, "SEND 9-9-9 10");
    EXPECT_EQ(go.rfind("354 send the study ", 0), 0u) << go;
    EXPECT_NE(go.substr(go.rfind(' ') + 1), "9-9-9");
    close(third);
    EXPECT_EQ(slurp("root/9-9-9/keep"), "mine");
}

namespace {

// A listener on loopback that answers like a PostgreSQL server asking for
// a clear-text password, and keeps every byte its clients send.
class SrvPgListener {
public:
    SrvPgListener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(fd_, 8) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SrvPgListener()
    {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    int connections() const { return connections_; }
    std::string received()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }

private:
    // One message: its length word (which counts itself) and the rest.
    bool readMessage(int c, std::string &body, bool typed)
    {
        char head[5];
        size_t headSize = typed ? 5 : 4;
        if (!readAll(c, head, headSize))
            return false;
        uint32_t n = 0;
        memcpy(&n, head + headSize - 4, 4);
        n = ntohl(n);
        if (n < 4 || n > 65536)
            return false;
        body.assign(n - 4, '\0');
        return readAll(c, body.data(), body.size());
    }
    bool readAll(int c, char *to, size_t n)
    {
        while (n > 0) {
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 5000) != 1)
                return false;
            ssize_t r = recv(c, to, n, 0);
            if (r <= 0)
                return false;
            {
                std::lock_guard<std::mutex> hold(lock_);
                received_.append(to, static_cast<size_t>(r));
            }
            to += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
    void client(int c)
    {
        // Encryption requests are declined; then the start-up message, the
        // request for a clear-text password and the client's answer.
        std::string body;
        for (;;) {
            if (!readMessage(c, body, false) || body.size() < 4)
                return;
            uint32_t code = 0;
            memcpy(&code, body.data(), 4);
            code = ntohl(code);
            if (code != 80877103 && code != 80877104)
                break;
            send(c, "N", 1, MSG_NOSIGNAL);
        }
        const char askPassword[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
        send(c, askPassword, sizeof askPassword, MSG_NOSIGNAL);
        readMessage(c, body, true);
    }
    void serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) != 1)
                continue;
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            ++connections_;
            client(c);
            close(c);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex lock_;
    std::string received_;
    std::thread thread_;
};

// A SQLite database file with the table people (region, outcome) and its
// rows.
void srv_sqliteTable(const std::string &file, const std::vector<std::pair<std::string, std::string>> &rows)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE people (region VARCHAR(20), outcome VARCHAR(20));";
    for (const auto &r : rows)
        sql += "INSERT INTO people VALUES ('" + r.first + "', '" + r.second + "');";
    char *error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

} // namespace

// The server program with a driver-manager configuration of the test's
// own: the SQLite data sources "HcRows" (the table people, north twice and
// south once) and "HcOther", and the two drivers by name for studies that
// name a driver themselves. The server's own database password is set.
class HcServerDatabases : public HcServerProgram {
protected:
    void SetUp() override
    {
        HcServerProgram::SetUp();
        sfs::create_directory(path("odbc"));
        const std::string drivers = "/usr/lib/x86_64-linux-gnu/odbc/";
        // The drivers stay loaded, so that the leak checker can name what
        // leaks inside them.
        spit("odbc/odbcinst.ini", "[SQLite3]\nDriver=" + drivers + "libsqlite3odbc.so\nDontDLClose=1\n\n"
                                  "[PostgreSQL]\nDriver=" + drivers + "psqlodbcw.so\nDontDLClose=1\n");
        spit("odbc/odbc.ini", "[HcRows]\nDriver=SQLite3\nDatabase=" + path("rows.db") +
                                  "\n\n[HcOther]\nDriver=SQLite3\nDatabase=" + path("other.db") + "\n");
        srv_sqliteTable(path("rows.db"), {{"north", "yes"}, {"south", "no"}, {"north", "no"}});
        srv_sqliteTable(path("other.db"), {{"east", "yes"}});
        setenv("ODBCSYSINI", path("odbc").c_str(), 1);
        setenv("ODBCINI", path("odbc/odbc.ini").c_str(), 1);
        setenv("HALCYRA_DB_PASSWORD", kServerPassword, 1);
        // What the drivers and the driver manager leak is theirs; the
        // installer library the SQLite driver loads and unloads stays loaded
        // in the server, so that the leak checker can name it.
        spit("lsan.supp", "leak:libsqlite3odbc\nleak:psqlodbc\nleak:libodbc.so\nleak:libodbcinst.so\nleak:libpq.so\n");
        srvd_addOption("LSAN_OPTIONS", "suppressions=" + path("lsan.supp"));
        srvd_addOption("ASAN_OPTIONS", "verify_asan_link_order=0");
        setenv("LD_PRELOAD", "libodbcinst.so.2", 1);
    }
    // Appends an option to a sanitizer's options variable (its old value is
    // given back at the end).
    void srvd_addOption(const char *variable, const std::string &option)
    {
        const char *old = getenv(variable);
        saved_.emplace_back(variable, old ? old : "");
        std::string value = old && *old ? std::string(old) + ":" + option : option;
        setenv(variable, value.c_str(), 1);
    }
    void TearDown() override
    {
        HcServerProgram::TearDown();
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
        unsetenv("HALCYRA_DB_PASSWORD");
        unsetenv("LD_PRELOAD");
        for (const auto &[variable, value] : saved_)
            if (value.empty())
                unsetenv(variable.c_str());
            else
                setenv(variable.c_str(), value.c_str(), 1);
    }
    // The study of path("study"): a table people of the kind over these
    // settings, and the statistics job over it (its id).
    long srvd_study(HCDsr::DataSourceType kind, const std::string &dsn, const std::string &uid,
                    const std::string &database)
    {
        HCTopic *topic = study.getTopic();
        topic->generateStringField(field[0], "region", 1, HC_VIEW_SOURCE);
        topic->generateStringField(field[1], "outcome", 1, HC_VIEW_SOURCE);
        HCLogicalDataSource *lds = study.getLDS("people", 1);
        EXPECT_EQ(lds->createOfType(kind), 0);
        auto *db = static_cast<HCDbDsr *>(lds->getPhysicalSource());
        db->setDSN(dsn.c_str());
        db->setUID(uid.c_str());
        db->setTableName("people");
        if (kind == HCDsr::Informix)
            static_cast<HCDirectDsr *>(db)->setDatabaseName(database.c_str());
        HCINT32Array map;
        map.insert(static_cast<INT32>(field[0]));
        map.insert(static_cast<INT32>(field[1]));
        EXPECT_EQ(lds->setMapping(map), 0);
        HCAccountant *acc = study.getAccountantForLds(lds->getId(), 1);
        EXPECT_NE(acc, nullptr);
        acc->setOutputFieldId(field[1]);
        long id = -1;
        for (unsigned slot = 0; slot < study.tableLength(1); ++slot) {
            HCObject *o = study.getObject(static_cast<long>(slot), 1);
            if (o && o->getObjectType() == HC_TYPE_JOB_ACCOUNTANT)
                id = o->getId();
        }
        EXPECT_EQ(study.save(), 0) << srv_error(study);
        return id;
    }
    // Sends the study under tag and runs job id there: the status text;
    // the tag the server gave goes to given.
    std::string srvd_run(const std::string &tag, long id, std::string &given)
    {
        HCbxConnection *conn = nullptr;
        if (HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1") != 0)
            return "not connected";
        std::string status = "not sent";
        if (HCbxSendStudyAs(conn, (path("study") + "/").c_str(), tag.c_str(), nullptr, given) == 0)
            status = srvp_run(conn, tag, id);
        HCbxCloseConnection(&conn);
        return status;
    }

    static constexpr const char *kServerPassword = "server-only-Secret-7";
    long field[2] = {-1, -1};
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(HcServerDatabases, AStudyReadsTheRowsOfADataSourceTheServerConfigures)
{
    srvp_start({"BrevanDataSources=HcOther, HcRows"});
    long id = srvd_study(HCDsr::ODBC, "HcRows", "", "");
    std::string given;
    std::string status = srvd_run("8-8-1", id, given);
    ASSERT_EQ(status.rfind("Done", 0), 0u) << status;
    HCbxConnection *conn = nullptr;
    ASSERT_EQ(HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1"), 0);
    sfs::create_directory(path("back"));
    ASSERT_EQ(HCbxRecvStudy(conn, (path("back") + "/").c_str(), given.c_str(), nullptr), 0);
    HCbxCloseConnection(&conn);
    HCStudyManager back;
    ASSERT_EQ(back.setPath(path("back").c_str()), 0);
    ASSERT_EQ(back.load(), 0) << srv_error(back);
    HCLogicalDataSource *lds = back.getLDS("people", 0);
    ASSERT_NE(lds, nullptr);
    HCAccountant *acc = back.getAccountantForLds(lds->getId(), 0);
    ASSERT_NE(acc, nullptr);
    HCFieldAccountant *regions = acc->findFieldAccountant(field[0]);
    ASSERT_NE(regions, nullptr);
    std::map<std::string, unsigned long> rows;
    for (unsigned long p = 0; p < regions->getNumberOfPoints(); ++p)
        for (unsigned long o = 0; o < regions->getOutputBinCount(); ++o)
            rows[regions->getValue(p).str()] += regions->getCount(p, o);
    EXPECT_EQ(rows, (std::map<std::string, unsigned long>{{"north", 2}, {"south", 1}}));
    back.deleteObjects();
}

TEST_F(HcServerDatabases, ARefusedSourceEndsTheRunBeforeAnythingConnects)
{
    srvp_start({"BrevanDataSources=HcRows"});
    sfs::create_directory(path("outside"));
    srv_sqliteTable(path("outside/secret.db"), {{"secret", "rows"}});
    // The library travels inside the study, into the tag's folder; the
    // study names it where it lies here, beneath the data source's folder,
    // which a run may read.
    sfs::copy_file(MARKER_EXT, path("study/x.so"));
    SrvPgListener listener;
    ASSERT_GT(listener.port(), 0);
    const std::string pg = "DRIVER=PostgreSQL;Servername=127.0.0.1;Port=" + std::to_string(listener.port()) +
                           ";Database=x";
    struct Case {
        const char *what;
        HCDsr::DataSourceType kind;
        std::string dsn, uid, database;
        const char *says; // in the run's failure
    };
    const Case cases[] = {
        {"an outside file read", HCDsr::ODBC, "DSN=HcRows;Database=" + path("outside/secret.db"), "", "",
         "\"Database\""},
        {"a new file made", HCDsr::ODBC, "DRIVER=SQLite3;Database=" + path("outside/new.db"), "", "", "\"DRIVER\""},
        {"a database name", HCDsr::Informix, "HcRows", "", path("outside/secret.db"), "\"DATABASE\""},
        {"a keyword after the user", HCDsr::ODBC, "HcRows", "me;Database=" + path("outside/user.db"), "",
         "\"Database\""},
        {"a library to load", HCDsr::ODBC, "DSN=HcRows;LoadExt=" + path("study/x.so"), "", "",
         "\"LoadExt\""},
        {"a host and port", HCDsr::ODBC, pg, "hcuser", "", "\"DRIVER\""},
        {"a source not configured", HCDsr::ODBC, "HcNowhere", "", "", "\"HcNowhere\" is not configured"},
        {"a source not allowed", HCDsr::ODBC, "HcOther", "", "", "\"HcOther\" is not one of"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        long id = srvd_study(c.kind, c.dsn, c.uid, c.database);
        std::string tag = "9-9-" + std::to_string(n++);
        std::string given;
        std::string status = srvd_run(tag, id, given);
        EXPECT_NE(status.rfind("Done", 0), 0u) << status;
        EXPECT_NE(status.find(c.says), std::string::npos) << status;
        ASSERT_TRUE(sfs::exists(path("root/" + given + "/x.so")));
        HCLogicalDataSource *lds = study.getLDS("people", 0);
        study.remove(lds);
        HCLogicalDataSource::destroy(lds);
    }
    // Nothing was made outside, no library loaded, and the listener never
    // heard from the server (nor its password).
    std::vector<std::string> outside;
    for (const auto &e : sfs::directory_iterator(path("outside")))
        outside.push_back(e.path().filename().string());
    EXPECT_EQ(outside, std::vector<std::string>{"secret.db"});
    EXPECT_FALSE(sfs::exists(path("study/x.so.loaded")));
    EXPECT_EQ(listener.connections(), 0);
    EXPECT_EQ(listener.received().find(kServerPassword), std::string::npos);
}

// Folders a study names are the tag folder's: a relative folder starts
// there, a tag folder written without its final "/" is still that folder,
// and another tag's folder or a link leading out ends the run with Error
// and the path. The server works in a folder of the test's own holding
// tables that an escaped job would read; they stay as they are, and nothing
// is made outside the tag folders.
TEST_F(HcServerProgram, AStudysFoldersResolveInsideItsTagFolder)
{
    const std::string planted = "planted\tcwd\tcols\r\n1\t2\t3\r\n";
    sfs::create_directories(path("cwd/sub"));
    spit("cwd/cols.txt", planted);
    spit("cwd/sub/cols.txt", planted);
    sfs::create_directory(path("outside"));
    spit("outside/secret.csv", "secret\tcolumns\r\n1\t2\r\n");
    srvpWorkDir = path("cwd");
    srvp_start();
    long id = srvp_saveStudy();
    HCbxConnection *conn = nullptr;
    ASSERT_EQ(HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1"), 0);
    // Another client's study, and a folder the test makes beside the tag
    // of the case that names its own folder without the final "/".
    srvp_copyFolder("study", "other");
    spit("other/b.csv", "other\tclient\tdata\r\n1\t2\t3\r\n");
    std::string other;
    ASSERT_EQ(HCbxSendStudyAs(conn, (path("other") + "/").c_str(), "5-5-56", nullptr, other), 0);
    auto *ascii = static_cast<HCAsciiDsr *>(study.getLDS("cols", 0)->getPhysicalSource());
    const std::string root = path("root");
    const std::string own = "<own>"; // stands for the case's own tag folder, without its "/"
    struct Case {
        const char *what;
        const char *name;
        std::string folder, file;
        const char *plant;   // a table, or a link to outside (ending in "/"), the test puts in the tag folder
        std::string outcome; // the columns the run read, or what its error names
    };
    const Case cases[] = {
        {"dot folder", "5-6-1", "./", "cols.txt", nullptr, "region income age "},
        {"relative folder", "5-6-2", "sub/", "cols.txt", "sub/cols.txt", "inside sub table "},
        {"tag folder without its slash", "5-5-5", own, "6/b.csv", "6/b.csv", "inside sub table "},
        {"a step back", "5-6-3", "sub/../", "cols.txt", nullptr, "sub/../cols.txt"},
        // A refusal shows at most 64 characters of a name.
        {"another tag's folder", "5-6-4", root + "/" + other + "/", "b.csv", nullptr,
         (root + "/" + other + "/b.csv").substr(0, 64)},
        {"a link to a folder outside", "5-6-5", "out/", "secret.csv", "out/", "out/secret.csv"},
    };
    std::vector<std::string> expected = {"cwd/cols.txt", "cwd/sub", "cwd/sub/cols.txt", "outside/secret.csv",
                                         "root/" + other};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ascii->setPath(c.folder == own ? "./" : c.folder.c_str()), 0);
        ASSERT_EQ(ascii->setFileName(c.file.c_str()), 0);
        ASSERT_EQ(study.save(), 0) << srv_error(study);
        std::string tag;
        ASSERT_EQ(HCbxSendStudyAs(conn, (path("study") + "/").c_str(), c.name, nullptr, tag), 0);
        expected.push_back("root/" + tag);
        std::string tagDir = root + "/" + tag + "/";
        if (c.folder == own) {
            // The tag is known once the study is there: the study on the
            // server is made to name its own folder, and the folder that a
            // join without the "/" would reach holds another table.
            HCAppSettings none;
            HCStudyManager there;
            there.setDefaultSettings(&none);
            ASSERT_EQ(there.setPath(tagDir.c_str()), 0);
            ASSERT_EQ(there.load(), 0) << srv_error(there);
            static_cast<HCAsciiDsr *>(there.getLDS("cols", 0)->getPhysicalSource())->setPath((root + "/" + tag).c_str());
            ASSERT_EQ(there.save(), 0) << srv_error(there);
            there.deleteObjects();
            sfs::create_directory(root + "/" + tag + "6");
            spit("root/" + tag + "6/b.csv", "other\tclient\tdata\r\n1\t2\t3\r\n");
            expected.push_back("root/" + tag + "6");
        }
        std::string plant = c.plant ? c.plant : "";
        if (!plant.empty() && plant.back() == '/') {
            plant.pop_back();
            ASSERT_EQ(symlink(path("outside").c_str(), (tagDir + plant).c_str()), 0);
        } else if (!plant.empty()) {
            sfs::create_directory(tagDir + sfs::path(plant).parent_path().string());
            spit("root/" + tag + "/" + plant, "inside\tsub\ttable\r\n1\t2\t3\r\n");
        }
        std::string status = srvp_run(conn, c.name, id);
        if (c.outcome.find(' ') != std::string::npos) {
            ASSERT_EQ(status.rfind("Done", 0), 0u) << status;
            std::string back = std::string("back-") + c.name;
            sfs::create_directory(path(back));
            ASSERT_EQ(HCbxRecvStudy(conn, (path(back) + "/").c_str(), c.name, nullptr), 0);
            HCStudyManager returned;
            ASSERT_EQ(returned.setPath(path(back).c_str()), 0);
            ASSERT_EQ(returned.load(), 0);
            HCLogicalDataSource *lds = returned.getLDS("cols", 0);
            ASSERT_TRUE(lds);
            EXPECT_EQ(cls_mappedNames(returned, *lds), c.outcome);
        } else {
            EXPECT_NE(status.rfind("Done", 0), 0u) << status;
            EXPECT_NE(status.find(c.outcome), std::string::npos) << status;
        }
    }
    HCbxCloseConnection(&conn);
    EXPECT_EQ(slurp("cwd/cols.txt"), planted);
    EXPECT_EQ(slurp("cwd/sub/cols.txt"), planted);
    EXPECT_EQ(slurp("outside/secret.csv"), "secret\tcolumns\r\n1\t2\r\n");
    std::vector<std::string> made;
    for (const char *folder : {"cwd", "cwd/sub", "outside", "root"})
        for (const auto &e : sfs::directory_iterator(path(folder)))
            made.push_back(std::string(folder) + "/" + e.path().filename().string());
    std::sort(made.begin(), made.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(made, expected);
}

// A job whose study names a table outside is kept in by each layer alone:
// with the check of the paths off, by the kernel's fence (where the kernel
// has one), and by the tag folder's descriptor (with openat2, and walking
// step by step as where the kernel lacks it). With every layer off the
// same job reads the table, so each layer is what stops it. The rest of
// the server is not fenced: it takes the next study, and that job runs.
class HcServerConfined : public HcServerProgram {
protected:
    void SetUp() override
    {
        HcServerProgram::SetUp();
        sfs::create_directory(path("outside"));
        spit("outside/secret.csv", "secret\tcolumns\r\n1\t2\r\n");
        sfs::create_directory(path("root/5-5-56"));
        spit("root/5-5-56/b.csv", "other\tclient\r\n1\t2\r\n");
        lds_ = study.getLDS("far", 1);
        ASSERT_EQ(lds_->createOfType(HCDsr::Ascii), 0);
        static_cast<HCAsciiDsr *>(lds_->getPhysicalSource())->setSeparator("\t");
        jobId_ = srv_add(HCJobGetColumns::create(), lds_)->getId();
        srv_start();
    }
    void TearDown() override
    {
        hcserver_set_confinement(HCServerConfinement());
        sys_deps_root_Stepwise(0);
        HcServerProgram::TearDown();
    }
    // Sends the study with its table at folder/file under a new tag and
    // runs the job: "Done" and the columns it read, or the run's failure.
    std::string cnf_run(const HCServerConfinement &confinement, const std::string &folder, const std::string &file)
    {
        hcserver_set_confinement(confinement);
        auto *ascii = static_cast<HCAsciiDsr *>(lds_->getPhysicalSource());
        ascii->setPath(folder.c_str());
        ascii->setFileName(file.c_str());
        EXPECT_EQ(study.save(), 0) << srv_error(study);
        std::string tag = "9-9-" + std::to_string(++runs_);
        HCbxConnection *conn = nullptr;
        if (HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1") != 0 ||
            HCbxSendStudy(conn, (path("study") + "/").c_str(), tag.c_str(), nullptr) != 0) {
            HCbxCloseConnection(&conn);
            return "not sent";
        }
        std::string out = srvp_run(conn, tag, jobId_);
        if (out.rfind("Done", 0) == 0) {
            std::string back = "back-" + tag;
            sfs::create_directory(path(back));
            HCStudyManager returned;
            HCLogicalDataSource *lds = nullptr;
            if (HCbxRecvStudy(conn, (path(back) + "/").c_str(), tag.c_str(), nullptr) == 0 &&
                returned.setPath(path(back).c_str()) == 0 && returned.load() == 0 &&
                (lds = returned.getLDS("far", 0)) != nullptr)
                out = "Done " + cls_mappedNames(returned, *lds);
            else
                out = "Done, not returned";
        }
        HCbxCloseConnection(&conn);
        return out;
    }
    // Each way out; then a table of the study's own is read.
    void cnf_expectKeptIn(const HCServerConfinement &confinement)
    {
        for (const auto &c : cnf_waysOut()) {
            SCOPED_TRACE(c.first);
            std::string result = cnf_run(confinement, c.second.first, c.second.second);
            EXPECT_EQ(result.find("columns"), std::string::npos) << result;
            EXPECT_EQ(result.find("client"), std::string::npos) << result;
        }
        EXPECT_EQ(slurp("outside/secret.csv"), "secret\tcolumns\r\n1\t2\r\n");
        EXPECT_EQ(slurp("root/5-5-56/b.csv"), "other\tclient\r\n1\t2\r\n");
        spit("study/mine.csv", "mine\town\r\n1\t2\r\n");
        EXPECT_EQ(cnf_run(confinement, "", "mine.csv"), "Done mine own ");
    }
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cnf_waysOut()
    {
        return {
            {"absolute folder", {path("outside") + "/", "secret.csv"}},
            {"parent steps", {"../../outside/", "secret.csv"}},
            {"beside the tag folder", {path("root"), "5-5-56/b.csv"}},
        };
    }

    HCLogicalDataSource *lds_ = nullptr;
    long jobId_ = 0;
    int runs_ = 0;
};

TEST_F(HcServerConfined, WithEveryLayerOffAJobReadsOutside)
{
    HCServerConfinement none;
    none.checkPaths = false;
    none.folderDescriptor = false;
    none.kernelFence = false;
    EXPECT_EQ(cnf_run(none, path("outside") + "/", "secret.csv"), "Done secret columns ");
    EXPECT_EQ(cnf_run(none, path("root"), "5-5-56/b.csv"), "Done other client ");
}

TEST_F(HcServerConfined, WithThePathCheckOffTheKernelsFenceKeepsAJobIn)
{
    if (hcfence_version() == 0)
        GTEST_SKIP() << "this kernel offers no Landlock";
    HCServerConfinement fenceOnly;
    fenceOnly.checkPaths = false;
    fenceOnly.folderDescriptor = false;
    cnf_expectKeptIn(fenceOnly);
    // The test's own thread is not fenced.
    EXPECT_EQ(slurp("outside/secret.csv"), "secret\tcolumns\r\n1\t2\r\n");
}

TEST_F(HcServerConfined, WithThePathCheckAndTheFenceOffTheFoldersDescriptorKeepsAJobIn)
{
    HCServerConfinement descriptorOnly;
    descriptorOnly.checkPaths = false;
    descriptorOnly.kernelFence = false;
    for (int stepwise : {0, 1}) {
        SCOPED_TRACE(stepwise ? "step by step" : "openat2");
        sys_deps_root_Stepwise(stepwise);
        cnf_expectKeptIn(descriptorOnly);
    }
}

TEST_F(HcServerConfined, WithThePathCheckOffTheFenceKeepsAJobOutOfTheServersProcessFiles)
{
    if (hcfence_version() == 0)
        GTEST_SKIP() << "this kernel offers no Landlock";
    HCServerConfinement fenceOnly;
    fenceOnly.checkPaths = false;
    fenceOnly.folderDescriptor = false;
    // The server's environment holds database passwords, its memory the
    // token: a job that names them as a table reads nothing.
    const std::string self = "/proc/" + std::to_string(getpid()) + "/";
    const std::pair<std::string, std::string> files[] = {
        {"/proc/self/", "environ"}, {"/proc/self/", "maps"},   {"/proc/self/", "mem"},
        {"/proc/thread-self/", "environ"}, {self, "environ"}, {self, "cmdline"},
        {"/proc/1/", "environ"},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.first + f.second);
        std::string result = cnf_run(fenceOnly, f.first, f.second);
        EXPECT_NE(result.rfind("Done", 0), 0u) << result;
    }
    // The test's own thread is not fenced.
    EXPECT_NE(test_support::file_bytes("/proc/self/cmdline"), "");
}

TEST_F(HcServerConfined, AReceivedStudysRemoteJobRunsOnTheServerAndConnectsNowhere)
{
    // A listener of the test's own that the study names as its server;
    // nothing ever accepts, so any connection waits in its backlog.
    int listenPort = 0;
    int listener = test_bind_loopback(&listenPort, 8);
    ASSERT_GE(listener, 0);
    HCJob *job = nullptr;
    ASSERT_EQ(study.getJob(job, jobId_), 0);
    ASSERT_TRUE(job);
    job->setAutoDetectRemote(0);
    job->setHostName("127.0.0.1");
    job->setServicePort(std::to_string(listenPort).c_str());
    ASSERT_EQ(job->getRemoteMode(), 1);
    spit("study/mine.csv", "mine\town\r\n1\t2\r\n");
    HCServerConfinement noFence;
    noFence.kernelFence = false;
    const std::pair<const char *, HCServerConfinement> cases[] = {
        {"every layer on", HCServerConfinement()},
        {"without the kernel's fence", noFence},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        // Sent as stored (not by a run of the client, which would mark it
        // local): the job runs on the server and maps the table.
        EXPECT_EQ(cnf_run(c.second, "", "mine.csv"), "Done mine own ");
        fcntl(listener, F_SETFL, O_NONBLOCK);
        int reached = accept(listener, nullptr, nullptr);
        EXPECT_LT(reached, 0) << "the server connected to the study's host";
        if (reached >= 0)
            close(reached);
    }
    // What came back still names the job's own server.
    HCStudyManager returned;
    ASSERT_EQ(returned.setPath(path("back-9-9-2").c_str()), 0);
    ASSERT_EQ(returned.load(), 0);
    HCJob *back = nullptr;
    ASSERT_EQ(returned.getJob(back, jobId_), 0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getRemoteMode(), 1);
    EXPECT_EQ(back->isAutoDetectRemote(), 0);
    RWCString host;
    back->getHostName(host);
    EXPECT_EQ(std::string(host.data()), "127.0.0.1");
    close(listener);
}

TEST_F(HcServerProgram, AFloodOfConnectionsThatNeverLogInKeepsNoTokenHolderOut)
{
    spit("server.token", std::string(srv_token) + "\n");
    chmod(path("server.token").c_str(), 0600);
    srvp_start({"BrevanTokenFile=" + path("server.token"), "BrevanMaxConnections=8", "BrevanMaxLogins=8",
                "BrevanLoginRefusalStart=4", "BrevanLoginSeconds=30"});
    // Twice as many connections as either limit from 127.0.0.2, each
    // dialled again as soon as the server cuts it; none ever logs in.
    std::atomic<bool> flooding{true};
    std::atomic<long> cuts{0};
    std::thread flood([&] {
        std::vector<pollfd> fds(16);
        for (pollfd &p : fds)
            p = {srv_dialFrom(port, "127.0.0.2"), POLLIN | POLLRDHUP, 0};
        while (flooding.load()) {
            poll(fds.data(), fds.size(), 50);
            for (pollfd &p : fds) {
                if (p.revents == 0 && p.fd >= 0)
                    continue;
                if (p.fd >= 0)
                    close(p.fd);
                p.fd = srv_dialFrom(port, "127.0.0.2");
                p.revents = 0;
                ++cuts;
            }
        }
        for (pollfd &p : fds)
            if (p.fd >= 0)
                close(p.fd);
    });
    // The flood fills every place before the client comes.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (cuts.load() < 100 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(cuts.load(), 100);
    // A token holder (of 127.0.0.1) gets in within a few attempts, a tenth
    // of a second apart.
    int attempts = 0;
    bool in = false;
    std::string reason = "no connection";
    for (; !in && attempts < 10; ++attempts) {
        if (attempts > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        HCbxConnection *conn = nullptr;
        if (HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1") != 0)
            continue;
        in = HCbxLogin(conn, path("server.token").c_str(), reason) == 0;
        HCbxCloseConnection(&conn);
    }
    flooding.store(false);
    flood.join();
    EXPECT_TRUE(in) << attempts << " attempts, the last: " << reason;
    srvp_stop();
}

TEST_F(HcServerProgram, OperAndPurgeOfOneTagAtOnceLeaveTheServerServing)
{
    const int pairs = 8, rounds = 300;
    srvp_start({"BrevanMaxConnections=100", "BrevanMaxTags=" + std::to_string(pairs * rounds)});
    long id = srvp_saveStudy();
    // The tags the server gave, which reach the studies on any connection.
    std::vector<std::string> given(pairs * rounds);
    auto nameOf = [](int pair, int round) { return "8-" + std::to_string(pair) + "-" + std::to_string(round); };
    auto tagOf = [&](int pair, int round) { return given[static_cast<size_t>(round * pairs + pair)]; };
    // Every tag's study first, over many connections at once (a reception
    // ends with a second's wait).
    std::atomic<int> next{0}, unsent{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < 64; ++s)
        senders.emplace_back([&] {
            HCbxConnection *conn = nullptr;
            if (HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1") != 0) {
                ++unsent;
                return;
            }
            for (int i; (i = next++) < pairs * rounds;)
                if (HCbxSendStudyAs(conn, (path("study") + "/").c_str(), nameOf(i % pairs, i / pairs).c_str(),
                                    nullptr, given[static_cast<size_t>(i)]) != 0)
                    ++unsent;
            HCbxCloseConnection(&conn);
        });
    for (std::thread &t : senders)
        t.join();
    ASSERT_EQ(unsent.load(), 0);
    // Each pair runs and purges its tag of the round at the same moment.
    std::barrier start(2 * pairs);
    std::mutex oddLock;
    std::vector<std::string> odd; // replies that are neither
    auto note = [&](const std::string &line, const std::string &reply) {
        std::lock_guard<std::mutex> hold(oddLock);
        odd.push_back(line + " -> " + reply);
    };
    std::vector<std::thread> clients;
    for (int pair = 0; pair < pairs; ++pair)
        for (bool purging : {false, true})
            clients.emplace_back([&, pair, purging] {
                int fd = test_dial_loopback(port);
                for (int round = 0; round < rounds; ++round) {
                    start.arrive_and_wait();
                    std::string line = purging ? "PURG " + tagOf(pair, round)
                                               : "OPER " + tagOf(pair, round) + " " + std::to_string(id);
                    std::string reply = srvp_sayWithin(fd, line, 60);
                    if (purging ? reply != "250 purged"
                                : reply != "250 started" && reply != "550 no study of this tag")
                        note(line, reply);
                }
                close(fd);
            });
    for (std::thread &t : clients)
        t.join();
    EXPECT_TRUE(odd.empty()) << odd.size() << " odd replies, the first: " << odd.front();
    // Still serving, and every tag gone.
    int fd = srv_dial();
    EXPECT_EQ(srvp_sayWithin(fd, "VERS 1 1", 10), "200 1 1");
    close(fd);
    EXPECT_TRUE(srv_tags().empty());
    srvp_stop();
}

// The token's holder (127.0.0.1) logs in, and hcxfer sends its studies, each
// at the first attempt within 3 s, while other addresses flood the server:
// thirty connections a second that never log in (half of them after a TLS
// handshake), twelve clients of one address guessing the token, or forty
// guessing from 500 addresses.
TEST_F(HcServerProgram, TheHoldersLoginsAndSendsGetThroughFloodsFromOtherAddresses)
{
    const test_support::TlsPair pair = srvp_tokenAndCertificate();
    ASSERT_FALSE(pair.fingerprint.empty());
    ASSERT_EQ(profile_WriteString("Halcyra", HCBX_KEY_SERVER_FINGERPRINT, pair.fingerprint.c_str()), 0);
    ASSERT_EQ(profile_WriteString("Halcyra", "BrevanTokenFile", path("server.token").c_str()), 0);
    const HcTlsPin pin = hcbx_pin_from(nullptr, pair.fingerprint.c_str());
    socket_set_ops(&srv_sourcedOps);
    srvp_copyFolder("study", "out");
    spit("out/study.hc", "index");
    spit("out/data.txt", std::string(100000, 'd'));
    const std::string service = std::to_string(port);

    // Thirty connections a second from 127.0.0.2 on four threads; every
    // other one begins a TLS session. Each is kept open until the server
    // cuts it (at most 60 a thread).
    auto idleFlood = [&](std::atomic<bool> &going, std::atomic<long> &made) {
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] {
                t_srvSource = "127.0.0.2";
                std::deque<HCbxConnection *> open;
                auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(33 * i);
                for (int n = 0; going.load(); ++n) {
                    std::this_thread::sleep_until(next);
                    next += std::chrono::milliseconds(133);
                    HCbxConnection *conn = nullptr;
                    std::string reason;
                    if ((n % 2 == 0 ? HCbxOpen(&conn, service.c_str(), "127.0.0.1", pin, reason)
                                    : HCbxConnect(&conn, service.c_str(), "127.0.0.1")) != 0)
                        continue;
                    ++made;
                    open.push_back(conn);
                    if (open.size() > 60) {
                        HCbxCloseConnection(&open.front());
                        open.pop_front();
                    }
                }
                for (HCbxConnection *conn : open)
                    HCbxCloseConnection(&conn);
            });
        return threads;
    };
    // Clients proving a wrong token over TLS, each dialling again as soon
    // as it is answered or cut: twelve of 127.0.0.3, or forty that take
    // their turns among 500 addresses (127.0.1.0 on).
    auto guessing = [&](int clients, int addresses, std::atomic<bool> &going, std::atomic<long> &made) {
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&, i, clients, addresses] {
                for (int turn = i; going.load(); turn += clients) {
                    const int a = addresses == 1 ? 3 : 256 + turn % addresses;
                    t_srvSource = "127.0." + std::to_string(a / 256) + "." + std::to_string(a % 256);
                    HCbxConnection *conn = nullptr;
                    std::string reason;
                    if (HCbxOpen(&conn, service.c_str(), "127.0.0.1", pin, reason) != 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        continue;
                    }
                    ++made;
                    if (HCbxAuthenticate(conn, "0123456789abcdef0123456789abcdef") != 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    HCbxCloseConnection(&conn);
                }
            });
        return threads;
    };
    auto guessers = [&](std::atomic<bool> &going, std::atomic<long> &made) { return guessing(12, 1, going, made); };
    auto spread = [&](std::atomic<bool> &going, std::atomic<long> &made) { return guessing(40, 500, going, made); };
    struct Flood {
        const char *name;
        std::function<std::vector<std::thread>(std::atomic<bool> &, std::atomic<long> &)> start;
        int lead; // seconds it goes on before the holder comes
    };
    const Flood floods[] = {{"no flood", nullptr, 0},
                            {"30 TLS connections a second", idleFlood, 2},
                            {"12 guessers of one address", guessers, 2},
                            {"40 guessers of 500 addresses", spread, 2}};
    for (const Flood &flood : floods) {
        SCOPED_TRACE(flood.name);
        srvp_start({"BrevanTokenFile=" + path("server.token"), "BrevanCertFile=" + pair.certFile,
                    "BrevanKeyFile=" + pair.keyFile});
        std::atomic<bool> going{true};
        std::atomic<long> made{0};
        std::vector<std::thread> threads;
        if (flood.start) {
            threads = flood.start(going, made);
            std::this_thread::sleep_for(std::chrono::seconds(flood.lead));
        }
        int logins = 0, sends = 0;
        double slowest = 0;
        const int tries = 8;
        for (int i = 0; i < tries; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            HCbxConnection *conn = nullptr;
            std::string reason;
            bool in = HCbxOpen(&conn, service.c_str(), "127.0.0.1", pin, reason) == 0 &&
                      HCbxLogin(conn, path("server.token").c_str(), reason) == 0;
            if (conn)
                HCbxCloseConnection(&conn);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            slowest = std::max(slowest, took);
            logins += in && took <= 3.0;
            EXPECT_TRUE(in && took <= 3.0) << "login " << i << ": " << reason << " after " << took << " s";
        }
        for (int i = 0; i < tries; ++i) {
            double took = 0;
            const int rc = srv_runWithin({srv_besideMe("hcxfer"), "127.0.0.1", service, path("out"),
                                          "9-8-" + std::to_string(i), "0"},
                                         3.0, &took);
            slowest = std::max(slowest, took);
            sends += rc == 0;
            EXPECT_EQ(rc, 0) << "send " << i << " after " << took << " s";
        }
        going.store(false);
        for (std::thread &t : threads)
            t.join();
        printf("[ figures  ] %s: %d of %d logins, %d of %d sends, slowest %.2f s, %ld flood connections\n",
               flood.name, logins, tries, sends, tries, slowest, made.load());
        srvp_stop();
        for (const std::string &tag : srv_tags())
            scratch.Remove(path("root/" + tag));
    }
}

// An upload that does not keep moving is cut and frees its room: two that
// announce 8 MiB and then send a byte a second keep every other SEND out for
// no longer than the window of the minimum rate.
TEST_F(HcServerProgram, ATricklingUploadIsCutAndFreesItsRoomWithinTheWindow)
{
    const int window = 3;
    srvp_start({"BrevanTagBytes=8388608", "BrevanTotalBytes=16777216", "BrevanUploadMinRate=1024",
                "BrevanUploadRateSeconds=" + std::to_string(window)});
    const std::string stream = srv_package("a", std::string(8388608 - 64, 'x'), 0);
    std::vector<int> trickles;
    for (int i = 0; i < 2; ++i) {
        trickles.push_back(srv_dial());
        const std::string go = srv_say(trickles.back(), "SEND 1-2-" + std::to_string(i) + " " + std::to_string(stream.size()));
        ASSERT_EQ(go.rfind("354 send the study ", 0), 0u) << go;
    }
    const auto began = std::chrono::steady_clock::now();
    std::atomic<bool> going{true};
    std::thread trickling([&] {
        for (size_t at = 0; going.load() && at < stream.size(); ++at) {
            for (int fd : trickles)
                send(fd, stream.data() + at, 1, MSG_NOSIGNAL);
            for (int i = 0; i < 10 && going.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // A third SEND is refused for want of room while they trickle, then
    // taken.
    int third = srv_dial();
    std::string first = srv_say(third, "SEND 3-3-3 1000"), reply = first;
    double taken = -1;
    while (std::chrono::steady_clock::now() - began < std::chrono::seconds(4 * window)) {
        if (reply.rfind("354 ", 0) == 0) {
            taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reply = srv_say(third, "SEND 3-3-3 1000");
    }
    going.store(false);
    trickling.join();
    printf("[ figures  ] the third SEND first told \"%s\", taken after %.2f s (-1: never in %d s)\n", first.c_str(),
           taken, 4 * window);
    EXPECT_EQ(first.rfind("452 ", 0), 0u) << first;
    EXPECT_GE(taken, 0) << reply;
    EXPECT_LE(taken, window + 2.0);
    // The trickling uploads were cut.
    for (int fd : trickles) {
        EXPECT_TRUE(srvp_closedByServer(fd, 5));
        close(fd);
    }
    close(third);
}

// Bytes without a line end before the login are read in blocks, and a line
// longer than the most a line may hold before the login is answered and
// cut: eight clients that stream such bytes (dialling again a tenth of a
// second after each cut) cost the server little processor time, in plain
// sessions and over TLS.
TEST_F(HcServerProgram, LinesWithoutAnEndBeforeTheLoginCostTheServerLittle)
{
    const test_support::TlsPair pair = srvp_tokenAndCertificate();
    ASSERT_FALSE(pair.fingerprint.empty());
    const HcTlsPin pin = hcbx_pin_from(nullptr, pair.fingerprint.c_str());
    socket_set_ops(&srv_sourcedOps);
    const std::string service = std::to_string(port);
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        std::vector<std::string> lines = {"BrevanTokenFile=" + path("server.token")};
        if (tls) {
            lines.push_back("BrevanCertFile=" + pair.certFile);
            lines.push_back("BrevanKeyFile=" + pair.keyFile);
        }
        srvp_start(lines);
        if (!tls) {
            // Over the most a line may hold: told so, and cut.
            int fd = srv_dialFrom(port, "127.0.0.5");
            ASSERT_GE(fd, 0);
            std::string line(HCSERVER_PRELOGIN_LINE_MAX + 1, 'A');
            send(fd, line.data(), line.size(), MSG_NOSIGNAL);
            EXPECT_EQ(srvp_replyWithin(fd, 10), "500 the line is too long");
            EXPECT_TRUE(srvp_closedByServer(fd, 10));
            close(fd);
        }
        std::atomic<bool> going{true};
        std::atomic<long long> bytes{0};
        std::vector<std::thread> streams;
        const double before = srv_cpuSeconds(pid_);
        const auto began = std::chrono::steady_clock::now();
        for (int i = 0; i < 8; ++i)
            streams.emplace_back([&] {
                t_srvSource = "127.0.0.4";
                const std::string junk(16384, 'A');
                while (going.load()) {
                    HCbxConnection *conn = nullptr;
                    std::string reason;
                    if ((tls ? HCbxOpen(&conn, service.c_str(), "127.0.0.1", pin, reason)
                             : HCbxConnect(&conn, service.c_str(), "127.0.0.1")) == 0) {
                        socket_block(conn->client, 1);
                        while (going.load()) {
                            const long n = socket_write(conn->client, junk.data(), static_cast<long>(junk.size()));
                            bytes += n;
                            if (n != static_cast<long>(junk.size()))
                                break;
                        }
                        HCbxCloseConnection(&conn);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double cpu = srv_cpuSeconds(pid_) - before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        going.store(false);
        for (std::thread &t : streams)
            t.join();
        printf("[ figures  ] %s: server CPU %.2f s in %.2f s; the 8 streams wrote %lld bytes (kernel buffers included)\n",
               tls ? "TLS" : "plain", cpu, wall, bytes.load());
        EXPECT_GE(cpu, 0);
        EXPECT_LT(cpu, 0.25 * wall);
        srvp_stop();
    }
}

// Lines about connections that have not logged in are written per source
// at a bounded rate: a flood of such connections from eight addresses does
// not rotate away what the log holds of the token's holder, and what was
// left out is counted.
TEST_F(HcServerProgram, AFloodBeforeTheLoginLeavesTheHoldersLinesInTheLog)
{
    spit("server.token", std::string(srv_token) + "\n");
    ASSERT_EQ(chmod(path("server.token").c_str(), 0600), 0);
    srvp_start({"BrevanTokenFile=" + path("server.token"), "BXLog=" + path("server.log"), "LogSizeLimit=65536"});
    const std::string service = std::to_string(port);
    // The holder logs in and asks for the version; its lines name its port.
    HCbxConnection *conn = nullptr;
    std::string reason;
    ASSERT_EQ(HCbxConnect(&conn, service.c_str(), "127.0.0.1"), 0);
    sockaddr_in mine{};
    socklen_t length = sizeof mine;
    getsockname(conn->client->socket, reinterpret_cast<sockaddr *>(&mine), &length);
    ASSERT_EQ(HCbxLogin(conn, path("server.token").c_str(), reason), 0) << reason;
    HCbxCloseConnection(&conn);
    const std::string holder = "[127.0.0.1:" + std::to_string(ntohs(mine.sin_port)) + "]";
    // Eight addresses dial again and again, each connection sending lines
    // until it is cut, for six seconds.
    std::atomic<bool> going{true};
    std::atomic<long> connections{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 8; ++i)
        flood.emplace_back([&, i] {
            const std::string source = "127.0.0." + std::to_string(10 + i);
            while (going.load()) {
                int fd = srv_dialFrom(port, source);
                if (fd < 0)
                    continue;
                ++connections;
                for (int n = 0; n < 10 && !srvp_sayWithin(fd, "VERS 1 1", 5).empty(); ++n) {
                }
                close(fd);
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(6));
    going.store(false);
    for (std::thread &t : flood)
        t.join();
    srvp_stop();
    std::string log = slurp("server.log");
    if (sfs::exists(path("server.log.1")))
        log = slurp("server.log.1") + log;
    std::istringstream lines(log);
    int kept = 0, total = 0;
    bool counted = false;
    for (std::string line; std::getline(lines, line);) {
        ++total;
        kept += line.find(holder) != std::string::npos;
        counted = counted || line.find("left out") != std::string::npos;
    }
    printf("[ figures  ] %ld flood connections; %d of the holder's lines kept, %d lines in the logs\n",
           connections.load(), kept, total);
    EXPECT_GT(connections.load(), 8);
    EXPECT_GE(kept, 4) << "the holder's lines are gone";
    EXPECT_NE(log.find(holder + " login accepted"), std::string::npos);
    EXPECT_TRUE(counted) << "no line counts what was left out";
}

namespace {

// A remote run's failure: the step's detail and the cause's text.
std::pair<long, std::string> srv_failure(const HCJob &job)
{
    const HCError *e = job.getError();
    if (!e)
        return {0, "none"};
    const HCError *cause = e->getRelatedError();
    return {e->getDetail(), cause ? cause->getText().data() : ""};
}

} // namespace

// A server with a certificate speaks TLS from the first byte: a task's
// remote run (the server known by its fingerprint), Test Server (known by
// its certificate file) and hcxfer (known through the profile) log in with
// the token, move the study both ways and run a job in its fenced thread;
// nothing of the lines, the token's proof or the study goes in clear text.
TEST_F(HcServerProgram, OverTlsLoginTransfersAndARunWorkAndNothingTravelsInClearText)
{
    sfs::create_directory(path("tls"));
    const test_support::TlsPair pair = test_support::tls_make_pair(path("tls/server"));
    ASSERT_FALSE(pair.fingerprint.empty());
    spit("server.token", std::string(srv_token) + "\n");
    ASSERT_EQ(chmod(path("server.token").c_str(), 0600), 0);
    srvp_start({"BrevanTokenFile=" + path("server.token"), "BrevanCertFile=" + pair.certFile,
                "BrevanKeyFile=" + pair.keyFile});

    settings.setSetting("BrevanTokenFile", path("server.token").c_str());
    settings.setSetting(HCBX_KEY_SERVER_FINGERPRINT, pair.fingerprint.c_str());
    HCLogicalDataSource *lds = srv_source();
    lds->setRemoteMode(1);
    static const SocketOps recording = {::socket, ::connect, ::poll, ::recv, srv_recordingSend,
                                        ::getaddrinfo, ::freeaddrinfo};
    g_srvWire.clear();
    socket_set_ops(&recording);
    const long mapped = lds->initDefaultMapping();
    socket_set_ops(nullptr);
    HCJob *job = nullptr;
    ASSERT_EQ(study.getJob(job, 0x6010000), 0);
    ASSERT_EQ(mapped, 0) << srv_error(*lds) << " / " << srv_failure(*job).second;
    EXPECT_EQ(srv_mapped(*lds), "region income age ");
    EXPECT_EQ(job->getStatus(), JobDone);
    EXPECT_GT(g_srvWire.size(), 1000u);
    for (const char *clear : {"AUTH", "VERS", "COMP", "SEND", "OPER", "STAT", "RECV", "cols.txt", "north"})
        EXPECT_EQ(g_srvWire.find(clear), std::string::npos) << clear;

    std::string reason;
    const HcTlsPin byFile = hcbx_pin_from(pair.certFile.c_str(), nullptr);
    EXPECT_EQ(HCbxTestServer(std::to_string(port).c_str(), "127.0.0.1", path("server.token").c_str(), reason, &byFile), 0)
        << reason;

    // hcxfer moves 3 MB that do not compress (many checkpoints) there and
    // back, the server's certificate named by the profile.
    ASSERT_EQ(profile_WriteString("Halcyra", HCBX_KEY_SERVER_CERT_FILE, pair.certFile.c_str()), 0);
    ASSERT_EQ(profile_WriteString("Halcyra", "BrevanTokenFile", path("server.token").c_str()), 0);
    sfs::create_directory(path("out"));
    sfs::create_directory(path("back"));
    std::string noise(3 * 1024 * 1024, '\0');
    uint32_t x = 2463534242u;
    for (char &c : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    spit("out/noise.obj", noise);
    spit("out/study.hc", "index");
    std::string hcxfer = srv_besideMe("hcxfer");
    // Its output (the tag the server gives) goes to a file of the test's own.
    const std::string printed = path("hcxfer.out");
    auto run = [&](const std::string &dir, const std::string &tag, const char *direction) {
        std::string p = std::to_string(port), d = path(dir);
        pid_t pid = fork();
        if (pid == 0) {
            int fd = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(127);
            execl(hcxfer.c_str(), hcxfer.c_str(), "127.0.0.1", p.c_str(), d.c_str(), tag.c_str(), direction, nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("out", "9-8-7", "0"), 0);
    std::string tag = slurp("hcxfer.out");
    ASSERT_FALSE(tag.empty());
    tag.pop_back();
    EXPECT_EQ(run("back", tag, "1"), 0);
    EXPECT_TRUE(slurp("back/noise.obj") == noise);
    EXPECT_EQ(slurp("back/study.hc"), "index");
}

// A client that names another certificate than the server's refuses the
// session before its first line, and says which certificate it was shown;
// so does a task's remote run (at the connection step) and Test Server.
TEST_F(HcServerProgram, AClientRefusesATlsServerWhoseCertificateIsNotTheOneNamed)
{
    sfs::create_directory(path("tls"));
    const test_support::TlsPair real = test_support::tls_make_pair(path("tls/server"));
    const test_support::TlsPair other = test_support::tls_make_pair(path("tls/other"));
    ASSERT_FALSE(real.fingerprint.empty());
    ASSERT_FALSE(other.fingerprint.empty());
    srvp_start({"BrevanCertFile=" + real.certFile, "BrevanKeyFile=" + real.keyFile});
    const std::string service = std::to_string(port);
    struct Case {
        std::string certFile, fingerprint;
    };
    const Case cases[] = {
        {"", other.fingerprint},
        {other.certFile, ""},
        {other.certFile, real.fingerprint},
        {real.certFile, other.fingerprint},
    };
    static const SocketOps recording = {::socket, ::connect, ::poll, ::recv, srv_recordingSend,
                                        ::getaddrinfo, ::freeaddrinfo};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.certFile + "|" + c.fingerprint);
        const HcTlsPin pin = hcbx_pin_from(c.certFile.c_str(), c.fingerprint.c_str());
        std::string reason;
        g_srvWire.clear();
        socket_set_ops(&recording);
        EXPECT_EQ(HCbxTestServer(service.c_str(), "127.0.0.1", "", reason, &pin), -1);
        socket_set_ops(nullptr);
        EXPECT_NE(reason.find("certificate is not the one named"), std::string::npos) << reason;
        EXPECT_NE(reason.find(real.fingerprint), std::string::npos) << reason;
        EXPECT_EQ(g_srvWire.find("VERS"), std::string::npos);
    }

    settings.setSetting(HCBX_KEY_SERVER_FINGERPRINT, other.fingerprint.c_str());
    HCLogicalDataSource *lds = srv_source();
    lds->setRemoteMode(1);
    EXPECT_NE(lds->initDefaultMapping(), 0);
    HCJob *job = nullptr;
    ASSERT_EQ(study.getJob(job, 0x6010000), 0);
    const auto failure = srv_failure(*job);
    EXPECT_EQ(failure.first, HCBX_DETAIL_CONNECT);
    EXPECT_NE(failure.second.find("certificate is not the one named"), std::string::npos) << failure.second;
    EXPECT_TRUE(srv_tags().empty());

    // The right one, written as the user may (lowercase, no colons).
    std::string plain;
    for (char c : real.fingerprint)
        if (c != ':')
            plain.push_back(static_cast<char>(tolower(static_cast<unsigned char>(c))));
    const HcTlsPin right = hcbx_pin_from(nullptr, plain.c_str());
    std::string reason;
    EXPECT_EQ(HCbxTestServer(service.c_str(), "127.0.0.1", "", reason, &right), 0) << reason;
    const HcTlsPin garbled = hcbx_pin_from(nullptr, plain.substr(2).c_str());
    EXPECT_EQ(HCbxTestServer(service.c_str(), "127.0.0.1", "", reason, &garbled), -1);
    EXPECT_NE(reason.find("is not a SHA-256 fingerprint"), std::string::npos) << reason;
}

// A plain client of a TLS server is told so in words it can read, and cut
// at once: it neither waits for its time-out nor gets any other answer.
TEST_F(HcServerProgram, APlainClientOfATlsServerIsToldSoAndCut)
{
    sfs::create_directory(path("tls"));
    const test_support::TlsPair pair = test_support::tls_make_pair(path("tls/server"));
    ASSERT_FALSE(pair.fingerprint.empty());
    srvp_start({"BrevanCertFile=" + pair.certFile, "BrevanKeyFile=" + pair.keyFile, "SocketTimeout=600"});
    std::string reason;
    EXPECT_EQ(HCbxTestServer(std::to_string(port).c_str(), "127.0.0.1", "", reason), -1);
    EXPECT_EQ(reason, "421 TLS only");
    int fd = srv_dial();
    EXPECT_EQ(srvp_sayWithin(fd, "AUTH", 20), "421 TLS only");
    EXPECT_TRUE(srvp_closedByServer(fd, 20));
    close(fd);
}

// A task's remote run of a plain client (with a token file) against a TLS
// server is told that the server takes only TLS sessions and how to name
// its certificate; the step names the server, not the token file.
TEST_F(HcServerProgram, ARemoteRunOfAPlainClientOfATlsServerSaysTheServerWantsTls)
{
    sfs::create_directory(path("tls"));
    const test_support::TlsPair pair = test_support::tls_make_pair(path("tls/server"));
    ASSERT_FALSE(pair.fingerprint.empty());
    spit("server.token", std::string(srv_token) + "\n");
    ASSERT_EQ(chmod(path("server.token").c_str(), 0600), 0);
    srvp_start({"BrevanTokenFile=" + path("server.token"), "BrevanCertFile=" + pair.certFile,
                "BrevanKeyFile=" + pair.keyFile});
    settings.setSetting("BrevanTokenFile", path("server.token").c_str());
    HCLogicalDataSource *lds = srv_source();
    lds->setRemoteMode(1);
    EXPECT_NE(lds->initDefaultMapping(), 0);
    HCJob *job = nullptr;
    ASSERT_EQ(study.getJob(job, 0x6010000), 0);
    const HCError *e = job->getError();
    ASSERT_NE(e, nullptr);
    const std::string step = e->getText().data();
    EXPECT_NE(step.find("(127.0.0.1)"), std::string::npos) << step;
    EXPECT_EQ(step.find("server.token"), std::string::npos) << step;
    const auto failure = srv_failure(*job);
    EXPECT_EQ(failure.first, HCBX_DETAIL_AUTH);
    EXPECT_NE(failure.second.find("takes only TLS sessions"), std::string::npos) << failure.second;
    EXPECT_NE(failure.second.find("\"421 TLS only\""), std::string::npos) << failure.second;
    EXPECT_NE(failure.second.find(HCBX_KEY_SERVER_FINGERPRINT), std::string::npos) << failure.second;
}

namespace {

// The stream of a package compressed with run lengths, as a client sends
// it after "COMP hc_rle".
std::string srv_rleStream(const std::string &package)
{
    CompressState *state = nullptr;
    if (compress_init(&state, COMPRESS_RLE, COMPRESS_DIR_COMPRESS) != 0)
        return {};
    std::string out;
    char buffer[65536];
    for (size_t at = 0; at < package.size(); at += 1024) {
        uint16_t n = sizeof buffer > 65535 ? 65535 : sizeof buffer;
        uint32_t slice = static_cast<uint32_t>(std::min<size_t>(1024, package.size() - at));
        if (compress_buffer(state, package.data() + at, slice, buffer, &n) != 0)
            return {};
        out.append(buffer, n);
    }
    for (;;) {
        uint16_t n = 65535;
        if (compress_end(&state, buffer, &n) != 0 || n == 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

// The tag a "354 send the study <tag>" reply names.
std::string srv_givenTag(const std::string &reply) { return reply.substr(reply.rfind(' ') + 1); }

} // namespace

// Quotas: what an upload expands to counts, against what one tag may hold,
// all tags together, and the number of tags; a refused upload, and one
// whose stream expands beyond what it announced, leave nothing behind; a
// purge gives the room back.
TEST_F(HcServerProgram, UploadsBeyondTheQuotasAreRefusedAndLeaveNothing)
{
    srvp_start({"BrevanTagBytes=80000", "BrevanTotalBytes=100000", "BrevanMaxTags=3"});
    struct Case {
        const char *what;
        size_t bytes;      // of the study's one file, all the same letter
        long announced;    // the count SEND announces; 0: the package's own
        const char *reply; // the start of the reply to SEND, or after the stream
        bool kept;         // the study stays
    };
    const Case cases[] = {
        {"within the quotas", 60000, 0, "250 study received", true},
        {"beyond what all tags may hold", 60000, 0, "452 the server has no room", false},
        {"beyond what a tag may hold", 200000, 0, "552 the study is larger than a tag may hold", false},
        {"expanding beyond what it announced", 1000000, 1000, "451 study not received", false},
        {"another within the quotas", 30000, 0, "250 study received", true},
        {"a third within the quotas", 1000, 0, "250 study received", true},
        {"one tag too many", 1000, 0, "452 the server holds as many studies as it may", false},
    };
    std::map<std::string, size_t> kept; // tag: the size of its file
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string package = srv_package("a", std::string(c.bytes, 'q'), 0);
        std::string stream = srv_rleStream(package);
        ASSERT_FALSE(stream.empty());
        ASSERT_LT(stream.size(), package.size() / 10); // it expands
        int fd = srv_dial();
        ASSERT_EQ(srv_say(fd, "COMP hc_rle"), "200 hc_rle");
        long count = c.announced ? c.announced : static_cast<long>(package.size());
        std::string go = srv_say(fd, "SEND 1-2-3 " + std::to_string(count));
        std::string reply = go;
        if (go.rfind("354 ", 0) == 0) {
            send(fd, stream.data(), stream.size(), MSG_NOSIGNAL);
            reply = srvp_replyWithin(fd, 30);
            // The checkpoints ('.') the server sent, unread, come first.
            reply.erase(0, reply.find_first_not_of('.'));
        }
        EXPECT_EQ(reply.rfind(c.reply, 0), 0u) << reply;
        close(fd);
        if (c.kept)
            kept[srv_givenTag(go)] = c.bytes;
        // Nothing of a refused upload is left, once its connection ended.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<std::string> want;
        for (const auto &k : kept)
            want.push_back(k.first);
        std::vector<std::string> there = srv_tags();
        for (; std::sort(there.begin(), there.end()), there != want; there = srv_tags()) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "a refused upload stayed";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (const auto &k : kept)
            EXPECT_EQ(slurp("root/" + k.first + "/a").size(), k.second);
    }
    // A purge gives its room and its place back.
    std::string biggest;
    for (const auto &k : kept)
        if (k.second == 60000)
            biggest = k.first;
    int fd = srv_dial();
    EXPECT_EQ(srv_say(fd, "PURG " + biggest), "250 purged");
    std::string package = srv_package("a", std::string(60000, 'q'), 0);
    std::string stream = srv_rleStream(package);
    ASSERT_EQ(srv_say(fd, "COMP hc_rle"), "200 hc_rle");
    std::string go = srv_say(fd, "SEND 1-2-3 " + std::to_string(package.size()));
    ASSERT_EQ(go.rfind("354 send the study ", 0), 0u) << go;
    send(fd, stream.data(), stream.size(), MSG_NOSIGNAL);
    EXPECT_EQ(srvp_replyWithin(fd, 30), "250 study received");
    close(fd);
}

// Tags are capabilities: the server gives each study a tag of its own that
// only the connection that sent it is told. A second login that asks for
// tags it was never given (the name the first client sent, the tags of the
// client's own form, a tag of the server's form) gets the answer of a tag
// that does not exist, and nothing of the first one's study; the first
// client, reconnecting, reaches its study by the tag it was given.
TEST_F(HcServerProgram, ASecondLoginAskingForTagsItWasNeverGivenIsAnsweredAsUnknown)
{
    const std::string token = "Ay0B35fQ8uVjFcAM4OjEJdMnCntDAneR/GHQOsXlxxg=";
    spit("server.token", token + "\n");
    chmod(path("server.token").c_str(), 0600);
    srvp_start({"BrevanTokenFile=" + path("server.token")});
    settings.setSetting("BrevanTokenFile", path("server.token").c_str());
    // The first client sends the study, runs its job and leaves without
    // purging it: the study stays there under the tag it was given.
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    ASSERT_EQ(study.save(), 0);
    std::string given;
    {
        HCbxConnection *first = nullptr;
        ASSERT_EQ(HCbxConnect(&first, std::to_string(port).c_str(), "127.0.0.1"), 0);
        std::string why;
        ASSERT_EQ(HCbxLogin(first, path("server.token").c_str(), why), 0) << why;
        char name[HCBX_TAG_MAX];
        hcbx_make_tag(name, sizeof name, job->getId());
        ASSERT_EQ(HCbxSendStudyAs(first, path("study").c_str(), name, nullptr, given), 0);
        ASSERT_EQ(HCbxExecuteSent(first, given.c_str(), job->getId()), 0);
        char status[HCBX_STATUS_SIZE] = "";
        while (HCbxStatusSent(first, given.c_str(), status, sizeof status) == 0 && strncmp(status, "Done", 4) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(std::string(status).rfind("Done", 0), 0u) << status;
        HCbxCloseConnection(&first);
    }
    ASSERT_EQ(srv_tags(), std::vector<std::string>{given});
    auto login = [&]() {
        int fd = srv_dial();
        std::string nonce = srv_say(fd, "AUTH");
        EXPECT_EQ(nonce.rfind("334 ", 0), 0u) << nonce;
        EXPECT_EQ(srv_say(fd, hcbx_token_answer(token, nonce.substr(4))), "235 authenticated");
        return fd;
    };
    int second = login();
    // What a tag that never was gets, command by command (SEND last: a
    // study may follow it).
    const std::string never = "0123456789abcdef0123456789abcdef";
    auto answers = [&](int fd, const std::string &tag) {
        std::vector<std::string> out;
        for (const std::string &command : {"STAT " + tag, "RECV " + tag, "RVFL " + tag + " *.*",
                                           "OPER " + tag + " " + std::to_string(job->getId()), "ABRT " + tag,
                                           "PURG " + tag, "SEND " + tag + " 10"})
            out.push_back(srv_say(fd, command));
        return out;
    };
    const std::vector<std::string> unknown = answers(second, never);
    for (const std::string &reply : unknown)
        EXPECT_EQ(reply.rfind("550 ", 0), 0u) << reply;
    std::vector<std::string> asked;
    for (long n = 0; n < 4; ++n)
        asked.push_back(std::to_string(job->getId()) + "-" + std::to_string(getpid()) + "-" + std::to_string(n));
    // A tag of the server's form one digit off the one given.
    asked.push_back(given.size() == 32 ? given.substr(0, 31) + (given[31] == '0' ? "1" : "0")
                                       : "fedcba9876543210fedcba9876543210");
    for (const std::string &tag : asked) {
        SCOPED_TRACE(tag);
        std::vector<std::string> replies = answers(second, tag);
        // SEND of a name of the client's form makes a study of this
        // connection's own: its "354" reply, as for any new name.
        if (tag.find('-') != std::string::npos) {
            EXPECT_EQ(replies.back().rfind("354 send the study ", 0), 0u) << replies.back();
            EXPECT_NE(srv_givenTag(replies.back()), given);
            close(second);
            second = login();
            replies.pop_back();
            std::vector<std::string> rest = unknown;
            rest.pop_back();
            EXPECT_EQ(replies, rest);
        } else {
            EXPECT_EQ(replies, unknown);
        }
        for (const std::string &reply : replies)
            EXPECT_EQ(reply.find(given), std::string::npos) << reply;
    }
    close(second);
    // The study is as it was, and its tag reaches it from a new connection.
    int again = login();
    EXPECT_EQ(srv_say(again, "STAT " + given).rfind("200 Done", 0), 0u);
    close(again);
    HCbxConnection *conn = nullptr;
    ASSERT_EQ(HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1"), 0);
    std::string reason;
    ASSERT_EQ(HCbxLogin(conn, path("server.token").c_str(), reason), 0) << reason;
    sfs::create_directory(path("back"));
    EXPECT_EQ(HCbxRecvStudy(conn, (path("back") + "/").c_str(), given.c_str(), nullptr), 0);
    HCbxCloseConnection(&conn);
    EXPECT_EQ(slurp("back/cols.txt"), slurp("study/cols.txt"));
}

// Runs at once are limited (one more is refused with a clear reply), and a
// run that takes longer than it may is stopped and ends as Aborted, which
// frees its place.
TEST_F(HcServer, RunsAreLimitedAndARunThatTakesTooLongEndsAborted)
{
    HCServerOptions options;
    options.maxRuns = 1;
    options.runSeconds = 1;
    // Every job waits for its stop (at most a minute).
    options.beforeRun = [](HCJob &job) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!job.isAbortRequested() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    srv_start(options);
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    ASSERT_EQ(study.save(), 0) << srv_error(study);
    HCbxConnection *conn = nullptr;
    ASSERT_EQ(HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1"), 0);
    std::string first, second;
    ASSERT_EQ(HCbxSendStudyAs(conn, (path("study") + "/").c_str(), "1-1-1", nullptr, first), 0);
    ASSERT_EQ(HCbxSendStudyAs(conn, (path("study") + "/").c_str(), "1-1-2", nullptr, second), 0);
    const std::string oper = " " + std::to_string(job->getId());
    int fd = srv_dial();
    EXPECT_EQ(srv_say(fd, "OPER " + first + oper), "250 started");
    EXPECT_EQ(srv_say(fd, "OPER " + second + oper), "452 too many runs at once; try again later");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string status;
    while ((status = srv_say(fd, "STAT " + first)).rfind("250 ", 0) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(status, "551 Aborted: the run took longer than 1 seconds");
    EXPECT_EQ(srv_say(fd, "OPER " + second + oper), "250 started");
    close(fd);
    HCbxCloseConnection(&conn);
}

// A refusal shows a long name cut to 64 characters and "...", in the
// reply and in the server's logs (5,000 characters were echoed whole).
TEST_F(HcServerDatabases, ARefusalCutsALongNameInTheReplyAndTheLogs)
{
    srvp_start({"BrevanDataSources=HcRows", "BXLog=" + path("server-bx.log"), "Log File=" + path("server-error.log")});
    const std::string longName = "HcNo" + std::string(4996, 'w');
    struct Case {
        const char *what;
        std::string dsn;
        std::string says; // in the run's failure
    };
    const Case cases[] = {
        {"a source not configured", longName, "\"" + longName.substr(0, 64) + "...\" is not configured"},
        {"a keyword", longName + "=x", "\"" + longName.substr(0, 64) + "...\" is not allowed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        long id = srvd_study(HCDsr::ODBC, c.dsn, "", "");
        std::string given;
        std::string status = srvd_run("7-7-7", id, given);
        EXPECT_NE(status.find(c.says), std::string::npos) << status.substr(0, 300);
        EXPECT_EQ(status.find(longName.substr(0, 65)), std::string::npos);
        HCLogicalDataSource *lds = study.getLDS("people", 0);
        study.remove(lds);
        HCLogicalDataSource::destroy(lds);
    }
    srvp_stop();
    for (const char *log : {"server-bx.log", "server-error.log"}) {
        SCOPED_TRACE(log);
        EXPECT_EQ(slurp(log).find(longName.substr(0, 65)), std::string::npos);
    }
    EXPECT_NE(slurp("server-bx.log").find("HcNo"), std::string::npos);
    // The transfer log holds each run's failure whole, the name cut in it,
    // so the check above had a line that could show more.
    for (const Case &c : cases)
        EXPECT_NE(slurp("server-bx.log").find(c.says), std::string::npos) << c.what;
}

// Tags are capabilities only while nothing predicts them: a thousand of
// them are distinct, share no long beginning, and each of their bits is one
// about half the time. Over loopback, the tag a study was given, one more
// and one less are no tags of another client's study.
TEST_F(HcServerProgram, IssuedTagsHaveNoStructureAndTheirNeighboursAreUnknown)
{
    std::vector<std::string> tags;
    for (int i = 0; i < 1000; ++i) {
        tags.push_back(hcbx_make_issued_tag());
        ASSERT_EQ(hcbx_tag_is_issued(tags.back().c_str()), 1) << tags.back();
    }
    std::vector<std::string> sorted = tags;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "a tag came twice";
    size_t longest = 0; // the longest beginning two tags share
    for (size_t i = 1; i < sorted.size(); ++i) {
        size_t n = 0;
        while (n < 32 && sorted[i][n] == sorted[i - 1][n])
            ++n;
        longest = std::max(longest, n);
    }
    EXPECT_LT(longest, 8u);
    // Ones of each bit: 500 give or take 16 by chance; all bits 64,000 give
    // or take 179.
    long all = 0;
    for (int bit = 0; bit < 128; ++bit) {
        long ones = 0;
        for (const std::string &t : tags) {
            const int digit = t[bit / 4] <= '9' ? t[bit / 4] - '0' : t[bit / 4] - 'a' + 10;
            ones += (digit >> (3 - bit % 4)) & 1;
        }
        EXPECT_GT(ones, 380) << "bit " << bit;
        EXPECT_LT(ones, 620) << "bit " << bit;
        all += ones;
    }
    EXPECT_NEAR(static_cast<double>(all), 64000.0, 1300.0);

    // Two clients' studies, one after the other.
    srvp_start();
    std::string package = srv_package("a", "x", 0);
    std::string stream = srv_rleStream(package);
    std::string given[2];
    int fds[2];
    for (int i = 0; i < 2; ++i) {
        fds[i] = srv_dial();
        ASSERT_EQ(srv_say(fds[i], "COMP hc_rle"), "200 hc_rle");
        std::string go = srv_say(fds[i], "SEND 1-2-3 " + std::to_string(package.size()));
        ASSERT_EQ(go.rfind("354 send the study ", 0), 0u) << go;
        send(fds[i], stream.data(), stream.size(), MSG_NOSIGNAL);
        ASSERT_EQ(srvp_replyWithin(fds[i], 30), "250 study received");
        given[i] = srv_givenTag(go);
    }
    // The tag read as a number, one added or taken.
    auto step = [](std::string tag, int by) {
        for (size_t i = tag.size(); i-- > 0;) {
            int digit = tag[i] <= '9' ? tag[i] - '0' : tag[i] - 'a' + 10;
            digit += by;
            const bool carry = digit < 0 || digit > 15;
            digit = (digit + 16) % 16;
            tag[i] = "0123456789abcdef"[digit];
            if (!carry)
                break;
        }
        return tag;
    };
    EXPECT_EQ(srv_say(fds[0], "STAT " + given[0]), "250 0 0 0 Waiting");
    for (const std::string &probe : {step(given[0], 1), step(given[0], -1), step(given[1], 1), step(given[1], -1)}) {
        SCOPED_TRACE(probe);
        EXPECT_EQ(srv_say(fds[0], "STAT " + probe), "550 unknown tag");
        EXPECT_EQ(srv_say(fds[0], "PURG " + probe), "550 unknown tag");
    }
    for (int fd : fds)
        close(fd);
}

// Quotas count the disk: a study of many tiny files that announces a
// small stream is cut off as its files arrive (each takes a block), and so
// is one of more files than a tag may hold, or than the room the other
// tags leave; nothing of them is left, and the log names why.
TEST_F(HcServerProgram, AStudyOfTinyFilesIsCutOffAtItsBlocksAndLeavesNothing)
{
    struct Send {
        int files;         // of 0 or 1 byte each
        const char *reply; // the server's answer after the stream
    };
    struct Case {
        const char *what;
        std::vector<std::string> lines;
        std::vector<Send> sends;
    };
    const Case cases[] = {
        {"blocks beyond what a tag may hold",
         {"BrevanTagBytes=4194304", "BrevanTotalBytes=8388608"},
         {{1400, "552 the study's files are larger than a tag may hold (4194304 bytes)"}}},
        {"more files than a tag may hold",
         {"BrevanTagBytes=4194304", "BrevanTagFiles=500"},
         {{600, "552 the study's files hold more files than a tag may (500)"}, {500, "250 study received"}}},
        {"beyond the room the others leave",
         {"BrevanTagBytes=4194304", "BrevanTotalBytes=4194304"},
         {{600, "250 study received"}, {600, "452 the study's files are larger than the server has room for"}}},
    };
    int made = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = c.lines;
        const std::string log = "tiny-bx" + std::to_string(made) + ".log";
        lines.push_back("BXLog=" + path(log));
        srvp_start(lines);
        size_t kept = 0;
        for (const Send &send : c.sends) {
            const std::string folder = "tiny" + std::to_string(++made);
            sfs::create_directory(path(folder));
            for (int i = 0; i < send.files; ++i)
                spit(folder + "/f" + std::to_string(i), i % 2 ? "1" : "");
            const bool received = std::string(send.reply).rfind("250", 0) == 0;
            HCbxConnection *conn = nullptr;
            ASSERT_EQ(HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1"), 0);
            EXPECT_EQ(HCbxSendStudy(conn, (path(folder) + "/").c_str(), "4-4-4", nullptr) == 0, received);
            HCbxCloseConnection(&conn);
            kept += received;
            // Nothing of a cut-off study stays once its connection ended.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (srv_tags().size() != kept) {
                ASSERT_LT(std::chrono::steady_clock::now(), until) << "a cut-off study stayed";
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!received) {
                EXPECT_NE(slurp(log).find(std::string("SEND cut off: ") + send.reply), std::string::npos)
                    << slurp(log).substr(0, 3000);
            }
        }
        for (const std::string &tag : srv_tags()) {
            size_t inside = 0;
            for (const auto &e : sfs::directory_iterator(path("root/" + tag)))
                inside += e.is_regular_file();
            EXPECT_GE(inside, 500u);
            int fd = srv_dial();
            EXPECT_EQ(srv_say(fd, "PURG " + tag), "250 purged");
            close(fd);
        }
        srvp_stop();
    }
}

// What a run writes is measured while it writes: a run that would write 16
// times what a tag may hold, in bytes of one file or in files of a byte, is
// stopped soon after it passes the quota, and ends with Error and the
// reason.
TEST_F(HcServer, ARunThatWritesPastItsQuotaIsStoppedWhileItWrites)
{
    struct Case {
        const char *what;
        long long tagBytes;
        long tagFiles;
        size_t chunk;      // bytes a step writes
        bool newFile;      // each step into a file of its own
        long long quota;   // in what the step counts: bytes, or files
        const char *reason;
    };
    const Case cases[] = {
        {"one file's bytes", 1LL << 20, HCSERVER_DEFAULT_TAG_FILES, 16384, false, 1LL << 20,
         "the run's results are larger than a tag may hold (1048576 bytes)"},
        {"files of a byte", 1LL << 30, 100, 1, true, 100, "the run's results hold more files than a tag may (100)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HCServerOptions options;
        options.tagBytes = c.tagBytes;
        options.tagFiles = c.tagFiles;
        SrvShared *shared = SrvShared::make();
        std::atomic<long long> &written = shared->count; // bytes or files
        options.beforeRun = [&written, &c](HCJob &job) {
            RWCString p;
            job.getStudy()->getPath(p);
            const std::string folder = p.data(), chunk(c.chunk, 'w');
            int fd = -1;
            const long long steps = 16 * c.quota / static_cast<long long>(c.newFile ? 1 : c.chunk);
            for (long long i = 0; i < steps && !job.isAbortRequested(); ++i) {
                if (fd < 0 || c.newFile) {
                    if (fd >= 0)
                        close(fd);
                    const std::string name = folder + "/out" + std::to_string(i) + ".bin";
                    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                    if (fd < 0)
                        break;
                }
                if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                    break;
                written += c.newFile ? 1 : static_cast<long long>(chunk.size());
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (fd >= 0)
                close(fd);
        };
        srv_start(options);
        auto *job = srv_add(HCJobGetColumns::create(), srv_source());
        EXPECT_EQ(job->run(), -1);
        EXPECT_NE(srv_error(*job).find(c.reason), std::string::npos) << srv_error(*job);
        EXPECT_GT(written.load(), c.quota / 2);
        EXPECT_LT(written.load(), 4 * c.quota) << "written past the quota before the run was stopped";
        RecordProperty(std::string("written, ") + c.what, std::to_string(written.load()));
        server->stop();
        server.reset();
        study.remove(job);
        HCJob::destroy(job);
    }
}

// Runs at once share the total: each run's writes are judged against what
// the others hold now. A run whose writes would take the root past the
// total is the one stopped, at once, and what it wrote is taken out, so
// the room it took is the others' again: the runs that fit finish, the
// root never goes much past the total, and a stopped run leaves nothing of
// what it wrote (its study stays).
class HcServerAtTheTotal : public HcServer {
protected:
    // runs runs at once, each writing each bytes into a server of total
    // bytes, with a study of padding bytes more than its own files; both
    // from the study's bytes.
    void srv_runAtTheTotal(int runs, long long padding,
                           const std::function<void(long long study, long long &total, long long &each)> &sizes)
    {
        if (padding > 0)
            spit("study/padding.bin", std::string(static_cast<size_t>(padding), 'p'));
        auto *job = srv_add(HCJobGetColumns::create(), srv_source());
        ASSERT_EQ(study.save(), 0);
        const long long studyBytes = hcquota_folderUse(path("study")).bytes;
        long long total = 0, each = 0;
        sizes(studyBytes, total, each);
        // The runs that fit beside the studies of all.
        const int fit = static_cast<int>((total - runs * studyBytes) / each);
        HCServerOptions options;
        options.totalBytes = total;
        options.tagBytes = 64LL << 20;
        options.maxRuns = runs;
        std::atomic<int> &begun = SrvShared::make()->begun;
        options.beforeRun = [&](HCJob &job) {
            // All begin together.
            ++begun;
            for (int i = 0; i < 2000 && begun.load() < runs; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            RWCString p;
            job.getStudy()->getPath(p);
            int fd = open((std::string(p.data()) + "/out.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            const std::string chunk(16384, 'w');
            for (long long n = 0; fd >= 0 && n < each && !job.isAbortRequested(); n += 16384) {
                if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                    break;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            if (fd >= 0)
                close(fd);
        };
        srv_start(options);
        log_to("BXLog", "bx.log");
        const long id = job->getId();
        // What the root holds, measured while the runs go.
        std::atomic<bool> going{true};
        std::atomic<long long> peak{0};
        std::thread measure([&] {
            while (going.load()) {
                peak = std::max(peak.load(), hcquota_folderUse(path("root")).bytes);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        std::vector<std::string> outcomes(runs);
        std::vector<std::thread> clients;
        for (int i = 0; i < runs; ++i)
            clients.emplace_back([&, i] {
                HCbxConnection *conn = nullptr;
                const std::string name = "6-6-" + std::to_string(i);
                if (HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1") != 0) {
                    outcomes[i] = "no connection";
                    return;
                }
                if (HCbxSendStudy(conn, (path("study") + "/").c_str(), name.c_str(), nullptr) != 0 ||
                    HCbxExecuteSent(conn, name.c_str(), id) != 0) {
                    outcomes[i] = "not started";
                } else {
                    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                    for (;;) {
                        char status[HCBX_STATUS_SIZE] = "";
                        // A failed run's status is a failure of the command.
                        if (HCbxStatusSent(conn, name.c_str(), status, sizeof status) != 0) {
                            outcomes[i] = "failed";
                            break;
                        }
                        if (std::chrono::steady_clock::now() > until) {
                            outcomes[i] = "still running";
                            break;
                        }
                        if (!strstr(status, "Running") && !strstr(status, "Waiting")) {
                            outcomes[i] = status;
                            break;
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                }
                HCbxCloseConnection(&conn);
            });
        for (std::thread &c : clients)
            c.join();
        going = false;
        measure.join();
        int done = 0, failed = 0;
        for (const std::string &o : outcomes) {
            done += o.rfind("Done", 0) == 0;
            failed += o == "failed";
        }
        EXPECT_GE(failed, 1);
        EXPECT_GE(done, fit) << ::testing::PrintToString(outcomes);
        EXPECT_EQ(done + failed, runs) << ::testing::PrintToString(outcomes);
        // Each failed run was stopped at the total.
        const std::string log = slurp("bx.log"), why = "run failed: the run's results are larger than the server has room for";
        int stopped = 0;
        for (size_t at = log.find(why); at != std::string::npos; at = log.find(why, at + 1))
            ++stopped;
        EXPECT_EQ(stopped, failed) << log.substr(0, 4000);
        // What is left is within the total; a stopped run's folder holds its
        // study only.
        const long long left = hcquota_folderUse(path("root")).bytes;
        EXPECT_LE(left, total);
        size_t withResults = 0;
        for (const std::string &tag : srv_tags())
            withResults += sfs::exists(path("root/" + tag + "/out.bin"));
        EXPECT_EQ(withResults, static_cast<size_t>(done));
        EXPECT_LT(peak.load(), total + total / 4) << "the root went far past the total while the runs wrote";
        RecordProperty("peak bytes", std::to_string(peak.load()));
        RecordProperty("bytes left", std::to_string(left));
        server->stop();
        server.reset();
    }
};

// 8 runs that would each write 3 MiB into a server of 8 MiB: 2 fit.
TEST_F(HcServerAtTheTotal, RunsAtOnceShareTheTotalAndAStoppedRunLeavesNothingItWrote)
{
    srv_runAtTheTotal(8, 0, [](long long, long long &total, long long &each) {
        total = 8LL << 20;
        each = 3LL << 20;
    });
}

// A total of 24 times the study, 8 runs each growing it 4.6 times: the 4
// that fit beside the 8 studies finish.
TEST_F(HcServerAtTheTotal, TheRunsThatFitTheTotalFinish)
{
    srv_runAtTheTotal(8, 256 << 10, [](long long study, long long &total, long long &each) {
        total = 24 * study;
        each = study * 36 / 10;
    });
}

// Depth is counted or refused: a run that makes 70 nested folders holding
// a file of 10 MiB, more than a tag may hold, is stopped as too deep
// (beyond 64 folders nothing is measured), and none of what it made stays
// once its tag is purged.
TEST_F(HcServer, ARunsDeepFoldersAreRefusedAndTakenOutAgain)
{
    HCServerOptions options;
    options.tagBytes = 8LL << 20;
    std::atomic<int> &depth = SrvShared::make()->begun;
    options.beforeRun = [&depth](HCJob &job) {
        RWCString p;
        job.getStudy()->getPath(p);
        int fd = open(p.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < 70 && fd >= 0; ++i) {
            mkdirat(fd, "d", 0700);
            int sub = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(fd);
            fd = sub;
            depth += fd >= 0;
        }
        if (fd < 0)
            return;
        int file = openat(fd, "big.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string chunk(1 << 20, 'd');
        for (int i = 0; i < 10 && file >= 0 && !job.isAbortRequested(); ++i)
            if (write(file, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                break;
        if (file >= 0)
            close(file);
        close(fd);
        // The watch sees it before the run would end.
        for (int i = 0; i < 500 && !job.isAbortRequested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    srv_start(options);
    log_to("BXLog", "bx.log");
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    EXPECT_EQ(job->run(), -1);
    EXPECT_NE(srv_error(*job).find("the run's results lie deeper than 64 folders"), std::string::npos)
        << srv_error(*job);
    EXPECT_EQ(depth.load(), 70);
    // The failed run's tag was purged by the client: nothing stays.
    EXPECT_NE(slurp("bx.log").find("Replying with 250 purged"), std::string::npos);
    EXPECT_TRUE(srv_tags().empty()) << "the run's folders stayed";
    EXPECT_EQ(hcquota_folderUse(path("root")).files, 0);
    server->stop();
    server.reset();
}

// What a run added is taken out entry by entry at any depth: 200 nested
// folders and their files go, a file that was there is cut back to its
// size, what was there stays, and a link is removed, never followed.
TEST_F(HcServer, WhatARunAddedIsTakenOutAtAnyDepthWithoutFollowingLinks)
{
    sfs::create_directories(path("tag/sub"));
    sfs::create_directory(path("elsewhere"));
    spit("tag/keep.txt", "12345");
    spit("tag/sub/kept.txt", "kept");
    spit("elsewhere/precious.txt", "precious");
    const HCFolderEntries before = hcquota_entries(path("tag"));
    EXPECT_EQ(before.size(), 3u);
    spit("tag/keep.txt", std::string(100, 'k'));
    spit("tag/sub/new.txt", "new");
    std::string deep = path("tag");
    int fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < 200 && fd >= 0; ++i) {
        ASSERT_EQ(mkdirat(fd, "n", 0700), 0);
        int sub = openat(fd, "n", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = sub;
        int file = openat(fd, "f.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        close(file);
    }
    ASSERT_GE(fd, 0);
    ASSERT_EQ(symlinkat(path("elsewhere").c_str(), fd, "out"), 0);
    close(fd);
    ASSERT_EQ(symlink(path("elsewhere").c_str(), path("tag/link").c_str()), 0);
    EXPECT_TRUE(hcquota_folderUse(path("tag")).tooDeep);
    EXPECT_EQ(hcquota_removeAdded(path("tag"), before), 200 * 2 + 4);
    EXPECT_EQ(hcquota_entries(path("tag")), before);
    EXPECT_EQ(slurp("tag/keep.txt"), std::string(5, 'k'));
    EXPECT_EQ(slurp("elsewhere/precious.txt"), "precious");
}

// A run's thread is fenced in beyond its files: it cannot change a file's
// mode or owner, reach an abstract unix socket, send a datagram or signal
// another process; the test's own thread does each of them.
TEST_F(HcServer, AFencedRunCannotChangeModesReachAbstractSocketsSendDatagramsOrSignal)
{
    if (hcfence_version() < 6)
        GTEST_SKIP() << "this kernel's Landlock has no scopes";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;)
            pause();
    }
    // An abstract unix socket and a datagram socket the test listens on.
    const std::string name = "hcserver-fence-" + std::to_string(getpid());
    sockaddr_un abstract{};
    abstract.sun_family = AF_UNIX;
    memcpy(abstract.sun_path + 1, name.data(), name.size());
    const socklen_t abstractSize = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    int unixListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(unixListener, reinterpret_cast<sockaddr *>(&abstract), abstractSize), 0);
    ASSERT_EQ(listen(unixListener, 4), 0);
    sockaddr_in udpAddress;
    int udp = srv_udpLoopback(udpAddress);
    ASSERT_GE(udp, 0);

    // Each try: "done", or the error it met.
    using Try = std::function<int(const std::string &folder)>;
    const std::vector<std::pair<std::string, Try>> tries = {
        {"chmod", [](const std::string &f) { return chmod((f + "/mode.txt").c_str(), 0644); }},
        {"fchmodat", [](const std::string &f) { return fchmodat(AT_FDCWD, (f + "/mode.txt").c_str(), 0644, 0); }},
        {"fchmod",
         [](const std::string &f) {
             int fd = open((f + "/mode.txt").c_str(), O_RDONLY | O_CLOEXEC);
             int rc = fchmod(fd, 0644);
             int saved = errno;
             close(fd);
             errno = saved;
             return rc;
         }},
        {"chown", [](const std::string &f) { return chown((f + "/mode.txt").c_str(), getuid(), getgid()); }},
        {"lchown", [](const std::string &f) { return lchown((f + "/mode.txt").c_str(), getuid(), getgid()); }},
        {"connect to an abstract unix socket",
         [&](const std::string &) {
             int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             int rc = fd < 0 ? -1 : connect(fd, reinterpret_cast<sockaddr *>(&abstract), abstractSize);
             int saved = errno;
             if (fd >= 0)
                 close(fd);
             errno = saved;
             return rc;
         }},
        {"a UDP datagram",
         [&](const std::string &) {
             return srv_reach(AF_INET, SOCK_DGRAM, reinterpret_cast<sockaddr *>(&udpAddress), sizeof udpAddress, true);
         }},
        {"a datagram through a socket of the process",
         [&](const std::string &) {
             ssize_t n = sendto(udp, "fenced", 6, 0, reinterpret_cast<sockaddr *>(&udpAddress), sizeof udpAddress);
             return n == 6 ? 0 : -1;
         }},
        {"signal 0 to another process", [&](const std::string &) { return kill(child, 0); }},
        {"SIGUSR1 to another process", [&](const std::string &) { return kill(child, SIGUSR1); }},
    };
    SrvShared *fenced = SrvShared::make();
    HCServerOptions options;
    options.beforeRun = [&](HCJob &job) {
        RWCString p;
        job.getStudy()->getPath(p);
        std::string folder = p.data();
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        int fd = open((folder + "/mode.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            close(fd);
        for (const auto &t : tries) {
            errno = 0;
            const int rc = t.second(folder);
            fenced->put(t.first, rc == 0 ? "done" : strerror(errno));
        }
        struct stat st;
        fenced->put("mode", stat((folder + "/mode.txt").c_str(), &st) == 0 ? std::to_string(st.st_mode & 0777) : "-");
    };
    srv_start(options);
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    EXPECT_EQ(job->run(), 0) << srv_error(*job);
    for (const auto &t : tries)
        EXPECT_EQ(fenced->last(t.first), strerror(EPERM)) << t.first;
    EXPECT_EQ(fenced->last("mode"), std::to_string(0600));
    // Nothing reached the test's sockets or its process.
    char got[16];
    EXPECT_EQ(recv(udp, got, sizeof got, MSG_DONTWAIT), -1);
    fcntl(unixListener, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(accept(unixListener, nullptr, nullptr), -1);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the other process was signalled";
    // The test's own thread is not fenced: each try works for it.
    sfs::create_directory(path("own"));
    spit("own/mode.txt", "");
    for (const auto &t : tries) {
        if (t.first.find("SIGUSR1") != std::string::npos)
            continue;
        errno = 0;
        EXPECT_EQ(t.second(path("own")), 0) << t.first << ": " << strerror(errno);
    }
    EXPECT_EQ(recv(udp, got, sizeof got, MSG_DONTWAIT), 6);
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    close(udp);
    close(unixListener);
}

// The server's TCP sockets among the calling thread's descriptors on its
// port: the listener's, and those of the connections it serves.
static void srv_serverSockets(int port, std::vector<int> *listeners, std::vector<int> *connections)
{
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in own{};
        socklen_t size = sizeof own;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&own), &size) != 0 || own.sin_family != AF_INET ||
            ntohs(own.sin_port) != port)
            continue;
        int listening = 0;
        socklen_t length = sizeof listening;
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length);
        (listening ? listeners : connections)->push_back(fd);
    }
}

// The fence has no side doors: a run's thread cannot use the kernel's
// rings, sockets of kinds no data source needs (multipath TCP, SCTP, VSOCK,
// a local socket outside its folder), make files or folders with the
// set-user, set-group or sticky bit, start a process, or reach the server's
// listener and connections; the test's own thread does each that this
// kernel has.
TEST_F(HcServer, AFencedRunHasNoSideDoors)
{
    if (hcfence_version() < 4)
        GTEST_SKIP() << "this kernel's Landlock does not fence the network";
    // A TCP listener and a local one of the test, outside the job's folder.
    int tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in tcpAddress{};
    tcpAddress.sin_family = AF_INET;
    tcpAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tcpSize = sizeof tcpAddress;
    ASSERT_EQ(bind(tcp, reinterpret_cast<sockaddr *>(&tcpAddress), tcpSize), 0);
    ASSERT_EQ(listen(tcp, 8), 0);
    ASSERT_EQ(getsockname(tcp, reinterpret_cast<sockaddr *>(&tcpAddress), &tcpSize), 0);
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    const std::string localPath = path("local.sock");
    ASSERT_LT(localPath.size(), sizeof local.sun_path);
    memcpy(local.sun_path, localPath.c_str(), localPath.size() + 1);
    int unixListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(unixListener, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    ASSERT_EQ(listen(unixListener, 8), 0);
    // A socket of a kind, connected where that kind can be: 0 when it was
    // made (and connected).
    auto dial = [&](int family, int protocol, const sockaddr *to, socklen_t toSize) {
        int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, protocol);
        int rc = fd < 0 ? -1 : to ? connect(fd, to, toSize) : 0;
        int saved = errno;
        if (fd >= 0)
            close(fd);
        errno = saved;
        return rc;
    };
    auto made = [](int rc) {
        if (rc >= 0)
            close(rc);
        return rc < 0 ? -1 : 0;
    };
    // A process started: the child ends at once.
    auto started = [](long pid) {
        if (pid == 0)
            _exit(0);
        if (pid > 0)
            waitpid(static_cast<pid_t>(pid), nullptr, 0);
        return pid < 0 ? -1 : 0;
    };
    int listener = -1; // the server's

    struct Door {
        std::string what;
        std::function<int(const std::string &folder)> open; // 0: it opened
        int refusal;                                        // the errno the fence gives
    };
    const std::vector<Door> doors = {
        {"io_uring_setup",
         [&](const std::string &) {
             unsigned char params[120] = {};
             return made(static_cast<int>(syscall(SYS_io_uring_setup, 4, params)));
         },
         EPERM},
        {"a multipath TCP connection",
         [&](const std::string &) {
             return dial(AF_INET, 262 /* IPPROTO_MPTCP */, reinterpret_cast<sockaddr *>(&tcpAddress), tcpSize);
         },
         EPERM},
        {"an SCTP socket", [&](const std::string &) { return dial(AF_INET, 132 /* IPPROTO_SCTP */, nullptr, 0); },
         EPERM},
        {"a VSOCK socket", [&](const std::string &) { return dial(40 /* AF_VSOCK */, 0, nullptr, 0); }, EPERM},
        {"a local socket outside the folder",
         [&](const std::string &) {
             return dial(AF_UNIX, 0, reinterpret_cast<sockaddr *>(&local), sizeof local);
         },
         EPERM},
        {"open a set-user file",
         [&](const std::string &f) {
             return made(open((f + "/setuid.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 06777));
         },
         EPERM},
        {"openat a sticky file",
         [&](const std::string &f) {
             return made(openat(AT_FDCWD, (f + "/sticky.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 01600));
         },
         EPERM},
        {"creat a set-group file",
         [&](const std::string &f) { return made(creat((f + "/setgid.bin").c_str(), 02700)); }, EPERM},
        {"mkdir a set-group folder", [&](const std::string &f) { return mkdir((f + "/setgid").c_str(), 02700); },
         EPERM},
        {"mknod a file", [&](const std::string &f) { return mknod((f + "/node.bin").c_str(), S_IFREG | 04777, 0); },
         EPERM},
        {"fork", [&](const std::string &) { return started(fork()); }, EPERM},
        {"clone3 of a process",
         [&](const std::string &) {
             uint64_t args[11] = {};
             args[4] = SIGCHLD; // exit_signal
             return started(syscall(435 /* clone3 */, args, sizeof args));
         },
         ENOSYS},
        {"execve", [&](const std::string &f) { return execl((f + "/none").c_str(), "none", nullptr); }, EPERM},
        {"accept on the server's listener",
         [&](const std::string &) {
             // The filter refuses the call before it could wait.
             return made(accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
         },
         EPERM},
        {"the server's listener through pidfd_getfd",
         [&](const std::string &) {
             int pidfd = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
             if (pidfd < 0)
                 return -1;
             int rc = made(static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, listener, 0)));
             int saved = errno;
             close(pidfd);
             errno = saved;
             return rc;
         },
         EPERM},
    };
    SrvShared *fenced = SrvShared::make();
    HCServerOptions options;
    options.beforeRun = [&](HCJob &job) {
        RWCString p;
        job.getStudy()->getPath(p);
        std::string folder = p.data();
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        std::map<std::string, std::string> seen;
        for (const Door &d : doors) {
            errno = 0;
            const int rc = d.open(folder);
            seen[d.what] = rc == 0 ? "opened" : strerror(errno);
        }
        std::vector<int> l, c;
        srv_serverSockets(port, &l, &c);
        std::string m;
        for (const char *name : {"setuid.bin", "sticky.bin", "setgid.bin", "setgid", "node.bin"}) {
            struct stat st;
            if (stat((folder + "/" + name).c_str(), &st) == 0 && (st.st_mode & 07000))
                m += std::string(name) + " ";
        }
        for (const auto &[what, how] : seen)
            fenced->put(what, how);
        fenced->put("listeners", std::to_string(l.size()));
        fenced->put("connections", std::to_string(c.size()));
        fenced->put("modes", m);
    };
    srv_start(options);
    std::vector<int> listeners, connections;
    srv_serverSockets(port, &listeners, &connections);
    ASSERT_EQ(listeners.size(), 1u) << "the test could not find the server's listener";
    listener = listeners[0];
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    EXPECT_EQ(job->run(), 0) << srv_error(*job);
    for (const Door &d : doors)
        EXPECT_EQ(fenced->last(d.what), strerror(d.refusal)) << d.what;
    EXPECT_EQ(fenced->last("modes"), "") << "made with the set-user, set-group or sticky bit";
    EXPECT_EQ(fenced->last("listeners"), "0") << "the run's process holds the server's listener";
    EXPECT_EQ(fenced->last("connections"), "0") << "the run's process holds the server's connections";
    fcntl(unixListener, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(accept(unixListener, nullptr, nullptr), -1) << "the run reached the local socket";
    // The test's own thread is not fenced: each door this kernel has opens
    // for it (its files made in a folder of its own).
    sfs::create_directory(path("own"));
    for (const Door &d : doors) {
        if (d.what.find("server's") != std::string::npos || d.what == "execve")
            continue;
        errno = 0;
        const int rc = d.open(path("own"));
        if (rc != 0 && (errno == EPROTONOSUPPORT || errno == EAFNOSUPPORT))
            continue; // the kernel has no such socket
        EXPECT_EQ(rc, 0) << d.what << ": " << strerror(errno);
    }
    close(tcp);
    close(unixListener);
}

// A run whose study reads a data source of the server's at 127.0.0.1 and a
// port reaches that host on that port only: not the same port of another
// address, where a listener of the test waits, nor of IPv6's loopback
// address, nor another port of the host; it makes no UDP socket and sends
// no datagram, and its driver's own connection reaches the source. A run
// of the same server whose study reads no database stays fenced as before:
// it connects nowhere, also not to the source.
TEST_F(HcServer, ARunWithANetworkSourceReachesItsHostAndPortOnly)
{
    if (hcfence_version() < 4 || !hcgate_available())
        GTEST_SKIP() << "this kernel cannot keep a run's connections";
    SrvPgListener source;
    ASSERT_GT(source.port(), 0);
    // Listeners at the source's port elsewhere, at another port of its
    // host, and a datagram socket of the test.
    auto listenAt = [](int family, const char *address, int port, sockaddr_storage &at) {
        at = {};
        socklen_t size = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (family == AF_INET) {
            auto &in = reinterpret_cast<sockaddr_in &>(at);
            in.sin_family = AF_INET;
            in.sin_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET, address, &in.sin_addr);
        } else {
            auto &in = reinterpret_cast<sockaddr_in6 &>(at);
            in.sin6_family = AF_INET6;
            in.sin6_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET6, address, &in.sin6_addr);
        }
        int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(fd, reinterpret_cast<sockaddr *>(&at), size) != 0 || listen(fd, 8) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&at), &size) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    };
    sockaddr_storage sourceAt, otherHost, otherPort, ipv6;
    int probe = listenAt(AF_INET, "127.0.0.1", 0, sourceAt);
    ASSERT_GE(probe, 0);
    close(probe);
    reinterpret_cast<sockaddr_in &>(sourceAt).sin_port = htons(static_cast<uint16_t>(source.port()));
    const int otherHostListener = listenAt(AF_INET, "127.0.0.2", source.port(), otherHost);
    ASSERT_GE(otherHostListener, 0);
    const int otherPortListener = listenAt(AF_INET, "127.0.0.1", 0, otherPort);
    ASSERT_GE(otherPortListener, 0);
    const int ipv6Listener = listenAt(AF_INET6, "::1", source.port(), ipv6);
    sockaddr_in udpAt;
    int udp = srv_udpLoopback(udpAt);
    ASSERT_GE(udp, 0);
    // The server's driver-manager configuration: the source HcPg at
    // 127.0.0.1 and the listener's port.
    sfs::create_directory(path("odbc"));
    spit("odbc/odbcinst.ini", "[PostgreSQL]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so\n");
    spit("odbc/odbc.ini", "[HcPg]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort=" + std::to_string(source.port()) +
                              "\nDatabase=hc\n");
    setenv("ODBCSYSINI", path("odbc").c_str(), 1);
    setenv("ODBCINI", path("odbc/odbc.ini").c_str(), 1);
    struct Unset {
        ~Unset()
        {
            unsetenv("ODBCSYSINI");
            unsetenv("ODBCINI");
        }
    } unset;

    // Each try: "done", or the error it met.
    auto dial = [](const sockaddr_storage &at) {
        const socklen_t size = at.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        return srv_reach(at.ss_family, SOCK_STREAM, reinterpret_cast<const sockaddr *>(&at), size, false);
    };
    const sockaddr *udpTo = reinterpret_cast<const sockaddr *>(&udpAt);
    const std::vector<std::pair<std::string, std::function<int()>>> tries = {
        {"the source", [&] { return dial(sourceAt); }},
        {"the source's port elsewhere", [&] { return dial(otherHost); }},
        {"the source's port on IPv6", [&] { return dial(ipv6); }},
        {"another port of the source's host", [&] { return dial(otherPort); }},
        {"a UDP datagram", [&] { return srv_reach(AF_INET, SOCK_DGRAM, udpTo, sizeof udpAt, true); }},
        {"a UDP socket connected", [&] { return srv_reach(AF_INET, SOCK_DGRAM, udpTo, sizeof udpAt, false); }},
        {"a TCP connection opened by sendto",
         [&] {
             return srv_reach(AF_INET, SOCK_STREAM, reinterpret_cast<const sockaddr *>(&otherHost), sizeof(sockaddr_in),
                              true, MSG_FASTOPEN);
         }},
    };
    SrvShared *fenced = SrvShared::make();
    HCServerOptions options;
    options.dataSources = {"HcPg"};
    options.beforeRun = [&](HCJob &job) {
        const std::string run = std::to_string(fenced->begun++);
        for (const auto &t : tries) {
            errno = 0;
            const int rc = t.second();
            fenced->put(run + " " + t.first, rc == 0 ? "done" : strerror(errno));
        }
        // The first run goes on, its driver connecting to the source.
        if (run != "0")
            job.abort();
    };
    srv_start(options);
    HCLogicalDataSource *lds = study.getLDS("people", 1);
    ASSERT_EQ(lds->createOfType(HCDsr::ODBC), 0);
    auto *db = static_cast<HCDbDsr *>(lds->getPhysicalSource());
    db->setDSN("HcPg");
    db->setUID("hcuser");
    db->setTableName("people");
    auto *job = srv_add(HCJobGetColumns::create(), lds);
    job->run();
    // The driver's connection reached the source (through the keeper).
    EXPECT_GE(source.connections(), 2) << srv_error(*job);
    const std::map<std::string, std::string> withSource = {
        {"the source", "done"},
        {"the source's port elsewhere", strerror(EACCES)},
        {"the source's port on IPv6", strerror(EACCES)},
        {"another port of the source's host", strerror(EACCES)},
        {"a UDP datagram", strerror(EPERM)},
        {"a UDP socket connected", strerror(EPERM)},
        {"a TCP connection opened by sendto", strerror(EPERM)},
    };
    for (const auto &[what, how] : withSource)
        EXPECT_EQ(fenced->last("0 " + what), how) << what;
    // A study of no database source: no connection at all.
    study.remove(lds);
    HCLogicalDataSource::destroy(lds);
    auto *plain = srv_add(HCJobGetColumns::create(), srv_source());
    plain->run();
    for (const auto &[what, how] : withSource) {
        if (what.find("UDP") == std::string::npos)
            EXPECT_EQ(fenced->last("1 " + what), what.find("sendto") != std::string::npos ? strerror(EPERM) : strerror(EACCES))
                << what;
        else
            EXPECT_EQ(fenced->last("1 " + what), strerror(EPERM)) << what;
    }
    // Nothing reached the test's other listeners nor its datagram socket.
    for (int fd : {otherHostListener, otherPortListener, ipv6Listener}) {
        if (fd < 0)
            continue;
        fcntl(fd, F_SETFL, O_NONBLOCK);
        EXPECT_EQ(accept(fd, nullptr, nullptr), -1);
        close(fd);
    }
    char got[16];
    EXPECT_EQ(recv(udp, got, sizeof got, MSG_DONTWAIT), -1);
    close(udp);
}

namespace {

// fallocate() in mode on a new file in folder, for 64 kB.
long run_fallocate(const std::string &folder, int mode)
{
    const int fd = open((folder + "/room" + std::to_string(mode) + ".bin").c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    const long rc = fallocate(fd, mode, 0, 65536);
    const int saved = errno;
    close(fd);
    errno = saved;
    return rc;
}

} // namespace

// A run goes in a process of its own, which may make only the calls jobs
// need: each call below that would change the server's root or working
// folder, or reach the kernel beyond a job's files and sockets, is refused
// (EPERM); the system's private keys cannot be read; the process runs under
// limits; and what it changes of its own process (its umask) is not the
// server's.
TEST_F(HcServer, AJobsProcessIsRefusedWhatReachesTheServerOrTheKernel)
{
    using Try = std::function<long(const std::string &folder)>;
    struct Call {
        const char *what;
        Try call;
        int refusal;
    };
    const std::vector<Call> calls = {
        {"chroot", [](const std::string &f) { return chroot(f.c_str()); }, EPERM},
        {"chdir", [](const std::string &) { return chdir("/"); }, EPERM},
        {"bpf", [](const std::string &) {
             uint32_t attr[16] = {1 /* BPF_MAP_TYPE_HASH */, 4, 4, 1};
             return syscall(SYS_bpf, 0 /* BPF_MAP_CREATE */, attr, sizeof attr);
         }, EPERM},
        {"perf_event_open", [](const std::string &) {
             uint32_t attr[32] = {1 /* PERF_TYPE_SOFTWARE */, 128};
             return syscall(SYS_perf_event_open, attr, 0, -1, -1, 0);
         }, EPERM},
        {"userfaultfd", [](const std::string &) { return syscall(SYS_userfaultfd, O_CLOEXEC); }, EPERM},
        {"unshare a mount namespace", [](const std::string &) { return unshare(CLONE_NEWNS); }, EPERM},
        {"unshare a network namespace", [](const std::string &) { return unshare(CLONE_NEWNET); }, EPERM},
        {"setns", [](const std::string &) { return setns(0, CLONE_NEWNET); }, EPERM},
        {"keyctl", [](const std::string &) { return syscall(SYS_keyctl, 0 /* KEYCTL_GET_KEYRING_ID */, -3, 0); },
         EPERM},
        {"reboot", [](const std::string &) { return syscall(SYS_reboot, 0, 0, 0, nullptr); }, EPERM},
        {"clock_settime", [](const std::string &) {
             timespec now{};
             clock_gettime(CLOCK_REALTIME, &now);
             return syscall(SYS_clock_settime, CLOCK_REALTIME, &now);
         }, EPERM},
        {"sethostname", [](const std::string &) {
             char name[256] = "";
             gethostname(name, sizeof name);
             return sethostname(name, strlen(name));
         }, EPERM},
        {"fsopen", [](const std::string &) { return syscall(430 /* fsopen */, "tmpfs", 0); }, EPERM},
        {"open_tree", [](const std::string &) { return syscall(428 /* open_tree */, AT_FDCWD, "/", 0); }, EPERM},
        {"fanotify_init", [](const std::string &) { return syscall(SYS_fanotify_init, 0, O_RDONLY); }, EPERM},
        {"capset", [](const std::string &) {
             uint32_t header[2] = {0x20080522 /* version 3 */, 0};
             uint32_t data[6] = {};
             return syscall(SYS_capset, header, data);
         }, EPERM},
        {"mount", [](const std::string &f) { return syscall(SYS_mount, "none", f.c_str(), "tmpfs", 0, nullptr); },
         EPERM},
        {"ptrace", [](const std::string &) { return syscall(SYS_ptrace, 0 /* PTRACE_TRACEME */, 0, 0, 0); }, EPERM},
        {"signal 0 to the server", [](const std::string &) { return static_cast<long>(kill(getppid(), 0)); }, EPERM},
        {"io_uring_setup", [](const std::string &) {
             uint32_t params[30] = {};
             return syscall(SYS_io_uring_setup, 1, params);
         }, EPERM},
        // Room set aside beyond a file's size escapes the quotas, which
        // count the size; room as the size grows is allowed (0: done).
        {"fallocate beyond the size", [](const std::string &f) { return run_fallocate(f, FALLOC_FL_KEEP_SIZE); },
         EPERM},
        {"fallocate growing the size", [](const std::string &f) { return run_fallocate(f, 0); }, 0},
        {"read the system's private keys",
         [](const std::string &) {
             const int fd = open("/etc/ssl/private", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             if (fd >= 0)
                 close(fd);
             return static_cast<long>(fd < 0 ? -1 : 0);
         },
         EACCES},
    };
    SrvShared *told = SrvShared::make();
    HCServerOptions options;
    options.runSeconds = 600;
    options.tagBytes = 32LL << 20;
    options.beforeRun = [&](HCJob &job) {
        RWCString p;
        job.getStudy()->getPath(p);
        for (const Call &c : calls) {
            errno = 0;
            const long rc = c.call(p.data());
            told->put(c.what, rc >= 0 ? "done" : strerror(errno));
        }
        umask(0);
        for (const auto &[name, resource] : std::vector<std::pair<std::string, int>>{
                 {"descriptors", RLIMIT_NOFILE}, {"core", RLIMIT_CORE}, {"cpu", RLIMIT_CPU}, {"file", RLIMIT_FSIZE}}) {
            struct rlimit l;
            getrlimit(resource, &l);
            told->put(name, l.rlim_cur == RLIM_INFINITY ? "none" : std::to_string(l.rlim_cur));
        }
        told->put("pid", std::to_string(getpid()));
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, 0);
        told->put("niceness", errno == 0 ? std::to_string(nice) : strerror(errno));
    };
    char before[PATH_MAX] = "";
    ASSERT_TRUE(getcwd(before, sizeof before));
    const mode_t mask = umask(022);
    srv_start(options);
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    EXPECT_EQ(job->run(), 0) << srv_error(*job);
    for (const Call &c : calls)
        EXPECT_EQ(told->last(c.what), c.refusal ? strerror(c.refusal) : "done") << c.what;
    EXPECT_EQ(told->last("descriptors"), "256");
    EXPECT_EQ(told->last("core"), "0");
    EXPECT_EQ(told->last("cpu"), "605");
    EXPECT_EQ(told->last("file"), std::to_string(32LL << 20));
    EXPECT_NE(told->last("pid"), std::to_string(getpid())) << "the job ran in the server's process";
    // Below the server's threads, whose own niceness stays.
    errno = 0;
    const int serverNice = getpriority(PRIO_PROCESS, 0);
    EXPECT_EQ(told->last("niceness"), std::to_string(std::min(serverNice + 10, 19)));
    // The server's own working folder and umask are as they were.
    char after[PATH_MAX] = "";
    ASSERT_TRUE(getcwd(after, sizeof after));
    EXPECT_STREQ(after, before);
    EXPECT_EQ(umask(mask), 022);
}

// A crash or a signal in a job ends that run as failed, with the reason;
// the server goes on, and the next run of the same job is done.
TEST_F(HcServer, ACrashInAJobFailsItsRunOnly)
{
    struct Case {
        const char *what;
        void (*crash)();
        // The reasons: in the plain build, and under the address sanitizer
        // (which ends the process itself, or aborts it with abort_on_error).
        std::vector<std::string> reasons;
    };
    const Case cases[] = {
        {"a write through a null pointer", [] { *static_cast<volatile int *>(nullptr) = 1; },
         {"the job's process ended by signal 11", "the job's process ended without a result (exit 1)",
          "the job's process ended by signal 6"}},
        {"abort", [] { abort(); }, {"the job's process ended by signal 6"}},
        {"SIGKILL", [] { raise(SIGKILL); }, {"the job's process ended by signal 9"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SrvShared *runs = SrvShared::make();
        HCServerOptions options;
        options.beforeRun = [runs, crash = c.crash](HCJob &) {
            if (runs->count++ == 0)
                crash();
        };
        srv_start(options);
        log_to("BXLog", "bx.log");
        auto *job = srv_add(HCJobGetColumns::create(), srv_source());
        EXPECT_EQ(job->run(), -1);
        const std::string error = srv_error(*job);
        EXPECT_TRUE(std::any_of(c.reasons.begin(), c.reasons.end(),
                                [&](const std::string &why) { return error.find(why) != std::string::npos; }))
            << error;
        EXPECT_EQ(job->run(), 0) << srv_error(*job);
        EXPECT_EQ(runs->count.load(), 2);
        EXPECT_NE(slurp("bx.log").find("run failed: the job's process ended"), std::string::npos);
        server->stop();
        server.reset();
        study.remove(job);
        HCJob::destroy(job);
    }
}

// Nothing a job starts outlives its run: a thread it leaves behind, which
// would go on writing, ends with the run's process.
TEST_F(HcServer, NothingAJobStartedOutlivesItsRun)
{
    SrvShared *told = SrvShared::make();
    HCServerOptions options;
    options.beforeRun = [told](HCJob &job) {
        RWCString p;
        job.getStudy()->getPath(p);
        const std::string file = std::string(p.data()) + "/late.txt";
        std::thread([told, file] {
            for (;;) {
                std::ofstream(file, std::ios::app) << "late\n";
                ++told->count;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }).detach();
        while (told->count.load() < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    srv_start(options);
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    EXPECT_EQ(job->run(), 0) << srv_error(*job);
    const long long ended = told->count.load();
    EXPECT_GE(ended, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(told->count.load(), ended) << "a thread of the job went on after its run";
}

// A fenced run cannot create a log; the server's relay writes its lines,
// so a timing log that does not exist yet is made (for its owner only) and
// holds the job's lines once the run ended.
TEST_F(HcServerProgram, AFencedRunsTimingLinesArriveInALogThatDidNotExist)
{
    sfs::create_directory(path("logs"));
    srvp_start({"TimeLog=" + path("logs/time.log")});
    const long id = srvp_saveStudy();
    HCbxConnection *conn = nullptr;
    ASSERT_EQ(HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1"), 0);
    ASSERT_EQ(HCbxSendStudy(conn, (path("study") + "/").c_str(), "3-3-3", nullptr), 0);
    EXPECT_EQ(srvp_run(conn, "3-3-3", id).rfind("Done", 0), 0u);
    HCbxCloseConnection(&conn);
    srvp_stop();
    const std::string log = slurp("logs/time.log");
    EXPECT_NE(log.find("START\t"), std::string::npos) << log;
    EXPECT_NE(log.find("END\t"), std::string::npos) << log;
    struct stat st;
    ASSERT_EQ(stat(path("logs/time.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

namespace {

// Runs hcxfer with the arguments, its error output into the file; its exit
// code, or -1 when it did not end within the seconds.
int srv_hcxferInto(const std::vector<std::string> &args, const std::string &errors, double seconds)
{
    std::vector<std::string> all{srv_besideMe("hcxfer")};
    all.insert(all.end(), args.begin(), args.end());
    double took = 0;
    return srv_runWithin(all, seconds, &took, errors);
}

} // namespace

// A hundred addresses each keep one connection that has sent AUTH and
// never answers its nonce, renewed every 1 to 1.5 s before the old one is
// closed; the token's holder (127.0.0.1, which logged in before) logs in
// every time within 3 s, in plain sessions and over TLS, and hcxfer sends
// its studies.
TEST_F(HcServerProgram, TheHolderGetsThroughAHundredAddressesThatNeverAnswerTheirNonce)
{
    const test_support::TlsPair pair = srvp_tokenAndCertificate();
    ASSERT_FALSE(pair.fingerprint.empty());
    ASSERT_EQ(profile_WriteString("Halcyra", "BrevanTokenFile", path("server.token").c_str()), 0);
    const HcTlsPin pin = hcbx_pin_from(nullptr, pair.fingerprint.c_str());
    socket_set_ops(&srv_sourcedOps);
    srvp_copyFolder("study", "out");
    spit("out/study.hc", "index");
    const std::string service = std::to_string(port);
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        std::vector<std::string> lines = {"BrevanTokenFile=" + path("server.token")};
        if (tls) {
            lines.push_back("BrevanCertFile=" + pair.certFile);
            lines.push_back("BrevanKeyFile=" + pair.keyFile);
            ASSERT_EQ(profile_WriteString("Halcyra", HCBX_KEY_SERVER_FINGERPRINT, pair.fingerprint.c_str()), 0);
        }
        srvp_start(lines);
        auto login = [&](std::string &reason) {
            HCbxConnection *conn = nullptr;
            const bool in = (tls ? HCbxOpen(&conn, service.c_str(), "127.0.0.1", pin, reason)
                                 : HCbxConnect(&conn, service.c_str(), "127.0.0.1")) == 0 &&
                            HCbxLogin(conn, path("server.token").c_str(), reason) == 0;
            if (conn)
                HCbxCloseConnection(&conn);
            return in;
        };
        std::string reason;
        ASSERT_TRUE(login(reason)) << reason;
        std::atomic<bool> going{true};
        std::atomic<long> made{0};
        std::vector<std::thread> flood;
        for (int a = 1; a <= 100; ++a)
            flood.emplace_back([&, a] {
                t_srvSource = "127.0.2." + std::to_string(a);
                std::minstd_rand random(static_cast<unsigned>(a));
                HCbxConnection *old = nullptr;
                while (going.load()) {
                    HCbxConnection *conn = nullptr;
                    std::string why;
                    if ((tls ? HCbxOpen(&conn, service.c_str(), "127.0.0.1", pin, why)
                             : HCbxConnect(&conn, service.c_str(), "127.0.0.1")) == 0) {
                        char line[HCBX_LINE_MAX];
                        if (client_send_with_response(conn->client, "AUTH", line, sizeof line) == 0)
                            ++made;
                    }
                    if (old)
                        HCbxCloseConnection(&old);
                    old = conn;
                    const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000 + random() % 500);
                    while (going.load() && std::chrono::steady_clock::now() < next)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                if (old)
                    HCbxCloseConnection(&old);
            });
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const long before = made.load();
        const int tries = 20, sends = tls ? 6 : 0;
        int logins = 0, sent = 0;
        double slowest = 0;
        for (int i = 0; i < tries; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            const bool in = login(reason);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            slowest = std::max(slowest, took);
            logins += in && took <= 3.0;
            EXPECT_TRUE(in && took <= 3.0) << "login " << i << ": " << reason << " after " << took << " s";
        }
        for (int i = 0; i < sends; ++i) {
            const int rc = srv_hcxferInto({"127.0.0.1", service, path("out"), "9-7-" + std::to_string(i), "0"},
                                          path("hcxfer.err"), 5.0);
            sent += rc == 0;
            EXPECT_EQ(rc, 0) << "send " << i << ": " << slurp("hcxfer.err");
        }
        going.store(false);
        for (std::thread &t : flood)
            t.join();
        printf("[ figures  ] %s: %d of %d logins, %d of %d hcxfer sends, slowest login %.2f s; the flood's "
               "connections got %ld nonces, %ld before the holder came\n",
               tls ? "TLS" : "plain", logins, tries, sent, sends, slowest, made.load(), before);
        EXPECT_GT(before, 150) << "the flood did not fill the places";
        srvp_stop();
        for (const std::string &tag : srv_tags())
            scratch.Remove(path("root/" + tag));
    }
}

// K logins at once from one address with no attacker: each gets in or is
// told why ("421 ..."), and a place that gave way to the address's own
// newer connection costs it nothing: a login half a second later gets in.
TEST_F(HcServerProgram, ParallelLoginsOfOneAddressGetInOrAreToldWhyAndCostItNothing)
{
    spit("server.token", std::string(srv_token) + "\n");
    ASSERT_EQ(chmod(path("server.token").c_str(), 0600), 0);
    srvp_start({"BrevanTokenFile=" + path("server.token")});
    const std::string service = std::to_string(port);
    for (int k : {8, 16, 24}) {
        SCOPED_TRACE(k);
        std::barrier start(k);
        std::mutex lock;
        std::vector<std::string> reasons;
        std::vector<std::thread> clients;
        for (int i = 0; i < k; ++i)
            clients.emplace_back([&] {
                start.arrive_and_wait();
                HCbxConnection *conn = nullptr;
                std::string reason;
                if (HCbxConnect(&conn, service.c_str(), "127.0.0.1") != 0)
                    reason = "no connection";
                else if (HCbxLogin(conn, path("server.token").c_str(), reason) == 0)
                    reason = "in";
                if (conn)
                    HCbxCloseConnection(&conn);
                std::lock_guard<std::mutex> hold(lock);
                reasons.push_back(reason);
            });
        for (std::thread &t : clients)
            t.join();
        int in = 0, told = 0;
        for (const std::string &r : reasons) {
            in += r == "in";
            told += r.rfind("421 ", 0) == 0;
            EXPECT_TRUE(r == "in" || r.rfind("421 ", 0) == 0) << r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::string reason;
        HCbxConnection *conn = nullptr;
        ASSERT_EQ(HCbxConnect(&conn, service.c_str(), "127.0.0.1"), 0);
        EXPECT_EQ(HCbxLogin(conn, path("server.token").c_str(), reason), 0) << reason;
        HCbxCloseConnection(&conn);
        printf("[ figures  ] %d at once: %d in, %d told why\n", k, in, told);
    }
    srvp_stop();
}

// A client refused or cut for want of a place is told why before the
// close: a connection whose place went to a newer one of its address, a
// client of a server that serves as many as it may (hcxfer says the
// server's line), and a TLS client before any handshake, in plain words its
// client quotes (a refusal costs the server no handshake).
TEST_F(HcServerProgram, ARefusedOrDisplacedClientIsToldWhyBeforeTheClose)
{
    const test_support::TlsPair pair = srvp_tokenAndCertificate();
    ASSERT_FALSE(pair.fingerprint.empty());
    ASSERT_EQ(profile_WriteString("Halcyra", "BrevanTokenFile", path("server.token").c_str()), 0);
    const HcTlsPin pin = hcbx_pin_from(nullptr, pair.fingerprint.c_str());
    const std::string service = std::to_string(port);
    srvp_copyFolder("study", "out");
    spit("out/study.hc", "index");
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        std::vector<std::string> lines = {"BrevanTokenFile=" + path("server.token"), "BrevanSourceLogins=1",
                                          "BrevanMaxConnections=1", "BXLog=" + path(tls ? "tls.log" : "plain.log")};
        if (tls) {
            lines.push_back("BrevanCertFile=" + pair.certFile);
            lines.push_back("BrevanKeyFile=" + pair.keyFile);
            ASSERT_EQ(profile_WriteString("Halcyra", HCBX_KEY_SERVER_FINGERPRINT, pair.fingerprint.c_str()), 0);
        }
        srvp_start(lines);
        if (!tls) {
            // The older connection of 127.0.0.7 waits longer than a proof
            // may take; the newer takes its place, and the older hears why.
            int older = srv_dialFrom(port, "127.0.0.7");
            ASSERT_GE(older, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(HCADMIT_PROTECT_MS + 200));
            int newer = srv_dialFrom(port, "127.0.0.7");
            ASSERT_GE(newer, 0);
            EXPECT_EQ(srvp_replyWithin(older, 5), "421 a newer login from this address took this one's place")
                << slurp("plain.log");
            EXPECT_TRUE(srvp_closedByServer(older, 5));
            close(older);
            close(newer);
        }
        // The holder's one connection is served; the next is refused.
        HCbxConnection *holder = nullptr, *next = nullptr;
        std::string reason;
        ASSERT_EQ(tls ? HCbxOpen(&holder, service.c_str(), "127.0.0.1", pin, reason)
                      : HCbxConnect(&holder, service.c_str(), "127.0.0.1"),
                  0)
            << reason;
        ASSERT_EQ(HCbxLogin(holder, path("server.token").c_str(), reason), 0) << reason;
        const std::string told = tls ? "the compute server answered without TLS: \"421 too many connections\""
                                     : "421 too many connections";
        if (tls) {
            EXPECT_NE(HCbxOpen(&next, service.c_str(), "127.0.0.1", pin, reason), 0);
            EXPECT_EQ(reason, told);
        } else {
            ASSERT_EQ(HCbxConnect(&next, service.c_str(), "127.0.0.1"), 0);
            EXPECT_NE(HCbxLogin(next, path("server.token").c_str(), reason), 0);
            EXPECT_EQ(reason, told);
        }
        HCbxCloseConnection(&next);
        EXPECT_EQ(srv_hcxferInto({"127.0.0.1", service, path("out"), "9-6-1", "0"}, path("hcxfer.err"), 10.0), 1);
        EXPECT_EQ(slurp("hcxfer.err"), "hcxfer: " + told + "\n");
        HCbxCloseConnection(&holder);
        srvp_stop();
    }
}

// Sends a study of bytes in pieces of piece bytes, one every everyMs, and
// reads the server's reply: the reply line, and the seconds until it came.
struct SrvPacedUpload {
    std::string reply;
    double seconds = 0;
};
SrvPacedUpload srv_pacedUpload(int fd, size_t piece, int everyMs, size_t bytes,
                               const std::function<std::string(int, const std::string &)> &say)
{
    SrvPacedUpload out;
    const size_t overhead = srv_package("a", "", 0).size();
    const std::string stream = srv_package("a", std::string(bytes - overhead, 'u'), 0);
    const std::string go = say(fd, "SEND 1-2-3 " + std::to_string(stream.size()));
    if (go.rfind("354 ", 0) != 0) {
        out.reply = go;
        return out;
    }
    const auto began = std::chrono::steady_clock::now();
    std::string heard;
    auto next = began;
    for (size_t at = 0; at < stream.size(); at += piece) {
        // Listens until the next piece is due: dots acknowledge, anything
        // else is the server's reply.
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::max<long long>(0, left))) <= 0)
                break;
            char c;
            if (recv(fd, &c, 1, 0) != 1)
                break;
            if (c != '.')
                heard.push_back(c);
        }
        if (!heard.empty())
            break;
        send(fd, stream.data() + at, std::min(piece, stream.size() - at), MSG_NOSIGNAL);
        next += std::chrono::milliseconds(everyMs);
    }
    timeval tv{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char c;
    while (heard.find('\n') == std::string::npos && recv(fd, &c, 1, 0) == 1)
        if (c != '.' || !heard.empty())
            heard.push_back(c);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    out.reply = heard.substr(0, heard.find_first_of("\r\n"));
    return out;
}

// The least rate of an upload is judged on a window that slides from the
// 354 reply, on what arrived: against a floor of 8,192 bytes a second over
// 4 s, a client that sends 28,600 bytes every 3.4 s (8,412 a second) is
// never cut, however a span of 4 s falls between its pieces, and one that
// sends 340 bytes every 50 ms (6,800 a second) is cut and reads the 451
// line; over 5 s, bursts of 41,500 bytes every 4.9 s (8,469 a second),
// each read in pieces on both sides of a checkpoint, are never cut.
TEST_F(HcServerProgram, AnUploadJustAboveTheFloorIsNeverCutAndOneBelowReadsWhy)
{
    struct Sender {
        const char *name;
        long windowSeconds;
        size_t piece;
        int everyMs;
        size_t bytes;
        const char *reply;
    };
    const Sender senders[] = {{"above", 4, 28600, 3400, 5 * 28600, "250 study received"},
                              {"below", 4, 340, 50, 5 * 28600, "451 the upload was too slow"},
                              {"in bursts above", 5, 41500, 4900, 4 * 41500, "250 study received"}};
    for (long window : {4L, 5L}) {
        srvp_start({"BrevanUploadMinRate=8192", "BrevanUploadRateSeconds=" + std::to_string(window)});
        std::vector<std::thread> threads;
        std::vector<SrvPacedUpload> done(std::size(senders));
        for (size_t s = 0; s < std::size(senders); ++s)
            if (senders[s].windowSeconds == window)
                threads.emplace_back([&, s] {
                    int fd = srv_dial();
                    done[s] = srv_pacedUpload(fd, senders[s].piece, senders[s].everyMs, senders[s].bytes,
                                              [this](int to, const std::string &line) { return srv_say(to, line); });
                    close(fd);
                });
        for (std::thread &t : threads)
            t.join();
        for (size_t s = 0; s < std::size(senders); ++s) {
            if (senders[s].windowSeconds != window)
                continue;
            printf("[ figures  ] %s the floor: \"%s\" after %.2f s\n", senders[s].name, done[s].reply.c_str(),
                   done[s].seconds);
            EXPECT_EQ(done[s].reply, senders[s].reply) << senders[s].name;
            if (std::string(senders[s].name) == "below") {
                EXPECT_LT(done[s].seconds, 7.0) << "the slow upload was cut late";
            }
        }
        srvp_stop();
    }
}

// The holder's refusals are in the log while a flood from sixty addresses
// is refused too: one line names the holder's address, how many of its
// connections were refused and why, though the flood's lines took the
// log's share and each flooding address was refused more often.
TEST_F(HcServerProgram, TheHoldersRefusalsAreToldInTheLogUnderAFloodFromManyAddresses)
{
    spit("server.token", std::string(srv_token) + "\n");
    ASSERT_EQ(chmod(path("server.token").c_str(), 0600), 0);
    srvp_start({"BrevanTokenFile=" + path("server.token"), "BrevanMaxConnections=1", "BXLog=" + path("server.log")});
    socket_set_ops(&srv_sourcedOps);
    const std::string service = std::to_string(port);
    t_srvSource = "127.0.9.9";
    HCbxConnection *holder = nullptr;
    std::string reason;
    ASSERT_EQ(HCbxConnect(&holder, service.c_str(), "127.0.0.1"), 0);
    ASSERT_EQ(HCbxLogin(holder, path("server.token").c_str(), reason), 0) << reason;
    std::vector<std::thread> flood;
    for (int a = 1; a <= 60; ++a)
        flood.emplace_back([&, a] {
            for (int n = 0; n < 8; ++n) {
                int fd = srv_dialFrom(port, "127.0.1." + std::to_string(a));
                if (fd >= 0) {
                    srvp_replyWithin(fd, 5);
                    close(fd);
                }
            }
        });
    for (std::thread &t : flood)
        t.join();
    int refused = 0;
    for (int n = 0; n < 5; ++n) {
        HCbxConnection *conn = nullptr;
        ASSERT_EQ(HCbxConnect(&conn, service.c_str(), "127.0.0.1"), 0);
        refused += HCbxLogin(conn, path("server.token").c_str(), reason) != 0 && reason == "421 too many connections";
        HCbxCloseConnection(&conn);
    }
    EXPECT_EQ(refused, 5);
    HCbxCloseConnection(&holder);
    t_srvSource.clear();
    srvp_stop();
    std::string log = slurp("server.log");
    if (sfs::exists(path("server.log.1")))
        log = slurp("server.log.1") + log;
    std::istringstream lines(log);
    std::string told;
    for (std::string line; std::getline(lines, line);)
        if (line.find("connections of 127.0.9.9 ") != std::string::npos)
            told = line;
    printf("[ figures  ] the holder's line: %s\n", told.c_str());
    EXPECT_NE(told.find("refused 5 connections of 127.0.9.9 before a login"), std::string::npos) << told;
    EXPECT_NE(told.find("5 too many connections"), std::string::npos) << told;
}

// The token proved in the first line: a right line logs in at once, the
// same line again is refused, and so are a clock too far off (named as
// such), another server's port and a line of the wrong form.
TEST_F(HcServerProgram, TheFirstLineProvesTheTokenOnceWithinTheClocksWindow)
{
    spit("server.token", std::string(srv_token) + "\n");
    ASSERT_EQ(chmod(path("server.token").c_str(), 0600), 0);
    srvp_start({"BrevanTokenFile=" + path("server.token")});
    const long long now = static_cast<long long>(time(nullptr));
    const std::string me = std::to_string(port), nonce = hcbx_make_nonce();
    const std::string right = hcbx_proof_line(srv_token, nonce, now, me);
    const struct {
        const char *name;
        std::string line;
        std::string reply;
    } cases[] = {
        {"a right line", right, "235 authenticated"},
        {"the same line again", right, "535 this proof was given before"},
        {"a clock 400 s behind", hcbx_proof_line(srv_token, hcbx_make_nonce(), now - 400, me),
         "535 the client's clock is 400 seconds behind the server's (at most 300 allowed)"},
        {"a clock 400 s ahead", hcbx_proof_line(srv_token, hcbx_make_nonce(), now + 400, me),
         "535 the client's clock is 400 seconds ahead of the server's (at most 300 allowed)"},
        {"another server's port", hcbx_proof_line(srv_token, hcbx_make_nonce(), now, std::to_string(port + 1)),
         "535 authentication failed"},
        {"another token", hcbx_proof_line(std::string(srv_token) + "x", hcbx_make_nonce(), now, me),
         "535 authentication failed"},
        {"a line of the wrong form", "AUTH 12 34 56", "501 a proof of the wrong form"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A source of its own each, so no case pays for another's failure.
        int fd = srv_dialFrom(port, "127.0.5." + std::to_string(1 + (&c - cases)));
        ASSERT_GE(fd, 0);
        const std::string line = c.line + "\r\n";
        ASSERT_EQ(send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
        EXPECT_EQ(srvp_replyWithin(fd, 5), c.reply);
        close(fd);
    }
    // The library's login sends it, and older servers' challenge stays.
    HCbxConnection *conn = nullptr;
    std::string reason;
    ASSERT_EQ(HCbxConnect(&conn, me.c_str(), "127.0.0.1"), 0);
    EXPECT_EQ(HCbxLogin(conn, path("server.token").c_str(), reason), 0) << reason;
    HCbxCloseConnection(&conn);
    int fd = srv_dialFrom(port, "127.0.5.99");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, "AUTH\r\n", 6, MSG_NOSIGNAL), 6);
    const std::string challenge = srvp_replyWithin(fd, 5);
    ASSERT_EQ(challenge.rfind("334 ", 0), 0u) << challenge;
    const std::string answer = hcbx_token_answer(srv_token, challenge.substr(4)) + "\r\n";
    ASSERT_EQ(send(fd, answer.data(), answer.size(), MSG_NOSIGNAL), static_cast<ssize_t>(answer.size()));
    EXPECT_EQ(srvp_replyWithin(fd, 5), "235 authenticated");
    close(fd);
    srvp_stop();
}

// Sends a real ClientHello on the connected socket and nothing more: the
// server has a handshake to begin and none to end. True when it was sent.
bool srv_clientHelloOnly(int fd)
{
    // The library writes with write(): a server that has closed already
    // must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    if (!context)
        return false;
    SSL *ssl = SSL_new(context);
    bool sent = false;
    if (ssl && SSL_set_fd(ssl, fd) == 1) {
        // A blocking socket: SSL_connect writes the hello, then waits for
        // the answer; a non-blocking one returns once the hello is out.
        const int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        const int rc = SSL_connect(ssl);
        sent = rc <= 0 && SSL_get_error(ssl, rc) == SSL_ERROR_WANT_READ;
        fcntl(fd, F_SETFL, flags);
    }
    // The socket stays the caller's.
    SSL_free(ssl);
    SSL_CTX_free(context);
    return sent;
}

// Thirty addresses each keep their three places with connections that send
// AUTH and never answer (over TLS sixty, with connections that send their
// ClientHello and nothing more),
// opening a new one every 50 to 70 ms and closing only those the server
// cut; a holder from an address never seen before logs
// in at least 9 times in 10, plain and over TLS, also when the flooding
// addresses each logged in once (they are recent then), and so do hcxfer's
// sends; after it eight hcxfer sends of one address at once all get
// through.
TEST_F(HcServerProgram, HoldersFromNewAddressesGetInUnderAFloodOfUnansweredChallenges)
{
    const test_support::TlsPair pair = srvp_tokenAndCertificate();
    ASSERT_FALSE(pair.fingerprint.empty());
    ASSERT_EQ(profile_WriteString("Halcyra", "BrevanTokenFile", path("server.token").c_str()), 0);
    const HcTlsPin pin = hcbx_pin_from(nullptr, pair.fingerprint.c_str());
    socket_set_ops(&srv_sourcedOps);
    srvp_copyFolder("study", "out");
    spit("out/study.hc", "index");
    const std::string service = std::to_string(port);
    const struct {
        const char *name;
        bool tls;
        bool recentFlood; // the flooding addresses logged in once first
        int addresses;
    } cases[] = {{"plain", false, false, 30}, {"plain, recent flooders", false, true, 30}, {"TLS", true, false, 60}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool tls = c.tls;
        std::vector<std::string> lines = {"BrevanTokenFile=" + path("server.token")};
        if (tls) {
            lines.push_back("BrevanCertFile=" + pair.certFile);
            lines.push_back("BrevanKeyFile=" + pair.keyFile);
            ASSERT_EQ(profile_WriteString("Halcyra", HCBX_KEY_SERVER_FINGERPRINT, pair.fingerprint.c_str()), 0);
        } else {
            ASSERT_EQ(profile_WriteString("Halcyra", HCBX_KEY_SERVER_FINGERPRINT, ""), 0);
        }
        srvp_start(lines);
        for (int a = 1; c.recentFlood && a <= 30; ++a) {
            t_srvSource = "127.0.6." + std::to_string(a);
            HCbxConnection *conn = nullptr;
            std::string reason;
            ASSERT_EQ(HCbxConnect(&conn, service.c_str(), "127.0.0.1"), 0);
            EXPECT_EQ(HCbxLogin(conn, path("server.token").c_str(), reason), 0) << reason;
            HCbxCloseConnection(&conn);
        }
        t_srvSource.clear();
        std::atomic<bool> going{true};
        std::atomic<long> made{0};
        std::vector<std::thread> flood;
        for (int a = 1; a <= c.addresses; ++a)
            flood.emplace_back([&, a] {
                t_srvSource = "127.0.6." + std::to_string(a);
                std::minstd_rand random(static_cast<unsigned>(a));
                std::deque<int> kept;
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
                while (going.load() && std::chrono::steady_clock::now() < end) {
                    int fd = srv_dialFrom(port, t_srvSource);
                    if (fd >= 0) {
                        // Over TLS the flood's connections stop at the
                        // handshake's start: the ClientHello alone.
                        if (!tls && send(fd, "AUTH\r\n", 6, MSG_NOSIGNAL) == 6)
                            ++made;
                        if (tls && srv_clientHelloOnly(fd))
                            ++made;
                        kept.push_back(fd);
                    }
                    // A connection is closed only once the server has cut
                    // it (its place went to a newer one of this address):
                    // the flood is never charged for giving a place up.
                    for (auto it = kept.begin(); it != kept.end();) {
                        pollfd p{*it, POLLIN, 0};
                        char sink[256];
                        const bool cut = poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR) ||
                                                                 recv(*it, sink, sizeof sink, MSG_DONTWAIT) == 0);
                        if (cut) {
                            close(*it);
                            it = kept.erase(it);
                        } else {
                            ++it;
                        }
                    }
                    while (kept.size() > 40) {
                        close(kept.front());
                        kept.pop_front();
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 21));
                }
                for (int fd : kept)
                    close(fd);
            });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const int tries = 30;
        int logins = 0;
        for (int i = 0; i < tries; ++i) {
            t_srvSource = "127.0.7." + std::to_string(i + 1 + 60 * static_cast<int>(&c - cases));
            HCbxConnection *conn = nullptr;
            std::string reason;
            const bool in = (tls ? HCbxOpen(&conn, service.c_str(), "127.0.0.1", pin, reason)
                                 : HCbxConnect(&conn, service.c_str(), "127.0.0.1")) == 0 &&
                            HCbxLogin(conn, path("server.token").c_str(), reason) == 0;
            if (conn)
                HCbxCloseConnection(&conn);
            logins += in;
            if (!in)
                printf("login %d: %s\n", i, reason.c_str());
        }
        t_srvSource.clear();
        // hcxfer sends meanwhile, from an address of its own (the test's).
        const int floodSends = 10;
        int moved = 0;
        for (int i = 0; i < floodSends; ++i) {
            const std::string err = path("hcxfer.err");
            const int rc = srv_hcxferInto(
                {"127.0.0.1", service, path("out"), "9-9-" + std::to_string(i + 10 * (&c - cases)), "0"}, err, 20.0);
            moved += rc == 0;
            if (rc != 0)
                printf("send %d under the flood: %s\n", i, slurp("hcxfer.err").c_str());
        }
        going.store(false);
        for (std::thread &t : flood)
            t.join();
        printf("[ figures  ] %s: %d of %d logins from new addresses, %d of %d hcxfer sends; the flood made %ld "
               "connections\n",
               c.name, logins, tries, moved, floodSends, made.load());
        EXPECT_GE(logins * 10, tries * 9);
        EXPECT_GE(moved * 10, floodSends * 9);
        EXPECT_GT(made.load(), 300) << "the flood did not run";
        // Eight sends of one address at once: none gives way to another.
        std::vector<std::thread> sends;
        std::atomic<int> sent{0};
        for (int i = 0; i < 8; ++i)
            sends.emplace_back([&, i] {
                const std::string err = path("hcxfer" + std::to_string(i) + ".err");
                if (srv_hcxferInto({"127.0.0.1", service, path("out"), "9-8-" + std::to_string(i + 8 * (&c - cases)),
                                    "0"},
                                   err, 20.0) ==
                    0)
                    ++sent;
                else
                    printf("send %d: %s", i, slurp("hcxfer" + std::to_string(i) + ".err").c_str());
            });
        for (std::thread &t : sends)
            t.join();
        EXPECT_EQ(sent.load(), 8);
        srvp_stop();
        for (const std::string &tag : srv_tags())
            scratch.Remove(path("root/" + tag));
    }
}

// The listener takes IPv6 beside IPv4: a holder at ::1 logs in with its
// first line and is named in brackets; a network of IPv6 counts as one
// source, as one machine may hold all of it.
TEST_F(HcServerProgram, AHolderLogsInOverIPv6)
{
    const struct {
        const char *address;
        const char *source;
    } sources[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"::1", "::1"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::9", "2001:db8:1:2::/64"},
        {"fe80::1", "fe80::/64"},
    };
    for (const auto &c : sources)
        EXPECT_EQ(hclogin_source(c.address), c.source) << c.address;
    spit("server.token", std::string(srv_token) + "\n");
    ASSERT_EQ(chmod(path("server.token").c_str(), 0600), 0);
    srvp_start({"BrevanTokenFile=" + path("server.token"), "BXLog=" + path("six.log")});
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(static_cast<uint16_t>(port));
    to.sin6_addr = in6addr_loopback;
    if (connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        close(fd);
        srvp_stop();
        if (errno == EADDRNOTAVAIL || errno == ENETUNREACH || errno == EAFNOSUPPORT)
            GTEST_SKIP() << "no IPv6 loopback here";
        FAIL() << "no connection to [::1]: " << strerror(errno);
    }
    const std::string line =
        hcbx_proof_line(srv_token, hcbx_make_nonce(), static_cast<long long>(time(nullptr)), std::to_string(port)) +
        "\r\n";
    ASSERT_EQ(send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    EXPECT_EQ(srvp_replyWithin(fd, 5), "235 authenticated");
    EXPECT_EQ(srv_say(fd, "VERS 1 1"), "200 1 1");
    close(fd);
    srvp_stop();
    EXPECT_NE(slurp("six.log").find("[::1]:"), std::string::npos) << slurp("six.log");
}

// TLS handshakes are bounded per address: sixteen begun and never ended,
// the next of that address is refused in plain words before any
// handshake, while a holder of another address gets in.
TEST_F(HcServerProgram, TlsHandshakesAreBoundedPerAddress)
{
    const test_support::TlsPair pair = srvp_tokenAndCertificate();
    ASSERT_FALSE(pair.fingerprint.empty());
    ASSERT_EQ(profile_WriteString("Halcyra", "BrevanTokenFile", path("server.token").c_str()), 0);
    ASSERT_EQ(profile_WriteString("Halcyra", HCBX_KEY_SERVER_FINGERPRINT, pair.fingerprint.c_str()), 0);
    srvp_start({"BrevanTokenFile=" + path("server.token"), "BrevanCertFile=" + pair.certFile,
                "BrevanKeyFile=" + pair.keyFile, "BrevanSourceLogins=32", "BrevanMaxLogins=64"});
    static const char hello[] = "\x16\x03\x01\x00\x05";
    std::vector<int> begun;
    for (int i = 0; i < 16; ++i) {
        int fd = srv_dialFrom(port, "127.0.8.1");
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, hello, 5, MSG_NOSIGNAL), 5);
        begun.push_back(fd);
    }
    int next = srv_dialFrom(port, "127.0.8.1");
    ASSERT_GE(next, 0);
    ASSERT_EQ(send(next, hello, 5, MSG_NOSIGNAL), 5);
    EXPECT_EQ(srvp_replyWithin(next, 5), "421 too many TLS handshakes from this address; try again in 1 seconds");
    close(next);
    socket_set_ops(&srv_sourcedOps);
    t_srvSource = "127.0.8.2";
    HCbxConnection *conn = nullptr;
    std::string reason;
    const HcTlsPin pin = hcbx_pin_from(nullptr, pair.fingerprint.c_str());
    EXPECT_EQ(HCbxOpen(&conn, std::to_string(port).c_str(), "127.0.0.1", pin, reason), 0) << reason;
    if (conn) {
        EXPECT_EQ(HCbxLogin(conn, path("server.token").c_str(), reason), 0) << reason;
    }
    HCbxCloseConnection(&conn);
    t_srvSource.clear();
    for (int fd : begun)
        close(fd);
    srvp_stop();
}
