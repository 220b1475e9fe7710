// The clustering assistant's step chain, its iterations, the diagram's
// shrinking and the check that no field is an output before record
// scoring. The chain keeps its continue flag locally: the views set only
// the member that AfterStage reads.
#include "hcassist.h"
#include "hcassistops.h"
#include "hcaccountant.h"
#include "hcassiststeps.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcstepcall.h"
#include "hcstudy.h"

namespace {

const char kModel0[] = "Model_0";
const char kDefault[] = "Default";
const char kDefault2[] = "Default 2";
const char kLruAccountant[] = "LRU_Accountant";
const char kScore[] = "Score_1";
const char kCluster[] = "Cluster";
const char kClusterPrev[] = "ClusterPrev";
const char kPredicted[] = "Predicted_Value";
const char kPredictionJob[] = "Prediction Job";

/* Remembered-name tables of the study. */
const long kTableLds = 4;
const long kTableAccountants = 5;

/* The zoom level the iterations' icons fit at. */
const int kShrunkZoom = -2;

enum : short {
  kRowDefine = 0,
  kRowTables = 1,
  kRowStatistics = 2,
  kRowFields = 3,
  kRowParams = 4,
  kRowMine = 5,
  kRowScoring = 6,
  kRowGrouping = 7,
  kRowClustering = 8,
  kRowAnother = 9,
  kRowUnderstand = 10,
  kRowUnderstanding = 11,
  kRowEvaluationView = 12,
  kRowPredict = 13,
  kRowCasePrediction = 14,
  kRowBatch = 15
};

/* "LRU_Accountant" points at the accountant of that name. */
void point_lru(CAssistant &a, HCStudyManager *study, const char *name) {
  study->forget(kLruAccountant, kTableAccountants);
  if (HCAccountant *acc = hcstep::accountant(a, name))
    study->remember(acc, kLruAccountant);
}

}  // namespace

void CClusteringAssistant::DoStep(short row) {
  int go_on = 0;
  if (!BeginChain())
    return;
  int next = 0;

  // 1. Tables, in the clustering form over "Model_0".
  if (row == kRowDefine || row == kRowTables) {
    hcstep::accountant(*this, kDefault2);
    HCModel *model = hcstep::model(*this, kModel0);
    if (hcstep::tables_dialog(1, model, &next) == HC_STEP_OK) {
      MarkDone(kRowTables);
      SetBestNext(kRowStatistics);
    }
    go_on = next;
    AfterStage();
  }

  // 2. Statistics over the tables, counted by "Default".
  if (go_on || row == kRowStatistics) {
    point_lru(*this, m_pStudy, kDefault);
    hcstep::collect_statistics(*this, kModel0);
    hcstep::default_binning(*this, std::string(), std::string(), 0, 0);
    MarkDone(kRowStatistics);
    SetBestNext(kRowFields);
    EnableStep(kRowParams);
    AfterStage();
  }

  // 3. Fields.
  if (go_on || row == kRowFields) {
    if (hcstep::fields_dialog(&next) == HC_STEP_OK) {
      MarkDone(kRowFields);
      SetBestNext(kRowParams);
    }
    go_on = next;
    AfterStage();
  }

  // 4. Parameters: done on OK, and a chain goes on into the scoring. Cancel
  // (or a dialog that could not be made) keeps the values and the row as
  // they were and stops the chain: nothing runs that the user did not
  // confirm.
  if (go_on || row == kRowParams) {
    HcClusteringParams p;
    p.keep_files = m_bKeepFiles;
    p.keep_models = m_bKeepModels;
    p.iterations = m_nIterations;
    p.clusters = m_nClusters;
    if (hcstep::params_dialog(&p) != HC_STEP_OK) {
      go_on = 0;
    } else {
      // Values outside the dialog's ranges are not taken.
      if (hc_ClusteringParamsValid(p)) {
        m_bKeepFiles = p.keep_files ? 1 : 0;
        m_bKeepModels = p.keep_models ? 1 : 0;
        m_nIterations = p.iterations;
        m_nClusters = p.clusters;
      }
      MarkDone(kRowParams);
      SetBestNext(kRowScoring);
    }
    AfterStage();
  }

  // 5. Record scoring: "Model_0" learns without an output and scores every
  // example into "Score_1", whose bins become the first groups.
  if (go_on || row == kRowMine || row == kRowScoring) {
    // A step of the scoring that fails ends the chain here.
    const int chained = go_on;
    go_on = 0;
    do {
      if (!CheckNoOutputField())
        break;
      if (!hcstep::run_discovery(*this, kModel0, 1)) {
        Message(HC_IDS_DISCOVERY_NOT_RUN);
        break;
      }
      point_lru(*this, m_pStudy, kDefault2);
      if (!hcstep::run_prediction(*this, kModel0, 1))
        break;
      hcstep::default_binning(*this, kScore, "Equidistant", static_cast<short>(m_nClusters), 0);
      hcstep::name_bins(*this, kScore, "Group_");
      for (short r : {kRowTables, kRowStatistics, kRowParams, kRowFields, kRowScoring})
        SetStepState(r, StepCannotBeDone);
      SetModified();
      SetBestNext(kRowGrouping);
      go_on = chained;
    } while (false);
    AfterStage();
  }

  // 6. Grouping: the bins and names of "Score_1".
  if (go_on || row == kRowGrouping) {
    if (hcstep::fields_dialog(&next) == HC_STEP_OK) {
      MarkDone(kRowGrouping);
      SetBestNext(kRowClustering);
    }
    go_on = next;
    AfterStage();
  }

  // 7. Clustering: the iterations; the chain ends here.
  if (go_on || row == kRowClustering) {
    bool ran = false, failed = false;
    for (long n = 1; n <= m_nIterations; ++n) {
      if (n > 1)
        ShrinkDiagram();
      ran = true;
      if (Iterate(n) != 0) {
        Message(HC_IDS_ITERATION_FAILED);
        failed = true;
        break;
      }
    }
    if (ran && !failed) {
      SetStepState(kRowClustering, StepCannotBeDone);
      SetStepState(kRowGrouping, StepCannotBeDone);
      SetModified();
      SetBestNext(kRowUnderstanding);
      for (short r : {kRowEvaluationView, kRowCasePrediction, kRowBatch, kRowAnother})
        EnableStep(r);
    }
    go_on = 0;
    AfterStage();
  }

  // 8. Another Iteration: stays runnable, one more iteration a click.
  if (row == kRowAnother) {
    ++m_nIterations;
    if (m_nIterations > 1)
      ShrinkDiagram();
    if (Iterate(m_nIterations) != 0)
      Message(HC_IDS_NEW_ITERATION_FAILED);
    else
      MarkDone(kRowAnother);
    AfterStage();
  }

  const std::string latest = hc_IterationName("Model_", m_nIterations);
  std::string chosen;

  // 9. Understanding View of a chosen model.
  if (row == kRowUnderstanding) {
    if (hcstep::model_dialog(latest, &chosen) == HC_STEP_OK) {
      if (hcstep::understanding_view(*this, chosen)) {
        MarkDone(kRowUnderstanding);
        SetBestNext(kRowEvaluationView);
      } else {
        go_on = 0;
      }
    }
    AfterStage();
  }

  // 10. Evaluation View: Model_n's evaluation task is Eval_n.
  if (go_on || row == kRowEvaluationView) {
    if (hcstep::model_dialog(latest, &chosen) == HC_STEP_OK) {
      if (hcstep::evaluation_view(*this, hc_EvaluationTaskOf(chosen))) {
        MarkDone(kRowEvaluationView);
        SetBestNext(kRowCasePrediction);
      } else {
        go_on = 0;
      }
    }
    AfterStage();
  }

  // 11. Case Prediction.
  if (go_on || row == kRowPredict || row == kRowCasePrediction) {
    if (hcstep::model_dialog(latest, &chosen) == HC_STEP_OK) {
      if (hcstep::prediction_view(*this, chosen)) {
        MarkDone(kRowCasePrediction);
        SetBestNext(kRowBatch);
      } else {
        go_on = 0;
      }
    }
    AfterStage();
  }

  // 12. Batch Prediction with a chosen model.
  if (go_on || row == kRowBatch) {
    if (hcstep::model_dialog(latest, &chosen) == HC_STEP_OK) {
      HCModel *model = hcstep::model(*this, chosen);
      if (hcstep::tablespec_dialog(model, nullptr, HC_TABLESPEC_BATCH_CAPTION) == HC_STEP_OK &&
          hcstep::run_job(*this, kPredictionJob, HC_IDS_PREDICTION_NOT_RUN))
        MarkDone(kRowBatch);
    }
  }
}

long CClusteringAssistant::Iterate(long n) {
  if (!AttachStudy())
    return -1;
  const std::string res_n = hc_IterationName("res_", n, ".txt");
  const std::string res_m = hc_IterationName("res_", n - 1, ".txt");
  const std::string model_n = hc_IterationName("Model_", n);
  const std::string model_m = hc_IterationName("Model_", n - 1);
  const std::string disc_n = hc_IterationName("Disc_", n);
  const std::string sum_n = hc_IterationName("sum_", n);
  const std::string eval_n = hc_IterationName("Eval_", n);

  auto *input = dynamic_cast<HCLogicalDataSource *>(m_pStudy->getRemembered(res_m, kTableLds));
  HCTopic *topic = m_pStudy->getTopic();
  if (!input || !topic)
    return -1;

  // The output: the score's groups at first, then the group that the
  // previous model predicted, which the previous groups make way for.
  long output = -1;
  if (n == 1) {
    output = topic->getFieldId(kScore);
  } else {
    long cluster = -1, previous = -1;
    topic->generateStringField(cluster, kCluster, 1, HC_VIEW_INTERNAL);
    if (cluster >= 0)
      topic->setFieldUsage(cluster, HCUsageOutput);
    topic->generateStringField(previous, kClusterPrev, 1, HC_VIEW_INTERNAL);
    if (previous >= 0)
      topic->setFieldUsage(previous, HCUsageIgnored);
    if (cluster < 0 || previous < 0)
      return -1;
    long predicted = topic->getFieldId(kPredicted);
    HCINT32Array mapping(64);
    input->getMapping(mapping);
    for (unsigned i = 0; i < mapping.entries(); ++i) {
      if (mapping(i) == cluster)
        mapping(i) = static_cast<INT32>(previous);
      else if (predicted >= 0 && mapping(i) == predicted)
        mapping(i) = static_cast<INT32>(cluster);
    }
    input->setMapping(mapping);
    output = cluster;
  }
  if (output < 0)
    return -1;

  HCModel *model = hcstep::model(*this, model_n);
  if (!model)
    return -1;
  model->setOutputField(output);
  if (!hcstep::discovery_job(*this, disc_n, res_m, model_n) || !hcstep::run_job(*this, disc_n, -1))
    return -1;
  hcstep::result_table(*this, res_n, n + 1);
  hcstep::result_table(*this, sum_n, n + 1);
  if (!hcstep::evaluation_job(*this, eval_n, res_m, model_n, res_n, sum_n, std::string()) ||
      !hcstep::run_job(*this, eval_n, -1))
    return -1;

  // What the next iteration no longer needs.
  HCModel *previous_model = hcstep::model(*this, model_m);
  if (!m_bKeepModels && previous_model)
    previous_model->forgetEverything();
  if (!m_bKeepFiles)
    input->deleteAllRows();
  return 0;
}

void CClusteringAssistant::ShrinkDiagram() {
  const HcStepServices &s = hc_StepServices();
  int zoom = 0;
  if (!s.diagram_zoom || !s.diagram_zoom(s.context, &zoom)) {
    Message(HC_IDS_NO_ACTIVE_DOCUMENT);
    return;
  }
  // Each Shrink All lowers the level by one at once; one that changes
  // nothing (the level at its end, or no diagram) ends the loop.
  while (zoom > kShrunkZoom) {
    int before = zoom;
    if (!s.shrink_all || !s.shrink_all(s.context) || !s.diagram_zoom(s.context, &zoom) || zoom >= before)
      break;
  }
}

int CClusteringAssistant::CheckNoOutputField() {
  HCTopic *topic = m_pStudy ? m_pStudy->getTopic() : nullptr;
  if (!topic) {
    Message(HC_IDS_FIELDS_INACCESSIBLE);
    return 0;
  }
  HCTopicIterator it(*topic, HC_VIEW_ALL);
  while (!it.atEnd()) {
    HCField *field = nullptr;
    it.getNext(field);
    if (field && field->getUsage() == HCUsageOutput) {
      RWCString name;
      field->getName(name);
      hcstep::message_arg(HC_IDS_OUTPUT_FIELD_SET, std::string(name.data()));
      return 0;
    }
  }
  return 1;
}
