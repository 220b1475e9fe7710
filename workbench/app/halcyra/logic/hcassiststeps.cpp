// The step services table, the clustering parameters' ranges and the
// iteration names (see hcassiststeps.h).
#include "hcassiststeps.h"

#include "hcassist.h"

#include <cstdio>

namespace {

HcStepServices g_steps;

}  // namespace

// The table is copied, so the caller's own may go away afterwards; null puts back a default-made
// one.
void hc_SetStepServices(const HcStepServices *services) { g_steps = services ? *services : HcStepServices{}; }

const HcStepServices &hc_StepServices() { return g_steps; }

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

int hc_ClusteringParamsValid(const HcClusteringParams &p) {
  return p.iterations >= HC_CLUSTER_MIN_ITERATIONS && p.iterations <= HC_CLUSTER_MAX_ITERATIONS &&
                 p.clusters >= HC_CLUSTER_MIN_CLUSTERS && p.clusters <= HC_CLUSTER_MAX_CLUSTERS
             ? 1
             : 0;
}

std::string hc_IterationName(const char *prefix, long n, const char *suffix) {
  // Room for a 64-bit long: up to 20 characters with the sign, and the terminating zero.
  char number[24];
  std::snprintf(number, sizeof number, "%ld", n);
  return std::string(prefix) + number + suffix;
}

// Turns "Model_12" into "Eval_12". A name with another prefix, nothing after the prefix or a
// character that is no digit gives the empty string, which callers must take as no match.
std::string hc_EvaluationTaskOf(const std::string &model) {
  static const std::string prefix = "Model_";
  if (model.size() <= prefix.size() || model.compare(0, prefix.size(), prefix) != 0)
    return std::string();
  std::string digits = model.substr(prefix.size());
  // "Model_0" passes but "Model_07" does not, so two model names cannot differ only in leading
  // zeros.
  if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
    return std::string();
  for (char c : digits)
    if (c < '0' || c > '9')
      return std::string();
  return "Eval_" + digits;
}
