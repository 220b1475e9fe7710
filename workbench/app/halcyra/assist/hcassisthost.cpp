// What the assistants' study operations need of the program (hcassistops.h):
// the running-task dialog, the error dialog and the three result views in
// their modal form, all with the main window as parent; the settings and the
// active document's redraw as the task and table services give them.
#include "hcassisthost.h"

#include "hcassistops.h"
#include "hcdialogs.h"
#include "hctabledlgs.h"
#include "hctaskservices.h"
#include "hcmodelobj.h"
#include "hcrunning.h"
#include "hcresultviews.h"
#include "hcunderdlg.h"

#include "hcjob.h"

namespace {

long ah_run(HCJob *job, void *) {
  CRunningTaskDlg dlg(AfxGetMainWnd());
  dlg.m_pJob = job;
  dlg.DoModal();
  return dlg.m_lResult;
}

void ah_error(unsigned id, HCAtom *object, void *) {
  CErrorDlg dlg(nullptr);
  dlg.ShowErrorId(id, object);
}

int ah_show_view(HcAssistantView view, HCObject *object, int *next, void *) {
  CWnd *main = AfxGetMainWnd();
  switch (view) {
  case HcViewUnderstanding: {
    CUnderstandingDlg dlg(1, dynamic_cast<HCModel *>(object), nullptr, main);
    dlg.DoModal();
    *next = dlg.m_bNextPressed ? 1 : 0;
    return 1;
  }
  case HcViewEvaluation: {
    CEvaluationDlg dlg(TRUE, dynamic_cast<HCJob *>(object), nullptr, main);
    dlg.DoModal();
    *next = dlg.m_bNext ? 1 : 0;
    return 1;
  }
  case HcViewCasePrediction: {
    CCasePredictionDlg dlg(TRUE, dynamic_cast<HCModel *>(object), nullptr, main);
    dlg.DoModal();
    *next = dlg.m_bNext ? 1 : 0;
    return 1;
  }
  }
  return 0;
}

HCAppSettings *ah_settings(void *) {
  const HcTaskServices &s = HcGetTaskServices();
  return s.settings ? s.settings() : nullptr;
}

void ah_update_views(void *) {
  if (HcGetTableServices().update_views)
    HcGetTableServices().update_views(0, -1);
}

void ah_message_text(const std::string &text, void *) { AfxMessageBox(text.c_str(), MB_OK); }

int ah_ask_text(unsigned id, const std::string &text, void *) {
  return AfPromptBox(id, text.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0;
}

} // namespace

void hc_InstallAssistantOpsHost() {
  HcAssistantOpsHost host;
  host.run_job = ah_run;
  host.error = ah_error;
  host.show_view = ah_show_view;
  host.settings = ah_settings;
  host.update_views = ah_update_views;
  host.message_text = ah_message_text;
  host.ask_text = ah_ask_text;
  hc_SetAssistantOpsHost(&host);
}
