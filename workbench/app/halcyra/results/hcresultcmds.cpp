// The diagram's commands that open the model result windows on the
// selected model (see hcresultviews.h).
#include "hcresultviews.h"

#include "hcassistant.h"
#include "hcjob.h"
#include "hcmodelobj.h"
#include "hcresultviewsint.h"
#include "hcstudy.h"

namespace {

// The selected object as a model; null (the message shown) otherwise.
HCModel *rc_selected_model(HCObject *selected, UINT message, const char *fallback) {
  if (!selected || selected->getObjectType() != HC_TYPE_MODEL) {
    hc_rv_message(message, fallback, MB_OK);
    return nullptr;
  }
  return static_cast<HCModel *>(selected);
}

} // namespace

CWnd *HcShowResultWindow(CWnd *window, CResultWindowHost *doc) {
  if (!window)
    return nullptr;
  if (!window->GetSafeHwnd()) {
    delete window; // its window could not be made
    return nullptr;
  }
  if (doc)
    doc->AddResultWindow(window);
  // The templates are not visible by themselves: the window appears here,
  // in front of the study window that opened it.
  window->ShowWindow(SW_SHOW);
  window->SetForegroundWindow();
  return window;
}

CWnd *HcOpenEvaluationView(HCObject *selected, CResultWindowHost *doc) {
  HCModel *model = rc_selected_model(selected, IDS_HC_RV_EVAL_NO_MODEL,
                                     "Please select the model for which you want to view Evaluation results.");
  if (!model)
    return nullptr;
  HCStudyManager *study = hc_rv_study();
  HCJob *found = nullptr;
  if (study) {
    HCStudyIterator it(*study, HC_TYPE_JOB_EVALUATE);
    HCJob *job = nullptr;
    while (!found && it.getNextJob(job) == 0 && job)
      if (job->getModelId() == model->getId())
        found = job;
  }
  if (!found) {
    hc_rv_message(IDS_HC_RV_NO_EVAL_TASK, "The Evaluation task must be run before you can view evaluation results.",
                  MB_OK);
    return nullptr;
  }
  return HcShowResultWindow(new CEvaluationDlg(FALSE, found, doc), doc);
}

CWnd *HcOpenRankingView(HCObject *selected, CResultWindowHost *doc) {
  HCModel *model = rc_selected_model(selected, IDS_HC_RV_RANKING_NO_MODEL,
                                     "Please select the model for which you want fields ranking information.");
  return model ? HcShowResultWindow(new CRankingDlg(model, doc), doc) : nullptr;
}

CWnd *HcOpenDataSummaryView(HCObject *selected, CResultWindowHost *doc) {
  HCModel *model = rc_selected_model(selected, IDS_HC_RV_SUMMARY_NO_MODEL,
                                     "Please select a model to use for the Data Distribution Summary.");
  return model ? HcShowResultWindow(new CDataSummaryDlg(model, doc), doc) : nullptr;
}
