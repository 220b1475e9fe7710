/* hcdocunder.cpp - the study document's "Understanding View..." command and
 * what the view reaches of the application: the active study and document,
 * the settings, the running-task dialog, the chart printing and the
 * Assistant window to open beside. */
#include "hcdoc.h"

#include "hcapp.h"
#include "hcframes.h"
#include "hcguiobj.h"
#include "hcres.h"
#include "hcresultviews.h"
#include "hcrunning.h"
#include "hcunderdlg.h"
#include "hcunderview.h"

namespace {

HCStudyManager *du_study() { return HcApp()->GetStudyManager(); }
HCAppSettings *du_settings() { return HcApp()->GetAppSettings(); }
CResultWindowHost *du_document() { return dynamic_cast<CHalcyraDoc *>(HcApp()->GetActiveDocument()); }
HWND du_assistant() {
  auto *frame = dynamic_cast<CMainFrame *>(AfxGetMainWnd());
  CWnd *assistant = frame ? frame->m_pAssistantWnd : nullptr;
  return assistant && assistant->IsWindowVisible() ? assistant->m_hWnd : nullptr;
}

/* The task through the running-task dialog: only its failure (-1) stops
 * Apply; a cancelled run shows what the table holds. */
long du_run_job(HCJob *job, CWnd *parent) {
  CRunningTaskDlg running(parent);
  running.m_pJob = job;
  running.DoModal();
  return running.m_lResult == -1 ? -1 : 0;
}

void du_print_chart(CChart2D *chart2d, CChart3D *chart3d, const RWCString &title) {
  HcApp()->PrintChart(chart2d, chart3d, title);
}

} // namespace

void hc_InstallUnderServices() {
  HcUnderServices services;
  services.active_study = du_study;
  services.settings = du_settings;
  services.active_document = du_document;
  services.assistant_window = du_assistant;
  services.print_chart = du_print_chart;
  services.run_job = du_run_job;
  HcSetUnderServices(services);
}

BOOL CHalcyraDoc::IsActiveDocument() const { return HcApp()->GetActiveDocument() == this; }

void CHalcyraDoc::MakeActiveDocument() { HcApp()->SetActiveDocument(this, TRUE); }

void CHalcyraDoc::OnUnderstandingView() {
  /* The model icon that a view of this document has selected. */
  HCModel *model = nullptr;
  POSITION pos = GetFirstViewPosition();
  while (pos && !model) {
    auto *view = dynamic_cast<HcIconView *>(GetNextView(pos));
    for (int i = 0; view && i < ModuleCount() && !model; ++i) {
      auto *icon = dynamic_cast<CGUIModel *>(ModuleAt(i));
      if (icon && view->IsSelectedIcon(icon))
        model = icon->GetModel();
    }
  }
  if (!model) {
    AfxMessageBox(hc_UvText(HC_UV_IDS_NEED_MODEL));
    return;
  }
  HcShowResultWindow(new CUnderstandingDlg(0, model, this, nullptr), this);
}
