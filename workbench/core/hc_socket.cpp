/* hc_socket.cpp - TCP endpoints and socket I/O of the core module.
 *
 * Owns the client and listener records it hands out and the sockets in
 * them; moves bytes only (the line protocol of the study transfer belongs
 * to its caller). Every failure is written to the communication log, setup
 * failures also to the error log through hc_LogErrorCode; the error record
 * is never set. Time-outs are soft results, never logged.
 *
 * The socket time-out is the profile key "SocketTimeout" of section
 * "Halcyra" in seconds (default 300), read once per process, separately for
 * one-byte reads and buffer reads.
 */

#include "hc_socket.h"

#include "hc_tls.h"
#include "hcerror.h"
#include "hclog.h"
#include "hcmem.h"
#include "profile.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const SocketOps system_ops = {::socket, ::connect, ::poll, ::recv, ::send, ::getaddrinfo, ::freeaddrinfo};
const SocketOps *ops = &system_ops;

// Process-wide time-outs in seconds, read on first use.
long charTimeout = 0;
long bufferTimeout = 0;

void bx_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void bx_log(const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    hc_BxLog(line);
}

// A setup failure: error log line (record untouched) and communication log.
void log_failure(long error, long callId, long detail, const char *text)
{
    hc_LogErrorCode(0, nullptr, error, callId, detail, text);
    bx_log("%s [%ld]", text, error);
}

long cached_timeout(long *slot)
{
    if (*slot == 0) {
        char text[32];
        profile_GetString(HC_PROFILE_SECTION, HC_KEY_SOCKET_TIMEOUT, "300", text, sizeof text);
        *slot = socket_timeout_value(text);
    }
    return *slot;
}

unsigned long address_of(const void *p)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
}

void close_fd(int fd)
{
    if (fd >= 0 && ::close(fd) != 0)
        bx_log("closesocket() returned error [%d]", errno);
}

using SocketClock = std::chrono::steady_clock;

// Waits for one of the events until the deadline; 1 ready, 0 time-out, -1
// error. An interrupted wait is logged and retried for the rest of the time.
short wait_until(int fd, short events, SocketClock::time_point deadline, long seconds)
{
    // A closed socket is no socket: poll would ignore it and sit out the
    // whole time-out.
    if (fd < 0) {
        bx_log("select(%d,,,,%ld) returned error [%d]", fd + 1, seconds, EBADF);
        return -1;
    }
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SocketClock::now());
        pollfd p = {fd, events, 0};
        const int rc = ops->poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (rc > 0)
            return 1;
        if (rc == 0)
            return 0;
        const int error = errno;
        bx_log("select(%d,,,,%ld) returned error [%d]", fd + 1, seconds, error);
        if (error != EINTR)
            return -1;
    }
}

// Waits for one of the events within the seconds (see wait_until).
short wait_for(int fd, short events, long seconds)
{
    if (seconds < 0)
        seconds = 0;
    if (seconds > INT_MAX / 1000)
        seconds = INT_MAX / 1000;
    return wait_until(fd, events, SocketClock::now() + std::chrono::seconds(seconds), seconds);
}

bool all_digits(const char *text)
{
    if (!*text)
        return false;
    for (const char *p = text; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// Value of the decimal digits at the start of text, capped above 65535.
long leading_number(const char *text)
{
    long value = 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; ++p)
        value = value > 65535 ? value : value * 10 + (*p - '0');
    return value;
}

long port_value(long value)
{
    if (value == 0)
        return HC_SOCKET_DEFAULT_PORT;
    return value > 65535 ? -1 : value;
}

// Dotted address: digits and dots only, one to three dots, parts of one or
// more digits below 256. The last part fills the lowest byte (so "127.1" is
// 127.0.0.1). False when the text is not of that form.
bool parse_dotted(const char *text, uint32_t *address)
{
    long parts[4];
    int count = 0;
    const char *p = text;
    for (;;) {
        if (count == 4 || *p < '0' || *p > '9')
            return false;
        long value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            if (value > 255)
                return false;
            ++p;
        }
        parts[count++] = value;
        if (*p == '\0')
            break;
        if (*p != '.')
            return false;
        ++p;
    }
    if (count < 2)
        return false;
    uint32_t a = static_cast<uint32_t>(parts[0]) << 24;
    for (int i = 1; i < count - 1; ++i)
        a |= static_cast<uint32_t>(parts[i]) << (24 - 8 * i);
    a |= static_cast<uint32_t>(parts[count - 1]);
    *address = a;
    return true;
}

// Connects a stream socket to the record's address and port, resolving
// its host first when the record has no address yet; the socket or -1.
int connect_record(ClientSocket *c)
{
    if (!c->resolved) {
        if (socket_host_address(c->host, &c->address) != 0)
            return -1;
        c->resolved = 1;
    }
    const int fd = ops->socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        log_failure(errno, HC_ID_SOCKET_CLIENT, 1, "socket() failure");
        return -1;
    }
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = c->port;
    to.sin_addr = c->address;
    if (ops->connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        log_failure(errno, HC_ID_SOCKET_CLIENT, 2, "connect() failure");
        close_fd(fd);
        return -1;
    }
    return fd;
}

// One transfer through the record's session, repeated after waiting for
// what the session wants until it moves bytes or the seconds are over: the
// count, 0 when the session ended, -1 on a time-out (*timedOut set) or a
// failure. wait false: one attempt, -1 when it would have to wait.
long tls_transfer(ClientSocket *record, char *in, const char *out, long size, long seconds, bool wait,
                  bool *timedOut)
{
    if (seconds < 0)
        seconds = 0;
    if (seconds > INT_MAX / 1000)
        seconds = INT_MAX / 1000;
    const auto deadline = SocketClock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const long n = in ? tls_session_recv(record->tls, in, size) : tls_session_send(record->tls, out, size);
        if (n >= 0)
            return n;
        if (n == HC_TLS_BROKEN || !wait)
            return -1;
        const short ready = wait_until(record->socket, n == HC_TLS_WANT_WRITE ? POLLOUT : POLLIN, deadline, seconds);
        if (ready != 1) {
            if (timedOut && ready == 0)
                *timedOut = true;
            return -1;
        }
    }
}

} // namespace

const SocketOps *socket_ops(void)
{
    return ops;
}

void socket_set_ops(const SocketOps *replacement)
{
    ops = replacement ? replacement : &system_ops;
}

long socket_timeout_value(const char *text)
{
    if (!text)
        return HC_SOCKET_DEFAULT_TIMEOUT;
    while (*text == ' ' || *text == '\t')
        ++text;
    long value = 0;
    for (; *text >= '0' && *text <= '9' && value < LONG_MAX / 10 - 10; ++text)
        value = value * 10 + (*text - '0');
    return value > 0 ? value : HC_SOCKET_DEFAULT_TIMEOUT;
}

long socket_service_port(const char *service)
{
    if (!service || !*service)
        return HC_SOCKET_DEFAULT_PORT;
    if (!all_digits(service)) {
        if (const servent *entry = getservbyname(service, "tcp"))
            return ntohs(static_cast<uint16_t>(entry->s_port));
        log_failure(-1, HC_ID_SOCKET_SERVICE, 1, "service not found");
    }
    const long port = port_value(leading_number(service));
    if (port < 0)
        log_failure(-1, HC_ID_SOCKET_SERVICE, 2, "port out of range");
    return port;
}

short socket_host_address(const char *host, in_addr *address)
{
    if (!host || !address)
        return -1;
    uint32_t dotted = 0;
    if (parse_dotted(host, &dotted)) {
        address->s_addr = htonl(dotted);
        return 0;
    }
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = ops->getaddrinfo(host, nullptr, &hints, &found);
    if (rc != 0 || !found) {
        // Not a dotted address either: converting it as one would aim the
        // connection at a meaningless address.
        if (found)
            ops->freeaddrinfo(found);
        log_failure(rc, HC_ID_SOCKET_CLIENT, 1, "host not found");
        return -1;
    }
    *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
    ops->freeaddrinfo(found);
    return 0;
}

namespace {

// client_setup, with the new record's address given (null: resolved from
// host when connecting).
short setup_record(ClientSocket **client, const char *service, const char *host, const in_addr *address)
{
    if (!client)
        return -1;
    ClientSocket *c = *client;
    if (!c) {
        if (host && std::strlen(host) >= HC_SOCKET_HOST_MAX) {
            log_failure(-1, HC_ID_SOCKET_CLIENT, 1, "host name too long");
            return -1;
        }
        c = static_cast<ClientSocket *>(hcAlloc(static_cast<long>(sizeof(ClientSocket))));
        if (!c)
            return -1;
        c->socket = -1;
        if (host)
            std::strcpy(c->host, host);
        if (address) {
            c->address = *address;
            c->resolved = 1;
        }
    }
    if (c->port == 0) {
        const long port = socket_service_port(service);
        if (port > 0)
            c->port = htons(static_cast<uint16_t>(port));
    }
    const int fd = c->port == 0 ? -1 : connect_record(c);
    if (fd < 0) {
        hcFree(c);
        *client = nullptr;
        return -1;
    }
    c->socket = fd;
    socket_block(c, 0);
    *client = c;
    return 0;
}

} // namespace

short client_setup(ClientSocket **client, const char *service, const char *host)
{
    return setup_record(client, service, host, nullptr);
}

short client_setup_at(ClientSocket **client, const char *service, const char *host, const in_addr &address)
{
    if (!client || *client)
        return -1;
    return setup_record(client, service, host, &address);
}

short client_reset(ClientSocket **client)
{
    if (!client || !*client)
        return -1;
    // An encrypted connection is connected again into a new session with
    // the same server, known by the same certificate.
    std::unique_ptr<HcTlsPin> pin(tls_session_pin((*client)->tls));
    socket_close(*client);
    if (client_setup(client, nullptr, nullptr) != 0)
        return -1;
    std::string reason;
    if (pin && tls_client_start(*client, *pin, reason) != 0) {
        bx_log("%s", reason.c_str());
        client_shutdown(client);
        return -1;
    }
    return 0;
}

short client_shutdown(ClientSocket **client)
{
    if (!client || !*client)
        return -1;
    socket_close(*client);
    hcFree(*client);
    *client = nullptr;
    return 0;
}

namespace {

// The addresses a server listens on (see ListenSocket): how many, 0 for an
// address that is none.
int server_binds(long port, sockaddr_storage out[2], socklen_t length[2])
{
    char text[64];
    profile_GetString(HC_PROFILE_SECTION, HC_KEY_SERVER_ADDRESS, "", text, sizeof text);
    // A numeric address of either family, on the port.
    auto numeric = [&](int i, const char *address) {
        addrinfo hints = {};
        hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (ops->getaddrinfo(address, std::to_string(port).c_str(), &hints, &found) != 0 || !found)
            return false;
        memcpy(&out[i], found->ai_addr, found->ai_addrlen);
        length[i] = found->ai_addrlen;
        ops->freeaddrinfo(found);
        return true;
    };
    if (text[0] == '\0')
        return numeric(0, "127.0.0.1") && numeric(1, "::1") ? 2 : 0;
    if (strcmp(text, "0.0.0.0") == 0 || strcmp(text, "::") == 0)
        return numeric(0, "0.0.0.0") && numeric(1, "::") ? 2 : 0;
    return numeric(0, text) ? 1 : 0;
}

// A listening socket on the address; -1 (errno set) when it cannot be had.
int server_listenOn(const sockaddr_storage &at, socklen_t length, bool quiet)
{
    const int fd = ops->socket(at.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (!quiet)
            log_failure(errno, HC_ID_SOCKET_SERVER, 1, "socket() failure");
        return -1;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // An IPv6 socket beside an IPv4 one takes IPv6 only.
    if (at.ss_family == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (bind(fd, reinterpret_cast<const sockaddr *>(&at), length) != 0) {
        if (!quiet)
            log_failure(errno, HC_ID_SOCKET_SERVER, 2, "bind() failure");
        close_fd(fd);
        return -1;
    }
    if (listen(fd, HC_SOCKET_BACKLOG) != 0) {
        if (!quiet)
            log_failure(errno, HC_ID_SOCKET_SERVER, 3, "listen() failure");
        close_fd(fd);
        return -1;
    }
    return fd;
}

} // namespace

short server_setup(ListenSocket **listener, const char *service)
{
    if (!listener)
        return -1;
    *listener = nullptr;
    const long port = socket_service_port(service);
    sockaddr_storage at[2] = {};
    socklen_t length[2] = {};
    const int count = port < 0 ? 0 : server_binds(port, at, length);
    if (count == 0) {
        log_failure(-1, HC_ID_SOCKET_SERVER, 2, "bind() failure");
        return -1;
    }
    const int fd = server_listenOn(at[0], length[0], false);
    if (fd < 0)
        return -1;
    // The second family where the machine has it: a machine without IPv6
    // still listens on IPv4.
    int fd6 = -1;
    if (count == 2) {
        sockaddr_storage bound = {};
        socklen_t boundLength = sizeof bound;
        // On the port the first got (a service of 0 takes any).
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &boundLength) == 0)
            reinterpret_cast<sockaddr_in6 *>(&at[1])->sin6_port = reinterpret_cast<sockaddr_in *>(&bound)->sin_port;
        fd6 = server_listenOn(at[1], length[1], true);
        if (fd6 < 0 && errno != EADDRNOTAVAIL && errno != EAFNOSUPPORT) {
            log_failure(errno, HC_ID_SOCKET_SERVER, 2, "bind() failure");
            close_fd(fd);
            return -1;
        }
    }
    bx_log("Listening for connection");
    auto *l = static_cast<ListenSocket *>(hcAlloc(static_cast<long>(sizeof(ListenSocket))));
    if (!l) {
        close_fd(fd);
        if (fd6 >= 0)
            close_fd(fd6);
        return -1;
    }
    l->socket = fd;
    l->socket6 = fd6;
    *listener = l;
    return 0;
}

short server_check(ListenSocket *listener, long seconds, server_callback callback, void *user)
{
    if (!listener || !callback)
        return -1;
    // A failed wait is not taken as a waiting connection: accepting on a
    // blocking listener without one would hang the caller.
    int from = listener->socket;
    if (listener->socket6 >= 0) {
        pollfd both[2] = {{listener->socket, POLLIN, 0}, {listener->socket6, POLLIN, 0}};
        const long ms = seconds < 0 ? 0 : seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
        int ready = 0;
        do
            ready = ops->poll(both, 2, static_cast<int>(ms));
        while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            return ready < 0 ? -1 : 0;
        // The one that waits, the IPv6 one only when the other does not.
        from = (both[0].revents & POLLIN) ? listener->socket : listener->socket6;
    } else {
        const short ready = wait_for(listener->socket, POLLIN, seconds);
        if (ready <= 0)
            return ready;
    }
    bx_log("Got some data");
    sockaddr_storage peer = {};
    socklen_t length = sizeof peer;
    const int fd = accept4(from, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) {
        bx_log("accept() returned error [%d]", errno);
        return -1;
    }
    auto *connection = static_cast<ClientSocket *>(hcAlloc(static_cast<long>(sizeof(ClientSocket))));
    if (!connection) {
        close_fd(fd);
        return -1;
    }
    connection->socket = fd;
    connection->resolved = 1;
    char address[INET6_ADDRSTRLEN] = "";
    if (peer.ss_family == AF_INET6) {
        const auto &six = reinterpret_cast<const sockaddr_in6 &>(peer);
        connection->port = six.sin6_port;
        if (IN6_IS_ADDR_V4MAPPED(&six.sin6_addr)) {
            memcpy(&connection->address, six.sin6_addr.s6_addr + 12, 4);
            inet_ntop(AF_INET, &connection->address, address, sizeof address);
        } else {
            inet_ntop(AF_INET6, &six.sin6_addr, address, sizeof address);
        }
    } else {
        const auto &four = reinterpret_cast<const sockaddr_in &>(peer);
        connection->port = four.sin_port;
        connection->address = four.sin_addr;
        inet_ntop(AF_INET, &four.sin_addr, address, sizeof address);
    }
    std::snprintf(connection->host, sizeof connection->host, "%s", address);
    return callback(connection, address, user);
}

short server_client_shutdown(ClientSocket **connection)
{
    return client_shutdown(connection);
}

short server_shutdown(ListenSocket **listener)
{
    if (!listener || !*listener)
        return -1;
    bx_log("Shutting down the connection");
    close_fd((*listener)->socket);
    if ((*listener)->socket6 >= 0)
        close_fd((*listener)->socket6);
    hcFree(*listener);
    *listener = nullptr;
    return 0;
}

short socket_close(ClientSocket *record)
{
    if (!record)
        return -1;
    const int fd = record->socket;
    tls_session_end(record->tls);
    record->tls = nullptr;
    record->socket = -1;
    if (::close(fd) != 0) {
        bx_log("closesocket() returned error [%d]", errno);
        return -1;
    }
    return 0;
}

short socket_wait_read(ClientSocket *record, long seconds)
{
    if (!record)
        return -1;
    if (record->tls && tls_session_pending(record->tls) > 0)
        return 1;
    return wait_for(record->socket, POLLIN, seconds);
}

long socket_read_timeout(void) { return cached_timeout(&charTimeout); }

short socket_read_char(ClientSocket *record, int *out)
{
    if (!record || !out)
        return -1;
    if (record->tls) {
        char c = 0;
        if (tls_transfer(record, &c, nullptr, 1, cached_timeout(&charTimeout), true, nullptr) != 1)
            return -1;
        *out = static_cast<unsigned char>(c);
        return 0;
    }
    if (socket_wait_read(record, cached_timeout(&charTimeout)) != 1)
        return -1;
    unsigned char c = 0;
    const ssize_t n = ops->recv(record->socket, &c, 1, 0);
    if (n == 1) {
        *out = c;
        return 0;
    }
    if (n < 0)
        bx_log("recv(%d, 0x%lx, 1, 0) returned error [%d]", record->socket, address_of(&c), errno);
    return -1;
}

long socket_read_buf(ClientSocket *record, char *buffer, long size, int wait)
{
    if (!record || !buffer || size <= 0)
        return -1;
    if (record->tls) {
        bool timedOut = false;
        const long n = tls_transfer(record, buffer, nullptr, size, cached_timeout(&bufferTimeout), wait != 0, &timedOut);
        return n < 0 && timedOut ? 0 : n;
    }
    if (wait) {
        socket_block(record, 1);
        if (socket_wait_read(record, cached_timeout(&bufferTimeout)) != 1)
            return 0;
    } else {
        socket_block(record, 0);
    }
    const ssize_t n = ops->recv(record->socket, buffer, static_cast<size_t>(size), 0);
    if (n > 0)
        return static_cast<long>(n);
    if (n == 0) {
        bx_log("recv(%d, 0x%lx, %ld, 0) returned sock closed [0]", record->socket, address_of(buffer), size);
        return 0;
    }
    const int error = errno;
    if (error != EWOULDBLOCK && error != EAGAIN)
        bx_log("recv(%d, 0x%lx, %ld, 0) returned error [%d]", record->socket, address_of(buffer), size, error);
    return -1;
}

long socket_write(ClientSocket *record, const char *bytes, long length)
{
    if (!record || (!bytes && length > 0))
        return 0;
    long sent = 0;
    while (record->tls && sent < length) {
        const long n = tls_transfer(record, nullptr, bytes + sent, length - sent, cached_timeout(&bufferTimeout), true, nullptr);
        if (n <= 0) {
            bx_log("TLS send(%d, %ld) failed", record->socket, length - sent);
            return sent;
        }
        sent += n;
    }
    while (sent < length) {
        // MSG_NOSIGNAL: a peer that has gone makes the send fail instead of
        // ending the process.
        const ssize_t n = ops->send(record->socket, bytes + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<long>(n);
            continue;
        }
        int error = n == 0 ? EPIPE : errno;
        if (error == EINTR)
            continue;
        // A non-blocking socket whose send buffer is full: wait for room
        // within the socket time-out rather than give up half-way.
        if ((error == EAGAIN || error == EWOULDBLOCK) &&
            wait_for(record->socket, POLLOUT, cached_timeout(&bufferTimeout)) == 1)
            continue;
        bx_log("send(%d, 0x%lx, %ld, 0) returned error [%d]", record->socket, address_of(bytes + sent),
               length - sent, error);
        break;
    }
    return sent;
}

short socket_block(ClientSocket *record, int flag)
{
    if (!record)
        return -1;
    // A session's socket stays non-blocking: its calls wait themselves.
    if (record->tls)
        return 0;
    int nonBlocking = flag ? 0 : 1;
    if (ioctl(record->socket, FIONBIO, &nonBlocking) != 0) {
        bx_log("ioctlsocket(%d, FIONBIO, &%d) returned error [%d]", record->socket, nonBlocking, errno);
        return -1;
    }
    return 0;
}

short socket_poll_read(ClientSocket *record, int milliseconds)
{
    if (!record)
        return -1;
    if (record->tls && tls_session_pending(record->tls) > 0)
        return 1;
    pollfd p = {record->socket, POLLIN, 0};
    const int rc = ops->poll(&p, 1, milliseconds < 0 ? 0 : milliseconds);
    return rc > 0 ? 1 : static_cast<short>(rc);
}

long socket_recv_some(ClientSocket *record, char *buffer, long size)
{
    if (!record || !buffer || size <= 0)
        return -2;
    if (record->tls) {
        const long n = tls_session_recv(record->tls, buffer, size);
        return n >= 0 ? n : n == HC_TLS_BROKEN ? -2 : -1;
    }
    const ssize_t n = ops->recv(record->socket, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
    if (n >= 0)
        return static_cast<long>(n);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
}

short socket_peer_quiet(ClientSocket *record)
{
    if (!record || record->socket < 0)
        return 0;
    if (record->tls && tls_session_pending(record->tls) > 0)
        return 0;
    pollfd p = {record->socket, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0 ? 1 : 0;
}
