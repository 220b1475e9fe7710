/* hc_socket.h - TCP endpoints of the core module: a client endpoint that
 * connects to a host and service (and can reconnect), a listening endpoint
 * that accepts connections into records of the client's shape, and the byte
 * I/O over them (one byte or a buffer with a time-out, whole-buffer writes,
 * blocking mode). Diagnostics go to the communication log ("BXLog"); the
 * error record is never set here.
 *
 * Results are 16-bit: 0 success, -1 failure, unless a function says
 * otherwise.
 */
#ifndef HC_SOCKET_H
#define HC_SOCKET_H

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>

#define HC_SOCKET_DEFAULT_PORT 9860
#define HC_SOCKET_HOST_MAX 254
#define HC_SOCKET_BACKLOG 20
#define HC_SOCKET_DEFAULT_TIMEOUT 300
/* Profile key (section "Halcyra") with the dotted address servers bind to;
 * empty or missing: the loopback address. "0.0.0.0" binds every address. */
#define HC_KEY_SERVER_ADDRESS "ServerAddress"

/* Call ids (module 0x4C). */
#define HC_ID_SOCKET_SERVICE 0x4C01
#define HC_ID_SOCKET_SERVER 0x4C02
#define HC_ID_SOCKET_CLIENT 0x4C04

struct HcTlsSession;

/* A connected endpoint: from client_setup, or accepted by server_check. */
struct ClientSocket {
    int32_t socket;                /* -1 when closed */
    uint16_t port;                 /* network byte order; 0 until resolved */
    char host[HC_SOCKET_HOST_MAX]; /* host name or dotted address */
    /* The encrypted session the bytes go through (hc_tls.h); null: plain.
     * Its socket stays non-blocking; socket_block then only says whether
     * the calls below wait. Closing the record ends the session. */
    struct HcTlsSession *tls;
    /* Where the socket connects: host's address, found once (resolved 1),
     * so that a reset connects to the same address without asking the
     * name again. */
    struct in_addr address;
    int32_t resolved;
};

/* A listener: on the loopback addresses of both families by default (socket
 * 127.0.0.1, socket6 ::1), on every address of both for "0.0.0.0" or "::",
 * else on the one address ServerAddress names (IPv4 dotted or IPv6);
 * socket6 is -1 when there is no second socket. A peer of IPv6 is named in
 * its text form; one of IPv4 mapped into IPv6 as its IPv4 address. */
struct ListenSocket {
    int32_t socket;
    int32_t socket6;
};

/* Connects *client (a new record when null; host null means empty) to host
 * at the service's port and makes the socket non-blocking. On failure the
 * record is freed and *client set null. */
short client_setup(ClientSocket **client, const char *service, const char *host);
/* As client_setup for a new record of host, connected to the address the
 * caller found for it (and checked) instead of resolving the name again. */
short client_setup_at(ClientSocket **client, const char *service, const char *host, const struct in_addr &address);
/* Closes the socket and connects again to the record's address and port
 * (the host's name is not resolved again); on failure as client_setup. */
short client_reset(ClientSocket **client);
/* Closes, frees and sets *client null. */
short client_shutdown(ClientSocket **client);

/* Listens at the service's port on the configured address (loopback by
 * default), backlog 20. On failure *listener is null. */
short server_setup(ListenSocket **listener, const char *service);
/* Called with each accepted connection, which it then owns (release it with
 * server_client_shutdown), the peer's dotted address and the user value. */
typedef short (*server_callback)(ClientSocket *connection, const char *peerAddress, void *user);
/* Waits up to seconds for a connection: 0 when none came, else the
 * callback's result; -1 for a null listener or callback, or when waiting or
 * accepting fails. */
short server_check(ListenSocket *listener, long seconds, server_callback callback, void *user);
short server_client_shutdown(ClientSocket **connection);
short server_shutdown(ListenSocket **listener);

short socket_close(ClientSocket *record);
/* 1 readable, 0 time-out, -1 error (interrupted waits are retried). */
short socket_wait_read(ClientSocket *record, long seconds);
/* One byte (0..255) within the socket time-out; -1 on time-out, error or a
 * closed peer. */
short socket_read_char(ClientSocket *record, int *out);
/* wait != 0: blocking, and 0 when nothing arrives within the socket
 * time-out; wait 0: non-blocking. Returns the count read, 0 when the peer
 * closed, -1 on an error (would-block is not logged). */
long socket_read_buf(ClientSocket *record, char *buffer, long size, int wait);
/* Sends every byte unless a send fails; returns the count sent. */
long socket_write(ClientSocket *record, const char *bytes, long length);
/* flag 1 blocking, 0 non-blocking. */
short socket_block(ClientSocket *record, int flag);
/* Waits up to milliseconds for bytes to read: 1 ready (also when the
 * session holds bytes already), 0 time-out, -1 error with errno as poll
 * left it (EINTR is the caller's to retry). */
short socket_poll_read(ClientSocket *record, int milliseconds);
/* One receive that never waits: the count, 0 when the peer closed, -1 when
 * nothing is there yet (try again after socket_poll_read), -2 on an error. */
long socket_recv_some(ClientSocket *record, char *buffer, long size);
/* 1 when the connection is up and nothing waits to be read (a read that
 * failed had timed out); 0 when the peer closed or cut it, or bytes came. */
short socket_peer_quiet(ClientSocket *record);

/* Host-order port of a service: empty or null 9860; digits: their value;
 * otherwise the TCP service of that name, or (logged "service not found")
 * the number the text begins with. 0 gives 9860; -1 above 65535. */
long socket_service_port(const char *service);
/* Address of a host: digits and dots (at least one dot, each part below
 * 256) are taken as a dotted address, anything else is resolved by name.
 * -1 (logged) when the name does not resolve. */
short socket_host_address(const char *host, struct in_addr *address);
/* Seconds of the socket time-out given the profile text: a positive number
 * at its start, else 300. */
long socket_timeout_value(const char *text);
/* Seconds socket_read_char waits for a byte. */
long socket_read_timeout(void);

/* The system calls behind the endpoints; tests replace them to inject short
 * transfers, interruptions and failures. */
struct SocketOps {
    int (*socket)(int domain, int type, int protocol);
    int (*connect)(int fd, const struct sockaddr *address, socklen_t length);
    int (*poll)(struct pollfd *fds, nfds_t count, int milliseconds);
    ssize_t (*recv)(int fd, void *buffer, size_t length, int flags);
    ssize_t (*send)(int fd, const void *buffer, size_t length, int flags);
    int (*getaddrinfo)(const char *node, const char *service, const struct addrinfo *hints,
                       struct addrinfo **result);
    void (*freeaddrinfo)(struct addrinfo *list);
};
/* The calls in use; socket_set_ops(null) restores the system's. */
const SocketOps *socket_ops(void);
void socket_set_ops(const SocketOps *ops);

#endif
