// A received study's run in a process of its own (see hcrun.h).
#include "hcrun.h"

#include "hcbx.h"
#include "hcdb.h"
#include "hcfence.h"
#include "hcgate.h"
#include "hcjob.h"
#include "hclog.h"
#include "hcserver.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "profile.h"
#include "sys_deps_root.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The records a run's process writes to the server: a type, the length of
// what follows (4 bytes, this machine's order), then that many bytes.
enum : char {
    RUN_LOG = 'L',      // key NUL line
    RUN_PROGRESS = 'P', // the rows read, as text
    RUN_RESULT = 'R',   // result SP rows SP error
    RUN_ENDED = 'X',    // from the starter: how the process ended ("exit N", "signal N")
};
// What the server tells a run's process.
const char RUN_ABORT = 'a';

// The descriptors of a run's process besides the standard three.
const int RUN_REPORT_FD = 3, RUN_CONTROL_FD = 4;
// The address space a job's process may take (not under the address
// sanitizer, which reserves far more than it uses), and its descriptors.
const rlim_t RUN_ADDRESS_BYTES = 8ull << 30;
const rlim_t RUN_FILES = 256;
const rlim_t RUN_PROCESSES = 256;
// A run's niceness above the server's: its own threads are served first.
const int RUN_NICE = 10;

// Writes or reads all of size bytes; false at an error or the end.
bool run_whole(int fd, void *data, size_t size, bool writing)
{
    char *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = writing ? write(fd, p, size) : read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool run_readAll(int fd, void *data, size_t size) { return run_whole(fd, data, size, false); }

// The records of a run's process are written whole by one thread at a time.
std::atomic_flag run_recordLock = ATOMIC_FLAG_INIT;

bool run_record(int fd, char type, const std::string &body)
{
    const uint32_t size = static_cast<uint32_t>(body.size());
    std::string out(1, type);
    out.append(reinterpret_cast<const char *>(&size), sizeof size);
    out += body;
    while (run_recordLock.test_and_set(std::memory_order_acquire))
        ;
    const bool ok = run_whole(fd, out.data(), out.size(), true);
    run_recordLock.clear(std::memory_order_release);
    return ok;
}

// The run's log lines go to the server, which writes them.
void run_logSink(void *, const char *key, const char *line)
{
    std::string body = key ? key : "";
    body += '\0';
    body += line ? line : "";
    run_record(RUN_REPORT_FD, RUN_LOG, body);
}

// Messages sent over the starter's socket, with descriptors.
bool run_sendWith(int socket, const std::string &body, const int *fds, int count)
{
    msghdr msg{};
    iovec io{const_cast<char *>(body.data()), body.size()};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int) * 4)] = {};
    if (count > 0) {
        msg.msg_control = room;
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * count);
        cmsghdr *c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * count);
        memcpy(CMSG_DATA(c), fds, sizeof(int) * count);
    }
    for (;;) {
        const ssize_t n = sendmsg(socket, &msg, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return n == static_cast<ssize_t>(body.size());
    }
}

// -1 on an error, 0 at the end, else the bytes; fds gets up to most.
ssize_t run_receiveWith(int socket, std::string &body, int *fds, int most, int &count)
{
    char data[65536];
    msghdr msg{};
    iovec io{data, sizeof data};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int) * 4)] = {};
    msg.msg_control = room;
    msg.msg_controllen = sizeof room;
    count = 0;
    ssize_t n;
    do
        n = recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); n >= 0 && c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        const int got = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
        const int *in = reinterpret_cast<const int *>(CMSG_DATA(c));
        for (int i = 0; i < got; ++i) {
            if (count < most)
                fds[count++] = in[i];
            else
                close(in[i]);
        }
    }
    if (n > 0)
        body.assign(data, static_cast<size_t>(n));
    return n;
}

// A request's texts, each ended by a NUL.
std::string run_pack(const HCRunRequest &r)
{
    std::string s;
    auto put = [&](const std::string &text) {
        s += text;
        s += '\0';
    };
    put(r.folder);
    put(std::to_string(r.id));
    put(std::to_string(r.checkPaths) + std::to_string(r.folderDescriptor) + std::to_string(r.kernelFence));
    put(std::to_string(r.cpuSeconds));
    put(std::to_string(r.fileBytes));
    for (const std::string &source : r.dataSources)
        put(source);
    return s;
}

bool run_unpack(const std::string &s, HCRunRequest &r)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < s.size()) {
        const size_t end = s.find('\0', at);
        if (end == std::string::npos)
            return false;
        parts.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    if (parts.size() < 5 || parts[2].size() != 3)
        return false;
    r.folder = parts[0];
    r.id = strtol(parts[1].c_str(), nullptr, 10);
    r.checkPaths = parts[2][0] == '1';
    r.folderDescriptor = parts[2][1] == '1';
    r.kernelFence = parts[2][2] == '1';
    r.cpuSeconds = strtol(parts[3].c_str(), nullptr, 10);
    r.fileBytes = strtoll(parts[4].c_str(), nullptr, 10);
    r.dataSources.assign(parts.begin() + 5, parts.end());
    return true;
}

int run_pidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// The first path the study names that leads out of its folder; empty when
// there is none.
std::string run_pathOutside(const HCStudyManager &study, const std::string &dir)
{
    std::vector<RWCString> named;
    study.namedPaths(named);
    for (const RWCString &name : named)
        if (hcserver_path_inside(dir, name.data()) != 0)
            return name.data();
    return std::string();
}

void run_limit(int resource, rlim_t most)
{
    struct rlimit now;
    if (getrlimit(resource, &now) != 0)
        return;
    if (now.rlim_max != RLIM_INFINITY && now.rlim_max < most)
        most = now.rlim_max;
    struct rlimit next{most, most};
    setrlimit(resource, &next);
}

// The fence of the run's process, set before it opens anything: Landlock
// over its folder and what its libraries read, the allow-list and the
// checks of the calls' arguments (no datagram at all where a keeper makes
// its connections and no host is looked up by name). Empty when it holds,
// else why not.
std::string run_fence(const HCRunRequest &r, bool withoutDatagrams)
{
    std::vector<std::string> readable;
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
    const int files = hcfence_files(r.folder, readable, {}, hcdb_allowedSourceFolders(r.dataSources));
    if (files < 0)
        return "the job's folder cannot be closed in";
    if (hcfence_calls(hcdb_allowedSourcesUseLocalSockets(r.dataSources), !withoutDatagrams) < 0 || hcfence_allowlist() < 0)
        return "the job's calls cannot be closed in";
    return std::string();
}

// The body of a run's process; never returns.
[[noreturn]] void run_child(const HCRunRequest &r, const std::function<void(HCJob &)> &beforeRun)
{
    // The process's own settings: nothing of the server's.
    umask(077);
    setlocale(LC_ALL, "C");
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    run_limit(RLIMIT_CORE, 0);
    // Below the server's own threads: the watch of its room, its logins and
    // its answers go first when the processors are busy with runs.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (errno == 0)
        setpriority(PRIO_PROCESS, 0, std::min(nice + RUN_NICE, 19));
    run_limit(RLIMIT_NOFILE, RUN_FILES);
    run_limit(RLIMIT_NPROC, RUN_PROCESSES);
#if !defined(__SANITIZE_ADDRESS__)
    run_limit(RLIMIT_AS, RUN_ADDRESS_BYTES);
#endif
    if (r.cpuSeconds > 0)
        run_limit(RLIMIT_CPU, static_cast<rlim_t>(r.cpuSeconds) + 5);
    if (r.fileBytes > 0)
        run_limit(RLIMIT_FSIZE, static_cast<rlim_t>(r.fileBytes));
    hc_LogSetThreadSink(&run_logSink, nullptr);
    auto finish = [](long result, unsigned long rows, const std::string &error) {
        run_record(RUN_REPORT_FD, RUN_RESULT, std::to_string(result) + " " + std::to_string(rows) + " " + error);
        _exit(0);
    };
    if (chdir(r.folder.c_str()) != 0)
        finish(-1, 0, "the job's folder cannot be closed in");
    // Where the server's sources reach their servers over the network, a
    // keeper of the process's own makes its connections, to those hosts and
    // ports only; it starts before the fence, while the process has one
    // thread.
    bool kept = false, lookups = false;
    if (r.kernelFence) {
        const std::vector<HCDbEndpoint> endpoints = hcdb_allowedSourceEndpoints(r.dataSources);
        if (!endpoints.empty()) {
            std::string note;
            const int gate = hcgate_start(endpoints, hcdb_allowedSourcesUseLocalSockets(r.dataSources), note);
            if (gate < 0)
                finish(-1, 0, "the job's network cannot be closed");
            kept = gate == 0;
            if (!note.empty())
                hc_BxLog(hcbx_log_text(note.c_str()).c_str());
            // A host its driver looks up by name needs the look-ups' datagrams.
            if (kept && hcgate_looksUpNames(endpoints)) {
                lookups = true;
                hc_BxLog(hcbx_log_text("a data source's host is looked up by name: this run may send datagrams").c_str());
            }
        }
        const std::string why = run_fence(r, kept && !lookups);
        if (!why.empty())
            finish(-1, 0, why);
    }
    HCJob::setThreadRunsHere(true);
    if (r.folderDescriptor && sys_deps_root_Enter(r.folder.c_str()) != 0)
        finish(-1, 0, "the job's folder cannot be closed in");
    static HCAppSettings settings;
    static HCStudyManager study;
    study.setDefaultSettings(&settings);
    HCJob *job = nullptr;
    std::string outside, error;
    long sources = 0;
    if (study.setPath(r.folder.c_str()) != 0 || study.load() != 0)
        finish(-1, 0, "study not loaded");
    if (r.checkPaths && !(outside = run_pathOutside(study, r.folder)).empty())
        finish(-1, 0, "a path outside the job's folder: " + hcbx_cut_name(outside));
    if ((sources = hcdb_confineStudySources(study, r.dataSources, error)) < 0)
        finish(-1, 0, error);
    // Only a study of the server's own data sources connects, and then
    // only to their hosts (through the keeper) and ports (Landlock, where
    // each names its port).
    if (r.kernelFence && sources == 0 && hcfence_network() < 0)
        finish(-1, 0, "the job's network cannot be closed");
    if (r.kernelFence && sources > 0) {
        const std::vector<long> ports = hcdb_allowedSourcePorts(r.dataSources);
        if (std::find(ports.begin(), ports.end(), 0L) != ports.end())
            hc_BxLog(hcbx_log_text(kept ? "a data source names no port: this run may connect to any port of its host"
                                        : "a data source names no port: this run may connect to any")
                         .c_str());
        else if (hcfence_tcpPorts(ports) < 0)
            finish(-1, 0, "the job's network cannot be closed");
    }
    if (study.getJob(job, r.id) != 0 || !job)
        finish(-1, 0, "no job of that id");
    // The server's word (an abort), and the progress told every 200 ms, on
    // a thread of the process's own.
    static std::atomic<HCJob *> running{nullptr};
    running = job;
    std::thread([] {
        unsigned long told = ~0ul;
        for (;;) {
            pollfd p{RUN_CONTROL_FD, POLLIN, 0};
            const int ready = poll(&p, 1, 200);
            if (ready > 0) {
                char word = 0;
                const ssize_t n = read(RUN_CONTROL_FD, &word, 1);
                if (n == 0 || (n < 0 && errno != EINTR))
                    _exit(1); // the server is gone
                if (n == 1 && word == RUN_ABORT)
                    running.load()->abort();
            }
            unsigned long rows = 0;
            running.load()->getProgress(&rows, nullptr);
            if (rows != told && run_record(RUN_REPORT_FD, RUN_PROGRESS, std::to_string(rows)))
                told = rows;
        }
    }).detach();
    if (beforeRun)
        beforeRun(*job);
    // An abort that came before the run began ends it at once.
    long result = job->isAbortRequested() ? 1 : job->run();
    unsigned long rows = 0;
    job->getProgress(&rows, nullptr);
    if (result == -1) {
        HCError *e = job->getError();
        error = e ? hcserver_error_line(e->getErrorId(), e->getDetail(), e->getText().data()) : "run failed";
    }
    // The results go back with the study, whatever the outcome.
    if (study.save() != 0 && result == 0) {
        result = -1;
        error = "study not saved";
    }
    finish(result, rows, error);
    _exit(0);
}

// A run the starter made: its process and where to tell how it ended.
struct StarterRun {
    int pidfd;
    int report;
};

// The starter's loop: a run's process for each request, and a record of
// how each ended; it ends when the server's end of its socket closes.
[[noreturn]] void run_starter(int socket, const std::function<void(HCJob &)> &beforeRun)
{
    std::vector<StarterRun> runs;
    for (;;) {
        std::vector<pollfd> watch{{socket, POLLIN, 0}};
        for (const StarterRun &run : runs)
            watch.push_back({run.pidfd, POLLIN, 0});
        if (poll(watch.data(), watch.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            _exit(1);
        }
        for (size_t i = runs.size(); i-- > 0;) {
            if (!(watch[i + 1].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            siginfo_t info{};
            if (waitid(static_cast<idtype_t>(3) /* P_PIDFD */, static_cast<id_t>(runs[i].pidfd), &info, WEXITED) != 0)
                continue;
            const std::string how = info.si_code == CLD_EXITED ? "exit " + std::to_string(info.si_status)
                                                               : "signal " + std::to_string(info.si_status);
            run_record(runs[i].report, RUN_ENDED, how);
            close(runs[i].report);
            close(runs[i].pidfd);
            runs.erase(runs.begin() + static_cast<long>(i));
        }
        if (!(watch[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        std::string body;
        int fds[2] = {-1, -1}, count = 0;
        const ssize_t n = run_receiveWith(socket, body, fds, 2, count);
        if (n <= 0) {
            // The server is gone: so are its runs.
            for (const StarterRun &run : runs)
                syscall(SYS_pidfd_send_signal, run.pidfd, SIGKILL, nullptr, 0);
            _exit(0);
        }
        HCRunRequest request;
        if (count != 2 || !run_unpack(body, request)) {
            for (int k = 0; k < count; ++k)
                close(fds[k]);
            run_sendWith(socket, "-", nullptr, 0);
            continue;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            // Only the run's two pipes and the standard three.
            if (dup2(fds[0], RUN_REPORT_FD) != RUN_REPORT_FD || dup2(fds[1], RUN_CONTROL_FD) != RUN_CONTROL_FD)
                _exit(1);
            fcntl(RUN_REPORT_FD, F_SETFD, 0);
            fcntl(RUN_CONTROL_FD, F_SETFD, 0);
            if (syscall(SYS_close_range, RUN_CONTROL_FD + 1, ~0u, 0) != 0)
                for (int fd = RUN_CONTROL_FD + 1; fd < 65536; ++fd)
                    close(fd);
            for (int fd = 0; fd < 3; ++fd) {
                struct stat st;
                if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) {
                    const int null = open("/dev/null", O_RDWR);
                    if (null >= 0 && null != fd) {
                        dup2(null, fd);
                        close(null);
                    }
                }
            }
            run_child(request, beforeRun);
        }
        int pidfd = pid > 0 ? run_pidfdOpen(pid) : -1;
        if (pid > 0 && pidfd < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(fds[1]);
        if (pidfd < 0) {
            close(fds[0]);
            run_sendWith(socket, "-", nullptr, 0);
            continue;
        }
        if (!run_sendWith(socket, "+", &pidfd, 1)) {
            syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        }
        runs.push_back({pidfd, fds[0]});
    }
}

std::mutex run_preparedLock;
std::unique_ptr<HCRunStarter> run_prepared;

} // namespace

std::unique_ptr<HCRunStarter> HCRunStarter::make(const std::function<void(HCJob &)> &beforeRun, std::string &error)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        error = "no socket for the runs' starter";
        return nullptr;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(pair[0]);
        close(pair[1]);
        error = "no process for the runs' starter";
        return nullptr;
    }
    if (pid == 0) {
        // The starter holds its socket and the standard three only; it
        // takes every signal as it comes, and ends with the server.
        prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (getppid() != parent)
            _exit(0);
        prctl(PR_SET_NAME, "hcserver-runs", 0, 0, 0);
        if (dup2(pair[1], 3) != 3)
            _exit(1);
        if (syscall(SYS_close_range, 4u, ~0u, 0) != 0)
            for (int fd = 4; fd < 65536; ++fd)
                close(fd);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_IGN);
        run_starter(3, beforeRun);
    }
    close(pair[1]);
    std::unique_ptr<HCRunStarter> starter(new HCRunStarter);
    starter->socket_ = pair[0];
    starter->pidfd_ = run_pidfdOpen(pid);
    return starter;
}

HCRunStarter::~HCRunStarter()
{
    if (socket_ >= 0)
        close(socket_);
    if (pidfd_ >= 0) {
        siginfo_t info{};
        waitid(static_cast<idtype_t>(3), static_cast<id_t>(pidfd_), &info, WEXITED);
        close(pidfd_);
    }
}

std::unique_ptr<HCRun> HCRunStarter::begin(const HCRunRequest &request, std::string &error)
{
    int report[2], control[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = "no pipe for the run";
        return nullptr;
    }
    if (pipe2(control, O_CLOEXEC) != 0) {
        close(report[0]);
        close(report[1]);
        error = "no pipe for the run";
        return nullptr;
    }
    std::unique_ptr<HCRun> run(new HCRun);
    run->report_ = report[0];
    run->control_ = control[1];
    const int theirs[2] = {report[1], control[0]};
    std::string answer;
    int fds[1] = {-1}, count = 0;
    bool ok = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        ok = run_sendWith(socket_, run_pack(request), theirs, 2) && run_receiveWith(socket_, answer, fds, 1, count) > 0;
    }
    close(report[1]);
    close(control[0]);
    if (!ok || answer != "+" || count != 1) {
        if (count == 1)
            close(fds[0]);
        error = "no process for the run";
        return nullptr;
    }
    run->pidfd_ = fds[0];
    return run;
}

HCRun::~HCRun()
{
    for (int fd : {report_, control_, pidfd_})
        if (fd >= 0)
            close(fd);
}

void HCRun::abort()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (control_ >= 0) {
        const char word = RUN_ABORT;
        if (write(control_, &word, 1) != 1) {
            // A run that no longer reads has ended, or ends now.
        }
    }
}

void HCRun::kill()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (pidfd_ >= 0)
        syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
}

HCRunOutcome HCRun::wait(const std::function<void(unsigned long)> &progress, const std::function<void()> &tick)
{
    HCRunOutcome out;
    bool told = false;
    std::string ended;
    for (;;) {
        if (tick)
            tick();
        pollfd p{report_, POLLIN, 0};
        const int ready = poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char type = 0;
        uint32_t size = 0;
        if (!run_readAll(report_, &type, 1) || !run_readAll(report_, &size, sizeof size) || size > (1u << 20))
            break;
        std::string body(size, '\0');
        if (size > 0 && !run_readAll(report_, body.data(), size))
            break;
        if (type == RUN_LOG) {
            const size_t cut = body.find('\0');
            if (cut != std::string::npos)
                hc_LogAppend(body.substr(0, cut).c_str(), body.c_str() + cut + 1);
        } else if (type == RUN_PROGRESS) {
            if (progress)
                progress(strtoul(body.c_str(), nullptr, 10));
        } else if (type == RUN_RESULT) {
            char *end = nullptr;
            out.result = strtol(body.c_str(), &end, 10);
            out.rows = strtoul(end, &end, 10);
            out.error = *end == ' ' ? end + 1 : end;
            told = true;
        } else if (type == RUN_ENDED) {
            ended = body;
            break;
        }
    }
    if (!told || (ended.rfind("signal ", 0) == 0)) {
        out.result = -1;
        if (ended.rfind("signal ", 0) == 0) {
            const int number = atoi(ended.c_str() + 7);
            const char *name = strsignal(number);
            out.error = "the job's process ended by signal " + std::to_string(number) + " (" +
                        (name ? name : "?") + ")";
        } else {
            out.error = "the job's process ended without a result" + (ended.empty() ? "" : " (" + ended + ")");
        }
    }
    return out;
}

void hcrun_prepare_starter()
{
    std::string error;
    std::unique_ptr<HCRunStarter> starter = HCRunStarter::make({}, error);
    std::lock_guard<std::mutex> hold(run_preparedLock);
    run_prepared = std::move(starter);
}

std::unique_ptr<HCRunStarter> hcrun_take_prepared_starter()
{
    std::lock_guard<std::mutex> hold(run_preparedLock);
    return std::move(run_prepared);
}
