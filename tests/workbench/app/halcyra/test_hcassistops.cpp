// The assistants' study operations over a small study, with the windows
// replaced by a recording host: objects found or made by remembered name
// (once, with their icons), the discovery and evaluation tasks and their
// failures, running a model's tasks, the statistics of a model's discovery
// tasks (recorded and really counted), the modal views' Next flag and the
// naming of bins; a goal of one value asked about before the model learns.
#include "hcassist.h"
#include "hcassistops.h"
#include "hcdiscovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcaccountant.h"
#include "hcascii.h"
#include "hcassistant.h"
#include "hcdiagram.h"
#include "hcevaluate.h"
#include "hcfield.h"
#include "hcpredict.h"
#include "task_study.h"

namespace {

// One log serves as the context of both hosts. Tests steer the callbacks through study,
// run_result, fail_job, next and settings, and read back what the assistant did from the vectors
// and the redraw count.
struct OpsLog {
  HCStudyManager *study = nullptr;
  std::vector<unsigned> messages;
  std::vector<std::string> texts;
  std::vector<std::pair<unsigned, HCAtom *>> errors;
  std::vector<HCJob *> runs;
  // Result of a recorded run when the task is not fail_job; 0 counts as success, and the tests
  // also use -1 and 1.
  long run_result = 0;
  HCJob *fail_job = nullptr; // this job's run gives -1
  std::vector<std::pair<HcAssistantView, HCObject *>> views;
  // Handed to the assistant as the Next flag of a modal view; it ends up in the assistant's
  // m_bContinue.
  int next = 0;
  int redraws = 0;
  HCAppSettings *settings = nullptr;
};

void ops_message(unsigned id, void *ctx) { static_cast<OpsLog *>(ctx)->messages.push_back(id); }
// Read from the log at call time, so a test can switch the active study, or take it away with
// null, without installing the host again.
HCStudyManager *ops_study(void *ctx) { return static_cast<OpsLog *>(ctx)->study; }
int ops_modified(void *) { return 1; }
// Stands in for the running-task dialog. The task is recorded before the result is chosen, so a
// failed run also shows up in runs; the task itself is never executed and its status stays as it
// was.
long ops_run(HCJob *job, void *ctx) {
  auto *log = static_cast<OpsLog *>(ctx);
  log->runs.push_back(job);
  return job == log->fail_job ? -1 : log->run_result;
}
void ops_error(unsigned id, HCAtom *object, void *ctx) { static_cast<OpsLog *>(ctx)->errors.emplace_back(id, object); }
// Stands in for a modal window: it notes which view was asked for and on which object, then gives
// back the prepared Next flag at once.
int ops_view(HcAssistantView view, HCObject *object, int *next, void *ctx) {
  auto *log = static_cast<OpsLog *>(ctx);
  log->views.emplace_back(view, object);
  *next = log->next;
  return 1;
}
HCAppSettings *ops_settings(void *ctx) { return static_cast<OpsLog *>(ctx)->settings; }
void ops_redraw(void *ctx) { ++static_cast<OpsLog *>(ctx)->redraws; }
void ops_text(const std::string &text, void *ctx) { static_cast<OpsLog *>(ctx)->texts.push_back(text); }

// A study whose task table refuses new tasks.
class OpsRefusingStudy : public HCStudyManager {
public:
  long addJob(HCJob *, long &id) override {
    // The id is set to -1 as well, so a caller has no usable task id after the refusal.
    id = -1;
    return -1;
  }
};

// Counts the study's objects of one type by walking an iterator. Tasks carry 1 in the low four
// bits of their type, models are 3, tables 4 and accountants 5; another type gives 0.
int ops_count(HCStudyManager &study, long type) {
  int n = 0;
  HCStudyIterator it(study, type);
  // The low bits pick the task branch, while the iterator got the full type: 0x201 & 0xF and 0x501
  // & 0xF are both 1, yet the first counts evaluation tasks and the second statistics tasks.
  if ((type & 0xF) == 1) {
    // The pointer is reset to null before each step, so a step that reports 0 without setting it
    // ends the loop instead of counting the previous object again.
    for (HCJob *j = nullptr; it.getNextJob(j) == 0 && j; j = nullptr)
      ++n;
  } else if (type == 3) {
    for (HCModel *m = nullptr; it.getNextModel(m) == 0 && m; m = nullptr)
      ++n;
  } else if (type == 4) {
    for (HCLogicalDataSource *t = nullptr; it.getNextLDS(t) == 0 && t; t = nullptr)
      ++n;
  } else if (type == 5) {
    for (HCAccountant *a = nullptr; it.getNextAccountant(a) == 0 && a; a = nullptr)
      ++n;
  }
  return n;
}


// Runs the assistant on a real study and a real diagram, with only the host callbacks faked, so
// tests can check the study's objects, the icons and the recorded calls against each other.
class AssistantOpsTest : public ::testing::Test {
protected:
  TsStudy fx;
  OpsLog log;
  HcDiagram diagram; // the active document's icons
  CClassificationAssistant assistant;

  void SetUp() override {
    log.study = &fx.study;
    log.settings = &fx.settings;
    HcAssistantHost host;
    host.message = ops_message;
    host.active_study = ops_study;
    host.set_modified = ops_modified;
    host.context = &log;
    hc_SetAssistantHost(&host);
    HcAssistantOpsHost ops;
    // With this callback set, tasks are only recorded. A test that needs tasks to really run
    // installs a host that leaves it out.
    ops.run_job = ops_run;
    ops.error = ops_error;
    ops.show_view = ops_view;
    ops.settings = ops_settings;
    ops.update_views = ops_redraw;
    ops.message_text = ops_text;
    ops.context = &log;
    hc_SetAssistantOpsHost(&ops);
    // Icons for new models, tables and tasks go to the active diagram, which is why the tests can
    // count them here.
    hc_SetActiveDiagram(&diagram);
  }
  void TearDown() override {
    // The icons go while the study they were made for is still alive; the members are destroyed
    // only after TearDown.
    diagram.DeleteIcons();
    hc_SetAssistantOpsHost(nullptr);
    hc_SetAssistantHost(nullptr);
  }
  // A table remembered under its name.
  HCLogicalDataSource *remembered_table(const char *name, long rows = 20) {
    HCLogicalDataSource *t = fx.table(name, rows);
    // The assistant's calls take names, not pointers, so a table must be remembered before it can
    // serve as an input or result. Zero rows give an empty table, enough for the result and
    // summary of an evaluation.
    fx.study.remember(t->getId(), name);
    return t;
  }
};

TEST_F(AssistantOpsTest, FoundOrMadeOnceByName) {
  HCModel *a = assistant.GetOrCreateModel("Discovery Model");
  HCModel *b = assistant.GetOrCreateModel("Discovery Model");
  ASSERT_NE(a, nullptr);
  // The same pointer together with a count of 1 below shows that the second call found the first
  // model and neither made nor left behind another.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->getName(), RWCString("Discovery Model"));
  EXPECT_EQ(ops_count(fx.study, 3), 1);
  ASSERT_EQ(diagram.ModuleCount(), 1);
  EXPECT_EQ(diagram.FindModelIcon(a), diagram.ModuleAt(0));

  HCAccountant *acc = assistant.GetOrCreateAccountant("Default");
  EXPECT_EQ(assistant.GetOrCreateAccountant("Default"), acc);
  EXPECT_EQ(ops_count(fx.study, 5), 1);
  EXPECT_EQ(diagram.ModuleCount(), 1); // an accountant has no icon

  HCLogicalDataSource *res = assistant.GetOrCreateResultTable("t_1_res.txt", 1);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(assistant.GetOrCreateResultTable("t_1_res.txt", 1), res);
  // The cast proves that the result table is backed by a text file; the checks after it fix its
  // format: tab separated, with the first line skipped on reading.
  auto *ascii = dynamic_cast<HCAsciiDsr *>(res->getPhysicalSource());
  ASSERT_NE(ascii, nullptr);
  EXPECT_EQ(ascii->getFileName(), RWCString("t_1_res.txt"));
  EXPECT_EQ(ascii->getSeparator(), RWCString("\t"));
  EXPECT_EQ(ascii->skipFirstLine(), 1);
  EXPECT_NE(diagram.FindTableIcon(res), nullptr);
  // One icon for the model and one for the table; the repeated calls added none.
  EXPECT_EQ(diagram.ModuleCount(), 2);

  // A name remembered for an object of another table finds nothing there,
  // and a new object of the kind asked for is made.
  HCModel *other = assistant.GetOrCreateModel("t_1_res.txt");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(static_cast<HCObject *>(other), static_cast<HCObject *>(res));
  EXPECT_EQ(assistant.GetOrCreateModel("t_1_res.txt"), other);
  EXPECT_EQ(ops_count(fx.study, 3), 2);
  // One name now stands for two objects, so the type decides which is found: 4 gives the table, 3
  // the model, and 5 nothing, as no accountant bears the name.
  EXPECT_EQ(hc_Remembered(fx.study, "t_1_res.txt", 4), res);
  EXPECT_EQ(hc_Remembered(fx.study, "t_1_res.txt", 3), other);
  EXPECT_EQ(hc_Remembered(fx.study, "t_1_res.txt", 5), nullptr);
  EXPECT_EQ(hc_Remembered(fx.study, "", 3), nullptr);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(AssistantOpsTest, NoStudy) {
  log.study = nullptr;
  EXPECT_EQ(assistant.GetOrCreateModel("Discovery Model"), nullptr);
  EXPECT_EQ(assistant.GetOrCreateAccountant("Default"), nullptr);
  EXPECT_EQ(assistant.GetOrCreateResultTable("x.txt", 0), nullptr);
  EXPECT_EQ(assistant.RunDiscovery("Discovery Model", 0), 0);
  EXPECT_EQ(assistant.NameBins("Make", "G"), 0);
  EXPECT_EQ(assistant.ShowUnderstandingView("Discovery Model"), 0);
  // Six calls give seven messages: 169 for the missing study from each, and one more from the
  // view, which then has no model to show.
  EXPECT_EQ(log.messages, (std::vector<unsigned>{169, 169, 169, 169, 169, 169, HC_IDS_SELECT_UNDERSTANDING_MODEL}));
  EXPECT_EQ(diagram.ModuleCount(), 0);
}

TEST_F(AssistantOpsTest, DiscoveryTask) {
  HCLogicalDataSource *table = remembered_table("Cars");
  HCModel *model = assistant.GetOrCreateModel("Discovery Model");
  // Missing input, then missing model: the message and nothing made.
  struct Case {
    const char *input, *model;
    unsigned message;
  };
  // The last row lacks both names and still expects 161 alone, which fixes the order of the
  // checks: the input comes first and a failure there ends the call.
  const Case refused[] = {{"Nowhere", "Discovery Model", 161}, {"Cars", "Nobody", 331}, {"", "", 161}};
  for (const Case &c : refused) {
    // Cleared for each case so that the comparison with a vector of one message also proves that
    // nothing else was shown.
    log.messages.clear();
    EXPECT_EQ(assistant.CreateDiscoveryJob("Disc_1", c.input, c.model), nullptr) << c.input;
    EXPECT_EQ(log.messages, std::vector<unsigned>{c.message}) << c.input;
  }
  EXPECT_EQ(ops_count(fx.study, 1), 0);

  HCDiscoveryJob *job = assistant.CreateDiscoveryJob("Disc_1", "Cars", "Discovery Model");
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->getName(), RWCString("Disc_1"));
  EXPECT_EQ(hc_Remembered(fx.study, "Disc_1", 1), job);
  EXPECT_EQ(job->getInputLdsId(), table->getId());
  // The caller names only the task, the table and the model; the input mask of 1 is filled in by
  // the assistant.
  EXPECT_EQ(job->getInputMask(), 1);
  EXPECT_EQ(job->getModelId(), model->getId());
  EXPECT_NE(diagram.FindTaskIcon(job), nullptr);
  EXPECT_TRUE(log.errors.empty());
}

TEST_F(AssistantOpsTest, FailedAddLeavesNoTask) {
  OpsRefusingStudy refusing;
  // This study is separate from the fixture's, so it has to be given the settings itself.
  refusing.setDefaultSettings(&fx.settings);
  log.study = &refusing;
  HCLogicalDataSource *t = refusing.getLDS("Cars", 1);
  refusing.remember(t->getId(), "Cars");
  // Result and summary tables must exist under their names; otherwise the evaluation would be
  // refused for a missing table and never reach addJob.
  for (const char *name : {"t_r", "t_s"}) {
    HCLogicalDataSource *r = refusing.getLDS(name, 1);
    refusing.remember(r->getId(), name);
  }
  ASSERT_NE(assistant.GetOrCreateModel("Discovery Model"), nullptr);
  // Taken after the model got its icon, so an equal count at the end means that the failed tasks
  // drew nothing.
  const int icons = diagram.ModuleCount();

  EXPECT_EQ(assistant.CreateDiscoveryJob("Disc_1", "Cars", "Discovery Model"), nullptr);
  EXPECT_EQ(assistant.CreateEvaluationJob("Eval_1", "Cars", "Discovery Model", "t_r", "t_s", ""), nullptr);
  ASSERT_EQ(log.errors.size(), 2u);
  EXPECT_EQ(log.errors[0].first, HC_IDS_DISCOVERY_NOT_ADDED);
  // The error points at the study, as there is no added task it could point at.
  EXPECT_EQ(log.errors[0].second, &refusing);
  EXPECT_EQ(log.errors[1].first, HC_IDS_EVALUATION_NOT_ADDED);
  // Nothing named, remembered or drawn.
  EXPECT_EQ(refusing.getRemembered("Disc_1", 1), nullptr);
  EXPECT_EQ(refusing.getRemembered("Eval_1", 1), nullptr);
  // Looks through the plain list of names too, since the lookup above goes by name and type
  // together and could miss a name left with no object of that type.
  for (long i = 0; i < refusing.getRememberedNames().length(); ++i)
    EXPECT_NE(refusing.getRememberedNames()(static_cast<unsigned>(i)), RWCString("Disc_1"));
  EXPECT_EQ(diagram.TaskCount(), 0);
  EXPECT_EQ(diagram.ModuleCount(), icons);
  EXPECT_EQ(ops_count(refusing, 1), 0);
  // TearDown does not know this local study, so its objects are deleted here before it goes out of
  // scope.
  refusing.deleteObjects();
}

TEST_F(AssistantOpsTest, EvaluationTask) {
  remembered_table("Test");
  remembered_table("Res", 0);
  remembered_table("Sum", 0);
  HCModel *model = assistant.GetOrCreateModel("Discovery Model");
  HCModel *profile = assistant.GetOrCreateModel("Error Profile");
  struct Case {
    const char *input, *model, *result, *summary;
    unsigned message;
  };
  // Each row spoils one name and keeps the other three valid, so each message is tied to one
  // lookup: 332 input, 333 model, 334 result, 335 summary.
  const Case refused[] = {
      {"None", "Discovery Model", "Res", "Sum", 332},
      {"Test", "None", "Res", "Sum", 333},
      {"Test", "Discovery Model", "None", "Sum", 334},
      {"Test", "Discovery Model", "Res", "None", 335},
  };
  for (const Case &c : refused) {
    log.messages.clear();
    EXPECT_EQ(assistant.CreateEvaluationJob("Eval_1", c.input, c.model, c.result, c.summary, ""), nullptr);
    EXPECT_EQ(log.messages, std::vector<unsigned>{c.message});
  }
  // Must be set before the task is made, because the threshold is taken from the settings at
  // creation: the text "0.25" becomes 0.25 in the task.
  fx.settings.setSetting("FrequencyThreshold", "0.25");
  HCJobEvaluate *job = assistant.CreateEvaluationJob("Eval_1", "Test", "Discovery Model", "Res", "Sum", "Error Profile");
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(hc_Remembered(fx.study, "Eval_1", 0x201), job);
  EXPECT_EQ(job->getModelId(), model->getId());
  EXPECT_EQ(job->getInputMask(), 1);
  EXPECT_EQ(job->getResultLdsId(), hc_Remembered(fx.study, "Res", 4)->getId());
  EXPECT_EQ(job->getSummaryLdsId(), hc_Remembered(fx.study, "Sum", 4)->getId());
  EXPECT_EQ(job->getErrorProfileModelId(), profile->getId());
  EXPECT_DOUBLE_EQ(job->getOccurrenceThreshold(), 0.25);
  EXPECT_NE(diagram.FindTaskIcon(job), nullptr);

  // A threshold that is not a number leaves the task's own.
  fx.settings.setSetting("FrequencyThreshold", "many");
  HCJobEvaluate *plain = assistant.CreateEvaluationJob("Eval_2", "Test", "Discovery Model", "Res", "Sum", "");
  ASSERT_NE(plain, nullptr);
  // A task straight from create() supplies the expected default, so the test need not repeat the
  // number. It is never added to a study and therefore has to be destroyed here.
  HCJobEvaluate *fresh = HCJobEvaluate::create();
  EXPECT_DOUBLE_EQ(plain->getOccurrenceThreshold(), fresh->getOccurrenceThreshold());
  HCJobEvaluate::destroy(fresh);
  // An empty profile name means no error profile, held as -1.
  EXPECT_EQ(plain->getErrorProfileModelId(), -1);
}

TEST_F(AssistantOpsTest, EvaluateModelRunsTheRememberedTask) {
  remembered_table("Test");
  // Only the input table exists beforehand. The model, the two result tables and the task are made
  // by this one call.
  EXPECT_EQ(assistant.EvaluateModel("Test", "Discovery Model", "", 1), 1);
  auto *job = dynamic_cast<HCJobEvaluate *>(hc_Remembered(fx.study, "Evaluation Job", 0x201));
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(log.runs.size(), 1u);
  EXPECT_EQ(log.runs[0], job);
  // The input's first sample (never an empty mask), the two result files.
  EXPECT_EQ(job->getInputMask(), 1);
  EXPECT_EQ(job->getResultLdsId(), hc_Remembered(fx.study, "t_1_res.txt", 4)->getId());
  EXPECT_EQ(job->getSummaryLdsId(), hc_Remembered(fx.study, "t_1_sum.txt", 4)->getId());
  EXPECT_EQ(job->getErrorProfileModelId(), -1);
  EXPECT_EQ(log.redraws, 1);

  // Again: the same task; a failed run shows 144 and gives 0.
  log.fail_job = job;
  // The profile is named this time, and the check below finds its id on the existing task: a
  // reused task is set up again from the arguments, not just run again.
  EXPECT_EQ(assistant.EvaluateModel("Test", "Discovery Model", "Error Profile", 1), 0);
  EXPECT_EQ(ops_count(fx.study, 0x201), 1);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].first, HC_IDS_EVALUATION_NOT_RUN);
  EXPECT_EQ(job->getErrorProfileModelId(), hc_Remembered(fx.study, "Error Profile", 3)->getId());

  // No such input: the set-up fails with 170 and nothing runs.
  log.errors.clear();
  log.runs.clear();
  EXPECT_EQ(assistant.EvaluateModel("Missing", "Discovery Model", "", 1), 0);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].first, HC_IDS_EVALUATION_NOT_SET_UP);
  // The error carries the remembered task itself, which was found although its set-up failed.
  EXPECT_EQ(log.errors[0].second, job);
  EXPECT_TRUE(log.runs.empty());
}

TEST_F(AssistantOpsTest, RunModelJobsCountsOnlyTheModelsTasks) {
  HCLogicalDataSource *table = remembered_table("Cars");
  // No task at all, then only another model's task: nothing ran, 0.
  EXPECT_EQ(assistant.RunDiscovery("Discovery Model", 0), 0);
  HCModel *other = nullptr;
  // Gives the study a discovery task that belongs to a different model, to show that tasks are
  // picked by model and not just by type.
  fx.discovery(table, &other);
  EXPECT_EQ(assistant.RunDiscovery("Discovery Model", 0), 0);
  EXPECT_TRUE(log.runs.empty());
  // With no discovery task of its own the model counts as done, although running its tasks gives
  // 0: nothing is open, but nothing ran either.
  EXPECT_EQ(assistant.AreModelJobsDone("Discovery Model", 0x401), 1);

  // Its own task runs; a done one runs again only with rerun.
  HCDiscoveryJob *own = assistant.CreateDiscoveryJob("Disc_1", "Cars", "Discovery Model");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(assistant.AreModelJobsDone("Discovery Model", 0x401), 0);
  EXPECT_EQ(assistant.RunDiscovery("Discovery Model", 0), 1);
  // The other model's task is still in the study; comparing the whole vector shows that it was
  // left alone.
  EXPECT_EQ(log.runs, std::vector<HCJob *>{own});
  EXPECT_EQ(assistant.RunPrediction("Discovery Model", 0), 0); // no prediction task
  // (A run of the fake leaves the status; a real discovery task run would
  // mark it Done.)
  log.runs.clear();
  log.fail_job = own;
  // Any failed run makes the result 0, and the error names the task that failed.
  EXPECT_EQ(assistant.RunDiscovery("Discovery Model", 1), 0);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].first, HC_IDS_DISCOVERY_NOT_RUN);
  EXPECT_EQ(log.errors[0].second, own);
}

TEST_F(AssistantOpsTest, RememberedTaskRun) {
  HCLogicalDataSource *table = remembered_table("Cars");
  HCDiscoveryJob *job = fx.discovery(table);
  // RunRememberedJob finds tasks by name, so the task made by the fixture helper is given one
  // here.
  fx.study.remember(job->getId(), "Disc_1");
  struct Case {
    long result;
    long message;
    int expect;
    size_t errors;
  };
  // Columns are the run's result, the error id, the expected return and the number of errors. Only
  // result 0 gives 1. A result of -1 shows the error unless the id is -1, which keeps it silent; a
  // result of 1 gives 0 without an error.
  const Case cases[] = {{0, 143, 1, 0}, {-1, 143, 0, 1}, {-1, -1, 0, 0}, {1, 143, 0, 0}};
  for (const Case &c : cases) {
    log.errors.clear();
    log.run_result = c.result;
    EXPECT_EQ(assistant.RunRememberedJob("Disc_1", c.message), c.expect) << c.result;
    EXPECT_EQ(log.errors.size(), c.errors) << c.result << " " << c.message;
  }
  EXPECT_EQ(assistant.RunRememberedJob("Nothing", 143), 0);
}

TEST_F(AssistantOpsTest, StatisticsPerDiscoveryTask) {
  HCLogicalDataSource *cars = remembered_table("Cars");
  HCLogicalDataSource *trucks = remembered_table("Trucks");
  ASSERT_NE(assistant.GetOrCreateModel("Model_0"), nullptr);
  ASSERT_NE(assistant.CreateDiscoveryJob("Disc_1", "Cars", "Model_0"), nullptr);
  // A second task on the same model with another input, so that the statistics have to cover two
  // tables.
  HCDiscoveryJob *second = assistant.CreateDiscoveryJob("Disc_2", "Trucks", "Model_0");
  ASSERT_NE(second, nullptr);
  HCModel *other = nullptr;
  fx.discovery(cars, &other); // another model's task: no statistics for it
  HCModel *model = assistant.GetOrCreateModel("Model_0");
  // The goal is set on the model; collecting the statistics passes it on to the accountant, as
  // checked below.
  model->setOutputField(fx.ids[3]);

  assistant.CollectStatistics("Model_0");
  ASSERT_EQ(log.runs.size(), 2u);
  for (HCJob *run : log.runs)
    EXPECT_EQ(run->getObjectType(), 0x501);
  // The runs follow the order in which the discovery tasks were made, each statistics task reading
  // the table of its discovery task.
  EXPECT_EQ(log.runs[0]->getInputLdsId(), cars->getId());
  EXPECT_EQ(log.runs[1]->getInputLdsId(), trucks->getId());
  HCAccountant *acc = assistant.GetOrCreateAccountant("Default");
  // The static_cast is unchecked and rests on the type 0x501 tested in the loop above. The first
  // run is tied to the "Default" accountant here.
  EXPECT_EQ(static_cast<HCJobAccountant *>(log.runs[0])->getAccountant(), acc);
  EXPECT_EQ(acc->getOutputFieldId(), fx.ids[3]);
  EXPECT_EQ(ops_count(fx.study, 0x501), 2);

  // Again: the same statistics tasks; a failed run is shown with 152.
  log.runs.clear();
  // Makes both runs fail. Two errors are expected, so a failure on the first table does not keep
  // the second from being tried.
  log.run_result = -1;
  assistant.CollectStatistics("Model_0");
  EXPECT_EQ(ops_count(fx.study, 0x501), 2);
  ASSERT_EQ(log.errors.size(), 2u);
  EXPECT_EQ(log.errors[0].first, HC_IDS_STATISTICS_NOT_RUN);
  EXPECT_EQ(log.errors[0].second, log.runs[0]);
  // Without a discovery task there is no input to count, and null comes back.
  EXPECT_EQ(assistant.GetOrCreateStatisticsJob(nullptr), nullptr);
}

TEST_F(AssistantOpsTest, StatisticsReallyCounted) {
  // Without the running-task dialog the tasks run here; the accountant
  // forgets what it held before and counts both tables once.
  HcAssistantOpsHost plain;
  // Replaces the recording host from SetUp; nothing is set in it, so ops_run is no longer in the
  // way.
  hc_SetAssistantOpsHost(&plain);
  remembered_table("Cars", 30);
  remembered_table("Trucks", 12);
  ASSERT_NE(assistant.GetOrCreateModel("Model_0"), nullptr);
  ASSERT_NE(assistant.CreateDiscoveryJob("Disc_1", "Cars", "Model_0"), nullptr);
  ASSERT_NE(assistant.CreateDiscoveryJob("Disc_2", "Trucks", "Model_0"), nullptr);
  assistant.GetOrCreateModel("Model_0")->setOutputField(fx.ids[3]);
  // The second round starts with an accountant that is already filled and must end with the same
  // number of goal values as the first.
  for (int round = 0; round < 2; ++round) {
    assistant.CollectStatistics("Model_0");
    HCAccountant *acc = assistant.GetOrCreateAccountant("Default");
    // The class follows the make: three values over both tables.
    EXPECT_EQ(acc->distinctOutputValues(), 3u) << round;
    // Looks up an input field as well, to show that the accountant was set up for more than the
    // goal.
    HCFieldAccountant *make = acc->findFieldAccountant(fx.ids[0]);
    ASSERT_NE(make, nullptr);
  }
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(AssistantOpsTest, ModalViewsCarryNext) {
  remembered_table("Res", 0);
  remembered_table("Sum", 0);
  remembered_table("Test");
  HCModel *model = assistant.GetOrCreateModel("Discovery Model");
  log.next = 1;
  EXPECT_EQ(assistant.ShowUnderstandingView("Discovery Model"), 1);
  // The flag makes the full trip: log.next goes through ops_view into the assistant, which keeps
  // it for its caller.
  EXPECT_EQ(assistant.m_bContinue, 1);
  log.next = 0;
  EXPECT_EQ(assistant.ShowCasePredictionView("Discovery Model"), 1);
  // Set back to 0 by a view left without Next, so a value from an earlier view does not linger.
  EXPECT_EQ(assistant.m_bContinue, 0);
  // No evaluation task is remembered yet, so the call gives 0 with a message and opens no view;
  // hence three views below after four calls.
  EXPECT_EQ(assistant.ShowEvaluationView("Evaluation Job"), 0);
  EXPECT_EQ(log.messages, std::vector<unsigned>{HC_IDS_EVALUATION_NOT_DEFINED});
  HCJobEvaluate *job = assistant.CreateEvaluationJob("Evaluation Job", "Test", "Discovery Model", "Res", "Sum", "");
  ASSERT_NE(job, nullptr);
  log.next = 1;
  EXPECT_EQ(assistant.ShowEvaluationView("Evaluation Job"), 1);
  EXPECT_EQ(assistant.m_bContinue, 1);
  ASSERT_EQ(log.views.size(), 3u);
  // The casts matter: make_pair would otherwise deduce a pair of HCModel pointers, while the log
  // stores HCObject pointers.
  EXPECT_EQ(log.views[0], std::make_pair(HcViewUnderstanding, static_cast<HCObject *>(model)));
  EXPECT_EQ(log.views[1], std::make_pair(HcViewCasePrediction, static_cast<HCObject *>(model)));
  EXPECT_EQ(log.views[2], std::make_pair(HcViewEvaluation, static_cast<HCObject *>(job)));
}

TEST_F(AssistantOpsTest, NameBins) {
  long score = -1;
  HCTopic *topic = fx.study.getTopic();
  ASSERT_EQ(topic->generateNumericField(score, "Score_1", 1, HC_VIEW_SOURCE), 0);
  // The field exists but has no binning yet, which gives a different text from the unknown field
  // at the end.
  EXPECT_EQ(assistant.NameBins("Score_1", "Group_"), 0);
  EXPECT_EQ(log.texts, std::vector<std::string>{"The binning strategy for the field 'Score_1' could not be identified."});
  HCField *field = topic->getFieldNamed("Score_1");
  ASSERT_NE(field, nullptr);
  // Binning is switched on first and then set to five bins, so that there are bins to name.
  field->setBinning(1, nullptr);
  field->setBinsNumber(5, nullptr);
  EXPECT_EQ(assistant.NameBins("Score_1", "Group_"), 1);
  // Bins are indexed from 0 while their names count from 1: bin 0 becomes "Group_1" and bin 4
  // "Group_5".
  for (short k = 0; k < 5; ++k) {
    RWCString name;
    field->getBinner()->getBinName(k, name);
    EXPECT_EQ(name, RWCString(("Group_" + std::to_string(k + 1)).c_str()));
  }
  log.texts.clear();
  EXPECT_EQ(assistant.NameBins("Score_9", "Group_"), 0);
  EXPECT_EQ(log.texts, std::vector<std::string>{"Field 'Score_9' cannot be located."});
}

} // namespace

namespace {

// Context of ops_ask: the test puts in the answer beforehand and reads the questions afterwards.
struct OpsAsked {
  std::vector<std::pair<unsigned, std::string>> questions;
  int answer = 0;
};

int ops_ask(unsigned id, const std::string &text, void *ctx) {
  auto *asked = static_cast<OpsAsked *>(ctx);
  asked->questions.emplace_back(id, text);
  return asked->answer;
}

// The discovery task's own question: the Assistant's Yes stands for it.
int ops_task_ask(HCDiscoveryJob &, const char *goal, const char *, unsigned long, void *ctx) {
  // Noting the goal is what counts; the test requires this list to stay empty, so a single call
  // would make it fail.
  static_cast<std::vector<std::string> *>(ctx)->push_back(goal);
  return 0;
}

} // namespace

// A goal the statistics found with one value: the discovery asks before
// the model learns; without a Yes (or with no one to ask) nothing is run.
// After the Yes the task does not ask again. A goal of three values asks
// nothing.
TEST_F(AssistantOpsTest, AGoalOfOneValueIsAskedAboutBeforeTheModelLearns) {
  HCLogicalDataSource *single = fx.study.getLDS("Single", 1);
  ASSERT_EQ(single->createOfType(HCDsr::Memory), 0);
  HCINT32Array map;
  for (long id : fx.ids)
    map.insert(static_cast<INT32>(id));
  ASSERT_EQ(single->setMapping(map), 0);
  ASSERT_EQ(single->createTable(), 0);
  {
    // The extra scope ends the insert iterator before the table is used as an input.
    HCLogicalDataSourceIterator it(*single, 0);
    ASSERT_EQ(it.open(HCLogicalDataSourceIterator::Insert), 0);
    std::string cells[4];
    for (long i = 0; i < 30; ++i) {
      // Fills all four cells, but only the first three are used. The goal field gets "same" in all
      // 30 rows, so the inputs vary while the goal does not.
      TsStudy::row(i, cells);
      HCExample ex;
      for (int k = 0; k < 3; ++k)
        ex.add(HCValue(fx.ids[k], cells[k].c_str(), ""));
      ex.add(HCValue(fx.ids[3], "same", ""));
      ASSERT_EQ(it.add(ex), 0);
    }
    it.close();
  }
  fx.study.remember(single->getId(), "Single");
  remembered_table("Cars", 30);
  HCModel *model = assistant.GetOrCreateModel("Discovery Model");
  HCDiscoveryJob *learn = assistant.CreateDiscoveryJob("Disc", "Single", "Discovery Model");
  ASSERT_NE(learn, nullptr);
  // Needed before the statistics are collected, since they are what shows how many values the goal
  // holds.
  model->setOutputField(fx.ids[3]);

  OpsAsked asked;
  std::vector<std::string> task_asked;
  // The question is set on the class and not on one task, with a local vector as its context, so
  // it is taken back once the cases are through.
  HCDiscoveryJob::setOneValueQuestion(ops_task_ask, &task_asked);
  struct Case {
    const char *what;
    bool host;
    int answer;
    int result;
  };
  // Yes comes last because it is the case that really teaches the model; the two before it must
  // find and leave it in its initial state. The first case has answer 1 without a callback,
  // showing that a missing host counts as No.
  for (const Case &c : {Case{"no one to ask", false, 1, 0}, Case{"No", true, 0, 0}, Case{"Yes", true, 1, 1}}) {
    SCOPED_TRACE(c.what);
    // No run_job is set, so a permitted discovery really learns, and its status and the model's
    // state can be checked.
    HcAssistantOpsHost ops; // the tasks run here
    if (c.host)
      ops.ask_text = ops_ask;
    ops.context = &asked;
    asked.answer = c.answer;
    asked.questions.clear();
    hc_SetAssistantOpsHost(&ops);
    // Has to come before RunDiscovery: the question about the goal is based on these counts.
    assistant.CollectStatistics("Discovery Model");
    EXPECT_EQ(assistant.RunDiscovery("Discovery Model", 0), c.result);
    // One question covers the whole sequence, so collecting the statistics does not ask as well.
    ASSERT_EQ(asked.questions.size(), c.host ? 1u : 0u);
    if (c.host) {
      EXPECT_EQ(asked.questions[0].first, static_cast<unsigned>(HC_IDS_GOAL_OF_ONE_VALUE));
      const std::string &q = asked.questions[0].second;
      EXPECT_NE(q.find("'Class' holds one value only ('same')"), std::string::npos) << q;
      EXPECT_NE(q.find("'Discovery Model'"), std::string::npos) << q;
    }
    // Checked in both directions: the task is done after the Yes, and not done after the other two
    // cases.
    EXPECT_EQ(learn->getStatus() == JobDone, c.result == 1);
    EXPECT_EQ(model->isInInitialState(), c.result == 1 ? 0 : 1);
    EXPECT_TRUE(task_asked.empty());
    // Holds after the Yes too: the acceptance is valid for that run and does not stay on the task.
    EXPECT_FALSE(learn->isOneValueGoalAccepted());
  }
  HCDiscoveryJob::setOneValueQuestion(nullptr, nullptr);

  // Three values of the goal: learnt without a question.
  ASSERT_NE(assistant.GetOrCreateModel("Other"), nullptr);
  HCDiscoveryJob *other = assistant.CreateDiscoveryJob("Disc_2", "Cars", "Other");
  ASSERT_NE(other, nullptr);
  assistant.GetOrCreateModel("Other")->setOutputField(fx.ids[3]);
  // Drops the question of the Yes case, so an empty list below speaks for this model alone.
  asked.questions.clear();
  assistant.CollectStatistics("Other");
  EXPECT_EQ(assistant.RunDiscovery("Other", 0), 1);
  EXPECT_TRUE(asked.questions.empty());
  EXPECT_EQ(other->getStatus(), JobDone);
}
