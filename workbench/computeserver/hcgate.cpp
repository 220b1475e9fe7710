// The keeper of a run's connections (see hcgate.h).
#include "hcgate.h"

#include "hcfence.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef PIDFD_THREAD
#define PIDFD_THREAD O_EXCL
#endif

namespace {

// A call the keeper found no longer waiting: it is not answered.
const int GATE_GONE = 1;

int gate_pidfd(pid_t pid, unsigned flags) { return static_cast<int>(syscall(SYS_pidfd_open, pid, flags)); }
int gate_takeFd(int pidfd, int fd) { return static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, fd, 0)); }

// A one-byte message with room for one descriptor.
struct GateMessage {
    char byte = 'l';
    iovec io{&byte, 1};
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    GateMessage()
    {
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = room;
        msg.msg_controllen = sizeof room;
    }
    GateMessage(const GateMessage &) = delete;
    GateMessage &operator=(const GateMessage &) = delete;
};

// The one descriptor sent with a one-byte message, or received with it
// (-1 when none came).
bool gate_sendFd(int channel, int fd)
{
    GateMessage m;
    cmsghdr *c = CMSG_FIRSTHDR(&m.msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(c), &fd, sizeof fd);
    ssize_t n;
    do
        n = sendmsg(channel, &m.msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == 1;
}

int gate_receiveFd(int channel)
{
    GateMessage m;
    ssize_t n;
    do
        n = recvmsg(channel, &m.msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    cmsghdr *c = n > 0 ? CMSG_FIRSTHDR(&m.msg) : nullptr;
    if (!c || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len != CMSG_LEN(sizeof(int)))
        return -1;
    int fd = -1;
    memcpy(&fd, CMSG_DATA(c), sizeof fd);
    return fd;
}

// A message on the channel; empty at its end.
std::string gate_receive(int channel)
{
    char text[4096];
    ssize_t n;
    do
        n = recv(channel, text, sizeof text, 0);
    while (n < 0 && errno == EINTR);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

void gate_send(int channel, const std::string &text) { send(channel, text.data(), text.size(), MSG_NOSIGNAL); }

// A local address the keeper may connect a run's local socket to: a path
// (not an abstract name, which would reach whatever the server's side
// made).
bool gate_localPath(const sockaddr_storage &address, size_t size)
{
    const size_t at = offsetof(sockaddr_un, sun_path);
    return address.ss_family == AF_UNIX && size > at && reinterpret_cast<const sockaddr_un &>(address).sun_path[0] != '\0';
}

// The answer to one connect() of the run: 0 or -errno, GATE_GONE when the
// call no longer waits.
int gate_answer(const seccomp_notif &call, int listener, int runPidfd, std::vector<HCGateRule> &rules,
                const std::vector<HCDbEndpoint> &endpoints, bool named, bool localSockets)
{
    if (call.data.nr != SYS_connect)
        return -EACCES;
    const int fd = static_cast<int>(call.data.args[0]);
    const uint64_t at = call.data.args[1];
    const size_t size = static_cast<socklen_t>(call.data.args[2]);
    sockaddr_storage address{};
    if (size > sizeof address)
        return -EINVAL;
    if (size > 0) {
        iovec local{&address, size};
        iovec remote{reinterpret_cast<void *>(at), size};
        if (process_vm_readv(call.pid, &local, 1, &remote, 1, 0) != static_cast<ssize_t>(size))
            return -EFAULT;
    }
    // The calling thread's own descriptors (a thread may have a table of
    // its own), taken while the call still waits, so that the thread is
    // the one that called.
    int thread = gate_pidfd(call.pid, PIDFD_THREAD);
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_ID_VALID, &call.id) != 0) {
        if (thread >= 0)
            close(thread);
        return GATE_GONE;
    }
    const int socket = gate_takeFd(thread >= 0 ? thread : runPidfd, fd);
    const int taken = errno;
    if (thread >= 0)
        close(thread);
    if (socket < 0)
        return -taken;
    int domain = -1, type = -1;
    socklen_t length = sizeof domain;
    const bool known = getsockopt(socket, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 &&
                       (length = sizeof type, getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) == 0);
    bool allowed = false;
    if (known && type == SOCK_STREAM) {
        if (domain == AF_INET || domain == AF_INET6) {
            allowed = hcgate_allows(rules, &address, size);
            // A name may stand for other addresses by now (a server that
            // answers each look-up with another of its addresses): the
            // hosts are looked up again before a refusal.
            if (!allowed && named) {
                std::vector<std::string> unresolved;
                rules = hcgate_rules(endpoints, unresolved);
                allowed = hcgate_allows(rules, &address, size);
            }
        }
        else if (domain == AF_UNIX)
            allowed = localSockets && gate_localPath(address, size);
    }
    int result = known ? -EACCES : -ENOTSOCK;
    if (allowed)
        result = connect(socket, reinterpret_cast<const sockaddr *>(&address), static_cast<socklen_t>(size)) == 0
                     ? 0
                     : -errno;
    close(socket);
    return result;
}

// The keeper's body: never returns. channel is its end of the run's
// socket pair; probe, the run's own end (a descriptor of the run's to take
// once, to know the keeper can).
[[noreturn]] void gate_keep(int channel, pid_t run, int probe, const std::vector<HCDbEndpoint> &endpoints,
                            bool localSockets)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != run)
        _exit(0);
    // Not to be traced nor read by the run, whose child it is.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    prctl(PR_SET_NAME, "hcserver-gate", 0, 0, 0);
    signal(SIGPIPE, SIG_IGN);
    // Its channel and the standard three only.
    if (channel > 3 && syscall(SYS_close_range, 3u, static_cast<unsigned>(channel - 1), 0) != 0)
        _exit(1);
    syscall(SYS_close_range, static_cast<unsigned>(channel + 1), ~0u, 0);
    // The run lets it take its descriptors, then says so.
    if (gate_receive(channel).empty())
        _exit(0);
    const int runPidfd = gate_pidfd(run, 0);
    const int probed = runPidfd < 0 ? -1 : gate_takeFd(runPidfd, probe);
    if (probed < 0) {
        gate_send(channel, std::string("-the keeper cannot take the run's descriptors: ") + strerror(errno));
        _exit(0);
    }
    close(probed);
    std::vector<std::string> unresolved;
    std::vector<HCGateRule> rules = hcgate_rules(endpoints, unresolved);
    // Whether a host is a name looked up over the network, which may stand
    // for other addresses later.
    const bool named = hcgate_looksUpNames(endpoints);
    // No Landlock of its own: a fenced process may not reach the
    // descriptors and memory of one outside its fence, the run's.
    std::string told = "+";
    for (const std::string &host : unresolved)
        told += (told.size() > 1 ? ", " : "") + host;
    gate_send(channel, told);
    const int listener = gate_receiveFd(channel);
    close(channel);
    if (listener < 0)
        _exit(0);
    seccomp_notif_sizes sizes{};
    if (syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0)
        _exit(1);
    std::vector<char> callRoom(std::max<size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
    std::vector<char> answerRoom(std::max<size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
    auto *call = reinterpret_cast<seccomp_notif *>(callRoom.data());
    auto *answer = reinterpret_cast<seccomp_notif_resp *>(answerRoom.data());
    for (;;) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            _exit(1);
        }
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            _exit(0); // the run is gone
        std::fill(callRoom.begin(), callRoom.end(), 0);
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, call) != 0) {
            if (errno == EINTR || errno == ENOENT)
                continue;
            _exit(1);
        }
        const int result = gate_answer(*call, listener, runPidfd, rules, endpoints, named, localSockets);
        if (result == GATE_GONE)
            continue;
        std::fill(answerRoom.begin(), answerRoom.end(), 0);
        answer->id = call->id;
        answer->error = result;
        ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, answer);
    }
}

// A host as a source writes it: without the brackets of an IPv6 address.
std::string gate_bare(std::string host)
{
    while (!host.empty() && host.front() == ' ')
        host.erase(host.begin());
    while (!host.empty() && host.back() == ' ')
        host.pop_back();
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host;
}

// The rule an address is (a port of 0 included); false for another family.
bool gate_rule(const sockaddr *address, size_t size, HCGateRule &rule)
{
    sa_family_t family = AF_UNSPEC;
    if (size < sizeof family)
        return false;
    memcpy(&family, address, sizeof family);
    if (family == AF_INET && size >= sizeof(sockaddr_in)) {
        sockaddr_in in;
        memcpy(&in, address, sizeof in);
        rule.family = AF_INET;
        memcpy(rule.address, &in.sin_addr, 4);
        rule.port = ntohs(in.sin_port);
        return true;
    }
    if (family != AF_INET6 || size < sizeof(sockaddr_in6))
        return false;
    sockaddr_in6 in;
    memcpy(&in, address, sizeof in);
    rule.port = ntohs(in.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&in.sin6_addr)) {
        rule.family = AF_INET;
        memcpy(rule.address, in.sin6_addr.s6_addr + 12, 4);
        return true;
    }
    rule.family = AF_INET6;
    memcpy(rule.address, &in.sin6_addr, 16);
    // The interface names the place of a link-local address only.
    rule.scope = IN6_IS_ADDR_LINKLOCAL(&in.sin6_addr) ? in.sin6_scope_id : 0;
    return true;
}

} // namespace

std::vector<HCGateRule> hcgate_rules(const std::vector<HCDbEndpoint> &endpoints, std::vector<std::string> &unresolved)
{
    std::vector<HCGateRule> rules;
    for (const HCDbEndpoint &e : endpoints) {
        // A server may be a list of hosts, tried in turn.
        size_t from = 0;
        for (;;) {
            const size_t comma = e.host.find(',', from);
            const std::string host = gate_bare(e.host.substr(from, comma == std::string::npos ? comma : comma - from));
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *found = nullptr;
            bool any = false;
            if (!host.empty() && getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
                for (const addrinfo *a = found; a; a = a->ai_next) {
                    HCGateRule rule;
                    if (!gate_rule(a->ai_addr, a->ai_addrlen, rule))
                        continue;
                    rule.port = static_cast<uint16_t>(e.port);
                    rules.push_back(rule);
                    any = true;
                }
                freeaddrinfo(found);
            }
            if (!any && !host.empty())
                unresolved.push_back(host);
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
    }
    return rules;
}

bool hcgate_allows(const std::vector<HCGateRule> &rules, const void *address, size_t size)
{
    HCGateRule want;
    if (!gate_rule(static_cast<const sockaddr *>(address), size, want) || want.port == 0)
        return false;
    for (const HCGateRule &r : rules)
        if (r.family == want.family && memcmp(r.address, want.address, r.family == AF_INET ? 4 : 16) == 0 &&
            r.scope == want.scope && (r.port == 0 || r.port == want.port))
            return true;
    return false;
}

namespace {

// Whether a host is found without a look-up over the network: an address,
// "localhost", or a name /etc/hosts gives.
bool gate_foundHere(const std::string &host)
{
    unsigned char address[16];
    if (inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1)
        return true;
    auto same = [](const std::string &a, const std::string &b) {
        return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
    };
    if (same(host, "localhost"))
        return true;
    FILE *hosts = fopen("/etc/hosts", "re");
    if (!hosts)
        return false;
    bool found = false;
    char line[1024];
    while (!found && fgets(line, sizeof line, hosts)) {
        if (char *comment = strchr(line, '#'))
            *comment = '\0';
        char *rest = nullptr;
        const char *word = strtok_r(line, " \t\r\n", &rest); // the address
        while (!found && word && (word = strtok_r(nullptr, " \t\r\n", &rest)))
            found = same(host, word);
    }
    fclose(hosts);
    return found;
}

} // namespace

bool hcgate_looksUpNames(const std::vector<HCDbEndpoint> &endpoints)
{
    for (const HCDbEndpoint &e : endpoints) {
        size_t from = 0;
        for (;;) {
            const size_t comma = e.host.find(',', from);
            const std::string host = gate_bare(e.host.substr(from, comma == std::string::npos ? comma : comma - from));
            if (!host.empty() && !gate_foundHere(host))
                return true;
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
    }
    return false;
}

bool hcgate_available()
{
    seccomp_notif_sizes sizes{};
    if (syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0)
        return false;
    // pidfd_getfd exists when a descriptor that is none is its only fault.
    return syscall(SYS_pidfd_getfd, -1, 0, 0) < 0 && errno == EBADF;
}

int hcgate_start(const std::vector<HCDbEndpoint> &endpoints, bool localSockets, std::string &note)
{
    if (!hcgate_available()) {
        note = "this kernel cannot keep a run's connections: the run may reach its sources' ports on any host";
        return 1;
    }
    // A keeper without privileges may take the descriptors of a process of
    // its user only when that one is dumpable (the server's process is not:
    // the run's process, which never held the server's secrets and dumps no
    // core, becomes so).
    if (prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) {
        note = "the run's process cannot let a keeper take its sockets: the run may reach its sources' ports on any host";
        return 1;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    const pid_t run = getpid();
    const pid_t keeper = fork();
    if (keeper < 0) {
        close(pair[0]);
        close(pair[1]);
        return -1;
    }
    if (keeper == 0)
        gate_keep(pair[1], run, pair[0], endpoints, localSockets);
    close(pair[1]);
    const int channel = pair[0];
    auto without = [&](const std::string &why) {
        close(channel);
        kill(keeper, SIGKILL);
        waitpid(keeper, nullptr, 0);
        note = why + ": the run may reach its sources' ports on any host";
        return 1;
    };
    // Where the system lets only a process's elders trace it, the run names
    // its keeper (no error where it does not).
    prctl(PR_SET_PTRACER, static_cast<unsigned long>(keeper), 0, 0, 0);
    gate_send(channel, "g");
    const std::string told = gate_receive(channel);
    if (told.empty())
        return without("the keeper of the run's connections ended");
    if (told[0] != '+')
        return without(told.substr(1));
    if (told.size() > 1)
        note = "a data source's host is not found, the run cannot reach it: " + told.substr(1);
    const int listener = hcfence_connectListener();
    if (listener < 0)
        return without(std::string("the run's connections cannot be handed over: ") + strerror(errno));
    const bool sent = gate_sendFd(channel, listener);
    close(listener);
    close(channel);
    // Without its keeper every connect() of the run fails: it must not go on.
    return sent ? 0 : -1;
}
