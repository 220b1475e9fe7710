// The assistants' step chains over a fake context: which stages run for
// each clicked row and continue flag, the states after success, failure and
// Cancel, the order in which the best-next mark moves, the classification
// assistant's downgrade of finished rows, the clustering iterations' names
// and field remapping (over a real study), the diagram's shrinking, the
// output-field check and the parameters' ranges. The expected states are
// worked out by hand from the stage rules, one digit per row.
#include "hcassist.h"
#include "hcassiststeps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hcaccountant.h"
#include "hcdiscovery.h"
#include "hcevaluate.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "task_study.h"

/* The fake context: a real study in a scratch folder, scripted dialogs and
 * views, and the log of everything the chain asked for. */
struct AstFake {
  // Declared before study and field on purpose: both are initialised from it, and members are
  // initialised in the order of their declaration.
  TsStudy ts; // Make, Size, Colour and the output Class
  // study and field point into this object's own ts. That is why copying is deleted below: a
  // copied fake would go on working on the study of the one it was copied from.
  HCStudyManager &study = ts.study;
  long *field = ts.ids;
  // Borrowed, and usually the address of a local in the running test. It has to be set before a
  // step is run, since states() reads it without a null check and ast_modified records no
  // best-next row while it is null.
  CAssistant *assistant = nullptr;

  // One line of text per service call, in call order, made of the operation and its arguments. The
  // tests compare these texts literally, so a changed format in one fake means changed
  // expectations in the tables below.
  std::vector<std::string> calls;
  std::vector<unsigned> messages;
  std::vector<std::string> arg_messages;
  // Consecutive repeats are dropped. As the list is empty after reset, the first modification
  // records the mark's row even if the mark has not moved, which is why a case that starts and
  // ends with row 6 as best next expects {6}.
  std::vector<int> best_trace; // each row that became best next, in order
  int modified = 0;
  int has_study = 1;
  int has_document = 1;

  /* Scripted (result, next) per dialog or view; when a script is empty:
   * OK (or shown) with Next. */
  std::map<std::string, std::deque<std::pair<int, int>>> script;
  // The key is the operation's prefix plus the task, such as "disc Disc_1", "eval Eval_1" or "run
  // Disc_2"; the scoring calls use the bare words "discovery" and "prediction". A key that matches
  // no call makes nothing fail.
  std::map<std::string, int> run_fails; // task or operation -> 1: fails
  // The answer ast_jobs_done gives for every model. With 0 a finished Discovery row counts as
  // undone, and the rows behind it are taken back.
  int jobs_done = 1;
  int goal_sets_output = 1;
  // What the parameters dialog hands back on OK: keep both models and files, 2 iterations, 4
  // clusters. The values differ from the assistant's own 3 and 5, so a test can tell whether they
  // were copied.
  HcClusteringParams params_back{1, 1, 2, 4};
  std::string chosen; // the model dialog's choice (empty: its preset)
  int zoom = 0;
  // When set, a shrink reports success but leaves the zoom alone, which lets a test check that the
  // shrinking loop ends without progress.
  int zoom_stuck = 0;

  AstFake() = default;
  AstFake(const AstFake &) = delete;
  AstFake &operator=(const AstFake &) = delete;

  /* A fresh script for the next case. */
  void reset(const std::vector<std::pair<std::string, std::pair<int, int>>> &steps,
             const std::vector<std::string> &failing) {
    // Only the logs, the script and the failures are cleared. The study with its remembered
    // objects, the zoom, jobs_done, chosen and the modified counter live on from case to case, so
    // a test loop has to put back whatever of these its next case depends on.
    calls.clear();
    messages.clear();
    arg_messages.clear();
    best_trace.clear();
    script.clear();
    run_fails.clear();
    for (const auto &s : steps)
      script[s.first].push_back(s.second);
    for (const auto &x : failing)
      run_fails[x] = 1;
  }
  // Answers are used up from the front. With {"tables", {1, 0}} scripted, the first tables dialog
  // gives OK without Next and a second one falls back to {1, 1}. A first number of 0 stands for a
  // dialog not made or a view refused, 2 for Cancel.
  std::pair<int, int> next_of(const std::string &what) {
    auto &q = script[what];
    if (q.empty())
      return {1, 1};
    auto r = q.front();
    q.pop_front();
    return r;
  }
  int fails(const std::string &what) const {
    auto it = run_fails.find(what);
    return it != run_fails.end() && it->second;
  }
  /* A memory table of n rows over the four source fields, remembered
   * under its name. */
  /* A memory table of n rows over the four fields, remembered under its
   * name. */
  HCLogicalDataSource *table(const std::string &name, long n) {
    HCLogicalDataSource *lds = ts.table(name.c_str(), n);
    study.remember(lds, name);
    return lds;
  }
  // Counts by reading the table to its end. A table that cannot be opened gives -1, so it cannot
  // be mistaken for an emptied one, which gives 0.
  long rows(HCLogicalDataSource *lds) {
    HCLogicalDataSourceIterator it(*lds, 0);
    if (it.open(HCLogicalDataSourceIterator::Read) != 0)
      return -1;
    long n = 0;
    HCExample ex;
    HCOutputMask bucket;
    while (it.getNext(ex, bucket) == 0)
      ++n;
    it.close();
    return n;
  }
  // One digit per row, headings included, so position r in the text is row r. In "40322424222422"
  // row 1 is done (0) and row 2 is best next (3).
  std::string states() const {
    std::string s;
    for (short r = 0; r < assistant->GetStepCount(); ++r)
      s += static_cast<char>('0' + assistant->GetStepState(r));
    return s;
  }
};

namespace {

AstFake *ast_of(void *ctx) { return static_cast<AstFake *>(ctx); }
std::string ast_num(long v) { return std::to_string(v); }

/* ---- the assistants' host ---- */
void ast_message(unsigned id, void *ctx) { ast_of(ctx)->messages.push_back(id); }
HCStudyManager *ast_study(void *ctx) { return ast_of(ctx)->has_study ? &ast_of(ctx)->study : nullptr; }
// The chain calls this after it has changed states, which makes it the place to watch the
// best-next mark move. Without a document it reports failure and counts nothing. If no row carries
// the mark, as after Batch Prediction, best stays -1 and the trace is left alone.
int ast_modified(void *ctx) {
  AstFake *f = ast_of(ctx);
  if (!f->has_document)
    return 0;
  ++f->modified;
  int best = -1;
  for (short r = 0; f->assistant && r < f->assistant->GetStepCount(); ++r)
    if (f->assistant->GetStepState(r) == StepBestNext)
      best = r;
  if (best >= 0 && (f->best_trace.empty() || f->best_trace.back() != best))
    f->best_trace.push_back(best);
  return 1;
}

/* ---- dialogs ---- */
template <class Job>
Job *ast_add_job(AstFake *f, const std::string &task) {
  // The order matters: addJob supplies the id under which the task is then remembered. Later
  // lookups by name, such as the one in ast_evaluation, depend on that last call.
  Job *job = Job::create();
  long id = -1;
  f->study.addJob(job, id);
  job->setName(task);
  f->study.remember(id, task);
  return job;
}
int ast_tables(void *ctx, int clustering, HCModel *model, int *next) {
  AstFake *f = ast_of(ctx);
  RWCString name;
  if (model)
    model->getName(name);
  // A null model is logged as "-". The classification chain passes none ("tables 0 -"), the
  // clustering chain passes its scoring model ("tables 1 Model_0").
  f->calls.push_back("tables " + ast_num(clustering) + " " + (model ? name.data() : "-"));
  auto r = f->next_of("tables");
  *next = r.second;
  return r.first;
}
int ast_goal(void *ctx, HCModel *model, int *next) {
  AstFake *f = ast_of(ctx);
  f->calls.push_back("goal");
  auto r = f->next_of("goal");
  // On OK the dialog sets Class as the model's output field. With goal_sets_output at 0 it still
  // answers OK but leaves the model without a goal, the case in which the stage reports message
  // 321 and stays where it is.
  if (r.first == HC_STEP_OK && model && f->goal_sets_output)
    model->setOutputField(f->field[3]);
  *next = r.second;
  return r.first;
}
int ast_fields(void *ctx, int *next) {
  AstFake *f = ast_of(ctx);
  f->calls.push_back("fields");
  auto r = f->next_of("fields");
  *next = r.second;
  return r.first;
}
int ast_params(void *ctx, HcClusteringParams *p) {
  AstFake *f = ast_of(ctx);
  // The values are logged as they come in, before an OK replaces them, so the log shows what the
  // assistant proposed: "params 11 3 5" is keep files, keep models, 3 iterations, 5 clusters.
  f->calls.push_back("params " + ast_num(p->keep_files) + ast_num(p->keep_models) + " " + ast_num(p->iterations) +
                     " " + ast_num(p->clusters));
  auto r = f->next_of("params");
  // This dialog has no Next output, so the second scripted number is dropped. On Cancel or a
  // dialog not made, *p is left untouched.
  if (r.first == HC_STEP_OK)
    *p = f->params_back;
  return r.first;
}
int ast_model_dialog(void *ctx, const std::string &preset, std::string *chosen) {
  AstFake *f = ast_of(ctx);
  f->calls.push_back("select " + preset);
  auto r = f->next_of("select");
  *chosen = f->chosen.empty() ? preset : f->chosen;
  return r.first;
}
int ast_tablespec(void *ctx, HCModel *model, HCModel *profile, int caption) {
  AstFake *f = ast_of(ctx);
  RWCString m, p;
  if (model)
    model->getName(m);
  if (profile)
    profile->getName(p);
  f->calls.push_back(std::string("tablespec ") + (model ? m.data() : "-") + "/" + (profile ? p.data() : "-") + " " +
                     ast_num(caption));
  int result = f->next_of("tablespec").first;
  // On OK the dialog defines the remembered task of its purpose.
  const char *task = caption == HC_TABLESPEC_BATCH_CAPTION ? "Prediction Job" : "Evaluation Job";
  // The job is created only if the study does not remember one of that name, so repeated dialogs
  // do not pile up tasks under one name. After Cancel nothing is defined, and a following
  // evaluation view finds no task unless an earlier one is still remembered.
  if (result == HC_STEP_OK && !f->study.getRemembered(task, 1))
    ast_add_job<HCJobEvaluate>(f, task);
  return result;
}
void ast_message_arg(void *ctx, unsigned id, const std::string &arg) {
  ast_of(ctx)->arg_messages.push_back(ast_num(id) + " " + arg);
}
// Fails without writing *zoom when there is no document; the assistant then has to report that
// instead of shrinking.
int ast_zoom(void *ctx, int *zoom) {
  AstFake *f = ast_of(ctx);
  if (!f->has_document)
    return 0;
  *zoom = f->zoom;
  return 1;
}
int ast_shrink(void *ctx) {
  AstFake *f = ast_of(ctx);
  f->calls.push_back("shrink");
  // The fake diagram has a floor of its own at -5, well below the -2 at which the assistant stops,
  // so a loop that overshoots shows up as extra "shrink" calls and cannot run without end.
  if (f->zoom <= -5)
    return 0;
  if (!f->zoom_stuck)
    --f->zoom;
  return 1;
}

/* ---- study operations ---- */
HCModel *ast_model(CAssistant &, void *ctx, const std::string &name) {
  AstFake *f = ast_of(ctx);
  // Look up first, create second: asking twice for "Model_1" gives the same object, so an output
  // field set through one call is seen through the next. The number passed to getRemembered picks
  // the kind of object; in these fakes 3 goes with models, 4 with tables, 5 with accountants and 1
  // with tasks.
  if (auto *m = dynamic_cast<HCModel *>(f->study.getRemembered(name, 3)))
    return m;
  HCModel *m = f->study.getModel(name, 1);
  f->study.remember(m, name);
  return m;
}
HCAccountant *ast_accountant(CAssistant &, void *ctx, const std::string &name) {
  AstFake *f = ast_of(ctx);
  if (auto *a = dynamic_cast<HCAccountant *>(f->study.getRemembered(name, 5)))
    return a;
  HCAccountant *a = f->study.getAccountant(name, 1);
  f->study.remember(a, name);
  return a;
}
HCLogicalDataSource *ast_result_table(CAssistant &, void *ctx, const std::string &file, long row) {
  AstFake *f = ast_of(ctx);
  // Logged before the lookup, so the request shows up even when the table exists. A table the
  // study does not know yet is made with 3 rows, and the next iteration can then find it as its
  // input.
  f->calls.push_back("table " + file + " " + ast_num(row));
  if (auto *l = dynamic_cast<HCLogicalDataSource *>(f->study.getRemembered(file, 4)))
    return l;
  return f->table(file, 3);
}
HCDiscoveryJob *ast_discovery_job(CAssistant &, void *ctx, const std::string &task, const std::string &input,
                                  const std::string &model) {
  AstFake *f = ast_of(ctx);
  f->calls.push_back("disc " + task + " " + input + " " + model);
  // A scripted failure returns null before any job is made, so the study remembers no task of that
  // name from this call.
  return f->fails("disc " + task) ? nullptr : ast_add_job<HCDiscoveryJob>(f, task);
}
HCJobEvaluate *ast_evaluation_job(CAssistant &, void *ctx, const std::string &task, const std::string &input,
                                  const std::string &model, const std::string &result, const std::string &summary,
                                  const std::string &profile) {
  AstFake *f = ast_of(ctx);
  // The profile stands in brackets so that an empty one shows as "[]" in the expected texts.
  f->calls.push_back("eval " + task + " " + input + " " + model + " " + result + " " + summary + " [" + profile + "]");
  return f->fails("eval " + task) ? nullptr : ast_add_job<HCJobEvaluate>(f, task);
}
int ast_run_discovery(CAssistant &, void *ctx, const std::string &model, long rerun) {
  AstFake *f = ast_of(ctx);
  f->calls.push_back("discovery " + model + " " + ast_num(rerun));
  return f->fails("discovery") ? 0 : 1;
}
int ast_run_prediction(CAssistant &, void *ctx, const std::string &model, long rerun) {
  AstFake *f = ast_of(ctx);
  f->calls.push_back("prediction " + model + " " + ast_num(rerun));
  // The scoring prediction writes the score field.
  long id = -1;
  // The field is made before the failure is looked up, so it exists even after a failed
  // prediction. The later stages look for "Score_1" by name and cannot iterate without it.
  f->study.getTopic()->generateNumericField(id, "Score_1", 1, HC_VIEW_GENERATED);
  return f->fails("prediction") ? 0 : 1;
}
int ast_run_job(CAssistant &, void *ctx, const std::string &task, long message) {
  AstFake *f = ast_of(ctx);
  f->calls.push_back("run " + task + " " + ast_num(message));
  return f->fails("run " + task) ? 0 : 1;
}
int ast_jobs_done(CAssistant &, void *ctx, const std::string &model, long type) {
  AstFake *f = ast_of(ctx);
  f->calls.push_back("jobsdone " + model + " " + ast_num(type));
  return f->jobs_done;
}
void ast_statistics(CAssistant &, void *ctx, const std::string &model) {
  ast_of(ctx)->calls.push_back("statistics " + model);
}
void ast_binning(CAssistant &, void *ctx, const std::string &field, const std::string &strategy, short bins,
                 long force) {
  // Brackets keep empty names visible: "binning [] [] 0 0" is the call for all defaults, "binning
  // [Score_1] [Equidistant] 4 0" the one that cuts the score into as many groups as there are
  // clusters.
  ast_of(ctx)->calls.push_back("binning [" + field + "] [" + strategy + "] " + ast_num(bins) + " " + ast_num(force));
}
int ast_name_bins(CAssistant &, void *ctx, const std::string &field, const std::string &prefix) {
  ast_of(ctx)->calls.push_back("names " + field + " " + prefix);
  return 1;
}
int ast_view(CAssistant &a, AstFake *f, const std::string &kind, const std::string &what, unsigned refusal) {
  // A refused view posts its own message and leaves the continue flag as it was; the return value
  // of 0 is what stops the chain. A view that is shown sets the flag from the script, so {1, 0}
  // ends the walk after this row and {1, 1} lets the classification chain go on.
  f->calls.push_back(kind + " " + what);
  auto r = f->next_of(kind);
  if (!r.first) {
    f->messages.push_back(refusal);
    return 0;
  }
  a.m_bContinue = r.second;
  return 1;
}
int ast_understanding(CAssistant &a, void *ctx, const std::string &model) {
  return ast_view(a, ast_of(ctx), "understanding", model, 324);
}
int ast_evaluation(CAssistant &a, void *ctx, const std::string &task) {
  AstFake *f = ast_of(ctx);
  // Only a remembered evaluation task is shown.
  if (task.empty() || !f->study.getRemembered(task, 0x201)) {
    // The refusal is decided here without asking the script, so a scripted "evaluation" answer is
    // not used up. The call is logged all the same, and an empty task name leaves "evaluation "
    // with its trailing blank.
    f->calls.push_back("evaluation " + task);
    f->messages.push_back(328);
    return 0;
  }
  return ast_view(a, f, "evaluation", task, 328);
}
int ast_case_prediction(CAssistant &a, void *ctx, const std::string &model) {
  return ast_view(a, ast_of(ctx), "caseprediction", model, 329);
}

}  // namespace

class AssistantStepsTest : public ::testing::Test {
protected:
  AstFake fake;
  // googletest builds a new fixture for each test, so every test starts with a fresh study, empty
  // logs and the full set of fakes. Both contexts have to be this fixture's fake, because the
  // callbacks cast the pointer back without a check.
  void SetUp() override {
    HcAssistantHost host;
    host.message = ast_message;
    host.active_study = ast_study;
    host.set_modified = ast_modified;
    host.context = &fake;
    hc_SetAssistantHost(&host);
    HcStepServices s;
    s.tables_dialog = ast_tables;
    s.goal_dialog = ast_goal;
    s.fields_dialog = ast_fields;
    s.params_dialog = ast_params;
    s.model_dialog = ast_model_dialog;
    s.tablespec_dialog = ast_tablespec;
    s.message_arg = ast_message_arg;
    s.diagram_zoom = ast_zoom;
    s.shrink_all = ast_shrink;
    s.model = ast_model;
    s.accountant = ast_accountant;
    s.result_table = ast_result_table;
    s.discovery_job = ast_discovery_job;
    s.evaluation_job = ast_evaluation_job;
    s.run_discovery = ast_run_discovery;
    s.run_prediction = ast_run_prediction;
    s.run_job = ast_run_job;
    s.jobs_done = ast_jobs_done;
    s.collect_statistics = ast_statistics;
    s.default_binning = ast_binning;
    s.name_bins = ast_name_bins;
    s.understanding_view = ast_understanding;
    s.evaluation_view = ast_evaluation;
    s.prediction_view = ast_case_prediction;
    s.context = &fake;
    hc_SetStepServices(&s);
  }
  void TearDown() override {
    // The host and the services are global and hold the address of this fixture's fake. They are
    // taken out before the fixture is destroyed, so that no later call reaches a dead object.
    hc_SetStepServices(nullptr);
    hc_SetAssistantHost(nullptr);
  }
  /* The calls of the chain without the downgrade checks after each stage. */
  std::vector<std::string> stage_calls() const {
    std::vector<std::string> out;
    // 9 is the length of "jobsdone " with its blank. The classification chain asks that question
    // after stages whenever Discovery is done, which would bury the calls the tables are about.
    for (const std::string &c : fake.calls)
      if (c.compare(0, 9, "jobsdone ") != 0)
        out.push_back(c);
    return out;
  }
  // Writes the states straight into the rows, without the modification callback, so the setup
  // leaves no mark in best_trace or modified. A text longer than the assistant's rows throws
  // through at(); a shorter one leaves the remaining rows as constructed.
  static void set_states(CAssistant &a, const std::string &digits) {
    for (size_t r = 0; r < digits.size(); ++r)
      a.m_steps.at(r).state = digits[r] - '0';
  }
};

namespace {

using AstScript = std::vector<std::pair<std::string, std::pair<int, int>>>;

// One click on one row from a given state. The script and fails members feed AstFake::reset; calls
// is compared with the whole log except the "jobsdone" lines.
struct AstClassCase {
  const char *what;
  const char *before; // states before the click
  short row;
  AstScript script;
  std::vector<std::string> fails;
  int goal_sets_output;
  std::vector<std::string> calls;
  const char *after;
  std::vector<unsigned> messages;
  std::vector<int> best_trace;
};

// The states of a newly built assistant. Read by position: 4 is a heading (rows 0, 5, 7 and 11), 3
// the best next step, 2 a step not possible yet, 1 a step that can be done and 0 a finished one.
const char kClassNew[] = "43222424222422";
const char kClassMined[] = "40000404312411"; // Discovery done, Understanding best next

}  // namespace

TEST_F(AssistantStepsTest, ClassificationStages) {
  // Ten working rows give thirteen calls, because three rows make two calls each: row 3 collects
  // statistics and then bins, while rows 9 and 13 first define their task in the table dialog and
  // then run it.
  const std::vector<std::string> whole = {
      "tables 0 -",     "goal",          "statistics Discovery Model",     "binning [] [] 0 0",
      "fields",         "discovery Discovery Model 0",                      "understanding Discovery Model",
      "tablespec -/- 0", "run Evaluation Job 144",                          "evaluation Evaluation Job",
      "caseprediction Discovery Model", "tablespec Discovery Model/Error Profile 175", "run Prediction Job 155"};
  // The second case sharing the whole walk shows that a click on heading 0 starts at row 1. In the
  // trace the mark jumps from row 3 to row 6: finished statistics make Discovery the best next
  // step and leave the fields (row 4) as merely possible. Statistics have no dialog of their own,
  // so clicking row 3 runs that row alone, whereas in a walk begun earlier the Next of the goal
  // dialog still carries the chain on.
  const std::vector<AstClassCase> cases = {
      {"Next everywhere walks to Batch Prediction", kClassNew, 1, {}, {}, 1, whole, "40000404000400", {},
       {2, 3, 6, 8, 9, 10, 12, 13}},
      {"the heading serves the first step", kClassNew, 0, {}, {}, 1, whole, "40000404000400", {},
       {2, 3, 6, 8, 9, 10, 12, 13}},
      {"Cancel in the tables dialog", kClassNew, 1, {{"tables", {2, 0}}}, {}, 1, {"tables 0 -"}, kClassNew, {}, {}},
      {"OK without Next stops after the tables", kClassNew, 1, {{"tables", {1, 0}}}, {}, 1, {"tables 0 -"},
       "40322424222422", {}, {2}},
      {"a goal dialog closed without a goal", "40322424222422", 2, {}, {}, 0, {"goal"}, "40322424222422", {321}, {}},
      {"Cancel in the goal dialog stops the chain", kClassNew, 1, {{"goal", {2, 0}}}, {}, 1, {"tables 0 -", "goal"},
       "40322424222422", {}, {2}},
      {"statistics are done whatever they reported", "40032424222422", 3, {}, {}, 1,
       {"statistics Discovery Model", "binning [] [] 0 0"}, "40001434222422", {}, {6}},
      {"a failing discovery stops the chain there", "40001434222422", 4, {{"understanding", {1, 0}}}, {"discovery"},
       1, {"fields", "discovery Discovery Model 0"}, "40000434222422", {}, {6}},
      {"Cancel in the evaluation table dialog goes on to the view", kClassMined, 8,
       {{"understanding", {1, 1}}, {"tablespec", {2, 0}}}, {}, 1,
       {"understanding Discovery Model", "tablespec -/- 0", "evaluation Evaluation Job"}, "40000404032411", {328},
       {9}},
      {"a failing evaluation stops the chain", "40000404032411", 9, {}, {"run Evaluation Job"}, 1,
       {"tablespec -/- 0", "run Evaluation Job 144"}, "40000404032411", {}, {}},
      {"Batch Prediction leaves no best next", "40000404000403", 13, {}, {}, 1,
       {"tablespec Discovery Model/Error Profile 175", "run Prediction Job 155"}, "40000404000400", {}, {}},
      {"a failing batch prediction leaves its row", "40000404000403", 13, {}, {"run Prediction Job"}, 1,
       {"tablespec Discovery Model/Error Profile 175", "run Prediction Job 155"}, "40000404000403", {}, {}},
      {"a refused case prediction view stops the chain", "40000404000431", 12, {{"caseprediction", {0, 0}}}, {}, 1,
       {"caseprediction Discovery Model"}, "40000404000431", {329}, {}},
  };
  for (const AstClassCase &c : cases) {
    SCOPED_TRACE(c.what);
    fake.reset(c.script, c.fails);
    fake.goal_sets_output = c.goal_sets_output;
    // The remembered model outlives a case, and an earlier goal dialog has given it an output
    // field. Without this the case of a dialog closed without a goal would find the old one and
    // pass the stage.
    if (auto *m = dynamic_cast<HCModel *>(fake.study.getRemembered("Discovery Model", 3)))
      m->setOutputField(-1);
    // The first case leaves an evaluation task behind. It has to go, or the case that cancels the
    // table dialog would find that task and show the view where it expects refusal 328.
    fake.study.forget("Evaluation Job", 1);
    CClassificationAssistant a;
    fake.assistant = &a;
    set_states(a, c.before);
    a.DoStep(c.row);
    EXPECT_EQ(stage_calls(), c.calls);
    EXPECT_EQ(fake.states(), c.after);
    EXPECT_EQ(fake.messages, c.messages);
    EXPECT_EQ(fake.best_trace, c.best_trace);
  }
}

// Two ways of having nothing to work with. Without a study the step ends in a message before any
// service is called; without services the dialog gives no answer, the row keeps its state and the
// continue flag ends at 0.
TEST_F(AssistantStepsTest, ClassificationWithoutStudyOrServices) {
  CClassificationAssistant a;
  fake.assistant = &a;
  fake.has_study = 0;
  a.DoStep(1);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(fake.messages, std::vector<unsigned>{HC_IDS_NO_ACTIVE_STUDY});
  EXPECT_EQ(fake.states(), kClassNew);
  // No services at all: the tables dialog counts as not made; nothing moves.
  fake.has_study = 1;
  fake.messages.clear();
  hc_SetStepServices(nullptr);
  a.DoStep(1);
  EXPECT_EQ(fake.states(), kClassNew);
  EXPECT_EQ(a.m_bContinue, 0);
  EXPECT_EQ(a.Revalidate(), 0);
}

// A finished Discovery row is trusted only as long as its tasks are still done. If they are not,
// row 6 becomes best next again, the rows after it fall back to 2, and the document is marked
// modified exactly once. In the second case the mark on row 2 drops to 1, because only one row may
// carry it.
TEST_F(AssistantStepsTest, ClassificationRevalidate) {
  struct Row {
    const char *what;
    const char *before;
    int jobs_done;
    int result;
    const char *after;
  } rows[] = {
      {"a discovery task no longer done", "40000404000400", 0, 1, "40000434222422"},
      {"the mark of an earlier row moves to Discovery", "40300404312411", 0, 1, "40100434222422"},
      {"all discovery tasks done", "40000404000400", 1, 0, "40000404000400"},
      {"Discovery not done yet", "40001434222422", 0, 0, "40001434222422"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    CClassificationAssistant a;
    fake.assistant = &a;
    set_states(a, r.before);
    fake.jobs_done = r.jobs_done;
    fake.calls.clear();
    int modified = fake.modified;
    EXPECT_EQ(a.Revalidate(), r.result);
    EXPECT_EQ(fake.states(), r.after);
    EXPECT_EQ(fake.modified - modified, r.result);
    // Only a finished Discovery (row 6 at 0) is worth the question. In the last case it is not
    // finished, so this check does not run there.
    if (r.before[6] == '0') {
      EXPECT_EQ(fake.calls, std::vector<std::string>{"jobsdone Discovery Model 1025"});
    }
  }
}

TEST_F(AssistantStepsTest, ClassificationDowngradeDuringChain) {
  // A discovery that leaves a task undone: the AfterStage that follows it
  // takes back what the discovery unlocked.
  CClassificationAssistant a;
  fake.assistant = &a;
  set_states(a, "40000434222422");
  fake.jobs_done = 0;
  fake.script["understanding"].push_back({1, 0});
  a.DoStep(6);
  EXPECT_EQ(fake.states(), "40000434222422");
  // The chain ends with the discovery although its services all succeeded: the check after the
  // stage put row 6 back to best next and locked the understanding row again, so that view is not
  // opened.
  EXPECT_EQ(stage_calls(), (std::vector<std::string>{"discovery Discovery Model 0"}));
}

namespace {

const char kClusterNew[] = "4322242222422422";

// As AstClassCase, with one addition: when whole is 0, calls holds only the start of the expected
// log, for cases in which iterations make many further calls. Here the log is compared unfiltered.
struct AstClusterCase {
  const char *what;
  const char *before;
  short row;
  AstScript script;
  std::vector<std::string> fails;
  std::vector<std::string> calls; // the first calls (all of them when whole)
  int whole;
  const char *after;
  std::vector<unsigned> messages;
};

}  // namespace

TEST_F(AssistantStepsTest, ClusteringChain) {
  // Class is an input here; the record scoring refuses an output field.
  fake.study.getTopic()->setFieldUsage(fake.field[3], HCUsageInput);
  // The faked prediction writes no file, so the table it would have produced is put in place
  // beforehand. The first iteration reads its input from it and fails if it is missing.
  fake.table("res_0.txt", 5);
  CClusteringAssistant a;
  fake.assistant = &a;
  a.DoStep(1);
  // The numbers come from the parameters dialog. The assistant proposes 3 iterations and 5
  // clusters and gets back 2 and 4, hence 4 bins for the score and two rounds of Disc and Eval.
  // Each round reads the file the round before has written: res_0.txt gives res_1.txt, which gives
  // res_2.txt. The two shrinks after the first round take the zoom from 0 to -2; the second round
  // finds it there and needs none.
  const std::vector<std::string> expected = {
      "tables 1 Model_0",
      "statistics Model_0",
      "binning [] [] 0 0",
      "fields",
      "params 11 3 5",
      "discovery Model_0 1",
      "prediction Model_0 1",
      "binning [Score_1] [Equidistant] 4 0",
      "names Score_1 Group_",
      "fields",
      "disc Disc_1 res_0.txt Model_1",
      "run Disc_1 -1",
      "table res_1.txt 2",
      "table sum_1 2",
      "eval Eval_1 res_0.txt Model_1 res_1.txt sum_1 []",
      "run Eval_1 -1",
      "shrink",
      "shrink",
      "disc Disc_2 res_1.txt Model_2",
      "run Disc_2 -1",
      "table res_2.txt 3",
      "table sum_2 3",
      "eval Eval_2 res_1.txt Model_2 res_2.txt sum_2 []",
      "run Eval_2 -1",
  };
  EXPECT_EQ(fake.calls, expected);
  // Once the iterations are through, rows 1 to 8 are closed again (2), so the preparation cannot
  // be repeated over finished clusters. Row 9 can add an iteration, row 11 is best next, and rows
  // 12, 14 and 15 are open.
  EXPECT_EQ(fake.states(), "4222242221431411");
  EXPECT_EQ(fake.best_trace, (std::vector<int>{2, 3, 4, 6, 7, 8, 11}));
  EXPECT_TRUE(fake.messages.empty());
  EXPECT_EQ(a.m_nIterations, 2);
  EXPECT_EQ(a.m_nClusters, 4);
  EXPECT_EQ(fake.zoom, -2);
  // "LRU_Accountant" follows the scoring prediction's accountant.
  EXPECT_EQ(fake.study.getRemembered("LRU_Accountant", 5), fake.study.getRemembered("Default 2", 5));
  EXPECT_NE(fake.study.getRemembered("Default", 5), nullptr);
  for (const char *name : {"Model_0", "Model_1", "Model_2"})
    EXPECT_NE(fake.study.getRemembered(name, 3), nullptr) << name;
  for (const char *name : {"Disc_1", "Disc_2", "Eval_1", "Eval_2"})
    EXPECT_NE(fake.study.getRemembered(name, 1), nullptr) << name;

  // Another Iteration adds iteration 3 and keeps its row runnable; the
  // view stages then propose its model.
  fake.calls.clear();
  // The new iteration takes its number from the increased count: 3, reading res_2.txt, which the
  // second round left behind.
  a.DoStep(9);
  EXPECT_EQ(a.m_nIterations, 3);
  EXPECT_EQ(fake.calls.front(), "disc Disc_3 res_2.txt Model_3");
  EXPECT_EQ(fake.states(), "4222242220431411");
  EXPECT_EQ(a.IsStepRunnable(9), 1);
  fake.calls.clear();
  a.DoStep(11);
  // The model dialog is preset with the latest iteration's model. Although the fake view answers
  // with Next, the clustering assistant does not walk on to the evaluation; it only moves the mark
  // to row 12.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"select Model_3", "understanding Model_3"}));
  EXPECT_EQ(fake.states(), "4222242220403411");
}

TEST_F(AssistantStepsTest, ClusteringStages) {
  const char kClustered[] = "4222242221431411";
  // The titles are more than labels here: the loop below searches them for "Model_12", "another
  // model", "output field" and "parameters" to choose the setup and the extra checks. Rewording a
  // title can change what its case does.
  const std::vector<AstClusterCase> cases = {
      {"Cancel in the tables dialog", kClusterNew, 1, {{"tables", {2, 0}}}, {}, {"tables 1 Model_0"}, 1, kClusterNew,
       {}},
      {"Cancel in the parameters stops the chain and runs nothing", "4000342222422422", 3, {{"params", {2, 0}}}, {},
       {"fields", "params 11 3 5"}, 1, "4000342222422422", {}},
      {"record scoring with an output field runs nothing", "4000043222422422", 6, {}, {}, {}, 1, "4000043222422422",
       {}},
      {"a failing scoring discovery", "4000043222422422", 6, {}, {"discovery"}, {"discovery Model_0 1"}, 1,
       "4000043222422422", {HC_IDS_DISCOVERY_NOT_RUN}},
      {"a failing scoring discovery stops a chain there", "4000342222422422", 3, {{"fields", {1, 1}}}, {"discovery"},
       {"fields", "params 11 3 5", "discovery Model_0 1"}, 1, "4000043222422422", {HC_IDS_DISCOVERY_NOT_RUN}},
      {"a failing scoring prediction", "4000043222422422", 6, {}, {"prediction"},
       {"discovery Model_0 1", "prediction Model_0 1"}, 1, "4000043222422422", {}},
      {"a failing iteration changes no state", "4222242032422422", 8, {}, {"run Disc_2"},
       {"disc Disc_1 res_0.txt Model_1"}, 0, "4222242032422422", {HC_IDS_ITERATION_FAILED}},
      {"a failing added iteration", kClustered, 9, {}, {"run Disc_4"}, {"disc Disc_4 res_3.txt Model_4"}, 0,
       kClustered, {HC_IDS_NEW_ITERATION_FAILED}},
      {"the evaluation view of Model_12 shows Eval_12", "4222242221401411", 12, {}, {},
       {"select Model_3", "evaluation Eval_12"}, 1, "4222242221400431", {}},
      {"another model's name has no evaluation task", "4222242221401411", 12, {}, {},
       {"select Model_3", "evaluation "}, 1, "4222242221401411", {328}},
      {"a refused understanding view", kClustered, 11, {{"understanding", {0, 0}}}, {},
       {"select Model_3", "understanding Model_3"}, 1, kClustered, {324}},
      {"Cancel in the model selection", kClustered, 14, {{"select", {2, 0}}}, {}, {"select Model_3"}, 1, kClustered,
       {}},
      {"batch prediction with a chosen model", "4222242221400403", 15, {}, {},
       {"select Model_3", "tablespec Model_3/- 175", "run Prediction Job 155"}, 1, "4222242221400400", {}},
  };
  // The cases enter the chain in the middle, so what the skipped stages would have left behind is
  // made once up front: the score field, res_0.txt for the first iteration, res_3.txt for the
  // added fourth one, and an evaluation task for Model_12.
  long score = -1;
  fake.study.getTopic()->generateNumericField(score, "Score_1", 1, HC_VIEW_GENERATED);
  fake.table("res_0.txt", 5);
  fake.table("res_3.txt", 5);
  ast_add_job<HCJobEvaluate>(&fake, "Eval_12");
  for (const AstClusterCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what;
    fake.reset(c.script, c.fails);
    fake.chosen = what.find("Model_12") != std::string::npos  ? "Model_12"
                  : what.find("another model") != std::string::npos ? "Discovery Model"
                                                                    : "";
    const bool refuses = what.find("output field") != std::string::npos;
    fake.study.getTopic()->setFieldUsage(fake.field[3], refuses ? HCUsageOutput : HCUsageInput);
    // An earlier case may have got as far as iteration 2, which makes "Cluster" an output field.
    // Left like that, the output-field check would stop the scoring in later cases.
    long cluster = fake.study.getTopic()->getFieldId("Cluster"); // the output of the iterations so far
    if (cluster >= 0)
      fake.study.getTopic()->setFieldUsage(cluster, HCUsageInput);
    CClusteringAssistant a;
    fake.assistant = &a;
    set_states(a, c.before);
    a.DoStep(c.row);
    if (c.whole) {
      EXPECT_EQ(fake.calls, c.calls);
    } else {
      ASSERT_GE(fake.calls.size(), c.calls.size());
      EXPECT_EQ(std::vector<std::string>(fake.calls.begin(), fake.calls.begin() + c.calls.size()), c.calls);
    }
    // For a task that fails while running, the failing run must be the last entry in the log. The
    // -1 is the message argument the iterations pass, where the classification stages pass 144 or
    // 155.
    for (const auto &x : c.fails)
      if (x.compare(0, 4, "run ") == 0) {
        EXPECT_EQ(fake.calls.back(), x + " -1"); // the iteration stopped there
      }
    EXPECT_EQ(fake.states(), c.after);
    EXPECT_EQ(fake.messages, c.messages);
    EXPECT_EQ(fake.arg_messages, refuses ? std::vector<std::string>{"363 Class"} : std::vector<std::string>{});
    if (what.find("parameters") != std::string::npos) {
      EXPECT_EQ(a.m_nIterations, 3); // Cancel: the values stay
      EXPECT_EQ(a.m_nClusters, 5);
    }
    // The count goes from 3 to 4 before the iteration is tried and is not taken back when it
    // fails.
    if (c.row == 9) {
      EXPECT_EQ(a.m_nIterations, 4); // the increase stays after a failure
    }
  }
}

TEST_F(AssistantStepsTest, ClusteringParametersCopiedOnlyInRange) {
  fake.study.getTopic()->setFieldUsage(fake.field[3], HCUsageInput);
  // back is what the dialog returns, result its answer, and the rest is what the assistant must
  // hold afterwards. The accepted ranges are 1 to 20 iterations and 2 to 500 clusters, both ends
  // included. If one value lies outside, none of the four is taken over: with {0, 0, 21, 5} the
  // keep flags stay at 1 as well.
  struct Row {
    HcClusteringParams back;
    int result;
    int iterations, clusters, keep_models, keep_files;
  } rows[] = {
      {{0, 0, 20, 500}, 1, 20, 500, 0, 0},
      {{1, 0, 1, 2}, 1, 1, 2, 1, 0},
      {{0, 0, 21, 5}, 1, 3, 5, 1, 1},  // outside: the values stay
      {{0, 0, 4, 501}, 1, 3, 5, 1, 1}, // outside
      {{0, 0, 4, 4}, 0, 3, 5, 1, 1},   // not made: nothing happens
      {{0, 0, 4, 4}, 2, 3, 5, 1, 1},   // Cancel: nothing happens
  };
  for (const Row &r : rows) {
    CClusteringAssistant a;
    fake.assistant = &a;
    set_states(a, "4000142222422422");
    fake.params_back = r.back;
    fake.script.clear();
    fake.script["params"].push_back({r.result, 0});
    a.DoStep(4);
    EXPECT_EQ(a.m_nIterations, r.iterations);
    EXPECT_EQ(a.m_nClusters, r.clusters);
    EXPECT_EQ(a.m_bKeepModels, r.keep_models);
    EXPECT_EQ(a.m_bKeepFiles, r.keep_files);
    // An OK finishes the row even when the values were refused for their range; only Cancel or a
    // dialog not made leaves it open.
    EXPECT_EQ(a.GetStepState(4), r.result == HC_STEP_OK ? StepDone : StepCanBeDone);
  }
  HcClusteringParams p{1, 1, 1, 2};
  EXPECT_EQ(hc_ClusteringParamsValid(p), 1);
  p.iterations = 0;
  EXPECT_EQ(hc_ClusteringParamsValid(p), 0);
  p.iterations = 20;
  p.clusters = 1;
  EXPECT_EQ(hc_ClusteringParamsValid(p), 0);
}

TEST_F(AssistantStepsTest, IterationNames) {
  struct Row {
    const char *prefix;
    long n;
    const char *suffix;
    const char *name;
  } rows[] = {{"Model_", 0, "", "Model_0"},
              {"res_", 12, ".txt", "res_12.txt"},
              {"sum_", 3, "", "sum_3"},
              {"Eval_", -1, "", "Eval_-1"}};
  for (const Row &r : rows)
    EXPECT_EQ(hc_IterationName(r.prefix, r.n, r.suffix), r.name);
  // The task name is derived only from a name that is exactly "Model_" followed by a plain number.
  // A missing number, a leading zero, a sign, a trailing letter or a lower-case m each give an
  // empty name, which the evaluation view then refuses.
  struct Eval {
    const char *model;
    const char *task;
  } evals[] = {{"Model_12", "Eval_12"}, {"Model_0", "Eval_0"}, {"Discovery Model", ""}, {"Model_", ""},
               {"Model_01", ""},        {"Model_1a", ""},      {"model_1", ""},         {"Model_-1", ""}};
  for (const Eval &e : evals)
    EXPECT_EQ(hc_EvaluationTaskOf(e.model), e.task) << e.model;
}

TEST_F(AssistantStepsTest, IterateFirstAndSecond) {
  HCTopic *topic = fake.study.getTopic();
  long score = -1, predicted = -1;
  topic->generateNumericField(score, "Score_1", 1, HC_VIEW_GENERATED);
  topic->generateStringField(predicted, "Predicted_Value", 1, HC_VIEW_GENERATED);
  HCLogicalDataSource *res0 = fake.table("res_0.txt", 4);
  CClusteringAssistant a;
  fake.assistant = &a;
  a.AttachStudy();

  // Iteration 1 learns the score's groups from res_0.txt; its mapping stays.
  HCINT32Array before;
  // Taken before the first iteration, because the input's mapping is compared entry by entry
  // afterwards: iteration 1 learns from the score directly and has no earlier cluster to remap.
  res0->getMapping(before);
  ASSERT_EQ(a.Iterate(1), 0);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"disc Disc_1 res_0.txt Model_1", "run Disc_1 -1",
                                                  "table res_1.txt 2", "table sum_1 2",
                                                  "eval Eval_1 res_0.txt Model_1 res_1.txt sum_1 []",
                                                  "run Eval_1 -1"}));
  auto *model1 = dynamic_cast<HCModel *>(fake.study.getRemembered("Model_1", 3));
  ASSERT_NE(model1, nullptr);
  EXPECT_EQ(model1->getOutputField(), score);
  HCINT32Array after;
  res0->getMapping(after);
  EXPECT_EQ(after.entries(), before.entries());
  for (unsigned i = 0; i < after.entries(); ++i)
    EXPECT_EQ(after(i), before(i));
  // The cluster fields appear only from the second iteration on, when there is a predicted value
  // to carry over.
  EXPECT_EQ(topic->getFieldId("Cluster"), -1);
  EXPECT_EQ(fake.rows(res0), 4);

  // Iteration 2: res_1.txt's predicted value feeds "Cluster", the output.
  auto *res1 = dynamic_cast<HCLogicalDataSource *>(fake.study.getRemembered("res_1.txt", 4));
  ASSERT_NE(res1, nullptr);
  HCINT32Array map1;
  // The mapping of a result file as the iteration expects it, two source fields and the
  // prediction. The remap works by position, so {field 0, field 1, Predicted_Value} must come out
  // as {field 0, field 1, Cluster} with nothing added, dropped or moved.
  for (long id : {fake.field[0], fake.field[1], predicted})
    map1.insert(static_cast<INT32>(id));
  res1->setMapping(map1);
  fake.calls.clear();
  ASSERT_EQ(a.Iterate(2), 0);
  long cluster = topic->getFieldId("Cluster");
  long previous = topic->getFieldId("ClusterPrev");
  ASSERT_GE(cluster, 0);
  ASSERT_GE(previous, 0);
  EXPECT_EQ(topic->getFieldUsage(cluster), HCUsageOutput);
  // "ClusterPrev" is made together with "Cluster" even though this table maps no earlier group
  // yet. Being ignored, it keeps the old groups readable without letting the next model learn from
  // them.
  EXPECT_EQ(topic->getFieldUsage(previous), HCUsageIgnored);
  HCField *cf = nullptr;
  ASSERT_EQ(topic->getField(cluster, cf), 0);
  EXPECT_EQ(cf->getFieldType(), HCFieldString);
  HCINT32Array map1_after;
  res1->getMapping(map1_after);
  ASSERT_EQ(map1_after.entries(), 3u);
  EXPECT_EQ(map1_after(0), fake.field[0]);
  EXPECT_EQ(map1_after(1), fake.field[1]);
  EXPECT_EQ(map1_after(2), cluster);
  auto *model2 = dynamic_cast<HCModel *>(fake.study.getRemembered("Model_2", 3));
  ASSERT_NE(model2, nullptr);
  EXPECT_EQ(model2->getOutputField(), cluster);
  EXPECT_EQ(fake.calls.front(), "disc Disc_2 res_1.txt Model_2");
  EXPECT_EQ(fake.calls.back(), "run Eval_2 -1");

  // Iteration 3 over a table that maps both: the groups move to
  // "ClusterPrev", the prediction becomes "Cluster".
  auto *res2 = dynamic_cast<HCLogicalDataSource *>(fake.study.getRemembered("res_2.txt", 4));
  ASSERT_NE(res2, nullptr);
  HCINT32Array map2;
  // Both replacements have to be decided on the original entries: {Cluster, field 2,
  // Predicted_Value} becomes {ClusterPrev, field 2, Cluster}. If the prediction were renamed first
  // and the groups moved in a second pass, both columns would end up as ClusterPrev.
  for (long id : {cluster, fake.field[2], predicted})
    map2.insert(static_cast<INT32>(id));
  res2->setMapping(map2);
  ASSERT_EQ(a.Iterate(3), 0);
  HCINT32Array map2_after;
  res2->getMapping(map2_after);
  ASSERT_EQ(map2_after.entries(), 3u);
  EXPECT_EQ(map2_after(0), previous);
  EXPECT_EQ(map2_after(1), fake.field[2]);
  EXPECT_EQ(map2_after(2), cluster);
  EXPECT_EQ(topic->getFieldId("Cluster"), cluster); // not made twice
}

namespace {

/* Iteration 1 after "Model_0" learnt from res_0.txt (6 rows), with both
 * keep flags set to keep. */
void ast_iterate_after_scoring(AstFake &fake, int keep) {
  long score = -1;
  fake.study.getTopic()->generateNumericField(score, "Score_1", 1, HC_VIEW_GENERATED);
  HCLogicalDataSource *res0 = fake.table("res_0.txt", 6);
  CClusteringAssistant a;
  fake.assistant = &a;
  a.m_bKeepModels = keep;
  a.m_bKeepFiles = keep;
  // The fakes only log a run and teach no model, so Model_0 is trained here by a real discovery
  // task. The assertion that it has left its initial state gives the last check its meaning: a
  // model that had learnt nothing would look forgotten from the start.
  HCModel *model0 = ast_model(a, &fake, "Model_0");
  model0->setOutputField(fake.field[3]);
  HCDiscoveryJob *teach = HCDiscoveryJob::create();
  long id = -1;
  ASSERT_EQ(fake.study.addJob(teach, id), 0);
  teach->setModel(model0);
  teach->setInputLDS(res0);
  ASSERT_EQ(teach->run(), 0);
  ASSERT_EQ(model0->isInInitialState(), 0);
  ASSERT_EQ(a.Iterate(1), 0);
  // With the flags off, iteration 1 clears up behind itself once it has used its input: the 6 rows
  // of res_0.txt are gone and Model_0 is back in its initial state. Both objects still exist and
  // stay remembered.
  EXPECT_EQ(fake.rows(res0), keep ? 6 : 0);
  EXPECT_EQ(model0->isInInitialState(), keep ? 0 : 1);
}

}  // namespace

TEST_F(AssistantStepsTest, IterateKeepsModelAndFile) { ast_iterate_after_scoring(fake, 1); }

TEST_F(AssistantStepsTest, IterateForgetsModelAndEmptiesFile) { ast_iterate_after_scoring(fake, 0); }

TEST_F(AssistantStepsTest, IterateFailures) {
  CClusteringAssistant a;
  fake.assistant = &a;
  // No input table yet, then no score field: nothing is created.
  EXPECT_EQ(a.Iterate(1), -1);
  fake.table("res_0.txt", 2);
  // The table is there now but "Score_1" is not. Both missing prerequisites are noticed before the
  // first service call, so a refused iteration leaves no half-made Model_1 behind.
  EXPECT_EQ(a.Iterate(1), -1);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(fake.study.getRemembered("Model_1", 3), nullptr);
  long score = -1;
  fake.study.getTopic()->generateNumericField(score, "Score_1", 1, HC_VIEW_GENERATED);
  // The four places where an iteration can fail, in the order it reaches them. The failing call
  // must be the last one logged, so no evaluation is attempted after a failed discovery. Models
  // and tables made by the earlier rows are found again and reused.
  struct Row {
    const char *fail;
    const char *last;
  } rows[] = {{"disc Disc_1", "disc Disc_1 res_0.txt Model_1"},
              {"run Disc_1", "run Disc_1 -1"},
              {"eval Eval_1", "eval Eval_1 res_0.txt Model_1 res_1.txt sum_1 []"},
              {"run Eval_1", "run Eval_1 -1"}};
  for (const Row &r : rows) {
    fake.calls.clear();
    // The failure of the row before has to go first, since it comes earlier in the iteration and
    // would hide the one being tested.
    fake.run_fails.clear();
    fake.run_fails[r.fail] = 1;
    EXPECT_EQ(a.Iterate(1), -1) << r.fail;
    EXPECT_EQ(fake.calls.back(), r.last);
  }
  fake.has_study = 0;
  EXPECT_EQ(a.Iterate(1), -1);
}

TEST_F(AssistantStepsTest, ShrinkDiagram) {
  // The loop shrinks until the zoom is -2 or less and does not enlarge: from 3 it takes five
  // calls, from -2 none, and -4 is left as it is. Without a document the zoom cannot be read, so
  // there is one message and no shrink.
  struct Row {
    int zoom;
    int stuck;
    int has_document;
    int shrinks;
    int end;
    std::vector<unsigned> messages;
  } rows[] = {
      {0, 0, 1, 2, -2, {}},   {3, 0, 1, 5, -2, {}},  {-2, 0, 1, 0, -2, {}}, {-4, 0, 1, 0, -4, {}},
      {1, 1, 1, 1, 1, {}}, // a Shrink All that changes nothing ends the loop
      {0, 0, 0, 0, 0, {HC_IDS_NO_ACTIVE_DOCUMENT}},
  };
  for (const Row &r : rows) {
    CClusteringAssistant a;
    fake.calls.clear();
    fake.messages.clear();
    fake.zoom = r.zoom;
    fake.zoom_stuck = r.stuck;
    fake.has_document = r.has_document;
    a.ShrinkDiagram();
    EXPECT_EQ(static_cast<int>(fake.calls.size()), r.shrinks) << r.zoom;
    EXPECT_EQ(fake.zoom, r.end);
    EXPECT_EQ(fake.messages, r.messages);
  }
}

// The check gives 1 only when the fields can be read and none of them is an output. The refusal
// names the field found, first Class and at the end the internal field "Hidden", so fields kept
// out of view count too.
TEST_F(AssistantStepsTest, CheckNoOutputField) {
  CClusteringAssistant a;
  // No study attached yet: the fields cannot be reached.
  EXPECT_EQ(a.CheckNoOutputField(), 0);
  EXPECT_EQ(fake.messages, std::vector<unsigned>{HC_IDS_FIELDS_INACCESSIBLE});
  a.AttachStudy();
  EXPECT_EQ(a.CheckNoOutputField(), 0);
  EXPECT_EQ(fake.arg_messages, std::vector<std::string>{"363 Class"});
  fake.study.getTopic()->setFieldUsage(fake.field[3], HCUsageInput);
  long internal = -1;
  fake.study.getTopic()->generateStringField(internal, "Hidden", 1, HC_VIEW_INTERNAL);
  EXPECT_EQ(a.CheckNoOutputField(), 1);
  fake.study.getTopic()->setFieldUsage(internal, HCUsageOutput);
  EXPECT_EQ(a.CheckNoOutputField(), 0);
  EXPECT_EQ(fake.arg_messages.back(), "363 Hidden");
}

// Three iterations through the assistant's own study operations (tasks run
// directly, without the running-task dialog): the models, tasks and
// tab-separated result files of every iteration, each result file holding
// one line per row of the scored table under its header line.
TEST_F(AssistantStepsTest, IterationsOverTheStudyOperations) {
  // These services replace the fakes from SetUp. The context remains the fake, but the operations
  // now do the real work, so nothing is written to its call log and the checks look at the study
  // and the files instead.
  HcStepServices own;
  hc_UseAssistantOperations(own);
  own.context = &fake;
  hc_SetStepServices(&own);
  HCTopic *topic = fake.study.getTopic();
  HCField *score = nullptr;
  ASSERT_EQ(topic->getField(fake.field[3], score), 0);
  // An iteration looks for its target by name. Renaming the Class column gives it a score with
  // real values in every row, without running the scoring stages first.
  score->setName("Score_1"); // the scored groups stand where the class was
  topic->setFieldUsage(fake.field[3], HCUsageInput);
  const long rows = 60;
  fake.table("res_0.txt", rows);
  CClusteringAssistant a;
  fake.assistant = &a;
  for (long n = 1; n <= 3; ++n)
    ASSERT_EQ(a.Iterate(n), 0) << n;
  EXPECT_TRUE(fake.messages.empty());
  // Starts at 0: the first iteration also brings Model_0 into the study, though no scoring has
  // been run here.
  for (long n = 0; n <= 3; ++n)
    EXPECT_NE(dynamic_cast<HCModel *>(fake.study.getRemembered(hc_IterationName("Model_", n), 3)), nullptr) << n;
  for (long n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_NE(fake.study.getRemembered(hc_IterationName("Disc_", n), 1), nullptr);
    EXPECT_NE(fake.study.getRemembered(hc_IterationName("Eval_", n), 0x201), nullptr);
    EXPECT_NE(fake.study.getRemembered(hc_IterationName("sum_", n), 4), nullptr);
    std::string file = hc_IterationName("res_", n, ".txt");
    EXPECT_NE(fake.study.getRemembered(file, 4), nullptr);
    // The folder and the file name are joined without a separator, so the study's path has to end
    // with one.
    std::ifstream in(std::string(fake.study.getPath().data()) + file);
    long lines = 0;
    for (std::string line; std::getline(in, line);)
      ++lines;
    // 60 rows and the header line make 61. Every file still has its rows after the last iteration
    // because a new assistant keeps its files by default; otherwise each file would be emptied
    // once the next iteration had read it.
    EXPECT_EQ(lines, rows + 1);
  }
  long cluster = topic->getFieldId("Cluster");
  ASSERT_GE(cluster, 0);
  auto *model3 = dynamic_cast<HCModel *>(fake.study.getRemembered("Model_3", 3));
  ASSERT_NE(model3, nullptr);
  EXPECT_EQ(model3->getOutputField(), cluster);
  EXPECT_EQ(model3->isInInitialState(), 0);
}

// The assistant's own operations fill every study-operation entry and no
// window entry; an entry gives what the operation gives.
TEST_F(AssistantStepsTest, OwnOperationsFillTheStudyEntries) {
  HcStepServices own;
  hc_UseAssistantOperations(own);
  // Function pointers of different types, cast to one type so that a single loop can check them. A
  // study operation added to HcStepServices has to be added here by hand, or its being unset goes
  // unnoticed.
  const void *study_entries[] = {
      reinterpret_cast<const void *>(own.model),          reinterpret_cast<const void *>(own.accountant),
      reinterpret_cast<const void *>(own.result_table),   reinterpret_cast<const void *>(own.discovery_job),
      reinterpret_cast<const void *>(own.evaluation_job), reinterpret_cast<const void *>(own.run_discovery),
      reinterpret_cast<const void *>(own.run_prediction), reinterpret_cast<const void *>(own.run_job),
      reinterpret_cast<const void *>(own.jobs_done),      reinterpret_cast<const void *>(own.collect_statistics),
      reinterpret_cast<const void *>(own.default_binning), reinterpret_cast<const void *>(own.name_bins),
      reinterpret_cast<const void *>(own.understanding_view), reinterpret_cast<const void *>(own.evaluation_view),
      reinterpret_cast<const void *>(own.prediction_view)};
  for (const void *entry : study_entries)
    EXPECT_NE(entry, nullptr);
  EXPECT_EQ(own.tables_dialog, nullptr);
  EXPECT_EQ(own.fields_dialog, nullptr);
  EXPECT_EQ(own.shrink_all, nullptr);
  CClassificationAssistant a;
  // The context is null on purpose: the assistant's own operations work through the assistant they
  // are given. The same name must give the same object through the entry and through the method,
  // and a task the study does not know makes run_job answer 0.
  HCModel *model = own.model(a, nullptr, "Discovery Model");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(a.GetOrCreateModel("Discovery Model"), model);
  EXPECT_EQ(own.accountant(a, nullptr, "Default"), a.GetOrCreateAccountant("Default"));
  EXPECT_EQ(own.run_job(a, nullptr, "No Such Task", -1), 0);
}
