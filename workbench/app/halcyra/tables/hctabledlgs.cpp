// The table windows: definition, tables list, table view, and the ODBC
// data-source picker (hctabledlgs.h).
#include "hctabledlgs.h"

#include "hcassistant.h"
#include "hcdb.h"
#include "hcdiagram.h"
#include "hcdialogs.h"
#include "hcfield.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcpaths.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "hctables.h"
#include "hcres.h"
#include "hctablesres.h"

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

namespace {

// Defines, lists, edits and views the tables of a study, and asks for ODBC sources and database
// passwords along the way. The dialogs reach the study, settings, diagram and documents through
// the hooks of this one record, which HcSetTableServices replaces; each hook is tested before it
// is called, so an empty record leaves the dialogs usable but without a study. A new table goes
// from the definition dialog's controls into a physical source, then into the study, and only then
// to the icon and view hooks. Passwords pass between the picker, the password provider and the
// dialogs through variables kept at file level.
HcTableServices tbl_services;

// Null when the hook is not set and also when the hook itself returns null, so callers have one
// test to make for "no study".
HCStudyManager *tbl_study() { return tbl_services.study ? tbl_services.study() : nullptr; }
HCAppSettings *tbl_settings() { return tbl_services.settings ? tbl_services.settings() : nullptr; }

CString tbl_string(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

CString tbl_format(UINT id, const char *arg) {
  CString s;
  AfxFormatString1(s, id, arg);
  return s;
}

RWCString tbl_rw(const CString &s) { return RWCString(s.GetString()); }

// The sample is a zero-based index; -1, as CTablesDlg::OnDelete passes, stands for the table as a
// whole. A hook takes over the work entirely; the study's own routine runs only when no hook is
// set.
void tbl_delete_tasks(long table_id, long sample) {
  if (tbl_services.delete_tasks)
    tbl_services.delete_tasks(table_id, sample);
  else if (HCStudyManager *study = tbl_study())
    hc_DeleteTasksUsing(*study, table_id, sample);
}

// The calls here use two pairs: 0 with -1 after a table is added or its percentages change, and 1
// with the table's id after a rename.
void tbl_update_views(long hint, long table_id) {
  if (tbl_services.update_views)
    tbl_services.update_views(hint, table_id);
}

// The native libraries take Unix paths; the dialogs show DOS ones.
RWCString tbl_native(const CString &dos) { return RWCString(hc_DosToUnix(dos.GetString()).c_str()); }

int tbl_error(UINT prompt, HCAtom *object) {
  CErrorDlg dlg(nullptr);
  return dlg.ShowErrorId(prompt, object);
}

int tbl_error_text(const CString &prompt, HCAtom *object) {
  CErrorDlg dlg(nullptr);
  return dlg.ShowError(prompt, object);
}

} // namespace

namespace {

void tbl_diagram_add_icon(HCLogicalDataSource *table) {
  if (hc_ActiveDiagram() && table)
    new CGUITable(0, 0, table); // the active diagram keeps it
}

// Finds the icon by table id, not by table pointer. The loop ends at the first match because
// removing a module shifts the ones behind it, so going on with the same index would skip one.
void tbl_diagram_remove_icon(long table_id) {
  HcDiagram *diagram = hc_ActiveDiagram();
  if (!diagram)
    return;
  for (int i = 0; i < diagram->ModuleCount(); ++i) {
    auto *icon = dynamic_cast<CGUITable *>(diagram->ModuleAt(i));
    if (icon && icon->m_lTableId == table_id) {
      diagram->RemoveObject(icon);
      delete icon;
      return;
    }
  }
}

// The diagram's own removal (task icons and the windows showing the
// tasks go too); without a diagram the study's tasks alone.
void tbl_diagram_delete_tasks(long table_id, long sample) {
  HcDiagram *diagram = hc_ActiveDiagram();
  // A diagram without a study manager cannot do the deletion, so that case falls through to the
  // study from the services, like having no diagram at all.
  if (diagram && diagram->m_pStudyManager)
    diagram->DeleteDependentTasks(table_id, sample);
  else if (HCStudyManager *study = tbl_study())
    hc_DeleteTasksUsing(*study, table_id, sample);
}

} // namespace

// Sets three hooks of the caller's record and leaves the rest as they are. The dialogs see them
// only once that record is handed to HcSetTableServices.
void HcUseDiagramTableServices(HcTableServices &services) {
  services.add_table_icon = tbl_diagram_add_icon;
  services.remove_table_icon = tbl_diagram_remove_icon;
  services.delete_tasks = tbl_diagram_delete_tasks;
}

// The record is copied, so a change the caller makes to its own record afterwards has no effect
// until it is set again.
void HcSetTableServices(const HcTableServices &services) { tbl_services = services; }
const HcTableServices &HcGetTableServices() { return tbl_services; }

// ==== the ODBC data-source picker ==================================================================

namespace {

// Carries the password typed in the picker past the browse prompt, whose parameters have room only
// for the chosen index and the user. HcTakePickedPassword empties it.
RWCString tbl_picked_password;

class CHcOdbcPickerDlg : public CDialog {
public:
  CHcOdbcPickerDlg(const HCStringArray &names, CWnd *parent)
      : CDialog(IDD_HC_ODBC_PICKER, parent), m_names(names) {}
  // A reference, not a copy: the array must outlive the dialog. It does in tbl_odbc_prompt, where
  // the dialog is a local that ends before the caller's array.
  const HCStringArray &m_names;
  // Stays -1 until OK is pressed with a source selected; tbl_odbc_prompt treats a negative value
  // as a cancelled choice.
  long m_nChosen = -1;
  CString m_strUser, m_strPassword;

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    CenterWindow();
    for (unsigned i = 0; i < m_names.length(); ++i)
      SendDlgItemMessage(IDC_HC_OP_SOURCES, LB_ADDSTRING, 0,
                          reinterpret_cast<LPARAM>(m_names[i].data()));
    // The first source is preselected so that OK works at once. With no sources nothing is
    // selected, OnOK keeps returning early, and only Cancel closes the picker.
    if (m_names.length() > 0)
      SendDlgItemMessage(IDC_HC_OP_SOURCES, LB_SETCURSEL, 0, 0);
    SetDlgItemText(IDC_HC_OP_USER, m_strUser);
    return TRUE;
  }
  void OnOK() override {
    LRESULT sel = SendDlgItemMessage(IDC_HC_OP_SOURCES, LB_GETCURSEL, 0, 0);
    if (sel == LB_ERR)
      return; // nothing chosen: the picker stays open
    // The list row is used directly as the index into m_names. This holds because each name is
    // added, even an empty one, and it needs the list box to keep the order of insertion, so it
    // must not be given a sorting style.
    m_nChosen = static_cast<long>(sel);
    GetDlgItemText(IDC_HC_OP_USER, m_strUser);
    GetDlgItemText(IDC_HC_OP_PASSWORD, m_strPassword);
    CDialog::OnOK();
  }
};

// Returns 0 for a choice and 1 for a cancelled one. The index, the user and the picked password
// are written only in the first case, so a cancelled browse leaves the caller's values untouched.
int tbl_odbc_prompt(const HCStringArray &names, const HCStringArray &, long &chosen, RWCString &uid, void *owner) {
  CWnd *parent = owner ? CWnd::FromHandle(static_cast<HWND>(owner)) : nullptr;
  CHcOdbcPickerDlg dlg(names, parent);
  dlg.m_strUser = uid.data();
  if (dlg.DoModal() != IDOK || dlg.m_nChosen < 0)
    return 1;
  chosen = dlg.m_nChosen;
  uid = tbl_rw(dlg.m_strUser);
  tbl_picked_password = tbl_rw(dlg.m_strPassword);
  return 0;
}

} // namespace

void HcInstallOdbcPicker() { HCODBCDsr::setBrowsePrompt(tbl_odbc_prompt); }

// ==== the password box of a database source =======================================================

namespace {

// The passwords given in this run, by data source and user; in memory
// only (never in the study, the settings or a log).
struct TblKnownPassword {
  std::string dsn, uid, pwd;
};
// A plain list searched from the front; HcRememberDbPassword keeps it to one entry for each pair
// of source and user.
std::vector<TblKnownPassword> tbl_known_passwords;
// The thread that installed the provider, and the only one on which the password box may appear.
DWORD tbl_password_thread = 0;
// Set while the table definition lists a source's tables: its own
// password box is the place to type one, so no box comes up then.
int tbl_password_box_held = 0;

// Both the source and the user must match exactly, upper and lower case included. The pointer
// leads into the vector, so it must not be kept across a call that may add an entry.
TblKnownPassword *tbl_known(const RWCString &dsn, const RWCString &uid) {
  for (TblKnownPassword &k : tbl_known_passwords)
    if (k.dsn == dsn.str() && k.uid == uid.str())
      return &k;
  return nullptr;
}

class CHcDbPasswordDlg : public CDialog {
public:
  CHcDbPasswordDlg(std::string prompt, CWnd *parent) : CDialog(IDD_HC_DB_PASSWORD, parent), m_prompt(std::move(prompt)) {}
  std::string m_prompt;
  CString m_strPassword;

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    CenterWindow();
    SetDlgItemText(IDC_HC_PW_PROMPT, m_prompt.c_str());
    if (CWnd *edit = GetDlgItem(IDC_HC_PW_PASSWORD)) {
      edit->SetFocus();
      // FALSE tells Windows that the focus has been set by hand; with TRUE the dialog manager
      // would move it to the first control of the tab order.
      return FALSE;
    }
    return TRUE;
  }
  void OnOK() override {
    GetDlgItemText(IDC_HC_PW_PASSWORD, m_strPassword);
    CDialog::OnOK();
  }
};

// The class library's password provider: the password known for the
// source in this run, else the box asks (on the windows' thread only).
int tbl_password_provider(const RWCString &dsn, const RWCString &uid, int retry, RWCString &pwd, void *) {
  // The provider is called back from the class library, so no exception may leave it; one that
  // occurs is answered as a refusal.
  try {
    TblKnownPassword *known = tbl_known(dsn, uid);
    // On a retry the remembered password is passed over, because it may be the very one that just
    // failed to connect. This test comes before the one on the thread and the held box, so a known
    // password also serves other threads and table listings.
    if (known && !retry && !known->pwd.empty()) {
      pwd = RWCString(known->pwd.c_str());
      return HC_DB_PASSWORD_GIVEN;
    }
    // Another thread must not open a window here, and while a listing holds the box the user has a
    // password field in front of him already. Both get "none" and the connection is tried without
    // a password.
    if (::GetCurrentThreadId() != tbl_password_thread || tbl_password_box_held)
      return HC_DB_PASSWORD_NONE;
    std::string prompt;
    if (retry)
      prompt = "The password given before did not connect. ";
    prompt += "Data source '" + dsn.str() + "' needs the password of user '" + uid.str() + "'.";
    // The active window of this thread becomes the owner, so the box comes up in front of the
    // dialog that caused the connection. Without an active window it has no explicit parent.
    HWND active = ::GetActiveWindow();
    CHcDbPasswordDlg dlg(prompt, active ? CWnd::FromHandle(active) : nullptr);
    if (dlg.DoModal() != IDOK)
      return HC_DB_PASSWORD_REFUSED;
    // OK on an empty box: this connection goes without one (asked again
    // next time).
    pwd = tbl_rw(dlg.m_strPassword);
    if (pwd.isNull())
      return HC_DB_PASSWORD_NONE;
    // Stored before returning, so the next connection to this source and user is answered by the
    // first branch without a box. After a retry this replaces the password that failed.
    HcRememberDbPassword(dsn, uid, pwd);
    return HC_DB_PASSWORD_GIVEN;
  } catch (...) {
    return HC_DB_PASSWORD_REFUSED;
  }
}

} // namespace

// A count instead of a flag, so that nested holders work: the box is allowed again only when the
// last of them is gone. Meant as a local object, whose destructor releases the hold on early
// returns too.
HcNoPasswordBox::HcNoPasswordBox() { ++tbl_password_box_held; }
HcNoPasswordBox::~HcNoPasswordBox() { --tbl_password_box_held; }

// Must be called on the thread that runs the windows, since the calling thread's id decides later
// where the password box may open.
void HcInstallPasswordProvider() {
  tbl_password_thread = ::GetCurrentThreadId();
  HCDbDsr::setPasswordProvider(tbl_password_provider, nullptr);
}

// An empty user or password is not stored, so an empty one never overwrites a password known to
// work. A known pair gets its password replaced in place; otherwise an entry is added.
void HcRememberDbPassword(const RWCString &dsn, const RWCString &uid, const RWCString &pwd) {
  if (uid.isNull() || pwd.isNull())
    return;
  if (TblKnownPassword *known = tbl_known(dsn, uid))
    known->pwd = pwd.str();
  else
    tbl_known_passwords.push_back({dsn.str(), uid.str(), pwd.str()});
}

// Reads once and clears, so the password of one browse cannot be taken for that of a later one.
RWCString HcTakePickedPassword() {
  RWCString p = tbl_picked_password;
  tbl_picked_password = RWCString();
  return p;
}

// ==== table definition ==============================================================================

BEGIN_MESSAGE_MAP(CTableDefinitionDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_TD_BROWSE_SOURCE, OnBrowseSource)
  ON_BN_CLICKED(1074, OnHelpButton)
  ON_BN_CLICKED(IDC_HC_TD_ASCII, OnAscii)
  ON_BN_CLICKED(IDC_HC_TD_ODBC, OnOdbc)
  ON_BN_CLICKED(IDC_HC_TD_INFORMIX, OnInformix)
  ON_BN_CLICKED(IDC_HC_TD_ORACLE, OnOracle)
  ON_BN_CLICKED(IDC_HC_TD_FROM_FILE, OnFromFile)
  ON_BN_CLICKED(IDC_HC_TD_BROWSE_FIELDS, OnBrowseFieldsDef)
  ON_BN_CLICKED(IDC_HC_TD_BROWSE_TABLES, OnBrowseTables)
  ON_EN_KILLFOCUS(IDC_HC_TD_FILE_PATH, OnKillfocusFilePath)
  ON_EN_KILLFOCUS(IDC_HC_TD_SOURCE, OnKillfocusSource)
  ON_CBN_SETFOCUS(IDC_HC_TD_TABLE, OnSetfocusTable)
  ON_CBN_DROPDOWN(IDC_HC_TD_TABLE, OnDropdownTable)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CTableDefinitionDlg::CTableDefinitionDlg(CWnd *parent) : CDialog(IDD_HC_TABLE_DEFINITION, parent) {}

void CTableDefinitionDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  // m_nKind is the position of the checked button in the radio group: 0 text file, 1 ODBC, 2
  // Informix, 3 Oracle. SwitchKind, the layouts and ConfigureSource rely on these numbers, so the
  // buttons must keep this order in the dialog resource.
  DDX_Radio(dx, IDC_HC_TD_ASCII, m_nKind);
  DDX_Text(dx, IDC_HC_TD_FIRST_LABEL, m_strFirstLabel);
  DDX_Text(dx, IDC_HC_TD_SECOND_LABEL, m_strSecondLabel);
  DDX_Text(dx, IDC_HC_TD_FILE_PATH, m_strFilePath);
  DDX_Text(dx, IDC_HC_TD_SOURCE, m_strSource);
  DDX_Text(dx, IDC_HC_TD_PASSWORD, m_strPassword);
  DDX_Text(dx, IDC_HC_TD_USER, m_strUserName);
  DDX_Control(dx, IDC_HC_TD_SEPARATOR, m_cmbSeparator);
  DDX_Control(dx, IDC_HC_TD_TABLE, m_cmbTable);
  DDX_Text(dx, IDC_HC_TD_DATABASE, m_strDatabase);
  DDX_Text(dx, IDC_HC_TD_FIELDS_PATH, m_strFieldsDefPath);
  DDX_Check(dx, IDC_HC_TD_FIRST_ROW, m_bNamesInFirstRow);
  DDX_Check(dx, IDC_HC_TD_FROM_FILE, m_bFromFile);
  DDX_Check(dx, IDC_HC_TD_SERVER_ONLY, m_bServerOnly);
}

// An id without a control in the dialog is passed over, so a layout may name controls that the
// resource lacks.
void CTableDefinitionDlg::ShowIds(const int *ids, int n, int show) {
  for (int i = 0; i < n; ++i)
    if (CWnd *w = GetDlgItem(ids[i]))
      w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Shows the rows of a text file and hides those of a database. It changes only controls'
// visibility and the members; the label texts and the server box reach the screen through the
// UpdateData(FALSE) that the callers make afterwards.
void CTableDefinitionDlg::LayoutAscii() {
  static const int shown[] = {IDC_HC_TD_FIRST_LABEL, IDC_HC_TD_FILE_PATH,  IDC_HC_TD_SECOND_LABEL,
                              IDC_HC_TD_SEPARATOR,   IDC_HC_TD_BROWSE_SOURCE, IDC_HC_TD_FIRST_ROW,
                              IDC_HC_TD_FROM_FILE,   IDC_HC_TD_FIELDS_PATH, IDC_HC_TD_BROWSE_FIELDS,
                              IDC_HC_TD_FIELDS_GROUP};
  ShowIds(shown, sizeof shown / sizeof shown[0], 1);
  RWCString host;
  if (HCAppSettings *s = tbl_settings())
    host = s->getSetting(RWCString("BrevanHost"), RWCString(""));
  const int server[] = {IDC_HC_TD_SERVER_ONLY}, browse[] = {IDC_HC_TD_BROWSE_SOURCE};
  // With a compute server set, the file is taken to lie there: the server box appears checked and
  // the Browse button, shown just above with the rest, is hidden again because it can only look at
  // local files. With no server it is the other way round.
  m_bServerOnly = host.isNull() ? 0 : 1;
  ShowIds(server, 1, m_bServerOnly);
  ShowIds(browse, 1, !m_bServerOnly);
  static const int hidden[] = {IDC_HC_TD_SOURCE,   IDC_HC_TD_DATABASE,       IDC_HC_TD_USER_LABEL,
                               IDC_HC_TD_USER,     IDC_HC_TD_PASSWORD_LABEL, IDC_HC_TD_PASSWORD,
                               IDC_HC_TD_TABLE_LABEL, IDC_HC_TD_TABLE,       IDC_HC_TD_BROWSE_TABLES};
  ShowIds(hidden, sizeof hidden / sizeof hidden[0], 0);
  m_strFirstLabel = tbl_string(IDS_HC_LABEL_FILE);
  m_strSecondLabel = tbl_string(IDS_HC_LABEL_SEPARATOR);
  if (CWnd *w = GetDlgItem(IDC_HC_TD_BROWSE_FIELDS))
    w->EnableWindow(m_bFromFile == 1);
}

// Serves the three database kinds and reads m_nKind to tell them apart, so the kind must be set
// before the call.
void CTableDefinitionDlg::LayoutDatabase() {
  static const int shown[] = {IDC_HC_TD_FIRST_LABEL, IDC_HC_TD_SOURCE,         IDC_HC_TD_USER_LABEL,
                              IDC_HC_TD_USER,        IDC_HC_TD_PASSWORD_LABEL, IDC_HC_TD_PASSWORD,
                              IDC_HC_TD_TABLE_LABEL, IDC_HC_TD_TABLE,          IDC_HC_TD_FROM_FILE,
                              IDC_HC_TD_FIELDS_PATH, IDC_HC_TD_BROWSE_FIELDS,  IDC_HC_TD_FIELDS_GROUP};
  ShowIds(shown, sizeof shown / sizeof shown[0], 1);
  const int second[] = {IDC_HC_TD_SECOND_LABEL, IDC_HC_TD_DATABASE};
  const int source_browse[] = {IDC_HC_TD_BROWSE_SOURCE}, table_browse[] = {IDC_HC_TD_BROWSE_TABLES};
  // The second row, a database name, exists for Informix alone. ODBC gets a button that browses
  // for sources, while Informix and Oracle get one that lists tables; for ODBC the table box fills
  // itself as it gets the focus.
  ShowIds(second, 2, m_nKind == 2);
  ShowIds(source_browse, 1, m_nKind == 1);
  ShowIds(table_browse, 1, m_nKind != 1);
  m_strFirstLabel = tbl_string(m_nKind == 1   ? IDS_HC_LABEL_SOURCE
                               : m_nKind == 2 ? IDS_HC_LABEL_SERVER
                                              : IDS_HC_LABEL_CONNECT);
  static const int hidden[] = {IDC_HC_TD_FILE_PATH, IDC_HC_TD_SEPARATOR, IDC_HC_TD_FIRST_ROW, IDC_HC_TD_SERVER_ONLY};
  ShowIds(hidden, sizeof hidden / sizeof hidden[0], 0);
  m_strSecondLabel = tbl_string(IDS_HC_LABEL_DATABASE);
  // A source, user or password entered for one kind means nothing to another, so all are dropped
  // on the way in, together with the table names already listed.
  m_strSource.Empty();
  m_strUserName.Empty();
  m_strPassword.Empty();
  m_strDatabase.Empty();
  // Forgets the last listing too. With an empty remembered source, the next source typed counts as
  // new and is listed even if it is the same as before.
  KeepListed(CString(), CString(), CString(), false);
  if (m_cmbTable.GetSafeHwnd())
    m_cmbTable.ResetContent();
}

BOOL CTableDefinitionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (tbl_services.place_beside)
    tbl_services.place_beside(this);
  m_cmbSeparator.ResetContent();
  for (const char *item : {",", HC_SEPARATOR_TAB, HC_SEPARATOR_SPACE})
    m_cmbSeparator.AddString(item);
  // The dialog opens in the text-file layout. This comes before UpdateData(FALSE) because the
  // layout sets members, the labels and the server flag, which that call then puts on the screen.
  LayoutAscii();
  m_cmbSeparator.SetCurSel(2); // the sorted list reads ",", "Space", "Tab"
  UpdateData(FALSE);
  return TRUE;
}

// A click on a kind's radio button: the controls read, the kind's layout,
// the members written back.
void CTableDefinitionDlg::SwitchKind(int kind) {
  // The controls are read before the layout runs, so that texts the layout does not reset, such as
  // the file paths, survive the write-back at the end. The read also changes m_nKind, which is why
  // the new kind is assigned after it.
  UpdateData(TRUE);
  m_nKind = kind;
  if (kind == 0)
    LayoutAscii();
  else
    LayoutDatabase();
  UpdateData(FALSE);
}

void CTableDefinitionDlg::OnAscii() { SwitchKind(0); }
void CTableDefinitionDlg::OnOdbc() { SwitchKind(1); }
void CTableDefinitionDlg::OnInformix() { SwitchKind(2); }
void CTableDefinitionDlg::OnOracle() { SwitchKind(3); }

void CTableDefinitionDlg::OnFromFile() {
  UpdateData(TRUE);
  if (CWnd *w = GetDlgItem(IDC_HC_TD_BROWSE_FIELDS))
    w->EnableWindow(m_bFromFile == 1);
}

// The list must be an HCStringArray, as the cast is unchecked. Empty names are left out, and the
// first entry is selected so that a table is chosen whenever the list has one.
void CTableDefinitionDlg::FillTableBox(const void *list) {
  const HCStringArray &names = *static_cast<const HCStringArray *>(list);
  m_cmbTable.ResetContent();
  for (unsigned i = 0; i < names.length(); ++i)
    if (!names[i].isNull())
      m_cmbTable.AddString(names[i].data());
  if (m_cmbTable.GetCount() > 0)
    m_cmbTable.SetCurSel(0);
}

void CTableDefinitionDlg::OnBrowseSource() {
  if (!UpdateData(TRUE))
    return;
  if (m_nKind == 0) {
    CString filter = tbl_string(IDS_HC_FILTER_DATA);
    // Owned by this dialog, so it opens in front of it.
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, filter, this);
    CString title = tbl_string(IDS_HC_SELECT_FILE);
    dlg.m_ofn.lpstrTitle = title;
    if (dlg.DoModal() == IDOK) {
      m_strFilePath = dlg.GetPathName();
      UpdateData(FALSE);
      // GuessSeparator reads the path from the control, not from the member, so it can run only
      // after UpdateData(FALSE) has put the picked path there.
      GuessSeparator();
      return;
    }
  } else if (m_nKind == 1) {
    // The three strings go in as proposals and come back as the user's choice; a non-zero result,
    // such as a cancelled picker, leaves the members alone.
    RWCString dsn = tbl_rw(m_strSource), uid = tbl_rw(m_strUserName), pwd = tbl_rw(m_strPassword);
    if (HCODBCDsr::browseDSN(dsn, uid, pwd, GetSafeHwnd()) == 0) {
      CWaitCursor wait;
      // The password typed in the picker wins over the one in this dialog, but only if there is
      // one: an empty field in the picker does not wipe out a password typed here.
      RWCString picked = HcTakePickedPassword();
      if (!picked.isNull())
        pwd = picked;
      m_strSource = dsn.data();
      m_strUserName = uid.data();
      m_strPassword = pwd.data();
      HCStringArray names;
      // Holds the password box back until the end of this block, so a log-in that lacks a password
      // fails with a reason and opens no second dialog.
      HcNoPasswordBox listing;
      RWCString reason;
      const long rc = HCODBCDsr::getTables(dsn, uid, pwd, names, HC_DB_TABLES | HC_DB_VIEWS, reason);
      // Remembers these credentials, so that moving on to the table box with the same ones does
      // not log in a second time.
      KeepListed(m_strSource, m_strUserName, m_strPassword, rc == 0);
      FillTableBox(&names);
      if (rc == -1 && !reason.isNull())
        TellListingFailed(m_strSource, reason);
    }
  }
  UpdateData(FALSE);
}

// Proposes a separator once for each path. The file box losing the focus leads here as well, and
// without the remembered path each such visit would overwrite a separator the user had chosen
// himself.
void CTableDefinitionDlg::GuessSeparator() {
  CString path;
  GetDlgItemText(IDC_HC_TD_FILE_PATH, path);
  if (path.IsEmpty() || path == m_strGuessedPath)
    return;
  // Kept before the file is examined, so a path that yields no guess is not examined again until
  // another path has been tried.
  m_strGuessedPath = path;
  std::string text = hc_GuessSeparatorText(hc_DosToUnix(path.GetString()));
  if (text.empty())
    return;
  // A separator that the list offers is selected there; another one is written into the box as
  // text, which ConfigureSource reads the same way.
  int at = m_cmbSeparator.FindStringExact(-1, text.c_str());
  if (at != CB_ERR)
    m_cmbSeparator.SetCurSel(at);
  else
    m_cmbSeparator.SetWindowText(text.c_str());
}

void CTableDefinitionDlg::OnKillfocusFilePath() {
  if (m_nKind == 0)
    GuessSeparator();
}

// Records what was last tried and whether it worked. ListSourceTables compares the controls with
// these values to decide whether another log-in is due.
void CTableDefinitionDlg::KeepListed(const CString &source, const CString &user, const CString &password,
                                     bool listed) {
  m_strListedSource = source;
  m_strListedUser = user;
  m_strListedPassword = password;
  m_bListed = listed;
}

// The result tells whether a log-in was tried, not whether it worked. With retry, credentials that
// failed are tried again; with tell, a failure is shown at once instead of being kept for later.
bool CTableDefinitionDlg::ListSourceTables(bool retry, bool tell) {
  CString source, user, password;
  GetDlgItemText(IDC_HC_TD_SOURCE, source);
  GetDlgItemText(IDC_HC_TD_USER, user);
  GetDlgItemText(IDC_HC_TD_PASSWORD, password);
  // Listed when the user leaves the source or comes to the table box, not
  // when leaving the user or password box (half-typed credentials would
  // make failed log-ins); a source that needs a password is listed once it
  // has been typed. The same credentials log in again only when the list
  // is dropped down after a failed listing.
  const bool same = source == m_strListedSource && user == m_strListedUser && password == m_strListedPassword;
  // Suppose source S is left before its password is typed and the listing fails. Coming to the
  // table box with the same fields finds same true, m_bListed false and retry false: no new
  // log-in, the kept reason is shown, and false is returned. Dropping the list down then passes
  // retry true and gets past this test. Once a listing has worked, the same credentials always
  // stop here.
  if (source.IsEmpty() || (same && (m_bListed || !retry))) {
    // A failure met on leaving the source is told when the list is asked for.
    if (same && tell && !m_bListed && !m_strUntold.isNull()) {
      // Copied and cleared before the message box opens, since the box runs messages and moves the
      // focus, and a handler called meanwhile must not tell the same failure again.
      const RWCString why = m_strUntold;
      m_strUntold = RWCString();
      TellListingFailed(source, why);
    }
    return false;
  }
  CWaitCursor wait;
  HCStringArray names;
  HcNoPasswordBox listing;
  RWCString reason;
  const long rc =
      HCODBCDsr::getTables(tbl_rw(source), tbl_rw(user), tbl_rw(password), names, HC_DB_TABLES | HC_DB_VIEWS, reason);
  KeepListed(source, user, password, rc == 0);
  // The text has to be read before FillTableBox, which empties the box and selects its first
  // entry.
  CString typed;
  m_cmbTable.GetWindowText(typed);
  FillTableBox(&names);
  // A table name typed already stays (it may name a table still to be made).
  if (!typed.IsEmpty()) {
    int at = m_cmbTable.FindStringExact(-1, typed);
    if (at != CB_ERR)
      m_cmbTable.SetCurSel(at);
    else
      m_cmbTable.SetWindowText(typed);
  }
  m_strUntold = RWCString();
  if (rc == -1 && !reason.isNull()) {
    if (tell)
      TellListingFailed(source, reason);
    else
      m_strUntold = reason;
  }
  return true;
}

// A source whose tables cannot be listed (a refused log-in, a server that
// does not answer) says so with the driver's reason, once for the
// credentials tried: an empty list alone says nothing of why. Leaving the
// source (perhaps before the password is typed) lists it without a word.
void CTableDefinitionDlg::TellListingFailed(const CString &source, const RWCString &reason) {
  // The fallback text covers a string resource that cannot be loaded; the source and the driver's
  // reason are added in either case.
  CString text = tbl_string(HC_IDS_NO_TABLE_LIST);
  if (text.IsEmpty())
    text = "The list of database tables cannot be accessed.";
  text += "\n\nSource '";
  text += source;
  text += "': ";
  text += reason.data();
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

void CTableDefinitionDlg::OnKillfocusSource() {
  // The three database kinds share this field, but only ODBC lists its tables unasked; the other
  // two wait for their button.
  if (m_nKind == 1)
    ListSourceTables(false, false);
}

// Coming to the table box lists the source when anything changed; dropping
// its list down tries once more a source whose listing failed before the
// box got the focus (at most one log-in a visit to the box).
void CTableDefinitionDlg::OnSetfocusTable() {
  // True only if a log-in was made just now. A failure merely told, or an unchanged source, leaves
  // it false, so the first drop-down of this visit may still try again.
  m_bTriedThisVisit = m_nKind == 1 && ListSourceTables(false, true);
}

void CTableDefinitionDlg::OnDropdownTable() {
  // The flag, inverted, is the permission to retry. Once a log-in has been made in this visit,
  // dropping the list down again repeats nothing unless the credentials have changed.
  if (m_nKind == 1 && ListSourceTables(!m_bTriedThisVisit, true))
    m_bTriedThisVisit = true;
}

// Lists the tables for Informix and Oracle, whose layout shows this button; the branch below takes
// each kind other than 2 as Oracle. The password box is held back here as well, because the dialog
// has its own field.
void CTableDefinitionDlg::OnBrowseTables() {
  UpdateData(TRUE);
  if (m_strSource.IsEmpty()) {
    AfxMessageBox(HC_IDS_NO_SOURCE_NAME, MB_OK);
    return;
  }
  if (m_nKind == 2 && m_strDatabase.IsEmpty()) {
    AfxMessageBox(HC_IDS_NO_DATABASE_NAME, MB_OK);
    return;
  }
  HCStringArray names;
  long rc = 0;
  CWaitCursor wait;
  HcNoPasswordBox listing;
  if (m_nKind == 2)
    rc = HCInformixDsr::getTables(tbl_rw(m_strSource), tbl_rw(m_strUserName), tbl_rw(m_strPassword),
                                  tbl_rw(m_strDatabase), names, HC_DB_TABLES | HC_DB_VIEWS);
  else
    rc = HCOracleDsr::getTables(tbl_rw(m_strSource), tbl_rw(m_strUserName), tbl_rw(m_strPassword), names,
                                HC_DB_TABLES | HC_DB_VIEWS);
  if (rc != 0)
    AfxMessageBox(HC_IDS_NO_TABLE_LIST, MB_OK);
  // Runs after a failure too: the box is emptied first, so the names of a source listed earlier do
  // not stay beside the new one.
  FillTableBox(&names);
  UpdateData(FALSE);
}

void CTableDefinitionDlg::OnBrowseFieldsDef() {
  CString filter = tbl_string(IDS_HC_FILTER_FIELDS);
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, this);
  CString title = tbl_string(IDS_HC_SELECT_FIELDS_FILE);
  dlg.m_ofn.lpstrTitle = title;
  if (dlg.DoModal() == IDOK) {
    m_strFieldsDefPath = dlg.GetPathName();
    UpdateData(FALSE);
  }
}

void CTableDefinitionDlg::OnHelpButton() { HcShowHelp(IDD_HC_TABLE_DEFINITION, this); }

BOOL CTableDefinitionDlg::OnHelpInfo(HELPINFO *) {
  OnHelpButton();
  return TRUE;
}

// Step 4 of OK: the physical source of the kind; FALSE with the message
// id to show in message.
BOOL CTableDefinitionDlg::ConfigureSource(CString &message) {
  // The table name comes from the box's text, not from its selection, so a name typed by hand
  // counts as well. Text files have no table name, and it stays empty for them.
  CString table;
  if (m_nKind != 0 && m_cmbTable.GetSafeHwnd())
    m_cmbTable.GetWindowText(table);
  if (m_nKind == 0) {
    std::string path = m_strFilePath.GetString();
    // The check returns the id of the message to show, or 0 for a usable path.
    if (unsigned id = hc_CheckTablePath(path)) {
      message = tbl_string(id);
      return FALSE;
    }
    std::string dir, file;
    hc_SplitTablePath(path, dir, file);
    CString sep_text;
    m_cmbSeparator.GetWindowText(sep_text);
    std::string sep = hc_SeparatorFromText(sep_text.GetString());
    // The first line is compared with the chosen separator only if it holds the names and the file
    // is local; one that lies on the server cannot be opened here. A non-empty result is the
    // separator the quoted names really use, and it goes into the message.
    if (m_bNamesInFirstRow && !m_bServerOnly) {
      std::string found = hc_QuotedNamesSeparator(hc_DosToUnix(path), sep);
      if (!found.empty()) {
        message = tbl_format(HC_IDS_SEPARATOR_MISMATCH, found.c_str());
        return FALSE;
      }
    }
    // Creates the physical source inside the table. The casts of getPhysicalSource below are
    // unchecked and depend on the type asked for here.
    if (m_pTable->createOfType(HCDsr::Ascii) != 0) {
      message = tbl_string(HC_IDS_TABLE_NO_MEMORY);
      return FALSE;
    }
    auto *ascii = static_cast<HCAsciiDsr *>(m_pTable->getPhysicalSource());
    // The directory is stored in Unix form, apart from the file name; a bare file name leaves it
    // empty and does not go through the conversion.
    ascii->setPath(RWCString(dir.empty() ? "" : hc_DosToUnix(dir).c_str()));
    ascii->setFileName(RWCString(file.c_str()));
    ascii->setSeparator(RWCString(sep.c_str()));
    ascii->setSkipFirstLine(m_bNamesInFirstRow);
    m_pTable->setRemoteMode(m_bServerOnly);
    return TRUE;
  }
  if (m_strSource.IsEmpty()) {
    message = tbl_string(HC_IDS_NO_SOURCE_NAME);
    return FALSE;
  }
  if (m_nKind == 2 && m_strDatabase.IsEmpty()) {
    message = tbl_string(HC_IDS_NO_DATABASE_NAME);
    return FALSE;
  }
  if (table.IsEmpty()) {
    message = tbl_string(HC_IDS_NO_TABLE_NAME);
    return FALSE;
  }
  HCDsr::DataSourceType type = m_nKind == 1 ? HCDsr::ODBC : m_nKind == 2 ? HCDsr::Informix : HCDsr::Oracle;
  if (m_pTable->createOfType(type) != 0) {
    // The error dialog has already told the user, with the table's own error, so the message is
    // left empty; OnOK shows only a message that has text.
    message.Empty();
    tbl_error(HC_IDS_TABLE_NO_MEMORY, m_pTable);
    return FALSE;
  }
  auto *db = static_cast<HCDbDsr *>(m_pTable->getPhysicalSource());
  db->setDSN(tbl_rw(m_strSource));
  db->setUID(tbl_rw(m_strUserName));
  db->setPWD(tbl_rw(m_strPassword));
  // Only the Informix source made above is given a database name, which is what makes this cast
  // valid.
  if (m_nKind == 2)
    static_cast<HCDirectDsr *>(db)->setDatabaseName(tbl_rw(m_strDatabase));
  db->setTableName(tbl_rw(table));
  return TRUE;
}

// Gives up the half-made table. The dialog stays open, since nothing here ends it, and the next OK
// starts with a new table. Once the table has been added to the study, it must be removed from
// there before this call, or the study would be left holding a destroyed object.
BOOL CTableDefinitionDlg::Fail() {
  HCLogicalDataSource::destroy(m_pTable);
  m_pTable = nullptr;
  return FALSE;
}

// Builds the table in steps and undoes them on failure: create, configure the source, read field
// definitions if asked, add to the study, then make the default mapping. Up to addLDS, Fail alone
// is enough; after it, study->remove has to come first.
void CTableDefinitionDlg::OnOK() {
  UpdateData(TRUE);
  HCStudyManager *study = tbl_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  m_pTable = HCLogicalDataSource::create();
  if (!m_pTable) {
    AfxMessageBox(HC_IDS_TABLE_NO_MEMORY, MB_OK);
    return;
  }
  CWaitCursor wait;
  CString message;
  if (!ConfigureSource(message)) {
    if (!message.IsEmpty())
      AfxMessageBox(message, MB_OK);
    Fail();
    return;
  }
  if (m_bFromFile == 1) {
    HCTopic *topic = nullptr;
    // The topic at index 0 is preferred; the call without arguments is the second choice when that
    // one fails or yields nothing.
    if (study->getTopic(topic, 0) != 0 || !topic)
      topic = study->getTopic();
    if (!topic) {
      AfxMessageBox(IDS_HC_NO_FIELDS, MB_OK);
      Fail();
      return;
    }
    HCDsr *defs = nullptr;
    if (topic->createFieldsDefDrs(defs, tbl_native(m_strFieldsDefPath), 0) != 0) {
      tbl_error(HC_IDS_HEADER_FILE_UNUSABLE, topic);
      // The guard below does not exist yet on this path, so whatever the failed call left in defs
      // is released by hand; deleting null does nothing.
      delete defs;
      Fail();
      return;
    }
    std::unique_ptr<HCDsr> release(defs);
    HCINT32Array mapping(64);
    // Only a negative result is a failure; zero and positive values go on to use the mapping.
    if (topic->loadFieldsDef(defs, mapping) < 0) {
      tbl_error(HC_IDS_BAD_HEADER_FILE, topic);
      Fail();
      return;
    }
    // Set before the table joins the study. The default mapping further down is skipped when the
    // fields come from a file, so this one is not overwritten.
    m_pTable->setMapping(mapping);
  }
  long id = 0;
  if (study->addLDS(m_pTable, id) != 0) {
    // The name is fetched and the error shown before Fail, which destroys the table.
    RWCString name;
    m_pTable->getName(name);
    tbl_error_text(tbl_format(HC_IDS_TABLE_NOT_ADDED, name.data()), study);
    Fail();
    return;
  }
  if (m_bFromFile == 0) {
    long rc = m_pTable->initDefaultMapping();
    // The return code and the two flags together choose the outcome. In each failing case the
    // error is shown while the table still exists, then the table leaves the study, and only then
    // is it destroyed.
    switch (hc_MappingOutcome(rc, m_pTable->bxConfigured(), m_pTable->bxAvailable())) {
    case HC_MAP_OK:
      break;
    case HC_MAP_SERVER_DOWN:
      tbl_error(HC_IDS_SERVER_DOWN, m_pTable);
      study->remove(m_pTable);
      Fail();
      return;
    case HC_MAP_BROKEN:
      tbl_error(HC_IDS_BAD_DATA_SOURCE, m_pTable);
      study->remove(m_pTable);
      Fail();
      return;
    case HC_MAP_ASK_NEW:
      // Yes keeps the table in the study although this question came up, and the steps below run
      // as for any other table. Any other answer takes it out again.
      if (AfxMessageBox(HC_IDS_ASK_NEW_TABLE, MB_YESNO) != IDYES) {
        study->remove(m_pTable);
        Fail();
        return;
      }
      break;
    }
  }
  // A password typed here serves this run's later connections to the
  // source (the study never keeps it).
  if (m_nKind != 0 && !m_strPassword.IsEmpty())
    if (auto *db = dynamic_cast<HCDbDsr *>(m_pTable->getPhysicalSource()))
      HcRememberDbPassword(db->getDSN(), db->getUID(), db->getPWD());
  if (tbl_services.add_table_icon)
    tbl_services.add_table_icon(m_pTable);
  tbl_update_views(0, -1);
  // Ends the dialog directly, without CDialog::OnOK, which would read the controls into the
  // members a second time; that was done at the top.
  EndDialog(IDOK);
}

// ==== tables ========================================================================================

BEGIN_MESSAGE_MAP(CTablesDlg, CGridDlg)
  ON_BN_CLICKED(IDC_HC_TB_ADD, OnAdd)
  ON_BN_CLICKED(IDC_HC_TB_ADD_SAMPLE, OnAddSample)
  ON_BN_CLICKED(IDC_HC_TB_APPLY, OnApply)
  ON_BN_CLICKED(IDC_HC_TB_DELETE, OnDelete)
  ON_BN_CLICKED(1074, OnHelpButton)
  ON_BN_CLICKED(IDC_HC_TB_DELETE_SAMPLE, OnDeleteSample)
  ON_EN_SETFOCUS(IDC_HC_TB_SEED, OnEditFocus)
  ON_EN_SETFOCUS(IDC_HC_TB_NAME, OnEditFocus)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CTablesDlg::CTablesDlg(CWnd *parent) : CGridDlg(IDD_HC_TABLES, parent) {}

void CTablesDlg::DoDataExchange(CDataExchange *dx) {
  CGridDlg::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_TB_APPLY, m_btnApply);
  DDX_Text(dx, IDC_HC_TB_SEED, m_nSeed);
  DDX_Text(dx, IDC_HC_TB_NAME, m_strTableName);
}

BOOL CTablesDlg::OnInitDialog() {
  CGridDlg::OnInitDialog();
  m_gridTables.SubclassGrid(IDC_HC_TB_TABLES, this);
  m_gridTables.Initialize();
  m_gridTables.m_bSortEnabled = TRUE;
  m_gridTables.SetRowCount(0);
  m_gridTables.SetColCount(3);
  {
    CRect client;
    m_gridTables.GetClientRect(&client);
    int w0 = m_gridTables.WidthFromChars(4), w1 = m_gridTables.WidthFromChars(19);
    // Column 2 gets what the others leave. With a client width of 300, a scroll bar of 17 and
    // columns of 30 and 120, this is 300 - 17 - 30 - 120 - 2 - 5 = 126. The 2 is the width of the
    // Id column, too narrow to read: it is there for the code, which looks tables up by it. At
    // least 10 is kept for a very small window.
    int w2 = client.Width() - ::GetSystemMetrics(SM_CXVSCROLL) - w0 - w1 - 2 - 5;
    m_gridTables.SetColWidths(0, {w0, w1, w2 > 10 ? w2 : 10, 2});
    m_gridTables.SetValueRange(GxRange::Cell(0, 1), "Name");
    m_gridTables.SetValueRange(GxRange::Cell(0, 2), "Type");
    m_gridTables.SetValueRange(GxRange::Cell(0, 3), "Id");
  }
  // Chooses the table that FillSamples then shows, so this order of the two calls matters here and
  // wherever both are made.
  FillTables();
  m_gridSamples.SubclassGrid(IDC_HC_TB_SAMPLES, this);
  m_gridSamples.Initialize();
  m_gridSamples.SetRowCount(0);
  m_gridSamples.SetColCount(2);
  {
    CRect client;
    m_gridSamples.GetClientRect(&client);
    int w0 = m_gridSamples.WidthFromChars(4), w1 = m_gridSamples.WidthFromChars(15);
    int w2 = client.Width() - w0 - w1 - 5;
    m_gridSamples.SetColWidths(0, {w0, w1, w2 > 10 ? w2 : 10});
    m_gridSamples.SetValueRange(GxRange::Cell(0, 1), "Name");
    m_gridSamples.SetValueRange(GxRange::Cell(0, 2), "Percent");
    // Only the Percent cells take input.
    GxStyle fixed;
    // The style covers column 1 only. The sample grid as a whole must stay writable, or the
    // percentages could not be typed.
    fixed.SetReadOnly(true);
    m_gridSamples.SetStyleRange(GxRange::Cols(1, 1), fixed);
  }
  FillSamples();
  m_btnApply.EnableWindow(FALSE);
  if (tbl_services.place_beside)
    tbl_services.place_beside(this);
  return TRUE;
}

void CTablesDlg::Highlight(CGridWnd &grid, GXROWCOL row, GXROWCOL last_col) {
  grid.ClearSelection();
  grid.SelectRange(GxRange::Cells(row, 0, row, last_col));
  grid.Redraw();
}

// Rebuilds the list from the study and keeps the selection if it can. m_pTable is only compared
// with the tables found, not followed, until it is set from the new rows; when it matches none,
// the first row is taken, and with no tables it becomes null.
void CTablesDlg::FillTables() {
  HCStudyManager *study = tbl_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  // The grid is read-only to the user, so the lock is lifted for filling and put back at the end.
  m_gridTables.SetReadOnly(false);
  m_gridTables.SetRowCount(0);
  HCStudyIterator it(*study, HC_TYPE_LDS);
  HCLogicalDataSource *lds = nullptr;
  GXROWCOL n = 0, selected_row = 0;
  std::vector<HCLogicalDataSource *> rows;
  while (it.getNextLDS(lds) == 0 && lds) {
    ++n;
    m_gridTables.SetRowCount(n);
    RWCString name;
    lds->getName(name);
    HCDsr *source = lds->getPhysicalSource();
    char id[32];
    snprintf(id, sizeof id, "%ld", lds->getId());
    m_gridTables.SetValueRange(GxRange::Cell(n, 1), name.data());
    // A table without a physical source is shown with the text for type 0.
    m_gridTables.SetValueRange(GxRange::Cell(n, 2), hc_TableTypeText(source ? source->getType() : 0));
    m_gridTables.SetValueRange(GxRange::Cell(n, 3), id);
    rows.push_back(lds);
    if (lds == m_pTable)
      selected_row = n;
  }
  if (selected_row == 0 && !rows.empty())
    selected_row = 1;
  if (selected_row > 0) {
    Highlight(m_gridTables, selected_row, 3);
    // Grid rows count from 1 because row 0 is the header, while the vector counts from 0: row 2 is
    // rows[1].
    m_pTable = rows[selected_row - 1];
    RWCString name;
    m_pTable->getName(name);
    m_strTableName = name.data();
    UpdateData(FALSE);
  } else {
    m_pTable = nullptr;
  }
  m_gridTables.SetReadOnly(true);
}

// Shows the samples and seed of m_pTable. Without a table the grid ends up empty and the seed box
// keeps what it had.
void CTablesDlg::FillSamples() {
  m_gridSamples.SetReadOnly(false);
  m_gridSamples.SetRowCount(0);
  if (m_pTable) {
    const HCSampleArray &samples = m_pTable->getOutputs();
    m_gridSamples.SetRowCount(samples.entries());
    RWCString name;
    m_pTable->getName(name);
    for (unsigned i = 0; i < samples.entries(); ++i) {
      char text[64];
      CString label;
      label.Format("%s:%d", name.data(), static_cast<int>(i + 1));
      m_gridSamples.SetValueRange(GxRange::Cell(i + 1, 1), label.GetString());
      // Ratios are stored as fractions and shown as percentages: 0.25 becomes "25". The format
      // keeps six significant digits, so a third reads "33.3333".
      snprintf(text, sizeof text, "%g", samples.getRatio(i) * 100);
      m_gridSamples.SetValueRange(GxRange::Cell(i + 1, 2), text);
    }
    m_nSeed = m_pTable->getSeed();
    UpdateData(FALSE);
  }
  // The Percent cells stay open to the user; the Name column is read-only.
}

void CTablesDlg::OnGridClickedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) {
  HCStudyManager *study = tbl_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  // Row 0 is the header, not a table or a sample.
  if (row == 0)
    return;
  if (grid == &m_gridTables) {
    Highlight(m_gridTables, row, 3);
    // The table is found by the id in the narrow third column and not by row number, because the
    // grid can be sorted and its rows need not follow the study's order.
    std::string id_text = m_gridTables.GetValueRowCol(row, 3);
    long id = std::strtol(id_text.c_str(), nullptr, 10);
    HCLogicalDataSource *lds = nullptr;
    if (study->getLDS(lds, id) != 0 || !lds) {
      tbl_error_text(tbl_format(IDS_HC_NO_LDS_INFO, id_text.c_str()), study);
      return;
    }
    // Has to be set before FillSamples, which reads the samples of m_pTable. If the lookup above
    // fails, the previous table stays current.
    m_pTable = lds;
    FillSamples();
    RWCString name;
    lds->getName(name);
    m_strTableName = name.data();
    UpdateData(FALSE);
  } else if (grid == &m_gridSamples) {
    Highlight(m_gridSamples, row, 2);
    // A click on a percentage counts as a change, whether or not something is typed afterwards.
    if (col == 2) {
      m_bModified = 1;
      m_btnApply.EnableWindow(TRUE);
    }
  }
}

void CTablesDlg::OnAdd() {
  CTableDefinitionDlg dlg(nullptr);
  if (dlg.DoModal() == IDOK) {
    // The new table joins the list, but the selection stays on the table that was current, since
    // the definition dialog keeps its own pointer to the new one.
    FillTables();
    FillSamples();
  }
}

// Stores the percentages, the seed and the name of the current table. The result is 1 only if the
// percentages were taken; the seed and the name are stored even when the percentages are refused.
int CTablesDlg::Apply() {
  if (!m_pTable)
    return 0;
  // Finishes a cell still being edited, so that the value in it is in the grid when the cells are
  // read below.
  m_gridSamples.EndEditing();
  std::vector<std::string> cells;
  for (GXROWCOL r = 1; r <= m_gridSamples.GetRowCount(); ++r)
    cells.push_back(m_gridSamples.GetValueRowCol(r, 2));
  int applied = 0;
  if (!hc_PercentsTotal100(cells)) {
    AfxMessageBox(HC_IDS_PERCENT_TOTAL, MB_OK);
  } else {
    // Works on a copy that is handed back with setOutputs, so the table changes in one step and
    // only after the total has passed.
    HCSampleArray samples = m_pTable->getOutputs();
    hc_ApplyPercents(samples, cells);
    m_pTable->setOutputs(samples);
    m_bModified = 0;
    m_btnApply.EnableWindow(FALSE);
    tbl_update_views(0, -1);
    applied = 1;
  }
  UpdateData(TRUE);
  m_pTable->setSeed(m_nSeed);
  RWCString current;
  m_pTable->getName(current);
  // A rename refills both grids, since the sample labels contain the table's name ("name:1"), and
  // the views are told which table it was.
  if (std::string(current.data()) != m_strTableName.GetString()) {
    m_pTable->setName(tbl_rw(m_strTableName));
    FillTables();
    FillSamples();
    tbl_update_views(1, m_pTable->getId());
  }
  return applied;
}

void CTablesDlg::OnApply() { Apply(); }

void CTablesDlg::OnAddSample() {
  if (!m_pTable)
    return;
  HCSampleArray samples = m_pTable->getOutputs();
  if (!hc_CanAddSample(samples)) {
    CString text = tbl_format(HC_IDS_TOO_MANY_SAMPLES, std::to_string(HC_TABLE_MAX_SAMPLES).c_str());
    AfxMessageBox(text, MB_OK);
    return;
  }
  // The new sample starts at 0, so the percentages still add up to what they did before and the
  // existing samples lose nothing until the user shares them out again.
  samples.add(0);
  m_pTable->setOutputs(samples);
  FillSamples();
}

void CTablesDlg::OnDeleteSample() {
  if (!m_pTable)
    return;
  std::vector<GXROWCOL> rows = m_gridSamples.GetSelectedRows();
  HCStudyManager *study = tbl_study();
  const long table_id = m_pTable->getId();
  // Goes from the last selected row to the first, so that removing one sample does not move those
  // still to be removed: with rows 2 and 3 selected, index 2 goes first and then index 1. The
  // header row 0 would come last and ends the loop.
  for (auto it = rows.rbegin(); it != rows.rend() && *it != 0; ++it) {
    long index = static_cast<long>(*it) - 1;
    HCSampleArray samples = m_pTable->getOutputs();
    if (index >= static_cast<long>(samples.entries()))
      continue;
    samples.removeAt(index);
    m_pTable->setOutputs(samples);
    // The tasks of the removed sample must go before the masks are shifted. Afterwards, the tasks
    // of the next sample carry this index and would be deleted in their place.
    tbl_delete_tasks(table_id, index);
    // The tasks that read later samples keep reading the same rows.
    if (study)
      hc_ShiftTaskMasks(*study, table_id, static_cast<unsigned>(index));
  }
  HCSampleArray samples = m_pTable->getOutputs();
  // Done once, after all removals, on a fresh copy of what is left.
  hc_FillSampleRemainder(samples);
  m_pTable->setOutputs(samples);
  FillSamples();
  // The grid now shows what the table holds, so nothing is left to apply.
  m_bModified = 0;
  m_btnApply.EnableWindow(FALSE);
}

void CTablesDlg::OnDelete() {
  HCStudyManager *study = tbl_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  std::vector<GXROWCOL> rows = m_gridTables.GetSelectedRows();
  bool stopped = false;
  // The grid is not refilled inside the loop, so the selected row numbers stay valid although
  // tables are leaving the study. An error ends the loop; tables deleted before it stay deleted.
  for (auto it = rows.rbegin(); it != rows.rend() && *it != 0; ++it) {
    std::string id_text = m_gridTables.GetValueRowCol(*it, 3);
    std::string name = m_gridTables.GetValueRowCol(*it, 1);
    long id = std::strtol(id_text.c_str(), nullptr, 10);
    HCLogicalDataSource *lds = nullptr;
    if (study->getLDS(lds, id) != 0 || !lds) {
      tbl_error_text(tbl_format(IDS_HC_NO_LDS_INFO, id_text.c_str()), study);
      stopped = true;
      break;
    }
    m_pTable = lds;
    // The table leaves the study first. If that is refused, its icon and tasks are still untouched
    // and nothing has to be undone.
    if (study->remove(lds) != 0) {
      tbl_error_text(tbl_format(HC_IDS_TABLE_NOT_DELETED, name.c_str()), study);
      stopped = true;
      break;
    }
    if (tbl_services.remove_table_icon)
      tbl_services.remove_table_icon(id);
    // Icon and tasks are found by id, and the table object itself is destroyed last, after both
    // have gone.
    tbl_delete_tasks(id, -1);
    m_pTable = nullptr;
    HCLogicalDataSource::destroy(lds);
  }
  // The grid shows what the study now holds: the rows of deleted tables
  // are gone, the others stay.
  m_pTable = nullptr;
  FillTables();
  FillSamples();
  (void)stopped;
}

// Entering the seed or name box is enough to count as a change; the text is not compared here.
// Apply compares the name itself before it renames.
void CTablesDlg::OnEditFocus() {
  m_bModified = 1;
  m_btnApply.EnableWindow(TRUE);
}

void CTablesDlg::OnOK() {
  if (m_bModified == 1)
    Apply();
  EndDialog(IDOK);
}

void CTablesDlg::OnHelpButton() { HcShowHelp(IDD_HC_TABLES, this); }

BOOL CTablesDlg::OnHelpInfo(HELPINFO *) {
  OnHelpButton();
  return TRUE;
}

// ==== table view ====================================================================================

BEGIN_MESSAGE_MAP(CTableViewDlg, CGridDlg)
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
  ON_WM_ACTIVATE()
  ON_WM_HELPINFO()
  ON_BN_CLICKED(IDC_HC_TV_CLOSE, OnClose)
  ON_BN_CLICKED(1074, OnHelpButton)
  ON_BN_CLICKED(IDC_HC_TV_PRINT, OnPrint)
  ON_BN_CLICKED(IDC_HC_TV_NEXT, OnNextPage)
  ON_BN_CLICKED(IDC_HC_TV_PREVIOUS, OnPreviousPage)
  ON_BN_CLICKED(IDC_HC_TV_PRINT_PAGE, OnPrintPage)
END_MESSAGE_MAP()

CTableViewDlg::CTableViewDlg(HCLogicalDataSource *table, void *doc, CWnd *parent)
    : CGridDlg(IDD_HC_TABLE_VIEW, parent), m_pTable(table), m_pDoc(doc) {
  // The window is modeless and made here, so OnInitDialog runs before the constructor returns;
  // m_pTable and m_pDoc are already set by then. The object must come from new, because
  // PostNcDestroy deletes it.
  Create(IDD_HC_TABLE_VIEW, parent);
}

void CTableViewDlg::DoDataExchange(CDataExchange *dx) {
  CGridDlg::DoDataExchange(dx);
  DDX_Text(dx, IDC_HC_TV_NAME, m_strTableName);
}

BOOL CTableViewDlg::OnInitDialog() {
  CGridDlg::OnInitDialog();
  CenterWindow();
  m_grid.SubclassGrid(IDC_HC_TV_GRID, this);
  m_grid.Initialize();
  m_grid.m_bSortEnabled = TRUE;
  CRect r;
  GetWindowRect(&r);
  // The size the window opens with is also the smallest it can be dragged to; OnGetMinMaxInfo
  // hands it to Windows.
  m_nMinWidth = r.Width();
  m_nMinHeight = r.Height();
  if (m_pTable) {
    RWCString name;
    m_pTable->getName(name);
    // Set before FillPage, which puts the name into its error messages.
    m_strTableName = name.data();
    FillPage();
    // FillPage unlocks the grid and leaves it so; each caller has to lock it again.
    m_grid.SetReadOnly(true);
    if (CWnd *prev = GetDlgItem(IDC_HC_TV_PREVIOUS))
      prev->EnableWindow(FALSE);
    UpdateData(FALSE);
  } else {
    AfxMessageBox(HC_IDS_NO_TABLE_TO_VIEW, MB_OK);
  }
  return TRUE;
}

namespace {

// Reads page of the table (size 0: every row) into the grid: the headers,
// then each row's number and values. 0 or the failure's message id.
unsigned tbl_fill_grid(GxGridWnd &grid, HCLogicalDataSource &table, const CString &name, long page, long size,
                       int *full) {
  // Clears the grid first, so a failed read does not leave the rows of another page standing.
  grid.SetRowCount(0);
  grid.SetColCount(0);
  HcTablePage out;
  GXROWCOL n = 0;
  bool columns_set = false;
  auto set_columns = [&]() {
    // Runs at most once: either from the error callback or after a successful read. It uses
    // out.headers, so it must not be called before the reader has filled them.
    if (columns_set)
      return;
    columns_set = true;
    grid.SetColCount(static_cast<GXROWCOL>(out.headers.size()));
    for (size_t c = 0; c < out.headers.size(); ++c)
      grid.SetValueRange(GxRange::Cell(0, static_cast<GXROWCOL>(c + 1)), out.headers[c]);
  };
  // Rows are collected first and written later, so the grid can be given its final row count in
  // one step.
  std::vector<HcTableRow> rows;
  unsigned rc = hc_ReadTablePage(
      table, page, size, out,
      [&](const HcTableRow &row) { rows.push_back(row); },
      [&](unsigned id, HCAtom *object) {
        // A missing table has its own plain message; the other failures go through the error
        // dialog with the object that reports them.
        if (id == HC_IDS_TABLE_NOT_FOUND) {
          AfxMessageBox(tbl_format(id, name), MB_OK);
          return;
        }
        // The columns are known although the rows could not be read, so the headers are still
        // shown above the empty grid.
        if (id == HC_IDS_TABLE_NOT_READ)
          set_columns();
        tbl_error_text(tbl_format(id, name), object);
      });
  if (rc != 0)
    return rc;
  set_columns();
  grid.SetRowCount(static_cast<GXROWCOL>(rows.size()));
  for (const HcTableRow &row : rows) {
    ++n;
    grid.SetValueRange(GxRange::Cell(n, 0), std::to_string(row.number));
    // Stops at the shorter of the row and the header list, so surplus values are dropped and a
    // short row leaves its last cells empty.
    for (size_t c = 0; c < row.cells.size() && c < out.headers.size(); ++c)
      grid.SetValueRange(GxRange::Cell(n, static_cast<GXROWCOL>(c + 1)), row.cells[c]);
  }
  // Each column as wide as its header and the values of the page.
  grid.FitToContents(GxRange::Table());
  if (full)
    *full = out.full;
  return 0;
}

// The built-in size applies both when there are no settings and when the settings lack the entry.
long tbl_page_size() {
  long size = HC_TABLE_PAGE_SIZE;
  if (HCAppSettings *s = tbl_settings())
    size = s->getIntSetting(RWCString("TableViewPageSize"), static_cast<long>(HC_TABLE_PAGE_SIZE));
  return size;
}

} // namespace

unsigned CTableViewDlg::FillPage() {
  CWaitCursor wait;
  int full = 0;
  m_grid.SetReadOnly(false);
  unsigned rc = tbl_fill_grid(m_grid, *m_pTable, m_strTableName, m_nPage, tbl_page_size(), &full);
  // Next is open only while the reader reports a full page. After a failed read the button stays
  // as it was.
  if (rc == 0)
    if (CWnd *next = GetDlgItem(IDC_HC_TV_NEXT))
      next->EnableWindow(full ? TRUE : FALSE);
  m_grid.Redraw();
  return rc;
}

// Shows the page that m_nPage names, so callers change the number first. Previous is closed on
// page 0, the first one.
void CTableViewDlg::TurnPage() {
  if (m_pTable) {
    FillPage();
    m_grid.ShowWindow(SW_SHOW);
    m_grid.SetReadOnly(true);
  }
  UpdateData(FALSE);
  if (CWnd *prev = GetDlgItem(IDC_HC_TV_PREVIOUS))
    prev->EnableWindow(m_nPage > 0);
}

void CTableViewDlg::OnNextPage() {
  m_nPage++;
  TurnPage();
}

void CTableViewDlg::OnPreviousPage() {
  if (m_nPage > 0)
    m_nPage--;
  TurnPage();
}

void CTableViewDlg::OnPrintPage() {
  if (!m_grid.GetSafeHwnd()) {
    AfxMessageBox(IDS_HC_GRID_NOT_PRINTED, MB_OK);
    return;
  }
  // Prints the grid as it stands, which is the current page; OnPrint is the one that prints the
  // whole table.
  m_grid.PrintGrid(tbl_rw(tbl_format(IDS_HC_TABLE_VIEW_TITLE, m_strTableName)), RWCString());
}

void CTableViewDlg::OnPrint() {
  if (!m_pTable)
    return;
  CRect r;
  m_grid.GetWindowRect(&r);
  ScreenToClient(&r);
  // A second, temporary grid takes all rows, so the page on the screen is left alone. Size 0 asks
  // for each row of the table, and a failed read, already reported, prints nothing.
  CGridWnd all(nullptr);
  if (!all.CreateGrid(r, this, 0xFFF0))
    return;
  all.Initialize();
  CWaitCursor wait;
  if (tbl_fill_grid(all, *m_pTable, m_strTableName, 0, 0, nullptr) == 0)
    all.PrintGrid(tbl_rw(tbl_format(IDS_HC_TABLE_VIEW_TITLE, m_strTableName)), RWCString());
  all.DestroyWindow();
}

void CTableViewDlg::OnSize(UINT type, int cx, int cy) {
  CGridDlg::OnSize(type, cx, cy);
  // Size messages arrive while the window is being created, before OnInitDialog has attached the
  // grid, and there is nothing to arrange then.
  if (!m_grid.GetSafeHwnd())
    return;
  auto move_button = [&](int id, int above) {
    CWnd *b = GetDlgItem(id);
    if (!b)
      return;
    CRect br;
    b->GetWindowRect(&br);
    ScreenToClient(&br);
    b->MoveWindow(br.left, cy - above, br.Width(), br.Height());
  };
  for (int id : {IDC_HC_TV_CLOSE, 1074, IDC_HC_TV_PRINT, IDC_HC_TV_PRINT_PAGE})
    move_button(id, 30);
  for (int id : {IDC_HC_TV_NEXT, IDC_HC_TV_PREVIOUS})
    move_button(id, 54);
  CRect gr;
  m_grid.GetWindowRect(&gr);
  ScreenToClient(&gr);
  // The grid keeps its left edge, starts 30 below the top and ends 69 above the bottom. For a
  // client height of 400 it covers 30 to 331, with the page buttons at 346 and the lower row at
  // 370. The figures here and in the calls above must change together.
  m_grid.MoveWindow(gr.left, 30, cx - gr.left - 10, cy - 99);
  InvalidateRect(nullptr, FALSE);
}

void CTableViewDlg::OnGetMinMaxInfo(MINMAXINFO *info) {
  info->ptMinTrackSize.x = m_nMinWidth;
  info->ptMinTrackSize.y = m_nMinHeight;
}

void CTableViewDlg::OnActivate(UINT state, CWnd *other, BOOL minimized) {
  CGridDlg::OnActivate(state, other, minimized);
  if (state == WA_INACTIVE || !m_pDoc)
    return;
  void *active = tbl_services.active_document ? tbl_services.active_document() : nullptr;
  // Bringing a table window to the front makes its document the active one. The comparison spares
  // the call when it already is; without a hook to ask, the document is activated each time.
  if (active != m_pDoc && tbl_services.activate_document)
    tbl_services.activate_document(m_pDoc);
}

void CTableViewDlg::OnClose() {
  // The window leaves the list of its own document (not whichever
  // document happens to be active).
  if (tbl_services.remove_result_window)
    tbl_services.remove_result_window(m_pDoc, this);
  // Must be the last statement: destroying the window leads to PostNcDestroy, which deletes this
  // object, so no member may be touched afterwards.
  DestroyWindow();
}

// The Escape key ends up here. The base class would call EndDialog, which only hides a modeless
// window and would leave both the window and the object behind.
void CTableViewDlg::OnCancel() { OnClose(); }

void CTableViewDlg::PostNcDestroy() {
  CGridDlg::PostNcDestroy();
  // The counterpart of creating the window in the constructor: the object lives exactly as long as
  // its window, and nobody else may delete it.
  delete this;
}

void CTableViewDlg::OnHelpButton() { HcShowHelp(IDD_HC_TABLE_VIEW, this); }

BOOL CTableViewDlg::OnHelpInfo(HELPINFO *) {
  OnHelpButton();
  return TRUE;
}
