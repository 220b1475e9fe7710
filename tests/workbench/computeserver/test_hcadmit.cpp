// What the compute server lets in before a login, over times the tests give:
// places shared per source, which place gives way to whom, random refusals,
// the penalties of failing sources, and the bounded record of lines.
#include "hcadmit.h"

#include <gtest/gtest.h>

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
    return l;
}

// A chance that never refuses at random (4 * span does not divide it to
// below the step).
const unsigned never = 3;

} // namespace

TEST(HcAdmission, ASourceAtItsShareTakesThePlaceOfItsOwnOldestOnly)
{
    HCAdmission a(adm_limits());
    ASSERT_TRUE(a.admit(1, "b", t0, never).admitted);
    for (long id = 2; id <= 4; ++id)
        ASSERT_TRUE(a.admit(id, "a", t0 + milliseconds(id), never).admitted);
    // The fourth of "a": its own oldest gives way, never "b"'s.
    a.stage(2, HCAdmitStage::Proving, t0);
    HCAdmission::Decision d = a.admit(5, "a", t0 + milliseconds(10), never);
    EXPECT_TRUE(d.admitted);
    EXPECT_EQ(d.displaced, 3) << "the oldest that waits goes before one that proves";
    EXPECT_EQ(a.loginsOf("a"), 3);
    EXPECT_EQ(a.loginsOf("b"), 1);
    // A failed one of its own goes first.
    a.fail(4, t0);
    EXPECT_EQ(a.admit(6, "a", t0 + milliseconds(20), never).displaced, 4);
}

TEST(HcAdmission, AtTheLimitAHandshakeOrProofInProgressGivesWayToItsOwnSourceOnly)
{
    struct Case {
        const char *name;
        HCAdmitStage stageOfA; // of the three places of "a"
        long after;            // milliseconds after they began it
        const char *newcomer;
        long displaced; // 0: refused
    };
    const Case cases[] = {
        {"waiting places give way to others", HCAdmitStage::Waiting, 200, "c", 1},
        {"but not while they have only just come", HCAdmitStage::Waiting, 50, "c", 0},
        {"handshakes in progress do not", HCAdmitStage::Handshake, 100, "c", 0},
        {"proofs in progress do not", HCAdmitStage::Proving, 100, "c", 0},
        {"but to their own source", HCAdmitStage::Proving, 100, "b", 4},
        {"nor after the time they are kept", HCAdmitStage::Handshake, 6000, "c", 1},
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

TEST(HcAdmission, ASourcesFirstConnectionIsNeverRefusedAtRandom)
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
    EXPECT_GT(refusedAgain, 0);
    EXPECT_LE(refusedAgain, 100); // at most one in four
    // A source that has failed gets no place from refusalStart on, even
    // below the penalty that refuses it always.
    l.refusalStart = 3;
    HCAdmission a(l);
    ASSERT_TRUE(a.admit(1, "f", t0, never).admitted);
    a.fail(1, t0);
    EXPECT_TRUE(a.admit(2, "f", t0, never).admitted);
    ASSERT_TRUE(a.admit(3, "g", t0, never).admitted);
    HCAdmission::Decision d = a.admit(4, "f", t0, never);
    EXPECT_FALSE(d.admitted);
    EXPECT_EQ(d.refusal, "too many logins");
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
    HCAdmission::Decision d = a.admit(++id, "g", t0 + seconds(1), never);
    EXPECT_FALSE(d.admitted);
    EXPECT_EQ(d.refusal, "too many failed logins from this address; try again in 14 seconds");
    // Other sources are not touched; the penalty runs out in time.
    EXPECT_TRUE(a.admit(++id, "h", t0 + seconds(1), never).admitted);
    EXPECT_TRUE(a.admit(++id, "g", t0 + seconds(15), never).admitted);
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
    EXPECT_EQ(c.refusedFor("m", t0), 15) << "refused connections are not charged";
    // A place displaced for another counts as an end without a login.
    HCAdmission e(l);
    for (int i = 0; i < 18; ++i)
        ASSERT_TRUE(e.admit(++id, "x", t0, never).admitted) << i;
    EXPECT_EQ(e.loginsOf("x"), 3);
    EXPECT_EQ(e.refusedFor("x", t0), 15);
    EXPECT_FALSE(e.admit(++id, "x", t0, never).admitted);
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
