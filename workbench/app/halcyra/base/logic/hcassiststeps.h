/* hcassiststeps.h - what the assistants' step chains reach outside the
 * step table: the study dialogs and result views they open, the study
 * operations they call, and the diagram they shrink.
 *
 * Owns: the table HcStepServices and its installation, the clustering
 * parameters record with its ranges, the iteration names. Does not own:
 * the dialogs and views (windowed code fills the table), the study
 * operations themselves (the assistant's own, hcassistops.cpp, reached
 * through the table so that a fake context can drive every stage
 * natively).
 *
 * Dialog entries return what DoModal returned (HC_STEP_OK, HC_STEP_CANCEL,
 * 0 or -1 when the dialog could not be made) and write the dialog's Next
 * flag. A missing entry counts as a dialog that could not be made, as an
 * operation that failed or found nothing; a chain then stops as it would
 * on that failure.
 */
#ifndef HCASSISTSTEPS_H
#define HCASSISTSTEPS_H

#include <string>

class CAssistant;
class HCModel;
class HCAccountant;
class HCLogicalDataSource;
class HCDiscoveryJob;
class HCJobEvaluate;

/* String-table ids of the step chains' own messages (those of the study
 * operations are in hcassistops.h). */
#define HC_IDS_FIELDS_INACCESSIBLE 167
#define HC_IDS_GOAL_NEEDED 321
#define HC_IDS_ITERATION_FAILED 354
#define HC_IDS_NEW_ITERATION_FAILED 355
#define HC_IDS_OUTPUT_FIELD_SET 363

/* Caption id of the table specification dialog for batch prediction (0:
 * its default purpose, evaluation). */
#define HC_TABLESPEC_BATCH_CAPTION 175

/* Job types the chains ask about. */
#define HC_JOBTYPE_DISCOVERY 0x401

enum : int { HC_STEP_OK = 1, HC_STEP_CANCEL = 2 };

/* The "Automatic Clustering Parameters" dialog's values. */
struct HcClusteringParams {
  int keep_models = 0;
  int keep_files = 0;
  int iterations = 0;
  int clusters = 0;
};

#define HC_CLUSTER_MIN_ITERATIONS 1
#define HC_CLUSTER_MAX_ITERATIONS 20
#define HC_CLUSTER_MIN_CLUSTERS 2
#define HC_CLUSTER_MAX_CLUSTERS 500

/* 1 when iterations and clusters lie in their ranges (1..20, 2..500). */
int hc_ClusteringParamsValid(const HcClusteringParams &p);

/* Names of clustering iteration n: "Model_n", "Disc_n", "Eval_n",
 * "res_n.txt", "sum_n" (n written in decimal). */
std::string hc_IterationName(const char *prefix, long n, const char *suffix = "");
/* The evaluation task of a chosen model: "Eval_n" for "Model_n" (n a
 * decimal number without sign or leading zero); empty for any other name. */
std::string hc_EvaluationTaskOf(const std::string &model);

struct HcStepServices {
  /* ---- dialogs and views of the windowed program ---- */
  /* Discovery tables dialog in assistant mode, in its clustering form when
   * clustering is 1; model null: the dialog takes "Discovery Model". */
  int (*tables_dialog)(void *ctx, int clustering, HCModel *model, int *next) = nullptr;
  /* Goal selection dialog in assistant mode for the model. */
  int (*goal_dialog)(void *ctx, HCModel *model, int *next) = nullptr;
  /* Fields properties dialog in assistant mode. */
  int (*fields_dialog)(void *ctx, int *next) = nullptr;
  /* Automatic clustering parameters; the values go in and come back. */
  int (*params_dialog)(void *ctx, HcClusteringParams *params) = nullptr;
  /* Model selection, preset to a name; *chosen receives the chosen name. */
  int (*model_dialog)(void *ctx, const std::string &preset, std::string *chosen) = nullptr;
  /* Table specification dialog with its models (null: the remembered
   * ones) and caption id (0: evaluation). */
  int (*tablespec_dialog)(void *ctx, HCModel *model, HCModel *error_profile, int caption) = nullptr;
  /* An OK-only message box with the text of id, its %1 replaced by arg. */
  void (*message_arg)(void *ctx, unsigned id, const std::string &arg) = nullptr;
  /* The active document's diagram zoom level; 0 without a document. */
  int (*diagram_zoom)(void *ctx, int *zoom) = nullptr;
  /* One Shrink All of the active document's diagram; 0 at its end. */
  int (*shrink_all)(void *ctx) = nullptr;

  /* ---- the assistant's study operations ---- */
  HCModel *(*model)(CAssistant &a, void *ctx, const std::string &name) = nullptr;
  HCAccountant *(*accountant)(CAssistant &a, void *ctx, const std::string &name) = nullptr;
  HCLogicalDataSource *(*result_table)(CAssistant &a, void *ctx, const std::string &file, long row) = nullptr;
  HCDiscoveryJob *(*discovery_job)(CAssistant &a, void *ctx, const std::string &task, const std::string &input,
                                   const std::string &model) = nullptr;
  HCJobEvaluate *(*evaluation_job)(CAssistant &a, void *ctx, const std::string &task, const std::string &input,
                                   const std::string &model, const std::string &result, const std::string &summary,
                                   const std::string &error_profile) = nullptr;
  int (*run_discovery)(CAssistant &a, void *ctx, const std::string &model, long rerun) = nullptr;
  int (*run_prediction)(CAssistant &a, void *ctx, const std::string &model, long rerun) = nullptr;
  int (*run_job)(CAssistant &a, void *ctx, const std::string &task, long message) = nullptr;
  int (*jobs_done)(CAssistant &a, void *ctx, const std::string &model, long type) = nullptr;
  void (*collect_statistics)(CAssistant &a, void *ctx, const std::string &model) = nullptr;
  void (*default_binning)(CAssistant &a, void *ctx, const std::string &field, const std::string &strategy,
                          short bins, long force) = nullptr;
  int (*name_bins)(CAssistant &a, void *ctx, const std::string &field, const std::string &prefix) = nullptr;
  /* The three views in their modal form; each sets the assistant's
   * m_bContinue from the view's Next flag; 1 shown, 0 refused. */
  int (*understanding_view)(CAssistant &a, void *ctx, const std::string &model) = nullptr;
  int (*evaluation_view)(CAssistant &a, void *ctx, const std::string &task) = nullptr;
  int (*prediction_view)(CAssistant &a, void *ctx, const std::string &model) = nullptr;

  void *context = nullptr;
};

/* Points the study-operation entries at the assistant's own operations
 * (GetOrCreateModel, RunRememberedJob, ShowEvaluationView ...). */
void hc_UseAssistantOperations(HcStepServices &services);

/* The services of every assistant of the process (null: none); the table
 * is copied. */
void hc_SetStepServices(const HcStepServices *services);
const HcStepServices &hc_StepServices();

#endif
