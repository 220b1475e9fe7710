// The study document's commands that open the model result windows on the
// model icon a diagram view of the document has selected.
#include "hcdoc.h"

#include "hcguiobj.h"
#include "hcmodelobj.h"
#include "hcjob.h"
#include "hcres.h"
#include "hcresultviews.h"
#include "hcunderdlg.h"
#include "hcview.h"

// ---- the study document's commands ------------------------------------------------------------

// The model of the model icon that one of the document's diagram views has
// selected; null when none is.
HCObject *CHalcyraDoc::SelectedModelObject() {
  POSITION pos = GetFirstViewPosition();
  while (pos) {
    auto *view = dynamic_cast<HcIconView *>(GetNextView(pos));
    if (!view)
      continue;
    for (int i = 0; i < ModuleCount(); ++i)
      if (view->IsSelectedIcon(ModuleAt(i))) {
        auto *model = dynamic_cast<CGUIModel *>(ModuleAt(i));
        return model ? static_cast<HCObject *>(model->GetModel()) : nullptr;
      }
  }
  return nullptr;
}

void CHalcyraDoc::OnEvaluationView() { HcOpenEvaluationView(SelectedModelObject(), this); }
void CHalcyraDoc::OnFieldsRankingView() { HcOpenRankingView(SelectedModelObject(), this); }
void CHalcyraDoc::OnDataSummaryView() { HcOpenDataSummaryView(SelectedModelObject(), this); }
void CHalcyraDoc::OnCasePredictionView() { HcOpenCasePredictionView(SelectedModelObject(), this); }

// ---- the diagram view's commands --------------------------------------------------------------

namespace {

// The model result windows of the diagram view's selected model (for
// Evaluation View the view passes the model's evaluation task); each is
// listed on the document with the object it shows, so that removing that
// object closes it.
CWnd *dv_open_result_window(unsigned command, HCObject *object, CHalcyraDoc *doc) {
  HCObject *model = object;
  if (auto *job = dynamic_cast<HCJob *>(object))
    model = job->getModel();
  CWnd *window = nullptr;
  switch (command) {
  case ID_HC_EVALUATION_VIEW:
    window = HcOpenEvaluationView(model, doc);
    break;
  case ID_HC_FIELDS_RANKING:
    window = HcOpenRankingView(model, doc);
    break;
  case ID_HC_DATA_SUMMARY:
    window = HcOpenDataSummaryView(model, doc);
    break;
  case ID_HC_CASE_PREDICTION:
    window = HcOpenCasePredictionView(model, doc);
    break;
  case ID_HC_UNDERSTANDING:
    if (auto *m = dynamic_cast<HCModel *>(model)) // listed again below with what it shows
      window = HcShowResultWindow(new CUnderstandingDlg(0, m, doc, nullptr), doc);
    break;
  default:
    break;
  }
  if (window && doc && object) {
    doc->RemoveResultWindow(window);
    doc->AddResultWindow(window, {HcShownObject{object->getId(), -1}});
  }
  return nullptr; // listed above
}

} // namespace

void hc_InstallResultWindowOpeners() {
  for (unsigned command : {ID_HC_EVALUATION_VIEW, ID_HC_FIELDS_RANKING, ID_HC_DATA_SUMMARY, ID_HC_CASE_PREDICTION,
                           ID_HC_UNDERSTANDING})
    HcSetViewOpener(command, dv_open_result_window);
}
