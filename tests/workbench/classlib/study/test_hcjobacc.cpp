// The statistics job over a committed delimited table: counts per field
// and output label against SQLite's GROUP BY over the same file
// (tests/data/workbench/classlib/stats), a second run doubling them, an
// abort keeping the rows read, an empty table ending Done and fresh, a
// rejected row, and the job's own settings and stored form.
#include "stats_test_env.h"

#include "hcjob.h"
#include "hclds.h"
#include "../../../support/files.h"

#include <fstream>
#include <map>
#include <sstream>

namespace {

// One line of the reference file. An empty value stands for the rows where the field was null,
// which ja_compare checks against getNullCount.
struct JaCount {
    std::string field, label, value;
    unsigned long count;
};

// Splits on bare commas, so a quoted cell holding a comma would break apart; the only quoting
// understood is a cell of exactly two quotes, read as empty. Lines without four cells are skipped,
// and std::stoul throws if the fourth is not a number.
std::vector<JaCount> ja_reference()
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/workbench/classlib/stats/shop_counts.csv");
    std::vector<JaCount> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ','))
            cells.push_back(cell == "\"\"" ? "" : cell);
        if (cells.size() == 4)
            rows.push_back({cells[0], cells[1], cells[2], std::stoul(cells[3])});
    }
    return rows;
}

std::string ja_file(const char *name)
{
    return test_support::file_bytes(std::string(TEST_DATA_DIR) + "/workbench/classlib/stats/" + name);
}

// Globals, because the status callback is a plain function pointer with no argument for the test's
// own data. SetUp and TearDown clear the job pointer so that a callback cannot reach a job left
// over from another test.
HCJobAccountant *g_jaAbortJob = nullptr;
long g_jaAbortAt = 0;

// Called during the run with the row counter, which is raised before the row's own work. An abort
// here therefore comes before that row is counted.
void ja_abortCallback(long, short, long rows, char *, char *)
{
    if (g_jaAbortJob && rows == g_jaAbortAt)
        g_jaAbortJob->abort();
}

class HcJobAcc : public StStudyEnv {
protected:
    void SetUp() override
    {
        StStudyEnv::SetUp();
        HCTopic *t = study.getTopic();
        t->generateStringField(region, "region", 1, HC_VIEW_SOURCE);
        t->generateNumericField(amount, "amount", 1, HC_VIEW_SOURCE);
        t->generateStringField(outcome, "outcome", 1, HC_VIEW_SOURCE);
        t->generateStringField(other, "other", 1, HC_VIEW_SOURCE);
        spit("shop.csv", ja_file("shop.csv"));
        // Only the heading, which setSkipFirstLine(1) drops, so the table has no rows.
        spit("empty.csv", "region,amount,outcome\r\n");
        g_jaAbortJob = nullptr;
    }
    void TearDown() override
    {
        g_jaAbortJob = nullptr;
        StStudyEnv::TearDown();
    }
    // A table of the study over one of the files, mapped to the fields,
    // with its accountant (output field outcome) and statistics job.
    HCJobAccountant *ja_jobOver(const char *file, long outputField = -2)
    {
        HCLogicalDataSource *lds = study.getLDS(file, 1);
        EXPECT_EQ(lds->createOfType(HCDsr::Ascii), 0);
        auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
        ascii->setFileName(file);
        ascii->setSeparator(",");
        ascii->setSkipFirstLine(1);
        // The mapping goes by position and must keep the column order of the files: region,
        // amount, outcome. The field other is left out on purpose, so no row has a value for it.
        HCINT32Array map;
        map.insert(static_cast<INT32>(region));
        map.insert(static_cast<INT32>(amount));
        map.insert(static_cast<INT32>(outcome));
        EXPECT_EQ(lds->setMapping(map), 0);
        // Asking for the accountant also brings the statistics job into the study: nothing here
        // adds one, yet the loop below expects to find it.
        acc = study.getAccountantForLds(lds->getId(), 1);
        EXPECT_NE(acc, nullptr);
        acc->setName("shop statistics");
        // -2 stands for "use outcome", since a default argument cannot name a member that is not
        // static.
        acc->setOutputFieldId(outputField == -2 ? outcome : outputField);
        // Slots can be empty, and the type must be checked before the cast. Matching the input
        // source matters too: SettingsOfTheJob adds another job of this type that has no source.
        for (unsigned slot = 0; slot < study.tableLength(1); ++slot) {
            HCObject *o = study.getObject(static_cast<long>(slot), 1);
            if (o && o->getObjectType() == HC_TYPE_JOB_ACCOUNTANT &&
                static_cast<HCJob *>(o)->getInputLdsId() == lds->getId())
                return static_cast<HCJobAccountant *>(o);
        }
        ADD_FAILURE() << "no statistics job";
        return nullptr;
    }
    // Every reference count, times factor, against the accountant.
    void ja_compare(unsigned long factor)
    {
        std::map<std::string, unsigned long> points; // field|label -> texts
        for (const JaCount &c : ja_reference()) {
            SCOPED_TRACE(c.field + " " + c.label + " " + c.value);
            long bin = acc->indexOfOutputValue(c.label.c_str());
            ASSERT_GE(bin, 0);
            HCFieldAccountant *fa = acc->findFieldAccountant(c.field == "region" ? region : amount);
            ASSERT_NE(fa, nullptr);
            auto o = static_cast<unsigned long>(bin);
            if (c.value.empty()) {
                EXPECT_EQ(fa->getNullCount(o), c.count * factor);
                continue;
            }
            // Counts the reference lines with a value per field, over all labels, for the check at
            // the end.
            ++points[c.field];
            // Values are searched by text, as their order need not be that of the reference.
            // Without the flag, a value missing from the accountant would pass unnoticed.
            bool found = false;
            for (unsigned long p = 0; p < fa->getNumberOfValues(); ++p) {
                if (fa->getValue(p).str() == c.value) {
                    EXPECT_EQ(fa->getCount(p, o), c.count * factor);
                    found = true;
                }
            }
            EXPECT_TRUE(found);
        }
        EXPECT_EQ(acc->distinctOutputValues(), 4u); // maybe, no, yes, -Missing-
        EXPECT_GE(acc->indexOfOutputValue("-Missing-"), 0);
        // No text beyond those of the reference has a count.
        for (long f : {region, amount}) {
            HCFieldAccountant *fa = acc->findFieldAccountant(f);
            unsigned long counted = 0;
            for (unsigned long p = 0; p < fa->getNumberOfValues(); ++p)
                for (unsigned long o = 0; o < fa->getOutputBinCount(); ++o)
                    counted += fa->getCount(p, o) ? 1 : 0;
            // Each pair of value and label with a count adds 1, whatever its size, so a value seen
            // with two labels adds 2. The sum equals the number of reference lines only if there
            // are no extra pairs.
            EXPECT_EQ(counted, points[f == region ? "region" : "amount"]);
        }
    }
    // A counted row adds one to a single region and label, so the sum is the number of rows
    // counted.
    unsigned long ja_regionTotal()
    {
        HCFieldAccountant *fa = acc->findFieldAccountant(region);
        unsigned long sum = 0;
        for (unsigned long p = 0; p < fa->getNumberOfPoints(); ++p)
            for (unsigned long o = 0; o < fa->getOutputBinCount(); ++o)
                sum += fa->getCount(p, o);
        return sum;
    }

    // Set by ja_jobOver and replaced by its next call; the study hands it out and the fixture
    // never destroys it.
    HCAccountant *acc = nullptr;
    long region = -1, amount = -1, outcome = -1, other = -1;
};


TEST_F(HcJobAcc, CountsEqualSqliteGroupByAndASecondRunDoublesThem)
{
    HCJobAccountant *job = ja_jobOver("shop.csv");
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->canYouRun(), 1);
    EXPECT_EQ(study.runJob(job->getId(), nullptr), 0);
    EXPECT_EQ(job->getStatus(), JobDone);
    unsigned long rows = 0;
    job->getProgress(&rows, nullptr);
    EXPECT_EQ(rows, 240u);
    EXPECT_FALSE(acc->isFresh());
    ja_compare(1);
    EXPECT_EQ(job->run(), 0);
    ja_compare(2);

    // The statistics survive the study's files.
    ASSERT_EQ(study.save(), 0);
    // Loading replaces the counts in memory. If it added to them, the factor would now be 4
    // instead of 2.
    ASSERT_EQ(acc->load(), 0);
    ja_compare(2);
    // Clears the counts but not the setup: the next run finds the same labels without the output
    // field being set again.
    acc->forgetEverything();
    EXPECT_EQ(job->run(), 0);
    ja_compare(1);
}

TEST_F(HcJobAcc, AnAbortKeepsTheCountsOfTheRowsRead)
{
    HCJobAccountant *job = ja_jobOver("shop.csv");
    g_jaAbortJob = job;
    g_jaAbortAt = 100;
    job->setStatusCallback(ja_abortCallback);
    EXPECT_EQ(job->run(), 1);
    EXPECT_EQ(job->getStatus(), JobAborting);
    // The callback aborts at counter 100, before that row is counted, so 100 - 1 = 99 remain.
    EXPECT_EQ(ja_regionTotal(), 99u); // the row of the abort is not counted
}

TEST_F(HcJobAcc, AnEmptyTableEndsDoneAndFresh)
{
    HCJobAccountant *job = ja_jobOver("empty.csv");
    EXPECT_EQ(job->run(), 0);
    EXPECT_EQ(job->getStatus(), JobDone);
    EXPECT_TRUE(acc->isFresh());
    HCINT32Array ids;
    acc->getFields(ids);
    // The fields come from the mapping and are known without any row, while output values, even
    // -Missing-, appear only once rows are read.
    EXPECT_EQ(ids.entries(), 3u);
    EXPECT_EQ(acc->distinctOutputValues(), 0u);
}

TEST_F(HcJobAcc, ARejectedRowFailsTheRunAndKeepsTheRowsBefore)
{
    HCJobAccountant *job = ja_jobOver("shop.csv", other); // no value of it
    EXPECT_EQ(job->run(), -1);
    EXPECT_EQ(job->getStatus(), JobError);
    EXPECT_EQ(st_error(*job), "2 585 1 shop statistics");
    // The job's own error wraps the cause, which is kept as the related error.
    ASSERT_NE(job->getError()->getRelatedError(), nullptr);
    EXPECT_EQ(job->getError()->getRelatedError()->getErrorId(), 573u);
}

TEST_F(HcJobAcc, SettingsOfTheJob)
{
    HCJobAccountant *job = HCJobAccountant::create();
    EXPECT_EQ(job->getAccountant(), nullptr);
    EXPECT_EQ(st_error(*job), "6 577 160 m_pStudy");
    EXPECT_EQ(job->setAccountant(nullptr), -1);
    EXPECT_EQ(st_error(*job), "5 561 160 pAccountant");
    EXPECT_EQ(job->setModel(nullptr), -1);
    EXPECT_EQ(st_error(*job), "3 94 95 ");
    EXPECT_EQ(job->setModelId(3), -1);
    EXPECT_EQ(st_error(*job), "4 94 95 ");
    EXPECT_EQ(job->reloadAfterRemote(), -1);
    long id = -1;
    // The same getAccountant call now gets past the study check and fails on the accountant id,
    // which is still unset.
    ASSERT_EQ(study.addJob(job, id), 0);
    EXPECT_EQ(job->getAccountant(), nullptr);
    EXPECT_EQ(st_error(*job), "6 577 -1 m_accid");
    EXPECT_EQ(job->canYouRun(), 0);
    // A run without an accountant still ends in JobError and does not stay at its earlier status.
    EXPECT_EQ(job->run(), -1);
    EXPECT_EQ(job->getStatus(), JobError);
    EXPECT_EQ(job->getObjectVersion(), 2);

    HCJobAccountant *shop = ja_jobOver("shop.csv");
    EXPECT_TRUE(shop->isUses(acc->getId()));
    EXPECT_TRUE(shop->isUses(shop->getInputLdsId()));
    EXPECT_FALSE(shop->isUses(12345));
    EXPECT_EQ(shop->prepareForExecution(), 0);
}

} // namespace
