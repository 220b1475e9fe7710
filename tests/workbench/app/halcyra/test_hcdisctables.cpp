// The discovery tables dialog's rules without a window: the rows of a
// study, the whole numbers of "% used", and OK over hand-made rows (ratios,
// each table's own mask, a table's tasks removed only when none of its
// buckets is ticked, the cluster-results prediction kept to one task, the
// refusals).
#include "hcdisctables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcaccountant.h"
#include "hcascii.h"
#include "hcassistant.h"
#include "hcassistops.h"
#include "hcpredict.h"
#include "study_jobs.h"
#include "task_study.h"

namespace {

// Recorder behind the `context` pointer of the services: each callback appends what it got to its
// own vector, in call order, so a test can compare a whole vector and thereby also prove that
// nothing more was reported. The pointers are borrowed. `deleted` is only counted by the tests,
// and its entries are not dereferenced.
struct DtLog {
  std::vector<unsigned> messages;
  std::vector<std::pair<unsigned, std::string>> errors;
  std::vector<HCJob *> task_icons;
  std::vector<HCLogicalDataSource *> table_icons;
  std::vector<HCJob *> deleted;
  HCAppSettings *settings = nullptr;
};

// The callbacks are plain functions, so their state comes in through `ctx`. The cast is unchecked:
// `ctx` has to be the DtLog that SetUp puts into `services.context`.
void dt_log_message(unsigned id, void *ctx) { static_cast<DtLog *>(ctx)->messages.push_back(id); }
void dt_log_error(unsigned id, const std::string &arg, HCAtom *, void *ctx) {
  static_cast<DtLog *>(ctx)->errors.emplace_back(id, arg);
}
void dt_log_task_icon(HCJob *job, void *ctx) { static_cast<DtLog *>(ctx)->task_icons.push_back(job); }
void dt_log_table_icon(HCLogicalDataSource *t, void *ctx) { static_cast<DtLog *>(ctx)->table_icons.push_back(t); }
void dt_log_deleted(HCJob *job, void *ctx) { static_cast<DtLog *>(ctx)->deleted.push_back(job); }
HCAppSettings *dt_log_settings(void *ctx) { return static_cast<DtLog *>(ctx)->settings; }

// Returns the first task of the type that has both this model and this table, or null. `j` goes
// back to null before each step, so a call that returns 0 without setting it ends the loop. A
// duplicate would stay unnoticed here, which is why tests also count with dt_jobs.
HCJob *dt_task_of(HCStudyManager &study, long type, HCModel *model, long table_id) {
  HCStudyIterator it(study, type);
  for (HCJob *j = nullptr; it.getNextJob(j) == 0 && j; j = nullptr)
    if (j->getModelId() == model->getId() && j->getInputLdsId() == table_id)
      return j;
  return nullptr;
}

// Counts the tasks of a type across all models and tables, unlike dt_task_of.
int dt_jobs(HCStudyManager &study, long type) { return static_cast<int>(sj_jobs(study, type).size()); }

// A study whose addJob fails with -1 and hands back no usable id, to reach the path where a new
// task cannot be stored.
class RefusingTasksStudy : public HCStudyManager {
public:
  long addJob(HCJob *, long &id) override {
    id = -1;
    return -1;
  }
};


class DiscoveryTablesTest : public ::testing::Test {
protected:
  TsStudy fx;
  DtLog log;
  HcDiscoveryServices services;
  HCModel *model = nullptr;
  HCLogicalDataSource *cars = nullptr;

  void SetUp() override {
    services.message = dt_log_message;
    services.error = dt_log_error;
    services.task_icon = dt_log_task_icon;
    services.table_icon = dt_log_table_icon;
    services.task_deleted = dt_log_deleted;
    services.settings = dt_log_settings;
    services.context = &log;
    log.settings = &fx.settings;
    model = fx.study.getModel("Discovery Model", 1);
    // hc_DiscoveryModel finds the model through this remembered name when it is given null;
    // RowsOfTheStudy forgets the name and then gets null.
    fx.study.remember(model->getId(), "Discovery Model");
    cars = split("Cars", {0.7, 0.3});
  }
  // Makes a table with one bucket per ratio. The array is cleared first so that it holds exactly
  // the given ratios, and bucket numbers follow their order.
  HCLogicalDataSource *split(const char *name, std::vector<double> ratios) {
    HCLogicalDataSource *t = fx.table(name, 10);
    HCSampleArray buckets;
    buckets.clear();
    for (double r : ratios)
      buckets.add(r);
    t->setOutputs(buckets);
    return t;
  }
  // Bit n of the mask stands for bucket n: 1 reads bucket 0, 2 reads bucket 1, 3 reads both. The
  // check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
  HCJob *discovery_on(HCLogicalDataSource *t, unsigned short mask_bits) {
    HCJob *job = fx.discovery(t);
    job->setModel(model);
    HCOutputMask mask;
    mask.mask = mask_bits;
    EXPECT_EQ(job->setInputLDS(t, mask), 0);
    return job;
  }
  // Builds a row as the dialog would hand it over. `percent` is text and is not compared with the
  // table's stored ratio, so a test may pass any input here.
  HcDiscoveryRow row(HCLogicalDataSource *t, long bucket, int used, const char *percent) {
    HcDiscoveryRow r;
    r.table_id = t->getId();
    r.bucket = bucket;
    r.used = used;
    r.name = t->getName().data();
    r.percent = percent;
    return r;
  }
};

TEST_F(DiscoveryTablesTest, RowsOfTheStudy) {
  discovery_on(cars, 1);
  std::vector<HcDiscoveryRow> rows = hc_DiscoveryRows(fx.study, hc_DiscoveryModel(fx.study, nullptr));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].table_id, cars->getId());
  EXPECT_EQ(rows[0].bucket, 0);
  EXPECT_EQ(rows[0].used, 1);
  EXPECT_EQ(rows[0].name, "Cars");
  EXPECT_EQ(rows[0].percent, "70");
  EXPECT_EQ(rows[1].bucket, 1);
  EXPECT_EQ(rows[1].used, 0);
  EXPECT_EQ(rows[1].percent, "30");
  // Another model's rows show no use; a study without the remembered
  // model shows none either.
  HCModel *other = fx.study.getModel("Other", 1);
  for (const HcDiscoveryRow &r : hc_DiscoveryRows(fx.study, other))
    EXPECT_EQ(r.used, 0);
  EXPECT_EQ(hc_DiscoveryModel(fx.study, other), other);
  fx.study.forget("Discovery Model", 3);
  EXPECT_EQ(hc_DiscoveryModel(fx.study, nullptr), nullptr);
}

// The whole number is cut, not rounded (9.99 gives 9), and reading stops at the first character
// that does not fit, so 1e3 gives 1 and text without digits gives 0. No range is applied: 101 and
// -5 come back unchanged, and refusing them is left to hc_ApplyDiscoveryRows.
TEST_F(DiscoveryTablesTest, PercentTexts) {
  struct Case {
    const char *text;
    long whole;
  };
  const Case cases[] = {{"33.5", 33}, {"100", 100}, {"0", 0}, {"101", 101}, {" 7", 7}, {"", 0}, {"abc", 0},
                        {"-5", -5},   {"9.99", 9},  {"1e3", 1}};
  for (const Case &c : cases)
    EXPECT_EQ(hc_DiscoveryWhole(c.text), c.whole) << c.text;
  EXPECT_EQ(hc_DiscoveryPercent(0.7), "70");
  EXPECT_EQ(hc_DiscoveryPercent(0.335), "33.5");
  EXPECT_EQ(hc_DiscoveryPercent(1.0), "100");
}

// A ticked row stores its whole percentage as a ratio: "33.5" becomes 33, then 0.33. Outside 1 to
// 100 the answer is message 148, a return of 0 and an unchanged ratio. The second row carries "0"
// in every case without a message, since it is not ticked.
TEST_F(DiscoveryTablesTest, PercentagesStoredOrRefused) {
  struct Case {
    const char *percent;
    int closes;
    double ratio;
    std::vector<unsigned> messages;
  };
  const Case cases[] = {
      {"33.5", 1, 0.33, {}}, {"100", 1, 1.0, {}}, {"1", 1, 0.01, {}}, {"0", 0, 0.7, {148}}, {"101", 0, 0.7, {148}},
  };
  for (const Case &c : cases) {
    // Puts bucket 0 back to 0.7 before each case. Otherwise the refused "0" would find the 0.01
    // left by the case before it, and 0.7 could not show that the ratio was left alone.
    HCSampleArray reset = cars->getOutputs();
    reset.setAt(0, 0.7);
    cars->setOutputs(reset);
    log.messages.clear();
    EXPECT_EQ(hc_ApplyDiscoveryRows(fx.study, model, {row(cars, 0, 1, c.percent), row(cars, 1, 0, "0")}, 0, services),
              c.closes)
        << c.percent;
    EXPECT_DOUBLE_EQ(cars->getOutputs().getRatio(0), c.ratio) << c.percent;
    EXPECT_EQ(log.messages, c.messages) << c.percent;
  }
  // The accepted runs made one task, reading bucket 0.
  EXPECT_EQ(dt_jobs(fx.study, 0x401), 1);
  HCJob *job = dt_task_of(fx.study, 0x401, model, cars->getId());
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->getInputMask(), 1);
  // The loop clears only the messages, so a single icon here means the later accepted runs reused
  // the task of the first.
  EXPECT_EQ(log.task_icons, std::vector<HCJob *>{job});
}

// Cars has both buckets ticked, 1 + 2 = 3; Trucks only bucket 1, so 2. A mask carried over from
// one table to the next would give Trucks 3.
TEST_F(DiscoveryTablesTest, EachTableItsOwnBuckets) {
  HCLogicalDataSource *trucks = split("Trucks", {0.5, 0.5});
  ASSERT_EQ(hc_ApplyDiscoveryRows(fx.study, model,
                                  {row(cars, 0, 1, "70"), row(cars, 1, 1, "30"), row(trucks, 0, 0, "0"),
                                   row(trucks, 1, 1, "50")},
                                  0, services),
            1);
  HCJob *a = dt_task_of(fx.study, 0x401, model, cars->getId());
  HCJob *b = dt_task_of(fx.study, 0x401, model, trucks->getId());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->getInputMask(), 3);
  EXPECT_EQ(b->getInputMask(), 2);
  EXPECT_TRUE(log.errors.empty());
}

TEST_F(DiscoveryTablesTest, TasksGoOnlyWhenNoBucketIsTicked) {
  HCJob *own = discovery_on(cars, 1);
  HCModel *other = fx.study.getModel("Other", 1);
  // Same table but another model: removal has to match both, or this task would go too.
  HCJob *foreign = fx.discovery(cars);
  foreign->setModel(other);
  // Bucket 0 unticked, bucket 1 ticked: the task stays and reads bucket 1.
  ASSERT_EQ(hc_ApplyDiscoveryRows(fx.study, model, {row(cars, 0, 0, "0"), row(cars, 1, 1, "30")}, 0, services), 1);
  EXPECT_EQ(dt_task_of(fx.study, 0x401, model, cars->getId()), own);
  EXPECT_EQ(own->getInputMask(), 2);
  EXPECT_TRUE(log.deleted.empty());
  // Nothing ticked: the model's task goes (with its icon), the other
  // model's stays, and the dialog stays open with 161.
  ASSERT_EQ(hc_ApplyDiscoveryRows(fx.study, model, {row(cars, 0, 0, "0"), row(cars, 1, 0, "0")}, 0, services), 0);
  EXPECT_EQ(log.deleted.size(), 1u);
  EXPECT_EQ(dt_task_of(fx.study, 0x401, model, cars->getId()), nullptr);
  EXPECT_EQ(dt_task_of(fx.study, 0x401, other, cars->getId()), foreign);
  EXPECT_EQ(log.messages, std::vector<unsigned>{161});
}

// The argument 1 before `services` asks for the cluster results. The prediction task takes its
// accountant from the remembered "Default 2" and its threshold from the FrequencyThreshold
// setting, so both are set up before the rows are applied.
TEST_F(DiscoveryTablesTest, ClusterResultsOnce) {
  HCAccountant *scoring = fx.study.getAccountant("Default 2", 1);
  fx.study.remember(scoring->getId(), "Default 2");
  fx.settings.setSetting("FrequencyThreshold", "0.5");
  // The second round must find the table and both tasks of the first; the counts of one and the
  // single table icon below depend on that.
  for (int round = 0; round < 2; ++round)
    ASSERT_EQ(hc_ApplyDiscoveryRows(fx.study, model, {row(cars, 0, 1, "70"), row(cars, 1, 0, "30")}, 1, services), 1);
  // A dynamic_cast of null is null, so the one assertion below covers both a name that is not
  // remembered and an object of another type.
  auto *results = dynamic_cast<HCLogicalDataSource *>(hc_Remembered(fx.study, "Cluster Results", 4));
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(hc_Remembered(fx.study, "res_0.txt", 4), results);
  auto *ascii = dynamic_cast<HCAsciiDsr *>(results->getPhysicalSource());
  ASSERT_NE(ascii, nullptr);
  EXPECT_EQ(ascii->getFileName(), RWCString("res_0.txt"));
  EXPECT_EQ(ascii->getSeparator(), RWCString("\t"));
  EXPECT_EQ(ascii->skipFirstLine(), 1);
  EXPECT_EQ(log.table_icons, std::vector<HCLogicalDataSource *>{results});
  EXPECT_EQ(dt_jobs(fx.study, 0x101), 1);
  EXPECT_EQ(dt_jobs(fx.study, 0x401), 1);
  auto *predict = static_cast<HCJobPredict *>(dt_task_of(fx.study, 0x101, model, cars->getId()));
  ASSERT_NE(predict, nullptr);
  EXPECT_EQ(predict->getResultLdsId(), results->getId());
  EXPECT_EQ(predict->getAccountantId(), scoring->getId());
  // The prediction reads the same ticked bucket as the discovery task: bucket 0, mask 1.
  EXPECT_EQ(predict->getInputMask(), 1);
  EXPECT_DOUBLE_EQ(predict->getOccurrenceThreshold(), 0.5);
  EXPECT_EQ(log.task_icons.size(), 2u); // the discovery and the prediction task
  EXPECT_TRUE(log.errors.empty());
}

TEST_F(DiscoveryTablesTest, Refusals) {
  // No model at all: said, nothing made.
  EXPECT_EQ(hc_ApplyDiscoveryRows(fx.study, nullptr, {row(cars, 0, 1, "70")}, 0, services), 0);
  // Exactly one message: without a model the call ends before the "nothing used" message 161 could
  // follow.
  EXPECT_EQ(log.messages, std::vector<unsigned>{331});
  EXPECT_EQ(dt_jobs(fx.study, 1), 0);
  // A table that is gone ends the rows with 147; no row used: 161.
  log.messages.clear();
  HcDiscoveryRow gone = row(cars, 0, 1, "70");
  gone.table_id = 0x4FFFF;
  // The second row is valid and ticked, yet no task is made, because the unknown table in the
  // first row stops the run. The error text is the id in decimal, 327679.
  EXPECT_EQ(hc_ApplyDiscoveryRows(fx.study, model, {gone, row(cars, 0, 1, "70")}, 0, services), 0);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].first, 147u);
  EXPECT_EQ(log.errors[0].second, std::to_string(0x4FFFF));
  EXPECT_EQ(log.messages, std::vector<unsigned>{161});
  EXPECT_EQ(dt_jobs(fx.study, 1), 0);
}

// Uses a study of its own with the fixture's services and settings. The failed add is reported as
// 149 without an icon, and the row then does not count as used, so 161 follows and the dialog
// stays open.
TEST_F(DiscoveryTablesTest, RefusedAddKeepsNoTask) {
  RefusingTasksStudy refusing;
  refusing.setDefaultSettings(&fx.settings);
  HCLogicalDataSource *t = refusing.getLDS("Cars", 1);
  HCModel *m = refusing.getModel("Discovery Model", 1);
  EXPECT_EQ(hc_ApplyDiscoveryRows(refusing, m, {row(t, 0, 1, "100")}, 0, services), 0);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].first, 149u);
  EXPECT_TRUE(log.task_icons.empty());
  EXPECT_EQ(log.messages, std::vector<unsigned>{161});
  // This study is not the fixture's, so the table and model made in it are released here.
  refusing.deleteObjects();
}

} // namespace
