/* hclogin.h - the login side of the compute server (hcserver.h): which new
 * connections are let in, the encrypted session's start, the proof of the
 * token, the answers to wrong proofs within their budgets, the places of
 * the connections logging in and their sources' penalties (hcadmit.h), and
 * the bounded record of what happens before a login. The rest of the
 * server sees a connection's login as one call: a connection is admitted
 * (HCLoginDesk::admit), its thread runs its login (login), and it ends
 * (ended); in between the server serves its commands.
 */
#ifndef HCLOGIN_H
#define HCLOGIN_H

#include "hcadmit.h"

#include <atomic>
#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ClientSocket;
struct HcTlsServer;

/* How long, and how far, a connection whose last reply is written is
 * drained of what its peer still sends, so that the reply is read rather
 * than lost to a reset. */
#define HCLOGIN_DRAIN_MS 2000
#define HCLOGIN_DRAIN_BYTES 65536L
/* The TLS handshakes a source may begin at once, and one more every
 * HCLOGIN_HANDSHAKE_REFILL_MS; beyond them its connections are refused
 * before the handshake. One that ends in a login is given back. */
#define HCLOGIN_HANDSHAKES 16
#define HCLOGIN_HANDSHAKE_REFILL_MS 500
/* The most nonces of one-line proofs remembered at once; beyond them a
 * proof is answered "421 too many logins; try again". */
#define HCLOGIN_NONCES_MOST 65536

/* Ends the sending side after the last reply and drops what the peer still
 * sends until it closes, the time is up or the most is read; the socket
 * stays open for its owner to close. */
void hclogin_drain(ClientSocket *socket, int ms);

/* The source address a connection of address counts for: the address
 * itself (IPv4, and IPv6 loopback), for IPv6 its network of 64 bits
 * ("2001:db8:1:2::/64"), as one machine may have all of it. */
std::string hclogin_source(const std::string &address);

/* Log lines of the calling thread name the client while it lives. */
struct HCLogPeerScope {
    explicit HCLogPeerScope(const std::string &peer);
    ~HCLogPeerScope();
    HCLogPeerScope(const HCLogPeerScope &) = delete;
    HCLogPeerScope &operator=(const HCLogPeerScope &) = delete;
};

/* The login side of one connection. The server's thread of the connection
 * owns it; socket is closed by the server, under its own lock, once the
 * desk has let the connection go (login returned, or ended). */
struct HCLoginState {
    ClientSocket *socket = nullptr;
    std::string peer; /* "address:port" */
    std::string address;
    long id = 0;
    /* Under the desk's lock: whether it has logged in (always, without a
     * token), whether its wrong proof's answer waits for the budgets, and
     * whether its session can carry a line (plain, or after the TLS
     * handshake). */
    bool loggedIn = false;
    bool held = false;
    bool sessionBegun = false;
    /* Its place went to another login; what it is told then (set under the
     * desk's lock, seen by its own thread within a slice). */
    std::atomic<bool> displaced{false};
    std::string displacedWhy;
    /* Its own thread only: wrong proofs, what arrived after the last line
     * read before the login, and the log lines held back until it logs in
     * (those beyond the most only counted). */
    int failures = 0;
    std::string pending;
    std::vector<std::pair<std::string, std::string>> heldLines;
    long heldOver = 0;
};

class HCLoginDesk {
public:
    struct Settings {
        std::string token; /* empty: no login */
        HcTlsServer *tls = nullptr; /* null: plain sessions */
        long loginSeconds = 30;
        long maxConnections = 32;
        /* The server's identity in one-line proofs: its port, in decimal. */
        std::string identity;
        HCAdmitLimits limits;
    };
    HCLoginDesk(const Settings &settings, const std::atomic<bool> &stopping);
    ~HCLoginDesk();
    HCLoginDesk(const HCLoginDesk &) = delete;
    HCLoginDesk &operator=(const HCLoginDesk &) = delete;

    /* The acceptor's lines are counted per source while it deals with one
     * (enter on its thread once; source empty: the listener). */
    void enterAcceptor();
    void leaveAcceptor();

    /* A new connection of address: true when it is let in (state is then
     * filled and counted, and its thread is to run login); else it was told
     * why in plain words, before any handshake, and is closed. */
    bool admit(ClientSocket *&socket, const std::string &address, const std::string &peer, HCLoginState &state);
    /* On the connection's own thread, first: its log lines are held back
     * until it logs in (with a token). */
    void beginThread(HCLoginState &state);
    /* The whole login within its time: the session begun, the token proved.
     * False when the connection is to be closed (it was told why). */
    bool login(HCLoginState &state);
    /* On the connection's own thread, last: the connection ended. */
    void ended(HCLoginState &state);
    /* Cuts the refused TLS clients still waited for, and waits for their
     * threads. */
    void stop();
    /* Writes the lines that tell what the record left out, once a second
     * (all of them when final). */
    void tellLeftOut(bool final);

private:
    enum class Login { Accepted, Failed, Ended };
    static inline thread_local std::string acceptingFrom_;
    static int acceptorGate(void *user, const char *, const char *);
    static int connectionGate(void *user, const char *key, const char *line);
    static void openGate(HCLoginState &c);
    struct FailureBudget {
        double left = 0;
        HCAdmitClock::time_point at;
    };
    static void refill(FailureBudget &budget, double most, long refillMs, HCAdmitClock::time_point now);
    bool takeFailure(const std::string &address);
    long takeHandshake(const std::string &address);
    void pause(std::chrono::milliseconds time, const HCLoginState *state = nullptr);
    bool noteLogin(HCLoginState &state, const char *&refusal);
    void charge(HCLoginState &state);
    void stageOf(HCLoginState &state, HCAdmitStage stage);
    int preLoginLine(HCLoginState &state, std::string &line, HCAdmitClock::time_point deadline);
    Login authenticate(HCLoginState &state, HCAdmitClock::time_point deadline);
    Login proveInOneLine(HCLoginState &state, const std::string &line, HCAdmitClock::time_point deadline);
    Login admitProved(HCLoginState &state);
    Login answerWrongProof(HCLoginState &state, HCAdmitClock::time_point deadline, const char *answer);
    std::string takeNonce(const std::string &nonce, HCAdmitClock::time_point now);
    bool beginSession(HCLoginState &state, HCAdmitClock::time_point deadline);
    void tellDisplaced(HCLoginState &state);
    bool runLogin(HCLoginState &state);

    Settings settings_;
    const std::atomic<bool> &stopping_;
    std::mutex lock_;
    HCAdmission admission_;
    HCLogLimiter preLoginLog_;
    unsigned chanceState_;
    long lastId_ = 0;
    long served_ = 0; /* logged-in connections */
    std::map<long, HCLoginState *> waiting_; /* those logging in */
    std::map<std::string, FailureBudget> addressBudgets_;
    FailureBudget serverBudget_;
    HCAdmitClock::time_point toldLeftOut_;
    /* The nonces of one-line proofs taken within the window, and when each
     * may be forgotten. */
    std::set<std::string> nonces_;
    std::set<std::pair<HCAdmitClock::time_point, std::string>> noncesByTime_;
    std::mutex tellLock_;
    std::map<std::string, FailureBudget> handshakeBudgets_;
    /* Refused TLS clients waited for on threads of their own. */
    struct Refusal {
        ClientSocket *socket = nullptr;
        std::string line;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::list<std::unique_ptr<Refusal>> refusals_;
    void reap();
};

#endif
