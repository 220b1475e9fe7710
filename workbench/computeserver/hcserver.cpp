// The compute server stand-in (see hcserver.h).
#include "hcserver.h"

#include "hcadmit.h"
#include "hcbx.h"
#include "hcjob.h"
#include "hclogin.h"
#include "hclog.h"
#include "hcquota.h"
#include "hcrun.h"
#include "hcrbpack.h"
#include "hcsettings.h"
#include "hc_tls.h"
#include "hcstudy.h"
#include "profile.h"
#include "sys_deps.h"
#include "sys_deps_root.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One transfer tag: its directory and the run of its study. Every field
// is read and changed under the server's lock; the run's thread is moved out
// of worker under the lock by the one that joins it.
struct SrvTag {
    std::string dir;
    bool receiving = false;    // its study is arriving
    bool complete = false;     // the study arrived whole
    bool started = false;      // OPER was given
    bool finished = false;     // the run ended
    bool stopWanted = false;   // ABRT or PURG came while it ran
    bool purging = false;      // PURG is removing it: gone for the others
    int sending = 0;           // RECV and RVFL streams reading its folder
    bool timedOut = false;     // the run was stopped at its time limit
    long long bytes = 0;       // what it holds (while arriving: the count announced)
    std::chrono::steady_clock::time_point runDeadline;
    long result = 0;
    unsigned long rows = 0;    // the rows the ended run read
    std::string error;         // the failed run's error line
    std::string quotaStop;     // why the run was stopped at a quota
    std::shared_ptr<HCRun> run; // its process, while the run goes
    std::thread worker;

    bool running() const { return started && !finished; }
};

// A connection: its login side (hclogin.h), its thread, and what it names.
struct SrvConnection : HCLoginState {
    std::thread thread;
    std::atomic<bool> done{false};
    // The names this connection gave its studies in SEND, each with the
    // tag the server gave (its own thread only).
    std::map<std::string, std::string> names;
};

std::string srv_cleanLine(std::string text)
{
    for (char &c : text)
        if (c == '\r' || c == '\n' || static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return text;
}

bool srv_patternIsPlain(const std::string &pattern)
{
    if (pattern.empty() || pattern.size() > HCPACK_NAME_MAX || pattern.find("..") != std::string::npos)
        return false;
    return HCPackNameIsPlain(pattern.data(), pattern.size()) == 1;
}

bool srv_isLoopback(const std::string &address)
{
    return address.empty() || address.rfind("127.", 0) == 0 || address == "::1";
}

using SrvClock = std::chrono::steady_clock;

// How long a run asked to stop may go on before its process is ended.
constexpr int HCSERVER_STOP_GRACE_MS = 5000;

// One command line within the deadline (the whole line, not each byte);
// false on a time-out, a closed peer or an error.
bool srv_readLine(ClientSocket *socket, char *line, unsigned size, SrvClock::time_point deadline)
{
    unsigned kept = 0;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SrvClock::now()).count();
        if (left <= 0)
            return false;
        int ready = socket_poll_read(socket, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char c = 0;
        long n = socket_recv_some(socket, &c, 1);
        if (n == -1)
            continue;
        if (n != 1)
            return false;
        if (c == '\n')
            break;
        if (kept + 1 < size)
            line[kept++] = c;
    }
    if (kept > 0 && line[kept - 1] == '\r')
        --kept;
    line[kept] = '\0';
    return true;
}

// Removes a tag's directory the server made: what is in it entry by entry
// (its study's files, and what a run made, at any depth), then the
// directory when that left it empty.
void srv_removeTagDir(const std::string &dir)
{
    // Entry by entry at any depth, links unfollowed (hcquota.h).
    hcquota_removeAdded(dir, HCFolderEntries());
    rmdir(dir.c_str());
}

// What a tag's directory takes on the disk, in bytes.
long long srv_folderBytes(const std::string &dir) { return hcquota_folderUse(dir).bytes; }

// Starts a thread that takes none of the process's asynchronous signals
// (the threads it starts inherit that): a signal meant for the host program
// must not break a server thread's socket call off (EINTR) and cut a client.
// Faults still reach their handlers.
std::thread srv_quietThread(std::function<void()> body)
{
    sigset_t quiet, before;
    sigfillset(&quiet);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigdelset(&quiet, fault);
    pthread_sigmask(SIG_BLOCK, &quiet, &before);
    std::thread thread;
    try {
        thread = std::thread(std::move(body));
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
}

// A line about the client of the calling thread (which names it).
void srv_log(const std::string &text) { hc_BxLog(hcbx_log_text(text.c_str()).c_str()); }

} // namespace

namespace {
std::mutex srv_confinementLock;
HCServerConfinement srv_confinementNow;

HCServerConfinement srv_confinement()
{
    std::lock_guard<std::mutex> hold(srv_confinementLock);
    return srv_confinementNow;
}
} // namespace

void hcserver_set_confinement(const HCServerConfinement &confinement)
{
    std::lock_guard<std::mutex> hold(srv_confinementLock);
    srv_confinementNow = confinement;
}

int hcserver_path_inside(const std::string &dir, const std::string &name)
{
    if (dir.empty() || name.empty())
        return -1;
    // A drive letter or a backslash is a path of another system.
    if (name.find('\\') != std::string::npos || (name.size() > 1 && name[1] == ':'))
        return -1;
    return sys_deps_root_Inside(dir.c_str(), name.c_str()) == 0 ? 0 : -1;
}

std::string hcserver_error_line(unsigned long code, long detail, const std::string &text)
{
    char head[64];
    snprintf(head, sizeof head, "%lu %ld ", code, detail);
    return srv_cleanLine(head + text);
}

struct HCComputeServer::Impl {
    HCServerOptions options;
    ListenSocket *listener = nullptr;
    HcTlsServer *tls = nullptr; // null: plain sessions
    ~Impl() { tls_server_free(tls); }
    std::thread acceptor;
    std::thread watchdog; // ends the runs that take too long
    // Makes the runs' processes.
    std::unique_ptr<HCRunStarter> starter;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::condition_variable watchWake;
    std::list<std::unique_ptr<SrvConnection>> connections;
    std::map<std::string, std::shared_ptr<SrvTag>> tags;
    // The login side: admission, the login, the record before it.
    std::unique_ptr<HCLoginDesk> desk;

    // The tag a command's name reaches for this connection: the tag it
    // gave that name, or the name itself when it is a tag the server gives;
    // empty when neither (answered as a tag that does not exist).
    static std::string resolve(const SrvConnection &connection, const std::string &name)
    {
        auto it = connection.names.find(name);
        if (it != connection.names.end())
            return it->second;
        return hcbx_tag_is_issued(name.c_str()) ? name : std::string();
    }

    // The bytes all tags hold and the runs going; under the lock.
    long long bytesHeld() const
    {
        long long total = 0;
        for (const auto &t : tags)
            total += t.second->bytes;
        return total;
    }
    long runsGoing() const
    {
        long n = 0;
        for (const auto &t : tags)
            n += t.second->running();
        return n;
    }

    // Stops the runs whose time is up, until the server stops.
    void watchRuns()
    {
        std::unique_lock<std::mutex> hold(lock);
        while (!stopping.load()) {
            watchWake.wait_for(hold, std::chrono::milliseconds(100));
            desk->tellLeftOut(false);
            auto now = SrvClock::now();
            for (auto &e : tags) {
                SrvTag &t = *e.second;
                if (t.running() && !t.stopWanted && now >= t.runDeadline) {
                    t.timedOut = true;
                    stopRun(t);
                }
            }
        }
    }

    // The tag of that name unless it is being purged; under the lock.
    SrvTag *liveTag(const std::string &tag)
    {
        auto it = tags.find(tag);
        return it == tags.end() || it->second->purging ? nullptr : it->second.get();
    }

    static short accepted(ClientSocket *socket, const char *address, void *user)
    {
        auto *self = static_cast<Impl *>(user);
        char peer[96];
        // An IPv6 address is set in brackets before its port.
        const bool six = address && strchr(address, ':');
        snprintf(peer, sizeof peer, six ? "[%s]:%u" : "%s:%u", address ? address : "?",
                 static_cast<unsigned>(ntohs(socket->port)));
        std::lock_guard<std::mutex> hold(self->lock);
        // Connections that ended are joined here, so threads do not pile up.
        for (auto it = self->connections.begin(); it != self->connections.end();) {
            if ((*it)->done.load()) {
                (*it)->thread.join();
                it = self->connections.erase(it);
            } else {
                ++it;
            }
        }
        if (self->stopping.load()) {
            server_client_shutdown(&socket);
            return 0;
        }
        auto c = std::make_unique<SrvConnection>();
        if (!self->desk->admit(socket, address ? address : "", peer, *c))
            return 0;
        // Every write to the client ends within the socket time-out.
        timeval limit{socket_read_timeout(), 0};
        setsockopt(socket->socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        SrvConnection *raw = c.get();
        try {
            c->thread = std::thread([self, raw] {
                self->desk->beginThread(*raw);
                {
                    HCLogPeerScope scope(raw->peer);
                    srv_log("connected");
                    self->serve(raw);
                    srv_log("closed");
                }
                self->desk->ended(*raw);
                raw->done.store(true);
            });
        } catch (const std::system_error &) {
            self->desk->ended(*c);
            HCLogPeerScope scope(peer);
            srv_log("refused: no thread for the connection");
            server_client_shutdown(&socket);
            return 0;
        }
        self->connections.push_back(std::move(c));
        return 0;
    }

    void acceptLoop()
    {
        // The listener's own lines ("Got some data") and its refusals are
        // counted per source as the lines before a login are.
        desk->enterAcceptor();
        while (!stopping.load())
            server_check(listener, 1, &Impl::accepted, this);
        desk->leaveAcceptor();
    }

    bool offers(const std::string &name) const
    {
        std::string list = " " + options.methods + " ";
        return list.find(" " + name + " ") != std::string::npos;
    }

    // Why what a tag holds, use, is beyond a quota; empty when it is not.
    // *serverFull, when given, tells whether it is the server's total that
    // was passed (the tag being within its own quotas). Under the lock.
    std::string overQuota(const SrvTag &t, const HCDiskUse &use, const char *what, bool *serverFull = nullptr) const
    {
        if (serverFull)
            *serverFull = false;
        const long long room = options.totalBytes - (bytesHeld() - t.bytes);
        if (use.tooDeep)
            return std::string(what) + " lie deeper than " + std::to_string(HCQUOTA_DEPTH) + " folders";
        if (use.files > options.tagFiles)
            return std::string(what) + " hold more files than a tag may (" + std::to_string(options.tagFiles) + ")";
        if (use.bytes > options.tagBytes)
            return std::string(what) + " are larger than a tag may hold (" + std::to_string(options.tagBytes) +
                   " bytes)";
        if (use.bytes > room) {
            if (serverFull)
                *serverFull = true;
            return std::string(what) + " are larger than the server has room for (" +
                   std::to_string(room < 0 ? 0 : room) + " bytes)";
        }
        return std::string();
    }

    // A study arriving: what its files take so far.
    struct Arrival {
        Impl *self;
        SrvTag *t;
        HCDiskUse use;
        std::string refusal; // the reply when a file was refused
    };

    // Admits the next file of an arriving study while the tag stays within
    // its quotas; what it holds grows as its files come.
    static int admitFile(void *user, unsigned long long size)
    {
        auto *a = static_cast<Arrival *>(user);
        HCDiskUse next = a->use;
        next.files += 1;
        const long long bytes = hcquota_fileBytes(size);
        next.bytes = bytes > LLONG_MAX - next.bytes ? LLONG_MAX : next.bytes + bytes;
        std::lock_guard<std::mutex> hold(a->self->lock);
        bool serverFull = false;
        std::string why = a->self->overQuota(*a->t, next, "the study's files", &serverFull);
        if (!why.empty()) {
            a->refusal = (serverFull ? "452 " : "552 ") + why + (serverFull ? "; purge one first" : "");
            return -1;
        }
        a->use = next;
        a->t->bytes = std::max(a->t->bytes, next.bytes);
        return 0;
    }

    // Drops a tag whose study did not arrive, with what its reception made.
    void dropReception(const std::string &tag, const std::shared_ptr<SrvTag> &t, bool removeDir)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            auto it = tags.find(tag);
            if (it != tags.end() && it->second == t)
                tags.erase(it);
        }
        if (removeDir)
            srv_removeTagDir(t->dir);
    }

    // SEND: takes the study into the tag's directory. false ends the
    // connection (the stream's state is unknown).
    bool receiveStudy(SrvConnection *connection, const std::string &name, long count, short method)
    {
        ClientSocket *&socket = connection->socket;
        std::shared_ptr<SrvTag> t;
        std::string refusal, tag = resolve(*connection, name);
        {
            std::lock_guard<std::mutex> hold(lock);
            auto it = tag.empty() ? tags.end() : tags.find(tag);
            if (it != tags.end()) {
                refusal = it->second->receiving ? "450 the study of this tag is arriving"
                          : it->second->purging ? "450 the study of this tag is being purged"
                                                : "550 a study of this tag exists";
            } else if (hcbx_tag_is_issued(name.c_str())) {
                // Tags are given, never taken.
                refusal = "550 unknown tag";
            } else if (count > options.tagBytes) {
                refusal = "552 the study is larger than a tag may hold (" + std::to_string(options.tagBytes) +
                          " bytes)";
            } else if (static_cast<long>(tags.size()) >= options.maxTags) {
                refusal = "452 the server holds as many studies as it may; purge one first";
            } else if (bytesHeld() + count > options.totalBytes) {
                refusal = "452 the server has no room for the study; purge one first";
            } else if ((tag = hcbx_make_issued_tag()).empty() || tags.count(tag)) {
                refusal = "451 no tag for the study";
            } else {
                t = std::make_shared<SrvTag>();
                t->dir = options.root + "/" + tag;
                t->receiving = true;
                t->bytes = count; // held until it is known what arrived
                tags[tag] = t;
                // Names whose tags are gone are forgotten.
                for (auto n = connection->names.begin(); n != connection->names.end();)
                    n = tags.count(n->second) ? std::next(n) : connection->names.erase(n);
                connection->names[name] = tag;
            }
        }
        if (!refusal.empty()) {
            srv_log("SEND refused: " + refusal);
            return reply(socket, refusal.c_str()) == 0;
        }
        // Only a directory made here is ever filled or removed.
        if (mkdir(t->dir.c_str(), 0700) != 0) {
            dropReception(tag, t, false);
            return reply(socket, "451 no directory for the study") == 0;
        }
        CompressState *state = nullptr;
        if (compress_init(&state, method, COMPRESS_DIR_EXPAND) != 0) {
            dropReception(tag, t, true);
            return reply(socket, "451 no memory") == 0;
        }
        // The least rate is judged from this reply on.
        HCbxFloor floor;
        floor.bytesPerSecond = options.uploadMinRate;
        floor.seconds = options.uploadRateSeconds;
        floor.since = SrvClock::now();
        if (reply(socket, ("354 send the study " + tag).c_str()) != 0) {
            uint16_t none = 0;
            state->failed = 1;
            compress_end(&state, nullptr, &none);
            dropReception(tag, t, true);
            return false;
        }
        // The package names the study as the client did; each file is
        // counted as it arrives, by the blocks it takes, and one that does
        // not keep moving is cut, and what it reserved freed.
        Arrival arrival{this, t.get(), {}, std::string()};
        if (_recvPackedDir(&socket, &state, name.c_str(), t->dir.c_str(), 0, count, nullptr, nullptr, &floor,
                           &Impl::admitFile, &arrival) != 0) {
            dropReception(tag, t, true);
            if (floor.cut) {
                srv_log("upload cut: fewer than " + std::to_string(options.uploadMinRate) + " bytes a second in " +
                        std::to_string(options.uploadRateSeconds) + " s");
                reply(socket, "451 the upload was too slow");
            } else {
                if (!arrival.refusal.empty())
                    srv_log("SEND cut off: " + arrival.refusal);
                reply(socket, arrival.refusal.empty() ? "451 study not received" : arrival.refusal.c_str());
            }
            // The reply is read before the close, not lost to a reset.
            hclogin_drain(socket, HCLOGIN_DRAIN_MS);
            return false;
        }
        const long long arrived = srv_folderBytes(t->dir);
        {
            std::lock_guard<std::mutex> hold(lock);
            t->receiving = false;
            t->complete = true;
            t->bytes = arrived;
        }
        return reply(socket, "250 study received") == 0;
    }

    // RECV and RVFL: sends the tag's study back; the client ends with DONE.
    // The package names the study as the client's command did (name).
    bool sendStudy(ClientSocket *&socket, const std::string &tag, const std::string &name, const std::string &pattern,
                   short method)
    {
        std::shared_ptr<SrvTag> t;
        const char *refusal = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            SrvTag *live = liveTag(tag);
            if (!live || !live->complete) {
                refusal = "550 no study of this tag";
            } else if (live->running()) {
                refusal = "450 the study is running";
            } else {
                // No run starts and no purge begins until it is sent.
                t = tags[tag];
                ++t->sending;
            }
        }
        if (refusal)
            return reply(socket, refusal) == 0;
        struct Sending {
            Impl *self;
            SrvTag *t;
            ~Sending()
            {
                std::lock_guard<std::mutex> hold(self->lock);
                --t->sending;
            }
        } sending{this, t.get()};
        if (!srv_patternIsPlain(pattern))
            return reply(socket, "501 bad file pattern") == 0;
        HCPackHandle *pack = nullptr;
        unsigned long count = 0;
        if (HCPackSetup(&pack, t->dir.c_str(), name.c_str(), pattern.c_str(), 0) != 0 ||
            HCPackageByteCount(pack, &count, nullptr) != 0) {
            if (pack)
                HCPackageClose(pack, 1);
            return reply(socket, "451 the study cannot be packed") == 0;
        }
        HCPackageClose(pack, 1);
        CompressState *state = nullptr;
        if (compress_init(&state, method, COMPRESS_DIR_COMPRESS) != 0)
            return reply(socket, "451 no memory") == 0;
        char line[HCBX_LINE_MAX];
        snprintf(line, sizeof line, "250 RECV %lu", count);
        if (reply(socket, line) != 0)
            return false;
        if (_sendPackedDir(&socket, &state, name.c_str(), t->dir.c_str(), pattern.c_str(), 0, nullptr, nullptr) != 0)
            return false;
        if (hcbx_read_line(socket, line, sizeof line) < 0 || strcmp(line, "DONE") != 0)
            return false;
        return reply(socket, "250 done") == 0;
    }

    void runStudy(std::shared_ptr<SrvTag> t, long id)
    {
        long result = -1;
        std::string error;
        // What the folder held before the run: what the run made beyond it
        // is taken out again when it passes a quota.
        const HCFolderEntries before = hcquota_entries(t->dir);
        HCServerConfinement confinement = srv_confinement();
        HCRunRequest request;
        char real[PATH_MAX];
        request.folder = realpath(t->dir.c_str(), real) ? real : "";
        request.id = id;
        request.dataSources = options.dataSources;
        request.checkPaths = confinement.checkPaths;
        request.folderDescriptor = confinement.folderDescriptor;
        request.kernelFence = confinement.kernelFence;
        request.cpuSeconds = options.runSeconds;
        request.fileBytes = options.tagBytes;
        // What the run writes is measured while it writes, from before its
        // process starts: past a quota, counted against what the other tags
        // hold now (their runs' measures too), its process is ended at once
        // and what it made taken out, so that the room it took is the
        // others' again; within them, what it holds is what the others are
        // judged against.
        std::unique_ptr<HCRunWatch> watch;
        try {
            watch = std::make_unique<HCRunWatch>(t->dir, [this, t, &before](const HCDiskUse &use) {
                std::lock_guard<std::mutex> hold(lock);
                std::string why = overQuota(*t, use, "the run's results");
                if (why.empty()) {
                    t->bytes = use.bytes;
                    return false;
                }
                t->quotaStop = why;
                stopRun(*t);
                // Once killed the process starts no call again: what it
                // made is taken out at once (what a call under way still
                // adds, again when it has ended). A process not yet
                // reachable is ended as soon as it is.
                if (t->run)
                    t->run->kill();
                hcquota_removeAdded(t->dir, before);
                t->bytes = hcquota_folderUse(t->dir).bytes;
                return true;
            });
        } catch (const std::system_error &) {
            watch.reset();
        }
        std::shared_ptr<HCRun> run;
        if (request.folder.empty()) {
            error = "the job's folder cannot be closed in";
        } else if (!watch) {
            error = "no thread to measure the run";
        } else if (std::unique_ptr<HCRun> made = starter->begin(request, error)) {
            run = std::move(made);
        }
        if (!run)
            watch.reset();
        {
            std::lock_guard<std::mutex> hold(lock);
            t->run = run;
            // A quota passed, or ABRT or PURG that came, before the run was
            // reachable.
            if (run && !t->quotaStop.empty())
                run->kill();
            else if (run && t->stopWanted)
                run->abort();
        }
        if (run) {
            // A run asked to stop that goes on past HCSERVER_STOP_GRACE_MS
            // is ended.
            SrvClock::time_point stopSeen{};
            bool endedAtStop = false;
            const HCRunOutcome outcome = run->wait(
                [this, t](unsigned long rows) {
                    std::lock_guard<std::mutex> hold(lock);
                    t->rows = rows;
                },
                [&] {
                    std::lock_guard<std::mutex> hold(lock);
                    if (!t->stopWanted)
                        return;
                    const auto now = SrvClock::now();
                    if (stopSeen == SrvClock::time_point{})
                        stopSeen = now;
                    else if (!endedAtStop && now - stopSeen > std::chrono::milliseconds(HCSERVER_STOP_GRACE_MS)) {
                        endedAtStop = true;
                        run->kill();
                    }
                });
            watch.reset();
            result = outcome.result;
            error = outcome.error;
            // Ended as it was asked to stop: aborted.
            if (endedAtStop && result == -1)
                result = 1;
            std::lock_guard<std::mutex> hold(lock);
            t->rows = std::max(t->rows, outcome.rows);
            t->run.reset();
        }
        // What the run left counts against the quotas from now on: over
        // what a tag may hold, or what the other tags leave of the total,
        // the run ends with Error, and what it made is taken out again
        // (the study it was sent stays until PURG). A run stopped at a
        // quota while it wrote ends so too, and so does one that failed
        // over a quota (ended by the file size limit, which is what a tag
        // may hold, before its watch saw the file), whichever came first.
        HCDiskUse held = hcquota_folderUse(t->dir);
        std::unique_lock<std::mutex> hold(lock);
        std::string over = t->quotaStop;
        if (over.empty() && result != 1)
            over = overQuota(*t, held, "the run's results");
        if (!over.empty()) {
            result = -1;
            error = over;
            hold.unlock();
            hcquota_removeAdded(t->dir, before);
            held = hcquota_folderUse(t->dir);
            hold.lock();
        }
        t->bytes = held.bytes;
        t->result = result;
        t->error = srv_cleanLine(error);
        t->finished = true;
        const std::string failure = result == -1 ? t->error : std::string();
        hold.unlock();
        if (!failure.empty())
            srv_log("run failed: " + failure);
    }

    bool execute(ClientSocket *socket, const std::string &tag, long id)
    {
        const char *answer = "250 started";
        std::thread ended; // the tag's earlier run, to be joined here
        {
            std::lock_guard<std::mutex> hold(lock);
            SrvTag *live = liveTag(tag);
            if (!live || !live->complete) {
                answer = "550 no study of this tag";
            } else if (live->running()) {
                answer = "450 already running";
            } else if (live->sending > 0) {
                answer = "450 the study is being sent";
            } else if (runsGoing() >= options.maxRuns) {
                answer = "452 too many runs at once; try again later";
            } else {
                std::shared_ptr<SrvTag> t = tags[tag];
                ended = std::move(t->worker);
                try {
                    t->worker = std::thread([this, t, id] { runStudy(t, id); });
                    t->started = true;
                    t->finished = false;
                    t->stopWanted = false;
                    t->rows = 0;
                    t->timedOut = false;
                    t->quotaStop.clear();
                    t->runDeadline = SrvClock::now() + std::chrono::seconds(options.runSeconds);
                    t->error.clear();
                } catch (const std::system_error &) {
                    answer = "451 no thread for the run";
                }
            }
        }
        // That run has ended (finished was set): this waits for its thread's
        // last steps only.
        if (ended.joinable())
            ended.join();
        return reply(socket, answer) == 0;
    }

    bool status(ClientSocket *socket, const std::string &tag)
    {
        std::string answer;
        std::thread ended; // a finished run's thread, joined here
        {
            std::lock_guard<std::mutex> hold(lock);
            SrvTag *t = liveTag(tag);
            if (!t) {
                answer = "550 unknown tag";
            } else if (!t->started) {
                answer = "250 0 0 0 Waiting";
            } else if (!t->finished) {
                unsigned long rows = 0;
                rows = t->rows;
                char line[96];
                snprintf(line, sizeof line, "250 %d 0 %lu Running", static_cast<int>(JobInProgress), rows);
                answer = line;
            } else {
                // The run has ended: its thread is joined now, not with the tag.
                ended = std::move(t->worker);
                if (t->result == 0)
                    answer = "200 Done " + std::to_string(t->rows); // the rows it ended with
                else if (t->result == 1 && t->timedOut)
                    answer = "551 Aborted: the run took longer than " + std::to_string(options.runSeconds) +
                             " seconds";
                else if (t->result == 1)
                    answer = "551 Aborted";
                else
                    answer = "552 " + t->error;
            }
        }
        if (ended.joinable())
            ended.join();
        return reply(socket, answer.c_str()) == 0;
    }

    // Asks the tag's run to stop, also before its job is reachable; under
    // the lock.
    static void stopRun(SrvTag &t)
    {
        if (!t.running())
            return;
        t.stopWanted = true;
        if (t.run)
            t.run->abort();
    }

    bool abortRun(ClientSocket *socket, const std::string &tag)
    {
        bool known = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (SrvTag *t = liveTag(tag)) {
                known = true;
                stopRun(*t);
            }
        }
        return reply(socket, known ? "250 abort requested" : "550 unknown tag") == 0;
    }

    // PURG: stops the run and waits for it, then removes the directory;
    // the tag stays (as being purged) until its directory is gone, so no
    // new study of the tag can arrive into it meanwhile.
    bool purge(ClientSocket *socket, const std::string &tag)
    {
        std::shared_ptr<SrvTag> t;
        std::thread run;
        const char *refusal = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            SrvTag *live = liveTag(tag);
            if (!live) {
                refusal = "550 unknown tag";
            } else if (live->receiving) {
                refusal = "450 the study of this tag is arriving";
            } else if (live->sending > 0) {
                refusal = "450 the study is being sent";
            } else {
                t = tags[tag];
                t->purging = true;
                stopRun(*t);
                run = std::move(t->worker);
            }
        }
        if (refusal)
            return reply(socket, refusal) == 0;
        if (run.joinable())
            run.join();
        srv_removeTagDir(t->dir);
        {
            std::lock_guard<std::mutex> hold(lock);
            auto it = tags.find(tag);
            if (it != tags.end() && it->second == t)
                tags.erase(it);
        }
        return reply(socket, "250 purged") == 0;
    }

    void serve(SrvConnection *connection)
    {
        ClientSocket *&socket = connection->socket;
        // The login first: the session begun and (with a token) the token
        // proved; after it every command line must arrive whole within the
        // socket time-out.
        if (!desk->login(*connection)) {
            std::lock_guard<std::mutex> hold(lock);
            if (socket)
                server_client_shutdown(&socket);
            return;
        }
        const auto lineTime = std::chrono::seconds(socket_read_timeout());
        short method = COMPRESS_COPY;
        char line[HCBX_LINE_MAX];
        // A reply the client does not take within the time-out ends it.
        bool keep = true;
        while (keep && !stopping.load()) {
            if (!srv_readLine(socket, line, sizeof line, SrvClock::now() + lineTime))
                break;
            if (strcmp(line, "AUTH") == 0) {
                // Once logged in, AUTH again ends the connection.
                if (!options.token.empty())
                    break;
                keep = reply(socket, "504 no authentication here") == 0;
                continue;
            }
            char name[64] = "", word[HCBX_LINE_MAX] = "";
            long number = 0;
            int cmd = parse_cmd(line);
            // Every command but VERS and COMP names a tag of the right form.
            if (cmd != HCBX_VERS && cmd != HCBX_COMP && cmd != HCBX_UNKNOWN) {
                if (sscanf(line + 4, " %63s", name) != 1 || !hcbx_tag_is_valid(name)) {
                    keep = reply(socket, "501 bad tag") == 0;
                    continue;
                }
            }
            // The tag the name reaches; empty for one this connection may
            // not reach, answered as a tag that does not exist.
            const std::string tag = resolve(*connection, name);
            switch (cmd) {
            case HCBX_VERS:
                keep = reply(socket, "200 1 1") == 0;
                break;
            case HCBX_COMP:
                if (sscanf(line + 4, " %1023s", word) == 1 && offers(word) &&
                    (strcmp(word, "hc_arith") == 0 || strcmp(word, "hc_rle") == 0)) {
                    method = strcmp(word, "hc_arith") == 0 ? COMPRESS_HUFFMAN : COMPRESS_RLE;
                    keep = reply(socket, (std::string("200 ") + word).c_str()) == 0;
                } else {
                    keep = reply(socket, "504 compression not offered") == 0;
                }
                break;
            case HCBX_SEND:
                if (sscanf(line + 4, " %*s %ld", &number) != 1 || number < 0) {
                    keep = reply(socket, "501 bad byte count") == 0;
                    break;
                }
                keep = receiveStudy(connection, name, number, method);
                break;
            case HCBX_OPER:
                if (sscanf(line + 4, " %*s %ld", &number) != 1) {
                    keep = reply(socket, "501 bad object id") == 0;
                    break;
                }
                keep = execute(socket, tag, number);
                break;
            case HCBX_STAT:
                keep = status(socket, tag);
                break;
            case HCBX_RECV:
                keep = sendStudy(socket, tag, name, "*.*", method);
                break;
            case HCBX_RVFL:
                if (sscanf(line + 4, " %*s %1023s", word) != 1) {
                    keep = reply(socket, "501 bad file pattern") == 0;
                    break;
                }
                keep = sendStudy(socket, tag, name, word, method);
                break;
            case HCBX_ABRT:
                keep = abortRun(socket, tag);
                break;
            case HCBX_PURG:
                keep = purge(socket, tag);
                break;
            default:
                keep = reply(socket, "500 unknown command") == 0;
                break;
            }
            if (!keep || !socket)
                break;
        }
        std::lock_guard<std::mutex> hold(lock);
        if (socket)
            server_client_shutdown(&socket);
    }
};

HCComputeServer::HCComputeServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HCComputeServer::~HCComputeServer() { stop(); }

long long hcserver_setting_value(const char *text, long long most)
{
    if (!text || !(*text >= '0' && *text <= '9'))
        return -1;
    errno = 0;
    char *end = nullptr;
    const long long value = strtoll(text, &end, 10);
    return errno == 0 && *end == '\0' && value >= 1 && value <= most ? value : -1;
}

std::unique_ptr<HCComputeServer> HCComputeServer::start(const HCServerOptions &options, std::string &error)
{
    if (options.runSeconds <= 0 || options.maxRuns <= 0 || options.maxTags <= 0 || options.tagBytes <= 0 ||
        options.totalBytes <= 0 || options.tagFiles <= 0) {
        error = "the quotas must be positive";
        return nullptr;
    }
    char address[64] = "";
    profile_GetString(HC_PROFILE_SECTION, HC_KEY_SERVER_ADDRESS, "", address, sizeof address);
    if (options.token.empty() && !srv_isLoopback(address)) {
        error = "without a token the server listens on the loopback address only";
        return nullptr;
    }
    if (!options.token.empty() && !hcserver_token_is_strong(options.token)) {
        error = "the token is too weak: it must be the base64 text (or hexadecimal digits) of at least 32 random "
                "bytes (no text, words or pattern); make one with hcserver --make-token "
                "(or head -c 32 /dev/urandom | base64, or openssl rand -hex 32)";
        return nullptr;
    }
    const bool encrypted = !options.certFile.empty() || !options.keyFile.empty();
    if (!encrypted && !srv_isLoopback(address)) {
        error = "without a certificate and key the server listens on the loopback address only";
        return nullptr;
    }
    struct stat st;
    if (options.root.empty() || stat(options.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "no root directory";
        return nullptr;
    }
    // The process holds the token and the jobs' data: no core dump of it,
    // and no other process of its user may trace it or read its memory.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        error = "the process cannot be made non-dumpable";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    // The runs' starter: the server program's, made before it read its
    // token and key, else one made now.
    impl->starter = hcrun_take_prepared_starter();
    if (!impl->starter && !(impl->starter = HCRunStarter::make(options.beforeRun, error)))
        return nullptr;
    HCAdmitLimits limits;
    limits.maxLogins = options.maxLogins;
    limits.refusalStart = options.loginRefusalStart;
    limits.sourceLogins = options.sourceLogins;
    limits.failurePenalty = options.penaltyFailure;
    limits.noLoginPenalty = options.penaltyNoLogin;
    limits.penaltyStart = options.penaltyStart;
    limits.penaltyMost = options.penaltyMost;
    if (encrypted && !(impl->tls = tls_server_load(options.certFile.c_str(), options.keyFile.c_str(), error)))
        return nullptr;
    HCLoginDesk::Settings login;
    login.token = options.token;
    login.tls = impl->tls;
    login.loginSeconds = options.loginSeconds;
    login.maxConnections = options.maxConnections;
    login.limits = limits;
    if (server_setup(&impl->listener, options.service.empty() ? nullptr : options.service.c_str()) != 0) {
        error = "cannot listen";
        return nullptr;
    }
    // One-line proofs name the port the server listens on.
    sockaddr_storage bound{};
    socklen_t boundLen = sizeof bound;
    if (getsockname(impl->listener->socket, reinterpret_cast<sockaddr *>(&bound), &boundLen) == 0)
        login.identity = std::to_string(bound.ss_family == AF_INET6
                                            ? ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port));
    impl->desk = std::make_unique<HCLoginDesk>(login, impl->stopping);
    Impl *raw = impl.get();
    try {
        // Connections and runs are started from this thread: none of them
        // takes a signal either.
        impl->watchdog = srv_quietThread([raw] { raw->watchRuns(); });
        impl->acceptor = srv_quietThread([raw] { raw->acceptLoop(); });
    } catch (const std::system_error &) {
        impl->stopping.store(true);
        {
            std::lock_guard<std::mutex> hold(impl->lock);
            impl->watchWake.notify_all();
        }
        if (impl->watchdog.joinable())
            impl->watchdog.join();
        server_shutdown(&impl->listener);
        error = "no thread for the server";
        return nullptr;
    }
    return std::unique_ptr<HCComputeServer>(new HCComputeServer(std::move(impl)));
}

long HCComputeServer::settle()
{
    if (!impl_)
        return 0;
    std::lock_guard<std::mutex> hold(impl_->lock);
    long open = 0;
    for (auto it = impl_->connections.begin(); it != impl_->connections.end();) {
        if ((*it)->done.load()) {
            (*it)->thread.join();
            it = impl_->connections.erase(it);
        } else {
            ++open;
            ++it;
        }
    }
    return open;
}

void HCComputeServer::stop()
{
    if (!impl_ || impl_->stopping.exchange(true))
        return;
    if (impl_->acceptor.joinable())
        impl_->acceptor.join();
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->watchWake.notify_all();
    }
    if (impl_->watchdog.joinable())
        impl_->watchdog.join();
    server_shutdown(&impl_->listener);
    std::list<std::unique_ptr<SrvConnection>> connections;
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        // Cutting the sockets wakes the threads waiting for a line.
        for (auto &c : impl_->connections)
            if (!c->done.load() && c->socket)
                ::shutdown(c->socket->socket, SHUT_RDWR);
        connections.swap(impl_->connections);
    }
    // The connections end first: none of them starts a run after this.
    for (auto &c : connections)
        c->thread.join();
    std::list<std::thread> runs;
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        for (auto &t : impl_->tags) {
            Impl::stopRun(*t.second);
            runs.push_back(std::move(t.second->worker));
        }
        impl_->tags.clear();
    }
    for (std::thread &run : runs)
        if (run.joinable())
            run.join();
    // What the record left out up to now is told.
    impl_->desk->stop();
    impl_->desk->tellLeftOut(true);
}
