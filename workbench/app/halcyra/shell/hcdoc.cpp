// The study document (see hcdoc.h).
#include "hcdoc.h"

#include <memory>
#include <vector>

#include "hcapp.h"
#include "hcassistdlg.h"
#include "hcdialogs.h"
#include "hcframes.h"
#include "hcpainter.h"
#include "hcpaths.h"
#include "hcreportpages.h"
#include "hcres.h"
#include "hcmodelobj.h"
#include "hcstudy.h"
#include "hcmodelcmds.h"
#include "hctablecmds.h"
#include "hctabledlgs.h"
#include "hcview.h"
#include "hcstudyfiles.h"

namespace {

void doc_message(const std::string &text, void *) { AfxMessageBox(text.c_str(), MB_OK); }

void doc_error(const std::string &text, HCStudyManager *study, void *) {
  CErrorDlg dlg(nullptr);
  dlg.ShowError(CString(text.c_str()), study);
}

// The diagram code is handed the address of this table, so it has to live as long as the program.
// Both functions ignore their last pointer argument.
const HcDiagramServices kDocServices = {doc_message, doc_error, nullptr};

// The cast yields null when there is no main window yet and when it is of another class, so
// callers test the result before using it.
CMainFrame *doc_main_frame() { return dynamic_cast<CMainFrame *>(AfxGetMainWnd()); }

// Called before a study is made or read: doc_show_assistant silently does nothing while the main
// frame has no Assistant window.
void doc_ensure_assistant_window() {
  if (CMainFrame *main = doc_main_frame())
    main->EnsureAssistant();
}

// The main frame's Assistant window shows the assistant.
void doc_show_assistant(CAssistant *assistant) {
  // A null assistant leaves the window showing what it had. Passing the null on to SetAssistant
  // would put up message 318 instead.
  CMainFrame *main = doc_main_frame();
  auto *window = main ? dynamic_cast<CAssistantDlg *>(main->m_pAssistantWnd) : nullptr;
  if (window && assistant)
    window->SetAssistant(assistant);
}

// Fills the first "%1" and copies the argument in untouched, so a "%1" inside a folder name is not
// expanded again. In "Study '%1' cannot be loaded." the mark is at 7 and the tail resumes at 9. A
// text without the mark comes back unchanged.
std::string doc_replace1(const std::string &text, const std::string &arg) {
  const size_t at = text.find("%1");
  if (at == std::string::npos)
    return text;
  std::string out;
  out.reserve(text.size() + arg.size());
  out.append(text, 0, at);
  out.append(arg);
  out.append(text, at + 2, std::string::npos);
  return out;
}

} // namespace

// "&Reports..." of the diagram view: the Report Settings sheet, modal.
static CWnd *doc_open_reports(unsigned, HCObject *, CHalcyraDoc *) {
  // The sheet is modal and already closed when this returns, so there is no window to hand back.
  HcRunReportSheet(AfxGetMainWnd());
  return nullptr;
}

void hc_InstallDiagramServices() {
  hc_SetDiagramServices(&kDocServices);
  HcSetViewOpener(ID_HC_REPORTS, doc_open_reports);
}

IMPLEMENT_DYNCREATE(CHalcyraDoc, CDocument)

BEGIN_MESSAGE_MAP(CHalcyraDoc, CDocument)
  ON_COMMAND(ID_HC_ADD_TABLE, OnAddTable)
  ON_COMMAND(ID_HC_TABLES, OnTables)
  ON_COMMAND(ID_HC_MODELS, OnModels)
  ON_COMMAND(ID_HC_EVALUATION_VIEW, OnEvaluationView)
  ON_COMMAND(ID_HC_FIELDS_RANKING, OnFieldsRankingView)
  ON_COMMAND(ID_HC_DATA_SUMMARY, OnDataSummaryView)
  ON_COMMAND(ID_HC_CASE_PREDICTION, OnCasePredictionView)
  ON_COMMAND(ID_FILE_SAVE, OnSave)
  ON_COMMAND(ID_FILE_SAVE_AS, OnSaveAs)
  ON_COMMAND(ID_FILE_CLOSE, OnClose)
  ON_COMMAND(ID_HC_STUDY_DELETE, OnDeleteStudy)
  ON_COMMAND(ID_HC_STUDY_PROPERTIES, OnProperties)
  ON_COMMAND(ID_HC_STUDY_MERGE, OnMerge)
  ON_COMMAND(ID_HC_ADD_MODEL, OnAddModel)
  ON_COMMAND(ID_HC_SHRINK_ALL, OnShrinkAll)
  ON_COMMAND(ID_HC_ADD_TASK, OnAddTask)
  ON_COMMAND(ID_HC_TASKS, OnTasks)
  ON_COMMAND(ID_HC_ENLARGE_ALL, OnEnlargeAll)
  ON_UPDATE_COMMAND_UI(ID_HC_SHRINK_ALL, OnUpdateShrinkAll)
  ON_UPDATE_COMMAND_UI(ID_HC_ENLARGE_ALL, OnUpdateEnlargeAll)
  ON_COMMAND(ID_HC_UNDERSTANDING, OnUnderstandingView)
  ON_COMMAND(ID_HC_REPORTS, OnReports)
END_MESSAGE_MAP()

void CHalcyraDoc::OnReports() { HcRunReportSheet(AfxGetMainWnd()); }

CHalcyraDoc::CHalcyraDoc() { HcApp()->SetActiveDocument(this, 0); }

CHalcyraDoc::~CHalcyraDoc() {
  // The Assistant window lets go of the assistant that goes with us.
  CMainFrame *main = doc_main_frame();
  // The window holds a plain pointer, and our assistant is released after this body has run, so
  // the pointer is cleared here. A window that already shows another study's assistant is left
  // alone.
  if (auto *window = main ? dynamic_cast<CAssistantDlg *>(main->m_pAssistantWnd) : nullptr)
    if (window->m_pAssistant && window->m_pAssistant == m_pAssistant.get())
      window->m_pAssistant = nullptr;
  // Another document may have become the active one meanwhile; it must stay so.
  if (HcApp()->GetActiveDocument() == this)
    HcApp()->SetActiveDocument(nullptr, 0);
  // Covers a document that goes without OnCloseDocument, for example when opening fails after the
  // lock was taken. After a normal close there is nothing left to release.
  ReleaseLock();
}

// Keeps the diagram's own flag in step with the framework's. Change the state through this method,
// since writing either flag alone would let them disagree.
void CHalcyraDoc::SetModifiedFlag(BOOL modified) {
  CDocument::SetModifiedFlag(modified);
  m_bDiagramModified = modified ? 1 : 0;
}

/* ---- framework ---------------------------------------------------------------------- */

void CHalcyraDoc::Serialize(CArchive &ar) {
  // While the archive is read, this document is the active one, so whatever looks up the active
  // document during SerializeDiagram finds the one being filled. Storing does not touch the active
  // document.
  CDocument *was_active = HcApp()->GetActiveDocument();
  if (ar.IsLoading())
    HcApp()->SetActiveDocument(this, 0);
  SerializeDiagram(ar);
  if (ar.IsLoading() && !ar.GetError())
    doc_show_assistant(m_pAssistant.get());
  // Hands the active place back to the document that had it. If there was none, this document
  // keeps it.
  if (ar.IsLoading() && was_active)
    HcApp()->SetActiveDocument(was_active, 0);
}

// The dialog supplies the study folder, and the new study then goes through OnOpenDocument on its
// "s.hct", so it is locked and loaded just as an existing one is. Cancel, or a failure of either
// framework step, returns FALSE.
BOOL CHalcyraDoc::OnNewDocument() {
  CNewStudyDlg dlg(nullptr);
  if (dlg.DoModal() != IDOK)
    return FALSE;
  // The backslash is taken off because one is added with the file name below: "C:\st\" becomes
  // "C:\st" and then "C:\st\s.hct". A drive root works too, "C:\" giving "C:" and then "C:\s.hct".
  std::string dir = dlg.m_strStudyDir.GetString();
  if (!dir.empty() && dir.back() == '\\')
    dir.pop_back();
  doc_ensure_assistant_window();
  if (!CDocument::OnNewDocument())
    return FALSE;
  if (!OnOpenDocument((dir + "\\s.hct").c_str()))
    return FALSE;
  // The kind chosen in the dialog wins over the one the document has after opening. The window
  // does not own the assistant it shows, so it is given the new one right after the old one is
  // replaced.
  if (dlg.m_nAssistantKind != m_nAssistantKind) {
    m_nAssistantKind = dlg.m_nAssistantKind;
    m_pAssistant = hc_MakeAssistant(m_nAssistantKind);
    doc_show_assistant(m_pAssistant.get());
  }
  UpdateTitle();
  return TRUE;
}

// The order matters: the lock comes first, so that a refusal leaves the archive and the study
// unread; then the diagram archive; then the study's files through the manager. FALSE from any
// step stops the opening.
BOOL CHalcyraDoc::OnOpenDocument(const char *path) {
  doc_ensure_assistant_window();
  // A bare name (as the Open dialog may give it) is in the current directory.
  const std::string archive = AfFullPathName(path);
  // The folder keeps its final backslash: "C:\st\StudyDoc.hcs" gives "C:\st\".
  size_t slash = archive.rfind('\\');
  if (slash == std::string::npos)
    return FALSE;
  const std::string dos_dir = archive.substr(0, slash + 1);
  if (!LockStudy(dos_dir))
    return FALSE;
  if (!CDocument::OnOpenDocument(path))
    return FALSE;
  return LoadStudy(dos_dir);
}

// A document holds one lock at most, so an earlier one is released first. Result 0 means the lock
// is ours and its folder is remembered; 1 means another workbench has it and the user decides; any
// other result opens the study without a lock.
BOOL CHalcyraDoc::LockStudy(const std::string &dos_dir) {
  ReleaseLock();
  const std::string unix_dir = hc_DosToUnix(dos_dir);
  const HcStudyLock lock = hc_TakeStudyLock(unix_dir);
  if (lock.rc == 0)
    m_strLockedDir = unix_dir;
  if (lock.rc != 1)
    return TRUE;
  // Open in another workbench: saving it in both would lose the work of
  // one of them.
  CString text;
  // Holder 4711 on host "lab" reads "4711 on lab"; with an empty host it is just "4711".
  AfxFormatString2(text, IDS_HC_STUDY_IN_USE, dos_dir.c_str(),
                   (std::to_string(lock.holder) + (lock.host.empty() ? "" : " on " + lock.host)).c_str());
  // No is the default button, so a hasty Enter does not open the study twice. After Yes
  // m_strLockedDir stays empty, and closing this document therefore leaves the other workbench's
  // lock in place.
  return AfPromptBox(IDS_HC_STUDY_IN_USE, text, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

// Safe to call repeatedly: the remembered folder is cleared with the lock, and an empty one means
// there is nothing of ours to remove.
void CHalcyraDoc::ReleaseLock() {
  if (m_strLockedDir.empty())
    return;
  hc_ReleaseStudyLock(m_strLockedDir);
  m_strLockedDir.clear();
}

// Replaces the manager, so pointers into the previous study are invalid afterwards. The path and
// the default settings must be set before load(). Result 0 and LoadNoIndex both count as a loaded
// study.
BOOL CHalcyraDoc::LoadStudy(const std::string &dos_dir) {
  delete m_pStudyManager;
  m_pStudyManager = new HCStudyManager();
  m_pStudyManager->setPath(RWCString(hc_DosToUnix(dos_dir).c_str()));
  m_pStudyManager->setDefaultSettings(HcApp()->GetAppSettings());
  long rc = m_pStudyManager->load();
  if (rc == 0 || rc == HCStudyManager::LoadNoIndex)
    return TRUE;
  // Objects that cannot be read leave the study open without them; their
  // files stay as they are and the study keeps their places.
  const std::vector<HCStudyManager::Damaged> &damaged = m_pStudyManager->getDamaged();
  // Damaged objects are tolerated if the study's topic was read; without a topic the load fails
  // below. With files a and b the message ends "without a, b, which cannot be read and are kept as
  // they are."
  if (rc == -1 && !damaged.empty() && m_pStudyManager->getTopic()) {
    std::string files;
    for (const HCStudyManager::Damaged &d : damaged)
      files += (files.empty() ? "" : ", ") + d.file;
    const std::string prompt =
        doc_replace1("Study '%1' is opened without ", dos_dir) + files +
        (damaged.size() > 1 ? ", which cannot be read and are kept as they are." : ", which cannot be read and is kept as it is.");
    CErrorDlg dlg(nullptr);
    dlg.ShowError(CString(prompt.c_str()), m_pStudyManager);
    return TRUE;
  }
  // Other results return FALSE without a message from here.
  if (rc == -1 || rc == HCStudyManager::LoadNotUpdated) {
    CErrorDlg dlg(nullptr);
    dlg.ShowError(CString(doc_replace1("Study '%1' cannot be loaded.", dos_dir).c_str()), m_pStudyManager);
  }
  return FALSE;
}

// Callers append a file name directly, as SaveStudy does, so the final backslash is added when the
// converted path lacks it.
std::string CHalcyraDoc::StudyDirectory() const {
  if (!m_pStudyManager)
    return std::string();
  const RWCString &path = m_pStudyManager->getPath();
  std::string dos = hc_UnixToDos(std::string(path.data(), path.length()));
  if (!dos.empty() && dos.back() != '\\')
    dos += '\\';
  return dos;
}

// Before a manager exists, the framework's path and title stay as they are. Afterwards the path
// name is kept empty and the title carries the folder.
void CHalcyraDoc::UpdateTitle() {
  if (!m_pStudyManager)
    return;
  m_strPathName.Empty();
  SetTitle(StudyDirectory().c_str());
}

/* ---- diagram ------------------------------------------------------------------------ */

void CHalcyraDoc::ForgetIcon(CGUIObject *icon) {
  // Views keep pointers to icons, so this has to run before an icon is deleted. Tracking and
  // selection are tested separately because one view may hold the same icon for both.
  POSITION pos = GetFirstViewPosition();
  while (pos) {
    auto *view = dynamic_cast<HcIconView *>(GetNextView(pos));
    if (!view)
      continue;
    if (view->IsTracked(icon))
      view->StopTracking();
    if (view->IsSelectedIcon(icon))
      view->DeselectIcon();
  }
}

void CHalcyraDoc::StopTrackingAll() {
  POSITION pos = GetFirstViewPosition();
  while (pos) {
    CView *view = GetNextView(pos);
    // Icon views stop their tracking; other views are repainted instead, provided their window
    // exists.
    if (auto *icons = dynamic_cast<HcIconView *>(view))
      icons->StopTracking();
    else if (view && view->m_hWnd)
      view->Invalidate();
  }
}

void CHalcyraDoc::DrawDiagram(CDC *dc, CView *view) {
  // The view is asked about each icon in turn, modules before tasks, and the first match ends both
  // loops. For a view that is not an icon view nothing matches, and the diagram is drawn without a
  // selected icon.
  const CGUIObject *selected = nullptr;
  if (auto *icons = dynamic_cast<HcIconView *>(view)) {
    for (int i = 0; i < ModuleCount() && !selected; ++i)
      if (icons->IsSelectedIcon(ModuleAt(i)))
        selected = ModuleAt(i);
    for (int i = 0; i < TaskCount() && !selected; ++i)
      if (icons->IsSelectedIcon(TaskAt(i)))
        selected = TaskAt(i);
  }
  HcDcPainter painter(dc);
  DrawIcons(painter, selected);
}

void CHalcyraDoc::AddResultWindow(CWnd *wnd, std::vector<HcShownObject> shown) {
  if (wnd)
    m_windows.Add(wnd, std::move(shown));
}

void CHalcyraDoc::RemoveResultWindow(CWnd *wnd) { m_windows.Remove(wnd); }

void CHalcyraDoc::CloseWindowsUsing(long id, long sample) {
  // The entry leaves the list before its window is destroyed, so the window's own call of
  // RemoveResultWindow finds it already gone. Entries whose window no longer exists are just
  // dropped.
  for (void *w : m_windows.Using(id, sample)) {
    m_windows.Remove(w);
    auto *wnd = static_cast<CWnd *>(w);
    if (::IsWindow(wnd->m_hWnd))
      wnd->DestroyWindow();
  }
}

/* ---- zoom --------------------------------------------------------------------------- */

void CHalcyraDoc::OnAddTable() {
  CTableDefinitionDlg dlg(nullptr);
  dlg.DoModal();
}

void CHalcyraDoc::OnTables() { hc_ShowTableProperties(nullptr); }

void CHalcyraDoc::OnModels() { hc_ShowModels(nullptr); }


void CHalcyraDoc::OnShrinkAll() {
  // The zoom stays fixed while the main frame is printing. Without a main frame the command goes
  // ahead.
  CMainFrame *main = doc_main_frame();
  if (main && main->m_bPrinting)
    return;
  ZoomAll(-1);
}

void CHalcyraDoc::OnEnlargeAll() {
  CMainFrame *main = doc_main_frame();
  if (main && main->m_bPrinting)
    return;
  ZoomAll(+1);
}

void CHalcyraDoc::OnUpdateShrinkAll(CCmdUI *ui) { ui->Enable(hc_CanShrink(m_nZoom)); }

void CHalcyraDoc::OnUpdateEnlargeAll(CCmdUI *ui) { ui->Enable(hc_CanEnlarge(m_nZoom)); }

/* ---- saving ------------------------------------------------------------------------- */

void CHalcyraDoc::SetPathName(const char *path, BOOL add_to_recent) {
  // The framework's call comes first because it sets a path and title of its own, which
  // UpdateTitle then replaces; the other way round the file name would end up in the title.
  CDocument::SetPathName(path, add_to_recent);
  UpdateTitle();
}

BOOL CHalcyraDoc::SaveStudy() {
  if (!m_pStudyManager) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return FALSE;
  }
  CWaitCursor wait;
  std::string archive = StudyDirectory() + "StudyDoc.hcs";
  // The framework's save reports its own failure and keeps the old file.
  BOOL archived = OnSaveDocument(archive.c_str());
  // The study is saved even when the archive failed, so one failure does not hold back the other
  // half of the user's work.
  long study_rc = m_pStudyManager->save();
  if (study_rc != 0) {
    CString text;
    AfxFormatString1(text, IDS_HC_STUDY_NOT_SAVED, StudyDirectory().c_str());
    CErrorDlg dlg(nullptr);
    dlg.ShowError(text, m_pStudyManager);
  }
  if (!archived || study_rc != 0) {
    // A successful archive save clears the modified flag, so it is set again when the study's
    // files failed. SaveModified then still asks on closing.
    SetModifiedFlag(TRUE);
    return FALSE;
  }
  AfxGetApp()->AddToRecentFileList(archive.c_str());
  return TRUE;
}

void CHalcyraDoc::OnSave() { SaveStudy(); }

// Saves the study where it is, copies its whole folder, and then points the open document at the
// copy. Until the copy has succeeded the manager keeps its old path, so a failure leaves the user
// in the original study.
void CHalcyraDoc::OnSaveAs() {
  if (!m_pStudyManager) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  std::string current = StudyDirectory();
  CChooseDir chooser(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ENABLETEMPLATE, nullptr,
                     nullptr);
  chooser.m_ofn.lpstrInitialDir = current.c_str();
  if (chooser.DoModal() != IDOK)
    return;
  std::string target = chooser.m_strChosenPath.GetString();
  if (target.empty()) {
    // A name given to the dialog without its own check (a test script's
    // answer): checked and made here.
    target = chooser.GetPathName().GetString();
    if (target.empty() || !HcApp()->ValidateStudyDirectory(CString(target.c_str()), 1))
      return;
  }
  HcCopyResult copied;
  {
    CWaitCursor wait;
    // The study is saved where it is first; a failed save is not copied.
    if (!SaveStudy()) {
      AfxMessageBox(IDS_HC_SAVE_AS_FAILED, MB_OK | MB_ICONWARNING);
      return;
    }
    std::string from = current, to = target;
    // Both folders lose their final backslashes, but a root keeps its own: "C:\st\" becomes
    // "C:\st", while "C:\" has three characters and stays.
    for (std::string *d : {&from, &to})
      while (d->size() > 3 && d->back() == '\\')
        d->pop_back();
    copied = hc_CopyStudyDirectory(from, to);
  }
  if (copied.rc != 0) {
    // A folder that could not be made gets its own message first, and the general one follows.
    if (copied.message == HC_IDS_NEW_DIR_FAILED)
      AfxMessageBox(HC_IDS_NEW_DIR_FAILED, MB_OK);
    AfxMessageBox(IDS_HC_SAVE_AS_FAILED, MB_OK | MB_ICONWARNING);
    return;
  }
  if (target.empty() || target.back() != '\\')
    target += '\\';
  // From here on StudyDirectory gives the new folder, and later saves go there.
  m_pStudyManager->setPath(RWCString(hc_DosToUnix(target).c_str()));
  // The lock goes with the study (a copy of ours came along with its files).
  if (!m_strLockedDir.empty()) {
    // A document opened without a lock of its own skips this and stays without one. If the new
    // folder's lock cannot be taken, m_strLockedDir remains empty.
    ReleaseLock();
    const std::string unix_dir = hc_DosToUnix(target);
    if (hc_TakeStudyLock(unix_dir).rc == 0)
      m_strLockedDir = unix_dir;
  }
  UpdateTitle();
}

BOOL CHalcyraDoc::SaveModified() {
  // Changes can sit in two places, the document's flag and the study manager; either one is enough
  // to ask.
  if (!IsModified() && !(m_pStudyManager && m_pStudyManager->IsModified()))
    return TRUE;
  std::string title;
  if (m_pStudyManager)
    title.assign(m_pStudyManager->getTitle().data(), m_pStudyManager->getTitle().length());
  CString prompt;
  AfxFormatString1(prompt, AF_IDP_ASK_TO_SAVE, hc_SaveQuestionSubject(title, StudyDirectory()).c_str());
  // Yes passes on the result of the save, so a failed save keeps the study open. No returns TRUE
  // and the changes are dropped.
  switch (AfPromptBox(AF_IDP_ASK_TO_SAVE, prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
  case IDCANCEL:
    return FALSE;
  case IDYES:
    return SaveStudy();
  default:
    return TRUE;
  }
}

/* ---- closing and deleting ------------------------------------------------------------- */

void CHalcyraDoc::OnClose() {
  if (SaveModified())
    OnCloseDocument();
}

void CHalcyraDoc::OnCloseDocument() {
  // A window leaves the list while it is destroyed: walk a copy.
  for (void *w : m_windows.All()) {
    auto *wnd = static_cast<CWnd *>(w);
    m_windows.Remove(w);
    if (wnd && ::IsWindow(wnd->m_hWnd))
      wnd->DestroyWindow();
  }
  DeleteIcons();
  ReleaseLock();
  // Fetched into a local beforehand, since no member may be used once the framework has closed the
  // document.
  CMainFrame *main = doc_main_frame();
  CDocument::OnCloseDocument(); // the document is gone after this
  // No active child frame means that the last study has closed. Clearing the pointer after the
  // delete lets doc_show_assistant see that there is no window.
  if (main && !main->MDIGetActive() && main->m_pAssistantWnd) {
    main->m_bAssistantHidden = 1;
    main->m_pAssistantWnd->DestroyWindow();
    delete main->m_pAssistantWnd;
    main->m_pAssistantWnd = nullptr;
  }
}

void CHalcyraDoc::OnDeleteStudy() {
  if (!m_pStudyManager) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  // Kept in a local, as are the made paths below, because the work on disk happens after this
  // document has gone.
  std::string dir = StudyDirectory();
  if (dir.size() <= 2)
    return;
  if (AfxMessageBox(IDS_HC_DELETE_STUDY, MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  // What the study's work made (models' files, written tables, report
  // pages) is known only while the study is open.
  std::vector<RWCString> made_paths;
  // The paths are copied into strings of our own, as the study closes before they are used.
  m_pStudyManager->madePaths(made_paths);
  std::vector<std::string> made;
  for (const RWCString &path : made_paths)
    made.push_back(path.data());
  // Closes without SaveModified, so there is no question about saving a study that is being
  // deleted. This also closes its result windows and gives up its lock.
  OnCloseDocument(); // the document is gone after this
  // Trimmed so that the parent can be cut off at the last backslash: "C:\data\st\" becomes
  // "C:\data\st", whose parent is "C:\data\".
  while (dir.size() > 3 && dir.back() == '\\')
    dir.pop_back();
  // Out of the directory, so that nothing holds it.
  std::string parent = dir.substr(0, dir.rfind('\\') + 1);
  AfSetCurrentDirectory(parent.c_str());
  int failures = hc_DeleteStudyFiles(dir, made);
  // Listed after the deletion, so it shows what is still in the folder.
  std::vector<std::string> left = hc_StudyFolderLeft(dir);
  std::string text = failures > 0 ? "The study was deleted, but " + std::to_string(failures) +
                                        " of its files could not be removed."
                                  : std::string("The study was deleted.");
  if (!left.empty()) {
    text += "\nThese files in " + dir + " were not made by the study and stay:";
    for (const std::string &name : left)
      text += "\n" + name;
  }
  AfxMessageBox(text.c_str(), MB_OK | (failures > 0 ? MB_ICONEXCLAMATION : MB_ICONINFORMATION));
}

/* ---- properties, merge, add model -------------------------------------------------------- */

void CHalcyraDoc::OnProperties() {
  if (!m_pStudyManager) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  CStudyPropertiesDlg dlg(nullptr);
  dlg.m_pStudy = m_pStudyManager;
  dlg.DoModal();
}

void CHalcyraDoc::OnMerge() {
  if (!m_pStudyManager) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_NOREADONLYRETURN,
                  "Study (*.hcs)|*.hcs|All Files (*.*)|*.*||", AfxGetMainWnd());
  dlg.m_ofn.lpstrTitle = "Select the study to merge with";
  if (dlg.DoModal() != IDOK)
    return;
  // The chosen file serves to name the folder: "C:\b\StudyDoc.hcs" gives "C:\b\", which the
  // manager takes as a Unix path.
  std::string chosen = dlg.GetPathName().GetString();
  RWCString other(hc_DosToUnix(chosen.substr(0, chosen.rfind('\\') + 1)).c_str());
  unsigned short incompatible = 0;
  long rc;
  {
    CWaitCursor wait;
    // The check and the merge are separate calls, so an incompatible study is turned away before
    // doModelsMerge is called. The result tells whether the check itself worked; its answer comes
    // back in incompatible.
    rc = m_pStudyManager->isModelsMerge(other, incompatible);
  }
  CErrorDlg errors(nullptr);
  if (rc != 0) {
    errors.ShowErrorId(IDS_HC_MERGE_CHECK_FAILED, m_pStudyManager);
    return;
  }
  if (incompatible == 1) {
    AfxMessageBox(IDS_HC_MERGE_INCOMPATIBLE, MB_OK);
    return;
  }
  {
    // The inner block ends the wait cursor before a message appears.
    CWaitCursor wait;
    rc = m_pStudyManager->doModelsMerge(other);
  }
  if (rc != 0)
    errors.ShowErrorId(IDS_HC_MERGE_FAILED, m_pStudyManager);
  else
    AfxMessageBox(IDS_HC_MERGE_DONE, MB_OK);
}

void CHalcyraDoc::OnAddModel() {
  if (!m_pStudyManager) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  HCModel *model = HCModel::create();
  long id = -1;
  if (model) {
    model->setName("New Model");
    m_pStudyManager->addModel(model, id);
  }
  HcPoint press;
  if (auto *view = dynamic_cast<HcIconView *>(HcApp()->GetActiveView()))
    press = view->GetLastPress();
  int band = BandOf(press.y);
  // Model icons made here go into odd columns: a press in column 4 places the icon in 5, one in
  // column 3 stays in 3.
  int column = ColumnOf(press.x);
  if (column % 2 == 0)
    ++column;
  // The icon's constructor takes no diagram and uses the active one, so this document is made
  // active around it and the previous diagram is put back straight after.
  HcDiagram *was_active = hc_ActiveDiagram();
  hc_SetActiveDiagram(this); // the icon attaches to this document
  auto *icon = new CGUIModel(band, column, model);
  hc_SetActiveDiagram(was_active);
  UpdateAllViews(nullptr, 1, icon);
}

/* ---- activation ------------------------------------------------------------------------ */

void CHalcyraDoc::OnActivate(BOOL activated, BOOL activate_frame) {
  // Losing activation changes nothing here; the Assistant window keeps its content until a
  // document is activated.
  if (!activated)
    return;
  doc_show_assistant(m_pAssistant.get());
  if (activate_frame) {
    CView *view = HcApp()->GetActiveView();
    if (!view)
      return;
    // The active view belongs to another document, so the frame remembered in m_pLastFrame is
    // brought to the front through the MDI client. With no remembered frame there is nothing to
    // bring forward, and the title is left alone.
    if (view->GetDocument() != HcApp()->GetActiveDocument()) {
      if (!m_pLastFrame)
        return;
      if (CMainFrame *main = doc_main_frame())
        ::SendMessageA(main->m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_pLastFrame->m_hWnd), 0);
    }
  }
  UpdateTitle();
}
