// Windowed checks of documents in MDI frames: two new documents with their
// titles and the template's menu in place of the frame's (and back when
// the last closes); commands routed view -> document -> child frame ->
// main frame -> application; a document saved and opened again (values
// back, the same path activating the open document, recent files newest
// first); a failed save (its archive refused midway, or the disk failing
// in the middle of the write) keeping the old file and answering FALSE; a
// truncated file refused with its prompt; the tool bar along the top with
// tooltips, the status bar's fly-by texts and indicators, button states
// and check marks from the route; the rectangle tracker moved and resized
// by mouse input; the save question answered Cancel, No and Yes; a
// screenshot of the frame (kept).
#include "appframe.h"

#include "../../../gui/wtest_util.h"
#include "wtest_afres.h"
#include "textenc.h"
#include "wlglyph.h"
#include "../../../support/files.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;
std::string mdi_log;

#define MDI_UNIX(name) TEST_ARTEFACT_DIR "/" name
#define MDI_WIN(name) "Z:" TEST_ARTEFACT_DIR "/" name

// ---- the document and its objects ----

class MdiItem : public CObject {
  DECLARE_SERIAL(MdiItem)
public:
  int32_t value = 0;
  void Serialize(CArchive &ar) override {
    if (ar.IsStoring())
      ar << value;
    else
      ar >> value;
  }
};
IMPLEMENT_SERIAL(MdiItem, CObject, 0)

class MdiDoc : public CDocument {
  DECLARE_DYNCREATE(MdiDoc)
public:
  CObArray items;
  int32_t zoom = 0;
  std::string note;
  bool fail_store = false;
  int updates = 0;
  ~MdiDoc() override { DeleteContents(); }
  void DeleteContents() override {
    for (int i = 0; i < items.GetSize(); ++i)
      delete items[i];
    items.RemoveAll();
    zoom = 0;
    note.clear();
  }
  CString label = "label";
  void Serialize(CArchive &ar) override {
    items.Serialize(ar);
    if (ar.IsStoring()) {
      ar << zoom << note << label;
      if (fail_store)
        ar.SetError(AFA_GENERIC); // half written: the save must not land
    } else {
      ar >> zoom >> note >> label;
    }
  }
  afx_msg void OnDocCmd() { mdi_log += "doc;"; }
  afx_msg void OnShared() { mdi_log += "doc-shared;"; }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(MdiDoc, CDocument)
BEGIN_MESSAGE_MAP(MdiDoc, CDocument)
  ON_COMMAND(ID_AF_CMD_DOC, OnDocCmd)
  ON_COMMAND(ID_AF_CMD_SHARED, OnShared)
END_MESSAGE_MAP()

class MdiView : public CScrollView {
  DECLARE_DYNCREATE(MdiView)
public:
  int updates = 0, draws = 0;
  void OnInitialUpdate() override {
    SetScrollSizes(MM_TEXT, CSize(800, 1200));
    CScrollView::OnInitialUpdate();
  }
  void OnUpdate(CView *sender, LPARAM hint, CObject *obj) override {
    updates++;
    CScrollView::OnUpdate(sender, hint, obj);
  }
  void OnDraw(CDC *dc) override {
    draws++;
    auto *doc = static_cast<MdiDoc *>(GetDocument());
    CString text = doc ? doc->GetTitle() : CString("none");
    dc->TextOut(10, 10, text);
  }
  // Three pages: each says which it is.
  int begun = 0, ended = 0, printed = 0;
  bool main_disabled_while_printing = false;
  BOOL OnPreparePrinting(CPrintInfo *info) override {
    info->SetMaxPage(3);
    return DoPreparePrinting(info);
  }
  void OnBeginPrinting(CDC *, CPrintInfo *) override { begun++; }
  void OnEndPrinting(CDC *, CPrintInfo *) override { ended++; }
  void OnPrint(CDC *dc, CPrintInfo *info) override {
    printed++;
    if (!info->m_bPreview)
      main_disabled_while_printing = !AfxGetMainWnd()->IsWindowEnabled();
    CString desc;
    desc.Format(info->m_strPageDesc, info->m_nCurPage);
    CString text = desc + " text";
    dc->Rectangle(info->m_rectDraw.left + 150, info->m_rectDraw.top + 150, info->m_rectDraw.right - 150,
                  info->m_rectDraw.bottom - 150);
    dc->TextOut(info->m_rectDraw.left + 200, info->m_rectDraw.top + 200, text);
  }
  afx_msg void OnViewCmd() { mdi_log += "view;"; }
  afx_msg void OnShared() { mdi_log += "view-shared;"; }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(MdiView, CScrollView)
BEGIN_MESSAGE_MAP(MdiView, CScrollView)
  ON_COMMAND(ID_AF_CMD_VIEW, OnViewCmd)
  ON_COMMAND(ID_AF_CMD_SHARED, OnShared)
END_MESSAGE_MAP()

class MdiChild : public CMDIChildWnd {
  DECLARE_DYNCREATE(MdiChild)
public:
  afx_msg void OnChildCmd() { mdi_log += "child;"; }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(MdiChild, CMDIChildWnd)
BEGIN_MESSAGE_MAP(MdiChild, CMDIChildWnd)
  ON_COMMAND(ID_AF_CMD_CHILD, OnChildCmd)
END_MESSAGE_MAP()

class MdiMain : public CMDIFrameWnd {
public:
  afx_msg void OnMainCmd() { mdi_log += "main;"; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MdiMain, CMDIFrameWnd)
  ON_COMMAND(ID_AF_CMD_MAIN, OnMainCmd)
END_MESSAGE_MAP()

// ---- modal answers ----
struct MdiAnswers {
  std::vector<INT_PTR> replies; // answers to the next message boxes
  std::vector<UINT> prompts;    // prompt ids seen
  std::string save_path;        // answer of a save dialog
  std::vector<std::string> file_dialogs; // first names the file dialogs offered
  int print_dialogs = 0;
} mdi_answers;

std::string mdi_run(const std::string &command) { return wtest_command_output(command + " 2>&1"); }

int mdi_count(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    n++;
  return n;
}

int mdi_hook(AfModalRun *run, int phase, void *) {
  if (phase != AF_PHASE_BEFORE)
    return AF_HOOK_RUN;
  if (run->kind == AF_RUN_MESSAGE_BOX) {
    mdi_answers.prompts.push_back(run->id);
    run->result = IDOK;
    if (!mdi_answers.replies.empty()) {
      run->result = mdi_answers.replies.front();
      mdi_answers.replies.erase(mdi_answers.replies.begin());
    }
    return AF_HOOK_ANSWER;
  }
  if (run->kind == AF_RUN_PRINT_DIALOG) {
    mdi_answers.print_dialogs++;
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  }
  if (run->kind == AF_RUN_FILE_DIALOG) {
    mdi_answers.file_dialogs.push_back(run->text ? run->text : "");
    run->answer_text = mdi_answers.save_path;
    run->result = mdi_answers.save_path.empty() ? IDCANCEL : IDOK;
    return AF_HOOK_ANSWER;
  }
  return AF_HOOK_ANSWER;
}

// A disk that fails halfway through the write.
int mdi_write_half(const char *path, const void *data, size_t size) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    DWORD done = 0;
    WriteFile(h, data, static_cast<DWORD>(size / 2), &done, nullptr);
    CloseHandle(h);
  }
  return -1;
}
int mdi_replace(const char *from, const char *to) { return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1; }
int mdi_remove(const char *path) { return DeleteFileA(path) ? 0 : -1; }
const AfFileOps mdi_half_ops = {mdi_write_half, mdi_replace, mdi_remove};

void mdi_command(CWnd *frame, UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }

// The Window menu's "More Windows..." list (the system's Select Window
// box, shown once more than nine children are open), looked at while it
// is up: each item's text with the characters drawn as boxes, and a
// screenshot; then the box is cancelled.
struct MdiMoreWindows {
  bool seen = false;
  std::vector<std::pair<std::string, int>> items; // text, characters its font lacks
};
MdiMoreWindows mdi_more;

void CALLBACK mdi_more_timer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = GetActiveWindow();
  HWND list = box ? GetDlgItem(box, 100) : nullptr;
  char cls[16] = "";
  if (box)
    GetClassNameA(box, cls, sizeof cls);
  if (!list || std::strcmp(cls, "#32770") != 0)
    return; // not up yet
  KillTimer(nullptr, id);
  mdi_more.seen = true;
  const int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    std::u16string w(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, u'\0');
    w.resize(static_cast<size_t>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&w[0]))));
    mdi_more.items.emplace_back(textenc_from_utf16(reinterpret_cast<const uint16_t *>(w.data()), w.size(), 1),
                                wl_control_missing_glyphs(list, w));
  }
  wtest_save_window_bmp(box, MDI_UNIX("appframe_more_windows.bmp"));
  PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
}

// ---- the rectangle tracker, driven by mouse messages posted before Track
// runs its loop ----
void mdi_post_mouse(CWnd *wnd, std::initializer_list<std::pair<UINT, CPoint>> steps) {
  for (const auto &s : steps)
    wnd->PostMessage(s.first, s.first == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(s.second.x, s.second.y));
}

void mdi_tracker_checks(CWnd *view) {
  CRectTracker t(CRect(50, 50, 150, 120), CRectTracker::resizeOutside | CRectTracker::dottedLine);
  // Hit tests: handles outside the corners and edges, the middle, nothing.
  const struct {
    CPoint p;
    int hit;
  } hits[] = {{CPoint(46, 46), CRectTracker::hitTopLeft},     {CPoint(153, 46), CRectTracker::hitTopRight},
              {CPoint(153, 123), CRectTracker::hitBottomRight}, {CPoint(46, 123), CRectTracker::hitBottomLeft},
              {CPoint(99, 46), CRectTracker::hitTop},          {CPoint(153, 84), CRectTracker::hitRight},
              {CPoint(99, 123), CRectTracker::hitBottom},      {CPoint(46, 84), CRectTracker::hitLeft},
              {CPoint(100, 80), CRectTracker::hitMiddle},      {CPoint(10, 10), CRectTracker::hitNothing},
              {CPoint(160, 80), CRectTracker::hitNothing}};
  for (const auto &h : hits) {
    if (t.HitTest(h.p) != h.hit)
      dprintf(report_fd, "hit at %d,%d: %d, expected %d\n", static_cast<int>(h.p.x), static_cast<int>(h.p.y),
              t.HitTest(h.p), h.hit);
    CHECK(t.HitTest(h.p) == h.hit);
  }
  CRect true_rect;
  t.GetTrueRect(&true_rect);
  CHECK(true_rect == CRect(43, 43, 158, 128));

  // Moved by the middle.
  mdi_post_mouse(view, {{WM_MOUSEMOVE, CPoint(110, 90)}, {WM_MOUSEMOVE, CPoint(130, 100)},
                        {WM_LBUTTONUP, CPoint(130, 100)}});
  CHECK(t.Track(view, CPoint(100, 80)));
  CHECK(t.m_rect == CRect(80, 70, 180, 140));
  // Resized by the bottom-right handle.
  mdi_post_mouse(view, {{WM_MOUSEMOVE, CPoint(203, 153)}, {WM_LBUTTONUP, CPoint(203, 153)}});
  CHECK(t.Track(view, CPoint(183, 143)));
  CHECK(t.m_rect == CRect(80, 70, 200, 150));
  // Dragged over the opposite edge: inverted when allowed, else stopped.
  mdi_post_mouse(view, {{WM_MOUSEMOVE, CPoint(33, 153)}, {WM_LBUTTONUP, CPoint(33, 153)}});
  CHECK(t.Track(view, CPoint(203, 153), TRUE));
  CHECK(t.m_rect == CRect(80, 70, 30, 150));
  t.m_rect = CRect(80, 70, 200, 150);
  mdi_post_mouse(view, {{WM_MOUSEMOVE, CPoint(33, 153)}, {WM_LBUTTONUP, CPoint(33, 153)}});
  CHECK(t.Track(view, CPoint(203, 153), FALSE));
  CHECK(t.m_rect == CRect(80, 70, 84, 150));
  // Escape cancels: the rectangle stays.
  t.m_rect = CRect(80, 70, 200, 150);
  mdi_post_mouse(view, {{WM_MOUSEMOVE, CPoint(150, 150)}});
  view->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  CHECK(!t.Track(view, CPoint(140, 110)));
  CHECK(t.m_rect == CRect(80, 70, 200, 150));
  CHECK(GetCapture() == nullptr);
  // Drawn: a handle is black.
  t.m_nStyle |= CRectTracker::hatchInside;
  CClientDC dc(view);
  t.Draw(&dc);
  CHECK(GetPixel(dc.GetSafeHdc(), 201, 151) == RGB(0, 0, 0));
  // The sizing cursor over a handle.
  POINT p = {201, 151};
  ClientToScreen(view->m_hWnd, &p);
  SetCursorPos(p.x, p.y);
  CHECK(t.SetCursor(view, HTCLIENT));
  CHECK(!t.SetCursor(view, HTCAPTION));
}

CToolBar tool_bar;
CStatusBar status_bar;

class MdiApp : public CWinApp {
public:
  MdiApp() : CWinApp("MDI checks") {}
  afx_msg void OnAppCmd() { mdi_log += "app;"; }

  MdiDoc *active_doc(MdiMain *main) {
    CMDIChildWnd *child = main->MDIGetActive();
    return child ? static_cast<MdiDoc *>(child->GetActiveDocument()) : nullptr;
  }

  BOOL InitInstance() override {
    CreateDirectoryA(MDI_WIN(""), nullptr);
    AfSetModalHook(mdi_hook, nullptr);
    LoadStdProfileSettings(4);
    while (GetRecentFileCount() > 0)
      RemoveFromRecentFileList(0);
    auto *tmpl = new CMultiDocTemplate(IDR_AF_DOCTYPE, RUNTIME_CLASS(MdiDoc), RUNTIME_CLASS(MdiChild),
                                       RUNTIME_CLASS(MdiView));
    AddDocTemplate(tmpl);
    auto *main = new MdiMain;
    if (!main->LoadFrame(IDR_AF_MDIFRAME)) {
      delete main;
      CHECK(false);
      return FALSE;
    }
    m_pMainWnd = main;
    main->MoveWindow(20, 20, 640, 480);
    main->ShowWindow(SW_SHOW);
    main->UpdateWindow();
    CHECK(main->m_hWndMDIClient != nullptr);
    CHECK(tool_bar.Create(main) && tool_bar.LoadToolBar(IDR_AF_MDIFRAME));
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    CHECK(status_bar.Create(main) && status_bar.SetIndicators(indicators, 4));
    main->RecalcLayout();
    CHECK(GetMenu(main->m_hWnd) == main->m_hMenuDefault);

    // Template strings.
    CString s;
    CHECK(tmpl->GetDocString(s, CDocTemplate::filterExt) && s == ".tdc");
    CHECK(tmpl->GetDocString(s, CDocTemplate::filterName) && s == "Test Documents (*.tdc)");
    CHECK(!tmpl->GetDocString(s, CDocTemplate::windowTitle));

    // Two new documents: titles, the template's menu, the document walk.
    mdi_command(main, ID_FILE_NEW);
    mdi_command(main, ID_FILE_NEW);
    wtest_pump_idle(200);
    POSITION pos = tmpl->GetFirstDocPosition();
    auto *doc1 = static_cast<MdiDoc *>(tmpl->GetNextDoc(pos));
    auto *doc2 = static_cast<MdiDoc *>(tmpl->GetNextDoc(pos));
    CHECK(pos == nullptr);
    CHECK(doc1 && doc2 && doc1 != doc2);
    if (!doc1 || !doc2)
      return FALSE;
    CHECK(doc1->GetTitle() == "Test1");
    CHECK(doc2->GetTitle() == "Test2");
    CHECK(active_doc(main) == doc2);
    CHECK(GetMenu(main->m_hWnd) == tmpl->m_hMenuShared);
    CMDIChildWnd *child2 = main->MDIGetActive();
    CHECK(child2 && child2->IsKindOf(RUNTIME_CLASS(MdiChild)));
    char caption[64] = "";
    if (child2)
      GetWindowTextA(child2->m_hWnd, caption, sizeof caption);
    CHECK(std::string(caption) == "Test2");

    // Routing: the active view, its document, the child frame, the main
    // frame, the application; a command both view and document handle goes
    // to the view.
    mdi_log.clear();
    for (UINT id : {ID_AF_CMD_VIEW, ID_AF_CMD_DOC, ID_AF_CMD_CHILD, ID_AF_CMD_MAIN, ID_AF_CMD_APPONLY,
                    ID_AF_CMD_SHARED})
      mdi_command(main, id);
    CHECK(mdi_log == "view;doc;child;main;app;view-shared;");

    // The view walk and UpdateAllViews (the sender is left out).
    POSITION vp = doc2->GetFirstViewPosition();
    auto *view2 = static_cast<MdiView *>(doc2->GetNextView(vp));
    CHECK(view2 && vp == nullptr);
    int before = view2 ? view2->updates : 0;
    doc2->UpdateAllViews(nullptr);
    doc2->UpdateAllViews(view2);
    CHECK(view2 && view2->updates == before + 1);
    CHECK(view2 && view2->GetTotalSize() == CSize(800, 1200));

    // Save document 1 and open the file again as a new document.
    for (int v : {3, 5, 8}) {
      auto *item = new MdiItem;
      item->value = v;
      doc1->items.Add(item);
    }
    doc1->items.Add(doc1->items[1]);
    doc1->zoom = -2;
    doc1->note = "first";
    doc1->SetModifiedFlag();
    std::remove(MDI_UNIX("a.tdc"));
    std::remove(MDI_UNIX("b.tdc"));
    CHECK(doc1->DoSave(MDI_WIN("a.tdc")));
    CHECK(!doc1->IsModified());
    CHECK(doc1->GetTitle() == "a.tdc");
    const std::string saved = test_support::file_bytes(MDI_UNIX("a.tdc"));
    CHECK(saved.size() == 2 + 17 + 2 * 6 + 2 + 4 + 6 + 6);
    CHECK(saved.substr(saved.size() - 6) == std::string("\x05label")); // a CString as a string
    std::ofstream(MDI_UNIX("b.tdc"), std::ios::binary) << saved;
    CHECK(GetRecentFileCount() == 1);

    CDocument *again = OpenDocumentFile(MDI_WIN("a.tdc"));
    CHECK(again == doc1); // already open: activated
    CHECK(active_doc(main) == doc1);
    auto *doc3 = static_cast<MdiDoc *>(OpenDocumentFile(MDI_WIN("b.tdc")));
    CHECK(doc3 && doc3 != doc1);
    if (doc3) {
      CHECK(doc3->items.GetSize() == 4);
      CHECK(doc3->items[1] == doc3->items[3]);
      CHECK(static_cast<MdiItem *>(doc3->items[2])->value == 8);
      CHECK(doc3->zoom == -2 && doc3->note == "first");
      doc3->items.RemoveAt(3); // shared: freed once
    }
    CHECK(GetRecentFileCount() == 2);
    CHECK(GetRecentFile(0) == MDI_WIN("b.tdc"));
    CHECK(GetRecentFile(1) == MDI_WIN("a.tdc"));
    doc1->items.RemoveAt(3);
    // The second recent file (a.tdc) and File Open on it: both activate the
    // open document.
    mdi_command(main, ID_FILE_MRU_FILE1 + 1);
    CHECK(active_doc(main) == doc1);
    CHECK(GetRecentFile(0) == MDI_WIN("b.tdc"));
    mdi_answers.save_path = MDI_WIN("b.tdc");
    mdi_command(main, ID_FILE_OPEN);
    CHECK(active_doc(main) == doc3);

    // A save whose archive fails midway, and one whose disk fails in the
    // middle: the old file stays, the answer is FALSE, the prompt shown.
    mdi_answers.prompts.clear();
    doc1->note = "second";
    doc1->SetModifiedFlag();
    doc1->fail_store = true;
    CHECK(!doc1->OnSaveDocument(MDI_WIN("a.tdc")));
    doc1->fail_store = false;
    const AfFileOps *old_ops = AfSetDocumentFileOps(&mdi_half_ops);
    CHECK(!doc1->OnSaveDocument(MDI_WIN("a.tdc")));
    AfSetDocumentFileOps(old_ops);
    CHECK(test_support::file_bytes(MDI_UNIX("a.tdc")) == saved);
    CHECK(test_support::file_bytes(MDI_UNIX("a.tdc.~sav")).empty());
    CHECK(doc1->IsModified());
    CHECK(mdi_answers.prompts == std::vector<UINT>({AF_IDP_ARCH_WRITE, AF_IDP_ARCH_WRITE}));

    // A truncated file is refused with its prompt; no document is left.
    std::ofstream(MDI_UNIX("cut.tdc"), std::ios::binary) << saved.substr(0, 20);
    mdi_answers.prompts.clear();
    CHECK(OpenDocumentFile(MDI_WIN("cut.tdc")) == nullptr);
    CHECK(mdi_answers.prompts == std::vector<UINT>({AF_IDP_ARCH_END_OF_FILE}));
    int docs = 0;
    for (POSITION p = tmpl->GetFirstDocPosition(); p; tmpl->GetNextDoc(p))
      docs++;
    CHECK(docs == 3);
    CHECK(active_doc(main) == doc3); // the client activated the next child

    // Bars: the tool bar along the top, tooltips and fly-by texts from the
    // command strings, button states from the route, check marks.
    CHECK(tool_bar.GetCount() == 4 && tool_bar.GetItemID(2) == ID_SEPARATOR);
    CRect tb, frame_client, mdi_rect;
    tool_bar.GetWindowRect(&tb);
    main->ScreenToClient(&tb);
    main->GetClientRect(&frame_client);
    GetWindowRect(main->m_hWndMDIClient, &mdi_rect);
    main->ScreenToClient(&mdi_rect);
    CHECK(tb.top == 0 && tb.Width() == frame_client.Width());
    CHECK(mdi_rect.top >= tb.bottom);
    NMTTDISPINFOA tip = {};
    tip.hdr.hwndFrom = nullptr;
    tip.hdr.idFrom = ID_FILE_SAVE;
    tip.hdr.code = TTN_GETDISPINFOA;
    main->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    CHECK(tip.lpszText && std::string(tip.lpszText) == "Save");
    main->SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_FILE_OPEN, MF_STRING),
                      reinterpret_cast<LPARAM>(GetMenu(main->m_hWnd)));
    CHECK(status_bar.GetPaneText(0) == "Open an existing document");
    main->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    CHECK(status_bar.GetPaneText(0) == "Ready");
    OnIdle(0);
    {
      CCmdUI ui;
      ui.m_nID = ID_FILE_SAVE;
      ui.DoUpdate(main, TRUE);
      CHECK(ui.m_enabled == 1);
    }
    CHECK(tool_bar.SendMessage(TB_ISBUTTONENABLED, ID_FILE_SAVE) != 0); // the document handles it
    CHECK(status_bar.GetPaneText(1) == ((GetKeyState(VK_CAPITAL) & 1) ? "CAP" : ""));
    HMENU view_menu = GetSubMenu(main->m_hMenuDefault, 1);
    main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view_menu), 1);
    CHECK(GetMenuState(view_menu, ID_VIEW_STATUS_BAR, MF_BYCOMMAND) & MF_CHECKED);
    CHECK(GetMenuState(view_menu, ID_VIEW_TOOLBAR, MF_BYCOMMAND) & MF_CHECKED);
    mdi_command(main, ID_VIEW_STATUS_BAR);
    CHECK(!status_bar.IsWindowVisible());
    main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view_menu), 1);
    CHECK(!(GetMenuState(view_menu, ID_VIEW_STATUS_BAR, MF_BYCOMMAND) & MF_CHECKED));
    mdi_command(main, ID_VIEW_STATUS_BAR);
    CHECK(status_bar.IsWindowVisible());
    CMenu *file = CMenu::FromHandle(GetSubMenu(GetMenu(main->m_hWnd), 0));
    // Opening the popup lists the recent files in place of "Recent File".
    main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->GetSafeHmenu()), 0);
    char opened_item[MAX_PATH] = "";
    GetMenuStringA(file->GetSafeHmenu(), ID_FILE_MRU_FILE1 + 1, opened_item, sizeof opened_item, MF_BYCOMMAND);
    CHECK(std::string(opened_item) == "&2 a.tdc");
    CHECK(!(GetMenuState(file->GetSafeHmenu(), ID_FILE_MRU_FILE1 + 1, MF_BYCOMMAND) & MF_GRAYED));
    UpdateRecentFileMenu(file);
    char item[MAX_PATH] = "";
    GetMenuStringA(file->GetSafeHmenu(), ID_FILE_MRU_FILE1, item, sizeof item, MF_BYCOMMAND);
    CHECK(std::string(item) == "&1 b.tdc");

    main->MDICascade();
    wtest_pump_idle(300);
    if (CView *tv = main->GetActiveView()) {
      CScrollView *sv = static_cast<CScrollView *>(tv);
      sv->ScrollToPosition(CPoint(0, 0));
      mdi_tracker_checks(tv);
    }
    CreateDirectoryA(MDI_WIN(""), nullptr);
    CHECK(AfSaveWindowBitmap(main->m_hWnd, MDI_UNIX("appframe_mdi.bmp")));
    dprintf(report_fd, "screenshot: %s\n", MDI_UNIX("appframe_mdi.bmp"));

    // A three-page view printed to the printer on "FILE:": the output file
    // asked with the save dialog, ghostscript counts the pages and finds
    // each page's text.
    if (auto *pv = static_cast<MdiView *>(main->GetActiveView())) {
      std::remove(MDI_UNIX("appframe_print.ps"));
      mdi_answers.save_path = MDI_WIN("appframe_print.ps");
      mdi_answers.file_dialogs.clear();
      mdi_command(main, ID_FILE_PRINT);
      CHECK(mdi_answers.print_dialogs == 1);
      CHECK(mdi_answers.file_dialogs == std::vector<std::string>({"Output.prn"}));
      CHECK(pv->begun == 1 && pv->ended == 1 && pv->printed == 3);
      CHECK(pv->main_disabled_while_printing);
      CHECK(main->IsWindowEnabled());
      std::string ps = MDI_UNIX("appframe_print.ps");
      std::string boxes = mdi_run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + ps + "'");
      CHECK(mdi_count(boxes, "%%HiResBoundingBox:") == 3);
      std::string text = wtest_printed_text(ps);
      for (const char *page : {"Page 1 text", "Page 2 text", "Page 3 text"}) {
        CHECK(text.find(page) != std::string::npos);
        if (text.find(page) == std::string::npos)
          dprintf(report_fd, "not in the printed text: %s\n%s\n", page, text.c_str());
      }
      dprintf(report_fd, "printed: %s\n", ps.c_str());

      // Preview: pages through the view, next, previous, two pages, close.
      pv->begun = pv->ended = pv->printed = 0;
      mdi_command(main, ID_FILE_PRINT_PREVIEW);
      CPreviewView *pre = AfGetPreviewView();
      CHECK(pre != nullptr);
      if (pre) {
        wtest_pump_idle(200);
        CHECK(pv->begun == 1 && pv->printed >= 1);
        CHECK(pre->GetCurrentPage() == 1 && pre->GetPagesShown() == 1);
        pre->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_NEXT);
        CHECK(pre->GetCurrentPage() == 2);
        pre->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_NUMPAGE);
        CHECK(pre->GetPagesShown() == 2);
        pre->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_NEXT); // pages 2 and 3 shown: no further
        CHECK(pre->GetCurrentPage() == 2);
        CHECK(!IsWindowEnabled(GetDlgItem(pre->m_hWnd, AFX_ID_PREVIEW_NEXT)));
        pv->printed = 0;
        pre->UpdateWindow();
        CHECK(pv->printed == 2);
        CRect left = pre->GetPageRect(0), right = pre->GetPageRect(1);
        CHECK(!left.IsRectEmpty() && right.left > left.right);
        wtest_pump_idle(300);
        COLORREF inside = 0;
        CRect page0 = pre->GetPageRect(0);
        CPoint probe(page0.left + page0.Width() / 2, page0.top + 5);
        pre->ClientToScreen(&probe);
        CRect wr;
        main->GetWindowRect(&wr);
        CHECK(wtest_save_window_bmp(main->m_hWnd, MDI_UNIX("appframe_preview.bmp"), probe.x - wr.left,
                                    probe.y - wr.top, &inside));
        CHECK(inside == RGB(255, 255, 255)); // the page is shown
        dprintf(report_fd, "screenshot: %s\n", MDI_UNIX("appframe_preview.bmp"));
        pre->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_PREV);
        CHECK(pre->GetCurrentPage() == 1);
        pre->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE);
        CHECK(AfGetPreviewView() == nullptr);
        CHECK(pv->ended == 1);
      }
    }

    // Ten more documents, one titled in Greek: the Window menu's "More
    // Windows..." box lists every child, the Greek title with its glyphs.
    {
      std::vector<CDocument *> more;
      for (int i = 0; i < 10; ++i) {
        mdi_command(main, ID_FILE_NEW);
        POSITION p = tmpl->GetFirstDocPosition();
        CDocument *last = nullptr;
        while (p)
          last = tmpl->GetNextDoc(p);
        more.push_back(last);
      }
      const std::string greek = "\xCE\xBC\xCE\xB5\xCE\xBB\xCE\xAD\xCF\x84\xCE\xB5\xCF\x82"; // μελέτες
      more.front()->SetTitle(greek.c_str());
      wtest_pump_idle(200);
      // The item as the menu bar has it (the menu is as opening it shows it).
      UINT more_id = 0;
      HMENU bar = GetMenu(main->m_hWnd);
      for (int m = 0; bar && m < GetMenuItemCount(bar) && !more_id; ++m) {
        HMENU sub = GetSubMenu(bar, m);
        main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), m);
        for (int k = 0; sub && k < GetMenuItemCount(sub); ++k) {
          char text[64] = "";
          GetMenuStringA(sub, k, text, sizeof text, MF_BYPOSITION);
          if (std::strstr(text, "More Windows"))
            more_id = GetMenuItemID(sub, k);
        }
      }
      CHECK(more_id != 0);
      SetTimer(nullptr, 0, 100, mdi_more_timer);
      if (more_id)
        mdi_command(main, more_id);
      CHECK(mdi_more.seen);
      bool listed = false;
      for (const auto &item : mdi_more.items) {
        CHECK(item.second == 0);
        if (item.second != 0)
          dprintf(report_fd, "More Windows item drawn with %d boxes: %s\n", item.second, item.first.c_str());
        listed = listed || item.first == greek;
      }
      CHECK(listed);
      CHECK(mdi_more.items.size() >= 10);
      dprintf(report_fd, "screenshot: %s\n", MDI_UNIX("appframe_more_windows.bmp"));
      for (CDocument *d : more)
        if (d) {
          d->SetModifiedFlag(FALSE);
          d->OnCloseDocument();
        }
      wtest_pump_idle(100);
    }

    // The save question: Cancel keeps the document; No closes it unsaved.
    doc2->SetModifiedFlag();
    CMDIChildWnd *c2 = nullptr;
    {
      POSITION p = doc2->GetFirstViewPosition();
      CView *v = doc2->GetNextView(p);
      c2 = static_cast<CMDIChildWnd *>(v->GetParentFrame());
    }
    mdi_answers.prompts.clear();
    mdi_answers.replies = {IDCANCEL};
    c2->SendMessage(WM_CLOSE);
    CHECK(mdi_answers.prompts == std::vector<UINT>({AF_IDP_ASK_TO_SAVE}));
    docs = 0;
    for (POSITION p = tmpl->GetFirstDocPosition(); p; tmpl->GetNextDoc(p))
      docs++;
    CHECK(docs == 3);
    mdi_answers.replies = {IDNO};
    c2->SendMessage(WM_CLOSE);
    wtest_pump_idle(100);
    docs = 0;
    for (POSITION p = tmpl->GetFirstDocPosition(); p; tmpl->GetNextDoc(p))
      docs++;
    CHECK(docs == 2);

    // At exit: document 1 (modified) asks; Yes saves it. Document 3 is not
    // modified and asks nothing.
    mdi_answers.prompts.clear();
    mdi_answers.replies = {IDYES};
    doc1->note = "third";
    main->PostMessage(WM_CLOSE);
    return TRUE;
  }

  int ExitInstance() override {
    CHECK(mdi_answers.prompts == std::vector<UINT>({AF_IDP_ASK_TO_SAVE}));
    std::string last = test_support::file_bytes(MDI_UNIX("a.tdc"));
    CHECK(last.size() > 12 && last.substr(last.size() - 12) == std::string("\x05third\x05label"));
    CHECK(AfCaughtExceptions() == 0);
    AfSetModalHook(nullptr, nullptr);
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_framework_appframe_mdi", wtest::failures);
    CWinApp::ExitInstance();
    return wtest::failures ? 1 : 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MdiApp, CWinApp)
  ON_COMMAND(ID_AF_CMD_APPONLY, OnAppCmd)
END_MESSAGE_MAP()

MdiApp mdi_app;

} // namespace
