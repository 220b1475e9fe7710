// What the compute server lets in before a login (see hcadmit.h).
#include "hcadmit.h"

#include <algorithm>
#include <tuple>

HCAdmission::HCAdmission(const HCAdmitLimits &limits) : limits_(limits)
{
    limits_.maxLogins = std::max(1L, limits_.maxLogins);
    limits_.sourceLogins = std::clamp(limits_.sourceLogins, 1L, limits_.maxLogins);
    limits_.refusalStart = std::clamp(limits_.refusalStart, 1L, limits_.maxLogins);
    limits_.keptLogins = std::clamp(limits_.keptLogins, 0L, limits_.maxLogins / 4);
}

long HCAdmission::loginsOf(const std::string &source) const
{
    auto it = perSource_.find(source);
    return it == perSource_.end() ? 0 : it->second;
}

bool HCAdmission::recent(const std::string &source, HCAdmitClock::time_point now) const
{
    auto it = recent_.find(source);
    return it != recent_.end() && now - it->second < std::chrono::seconds(limits_.recentSeconds);
}

// Drops the records whose penalty has run out and is no longer remembered,
// soonest first: each is dropped once, whatever the table holds.
void HCAdmission::prune(HCAdmitClock::time_point now)
{
    while (!byTime_.empty() && byTime_.begin()->first <= now) {
        penalties_.erase(byTime_.begin()->second);
        byTime_.erase(byTime_.begin());
    }
}

void HCAdmission::reindex(PenaltyIt it)
{
    Penalty &p = it->second;
    const auto forget = std::max(p.until, p.remembered);
    if (forget == p.forget)
        return;
    byTime_.erase({p.forget, it->first});
    p.forget = forget;
    byTime_.emplace(forget, it->first);
}

long HCAdmission::refusedFor(const std::string &source, HCAdmitClock::time_point now)
{
    prune(now);
    auto it = penalties_.find(source);
    if (it == penalties_.end() || it->second.until <= now || !it->second.enforced)
        return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(it->second.until - now).count();
    return static_cast<long>((ms + 999) / 1000);
}

void HCAdmission::charge(const std::string &source, long seconds, HCAdmitClock::time_point now)
{
    prune(now);
    auto it = penalties_.find(source);
    if (it == penalties_.end()) {
        if (penalties_.size() >= HCADMIT_SOURCES_MOST)
            return;
        it = penalties_.emplace(source, Penalty{}).first;
        it->second.until = it->second.remembered = now;
        it->second.forget = now;
        byTime_.emplace(now, source);
    }
    Penalty &p = it->second;
    const auto most = std::chrono::seconds(limits_.penaltyMost);
    if (p.until <= now) {
        p.until = now;
        p.enforced = false;
        p.failed = false;
        if (p.remembered <= now)
            p.refusals = 0;
    }
    p.failed = p.failed || seconds >= limits_.failurePenalty;
    p.until = std::min(p.until + std::chrono::seconds(seconds), now + most);
    // Counted in whole seconds begun, so failures within the same second add
    // up whole. A source refused again soon after its last refusal ran out
    // is refused twice as long as then.
    if (!p.enforced && p.until - now > std::chrono::seconds(limits_.penaltyStart - 1)) {
        p.enforced = true;
        const long doubled = limits_.penaltyStart << std::min(p.refusals, 20);
        p.until = std::max(p.until, now + std::min(std::chrono::seconds(doubled), most));
        ++p.refusals;
    }
    if (p.enforced)
        p.remembered = p.until + most;
    reindex(it);
}

// The place to give up: of the source's own when ownOnly, else of any source
// that may give way to it (those of recent sources only when keptToo, and
// after the others); 0 when there is none.
long HCAdmission::pick(const std::string &source, bool ownOnly, bool keptToo, HCAdmitClock::time_point now) const
{
    const auto protect = std::chrono::milliseconds(limits_.protectMs);
    const auto fresh = std::chrono::milliseconds(HCADMIT_FRESH_MS);
    long best = 0;
    std::tuple<int, bool, long, HCAdmitClock::time_point> bestRank{};
    for (const auto &[id, place] : places_) {
        // A source's own places give way to it only beyond its share.
        const bool own = place.source == source;
        if (ownOnly != own)
            continue;
        if (!own && place.kept && !keptToo)
            continue;
        const bool waiting = place.stage == HCAdmitStage::Waiting;
        // A handshake or proof in progress, or a connection that has only
        // just come or finished its handshake (its next bytes may be on
        // their way); to its own source a waiting one is so as long as a
        // proof is (a holder's parallel logins, each a program that starts,
        // do not cut each other).
        const bool busy = now - place.stageSince < (waiting && !ownOnly ? fresh : protect);
        // Failed proofs first, then those that wait, then handshakes and
        // proofs that have gone on too long.
        int tier;
        if (place.stage == HCAdmitStage::Failed)
            tier = 0;
        else if (!busy)
            tier = waiting ? 1 : 2;
        else
            continue;
        // The lowest tier, others' places before those kept, then the
        // source holding the most, then the oldest.
        auto rank = std::make_tuple(tier, place.kept, -loginsOf(place.source), place.since);
        if (!best || rank < bestRank) {
            best = id;
            bestRank = rank;
        }
    }
    return best;
}

HCAdmission::Decision HCAdmission::admit(long id, const std::string &source, HCAdmitClock::time_point now,
                                         unsigned, HCAdmitStage stage)
{
    Decision d;
    if (long left = refusedFor(source, now)) {
        // Knocking during the penalty prolongs it.
        charge(source, limits_.noLoginPenalty, now);
        left = refusedFor(source, now);
        d.refusal = "too many failed logins from this address; try again in " + std::to_string(left) + " seconds";
        return d;
    }
    const long mine = loginsOf(source), total = logins();
    const bool known = recent(source, now);
    // A new connection is never refused for want of a place before its
    // first line is read: it takes the place of one that has proved
    // nothing. Its own source's places give way first, but not those that
    // have just come or whose handshake or proof goes on (a holder's
    // parallel logins); then those others may take, then the oldest.
    long victim = 0;
    const bool full = total >= limits_.maxLogins || (!known && others_ >= limits_.maxLogins - limits_.keptLogins);
    if (mine >= limits_.sourceLogins)
        victim = pick(source, true, true, now);
    if (!victim && full && !(victim = pick(source, false, known, now)))
        victim = oldest(known);
    if (victim) {
        // A place given way costs its source nothing, also when its own
        // newer connection takes it.
        Place &gone = places_.at(victim);
        d.why = gone.source == source ? "a newer login from this address took this one's place"
                                      : "too many logins; another took this one's place";
        gone.charged = true;
        drop(victim, now);
        d.displaced = victim;
    }
    Place place{source, stage == HCAdmitStage::Failed ? HCAdmitStage::Waiting : stage, now, now, false, known};
    places_[id] = place;
    ++perSource_[source];
    others_ += !known;
    d.admitted = true;
    return d;
}

// The place that gives way when no other may (those kept for recent
// sources only when keptToo); 0 when there is none. A failed proof first,
// then a challenge awaiting its answer (an older client's, or a flood's
// that never answers), then a handshake, then one that waits for its first
// line (a holder's proof is its first line); within each the oldest,
// whatever its source holds (a holder's parallel logins are many too).
long HCAdmission::oldest(bool keptToo) const
{
    auto order = [](HCAdmitStage stage) {
        return stage == HCAdmitStage::Failed ? 0 : stage == HCAdmitStage::Proving ? 1
                                               : stage == HCAdmitStage::Handshake ? 2
                                                                                   : 3;
    };
    long best = 0;
    std::tuple<int, HCAdmitClock::time_point> bestRank{};
    for (const auto &[id, place] : places_) {
        if (!keptToo && place.kept)
            continue;
        auto rank = std::make_tuple(order(place.stage), place.since);
        if (!best || rank < bestRank) {
            best = id;
            bestRank = rank;
        }
    }
    return best;
}

void HCAdmission::stage(long id, HCAdmitStage stage, HCAdmitClock::time_point now)
{
    auto it = places_.find(id);
    // A connection whose proof failed stays one.
    if (it == places_.end() || it->second.stage == HCAdmitStage::Failed || it->second.stage == stage)
        return;
    it->second.stage = stage;
    it->second.stageSince = now;
}

void HCAdmission::fail(long id, HCAdmitClock::time_point now)
{
    auto it = places_.find(id);
    if (it == places_.end())
        return;
    it->second.stage = HCAdmitStage::Failed;
    it->second.stageSince = now;
    it->second.charged = true;
    charge(it->second.source, limits_.failurePenalty, now);
}

void HCAdmission::drop(long id, HCAdmitClock::time_point now) { end(id, false, now); }

void HCAdmission::end(long id, bool loggedIn, HCAdmitClock::time_point now)
{
    auto it = places_.find(id);
    if (it == places_.end())
        return;
    const Place &place = it->second;
    if (!loggedIn && !place.charged)
        charge(place.source, place.stage == HCAdmitStage::Proving ? limits_.failurePenalty : limits_.noLoginPenalty,
               now);
    if (loggedIn) {
        // Remembered as recent, the longest unseen forgotten first.
        auto r = recent_.find(place.source);
        if (r != recent_.end())
            recentByTime_.erase({r->second, r->first});
        else if (recent_.size() >= HCADMIT_RECENT_MOST) {
            recent_.erase(recentByTime_.begin()->second);
            recentByTime_.erase(recentByTime_.begin());
        }
        recent_[place.source] = now;
        recentByTime_.emplace(now, place.source);
    }
    others_ -= !place.kept;
    auto s = perSource_.find(place.source);
    if (s != perSource_.end() && --s->second <= 0)
        perSource_.erase(s);
    places_.erase(it);
}

// ---- the bounded record ---------------------------------------------------------

HCLogLimiter::HCLogLimiter(long burst, long total, long intervalMs)
    : burst_(burst), total_(total), interval_(intervalMs)
{
}

bool HCLogLimiter::ended(const Window &w, HCAdmitClock::time_point now) const { return now - w.began >= interval_; }

HCLogLimiter::Window &HCLogLimiter::windowOf(const std::string &source, HCAdmitClock::time_point now)
{
    auto it = sources_.find(source);
    if (it != sources_.end())
        return it->second;
    // Sources beyond the most followed share one count.
    const std::string &key = sources_.size() >= HCADMIT_SOURCES_MOST ? std::string() : source;
    return sources_.try_emplace(key, Window{now}).first->second;
}

bool HCLogLimiter::allow(const std::string &source, HCAdmitClock::time_point now)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!started_) {
        all_.began = now;
        started_ = true;
    }
    Window &w = windowOf(source, now);
    if (w.written >= burst_ || all_.written >= total_)
        return false;
    ++w.written;
    ++all_.written;
    return true;
}

void HCLogLimiter::leftOut(const std::string &source, long lines, HCAdmitClock::time_point now)
{
    if (lines <= 0)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    windowOf(source, now).left += lines;
}

void HCLogLimiter::refused(const std::string &source, const std::string &reason, bool known,
                           HCAdmitClock::time_point now)
{
    std::lock_guard<std::mutex> hold(lock_);
    Window &w = windowOf(source, now);
    ++w.refusals;
    w.known = w.known || known;
    // Reasons are few; a window keeps a handful.
    if (w.reasons.size() < 8 || w.reasons.count(reason))
        ++w.reasons[reason];
}

void HCLogLimiter::proved(const std::string &source, HCAdmitClock::time_point now)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto it = sources_.find(source);
    // Only a source with something to tell needs the mark.
    if (it != sources_.end())
        it->second.known = true;
    (void)now;
}

std::vector<std::string> HCLogLimiter::due(HCAdmitClock::time_point now, bool final)
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> out;
    // The windows that ended, told in order: sources that logged in
    // recently, then those refused most, then those that left out most.
    struct Ended {
        std::string source;
        Window w;
    };
    std::vector<Ended> ended;
    for (auto it = sources_.begin(); it != sources_.end();) {
        if (!final && !this->ended(it->second, now)) {
            ++it;
            continue;
        }
        if (it->second.left > 0 || it->second.refusals > 0)
            ended.push_back({it->first, std::move(it->second)});
        it = sources_.erase(it);
    }
    std::stable_sort(ended.begin(), ended.end(), [](const Ended &a, const Ended &b) {
        return std::make_tuple(!a.w.known, -a.w.refusals, -a.w.left) <
               std::make_tuple(!b.w.known, -b.w.refusals, -b.w.left);
    });
    long otherLines = 0, others = 0, otherRefusals = 0;
    for (const Ended &e : ended) {
        const Window &w = e.w;
        if (e.source.empty() || static_cast<long>(out.size()) >= HCADMIT_LOG_NAMED) {
            otherLines += w.left;
            otherRefusals += w.refusals;
            ++others;
            continue;
        }
        const std::string seconds =
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - w.began).count());
        std::string line;
        if (w.refusals > 0) {
            line = "refused " + std::to_string(w.refusals) + " connections of " + e.source +
                   " before a login in the last " + seconds + " s:";
            const char *sep = " ";
            for (const auto &[reason, count] : w.reasons) {
                line += sep + std::to_string(count) + " " + reason;
                sep = "; ";
            }
            if (w.left > 0)
                line += "; left out " + std::to_string(w.left) + " lines";
        } else {
            line = "left out " + std::to_string(w.left) + " lines about " + e.source + " before a login in the last " +
                   seconds + " s";
        }
        out.push_back(line);
    }
    if (otherLines > 0)
        out.push_back("left out " + std::to_string(otherLines) + " lines about " + std::to_string(others) +
                      " other addresses before a login");
    if (otherRefusals > 0)
        out.push_back("refused " + std::to_string(otherRefusals) + " connections of " + std::to_string(others) +
                      " other addresses before a login");
    if (final || this->ended(all_, now))
        all_ = Window{now};
    return out;
}
