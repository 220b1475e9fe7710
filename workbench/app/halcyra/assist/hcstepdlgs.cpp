// The automatic clustering parameters dialog and the step services of the
// running program (see hcstepdlgs.h).
#include "hcstepdlgs.h"

#include "hcassiststeps.h"
#include "hcdiagram.h"
#include "hcdialogs.h"
#include "hcdisctablesdlg.h"
#include "hcfieldsdlg.h"
#include "hcmodeldlgs.h"
#include "hcstepsres.h"
#include "hctablespecdlg.h"

// Lets the assistants' step chains open the program's dialogs through plain functions instead of
// knowing the dialog classes. Each dialog function fills a dialog's members or arguments, runs it
// modally on the main window and returns its result, with further answers going out through
// pointers. The installer at the end puts these functions into one service table and registers it,
// which has to happen before a chain can reach them.
BEGIN_MESSAGE_MAP(CClusteringParamsDlg, CDialog)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CClusteringParamsDlg::CClusteringParamsDlg(CWnd *parent) : CDialog(IDD_HC_CLUSTERING_PARAMS, parent) {
  m_nIDHelp = IDD_HC_CLUSTERING_PARAMS;
}

// Each range check directly follows the exchange of its own number, because a failed check returns
// the focus to the control exchanged last.
void CClusteringParamsDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, IDC_HC_CP_KEEP_FILES, m_bDlgKeepFiles);
  DDX_Check(dx, IDC_HC_CP_KEEP_MODELS, m_bDlgKeepModels);
  DDX_Text(dx, IDC_HC_CP_ITERATIONS, m_nDlgIterations);
  DDV_MinMaxUInt(dx, m_nDlgIterations, HC_CLUSTER_MIN_ITERATIONS, HC_CLUSTER_MAX_ITERATIONS);
  DDX_Text(dx, IDC_HC_CP_CLUSTERS, m_nDlgClusters);
  DDV_MinMaxUInt(dx, m_nDlgClusters, HC_CLUSTER_MIN_CLUSTERS, HC_CLUSTER_MAX_CLUSTERS);
}

BOOL CClusteringParamsDlg::OnHelpInfo(HELPINFO *) {
  HcShowHelp(IDD_HC_CLUSTERING_PARAMS, this);
  return TRUE;
}

namespace {

// The parameters go both ways: p must hold the starting values on entry, since the controls are
// filled from them when the dialog opens.
int sd_params(void *, HcClusteringParams *p) {
  CClusteringParamsDlg dlg(AfxGetMainWnd());
  dlg.m_bDlgKeepFiles = p->keep_files;
  dlg.m_bDlgKeepModels = p->keep_models;
  dlg.m_nDlgIterations = static_cast<UINT>(p->iterations);
  dlg.m_nDlgClusters = static_cast<UINT>(p->clusters);
  int result = static_cast<int>(dlg.DoModal());
  // Cancel leaves the members as they were filled.
  p->keep_files = dlg.m_bDlgKeepFiles;
  p->keep_models = dlg.m_bDlgKeepModels;
  p->iterations = static_cast<int>(dlg.m_nDlgIterations);
  p->clusters = static_cast<int>(dlg.m_nDlgClusters);
  return result;
}

int sd_tables(void *, int clustering, HCModel *model, int *next) {
  CDiscoveryTablesDlg dlg(AfxGetMainWnd());
  dlg.m_bClustering = clustering ? TRUE : FALSE;
  dlg.m_pModel = model;
  dlg.m_bAssistantMode = TRUE;
  int result = static_cast<int>(dlg.DoModal());
  *next = dlg.m_bNextPressed;
  return result;
}

// The flag starts as FALSE, so *next becomes 0 unless the editor reports the button.
int sd_fields(void *, int *next) {
  BOOL pressed = FALSE;
  int result = static_cast<int>(HcRunFieldsEditor(AfxGetMainWnd(), TRUE, &pressed));
  *next = pressed ? 1 : 0;
  return result;
}

int sd_goal(void *, HCModel *model, int *next) {
  CGoalSelectionDlg dlg(AfxGetMainWnd());
  dlg.m_pModel = model;
  dlg.m_bAssistantMode = TRUE;
  int result = static_cast<int>(dlg.DoModal());
  *next = dlg.m_bNextPressed;
  return result;
}

// *chosen is written after Cancel as well, so the caller has to go by the returned result before
// using the name.
int sd_model(void *, const std::string &preset, std::string *chosen) {
  CModelSelectionDlg dlg(AfxGetMainWnd());
  dlg.m_strModelName = preset.c_str();
  int result = static_cast<int>(dlg.DoModal());
  *chosen = dlg.m_strModelName.GetString();
  return result;
}

// A caption of 0 leaves the dialog's caption id unset.
int sd_tablespec(void *, HCModel *model, HCModel *error_profile, int caption) {
  CTableSpecDlg dlg(AfxGetMainWnd());
  dlg.m_pModel = model;
  dlg.m_pErrorProfileModel = error_profile;
  if (caption)
    dlg.SetCaptionId(static_cast<UINT>(caption));
  return static_cast<int>(dlg.DoModal());
}

void sd_message_arg(void *, unsigned id, const std::string &arg) {
  CString text;
  AfxFormatString1(text, id, arg.c_str());
  AfxMessageBox(text.GetString(), MB_OK);
}

// Without an active diagram the result is 0 and *zoom keeps its old value.
int sd_zoom(void *, int *zoom) {
  HcDiagram *diagram = hc_ActiveDiagram();
  if (!diagram)
    return 0;
  *zoom = diagram->m_nZoom;
  return 1;
}

int sd_shrink(void *) {
  HcDiagram *diagram = hc_ActiveDiagram();
  return diagram ? diagram->ZoomAll(-1) : 0;
}

}  // namespace

void hc_InstallStepServices() {
  HcStepServices s;
  // This fills the table first, so that the assignments below win for the entries they name.
  hc_UseAssistantOperations(s);
  s.tables_dialog = sd_tables;
  s.goal_dialog = sd_goal;
  s.fields_dialog = sd_fields;
  s.model_dialog = sd_model;
  s.params_dialog = sd_params;
  s.tablespec_dialog = sd_tablespec;
  s.message_arg = sd_message_arg;
  s.diagram_zoom = sd_zoom;
  s.shrink_all = sd_shrink;
  hc_SetStepServices(&s);
}
