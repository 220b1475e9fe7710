// The step services table, the clustering parameters' ranges and the
// iteration names (see hcassiststeps.h).
#include "hcassiststeps.h"

#include "hcassist.h"

#include <cstdio>

namespace {

// One table for the whole process. Until hc_SetStepServices installs another, every entry is null,
// so a caller has to test an entry before calling through it.
HcStepServices g_steps;

}  // namespace

// Replaces the whole table and merges nothing: an entry left null in the new table is lost even if
// the old one had it. Fill the table completely first, because later changes to the caller's
// struct do not reach this copy.
void hc_SetStepServices(const HcStepServices *services) { g_steps = services ? *services : HcStepServices{}; }

// Refers to the live table, so a reference kept across hc_SetStepServices sees the new entries.
const HcStepServices &hc_StepServices() { return g_steps; }

// Gives 1 once AttachStudy succeeds; otherwise the user has already been told when 0 comes back.
int CAssistant::BeginChain() {
  if (AttachStudy())
    return 1;
  Message(HC_IDS_NO_ACTIVE_STUDY);
  return 0;
}

void CAssistant::MarkDone(short row) {
  SetStepState(row, StepDone);
  SetModified();
}

// Both bounds are inclusive: 20 iterations with 500 clusters pass, 21 or 501 fail. The two keep
// flags are not checked.
int hc_ClusteringParamsValid(const HcClusteringParams &p) {
  return p.iterations >= HC_CLUSTER_MIN_ITERATIONS && p.iterations <= HC_CLUSTER_MAX_ITERATIONS &&
                 p.clusters >= HC_CLUSTER_MIN_CLUSTERS && p.clusters <= HC_CLUSTER_MAX_CLUSTERS
             ? 1
             : 0;
}

std::string hc_IterationName(const char *prefix, long n, const char *suffix) {
  // A 64-bit long takes at most 20 characters with its sign, plus the terminator, so 24 bytes hold
  // any n.
  char number[24];
  std::snprintf(number, sizeof number, "%ld", n);
  return std::string(prefix) + number + suffix;
}

std::string hc_EvaluationTaskOf(const std::string &model) {
  static const std::string prefix = "Model_";
  // The <= also rejects a bare "Model_", so digits has at least one character below.
  if (model.size() <= prefix.size() || model.compare(0, prefix.size(), prefix) != 0)
    return std::string();
  std::string digits = model.substr(prefix.size());
  // "Model_0" and "Model_12" pass, giving "Eval_0" and "Eval_12"; "Model_012" gives an empty
  // string. Nine digits at most keep the number within a 32-bit long.
  if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
    return std::string();
  for (char c : digits)
    if (c < '0' || c > '9')
      return std::string();
  return "Eval_" + digits;
}

// The lambdas capture nothing, which lets them convert to plain function pointers; they ignore the
// context. Dialog entries and context keep their values, but operation entries already set are
// overwritten, so substitute one only after this call.
void hc_UseAssistantOperations(HcStepServices &s) {
  s.model = [](CAssistant &a, void *, const std::string &name) { return a.GetOrCreateModel(name); };
  s.accountant = [](CAssistant &a, void *, const std::string &name) { return a.GetOrCreateAccountant(name); };
  s.result_table = [](CAssistant &a, void *, const std::string &file, long row) {
    return a.GetOrCreateResultTable(file, row);
  };
  s.discovery_job = [](CAssistant &a, void *, const std::string &task, const std::string &input,
                       const std::string &model) { return a.CreateDiscoveryJob(task, input, model); };
  s.evaluation_job = [](CAssistant &a, void *, const std::string &task, const std::string &input,
                        const std::string &model, const std::string &result, const std::string &summary,
                        const std::string &profile) {
    return a.CreateEvaluationJob(task, input, model, result, summary, profile);
  };
  s.run_discovery = [](CAssistant &a, void *, const std::string &model, long rerun) {
    return a.RunDiscovery(model, rerun);
  };
  s.run_prediction = [](CAssistant &a, void *, const std::string &model, long rerun) {
    return a.RunPrediction(model, rerun);
  };
  s.run_job = [](CAssistant &a, void *, const std::string &task, long message) {
    return a.RunRememberedJob(task, message);
  };
  s.jobs_done = [](CAssistant &a, void *, const std::string &model, long type) {
    return a.AreModelJobsDone(model, type);
  };
  s.collect_statistics = [](CAssistant &a, void *, const std::string &model) { a.CollectStatistics(model); };
  s.default_binning = [](CAssistant &a, void *, const std::string &field, const std::string &strategy, short bins,
                         long force) { a.ApplyDefaultBinning(field, strategy, bins, force); };
  s.name_bins = [](CAssistant &a, void *, const std::string &field, const std::string &prefix) {
    return a.NameBins(field, prefix);
  };
  s.understanding_view = [](CAssistant &a, void *, const std::string &model) {
    return a.ShowUnderstandingView(model);
  };
  s.evaluation_view = [](CAssistant &a, void *, const std::string &task) { return a.ShowEvaluationView(task); };
  s.prediction_view = [](CAssistant &a, void *, const std::string &model) {
    return a.ShowCasePredictionView(model);
  };
}
