// The compute server stand-in (see hcserver.h).
#include "hcserver.h"

#include "hcbx.h"
#include "hcfence.h"
#include "hcjob.h"
#include "hclog.h"
#include "hcrbpack.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "profile.h"
#include "sys_deps.h"
#include "sys_deps_root.h"

#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One transfer tag: its directory and the run of its study.
struct SrvTag {
    std::string dir;
    bool receiving = false;    // its study is arriving
    bool complete = false;     // the study arrived whole
    bool started = false;      // OPER was given
    bool finished = false;     // the run ended
    long result = 0;
    std::string error;         // the failed run's error line
    HCJob *job = nullptr;      // while the run holds it
    std::thread worker;
};

struct SrvConnection {
    ClientSocket *socket = nullptr;
    std::string peer; // "address:port"
    std::string address;
    std::thread thread;
    std::atomic<bool> done{false};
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
    return address.empty() || address.rfind("127.", 0) == 0;
}

using SrvClock = std::chrono::steady_clock;

// One command line within the deadline (the whole line, not each byte);
// false on a time-out, a closed peer or an error.
bool srv_readLine(ClientSocket *socket, char *line, unsigned size, SrvClock::time_point deadline)
{
    unsigned kept = 0;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SrvClock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{socket->socket, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char c = 0;
        ssize_t n = recv(socket->socket, &c, 1, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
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

// Removes a tag's directory the server made: the files in it one by one
// (a study holds plain files only; nothing else is touched), then the
// directory when that left it empty.
void srv_removeTagDir(const std::string &dir)
{
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            std::string full = dir + "/" + name;
            struct stat st;
            if (lstat(full.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                unlink(full.c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

// Log lines of the calling thread name the client while it lives.
struct SrvPeerScope {
    explicit SrvPeerScope(const std::string &peer) { hc_LogSetPeer(peer.c_str()); }
    ~SrvPeerScope() { hc_LogSetPeer(nullptr); }
    SrvPeerScope(const SrvPeerScope &) = delete;
    SrvPeerScope &operator=(const SrvPeerScope &) = delete;
};

// A line about the client of the calling thread (which names it).
void srv_log(const std::string &text) { hc_BxLog(text.c_str()); }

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
    std::thread acceptor;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::list<std::unique_ptr<SrvConnection>> connections;
    std::map<std::string, std::shared_ptr<SrvTag>> tags;
    // Failed proofs per client address, and when the last one came.
    struct Failures {
        int count = 0;
        SrvClock::time_point last;
    };
    std::mutex failureLock;
    std::map<std::string, Failures> failures;

    static short accepted(ClientSocket *socket, const char *address, void *user)
    {
        auto *self = static_cast<Impl *>(user);
        char peer[96];
        snprintf(peer, sizeof peer, "%s:%u", address ? address : "?", static_cast<unsigned>(ntohs(socket->port)));
        std::lock_guard<std::mutex> hold(self->lock);
        // Connections that ended are joined here, so threads do not pile up.
        long live = 0;
        for (auto it = self->connections.begin(); it != self->connections.end();) {
            if ((*it)->done.load()) {
                (*it)->thread.join();
                it = self->connections.erase(it);
            } else {
                ++live;
                ++it;
            }
        }
        if (self->stopping.load()) {
            server_client_shutdown(&socket);
            return 0;
        }
        if (live >= self->options.maxConnections) {
            // Told without waiting for the client, then cut.
            static const char full[] = "421 too many connections\r\n";
            send(socket->socket, full, sizeof full - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            SrvPeerScope scope(peer);
            srv_log("refused: too many connections");
            server_client_shutdown(&socket);
            return 0;
        }
        // Every write to the client ends within the socket time-out.
        timeval limit{socket_read_timeout(), 0};
        setsockopt(socket->socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        auto c = std::make_unique<SrvConnection>();
        c->socket = socket;
        c->peer = peer;
        c->address = address ? address : "";
        SrvConnection *raw = c.get();
        c->thread = std::thread([self, raw] {
            {
                SrvPeerScope scope(raw->peer);
                srv_log("connected");
                self->serve(raw);
                srv_log("closed");
            }
            raw->done.store(true);
        });
        self->connections.push_back(std::move(c));
        return 0;
    }

    void acceptLoop()
    {
        while (!stopping.load())
            server_check(listener, 1, &Impl::accepted, this);
    }

    bool offers(const std::string &name) const
    {
        std::string list = " " + options.methods + " ";
        return list.find(" " + name + " ") != std::string::npos;
    }

    std::shared_ptr<SrvTag> findTag(const std::string &tag)
    {
        std::lock_guard<std::mutex> hold(lock);
        auto it = tags.find(tag);
        return it == tags.end() ? nullptr : it->second;
    }

    // The wait before a login from the address: none before its first
    // failure, then half a second doubling with each failure, at most 16 s.
    // Failures older than a quarter of an hour are forgotten.
    std::chrono::milliseconds loginDelay(const std::string &address)
    {
        std::lock_guard<std::mutex> hold(failureLock);
        auto now = SrvClock::now();
        for (auto it = failures.begin(); it != failures.end();)
            it = now - it->second.last > std::chrono::minutes(15) ? failures.erase(it) : std::next(it);
        auto it = failures.find(address);
        if (it == failures.end())
            return std::chrono::milliseconds(0);
        int doublings = std::min(it->second.count - 1, 5);
        return std::chrono::milliseconds(500L << doublings);
    }

    void noteLogin(const std::string &address, bool ok)
    {
        std::lock_guard<std::mutex> hold(failureLock);
        if (ok) {
            failures.erase(address);
            return;
        }
        // A bounded table: without room the oldest address goes.
        if (failures.size() >= 4096 && !failures.count(address)) {
            auto oldest = failures.begin();
            for (auto it = failures.begin(); it != failures.end(); ++it)
                if (it->second.last < oldest->second.last)
                    oldest = it;
            failures.erase(oldest);
        }
        Failures &f = failures[address];
        ++f.count;
        f.last = SrvClock::now();
    }

    // Sleeps up to the time, less when the server stops.
    void pause(std::chrono::milliseconds time)
    {
        auto until = SrvClock::now() + time;
        while (!stopping.load() && SrvClock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    bool authenticate(SrvConnection *connection, SrvClock::time_point &deadline)
    {
        ClientSocket *socket = connection->socket;
        auto delay = loginDelay(connection->address);
        if (delay.count() > 0) {
            srv_log("login waits " + std::to_string(delay.count()) + " ms after failures");
            pause(delay);
            deadline += delay;
        }
        std::string nonce = hcbx_make_nonce();
        if (nonce.empty()) {
            reply(socket, "454 no nonce");
            return false;
        }
        if (reply(socket, ("334 " + nonce).c_str()) != 0)
            return false;
        char line[HCBX_LINE_MAX];
        if (!srv_readLine(socket, line, sizeof line, deadline)) {
            srv_log("login not finished in time");
            return false;
        }
        std::string want = hcbx_token_answer(options.token, nonce);
        bool ok = strlen(line) == want.size() && CRYPTO_memcmp(line, want.data(), want.size()) == 0;
        noteLogin(connection->address, ok);
        srv_log(ok ? "login accepted" : "login failed");
        reply(socket, ok ? "235 authenticated" : "535 authentication failed");
        return ok;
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
    bool receiveStudy(ClientSocket *&socket, const std::string &tag, long count, short method)
    {
        std::shared_ptr<SrvTag> t;
        const char *refusal = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            auto it = tags.find(tag);
            if (it != tags.end()) {
                refusal = it->second->receiving ? "450 the study of this tag is arriving" : "550 a study of this tag exists";
            } else {
                t = std::make_shared<SrvTag>();
                t->dir = options.root + "/" + tag;
                t->receiving = true;
                tags[tag] = t;
            }
        }
        if (refusal)
            return reply(socket, refusal) == 0;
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
        if (reply(socket, "354 send the study") != 0) {
            uint16_t none = 0;
            state->failed = 1;
            compress_end(&state, nullptr, &none);
            dropReception(tag, t, true);
            return false;
        }
        if (_recvPackedDir(&socket, &state, tag.c_str(), t->dir.c_str(), 0, count, nullptr, nullptr) != 0) {
            dropReception(tag, t, true);
            reply(socket, "451 study not received");
            return false;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            t->receiving = false;
            t->complete = true;
        }
        return reply(socket, "250 study received") == 0;
    }

    // RECV and RVFL: sends the tag's study back; the client ends with DONE.
    bool sendStudy(ClientSocket *&socket, const std::string &tag, const std::string &pattern, short method)
    {
        std::shared_ptr<SrvTag> t = findTag(tag);
        const char *refusal = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!t || !t->complete)
                refusal = "550 no study of this tag";
            else if (t->started && !t->finished)
                refusal = "450 the study is running";
        }
        if (refusal)
            return reply(socket, refusal) == 0;
        if (!srv_patternIsPlain(pattern))
            return reply(socket, "501 bad file pattern") == 0;
        HCPackHandle *pack = nullptr;
        unsigned long count = 0;
        if (HCPackSetup(&pack, t->dir.c_str(), tag.c_str(), pattern.c_str(), 0) != 0 ||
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
        if (_sendPackedDir(&socket, &state, tag.c_str(), t->dir.c_str(), pattern.c_str(), 0, nullptr, nullptr) != 0)
            return false;
        if (hcbx_read_line(socket, line, sizeof line) < 0 || strcmp(line, "DONE") != 0)
            return false;
        return reply(socket, "250 done") == 0;
    }

    // The first path the study names that leads out of its directory;
    // empty when there is none.
    static std::string pathOutside(const HCStudyManager &study, const std::string &dir)
    {
        std::vector<RWCString> named;
        study.namedPaths(named);
        for (const RWCString &name : named)
            if (hcserver_path_inside(dir, name.data()) != 0)
                return name.data();
        return std::string();
    }

    // True when the study uses a database source of the server's own
    // configuration: its run may then open connections. No study does yet.
    static bool usesServerSource(const HCStudyManager &) { return false; }

    // The thread's job root for the length of a run.
    struct JobRoot {
        bool entered = false;
        explicit JobRoot(const std::string &folder) { entered = sys_deps_root_Enter(folder.c_str()) == 0; }
        ~JobRoot()
        {
            if (entered)
                sys_deps_root_Leave();
        }
        JobRoot(const JobRoot &) = delete;
        JobRoot &operator=(const JobRoot &) = delete;
    };

    // Fences the run's thread in (see hcfence.h): its folder, the files the
    // server's profile and ODBC configuration name, and the server's logs,
    // which it opens by name at each line. False when the kernel refused.
    static bool fenceFiles(const std::string &folder)
    {
        std::vector<std::string> readable, writable;
        char text[4096] = "";
        if (profile_Path(text, sizeof text) > 0)
            readable.push_back(text);
        for (const char *variable : {"ODBCSYSINI", "ODBCINI"})
            if (const char *value = getenv(variable); value && *value)
                readable.push_back(value);
        if (const char *home = getenv("HOME"); home && *home) {
            readable.push_back(std::string(home) + "/.odbc.ini");
            readable.push_back(std::string(home) + "/.odbcinst.ini");
        }
        for (const char *key : {HC_KEY_ERROR_LOG, HC_KEY_TIME_LOG, HC_KEY_BX_LOG}) {
            text[0] = '\0';
            profile_GetString(HC_PROFILE_SECTION, key, "", text, sizeof text);
            if (text[0])
                writable.push_back(text);
        }
        int rc = hcfence_files(folder, readable, writable);
        if (rc == 1) {
            static std::once_flag told;
            std::call_once(told, [] {
                srv_log("this kernel offers no Landlock: jobs are confined by their folder's descriptor only");
            });
        }
        return rc >= 0;
    }

    void runStudy(std::shared_ptr<SrvTag> t, long id)
    {
        long result = -1;
        std::string error;
        {
            HCServerConfinement confinement = srv_confinement();
            // The folder in full: nothing of the run depends on the
            // server's working folder.
            char real[PATH_MAX];
            std::string folder = realpath(t->dir.c_str(), real) ? real : "";
            // The thread is fenced in before it opens anything.
            bool fenced = !folder.empty() && (!confinement.kernelFence || fenceFiles(folder));
            std::unique_ptr<JobRoot> root;
            if (fenced && confinement.folderDescriptor)
                root = std::make_unique<JobRoot>(folder);
            HCAppSettings settings;
            HCStudyManager study;
            study.setDefaultSettings(&settings);
            HCJob *job = nullptr;
            std::string outside;
            if (!fenced || (root && !root->entered)) {
                error = "the job's folder cannot be closed in";
            } else if (study.setPath(folder.c_str()) != 0 || study.load() != 0) {
                error = "study not loaded";
            } else if (confinement.checkPaths && !(outside = pathOutside(study, folder)).empty()) {
                // Nothing of such a study is run or saved.
                error = "a path outside the job's folder: " + outside;
            } else if (confinement.kernelFence && !usesServerSource(study) && hcfence_network() < 0) {
                error = "the job's network cannot be closed";
            } else if (study.getJob(job, id) != 0 || !job) {
                error = "no job of that id";
            } else {
                {
                    std::lock_guard<std::mutex> hold(lock);
                    t->job = job;
                }
                if (options.beforeRun)
                    options.beforeRun(*job);
                // An abort that came before the run began ends it at once.
                result = job->isAbortRequested() ? 1 : job->run();
                {
                    std::lock_guard<std::mutex> hold(lock);
                    t->job = nullptr;
                }
                if (result == -1) {
                    HCError *e = job->getError();
                    error = e ? hcserver_error_line(e->getErrorId(), e->getDetail(), e->getText().data())
                              : "run failed";
                }
                // The results go back with the study, whatever the outcome.
                if (study.save() != 0 && result == 0) {
                    result = -1;
                    error = "study not saved";
                }
            }
        }
        std::lock_guard<std::mutex> hold(lock);
        t->result = result;
        t->error = srv_cleanLine(error);
        t->finished = true;
    }

    bool execute(ClientSocket *socket, const std::string &tag, long id)
    {
        std::shared_ptr<SrvTag> t = findTag(tag);
        const char *answer = "250 started";
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!t || !t->complete) {
                answer = "550 no study of this tag";
            } else if (t->started && !t->finished) {
                answer = "450 already running";
            } else {
                if (t->worker.joinable())
                    t->worker.join();
                t->started = true;
                t->finished = false;
                t->error.clear();
                t->worker = std::thread([this, t, id] { runStudy(t, id); });
            }
        }
        return reply(socket, answer) == 0;
    }

    bool status(ClientSocket *socket, const std::string &tag)
    {
        std::shared_ptr<SrvTag> t = findTag(tag);
        std::string answer;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!t) {
                answer = "550 unknown tag";
            } else if (!t->started) {
                answer = "250 0 0 0 Waiting";
            } else if (!t->finished) {
                unsigned long rows = 0;
                if (t->job)
                    t->job->getProgress(&rows, nullptr);
                char line[96];
                snprintf(line, sizeof line, "250 %d 0 %lu Running", static_cast<int>(JobInProgress), rows);
                answer = line;
            } else if (t->result == 0) {
                answer = "200 Done";
            } else if (t->result == 1) {
                answer = "551 Aborted";
            } else {
                answer = "552 " + t->error;
            }
        }
        return reply(socket, answer.c_str()) == 0;
    }

    bool abortRun(ClientSocket *socket, const std::string &tag)
    {
        std::shared_ptr<SrvTag> t = findTag(tag);
        {
            std::lock_guard<std::mutex> hold(lock);
            if (t && t->job)
                t->job->abort();
        }
        return reply(socket, t ? "250 abort requested" : "550 unknown tag") == 0;
    }

    bool purge(ClientSocket *socket, const std::string &tag)
    {
        std::shared_ptr<SrvTag> t;
        const char *refusal = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            auto it = tags.find(tag);
            if (it == tags.end()) {
                refusal = "550 unknown tag";
            } else if (it->second->receiving) {
                refusal = "450 the study of this tag is arriving";
            } else {
                t = it->second;
                if (t->job)
                    t->job->abort();
                tags.erase(it);
            }
        }
        if (refusal)
            return reply(socket, refusal) == 0;
        // The directory goes only once the run has stopped.
        if (t->worker.joinable())
            t->worker.join();
        srv_removeTagDir(t->dir);
        return reply(socket, "250 purged") == 0;
    }

    void serve(SrvConnection *connection)
    {
        ClientSocket *&socket = connection->socket;
        bool authenticated = options.token.empty();
        // With a token the whole login has one time limit; after it every
        // command line must arrive whole within the socket time-out.
        SrvClock::time_point loginDeadline = SrvClock::now() + std::chrono::seconds(options.loginSeconds);
        const auto lineTime = std::chrono::seconds(socket_read_timeout());
        short method = COMPRESS_COPY;
        char line[HCBX_LINE_MAX];
        // A reply the client does not take within the time-out ends it.
        bool keep = true;
        while (keep && !stopping.load()) {
            if (!srv_readLine(socket, line, sizeof line, authenticated ? SrvClock::now() + lineTime : loginDeadline)) {
                if (!authenticated)
                    srv_log("login not finished in time");
                break;
            }
            if (strcmp(line, "AUTH") == 0) {
                if (options.token.empty()) {
                    keep = reply(socket, "504 no authentication here") == 0;
                    continue;
                }
                if (authenticated || !authenticate(connection, loginDeadline))
                    break;
                authenticated = true;
                continue;
            }
            if (!authenticated) {
                keep = reply(socket, "530 authenticate first") == 0;
                continue;
            }
            char tag[64] = "", word[HCBX_LINE_MAX] = "";
            long number = 0;
            int cmd = parse_cmd(line);
            // Every command but VERS and COMP names a tag of the right form.
            if (cmd != HCBX_VERS && cmd != HCBX_COMP && cmd != HCBX_UNKNOWN) {
                if (sscanf(line + 4, " %63s", tag) != 1 || !hcbx_tag_is_valid(tag)) {
                    keep = reply(socket, "501 bad tag") == 0;
                    continue;
                }
            }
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
                keep = receiveStudy(socket, tag, number, method);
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
                keep = sendStudy(socket, tag, "*.*", method);
                break;
            case HCBX_RVFL:
                if (sscanf(line + 4, " %*s %1023s", word) != 1) {
                    keep = reply(socket, "501 bad file pattern") == 0;
                    break;
                }
                keep = sendStudy(socket, tag, word, method);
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

std::unique_ptr<HCComputeServer> HCComputeServer::start(const HCServerOptions &options, std::string &error)
{
    char address[64] = "";
    profile_GetString(HC_PROFILE_SECTION, HC_KEY_SERVER_ADDRESS, "", address, sizeof address);
    if (options.token.empty() && !srv_isLoopback(address)) {
        error = "without a token the server listens on the loopback address only";
        return nullptr;
    }
    struct stat st;
    if (options.root.empty() || stat(options.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "no root directory";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    if (server_setup(&impl->listener, options.service.empty() ? nullptr : options.service.c_str()) != 0) {
        error = "cannot listen";
        return nullptr;
    }
    Impl *raw = impl.get();
    impl->acceptor = std::thread([raw] { raw->acceptLoop(); });
    return std::unique_ptr<HCComputeServer>(new HCComputeServer(std::move(impl)));
}

void HCComputeServer::stop()
{
    if (!impl_ || impl_->stopping.exchange(true))
        return;
    if (impl_->acceptor.joinable())
        impl_->acceptor.join();
    server_shutdown(&impl_->listener);
    std::list<std::unique_ptr<SrvConnection>> connections;
    std::map<std::string, std::shared_ptr<SrvTag>> tags;
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        // Cutting the sockets wakes the threads waiting for a line.
        for (auto &c : impl_->connections)
            if (!c->done.load() && c->socket)
                ::shutdown(c->socket->socket, SHUT_RDWR);
        for (auto &t : impl_->tags)
            if (t.second->job)
                t.second->job->abort();
        connections.swap(impl_->connections);
        tags.swap(impl_->tags);
    }
    for (auto &c : connections)
        c->thread.join();
    for (auto &t : tags)
        if (t.second->worker.joinable())
            t.second->worker.join();
}
