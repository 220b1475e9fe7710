// The study document (see hcdoc.h).
#include "hcdoc.h"

#include <memory>
#include <vector>

#include "hcapp.h"
#include "hcdialogs.h"
#include "hcframes.h"
#include "hcpaths.h"
#include "hcres.h"
#include "hcstudy.h"

namespace {

// Draws the icons on a device context: black inside-frame pens, the
// previous pen and brush back at each End.
class DocDcPainter : public HcIconPainter {
public:
  // The device context is borrowed and must outlive the painter, whose destructor still selects
  // objects into it.
  explicit DocDcPainter(CDC *dc) : m_dc(dc) {}
  ~DocDcPainter() override {
    // Undoes each Begin that had no End, so the context does not keep a pen or brush that is about
    // to be destroyed.
    while (!m_saved.empty())
      End();
  }
  int Begin(int pen_width, HcColor brush, int hatched) override {
    Saved s;
    s.pen = std::make_unique<CPen>();
    s.brush = std::make_unique<CBrush>();
    // Pen and brush are both created before either is selected. A failure therefore returns 0 with
    // the context unchanged and nothing saved for an End to undo.
    if (!s.pen->CreatePen(PS_INSIDEFRAME, pen_width, RGB(0, 0, 0)))
      return 0;
    if (!(hatched ? s.brush->CreateHatchBrush(HS_DIAGCROSS, brush) : s.brush->CreateSolidBrush(brush)))
      return 0;
    s.old_pen = m_dc->SelectObject(s.pen.get());
    s.old_brush = m_dc->SelectObject(s.brush.get());
    // Moving the entry moves only the owning pointers; the pen and brush objects selected into the
    // context stay at their addresses, even when the vector grows.
    m_saved.push_back(std::move(s));
    return 1;
  }
  void End() override {
    if (m_saved.empty())
      return;
    // Begin and End nest, the last Begin being undone first. The old pen and brush go back before
    // pop_back destroys the current ones, because GDI does not delete an object properly while it
    // is selected.
    Saved &s = m_saved.back();
    if (s.old_pen)
      m_dc->SelectObject(s.old_pen);
    if (s.old_brush)
      m_dc->SelectObject(s.old_brush);
    m_saved.pop_back();
  }
  void Rectangle(const HcIconRect &r) override { m_dc->Rectangle(r.left, r.top, r.right, r.bottom); }
  void RoundRect(const HcIconRect &r, int w, int h) override { m_dc->RoundRect(r.left, r.top, r.right, r.bottom, w, h); }
  void Polygon(const HcPoint *points, int count) override {
    std::vector<POINT> pts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      pts[static_cast<size_t>(i)] = POINT{static_cast<LONG>(points[i].x), static_cast<LONG>(points[i].y)};
    m_dc->Polygon(pts.data(), count);
  }
  void Text(const std::string &text, const HcIconRect &r) override {
    RECT rc = {r.left, r.top, r.right, r.bottom};
    m_dc->DrawText(text.c_str(), static_cast<int>(text.size()), &rc, DT_CENTER | DT_WORDBREAK);
  }

private:
  struct Saved {
    std::unique_ptr<CPen> pen;
    std::unique_ptr<CBrush> brush;
    CPen *old_pen = nullptr;
    CBrush *old_brush = nullptr;
  };
  CDC *m_dc;
  std::vector<Saved> m_saved;
};

void doc_message(const std::string &text, void *) { AfxMessageBox(text.c_str(), MB_OK); }

void doc_error(const std::string &text, HCStudyManager *study, void *) {
  CErrorDlg dlg(nullptr);
  dlg.ShowError(CString(text.c_str()), study);
}

// Has static lifetime because hc_InstallDiagramServices passes on its address, not a copy.
const HcDiagramServices kDocServices = {doc_message, doc_error, nullptr};

// Null when there is no main window or it is of another class, so callers test the result.
CMainFrame *doc_main_frame() { return dynamic_cast<CMainFrame *>(AfxGetMainWnd()); }

std::string doc_replace1(std::string text, const std::string &arg) {
  // Only the first "%1" is replaced, and the inserted text is not searched again, so a directory
  // name containing "%1" stays as it is.
  size_t at = text.find("%1");
  if (at != std::string::npos)
    text.replace(at, 2, arg);
  return text;
}

} // namespace

void hc_InstallDiagramServices() { hc_SetDiagramServices(&kDocServices); }

IMPLEMENT_DYNCREATE(CHalcyraDoc, CDocument)

BEGIN_MESSAGE_MAP(CHalcyraDoc, CDocument)
  ON_COMMAND(ID_HC_EVALUATION_VIEW, OnEvaluationView)
  ON_COMMAND(ID_HC_FIELDS_RANKING, OnFieldsRankingView)
  ON_COMMAND(ID_HC_DATA_SUMMARY, OnDataSummaryView)
  ON_COMMAND(ID_HC_CASE_PREDICTION, OnCasePredictionView)
  ON_COMMAND(ID_HC_SHRINK_ALL, OnShrinkAll)
  ON_COMMAND(ID_HC_ENLARGE_ALL, OnEnlargeAll)
  ON_UPDATE_COMMAND_UI(ID_HC_SHRINK_ALL, OnUpdateShrinkAll)
  ON_UPDATE_COMMAND_UI(ID_HC_ENLARGE_ALL, OnUpdateEnlargeAll)
END_MESSAGE_MAP()

CHalcyraDoc::CHalcyraDoc() { HcApp()->SetActiveDocument(this, 0); }

CHalcyraDoc::~CHalcyraDoc() {
  // Another document may have become active since, and its entry must not be cleared.
  if (HcApp()->GetActiveDocument() == this)
    HcApp()->SetActiveDocument(nullptr, 0);
}

void CHalcyraDoc::SetModifiedFlag(BOOL modified) {
  CDocument::SetModifiedFlag(modified);
  // The diagram's own flag follows the framework's here; setting one without the other would let
  // them disagree.
  m_bDiagramModified = modified ? 1 : 0;
}

/* ---- framework ---------------------------------------------------------------------- */

void CHalcyraDoc::Serialize(CArchive &ar) {
  // This document is made the active one while the diagram loads, and the previous one is put back
  // afterwards. If none was active before, this one stays active.
  CDocument *was_active = HcApp()->GetActiveDocument();
  if (ar.IsLoading())
    HcApp()->SetActiveDocument(this, 0);
  SerializeDiagram(ar);
  // seam: the Assistant window takes the loaded assistant once it lands.
  if (ar.IsLoading() && was_active)
    HcApp()->SetActiveDocument(was_active, 0);
}

BOOL CHalcyraDoc::OnNewDocument() {
  CNewStudyDlg dlg(nullptr);
  // The dialog runs before the base class resets the document, so a cancel leaves it untouched.
  if (dlg.DoModal() != IDOK)
    return FALSE;
  std::string dir = dlg.m_strStudyDir.GetString();
  // The final backslash is dropped because one is added below: "C:\st\" becomes "C:\st" and then
  // "C:\st\s.hct".
  if (!dir.empty() && dir.back() == '\\')
    dir.pop_back();
  // seam: the main frame makes its Assistant window here once it has one.
  if (!CDocument::OnNewDocument())
    return FALSE;
  // A new study takes the same path as an existing one, so LoadStudy also creates the study
  // manager here.
  if (!OnOpenDocument((dir + "\\s.hct").c_str()))
    return FALSE;
  // An assistant already of the chosen kind is kept, with whatever loading put into it; only a
  // different kind gets a fresh one.
  if (dlg.m_nAssistantKind != m_nAssistantKind) {
    m_nAssistantKind = dlg.m_nAssistantKind;
    m_pAssistant = hc_MakeAssistant(m_nAssistantKind);
  }
  UpdateTitle();
  return TRUE;
}

BOOL CHalcyraDoc::OnOpenDocument(const char *path) {
  // seam: the main frame makes its Assistant window here once it has one.
  if (!CDocument::OnOpenDocument(path))
    return FALSE;
  // A bare name (as the Open dialog may give it) is in the current directory.
  char full[MAX_PATH] = "";
  // The result is the length on success, 0 on failure and the needed size when the buffer is too
  // small. Only a value between 1 and MAX_PATH - 1 means that full can be used; otherwise the path
  // is taken as given.
  DWORD n = ::GetFullPathNameA(path, sizeof full, full, nullptr);
  std::string archive = n > 0 && n < sizeof full ? full : path;
  size_t slash = archive.rfind('\\');
  if (slash == std::string::npos)
    return FALSE;
  // The backslash stays on the directory: "C:\st\s.hct" gives "C:\st\".
  return LoadStudy(archive.substr(0, slash + 1));
}

BOOL CHalcyraDoc::LoadStudy(const std::string &dos_dir) {
  // The previous manager goes first, so pointers to it or to objects it owns are invalid from here
  // on. The new one remains the document's manager even when loading fails.
  delete m_pStudyManager;
  m_pStudyManager = new HCStudyManager();
  // The path and default settings are set before load runs; the path is handed over in Unix form,
  // and StudyDirectory converts it back.
  m_pStudyManager->setPath(RWCString(hc_DosToUnix(dos_dir).c_str()));
  m_pStudyManager->setDefaultSettings(HcApp()->GetAppSettings());
  long rc = m_pStudyManager->load();
  // Both 0 and 2 count as loaded. Of the other results, -1 and 5 bring up the error dialog, and
  // the rest return FALSE without a message from here.
  if (rc == 0 || rc == 2)
    return TRUE;
  if (rc == -1 || rc == 5) {
    CErrorDlg dlg(nullptr);
    // The manager is passed along so that the dialog can word the failure from its errors.
    dlg.ShowError(CString(doc_replace1("Study '%1' cannot be loaded.", dos_dir).c_str()), m_pStudyManager);
  }
  return FALSE;
}

std::string CHalcyraDoc::StudyDirectory() const {
  if (!m_pStudyManager)
    return std::string();
  const RWCString &path = m_pStudyManager->getPath();
  std::string dos = hc_UnixToDos(std::string(path.data(), path.length()));
  // An empty path stays empty instead of becoming "\", which would name the root directory.
  if (!dos.empty() && dos.back() != '\\')
    dos += '\\';
  return dos;
}

void CHalcyraDoc::UpdateTitle() {
  if (!m_pStudyManager)
    return;
  // With the path emptied the framework treats the document as having no file name, and the title
  // shows the study's directory instead.
  m_strPathName.Empty();
  SetTitle(StudyDirectory().c_str());
}

/* ---- diagram ------------------------------------------------------------------------ */

void CHalcyraDoc::ForgetIcon(CGUIObject *icon) {
  POSITION pos = GetFirstViewPosition();
  while (pos) {
    // GetNextView moves pos on, so skipping a view of another kind cannot stall the loop.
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
    // An icon view ends its tracking; any other view is only repainted, and only if its window
    // exists, as Invalidate needs one.
    if (auto *icons = dynamic_cast<HcIconView *>(view))
      icons->StopTracking();
    else if (view && view->m_hWnd)
      view->Invalidate();
  }
}

void CHalcyraDoc::DrawDiagram(CDC *dc, CView *view) {
  const CGUIObject *selected = nullptr;
  if (auto *icons = dynamic_cast<HcIconView *>(view)) {
    // The selection is known to the view alone, so each icon is put to it, modules first and then
    // tasks, until one matches. For a view that is no icon view, nothing is drawn as selected.
    for (int i = 0; i < ModuleCount() && !selected; ++i)
      if (icons->IsSelectedIcon(ModuleAt(i)))
        selected = ModuleAt(i);
    for (int i = 0; i < TaskCount() && !selected; ++i)
      if (icons->IsSelectedIcon(TaskAt(i)))
        selected = TaskAt(i);
  }
  // The painter is a local object, so the context has its own pen and brush back before the caller
  // uses it again.
  DocDcPainter painter(dc);
  DrawIcons(painter, selected);
}

void CHalcyraDoc::AddResultWindow(CWnd *wnd) { m_windows.Add(wnd); }

BOOL CHalcyraDoc::IsActiveDocument() const { return HcApp()->GetActiveDocument() == this; }

void CHalcyraDoc::MakeActiveDocument() { HcApp()->SetActiveDocument(this, TRUE); }

void CHalcyraDoc::RemoveResultWindow(CWnd *wnd) {
  // Removes the first entry for the window and stops, as the later indexes have shifted. A window
  // added twice needs two calls, and an unknown one changes nothing.
  for (int i = 0; i < m_windows.GetSize(); ++i)
    if (m_windows.GetAt(i) == wnd) {
      m_windows.RemoveAt(i);
      return;
    }
}

/* ---- zoom --------------------------------------------------------------------------- */

void CHalcyraDoc::OnShrinkAll() {
  CMainFrame *main = doc_main_frame();
  // The zoom must not change while a page is being printed. Without a main frame there is no
  // printing to wait for, and the zoom goes ahead.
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

// Looks at the zoom limit only; the printing state is checked in the command handler itself.
void CHalcyraDoc::OnUpdateShrinkAll(CCmdUI *ui) { ui->Enable(hc_CanShrink(m_nZoom)); }

void CHalcyraDoc::OnUpdateEnlargeAll(CCmdUI *ui) { ui->Enable(hc_CanEnlarge(m_nZoom)); }
