// A model taught from table A applied to single examples: the predictions
// of a case and their explanation rows (a committed golden), a model of one
// output value, a missing or broken explanation table; the evaluation of
// rows of table B (outcome texts, whole and percentage scores, a model whose
// prediction table is longer than its output field's values); the ranking
// of the input fields.
#include "job_tables.h"

#include "hcdiscovery.h"
#include "hcpxindex.h"
#include "../../../support/files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

class HcModelPredict : public JtStudyTest {
public:
    // A model taught from table A; Noise2 is also an output when asked.
    HCModel *mp_taught(long rows = 300, bool singleOutput = false, bool noiseOutput = false)
    {
        std::vector<JtRow> table;
        for (long i = 0; i < rows; ++i) {
            table.push_back(jt_row(i, false));
            if (singleOutput)
                table.back().cls = "c0";
        }
        return mp_taughtRows(table, noiseOutput);
    }
    // A model taught from the given rows.
    HCModel *mp_taughtRows(const std::vector<JtRow> &rows, bool noiseOutput = false)
    {
        HCModel *model = jt_model();
        if (noiseOutput) {
            HCFidAndUsageRWGOrderedVector usages;
            usages.insert(HCFidAndUsage{fNoise2, HCUsageOutput});
            model->setFieldsUsage(usages);
        }
        HCLogicalDataSource *a = jt_emptyTable(("A" + std::to_string(++tables_)).c_str());
        HCLogicalDataSourceIterator it(*a, 0);
        EXPECT_EQ(it.open(HCLogicalDataSourceIterator::Insert), 0);
        for (const JtRow &r : rows) {
            HCExample ex = jt_example(r);
            EXPECT_EQ(it.add(ex), 0);
        }
        it.close();
        jt_teach(model, a);
        return model;
    }
    HCExample mp_case(const char *rule, const char *noise1, const char *noise2)
    {
        return jt_example(JtRow{rule, noise1, noise2, ""});
    }
    int tables_ = 0;
    std::string mp_values(const HCExample &ex)
    {
        std::string s;
        for (unsigned v = 0; v < ex.length(); ++v) {
            HCField *f = nullptr;
            topic->getField(ex.getFieldId(v), f);
            s += (v ? " " : "") + std::string(f ? f->getName().data() : "?") + "=" + ex[v].getValue().data();
        }
        return s;
    }
};

TEST_F(HcModelPredict, TwoCasesAndTheirExplanationsEqualTheGolden)
{
    HCModel *model = mp_taught();
    HCLogicalDataSource *why = jt_resultTable("why");
    ASSERT_EQ(model->createWhyLds(why->getId()), 0);
    EXPECT_EQ(jt_columns(why), (std::vector<std::string>{"ID_Example", "why_Output", "why_Input", "why_Conjunction",
                                                         "why_Impact", "why_Required", "why_State"}));
    HCField *out = nullptr;
    ASSERT_EQ(topic->getField(topic->getFieldId("why_Output"), out), 0);
    EXPECT_EQ(out->getUsage(), HCUsageIgnored);

    // The first case is one the model knows; the second has noise values it
    // never saw, so only its rule holds and the conclusion lists that name
    // noise values alone give no rows.
    HCPredictionRWGOrderedVector predictions;
    HCExample first = mp_case("r0", "n1", "m1");
    ASSERT_EQ(model->predictCase(first, predictions, why->getId(), 1), 0) << jt_error(*model);
    ASSERT_EQ(predictions.entries(), 3u);
    EXPECT_EQ(std::string(predictions(0).value.data()), "Class c0");
    EXPECT_GE(predictions(0).score, predictions(1).score);
    EXPECT_GE(predictions(1).score, predictions(2).score);
    size_t firstRows = jt_rows(why).size();
    EXPECT_GT(firstRows, 0u);

    HCExample second = mp_case("r2", "n9", "m9");
    ASSERT_EQ(model->predictCase(second, predictions, why->getId(), 2), 0) << jt_error(*model);
    EXPECT_EQ(std::string(predictions(0).value.data()), "Class c2");

    std::vector<std::string> rows = jt_rows(why);
    std::string all;
    for (const std::string &r : rows)
        all += r + "\n";
    const std::string golden = std::string(TEST_DATA_DIR) + "/workbench/classlib/predict/case_why.txt";
    if (getenv("HC_WRITE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << all;
    EXPECT_EQ(all, test_support::file_bytes(golden));

    // Rows of one prediction come by impact, largest first; a verified
    // input is a value of the case.
    std::map<std::string, long> lastImpact;
    for (const std::string &row : rows) {
        std::vector<std::string> c = jt_split(row);
        c.resize(7);
        std::string key = c[0] + "/" + c[1];
        long impact = std::stol(c[4]);
        if (lastImpact.count(key)) {
            EXPECT_LE(impact, lastImpact[key]) << row;
        }
        lastImpact[key] = impact;
        EXPECT_TRUE(c[5] == "Yes" || c[5] == "Maybe" || c[5].empty()) << row;
        if (c[6] == "V") {
            const HCExample &ex = c[0] == "1" ? first : second;
            bool found = false;
            for (unsigned v = 0; v < ex.length(); ++v) {
                HCField *f = nullptr;
                topic->getField(ex.getFieldId(v), f);
                found = found || c[2] == std::string(f->getName().data()) + " " + ex[v].getValue().data();
            }
            EXPECT_TRUE(found) << row;
        } else {
            EXPECT_EQ(c[6], "I") << row;
        }
    }
    // The second case's unknown noise values verify nothing: every one of
    // its verified rows names its rule.
    for (const std::string &row : rows)
        if (row.rfind("2\t", 0) == 0 && row.size() > 2 && row.substr(row.size() - 2) == "\tV") {
            EXPECT_NE(row.find("\tRule r2\t"), std::string::npos) << row;
        }
    EXPECT_EQ(model->closePLX(), 0);
}

// Premise rows come from an output's premise list, the inputs seen in
// every one of its examples; their reliability is the list's count of
// examples. c0 is learnt from 20 rows that all hold r0, n1 and m1: its
// premise list names the three together (one conjunction), and 20 examples
// are no more than 50, so its rows say "Maybe". c1 is learnt from 60 rows
// that hold r1 with noise values that change: its premise is r1 alone, and
// 60 examples make it "Yes".
TEST_F(HcModelPredict, ASmallOutputGivesMaybeRowsAndAPremiseOfThreeItemsAConjunction)
{
    std::vector<JtRow> rows;
    for (long i = 0; i < 20; ++i)
        rows.push_back({"r0", "n1", "m1", "c0"});
    for (long i = 0; i < 60; ++i)
        rows.push_back({"r1", i % 2 ? "n1" : "n0", (i / 2) % 2 ? "m1" : "m0", "c1"});
    HCModel *model = mp_taughtRows(rows);
    HCLogicalDataSource *why = jt_resultTable("why");
    ASSERT_EQ(model->createWhyLds(why->getId()), 0);
    HCPredictionRWGOrderedVector predictions;
    HCExample known = mp_case("r0", "n1", "m1");
    ASSERT_EQ(model->predictCase(known, predictions, why->getId(), 1), 0) << jt_error(*model);
    EXPECT_EQ(std::string(predictions(0).value.data()), "Class c0");

    std::map<std::string, std::vector<std::vector<std::string>>> byOutput;
    for (const std::string &row : jt_rows(why)) {
        std::vector<std::string> c = jt_split(row);
        c.resize(7);
        byOutput[c[1]].push_back(c);
    }
    // c0: the three items of its premise, each a "Maybe" row of the same
    // conjunction, verified by the case.
    const auto &c0 = byOutput["Class c0"];
    ASSERT_EQ(c0.size(), 3u);
    std::set<std::string> inputs;
    for (const auto &c : c0) {
        inputs.insert(c[2]);
        EXPECT_EQ(c[5], "Maybe");
        EXPECT_FALSE(c[3].empty());
        EXPECT_EQ(c[3], c0[0][3]);
        EXPECT_EQ(c[4], c0[0][4]);
        EXPECT_EQ(c[6], "V");
    }
    EXPECT_EQ(inputs, (std::set<std::string>{"Rule r0", "Noise1 n1", "Noise2 m1"}));
    // c1: its premise r1 ("Yes", single: no conjunction, not verified) and
    // the conclusions the case verifies.
    const auto &c1 = byOutput["Class c1"];
    bool premise = false;
    for (const auto &c : c1) {
        if (c[5].empty())
            continue;
        premise = true;
        EXPECT_EQ(c[2], "Rule r1");
        EXPECT_EQ(c[5], "Yes");
        EXPECT_EQ(c[3], "");
        EXPECT_EQ(c[6], "I");
    }
    EXPECT_TRUE(premise);
    EXPECT_EQ(model->closePLX(), 0);
}

TEST_F(HcModelPredict, EdgeCasesOfACase)
{
    // One output value: one prediction, 5.
    HCModel *single = mp_taught(40, true);
    HCPredictionRWGOrderedVector predictions;
    HCExample ex = mp_case("r1", "n0", "m0");
    EXPECT_EQ(single->predictCase(ex, predictions, -1, 1), 5);
    EXPECT_EQ(predictions.entries(), 1u);
    EXPECT_EQ(single->closePLX(), 0);

    HCModel *model = mp_taught(100);
    // Without an explanation table nothing else is touched.
    ex = mp_case("r1", "n0", "m0");
    EXPECT_EQ(model->predictCase(ex, predictions, -1, 1), 0);
    EXPECT_EQ(predictions.entries(), 3u);

    // A missing explanation table fails before any prediction is read.
    ex = mp_case("r1", "n0", "m0");
    EXPECT_EQ(model->predictCase(ex, predictions, (HC_TYPE_LDS << 16) | 77, 1), -1);
    EXPECT_EQ(predictions.entries(), 0u);
    EXPECT_EQ(jt_error(*model), "15 577 566 model");

    // A table that refuses the rows (made for two columns, mapped to seven)
    // fails the case with 582; the prediction read so far is kept.
    HCLogicalDataSource *narrow = jt_resultTable("narrow");
    HCINT32Array two;
    two.insert(static_cast<INT32>(fRule));
    two.insert(static_cast<INT32>(fNoise1));
    narrow->setMapping(two);
    ASSERT_EQ(narrow->createTable(), 0);
    HCLogicalDataSource *why = jt_resultTable("why");
    ASSERT_EQ(model->createWhyLds(why->getId()), 0);
    HCINT32Array seven;
    why->getMapping(seven);
    narrow->setMapping(seven);
    ex = mp_case("r1", "n0", "m0");
    EXPECT_EQ(model->predictCase(ex, predictions, narrow->getId(), 4), -1);
    EXPECT_EQ(predictions.entries(), 1u);
    EXPECT_EQ(jt_error(*model).substr(0, 13), "15 582 4 narr") << jt_error(*model);

    // createWhyLds needs the source.
    EXPECT_EQ(model->createWhyLds((HC_TYPE_LDS << 16) | 77), -1);
    EXPECT_EQ(model->closePLX(), 0);
}

TEST_F(HcModelPredict, EvaluationOfRowsOfTableB)
{
    HCModel *model = mp_taught();
    // The fields the evaluation job makes.
    long score[3], predicted, expected, differentiation;
    for (long i = 0; i < 3; ++i)
        score[i] = topic->createField(("Score_" + std::to_string(i + 1)).c_str(), HC_VIEW_GENERATED, HCFieldNumber,
                                      HCUsageIgnored);
    predicted = topic->createField("Predicted_Value", HC_VIEW_GENERATED, HCFieldString, HCUsageIgnored);
    expected = topic->createField("Class_", HC_VIEW_GENERATED, HCFieldString, HCUsageIgnored);
    differentiation = topic->createField("Differentiation", HC_VIEW_GENERATED, HCFieldNumber, HCUsageIgnored);
    (void)score;
    (void)predicted;
    (void)expected;
    (void)differentiation;

    ASSERT_EQ(model->initFor(HC_TYPE_JOB_EVALUATE), 0);
    ASSERT_EQ(model->initPlxFieldDef(0), 0);
    ASSERT_EQ(model->initEvaluationResultId(HC_EVAL_SCORES | HC_EVAL_PREDICTED_VALUE | HC_PRED_DIFFERENTIATION), 0);

    struct EvCase {
        long row;          // of table B; -1: no Class value
        int alternate;
        short outcome;
        const char *expectedText;
    };
    const EvCase cases[] = {
        {0, 0, HCRB_OUTCOME_SUCCESS, " Success"},
        {3, 0, HCRB_OUTCOME_FAILURE, " Failure"},
        {13, 1, HCRB_OUTCOME_FAILURE, " Failure"},
        {1, 1, HCRB_OUTCOME_SUCCESS, " Success"},
        {-1, 0, HCRB_OUTCOME_NONE, ""},
    };
    for (const EvCase &c : cases) {
        SCOPED_TRACE(c.row);
        JtRow r = jt_row(c.row < 0 ? 5 : c.row, true);
        if (c.row < 0)
            r.cls = "";
        HCExample in = jt_example(r);
        // Result values of an earlier evaluation are not copied.
        in.add(HCValue(predicted, "stale", ""));
        HCExample out;
        short outcome = -5, index = -5;
        ASSERT_EQ(model->exEvaluation(in, out, &outcome, &index, HC_EVAL_SCORES, c.alternate), 0) << jt_error(*model);
        EXPECT_EQ(outcome, c.outcome);
        std::map<std::string, std::string> got;
        std::string values = mp_values(out);
        for (unsigned v = 0; v < out.length(); ++v) {
            HCField *f = nullptr;
            topic->getField(out.getFieldId(v), f);
            got[f->getName().data()] = out[v].getValue().data();
            if (v >= 4) {
                EXPECT_EQ(out[v].getValue(), out[v].getBinnedValue());
            }
        }
        ASSERT_EQ(out.length(), 4u + 1 + 1 + 3 + 1) << values;
        EXPECT_EQ(out.getFieldId(0), fRule);
        EXPECT_EQ(got["Class_"], (c.row < 0 ? std::string() : r.cls) + c.expectedText) << values;
        EXPECT_EQ(got["Predicted_Value"], "c" + r.rule.substr(1)) << values;
        if (c.row < 0) {
            EXPECT_EQ(index, -1);
        } else {
            RWCString label;
            ASSERT_EQ(model->getOutputCriteriaLabel(static_cast<unsigned short>(index), label), 0);
            EXPECT_EQ(std::string(label.data()), r.cls) << values;
        }
        double sum = 0;
        for (const char *s : {"Score_1", "Score_2", "Score_3"}) {
            const std::string &t = got[s];
            if (c.alternate)
                EXPECT_EQ(t.size() - t.find('.'), 3u) << values;
            else
                EXPECT_EQ(t.find('.'), std::string::npos) << values;
            sum += std::stod(t);
        }
        if (c.alternate) {
            EXPECT_NEAR(sum, 100.0, 0.02) << values;
        }
    }

    // Bad arguments.
    HCExample in = jt_example(jt_row(0, true)), out;
    short o = 0, x = 0;
    EXPECT_EQ(model->exEvaluation(in, out, &o, nullptr, HC_EVAL_SCORES, 0), -1);
    EXPECT_EQ(jt_error(*model), "17 561 160 pnExpectedIndex");
    EXPECT_EQ(model->exEvaluation(in, out, nullptr, &x, HC_EVAL_SCORES, 0), -1);
    EXPECT_EQ(jt_error(*model), "17 561 160 pnPredResult");
    EXPECT_EQ(x, -1);
    EXPECT_EQ(model->closePLX(), 0);
    EXPECT_EQ(model->exEvaluation(in, out, &o, &x, HC_EVAL_SCORES, 0), -1);
    EXPECT_EQ(jt_error(*model), "17 577 160 m_hBxModel");
}

TEST_F(HcModelPredict, EvaluationEntriesBeyondTheOutputsValuesWriteNoScore)
{
    // Noise2 is a second output: the prediction table holds the 3 classes
    // and the 2 noise values, the output field Class only 3 of them.
    HCModel *model = mp_taught(200, false, true);
    ASSERT_EQ(model->getOutputField(), fClass);
    for (long i = 0; i < 5; ++i)
        topic->createField(("Score_" + std::to_string(i + 1)).c_str(), HC_VIEW_GENERATED, HCFieldNumber,
                           HCUsageIgnored);
    ASSERT_EQ(model->initFor(HC_TYPE_JOB_EVALUATE), 0);
    ASSERT_EQ(model->initPlxFieldDef(0), 0);
    EXPECT_EQ(model->getOutputCriteriaCount(), 5);
    ASSERT_EQ(model->initEvaluationResultId(HC_EVAL_SCORES), 0);
    HCExample in = jt_example(jt_row(1, true)), out;
    short outcome = 0, index = 0;
    ASSERT_EQ(model->exEvaluation(in, out, &outcome, &index, HC_EVAL_SCORES, 0), 0) << jt_error(*model);
    long scores = 0;
    for (unsigned v = 0; v < out.length(); ++v) {
        HCField *f = nullptr;
        topic->getField(out.getFieldId(v), f);
        if (std::string(f->getName().data()).rfind("Score_", 0) == 0) {
            ++scores;
            EXPECT_LE(std::stoi(std::string(f->getName().data()).substr(6)), 3) << mp_values(out);
        }
    }
    EXPECT_EQ(scores, 3) << mp_values(out);
    EXPECT_EQ(model->closePLX(), 0);
}

TEST_F(HcModelPredict, TheRulesInputRanksFirst)
{
    HCModel *model = mp_taught();
    HCFieldRankRWGOrderedVector ranks;
    ASSERT_EQ(model->getRankedFields(ranks, 0), 0);
    ASSERT_EQ(ranks.entries(), 3u);
    EXPECT_EQ(ranks(0), (HCFieldRank{fRule, 0.0}));
    EXPECT_EQ(ranks(1), (HCFieldRank{fNoise1, 0.0}));
    EXPECT_EQ(ranks(2), (HCFieldRank{fNoise2, 0.0}));

    ASSERT_EQ(model->getRankedFields(ranks, 1), 0) << jt_error(*model);
    ASSERT_EQ(ranks.entries(), 3u);
    EXPECT_EQ(ranks(0).fieldId, fRule);
    EXPECT_GT(ranks(0).rank, ranks(1).rank);
    EXPECT_GE(ranks(1).rank, ranks(2).rank);
    // What it opened it closed.
    EXPECT_EQ(model->getHandle(), nullptr);
}

TEST_F(HcModelPredict, APredictionSetShorterThanTheTableFailsAfterTheEarlierRanks)
{
    HCModel *model = mp_taught(60);
    // The result columns are made for three values; then the model learns
    // a fourth.
    ASSERT_EQ(model->initFor(HC_TYPE_JOB_DISCOVERY), 0);
    ASSERT_EQ(model->initPlxFieldDef(1), 0);
    ASSERT_EQ(model->initPredictionResultId(HC_PRED_SCORES | HC_PRED_STATES | HC_PRED_DIFFERENTIATION, 0), 0);
    JtRow fourth = jt_row(0, false);
    fourth.cls = "c3";
    HCExample learn = jt_example(fourth);
    ASSERT_EQ(model->addExample(learn), 0);
    EXPECT_EQ(model->getOutputCriteriaCount(), 4);

    HCExample row = mp_case("r1", "n0", "m0");
    EXPECT_EQ(model->exPrediction(row, HC_PRED_SCORES | HC_PRED_STATES | HC_PRED_DIFFERENTIATION, 4, 0), -1);
    // The four values of the case, then value, state and score of the
    // first three ranks; no differentiation.
    ASSERT_EQ(row.length(), 4u + 3 * 3) << mp_values(row);
    EXPECT_EQ(std::string(row[4].getValue().data()), "c1") << mp_values(row);
    EXPECT_EQ(topic->getFieldId("Prediction_4"), -1);
    EXPECT_EQ(model->closePLX(), 0);
}

TEST_F(HcModelPredict, EveryCaseOverANumberFieldThatWasNeverBinned)
{
    // Size is a number field without binner: each of its 150 distinct
    // decimals is a value of the model. Class follows Size (below 0.01:
    // "small"); every case over every value of Size (as the case
    // prediction's "all cases" asks) predicts the class of that size.
    long fSize = -1;
    ASSERT_EQ(topic->generateNumericField(fSize, "Size", 1, HC_VIEW_SOURCE), 0);
    HCLogicalDataSource *a = jt_tableOver("sizes", {fSize, fClass});
    HCLogicalDataSourceIterator it(*a, 0);
    ASSERT_EQ(it.open(HCLogicalDataSourceIterator::Insert), 0);
    std::map<std::string, std::string> classOf;
    for (long i = 0; i < 150; ++i) {
        char size[32];
        snprintf(size, sizeof size, "%.6f", 0.002 + static_cast<double>((i * 37) % 150) * 0.0001);
        const char *cls = strtod(size, nullptr) < 0.01 ? "small" : "large";
        classOf[size] = cls;
        HCExample ex;
        ex.add(HCValue(fSize, size, ""));
        ex.add(HCValue(fClass, cls, ""));
        ASSERT_EQ(it.add(ex), 0);
    }
    it.close();
    HCModel *model = jt_model();
    jt_teach(model, a);
    HCStringArray sizes;
    ASSERT_EQ(model->getFieldValueList(fSize, sizes, 0), 0);
    ASSERT_EQ(sizes.length(), 150u);
    HCPredictionRWGOrderedVector predictions;
    for (unsigned v = 0; v < sizes.length(); ++v) {
        std::string size = sizes(v).str();
        ASSERT_EQ(classOf.count(size), 1u) << size;
        HCExample ex;
        ex.add(HCValue(fSize, size.c_str(), ""));
        ASSERT_GE(model->predictCase(ex, predictions, -1, v + 1), 0) << size;
        ASSERT_GE(predictions.entries(), 1u) << size;
        EXPECT_EQ(predictions(0).value.str(), "Class " + classOf[size]) << size;
    }
    EXPECT_EQ(model->closePLX(), 0);
}

TEST_F(HcModelPredict, EveryCaseOverNeverBinnedFieldsExplainsAsAReadOfEveryAgentsState)
{
    // Two number fields without binner, every value distinct, and the
    // rule; every case over every value of Size, each explained into the
    // table (as the case prediction's "all cases" does), once with the
    // engine's entry index (the agents known to be without a state are not
    // read) and once without it (every agent's state read): the same rows.
    long fSize = -1, fSpread = -1;
    ASSERT_EQ(topic->generateNumericField(fSize, "Size", 1, HC_VIEW_SOURCE), 0);
    ASSERT_EQ(topic->generateNumericField(fSpread, "Spread", 1, HC_VIEW_SOURCE), 0);
    HCLogicalDataSource *a = jt_tableOver("numbers", {fSize, fSpread, fRule, fClass});
    HCLogicalDataSourceIterator it(*a, 0);
    ASSERT_EQ(it.open(HCLogicalDataSourceIterator::Insert), 0);
    for (long i = 0; i < 300; ++i) {
        char size[32], spread[32];
        snprintf(size, sizeof size, "%.6f", 0.002 + static_cast<double>((i * 37) % 300) * 0.0001);
        snprintf(spread, sizeof spread, "%.4f", static_cast<double>((i * 53) % 300) / 7.0);
        const char *rule = i % 3 == 0 ? "r0" : i % 3 == 1 ? "r1" : "r2";
        const char *cls = strtod(size, nullptr) < 0.017 ? "c0" : (i % 5 == 0 ? "c2" : "c1");
        HCExample ex;
        ex.add(HCValue(fSize, size, ""));
        ex.add(HCValue(fSpread, spread, ""));
        ex.add(HCValue(fRule, rule, ""));
        ex.add(HCValue(fClass, cls, ""));
        ASSERT_EQ(it.add(ex), 0);
    }
    it.close();
    HCModel *model = jt_model();
    jt_teach(model, a);
    HCStringArray sizes;
    ASSERT_EQ(model->getFieldValueList(fSize, sizes, 0), 0);
    ASSERT_EQ(sizes.length(), 300u);
    HCLogicalDataSource *why = jt_resultTable("why");
    ASSERT_EQ(model->createWhyLds(why->getId()), 0);
    auto allCases = [&]() {
        EXPECT_EQ(why->deleteAllRows(), 0);
        HCExample ex;
        ex.add(HCValue(fSize, "", ""));
        ex.add(HCValue(fSpread, "", ""));
        ex.add(HCValue(fRule, "r1", ""));
        HCPredictionRWGOrderedVector predictions;
        for (unsigned v = 0; v < sizes.length(); ++v) {
            ex[0].setValue(sizes(v));
            EXPECT_GE(model->predictCase(ex, predictions, why->getId(), v + 1), 0) << jt_error(*model);
        }
        return jt_rows(why);
    };
    const std::vector<std::string> indexed = allCases();
    hc_PxIndexEnable(0);
    const std::vector<std::string> walked = allCases();
    hc_PxIndexEnable(1);
    EXPECT_GT(indexed.size(), sizes.length());
    EXPECT_EQ(indexed, walked);
    // Each case's verified rows name its own size or its rule.
    size_t verified = 0;
    for (const std::string &row : indexed) {
        std::vector<std::string> c = jt_split(row);
        c.resize(7);
        if (c[6] != "V")
            continue;
        ++verified;
        const std::string size = sizes(static_cast<size_t>(std::stol(c[0]) - 1)).str();
        EXPECT_TRUE(c[2] == "Size " + size || c[2] == "Rule r1") << row;
    }
    EXPECT_GT(verified, 0u);
    EXPECT_EQ(model->closePLX(), 0);
}
