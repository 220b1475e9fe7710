// The application object: start-up in its fixed order, the settings table,
// help through the framework's seam, the new-study directory check, and
// the active document.
#include "hcapp.h"

#include "hcassist.h"
#include "hcassisthost.h"
#include "hcdialogs.h"
#include "hcdoc.h"
#include "hcreportdlg.h"
#include "hcerrtext.h"
#include "hcframes.h"
#include "hcpaths.h"
#include "hcrunning.h"
#include "hcres.h"
#include "hcfieldscmds.h"
#include "hcresultviews.h"
#include "hcassistdlg.h"
#include "hcsetdlg.h"
#include "hcsettings.h"
#include "hcsplash.h"
#include "hcstepdlgs.h"
#include "hctablecmds.h"
#include "hcmodelcmds.h"
#include "hcview.h"
#include "hcstudydir.h"

#include "afscript.h"
#include "gridwnd.h"
#include "hcascii.h"
#include "hcstudy.h"

namespace {

CHalcyraApp theApp;

// What the grid windows ask of the application: its settings and the
// active study's directory.
long hc_grid_int_setting(const char *key, long deflt, void *) {
  HCAppSettings *settings = HcApp()->GetAppSettings();
  return settings ? settings->getIntSetting(RWCString(key), deflt) : deflt;
}

std::string hc_grid_study_path(void *) {
  HCStudyManager *study = HcApp()->GetStudyManager();
  return study ? std::string(study->getPath().data(), study->getPath().length()) : std::string();
}

int hc_ask_delete(unsigned id, const std::string &dir, void *) {
  CString text;
  AfxFormatString1(text, id, dir.c_str());
  return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION, id) == IDYES ? 1 : 0;
}

int hc_set_current_dir(const std::string &dir, void *) {
  return AfSetCurrentDirectory(dir.c_str()) ? 0 : -1;
}

// What the assistants and the new-study dialogs ask of the application.
void hc_assistant_message(unsigned id, void *) { AfxMessageBox(id, MB_OK); }
CResultWindowHost *hc_views_document() { return dynamic_cast<CHalcyraDoc *>(HcApp()->GetActiveDocument()); }
HCStudyManager *hc_assistant_study(void *) { return HcApp()->GetStudyManager(); }
int hc_assistant_modified(void *) {
  CDocument *doc = HcApp()->GetActiveDocument();
  if (!doc)
    return 0;
  doc->SetModifiedFlag(TRUE);
  return 1;
}
int hc_report_assistant_kind(void *) {
  HcDiagram *diagram = hc_ActiveDiagram();
  return diagram ? diagram->m_nAssistantKind : 0;
}
CAssistant *hc_report_assistant(void *) {
  HcDiagram *diagram = hc_ActiveDiagram();
  return diagram ? diagram->m_pAssistant.get() : nullptr;
}
HCAppSettings *hc_new_study_settings() { return HcApp()->GetAppSettings(); }
int hc_new_study_validate(const CString &dir, int create) { return HcApp()->ValidateStudyDirectory(dir, create); }
HCStudyManager *hc_task_study() { return HcApp()->GetStudyManager(); }
// Icons of the active document for objects the task dialogs made (each
// icon appends itself to the document).
void hc_task_icon(HCJob *job) { new CGUITask(job); }
void hc_table_icon(HCLogicalDataSource *table, int row, int column) { new CGUITable(row, column, table); }
void hc_model_icon(HCModel *model, int band, int column) { new CGUIModel(band, column, model); }
// A deleted task's icon leaves the active document with it.
void hc_task_deleted(HCJob *job) {
  if (HcDiagram *diagram = hc_ActiveDiagram())
    if (CGUITask *icon = diagram->FindTaskIcon(job)) {
      diagram->RemoveTask(icon);
      delete icon;
    }
}

// What the result windows ask of the application.
HCStudyManager *hc_views_study() { return HcApp()->GetStudyManager(); }
void hc_views_print_chart(CChart2D *chart, const RWCString &title) { HcApp()->PrintChart(chart, nullptr, title); }
void hc_views_print_chart3d(CChart3D *chart, const RWCString &title) { HcApp()->PrintChart(nullptr, chart, title); }
CWnd *hc_views_assistant() {
  auto *main = dynamic_cast<CMainFrame *>(HcApp()->m_pMainWnd);
  return main ? main->m_pAssistantWnd : nullptr;
}
// The Settings sheet's Binning page: the Assistant window and its assistant.
int hc_binning_assistant(CAssistant **assistant) {
  auto *window = dynamic_cast<CAssistantDlg *>(hc_views_assistant());
  *assistant = window ? window->GetAssistant() : nullptr;
  return window ? 1 : 0;
}

} // namespace

CHalcyraApp *HcApp() { return &theApp; }

BEGIN_MESSAGE_MAP(CHalcyraApp, CWinApp)
  ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
  ON_COMMAND(ID_HC_SETTINGS, OnSettings)
  ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
END_MESSAGE_MAP()

CHalcyraApp::CHalcyraApp() {
  m_logFont.lfHeight = 12;
  m_logFont.lfWeight = 400;
  m_logFont.lfCharSet = 0;
  m_logFont.lfPitchAndFamily = 2;
  lstrcpynA(m_logFont.lfFaceName, "MS Sans Serif", LF_FACESIZE);
}

// The settings are written when the application object goes.
CHalcyraApp::~CHalcyraApp() {
  if (m_pSettings) {
    m_pSettings->writeAllChanges();
    HCAppSettings::destroy(m_pSettings);
    m_pSettings = nullptr;
  }
  m_font.DeleteObject();
}

BOOL CHalcyraApp::InitInstance() {
  // A test script must be running before the Welcome dialog's modal loop;
  // taken out of the environment, it is not started a second time once
  // the start-up is over (it may have ended by then).
  AfScriptStartFromEnvironment();
  ::SetEnvironmentVariableA(AF_SCRIPT_ENV, nullptr);
  // The application's name (message box titles) is its string 57344.
  static std::string app_name;
  if (HcLoadString(IDS_HC_APP_NAME, app_name))
    m_pszAppName = app_name.c_str();
  GxInitLibrary(0x0420);
  hc_InstallDiagramServices();
  hc_InstallUnderServices();
  HcSetViewOpener(ID_HC_TASK_PROPERTIES, hc_OpenTaskProperties);
  hc_InstallResultWindowOpeners();
  GridAppServices grid;
  grid.get_int_setting = hc_grid_int_setting;
  grid.study_path = hc_grid_study_path;
  GridSetAppServices(grid);
  HcAssistantHost assistant_host;
  assistant_host.message = hc_assistant_message;
  assistant_host.active_study = hc_assistant_study;
  assistant_host.set_modified = hc_assistant_modified;
  hc_SetAssistantHost(&assistant_host);
  hc_InstallAssistantOpsHost();
  hc_InstallStepServices();
  hc_InstallStepScriptOps();
  HcDialogServices new_study;
  new_study.settings = hc_new_study_settings;
  new_study.validate = hc_new_study_validate;
  HcSetDialogServices(new_study);
  HcResultViewServices views;
  views.study = hc_views_study;
  views.print_chart = hc_views_print_chart;
  views.print_chart3d = hc_views_print_chart3d;
  views.assistant = hc_views_assistant;
  views.document = hc_views_document;
  HcSetResultViewServices(views);
  HcTaskServices tasks;
  tasks.settings = hc_new_study_settings;
  tasks.study = hc_task_study;
  tasks.task_icon = hc_task_icon;
  tasks.table_icon = hc_table_icon;
  tasks.model_icon = hc_model_icon;
  tasks.task_deleted = hc_task_deleted;
  tasks.define_table = hc_DefineTable;
  HcSetTaskServices(tasks);
  HcSetBinningAssistant(hc_binning_assistant);
  HcReportServices report_services;
  report_services.study = hc_assistant_study;
  report_services.set_modified = hc_assistant_modified;
  report_services.assistant_kind = hc_report_assistant_kind;
  report_services.assistant = hc_report_assistant;
  HcSetReportServices(report_services);
  hc_InstallTableServices();
  hc_InstallFieldsEditor();
  hc_InstallModelCommands();
  CSplashWnd::Show(nullptr, IDB_HC_SPLASH, 3000, 1, 0, "Halcyra Version " HC_VERSION_SHORT, 40, 200, 450, 250,
                   DT_WORDBREAK | DT_NOPREFIX);
  Enable3dControls();

  static std::string profile;
  profile = hc_DosToUnix(hc_ProfileFile());
  m_pszProfileName = profile.c_str();
  LoadStdProfileSettings(4);

  m_pDocTemplate = new CMultiDocTemplate(IDR_HC_STUDYTYPE, RUNTIME_CLASS(CHalcyraDoc), RUNTIME_CLASS(CChildFrame),
                                         RUNTIME_CLASS(CHalcyraView));
  AddDocTemplate(m_pDocTemplate);

  auto *main = new CMainFrame;
  if (!main->LoadFrame(IDR_HC_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
    delete main;
    return FALSE;
  }
  m_pMainWnd = main;

  CCommandLineInfo cmd;
  ParseCommandLine(cmd);
  // A study named on the command line that does not open has said why
  // (its error box); the program goes on without it.
  if (cmd.m_nShellCommand != CCommandLineInfo::FileNew && !ProcessShellCommand(cmd) &&
      cmd.m_nShellCommand != CCommandLineInfo::FileOpen)
    return FALSE;

  m_hAppCursor = LoadCursor(IDC_HC_APPCURSOR);
  m_bFontCreated = m_font.CreateFontIndirect(&m_logFont) ? 1 : 0;

  main->SetWindowText("Halcyra");
  main->ShowWindow(m_nCmdShow);
  main->UpdateWindow();

  HCAppSettings *settings = GetAppSettings();
  if (settings) {
    RWCString dir = settings->getSetting("StudiesDirectory", "");
    if (!dir.isNull())
      AfSetCurrentDirectory(dir.data());
    // The Welcome dialog greets a start that names no study.
    if (cmd.m_nShellCommand == CCommandLineInfo::FileNew && settings->getIntSetting("WelcomeAtStartup", 1) != 0) {
      CWelcomeDlg welcome(nullptr);
      welcome.m_bShowAtStartup = TRUE;
      welcome.DoModal();
      if (!welcome.m_bShowAtStartup)
        settings->setIntSetting("WelcomeAtStartup", 0);
      if (welcome.m_nChoice == CWelcomeDlg::ChoiceNewStudy)
        main->PostMessage(WM_COMMAND, ID_FILE_NEW);
      else if (welcome.m_nChoice == CWelcomeDlg::ChoiceOpenStudy)
        main->PostMessage(WM_COMMAND, ID_FILE_OPEN);
    }
  }
  return TRUE;
}

int CHalcyraApp::ExitInstance() {
  GxTerminateLibrary();
  return CWinApp::ExitInstance();
}

void CHalcyraApp::WinHelp(DWORD_PTR data, UINT command) {
  if (command == HELP_CONTEXT && data > AF_HELP_DIALOG_BASE)
    ShowHelp(static_cast<int>(data - AF_HELP_DIALOG_BASE), m_pMainWnd);
  else
    ShowHelp(0, m_pMainWnd);
}

CDocument *CHalcyraApp::OpenDocumentFile(const char *file_name) {
  if (!file_name || !*file_name || !m_pDocTemplate)
    return CWinApp::OpenDocumentFile(file_name);
  // A bare name is in the current directory, as the open itself takes it.
  const std::string path = AfFullPathName(file_name);
  for (POSITION pos = m_pDocTemplate->GetFirstDocPosition(); pos;) {
    auto *doc = dynamic_cast<CHalcyraDoc *>(m_pDocTemplate->GetNextDoc(pos));
    if (!doc || !hc_SameStudyDirectory(doc->StudyDirectory(), path))
      continue;
    POSITION views = doc->GetFirstViewPosition();
    if (CView *view = views ? doc->GetNextView(views) : nullptr)
      if (auto *frame = dynamic_cast<CMDIChildWnd *>(view->GetParentFrame()))
        frame->MDIActivate();
    return doc;
  }
  return CWinApp::OpenDocumentFile(file_name);
}

// The recent list is in the profile as soon as it changes, not only at exit.
void CHalcyraApp::AddToRecentFileList(const char *path) {
  CWinApp::AddToRecentFileList(path);
  SaveStdProfileSettings();
}

namespace {

// Only an archive known to be gone: one that cannot be looked at now
// (access denied, a drive not ready) is not.
bool hc_archive_gone(const CString &path) {
  if (AfFileAttributes(path.GetString()) != INVALID_FILE_ATTRIBUTES)
    return false;
  const DWORD why = ::GetLastError();
  return why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
}

} // namespace

// A study of the recent list that does not open stays listed while its
// archive is there (its error box said why); one whose archive is gone is
// taken off the list, and the user is told, before any window is made for
// it.
BOOL CHalcyraApp::OnOpenRecentFile(UINT id) {
  const int index = static_cast<int>(id) - static_cast<int>(ID_FILE_MRU_FILE1);
  if (index < 0 || index >= GetRecentFileCount())
    return FALSE;
  const CString path = GetRecentFile(index);
  if (!hc_archive_gone(path) && (OpenDocumentFile(path) || !hc_archive_gone(path)))
    return TRUE;
  for (int i = 0; i < GetRecentFileCount(); ++i)
    if (GetRecentFile(i) == path) {
      RemoveFromRecentFileList(i);
      break;
    }
  SaveStdProfileSettings();
  const std::string text = "The study '" + std::string(path.GetString()) +
                           "' cannot be found. It has been removed from the list of recent studies.";
  AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
  return TRUE;
}

void CHalcyraApp::OnFileNew() {
  // The study of the active window (the application's active document is
  // none after a new study was given up).
  CDocument *shown = nullptr;
  if (auto *main = dynamic_cast<CMDIFrameWnd *>(m_pMainWnd))
    if (CMDIChildWnd *child = main->MDIGetActive())
      shown = child->GetActiveDocument();
  if (!shown)
    shown = GetActiveDocument();
  if (shown && !shown->SaveModified())
    return;
  CWinApp::OnFileNew();
  // A new study given up leaves the one still shown the active one.
  if (!GetActiveDocument() && shown)
    if (auto *main = dynamic_cast<CMDIFrameWnd *>(m_pMainWnd))
      if (CMDIChildWnd *child = main->MDIGetActive())
        if (child->GetActiveDocument() == shown)
          SetActiveDocument(shown, 0);
}

CString CHalcyraApp::GetRecentFileMenuText(int index) const {
  return CString(hc_RecentFileText(GetRecentFile(index).GetString(), 40).c_str());
}

HCStudyManager *CHalcyraApp::GetStudyManager() { return hc_ActiveStudy(); }

void CHalcyraApp::SetActiveDocument(CDocument *doc, int activate_frame) {
  if (doc == m_pActiveDoc)
    return;
  if (auto *previous = dynamic_cast<CHalcyraDoc *>(m_pActiveDoc))
    previous->OnActivate(FALSE, activate_frame);
  m_pActiveDoc = doc;
  auto *study_doc = dynamic_cast<CHalcyraDoc *>(doc);
  hc_SetActiveDiagram(study_doc);
  if (study_doc)
    study_doc->OnActivate(TRUE, activate_frame);
}

HCAppSettings *CHalcyraApp::GetAppSettings() {
  if (!m_pSettings)
    m_pSettings = HCAppSettings::create(RWCString(hc_DosToUnix(hc_AppFile("halcyra.app")).c_str()));
  return m_pSettings;
}

CView *CHalcyraApp::GetActiveView() {
  auto *main = dynamic_cast<CMDIFrameWnd *>(m_pMainWnd);
  if (!main)
    return nullptr;
  CMDIChildWnd *child = main->MDIGetActive();
  return child ? child->GetActiveView() : nullptr;
}

int CHalcyraApp::ShowHelp(int dialog_id, CWnd *wnd) { return HcShowHelp(dialog_id, wnd); }

int CHalcyraApp::ValidateStudyDirectory(const CString &directory, int create) {
  HcStudyDirCheck check;
  check.directory = directory.GetString();
  check.create = create;
  // A new study goes neither inside an open study's folder nor around one.
  for (int t = 0; t < GetDocTemplateCount(); ++t) {
    CDocTemplate *doc_template = GetDocTemplate(t);
    if (!doc_template)
      continue;
    POSITION pos = doc_template->GetFirstDocPosition();
    while (pos) {
      auto *doc = dynamic_cast<CHalcyraDoc *>(doc_template->GetNextDoc(pos));
      std::string dir = doc ? doc->StudyDirectory() : std::string();
      if (!dir.empty())
        check.open_studies.push_back(dir);
    }
  }
  char buffer[MAX_PATH + 1];
  DWORD n = ::GetEnvironmentVariableA("windir", buffer, sizeof buffer);
  check.windir = n > 0 && n < sizeof buffer ? buffer : "";
  n = ::GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  buffer[n < MAX_PATH ? n : MAX_PATH] = '\0';
  check.program_dir = buffer;
  size_t slash = check.program_dir.find_last_of('\\');
  check.program_dir = slash == std::string::npos ? std::string() : check.program_dir.substr(0, slash);
  check.ask = hc_ask_delete;
  check.set_current_dir = hc_set_current_dir;
  HcStudyDirResult r = hc_CheckStudyDirectory(check);
  if (!r.accepted && r.message)
    AfxMessageBox(r.message, MB_OK | MB_ICONEXCLAMATION);
  return r.accepted;
}

BOOL CHalcyraApp::DoPreparePrinting(CPrintInfo *info) { return HcPreparePrinting(info); }

void CHalcyraApp::PrintChart(CChart2D *chart2d, CChart3D *chart3d, const RWCString &title) {
  HcChartPrintSource chart;
  if (!HcChartSource(chart2d, chart3d, &chart))
    return;
  std::string path;
  if (HCStudyManager *study = GetStudyManager()) {
    std::string archive;
    HcLoadString(IDS_HC_ARCHIVE_NAME, archive);
    path = hc_StudyArchivePath(std::string(study->getPath().data(), study->getPath().length()), archive.c_str());
  }
  HcPrintChartPage(
      chart, CString(title.data(), static_cast<int>(title.length())), path,
      [](CPrintInfo *info, void *app) { return static_cast<CHalcyraApp *>(app)->DoPreparePrinting(info); }, this);
}

void CHalcyraApp::OnAppAbout() {
  CAboutDlg about;
  about.DoModal();
}

// The Settings sheet; its OK writes the settings file.
void CHalcyraApp::OnSettings() {
  CSetDlg sheet("Settings", nullptr, 0);
  sheet.DoModal();
}

void CHalcyraApp::OnFilePrintSetup() {
  PRINTDLGA pd = {};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
  pd.Flags = PD_PRINTSETUP;
  AfPrintDlg(&pd);
  if (pd.hDevMode)
    ::GlobalFree(pd.hDevMode);
  if (pd.hDevNames)
    ::GlobalFree(pd.hDevNames);
}
