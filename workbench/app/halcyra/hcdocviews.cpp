// The study document's commands that open the model result windows on the
// model icon a diagram view of the document has selected.
#include "hcdoc.h"

#include "hcguiobj.h"
#include "hcmodelobj.h"
#include "hcresultviews.h"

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
