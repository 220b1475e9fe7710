/* hcadmit.h - what the compute server lets in before a login: the places of
 * the connections still logging in, shared per source address; the penalty
 * of a source that keeps failing; and the bounded record of what happens
 * before a login. Plain logic over the times it is given, without sockets:
 * the server (hcserver.cpp) asks it under its own lock and acts on its
 * answers.
 *
 * Places. At most maxLogins connections log in at once, at most
 * sourceLogins of them from one source, but a new connection is never
 * refused for want of a place: one that has proved nothing gives way. A new
 * connection of a source that holds its share takes the place of that
 * source's own oldest (one whose proof failed first, then one that has
 * waited without a handshake or AUTH going on, or whose handshake or proof
 * has gone on, for longer than protectMs); its own younger ones stay (a
 * holder's parallel logins), and it is let in beside them. At the limit a
 * new connection takes the place of another source's whose proof failed,
 * else of one that waits without a handshake or AUTH going on for longer
 * than HCADMIT_FRESH_MS, or whose handshake or proof has gone on longer
 * than protectMs (a real client answers in milliseconds), from the source
 * holding the most places first, oldest first; else a place gives way in
 * the order: a failed proof, a challenge awaiting its answer, a handshake,
 * one waiting for its first line, oldest first. A place given way charges
 * its source nothing, whoever takes it. keptLogins of the places are kept
 * for sources that logged in within recentSeconds: the others take them
 * only from each other. refusalStart is no longer used, and the chance
 * given to admit is not either: nothing is refused at random.
 *
 * Penalties. Each wrong proof or misbehaviour (a line too long, too many
 * lines, a login that ran out of time, a broken handshake, a nonce never
 * answered) adds failurePenalty seconds to its source's penalty, each other
 * connection that ends without a login noLoginPenalty seconds; a penalty
 * runs out in real time and holds at most penaltyMost seconds. Once it
 * reaches penaltyStart, every new connection of the source is refused
 * until it has run out, and each refused one adds noLoginPenalty. A source
 * that reaches penaltyStart again within penaltyMost seconds of the end of
 * its last refusal is refused twice as long as that time (penaltyStart the
 * first time; at most penaltyMost). A source's record is kept while its
 * penalty runs and is remembered, and dropped after, in the order of those
 * times (an index by time, so a full table costs no scan); sources beyond
 * HCADMIT_SOURCES_MOST are not followed.
 *
 * Record. HCLogLimiter lets the first HCADMIT_LOG_BURST lines about a
 * source through in each HCADMIT_LOG_INTERVAL_MS, and HCADMIT_LOG_TOTAL
 * about all sources together; what is left out, and the connections
 * refused with their reasons, are counted and told in one line per source
 * (HCADMIT_LOG_NAMED sources at most, those that logged in recently or in
 * the interval first,
 * then those refused most; the others in one line) once the interval has
 * passed.
 */
#ifndef HCADMIT_H
#define HCADMIT_H

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#define HCADMIT_SOURCES_MOST 65536
#define HCADMIT_LOG_BURST 10
#define HCADMIT_LOG_TOTAL 200
#define HCADMIT_LOG_INTERVAL_MS 60000
#define HCADMIT_LOG_NAMED 20
/* How long a handshake or a proof in progress keeps its place from other
 * sources. */
#define HCADMIT_PROTECT_MS 500
/* How long a connection that has just come keeps its place from other
 * sources while its first bytes may be on their way. */
#define HCADMIT_FRESH_MS 100
/* The places kept for sources that logged in recently (at most a quarter
 * of all), how long a login counts as recent, and the most sources
 * remembered for it. */
#define HCADMIT_KEPT_LOGINS 8
#define HCADMIT_RECENT_SECONDS 3600
#define HCADMIT_RECENT_MOST 1024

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
    long keptLogins = HCADMIT_KEPT_LOGINS;
    long recentSeconds = HCADMIT_RECENT_SECONDS;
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
        std::string why;     /* then what that one is told, after "421 " */
    };
    /* A new connection id of source that is to log in; chance is a random
     * number. An admitted one is counted in the stage given (Waiting, or
     * Handshake when its first bytes are there); the one it displaces is no
     * longer counted (its source is not charged). A refusal during the
     * source's penalty adds to it. */
    Decision admit(long id, const std::string &source, HCAdmitClock::time_point now, unsigned chance,
                   HCAdmitStage stage = HCAdmitStage::Waiting);
    void stage(long id, HCAdmitStage stage, HCAdmitClock::time_point now);
    /* A wrong proof or a misbehaviour of the connection: its source is
     * charged failurePenalty. */
    void fail(long id, HCAdmitClock::time_point now);
    /* The connection logged in (loggedIn; its source is then recent) or
     * ended; one that ends without a login and was not charged a failure
     * charges noLoginPenalty, failurePenalty when it ends awaiting its
     * proof. Ids not counted (any more) are ignored. */
    void end(long id, bool loggedIn, HCAdmitClock::time_point now);
    /* Seconds (rounded up) the source is still refused; 0 when it is not. */
    long refusedFor(const std::string &source, HCAdmitClock::time_point now);
    /* The connections logging in, of all sources and of one. */
    long logins() const { return static_cast<long>(places_.size()); }
    long loginsOf(const std::string &source) const;
    /* Whether the source logged in within recentSeconds. */
    bool recent(const std::string &source, HCAdmitClock::time_point now) const;
    /* The sources followed for penalties. */
    long penalised() const { return static_cast<long>(penalties_.size()); }

private:
    struct Place {
        std::string source;
        HCAdmitStage stage = HCAdmitStage::Waiting;
        HCAdmitClock::time_point since;      /* when it came */
        HCAdmitClock::time_point stageSince; /* when its stage began */
        bool charged = false;                /* a failure was charged */
        bool kept = false;                   /* of a recent source */
    };
    struct Penalty {
        HCAdmitClock::time_point until;
        bool enforced = false;
        bool failed = false; /* a failure was charged since it began */
        int refusals = 0;    /* refusals enforced within the memory */
        HCAdmitClock::time_point remembered; /* until when they count */
        HCAdmitClock::time_point forget;     /* its key in byTime_ */
    };
    using PenaltyIt = std::map<std::string, Penalty>::iterator;
    void charge(const std::string &source, long seconds, HCAdmitClock::time_point now);
    void prune(HCAdmitClock::time_point now);
    void reindex(PenaltyIt it);
    long pick(const std::string &source, bool ownOnly, bool keptToo, HCAdmitClock::time_point now) const;
    long oldest(bool keptToo) const;
    void drop(long id, HCAdmitClock::time_point now);

    HCAdmitLimits limits_;
    std::map<long, Place> places_;
    std::map<std::string, long> perSource_;
    long others_ = 0; /* places of sources not recent when they came */
    std::map<std::string, Penalty> penalties_;
    std::set<std::pair<HCAdmitClock::time_point, std::string>> byTime_;
    std::map<std::string, HCAdmitClock::time_point> recent_;
    std::set<std::pair<HCAdmitClock::time_point, std::string>> recentByTime_;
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
    /* A connection of source refused or cut for reason; known: the source
     * logged in recently. */
    void refused(const std::string &source, const std::string &reason, bool known, HCAdmitClock::time_point now);
    /* A connection of source proved the token: the source is told among
     * the first, also when it was refused before in the interval (a new
     * holder, not yet recent). */
    void proved(const std::string &source, HCAdmitClock::time_point now);
    /* The lines telling what was left out in intervals that have ended
     * (all of them when final); each is told once. */
    std::vector<std::string> due(HCAdmitClock::time_point now, bool final = false);

private:
    struct Window {
        explicit Window(HCAdmitClock::time_point at = {}) : began(at) {}
        HCAdmitClock::time_point began;
        long written = 0;
        long left = 0;
        long refusals = 0;
        bool known = false;
        std::map<std::string, long> reasons;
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
