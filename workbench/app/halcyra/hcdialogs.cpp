// About, Welcome and the error dialog.
#include "hcdialogs.h"

#include "hcerrtext.h"
#include "hcpaths.h"
#include "hcres.h"

// A help file that is not there counts as a failed start of help: the help
// program would otherwise come up with an error of its own.
int HcShowHelp(int dialog_id, CWnd *wnd) {
  std::string help = hc_AppFile("hc.hlp");
  bool present = ::GetFileAttributesA(help.c_str()) != INVALID_FILE_ATTRIBUTES;
  BOOL ok = FALSE;
  if (dialog_id != 0) {
    long context = hc_HelpContext(dialog_id);
    // Without a window the context number is the result, whether or not the help file exists.
    if (!wnd)
      return static_cast<int>(context);
    if (present)
      ok = AfWinHelp(wnd->GetSafeHwnd(), help.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(context));
  } else if (present) {
    ok = AfWinHelp(wnd ? wnd->GetSafeHwnd() : nullptr, help.c_str(), HELP_CONTENTS, 0);
  }
  // ok is still FALSE when the file is missing, so that case and a refused start end in the same
  // prompt.
  if (!ok)
    return AfxMessageBox(AF_IDP_FAILED_TO_LAUNCH_HELP, MB_OK);
  return ok;
}

bool HcLoadString(unsigned id, std::string &out, void *) {
  char buffer[1024];
  // LoadStringA returns the length without the terminator and cuts longer texts to the buffer,
  // here 1023 characters. It returns 0 for a missing string, and out is then left as it was.
  int n = ::LoadStringA(AfxGetResourceHandle(), id, buffer, sizeof buffer);
  if (n <= 0)
    return false;
  out.assign(buffer, static_cast<size_t>(n));
  return true;
}

// ---- About ----

CAboutDlg::CAboutDlg() : CDialog(IDD_HC_ABOUT, nullptr) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  SetDlgItemText(IDC_HC_VERSION, "Halcyra Version " HC_VERSION_FULL);
  return TRUE;
}

// ---- Welcome ----

BEGIN_MESSAGE_MAP(CWelcomeDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_NEW_STUDY, OnNewStudy)
  ON_BN_CLICKED(IDC_HC_OPEN_STUDY, OnOpenStudy)
  ON_BN_CLICKED(IDC_HC_TUTORIAL, OnTutorial)
END_MESSAGE_MAP()

CWelcomeDlg::CWelcomeDlg(CWnd *parent) : CDialog(IDD_HC_WELCOME, parent) {}

BOOL CWelcomeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CheckDlgButton(IDC_HC_SHOW_AT_STARTUP, m_bShowAtStartup ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

void CWelcomeDlg::Choose(int choice) {
  // The check box is read while the dialog's window still exists.
  m_bShowAtStartup = IsDlgButtonChecked(IDC_HC_SHOW_AT_STARTUP) == BST_CHECKED;
  m_nChoice = choice;
  // The close is posted, so it is handled only after the button's handler has returned. A dialog
  // answers WM_CLOSE with a cancel, so the caller has to go by m_nChoice and not by the modal
  // result.
  PostMessage(WM_CLOSE);
}

void CWelcomeDlg::OnNewStudy() { Choose(2); }
void CWelcomeDlg::OnOpenStudy() { Choose(3); }
void CWelcomeDlg::OnTutorial() { Choose(1); }

void CWelcomeDlg::OnCancel() {
  // Runs before the base class ends the dialog, so "Show this at startup" is kept on a cancel too;
  // m_nChoice is not touched.
  m_bShowAtStartup = IsDlgButtonChecked(IDC_HC_SHOW_AT_STARTUP) == BST_CHECKED;
  CDialog::OnCancel();
}

// ---- error dialog ----

BEGIN_MESSAGE_MAP(CErrorDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_ERR_DETAILS_BUTTON, OnDetails)
END_MESSAGE_MAP()

CErrorDlg::CErrorDlg(CWnd *parent) : CDialog(IDD_HC_ERROR, parent) {}

int CErrorDlg::ShowError(const CString &prompt, HCAtom *object) {
  // Both members are set before DoModal because OnInitDialog builds the texts from them. The
  // object must stay alive until then.
  m_prompt = prompt;
  m_pObject = object;
  return static_cast<int>(DoModal());
}

int CErrorDlg::ShowErrorId(UINT prompt_id, HCAtom *object) {
  std::string text;
  // If the string is missing, text stays empty and the dialog runs with an empty prompt.
  HcLoadString(prompt_id, text);
  return ShowError(CString(text), object);
}

BOOL CErrorDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  std::string message, details;
  hc_ErrorDialogTexts(m_prompt.GetString(), m_pObject, HcLoadString, nullptr, message, details);
  m_strMessage = message;
  m_strDetails = details;
  // The full size is measured before the dialog is shrunk, as OnDetails needs it to open the
  // dialog again.
  CRect r;
  GetWindowRect(&r);
  m_nWidth = r.Width();
  m_nFullHeight = r.Height();
  // The reduced height leaves out the lowest 110 pixels, where the details are: a window 300 high
  // starts at 190.
  m_nReducedHeight = m_nFullHeight - 110;
  SetWindowPos(nullptr, 0, 0, m_nWidth, m_nReducedHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The box is hidden as well as cut off, since a visible control beyond the border could still be
  // reached with the Tab key.
  if (CWnd *box = GetDlgItem(IDC_HC_ERR_DETAILS))
    box->ShowWindow(SW_HIDE);
  SetDlgItemText(IDC_HC_ERR_MESSAGE, m_strMessage.GetString());
  SetDlgItemText(IDC_HC_ERR_DETAILS, m_strDetails.GetString());
  return TRUE;
}

void CErrorDlg::OnDetails() {
  // The flag starts FALSE, matching the reduced size OnInitDialog leaves, so the first click opens
  // the details.
  m_bDetailsShown = !m_bDetailsShown;
  SetWindowPos(nullptr, 0, 0, m_nWidth, m_bDetailsShown ? m_nFullHeight : m_nReducedHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (CWnd *box = GetDlgItem(IDC_HC_ERR_DETAILS))
    box->ShowWindow(m_bDetailsShown ? SW_SHOW : SW_HIDE);
}
