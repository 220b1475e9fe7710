// Remote runs against the compute server stand-in on 127.0.0.1 (a port of
// the kernel's choice): columns mapped on the server, every compression
// method, two runs with two tags, a failing job, a server that goes away,
// an abort, an empty host; the security rules (tokens, tags, packages,
// patterns, the listening address); and the hcxfer program.
#include "../../workbench/classlib/study/classlib_test_env.h"
#include "../../workbench/classlib/study/mapping_names.h"

#include "../../loopback_port.h"

#include "hcbx.h"
#include "hcfield.h"
#include "hcgetcolumns.h"
#include "hcrbpack.h"
#include "hclds.h"
#include "hcserver.h"
#include "hcsettings.h"
#include "sys_deps.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace sfs = std::filesystem;

// Every byte any socket of the process sends, kept while recording.
std::mutex g_srvWireLock;
// Holds the bytes of both directions, because the server runs inside the test process and its
// replies pass through the same hook. Its threads and the client may append at the same time,
// hence the lock. A test clears it before a recorded run and searches it afterwards.
std::string g_srvWire;
// Takes the place of send in a SocketOps table. It passes the call on and records only the n bytes
// the system accepted, so after a partial send the rest is not recorded twice.
ssize_t srv_recordingSend(int fd, const void *buffer, size_t length, int flags)
{
    ssize_t n = ::send(fd, buffer, length, flags);
    if (n > 0) {
        std::lock_guard<std::mutex> hold(g_srvWireLock);
        g_srvWire.append(static_cast<const char *>(buffer), static_cast<size_t>(n));
    }
    return n;
}

// Puts the error on one line as place, id, detail and text, so that a test can match a beginning
// such as "9 577 174 ". Without an error it gives "none".
std::string srv_error(const HCAtom &atom)
{
    HCError *e = atom.getError();
    if (!e)
        return "none";
    std::ostringstream os;
    os << e->getPlace() << ' ' << e->getErrorId() << ' ' << e->getDetail() << ' ' << e->getText().data();
    return os.str();
}

// A yield hook that aborts the job at its n-th yield.
struct SrvAbortAfter {
    HCJob *job;
    int yields;
};
// context is the SrvAbortAfter handed over with the hook. The count runs on below zero, so abort
// is called at one yield only: with yields = 3, at the third.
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

} // namespace

// Fixture with a study, its settings and room for a server, all inside the test's own folder.
// SetUp picks a port and writes it into the settings but starts nothing; a test calls srv_start
// with the options it needs, and both sides then meet on that port. A typical test adds a source
// with srv_source and a job with srv_add, runs the job, and looks at the mapped names, the error
// and the tags left under root.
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
        // The port is only chosen here; the server takes it in srv_start, which may happen several
        // times in one test.
        port = test_free_loopback_port();
        settings.setSetting("BrevanHost", "127.0.0.1");
        settings.setSetting("BrevanService", std::to_string(port).c_str());
    }
    void TearDown() override
    {
        // The server goes first, while the study folders and hooks it may still be using exist.
        // The pointer is null when a test started no server or has already dropped it.
        if (server)
            server->stop();
        server.reset();
        // A test that ended early at a failed ASSERT may have left its hooks set. They are cleared
        // here so that the next test does not run with them, or with a context that lay on the old
        // test's stack.
        socket_set_ops(nullptr);
        sys_deps_set_yield_hook(nullptr, nullptr);
        ClassLibTestEnv::TearDown();
    }
    void srv_start(HCServerOptions options = HCServerOptions())
    {
        // service and root are overwritten whatever the caller passed; the other options stay as
        // given.
        options.service = std::to_string(port);
        options.root = path("root");
        std::string error;
        server = HCComputeServer::start(options, error);
        ASSERT_TRUE(server) << error;
    }
    // A source of the study over a three-column file in the study folder.
    HCLogicalDataSource *srv_source()
    {
        // The first line holds the names the mapping must bring back, region, income and age; the
        // other two are data. The file is written anew at each call, so one test can ask for the
        // source several times.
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
    // Adds the job to the study first and then sets its input. It returns the job in its own type,
    // so a SrvJob can still be used as one. The id the study assigns is not passed on.
    template <class J>
    J *srv_add(J *job, HCLogicalDataSource *lds)
    {
        long id = -1;
        EXPECT_EQ(study.addJob(job, id), 0);
        EXPECT_EQ(job->setInputLDS(lds), 0);
        return job;
    }
    // The server keeps each study in a folder under root named by its tag, so the folder names are
    // the tags. Their order is whatever the directory gives.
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
        // MSG_NOSIGNAL makes a connection closed by the server an error return; otherwise SIGPIPE
        // could end the whole test program.
        send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        std::string reply;
        char c;
        // Reads one byte at a time, so nothing behind the newline is taken from the socket. A
        // closed connection also ends the loop and leaves what came so far, possibly an empty
        // text.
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

    // Declared before study, which is given its address in SetUp, so that it is destroyed after
    // it.
    HCAppSettings settings;
    HCStudyManager study;
    // Held by pointer, so that a test can stop one server and start another with different
    // options.
    std::unique_ptr<HCComputeServer> server;
    int port = 0;
};

TEST_F(HcServer, ASourceInRemoteModeIsMappedOnTheServer)
{
    srv_start();
    HCLogicalDataSource *lds = srv_source();
    // Only the source is set to remote mode. initDefaultMapping makes and runs the job itself,
    // which is then looked up by its id.
    lds->setRemoteMode(1);
    ASSERT_EQ(lds->initDefaultMapping(), 0) << srv_error(*lds);
    EXPECT_EQ(srv_mapped(*lds), "region income age ");
    HCJob *job = nullptr;
    ASSERT_EQ(study.getJob(job, 0x6010000), 0);
    EXPECT_EQ(job->getStatus(), JobDone);
    EXPECT_EQ(job->getRemoteMode(), 1);
    EXPECT_EQ(job->isAutoDetectRemote(), 1);
    // The study stays on the server under its tag; the client's folder
    // holds what came back, and the process directory did not move.
    EXPECT_EQ(srv_tags().size(), 1u);
    // The tag begins with the job id in decimal and the process id: 0x6010000 is 100728832, so the
    // folder name starts with "100728832-", the process id and another hyphen.
    EXPECT_EQ(srv_tags()[0].rfind(std::to_string(0x6010000) + "-" + std::to_string(getpid()) + "-", 0), 0u);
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
    // The client's choice must follow the server's offer: the first method when both are offered,
    // the second when it stands alone. With an empty offer neither reply may appear, and the study
    // must still arrive.
    const Case cases[] = {{"hc_arith hc_rle", "200 hc_arith"}, {"hc_rle", "200 hc_rle"}, {"", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offered);
        HCServerOptions options;
        options.methods = c.offered;
        srv_start(options);
        HCLogicalDataSource *lds = srv_source();
        auto *job = srv_add(HCJobGetColumns::create(), lds);
        // All entries are the system's own calls except send. Their order has to match the fields
        // of SocketOps.
        static const SocketOps recording = {::socket, ::connect, ::poll, ::recv, srv_recordingSend,
                                            ::getaddrinfo, ::freeaddrinfo};
        g_srvWire.clear();
        socket_set_ops(&recording);
        EXPECT_EQ(job->run(), 0) << srv_error(*job);
        socket_set_ops(nullptr);
        EXPECT_EQ(srv_mapped(*lds), "region income age ");
        EXPECT_EQ(g_srvWire.find("COMP hc_lzw"), std::string::npos);
        // Each reply must be on the wire exactly when it is the accepted one. The null of the last
        // case is tested before strcmp, which may not be given a null pointer.
        for (const char *reply : {"200 hc_arith", "200 hc_rle"})
            EXPECT_EQ(g_srvWire.find(reply) != std::string::npos, c.accepted && strcmp(reply, c.accepted) == 0)
                << reply;
        // The next case binds the same port, so this server has to be gone by then. The job is
        // taken out of the study before it is destroyed, so the study keeps no pointer to it.
        server->stop();
        server.reset();
        study.remove(job);
        HCJob::destroy(job);
    }
}

TEST_F(HcServer, TwoRunsOfAJobUseTwoTags)
{
    srv_start();
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    ASSERT_EQ(job->run(), 0) << srv_error(*job);
    // The same job in the same process has the same first two tag parts, so only the last part can
    // keep the two runs apart.
    ASSERT_EQ(job->run(), 0) << srv_error(*job);
    std::vector<std::string> tags = srv_tags();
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
    // The error must come as an answer from the server and not from waiting out a timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(job->getStatus(), JobError);
    // The server's line: the job's error code, detail and text.
    EXPECT_EQ(srv_error(*job).rfind("9 577 174 ", 0), 0u) << srv_error(*job);
    // The prefix has 10 characters, so a length above 14 means that at least 5 characters of text
    // follow the numbers.
    EXPECT_GT(srv_error(*job).size(), std::string("9 577 174 ").size() + 4);
    EXPECT_EQ(job->getRemoteMode(), 1);
}

TEST_F(HcServer, AServerThatGoesAwayEndsTheRunWithError)
{
    HCServerOptions options;
    // Set in the server's thread and read in the killer's, hence atomic. The hook holds the job
    // until an abort is requested, so the server is certain to be in the middle of a run when it
    // is stopped.
    std::atomic<bool> running{false};
    options.beforeRun = [&](HCJob &job) {
        running = true;
        while (!job.isAbortRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    srv_start(options);
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    std::thread killer([&] {
        while (!running.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The pause gives the client time to get from starting the run to waiting for its end.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server->stop();
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(job->run(), -1);
    // Joined before the checks, since destroying a thread that is still joinable ends the program.
    // The time measured below therefore includes the 200 milliseconds of the pause.
    killer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
    EXPECT_EQ(job->getStatus(), JobError);
    EXPECT_EQ(srv_error(*job).rfind("9 577 174 ", 0), 0u) << srv_error(*job);
}

TEST_F(HcServer, AnAbortStopsAndPurgesTheRemoteRun)
{
    HCServerOptions options;
    options.beforeRun = [](HCJob &job) {
        // Waits for the abort, but at most 2000 times 5 milliseconds, about 10 seconds, so that an
        // abort that never arrives makes the test fail instead of hanging it.
        for (int i = 0; i < 2000 && !job.isAbortRequested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    srv_start(options);
    log_to("BXLog", "bx.log");
    auto *job = srv_add(HCJobGetColumns::create(), srv_source());
    // Lives on this stack frame, so the hook that points to it is removed right after the run.
    SrvAbortAfter after{job, 3};
    sys_deps_set_yield_hook(srv_abortingYield, &after);
    // An aborted run gives 1, apart from the 0 of a good run and the -1 of a failed one.
    EXPECT_EQ(job->run(), 1);
    sys_deps_set_yield_hook(nullptr, nullptr);
    EXPECT_EQ(job->getStatus(), JobAborting);
    EXPECT_EQ(job->getRemoteMode(), 1);
    EXPECT_TRUE(srv_tags().empty());
    std::string log = slurp("bx.log");
    // The run has to be stopped before its folder is removed. find gives npos for a missing text,
    // so both are checked on their own before their places are compared.
    size_t abrt = log.find("Received command: ABRT"), purg = log.find("Received command: PURG");
    EXPECT_NE(abrt, std::string::npos);
    EXPECT_NE(purg, std::string::npos);
    EXPECT_LT(abrt, purg);
}

TEST_F(HcServer, AnEmptyHostFailsAtOnce)
{
    SrvJob *job = srv_add(SrvJob::make(), srv_source());
    // No server was started in this test, and none is needed: the empty host name must be refused
    // before any connection. runRemotely is called directly, so the job does not get to choose a
    // local run.
    job->setAutoDetectRemote(0);
    job->setHostName("");
    EXPECT_EQ(job->runRemotely(), -1);
    EXPECT_EQ(job->getStatus(), JobError);
    EXPECT_EQ(srv_error(*job), "9 561 -1 host");
    EXPECT_EQ(job->getRemoteMode(), 1);
    EXPECT_EQ(job->isAutoDetectRemote(), 0);
}

TEST_F(HcServer, TokensGuardTheServerAndNeverTravel)
{
    const std::string secret = "correct horse battery staple";
    spit("server.token", secret + "\n");
    spit("client.token", secret + "\n");
    spit("wrong.token", "not the one\n");
    // The token files are made readable and writable by their owner alone.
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
    // The server and its token stay the same for all cases and only the client's token file
    // changes. A wrong token, no file and a missing file must all end in the same error.
    const Case cases[] = {
        {"client.token", 0, "none"},
        {"wrong.token", -1, "9 577 171 "},
        {"", -1, "9 577 171 "}, // the login is refused
        {"missing.token", -1, "9 577 171 "},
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
        // The record covers both directions, so neither side may have sent the secret.
        EXPECT_EQ(g_srvWire.find(secret), std::string::npos);
        // Its first two words are searched for as well, which also catches a token sent only in
        // part.
        EXPECT_EQ(g_srvWire.find("correct horse"), std::string::npos);
        study.remove(job);
        HCJob::destroy(job);
    }
    // Before AUTH every command is refused.
    int fd = srv_dial();
    EXPECT_EQ(srv_say(fd, "VERS 1 1"), "530 authenticate first");
    // 334 asks for a second line with the answer; "00" is a wrong one.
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
    // A tag is three numbers joined by hyphens: "1-2" has too few parts, "1-2-3-4" too many, and a
    // command without a tag is refused in the same way. As the tag becomes a folder name under
    // root, this check also keeps paths such as "../x" out.
    for (const char *line : {"SEND ../x 10", "STAT ../x", "OPER ../x 1", "RECV /etc", "PURG 1-2", "SEND", "ABRT 1-2-3-4"})
        EXPECT_EQ(srv_say(fd, line), "501 bad tag") << line;
    // This tag is well formed, so it passes the check above and fails only because no study has
    // it.
    EXPECT_EQ(srv_say(fd, "STAT 1-2-3"), "550 unknown tag");
    EXPECT_EQ(srv_say(fd, "HELO"), "500 unknown command");
    close(fd);

    // Packages the server must refuse: nothing lands outside the tag, and
    // the broken study is replaced by a good one sent again.
    auto le = [](std::string &s, uint64_t v, int n) {
        // Appends the n low bytes of v, lowest first: v = 5 with n = 2 adds the bytes 05 00.
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // Builds a package of one file: a fixed head, the tag behind its length, then 'F', the name
    // behind its length, the bytes behind theirs, their CRC, and an end mark. The 5 written before
    // the tag is the length of "1-2-3" and must change with it. A crcDelta other than 0 spoils the
    // checksum and nothing else.
    auto package = [&](const std::string &name, const std::string &bytes, uint32_t crcDelta) {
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
    };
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own connection, because the short one closes its sending side.
        int s = srv_dial();
        // The declared count is the whole package even when fewer bytes come.
        std::string count = std::to_string(c.what == std::string("short") ? 40 : c.stream.size());
        ASSERT_EQ(srv_say(s, "SEND 1-2-3 " + count), "354 send the study");
        send(s, c.stream.data(), c.stream.size(), MSG_NOSIGNAL);
        // 40 bytes were announced and 20 sent. Closing only the sending side shows the server the
        // end at once, while its reply can still be read.
        if (c.what == std::string("short"))
            shutdown(s, SHUT_WR);
        std::string reply;
        char ch;
        while (recv(s, &ch, 1, 0) == 1 && ch != '\n')
            if (ch != '\r')
                reply.push_back(ch);
        EXPECT_EQ(reply, c.reply);
        close(s);
        // Taken from the tag's folder, "../a" would land in root; taken from root, it would land
        // one level higher. Both places are checked.
        EXPECT_FALSE(sfs::exists(path("a")));
        EXPECT_FALSE(sfs::exists(path("root/a")));
    }
    // All seven cases used this tag. The six refused ones must not have blocked it for the good
    // one.
    EXPECT_EQ(srv_tags(), std::vector<std::string>{"1-2-3"});
    EXPECT_EQ(slurp("root/1-2-3/a"), "x");
    fd = srv_dial();
    // A whole study is not overwritten; patterns stay in the tag's folder.
    EXPECT_EQ(srv_say(fd, "SEND 1-2-3 10"), "550 a study of this tag exists");
    EXPECT_EQ(srv_say(fd, "RVFL 1-2-3 ../*"), "501 bad file pattern");
    EXPECT_EQ(srv_say(fd, "RVFL 1-2-3 /etc/*"), "501 bad file pattern");
    EXPECT_EQ(srv_say(fd, "PURG 1-2-3"), "250 purged");
    EXPECT_TRUE(srv_tags().empty());
    close(fd);
}

TEST_F(HcServer, WithoutATokenOnlyLoopbackIsServed)
{
    ASSERT_EQ(profile_WriteString("Halcyra", HC_KEY_SERVER_ADDRESS, "0.0.0.0"), 0);
    HCServerOptions options;
    options.service = std::to_string(port);
    options.root = path("root");
    std::string error;
    EXPECT_FALSE(HCComputeServer::start(options, error));
    EXPECT_EQ(error, "without a token the server listens on the loopback address only");
    // Nothing but the token changes, so it alone must make the same address acceptable.
    options.token = "t";
    // Kept in a local variable, so this server ends with the test and not in TearDown.
    auto s = HCComputeServer::start(options, error);
    EXPECT_TRUE(s);
}

TEST_F(HcServer, TheTransferProgramMovesAStudyWithBlanksInItsPath)
{
    srv_start();
    sfs::create_directory(path("my study"));
    sfs::create_directory(path("back here"));
    spit("my study/a.obj", std::string(50000, 'z'));
    spit("my study/study.hc", "index");
    char self[4096];
    // The link leads to this test program, and hcxfer is expected in the same folder. readlink
    // adds no terminator, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    std::string hcxfer = sfs::path(self).parent_path().string() + "/hcxfer";
    // Starts hcxfer without a shell, so a path with blanks stays one argument. It gives the exit
    // code, or -1 when the program was ended by a signal.
    auto run = [&](std::vector<std::string> args) {
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char *> argv;
            argv.push_back(const_cast<char *>(hcxfer.c_str()));
            for (auto &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(hcxfer.c_str(), argv.data());
            // Reached only when execv failed. _exit leaves the child without running the exit
            // handlers it shares with the parent, and 127 matches none of the expected codes.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string p = std::to_string(port);
    // The last argument is the direction: 0 sends the folder to the server, 1 fetches the study of
    // that tag into it.
    EXPECT_EQ(run({"127.0.0.1", p, path("my study"), "5-6-7", "0"}), 0);
    EXPECT_EQ(run({"127.0.0.1", p, path("back here"), "5-6-7", "1"}), 0);
    EXPECT_EQ(slurp("back here/a.obj"), std::string(50000, 'z'));
    EXPECT_EQ(slurp("back here/study.hc"), "index");
    // A host beginning with '-' is a host, not an option; bad arguments are
    // refused.
    EXPECT_EQ(run({"-x", p, path("my study"), "5-6-8", "0"}), 1);
    // Code 2 is for arguments refused beforehand, here a bad tag and then a missing direction,
    // unlike the 1 of a transfer that failed.
    EXPECT_EQ(run({"127.0.0.1", p, path("my study"), "../x", "0"}), 2);
    EXPECT_EQ(run({"127.0.0.1", p, path("my study"), "5-6-9"}), 2);
}
