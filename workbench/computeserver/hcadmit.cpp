// What the compute server lets in before a login (see hcadmit.h).
#include "hcadmit.h"

#include <algorithm>
#include <tuple>

HCAdmission::HCAdmission(const HCAdmitLimits &limits) : limits_(limits)
{
    limits_.maxLogins = std::max(1L, limits_.maxLogins);
    limits_.sourceLogins = std::clamp(limits_.sourceLogins, 1L, limits_.maxLogins);
    limits_.refusalStart = std::clamp(limits_.refusalStart, 1L, limits_.maxLogins);
}

long HCAdmission::loginsOf(const std::string &source) const
{
    auto it = perSource_.find(source);
    return it == perSource_.end() ? 0 : it->second;
}

long HCAdmission::refusedFor(const std::string &source, HCAdmitClock::time_point now)
{
    auto it = penalties_.find(source);
    if (it == penalties_.end())
        return 0;
    if (it->second.until <= now) {
        penalties_.erase(it);
        return 0;
    }
    if (!it->second.enforced)
        return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(it->second.until - now).count();
    return static_cast<long>((ms + 999) / 1000);
}

void HCAdmission::charge(const std::string &source, long seconds, HCAdmitClock::time_point now)
{
    auto it = penalties_.find(source);
    if (it == penalties_.end()) {
        if (penalties_.size() >= HCADMIT_SOURCES_MOST)
            for (auto p = penalties_.begin(); p != penalties_.end();)
                p = p->second.until <= now ? penalties_.erase(p) : std::next(p);
        if (penalties_.size() >= HCADMIT_SOURCES_MOST)
            return;
        it = penalties_.emplace(source, Penalty{now, false, false}).first;
    }
    Penalty &p = it->second;
    if (p.until < now) {
        p.until = now;
        p.enforced = false;
        p.failed = false;
    }
    p.failed = p.failed || seconds >= limits_.failurePenalty;
    p.until = std::min(p.until + std::chrono::seconds(seconds), now + std::chrono::seconds(limits_.penaltyMost));
    // Counted in whole seconds begun, so failures within the same second add
    // up whole.
    if (p.until - now > std::chrono::seconds(limits_.penaltyStart - 1))
        p.enforced = true;
}

// The place to give up: of the source's own when ownOnly, else of any source
// that may give way to it; 0 when there is none.
long HCAdmission::pick(const std::string &source, bool ownOnly, HCAdmitClock::time_point now) const
{
    const auto protect = std::chrono::milliseconds(limits_.protectMs);
    const auto fresh = std::chrono::milliseconds(HCADMIT_FRESH_MS);
    long best = 0;
    std::tuple<int, long, HCAdmitClock::time_point> bestRank{};
    for (const auto &[id, place] : places_) {
        const bool own = place.source == source;
        const bool waiting = place.stage == HCAdmitStage::Waiting;
        // A handshake or proof in progress, or a connection that has only
        // just come (its first bytes may be on their way).
        const bool busy = waiting ? now - place.since < fresh : now - place.stageSince < protect;
        int tier;
        if (place.stage == HCAdmitStage::Failed)
            tier = 0;
        else if ((waiting && ownOnly) || !busy)
            tier = 1;
        else if (own)
            tier = 2;
        else
            continue;
        if (ownOnly && !own)
            continue;
        // The lowest tier, then the source holding the most, then the oldest.
        auto rank = std::make_tuple(tier, -loginsOf(place.source), place.since);
        if (!best || rank < bestRank) {
            best = id;
            bestRank = rank;
        }
    }
    return best;
}

HCAdmission::Decision HCAdmission::admit(long id, const std::string &source, HCAdmitClock::time_point now,
                                         unsigned chance, HCAdmitStage stage)
{
    Decision d;
    if (long left = refusedFor(source, now)) {
        d.refusal = "too many failed logins from this address; try again in " + std::to_string(left) + " seconds";
        return d;
    }
    const long mine = loginsOf(source), total = logins();
    // A source whose running penalty holds a failure gets no place the
    // others may need.
    if (auto p = penalties_.find(source);
        total >= limits_.refusalStart && p != penalties_.end() && p->second.failed) {
        d.refusal = "too many logins";
        return d;
    }
    if (mine > 0 && total >= limits_.refusalStart) {
        const long span = limits_.maxLogins - limits_.refusalStart + 1;
        const long step = std::min(total, limits_.maxLogins) - limits_.refusalStart + 1;
        if (static_cast<long>(chance % static_cast<unsigned>(4 * span)) < step) {
            d.refusal = "too many logins";
            return d;
        }
    }
    long victim = 0;
    if (mine >= limits_.sourceLogins)
        victim = pick(source, true, now);
    else if (total >= limits_.maxLogins && !(victim = pick(source, false, now))) {
        d.refusal = "too many logins";
        return d;
    }
    if (victim) {
        // Only a source's own connections charge it for the places they
        // take from each other.
        const bool own = places_.at(victim).source == source;
        if (!own)
            places_.at(victim).charged = true;
        drop(victim, now);
        d.displaced = victim;
    }
    places_[id] = Place{source, stage == HCAdmitStage::Failed ? HCAdmitStage::Waiting : stage, now, now, false};
    ++perSource_[source];
    d.admitted = true;
    return d;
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
    if (!loggedIn && !it->second.charged)
        charge(it->second.source, limits_.noLoginPenalty, now);
    auto s = perSource_.find(it->second.source);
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
    return sources_.try_emplace(key, Window{now, 0, 0}).first->second;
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

std::vector<std::string> HCLogLimiter::due(HCAdmitClock::time_point now, bool final)
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> out;
    long otherLines = 0, others = 0;
    for (auto it = sources_.begin(); it != sources_.end();) {
        Window &w = it->second;
        if (!final && !ended(w, now)) {
            ++it;
            continue;
        }
        if (w.left > 0) {
            const long seconds =
                static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(now - w.began).count());
            if (!it->first.empty() && static_cast<long>(out.size()) < HCADMIT_LOG_NAMED)
                out.push_back("left out " + std::to_string(w.left) + " lines about " + it->first +
                              " before a login in the last " + std::to_string(seconds) + " s");
            else {
                otherLines += w.left;
                ++others;
            }
        }
        it = sources_.erase(it);
    }
    if (otherLines > 0)
        out.push_back("left out " + std::to_string(otherLines) + " lines about " + std::to_string(others) +
                      " other addresses before a login");
    if (final || ended(all_, now))
        all_ = Window{now, 0, 0};
    return out;
}
