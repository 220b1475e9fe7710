// A 50 MB study sent over loopback by the sending worker to a receiving
// worker on another thread, per compression method, in plain text and over
// an encrypted session (a certificate made once in the run's folder),
// beside its baseline
// measured in the same run: the compression alone (compress_buffer over the
// packed stream in the worker's 1,024-byte pieces) for methods 1 and 3, a
// socket_write loop of the same bytes for method 0. The time is the
// sender's (the receiver's closing wait is outside it). Then the cost of
// polling: a remote run held 10 s on the server, with the client's thread
// time against the wall time.
//
// Fixed seed; the study is made once, outside the timed loops; bytes per
// second and a checksum of what arrived are reported.

#include "../../../tests/loopback_port.h"
#include "../../../tests/support/tls_pair.h"

#include "hcascii.h"
#include "hcbx.h"
#include "hcgetcolumns.h"
#include "hclds.h"
#include "hcrbpack.h"
#include "hcserver.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "profile.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "../../../tests/scratch_dir.h"

namespace {

namespace bfs = std::filesystem;

// 50 << 20 is 52,428,800 bytes, which divides by the five files without remainder: 10,485,760
// bytes in each.
constexpr size_t kStudyBytes = 50u << 20;

// The scratch folder of the run, cleared at exit.
ScratchDir &bt_scratch()
{
    static ScratchDir dir("bench_transfer_");
    return dir;
}

const std::string &bt_base()
{
    // The lambda runs on the first call and its result is kept. It calls bt_scratch() before the
    // string is finished, so the folder object is constructed first and, statics being destroyed
    // in reverse order, outlives the string at exit.
    static const std::string base = [] {
        if (!bt_scratch().ok())
            abort();
        std::string b = bt_scratch().path();
        // The last argument, 1, replaces a value already in the environment, so the run uses a
        // path inside its own scratch folder.
        setenv("HALCYRA_PROFILE", (b + "/win.ini").c_str(), 1);
        // Five object files of study-like text, 10 MB each.
        bfs::create_directory(b + "/study");
        static const char *words[] = {"field", "agent", "0.25", "study", "category", "1", ";", "table",
                                      "\r\n", "goal", "12.5", "customer", "region", "North", "yes", "no"};
        // The seed fixes the generator's numbers, but the standard leaves the distribution's
        // algorithm to the library, so the text, and the checksums that depend on it, can differ
        // between standard libraries.
        std::mt19937 rng(20261217);
        // Skews the choice towards the front of the list so that the text repeats itself: index 0
        // comes up with probability 0.2, and each later draw is 0.8 times as likely as the one
        // before. Draws are unbounded, hence the modulo below: with 16 words a draw of 17 gives
        // index 1, "agent".
        std::geometric_distribution<int> pick(0.2);
        for (int f = 0; f < 5; ++f) {
            std::string s;
            while (s.size() < kStudyBytes / 5) {
                s += words[static_cast<size_t>(pick(rng)) % std::size(words)];
                s += rng() % 4 ? ' ' : '\t';
            }
            // The loop stops after the word that crosses the limit, so the overshoot is cut off to
            // give the exact size.
            s.resize(kStudyBytes / 5);
            // The stream is a temporary, destroyed at the end of the statement, so the file is
            // flushed and closed before the next one is made.
            std::ofstream(b + "/study/0001000" + std::to_string(f) + ".obj", std::ios::binary) << s;
        }
        return b;
    }();
    return base;
}

// The packed stream of the study, once.
const std::string &bt_packed()
{
    // Calling bt_base() in here makes sure the study's files exist before they are packed,
    // whichever benchmark runs first.
    static const std::string packed = [] {
        HCPackHandle *h = nullptr;
        HCPackSetup(&h, (bt_base() + "/study").c_str(), "1-2-3", "*.*", 0);
        std::string out;
        char block[1024];
        for (;;) {
            // Cleared for each block; a count of zero or less ends the stream.
            long n = 0;
            HCPackTransfer(h, block, sizeof block, &n);
            if (n <= 0)
                break;
            out.append(block, static_cast<size_t>(n));
        }
        HCPackClose(h);
        return out;
    }();
    return packed;
}

void BM_CompressAlone(benchmark::State &state)
{
    const auto method = static_cast<int16_t>(state.range(0));
    const std::string &in = bt_packed();
    uint64_t sum = 0;
    for (auto _ : state) {
        CompressState *s = nullptr;
        compress_init(&s, method, COMPRESS_DIR_COMPRESS);
        char out[2048];
        sum = 0;
        // The last piece may be short: 2,500 bytes would go in as 1,024, 1,024 and 452.
        for (size_t at = 0; at < in.size(); at += 1024) {
            const char *p = in.data() + at;
            uint32_t n = static_cast<uint32_t>(std::min<size_t>(1024, in.size() - at));
            // The first call hands over the piece; further calls pass null and 0 to fetch output
            // still held back. len goes in as the room and comes back as the bytes written, so a
            // full buffer means there may be more: 5,000 bytes would come out as 2,048, 2,048 and
            // 904, and the 904 ends the loop.
            for (;;) {
                uint16_t len = sizeof out;
                compress_buffer(s, p, n, out, &len);
                sum += len;
                p = nullptr;
                n = 0;
                if (len < sizeof out)
                    break;
            }
        }
        // Collects what the compressor still holds after the last piece. compress_end gets the
        // address of s, so s is tested before each call.
        for (;;) {
            uint16_t len = sizeof out;
            if (!s || compress_end(&s, out, &len) != 0 || len == 0)
                break;
            sum += len;
        }
    }
    // Counts the bytes before compression, so the rates of the methods compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["compressed_bytes"] = static_cast<double>(sum);
}
BENCHMARK(BM_CompressAlone)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_SocketWriteLoop(benchmark::State &state)
{
    const std::string &in = bt_packed();
    for (auto _ : state) {
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        // The other end has to be read while the loop writes, as the stream is far larger than a
        // socket's buffer and the writer would otherwise stall.
        std::thread drain([&] {
            char buf[65536];
            while (recv(fds[1], buf, sizeof buf, 0) > 0) {
            }
        });
        ClientSocket c{};
        c.socket = fds[0];
        socket_block(&c, 1);
        for (size_t at = 0; at < in.size(); at += 1024)
            socket_write(&c, in.data() + at, static_cast<long>(std::min<size_t>(1024, in.size() - at)));
        // Ends the stream so that recv returns 0 and the drain thread leaves its loop; without it
        // the join would wait for ever. Both are inside the timing, so the figure includes the
        // reader taking the last bytes.
        shutdown(fds[0], SHUT_WR);
        drain.join();
        close(fds[0]);
        close(fds[1]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_SocketWriteLoop)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The server's side of the encrypted sessions, and how the client knows it.
struct BtTls {
    HcTlsServer *server = nullptr;
    HcTlsPin pin;
};
const BtTls &bt_tls()
{
    // In an encrypted run the receiver thread and the client may both get here first; a local
    // static is initialised once while the other thread waits.
    static const BtTls tls = [] {
        BtTls t;
        const test_support::TlsPair pair = test_support::tls_make_pair(bt_base() + "/server");
        std::string why;
        t.server = tls_server_load(pair.certFile.c_str(), pair.keyFile.c_str(), why);
        if (!t.server)
            abort();
        t.pin.fingerprint = pair.fingerprint;
        return t;
    }();
    return tls;
}

void bt_sendStudy(benchmark::State &state, bool encrypted)
{
    const auto method = static_cast<int16_t>(state.range(0));
    const std::string study = bt_base() + "/study", back = bt_base() + "/back";
    const std::string &in = bt_packed();
    uint32_t crc = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Files left from the pass before would otherwise enter this pass's checksum.
        if (!bt_scratch().Remove(back))
            abort();
        bfs::create_directory(back);
        int port = 0;
        // Bound before the receiver thread starts and the client connects, since both need the
        // port to exist.
        int listener = test_bind_loopback(&port, 1);
        // Stays -1 when the receiver gives up at the handshake, so the check after the join
        // reports the pass as failed.
        short received = -1;
        std::thread receiver([&] {
            int fd = accept(listener, nullptr, nullptr);
            ClientSocket c{};
            c.socket = fd;
            ClientSocket *cp = &c;
            std::string why;
            if (encrypted && tls_server_accept(bt_tls().server, &c, 10000, why) != 0) {
                close(fd);
                return;
            }
            CompressState *s = nullptr;
            compress_init(&s, method, COMPRESS_DIR_EXPAND);
            received = _recvPackedDir(&cp, &s, "1-2-3", back.c_str(), 0, static_cast<long>(in.size()), nullptr,
                                      nullptr);
            socket_close(&c);
        });
        HCbxConnection *conn = nullptr;
        HCbxConnect(&conn, std::to_string(port).c_str(), "127.0.0.1");
        std::string why;
        // The handshake needs both ends at work, so the receiver thread must already be running.
        // It falls in the paused stretch, as do the connection and the compressor's setup.
        if (encrypted && tls_client_start(conn->client, bt_tls().pin, why) != 0)
            abort();
        CompressState *s = nullptr;
        compress_init(&s, method, COMPRESS_DIR_COMPRESS);
        state.ResumeTiming();
        short sent = _sendPackedDir(&conn->client, &s, "1-2-3", study.c_str(), "*.*", 0, nullptr, nullptr);
        state.PauseTiming();
        HCbxCloseConnection(&conn);
        // After the join, received and the files in back can be read without racing the receiver.
        receiver.join();
        close(listener);
        if (sent != 0 || received != 0)
            state.SkipWithError("transfer failed");
        crc = 0;
        for (const auto &e : bfs::directory_iterator(back)) {
            std::ifstream f(e.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            // XOR gives the same sum in whatever order the directory lists its files, which is
            // unspecified.
            crc ^= HCPackCrc32(0, bytes.data(), bytes.size());
        }
        // The timer has to be running again here, because the next pass begins by pausing it.
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["checksum"] = static_cast<double>(crc);
}
void BM_SendStudy(benchmark::State &state) { bt_sendStudy(state, false); }
BENCHMARK(BM_SendStudy)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
void BM_SendStudyTls(benchmark::State &state) { bt_sendStudy(state, true); }
BENCHMARK(BM_SendStudyTls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// CPU time of the calling thread alone, which leaves out the server's threads although they share
// the process.
double bt_threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A remote run held on the server for 10 s: the polling thread's share of
// one core while it waits.
void BM_PollingCost(benchmark::State &state)
{
    const std::string root = bt_base() + "/root", dir = bt_base() + "/poll";
    bfs::create_directories(root);
    bfs::create_directories(dir);
    int port = test_free_loopback_port();
    HCServerOptions options;
    options.service = std::to_string(port);
    options.root = root;
    // Runs on the server's side and holds the job there, so that the client's time is nearly all
    // waiting.
    options.beforeRun = [](HCJob &) { std::this_thread::sleep_for(std::chrono::seconds(10)); };
    std::string error;
    auto server = HCComputeServer::start(options, error);
    if (!server) {
        state.SkipWithError(error.c_str());
        return;
    }
    // One row of two columns keeps the job's own work negligible beside the wait.
    std::ofstream(dir + "/cols.txt") << "a\tb\r\n1\t2\r\n";
    double share = 0;
    for (auto _ : state) {
        // Declared before the study, which is given its address, so it is destroyed after the
        // study.
        HCAppSettings settings;
        HCStudyManager study;
        study.setPath(dir.c_str());
        study.setDefaultSettings(&settings);
        settings.setSetting("BrevanHost", "127.0.0.1");
        settings.setSetting("BrevanService", std::to_string(port).c_str());
        HCLogicalDataSource *lds = study.getLDS("cols", 1);
        lds->createOfType(HCDsr::Ascii);
        static_cast<HCAsciiDsr *>(lds->getPhysicalSource())->setFileName("cols.txt");
        HCJobGetColumns *job = HCJobGetColumns::create();
        long id = -1;
        study.addJob(job, id);
        job->setInputLDS(lds);
        double cpu0 = bt_threadSeconds();
        auto wall0 = std::chrono::steady_clock::now();
        if (job->run() != 0)
            state.SkipWithError("remote run failed");
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        // The share of one core: 0.05 s of CPU over 10 s of wall time gives 0.005, reported as 0.5
        // percent.
        share = (bt_threadSeconds() - cpu0) / wall;
        // Taken out of the study first, so that the study does not keep a pointer to a destroyed
        // job.
        study.remove(job);
        HCJob::destroy(job);
    }
    state.counters["cpu_share_percent"] = share * 100.0;
    server->stop();
}
BENCHMARK(BM_PollingCost)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
