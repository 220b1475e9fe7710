// The model, goal and mapping dialogs reached from the program
// (hcmodelcmds.h).
#include "hcmodelcmds.h"

#include "hcapp.h"
#include "hcdoc.h"
#include "hclds.h"
#include "hcmappingdlg.h"
#include "hcmodeldlgs.h"
#include "hcmodelobj.h"
#include "hcres.h"
#include "hctabledlgs.h"
#include "hcview.h"

namespace {

HCStudyManager *mc_study() { return HcApp()->GetStudyManager(); }

void mc_update_views(long hint, CGUIObject *icon) {
  if (auto *doc = dynamic_cast<CHalcyraDoc *>(HcApp()->GetActiveDocument())) {
    if (hint == 0)
      doc->SetModifiedFlag(TRUE);
    doc->UpdateAllViews(nullptr, hint, icon);
  }
}

// The table windows' placement beside the Assistant window.
void mc_place_beside(CWnd *dlg) {
  if (auto place = HcGetTableServices().place_beside)
    place(dlg);
}

CWnd *mc_open_models(unsigned, HCObject *object, CHalcyraDoc *) {
  hc_ShowModels(dynamic_cast<HCModel *>(object));
  return nullptr;
}

CWnd *mc_open_goal(unsigned, HCObject *object, CHalcyraDoc *doc) {
  CGoalSelectionDlg dlg(nullptr);
  dlg.m_pModel = dynamic_cast<HCModel *>(object);
  if (dlg.DoModal() == IDOK && doc && dlg.m_pModel)
    doc->SetModifiedFlag(TRUE);
  return nullptr;
}

// Forget Learning: after the user's yes, the model forgets what it learnt
// (its engine files go), and the discovery tasks that taught it can run
// again.
CWnd *mc_forget(unsigned, HCObject *object, CHalcyraDoc *doc) {
  auto *model = dynamic_cast<HCModel *>(object);
  if (!model)
    return nullptr;
  CString question = "Model '";
  question += model->getName().data();
  question += "' forgets everything it has learnt. Continue?";
  if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return nullptr;
  model->forgetEverything();
  if (doc) {
    doc->SetModifiedFlag(TRUE);
    doc->UpdateAllViews(nullptr, 0, nullptr);
  }
  return nullptr;
}

CWnd *mc_open_mapping(unsigned, HCObject *object, CHalcyraDoc *) {
  CMappingDlg dlg(nullptr);
  dlg.m_pTable = dynamic_cast<HCLogicalDataSource *>(object);
  dlg.DoModal();
  return nullptr;
}

} // namespace

void hc_InstallModelCommands() {
  HcModelServices s;
  s.study = mc_study;
  s.update_views = mc_update_views;
  s.place_beside = mc_place_beside;
  HcSetModelServices(s);
  HcSetViewOpener(ID_HC_MODEL_PROPERTIES, mc_open_models);
  HcSetViewOpener(ID_HC_SPECIFY_GOAL, mc_open_goal);
  HcSetViewOpener(ID_HC_MODEL_FORGET, mc_forget);
  HcSetViewOpener(ID_HC_TABLE_MAPPING, mc_open_mapping);
}

void hc_ShowModels(HCModel *model) {
  CModelsDlg dlg(nullptr);
  dlg.m_pModel = model;
  dlg.DoModal();
}
