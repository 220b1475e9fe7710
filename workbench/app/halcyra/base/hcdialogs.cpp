// About, Welcome and the error dialog.
#include "hcdialogs.h"

#include "hcerrtext.h"
#include "hcnewstudy.h"
#include "hcpaths.h"
#include "hcres.h"
#include "hcsettings.h"
#include "hcstudy.h"

// A help file that is not there counts as a failed start of help: the help
// program would otherwise come up with an error of its own.
int HcShowHelp(int dialog_id, CWnd *wnd) {
  std::string help = hc_AppFile("hc.hlp");
  bool present = AfFileAttributes(help.c_str()) != INVALID_FILE_ATTRIBUTES;
  BOOL ok = FALSE;
  // A dialog id opens that dialog's topic, while id 0 opens the contents page. With an id but no
  // window, nothing is opened and the topic's context number itself is returned, so the result is
  // not simply a success flag.
  if (dialog_id != 0) {
    long context = hc_HelpContext(dialog_id);
    if (!wnd)
      return static_cast<int>(context);
    if (present)
      ok = AfWinHelp(wnd->GetSafeHwnd(), help.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(context));
  } else if (present) {
    ok = AfWinHelp(wnd ? wnd->GetSafeHwnd() : nullptr, help.c_str(), HELP_CONTENTS, 0);
  }
  if (ok)
    return ok;
  // No help file ships with the program: the message says which file was
  // looked for, so that one put there is found.
  CString prompt;
  prompt.LoadString(AF_IDP_FAILED_TO_LAUNCH_HELP);
  std::string text = prompt.GetLength() ? static_cast<const char *>(prompt) : "Help could not be started.";
  text += present ? "\n\nThe help program could not open the help file " + help + "."
                  : "\n\nThe help file " + help + " is not there.";
  return AfPromptBox(AF_IDP_FAILED_TO_LAUNCH_HELP, text.c_str(), MB_OK);
}

bool HcLoadString(unsigned id, std::string &out, void *) {
  char buffer[1024];
  // The buffer holds 1023 characters and a NUL, and LoadStringA cuts a longer text to fit. An id
  // that is missing or has an empty text gives 0, and then out keeps what it held.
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
  // Over the middle of the main window (made with no parent, it would come
  // up in the screen's corner, over the frame's menu and tool bar).
  CenterWindow(AfxGetMainWnd());
  CheckDlgButton(IDC_HC_SHOW_AT_STARTUP, m_bShowAtStartup ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

void CWelcomeDlg::Choose(int choice) {
  // The box is read now, while the window still exists. WM_CLOSE ends the dialog by way of
  // OnCancel, so a caller learns the choice from m_nChoice and not from the result of DoModal.
  m_bShowAtStartup = IsDlgButtonChecked(IDC_HC_SHOW_AT_STARTUP) == BST_CHECKED;
  m_nChoice = choice;
  PostMessage(WM_CLOSE);
}

void CWelcomeDlg::OnNewStudy() { Choose(ChoiceNewStudy); }
void CWelcomeDlg::OnOpenStudy() { Choose(ChoiceOpenStudy); }
void CWelcomeDlg::OnTutorial() { Choose(ChoiceTutorial); }

// Closing without a choice still has to record the start-up box, and m_nChoice is left alone.
void CWelcomeDlg::OnCancel() {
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
  // object is held by pointer and must live until the dialog has opened.
  m_prompt = prompt;
  m_pObject = object;
  return static_cast<int>(DoModal());
}

int CErrorDlg::ShowErrorId(UINT prompt_id, HCAtom *object) {
  // If the id has no text, the prompt stays empty and the dialog is shown all the same.
  std::string text;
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
  // The message has to be fitted before the heights are taken, since the growth counts towards
  // both. A window 300 pixels high whose message needs 40 more gets a full height of 340 and
  // starts reduced to 230.
  const int grow = FitMessage();
  CRect r;
  GetWindowRect(&r);
  m_nWidth = r.Width();
  m_nFullHeight = r.Height() + grow;
  m_nReducedHeight = m_nFullHeight - 110;
  SetWindowPos(nullptr, 0, 0, m_nWidth, m_nReducedHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (CWnd *box = GetDlgItem(IDC_HC_ERR_DETAILS))
    box->ShowWindow(SW_HIDE);
  // The first centring used the template's size, so a dialog that grew is centred again.
  if (grow > 0)
    CenterWindow();
  SetDlgItemText(IDC_HC_ERR_DETAILS, m_strDetails.GetString());
  return TRUE;
}

namespace {

// Carries the device context through the void pointer of the word-breaking call to err_measure.
struct ErrTextDc {
  HDC dc;
};

// The message is measured, drawn and shown in UTF-16 (its names and values
// are a study's bytes, UTF-8 or 1252), in the face the box takes for it.
int err_measure(const char *text, size_t length, void *context) {
  return AfTextExtentW(static_cast<ErrTextDc *>(context)->dc, text, static_cast<int>(length)).cx;
}

// The window's rectangle in the dialog's client coordinates.
RECT err_place(HWND dlg, HWND wnd) {
  RECT r;
  ::GetWindowRect(wnd, &r);
  ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

} // namespace

// The message shown whole: a word too wide for the box is broken, and the
// box (with its group and what lies below) grows to the height the
// wrapped text needs. The pixels the dialog grew.
int CErrorDlg::FitMessage() {
  HWND text = ::GetDlgItem(m_hWnd, IDC_HC_ERR_MESSAGE);
  if (!text) {
    SetDlgItemText(IDC_HC_ERR_MESSAGE, m_strMessage.GetString());
    return 0;
  }
  RECT place = err_place(m_hWnd, text);
  const int width = place.right - place.left;
  HDC dc = ::GetDC(text);
  // The box's own font must be selected before measuring, or the widths and the height would
  // belong to the context's default font.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(text, WM_GETFONT, 0, 0)));
  ErrTextDc measure{dc};
  // A blank's width to spare: the box wraps a little before its edge.
  SIZE blank = {0, 0};
  ::GetTextExtentPoint32A(dc, " ", 1, &blank);
  std::string shown = hc_BreakLongWords(m_strMessage.GetString(), width - blank.cx, err_measure, &measure);
  RECT need = {0, 0, width, 0};
  // DT_CALCRECT draws nothing; it extends need.bottom to the height of the wrapped text at this
  // width.
  AfDrawTextW(dc, shown.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  ::SelectObject(dc, old);
  ::ReleaseDC(text, dc);
  AfSendTextW(text, WM_SETTEXT, 0, shown.c_str());
  // Text needing 65 pixels in a box 26 high gives a growth of 39. Text that fits returns 0 above,
  // so the box never shrinks.
  const int grow = need.bottom - (place.bottom - place.top);
  if (grow <= 0)
    return 0;
  ::SetWindowPos(text, nullptr, 0, 0, width, need.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The group is stretched by the growth and keeps its place, so that it still encloses the taller
  // message.
  if (HWND group = ::GetDlgItem(m_hWnd, IDC_HC_ERR_GROUP)) {
    RECT g = err_place(m_hWnd, group);
    ::SetWindowPos(group, nullptr, 0, 0, g.right - g.left, g.bottom - g.top + grow,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The details box is moved down by the same amount and keeps its size. OnInitDialog adds the
  // growth to the window's height to make room for it.
  if (HWND details = ::GetDlgItem(m_hWnd, IDC_HC_ERR_DETAILS)) {
    RECT d = err_place(m_hWnd, details);
    ::SetWindowPos(details, nullptr, d.left, d.top + grow, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return grow;
}

void CErrorDlg::OnDetails() {
  // Switches between the two heights that OnInitDialog stored; the box is hidden as well as cut
  // off, which also keeps it out of the tab order.
  m_bDetailsShown = !m_bDetailsShown;
  SetWindowPos(nullptr, 0, 0, m_nWidth, m_bDetailsShown ? m_nFullHeight : m_nReducedHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (CWnd *box = GetDlgItem(IDC_HC_ERR_DETAILS))
    box->ShowWindow(m_bDetailsShown ? SW_SHOW : SW_HIDE);
}

// ---- new study and the directory chooser ----

namespace {

// Shared by the new study, directory chooser and confirmation dialogs. Its functions may be unset,
// so each use tests for null first.
HcDialogServices g_dialog_services;

int ns_win_exists(const std::string &path, void *) {
  // A file and a directory both count as existing, so either one makes a path taken.
  return AfFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int ns_win_current_dir(std::string &out, void *) {
  out = AfCurrentDirectory();
  return out.empty() ? 0 : 1;
}

// 0 means refused, which is also the answer while no validator is installed; the new study dialog
// and the chooser then accept no directory. The second argument is 1 for a new study or a save and
// 0 for choosing a directory.
int ns_validate(const CString &dir, int create) {
  return g_dialog_services.validate ? g_dialog_services.validate(dir, create) : 0;
}

}  // namespace

void HcSetDialogServices(const HcDialogServices &services) { g_dialog_services = services; }

BEGIN_MESSAGE_MAP(CNewStudyDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_BROWSE, OnBrowse)
  ON_BN_CLICKED(IDC_HC_HELP_BUTTON, OnHelpButton)
END_MESSAGE_MAP()

CNewStudyDlg::CNewStudyDlg(CWnd *parent) : CDialog(IDD_HC_NEW_STUDY, parent) { m_nIDHelp = IDD_HC_NEW_STUDY; }

void CNewStudyDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_ASSISTANT_LIST, m_lstAssistants);
  DDX_Text(dx, IDC_HC_STUDY_DIR, m_strStudyDir);
  DDV_MaxChars(dx, m_strStudyDir, 256);
}

BOOL CNewStudyDlg::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches m_lstAssistants to its control, so the list
  // can be filled only after it.
  CDialog::OnInitDialog();
  m_lstAssistants.AddString("Classification Assistant");
  m_lstAssistants.AddString("Clustering Assistant");
  m_lstAssistants.SetCurSel(0);
  m_nAssistantKind = 1;

  HcStudyNumbering numbering;
  numbering.settings = g_dialog_services.settings ? g_dialog_services.settings() : nullptr;
  numbering.exists = ns_win_exists;
  numbering.current_dir = ns_win_current_dir;
  HcStudyProposal proposal = hc_ProposeStudyDirectory(numbering);
  if (proposal.found) {
    m_strStudyDir = proposal.directory.c_str();
  } else {
    m_strStudyDir.Empty();
    // Without settings no proposal is expected, so the field is left empty without a message.
    if (numbering.settings)
      AfxMessageBox(HC_IDS_NO_FREE_STUDY_NUMBER, MB_OK);
  }
  // The base call has already copied the members to the controls, before the proposal was known,
  // so the directory is put into its field here.
  SetDlgItemText(IDC_HC_STUDY_DIR, m_strStudyDir);
  return TRUE;
}

void CNewStudyDlg::OnOK() {
  // Fails when the directory is longer than 256 characters, and the dialog then stays open.
  if (!UpdateData(TRUE))
    return;
  if (!ns_validate(m_strStudyDir, 1))
    return;
  // The list position decides the kind: 0 gives 1 and 1 gives 2. No selection gives 1 too, so the
  // order of the AddString calls must stay in step with this line.
  m_nAssistantKind = m_lstAssistants.GetCurSel() == 1 ? 2 : 1;
  EndDialog(IDOK);
}

void CNewStudyDlg::OnBrowse() {
  CString text;
  // Read from the control, because m_strStudyDir does not yet have what the user has typed since
  // the last exchange.
  GetDlgItemText(IDC_HC_STUDY_DIR, text);
  std::string start = hc_BrowseStartDirectory(text.GetString());
  CChooseDir chooser(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ENABLETEMPLATE, nullptr,
                     this);
  // The chooser keeps the bare pointer, so start has to stay alive and unchanged until DoModal
  // returns.
  chooser.m_ofn.lpstrInitialDir = start.c_str();
  if (chooser.DoModal() == IDOK) {
    m_strStudyDir = chooser.m_strChosenPath;
    SetDlgItemText(IDC_HC_STUDY_DIR, m_strStudyDir);
  }
}

void CNewStudyDlg::OnHelpButton() { HcShowHelp(IDD_HC_NEW_STUDY, this); }

IMPLEMENT_DYNAMIC(CChooseDir, CFileDialog)

BEGIN_MESSAGE_MAP(CChooseDir, CFileDialog)
  ON_WM_PAINT()
  ON_WM_HELPINFO()
  ON_BN_CLICKED(IDC_HC_HELP_BUTTON, OnHelpButton)
END_MESSAGE_MAP()

// The template is an old-style one: no explorer dialog.
CChooseDir::CChooseDir(BOOL open, const char *default_ext, const char *file_name, DWORD flags, const char *filter,
                       CWnd *parent)
    : CFileDialog(open, default_ext, file_name, (flags | OFN_ENABLETEMPLATE) & ~OFN_EXPLORER, filter, parent),
      m_bChooseMode(open) {
  // Repeated on the stored flags so that the template stays on and the explorer style off whatever
  // the base constructor has set.
  m_ofn.Flags = (m_ofn.Flags | OFN_ENABLETEMPLATE) & ~OFN_EXPLORER;
  m_ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_HC_CHOOSE_DIR);
  m_ofn.hInstance = AfxGetResourceHandle();
  // The system's dialog would put its own title over the template's.
  if (m_bChooseMode)
    m_ofn.lpstrTitle = "Choose Directory";
}

void CChooseDir::DoDataExchange(CDataExchange *dx) {
  CFileDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_DIR_NAME, m_edtDirName);
}

// The directory list shows the drive root first, then one entry per level.
void CChooseDir::ShowPathFromList() {
  HWND list = ::GetDlgItem(m_hWnd, IDC_HC_DIR_LIST);
  if (!list)
    return;
  int selection = static_cast<int>(::SendMessageA(list, LB_GETCURSEL, 0, 0));
  int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  std::vector<std::string> entries;
  // Stops at the selected entry, as the folders listed below it are not part of the path. With no
  // selection the index is -1 and nothing is read.
  for (int i = 0; i < count && i <= selection; ++i) {
    LRESULT len = ::SendMessageA(list, LB_GETTEXTLEN, i, 0);
    if (len < 0)
      break;
    // LB_GETTEXT also writes a NUL, hence one character more than the length; the resize
    // afterwards takes it off again.
    std::string item(static_cast<size_t>(len) + 1, '\0');
    ::SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<size_t>(len));
    entries.push_back(item);
  }
  // Selection 2 needs three entries, 0 to 2. If reading one failed, the list is shorter and the
  // name box keeps its text rather than showing a partial path.
  if (selection >= 0 && static_cast<int>(entries.size()) == selection + 1)
    SetDlgItemText(IDC_HC_DIR_NAME, hc_ChooserPath(entries, selection).c_str());
}

BOOL CChooseDir::OnInitDialog() {
  CenterWindow();
  // The file-related controls of the system's dialog are not used.
  for (int id : {1089, 1136, 1090, 1152, 1120, 1088, 1040, 1038})
    if (HWND control = ::GetDlgItem(m_hWnd, id))
      ::ShowWindow(control, SW_HIDE);
  // This control is one of those hidden above, so the user does not see the text; the chosen path
  // is taken from the directory name box instead.
  SetDlgItemText(1152, "Junk");
  ShowPathFromList();
  // The system's dialog fills its directory list only after this; until
  // then the box shows the start folder, so that OK at once takes it.
  CString shown;
  GetDlgItemText(IDC_HC_DIR_NAME, shown);
  // A path already supplied by the list takes precedence, so the start folder is used only while
  // the box is empty.
  if (shown.IsEmpty() && m_ofn.lpstrInitialDir && *m_ofn.lpstrInitialDir)
    SetDlgItemText(IDC_HC_DIR_NAME, hc_ChooserStartPath(m_ofn.lpstrInitialDir).c_str());
  if (HWND list = ::GetDlgItem(m_hWnd, IDC_HC_DIR_LIST))
    ::SetFocus(list);
  m_bFirstPaint = TRUE;
  CString caption;
  if (!m_bChooseMode)
    caption.LoadString(IDS_HC_SAVE_AS);
  SetWindowText(m_bChooseMode ? "Choose Directory" : caption.IsEmpty() ? "Save As" : caption.GetString());
  CFileDialog::OnInitDialog();
  // FALSE keeps the focus set on the directory list above; TRUE would let Windows move it to the
  // default control.
  return FALSE;
}

void CChooseDir::OnPaint() {
  // Done once, at the first paint, to select the top entry. LB_SETCURSEL sends no selection
  // notice, so the name box keeps its text.
  if (m_bFirstPaint) {
    m_bFirstPaint = FALSE;
    if (HWND list = ::GetDlgItem(m_hWnd, IDC_HC_DIR_LIST))
      ::SendMessageA(list, LB_SETCURSEL, 0, 0);
  }
  // The system's dialog still has to do the painting; without this the window would stay invalid
  // and keep receiving WM_PAINT.
  Default();
}

// Keeps the name box in step as the user moves through the folders.
void CChooseDir::OnLBSelChangedNotify(UINT, UINT, UINT) { ShowPathFromList(); }

void CChooseDir::OnOK() { CFileDialog::OnOK(); }

// TRUE refuses: a name with a character no path may hold, or a directory
// the application does not accept.
BOOL CChooseDir::OnFileNameOK() {
  CString path;
  GetDlgItemText(IDC_HC_DIR_NAME, path);
  // Stored before the checks, so it may hold a refused path while the dialog is open; callers
  // should use it only after IDOK.
  m_strChosenPath = path;
  if (!hc_IsValidPathName(path.GetString())) {
    AfxMessageBox(hc_InvalidPathMessage(path.GetString()).c_str(), MB_OK);
    return TRUE;
  }
  return ns_validate(m_strChosenPath, m_bChooseMode ? 0 : 1) ? FALSE : TRUE;
}

// The two modes have different help topics: the dialog's id when choosing, the name box's id when
// saving.
void CChooseDir::OnHelpButton() { HcShowHelp(m_bChooseMode ? IDD_HC_CHOOSE_DIR : IDC_HC_DIR_NAME, this); }

BOOL CChooseDir::OnHelpInfo(HELPINFO *) {
  OnHelpButton();
  return TRUE;
}

// ---- study properties ----

BEGIN_MESSAGE_MAP(CStudyPropertiesDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_HELP_BUTTON, OnHelpButton)
END_MESSAGE_MAP()

CStudyPropertiesDlg::CStudyPropertiesDlg(CWnd *parent) : CDialog(IDD_HC_STUDY_PROPERTIES, parent) {
  m_nIDHelp = IDD_HC_STUDY_PROPERTIES;
}

void CStudyPropertiesDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_HC_STUDY_NAME, m_strName);
  DDX_Text(dx, IDC_HC_STUDY_DESCRIPTION, m_strDescription);
}

BOOL CStudyPropertiesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Without a study the dialog still opens, with empty fields, and OnOK refuses to close it, which
  // leaves Cancel as the way out.
  if (!m_pStudy) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return TRUE;
  }
  m_strName = m_pStudy->getTitle().data();
  m_strDescription = m_pStudy->getDescription().data();
  // The directory is for display and takes no part in DoDataExchange, so OnOK never writes it
  // back.
  SetDlgItemText(IDC_HC_STUDY_DIR, m_pStudy->getPath().data());
  // Needed because the base call ran its exchange before the members were filled from the study.
  UpdateData(FALSE);
  return TRUE;
}

void CStudyPropertiesDlg::OnOK() {
  if (!UpdateData(TRUE))
    return;
  if (!m_pStudy) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  // The study is changed here and nowhere else in the dialog, so Cancel leaves its title and
  // description as they were.
  m_pStudy->setTitle(m_strName.GetString());
  m_pStudy->setDescription(m_strDescription.GetString());
  EndDialog(IDOK);
}

void CStudyPropertiesDlg::OnHelpButton() { HcShowHelp(IDD_HC_STUDY_PROPERTIES, this); }

// ---- confirmation ----

BEGIN_MESSAGE_MAP(CConfirmDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_DONT_ASK, OnDontAsk)
END_MESSAGE_MAP()

CConfirmDlg::CConfirmDlg(CWnd *parent) : CDialog(IDD_HC_CONFIRM, parent) {}

BOOL CConfirmDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_pSettings = g_dialog_services.settings ? g_dialog_services.settings() : nullptr;
  // With no settings the answer could not be kept, so the box is cleared and disabled, and the
  // question is asked every time.
  if (!m_pSettings) {
    CheckDlgButton(IDC_HC_DONT_ASK, BST_UNCHECKED);
    if (CWnd *box = GetDlgItem(IDC_HC_DONT_ASK))
      box->EnableWindow(FALSE);
  } else if (m_pSettings->getIntSetting("DontAskToApply", 0) == 1) {
    // Ending the dialog during its initialisation makes DoModal return IDOK without the user
    // having to answer, so callers need no check of their own for this setting.
    EndDialog(IDOK);
  } else {
    CheckDlgButton(IDC_HC_DONT_ASK, BST_UNCHECKED);
  }
  UpdateData(FALSE);
  return TRUE;
}

void CConfirmDlg::OnDontAsk() {
  if (!m_pSettings)
    return;
  // Stored and written at the click, so the choice holds even if the dialog is then cancelled;
  // clearing the box stores 0 and the question comes back.
  m_pSettings->setIntSetting("DontAskToApply", IsDlgButtonChecked(IDC_HC_DONT_ASK) == BST_CHECKED ? 1 : 0);
  m_pSettings->writeAllChanges();
}
