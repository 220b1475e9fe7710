// The evaluation job: a model taught from table A evaluates table B; the
// per-row result table, loaded into SQLite, gives the summary's counts and
// percentages by grouping over the expected-outcome column, and the failures
// are exactly B's changed rows. Then the edge cases of a run as one table,
// the error-profile model, the settings and the stored form.
#include "job_tables.h"
#include "model_keeping.h"

#include "hcassistant.h"
#include "hcevaluate.h"
#include "hcpredict.h"
#include "sys_deps.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

const std::vector<std::string> kEvSummaryColumns = {
    "Output",        "Success_Count",        "Success_Percent", "Failure_Count",   "Failure_Percent",
    "Undetermined_Count", "Undetermined_Percent", "No_Pred_Count",   "No_Pred_Percent", "Total_Count"};

// One summary row as SQLite computes it from the result rows.
struct EvGroup {
    long counts[4] = {0, 0, 0, 0};
    double percents[4] = {0, 0, 0, 0};
    long total = 0;
};

// Loads the rows (cells in column order) into an SQLite table "result" of
// text columns c0..cn-1 and groups them by the expected value in column
// `expected` ("value Outcome"); rows with an empty cell are left out.
std::map<std::string, EvGroup> ev_groupInSqlite(const std::vector<std::vector<std::string>> &rows, size_t width,
                                                size_t expected)
{
    std::map<std::string, EvGroup> groups;
    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        return groups;
    std::string create = "CREATE TABLE result(";
    std::string insert = "INSERT INTO result VALUES(";
    for (size_t i = 0; i < width; ++i) {
        create += (i ? ", c" : "c") + std::to_string(i) + " TEXT";
        insert += i ? ", ?" : "?";
    }
    sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt *put = nullptr;
    sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &put, nullptr);
    for (const auto &row : rows) {
        for (size_t i = 0; i < width; ++i)
            sqlite3_bind_text(put, static_cast<int>(i + 1), i < row.size() ? row[i].c_str() : "", -1,
                              SQLITE_TRANSIENT);
        sqlite3_step(put);
        sqlite3_reset(put);
    }
    sqlite3_finalize(put);
    std::string x = "c" + std::to_string(expected);
    std::string query = "SELECT substr(" + x + ", 1, instr(" + x + ", ' ') - 1) AS v, " + "sum(" + x +
                        " LIKE '% Success'), sum(" + x + " LIKE '% Failure'), sum(" + x + " LIKE '% Undet'), sum(" +
                        x + " LIKE '% None'), count(*) FROM result WHERE " + x + " <> '' GROUP BY v";
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(db, query.c_str(), -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW) {
        EvGroup g;
        g.total = sqlite3_column_int64(q, 5);
        for (int k = 0; k < 4; ++k) {
            g.counts[k] = sqlite3_column_int64(q, 1 + k);
            g.percents[k] = g.total ? g.counts[k] * 100.0 / g.total : 0.0;
        }
        groups[reinterpret_cast<const char *>(sqlite3_column_text(q, 0))] = g;
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
    return groups;
}

} // namespace

class HcEvaluate : public JtStudyTest {
public:
    // A model taught from table A, or from rows whose class is given by
    // classOf(row) when set.
    HCModel *ev_taughtModel(long rows = 300, std::function<std::string(const JtRow &)> classOf = nullptr)
    {
        HCModel *model = jt_model();
        std::string name = "A" + std::to_string(++tables_);
        HCLogicalDataSource *a = ev_tableOf(name.c_str(), rows, false, classOf);
        jt_teach(model, a);
        return model;
    }
    HCLogicalDataSource *ev_tableOf(const char *name, long rows, bool test,
                                    std::function<std::string(const JtRow &)> classOf)
    {
        if (!classOf)
            return jt_table(name, rows, test);
        HCLogicalDataSource *t = jt_emptyTable(name);
        HCLogicalDataSourceIterator it(*t, 0);
        EXPECT_EQ(it.open(HCLogicalDataSourceIterator::Insert), 0);
        for (long i = 0; i < rows; ++i) {
            JtRow r = jt_row(i, test);
            r.cls = classOf(r);
            HCExample ex = jt_example(r);
            EXPECT_EQ(it.add(ex), 0);
        }
        it.close();
        return t;
    }
    HCJobEvaluate *ev_job(HCModel *model, HCLogicalDataSource *input, HCLogicalDataSource *result,
                          HCLogicalDataSource *summary)
    {
        HCJobEvaluate *job = HCJobEvaluate::create();
        long id = -1;
        EXPECT_EQ(study.addJob(job, id), 0);
        job->setName("evaluate");
        EXPECT_EQ(job->setModel(model), 0);
        EXPECT_EQ(job->setInputLDS(input), 0);
        if (result) {
            EXPECT_EQ(job->setResultLDS(result), 0);
        }
        if (summary) {
            EXPECT_EQ(job->setSummaryLDS(summary), 0);
        }
        return job;
    }
    std::vector<std::vector<std::string>> ev_cells(HCLogicalDataSource *lds)
    {
        std::vector<std::vector<std::string>> cells;
        for (const std::string &row : jt_rows(lds))
            cells.push_back(jt_split(row));
        return cells;
    }
    int tables_ = 0;
};

TEST_F(HcEvaluate, TableBSummaryAgreesWithTheResultRowsGroupedInSqlite)
{
    HCModel *model = ev_taughtModel();
    HCLogicalDataSource *b = jt_table("B", 100, true);
    HCLogicalDataSource *result = jt_resultTable("result");
    HCLogicalDataSource *summary = jt_resultTable("summary");
    HCJobEvaluate *job = ev_job(model, b, result, summary);
    EXPECT_EQ(job->getReportMask(), 13);
    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    EXPECT_EQ(job->getStatus(), JobDone);
    unsigned long progress = 0;
    job->getProgress(&progress, nullptr);
    EXPECT_EQ(progress, 100u);

    const std::vector<std::string> columns = {"Rule",    "Noise1",  "Noise2",  "_Class", "Predicted_Value",
                                              "Differentiation", "Score_1", "Score_2", "Score_3"};
    EXPECT_EQ(jt_columns(result), columns);
    EXPECT_EQ(jt_columns(summary), kEvSummaryColumns);

    auto rows = ev_cells(result);
    ASSERT_EQ(rows.size(), 100u);
    // The failures are exactly the changed rows (numbers ending in 3); the
    // predicted value is the rule's class on every row.
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), columns.size()) << i;
        JtRow r = jt_row(static_cast<long>(i), true);
        bool changed = i % 10 == 3;
        EXPECT_EQ(rows[i][3], r.cls + (changed ? " Failure" : " Success")) << i;
        EXPECT_EQ(rows[i][4], "c" + r.rule.substr(1)) << i;
    }

    std::map<std::string, EvGroup> groups = ev_groupInSqlite(rows, columns.size(), 3);
    auto sums = ev_cells(summary);
    ASSERT_EQ(sums.size(), 4u);
    EvGroup all;
    for (size_t s = 0; s < sums.size(); ++s) {
        ASSERT_EQ(sums[s].size(), kEvSummaryColumns.size());
        // One row per criterion in the order of their values, each named by its
        // output label ("Class c1"), then the total, named by the field.
        const std::string value = sums[s][0].rfind("Class ", 0) == 0 ? sums[s][0].substr(6) : std::string();
        if (s < 3)
            EXPECT_EQ(groups.count(value), 1u) << sums[s][0];
        else
            EXPECT_EQ(sums[s][0], "Class");
        const EvGroup &g = s < 3 ? groups[value] : all;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(sums[s][1 + 2 * k], std::to_string(g.counts[k])) << s << " " << k;
            EXPECT_NEAR(std::stod(sums[s][2 + 2 * k]), g.percents[k], 0.006) << s << " " << k;
            EXPECT_EQ(sums[s][2 + 2 * k].size() - sums[s][2 + 2 * k].find('.'), 3u);
            if (s < 3)
                all.counts[k] += g.counts[k];
        }
        EXPECT_EQ(sums[s][9], std::to_string(g.total));
        if (s < 3) {
            all.total += g.total;
            if (s == 2)
                for (int k = 0; k < 4; ++k)
                    all.percents[k] = all.counts[k] * 100.0 / all.total;
        }
    }
    EXPECT_EQ(all.total, 100);
    EXPECT_EQ(all.counts[1], 10);
    EXPECT_EQ(sums[3][1], "90");
    EXPECT_EQ(sums[3][2], "90.00");
}

// The summary's rows come in the order of their values, whatever order the
// model met them in: texts by their characters, numbers by their size; the
// total last.
struct EvOrderCase {
    const char *name;
    const char *values[3]; // the class of rules r0, r1, r2
    std::vector<std::string> rows;
};

TEST_F(HcEvaluate, SummaryRowsComeInTheOrderOfTheirValues)
{
    const EvOrderCase cases[] = {
        {"texts", {"zeta", "alpha", "mid"}, {"Class alpha", "Class mid", "Class zeta", "Class"}},
        {"numbers", {"10", "9", "2"}, {"Class 2", "Class 9", "Class 10", "Class"}},
    };
    int n = 0;
    for (const EvOrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto classOf = [&c](const JtRow &r) { return std::string(c.values[r.rule[1] - '0']); };
        const std::string tag = std::to_string(++n);
        HCLogicalDataSource *summary = jt_resultTable(("so" + tag).c_str());
        HCJobEvaluate *job =
            ev_job(ev_taughtModel(300, classOf), ev_tableOf(("BO" + tag).c_str(), 30, false, classOf), nullptr, summary);
        ASSERT_EQ(job->run(), 0) << jt_error(*job);
        std::vector<std::string> labels;
        for (const auto &row : ev_cells(summary))
            labels.push_back(row.empty() ? std::string() : row[0]);
        EXPECT_EQ(labels, c.rows);
    }
}

// One edge case of a run: the set-up, the run's answer and the tables.
struct EvCase {
    const char *name;
    std::function<HCJobEvaluate *(HcEvaluate &, HCLogicalDataSource *&result, HCLogicalDataSource *&summary)>
        arrange;
    long run;
    JobStatus status;
    std::string error;
    long resultRows;
    long summaryCount; // -1: not looked at
    std::vector<std::string> summaryHas;
};

namespace {

// A summary row whose every example succeeded.
std::string ev_allSuccess(const std::string &label, long n)
{
    std::string c = std::to_string(n);
    return label + "\t" + c + (n ? "\t100.00" : "\t0.00") + "\t0\t0.00\t0\t0.00\t0\t0.00\t" + c;
}

// Rows 0..n-1 of table A whose rule is r.
long ev_rowsOfRule(long n, const char *rule)
{
    long k = 0;
    for (long i = 0; i < n; ++i)
        k += jt_row(i, false).rule == rule;
    return k;
}

long ev_rowsOfNoise(long n, const char *noise)
{
    long k = 0;
    for (long i = 0; i < n; ++i)
        k += jt_row(i, false).noise1 == noise;
    return k;
}

} // namespace

TEST_F(HcEvaluate, EdgeCasesOfARun)
{
    auto twoValued = [](const JtRow &r) { return r.rule == "r1" ? std::string("c1") : std::string("c0"); };
    const std::vector<EvCase> cases = {
        {"two-valued output: three summary rows",
         [&](HcEvaluate &t, HCLogicalDataSource *&, HCLogicalDataSource *&summary) {
             summary = t.jt_resultTable("s1");
             return t.ev_job(t.ev_taughtModel(200, twoValued), t.ev_tableOf("B1", 20, false, twoValued), nullptr,
                             summary);
         },
         0, JobDone, "none", -1, 3,
         {ev_allSuccess("Class c0", 20 - ev_rowsOfRule(20, "r1")), ev_allSuccess("Class c1", ev_rowsOfRule(20, "r1")),
          ev_allSuccess("Class", 20)}},
        {"a value named like the output field: its row is not the total's",
         [&](HcEvaluate &t, HCLogicalDataSource *&, HCLogicalDataSource *&summary) {
             summary = t.jt_resultTable("s9");
             auto named = [](const JtRow &r) { return r.rule == "r1" ? std::string("Class") : std::string("c0"); };
             return t.ev_job(t.ev_taughtModel(200, named), t.ev_tableOf("B9", 20, false, named), nullptr, summary);
         },
         0, JobDone, "none", -1, 3,
         {ev_allSuccess("Class c0", 20 - ev_rowsOfRule(20, "r1")), ev_allSuccess("Class Class", ev_rowsOfRule(20, "r1")),
          ev_allSuccess("Class", 20)}},
        {"a criterion without examples: 0 and 0.00",
         [&](HcEvaluate &t, HCLogicalDataSource *&, HCLogicalDataSource *&summary) {
             summary = t.jt_resultTable("s2");
             return t.ev_job(t.ev_taughtModel(), t.ev_tableOf("B2", 20, false, twoValued), nullptr, summary);
         },
         0, JobDone, "none", -1, 4, {ev_allSuccess("Class c2", 0)}},
        {"rows without criterion written, not counted",
         [&](HcEvaluate &t, HCLogicalDataSource *&result, HCLogicalDataSource *&summary) {
             summary = t.jt_resultTable("s3");
             result = t.jt_resultTable("r3");
             auto unknownSome = [](const JtRow &r) { return r.noise1 == "n0" ? std::string("zz") : r.cls; };
             return t.ev_job(t.ev_taughtModel(), t.ev_tableOf("B3", 20, false, unknownSome), result, summary);
         },
         0, JobDone, "none", 20, 4, {ev_allSuccess("Class", ev_rowsOfNoise(20, "n1"))}},
        {"none counted: 564",
         [&](HcEvaluate &t, HCLogicalDataSource *&result, HCLogicalDataSource *&summary) {
             summary = t.jt_resultTable("s4");
             result = t.jt_resultTable("r4");
             auto unknown = [](const JtRow &) { return std::string("zz"); };
             return t.ev_job(t.ev_taughtModel(), t.ev_tableOf("B4", 10, false, unknown), result, summary);
         },
         -1, JobError, "2 564 0", 10, 0, {}},
        {"empty input: 564",
         [&](HcEvaluate &t, HCLogicalDataSource *&, HCLogicalDataSource *&summary) {
             summary = t.jt_resultTable("s5");
             return t.ev_job(t.ev_taughtModel(), t.jt_emptyTable("E"), nullptr, summary);
         },
         -1, JobError, "2 564 0", -1, 0, {}},
        {"no summary source",
         [&](HcEvaluate &t, HCLogicalDataSource *&, HCLogicalDataSource *&) {
             return t.ev_job(t.ev_taughtModel(), t.jt_table("B6", 10, true), nullptr, nullptr);
         },
         -1, JobError, "2 561 -1 object id", -1, -1, {}},
        {"a model that learnt nothing",
         [&](HcEvaluate &t, HCLogicalDataSource *&, HCLogicalDataSource *&summary) {
             summary = t.jt_resultTable("s7");
             return t.ev_job(t.jt_model(), t.jt_table("B7", 10, true), nullptr, summary);
         },
         -1, JobError, "22 574 0 model", -1, 0, {}},
        {"abort keeps what was written",
         [&](HcEvaluate &t, HCLogicalDataSource *&result, HCLogicalDataSource *&summary) {
             summary = t.jt_resultTable("s8");
             result = t.jt_resultTable("r8");
             HCJobEvaluate *job = t.ev_job(t.ev_taughtModel(), t.jt_table("B8", 30, true), result, summary);
             jt_abortAt(job, 12);
             return job;
         },
         1, JobAborting, "none", 11, 0, {}},
    };
    for (const EvCase &c : cases) {
        SCOPED_TRACE(c.name);
        HCLogicalDataSource *result = nullptr, *summary = nullptr;
        HCJobEvaluate *job = c.arrange(*this, result, summary);
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->run(), c.run);
        EXPECT_EQ(job->getStatus(), c.status);
        std::string error = jt_error(*job);
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        if (result) {
            EXPECT_EQ(static_cast<long>(jt_rows(result).size()), c.resultRows);
        }
        if (c.summaryCount < 0)
            continue;
        std::vector<std::string> sums = jt_rows(summary);
        EXPECT_EQ(static_cast<long>(sums.size()), c.summaryCount);
        for (const std::string &row : c.summaryHas)
            EXPECT_NE(std::find(sums.begin(), sums.end(), row), sums.end()) << row;
    }
}

TEST_F(HcEvaluate, TheErrorProfileModelLearnsTheOutcomesAndItsUsersStartAgain)
{
    HCModel *model = ev_taughtModel();
    HCModel *profile = study.createModel();
    profile->setName("profile");
    HCLogicalDataSource *b = jt_table("B", 100, true);
    HCLogicalDataSource *summary = jt_resultTable("summary");
    HCJobEvaluate *job = ev_job(model, b, nullptr, summary);
    ASSERT_EQ(job->setErrorProfileModel(profile), 0);
    EXPECT_EQ(job->isUses(profile->getId()), 1);

    // A prediction job over the profile model, done before the evaluation.
    HCJobPredict *user = HCJobPredict::create();
    long id = -1;
    ASSERT_EQ(study.addJob(user, id), 0);
    user->setModel(profile);
    user->abort(); // Aborting: any status but Not Started
    ASSERT_EQ(user->getStatus(), JobAborting);

    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    EXPECT_EQ(user->getStatus(), JobNotStarted);

    // Its output criteria are the "_Class" labels of the outcomes met.
    std::vector<std::string> labels;
    unsigned short n = profile->getOutputCriteriaCount();
    for (unsigned short i = 0; i < n; ++i) {
        RWCString label;
        ASSERT_EQ(profile->getOutputCriteriaLabel(i, label), 0);
        labels.push_back(label.data());
    }
    profile->closePLX();
    std::sort(labels.begin(), labels.end());
    std::vector<std::string> expected;
    for (const char *cls : {"c0", "c1", "c2"})
        for (const char *outcome : {" Failure", " Success"})
            expected.push_back(std::string(cls) + outcome);
    EXPECT_EQ(labels, expected);

    EXPECT_EQ(job->setErrorProfileModel(nullptr), 0);
    EXPECT_EQ(job->getErrorProfileModelId(), -1);
}

TEST_F(HcEvaluate, AMissingCompanionFieldEndsInError)
{
    HCModel *model = ev_taughtModel();
    HCModel *profile = study.createModel();
    profile->setName("profile");
    // The input table lacks the output column: prepare makes no "_Class".
    HCLogicalDataSource *inputs = jt_tableOver("inputs", {fRule, fNoise1, fNoise2});
    HCJobEvaluate *job = ev_job(model, inputs, nullptr, jt_resultTable("summary"));
    ASSERT_EQ(job->setErrorProfileModel(profile), 0);
    ASSERT_EQ(topic->getFieldId("_Class"), -1);
    EXPECT_EQ(job->run(), -1);
    EXPECT_EQ(job->getStatus(), JobError);
    EXPECT_EQ(jt_error(*job), "2 577 160 _output");
}

TEST_F(HcEvaluate, SettingsUsesNotificationsAndTheStoredForm)
{
    settings.setIntSetting("AlternateScoring", 1L);
    HCModel *model = jt_model();
    HCModel *profile = study.createModel();
    HCLogicalDataSource *b = jt_table("B", 5, true);
    HCLogicalDataSource *result = jt_resultTable("result");
    HCLogicalDataSource *summary = jt_resultTable("summary");
    HCJobEvaluate *job = ev_job(model, b, result, summary);
    EXPECT_EQ(job->getAlternateScoring(), 1);
    EXPECT_EQ(job->setErrorProfileModel(profile), 0);
    for (long used : {model->getId(), b->getId(), result->getId(), summary->getId(), profile->getId()})
        EXPECT_EQ(job->isUses(used), 1) << std::hex << used;
    EXPECT_EQ(job->isUses(-1), 0);
    EXPECT_EQ(job->setResultLDS(nullptr), -1);
    EXPECT_EQ(jt_error(*job), "3 561 160 pLDS");
    EXPECT_EQ(job->setSummaryLDS(nullptr), -1);
    EXPECT_EQ(jt_error(*job), "4 561 160 pLDS");
    HCModel *loose = HCModel::create();
    EXPECT_EQ(job->setErrorProfileModel(loose), -1);
    HCModel::destroy(loose);

    for (short what : {HC_NOTIFY_FIELD_CHANGED, HC_NOTIFY_MODEL_FORGOT}) {
        job->abort();
        job->handleNotification(b->getId(), what);
        EXPECT_EQ(job->getStatus(), JobAborting);
        job->handleNotification(model->getId(), what);
        EXPECT_EQ(job->getStatus(), JobNotStarted);
    }

    job->setOccurrenceThreshold(12.5);
    job->setDiscriminationThreshold(30.0);
    job->setReportMask(5);
    job->setAlternateScoring(0);
    std::string stored;
    HCJobEvaluate *back = jt_readBack(*job, stored);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getOccurrenceThreshold(), 12.5);
    EXPECT_EQ(back->getDiscriminationThreshold(), 30.0);
    EXPECT_EQ(back->getReportMask(), 5);
    EXPECT_EQ(back->getAlternateScoring(), 0);
    EXPECT_EQ(back->getResultLdsId(), result->getId());
    EXPECT_EQ(back->getSummaryLdsId(), summary->getId());
    EXPECT_EQ(back->getErrorProfileModelId(), profile->getId());
    HCJobEvaluate::destroy(back);

    std::ostringstream base(std::ios::binary);
    RWpostream bw(base);
    job->HCJob::writeTo(bw);
    std::ostringstream tail(std::ios::binary);
    RWpostream tw(tail);
    tw << 30.0 << 12.5 << static_cast<unsigned char>(5) << job->getOutputCriteriaCount() << result->getId()
       << summary->getId() << profile->getId() << 0 << 0;
    EXPECT_EQ(stored, base.str() + tail.str());

    // The profile model is read again after a remote run.
    EXPECT_EQ(job->reloadAfterRemote(), -1); // its object file was never written
    EXPECT_EQ(study.save(), 0);
    EXPECT_EQ(job->reloadAfterRemote(), 0);
}

// Tables kept as delimited files in the study folder, as the workbench
// keeps them: a test table that changes between two runs, and result and
// summary tables written by the runs.
class HcEvaluateFiles : public HcEvaluate {
public:
    // Table B's first rows as a comma-separated file with the columns in
    // the given order (names from Rule, Noise1, Noise2, Class).
    void evf_writeB(const std::vector<std::string> &columns, long rows)
    {
        std::string text;
        for (size_t c = 0; c < columns.size(); ++c)
            text += (c ? "," : "") + columns[c];
        text += "\n";
        for (long i = 0; i < rows; ++i) {
            const JtRow r = jt_row(i, true);
            for (size_t c = 0; c < columns.size(); ++c) {
                const std::string &n = columns[c];
                text += (c ? "," : "") + (n == "Rule" ? r.rule : n == "Noise1" ? r.noise1 : n == "Noise2" ? r.noise2 : r.cls);
            }
            text += "\n";
        }
        spit("B.csv", text);
    }
    void evf_spit(const std::string &name, const std::string &bytes) { spit(name, bytes); }
    HCLogicalDataSource *evf_file(const char *file, const char *separator)
    {
        return mk_delimited(study, file, separator);
    }
    // A taught model evaluating B.csv (mapped from its present columns)
    // into evalres.txt and evalsum.txt.
    HCJobEvaluate *evf_job()
    {
        HCLogicalDataSource *b = evf_file("B.csv", ",");
        EXPECT_EQ(b->initDefaultMapping(), 0);
        return ev_job(ev_taughtModel(), b, evf_file("evalres.txt", "\t"), evf_file("evalsum.txt", "\t"));
    }
    // Files of the folder whose names end in the staging suffix.
    bool evf_leftovers()
    {
        return sys_deps_fio_Exist(path(std::string("evalres.txt") + HC_ASCII_STAGED_SUFFIX).c_str()) == 0 ||
               sys_deps_fio_Exist(path(std::string("evalsum.txt") + HC_ASCII_STAGED_SUFFIX).c_str()) == 0;
    }
};

TEST_F(HcEvaluateFiles, ATableWhoseColumnsMovedIsReadByTheirNamesAndOneThatLostAColumnIsRefused)
{
    const std::vector<std::string> inOrder = {"Rule", "Noise1", "Noise2", "Class"};
    evf_writeB(inOrder, 60);
    HCJobEvaluate *job = evf_job();
    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    const std::string results = slurp("evalres.txt"), summary = slurp("evalsum.txt");
    ASSERT_FALSE(results.empty());
    ASSERT_NE(summary.find("Class c1\t"), std::string::npos) << summary;

    // The same rows with the columns in another order: read by name, the
    // same results.
    evf_writeB({"Class", "Noise2", "Rule", "Noise1"}, 60);
    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    EXPECT_EQ(slurp("evalres.txt"), results);
    EXPECT_EQ(slurp("evalsum.txt"), summary);
    EXPECT_EQ(jt_columns(job->getInputLDS()), (std::vector<std::string>{"Class", "Noise2", "Rule", "Noise1"}));
    // Run again over the moved columns: the result table keeps its own.
    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    EXPECT_EQ(slurp("evalres.txt"), results);
    EXPECT_EQ(slurp("evalsum.txt"), summary);

    // A column gone: refused before a row is read, naming the table and
    // the column; the earlier results stay byte for byte.
    evf_writeB({"Class", "Rule", "Noise1"}, 60);
    EXPECT_EQ(job->run(), -1);
    EXPECT_EQ(job->getStatus(), JobError);
    ASSERT_NE(job->getError(), nullptr);
    EXPECT_EQ(job->getError()->getErrorId(), static_cast<unsigned long>(HC_ERR_COLUMNS_CHANGED));
    EXPECT_EQ(std::string(job->getError()->getText().data()), "B.csv");
    EXPECT_EQ(std::string(job->getError()->getSecondText().data()), "'Noise2'");
    EXPECT_EQ(slurp("evalres.txt"), results);
    EXPECT_EQ(slurp("evalsum.txt"), summary);
    EXPECT_FALSE(evf_leftovers());
    // A reader other than a job is refused the same way.
    HCOutputMask mask;
    job->getInputLDS()->getMaskAll(mask);
    HCLogicalDataSourceIterator it(*job->getInputLDS(), mask);
    EXPECT_EQ(it.open(HCLogicalDataSourceIterator::Read), -1);
    ASSERT_NE(it.getError(), nullptr);
    EXPECT_EQ(it.getError()->getErrorId(), static_cast<unsigned long>(HC_ERR_COLUMNS_CHANGED));
}

TEST_F(HcEvaluateFiles, ARunThatDoesNotFinishLeavesEveryResultFileAsItWas)
{
    struct Case {
        const char *name;
        std::function<void(HcEvaluateFiles &, HCJobEvaluate *)> arrange;
        long run;
    };
    const std::vector<Case> cases = {
        {"no row counted (564)",
         [](HcEvaluateFiles &t, HCJobEvaluate *) {
             // Every class unknown to the model.
             std::string text = "Rule,Noise1,Noise2,Class\n";
             for (int i = 0; i < 20; ++i)
                 text += "r1,n0,m0,zz\n";
             t.evf_spit("B.csv", text);
         },
         -1},
        {"aborted", [](HcEvaluateFiles &, HCJobEvaluate *job) { jt_abortAt(job, 12); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        evf_writeB({"Rule", "Noise1", "Noise2", "Class"}, 60);
        HCJobEvaluate *job = evf_job();
        ASSERT_EQ(job->run(), 0) << jt_error(*job);
        const std::string results = slurp("evalres.txt"), summary = slurp("evalsum.txt");
        c.arrange(*this, job);
        EXPECT_EQ(job->run(), c.run);
        EXPECT_EQ(slurp("evalres.txt"), results);
        EXPECT_EQ(slurp("evalsum.txt"), summary);
        EXPECT_FALSE(evf_leftovers());
        job->setStatusCallback(nullptr);
        // The tables read what the last good run wrote.
        EXPECT_EQ(jt_rows(job->getResultLDS()).size(), 60u);
    }
}

// A learnt text input made a Number (as Fields Properties does): the model
// forgets, and the evaluation and the ranking of the fields are refused
// naming the field and both types; a model that learnt nothing is refused
// as such, also when the model is read back from its stored form.
TEST_F(HcEvaluate, AFieldWhoseTypeChangedAfterLearningIsNamedWithBothTypes)
{
    struct Case {
        HCFieldType now;
        const char *error;
    };
    // The error with its second text (the type the field was learnt as).
    auto withLearnt = [](const HCAtom &atom) {
        return jt_error(atom) + (atom.getError() ? " " + std::string(atom.getError()->getSecondText().data()) : "");
    };
    for (const Case &c : {Case{HCFieldNumber, "22 645 0 Noise1 String"}, Case{HCFieldDate, "22 646 0 Noise1 String"}}) {
        HCModel *model = ev_taughtModel();
        HCField *f = nullptr;
        ASSERT_EQ(topic->getField(fNoise1, f), 0);
        f->setFieldType(c.now);
        EXPECT_TRUE(model->isInInitialState());
        HCJobEvaluate *job = ev_job(model, jt_table("B", 10, true), jt_resultTable("result"), jt_resultTable("summary"));
        EXPECT_EQ(job->run(), -1);
        EXPECT_EQ(withLearnt(*job), c.error);
        HCFieldRankRWGOrderedVector ranks;
        EXPECT_EQ(model->getRankedFields(ranks, 1), -1);
        EXPECT_EQ(withLearnt(*model), c.error);
        // Another change of the field leaves the reason as it was; the
        // field's type back to String does not bring the learning back.
        f->setFieldType(HCFieldString);
        EXPECT_EQ(model->getRankedFields(ranks, 1), -1);
        EXPECT_EQ(withLearnt(*model), c.error);

        // Read back from its stored form (a study saved and opened again),
        // the model still names the field and both types.
        std::ostringstream os(std::ios::binary);
        RWpostream w(os);
        ASSERT_EQ(model->writeTo(w), 0);
        HCModel *back = study.createModel();
        {
            std::istringstream is(os.str(), std::ios::binary);
            RWpistream r(is);
            ASSERT_EQ(back->readFrom(r), 0);
        }
        EXPECT_EQ(back->getRankedFields(ranks, 1), -1);
        EXPECT_EQ(withLearnt(*back), c.error);
        HCJobEvaluate *again = ev_job(back, jt_table("B2", 10, true), jt_resultTable("result2"),
                                      jt_resultTable("summary2"));
        EXPECT_EQ(again->run(), -1);
        EXPECT_EQ(withLearnt(*again), c.error);

        // The stored form of a model stored before the reason was kept (it
        // ends after the rest) reads as one that learnt nothing; a reason
        // with a type no field has is a damaged file.
        const std::string whole = os.str();
        RWCString name = "Noise1";
        std::ostringstream tail(std::ios::binary);
        {
            RWpostream t(tail);
            t << name << static_cast<int>(HCFieldString) << static_cast<int>(c.now);
        }
        ASSERT_GT(whole.size(), tail.str().size());
        ASSERT_EQ(whole.substr(whole.size() - tail.str().size()), tail.str());
        const std::string before = whole.substr(0, whole.size() - tail.str().size());
        std::ostringstream damaged(std::ios::binary);
        {
            RWpostream t(damaged);
            t << name << static_cast<int>(HCFieldString) << 7;
        }
        struct Stored {
            std::string bytes;
            long read;
            const char *error;
        };
        for (const Stored &st : {Stored{before, 0, "22 574 0 model"}, Stored{before + damaged.str(), -1, ""}}) {
            HCModel *old = study.createModel();
            std::istringstream is(st.bytes, std::ios::binary);
            RWpistream r(is);
            EXPECT_EQ(old->readFrom(r), st.read);
            if (st.read == 0) {
                EXPECT_EQ(old->getRankedFields(ranks, 1), -1);
                EXPECT_EQ(jt_error(*old), st.error);
            }
        }
    }
    // A model never taught is refused as one that learnt nothing.
    HCModel *fresh = jt_model();
    HCFieldRankRWGOrderedVector ranks;
    EXPECT_EQ(fresh->getRankedFields(ranks, 1), -1);
    EXPECT_EQ(jt_error(*fresh), "22 574 0 model");
}

// A result table the study made is the study's to make again, also after
// the program started anew: the discovery run again over fewer inputs,
// the evaluation writes its table with the columns it has now. A table of
// someone else's that does not fit is left as it is, and the error names
// it.
TEST_F(HcEvaluateFiles, AResultTableTheStudyMadeIsMadeAgainAfterARestartAndAnotherIsLeftAlone)
{
    evf_writeB({"Rule", "Noise1", "Noise2", "Class"}, 200);
    HCLogicalDataSource *b = evf_file("B.csv", ",");
    ASSERT_EQ(b->initDefaultMapping(), 0);
    HCModel *model = jt_model();
    jt_teach(model, b);
    HCJobEvaluate *job = ev_job(model, b, evf_file("evalres.txt", "\t"), evf_file("evalsum.txt", "\t"));
    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    ASSERT_EQ(slurp("evalres.txt").rfind("Rule\tNoise1\tNoise2\t", 0), 0u) << slurp("evalres.txt");
    const long jobId = job->getId();
    ASSERT_EQ(study.save(), 0);

    // The program starts again: the study as it was saved.
    HCStudyManager back;
    ASSERT_EQ(back.setPath(dir.c_str()), 0);
    back.setDefaultSettings(&settings);
    ASSERT_EQ(back.load(), 0);
    auto *evaluate = static_cast<HCJobEvaluate *>(back.getObject(jobId, 1));
    ASSERT_NE(evaluate, nullptr);
    HCDiscoveryJob *discovery = nullptr;
    HCStudyIterator jobs(back, HC_TYPE_JOB_DISCOVERY);
    for (HCJob *j = nullptr; jobs.getNextJob(j) == 0 && j; j = nullptr)
        discovery = static_cast<HCDiscoveryJob *>(j);
    ASSERT_NE(discovery, nullptr);
    // Noise2 no longer an input and the model told to forget: it learns
    // again, and the evaluation's result table loses the column.
    ASSERT_EQ(back.getTopic()->setFieldUsage(fNoise2, HCUsageIgnored), 0);
    auto *model2 = static_cast<HCModel *>(back.getObject(model->getId(), 3));
    ASSERT_NE(model2, nullptr);
    ASSERT_EQ(model2->forgetEverything(), 0);
    ASSERT_EQ(discovery->getStatus(), JobNotStarted);
    ASSERT_EQ(discovery->run(), 0) << jt_error(*discovery);
    ASSERT_EQ(evaluate->run(), 0) << jt_error(*evaluate);
    EXPECT_EQ(slurp("evalres.txt").rfind("Rule\tNoise1\t_Class\t", 0), 0u) << slurp("evalres.txt");

    // A table the study did not make, of other columns: kept, and named.
    const std::string mine = "Day\tWeather\r\nMonday\tsun\r\n";
    evf_spit("mine.txt", mine);
    HCLogicalDataSource *other = mk_delimited(back, "mine.txt", "\t");
    ASSERT_EQ(evaluate->setResultLDS(other), 0);
    EXPECT_EQ(evaluate->run(), -1);
    const HCError *root = evaluate->getError();
    while (root && root->getRelatedError())
        root = root->getRelatedError();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getErrorId(), static_cast<unsigned long>(HC_ERR_TABLE_MISMATCH));
    EXPECT_EQ(std::string(root->getText().data()), "mine.txt");
    EXPECT_EQ(slurp("mine.txt"), mine);
    back.deleteObjects();
}

// A failed run over a table whose file was moved away keeps what the model
// learnt (model_keeping.h).
TEST_F(HcEvaluateFiles, AFailedRunOverAFileMovedAwayKeepsTheLearntModel)
{
    evf_writeB({"Rule", "Noise1", "Noise2", "Class"}, 200);
    HCLogicalDataSource *b = evf_file("B.csv", ",");
    ASSERT_EQ(b->initDefaultMapping(), 0);
    const std::string here = path("B.csv"), away = path("B.away");
    mk_failedRunKeepsTheModel(
        study, settings, b, fClass, [&](HCLogicalDataSource &) { ASSERT_EQ(rename(here.c_str(), away.c_str()), 0); },
        [&](HCLogicalDataSource &) { ASSERT_EQ(rename(away.c_str(), here.c_str()), 0); });
}

// The columns only an evaluation's result and summary tables carry are
// told apart from the study's fields; once a result table is read by a
// task (as the clustering iterations read theirs), its columns are study
// fields too.
TEST_F(HcEvaluateFiles, TheFieldsOnlyResultTablesCarryAreToldApart)
{
    evf_writeB({"Rule", "Noise1", "Noise2", "Class"}, 60);
    HCJobEvaluate *job = evf_job();
    job->setReportMask(HC_EVAL_SCORES | HC_EVAL_PREDICTED_VALUE);
    EXPECT_TRUE(hc_resultOnlyFields(study).empty()); // nothing mapped yet
    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    std::set<std::string> names;
    for (long id : hc_resultOnlyFields(study)) {
        HCField *f = nullptr;
        ASSERT_EQ(topic->getField(id, f), 0);
        names.insert(f->getName().data());
    }
    for (const char *result : {"_Class", "Predicted_Value", "Score_1", "Success_Count", "Total_Count"})
        EXPECT_EQ(names.count(result), 1u) << result;
    for (const char *input : {"Rule", "Noise1", "Noise2", "Class"})
        EXPECT_EQ(names.count(input), 0u) << input;

    HCDiscoveryJob *again = HCDiscoveryJob::create();
    long id = -1;
    ASSERT_EQ(study.addJob(again, id), 0);
    again->setModel(jt_model());
    again->setInputLDS(job->getResultLDS());
    const std::set<long> left = hc_resultOnlyFields(study);
    EXPECT_EQ(left.count(topic->getFieldId("Predicted_Value")), 0u);
    EXPECT_EQ(left.count(topic->getFieldId("Success_Count")), 1u); // the summary is still no one's input
}
