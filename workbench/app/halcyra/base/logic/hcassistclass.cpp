// The classification assistant's step chain and its check of finished
// results. Row numbers are those of its table (hcassist.cpp); the stages
// run in table order, each when the chain goes on or when the user clicked
// a row it serves, and AfterStage follows each of stages 1 to 9.
#include "hcassist.h"
#include "hcassistops.h"
#include "hcassiststeps.h"
#include "hcmodelobj.h"
#include "hcstepcall.h"

namespace {

const char kDiscoveryModel[] = "Discovery Model";
const char kErrorProfile[] = "Error Profile";
const char kEvaluationJob[] = "Evaluation Job";
const char kPredictionJob[] = "Prediction Job";

enum : short {
  kRowDefine = 0,
  kRowTables = 1,
  kRowGoal = 2,
  kRowStatistics = 3,
  kRowFields = 4,
  kRowMine = 5,
  kRowDiscovery = 6,
  kRowUnderstand = 7,
  kRowUnderstanding = 8,
  kRowEvaluation = 9,
  kRowEvaluationView = 10,
  kRowPredict = 11,
  kRowCasePrediction = 12,
  kRowBatch = 13
};

}  // namespace

void CClassificationAssistant::DoStep(short row) {
  m_bContinue = 0;
  if (!BeginChain())
    return;
  int next = 0;

  // 1. Tables: both models (and their icons) exist before the dialog opens.
  if (row == kRowDefine || row == kRowTables) {
    hcstep::model(*this, kDiscoveryModel);
    hcstep::model(*this, kErrorProfile);
    if (hcstep::tables_dialog(0, nullptr, &next) == HC_STEP_OK) {
      MarkDone(kRowTables);
      SetBestNext(kRowGoal);
      m_bContinue = next;
    } else {
      m_bContinue = 0;
    }
    AfterStage();
  }

  // 2. Goal: the chain stops unless the dialog closes with Next and a goal.
  if (m_bContinue || row == kRowGoal) {
    HCModel *model = hcstep::model(*this, kDiscoveryModel);
    m_bContinue = 0;
    if (hcstep::goal_dialog(model, &next) == HC_STEP_OK) {
      if (!model || model->getOutputField() < 0) {
        Message(HC_IDS_GOAL_NEEDED);
      } else {
        MarkDone(kRowGoal);
        SetBestNext(kRowStatistics);
        m_bContinue = next;
      }
    }
    AfterStage();
  }

  // 3. Statistics: done whatever the statistics and the binning reported.
  if (m_bContinue || row == kRowStatistics) {
    hcstep::collect_statistics(*this, kDiscoveryModel);
    hcstep::default_binning(*this, std::string(), std::string(), 0, 0);
    MarkDone(kRowStatistics);
    EnableStep(kRowFields);
    SetBestNext(kRowDiscovery);
    AfterStage();
  }

  // 4. Fields.
  if (m_bContinue || row == kRowFields) {
    m_bContinue = 0;
    if (hcstep::fields_dialog(&next) == HC_STEP_OK) {
      MarkDone(kRowFields);
      SetBestNext(kRowDiscovery);
      m_bContinue = next;
    }
    AfterStage();
  }

  // 5. Discovery: a run that failed ends the chain here (its error box
  // names the task and why); no step after it works on a model that did
  // not learn.
  if (m_bContinue || row == kRowMine || row == kRowDiscovery) {
    if (hcstep::run_discovery(*this, kDiscoveryModel, 0)) {
      MarkDone(kRowDiscovery);
      SetBestNext(kRowUnderstanding);
      EnableStep(kRowEvaluation);
      EnableStep(kRowCasePrediction);
      EnableStep(kRowBatch);
    } else {
      m_bContinue = 0;
    }
    AfterStage();
  }

  // 6. Understanding View: the view sets m_bContinue from its Next.
  if (m_bContinue || row == kRowUnderstand || row == kRowUnderstanding) {
    if (hcstep::understanding_view(*this, kDiscoveryModel)) {
      MarkDone(kRowUnderstanding);
      SetBestNext(kRowEvaluation);
    } else {
      m_bContinue = 0;
    }
    AfterStage();
  }

  // 7. Evaluation: Cancel in the table dialog leaves the chain going.
  if (m_bContinue || row == kRowEvaluation) {
    if (hcstep::tablespec_dialog(nullptr, nullptr, 0) == HC_STEP_OK) {
      if (hcstep::run_job(*this, kEvaluationJob, HC_IDS_EVALUATION_NOT_RUN)) {
        MarkDone(kRowEvaluation);
        SetBestNext(kRowEvaluationView);
      } else {
        m_bContinue = 0;
      }
    }
    AfterStage();
  }

  // 8. Evaluation View.
  if (m_bContinue || row == kRowEvaluationView) {
    if (hcstep::evaluation_view(*this, kEvaluationJob)) {
      MarkDone(kRowEvaluationView);
      SetBestNext(kRowCasePrediction);
    } else {
      m_bContinue = 0;
    }
    AfterStage();
  }

  // 9. Case Prediction.
  if (m_bContinue || row == kRowPredict || row == kRowCasePrediction) {
    if (hcstep::prediction_view(*this, kDiscoveryModel)) {
      MarkDone(kRowCasePrediction);
      SetBestNext(kRowBatch);
    } else {
      m_bContinue = 0;
    }
    AfterStage();
  }

  // 10. Batch Prediction: the last row; nothing becomes best next.
  if (m_bContinue || row == kRowBatch) {
    HCModel *model = hcstep::model(*this, kDiscoveryModel);
    HCModel *profile = hcstep::model(*this, kErrorProfile);
    if (hcstep::tablespec_dialog(model, profile, HC_TABLESPEC_BATCH_CAPTION) == HC_STEP_OK &&
        hcstep::run_job(*this, kPredictionJob, HC_IDS_PREDICTION_NOT_RUN))
      MarkDone(kRowBatch);
  }
}

int CClassificationAssistant::Revalidate() {
  if (GetStepState(kRowDiscovery) != StepDone || !AttachStudy())
    return 0;
  if (hcstep::jobs_done(*this, kDiscoveryModel, HC_JOBTYPE_DISCOVERY))
    return 0;
  // A discovery task of the model is no longer done (one the tables dialog
  // added afterwards, say): what came after Discovery must be run again.
  for (short r = 0; r < GetStepCount(); ++r) {
    int32_t state = GetStepState(r);
    if (r > kRowDiscovery && state != StepHeading)
      SetStepState(r, StepCannotBeDone);
    else if (r < kRowDiscovery && state == StepBestNext)
      SetStepState(r, StepCanBeDone);
  }
  SetStepState(kRowDiscovery, StepBestNext);
  SetModified();
  return 1;
}
