/* hcgate.h - the keeper of a run's connections: a small process of its own,
 * started by a run's process before it fences itself, that makes every
 * connect() of that process for it, and only to the addresses of its data
 * sources' hosts on their ports.
 *
 * The run's process hands its connect() calls to the keeper by a seccomp
 * filter with a listener (user notification) and keeps no descriptor of
 * the listener. For each call the keeper copies the address out of the
 * caller's memory, checks that the call is still waiting, takes the
 * caller's socket (pidfd_getfd) and, when the address is one of the
 * rules', connects that socket itself with the address it copied and
 * checked (so a thread that changes the address after the check changes
 * nothing); the caller gets the connect's result (0, or its error:
 * EINPROGRESS for a socket that does not block). Anything else fails with
 * EACCES, as Landlock's refusal does. Local (unix) stream sockets, where
 * a source reaches its server through one, are connected by the keeper to
 * the path they ask (never to an abstract name). The keeper answers one
 * call at a time: a socket that blocks holds the run's other connect()
 * calls until its own is made.
 *
 * The hosts are resolved by the keeper before the run goes on, as the
 * server's configuration writes them, and again before it refuses an
 * address a name may now stand for. Where every host is an address,
 * "localhost" or a name of /etc/hosts, the run's process then sends no
 * datagram (hcfence_calls without datagrams); a host its driver must look
 * up over the network leaves it its datagrams (the look-ups), while its
 * connections still go through the keeper. The keeper is its own process and
 * cannot be traced, read or signalled by the run (it is not dumpable, and
 * the run's fence refuses the calls); as it holds no privilege, the run's
 * process becomes dumpable for it to take its sockets. It ends with the
 * run; a connect() of the run with no keeper left fails.
 */
#ifndef HCGATE_H
#define HCGATE_H

#include "hcdb.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/* One address a run may connect to: an IPv4 or IPv6 address (IPv4 kept as
 * such, also when a socket writes it as an IPv6 one) and a port (0: any,
 * for a source that names no port, whose driver picks its own). */
struct HCGateRule {
    int family = 0;               /* AF_INET or AF_INET6 */
    unsigned char address[16] = {}; /* 4 or 16 bytes */
    uint32_t scope = 0;           /* an IPv6 link-local address's interface */
    uint16_t port = 0;
};

/* The rules for the endpoints: every address of each host, with its port;
 * the hosts that resolve to nothing go to unresolved. */
std::vector<HCGateRule> hcgate_rules(const std::vector<HCDbEndpoint> &endpoints,
                                     std::vector<std::string> &unresolved);

/* Whether the socket address (size bytes, as connect() gets it) is one the
 * rules allow. */
bool hcgate_allows(const std::vector<HCGateRule> &rules, const void *address, size_t size);

/* Whether some endpoint's host is found only by a look-up over the network
 * (not an address, "localhost" nor a name of /etc/hosts). */
bool hcgate_looksUpNames(const std::vector<HCDbEndpoint> &endpoints);

/* Whether the kernel lets a process hand its connect() calls to another
 * (seccomp user notification, pidfd_getfd). */
bool hcgate_available();

/* Starts the keeper for the calling process, which must have one thread
 * and not be fenced yet, over the endpoints (and local stream sockets when
 * localSockets), and hands it every connect() of the process from then
 * on. 0 when the keeper makes the connections; 1 when the kernel cannot
 * (nothing changed: the caller keeps its port fence); -1 failed (the
 * caller must not go on). note gets what the server's log should say (the
 * hosts that resolve to nothing, why there is no keeper). */
int hcgate_start(const std::vector<HCDbEndpoint> &endpoints, bool localSockets, std::string &note);

#endif
