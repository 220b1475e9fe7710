/* hcadmit.h - what the compute server lets in before a login: the places of
 * the connections still logging in, shared per source address; the penalty
 * of a source that keeps failing; and the bounded record of what happens
 * before a login. Plain logic over the times it is given, without sockets:
 * the server (hcserver.cpp) asks it under its own lock and acts on its
 * answers.
 *
 * Places. At most maxLogins connections log in at once, at most
 * sourceLogins of them from one source. A new connection of a source that
 * holds its share takes the place of that source's own oldest (one whose
 * proof failed first, then one that has not begun a handshake or AUTH).
 * At the limit a new connection of another source takes the place of one
 * whose proof failed, else of one that waits without a handshake or AUTH
 * going on (or with one that has gone on longer than protectMs), from the
 * source holding the most places first, oldest first; a handshake or proof
 * in progress, and a connection that came less than HCADMIT_FRESH_MS ago,
 * give way only to their own source. With no such place the new connection
 * is refused; a place taken by another source charges its own nothing.
 * From refusalStart connections on, a new one of a source whose running
 * penalty holds a failure (below penaltyStart too) is refused, and
 * one of a source that already has one logging in is refused at random,
 * the likelier the nearer the limit (at most one in four); the first of a
 * source without a penalty never is.
 *
 * Penalties. Each wrong proof or misbehaviour (a line too long, too many
 * lines, a login that ran out of time, a broken handshake) adds
 * failurePenalty seconds to its source's penalty, each other connection
 * that ends without a login noLoginPenalty seconds; a penalty runs out in
 * real time and holds at most penaltyMost seconds. Once it reaches
 * penaltyStart, every new connection of the source is refused until it has
 * run out. Sources beyond HCADMIT_SOURCES_MOST are not followed.
 *
 * Record. HCLogLimiter lets the first HCADMIT_LOG_BURST lines about a
 * source through in each HCADMIT_LOG_INTERVAL_MS, and HCADMIT_LOG_TOTAL
 * about all sources together; what is left out is counted and told in one
 * line per source (HCADMIT_LOG_NAMED sources at most, the others in one
 * line) once the interval has passed.
 */
#ifndef HCADMIT_H
#define HCADMIT_H

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define HCADMIT_SOURCES_MOST 65536
#define HCADMIT_LOG_BURST 10
#define HCADMIT_LOG_TOTAL 200
#define HCADMIT_LOG_INTERVAL_MS 60000
#define HCADMIT_LOG_NAMED 20
/* How long a handshake or a proof in progress keeps its place from other
 * sources. */
#define HCADMIT_PROTECT_MS 5000
/* How long a connection that has just come keeps its place from other
 * sources while its first bytes may be on their way. */
#define HCADMIT_FRESH_MS 100

using HCAdmitClock = std::chrono::steady_clock;

struct HCAdmitLimits {
    long maxLogins = 10;
    long refusalStart = 5;
    long sourceLogins = 3;
    long failurePenalty = 5; /* seconds */
    long noLoginPenalty = 1;
    long penaltyStart = 15;
    long penaltyMost = 600;
    long protectMs = HCADMIT_PROTECT_MS;
};

/* Where a connection logging in is. */
enum class HCAdmitStage {
    Waiting,   /* nothing of a handshake or AUTH yet */
    Handshake, /* its TLS handshake goes on */
    Proving,   /* it has sent AUTH and its proof is awaited or judged */
    Failed     /* a proof of it was wrong */
};

class HCAdmission {
public:
    explicit HCAdmission(const HCAdmitLimits &limits);

    struct Decision {
        bool admitted = false;
        std::string refusal; /* when not admitted: the reply's text after "421 " */
        long displaced = 0;  /* the connection whose place it takes; 0: none */
    };
    /* A new connection id of source that is to log in; chance is a random
     * number. An admitted one is counted in the stage given (Waiting, or
     * Handshake when its first bytes are there); the one it displaces is no
     * longer counted (its source charged as for an end without a login). */
    Decision admit(long id, const std::string &source, HCAdmitClock::time_point now, unsigned chance,
                   HCAdmitStage stage = HCAdmitStage::Waiting);
    void stage(long id, HCAdmitStage stage, HCAdmitClock::time_point now);
    /* A wrong proof or a misbehaviour of the connection: its source is
     * charged failurePenalty. */
    void fail(long id, HCAdmitClock::time_point now);
    /* The connection logged in (loggedIn) or ended; one that ends without a
     * login and was not charged a failure charges noLoginPenalty. Ids not
     * counted (any more) are ignored. */
    void end(long id, bool loggedIn, HCAdmitClock::time_point now);
    /* Seconds (rounded up) the source is still refused; 0 when it is not. */
    long refusedFor(const std::string &source, HCAdmitClock::time_point now);
    /* The connections logging in, of all sources and of one. */
    long logins() const { return static_cast<long>(places_.size()); }
    long loginsOf(const std::string &source) const;

private:
    struct Place {
        std::string source;
        HCAdmitStage stage = HCAdmitStage::Waiting;
        HCAdmitClock::time_point since;      /* when it came */
        HCAdmitClock::time_point stageSince; /* when its stage began */
        bool charged = false;                /* a failure was charged */
    };
    struct Penalty {
        HCAdmitClock::time_point until;
        bool enforced = false;
        bool failed = false; /* a failure was charged since it began */
    };
    void charge(const std::string &source, long seconds, HCAdmitClock::time_point now);
    long pick(const std::string &source, bool ownOnly, HCAdmitClock::time_point now) const;
    void drop(long id, HCAdmitClock::time_point now);

    HCAdmitLimits limits_;
    std::map<long, Place> places_;
    std::map<std::string, long> perSource_;
    std::map<std::string, Penalty> penalties_;
};

/* The bounded record of lines about sources (see above); its own lock. */
class HCLogLimiter {
public:
    explicit HCLogLimiter(long burst = HCADMIT_LOG_BURST, long total = HCADMIT_LOG_TOTAL,
                          long intervalMs = HCADMIT_LOG_INTERVAL_MS);
    /* Whether a line about source may be written now (it is then counted
     * as written). */
    bool allow(const std::string &source, HCAdmitClock::time_point now);
    /* Lines about source that were left out. */
    void leftOut(const std::string &source, long lines, HCAdmitClock::time_point now);
    /* The lines telling what was left out in intervals that have ended
     * (all of them when final); each is told once. */
    std::vector<std::string> due(HCAdmitClock::time_point now, bool final = false);

private:
    struct Window {
        HCAdmitClock::time_point began;
        long written = 0;
        long left = 0;
    };
    bool ended(const Window &w, HCAdmitClock::time_point now) const;
    Window &windowOf(const std::string &source, HCAdmitClock::time_point now);

    std::mutex lock_;
    long burst_, total_;
    std::chrono::milliseconds interval_;
    Window all_; /* of all sources; begun by the first line */
    bool started_ = false;
    std::map<std::string, Window> sources_;
};

#endif
