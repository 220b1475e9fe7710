// The criterion calls: what they give against what the core module gives
// for the same agents, hand-counted occurrences of the six-row table, and
// their refusals (bad handle, unknown agent, short buffer, bad list).
#include "hcrb_fixture.h"

#include "hcpxindex.h"

#include <algorithm>

#include <functional>

namespace {

// Holds the engine's handle and the core network behind it side by side, so that a test can put
// the same question to both layers and compare the answers.
class HcrbCritTest : public HcrbTest {
protected:
    // Borrowed from the open record behind h, not owned: it is set again after each open and must
    // not be used once h is closed.
    ModelHandle *net = nullptr;

    // Learning closes its own handle, so the table is opened afresh for reading. An ASSERT that
    // fails in here leaves only this helper; the calling test goes on with whatever h and net then
    // hold.
    void openTable()
    {
        hcrb_learnTable(base);
        ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ), 0);
        net = static_cast<HcrbRecord *>(h)->network;
    }
};

// Each of the six criteria goes through name, field, look-up and occurrence, so the name that
// comes out is also shown to lead back to the same id.
TEST_F(HcrbCritTest, NamesFieldsLookUpAndOccurrences)
{
    openTable();
    // Occurrences counted by hand from the six rows.
    struct {
        uint32_t id;
        const char *name;
        uint32_t field;
        // Rows of the table that hold the criterion: "low" is in rows 1, 2, 3 and 6, hence 4;
        // "high" is in rows 4 and 5, hence 2; "paris" is in rows 1, 3 and 4, hence 3.
        int32_t seen;
    } cases[] = {{young, "Age young", fAge, 3}, {old, "Age old", fAge, 3},        {paris, "Town paris", fTown, 3},
                 {rome, "Town rome", fTown, 3},  {low, "o:Income low", fIncome, 4}, {high, "o:Income high", fIncome, 2}};
    for (const auto &c : cases) {
        char name[HCRB_NAME_MAX + 1] = {};
        ASSERT_EQ(HCCriterionGetName(h, c.id, name, sizeof name), 0) << c.name;
        EXPECT_STREQ(name, c.name);
        char core[HCRB_NAME_MAX + 1] = {};
        ASSERT_EQ(hc_ioGetPxName(net, c.id, core, sizeof core), 0);
        EXPECT_STREQ(name, core);

        uint32_t field = 0;
        ASSERT_EQ(HCCriterionGetField(h, c.id, &field), 0) << c.name;
        EXPECT_EQ(field, c.field) << c.name;

        uint32_t found = 0;
        ASSERT_EQ(HCCriterionFind(h, c.name, &found), 0) << c.name;
        EXPECT_EQ(found, c.id);

        int32_t seen = -1, coreSeen = -1;
        ASSERT_EQ(HCCriterionGetOccurrence(h, c.id, &seen), 0) << c.name;
        ASSERT_EQ(hc_ioGetPxOccur(net, c.id, &coreSeen), 0);
        EXPECT_EQ(seen, c.seen) << c.name;
        EXPECT_EQ(seen, coreSeen) << c.name;
    }
    // The name exactly: an output criterion is not found without its "o:".
    uint32_t found = 99;
    // Not found is answered with 2, apart from the -1 of a refusal, and the id is set to 0; found
    // starts at 99 so that this write shows.
    EXPECT_EQ(HCCriterionFind(h, "Income low", &found), 2);
    EXPECT_EQ(found, 0u);
    // A name longer than the limit cannot belong to a criterion, so it too is answered with 2 and
    // not refused as a bad argument.
    EXPECT_EQ(HCCriterionFind(h, std::string(HCRB_NAME_MAX + 1, 'x').c_str(), &found), 2);
    // Not found is an answer: neither the engine nor the core keeps an error.
    char text[HCRB_ERROR_TEXT_MAX + 1];
    unsigned short number = 0;
    EXPECT_EQ(HCErrorGetLast(text, sizeof text, &number), 1);
    int16_t callId = 0, code = 0;
    hc_GetErrCode(&callId, &code);
    EXPECT_EQ(code, 0);
}

// For both outputs and both lists, the count, the length, the items and the weights of the entries
// are read through the engine and again through the core, then matched one by one.
TEST_F(HcrbCritTest, ListEntriesAndCountsAreTheCoresOwn)
{
    openTable();
    for (uint32_t output : {low, high}) {
        for (int list : {HCRB_LIST_PREMISE, HCRB_LIST_CONTRIBUTION}) {
            bool premise = list == HCRB_LIST_PREMISE;
            uint32_t count = 0;
            ASSERT_EQ(HCCriterionGetEntryCount(h, output, list, &count), 0);
            int32_t coreCount = -1;
            // The core has a separate family of calls for each list: the Nez ones answer for
            // premises, the Cez ones for contributions.
            ASSERT_EQ(premise ? hc_ioGetPxNezNb(net, output, &coreCount) : hc_ioGetPxCezNb(net, output, &coreCount), 0);
            EXPECT_EQ(count, (uint32_t)coreCount);
            if (!premise) {
                EXPECT_GT(count, 0u) << "an output learnt from examples has contribution entries";
            }
            for (uint32_t j = 0; j < count; ++j) {
                uint32_t length = 0;
                // A null buffer with room 0 asks for the length alone; the second call then passes
                // a buffer of exactly that size.
                ASSERT_EQ(HCCriterionGetEntry(h, output, list, j, nullptr, 0, &length), 0);
                int32_t coreLength = 0;
                ASSERT_EQ(premise ? hc_ioGetPxNezLgth(net, output, j, &coreLength)
                                  : hc_ioGetPxCezLgth(net, output, j, &coreLength),
                          0);
                ASSERT_EQ(length, (uint32_t)coreLength);
                // The checks below rely on this minimum: the last item is the end mark, the one
                // before it is not treated as an input, and at least one input must come first. It
                // also keeps length - 1 from wrapping.
                ASSERT_GE(length, 3u);
                std::vector<HCEntryItem> items(length);
                uint32_t got = 0;
                ASSERT_EQ(HCCriterionGetEntry(h, output, list, j, items.data(), length, &got), 0);
                EXPECT_EQ(got, length);
                // The core's calls take no buffer size, so the room must be there beforehand; two
                // triples more than the length are allowed for.
                std::vector<ValueTriple> core(length + 2);
                ASSERT_EQ(premise ? hc_ioGetPxNez(net, output, j, core.data()) : hc_ioGetPxCez(net, output, j, core.data()),
                          0);
                for (uint32_t i = 0; i < length; ++i) {
                    EXPECT_EQ(items[i].kind, core[i].kind) << i;
                    EXPECT_EQ(items[i].value, (uint32_t)core[i].value) << i;
                }
                EXPECT_EQ(items[length - 1].kind, HCRB_ITEM_END);
                EXPECT_EQ(items[0].kind, premise ? HCRB_ITEM_FIRST_PREMISE : HCRB_ITEM_FIRST_CONTRIBUTION);
                // Items are the inputs the output was learnt with: "high" never
                // saw "young".
                for (uint32_t i = 0; i + 2 < length; ++i) {
                    // The loop stops two items short of the end, so with a length of 3 only
                    // items[0] is checked as an input.
                    uint32_t v = items[i].value;
                    EXPECT_TRUE(v == young || v == old || v == paris || v == rome) << v;
                    if (output == high) {
                        EXPECT_NE(v, young);
                    }
                }
            }
            // The loop has no bound of its own: it runs until the core refuses an index, and there
            // the engine must refuse the same one with a network error.
            for (uint32_t k = 0;; ++k) {
                double weight = -1;
                int32_t co = -1;
                PxEzCx counts{};
                // The core tells the lists apart by number here, 1 for premises and 2 for
                // contributions, where the other reads use separate calls.
                short core = hc_ioGetPxEzCx(net, output, premise ? 1 : 2, k, &counts);
                // The probe's own error is cleared first, so that it cannot be mixed up with what
                // the engine's call reports next.
                hc_ResetError();
                int r = HCCriterionGetEntryCounts(h, output, list, k, &weight, &co);
                if (core != 0) {
                    EXPECT_EQ(r, -1);
                    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_NETWORK);
                    hcrb_ResetLastError();
                    hc_ResetError();
                    break;
                }
                ASSERT_EQ(r, 0);
                EXPECT_EQ(weight, counts.weight);
                EXPECT_EQ(co, counts.coCount);
                EXPECT_GE(co, 1);
                // An input cannot be seen with an output more often than the output itself occurs:
                // 2 times for "high", 4 for "low".
                EXPECT_LE(co, output == high ? 2 : 4);
            }
        }
    }
}

// The run is given young and paris only, so these two must show state 4, while old and rome, the
// other values of the same fields, must not.
TEST_F(HcrbCritTest, StatesFollowTheLastPrediction)
{
    openTable();
    // Input lists carry no count; the 0 marks their end, which is why 0 cannot serve as a
    // criterion id.
    const uint32_t inputs[] = {young, paris, 0};
    ASSERT_EQ(HCPredictRun(h, inputs, 0), 0);
    struct {
        uint32_t id;
        bool validated;
    } cases[] = {{young, true}, {paris, true}, {old, false}, {rome, false}};
    for (const auto &c : cases) {
        // The two start values differ, so results that were left unwritten could not pass as
        // equal.
        int16_t state = -1, core = -2;
        ASSERT_EQ(HCCriterionGetState(h, c.id, &state), 0);
        ASSERT_EQ(hc_ioGetPxState(net, c.id, &core), 0);
        EXPECT_EQ(state, core) << c.id;
        EXPECT_EQ(state == 4, c.validated) << c.id;
    }
}

// Bad handles and unknown agents are tried on every call in the table below; the refusals
// particular to one call, such as a short buffer or a wrong list, follow one at a time.
TEST_F(HcrbCritTest, RefusalsAreReportedNotTrusted)
{
    openTable();
    char name[HCRB_NAME_MAX + 1];
    uint32_t u = 0;
    int32_t n = 0;
    int16_t s = 0;
    double w = 0;
    HCEntryItem items[4];
    using Call = std::function<int(HCModelHandle, uint32_t)>;
    // Wrapping each call to take just a handle and an id lets one loop apply the same refusals to
    // all of them. The results land in the shared locals above, whose values are not looked at.
    const Call calls[] = {
        [&](HCModelHandle m, uint32_t id) { return HCCriterionGetName(m, id, name, sizeof name); },
        [&](HCModelHandle m, uint32_t id) { return HCCriterionGetField(m, id, &u); },
        [&](HCModelHandle m, uint32_t id) { return HCCriterionGetOccurrence(m, id, &n); },
        [&](HCModelHandle m, uint32_t id) { return HCCriterionGetState(m, id, &s); },
        [&](HCModelHandle m, uint32_t id) { return HCCriterionGetEntryCount(m, id, HCRB_LIST_PREMISE, &u); },
        [&](HCModelHandle m, uint32_t id) { return HCCriterionGetEntry(m, id, HCRB_LIST_CONTRIBUTION, 0, items, 4, &u); },
        [&](HCModelHandle m, uint32_t id) { return HCCriterionGetEntryCounts(m, id, HCRB_LIST_CONTRIBUTION, 0, &w, &n); },
    };
    HCModelRecord stale{}; // size 0: what a closed handle shows
    for (size_t i = 0; i < std::size(calls); ++i) {
        // A bad handle.
        for (HCModelHandle bad : {static_cast<HCModelHandle>(nullptr), &stale}) {
            // Cleared before each call, so that the number read afterwards belongs to this call
            // and not to the one before it.
            hcrb_ResetLastError();
            EXPECT_EQ(calls[i](bad, low), -1) << i;
            EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_ARGUMENT) << i;
        }
        // An agent the network does not hold.
        for (uint32_t id : {0u, 999u}) {
            hcrb_ResetLastError();
            EXPECT_EQ(calls[i](h, id), -1) << i << " id " << id;
            EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_NETWORK) << i << " id " << id;
            // An unknown agent is refused with the network error number, so the core's error is
            // cleared along with the engine's before the next call.
            hc_ResetError();
        }
    }
    hcrb_ResetLastError();
    EXPECT_EQ(HCCriterionFind(nullptr, "Age young", &u), -1);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_ARGUMENT);
    EXPECT_EQ(HCCriterionFind(h, nullptr, &u), -1);

    // Room too small: refused, nothing half written.
    char small[5] = "....";
    // "o:Income low" needs 13 bytes with its terminator and only 5 are offered. The dots must give
    // way to an empty string, not to a cut name.
    EXPECT_EQ(HCCriterionGetName(h, low, small, sizeof small), -1);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_ARGUMENT);
    EXPECT_STREQ(small, "");
    uint32_t length = 0;
    HCEntryItem one[1] = {{77, 77}};
    // The refusal still reports the length that is needed, so a caller can retry with enough room;
    // the 77 shows that the item was not touched.
    EXPECT_EQ(HCCriterionGetEntry(h, low, HCRB_LIST_CONTRIBUTION, 0, one, 1, &length), -1);
    EXPECT_GE(length, 3u);
    EXPECT_EQ(one[0].kind, 77);
    // A list that is neither.
    EXPECT_EQ(HCCriterionGetEntryCount(h, low, 3, &u), -1);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_ARGUMENT);
    // An entry past the end of the list.
    uint32_t count = 0;
    ASSERT_EQ(HCCriterionGetEntryCount(h, low, HCRB_LIST_CONTRIBUTION, &count), 0);
    // Entries are numbered from 0, so count itself is the first index past the end. It is refused
    // even when only the length is asked for.
    EXPECT_EQ(HCCriterionGetEntry(h, low, HCRB_LIST_CONTRIBUTION, count, nullptr, 0, &length), -1);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_NETWORK);
    hc_ResetError();
}

// A model over two inputs of many values each (most seen once, as a number
// field that was never binned gives) and a third of three values; the
// output follows the third one's value, with noise.
class HcrbWideListTest : public HcrbCritTest {
protected:
    // Ids of all the criteria the model was taught, sorted and without repeats once learnWide is
    // done.
    std::vector<uint32_t> agents;
    uint32_t outs[3] = {};

    // The rows come from arithmetic on the row number alone, so each run of the test learns the
    // same model. The model is then closed and opened again for reading, with net pointing into
    // the new handle.
    void learnWide(long rows)
    {
        ASSERT_EQ(HCModelCreate(base.c_str()), 0);
        ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_LEARN), 0);
        uint32_t fa = hcrb_field("A", 0), fb = hcrb_field("B", 0), fr = hcrb_field("R", 0), fo = hcrb_field("O", 1);
        uint32_t rule[3];
        for (int k = 0; k < 3; ++k) {
            rule[k] = hcrb_criterion(fr, ("r" + std::to_string(k)).c_str());
            outs[k] = hcrb_criterion(fo, ("o" + std::to_string(k)).c_str());
            agents.push_back(rule[k]);
            agents.push_back(outs[k]);
        }
        for (long i = 0; i < rows; ++i) {
            // Unsigned arithmetic wraps, which is wanted here: it scatters consecutive row
            // numbers. Row 0 gives x = 7, hence "a7", "b0" and k = 0.
            uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 7u;
            x ^= x >> 15;
            // A value of A repeats now and then; B's never.
            uint32_t a = hcrb_criterion(fa, ("a" + std::to_string(x % (rows * 3 / 4))).c_str());
            // The row number makes each B value new. A's are drawn from three quarters as many
            // values as there are rows: 600 rows share 450, so at least 150 of them repeat one.
            uint32_t b = hcrb_criterion(fb, ("b" + std::to_string(i)).c_str());
            agents.push_back(a);
            agents.push_back(b);
            int k = static_cast<int>((x >> 8) % 3);
            // When x >> 12 divides by 5 the output moves on to the next value, 2 going round to 0.
            // Row 0 is such a row: k = 0, yet it is learnt with "o1".
            int o = (x >> 12) % 5 == 0 ? (k + 1) % 3 : k;
            ASSERT_EQ(hcrb_learn(outs[o], {a, b, rule[k]}), 0);
        }
        ASSERT_EQ(HCModelClose(h), 0);
        h = nullptr;
        // A repeated value of A pushes its id again, so repeats are dropped; unique only removes
        // neighbours, hence the sort before it.
        std::sort(agents.begin(), agents.end());
        agents.erase(std::unique(agents.begin(), agents.end()), agents.end());
        ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ), 0);
        net = static_cast<HcrbRecord *>(h)->network;
    }
};


// The one-entry calls serve as the reference: the whole-list read must give the same entries in
// the same order, with the same items, weights and counts.
TEST_F(HcrbWideListTest, AWholeListReadGivesWhatTheCallsOfEachEntryGive)
{
    learnWide(600);
    size_t entriesSeen = 0;
    for (uint32_t agent : agents) {
        for (int list : {HCRB_LIST_PREMISE, HCRB_LIST_CONTRIBUTION}) {
            std::vector<HCEntryRead> entries;
            std::vector<HCEntryItem> items;
            ASSERT_EQ(HCCriterionReadEntries(h, agent, list, entries, items), 0) << agent;
            uint32_t count = 0;
            ASSERT_EQ(HCCriterionGetEntryCount(h, agent, list, &count), 0);
            ASSERT_EQ(entries.size(), count) << agent;
            for (uint32_t j = 0; j < count; ++j) {
                const HCEntryRead &e = entries[j];
                uint32_t length = 0;
                ASSERT_EQ(HCCriterionGetEntry(h, agent, list, j, nullptr, 0, &length), 0);
                ASSERT_EQ(e.length, length) << agent << " " << j;
                // All entries share one items vector, each owning the stretch of e.length items
                // from e.first on. This must hold before the loop below indexes into it.
                ASSERT_LE(e.first + e.length, items.size());
                std::vector<HCEntryItem> one(length);
                ASSERT_EQ(HCCriterionGetEntry(h, agent, list, j, one.data(), length, &length), 0);
                for (uint32_t i = 0; i < length; ++i) {
                    EXPECT_EQ(items[e.first + i].kind, one[i].kind) << agent << " " << j << " " << i;
                    EXPECT_EQ(items[e.first + i].value, one[i].value) << agent << " " << j << " " << i;
                }
                double weight = -1;
                int32_t co = -1;
                // An entry without counts is no failure here: the whole-list read has to say the
                // same through its counted flag, and weight and coCount are compared only when it
                // is set.
                const bool counted = HCCriterionGetEntryCounts(h, agent, list, j, &weight, &co) == 0;
                // A refused count may leave an error in both layers, so both are cleared before
                // the next entry.
                hcrb_ResetLastError();
                hc_ResetError();
                EXPECT_EQ(e.counted != 0, counted) << agent << " " << j;
                if (counted) {
                    EXPECT_EQ(e.weight, weight) << agent << " " << j;
                    EXPECT_EQ(e.coCount, co) << agent << " " << j;
                }
                ++entriesSeen;
            }
        }
    }
    // The outputs' lists hold an entry per input seen with them.
    uint32_t count = 0;
    ASSERT_EQ(HCCriterionGetEntryCount(h, outs[0], HCRB_LIST_CONTRIBUTION, &count), 0);
    EXPECT_GT(count, 100u);
    EXPECT_GT(entriesSeen, 300u);
    // A bad list or agent is refused as the one-entry calls refuse it.
    std::vector<HCEntryRead> entries;
    std::vector<HCEntryItem> items;
    EXPECT_EQ(HCCriterionReadEntries(h, outs[0], 7, entries, items), -1);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_ARGUMENT);
    EXPECT_EQ(HCCriterionReadEntries(h, 999999, HCRB_LIST_PREMISE, entries, items), -1);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_NETWORK);
    // Both vectors were empty before the two refused calls, so this shows that a refusal adds
    // nothing to them.
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(items.empty());
}

// The promise runs one way: an answer of 0 means the state is 0, while 1 only means it has to be
// asked for and may still turn out to be 0.
TEST_F(HcrbWideListTest, AnAgentSaidToHaveNoStateHasNone)
{
    learnWide(400);
    // Before any run the engine cannot tell.
    for (uint32_t agent : agents)
        EXPECT_EQ(HCCriterionMayHaveState(h, agent), 1) << agent;
    for (int run = 0; run < 3; ++run) {
        // The three runs take agents at positions 1, 2, 3, then 8, 13, 16, then 15, 24, 29. With
        // 400 different B values in the list these stay well inside it.
        const uint32_t inputs[] = {agents[static_cast<size_t>(run) * 7 + 1], agents[static_cast<size_t>(run) * 11 + 2],
                                   agents[static_cast<size_t>(run) * 13 + 3], 0};
        ASSERT_EQ(HCPredictRun(h, inputs, 0), 0);
        size_t without = 0;
        for (uint32_t agent : agents) {
            int16_t state = -9;
            ASSERT_EQ(HCCriterionGetState(h, agent, &state), 0) << agent;
            if (HCCriterionMayHaveState(h, agent) == 0) {
                EXPECT_EQ(state, 0) << agent;
                ++without;
            }
        }
        // Most agents took no part in the run.
        EXPECT_GT(without, agents.size() / 2) << run;
        // The run's own inputs must not be ruled out; the closing 0 of the list is no agent and is
        // passed over.
        for (uint32_t id : inputs)
            if (id != 0) {
                EXPECT_EQ(HCCriterionMayHaveState(h, id), 1) << id;
            }
    }
    // With the entry index off, every agent may have a state.
    hc_PxIndexEnable(0);
    for (uint32_t agent : agents)
        EXPECT_EQ(HCCriterionMayHaveState(h, agent), 1) << agent;
    // The switch takes no handle, so it reaches beyond this model and has to be turned on again
    // for later tests. The checks above are EXPECTs, which do not leave the test, so this line is
    // reached even if they fail.
    hc_PxIndexEnable(1);
}

} // namespace
