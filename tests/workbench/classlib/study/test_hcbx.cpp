// The study-transfer protocol's client side against a scripted peer on the
// loopback interface (plain POSIX sockets, independent of ours): status
// replies, the '.' checkpoints of the stream, a silent receiver, streams
// between our two workers for every compression method, the server's line
// helpers, tags, tokens, and the outside transfer program's arguments.
#include "classlib_test_env.h"

#include "../../../loopback_port.h"

#include "hcbx.h"
#include "hcgetcolumns.h"
#include "hclds.h"
#include "hcsettings.h"
#include "hcrbpack.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace {

// A peer that accepts one connection on a loopback port and runs a script
// on its socket.
class BxPeer {
public:
    // The port is bound and listening before the thread starts, so service() can be used as soon
    // as the constructor returns, and a client may connect before the thread has reached accept.
    explicit BxPeer(std::function<void(int)> script)
    {
        listener_ = test_bind_loopback(&port, 1);
        thread_ = std::thread([this, script] {
            int fd = accept(listener_, nullptr, nullptr);
            if (fd >= 0) {
                script(fd);
                close(fd);
            }
        });
    }
    // The join waits for the script to end, and accept has no time limit. A test must therefore
    // connect once, and must close its connection first if the script reads until the peer closes.
    // What a script wrote through its captures is complete once this has run.
    ~BxPeer()
    {
        thread_.join();
        close(listener_);
    }
    std::string service() const { return std::to_string(port); }
    int port = 0;

private:
    int listener_ = -1;
    std::thread thread_;
};

// One line from a raw socket (CR LF dropped); false when the peer closed.
bool bx_peerLine(int fd, std::string &line)
{
    // Clearing first means that a peer that closes without sending leaves an empty string,
    // whatever the caller had in it. If the connection ends in the middle of a line, the part
    // received stays in line although the result is false.
    line.clear();
    char c;
    // Reading one byte at a time takes nothing beyond the newline. After a SEND line the raw study
    // follows on the same socket, and a buffered read would swallow its first bytes.
    while (recv(fd, &c, 1, 0) == 1) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        line.push_back(c);
    }
    return false;
}

void bx_peerSay(int fd, const std::string &line)
{
    std::string out = line + "\r\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it SIGPIPE
    // could end the whole test process.
    send(fd, out.data(), out.size(), MSG_NOSIGNAL);
}

// The status callback has no context argument, so the rows go to a global, which bx_scriptedRun
// clears before each run and copies out afterwards.
std::vector<long> g_bxRows;
void bx_recordRows(long, short, long rows, char *, char *) { g_bxRows.push_back(rows); }

} // namespace

class HcBx : public ClassLibTestEnv {
protected:
    void SetUp() override
    {
        ClassLibTestEnv::SetUp();
        // Short waits: a silent peer fails a read within a second.
        ASSERT_EQ(profile_WriteString("Halcyra", "SocketTimeout", "1"), 0);
        logErrorsTo("error.log");
    }
    // A connection record over one end of a socket pair.
    static ClientSocket bx_pairEnd(int fd)
    {
        ClientSocket s{};
        s.socket = fd;
        return s;
    }
    // What a get-columns run against a scripted server showed: the peer
    // keeps the study it is sent (in the folder named) and gives it back;
    // its first STAT reports 1200 rows done, the next one says doneReply.
    struct BxScriptedRun {
        short result = -2;
        int status = -1;
        unsigned long rows = 0;
        std::vector<long> told;         // the rows the status callback was given
        std::vector<std::string> asked; // the peer's commands, their first four letters
    };
    // Runs one get-columns job from start to finish against a peer on its own thread. The job
    // learns the peer's address from the study's default settings. Each call needs a folder name
    // not yet used in the test, since it builds a new study there.
    BxScriptedRun bx_scriptedRun(const std::string &folder, const std::string &doneReply)
    {
        BxScriptedRun run;
        BxPeer peer([&](int fd) {
            // This study is the packed byte stream as the peer holds it, not the HCStudyManager of
            // the same name declared further down.
            std::string line, study;
            int stats = 0;
            while (bx_peerLine(fd, line)) {
                // A command is recorded before it is answered, so once the job has its last reply
                // the list already holds that command.
                run.asked.push_back(line.substr(0, 4));
                if (line.rfind("SEND ", 0) == 0) {
                    // The byte count is the last field of the line: "SEND 1-2-3 10" gives 10.
                    size_t count = std::stoul(line.substr(line.rfind(' ') + 1));
                    bx_peerSay(fd, "354 go");
                    study.resize(count);
                    size_t got = 0;
                    // One recv may return only part of the stream, so the loop runs until count
                    // bytes are in. This peer sends no '.' checkpoints, so the packed study has to
                    // stay below 32768 bytes; a larger one would leave the sender waiting for an
                    // answer.
                    while (got < count) {
                        ssize_t n = recv(fd, &study[got], count - got, 0);
                        if (n <= 0)
                            return;
                        got += static_cast<size_t>(n);
                    }
                    bx_peerSay(fd, "250 received");
                } else if (line.rfind("STAT ", 0) == 0) {
                    // Only the first STAT gets the progress line. Each later one gets doneReply,
                    // which has to be a final status, or the job would go on polling.
                    bx_peerSay(fd, ++stats == 1 ? "250 7 45 1200 Scoring" : doneReply);
                } else if (line.rfind("RECV ", 0) == 0) {
                    // The size announced here tells the receiver how many bytes follow. They are
                    // sent in one piece without waiting for checkpoints, which again relies on a
                    // small study.
                    bx_peerSay(fd, "250 RECV " + std::to_string(study.size()));
                    send(fd, study.data(), study.size(), MSG_NOSIGNAL);
                } else if (line.rfind("COMP ", 0) == 0) {
                    // Refusing each method offered makes the stream go uncompressed. It is also
                    // why COMP appears twice before SEND and twice before RECV in the list of
                    // commands.
                    bx_peerSay(fd, "504 none");
                } else {
                    bx_peerSay(fd, "250 ok");
                }
            }
        });
        std::filesystem::create_directory(path(folder));
        // The study is given the address of settings, so settings is declared first and is
        // destroyed after the study.
        HCAppSettings settings;
        HCStudyManager study;
        EXPECT_EQ(study.setPath(path(folder).c_str()), 0);
        study.setDefaultSettings(&settings);
        settings.setSetting("BrevanHost", "127.0.0.1");
        settings.setSetting("BrevanService", peer.service().c_str());
        spit(folder + "/cols.txt", "a\tb\r\n1\t2\r\n");
        HCLogicalDataSource *lds = study.getLDS("cols", 1);
        EXPECT_EQ(lds->createOfType(HCDsr::Ascii), 0);
        static_cast<HCAsciiDsr *>(lds->getPhysicalSource())->setFileName("cols.txt");
        HCJobGetColumns *job = HCJobGetColumns::create();
        long id = -1;
        EXPECT_EQ(study.addJob(job, id), 0);
        EXPECT_EQ(job->setInputLDS(lds), 0);
        g_bxRows.clear();
        job->setStatusCallback(bx_recordRows);
        run.result = job->run();
        job->setStatusCallback(nullptr);
        run.status = job->getStatus();
        job->getProgress(&run.rows, nullptr);
        run.told = g_bxRows;
        study.remove(job);
        HCJob::destroy(job);
        return run;
    }
};

// The peer reads one STAT line and answers with the case's reply. A 2xx reply gives 0 and a 5xx
// reply gives -1, but the text after the code reaches the buffer either way.
TEST_F(HcBx, StatusRepliesBecomeTheStatusText)
{
    struct Case {
        const char *reply;
        unsigned size;
        const char *status;
        short rc;
    };
    // In a 250 reply the first number is dropped, the second becomes the percentage and the third
    // the rows, both padded to two digits: "7 5 3" gives "05% 03". The size 12 cases show the cut:
    // "unknown tag" is 11 characters and fits with its terminator, while "unknown tags" loses its
    // last letter.
    const Case cases[] = {
        {"250 7 45 1200 Scoring", 300, "45% 1200 Scoring", 0},
        {"250 7 5 3 Scoring data", 14, "05% 03 Sc", 0},
        {"250 0 100 0 ", 300, "100% 00 ", 0},
        {"200 Done all", 300, "Done all", 0},
        {"552 577 163 run", 300, "577 163 run", -1},
        {"550 unknown tag", 12, "unknown tag", -1},
        {"550 unknown tags", 12, "unknown tag", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        std::string asked;
        BxPeer peer([&](int fd) {
            if (bx_peerLine(fd, asked))
                bx_peerSay(fd, c.reply);
        });
        HCbxConnection *conn = nullptr;
        ASSERT_EQ(HCbxConnect(&conn, peer.service().c_str(), "127.0.0.1"), 0);
        char out[300];
        EXPECT_EQ(HCbxStatusSent(conn, "1-2-3", out, c.size), c.rc);
        EXPECT_STREQ(out, c.status);
        EXPECT_EQ(HCbxCloseConnection(&conn), 0);
        EXPECT_EQ(conn, nullptr);
        // The peer filled this string before it replied, and the status call returned only after
        // that reply.
        EXPECT_EQ(asked, "STAT 1-2-3");
    }
}

TEST_F(HcBx, AStatusBufferBelowTwelveIsRefusedUnsent)
{
    // The start value tells two outcomes apart: it would remain if the peer never tried to read a
    // line, while a connection closed without one leaves the string empty. The inner block ends
    // the peer, and so joins its thread, before the string is checked.
    std::string asked = "none";
    {
        BxPeer peer([&](int fd) { bx_peerLine(fd, asked); });
        HCbxConnection *conn = nullptr;
        ASSERT_EQ(HCbxConnect(&conn, peer.service().c_str(), "127.0.0.1"), 0);
        // Eleven bytes is one below the smallest size accepted. The "x" shows that a refused call
        // still empties the buffer.
        char out[11] = "x";
        EXPECT_EQ(HCbxStatusSent(conn, "1-2-3", out, sizeof out), -1);
        EXPECT_STREQ(out, "");
        EXPECT_EQ(HCbxStatusSent(conn, "1-2-3", nullptr, 300), -1);
        EXPECT_EQ(HCbxCloseConnection(&conn), 0);
        // The first close set conn to null, so a second one has nothing to close and reports -1.
        EXPECT_EQ(HCbxCloseConnection(&conn), -1);
    }
    // The peer saw the connection close without a line.
    EXPECT_EQ(asked, "");
}

TEST_F(HcBx, CommandsAndTheirReplies)
{
    std::vector<std::string> asked;
    // The connection pointer is declared outside the block because the calls after it check what
    // happens once the connection is closed and the peer is gone.
    HCbxConnection *conn = nullptr;
    {
        BxPeer peer([&](int fd) {
            std::string line;
            // The replies are used up in the order of the calls below: 200, 250 and 302 count as
            // success and 504 as a refusal. After the sixth the script ends and the socket closes,
            // which is why the seventh command fails.
            const char *replies[] = {"200 1 1", "504 no", "302 go", "200 ok", "250 ok", "250 ok"};
            for (const char *r : replies) {
                if (!bx_peerLine(fd, line))
                    return;
                asked.push_back(line);
                bx_peerSay(fd, r);
            }
        });
        ASSERT_EQ(HCbxConnect(&conn, peer.service().c_str(), "127.0.0.1"), 0);
        EXPECT_EQ(send_version_cmd(conn->client), 0);
        EXPECT_EQ(send_comp_cmd(conn->client, "hc_arith"), -1);
        EXPECT_EQ(send_comp_cmd(conn->client, "hc_rle"), 0);
        // The number travels in decimal: 0x6010000 is 6 * 16777216 + 65536 = 100728832, as the
        // OPER line below expects.
        EXPECT_EQ(HCbxExecuteSent(conn, "1-2-3", 0x6010000), 0);
        EXPECT_EQ(HCbxAbortSent(conn, "1-2-3"), 0);
        EXPECT_EQ(HCbxPurgeSent(conn, "1-2-3"), 0);
        // The peer is gone: no reply.
        EXPECT_EQ(send_version_cmd(conn->client), -1);
        EXPECT_EQ(HCbxCloseConnection(&conn), 0);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"VERS 1 1", "COMP hc_arith", "COMP hc_rle", "OPER 1-2-3 100728832",
                                               "ABRT 1-2-3", "PURG 1-2-3"}));
    // The line went out to a closed peer, or its reply never came.
    EXPECT_NE(slurp("error.log").find("(4D02:"), std::string::npos);
    // Nothing is sent over a closed connection, and nobody is at a free port.
    EXPECT_EQ(HCbxExecuteSent(conn, "1-2-3", 1), -1);
    EXPECT_EQ(HCbxConnect(&conn, std::to_string(test_free_loopback_port()).c_str(), "127.0.0.1"), -1);
    EXPECT_EQ(HCbxConnect(&conn, nullptr, ""), -1);
    EXPECT_EQ(conn, nullptr);
}

TEST_F(HcBx, TheSenderWaitsForADotAtEvery32768StreamBytes)
{
    // Stream sizes (copy method, tag "1-2-3", one file named "f"): 34 bytes
    // of framing plus the file.
    struct Case {
        size_t fileSize;
        int dots;
    };
    // The file sizes put the stream at, just below and just above a checkpoint. 32768 bytes need
    // one '.' even though the stream ends right there, 32767 need none, and 32769 still need only
    // one.
    const Case cases[] = {{32768 - 34, 1}, {65536 - 34, 2}, {32767 - 34, 0}, {32769 - 34, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileSize);
        ASSERT_TRUE(scratch.Remove(path("src")));
        std::filesystem::create_directory(path("src"));
        spit("src/f", std::string(c.fileSize, 'q'));
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        std::atomic<int> dots{0};
        // A plain counter is enough here, since it is read only after the receiver thread has been
        // joined.
        size_t got = 0;
        std::thread receiver([&] {
            char buf[4096];
            for (;;) {
                ssize_t n = recv(fds[1], buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                // The bytes are counted singly because a recv can end anywhere, and each '.' has
                // to follow exactly the 32768th, 65536th and so on.
                for (ssize_t i = 0; i < n; ++i)
                    if (++got % 32768 == 0) {
                        send(fds[1], ".", 1, MSG_NOSIGNAL);
                        ++dots;
                    }
            }
        });
        ClientSocket s = bx_pairEnd(fds[0]);
        ClientSocket *sp = &s;
        CompressState *state = nullptr;
        ASSERT_EQ(compress_init(&state, COMPRESS_COPY, COMPRESS_DIR_COMPRESS), 0);
        EXPECT_EQ(_sendPackedDir(&sp, &state, "1-2-3", path("src").c_str(), "*.*", 0, nullptr, nullptr), 0);
        // The send takes over the compression state and sets the pointer to null, so the caller
        // has nothing to free. The next test expects the same after a failure.
        EXPECT_EQ(state, nullptr);
        // Ending the write side makes the receiver's recv return 0 and its loop stop. Without this
        // the join would wait forever.
        shutdown(fds[0], SHUT_WR);
        receiver.join();
        close(fds[0]);
        close(fds[1]);
        EXPECT_EQ(got, c.fileSize + 34);
        EXPECT_EQ(dots.load(), c.dots);
    }
}

TEST_F(HcBx, ASilentReceiverFailsTheCheckpoint)
{
    std::filesystem::create_directory(path("src"));
    // 40000 bytes plus the framing pass one checkpoint at 32768, so the sender has to wait for an
    // answer at least once.
    spit("src/f", std::string(40000, 'q'));
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The receiver takes all the bytes and answers nothing. The send therefore fails on the
    // missing '.', after the one-second timeout from SetUp, and not because the socket's buffer is
    // full.
    std::thread receiver([&] {
        char buf[4096];
        while (recv(fds[1], buf, sizeof buf, 0) > 0) {
        }
    });
    ClientSocket s = bx_pairEnd(fds[0]);
    ClientSocket *sp = &s;
    CompressState *state = nullptr;
    ASSERT_EQ(compress_init(&state, COMPRESS_COPY, COMPRESS_DIR_COMPRESS), 0);
    EXPECT_EQ(_sendPackedDir(&sp, &state, "1-2-3", path("src").c_str(), "*.*", 0, nullptr, nullptr), -1);
    EXPECT_EQ(state, nullptr);
    shutdown(fds[0], SHUT_RDWR);
    receiver.join();
    close(fds[0]);
    close(fds[1]);
    EXPECT_NE(slurp("error.log").find("(4D03:8) \txfer checkpoint failure"), std::string::npos);
}

namespace {

// Checkpoints the sender has had answered, for a receiver's callback.
std::atomic<int> g_bxDotsAnswered{0};
// -1 means the callback has not run yet. From its first call on this holds the number of
// checkpoints answered by then.
std::atomic<int> g_bxDotsAtFirstCallback{-1};

// Only the first call waits, for at most 500 * 10 ms; later calls return at once. The return value
// 0 lets the transfer go on. If checkpoints were answered only as the data was expanded, the
// sender would be stuck and the count would stay below three.
short bx_holdUntilThreeDots(long, long, const char *)
{
    if (g_bxDotsAtFirstCallback.load() < 0) {
        for (int i = 0; i < 500 && g_bxDotsAnswered.load() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        g_bxDotsAtFirstCallback = g_bxDotsAnswered.load();
    }
    return 0;
}

} // namespace

TEST_F(HcBx, TheReceiverAnswersCheckpointsWhileItsExpansionWaits)
{
    // Three checkpoints of copy stream (34 bytes of framing, tag "1-2-3",
    // file "f"); the receiver's first callback holds its expansion until
    // the sender has had all three answered, or five seconds.
    std::filesystem::create_directory(path("src"));
    std::filesystem::create_directory(path("dst"));
    const std::string body(3 * 32768 - 34, 'r');
    spit("src/f", body);
    std::string stream;
    HCPackHandle *h = nullptr;
    ASSERT_EQ(HCPackSetup(&h, path("src").c_str(), "1-2-3", "*.*", 0), 0);
    char block[4096];
    // The stream is packed in advance, so the sender thread can send it in raw blocks and count
    // the answers itself. The loop ends when a transfer fails or gives no more bytes.
    for (long n = 0; HCPackTransfer(h, block, sizeof block, &n) && n > 0;)
        stream.append(block, static_cast<size_t>(n));
    HCPackClose(h);
    // The sender below sends whole blocks of 32768, so any other size would make its last send
    // read past the end of the string.
    ASSERT_EQ(stream.size(), 3u * 32768);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    g_bxDotsAnswered = 0;
    g_bxDotsAtFirstCallback = -1;
    std::thread sender([&] {
        for (size_t at = 0; at < stream.size(); at += 32768) {
            if (send(fds[1], stream.data() + at, 32768, MSG_NOSIGNAL) != 32768)
                return;
            char dot = 0;
            if (recv(fds[1], &dot, 1, 0) != 1 || dot != '.')
                return;
            ++g_bxDotsAnswered;
        }
    });
    ClientSocket b = bx_pairEnd(fds[0]);
    ClientSocket *bp = &b;
    CompressState *state = nullptr;
    ASSERT_EQ(compress_init(&state, COMPRESS_COPY, COMPRESS_DIR_EXPAND), 0);
    EXPECT_EQ(_recvPackedDir(&bp, &state, "1-2-3", path("dst").c_str(), 0, static_cast<long>(stream.size()),
                             bx_holdUntilThreeDots, nullptr),
              0);
    sender.join();
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(g_bxDotsAtFirstCallback.load(), 3);
    EXPECT_EQ(slurp("dst/f"), body);
}

// Each method packs, sends, receives and unpacks the same three files, and the copies are compared
// with the originals. One of them is empty, so a file without any data has to arrive too.
TEST_F(HcBx, OurTwoWorkersMoveAStudyWithEveryMethod)
{
    std::filesystem::create_directory(path("src"));
    std::string big;
    // The repeated pattern has runs and uneven letter counts for the compressors to work on, and
    // at every 997th position, from 0 on, the letter is raised by one to break the pattern. At
    // 120000 bytes the copy stream passes three checkpoints (98304 bytes).
    for (int i = 0; i < 120000; ++i)
        big.push_back(static_cast<char>("aaaabbbcdeeeeeeeeeeef"[i % 21] + (i % 997 == 0)));
    spit("src/study.hc", "index");
    spit("src/00010001.obj", big);
    spit("src/empty", "");
    const short methods[] = {COMPRESS_COPY, COMPRESS_HUFFMAN, COMPRESS_RLE};
    for (short method : methods) {
        SCOPED_TRACE(method);
        ASSERT_TRUE(scratch.Remove(path("dst")));
        std::filesystem::create_directory(path("dst"));
        // This handle only measures the packed size, which the receiver is given as its expected
        // total. It is the size before compression and so is the same for each method.
        HCPackHandle *h = nullptr;
        ASSERT_EQ(HCPackSetup(&h, path("src").c_str(), "4-5-6", "*.*", 0), 0);
        unsigned long total = 0;
        HCPackageByteCount(h, &total, nullptr);
        HCPackageClose(h, 1);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ClientSocket a = bx_pairEnd(fds[0]), b = bx_pairEnd(fds[1]);
        short sent = -2;
        // Both ends have to run at once: the sender stops at each checkpoint until the receiver
        // answers. sent is read only after the join.
        std::thread sender([&] {
            ClientSocket *ap = &a;
            CompressState *state = nullptr;
            compress_init(&state, method, COMPRESS_DIR_COMPRESS);
            sent = _sendPackedDir(&ap, &state, "4-5-6", path("src").c_str(), "*.*", 0, nullptr, nullptr);
        });
        ClientSocket *bp = &b;
        CompressState *state = nullptr;
        ASSERT_EQ(compress_init(&state, method, COMPRESS_DIR_EXPAND), 0);
        std::vector<long> progress;
        EXPECT_EQ(_recvPackedDir(&bp, &state, "4-5-6", path("dst").c_str(), 0, static_cast<long>(total), nullptr,
                                 nullptr),
                  0);
        EXPECT_EQ(state, nullptr);
        sender.join();
        EXPECT_EQ(sent, 0);
        close(fds[0]);
        close(fds[1]);
        EXPECT_EQ(slurp("dst/00010001.obj"), big);
        EXPECT_EQ(slurp("dst/study.hc"), "index");
        EXPECT_TRUE(std::filesystem::exists(path("dst/empty")));
    }
}

// The order of the cases matters, because logging depends on the command before. Of the three STAT
// lines the second repeats the first and is left out, while the last follows other commands and is
// logged again, which gives two. Command words must match in case: "stat" is unknown, number 9.
TEST_F(HcBx, TheServerClassifiesCommandsAndLogsRepeatedStatusOnce)
{
    log_to("BXLog", "bx.log");
    struct Case {
        const char *line;
        int cmd;
    };
    const Case cases[] = {{"VERS 1 1", 0}, {"COMP hc_rle", 1}, {"SEND 1-2-3 10", 2}, {"OPER 1-2-3 5", 3},
                          {"STAT 1-2-3", 4},  {"STAT 1-2-3", 4},   {"RECV 1-2-3", 5},     {"RVFL 1-2-3 *.obj", 6},
                          {"ABRT 1-2-3", 7},  {"PURG 1-2-3", 8},   {"stat 1-2-3", 9},     {"", 9},
                          {"VER", 9},         {"STAT 1-2-3", 4}};
    for (const Case &c : cases)
        EXPECT_EQ(parse_cmd(c.line), c.cmd) << c.line;
    EXPECT_EQ(parse_cmd(nullptr), 9);
    std::string log = slurp("bx.log");
    size_t stats = 0;
    for (size_t at = log.find("Received command: STAT"); at != std::string::npos;
         at = log.find("Received command: STAT", at + 1))
        ++stats;
    // The second of two STAT lines in a row is not logged.
    EXPECT_EQ(stats, 2u);
    EXPECT_NE(log.find("Received Unknown command: stat 1-2-3"), std::string::npos);

    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ClientSocket s = bx_pairEnd(fds[0]);
    EXPECT_EQ(reply(&s, "250 ok"), 0);
    EXPECT_EQ(reply(&s, nullptr), -1);
    EXPECT_EQ(reply(nullptr, "250 ok"), -1);
    char buf[16] = {};
    // Eight bytes are the six of "250 ok" plus CR LF. The buffer starts zeroed and one byte is
    // held back, so it stays a terminated string.
    EXPECT_EQ(recv(fds[1], buf, sizeof buf - 1, 0), 8);
    EXPECT_STREQ(buf, "250 ok\r\n");
    close(fds[1]);
    EXPECT_EQ(reply(&s, "250 gone"), -1);
    close(fds[0]);
    EXPECT_NE(slurp("error.log").find("(4D01:1) \treply write error"), std::string::npos);
    EXPECT_NE(slurp("bx.log").find("Replying with 250 ok"), std::string::npos);
}

TEST_F(HcBx, TagsAreNumbersAndEveryRunHasItsOwn)
{
    char a[HCBX_TAG_MAX], b[HCBX_TAG_MAX];
    hcbx_make_tag(a, sizeof a, 0x1010000);
    hcbx_make_tag(b, sizeof b, 0x1010000);
    EXPECT_STRNE(a, b);
    EXPECT_EQ(hcbx_tag_is_valid(a), 1);
    // 16842752 is 0x1010000 in decimal. The process id follows, so two tags made here for the same
    // number can differ only in their last part.
    EXPECT_EQ(std::string(a).rfind("16842752-" + std::to_string(getpid()) + "-", 0), 0u);
    struct Case {
        const char *tag;
        int valid;
    };
    // A valid tag is exactly three parts of digits joined by single dashes. Empty parts, signs,
    // spaces and path characters are refused, and so is a part of eleven digits.
    const Case cases[] = {{"1-2-3", 1},    {"0-0-0", 1}, {"../x", 0},   {"1-2", 0},          {"1-2-3-4", 0},
                          {"a-b-c", 0},    {"", 0},      {"-1-2-3", 0}, {"12345678901-1-1", 0}, {"1-2-3/", 0},
                          {"1--3", 0},     {"1-2-3 ", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(hcbx_tag_is_valid(c.tag), c.valid) << c.tag;
    EXPECT_EQ(hcbx_tag_is_valid(nullptr), 0);
}

TEST_F(HcBx, TokensComeFromOwnerOnlyFilesAndAreProvedByHmac)
{
    // RFC 4231, test case 2.
    EXPECT_EQ(hcbx_token_answer("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    std::string n1 = hcbx_make_nonce(), n2 = hcbx_make_nonce();
    // The nonce is written as two characters for each byte.
    EXPECT_EQ(n1.size(), 2u * HCBX_NONCE_BYTES);
    EXPECT_NE(n1, n2);
    struct Case {
        const char *bytes;
        mode_t mode;
        short rc;
        const char *token;
    };
    // A trailing newline is not part of the token. Modes that give the group or others access
    // (0644, 0660) are refused, as is a file that holds no token. A refusal also empties the
    // caller's string, which starts as "x".
    const Case cases[] = {{"s3cret\n", 0600, 0, "s3cret"}, {"s3cret", 0400, 0, "s3cret"}, {"s3cret\n", 0644, -1, ""},
                          {"s3cret\n", 0660, -1, ""},       {"\n\n", 0600, -1, ""},       {"", 0600, -1, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        std::string file = path("token");
        // The file is removed first because the case before may have left it read-only (0400), and
        // writing over it would then fail.
        unlink(file.c_str());
        spit("token", c.bytes);
        chmod(file.c_str(), c.mode);
        std::string token = "x";
        EXPECT_EQ(hcbx_read_token(file.c_str(), token), c.rc);
        EXPECT_EQ(token, c.token);
    }
    std::string token;
    EXPECT_EQ(hcbx_read_token(path("none").c_str(), token), -1);
    EXPECT_EQ(hcbx_read_token(dir.c_str(), token), -1);
}

TEST_F(HcBx, TheOutsideProgramGetsEveryArgumentIntact)
{
    // A stand-in hcxfer early in PATH writes its arguments one a line.
    std::filesystem::create_directory(path("bin"));
    // One line per argument makes a wrong split visible: the folder "my study" would take two
    // lines if its space were not kept. The file is overwritten on each run, and the exit code
    // comes from HCXFER_EXIT, or is 0 when that is not set.
    spit("bin/hcxfer", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + path("args") +
                           "\"\nexit ${HCXFER_EXIT:-0}\n");
    chmod(path("bin/hcxfer").c_str(), 0755);
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (path("bin") + ":" + oldPath).c_str(), 1);
    ClientSocket client{};
    client.socket = -1;
    client.port = htons(4321);
    // A host that begins with a dash looks like an option, yet it has to arrive as the plain first
    // argument.
    snprintf(client.host, sizeof client.host, "%s", "-x");
    HCbxConnection conn{&client, 1};
    std::string study = path("my study");
    EXPECT_EQ(HCbxExternSendStudy(&conn, study.c_str(), "1-2-3"), 0);
    // The port is stored in network byte order and must come out as 4321. The last argument is the
    // direction: 0 to send, 1 to receive.
    EXPECT_EQ(slurp("args"), "-x\n4321\n" + study + "\n1-2-3\n0\n");
    setenv("HCXFER_EXIT", "3", 1);
    EXPECT_EQ(HCbxExternRecvStudy(&conn, study.c_str(), "1-2-3"), -1);
    EXPECT_EQ(slurp("args"), "-x\n4321\n" + study + "\n1-2-3\n1\n");
    unsetenv("HCXFER_EXIT");
    // The environment belongs to the whole process, so PATH is put back for the tests that run
    // after this one.
    setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(HcBx, AScriptedServersStatusGivesTheJobItsProgress)
{
    // The peer's first STAT reports 1200 rows done, its Done names none.
    const BxScriptedRun run = bx_scriptedRun("study", "200 Done");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.status, JobDone);
    EXPECT_EQ(run.rows, 1200u);
    // The callback is told once: a Done without rows adds no second call and leaves the 1200 in
    // place.
    EXPECT_EQ(run.told, std::vector<long>{1200});
    // The run logs in first (the version), as Test Server does, and gives
    // the tag back once the study came back.
    EXPECT_EQ(run.asked, (std::vector<std::string>{"VERS", "COMP", "COMP", "SEND", "OPER", "STAT", "STAT", "COMP",
                                                   "COMP", "RECV", "DONE", "PURG"}));
}

TEST_F(HcBx, ADoneStatusGivesItsRowsOnlyWhenTheyAreACount)
{
    // After 1200 rows polled, the Done reply's rows count when they are
    // digits alone that a count holds; anything else keeps the 1200.
    struct Case {
        const char *reply;
        unsigned long rows;
    };
    // 9223372036854775807 is the largest signed 64-bit value, and one more is refused.
    // 18446744073709551621 is 2^64 + 5, which would pass for 5 if the number were allowed to wrap.
    // Words may follow the count after a space, but letters joined to it, as in "12x", spoil it.
    const Case cases[] = {
        {"200 Done 300", 300},
        {"200 Done 300 rows read", 300},
        {"200 Done 9223372036854775807", 9223372036854775807ul},
        {"200 Done -5", 1200},
        {"200 Done +5", 1200},
        {"200 Done 9223372036854775808", 1200},
        {"200 Done 18446744073709551621", 1200},
        {"200 Done 12x", 1200},
        {"200 Done ", 1200},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const BxScriptedRun run = bx_scriptedRun("study" + std::to_string(++n), c.reply);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.status, JobDone);
        EXPECT_EQ(run.rows, c.rows);
    }
}

TEST_F(HcBx, ASendThatBreaksIsTriedOnceMoreOverAFreshConnection)
{
    std::filesystem::create_directory(path("src"));
    spit("src/f", std::string(40000, 'q'));
    int port = 0;
    int listener = test_bind_loopback(&port, 2);
    std::vector<std::string> lines;
    size_t secondGot = 0;
    std::thread peer([&] {
        // The listener takes two connections in turn, and the round number goes in front of each
        // recorded command to show which connection carried it.
        for (int round = 0; round < 2; ++round) {
            int fd = accept(listener, nullptr, nullptr);
            std::string line;
            while (bx_peerLine(fd, line)) {
                lines.push_back(std::to_string(round) + " " + line.substr(0, 4));
                if (line.rfind("COMP", 0) == 0) {
                    bx_peerSay(fd, "504 none");
                    continue;
                }
                bx_peerSay(fd, "354 go");
                size_t count = std::stoul(line.substr(line.rfind(' ') + 1)), got = 0;
                char buf[4096];
                while (got < count) {
                    // The sender holds at 32768 stream bytes until it is answered, so got lands
                    // exactly on that number however recv divides the stream. The comparisons
                    // below depend on this.
                    ssize_t n = recv(fd, buf, std::min(sizeof buf, count - got), 0);
                    if (n <= 0)
                        break;
                    got += static_cast<size_t>(n);
                    // The first round stops at the checkpoint without a '.'.
                    if (got == 32768 && round == 0)
                        break;
                    if (got % 32768 == 0)
                        send(fd, ".", 1, MSG_NOSIGNAL);
                }
                if (round == 1) {
                    secondGot = got;
                    bx_peerSay(fd, "250 received");
                }
                // Leaving the loop closes the connection. In round 0 no '.' and no reply have been
                // sent by then, and this is the break the sender has to recover from.
                break;
            }
            close(fd);
        }
    });
    HCbxConnection *conn = nullptr;
    ASSERT_EQ(HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1"), 0);
    // One call covers both connections and reports only the final success. conn stays valid
    // afterwards and is closed as usual.
    EXPECT_EQ(HCbxSendStudy(conn, path("src").c_str(), "1-2-3", nullptr), 0);
    EXPECT_EQ(HCbxCloseConnection(&conn), 0);
    peer.join();
    close(listener);
    // The methods are offered again on the second connection, since the first one's answers do not
    // carry over.
    EXPECT_EQ(lines, (std::vector<std::string>{"0 COMP", "0 COMP", "0 SEND", "1 COMP", "1 COMP", "1 SEND"}));
    // The second try sends the whole stream from its beginning, 40034 bytes, and does not resume
    // at the checkpoint where the first one broke.
    EXPECT_EQ(secondGot, 40000u + 34u);
}
