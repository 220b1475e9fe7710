/* hcstepcall.h - calls through the step services for the assistants' step
 * chains (hcassistclass.cpp, hcassistclust.cpp): each call stands for the
 * failure its caller already handles when the table lacks the entry.
 * Private to this folder.
 */
#ifndef HCSTEPCALL_H
#define HCSTEPCALL_H

#include "hcassiststeps.h"

namespace hcstep {

// Wraps the entries of the step service table so that step chains can call them without testing
// for null. Each wrapper looks the table up anew, passes the table's own context along and falls
// back to a fixed answer when the entry is empty: 0, a null pointer or no action, with 1 for
// jobs_done alone. Wrappers with an output argument for the next step or the chosen model fill it
// before the call, so the caller reads a defined value either way.
inline const HcStepServices &svc() { return hc_StepServices(); }

// The output is cleared first, so next must point to a real int even when the table has no such
// dialog.
inline int tables_dialog(int clustering, HCModel *model, int *next) {
  *next = 0;
  return svc().tables_dialog ? svc().tables_dialog(svc().context, clustering, model, next) : 0;
}
inline int goal_dialog(HCModel *model, int *next) {
  *next = 0;
  return svc().goal_dialog ? svc().goal_dialog(svc().context, model, next) : 0;
}
inline int fields_dialog(int *next) {
  *next = 0;
  return svc().fields_dialog ? svc().fields_dialog(svc().context, next) : 0;
}
// Without the entry the parameters in p stay as the caller set them, and the answer is 0.
inline int params_dialog(HcClusteringParams *p) {
  return svc().params_dialog ? svc().params_dialog(svc().context, p) : 0;
}
// The chosen name starts as the preset, so it is filled even when the result is 0. Callers must
// read the result to tell an answer from the fallback.
inline int model_dialog(const std::string &preset, std::string *chosen) {
  *chosen = preset;
  return svc().model_dialog ? svc().model_dialog(svc().context, preset, chosen) : 0;
}
inline int tablespec_dialog(HCModel *model, HCModel *error_profile, int caption) {
  return svc().tablespec_dialog ? svc().tablespec_dialog(svc().context, model, error_profile, caption) : 0;
}
// Without the entry the argument is dropped silently.
inline void message_arg(unsigned id, const std::string &arg) {
  if (svc().message_arg)
    svc().message_arg(svc().context, id, arg);
}

// Callers must test the pointer, since null is the answer when the entry is empty.
inline HCModel *model(CAssistant &a, const std::string &name) {
  return svc().model ? svc().model(a, svc().context, name) : nullptr;
}
inline HCAccountant *accountant(CAssistant &a, const std::string &name) {
  return svc().accountant ? svc().accountant(a, svc().context, name) : nullptr;
}
inline HCLogicalDataSource *result_table(CAssistant &a, const std::string &file, long row) {
  return svc().result_table ? svc().result_table(a, svc().context, file, row) : nullptr;
}
inline HCDiscoveryJob *discovery_job(CAssistant &a, const std::string &task, const std::string &input,
                                     const std::string &model) {
  return svc().discovery_job ? svc().discovery_job(a, svc().context, task, input, model) : nullptr;
}
// Six strings of the same type follow each other, so swapping two of them still compiles. Keep the
// order task, input, model, result, summary, error profile in the callers and in the table entry.
inline HCJobEvaluate *evaluation_job(CAssistant &a, const std::string &task, const std::string &input,
                                     const std::string &model, const std::string &result,
                                     const std::string &summary, const std::string &error_profile) {
  return svc().evaluation_job
             ? svc().evaluation_job(a, svc().context, task, input, model, result, summary, error_profile)
             : nullptr;
}
inline int run_discovery(CAssistant &a, const std::string &model, long rerun) {
  return svc().run_discovery ? svc().run_discovery(a, svc().context, model, rerun) : 0;
}
inline int run_prediction(CAssistant &a, const std::string &model, long rerun) {
  return svc().run_prediction ? svc().run_prediction(a, svc().context, model, rerun) : 0;
}
inline int run_job(CAssistant &a, const std::string &task, long message) {
  return svc().run_job ? svc().run_job(a, svc().context, task, message) : 0;
}
/* Without the entry nothing can be checked, so nothing is downgraded. */
inline int jobs_done(CAssistant &a, const std::string &model, long type) {
  return svc().jobs_done ? svc().jobs_done(a, svc().context, model, type) : 1;
}
// Nothing is returned, so a caller cannot tell from here whether the entry was present.
inline void collect_statistics(CAssistant &a, const std::string &model) {
  if (svc().collect_statistics)
    svc().collect_statistics(a, svc().context, model);
}
// The bin count is a short; the settings limit HC_BINS_MAX of 10000 fits into it.
inline void default_binning(CAssistant &a, const std::string &field, const std::string &strategy, short bins,
                            long force) {
  if (svc().default_binning)
    svc().default_binning(a, svc().context, field, strategy, bins, force);
}
inline int name_bins(CAssistant &a, const std::string &field, const std::string &prefix) {
  return svc().name_bins ? svc().name_bins(a, svc().context, field, prefix) : 0;
}
inline int understanding_view(CAssistant &a, const std::string &model) {
  return svc().understanding_view ? svc().understanding_view(a, svc().context, model) : 0;
}
// This view is found by task name, while the understanding and prediction views take a model name.
inline int evaluation_view(CAssistant &a, const std::string &task) {
  return svc().evaluation_view ? svc().evaluation_view(a, svc().context, task) : 0;
}
inline int prediction_view(CAssistant &a, const std::string &model) {
  return svc().prediction_view ? svc().prediction_view(a, svc().context, model) : 0;
}

}  // namespace hcstep

#endif
