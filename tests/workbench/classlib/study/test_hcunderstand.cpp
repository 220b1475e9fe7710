// The understanding job: the relations of a model taught from table A, each
// filter of the job checked against the unfiltered listing filtered here,
// progress over rejected relations, abort, the filters kept through the
// stored form, and the job's set-up rules.
#include "job_tables.h"

#include "hcunderstand.h"

#include <functional>
#include <array>

namespace {

// Cells of a result row: Output, Input, Conjunction, Frequency, Occurrence,
// Impact, Required, Type, Differentiation.
using UnRow = std::vector<std::string>;

double un_number(const std::string &cell) { return cell.empty() ? 0.0 : std::stod(cell); }

} // namespace

class HcUnderstand : public JtStudyTest {
public:
    HCModel *un_model()
    {
        HCModel *model = jt_model();
        jt_teach(model, jt_table("A", 60, false));
        return model;
    }
    HCJobUnderstand *un_job(HCModel *model, HCLogicalDataSource *result)
    {
        HCJobUnderstand *job = HCJobUnderstand::create();
        long id = -1;
        EXPECT_EQ(study.addJob(job, id), 0);
        job->setName("understand");
        EXPECT_EQ(job->setModel(model), 0);
        EXPECT_EQ(job->setResultLDS(result), 0);
        return job;
    }
    // The result rows with a conjunction's id (the engine's own number)
    // shown as "conjunction".
    std::vector<UnRow> un_marked(HCLogicalDataSource *lds)
    {
        std::vector<UnRow> rows = un_rows(lds);
        for (UnRow &r : rows)
            if (r.size() > 2 && !r[2].empty())
                r[2] = "conjunction";
        return rows;
    }
    std::vector<UnRow> un_rows(HCLogicalDataSource *lds)
    {
        std::vector<UnRow> rows;
        for (const std::string &r : jt_rows(lds))
            rows.push_back(jt_split(r));
        return rows;
    }
};

TEST_F(HcUnderstand, EveryRelationWithItsColumnsAndEachFilterAgreesWithTheListing)
{
    HCModel *model = un_model();
    HCLogicalDataSource *result = jt_resultTable("relations");
    HCJobUnderstand *job = un_job(model, result);
    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    EXPECT_EQ(job->getStatus(), JobDone);
    EXPECT_EQ(jt_columns(result), (std::vector<std::string>{"Output", "Input", "Conjunction", "Frequency",
                                                            "Occurrence", "Impact", "Required", "Type",
                                                            "Differentiation"}));
    std::vector<UnRow> all = un_rows(result);
    ASSERT_FALSE(all.empty());
    unsigned long progress = 0;
    job->getProgress(&progress, nullptr);
    EXPECT_EQ(progress, all.size());
    bool negative = false;
    for (const UnRow &r : all) {
        ASSERT_EQ(r.size(), 9u);
        EXPECT_EQ(r[0].rfind("Class c", 0), 0u) << r[0];
        EXPECT_TRUE(r[6].empty() || r[6] == "Maybe" || r[6] == "Yes") << r[6];
        EXPECT_TRUE(r[7].empty() || r[7] == "Specific" || r[7] == "Irrelevant") << r[7];
        if (r[7] == "Irrelevant") {
            for (int c : {3, 4, 5, 8})
                EXPECT_EQ(r[c], "") << c;
        } else {
            EXPECT_EQ(r[3].size() - r[3].find('.'), 3u) << r[3];
            EXPECT_EQ(r[4].find('.'), std::string::npos) << r[4];
            EXPECT_EQ(r[5].find('.'), std::string::npos) << r[5];
            EXPECT_EQ(r[8].size() - r[8].find('.'), 3u) << r[8];
            // Required class 2 from 50 occurrences on.
            if (!r[6].empty()) {
                EXPECT_EQ(r[6] == "Yes", std::stol(r[4]) >= 50) << r[4];
            }
            negative = negative || un_number(r[8]) < 0;
        }
    }

    struct Case {
        const char *name;
        std::function<void(HCJobUnderstand *)> set;
        std::function<bool(const UnRow &)> keeps;
    };
    auto options = [](unsigned char type, unsigned char req, unsigned char kind, double f, double i, double d,
                      int diff) {
        return [=](HCJobUnderstand *j) { j->setFilterOptions(type, req, kind, f, i, d, diff); };
    };
    const std::vector<Case> cases = {
        {"type Specific", options(0x1, 0xFF, 0xFF, 0, 0, 0, 1), [](const UnRow &r) { return r[7] == "Specific"; }},
        {"type Irrelevant", options(0x2, 0xFF, 0xFF, 0, 0, 0, 1),
         [](const UnRow &r) { return r[7] == "Irrelevant"; }},
        {"type neither", options(0x4, 0xFF, 0xFF, 0, 0, 0, 1), [](const UnRow &r) { return r[7].empty(); }},
        {"required Maybe", options(0xFF, 0x1, 0xFF, 0, 0, 0, 1), [](const UnRow &r) { return r[6] == "Maybe"; }},
        {"required Yes", options(0xFF, 0x2, 0xFF, 0, 0, 0, 1), [](const UnRow &r) { return r[6] == "Yes"; }},
        {"not required", options(0xFF, 0x4, 0xFF, 0, 0, 0, 1), [](const UnRow &r) { return r[6].empty(); }},
        {"conjunctions", options(0xFF, 0xFF, 0x1, 0, 0, 0, 1), [](const UnRow &r) { return !r[2].empty(); }},
        {"single inputs", options(0xFF, 0xFF, 0x2, 0, 0, 0, 1), [](const UnRow &r) { return r[2].empty(); }},
        {"minimum frequency", options(0x5, 0xFF, 0xFF, 30, 0, 0, 1),
         [](const UnRow &r) { return r[7] != "Irrelevant" && un_number(r[3]) >= 30; }},
        {"minimum impact", options(0x5, 0xFF, 0xFF, 0, 50, 0, 1),
         [](const UnRow &r) { return r[7] != "Irrelevant" && un_number(r[5]) >= 50; }},
        {"minimum absolute differentiation", options(0x5, 0xFF, 0xFF, 0, 0, 20, 1),
         [](const UnRow &r) { return r[7] != "Irrelevant" && std::abs(un_number(r[8])) >= 20; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.set(job);
        ASSERT_EQ(job->run(), 0) << jt_error(*job);
        std::vector<UnRow> expected;
        for (const UnRow &r : all)
            if (c.keeps(r))
                expected.push_back(r);
        EXPECT_EQ(un_rows(result), expected);
    }
    // Some relation has a negative differentiation and passes a minimum of
    // its absolute size.
    if (negative) {
        for (const UnRow &r : all)
            if (r[7] != "Irrelevant" && un_number(r[8]) < 0) {
                double d = -un_number(r[8]) - 0.01;
                job->setFilterOptions(0xFF, 0xFF, 0xFF, 0, 0, d, 1);
                ASSERT_EQ(job->run(), 0);
                std::vector<UnRow> kept = un_rows(result);
                EXPECT_NE(std::find(kept.begin(), kept.end(), r), kept.end());
                break;
            }
    }
    // Without differentiation the column stays empty.
    job->setFilterOptions(0xFF, 0xFF, 0xFF, 0, 0, 0, 0);
    ASSERT_EQ(job->run(), 0);
    for (const UnRow &r : un_rows(result))
        EXPECT_EQ(r[8], "");

    // Name filters: unknown names dropped; the outputs narrowed exactly,
    // the inputs to relations naming the criterion.
    job->setFilterOptions(0xFF, 0xFF, 0xFF, 0, 0, 0, 1);
    HCStringArray outputs(2);
    outputs(0) = "Nope";
    outputs(1) = "Class c0";
    ASSERT_EQ(job->setOutputFilter(outputs), 0);
    ASSERT_NE(job->getOutputIds(), nullptr);
    EXPECT_NE(job->getOutputIds()[0], 0u);
    EXPECT_EQ(job->getOutputIds()[1], 0u);
    ASSERT_EQ(job->run(), 0);
    // Differentiation is measured against the other chosen outputs only:
    // the other columns are compared.
    auto head = [](UnRow r) {
        r.resize(8);
        return r;
    };
    std::vector<UnRow> expected, narrowed;
    for (const UnRow &r : all)
        if (r[0] == "Class c0")
            expected.push_back(head(r));
    for (const UnRow &r : un_rows(result))
        narrowed.push_back(head(r));
    EXPECT_EQ(narrowed, expected);

    HCStringArray none;
    ASSERT_EQ(job->setOutputFilter(none), 0);
    EXPECT_EQ(job->getOutputIds(), nullptr);
    HCStringArray inputs(1);
    inputs(0) = "Rule r1";
    ASSERT_EQ(job->setInputFilter(inputs), 0);
    ASSERT_EQ(job->run(), 0);
    std::vector<UnRow> named = un_rows(result);
    size_t single = 0;
    for (const UnRow &r : all)
        single += r[1] == "Rule r1" && r[2].empty();
    size_t got = 0;
    for (const UnRow &r : named) {
        EXPECT_NE(std::find(all.begin(), all.end(), r), all.end());
        got += r[1] == "Rule r1" && r[2].empty();
    }
    EXPECT_EQ(got, single);
    EXPECT_GT(single, 0u);
    EXPECT_LT(named.size(), all.size());
}

TEST_F(HcUnderstand, ProgressCountsRejectedRelationsAndAbortKeepsTheRows)
{
    HCLogicalDataSource *result = jt_resultTable("relations");
    HCJobUnderstand *job = un_job(un_model(), result);
    ASSERT_EQ(job->run(), 0);
    size_t all = un_rows(result).size();
    ASSERT_GT(all, 5u);

    job->setFilterOptions(0xFF, 0xFF, 0xFF, 0, 1e9, 0, 1);
    ASSERT_EQ(job->run(), 0);
    EXPECT_TRUE(un_rows(result).empty());
    unsigned long progress = 0;
    job->getProgress(&progress, nullptr);
    EXPECT_EQ(progress, all);

    job->setFilterOptions(0xFF, 0xFF, 0xFF, 0, 0, 0, 1);
    jt_abortAt(job, 5);
    EXPECT_EQ(job->run(), 1);
    EXPECT_EQ(job->getStatus(), JobAborting);
    EXPECT_EQ(un_rows(result).size(), 4u);
}

TEST_F(HcUnderstand, FiltersSurviveTheStoredFormAndTheNextRun)
{
    HCModel *model = un_model();
    HCLogicalDataSource *result = jt_resultTable("relations");
    HCJobUnderstand *job = un_job(model, result);
    HCStringArray outputs(1);
    outputs(0) = "Class c2";
    ASSERT_EQ(job->setOutputFilter(outputs), 0);
    job->setFilterOptions(0x5, 0x7, 0x2, 1.5, 2.5, 3.5, 0);

    std::string stored;
    HCJobUnderstand *back = jt_readBack(*job, stored);
    ASSERT_NE(back, nullptr);
    unsigned char t = 0, r = 0, k = 0;
    double f = 0, i = 0, d = 0;
    int diff = 1;
    back->getFilterOptions(&t, &r, &k, &f, &i, &d, &diff);
    EXPECT_EQ(std::vector<double>({double(t), double(r), double(k), f, i, d, double(diff)}),
              std::vector<double>({5, 7, 2, 1.5, 2.5, 3.5, 0}));
    ASSERT_EQ(back->getOutputFilter().length(), 1u);
    EXPECT_EQ(back->getOutputFilter()(0), "Class c2");
    EXPECT_EQ(back->getOutputIds(), nullptr);
    EXPECT_EQ(back->getResultLdsId(), result->getId());
    HCJobUnderstand::destroy(back);

    // The stored fields after the job's part, in their order.
    std::ostringstream base(std::ios::binary);
    RWpostream bw(base);
    job->HCJob::writeTo(bw);
    std::ostringstream tail(std::ios::binary);
    RWpostream tw(tail);
    HCStringArray noInputs;
    tw << result->getId() << noInputs << outputs << static_cast<unsigned char>(5) << static_cast<unsigned char>(7)
       << static_cast<unsigned char>(2) << 1.5 << 2.5 << 3.5 << 0;
    EXPECT_EQ(stored, base.str() + tail.str());

    // The job read back into itself has no ids; its run finds them again
    // from the names.
    std::istringstream is(stored, std::ios::binary);
    RWpistream rd(is);
    ASSERT_EQ(job->readFrom(rd), 0);
    EXPECT_EQ(job->getOutputIds(), nullptr);
    job->setFilterOptions(0xFF, 0xFF, 0xFF, 0, 0, 0, 1);
    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    std::vector<UnRow> rows = un_rows(result);
    ASSERT_FALSE(rows.empty());
    for (const UnRow &row : rows)
        EXPECT_EQ(row[0], "Class c2");

    // And through the study's files.
    ASSERT_EQ(study.save(), 0);
    ASSERT_EQ(job->load(), 0);
    EXPECT_EQ(job->getOutputIds(), nullptr);
    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    EXPECT_EQ(un_rows(result), rows);
}

TEST_F(HcUnderstand, SetUpRulesDefaultsAndNotifications)
{
    HCModel *model = un_model();
    HCLogicalDataSource *result = jt_resultTable("relations");
    HCJobUnderstand *job = HCJobUnderstand::create();
    long id = -1;
    ASSERT_EQ(study.addJob(job, id), 0);
    EXPECT_EQ(job->isAutoDetectRemote(), 0);
    EXPECT_EQ(job->getResultLdsId(), -1);
    unsigned char t = 0, r = 0, k = 0;
    double f = 1, i = 1, d = 1;
    int diff = 0;
    job->getFilterOptions(&t, &r, &k, &f, &i, &d, &diff);
    EXPECT_EQ(std::vector<double>({double(t), double(r), double(k), f, i, d, double(diff)}),
              std::vector<double>({255, 255, 255, 0, 0, 0, 1}));
    EXPECT_EQ(job->canYouRun(), 0);
    EXPECT_EQ(job->updateAll(), -1);
    HCStringArray names(1);
    names(0) = "Rule r0";
    EXPECT_EQ(job->setInputFilter(names), -1); // no model yet

    HCLogicalDataSource *b = jt_table("B", 5, true);
    EXPECT_EQ(job->setInputLDS(b), -1);
    EXPECT_EQ(jt_error(*job), "4 94 95 ");
    HCOutputMask mask{1};
    EXPECT_EQ(job->setInputLDS(b, mask), -1);
    EXPECT_EQ(jt_error(*job), "5 94 95 ");
    EXPECT_EQ(job->setResultLDS(nullptr), -1);
    EXPECT_EQ(jt_error(*job), "6 561 160 pLDS");

    ASSERT_EQ(job->setModel(model), 0);
    ASSERT_EQ(job->setResultLDS(result), 0);
    EXPECT_EQ(job->canYouRun(), 1);
    EXPECT_EQ(job->updateAll(), 0);
    EXPECT_EQ(job->isUses(result->getId()), 1);
    EXPECT_EQ(job->isUses(model->getId()), 1);
    EXPECT_EQ(job->isUses(b->getId()), 0);
    for (short what : {HC_NOTIFY_FIELD_CHANGED, HC_NOTIFY_MODEL_FORGOT}) {
        job->abort();
        job->handleNotification(result->getId(), what);
        EXPECT_EQ(job->getStatus(), JobAborting);
        job->handleNotification(model->getId(), what);
        EXPECT_EQ(job->getStatus(), JobNotStarted);
    }
    // A model without a topic cannot prepare.
    HCModel *loose = study.createModel();
    loose->setName("loose");
    loose->setTopic(nullptr);
    job->setModel(loose);
    if (!loose->getTopic()) {
        EXPECT_EQ(job->prepareForExecution(), -1);
        EXPECT_EQ(jt_error(*job), "1 577 160 m_pTopic");
    }
}

// Four examples over two inputs of two values each and an output of two
// values; the relation table is worked out by hand from the engine's rules.
TEST_F(HcUnderstand, HandBuiltModelGivesTheRelationsWorkedOutByHand)
{
    HCModel *model = jt_fourExamples({{"a0", "b0", "c0"}, {"a0", "b1", "c0"}, {"a1", "b0", "c0"}, {"a1", "b1", "c1"}});
    HCLogicalDataSource *result = jt_resultTable("relations");
    HCJobUnderstand *job = un_job(model, result);
    ASSERT_EQ(job->run(), 0) << jt_error(*job);

    // Learning, example by example (an entry is [items] x co-occurrences):
    //   c0 #1 a0 b0: premise [a0 b0] x1.
    //   c0 #2 a0 b1: the premise splits into premise [a0] x2 and
    //                contribution [b0] x1; b1 is new: [b1] x1.
    //   c0 #3 a1 b0: no premise item seen, [a0] x2 becomes a contribution;
    //                [b0] x2, [b1] x1 stays, a1 is new: [a1] x1.
    //   c1 #4 a1 b1: premise [a1 b1] x1.
    // So c0 (3 examples) lists [a0] 2, [b0] 2, [b1] 1, [a1] 1 (no premise)
    // and c1 (1 example) the premise [a1 b1] 1. Each input value was seen
    // twice, 4 examples in all, 2 outputs.
    // Weight of an entry (examples E, co-occurrences c, lowest occurrence m
    // of its items, k items, others d = 4 - E):
    //   p = 100 c / E, q = 100 (m - c) / d, w = k x p x 100 / (q + p)
    //   c0 [a0], [b0]: p = 66.67, q = 0,   w = 100
    //   c0 [b1], [a1]: p = 33.33, q = 100, w = 33.33 x 100 / 133.33 = 25
    //   c1 [a1 b1]:    p = 100,   q = 33.33 (d = 3), w = 2 x 100 x 100 / 133.33 = 150
    // Frequency = c / E x 100. Impact normalised against the output's
    // largest weight: c0's 100, c1's 150. No item set stands under both
    // outputs, so every relation is specific and its differentiation is its
    // own weight less 0. Only c1's entry is a premise: required, under 50
    // occurrences "Maybe".
    const std::vector<UnRow> golden = {
        {"Class c0", "Rule a0", "", "66.67", "2", "100", "", "Specific", "100.00"},
        {"Class c0", "Noise1 b0", "", "66.67", "2", "100", "", "Specific", "100.00"},
        {"Class c0", "Noise1 b1", "", "33.33", "1", "25", "", "Specific", "25.00"},
        {"Class c0", "Rule a1", "", "33.33", "1", "25", "", "Specific", "25.00"},
        {"Class c1", "Rule a1 AND Noise1 b1", "conjunction", "100.00", "1", "100", "Maybe", "Specific", "150.00"},
    };
    EXPECT_EQ(un_marked(result), golden);
}

// A conjunction's input names all of its premises: those of the input
// filter lead, then the others, each group in field order (Rule before
// Noise1); a filter naming none of them leaves the conjunction out.
TEST_F(HcUnderstand, AConjunctionNamesEveryPremiseTheFilteredOnesFirst)
{
    HCModel *model = jt_fourExamples({{"a0", "b0", "c0"}, {"a0", "b1", "c0"}, {"a1", "b0", "c0"}, {"a1", "b1", "c1"}});
    HCLogicalDataSource *result = jt_resultTable("relations");
    HCJobUnderstand *job = un_job(model, result);
    job->setFilterOptions(0xFF, 0xFF, 0x1, 0, 0, 0, 1); // conjunctions only
    const struct {
        std::vector<const char *> filter;
        std::vector<std::string> inputs;
    } cases[] = {
        {{}, {"Rule a1 AND Noise1 b1"}},
        {{"Rule a1"}, {"Rule a1 AND Noise1 b1"}},
        {{"Noise1 b1"}, {"Noise1 b1 AND Rule a1"}},
        {{"Noise1 b0", "Noise1 b1"}, {"Noise1 b1 AND Rule a1"}}, // the field Noise1
        {{"Rule a1", "Noise1 b1"}, {"Rule a1 AND Noise1 b1"}},   // both named: field order
        {{"Noise1 b0"}, {}},
        {{"Rule a0", "Rule a1"}, {"Rule a1 AND Noise1 b1"}},
    };
    for (const auto &c : cases) {
        HCStringArray names(static_cast<unsigned>(c.filter.size()));
        std::string trace;
        for (size_t i = 0; i < c.filter.size(); ++i) {
            names(static_cast<unsigned>(i)) = c.filter[i];
            trace += std::string(c.filter[i]) + ";";
        }
        SCOPED_TRACE(trace);
        ASSERT_EQ(job->setInputFilter(names), 0);
        ASSERT_EQ(job->run(), 0) << jt_error(*job);
        std::vector<std::string> inputs;
        for (const UnRow &r : un_rows(result)) {
            EXPECT_FALSE(r[2].empty());
            inputs.push_back(r[1]);
        }
        EXPECT_EQ(inputs, c.inputs);
    }
}

// The same four-example shape with item sets under both outputs: relations
// that are not specific, a negative differentiation, and irrelevant ones
// once the occurrence threshold is raised.
TEST_F(HcUnderstand, SharedItemSetsGiveTheDifferentiationsWorkedOutByHand)
{
    HCModel *model = jt_fourExamples({{"a0", "b0", "c0"}, {"a0", "b1", "c0"}, {"a1", "b0", "c1"}, {"a0", "b0", "c1"}});
    HCLogicalDataSource *result = jt_resultTable("relations");
    HCJobUnderstand *job = un_job(model, result);
    ASSERT_EQ(job->run(), 0) << jt_error(*job);

    // Learning:
    //   c0 #1 a0 b0: premise [a0 b0] x1.
    //   c0 #2 a0 b1: premise [a0] x2, contributions [b0] x1, [b1] x1.
    //   c1 #3 a1 b0: premise [a1 b0] x1.
    //   c1 #4 a0 b0: premise [b0] x2, contributions [a1] x1, [a0] x1 (new).
    // Occurrences: a0 3, b0 3, a1 1, b1 1; 4 examples, 2 outputs, each
    // output 2 examples, so d = 2.
    //   [x] with c = 2, m = 3: p = 100, q = 50,  w = 100 x 100 / 150 = 66.67
    //   [x] with c = 1, m = 3: p = 50,  q = 100, w = 50 x 100 / 150  = 33.33
    //   [x] with c = 1, m = 1: p = 50,  q = 0,   w = 100
    // c0: [a0] 66.67, [b0] 33.33, [b1] 100; c1: [b0] 66.67, [a1] 100,
    // [a0] 33.33. Both outputs' largest weight is 100: impacts stay, cut to
    // whole numbers. [a0] and [b0] stand under both outputs: not specific,
    // differentiation 66.67 - 33.33 = 33.33 for the stronger side and
    // -33.33 for the weaker; [b1] and [a1] are specific, 100 - 0.
    const std::vector<UnRow> golden = {
        {"Class c0", "Rule a0", "", "100.00", "2", "66", "Maybe", "", "33.33"},
        {"Class c0", "Noise1 b0", "", "50.00", "1", "33", "", "", "-33.33"},
        {"Class c0", "Noise1 b1", "", "50.00", "1", "100", "", "Specific", "100.00"},
        {"Class c1", "Noise1 b0", "", "100.00", "2", "66", "Maybe", "", "33.33"},
        {"Class c1", "Rule a1", "", "50.00", "1", "100", "", "Specific", "100.00"},
        {"Class c1", "Rule a0", "", "50.00", "1", "33", "", "", "-33.33"},
    };
    EXPECT_EQ(un_marked(result), golden);

    // With an occurrence threshold of 60 percent the entries seen in half
    // of their output's examples are irrelevant: no numbers.
    // (Set on the model opened for learning: its close keeps it.)
    ASSERT_EQ(model->openPLX(nullptr, HCRB_MODE_LEARN), 0) << jt_error(*model);
    ASSERT_EQ(model->setOccurrenceThreshold(60), 0);
    ASSERT_EQ(model->closePLX(), 0);
    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    std::vector<UnRow> irrelevant = golden;
    for (UnRow &r : irrelevant)
        if (r[3] == "50.00")
            r = {r[0], r[1], r[2], "", "", "", r[6], "Irrelevant", ""};
    EXPECT_EQ(un_marked(result), irrelevant);
}
