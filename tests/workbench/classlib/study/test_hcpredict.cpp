// The prediction job: a model taught from table A predicts table B with the
// default report mask (the columns, a committed golden result, the rule
// followed on every row, percentages that sum to 100 with alternate
// scoring), the edge cases of a run as one table, the settings and the
// stored form.
#include "job_tables.h"
#include "model_keeping.h"

#include "hcdiscovery.h"
#include "hcascii.h"
#include "hcevaluate.h"
#include "hcpredict.h"
#include "textenc.h"
#include "../../../support/files.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

std::string pr_goldenPath(const char *name)
{
    return std::string(TEST_DATA_DIR) + "/workbench/classlib/predict/" + name;
}

const std::vector<std::string> kPrMask11Columns = {
    "Rule",    "Noise1",       "Noise2",  "Class",   "Differentiation", "Prediction_1", "State_1", "Score_1",
    "Prediction_2", "State_2", "Score_2", "Prediction_3", "State_3", "Score_3"};

} // namespace

class HcPredict : public JtStudyTest {
public:
    // A model taught from rows of table A (all in class c0 when single).
    HCModel *pr_taughtModel(long rows = 300, bool single = false)
    {
        HCModel *model = jt_model();
        std::string name = "A" + std::to_string(++tables_);
        HCLogicalDataSource *a = single ? jt_emptyTable(name.c_str()) : jt_table(name.c_str(), rows, false);
        if (single) {
            HCLogicalDataSourceIterator it(*a, 0);
            EXPECT_EQ(it.open(HCLogicalDataSourceIterator::Insert), 0);
            for (long i = 0; i < rows; ++i) {
                JtRow r = jt_row(i, false);
                r.cls = "c0";
                HCExample ex = jt_example(r);
                EXPECT_EQ(it.add(ex), 0);
            }
        }
        jt_teach(model, a);
        return model;
    }
    int tables_ = 0;
    // A delimited table of the study over a file with names (the four
    // fields mapped in order when map is set).
    HCLogicalDataSource *pr_fileTable(const std::string &name, const char *separator, bool map)
    {
        HCLogicalDataSource *lds = study.getLDS(name.c_str(), 1);
        EXPECT_EQ(lds->createOfType(HCDsr::Ascii), 0);
        auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
        ascii->setFileName(name.c_str());
        ascii->setSeparator(separator);
        ascii->setSkipFirstLine(1);
        if (map) {
            HCINT32Array ids;
            for (long id : {fRule, fNoise1, fNoise2, fClass})
                ids.insert(static_cast<INT32>(id));
            EXPECT_EQ(lds->setMapping(ids), 0);
        }
        return lds;
    }
    HCJobPredict *pr_job(HCModel *model, HCLogicalDataSource *input, HCLogicalDataSource *result)
    {
        HCJobPredict *job = HCJobPredict::create();
        long id = -1;
        EXPECT_EQ(study.addJob(job, id), 0);
        job->setName("predict");
        EXPECT_EQ(job->setModel(model), 0);
        EXPECT_EQ(job->setInputLDS(input), 0);
        if (result) {
            EXPECT_EQ(job->setResultLDS(result), 0);
        }
        return job;
    }
};

TEST_F(HcPredict, TableBWithTheDefaultMaskEqualsTheGolden)
{
    HCModel *model = pr_taughtModel();
    HCLogicalDataSource *b = jt_table("B", 100, true);
    HCLogicalDataSource *result = jt_resultTable("result");
    HCJobPredict *job = pr_job(model, b, result);
    EXPECT_EQ(job->getReportMask(), 11);
    EXPECT_EQ(job->getAlternateScoring(), 0);
    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    EXPECT_EQ(job->getStatus(), JobDone);
    EXPECT_EQ(job->getOutputCriteriaCount(), 3);
    EXPECT_EQ(jt_columns(result), kPrMask11Columns);

    std::vector<std::string> rows = jt_rows(result);
    ASSERT_EQ(rows.size(), 100u);
    std::string all;
    for (const std::string &r : rows)
        all += r + "\n";
    if (getenv("HC_WRITE_GOLDEN"))
        std::ofstream(pr_goldenPath("tableB_mask11.txt"), std::ios::binary) << all;
    EXPECT_EQ(all, test_support::file_bytes(pr_goldenPath("tableB_mask11.txt")));

    // Prediction_1 is the rule's class on every row, the changed rows too;
    // the counts are ranked best first and the state of a prediction that
    // was not validated is "U".
    long changed = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::string> c = jt_split(rows[i]);
        ASSERT_EQ(c.size(), kPrMask11Columns.size()) << rows[i];
        JtRow r = jt_row(static_cast<long>(i), true);
        EXPECT_EQ(c[5], "c" + r.rule.substr(1)) << i;
        if (c[5] != c[3])
            ++changed;
        EXPECT_GE(std::stol(c[7]), std::stol(c[10])) << i;
        EXPECT_GE(std::stol(c[10]), std::stol(c[13])) << i;
        for (size_t s : {6u, 9u, 12u})
            EXPECT_TRUE(c[s] == "U" || c[s] == "V") << i;
    }
    EXPECT_EQ(changed, 10);
}

TEST_F(HcPredict, AlternateScoringGivesPercentagesThatSumTo100)
{
    HCModel *model = pr_taughtModel();
    HCLogicalDataSource *result = jt_resultTable("result");
    HCJobPredict *job = pr_job(model, jt_table("B", 100, true), result);
    job->setAlternateScoring(1);
    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    for (const std::string &row : jt_rows(result)) {
        std::vector<std::string> c = jt_split(row);
        ASSERT_EQ(c.size(), kPrMask11Columns.size());
        double sum = std::stod(c[7]) + std::stod(c[10]) + std::stod(c[13]);
        EXPECT_NEAR(sum, 100.0, 0.02) << row;
        // Two decimals.
        EXPECT_EQ(c[7].size() - c[7].find('.'), 3u) << row;
    }
}

// One edge case of a run: what is set up before, what the run gives.
struct PrCase {
    const char *name;
    std::function<void(HcPredict &, HCJobPredict *&, HCLogicalDataSource *&)> arrange;
    long run;
    JobStatus status;
    std::string error;
    long rows;
    std::vector<std::string> columnsAfterInputs;
};

TEST_F(HcPredict, EdgeCasesOfARun)
{
    const std::vector<std::string> single = {"Prediction_1", "State_1", "Score_1"};
    const std::vector<std::string> full(kPrMask11Columns.begin() + 4, kPrMask11Columns.end());
    const std::vector<PrCase> cases = {
        {"one-valued output: no Differentiation",
         [](HcPredict &t, HCJobPredict *&job, HCLogicalDataSource *&result) {
             result = t.jt_resultTable("r1");
             job = t.pr_job(t.pr_taughtModel(60, true), t.jt_table("B1", 30, true), result);
         },
         0, JobDone, "none", 30, single},
        {"second run: the mapping kept, the table emptied",
         [](HcPredict &t, HCJobPredict *&job, HCLogicalDataSource *&result) {
             result = t.jt_resultTable("r2");
             job = t.pr_job(t.pr_taughtModel(), t.jt_table("B2", 30, true), result);
             EXPECT_EQ(job->run(), 0);
             // Another mask would give other columns, were the mapping made
             // again.
             job->setReportMask(1);
         },
         0, JobDone, "none", 30, full},
        {"empty input",
         [](HcPredict &t, HCJobPredict *&job, HCLogicalDataSource *&result) {
             result = t.jt_resultTable("r3");
             job = t.pr_job(t.pr_taughtModel(), t.jt_emptyTable("E"), result);
         },
         -1, JobError, "2 564 0 ", 0, full},
        {"abort before the first row",
         [](HcPredict &t, HCJobPredict *&job, HCLogicalDataSource *&result) {
             result = t.jt_resultTable("r4");
             job = t.pr_job(t.pr_taughtModel(), t.jt_table("B3", 30, true), result);
             jt_abortAt(job, 1);
         },
         -1, JobError, "2 564 0 ", 0, full},
        {"abort later: the rows kept",
         [](HcPredict &t, HCJobPredict *&job, HCLogicalDataSource *&result) {
             result = t.jt_resultTable("r5");
             job = t.pr_job(t.pr_taughtModel(), t.jt_table("B4", 30, true), result);
             jt_abortAt(job, 12);
         },
         1, JobAborting, "none", 11, full},
        {"no result source",
         [](HcPredict &t, HCJobPredict *&job, HCLogicalDataSource *&result) {
             result = nullptr;
             job = t.pr_job(t.pr_taughtModel(), t.jt_table("B5", 30, true), nullptr);
         },
         -1, JobError, "2 561 -1 object id", 0, {}},
        {"a model that learnt nothing",
         [](HcPredict &t, HCJobPredict *&job, HCLogicalDataSource *&result) {
             result = t.jt_resultTable("r7");
             job = t.pr_job(t.jt_model(), t.jt_table("B6", 30, true), result);
         },
         -1, JobError, "22 574 0 model", 0, {}},
    };
    for (const PrCase &c : cases) {
        SCOPED_TRACE(c.name);
        HCJobPredict *job = nullptr;
        HCLogicalDataSource *result = nullptr;
        c.arrange(*this, job, result);
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->run(), c.run);
        EXPECT_EQ(job->getStatus(), c.status);
        std::string error = jt_error(*job);
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        if (!result)
            continue;
        EXPECT_EQ(static_cast<long>(jt_rows(result).size()), c.rows);
        std::vector<std::string> columns = jt_columns(result);
        if (!c.columnsAfterInputs.empty()) {
            ASSERT_GE(columns.size(), 4u);
            EXPECT_EQ(std::vector<std::string>(columns.begin() + 4, columns.end()), c.columnsAfterInputs);
        }
    }
}

TEST_F(HcPredict, AlternateScoringFromTheSettingsUnlessSetByHand)
{
    settings.setIntSetting("AlternateScoring", 1L);
    HCLogicalDataSource *result = jt_resultTable("result");
    HCJobPredict *fromSettings = HCJobPredict::create();
    HCJobPredict *byHand = HCJobPredict::create();
    long id = -1;
    ASSERT_EQ(study.addJob(fromSettings, id), 0);
    ASSERT_EQ(study.addJob(byHand, id), 0);
    byHand->setAlternateScoring(0);
    EXPECT_EQ(fromSettings->setResultLDS(result), 0);
    EXPECT_EQ(byHand->setResultLDS(result), 0);
    EXPECT_EQ(fromSettings->getAlternateScoring(), 1);
    EXPECT_EQ(byHand->getAlternateScoring(), 0);
    settings.setIntSetting("AlternateScoring", 0L);
    fromSettings->setResultLDS(result);
    EXPECT_EQ(fromSettings->getAlternateScoring(), 0);

    EXPECT_EQ(byHand->setResultLDS(nullptr), -1);
    EXPECT_EQ(jt_error(*byHand), "3 561 160 pLDS");
    EXPECT_EQ(byHand->setAccountant(nullptr), -1);
    EXPECT_EQ(jt_error(*byHand), "4 561 160 pAcc");
    EXPECT_EQ(byHand->getAccountant(), nullptr);
}

TEST_F(HcPredict, UsesNotificationsAndTheStoredForm)
{
    HCModel *model = jt_model();
    HCLogicalDataSource *b = jt_table("B", 5, true);
    HCLogicalDataSource *result = jt_resultTable("result");
    HCAccountant *acc = nullptr;
    ASSERT_NE(acc = study.getAccountant("acc", 1), nullptr);
    HCJobPredict *job = pr_job(model, b, result);
    EXPECT_EQ(job->setAccountant(acc), 0);
    EXPECT_EQ(job->getAccountant(), acc);
    for (long used : {model->getId(), b->getId(), result->getId(), acc->getId()})
        EXPECT_EQ(job->isUses(used), 1) << std::hex << used;
    EXPECT_EQ(job->isUses(-1), 0);
    EXPECT_EQ(job->canYouRun(), 1);

    // The model's fields (2) or learnt state (4) changed: Not Started.
    for (short what : {HC_NOTIFY_FIELD_CHANGED, HC_NOTIFY_MODEL_FORGOT}) {
        job->abort(); // Aborting
        job->handleNotification(b->getId(), what);
        EXPECT_EQ(job->getStatus(), JobAborting);
        job->handleNotification(model->getId(), what);
        EXPECT_EQ(job->getStatus(), JobNotStarted);
    }
    job->abort();
    job->handleNotification(model->getId(), HC_NOTIFY_FIELD_ADDED);
    EXPECT_EQ(job->getStatus(), JobAborting);

    job->setOccurrenceThreshold(12.5);
    job->setDiscriminationThreshold(30.0);
    job->setReportMask(3);
    job->setAlternateScoring(1);
    job->setKeepResultMapping(0);
    std::string stored;
    HCJobPredict *back = jt_readBack(*job, stored);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getOccurrenceThreshold(), 12.5);
    EXPECT_EQ(back->getDiscriminationThreshold(), 30.0);
    EXPECT_EQ(back->getReportMask(), 3);
    EXPECT_EQ(back->getAlternateScoring(), 1);
    EXPECT_EQ(back->getKeepResultMapping(), 0);
    EXPECT_EQ(back->getResultLdsId(), result->getId());
    EXPECT_EQ(back->getAccountantId(), acc->getId());
    EXPECT_EQ(back->getModelId(), model->getId());
    EXPECT_EQ(back->reloadAfterRemote(), 0); // no accountant cached
    HCJobPredict::destroy(back);

    // The stored fields after the job's part, in their order.
    std::ostringstream base(std::ios::binary);
    RWpostream bw(base);
    job->HCJob::writeTo(bw);
    std::ostringstream tail(std::ios::binary);
    RWpostream tw(tail);
    tw << 30.0 << 12.5 << static_cast<unsigned char>(3) << job->getOutputCriteriaCount() << result->getId()
       << acc->getId() << 1 << 0 << 0;
    EXPECT_EQ(stored, base.str() + tail.str());
}

namespace {

// The rows an accountant counted for one field: every point, null and
// other of every output bin.
unsigned long pr_counted(HCAccountant *acc, long field)
{
    HCFieldAccountant *fa = acc->findFieldAccountant(field);
    if (!fa)
        return 0;
    unsigned long n = 0;
    for (unsigned long bin = 0; bin < fa->getOutputBinCount(); ++bin) {
        n += fa->getNullCount(bin) + fa->getOthersCount(bin);
        for (unsigned long p = 0; p < fa->getNumberOfPoints(); ++p)
            n += fa->getCount(p, bin);
    }
    return n;
}

} // namespace

TEST_F(HcPredict, TheAccountantCountsEveryResultRow)
{
    HCModel *model = pr_taughtModel();
    // Before any job made score columns there is no "Score_1" to count:
    // the set-up fails, and so does the first row the accountant cannot
    // take.
    HCLogicalDataSource *states = jt_resultTable("states");
    HCAccountant *other = study.getAccountant("other", 1);
    HCJobPredict *noScores = pr_job(model, jt_table("B2", 5, true), states);
    noScores->setReportMask(HC_PRED_STATES);
    ASSERT_EQ(noScores->setAccountant(other), 0);
    EXPECT_EQ(noScores->prepareForExecution(), -1);
    EXPECT_EQ(jt_error(*noScores), "1 568 0 Score_%ld");
    EXPECT_EQ(noScores->run(), -1);
    EXPECT_EQ(noScores->getStatus(), JobError);
    EXPECT_EQ(jt_error(*noScores), "2 585 1 other");

    HCLogicalDataSource *result = jt_resultTable("result");
    HCJobPredict *job = pr_job(model, jt_table("B", 40, true), result);
    HCAccountant *acc = study.getAccountant("acc", 1);
    ASSERT_NE(acc, nullptr);
    ASSERT_EQ(job->setAccountant(acc), 0);
    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    HCINT32Array fields;
    acc->getFields(fields);
    std::vector<std::string> names;
    for (unsigned i = 0; i < fields.entries(); ++i) {
        HCField *f = nullptr;
        topic->getField(fields(i), f);
        names.push_back(f ? f->getName().data() : "?");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Rule", "Noise1", "Noise2", "Class", "Score_1"}));
    for (long field : {fRule, fClass, topic->getFieldId("Score_1")})
        EXPECT_EQ(pr_counted(acc, field), 40u) << field;
    EXPECT_EQ(job->reloadAfterRemote(), -1); // its object file was never written
    EXPECT_EQ(study.save(), 0);
    EXPECT_EQ(job->reloadAfterRemote(), 0);
}

namespace {

// The names a table in one encoding gives the rules and the classes.
struct PrNames {
    const char *what;
    std::array<std::string, 3> rules, classes;
};

const PrNames kPrUtf8 = {"UTF-8",
                         {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "Krak\xC3\xB3w", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"},
                         {"Z\xC3\xBCrich", "Gda\xC5\x84sk", "\xCE\x98\xCE\xB5\xCF\x83\xCF\x83\xCE\xB1\xCE\xBB\xCE\xBF\xCE\xBD\xCE\xAF\xCE\xBA\xCE\xB7"}};
const PrNames kPr1252 = {"Windows-1252",
                         {"Krak\xF3w", "Z\xFCrich", "M\xE1laga"},
                         {"K\xF6ln", "Gen\xE8ve", "\xC6" "beltoft \x80"}};

// The cells of each line of a delimited file (lines end in "\r\n").
std::vector<std::vector<std::string>> pr_cells(const std::string &bytes)
{
    std::vector<std::vector<std::string>> lines;
    std::stringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(jt_split(line));
    }
    return lines;
}

} // namespace

// Results are written in the encoding of the table they come from: a UTF-8
// table gives UTF-8 results, a 1252 one 1252, every value byte-equal. A
// model that learnt its values in 1252 from a UTF-8 file (a study stored
// before texts were kept as the file's bytes) still knows them in the
// file's UTF-8, and its results are of one encoding.
TEST_F(HcPredict, ResultsKeepTheEncodingOfTheirInput)
{
    // The 1252 names as a UTF-8 file writes them.
    PrNames inUtf8 = kPr1252;
    inUtf8.what = "the same names in UTF-8";
    for (std::string &n : inUtf8.rules)
        n = textenc_recode(n, 1);
    for (std::string &n : inUtf8.classes)
        n = textenc_recode(n, 1);
    struct Case {
        const PrNames &learnt, &predicted;
        int encoding;
    } cases[] = {
        {kPrUtf8, kPrUtf8, TEXTENC_UTF8},
        {kPr1252, kPr1252, TEXTENC_CP1252},
        {kPr1252, inUtf8, TEXTENC_UTF8},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.learnt.what) + " learnt, " + c.predicted.what + " predicted");
        const std::string tag = std::to_string(++n);
        // A delimited table of the study over the file of rows 0..rows-1.
        auto file = [&](const char *name, const PrNames &names, long rows, bool test) {
            std::string bytes = "Rule\tNoise1\tNoise2\tClass\r\n";
            for (long i = 0; i < rows; ++i) {
                JtRow r = jt_row(i, test);
                bytes += names.rules[r.rule[1] - '0'] + "\t" + r.noise1 + "\t" + r.noise2 + "\t" +
                         names.classes[r.cls[1] - '0'] + "\r\n";
            }
            spit(name, bytes);
            return pr_fileTable(name, "\t", true);
        };
        HCModel *model = jt_model();
        jt_teach(model, file(("a" + tag + ".txt").c_str(), c.learnt, 300, false));
        HCLogicalDataSource *b = file(("b" + tag + ".txt").c_str(), c.predicted, 100, true);
        // A new delimited result table of the study.
        auto output = [&](const std::string &name) { return pr_fileTable(name, "\t", false); };
        const std::string resultName = "res" + tag + ".txt";
        HCLogicalDataSource *result = output(resultName);
        HCJobPredict *job = pr_job(model, b, result);
        ASSERT_EQ(job->run(), 0) << jt_error(*job);

        const std::string bytes = slurp(resultName);
        EXPECT_EQ(textenc_kind(bytes.data(), bytes.size()), c.encoding);
        std::vector<std::vector<std::string>> lines = pr_cells(bytes);
        ASSERT_EQ(lines.size(), 101u);
        EXPECT_EQ(lines[0], kPrMask11Columns);
        // The classes the model knows, in the result's encoding.
        std::set<std::string> known;
        for (const std::string &k : c.learnt.classes)
            known.insert(textenc_recode(k, c.encoding == TEXTENC_UTF8));
        for (size_t i = 1; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].size(), kPrMask11Columns.size()) << i;
            JtRow r = jt_row(static_cast<long>(i - 1), true);
            EXPECT_EQ(lines[i][0], c.predicted.rules[r.rule[1] - '0']) << i;
            EXPECT_EQ(lines[i][3], c.predicted.classes[r.cls[1] - '0']) << i;
            for (size_t p : {5u, 8u, 11u})
                EXPECT_TRUE(lines[i][p].empty() || known.count(lines[i][p])) << i << " " << lines[i][p];
            // The model knows the rule's values, in either encoding, and
            // predicts the rule's class.
            EXPECT_EQ(lines[i][5], textenc_recode(c.learnt.classes[r.rule[1] - '0'], c.encoding == TEXTENC_UTF8)) << i;
        }

        // The evaluation's result and its summary, whose labels put the
        // field's name beside each class.
        HCJobEvaluate *check = HCJobEvaluate::create();
        long id = -1;
        ASSERT_EQ(study.addJob(check, id), 0);
        check->setName("evaluate");
        ASSERT_EQ(check->setModel(model), 0);
        ASSERT_EQ(check->setInputLDS(b), 0);
        ASSERT_EQ(check->setResultLDS(output("eval" + tag + ".txt")), 0);
        ASSERT_EQ(check->setSummaryLDS(output("sum" + tag + ".txt")), 0);
        ASSERT_EQ(check->run(), 0) << jt_error(*check);
        for (const std::string name : {"eval" + tag + ".txt", "sum" + tag + ".txt"}) {
            const std::string written = slurp(name);
            EXPECT_EQ(textenc_kind(written.data(), written.size()), c.encoding) << name;
        }
        std::set<std::string> labels;
        for (const auto &line : pr_cells(slurp("sum" + tag + ".txt")))
            labels.insert(line.empty() ? "" : line[0]);
        for (const std::string &k : known)
            EXPECT_TRUE(labels.count("Class " + k)) << k;
    }
}

// A test table whose columns moved between two runs is read by their names,
// and the result table keeps the columns it was made with: the same bytes
// as before the move, whether the job keeps its result mapping or makes it
// again from the input at each run.
TEST_F(HcPredict, ATableWhoseColumnsMovedGivesTheSameResultFile)
{
    auto writeB = [&](const std::vector<std::string> &columns) {
        std::string text;
        for (size_t c = 0; c < columns.size(); ++c)
            text += (c ? "," : "") + columns[c];
        text += "\n";
        for (long i = 0; i < 80; ++i) {
            const JtRow r = jt_row(i, true);
            for (size_t c = 0; c < columns.size(); ++c) {
                const std::string &n = columns[c];
                text += (c ? "," : "") +
                        (n == "Rule" ? r.rule : n == "Noise1" ? r.noise1 : n == "Noise2" ? r.noise2 : r.cls);
            }
            text += "\n";
        }
        spit("B.csv", text);
    };
    auto file = [&](const std::string &name, const char *separator) {
        return mk_delimited(study, name.c_str(), separator);
    };
    HCModel *model = pr_taughtModel();
    for (int keep : {1, 0}) {
        SCOPED_TRACE("keep the result mapping: " + std::to_string(keep));
        writeB({"Rule", "Noise1", "Noise2", "Class"});
        HCLogicalDataSource *b = file("B" + std::to_string(keep), ",");
        static_cast<HCAsciiDsr *>(b->getPhysicalSource())->setFileName("B.csv");
        ASSERT_EQ(b->initDefaultMapping(), 0);
        const std::string resultName = "predres" + std::to_string(keep) + ".txt";
        HCJobPredict *job = pr_job(model, b, file(resultName, "\t"));
        job->setKeepResultMapping(keep);
        ASSERT_EQ(job->run(), 0) << jt_error(*job);
        const std::string results = slurp(resultName);
        std::vector<std::vector<std::string>> lines = pr_cells(results);
        ASSERT_EQ(lines.size(), 81u);
        ASSERT_GE(lines[0].size(), 4u);
        EXPECT_EQ(std::vector<std::string>(lines[0].begin(), lines[0].begin() + 4),
                  (std::vector<std::string>{"Rule", "Noise1", "Noise2", "Class"}));

        writeB({"Class", "Noise2", "Rule", "Noise1"});
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE("run " + std::to_string(run + 1) + " over the moved columns");
            ASSERT_EQ(job->run(), 0) << jt_error(*job);
            EXPECT_EQ(slurp(resultName), results);
        }
        EXPECT_EQ(jt_columns(b), (std::vector<std::string>{"Class", "Noise2", "Rule", "Noise1"}));
    }
}

// Results keep the decimal commas of a table that writes them (';' between
// values): the input's numbers come back as it wrote them, and the job's
// own numbers (differentiation, scores) are written the same way; a
// comma-separated table of the same rows gives decimal points throughout.
TEST_F(HcPredict, ResultsKeepTheDecimalCommasOfTheirInput)
{
    static const char *const halves[] = {"0,5", "1.250,75"};
    struct Case {
        const char *separator;
        const char *noise[2]; // Noise1 of the result as written
        char point;           // the decimal mark of the result's numbers
    } cases[] = {{";", {"0,5", "1250,75"}, ','}, {",", {"\"0,5\"", "\"1.250,75\""}, '.'}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.separator);
        const std::string tag = std::to_string(++n);
        const char sep = c.separator[0];
        auto file = [&](const std::string &name, long rows, bool test) {
            std::string bytes = std::string("Rule") + sep + "Noise1" + sep + "Noise2" + sep + "Class\r\n";
            for (long i = 0; i < rows; ++i) {
                JtRow r = jt_row(i, test);
                const std::string noise = sep == ',' ? std::string("\"") + halves[r.noise1[1] - '0'] + "\""
                                                     : std::string(halves[r.noise1[1] - '0']);
                bytes += r.rule + sep + noise + sep + r.noise2 + sep + r.cls + "\r\n";
            }
            spit(name, bytes);
            return pr_fileTable(name, c.separator, true);
        };
        HCModel *model = jt_model();
        jt_teach(model, file("ca" + tag + ".txt", 300, false));
        HCLogicalDataSource *b = file("cb" + tag + ".txt", 100, true);
        const std::string resultName = "cres" + tag + ".txt";
        HCLogicalDataSource *result = pr_fileTable(resultName, c.separator, false);
        HCJobPredict *job = pr_job(model, b, result);
        ASSERT_EQ(job->run(), 0) << jt_error(*job);
        std::stringstream in(slurp(resultName));
        std::string line;
        ASSERT_TRUE(static_cast<bool>(std::getline(in, line)));
        int rows = 0, marks = 0;
        for (long i = 0; std::getline(in, line); ++i) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            JtRow r = jt_row(i, true);
            // Noise1 is the second value: after the rule and a separator.
            const std::string rest = line.substr(r.rule.size() + 1);
            const std::string noise = c.noise[r.noise1[1] - '0'];
            EXPECT_EQ(rest.compare(0, noise.size(), noise), 0) << line;
            EXPECT_EQ(rest[noise.size()], sep) << line;
            // The job's own numbers: no decimal point among decimal commas
            // (where commas separate values only their decimal points can
            // be told).
            const std::string tail = rest.substr(noise.size());
            for (size_t k = 1; k + 1 < tail.size() && c.point == ','; ++k)
                if (tail[k] == '.' && isdigit(static_cast<unsigned char>(tail[k - 1])) &&
                    isdigit(static_cast<unsigned char>(tail[k + 1])))
                    ADD_FAILURE() << line;
            for (size_t k = 1; k + 1 < tail.size(); ++k)
                marks += tail[k] == c.point && isdigit(static_cast<unsigned char>(tail[k - 1])) &&
                         isdigit(static_cast<unsigned char>(tail[k + 1]));
            ++rows;
        }
        EXPECT_EQ(rows, 100);
        EXPECT_GT(marks, 0);
    }
}
