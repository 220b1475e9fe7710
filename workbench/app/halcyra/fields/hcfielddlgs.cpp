// The Add Field and Rename Field dialogs (hcfielddlgs.h).
#include "hcfielddlgs.h"

#include "hcdialogs.h"
#include "hcfield.h"
#include "hcmodeldlgs.h"
#include "hcmodelres.h"
#include "hcres.h"
#include "hcstudy.h"

// ==== add field =====================================================================================

BEGIN_MESSAGE_MAP(CAddFieldDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_AF_STRING, OnKind)
  ON_BN_CLICKED(IDC_HC_AF_NUMERIC, OnKind)
  ON_BN_CLICKED(1074, OnHelpButton)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CAddFieldDlg::CAddFieldDlg(CWnd *parent) : CDialog(IDD_HC_ADD_FIELD, parent) {}

// DDX_Radio numbers the buttons of the group that starts at IDC_HC_AF_STRING from 0, so m_nKind is
// 0 for string and 1 for numeric; the tab order of the radio buttons must keep that sequence.
void CAddFieldDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_HC_AF_NAME, m_strName);
  DDX_Radio(dx, IDC_HC_AF_STRING, m_nKind);
}

BOOL CAddFieldDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  return TRUE;
}

// Pulls the clicked radio button into m_nKind at once, and the name typed so far into m_strName
// with it.
void CAddFieldDlg::OnKind() { UpdateData(TRUE); }

// Does not go through CDialog::OnOK: each early return leaves the dialog open with the typed text,
// and only EndDialog at the end lets the caller see IDOK.
void CAddFieldDlg::OnOK() {
  if (!UpdateData(TRUE))
    return;
  if (m_strName.IsEmpty()) {
    AfxMessageBox(IDS_HC_ENTER_FIELD_NAME, MB_OK);
    return;
  }
  const HcModelServices &services = HcGetModelServices();
  HCStudyManager *study = services.study ? services.study() : nullptr;
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  HCTopic *topic = nullptr;
  if (study->getTopic(topic, 0) != 0 || !topic) {
    CErrorDlg dlg(nullptr);
    dlg.ShowErrorId(IDS_HC_MD_NO_FIELDS, study);
    return;
  }
  // A field of that name (or synonym) stays as it is; nothing is made.
  long id = -1;
  RWCString name(m_strName.GetString());
  if (m_nKind == 1)
    topic->generateNumericField(id, name, TRUE, HC_VIEW_SOURCE);
  else
    topic->generateStringField(id, name, TRUE, HC_VIEW_SOURCE);
  EndDialog(IDOK);
}

void CAddFieldDlg::OnHelpButton() { HcShowHelp(IDD_HC_ADD_FIELD, this); }

BOOL CAddFieldDlg::OnHelpInfo(HELPINFO *) {
  OnHelpButton();
  return TRUE;
}

// ==== rename field ==================================================================================

BEGIN_MESSAGE_MAP(CRenameFieldDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_RF_HELP, OnHelpButton)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CRenameFieldDlg::CRenameFieldDlg(CWnd *parent) : CDialog(IDD_HC_RENAME_FIELD, parent) {}

void CRenameFieldDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_RF_GROUP, m_wndNameGroup);
  DDX_Text(dx, IDC_HC_RF_NAME, m_strNewName);
}

// The order matters: the base call runs DoDataExchange, which writes m_strNewName into the edit
// box and attaches m_wndNameGroup to its control. The old name must therefore be copied before it,
// and the group caption can only be set after it.
BOOL CRenameFieldDlg::OnInitDialog() {
  m_strNewName = m_strOldName;
  CDialog::OnInitDialog();
  m_wndNameGroup.SetWindowText("New name for '" + m_strOldName + "'");
  return TRUE;
}

void CRenameFieldDlg::OnHelpButton() { HcShowHelp(IDD_HC_RENAME_FIELD, this); }

BOOL CRenameFieldDlg::OnHelpInfo(HELPINFO *) {
  OnHelpButton();
  return TRUE;
}
