// Windowed checks of windows and message maps: window messages reaching
// their handlers with their parameters cracked, default handling, command
// routing from a frame's menu and accelerators to the frame and on to the
// application, menu item states from state handlers (disabled without a
// handler, a disabled command refused), a control handling its own
// notification (reflection) before its parent, WM_NOTIFY entries and an
// _EX entry that passes, subclassing a control, a frame that deletes
// itself, mapping modes (DPtoLP/LPtoDP), menus (load, submenus, queries,
// append, delete, a popup menu closed from a timer or answered through the
// modal seam) and drawing objects.
#include "appframe.h"

#include "../../../gui/wtest_util.h"
#include "wtest_afres.h"
#include "profile.h"

#include <cstdio>
#include <cstring>

#include <stdexcept>
#include <string>

namespace {

using wtest::report_fd;
// Handlers of the probe window, the button, the frame and the application append a tag ending in a
// semicolon here, so one string compare proves both which handlers ran and in what order. A check
// clears it just before the action it measures.
std::string wnd_log;

// ---- a window with message handlers -------------------------------------------------------------------

class ProbeWnd : public CWnd {
public:
  // The sizes start at -1, which no client area can have, so a WM_SIZE that does not arrive fails
  // the comparison with the client rectangle.
  int created = 0, painted = 0, timer_id = 0, size_cx = -1, size_cy = -1, char_code = 0;
  CPoint click;
  LRESULT user_result = 0;
  // Runs inside CreateEx, before that call returns. The base class result must be passed on, since
  // -1 from WM_CREATE makes the creation fail.
  afx_msg int OnCreate(LPCREATESTRUCTA cs) {
    created++;
    CHECK(cs && std::string(cs->lpszName) == "probe");
    return CWnd::OnCreate(cs);
  }
  // The CPaintDC is needed for more than drawing: it validates the update region, and without that
  // Windows would keep asking for WM_PAINT.
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    painted++;
    dc.FillSolidRect(0, 0, 10, 10, RGB(255, 0, 0));
  }
  afx_msg void OnSize(UINT, int cx, int cy) {
    size_cx = cx;
    size_cy = cy;
  }
  // Kills its own timer, so the id is recorded from a single shot and no later pump is disturbed
  // by it.
  afx_msg void OnTimer(UINT_PTR id) {
    timer_id = static_cast<int>(id);
    KillTimer(id);
  }
  afx_msg void OnLButtonDown(UINT, CPoint p) { click = p; }
  afx_msg void OnChar(UINT ch, UINT, UINT) { char_code = static_cast<int>(ch); }
  // Weighs the two parameters differently, so swapped or lost ones show in the answer: 4 and 2
  // give 42, while 2 and 4 would give 24.
  afx_msg LRESULT OnUser(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w * 10 + l); }
  afx_msg void OnButton() { wnd_log += "parent-click;"; }
  afx_msg LRESULT OnThrow(WPARAM, LPARAM) { throw std::runtime_error("handler failed"); }
  afx_msg void OnTreeSel(NMHDR *, LRESULT *r) {
    wnd_log += "tree-sel;";
    *r = 0;
  }
  // FALSE means not handled, so the search goes on to the next entry for the same notification.
  // The logged id is the control's, 2003 for the tree.
  afx_msg BOOL OnTreeExPass(UINT id, NMHDR *, LRESULT *) {
    wnd_log += "ex-pass" + std::to_string(id) + ";";
    return FALSE;
  }
  DECLARE_MESSAGE_MAP()
};

// Order matters for the two tree entries: the _EX entry has to stand before the plain one, which
// would otherwise take the notification first. Button 2002 is also mapped to OnButton, so a click
// that wrongly reached the parent would be logged.
BEGIN_MESSAGE_MAP(ProbeWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_WM_TIMER()
  ON_WM_LBUTTONDOWN()
  ON_WM_CHAR()
  ON_MESSAGE(WM_USER + 5, OnUser)
  ON_MESSAGE(WM_USER + 6, OnThrow)
  ON_BN_CLICKED(2001, OnButton)
  ON_BN_CLICKED(2002, OnButton)
  ON_NOTIFY_EX(TVN_SELCHANGEDA, 2003, OnTreeExPass)
  ON_NOTIFY(TVN_SELCHANGEDA, 2003, OnTreeSel)
END_MESSAGE_MAP()

// A button that handles its own click.
class SelfButton : public CButton {
public:
  int clicks = 0;
  // Reached through the reflected entry, which names no control id because the button is the
  // sender itself.
  afx_msg void OnClicked() {
    clicks++;
    wnd_log += "self-click;";
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SelfButton, CButton)
  ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

void wnd_check_messages() {
  ProbeWnd w;
  CHECK(w.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                   nullptr, nullptr));
  CHECK(w.created == 1);
  CHECK(CWnd::FromHandlePermanent(w.m_hWnd) == &w);
  // The same class name for the same traits.
  CHECK(std::string(AfxRegisterWndClass(CS_DBLCLKS)) == AfxRegisterWndClass(CS_DBLCLKS));
  CRect client;
  w.GetClientRect(&client);
  // OnSize stores what WM_SIZE carried, which is the client area and not the 300 by 200 outer size
  // given at creation.
  CHECK(w.size_cx == client.Width() && w.size_cy == client.Height());
  // UpdateWindow sends WM_PAINT at once instead of waiting for the queue. The count is checked as
  // at least one because the system may ask for more than one painting.
  w.UpdateWindow();
  CHECK(w.painted >= 1);
  // Started early but seen late: timer messages come through the queue, so OnTimer does not run
  // until the pump further down, and the direct sends in between are not mixed with it.
  w.SetTimer(7, 10);
  SendMessageA(w.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 34));
  CHECK(w.click == CPoint(12, 34));
  // Coordinates travel as 16-bit words, so -3 is packed as 0xFFFD. The cracker has to extend the
  // sign; read as unsigned it would give 65533.
  SendMessageA(w.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-3), 5));
  CHECK(w.click == CPoint(-3, 5));
  SendMessageA(w.m_hWnd, WM_CHAR, 'q', 1);
  CHECK(w.char_code == 'q');
  CHECK(SendMessageA(w.m_hWnd, WM_USER + 5, 4, 2) == 42);
  // A handler's exception stops at the window procedure: answered with 0,
  // counted, and the window goes on working.
  int caught = AfCaughtExceptions();
  CHECK(SendMessageA(w.m_hWnd, WM_USER + 6, 0, 0) == 0);
  CHECK(AfCaughtExceptions() == caught + 1);
  CHECK(SendMessageA(w.m_hWnd, WM_USER + 5, 1, 1) == 11);
  // No entry: the default procedure answers (the window text).
  char title[16] = "";
  SendMessageA(w.m_hWnd, WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title));
  CHECK(std::string(title) == "probe");
  wtest_pump_idle(60);
  CHECK(w.timer_id == 7);

  // A plain button notifies its parent; a subclassed one handles its own
  // click first (reflection), so the parent does not see it.
  CButton plain;
  SelfButton self;
  CHECK(plain.Create("plain", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 5, 80, 30), &w, 2001));
  // Made with the plain Win32 call so that no object is bound to the window yet. For a child
  // window the menu argument carries the control id, which SubclassDlgItem then uses to find it.
  HWND raw = CreateWindowExA(0, "BUTTON", "self", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 90, 5, 80, 25, w.m_hWnd,
                             reinterpret_cast<HMENU>(2002), nullptr, nullptr);
  CHECK(self.SubclassDlgItem(2002, &w));
  CHECK(self.m_hWnd == raw);
  wnd_log.clear();
  // BM_CLICK acts out a press and release, and the button then sends BN_CLICKED to its parent.
  // Both clicks are finished when the sends return, so no pump is needed.
  SendMessageA(plain.m_hWnd, BM_CLICK, 0, 0);
  SendMessageA(self.m_hWnd, BM_CLICK, 0, 0);
  CHECK(wnd_log == "parent-click;self-click;");
  CHECK(self.clicks == 1);

  // WM_NOTIFY: the _EX entry passes, the plain one takes it.
  CTreeCtrl tree;
  CHECK(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASLINES, CRect(5, 40, 200, 150), &w, 2003));
  HTREEITEM root = tree.InsertItem("root");
  HTREEITEM child = tree.InsertItem("child", root);
  CHECK(tree.GetCount() == 2u);
  CHECK(tree.GetChildItem(root) == child && tree.GetParentItem(child) == root);
  CHECK(tree.GetItemText(child) == "child");
  CHECK(tree.SetItemData(child, 99) && tree.GetItemData(child) == 99u);
  // Drops whatever filling the tree may have logged, so the text below comes from the selection
  // alone.
  wnd_log.clear();
  // The tree sends its notification during this call. Both entries run for it, the passing one
  // first.
  tree.SelectItem(child);
  CHECK(wnd_log == "ex-pass2003;tree-sel;");
  CHECK(tree.GetSelectedItem() == child);

  // Unbinding a subclassed control gives back its own procedure.
  CHECK(self.UnsubclassWindow() == raw);
  CHECK(CWnd::FromHandlePermanent(raw) == nullptr);
  // The raw button is still a child window after the unbinding and goes with its parent here, as
  // do the plain button and the tree. The wrapper objects are still alive at this point, and the
  // window's handle must read null afterwards.
  w.DestroyWindow();
  CHECK(w.m_hWnd == nullptr);
}

// ---- command routing -------------------------------------------------------------------------------------

bool frame_deleted = false;

// A frame with a handler for each kind of outcome: a plain command, one that its state handler
// disables, and one that is checked and renamed. It is made with new, because it deletes itself
// when its window goes.
class RouteFrame : public CFrameWnd {
public:
  // The flag is a global because the object cannot be asked once it is gone.
  ~RouteFrame() override { frame_deleted = true; }
  afx_msg void OnFrameCmd() { wnd_log += "frame;"; }
  // Must not run: its tag would show that a disabled command got through.
  afx_msg void OnOffCmd() { wnd_log += "off-ran;"; }
  // Serves two paths: it greys the item when the menu opens, and it is asked before a WM_COMMAND
  // is carried out.
  afx_msg void OnUpdateOff(CCmdUI *ui) { ui->Enable(FALSE); }
  // Does not call Enable; the item is enabled because the map also holds a command handler for it.
  afx_msg void OnUpdateChecked(CCmdUI *ui) {
    ui->SetCheck(1);
    ui->SetText("&Checked now");
  }
  afx_msg void OnCheckedCmd() { wnd_log += "checked;"; }
  DECLARE_MESSAGE_MAP()
};

// ID_AF_CMD_APP and ID_AF_CMD_NONE are left out of this map on purpose of the checks: the first
// has to travel on to the application, the second must find no handler anywhere.
BEGIN_MESSAGE_MAP(RouteFrame, CFrameWnd)
  ON_COMMAND(ID_AF_CMD_FRAME, OnFrameCmd)
  ON_COMMAND(ID_AF_CMD_OFF, OnOffCmd)
  ON_UPDATE_COMMAND_UI(ID_AF_CMD_OFF, OnUpdateOff)
  ON_COMMAND(ID_AF_CMD_CHECKED, OnCheckedCmd)
  ON_UPDATE_COMMAND_UI(ID_AF_CMD_CHECKED, OnUpdateChecked)
END_MESSAGE_MAP()

class WindowsTestApp : public CWinApp {
public:
  WindowsTestApp() : CWinApp("Window checks") {}
  afx_msg void OnAppCmd() { wnd_log += "app;"; }
  BOOL InitInstance() override;
  // Runs after the checks; turns the failure count into the result, 1 for any failure and 0 for
  // none.
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_framework_appframe_windows", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
  DECLARE_MESSAGE_MAP()
};

// ID_AF_CMD_FRAME is mapped here too, so the frame's tag in the log proves that the frame is asked
// before the application.
BEGIN_MESSAGE_MAP(WindowsTestApp, CWinApp)
  ON_COMMAND(ID_AF_CMD_APP, OnAppCmd)
  ON_COMMAND(ID_AF_CMD_FRAME, OnAppCmd)
END_MESSAGE_MAP()

// What a popup menu's run showed the seam, and the command it answers.
struct WndPopupAnswer {
  UINT answer = 0;
  int kind = 0;
  UINT id = 0;
  CWnd *owner = nullptr;
};
// The hook is installed with a null context, so both directions go through this global: the answer
// in, and what the run described out.
WndPopupAnswer wnd_popup;

// Notes the run's description before answering. AF_HOOK_ANSWER tells the seam that the result has
// been filled in, so the choice comes from here and not from a user.
int wnd_popup_hook(AfModalRun *run, int, void *) {
  wnd_popup.kind = run->kind;
  wnd_popup.id = run->id;
  wnd_popup.owner = run->wnd;
  run->result = wnd_popup.answer;
  return AF_HOOK_ANSWER;
}

// A timer without a window gets its id from the system, so it is killed by the id passed in. It
// would fire again otherwise and could close a later menu. The menu's own message loop delivers
// this call.
void CALLBACK wnd_end_menu(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  EndMenu();
}

// Takes the application because command routing, accelerators and the main window pointer all pass
// through it. The steps share one frame, and the last one destroys it.
void wnd_check_routing(CWinApp *app) {
  frame_deleted = false;
  RouteFrame *frame = new RouteFrame;
  CHECK(frame->Create(nullptr, "Routing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 420, 320), nullptr,
                      MAKEINTRESOURCEA(IDM_AF_MAIN)));
  CHECK(frame->LoadAccelTable(IDA_AF_MAIN));
  app->m_pMainWnd = frame;
  // Kept apart from the frame, which is already freed when IsWindow is asked at the end.
  HWND h = frame->m_hWnd;
  const struct {
    UINT id;
    const char *log;
  } cases[] = {
      {ID_AF_CMD_FRAME, "frame;"},   // the frame's own, not the application's
      {ID_AF_CMD_APP, "app;"},       // routed on to the application
      {ID_AF_CMD_NONE, ""},          // nobody
      {ID_AF_CMD_OFF, ""},           // its state handler disables it: refused
      {ID_AF_CMD_CHECKED, "checked;"},
  };
  for (const auto &c : cases) {
    wnd_log.clear();
    // High word and last parameter are both zero, which marks the command as coming from a menu
    // and not from a control.
    SendMessageA(h, WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
    CHECK(wnd_log == c.log);
    if (wnd_log != c.log)
      dprintf(report_fd, "command %u gave \"%s\"\n", c.id, wnd_log.c_str());
  }
  // An accelerator through the application's loop.
  wnd_log.clear();
  MSG m = {};
  m.hwnd = h;
  m.message = WM_KEYDOWN;
  m.wParam = 'F';
  SetFocus(h);
  // Accelerators look at the thread's key state for the Ctrl key, and a hand-made key message does
  // not change that state. The high bit, 0x80, means held down.
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  // A nonzero result means the key was taken as an accelerator. Otherwise it goes the ordinary
  // way, as a message loop would send it.
  if (!app->PreTranslateMessage(&m)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  // Released again, or later checks would run with Ctrl held down.
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  wtest_pump_idle(30);
  CHECK(wnd_log == "frame;");

  // Menu item states when the popup opens.
  CMenu *bar = frame->GetMenu();
  CHECK(bar && bar->GetMenuItemCount() == 1u);
  CMenu *file = bar->GetSubMenu(0);
  CHECK(file && file->GetMenuItemCount() == 7u);
  // Sent by hand, this runs the state handlers as opening the popup would, without showing a menu.
  // The states read below depend on it.
  SendMessageA(h, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
  const struct {
    UINT id;
    bool enabled;
    bool checked;
  } states[] = {{ID_AF_CMD_FRAME, true, false}, {ID_AF_CMD_APP, true, false}, {ID_AF_CMD_NONE, false, false},
                {ID_AF_CMD_OFF, false, false},  {ID_AF_CMD_CHECKED, true, true}};
  for (const auto &s : states) {
    UINT st = file->GetMenuState(s.id, MF_BYCOMMAND);
    CHECK(((st & MF_GRAYED) == 0) == s.enabled);
    CHECK(((st & MF_CHECKED) != 0) == s.checked);
  }
  CString text;
  // The text comes from OnUpdateChecked, so this shows that a state handler can rename an item as
  // well as mark it.
  CHECK(file->GetMenuString(ID_AF_CMD_CHECKED, text, MF_BYCOMMAND) > 0 && text == "&Checked now");
  CHECK(file->GetMenuItemID(2) == 0u);                       // separator
  CHECK(file->GetMenuItemID(6) == static_cast<UINT>(-1));    // submenu
  CHECK(file->GetSubMenu(6) && file->GetSubMenu(6)->GetMenuItemID(0) == ID_AF_CMD_NAME);
  CHECK(file->AppendMenu(MF_STRING, 32900, "&Appended"));
  CHECK(file->GetMenuItemCount() == 8u && file->GetMenuItemID(7) == 32900u);
  CHECK(file->DeleteMenu(32900, MF_BYCOMMAND));
  CHECK(file->GetMenuItemCount() == 7u);

  // A popup menu left from a timer: no command.
  CMenu popup;
  CHECK(popup.CreatePopupMenu());
  popup.AppendMenu(MF_STRING, 32901, "&One");
  // The timer has to be set before the menu is opened, because TrackPopupMenu does not return
  // until the menu closes.
  SetTimer(nullptr, 0, 150, wnd_end_menu);
  wnd_log.clear();
  // With TPM_RETURNCMD the result is the chosen command id, so a menu closed without a choice
  // gives 0, which equals FALSE.
  CHECK(popup.TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN, 100, 100, frame) == FALSE);

  // The file menu answered through the modal seam: the run names the menu's
  // first command and its owner; an enabled item's command is the choice, a
  // disabled item, a command not in the menu or no answer chooses nothing.
  const struct {
    // With TPM_RETURNCMD the command id is the result and nothing reaches the frame. Without it
    // the result just says whether something was chosen, and the command arrives as a message.
    UINT answer;
    UINT flags;
    BOOL result;
    const char *log;
  } answers[] = {
      {ID_AF_CMD_FRAME, TPM_RETURNCMD, static_cast<BOOL>(ID_AF_CMD_FRAME), ""},
      {ID_AF_CMD_OFF, TPM_RETURNCMD, 0, ""},
      {32999, TPM_RETURNCMD, 0, ""},
      {0, TPM_RETURNCMD, 0, ""},
      {ID_AF_CMD_FRAME, TPM_RIGHTBUTTON, TRUE, "frame;"}, // posted to the owner
      {ID_AF_CMD_OFF, TPM_RIGHTBUTTON, FALSE, ""},
  };
  for (const auto &a : answers) {
    // Sets the answer and resets kind, id and owner, so values left by the pass before cannot
    // satisfy the checks below.
    wnd_popup = WndPopupAnswer{a.answer};
    AfModalHook old_hook = nullptr;
    void *old_context = nullptr;
    AfSetModalHook(wnd_popup_hook, nullptr, &old_hook, &old_context);
    wnd_log.clear();
    BOOL got = file->TrackPopupMenu(a.flags, 100, 100, frame);
    // Put back straight after the call, so the hook does not answer any later modal run.
    AfSetModalHook(old_hook, old_context);
    // The chosen command is posted, so the log stays empty until the queue has been worked off.
    wtest_pump_idle(30);
    CHECK(got == a.result);
    CHECK(wnd_log == a.log);
    CHECK(wnd_popup.kind == AF_RUN_POPUP_MENU);
    CHECK(wnd_popup.id == file->GetMenuItemID(0));
    CHECK(wnd_popup.owner == frame);
    if (got != a.result || wnd_log != a.log)
      dprintf(report_fd, "popup answer %u gave %d \"%s\"\n", a.answer, got, wnd_log.c_str());
  }

  // Closing the frame destroys it; it deletes itself; the main window goes.
  SendMessageA(h, WM_CLOSE, 0, 0);
  CHECK(!IsWindow(h));
  CHECK(frame_deleted);
  CHECK(app->m_pMainWnd == nullptr);
  MSG quit;
  // Closing the main window posted WM_QUIT. It is taken out of the queue here, as a message loop
  // run later would otherwise end at once.
  CHECK(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// ---- drawing ---------------------------------------------------------------------------------------------------

void wnd_check_mapping() {
  CDC dc;
  CHECK(dc.CreateCompatibleDC(nullptr));
  // Each axis follows device = (logical - window origin) * viewport extent / window extent +
  // viewport origin. In the fourth row x is (20 - 10) * 4 / 2 + 50 = 70 and y is (5 - 0) * 8 / 2 +
  // 60 = 80.
  const struct {
    int mode;
    CPoint window_org, viewport_org;
    CSize window_ext, viewport_ext;
    CPoint logical, device;
  } cases[] = {
      {MM_TEXT, {0, 0}, {0, 0}, {1, 1}, {1, 1}, {10, 20}, {10, 20}},
      {MM_TEXT, {5, 5}, {100, 0}, {1, 1}, {1, 1}, {10, 20}, {105, 15}},
      {MM_ANISOTROPIC, {0, 0}, {0, 0}, {100, 100}, {300, -200}, {10, 20}, {30, -40}},
      {MM_ANISOTROPIC, {10, 0}, {50, 60}, {2, 2}, {4, 8}, {20, 5}, {70, 80}},
      {MM_ISOTROPIC, {0, 0}, {0, 0}, {100, 100}, {200, 200}, {7, 9}, {14, 18}},
  };
  for (const auto &c : cases) {
    dc.SetMapMode(c.mode);
    // MM_TEXT has fixed extents, so there is nothing to set. For MM_ISOTROPIC the window extent
    // has to come first, because setting the viewport extent adjusts it to keep both axes at one
    // scale.
    if (c.mode != MM_TEXT) {
      dc.SetWindowExt(c.window_ext);
      dc.SetViewportExt(c.viewport_ext);
    }
    dc.SetWindowOrg(c.window_org);
    dc.SetViewportOrg(c.viewport_org);
    CHECK(dc.GetMapMode() == c.mode);
    CPoint p = c.logical;
    dc.LPtoDP(&p);
    CHECK(p == c.device);
    // The way back is exact because every row divides without remainder; a new row needs numbers
    // that do so too.
    dc.DPtoLP(&p);
    CHECK(p == c.logical);
    // The corners are converted without being sorted. In the row with the negative extent the top
    // becomes -40 and the bottom -60, so a sorted rectangle would fail this check.
    CRect r(c.logical, CSize(10, 10));
    dc.LPtoDP(&r);
    CHECK(r.TopLeft() == c.device);
  }
  // A size converts without the origins.
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(1, 1);
  dc.SetViewportExt(3, 2);
  // Chosen so that a wrongly applied origin shows: a point (10, 10) would become (-120, -80),
  // while the size becomes (30, 20).
  dc.SetWindowOrg(50, 50);
  CSize s(10, 10);
  dc.LPtoDP(&s);
  CHECK(s == CSize(30, 20));
  dc.DPtoLP(&s);
  CHECK(s == CSize(10, 10));

  // Drawing objects selected and given back.
  dc.SetMapMode(MM_TEXT);
  dc.SetWindowOrg(0, 0);
  dc.SetViewportOrg(0, 0);
  CBitmap bmp;
  CClientDC screen(nullptr);
  // Made to match the screen and not the memory DC, which starts with a monochrome bitmap; a
  // bitmap matching that one would lose the colours read below.
  CHECK(bmp.CreateCompatibleBitmap(&screen, 20, 20));
  BITMAP info;
  CHECK(bmp.GetBitmap(&info) && info.bmWidth == 20);
  CBitmap *old_bmp = dc.SelectObject(&bmp);
  CHECK(old_bmp != nullptr);
  CPen pen(PS_SOLID, 1, RGB(0, 0, 255));
  CBrush brush(RGB(0, 255, 0));
  CPen *old_pen = dc.SelectObject(&pen);
  CBrush *old_brush = dc.SelectObject(&brush);
  // The right and bottom edges are excluded, so the shape fills the 20 by 20 bitmap exactly. The
  // corner pixel shows the pen, the middle one the brush.
  dc.Rectangle(0, 0, 20, 20);
  CHECK(dc.GetPixel(0, 0) == RGB(0, 0, 255));
  CHECK(dc.GetPixel(10, 10) == RGB(0, 255, 0));
  dc.FillSolidRect(CRect(2, 2, 4, 4), RGB(255, 0, 0));
  CHECK(dc.GetPixel(3, 3) == RGB(255, 0, 0));
  CFont font;
  // The size is in tenths of a point, so 100 asks for 10 points. A negative height in the LOGFONT
  // means character height rather than cell height.
  CHECK(font.CreatePointFont(100, "Arial", &screen));
  LOGFONTA lf;
  CHECK(font.GetLogFont(&lf) && lf.lfHeight < 0);
  CFont *old_font = dc.SelectObject(&font);
  CHECK(dc.GetTextExtent("Wide text").cx > dc.GetTextExtent("W").cx);
  // A GDI object must not be deleted while it is selected, and the locals declared after the DC
  // are destroyed before it. So the old objects go back in first.
  dc.SelectObject(old_font);
  dc.SelectObject(old_pen);
  dc.SelectObject(old_brush);
  dc.SelectObject(old_bmp);
}

// ---- strings, geometry, profile, command line -------------------------------------------------------------

void wnd_check_strings() {
  CString s("  Study Report  ");
  s.Trim();
  CHECK(s == "Study Report");
  // Out-of-range arguments are cut to the text: a start past the end or a negative count gives an
  // empty string, and a count that is too large gives the whole one.
  const struct {
    CString got;
    const char *want;
  } cases[] = {
      {s.Left(5), "Study"},         {s.Right(6), "Report"},      {s.Mid(6), "Report"},
      {s.Mid(6, 3), "Rep"},         {s.Mid(40), ""},             {s.Left(-1), ""},
      {s.Right(99), "Study Report"}, {s.SpanExcluding(" "), "Study"}, {CString('x', 3), "xxx"},
      {CString("ab") + "cd" + 'e', "abcde"},
  };
  for (const auto &c : cases)
    CHECK(c.got == c.want);
  CHECK(s.Find('R') == 6 && s.Find("port") == 8 && s.Find('z') == -1 && s.ReverseFind('t') == 11);
  CHECK(s.CompareNoCase("study report") == 0 && s.Compare("Study") > 0);
  CString t = "a,b,,c";
  CHECK(t.Replace(",", ";") == 3 && t == "a;b;;c");
  CHECK(t.Remove(';') == 3 && t == "abc");
  t.MakeUpper();
  CHECK(t == "ABC");
  t.Format("%s=%d (%.2f)", "n", 7, 0.5);
  CHECK(t == "n=7 (0.50)");
  // Gives direct access to the characters, bypassing the string's own length. ReleaseBuffer must
  // follow, to take the new length from the terminator.
  char *buf = t.GetBuffer(20);
  std::strcpy(buf, "raw");
  t.ReleaseBuffer();
  CHECK(t == "raw" && t.GetLength() == 3);

  CRect r(10, 20, 110, 70);
  CHECK(r.Width() == 100 && r.Height() == 50 && r.CenterPoint() == CPoint(60, 45));
  // The left and top edges belong to the rectangle, the right and bottom ones do not.
  CHECK(r.PtInRect(CPoint(10, 20)) && !r.PtInRect(CPoint(110, 20)));
  r.OffsetRect(5, -5);
  r.InflateRect(1, 2);
  // The offset gives (15, 15, 115, 65); growing by 1 and 2 on each side then gives (14, 13, 116,
  // 67).
  CHECK(r == CRect(14, 13, 116, 67));
  CRect n(5, 5, 1, 1);
  n.NormalizeRect();
  CHECK(n == CRect(1, 1, 5, 5));
  CRect i;
  CHECK(i.IntersectRect(CRect(0, 0, 10, 10), CRect(5, 5, 20, 20)) && i == CRect(5, 5, 10, 10));
  CHECK(CPoint(3, 4) - CPoint(1, 1) == CSize(2, 3));
}

void wnd_check_profile(CWinApp *app) {
  CreateDirectoryA(TEST_ARTEFACT_DIR, nullptr);
  static const char ini[] = TEST_ARTEFACT_DIR "/appframe_profile.ini";
  // A file left by an earlier run would hold the values, and the defaults asked for next would not
  // be seen.
  std::remove(ini);
  app->m_pszProfileName = ini;
  CHECK(app->GetProfileInt("Settings", "Count", 17) == 17u);
  CHECK(app->GetProfileString("Settings", "Name", "none") == "none");
  CHECK(app->WriteProfileInt("Settings", "Count", 4));
  CHECK(app->WriteProfileString("Settings", "Name", "Sales study"));
  CHECK(app->GetProfileInt("Settings", "Count", 17) == 4u);
  CHECK(app->GetProfileString("Settings", "Name") == "Sales study");
  // Recent files: newest first, no repeats, at most four, kept in the file.
  app->LoadStdProfileSettings(4);
  CHECK(app->GetRecentFileCount() == 0);
  // A.HCS matches a.hcs without regard to case, moves to the front and keeps the new spelling. The
  // list then reads e, d, A, c, and b has dropped off the end.
  for (const char *f : {"a.hcs", "b.hcs", "c.hcs", "A.HCS", "d.hcs", "e.hcs"})
    app->AddToRecentFileList(f);
  CHECK(app->GetRecentFileCount() == 4);
  CHECK(app->GetRecentFile(0) == "e.hcs" && app->GetRecentFile(3) == "c.hcs");
  app->SaveStdProfileSettings();
  app->LoadStdProfileSettings(4);
  CHECK(app->GetRecentFileCount() == 4 && app->GetRecentFile(1) == "d.hcs");
  char value[64] = "";
  // Reads the file itself, past the application's list. Its keys count from 1, so File3 is the
  // entry at index 2.
  profile_GetPrivateString("Recent File List", "File3", "", value, sizeof value, ini);
  CHECK(std::string(value) == "A.HCS");
  app->m_pszProfileName = nullptr;
}

void wnd_check_command_line(CWinApp *app) {
  const struct {
    const char *line;
    int shell;
    const char *file;
    BOOL processed;
  } cases[] = {
      {"", CCommandLineInfo::FileNew, "", TRUE},
      {"\"C:\\my studies\\s.hcs\"", CCommandLineInfo::FileOpen, "C:\\my studies\\s.hcs", FALSE},
      {"/p s.hcs", CCommandLineInfo::FilePrint, "s.hcs", FALSE},
      {"/unknown", CCommandLineInfo::FileNothing, "", FALSE},
  };
  char line[128];
  for (const auto &c : cases) {
    // The application is given a writable buffer, refilled for each row. It is a local, so the
    // pointer is cleared after the loop.
    std::strcpy(line, c.line);
    app->m_lpCmdLine = line;
    CCommandLineInfo info;
    app->ParseCommandLine(info);
    CHECK(info.m_nShellCommand == c.shell);
    CHECK(info.m_strFileName == c.file);
    CHECK(app->ProcessShellCommand(info) == c.processed);
  }
  app->m_lpCmdLine = nullptr;
  {
    // The constructor raises the count and the destructor lowers it, so the inner braces decide
    // when the cursor is given back.
    CWaitCursor wait;
    CHECK(app->m_nWaitCursorCount == 1);
  }
  CHECK(app->m_nWaitCursorCount == 0);
}

// Runs every group in turn and returns FALSE, so the application goes on to its exit without
// entering the main message loop. Groups that need queued messages pump them themselves.
BOOL WindowsTestApp::InitInstance() {
  wnd_check_strings();
  wnd_check_profile(this);
  wnd_check_command_line(this);
  wnd_check_messages();
  wnd_check_mapping();
  wnd_check_routing(this);
  return FALSE;
}

WindowsTestApp windows_app;

} // namespace
