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

} // namespace
