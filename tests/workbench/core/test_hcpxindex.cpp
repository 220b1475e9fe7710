// The consultation's entry index over records built through the agent
// store: which entries it hands out for which touched agents, in what
// order, with what spots, and when it declines (first question under new
// lists, every agent touched, switched off).
#include "agent_fixture.h"
#include "model_files_dir.h"
#include "hcagent.h"
#include "hcerror.h"
#include "hchandle.h"
#include "hcpxindex.h"
#include "hcstore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace agent_fixture;

namespace {

class PxIndexTest : public ModelFilesDir {
protected:
    ModelHandle *m = nullptr;
    int32_t a = 0, b = 0, c = 0, y = 0;

    // Y: Nez n0 [B]; Cez e0 [A], e1 [B A], e2 [], e3 [not C], e4 [Y], e5 [A]
    // (g 0 to 6, Nez first).
    Agent yAgent() const
    {
        Agent t;
        t.examples = 3;
        t.nez = {Entry{8, 0, 1, 10.0f, {{b}}}};
        t.cez = {Entry{8, 0, 1, 20.0f, {{a}}},      Entry{8, 0, 1, 30.0f, {{b}, {a}}},
                 Entry{8, 0, 1, 40.0f, {}},          Entry{8, 0, 1, 50.0f, {{c, 6}}},
                 Entry{8, 0, 1, 60.0f, {{y}}},       Entry{8, 0, 1, 70.0f, {{a}}}};
        return t;
    }
    void SetUp() override
    {
        ModelFilesDir::SetUp();
        ASSERT_EQ(hc_hmModelCreate(&m, base.c_str(), nullptr), 0);
        a = addAgent(m, {"A"});
        b = addAgent(m, {"B"});
        c = addAgent(m, {"C"});
        y = addAgent(m, {"Y"});
        ASSERT_EQ(setAgent(m, y, yAgent()), 0);
    }
    void TearDown() override
    {
        if (m != nullptr) {
            EXPECT_EQ(hc_hmModelClose(m), 0);
        }
        m = nullptr;
        ModelFilesDir::TearDown();
    }
    // The entries the index hands out for Y over [first, end), checked
    // against the spots of one walk of Y's lists; {-1} when it declines.
    std::vector<long> excitable(long first = 0, long end = 7)
    {
        PxRecord *r = nullptr;
        EXPECT_EQ(pb_GetPyxo(m, y, &r, 0), 0);
        std::vector<long> gs;
        std::vector<PxEntrySpot> spots;
        bool ok = hc_PxIndexExcitable(m, r, first, end, gs, spots);
        std::vector<PxEntrySpot> walked((size_t)r->nezCount + (size_t)r->cezCount);
        EXPECT_EQ(hc_PxEntrySpots(r, walked.data()), 0);
        EXPECT_EQ(gs.size(), spots.size());
        for (size_t i = 0; i < gs.size() && i < spots.size(); i++) {
            const PxEntrySpot &w = walked[(size_t)gs[i]];
            EXPECT_EQ(spots[i].entry, w.entry) << "g " << gs[i];
            EXPECT_EQ(spots[i].items, w.items) << "g " << gs[i];
            EXPECT_EQ(spots[i].varOffset, w.varOffset) << "g " << gs[i];
        }
        pb_StorePyxo(m, y, r, 0);
        if (!ok) {
            EXPECT_TRUE(gs.empty());
            return {-1};
        }
        return gs;
    }
};

using Gs = std::vector<long>;

// The first question under a record's lists is declined (the caller walks
// them); from the second on, the entries whose first item names a touched
// agent or Y itself, and those without items, ascending.
TEST_F(PxIndexTest, EntriesOfTouchedAgentsInListOrder)
{
    EXPECT_EQ(excitable(), Gs{-1});
    EXPECT_EQ(hc_PxIndexGetCounts(m).built, 0);
    EXPECT_EQ(excitable(), (Gs{3, 5}));
    EXPECT_EQ(hc_PxIndexGetCounts(m).built, 1);
    EXPECT_EQ(hc_PxIndexGetCounts(m).indexed, 1);

    struct {
        std::vector<int32_t *> touch;
        long first, end;
        Gs want;
    } cases[] = {
        {{}, 0, 7, {3, 5}},
        {{&a}, 0, 7, {1, 3, 5, 6}},
        {{&a}, 1, 6, {1, 3, 5}},     // the range bounds the entries
        {{&b}, 0, 7, {0, 2, 3, 5}},  // the first item only: e1 [B A] by B
        {{&c}, 0, 7, {3, 4, 5}},     // a negated item counts as any other
        {{&a, &b, &c}, 0, 7, {0, 1, 2, 3, 4, 5, 6}},
        {{&y}, 0, 7, {3, 5}},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        hc_PxIndexReset(m);
        for (int32_t *id : cases[i].touch)
            hc_PxIndexTouch(m, *id);
        EXPECT_EQ(excitable(cases[i].first, cases[i].end), cases[i].want) << "case " << i;
        EXPECT_EQ(hc_PxIndexGetCounts(m).touched, (long)cases[i].touch.size()) << "case " << i;
    }
    // The index was made once for all of them.
    EXPECT_EQ(hc_PxIndexGetCounts(m).built, 1);
}

// Every agent counts as touched after a rollback of variable parts, until
// the next reset; the switch leaves the index aside on this thread.
TEST_F(PxIndexTest, DeclinesWhenEveryAgentCountsOrWhenSwitchedOff)
{
    excitable();
    hc_PxIndexTouch(m, a);
    EXPECT_EQ(excitable(), (Gs{1, 3, 5, 6}));
    hc_PxIndexForget(m);
    EXPECT_EQ(hc_PxIndexGetCounts(m).touched, -1);
    EXPECT_EQ(excitable(), Gs{-1});
    hc_PxIndexTouch(m, b); // still every agent
    EXPECT_EQ(excitable(), Gs{-1});
    hc_PxIndexReset(m);
    EXPECT_EQ(excitable(), (Gs{3, 5}));
    hc_PxIndexEnable(0);
    EXPECT_EQ(excitable(), Gs{-1});
    hc_PxIndexEnable(1);
    EXPECT_EQ(excitable(), (Gs{3, 5}));
}

// A record handed back for writing may have new lists: the index is made
// again from them. Inside a variable-part scope it is kept. A model's
// reinitialisation clears the touched agents.
TEST_F(PxIndexTest, FollowsChangedListsAndReinitialisation)
{
    excitable();
    hc_PxIndexTouch(m, a);
    EXPECT_EQ(excitable(), (Gs{1, 3, 5, 6}));
    {
        PxIndexVarOnly varOnly;
        PxRecord *r = nullptr;
        ASSERT_EQ(pb_GetPyxo(m, y, &r, 1), 0);
        ASSERT_EQ(pb_StorePyxo(m, y, r, 1), 0);
    }
    EXPECT_EQ(excitable(), (Gs{1, 3, 5, 6}));
    EXPECT_EQ(hc_PxIndexGetCounts(m).built, 1);

    // Y's lists rewritten: [A] moves to the end, C's entry goes.
    Agent t = yAgent();
    t.cez = {Entry{8, 0, 1, 30.0f, {{b}, {a}}}, Entry{8, 0, 1, 20.0f, {{a}}}};
    ASSERT_EQ(setAgent(m, y, t), 0);
    EXPECT_EQ(excitable(0, 3), Gs{-1});
    EXPECT_EQ(excitable(0, 3), Gs{2});
    EXPECT_EQ(hc_PxIndexGetCounts(m).built, 2);

    // The touched agents belong to the variable parts a reinitialisation
    // makes fresh (the large layout has them).
    ASSERT_EQ(hc_hmModelClose(m), 0);
    m = nullptr;
    ASSERT_EQ(hc_hmModelOpen(&m, base.c_str(), nullptr, HM_OPEN_UPDATE | HM_OPEN_LARGE, 10, 61), 0);
    EXPECT_EQ(hc_PxIndexGetCounts(m).touched, 0);
    hc_PxIndexTouch(m, a);
    EXPECT_EQ(hc_PxIndexGetCounts(m).touched, 1);
    ASSERT_EQ(hc_hmReinitAllPx(m), 0);
    EXPECT_EQ(hc_PxIndexGetCounts(m).touched, 0);
}

// Deferred questions over Y's lists without the entry of no items:
// Nez n0 [B]; Cez e0 [A], e1 [B A], e2 [not C], e3 [A] (g 0 to 4), a pass
// over the Cez list (from g 1). A and B may be asked, C is passed over;
// a chain agent among the items makes every pass walk.
class PxAskTest : public PxIndexTest {
protected:
    std::vector<std::pair<int32_t, uint8_t>> classes;
    static uint8_t classify(ModelHandle *, int32_t id, void *context)
    {
        for (const auto &c : *static_cast<std::vector<std::pair<int32_t, uint8_t>> *>(context))
            if (c.first == id)
                return c.second;
        return PX_ASK_ASKABLE;
    }
    void SetUp() override
    {
        PxIndexTest::SetUp();
        Agent t = yAgent();
        t.cez = {Entry{8, 0, 1, 20.0f, {{a}}}, Entry{8, 0, 1, 30.0f, {{b}, {a}}}, Entry{8, 0, 1, 50.0f, {{c, 6}}},
                 Entry{8, 0, 1, 70.0f, {{a}}}};
        ASSERT_EQ(setAgent(m, y, t), 0);
        // Variable parts: the large layout.
        ASSERT_EQ(hc_hmModelClose(m), 0);
        m = nullptr;
        ASSERT_EQ(hc_hmModelOpen(&m, base.c_str(), nullptr, HM_OPEN_UPDATE | HM_OPEN_LARGE, 10, 61), 0);
        classes = {{c, PX_ASK_INERT}};
        excitable(1, 5); // the first question under these lists is declined
    }
    // Begins a pass over Y's Cez list once the index answers.
    bool begin()
    {
        excitable(1, 5);
        PxRecord *r = nullptr;
        EXPECT_EQ(pb_GetPyxo(m, y, &r, 0), 0);
        bool ok = hc_PxIndexAskBegin(m, r, 1, false, classify, &classes);
        pb_StorePyxo(m, y, r, 0);
        return ok;
    }
    // Agent id's asked mark as the store hands the record out.
    int asked(int32_t id)
    {
        PxRecord *r = nullptr;
        EXPECT_EQ(pb_GetPyxo(m, id, &r, 0), 0);
        int v = reinterpret_cast<uint8_t *>(r)[r->varOffset + HC_VAR_ASKED];
        pb_StorePyxo(m, id, r, 0);
        return v;
    }
    void unmark(int32_t id)
    {
        PxRecord *r = nullptr;
        ASSERT_EQ(pb_GetPyxo(m, id, &r, 0), 0);
        reinterpret_cast<uint8_t *>(r)[r->varOffset + HC_VAR_ASKED] = 0;
        pb_StorePyxo(m, id, r, 0);
        hc_PxIndexAskClear(m, id);
    }
};

// A pass asks the agents its untouched entries name first, at their first
// entry; the last question is the last such entry after the last visited
// one that named an agent; the marks are written as the records are
// handed out, and hold until the agent's part is made fresh or the model
// is reinitialised.
TEST_F(PxAskTest, MarksAndLastQuestionOfAPass)
{
    ASSERT_TRUE(begin());
    EXPECT_FALSE(hc_PxIndexAskedBefore(m, a, 1)); // A first at e0 (g 1)
    EXPECT_TRUE(hc_PxIndexAskedBefore(m, a, 2));
    EXPECT_FALSE(hc_PxIndexAskedBefore(m, b, 2)); // B first at e1: n0 is not in the pass
    EXPECT_TRUE(hc_PxIndexAskedBefore(m, b, 3));
    EXPECT_FALSE(hc_PxIndexAskedBefore(m, c, 5)); // passed over
    EXPECT_EQ(hc_PxIndexAskEnd(m, 5), b);         // e3 names A, asked at e0
    EXPECT_EQ(asked(a), 1);
    EXPECT_EQ(asked(b), 1);
    EXPECT_EQ(asked(c), 0);
    EXPECT_EQ(asked(y), 0);

    // The same lists again ask nothing new.
    ASSERT_TRUE(begin());
    EXPECT_EQ(hc_PxIndexAskEnd(m, 5), 0);

    // A's part made fresh: the next pass asks it again, and it comes last.
    unmark(a);
    EXPECT_EQ(asked(a), 0);
    ASSERT_TRUE(begin());
    EXPECT_EQ(hc_PxIndexAskEnd(m, 5), a);
    EXPECT_EQ(asked(a), 1);

    // A visited entry that named its agent after the others' ends the
    // question; a visited one that asked B before e1 takes B's question.
    ASSERT_EQ(hc_hmReinitAllPx(m), 0);
    EXPECT_EQ(asked(a), 0);
    EXPECT_EQ(asked(b), 0);
    hc_PxIndexTouch(m, a);
    ASSERT_TRUE(begin());
    hc_PxIndexNoteAsked(m, b, 1, true);
    EXPECT_EQ(hc_PxIndexAskEnd(m, 5), 0); // touched A is no question of the pass
    EXPECT_EQ(asked(a), 0);

    ASSERT_EQ(hc_hmReinitAllPx(m), 0);
    ASSERT_TRUE(begin());
    hc_PxIndexNoteAsked(m, c, 4, true);
    EXPECT_EQ(hc_PxIndexAskEnd(m, 5), 0);
    ASSERT_EQ(hc_hmReinitAllPx(m), 0);

    // Marked before the pass: no question; rollback and changed lists stop
    // deferring until the next reinitialisation.
    hc_PxIndexNoteAsked(m, b, -1, false);
    ASSERT_TRUE(begin());
    EXPECT_EQ(hc_PxIndexAskEnd(m, 5), a);
    hc_PxIndexForget(m);
    EXPECT_FALSE(begin());
    ASSERT_EQ(hc_hmReinitAllPx(m), 0);
    EXPECT_TRUE(begin());
    hc_PxIndexAskAbandon(m);
    EXPECT_FALSE(begin());
    ASSERT_EQ(hc_hmReinitAllPx(m), 0);
    EXPECT_EQ(asked(a), 0);
}

// An agent that may start a chain among the items makes every pass over
// these lists walk; so does the index switched off.
TEST_F(PxAskTest, ChainAgentsAndTheSwitchDecline)
{
    hc_PxIndexEnable(0);
    EXPECT_FALSE(begin());
    hc_PxIndexEnable(1);
    classes = {{c, PX_ASK_CHAIN}};
    EXPECT_FALSE(begin());
    classes = {{c, PX_ASK_INERT}};
    EXPECT_FALSE(begin()); // told once under these lists
}

} // namespace
