// "&Fields..." of the Edit menu: the field editor opened on the active
// study, and what the editor asks of the application (hcfieldscmds.h).
#include "hcfieldscmds.h"

#include "hcapp.h"
#include "hcdoc.h"
#include "hcfieldsdlg.h"
#include "hcres.h"
#include "hcview.h"

namespace {

CHalcyraDoc *fc_active_doc() { return dynamic_cast<CHalcyraDoc *>(HcApp()->GetActiveDocument()); }

HCStudyManager *fc_study() { return HcApp()->GetStudyManager(); }

// Read from the active study document at each call, so a change of assistant or document shows at
// once; with no study document active the answer is 1.
int fc_assistant_kind() {
  CHalcyraDoc *doc = fc_active_doc();
  return doc ? static_cast<int>(doc->m_nAssistantKind) : 1;
}

HCAppSettings *fc_settings() { return HcApp()->GetAppSettings(); }

// Null when nothing is active or the active document is not a CHalcyraDoc, since the cast in
// fc_active_doc fails then.
CResultWindowHost *fc_document() { return fc_active_doc(); }

void fc_update_views() {
  if (CHalcyraDoc *doc = fc_active_doc())
    doc->UpdateAllViews(nullptr);
}

void fc_print_chart(CChart2D *chart, const RWCString &title) { HcApp()->PrintChart(chart, nullptr, title); }

CWnd *fc_open_fields(unsigned, HCObject *, CHalcyraDoc *) {
  HcRunFieldsEditor(AfxGetMainWnd(), FALSE, nullptr);
  return nullptr;
}

} // namespace

// The services are plain functions that ask the application when called, so installing them once
// holds for studies opened later.
void hc_InstallFieldsEditor() {
  HcFieldsServices s;
  s.study = fc_study;
  s.assistant_kind = fc_assistant_kind;
  s.settings = fc_settings;
  s.document = fc_document;
  s.update_views = fc_update_views;
  s.print_chart = fc_print_chart;
  HcSetFieldsServices(s);
  HcSetViewOpener(ID_HC_FIELDS, fc_open_fields);
}
