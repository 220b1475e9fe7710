// What the compute server lets in before a login, over times the tests give:
// places shared per source, which place gives way to whom (a new connection
// never waits for one), the penalties of failing sources, and the bounded record of lines.
#include "hcadmit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const HCAdmitClock::time_point t0 = HCAdmitClock::now();

HCAdmitLimits adm_limits()
{
    HCAdmitLimits l;
    l.maxLogins = 5;
    l.sourceLogins = 3;
    l.refusalStart = 5; // random refusals only at the limit
    l.protectMs = 5000;
    l.keptLogins = 0; // every place for any source
    return l;
}

// A chance that never refuses at random (4 * span does not divide it to
// below the step).
const unsigned never = 3;

} // namespace

TEST(HcAdmission, ASourceAtItsShareTakesThePlaceOfItsOwnOldestOnly)
{
    HCAdmitLimits l = adm_limits();
    l.maxLogins = 8;
    HCAdmission a(l);
    ASSERT_TRUE(a.admit(1, "b", t0, never).admitted);
    for (long id = 2; id <= 4; ++id)
        ASSERT_TRUE(a.admit(id, "a", t0 + milliseconds(id), never).admitted);
    a.stage(2, HCAdmitStage::Proving, t0);
    // Parallel logins of one holder: places that have only just come give
    // way to nobody of their own source, so the fourth is let in beside them.
    HCAdmission::Decision d = a.admit(5, "a", t0 + milliseconds(10), never);
    EXPECT_TRUE(d.admitted);
    EXPECT_EQ(d.displaced, 0);
    EXPECT_EQ(a.loginsOf("a"), 4);
    // Nor those that have waited less than a proof may take.
    d = a.admit(6, "a", t0 + milliseconds(300), never);
    EXPECT_EQ(d.displaced, 0);
    EXPECT_EQ(a.loginsOf("a"), 5);
    // Once they have waited that long, its own oldest that waits gives way
    // (never "b"'s), before one whose proof has gone on as long.
    d = a.admit(7, "a", t0 + milliseconds(5100), never);
    EXPECT_TRUE(d.admitted);
    EXPECT_EQ(d.displaced, 3) << "the oldest that waits goes before one that proves";
    EXPECT_EQ(d.why, "a newer login from this address took this one's place");
    EXPECT_EQ(a.loginsOf("b"), 1);
    // A failed one of its own goes first.
    a.fail(6, t0 + milliseconds(5100));
    EXPECT_EQ(a.admit(8, "a", t0 + milliseconds(5110), never).displaced, 6);
}

TEST(HcAdmission, AtTheLimitAHandshakeOrProofInProgressGivesWayToItsOwnSourceOnly)
{
    struct Case {
        const char *name;
        HCAdmitStage stageOfA; // of the three places of "a"
        long after;            // milliseconds after they began it
        const char *newcomer;
        long displaced; // the place given way (none is refused)
    };
    const Case cases[] = {
        // "b"'s handshakes are newer than "a"'s places; with nothing else
        // to take, a proof gives way before a handshake, a handshake before
        // a place that waits, and then the oldest of the source that holds
        // the most.
        {"waiting places give way to others", HCAdmitStage::Waiting, 200, "c", 1},
        {"a handshake before places that wait for their first line", HCAdmitStage::Waiting, 50, "c", 4},
        {"or while their handshakes go on", HCAdmitStage::Handshake, 100, "c", 1},
        {"or while their proofs go on", HCAdmitStage::Proving, 100, "c", 1},
        {"to any source", HCAdmitStage::Proving, 100, "b", 1},
        {"and after the time they are kept", HCAdmitStage::Handshake, 6000, "c", 1},
        {"failed proofs give way", HCAdmitStage::Failed, 50, "c", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HCAdmission a(adm_limits());
        // "a" holds three places (ids 1-3), "b" two (4, 5, in handshake):
        // the limit.
        for (long id = 1; id <= 3; ++id)
            ASSERT_TRUE(a.admit(id, "a", t0 + milliseconds(id), never).admitted);
        for (long id = 4; id <= 5; ++id) {
            ASSERT_TRUE(a.admit(id, "b", t0 + milliseconds(id), never).admitted);
            a.stage(id, HCAdmitStage::Handshake, t0 + milliseconds(id));
        }
        for (long id = 1; id <= 3; ++id)
            if (c.stageOfA == HCAdmitStage::Failed)
                a.fail(id, t0);
            else
                a.stage(id, c.stageOfA, t0);
        const auto now = t0 + milliseconds(c.after);
        HCAdmission::Decision d = a.admit(9, c.newcomer, now, never);
        EXPECT_EQ(d.admitted, c.displaced != 0) << d.refusal;
        EXPECT_EQ(d.displaced, c.displaced);
        if (!d.admitted)
            EXPECT_EQ(d.refusal, "too many logins");
        EXPECT_EQ(a.logins(), 5);
    }
}

TEST(HcAdmission, NoConnectionIsRefusedAtRandomOrForWantOfAPlace)
{
    HCAdmitLimits l = adm_limits();
    l.maxLogins = 10;
    l.sourceLogins = 10;
    l.refusalStart = 1;
    int refusedFresh = 0, refusedAgain = 0;
    for (unsigned chance = 0; chance < 400; ++chance) {
        HCAdmission a(l);
        ASSERT_TRUE(a.admit(1, "a", t0, never).admitted);
        ASSERT_TRUE(a.admit(2, "a", t0, never).admitted);
        refusedFresh += !a.admit(3, "b", t0, chance).admitted;
        refusedAgain += !a.admit(4, "a", t0, chance).admitted;
    }
    EXPECT_EQ(refusedFresh, 0);
    EXPECT_EQ(refusedAgain, 0);
    // A source that has failed, below the penalty that refuses it, is let
    // in all the same: its first line is read before anything is judged.
    l.refusalStart = 3;
    HCAdmission a(l);
    ASSERT_TRUE(a.admit(1, "f", t0, never).admitted);
    a.fail(1, t0);
    EXPECT_TRUE(a.admit(2, "f", t0, never).admitted);
    ASSERT_TRUE(a.admit(3, "g", t0, never).admitted);
    HCAdmission::Decision d = a.admit(4, "f", t0, never);
    EXPECT_TRUE(d.admitted) << d.refusal;
    EXPECT_TRUE(a.admit(5, "h", t0, never).admitted);
}

TEST(HcAdmission, ASourceThatKeepsFailingIsRefusedUntilItsPenaltyRunsOut)
{
    HCAdmitLimits l = adm_limits();
    l.failurePenalty = 5;
    l.noLoginPenalty = 1;
    l.penaltyStart = 15;
    l.penaltyMost = 60;
    HCAdmission a(l);
    long id = 0;
    // Two wrong proofs: 10 s of penalty, below where it is enforced.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(a.admit(++id, "g", t0, never).admitted);
        a.fail(id, t0);
        a.end(id, false, t0); // a failure is charged once
    }
    EXPECT_EQ(a.refusedFor("g", t0), 0);
    ASSERT_TRUE(a.admit(++id, "g", t0, never).admitted);
    a.fail(id, t0);
    a.end(id, false, t0);
    EXPECT_EQ(a.refusedFor("g", t0), 15);
    // A refusal during the penalty adds to it.
    HCAdmission::Decision d = a.admit(++id, "g", t0 + seconds(1), never);
    EXPECT_FALSE(d.admitted);
    EXPECT_EQ(d.refusal, "too many failed logins from this address; try again in 15 seconds");
    // Other sources are not touched; the penalty runs out in time.
    EXPECT_TRUE(a.admit(++id, "h", t0 + seconds(1), never).admitted);
    EXPECT_TRUE(a.admit(++id, "g", t0 + seconds(16), never).admitted);
    // Failures within the same second add up whole.
    HCAdmission q(l);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(q.admit(++id, "q", t0 + milliseconds(300 * i), never).admitted);
        q.fail(id, t0 + milliseconds(300 * i));
    }
    EXPECT_EQ(q.refusedFor("q", t0 + milliseconds(600)), 15);
    // Connections that end without a login count a second each, logins
    // nothing; a penalty holds at most the most.
    HCAdmission b(l);
    for (int i = 0; i < 14; ++i) {
        ASSERT_TRUE(b.admit(++id, "n", t0, never).admitted);
        b.end(id, false, t0);
        ASSERT_TRUE(b.admit(++id, "n", t0, never).admitted);
        b.end(id, true, t0);
    }
    EXPECT_EQ(b.refusedFor("n", t0), 0);
    ASSERT_TRUE(b.admit(++id, "n", t0, never).admitted);
    b.end(id, false, t0);
    EXPECT_EQ(b.refusedFor("n", t0), 15);
    for (int i = 0; i < 100; ++i) {
        b.end(id, false, t0); // ended already: nothing
    }
    EXPECT_EQ(b.refusedFor("n", t0), 15);
    HCAdmission c(l);
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(c.admit(++id, "m", t0, never).admitted || i >= 3);
        c.fail(id, t0);
    }
    EXPECT_EQ(c.refusedFor("m", t0), 60) << "each refused connection adds to the penalty, up to the most";
    // A place that gives way to a newer connection of its own source, or
    // of another, costs its source nothing.
    HCAdmission e(l);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(e.admit(++id, "x", t0 + milliseconds(i), never).admitted) << i;
    EXPECT_EQ(e.loginsOf("x"), 5) << "those that have just come stay, up to the limit";
    EXPECT_EQ(e.refusedFor("x", t0 + milliseconds(40)), 0);
    EXPECT_EQ(e.penalised(), 0);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(e.admit(++id, "y" + std::to_string(i), t0 + seconds(1) + milliseconds(200 * i), never).admitted);
    EXPECT_EQ(e.penalised(), 0);
    // A nonce never answered is a failure; a place that just waited ends
    // at the lesser charge.
    HCAdmission f(l);
    ASSERT_TRUE(f.admit(++id, "p", t0, never).admitted);
    f.stage(id, HCAdmitStage::Proving, t0);
    f.end(id, false, t0);
    ASSERT_TRUE(f.admit(++id, "w", t0, never).admitted);
    f.end(id, false, t0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(f.admit(++id, "p", t0, never).admitted);
        f.stage(id, HCAdmitStage::Proving, t0);
        f.end(id, false, t0);
    }
    EXPECT_EQ(f.refusedFor("p", t0), 15);
    EXPECT_EQ(f.refusedFor("w", t0), 0);
}

// A handshake or a proof keeps its place from other sources only briefly,
// and the places kept for sources that logged in recently stay theirs
// while others fill the rest with proofs they never give.
TEST(HcAdmission, ProofsInProgressGiveWaySoonAndKeptPlacesWaitForRecentSources)
{
    HCAdmitLimits l;
    l.maxLogins = 8; // two kept
    l.refusalStart = 8;
    l.sourceLogins = 1;
    HCAdmission a(l);
    long id = 0;
    // The holder logged in once.
    ASSERT_TRUE(a.admit(++id, "holder", t0, never).admitted);
    a.end(id, true, t0);
    // Six attackers that send AUTH and never answer fill what others may hold.
    const auto t1 = t0 + seconds(10);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(a.admit(++id, "x" + std::to_string(i), t1, never).admitted);
        a.stage(id, HCAdmitStage::Proving, t1);
    }
    struct Case {
        const char *name;
        const char *source;
        long after; // ms after the attackers' proofs began
        bool admitted;
    };
    const Case cases[] = {
        {"another attacker, while the proofs are young", "x9", 300, true},
        {"a source that never logged in, meanwhile", "stranger", 300, true},
        {"the holder, in a kept place", "holder", 300, true},
        {"another attacker, once the proofs have gone on too long", "x9", HCADMIT_PROTECT_MS + 100, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HCAdmission b = a;
        HCAdmission::Decision d = b.admit(++id, c.source, t1 + milliseconds(c.after), never);
        EXPECT_EQ(d.admitted, c.admitted) << d.refusal;
        if (c.admitted && std::string(c.source) != "holder") {
            EXPECT_NE(d.displaced, 0);
            EXPECT_EQ(d.why, "too many logins; another took this one's place");
        }
        EXPECT_EQ(b.refusedFor("x0", t1 + seconds(1)), 0) << "a place given way costs nothing";
    }
    // The holder fills the kept places and then takes an attacker's
    // (oldest first) as soon as it may, never a kept place of its own
    // source's peers.
    EXPECT_TRUE(a.recent("holder", t1));
    EXPECT_FALSE(a.recent("holder", t0 + seconds(l.recentSeconds)));
    HCAdmitLimits wide = l;
    wide.sourceLogins = 8;
    HCAdmission h(wide);
    ASSERT_TRUE(h.admit(++id, "holder", t0, never).admitted);
    h.end(id, true, t0);
    const long firstAttacker = id + 1;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(h.admit(++id, "x" + std::to_string(i), t1, never).admitted);
        h.stage(id, HCAdmitStage::Proving, t1);
    }
    const long firstOwn = id + 1;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(h.admit(++id, "holder", t1, never).admitted);
        h.stage(id, HCAdmitStage::Proving, t1);
    }
    // While the attackers' proofs are young, the oldest proof gives way,
    // never its own source's; later the attackers' go first, before any
    // kept place.
    HCAdmission::Decision d = h.admit(++id, "holder", t1 + milliseconds(300), never);
    EXPECT_TRUE(d.admitted);
    EXPECT_EQ(d.displaced, firstAttacker);
    EXPECT_LT(d.displaced, firstOwn);
    EXPECT_EQ(d.why, "too many logins; another took this one's place");
    d = h.admit(++id, "holder", t1 + milliseconds(HCADMIT_PROTECT_MS + 100), never);
    EXPECT_TRUE(d.admitted);
    EXPECT_EQ(d.displaced, firstAttacker + 1) << "an attacker's place, before any kept one";
    EXPECT_EQ(h.loginsOf("holder"), 4);
    EXPECT_EQ(h.refusedFor("holder", t1 + seconds(1)), 0);
}

// A source that fails again soon after its penalty ran out is refused
// twice as long as the last time, up to the most; one that stays away for
// longer than the most starts again at the least.
TEST(HcAdmission, PenaltiesGrowForASourceThatFailsAgainSoonAfterOneRanOut)
{
    HCAdmitLimits l;
    l.failurePenalty = 5;
    l.noLoginPenalty = 1;
    l.penaltyStart = 15;
    l.penaltyMost = 600;
    // A guesser that sends a wrong proof every 0.2 s while it is let in
    // and waits out each penalty, for a day.
    HCAdmission a(l);
    long id = 0, answered = 0, inAMinute = 0, longest = 0;
    std::vector<long> refusals;
    double t = 0;
    while (t < 86400) {
        const auto now = t0 + milliseconds(static_cast<long long>(t * 1000));
        if (long wait = a.refusedFor("g", now)) {
            longest = std::max(longest, wait);
            if (refusals.size() < 8)
                refusals.push_back(wait);
            t += static_cast<double>(wait);
            continue;
        }
        ASSERT_TRUE(a.admit(++id, "g", now, never).admitted);
        a.fail(id, now);
        a.end(id, false, now);
        ++answered;
        inAMinute += t < 60;
        t += 0.2;
    }
    printf("[ figures  ] a waiting guesser: %ld wrong proofs answered in a minute, %ld in a day\n", inAMinute,
           answered);
    ASSERT_GE(refusals.size(), 6u);
    EXPECT_EQ(refusals[0], 15);
    EXPECT_EQ(refusals[1], 30);
    EXPECT_EQ(refusals[2], 60);
    EXPECT_EQ(refusals[3], 120);
    EXPECT_EQ(longest, 600);
    EXPECT_LE(inAMinute, 9);
    EXPECT_LE(answered, 3 * (86400 / 600 + 8));
    // After more than the most without failing, the least again.
    HCAdmission b(l);
    auto guess3 = [&](HCAdmitClock::time_point now) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(b.admit(++id, "h", now, never).admitted);
            b.fail(id, now);
            b.end(id, false, now);
        }
    };
    guess3(t0);
    EXPECT_EQ(b.refusedFor("h", t0), 15);
    guess3(t0 + seconds(15));
    EXPECT_EQ(b.refusedFor("h", t0 + seconds(15)), 30);
    guess3(t0 + seconds(45 + 601));
    EXPECT_EQ(b.refusedFor("h", t0 + seconds(45 + 601)), 15);
}

// The records of sources are dropped once their penalties have run out and
// are no longer remembered, so a table that was full follows new sources
// again; a full one that holds only running penalties follows none.
TEST(HcAdmission, ExpiredRecordsLeaveTheTableInTheOrderTheyRunOut)
{
    HCAdmitLimits l;
    l.noLoginPenalty = 1;
    l.failurePenalty = 5;
    HCAdmission a(l);
    long id = 0;
    auto noLogin = [&](const std::string &source, HCAdmitClock::time_point now) {
        ASSERT_TRUE(a.admit(++id, source, now, never).admitted);
        a.end(id, false, now);
    };
    // Half the table ends a second after t0, the other half after 5.
    for (long i = 0; i < HCADMIT_SOURCES_MOST; ++i) {
        const std::string source = "s" + std::to_string(i);
        ASSERT_TRUE(a.admit(++id, source, t0, never).admitted);
        if (i % 2)
            a.fail(id, t0);
        a.end(id, false, t0);
    }
    EXPECT_EQ(a.penalised(), HCADMIT_SOURCES_MOST);
    noLogin("new", t0 + milliseconds(500));
    EXPECT_EQ(a.penalised(), HCADMIT_SOURCES_MOST) << "a full table follows no new source";
    noLogin("new", t0 + seconds(2));
    EXPECT_EQ(a.penalised(), HCADMIT_SOURCES_MOST / 2 + 1);
    noLogin("newer", t0 + seconds(6));
    EXPECT_EQ(a.penalised(), 1);
}

TEST(HcLogLimiter, LinesPassPerSourceAndInAllUpToTheirBurstAndWhatIsLeftOutIsToldOnce)
{
    HCLogLimiter log(3, 5, 1000);
    int a = 0, b = 0;
    for (int i = 0; i < 10; ++i) {
        a += log.allow("127.0.0.2", t0);
        b += log.allow("127.0.0.3", t0);
    }
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 2) << "all sources together";
    log.leftOut("127.0.0.2", 7, t0);
    EXPECT_TRUE(log.due(t0 + milliseconds(500)).empty());
    std::vector<std::string> told = log.due(t0 + milliseconds(1000));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "left out 7 lines about 127.0.0.2 before a login in the last 1 s");
    EXPECT_TRUE(log.due(t0 + milliseconds(3000)).empty()) << "told once";
    // A new interval lets lines through again.
    EXPECT_TRUE(log.allow("127.0.0.2", t0 + milliseconds(3000)));
    // Many sources: the first are named, the others told in one line.
    HCLogLimiter many(1, 1000, 1000);
    for (int i = 0; i < HCADMIT_LOG_NAMED + 5; ++i)
        many.leftOut("10.0.0." + std::to_string(i), 2, t0);
    told = many.due(t0, true);
    ASSERT_EQ(told.size(), static_cast<size_t>(HCADMIT_LOG_NAMED + 1));
    EXPECT_EQ(told.back(), "left out 10 lines about 5 other addresses before a login");
}

// Refused connections are told per source with their reasons, a source
// that logged in recently first, however many others were refused more.
TEST(HcLogLimiter, RefusalsAreToldPerSourceWithTheirReasonsTheHoldersFirst)
{
    HCLogLimiter log(1, 1000, 1000);
    for (int i = 0; i < 3 * HCADMIT_LOG_NAMED; ++i)
        for (int n = 0; n < 5; ++n)
            log.refused("10.0.0." + std::to_string(i), "too many logins", false, t0);
    log.refused("10.9.9.9", "too many connections", true, t0);
    log.refused("10.9.9.9", "too many connections", true, t0);
    log.refused("10.9.9.9", "too many failed logins from this address", true, t0);
    log.leftOut("10.9.9.9", 4, t0);
    std::vector<std::string> told = log.due(t0 + milliseconds(1000));
    ASSERT_EQ(told.size(), static_cast<size_t>(HCADMIT_LOG_NAMED + 1));
    EXPECT_EQ(told[0], "refused 3 connections of 10.9.9.9 before a login in the last 1 s: 2 too many connections; "
                       "1 too many failed logins from this address; left out 4 lines");
    EXPECT_EQ(told[1], "refused 5 connections of 10.0.0.0 before a login in the last 1 s: 5 too many logins");
    EXPECT_EQ(told.back(), "refused " + std::to_string(5 * (2 * HCADMIT_LOG_NAMED + 1)) + " connections of " +
                               std::to_string(2 * HCADMIT_LOG_NAMED + 1) + " other addresses before a login");
}

// A new holder (not yet recent) refused before it proved the token is
// named before the flooders that were refused more, once it has proved it.
TEST(HcLogLimiter, ARefusedNewHolderIsNamedBeforeTheFlooders)
{
    HCLogLimiter log(1, 1000, 1000);
    for (int i = 0; i < 2 * HCADMIT_LOG_NAMED; ++i)
        for (int n = 0; n < 9; ++n)
            log.refused("10.0.1." + std::to_string(i), "too many logins", false, t0);
    log.refused("10.7.7.7", "cut for another login", false, t0);
    log.proved("10.7.7.7", t0 + milliseconds(10));
    log.proved("10.8.8.8", t0 + milliseconds(10)); // nothing to tell: no line
    std::vector<std::string> told = log.due(t0 + milliseconds(1000));
    ASSERT_EQ(told.size(), static_cast<size_t>(HCADMIT_LOG_NAMED + 1));
    EXPECT_EQ(told[0], "refused 1 connections of 10.7.7.7 before a login in the last 1 s: 1 cut for another login");
}
