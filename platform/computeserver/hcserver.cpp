// The compute server stand-in (see hcserver.h).
#include "hcserver.h"

#include "hcbx.h"
#include "hcjob.h"
#include "hclog.h"
#include "hcrbpack.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "profile.h"
#include "sys_deps.h"

#include <openssl/crypto.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One transfer tag: its directory and the run of its study.
struct SrvTag {
    std::string dir;
    // Set once the transfer has ended well; OPER and RECV refuse the tag until then.
    bool complete = false;     // the study arrived whole
    // Stays true after the first run, so "running" is started without finished.
    bool started = false;      // OPER was given
    bool finished = false;     // the run ended
    // 0 is done, 1 is aborted, and other values are a failure described by error.
    long result = 0;
    std::string error;         // the failed run's error line
    // Not owned: it points into the study manager local to runStudy, which sets and clears it
    // under the lock. Use it only with the lock held.
    HCJob *job = nullptr;      // while the run holds it
    // Must be joined before it is assigned again or destroyed, since a joinable std::thread ends
    // the program in both cases.
    std::thread worker;
};

// One client. The acceptor thread creates the record, the record's own thread runs serve on it,
// and done is set as that thread's last step so that a later join hardly waits.
struct SrvConnection {
    ClientSocket *socket = nullptr;
    std::thread thread;
    std::atomic<bool> done{false};
};

// Keeps a reply on one line: each control character becomes a space, so "a\r\nb" turns into "a",
// two spaces and "b".
std::string srv_cleanLine(std::string text)
{
    for (char &c : text)
        if (c == '\r' || c == '\n' || static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return text;
}

// The length is checked before the characters, and a pattern with ".." is refused wherever the
// dots stand.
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

} // namespace

// Code 7, detail -1 and the text "disk\nfull" give "7 -1 disk full". STAT sends such a line behind
// its 552.
std::string hcserver_error_line(unsigned long code, long detail, const std::string &text)
{
    char head[64];
    snprintf(head, sizeof head, "%lu %ld ", code, detail);
    return srv_cleanLine(head + text);
}

// The state shared by three kinds of threads: one acceptor, one thread for each connection and one
// for each run. The lock guards both containers and is not recursive, so a method that holds it
// must not call findTag. Replies in the short commands are sent with the lock held, whereas
// transfers and runs work without it.
struct HCComputeServer::Impl {
    HCServerOptions options;
    ListenSocket *listener = nullptr;
    std::thread acceptor;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::list<std::unique_ptr<SrvConnection>> connections;
    // Shared pointers let a handler or a run go on using a tag that purge has already taken out of
    // the map.
    std::map<std::string, std::shared_ptr<SrvTag>> tags;

    // Called back by server_check on the acceptor thread. It first clears out ended connections,
    // then gives the new socket a record and a thread.
    static short accepted(ClientSocket *socket, const char *, void *user)
    {
        auto *self = static_cast<Impl *>(user);
        std::lock_guard<std::mutex> hold(self->lock);
        // Connections that ended are joined here, so threads do not pile up.
        for (auto it = self->connections.begin(); it != self->connections.end();) {
            // done is the last thing the thread sets, so joining it here with the lock held cannot
            // block on a thread that still wants the lock.
            if ((*it)->done.load()) {
                (*it)->thread.join();
                it = self->connections.erase(it);
            } else {
                ++it;
            }
        }
        // Once stopping is set, a new client is shut down instead of getting a thread.
        if (self->stopping.load()) {
            server_client_shutdown(&socket);
            return 0;
        }
        auto c = std::make_unique<SrvConnection>();
        c->socket = socket;
        // The record stays at its heap address when the unique_ptr moves into the list, and it is
        // erased only after the join, so the thread may keep this pointer.
        SrvConnection *raw = c.get();
        c->thread = std::thread([self, raw] {
            self->serve(raw);
            raw->done.store(true);
        });
        self->connections.push_back(std::move(c));
        return 0;
    }

    void acceptLoop()
    {
        // stopping is looked at between calls only, so stop() waits until the current server_check
        // returns.
        while (!stopping.load())
            server_check(listener, 1, &Impl::accepted, this);
    }

    bool offers(const std::string &name) const
    {
        // The spaces around both texts make whole words match: with "hc_arith hc_rle" offered,
        // "hc_rle" is found but "hc" is not.
        std::string list = " " + options.methods + " ";
        return list.find(" " + name + " ") != std::string::npos;
    }

    // Gives null for an unknown tag. The lock is free again on return, so callers take it
    // themselves before they look at the run state.
    std::shared_ptr<SrvTag> findTag(const std::string &tag)
    {
        std::lock_guard<std::mutex> hold(lock);
        auto it = tags.find(tag);
        return it == tags.end() ? nullptr : it->second;
    }

    // Challenge and answer: the client gets a fresh nonce and must send back the line that
    // hcbx_token_answer derives from the token and that nonce. False makes serve end the
    // connection.
    bool authenticate(ClientSocket *socket)
    {
        std::string nonce = hcbx_make_nonce();
        if (nonce.empty()) {
            reply(socket, "454 no nonce");
            return false;
        }
        if (reply(socket, ("334 " + nonce).c_str()) != 0)
            return false;
        char line[HCBX_LINE_MAX];
        if (hcbx_read_line(socket, line, sizeof line) < 0)
            return false;
        std::string want = hcbx_token_answer(options.token, nonce);
        // The lengths are compared first because CRYPTO_memcmp reads want.size() bytes from both
        // sides. Its running time does not tell where the first difference is.
        bool ok = strlen(line) == want.size() && CRYPTO_memcmp(line, want.data(), want.size()) == 0;
        reply(socket, ok ? "235 authenticated" : "535 authentication failed");
        return ok;
    }

    // SEND: takes the study into the tag's directory. false ends the
    // connection (the stream's state is unknown).
    bool receiveStudy(ClientSocket *&socket, const std::string &tag, long count, short method)
    {
        std::shared_ptr<SrvTag> t;
        {
            std::lock_guard<std::mutex> hold(lock);
            auto it = tags.find(tag);
            if (it != tags.end()) {
                // A complete study keeps its tag until PURG; a second SEND is refused but the
                // connection goes on, since no data has been asked for yet.
                if (it->second->complete || it->second->started) {
                    reply(socket, "550 a study of this tag exists");
                    return true;
                }
                // A broken study of this tag is dropped; the retry goes on.
                sys_deps_dir_Delete(it->second->dir.c_str());
                tags.erase(it);
            }
            t = std::make_shared<SrvTag>();
            t->dir = options.root + "/" + tag;
            tags[tag] = t;
        }
        // mkdir also fails when the directory exists, so a study is never unpacked over old files.
        // The tag stays in the map as incomplete, and the next SEND takes the branch above that
        // drops it with its directory.
        if (mkdir(t->dir.c_str(), 0700) != 0) {
            reply(socket, "451 no directory for the study");
            return true;
        }
        CompressState *state = nullptr;
        // Done before the 354 reply: the client has not begun to send, so a failure here leaves
        // the connection usable.
        if (compress_init(&state, method, COMPRESS_DIR_EXPAND) != 0) {
            reply(socket, "451 no memory");
            return true;
        }
        if (reply(socket, "354 send the study") != 0)
            return false;
        if (_recvPackedDir(&socket, &state, tag.c_str(), t->dir.c_str(), 0, count, nullptr, nullptr) != 0) {
            reply(socket, "451 study not received");
            return false;
        }
        {
            // Set only after the whole transfer. A tag whose transfer broke off stays incomplete
            // and can be sent again.
            std::lock_guard<std::mutex> hold(lock);
            t->complete = true;
        }
        return reply(socket, "250 study received") == 0;
    }

    // RECV and RVFL: sends the tag's study back; the client ends with DONE.
    bool sendStudy(ClientSocket *&socket, const std::string &tag, const std::string &pattern, short method)
    {
        std::shared_ptr<SrvTag> t = findTag(tag);
        if (!t || !t->complete) {
            reply(socket, "550 no study of this tag");
            return true;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            // A study that never ran or whose run has ended may be fetched; one in the middle of a
            // run may not.
            if (t->started && !t->finished) {
                reply(socket, "450 the study is running");
                return true;
            }
        }
        if (!srv_patternIsPlain(pattern)) {
            reply(socket, "501 bad file pattern");
            return true;
        }
        HCPackHandle *pack = nullptr;
        unsigned long count = 0;
        // This pass only finds the byte count for the reply line. The handle is closed again, and
        // _sendPackedDir packs the directory anew by its path.
        if (HCPackSetup(&pack, t->dir.c_str(), tag.c_str(), pattern.c_str(), 0) != 0 ||
            HCPackageByteCount(pack, &count, nullptr) != 0) {
            if (pack)
                HCPackageClose(pack, 1);
            reply(socket, "451 the study cannot be packed");
            return true;
        }
        HCPackageClose(pack, 1);
        CompressState *state = nullptr;
        if (compress_init(&state, method, COMPRESS_DIR_COMPRESS) != 0) {
            reply(socket, "451 no memory");
            return true;
        }
        char line[HCBX_LINE_MAX];
        snprintf(line, sizeof line, "250 RECV %lu", count);
        if (reply(socket, line) != 0)
            return false;
        if (_sendPackedDir(&socket, &state, tag.c_str(), t->dir.c_str(), pattern.c_str(), 0, nullptr, nullptr) != 0)
            return false;
        // The client must confirm with DONE. Any other line ends the connection, as the two sides
        // no longer agree on where they are.
        if (hcbx_read_line(socket, line, sizeof line) < 0 || strcmp(line, "DONE") != 0)
            return false;
        return reply(socket, "250 done") == 0;
    }

    // The body of a tag's worker thread. It loads the study from the tag's directory, runs the job
    // with the given id, saves the study and then publishes the outcome for STAT.
    void runStudy(std::shared_ptr<SrvTag> t, long id)
    {
        long result = -1;
        std::string error;
        {
            // The settings are declared before the study and so outlive it. The enclosing block
            // ends before finished is set, so the study manager is gone by the time another
            // command sees the run as over.
            HCAppSettings settings;
            HCStudyManager study;
            study.setDefaultSettings(&settings);
            HCJob *job = nullptr;
            if (study.setPath(t->dir.c_str()) != 0 || study.load() != 0) {
                error = "study not loaded";
            } else if (study.getJob(job, id) != 0 || !job) {
                error = "no job of that id";
            } else {
                {
                    // From here on STAT, ABRT, PURG and stop() can reach the job.
                    std::lock_guard<std::mutex> hold(lock);
                    t->job = job;
                }
                if (options.beforeRun)
                    options.beforeRun(*job);
                // An abort that came before the run began ends it at once.
                result = job->isAbortRequested() ? 1 : job->run();
                {
                    // The job is withdrawn before the study is saved and destroyed, so no other
                    // thread can pick up a dangling pointer.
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
                    // A failed save turns only a successful run into a failure; an abort or an
                    // earlier error is kept.
                    result = -1;
                    error = "study not saved";
                }
            }
        }
        // The three fields change in one locked step, so STAT never sees finished with an old
        // result.
        std::lock_guard<std::mutex> hold(lock);
        t->result = result;
        t->error = error;
        t->finished = true;
    }

    void execute(ClientSocket *socket, const std::string &tag, long id)
    {
        // findTag takes the lock itself, so it has to come before the lock below.
        std::shared_ptr<SrvTag> t = findTag(tag);
        std::lock_guard<std::mutex> hold(lock);
        if (!t || !t->complete) {
            reply(socket, "550 no study of this tag");
            return;
        }
        if (t->started && !t->finished) {
            reply(socket, "450 already running");
            return;
        }
        // An earlier run has ended but its thread may be unjoined. Joining under the lock does not
        // deadlock: finished was seen true, so runStudy has already had the lock for the last
        // time.
        if (t->worker.joinable())
            t->worker.join();
        t->started = true;
        t->finished = false;
        t->error.clear();
        // The thread's own copy of t keeps the tag alive while it runs.
        t->worker = std::thread([this, t, id] { runStudy(t, id); });
        reply(socket, "250 started");
    }

    // Answers from the tag's state in order: unknown, waiting, running with its row count, then
    // the outcome of the last run.
    void status(ClientSocket *socket, const std::string &tag)
    {
        std::shared_ptr<SrvTag> t = findTag(tag);
        std::lock_guard<std::mutex> hold(lock);
        if (!t) {
            reply(socket, "550 unknown tag");
            return;
        }
        if (!t->started) {
            reply(socket, "250 0 0 0 Waiting");
            return;
        }
        if (!t->finished) {
            // Stays 0 while the worker is still loading the study and has no job to show.
            unsigned long rows = 0;
            if (t->job)
                t->job->getProgress(&rows, nullptr);
            char line[96];
            snprintf(line, sizeof line, "250 %d 0 %lu Running", static_cast<int>(JobInProgress), rows);
            reply(socket, line);
            return;
        }
        if (t->result == 0)
            reply(socket, "200 Done");
        else if (t->result == 1)
            reply(socket, "551 Aborted");
        else
            reply(socket, ("552 " + t->error).c_str());
    }

    void abortRun(ClientSocket *socket, const std::string &tag)
    {
        std::shared_ptr<SrvTag> t = findTag(tag);
        std::lock_guard<std::mutex> hold(lock);
        if (!t) {
            reply(socket, "550 unknown tag");
            return;
        }
        // Holding the lock keeps the job alive during the call, because runStudy needs the same
        // lock to withdraw it.
        if (t->job)
            t->job->abort();
        reply(socket, "250 abort requested");
    }

    void purge(ClientSocket *socket, const std::string &tag)
    {
        std::shared_ptr<SrvTag> t;
        {
            std::lock_guard<std::mutex> hold(lock);
            auto it = tags.find(tag);
            if (it == tags.end()) {
                reply(socket, "550 unknown tag");
                return;
            }
            t = it->second;
            if (t->job)
                t->job->abort();
            // Taken out of the map first, so later commands no longer find the tag; t keeps it
            // alive for the rest of this method. The join below must be outside the lock, which
            // runStudy needs in order to finish.
            tags.erase(it);
        }
        // The directory goes only once the run has stopped.
        if (t->worker.joinable())
            t->worker.join();
        sys_deps_dir_Delete(t->dir.c_str());
        reply(socket, "250 purged");
    }

    // The command loop of one connection. Login state and compression method belong to this
    // connection, while tags are shared, so a client may start a run on one connection and ask for
    // it on another.
    void serve(SrvConnection *connection)
    {
        // A reference, so that a transfer which clears the pointer is noticed by the test at the
        // end of the loop.
        ClientSocket *&socket = connection->socket;
        // Without a token every client counts as authenticated from the start.
        bool authenticated = options.token.empty();
        short method = COMPRESS_COPY;
        char line[HCBX_LINE_MAX];
        while (!stopping.load() && hcbx_read_line(socket, line, sizeof line) >= 0) {
            if (strcmp(line, "AUTH") == 0) {
                if (options.token.empty()) {
                    reply(socket, "504 no authentication here");
                    continue;
                }
                if (!authenticate(socket))
                    break;
                authenticated = true;
                continue;
            }
            if (!authenticated) {
                reply(socket, "530 authenticate first");
                continue;
            }
            char tag[64] = "", word[HCBX_LINE_MAX] = "";
            long number = 0;
            int cmd = parse_cmd(line);
            // Every command but VERS and COMP names a tag of the right form.
            if (cmd != HCBX_VERS && cmd != HCBX_COMP && cmd != HCBX_UNKNOWN) {
                // The command word has four letters, so reading starts behind it. For "SEND t1
                // 500" this reads "t1". The tag becomes a directory name under the root, hence the
                // check before a command uses it.
                if (sscanf(line + 4, " %63s", tag) != 1 || !hcbx_tag_is_valid(tag)) {
                    reply(socket, "501 bad tag");
                    continue;
                }
            }
            bool keep = true;
            switch (cmd) {
            case HCBX_VERS:
                reply(socket, "200 1 1");
                break;
            case HCBX_COMP:
                // The method must be both offered in the options and known here. A refusal leaves
                // the earlier method in force.
                if (sscanf(line + 4, " %1023s", word) == 1 && offers(word) &&
                    (strcmp(word, "hc_arith") == 0 || strcmp(word, "hc_rle") == 0)) {
                    method = strcmp(word, "hc_arith") == 0 ? COMPRESS_HUFFMAN : COMPRESS_RLE;
                    reply(socket, (std::string("200 ") + word).c_str());
                } else {
                    reply(socket, "504 compression not offered");
                }
                break;
            case HCBX_SEND:
                // "%*s" skips the tag and is not counted, so 1 means that the number was read.
                if (sscanf(line + 4, " %*s %ld", &number) != 1 || number < 0) {
                    reply(socket, "501 bad byte count");
                    break;
                }
                keep = receiveStudy(socket, tag, number, method);
                break;
            case HCBX_OPER:
                if (sscanf(line + 4, " %*s %ld", &number) != 1) {
                    reply(socket, "501 bad object id");
                    break;
                }
                execute(socket, tag, number);
                break;
            case HCBX_STAT:
                status(socket, tag);
                break;
            case HCBX_RECV:
                keep = sendStudy(socket, tag, "*.*", method);
                break;
            case HCBX_RVFL:
                if (sscanf(line + 4, " %*s %1023s", word) != 1) {
                    reply(socket, "501 bad file pattern");
                    break;
                }
                keep = sendStudy(socket, tag, word, method);
                break;
            case HCBX_ABRT:
                abortRun(socket, tag);
                break;
            case HCBX_PURG:
                purge(socket, tag);
                break;
            default:
                reply(socket, "500 unknown command");
                break;
            }
            if (!keep || !socket)
                break;
        }
        // stop() looks at the socket under this lock, so it must not be shut down here at the same
        // moment.
        std::lock_guard<std::mutex> hold(lock);
        if (socket)
            server_client_shutdown(&socket);
    }
};

HCComputeServer::HCComputeServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HCComputeServer::~HCComputeServer() { stop(); }

// Checks the settings before anything is opened: no token requires a loopback address, and the
// root must be an existing directory. On failure error is set and no thread has been started.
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
    // The Impl stays at its heap address when its unique_ptr moves into the server object, so the
    // acceptor may keep this pointer.
    Impl *raw = impl.get();
    impl->acceptor = std::thread([raw] { raw->acceptLoop(); });
    return std::unique_ptr<HCComputeServer>(new HCComputeServer(std::move(impl)));
}

void HCComputeServer::stop()
{
    // Only the first call does the work; the destructor's call after an explicit stop() returns
    // here.
    if (!impl_ || impl_->stopping.exchange(true))
        return;
    // The acceptor ends first, so no connection is added below and the listener is no longer in
    // use when it is shut down.
    if (impl_->acceptor.joinable())
        impl_->acceptor.join();
    server_shutdown(&impl_->listener);
    // Both containers are emptied into locals under the lock and joined without it, because
    // connections and runs need the lock to finish.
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
    // Connections come first, since their threads may still be starting or joining a worker. After
    // this loop only this thread touches the workers.
    for (auto &c : connections)
        c->thread.join();
    for (auto &t : tags)
        if (t.second->worker.joinable())
            t.second->worker.join();
}
