// Learning from examples: hc_hmAddEx with its counters and the system
// output agent, hc_hmGetOutputIdList, and the weights of hc_hmUpdateWeight
// against values worked out by hand from the weight formulas.
#include "learn_test.h"

#include "hcmem.h"

namespace {

// One entry of a record as the tests compare it.
struct HmEntry {
    int listKind;
    int coCount;
    std::vector<int32_t> ids;
    bool operator==(const HmEntry &o) const = default;
};

} // namespace

class HmLearnTest : public LearnTest {
  protected:
    int32_t a = 0, b = 0, c = 0, d = 0, X = 0, Y = 0;

    void SetUp() override
    {
        LearnTest::SetUp();
        for (auto [name, id] : {std::pair<const char *, int32_t *>{"a", &a}, {"b", &b}, {"c", &c}, {"d", &d},
                                {"X", &X}, {"Y", &Y}})
            ASSERT_EQ(hc_hmCreatePx(m, name, id), 0);
    }
    short learn(std::vector<int32_t> targets, std::vector<int32_t> observed)
    {
        targets.push_back(0);
        observed.push_back(0);
        return hc_hmAddEx(m, targets.data(), observed.data());
    }
    // Nez then Cez entries of agent id, with their weights.
    std::vector<HmEntry> hm_entries(int32_t id, std::vector<float> *weights = nullptr)
    {
        RecordCopy r = record(id);
        std::vector<HmEntry> out;
        long pos = r.head.nezCount != 0 ? r.head.nezOffset : r.head.cezOffset;
        for (long e = 0; e < (long)r.head.nezCount + r.head.cezCount; e++) {
            PxListEntry h = r.entry(pos);
            HmEntry x{h.listKind, h.coCount, {}};
            for (long k = 0; k < h.itemCount; k++)
                x.ids.push_back(r.item(pos + HC_PX_ENTRY_HEAD + k * HC_PX_ITEM_SIZE).agentId);
            out.push_back(x);
            if (weights != nullptr)
                weights->push_back(h.weight);
            pos += HC_PX_ENTRY_HEAD + (long)h.itemCount * HC_PX_ITEM_SIZE;
        }
        return out;
    }
    std::vector<float> hm_weights(int32_t id)
    {
        std::vector<float> w;
        hm_entries(id, &w);
        return w;
    }
};

TEST_F(HmLearnTest, TwoExamplesSplitThePremises)
{
    ASSERT_EQ(learn({X}, {a, b, c}), 0);
    EXPECT_EQ(hm_entries(X), (std::vector<HmEntry>{{22, 1, {a, b, c}}}));
    EXPECT_EQ(record(X).head.nezOffset, 128);
    EXPECT_EQ(record(X).head.cezCount, 0);
    ASSERT_EQ(learn({X}, {a, b, d}), 0);
    EXPECT_EQ(hm_entries(X), (std::vector<HmEntry>{{22, 2, {a, b}}, {23, 1, {c}}, {23, 1, {d}}}));
    RecordCopy x = record(X);
    EXPECT_EQ(x.head.examples, 2);
    EXPECT_EQ(x.head.occurrences, 2);
    EXPECT_EQ(x.head.nezItemCount, 2);
    EXPECT_EQ(x.head.cezItemCount, 2);
    EXPECT_EQ(x.head.cezOffset, 128 + 16 + 16);
    EXPECT_EQ(x.head.varOffset, 128 + 3 * 16 + 4 * 8);
    EXPECT_EQ(x.head.usedSize, x.head.varOffset);
    EXPECT_EQ(record(a).head.occurrences, 2);
    EXPECT_EQ(record(c).head.occurrences, 1);
    EXPECT_EQ(record(d).head.occurrences, 1);
    EXPECT_EQ(record(a).children(), (std::vector<int32_t>{X}));
    EXPECT_EQ(m->exampleCount, 2);
    EXPECT_EQ(m->outputCount, 1);
    EXPECT_EQ(record(m->sysOutId).children(), (std::vector<int32_t>{X}));
    EXPECT_EQ(refsProblem(), "");

    // Nothing of the Nez list observed: it moves to the Cez list.
    ASSERT_EQ(learn({X}, {c}), 0);
    EXPECT_EQ(hm_entries(X), (std::vector<HmEntry>{{23, 2, {a, b}}, {23, 2, {c}}, {23, 1, {d}}}));
    EXPECT_EQ(record(X).head.nezCount, 0);
    EXPECT_EQ(record(X).head.nezOffset, 0);
    EXPECT_EQ(refsProblem(), "");

    // The lists survive a close and an open.
    reopen(HM_OPEN_UPDATE);
    EXPECT_EQ(hm_entries(X), (std::vector<HmEntry>{{23, 2, {a, b}}, {23, 2, {c}}, {23, 1, {d}}}));
    EXPECT_EQ(m->exampleCount, 3);
    EXPECT_EQ(refsProblem(), "");
}

TEST_F(HmLearnTest, AgentsFoundInBothLists)
{
    ASSERT_EQ(learn({X}, {a, b, c}), 0);
    ASSERT_EQ(learn({X}, {a, b, d}), 0);
    // a and c known, Y new: Nez {a} marked part, then Nez {b}, Cez {c}
    // marked, Cez {d}, and the new entry {Y}.
    ASSERT_EQ(learn({X}, {c, a, Y}), 0);
    EXPECT_EQ(hm_entries(X), (std::vector<HmEntry>{{22, 3, {a}}, {23, 2, {b}}, {23, 2, {c}}, {23, 1, {d}}, {23, 1, {Y}}}));
    RecordCopy x = record(X);
    EXPECT_EQ(x.head.nezCount, 1);
    EXPECT_EQ(x.head.cezCount, 4);
    EXPECT_EQ(x.item(x.head.nezOffset + HC_PX_ENTRY_HEAD).itemMark, 0); // marks cleared
    EXPECT_EQ(refsProblem(), "");
}

TEST_F(HmLearnTest, LargeLayoutKeepsTheVariablePartInStep)
{
    reopen(HM_OPEN_UPDATE | HM_OPEN_LARGE);
    ASSERT_EQ(learn({X}, {a, b, c}), 0);
    ASSERT_EQ(learn({X}, {a, b, d}), 0);
    EXPECT_EQ(hm_entries(X), (std::vector<HmEntry>{{22, 2, {a, b}}, {23, 1, {c}}, {23, 1, {d}}}));
    RecordCopy x = record(X);
    // The variable part: its head, a slot per entry and per item.
    EXPECT_EQ(x.head.usedSize - x.head.varOffset, HC_VAR_HEAD + 3 * HC_VAR_ENTRY_SIZE + 4 * HC_VAR_ITEM_SIZE);
    EXPECT_EQ(x.at<double>(x.head.varOffset + HC_VAR_MODULATION), 100.0);
    EXPECT_EQ(refsProblem(), "");
    ASSERT_EQ(hc_hmUpdateWeight(m), 0);
    reopen(HM_OPEN_UPDATE | HM_OPEN_LARGE);
    std::vector<float> w;
    EXPECT_EQ(hm_entries(X, &w), (std::vector<HmEntry>{{22, 2, {a, b}}, {23, 1, {c}}, {23, 1, {d}}}));
    EXPECT_EQ(w, (std::vector<float>{100.0f, 50.0f, 50.0f}));
    EXPECT_EQ(refsProblem(), "");
}

TEST_F(HmLearnTest, SeveralTargetsAndObservedOddities)
{
    // Two targets learn the same example; the target itself and a repeated
    // agent among the observed count once.
    ASSERT_EQ(learn({X, Y}, {a, X, a, b}), 0);
    EXPECT_EQ(hm_entries(X), (std::vector<HmEntry>{{22, 1, {a, b}}}));
    EXPECT_EQ(hm_entries(Y), (std::vector<HmEntry>{{22, 1, {a, X, b}}}));
    EXPECT_EQ(record(a).head.occurrences, 2);
    EXPECT_EQ(record(a).children(), (std::vector<int32_t>{X, Y}));
    EXPECT_EQ(record(X).head.occurrences, 2); // a target once, observed once with Y
    EXPECT_EQ(m->exampleCount, 2);
    EXPECT_EQ(m->outputCount, 2);
    EXPECT_EQ(refsProblem(), "");
}

TEST_F(HmLearnTest, EmptyObservedListAndRepeatedAttach)
{
    for (int i = 1; i <= 3; i++) {
        ASSERT_EQ(learn({X}, {}), 0);
        RecordCopy x = record(X);
        EXPECT_EQ(x.head.examples, i);
        EXPECT_EQ(x.head.occurrences, i);
        EXPECT_EQ(x.head.nezCount + x.head.cezCount, 0);
        // Re-attached every time, but the link is counted once.
        EXPECT_EQ(m->outputCount, 1);
        EXPECT_EQ(record(m->sysOutId).children(), (std::vector<int32_t>{X}));
    }
    // Later observed agents all go to one new Cez entry.
    ASSERT_EQ(learn({X}, {a}), 0);
    EXPECT_EQ(hm_entries(X), (std::vector<HmEntry>{{23, 1, {a}}}));
    EXPECT_EQ(m->outputCount, 1);
    EXPECT_EQ(refsProblem(), "");
}

TEST_F(HmLearnTest, RefusalsLeaveTheModelAlone)
{
    hc_ResetError();
    EXPECT_EQ(hc_hmAddEx(m, nullptr, nullptr), -1);
    EXPECT_EQ(error().code, HC_ERR_NULL_ARG);
    EXPECT_EQ(error().callId, HC_ID_ADD_EX);

    // A target whose lists come from a definition is not learnt into.
    ASSERT_EQ(hc_ioUpdatePx(m, Y, HC_PART_NEZ, "\"a\" \"b\";"), 0);
    RecordCopy before = record(Y);
    int32_t occA = record(a).head.occurrences;
    hc_ResetError();
    EXPECT_EQ(learn({Y}, {a, c}), -1);
    EXPECT_EQ(error().code, HC_ERR_LEARN_DEFINED);
    EXPECT_EQ(error().callId, HC_ID_ADD_EX);
    EXPECT_EQ(record(Y).bytes, before.bytes);
    EXPECT_EQ(record(a).head.occurrences, occA);
    EXPECT_EQ(m->exampleCount, 0);

    // An observed agent that does not exist: the error names the fetch.
    hc_ResetError();
    EXPECT_EQ(learn({X}, {a, 999}), -1);
    EXPECT_EQ(error().callId, HC_ID_ADD_EX);
    EXPECT_EQ(error().code, HC_ERR_STORE_REFUSED);
    EXPECT_EQ(refsProblem(), "");
}

TEST_F(HmLearnTest, OutputList)
{
    int32_t *ids = nullptr, count = -1;
    EXPECT_EQ(hc_hmGetOutputIdList(m, &ids, &count), HC_ERR_NOT_FOUND);
    EXPECT_EQ(ids, nullptr);
    EXPECT_EQ(hc_hmUpdateWeight(m), HC_ERR_NOT_FOUND);

    // No system output agent: agents named with "O:" or "o:".
    int32_t o1 = 0, o2 = 0, o3 = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "O:first", &o1), 0);
    ASSERT_EQ(hc_hmCreatePx(m, "O:second", &o2), 0);
    ASSERT_EQ(hc_hmCreatePx(m, "o:third", &o3), 0);
    ASSERT_EQ(hc_hmGetOutputIdList(m, &ids, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 4), (std::vector<int32_t>{o1, o2, o3, 0}));
    void *block = ids;
    hcMemFree(&block);

    // The system output agent without children: an empty list.
    int32_t sys = 0;
    ASSERT_EQ(hc_hmCreatePx(m, HC_SYS_OUT_NAME, &sys), 0);
    ASSERT_EQ(hc_hmGetOutputIdList(m, &ids, &count), 0);
    EXPECT_EQ(m->sysOutId, sys);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ids[0], 0);
    block = ids;
    hcMemFree(&block);

    ASSERT_EQ(learn({Y}, {a}), 0);
    ASSERT_EQ(learn({X}, {a}), 0);
    ASSERT_EQ(hc_hmGetOutputIdList(m, &ids, &count), 0);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 3), (std::vector<int32_t>{Y, X, 0}));
    block = ids;
    hcMemFree(&block);
    EXPECT_EQ(hc_hmGetOutputIdList(m, nullptr, &count), -1);
    EXPECT_EQ(error().code, HC_ERR_NULL_ARG);
}

// Weights worked out by hand.
//   p = 100 co / n, q = 100 (m - co) / D, D = exampleCount - n (1 for 0),
//   K = outputCount; K <= 1: weight p; K > 1: g = (K - 1) q + p,
//   weight = (g = 0 ? 15000 p : 100 p / g) x itemCount.
TEST_F(HmLearnTest, WeightsAgainstHandComputedTable)
{
    ASSERT_EQ(learn({X}, {a, b, c}), 0);
    ASSERT_EQ(learn({X}, {a, b, d}), 0);
    // K = 1, n = 2: {a,b} co 2 -> 100; {c} co 1 -> 50; {d} co 1 -> 50.
    ASSERT_EQ(hc_hmUpdateWeight(m), 0);
    EXPECT_EQ(hm_weights(X), (std::vector<float>{100.0f, 50.0f, 50.0f}));

    ASSERT_EQ(learn({Y}, {a, c}), 0);
    ASSERT_EQ(learn({Y}, {b}), 0);
    ASSERT_EQ(m->outputCount, 2);
    ASSERT_EQ(m->exampleCount, 4);
    // occurrences: a 3, b 3, c 2, d 1. K = 2, D = 4 - 2 = 2 for X and Y.
    EXPECT_EQ(hm_entries(Y), (std::vector<HmEntry>{{23, 1, {a, c}}, {23, 1, {b}}}));
    ASSERT_EQ(hc_hmUpdateWeight(m), 0);
    struct Row {
        int32_t *agent;
        std::vector<float> weights;
    } rows[] = {
        // X {a,b} co 2, m 3: p 100, q 50, g 150 -> 100 x 100 / 150 x 2
        // X {c}   co 1, m 2: p 50,  q 50, g 100 -> 50
        // X {d}   co 1, m 1: p 50,  q 0,  g 50  -> 100
        {&X, {10000.0f / 150.0f * 2.0f, 50.0f, 100.0f}},
        // Y {a,c} co 1, m 2: p 50, q 50,  g 100 -> 50 x 2
        // Y {b}   co 1, m 3: p 50, q 100, g 150 -> 5000 / 150
        {&Y, {100.0f, 5000.0f / 150.0f}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(*row.agent);
        std::vector<float> got = hm_weights(*row.agent);
        ASSERT_EQ(got.size(), row.weights.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_FLOAT_EQ(got[i], row.weights[i]) << i;
    }
    EXPECT_NEAR(hm_weights(X)[0], 133.3333f, 1e-3);
    EXPECT_NEAR(hm_weights(Y)[1], 33.3333f, 1e-3);
}

TEST_F(HmLearnTest, EntryWeightFormulaRows)
{
    struct Row {
        int32_t outputs, exampleCount, n, lowest, co, items;
        float weight;
    } rows[] = {
        {1, 10, 4, 9, 1, 3, 25.0f},   // K = 1: p only
        {3, 10, 4, 5, 2, 3, 100.0f},  // D 6: p 50, q 50, g 150 -> 50 x 100 / 150 x 3
        {2, 4, 4, 4, 4, 1, 100.0f},   // D 0 taken as 1: p 100, q 0, g 100
        {2, 5, 1, 0, 0, 2, 0.0f},     // g 0: 15000 x p, p 0
        {2, 5, 0, 1, 1, 1, 0.0f},     // no example: no weight
    };
    for (const Row &row : rows) {
        m->outputCount = row.outputs;
        m->exampleCount = row.exampleCount;
        EXPECT_FLOAT_EQ(hm_EntryWeight(m, row.n, row.lowest, row.co, row.items), row.weight) << row.weight;
    }
}

TEST_F(HmLearnTest, SelectList)
{
    ASSERT_EQ(learn({X}, {a, b, c}), 0);
    ASSERT_EQ(learn({X}, {a, b, d}), 0);
    RecordCopy x = record(X);
    struct Row {
        short kind;
        int32_t count, offset;
        short found;
    } rows[] = {
        {22, 1, 128, 22}, {23, 2, 160, 23}, {45, 3, 128, 45}, {7, 0, 0, 0},
    };
    for (const Row &row : rows) {
        int32_t count = -1, offset = -1;
        short found = -1;
        EXPECT_EQ(io_SelectList(&x.head, row.kind, &count, &offset, &found), row.found);
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(offset, row.offset);
        EXPECT_EQ(found, row.found);
    }
    io_SetItemMarks(reinterpret_cast<char *>(x.bytes.data()) + 128, 1);
    EXPECT_EQ(x.item(128 + 16).itemMark, 1);
    EXPECT_EQ(x.item(128 + 24).itemMark, 1);
}
