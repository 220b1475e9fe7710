// The model engine: the field table file byte for byte, criteria names and
// fields, hand-worked predictions, relations and ranking over the six-row
// table, thresholds, merge, refusals, and damaged field table files.
#include "hcrb_fixture.h"

#include "hcheader.h"
#include "hclearn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

std::string hcrb_le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[(size_t)i] = (char)(v >> (8 * i));
    return s;
}
std::string hcrb_le16(uint16_t v) { return std::string{(char)(v & 0xFF), (char)(v >> 8)}; }

// One field record of the table file.
std::string hcrb_fieldBytes(uint32_t id, uint16_t flags, const std::string &name, std::vector<uint32_t> criteria)
{
    std::string s = hcrb_le32(id) + hcrb_le16(flags) + hcrb_le16((uint16_t)name.size()) + name +
                    hcrb_le32((uint32_t)criteria.size());
    for (uint32_t c : criteria)
        s += hcrb_le32(c);
    return s;
}
std::string hcrb_tableBytes(uint32_t count, const std::string &records)
{
    return "HMDT" + hcrb_le16(1) + hcrb_le16(0) + hcrb_le32(count) + hcrb_le32((uint32_t)(16 + records.size())) +
           records;
}

} // namespace

TEST_F(HcrbTest, FieldTableFileAndCriterionNames)
{
    hcrb_learnTable(base);
    // Six criteria, made first, are agents 1 to 6.
    EXPECT_EQ((std::vector<uint32_t>{young, old, paris, rome, low, high}),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    std::string expected = hcrb_tableBytes(3, hcrb_fieldBytes(1, 0, "Age", {1, 2}) +
                                                  hcrb_fieldBytes(2, 0, "Town", {3, 4}) +
                                                  hcrb_fieldBytes(3, 1, "Income", {5, 6}));
    ASSERT_EQ(expected.size(), 16u + 23u + 24u + 26u);
    EXPECT_EQ(hcrb_slurp(base + ".mdt"), expected);

    ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ), 0);
    ModelHandle *net = static_cast<HcrbRecord *>(h)->network;
    struct {
        uint32_t id;
        const char *name;
        uint32_t field;
    } names[] = {{young, "Age young", fAge}, {rome, "Town rome", fTown}, {high, "o:Income high", fIncome}};
    for (const auto &n : names) {
        char buf[256] = {};
        ASSERT_EQ(hc_ioGetPxName(net, n.id, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, n.name);
        PxParam p{};
        ASSERT_EQ(hc_ioGetPxParam(net, n.id, &p), 0);
        EXPECT_EQ(p.d2, (double)n.field) << n.name;
    }
    // Field descriptions: prefix length = name length + 1.
    struct {
        uint32_t id;
        uint16_t prefix;
        uint32_t output;
    } defs[] = {{fAge, 4, 0}, {fTown, 5, 0}, {fIncome, 7, 1}};
    for (const auto &d : defs) {
        HCFieldDescription got{};
        got.size = sizeof got;
        ASSERT_EQ(hc_dtFieldGetDef(h->fields, d.id, &got), 0);
        EXPECT_EQ(got.prefixLength, d.prefix);
        EXPECT_EQ(got.output, d.output);
        EXPECT_EQ(got.criteriaCount, 2u);
    }
    uint32_t id = 0;
    std::vector<uint32_t> walk;
    while (hc_dtFieldGetNextId(h->fields, &id) == 0)
        walk.push_back(id);
    EXPECT_EQ(walk, (std::vector<uint32_t>{1, 2, 3}));
    uint32_t ids[2] = {}, count = 0;
    ASSERT_EQ(hc_dtFieldGetCriteriaList(h->fields, fTown, ids, 2, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ids[0], paris);
    EXPECT_EQ(ids[1], rome);
    EXPECT_EQ(hc_dtFieldGetCriteriaList(h->fields, fTown, ids, 1, &count), -1);

    // Look-ups.
    EXPECT_EQ(HCFieldGetId(h, "Town", &id), 0);
    EXPECT_EQ(id, fTown);
    EXPECT_EQ(HCFieldGetId(h, "Nowhere", &id), 2);
    EXPECT_EQ(HCCriteriaGetId(h, fIncome, "high", &id), 0);
    EXPECT_EQ(id, high);
    EXPECT_EQ(HCCriteriaGetId(h, fIncome, "middle", &id), 2);
    EXPECT_EQ(id, 0u);
    // "Age young" exists, but not as a criterion of Town.
    EXPECT_EQ(HCCriteriaGetId(h, fTown, "young", &id), 2);

    // Conjunctions: the same set in any order is one id.
    uint32_t a[] = {paris, young, 0}, b[] = {young, paris}, c = 0, d = 0;
    ASSERT_EQ(hc_dtConjunctionGetId(h->fields, a, 5, &c), 0);
    ASSERT_EQ(hc_dtConjunctionGetId(h->fields, b, 2, &d), 0);
    EXPECT_EQ(c, d);
    // Numbered from 1 in the order first asked for: the number the
    // relation views show, not an internal id.
    EXPECT_EQ(c, 1u);
    uint32_t e[] = {rome, old, 0}, n = 0;
    ASSERT_EQ(hc_dtConjunctionGetId(h->fields, e, 2, &n), 0);
    EXPECT_EQ(n, 2u);

    // The prediction table: the output criteria with their value labels.
    ASSERT_EQ(h->prediction->entryCount, 2u);
    EXPECT_STREQ(h->prediction->entries[0].label, "low");
    EXPECT_STREQ(h->prediction->entries[1].label, "high");
    EXPECT_EQ(h->prediction->entries[1].value, h->prediction->entries[1].label);
}

// Weights (the learning module's entry weight, worked by hand; 6 examples,
// 2 outputs, every agent seen 3 times):
//   low (4 examples): Cez young co 3 -> p 75, q 0, w 100; paris co 2 and
//     rome co 2 -> p 50, q 50, w 50; old co 1 -> p 25, q 100, w 20.
//   high (2 examples): Nez old co 2 -> p 100, q 25, w 80; Cez paris and
//     rome co 1 -> p 50, q 50, w 50.
// A prediction adds the weights of the entries whose agents are all given,
// and to an output that some input excited its prior term: 50 ln(2 x 4/6)
// = 14.38 for low, 50 ln(2 x 2/6) = -20.27 for high.
TEST_F(HcrbTest, PredictionsWorkedByHand)
{
    hcrb_learnTable(base);
    ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ), 0);
    HCPredictionTable *t = h->prediction;
    struct Case {
        std::vector<uint32_t> inputs;
        uint32_t expected;
        long lowCount, highCount;
        uint32_t best;
        double diff; // of the best
        uint16_t outcome;
    } cases[] = {
        // 150 + 14.38 and 50 - 20.27
        {{young, paris}, low, 164, 30, low, 134.0 * 100 / 164, HCRB_OUTCOME_SUCCESS},
        {{young, paris}, high, 164, 30, low, 134.0 * 100 / 164, HCRB_OUTCOME_FAILURE},
        // 70 + 14.38 and 130 - 20.27
        {{old, rome}, low, 84, 110, high, 26.0 * 100 / 110, HCRB_OUTCOME_FAILURE},
        {{old, rome}, 0, 84, 110, high, 26.0 * 100 / 110, HCRB_OUTCOME_NONE},
        // high is not excited: no prior term
        {{young}, high, 114, 0, low, 100.0, HCRB_OUTCOME_FAILURE},
        // equal weights: the prior decides
        {{paris}, low, 64, 30, low, 34.0 * 100 / 64, HCRB_OUTCOME_SUCCESS},
        {{}, low, 0, 0, low, 0.0, HCRB_OUTCOME_NONE}, // nothing scored
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case &c = cases[i];
        std::vector<uint32_t> in = c.inputs;
        in.push_back(0);
        ASSERT_EQ(HCPredictRun(h, in.data(), c.expected), 0) << i;
        EXPECT_EQ(t->entries[0].count, c.lowCount) << i;
        EXPECT_EQ(t->entries[1].count, c.highCount) << i;
        EXPECT_EQ(t->outcome, c.outcome) << i;
        EXPECT_EQ(t->expectedIndex, c.expected == low ? 0 : c.expected == high ? 1 : HCRB_NO_INDEX) << i;
        HCPredictionRecord p{};
        p.size = sizeof p;
        ASSERT_EQ(HCPredictGetNext(h, &p), 0) << i;
        EXPECT_EQ(p.criterion, c.best) << i;
        EXPECT_NEAR(p.differentiation, c.diff, 1e-9) << i;
        EXPECT_EQ(p.score, (double)std::max(c.lowCount, c.highCount)) << i;
        ASSERT_EQ(HCPredictGetNext(h, &p), 0) << i;
        EXPECT_EQ(p.score, (double)std::min(c.lowCount, c.highCount)) << i;
        EXPECT_EQ(HCPredictGetNext(h, &p), 2) << i;
        EXPECT_EQ(t->order[0], c.best == low ? 0 : 1) << i;
    }
    // A discrimination threshold above the first differentiation (81.7)
    // leaves the outcome undetermined.
    ASSERT_EQ(HCModelSetDiscrim(h, 85.0), 0);
    uint32_t in[] = {young, paris, 0};
    ASSERT_EQ(HCPredictRun(h, in, low), 0);
    EXPECT_EQ(t->outcome, HCRB_OUTCOME_UNDET);
    // A run that fails (an unknown criterion) leaves the table in the order
    // of no run at all: each entry in its own place, no expected entry.
    uint32_t oldRome[] = {old, rome, 0};
    ASSERT_EQ(HCPredictRun(h, oldRome, low), 0);
    ASSERT_EQ(t->order[0], 1);
    ASSERT_EQ(t->expectedIndex, 0);
    uint32_t unknown[] = {9999, 0};
    EXPECT_EQ(HCPredictRun(h, unknown, low), -1);
    EXPECT_EQ(t->order[0], 0);
    EXPECT_EQ(t->order[1], 1);
    EXPECT_EQ(t->expectedIndex, HCRB_NO_INDEX);
}

TEST_F(HcrbTest, RelationsAndRankingWorkedByHand)
{
    hcrb_learnTable(base);
    ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ), 0);
    struct Rel {
        uint32_t input, output;
        double impact, frequency, differentiation;
        int32_t occurrence;
        uint16_t flags;
        bool operator==(const Rel &) const = default;
    };
    auto list = [&](const uint32_t *outputs, const uint32_t *inputs, unsigned kinds, int normalize) {
        std::vector<Rel> out;
        HCContext *ctx = nullptr;
        EXPECT_EQ(HCContextOpen(&ctx, h, outputs, inputs, kinds, 0), 0);
        EXPECT_EQ(HCContextSetNormalizeMode(ctx, normalize), 0);
        HCRelationRecord r{};
        r.size = sizeof r;
        while (HCRelationGetNext(ctx, &r) == 0)
            out.push_back({r.input, r.output, r.impact, r.frequency, r.differentiation, r.occurrence, r.flags});
        EXPECT_EQ(HCContextClose(ctx), 0);
        return out;
    };
    // low's entries in list order, then high's. Differentiation: the
    // impact less the same input's impact for the other output.
    std::vector<Rel> all = {
        {young, low, 100, 75, 100, 3, HCRB_REL_SPECIFIC},
        {rome, low, 50, 50, 0, 2, 0},
        {paris, low, 50, 50, 0, 2, 0},
        {old, low, 20, 25, -60, 1, 0},
        {old, high, 80, 100, 60, 2, HCRB_REL_REQUIRED},
        {paris, high, 50, 50, 0, 1, 0},
        {rome, high, 50, 50, 0, 1, 0},
    };
    EXPECT_EQ(list(nullptr, nullptr, 15, 0), all);
    uint32_t onlyHigh[] = {high, 0}, onlyOld[] = {old, 0};
    // With high alone chosen, nothing is set against it.
    Rel oldHigh = all[4];
    oldHigh.differentiation = 80;
    EXPECT_EQ(list(onlyHigh, onlyOld, 15, 0), (std::vector<Rel>{oldHigh}));
    EXPECT_EQ(list(nullptr, nullptr, HCRB_REL_SPECIFIC | HCRB_REL_REQUIRED, 0),
              (std::vector<Rel>{all[0], all[4]}));
    // Normalised: impacts as a percentage of the output's largest.
    std::vector<Rel> high80 = list(onlyHigh, nullptr, 15, 1);
    ASSERT_EQ(high80.size(), 3u);
    EXPECT_DOUBLE_EQ(high80[0].impact, 100.0);
    EXPECT_DOUBLE_EQ(high80[1].impact, 62.5);
    // An occurrence threshold of 60 percent marks the rarer entries
    // irrelevant.
    ASSERT_EQ(HCModelSetOccurr(h, 60.0), 0);
    std::vector<Rel> irrelevant = list(nullptr, nullptr, HCRB_REL_IRRELEVANT, 0);
    EXPECT_EQ(irrelevant.size(), 5u);
    // At the frequencies' edges (25, 50, 75, 100): a relation is irrelevant
    // below the threshold, not at it.
    const struct {
        double threshold;
        size_t irrelevant;
    } edges[] = {{25.0, 0}, {std::nextafter(25.0, 99.0), 1}, {50.0, 1}, {std::nextafter(50.0, 99.0), 5},
                 {75.0, 5}, {std::nextafter(75.0, 99.0), 6}, {100.0, 6}};
    for (const auto &e : edges) {
        ASSERT_EQ(HCModelSetOccurr(h, e.threshold), 0) << e.threshold;
        EXPECT_EQ(list(nullptr, nullptr, HCRB_REL_IRRELEVANT, 0).size(), e.irrelevant) << e.threshold;
    }

    // Ranking, by hand (natural logarithms): the output's entropy H = -(4/6
    // ln 4/6 + 2/6 ln 2/6) = 0.636514; Age leaves H(Income | Age) = 1/2 x 0
    // + 1/2 x H, so I = H / 2, less the chance share (2 - 1)(2 - 1) / (2 x
    // 6): 100 x (H / 2 - 1/12) / H = 36.9079. Town is independent of
    // Income (paris and rome each 2 low, 1 high): 0.
    const double entropy = -(4.0 / 6 * std::log(4.0 / 6) + 2.0 / 6 * std::log(2.0 / 6));
    uint32_t ids[2] = {fTown, fAge};
    double ranks[2] = {};
    ASSERT_EQ(HCFieldRanking(h, ids, 2, ranks), 0);
    EXPECT_EQ(ids[0], fAge);
    EXPECT_EQ(ids[1], fTown);
    EXPECT_NEAR(ranks[0], 100.0 * (entropy / 2 - 1.0 / 12) / entropy, 1e-9);
    EXPECT_NEAR(ranks[0], 36.9079, 1e-4);
    EXPECT_EQ(ranks[1], 0.0);
    uint32_t bad[1] = {99};
    EXPECT_EQ(HCFieldRanking(h, bad, 1, ranks), -1);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_NOT_FOUND);
}

// A listed relation whose entry holds several criteria names them all
// through its conjunction: the set of the entry, in ascending id order,
// whatever order the example gave them; a look-up that does not fit or
// names no conjunction is refused.
TEST_F(HcrbTest, AConjunctionHandsOutEveryCriterionOfItsEntry)
{
    ASSERT_EQ(HCModelCreate(base.c_str()), 0);
    ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_LEARN), 0);
    uint32_t fa = hcrb_field("A", 0), fb = hcrb_field("B", 0), fc = hcrb_field("C", 0), fo = hcrb_field("O", 1);
    uint32_t a = hcrb_criterion(fa, "x"), b = hcrb_criterion(fb, "y"), c = hcrb_criterion(fc, "z");
    uint32_t yes = hcrb_criterion(fo, "yes"), no = hcrb_criterion(fo, "no");
    // yes: always c, b and a together (one premise entry of three); no: a alone.
    ASSERT_EQ(hcrb_learn(yes, {c, b, a}), 0);
    ASSERT_EQ(hcrb_learn(yes, {a, c, b}), 0);
    ASSERT_EQ(hcrb_learn(no, {a}), 0);
    ASSERT_EQ(HCModelClose(h), 0);
    h = nullptr;

    ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ), 0);
    uint32_t outputs[] = {yes, 0};
    HCContext *ctx = nullptr;
    ASSERT_EQ(HCContextOpen(&ctx, h, outputs, nullptr, 15, 0), 0);
    std::vector<HCRelationRecord> listed;
    HCRelationRecord r{};
    r.size = sizeof r;
    while (HCRelationGetNext(ctx, &r) == 0)
        listed.push_back(r);
    ASSERT_EQ(HCContextClose(ctx), 0);
    ASSERT_EQ(listed.size(), 1u); // one entry of three criteria, seen twice
    r = listed[0];
    EXPECT_EQ(r.occurrence, 2);
    ASSERT_NE(r.conjunction, 0u);

    std::vector<uint32_t> sorted = {a, b, c};
    std::sort(sorted.begin(), sorted.end());
    uint32_t items[4] = {}, count = 0;
    ASSERT_EQ(hc_dtConjunctionGetItems(h->fields, r.conjunction, items, 4, &count), 0);
    EXPECT_EQ(std::vector<uint32_t>(items, items + count), sorted);
    // The relation's input is one of them.
    EXPECT_NE(std::find(sorted.begin(), sorted.end(), r.input), sorted.end());
    // The same set asked for by its criteria gives the same number.
    uint32_t again = 0;
    ASSERT_EQ(hc_dtConjunctionGetId(h->fields, sorted.data(), 3, &again), 0);
    EXPECT_EQ(again, r.conjunction);

    const struct {
        uint32_t id, capacity;
        int result;
        uint32_t count;
        unsigned short error;
    } refusals[] = {
        {r.conjunction, 2, -1, 3, HCRB_ERR_ARGUMENT}, // no room for all three
        {r.conjunction + 1, 4, -1, 0, HCRB_ERR_NOT_FOUND},
        {0, 4, -1, 0, HCRB_ERR_NOT_FOUND},
    };
    for (const auto &x : refusals) {
        count = 99;
        EXPECT_EQ(hc_dtConjunctionGetItems(h->fields, x.id, items, x.capacity, &count), x.result) << x.id;
        EXPECT_EQ(count, x.count) << x.id;
        EXPECT_EQ(hcrb_lastNumber(), x.error) << x.id;
    }
    EXPECT_EQ(hc_dtConjunctionGetItems(h->fields, r.conjunction, nullptr, 4, &count), -1);
    EXPECT_EQ(hc_dtConjunctionGetItems(nullptr, r.conjunction, items, 4, &count), -1);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_ARGUMENT);
}

TEST_F(HcrbTest, ThresholdsAreWrittenOnlyByALearningOpen)
{
    hcrb_learnTable(base);
    HCModelInfo info{};
    info.size = sizeof info;
    ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_LEARN), 0);
    ASSERT_EQ(HCModelGetInfo(h, &info), 0);
    EXPECT_EQ(info.flags, HCRB_INFO_UPDATE);
    ASSERT_EQ(HCModelSetOccurr(h, 12.5), 0);
    ASSERT_EQ(HCModelSetDiscrim(h, 30.0), 0);
    ASSERT_EQ(HCModelClose(h), 0);
    h = nullptr;

    std::string before = hcrb_slurp(base + ".lab") + hcrb_slurp(base + ".pyx") + hcrb_slurp(base + ".mdt");
    ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ), 0);
    ASSERT_EQ(HCModelGetInfo(h, &info), 0);
    EXPECT_EQ(info.flags, 0);
    EXPECT_EQ(info.occurrence, 12.5);
    EXPECT_EQ(info.discrimination, 30.0);
    // Read mode: the thresholds hold for this open only.
    ASSERT_EQ(HCModelSetOccurr(h, 50.0), 0);
    ASSERT_EQ(HCModelSetDiscrim(h, 5.0), 0);
    ASSERT_EQ(HCModelGetInfo(h, &info), 0);
    EXPECT_EQ(info.occurrence, 50.0);
    uint32_t in[] = {young, 0};
    ASSERT_EQ(HCPredictRun(h, in, 0), 0);
    ASSERT_EQ(HCModelClose(h), 0);
    h = nullptr;
    EXPECT_EQ(hcrb_slurp(base + ".lab") + hcrb_slurp(base + ".pyx") + hcrb_slurp(base + ".mdt"), before);
    ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ), 0);
    ASSERT_EQ(HCModelGetInfo(h, &info), 0);
    EXPECT_EQ(info.occurrence, 12.5);
    EXPECT_EQ(info.discrimination, 30.0);
    // Out of range, and the record's size word.
    EXPECT_EQ(HCModelSetOccurr(h, 101.0), -1);
    EXPECT_EQ(HCModelSetDiscrim(h, -1.0), -1);
    info.size = 3;
    EXPECT_EQ(HCModelGetInfo(h, &info), -1);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_ARGUMENT);
}

TEST_F(HcrbTest, MergeAddsTheCountsAndTakesOverTheCriteria)
{
    std::string other = dir + "/n";
    hcrb_learnTable(base);
    hcrb_learnTable(other);
    // A third field and criterion only in the other model.
    ASSERT_EQ(HCModelOpen(&h, other.c_str(), nullptr, 0, HCRB_MODE_LEARN), 0);
    uint32_t fSex = hcrb_field("Sex", 0);
    uint32_t f = hcrb_criterion(fSex, "f");
    ASSERT_EQ(hcrb_learn(high, {f, old}), 0);
    ASSERT_EQ(HCModelClose(h), 0);
    h = nullptr;

    ASSERT_EQ(HCModelMerge(base.c_str(), other.c_str(), 0), 0);
    ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ), 0);
    int32_t occ = 0;
    struct {
        uint32_t id;
        int32_t occurrences;
    } counts[] = {{young, 6}, {old, 7}, {high, 5}, {low, 8}};
    for (const auto &c : counts) {
        ASSERT_EQ(hc_ioGetPxOccur(static_cast<HcrbRecord *>(h)->network, c.id, &occ), 0);
        EXPECT_EQ(occ, c.occurrences) << c.id;
    }
    uint32_t sexId = 0, fId = 0;
    ASSERT_EQ(HCFieldGetId(h, "Sex", &sexId), 0);
    EXPECT_EQ(sexId, 4u);
    ASSERT_EQ(HCCriteriaGetId(h, sexId, "f", &fId), 0);
    ASSERT_EQ(hc_ioGetPxOccur(static_cast<HcrbRecord *>(h)->network, fId, &occ), 0);
    EXPECT_EQ(occ, 1);
    HCModelClose(h);
    h = nullptr;
    // Merging a model that is not there changes nothing.
    std::string before = hcrb_slurp(base + ".mdt");
    EXPECT_EQ(HCModelMerge(base.c_str(), (dir + "/none").c_str(), 0), -1);
    EXPECT_EQ(hcrb_slurp(base + ".mdt"), before);
}

TEST_F(HcrbTest, RefusalsGiveAnEngineError)
{
    ASSERT_EQ(HCModelCreate(base.c_str()), 0);
    ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_LEARN), 0);
    uint32_t fa = hcrb_field("A", 0), fo = hcrb_field("O", 1);
    uint32_t id = 7;
    // A value whose name the core cannot hold: 2 + 1 + 1 + 252 = 256.
    std::string longValue(252, 'v');
    EXPECT_EQ(HCCriteriaAdd(h, fo, longValue.c_str(), &id), -1);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_NAME_LENGTH);
    EXPECT_NE(hcrb_lastText().find("criterion name of 256 characters"), std::string::npos);
    EXPECT_EQ(HCCriteriaGetId(h, fo, longValue.c_str(), &id), 2);
    // One character less fits.
    longValue.pop_back();
    EXPECT_EQ(HCCriteriaAdd(h, fo, longValue.c_str(), &id), 0);
    EXPECT_EQ(HCCriteriaGetId(h, fo, longValue.c_str(), &id), 0);

    HCFieldDefinition d{};
    d.size = sizeof d;
    std::string longField(HCRB_FIELD_NAME_MAX + 1, 'f');
    d.name = longField.c_str();
    EXPECT_EQ(HCFieldAdd(h, &d), -1);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_NAME_LENGTH);
    d.size = 8;
    d.name = "B";
    EXPECT_EQ(HCFieldAdd(h, &d), -1);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_ARGUMENT);
    EXPECT_EQ(HCCriteriaAdd(h, 99, "x", &id), -1);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_NOT_FOUND);
    HCPredictionRecord p{};
    p.size = sizeof p;
    EXPECT_EQ(HCPredictGetNext(h, &p), -1); // no run yet
    uint32_t in[] = {9999, 0};
    EXPECT_EQ(HCPredictRun(h, in, 0), -1);
    uint32_t x = hcrb_criterion(fa, "x");
    ASSERT_EQ(HCModelClose(h), 0);
    h = nullptr;

    // Learning into a model opened for reading.
    ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ), 0);
    EXPECT_EQ(hcrb_learn(x, {x}), -1);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_READ_ONLY);
    EXPECT_EQ(HCCriteriaAdd(h, fa, "y", &id), -1);
    EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_READ_ONLY);

    // No model, bad modes, null handles.
    HCModelHandle other = nullptr;
    EXPECT_EQ(HCModelOpen(&other, (dir + "/none").c_str(), nullptr, 0, HCRB_MODE_READ), -1);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(HCModelOpen(&other, base.c_str(), nullptr, 0, 3), -1);
    EXPECT_EQ(HCModelClose(nullptr), -1);
    EXPECT_EQ(HCFieldGetId(nullptr, "A", &id), -1);
    EXPECT_EQ(HCModelCreate(""), -1);
}

TEST_F(HcrbTest, TheLastErrorBelongsToItsThread)
{
    hcrb_SetLastError(HCRB_ERR_ARGUMENT, "main thread");
    std::string seen = "unset";
    int rc = 0;
    std::thread worker([&] {
        char text[64];
        unsigned short number = 0;
        rc = HCErrorGetLast(text, sizeof text, &number);
        HCModelClose(nullptr); // a failure of its own
        HCErrorGetLast(text, sizeof text, &number);
        seen = text;
    });
    worker.join();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(seen, "no open model");
    EXPECT_EQ(hcrb_lastText(), "main thread");
}

// Damaged field table files: every row opens with HCRB_ERR_CORRUPT and the
// offset of the fault in the text (the network has agents 1 to 7).
TEST_F(HcrbTest, DamagedFieldTableIsRefused)
{
    hcrb_learnTable(base);
    std::string good = hcrb_slurp(base + ".mdt");
    std::string field1 = hcrb_fieldBytes(1, 0, "Age", {1, 2});
    struct {
        const char *what;
        std::string bytes;
        const char *at;
    } rows[] = {
        {"short", "HMDT", "offset 0: too short"},
        {"magic", "XMDT" + good.substr(4), "offset 0: magic"},
        {"version", good.substr(0, 4) + hcrb_le16(2) + good.substr(6), "offset 4: version"},
        {"size word", good.substr(0, 12) + hcrb_le32(1000) + good.substr(16), "offset 12: size"},
        {"count", hcrb_tableBytes(1000, field1), "offset 8: field count"},
        {"id", hcrb_tableBytes(1, hcrb_fieldBytes(2, 0, "Age", {1})), "offset 16: field id"},
        {"flags", hcrb_tableBytes(1, hcrb_fieldBytes(1, 6, "Age", {1})), "offset 20: field flags"},
        {"no name", hcrb_tableBytes(1, hcrb_fieldBytes(1, 0, "", {1, 2, 3})), "offset 22: name length"},
        {"name past the end", hcrb_tableBytes(1, field1).substr(0, 26), "offset 12: size"},
        {"criterion 0", hcrb_tableBytes(1, hcrb_fieldBytes(1, 0, "Age", {0})), "offset 31: criterion id"},
        {"criterion beyond", hcrb_tableBytes(1, hcrb_fieldBytes(1, 0, "Age", {8})), "offset 31: criterion id"},
        {"criterion twice", hcrb_tableBytes(1, hcrb_fieldBytes(1, 0, "Age", {1, 1})), "offset 35: criterion id"},
        {"criteria count", hcrb_tableBytes(1, hcrb_le32(1) + hcrb_le16(0) + hcrb_le16(3) + "Age" + hcrb_le32(1) + "xyz"),
         "offset 27: criteria count"},
        {"left over", hcrb_tableBytes(1, field1 + "xyz"), "offset 39: bytes after the last field"},
    };
    for (const auto &r : rows) {
        std::string bytes = r.bytes;
        // Rows other than the size word's keep the size word true.
        if (bytes.size() >= 16 && std::string(r.what) != "size word" && std::string(r.what) != "name past the end")
            bytes.replace(12, 4, hcrb_le32((uint32_t)bytes.size()));
        hcrb_spit(base + ".mdt", bytes);
        hcrb_ResetLastError();
        EXPECT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ), -1) << r.what;
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(hcrb_lastNumber(), HCRB_ERR_CORRUPT) << r.what;
        EXPECT_NE(hcrb_lastText().find(r.at), std::string::npos) << r.what << ": " << hcrb_lastText();
    }
    hcrb_spit(base + ".mdt", good);
    ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ), 0);
}
