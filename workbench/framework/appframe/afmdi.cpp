// Views, scroll views and the MDI frames: the main frame with its MDI
// client, child frames holding a document's view, the menu of the active
// document's template, window commands and the command route through the
// active view and document.
#include "afintern.h"
#include "wlglyph.h"

#include <algorithm>
#include <cstring>

namespace {

// Runs the windows of a multiple-document program, from the main frame down to the scrolled view.
// A command enters at the main frame, goes to the active child frame, on to that frame's active
// view and its document, and comes back to the main frame if none of them took it. Sizes flow down
// the same way: the main frame places its bars and the MDI client, a child frame fits its view,
// and a scroll view resets its bars. Views and child frames delete themselves once their window is
// gone, so they must be made with new.
const char *afm_view_class() {
  return AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorA(nullptr, IDC_ARROW),
                             reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
}
} // namespace

// ---- views --------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_MOUSEACTIVATE()
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

CView::~CView() {
  // A view deleted while still attached, for example one whose window was never made, must not
  // stay in the document's list of views.
  if (m_pDocument)
    m_pDocument->RemoveView(this);
}

// Climbs the chain of parent windows, so a view nested several windows deep still finds its frame.
// Only permanently bound objects are looked at, and null comes back when the view has no window or
// no frame lies above it.
CFrameWnd *CView::GetParentFrame() const {
  for (HWND h = m_hWnd ? ::GetParent(m_hWnd) : nullptr; h; h = ::GetParent(h)) {
    CWnd *w = CWnd::FromHandlePermanent(h);
    if (w && w->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
      return static_cast<CFrameWnd *>(w);
  }
  return nullptr;
}

// Fills in the class only when the caller named none. Its CS_HREDRAW and CS_VREDRAW styles repaint
// the whole view when its size changes.
BOOL CView::PreCreateWindow(CREATESTRUCTA &cs) {
  if (!cs.lpszClass)
    cs.lpszClass = afm_view_class();
  return TRUE;
}

int CView::OnCreate(LPCREATESTRUCTA cs) {
  if (CWnd::OnCreate(cs) == -1)
    return -1;
  // The creation parameter is cast unchecked: whoever creates a view must pass a CCreateContext or
  // null there. This is where a view made by CMDIChildWnd::LoadFrame gets joined to its document.
  auto *context = static_cast<CCreateContext *>(cs->lpCreateParams);
  if (context && context->m_pCurrentDoc)
    context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::PostNcDestroy() {
  if (m_pDocument) {
    // Kept in a local, as the document is still needed after the view has been taken off its list.
    CDocument *doc = m_pDocument;
    doc->RemoveView(this);
    // The last view of a document that deletes itself takes it along.
    if (doc->m_bAutoDelete && !doc->GetFirstViewPosition())
      doc->OnCloseDocument();
  }
  // The last use of the object; nothing may touch a member after this.
  delete this;
}

// The device context is prepared before drawing, so that OnDraw can work in logical coordinates; a
// scroll view shifts the origin by its scroll position in that step.
void CView::OnPaint() {
  CPaintDC dc(this);
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

// The first update goes through OnUpdate with no sender and no hint, so a view that overrides
// OnUpdate gets its first filling there too.
void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

// Without knowing what the hint means, the base view repaints everything, background included.
void CView::OnUpdate(CView *, LPARAM, CObject *) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL activate, CView *, CView *) {
  // Being told of a deactivation changes nothing here; the focus moves when another view is
  // activated.
  if (activate && m_hWnd)
    SetFocus();
}

void CView::OnPrepareDC(CDC *, CPrintInfo *) {}

// A click makes this the active view of its child frame, so that commands are routed to it from
// then on. The base class's answer about activating the window is returned unchanged.
int CView::OnMouseActivate(CWnd *top, UINT hit_test, UINT message) {
  int r = CWnd::OnMouseActivate(top, hit_test, message);
  CFrameWnd *f = GetParentFrame();
  if (f && f->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)))
    static_cast<CMDIChildWnd *>(f)->SetActiveView(this);
  return r;
}

// The view's own handlers come before the document's, so a view can take over a command that its
// document also handles. A result of 0 lets the caller try the next target.
int CView::OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) {
  if (CWnd::OnCmdMsg(id, code, extra, info))
    return 1;
  return m_pDocument ? m_pDocument->OnCmdMsg(id, code, extra, info) : 0;
}

// ---- scroll views ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
  ON_WM_SIZE()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = {0, 0};

// Keeps the total size in logical units and all three sizes in device pixels, the unit the scroll
// bars work in. A page or line size of 0 gets a default: a total of 1000 by 500 pixels with
// neither given makes a page of 100 by 50 and a line of 10 by 5.
void CScrollView::SetScrollSizes(int map_mode, SIZE total, const SIZE &page, const SIZE &line) {
  m_nMapMode = map_mode;
  m_totalLog = total;
  // Logical sizes to device sizes through a context of the mapping mode.
  HDC screen = ::GetDC(nullptr);
  ::SetMapMode(screen, map_mode);
  POINT p[3] = {{total.cx, total.cy}, {page.cx, page.cy}, {line.cx, line.cy}};
  ::LPtoDP(screen, p, 3);
  ::ReleaseDC(nullptr, screen);
  // The signs are dropped because in mapping modes whose y axis points up a positive height
  // converts to a negative number of pixels.
  m_totalDev = CSize(std::abs(p[0].x), std::abs(p[0].y));
  m_pageDev = CSize(std::abs(p[1].x), std::abs(p[1].y));
  m_lineDev = CSize(std::abs(p[2].x), std::abs(p[2].y));
  if (m_pageDev.cx == 0)
    m_pageDev.cx = m_totalDev.cx / 10;
  if (m_pageDev.cy == 0)
    m_pageDev.cy = m_totalDev.cy / 10;
  // Derived after the page size, since it is a tenth of the page as it stands by now, given or
  // defaulted.
  if (m_lineDev.cx == 0)
    m_lineDev.cx = m_pageDev.cx / 10;
  if (m_lineDev.cy == 0)
    m_lineDev.cy = m_pageDev.cy / 10;
  // Sizes may be set before the window exists; the first WM_SIZE then sets up the bars.
  if (m_hWnd)
    UpdateBars();
}

// The bars hold pixels, and the answer is in logical units. In a mode whose y axis points up, such
// as MM_LOENGLISH, a view scrolled down therefore reports a negative y.
CPoint CScrollView::GetScrollPosition() const {
  CPoint p(GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT));
  if (m_nMapMode != MM_TEXT) {
    HDC screen = ::GetDC(nullptr);
    ::SetMapMode(screen, m_nMapMode);
    ::DPtoLP(screen, &p, 1);
    ::ReleaseDC(nullptr, screen);
  }
  return p;
}

// Takes logical coordinates, the counterpart of GetScrollPosition.
void CScrollView::ScrollToPosition(POINT pt) {
  CPoint dev(pt);
  if (m_nMapMode != MM_TEXT) {
    HDC screen = ::GetDC(nullptr);
    ::SetMapMode(screen, m_nMapMode);
    ::LPtoDP(screen, &dev, 1);
    ::ReleaseDC(nullptr, screen);
  }
  // The target becomes a distance from the present position, so that OnScrollBy does the clamping.
  // With the bar at 120 and a target of 300 pixels the distance is 180.
  CSize by(std::abs(dev.x) - GetScrollPos(SB_HORZ), std::abs(dev.y) - GetScrollPos(SB_VERT));
  OnScrollBy(by, TRUE);
}

// Matches both bars to the content and the client area. The position is left out of the flags, so
// the system keeps it, pulled back if it no longer fits the new range.
void CScrollView::UpdateBars() {
  CRect client;
  GetClientRect(&client);
  SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  // The range includes both ends, so 1000 pixels run from 0 to 999. With the client size as the
  // page, the system hides the bar once the page covers the whole range.
  si.nMax = m_totalDev.cx - 1;
  si.nPage = static_cast<UINT>(std::max(client.Width(), 0));
  SetScrollInfo(SB_HORZ, &si, TRUE);
  si.nMax = m_totalDev.cy - 1;
  si.nPage = static_cast<UINT>(std::max(client.Height(), 0));
  SetScrollInfo(SB_VERT, &si, TRUE);
}

void CScrollView::OnPrepareDC(CDC *dc, CPrintInfo *info) {
  dc->SetMapMode(m_nMapMode);
  // The origin moves up and left by the scroll position, so that drawing at logical 0,0 lands
  // above the window when scrolled down. With print information given, the scroll position is left
  // out of it.
  if (!info)
    dc->SetViewportOrg(-GetScrollPos(SB_HORZ), -GetScrollPos(SB_VERT));
  CView::OnPrepareDC(dc, info);
}

// The one place where the position changes: moves by a distance in pixels and keeps the result
// within the content. Returns FALSE if nothing would move; with do_scroll FALSE it just tells
// whether a move is possible.
BOOL CScrollView::OnScrollBy(CSize size, BOOL do_scroll) {
  CRect client;
  GetClientRect(&client);
  int x = GetScrollPos(SB_HORZ), y = GetScrollPos(SB_VERT);
  // The furthest position shows the last pixel at the window's edge. With 1000 pixels of content
  // in a 300 pixel client the limit is 700, so 650 plus 100 becomes 700. Content smaller than the
  // client gives a limit of 0.
  int nx = std::clamp(x + size.cx, 0, std::max(0, m_totalDev.cx - client.Width()));
  int ny = std::clamp(y + size.cy, 0, std::max(0, m_totalDev.cy - client.Height()));
  if (nx == x && ny == y)
    return FALSE;
  if (do_scroll) {
    SetScrollPos(SB_HORZ, nx);
    SetScrollPos(SB_VERT, ny);
    // The pixels move against the scroll direction: going from 650 to 700 shifts them by -50. The
    // strip laid bare is invalidated and painted later.
    ScrollWindow(x - nx, y - ny);
  }
  return TRUE;
}

// Turns a scroll bar code into a target position and hands the difference to OnScrollBy, which
// does the clamping, so targets here may lie outside the range.
void CScrollView::OnScroll(int bar, UINT code) {
  SCROLLINFO si = {sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(bar, &si);
  int line = bar == SB_HORZ ? m_lineDev.cx : m_lineDev.cy;
  int page = bar == SB_HORZ ? m_pageDev.cx : m_pageDev.cy;
  int target = si.nPos;
  switch (code) {
  case SB_LINEUP: target -= line; break;
  case SB_LINEDOWN: target += line; break;
  case SB_PAGEUP: target -= page; break;
  case SB_PAGEDOWN: target += page; break;
  case SB_TOP: target = 0; break;
  // This lies past the last valid position whenever the client is wider than one pixel; OnScrollBy
  // cuts it back.
  case SB_BOTTOM: target = si.nMax; break;
  case SB_THUMBTRACK:
  // The tracking position is read from the bar, as the scroll message carries just 16 bits and
  // would wrap for content longer than 65535 pixels.
  case SB_THUMBPOSITION: target = si.nTrackPos; break;
  // Codes that ask for no movement, such as SB_ENDSCROLL, end here.
  default: return;
  }
  CSize by = bar == SB_HORZ ? CSize(target - si.nPos, 0) : CSize(0, target - si.nPos);
  OnScrollBy(by, TRUE);
}

// A new client size changes both the page size and the furthest position.
void CScrollView::OnSize(UINT, int, int) { UpdateBars(); }
void CScrollView::OnHScroll(UINT code, UINT, CScrollBar *) { OnScroll(SB_HORZ, code); }
void CScrollView::OnVScroll(UINT code, UINT, CScrollBar *) { OnScroll(SB_VERT, code); }

// ---- MDI main frame --------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMDIFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
  ON_WM_CLOSE()
  ON_WM_SIZE()
  ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
  ON_COMMAND_EX(ID_WINDOW_ARRANGE, OnMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_CASCADE, OnMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_TILE_HORZ, OnMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateMDIWindowCmd)
  ON_COMMAND_EX(ID_VIEW_TOOLBAR, OnBarCheck)
  ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheck)
  ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateControlBarMenu)
  ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
  ON_COMMAND(ID_NEXT_PANE, OnNextPane)
  ON_COMMAND(ID_PREV_PANE, OnPrevPane)
  AF_WM(WM_MENUSELECT, t->OnMenuSelect(LOWORD(AF_WP), HIWORD(AF_WP), reinterpret_cast<HMENU>(AF_LP));
        return 0;)
END_MESSAGE_MAP()

BOOL CMDIFrameWnd::LoadFrame(UINT id_resource, DWORD style, CWnd *parent, CCreateContext *) {
  CString title;
  title.LoadString(id_resource);
  // The string resource may hold several parts separated by line ends; the first is the window's
  // title.
  int nl = title.Find('\n');
  if (nl >= 0)
    title = title.Left(nl);
  // FWS_ADDTOTITLE is a flag of the framework and not a window style, so it is removed before the
  // system sees the style.
  if (!Create(AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW), nullptr,
                                  AfxGetApp() ? AfxGetApp()->LoadIcon(id_resource) : nullptr),
              title, style & ~FWS_ADDTOTITLE, rectDefault, parent, MAKEINTRESOURCEA(id_resource)))
    return FALSE;
  LoadAccelTable(MAKEINTRESOURCEA(id_resource));
  // Remembered because the menu bar is swapped with the active document; this one returns when no
  // document is open.
  m_hMenuDefault = ::GetMenu(m_hWnd);
  CLIENTCREATESTRUCT ccs = {};
  int count = m_hMenuDefault ? ::GetMenuItemCount(m_hMenuDefault) : 0;
  // The "Window" menu is taken to be the last but one: with File, Edit, Window and Help the count
  // is 4 and the index 2. The MDI client appends the list of children to it.
  ccs.hWindowMenu = count >= 2 ? ::GetSubMenu(m_hMenuDefault, count - 2) : nullptr;
  ccs.idFirstChild = AF_FIRST_MDI_CHILD;
  CRect client;
  GetClientRect(&client);
  m_hWndMDIClient = ::CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                      WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0,
                                      client.Width(), client.Height(), m_hWnd,
                                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)),
                                      AfxGetInstanceHandle(), &ccs);
  if (!m_hWndMDIClient) {
    // A main frame without its MDI client is of no use, so the half-made window is taken down
    // before failure is reported.
    DestroyWindow();
    return FALSE;
  }
  return TRUE;
}

// An MDI frame must leave unhandled messages to DefFrameProc, which needs the client's handle to
// deal with child activation, the child list and the menu of a maximized child. AfDefProcW is the
// same for the wide character path.
LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefFrameProcA(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}
LRESULT CMDIFrameWnd::AfDefProcW(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefFrameProcW(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

// The MDI keys, such as Ctrl+F4 and Ctrl+F6, are tried first and act on the child; the accelerator
// tables come after them.
BOOL CMDIFrameWnd::PreTranslateMessage(MSG *msg) {
  if (m_hWndMDIClient && ::TranslateMDISysAccel(m_hWndMDIClient, msg))
    return TRUE;
  return TranslateAccelerators(msg);
}

// The active document's table wins over the main frame's when both define a key. The resulting
// command is sent to the main frame's window, from where OnCmdMsg routes it back down to the
// child.
BOOL CMDIFrameWnd::TranslateAccelerators(MSG *msg) {
  CMDIChildWnd *child = MDIGetActive();
  if (child && child->m_pTemplate && child->m_pTemplate->m_hAccelTable &&
      msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
      ::TranslateAcceleratorA(m_hWnd, child->m_pTemplate->m_hAccelTable, msg))
    return TRUE;
  return CFrameWnd::TranslateAccelerators(msg);
}

namespace {

// The system's Select Window box ("More Windows..." of the Window menu)
// lists the children's titles in its list (control 100) in the dialog's
// font, which may lack glyphs of a title (a study folder named in Greek):
// once the box is filled, the list takes a face that has them all
// (misc/wlglyph), as the framework's own lists do.
HHOOK af_select_window_hook = nullptr;

void af_fit_select_window(HWND box) {
  HWND list = ::GetDlgItem(box, 100);
  if (!list)
    return;
  std::u16string all;
  // On an error the count is negative, and the loop below does not run.
  const int n = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    const LRESULT len = ::SendMessageW(list, LB_GETTEXTLEN, i, 0);
    if (len <= 0)
      continue;
    // One place more than the text length, for the terminator that LB_GETTEXT writes. The string
    // is then cut to the length really copied, or to nothing if the call failed.
    std::u16string item(static_cast<size_t>(len) + 1, u'\0');
    item.resize(static_cast<size_t>(
        std::max<LRESULT>(0, ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&item[0])))));
    all += item;
    all += u' ';
  }
  wl_fit_control_font(list, all);
}

LRESULT CALLBACK af_select_window_cbt(int code, WPARAM wParam, LPARAM lParam) {
  // Activation comes after the dialog has set up its controls, so the list can be read by then.
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    char cls[16] = "";
    ::GetClassNameA(box, cls, sizeof cls);
    // "#32770" is the system's window class for dialogs; other windows activated on this thread
    // meanwhile are left alone.
    if (std::strcmp(cls, "#32770") == 0) {
      try {
        af_fit_select_window(box);
      } catch (...) {
        af_exception_caught(); // no exception goes back to the system
      }
    }
  }
  return ::CallNextHookEx(af_select_window_hook, code, wParam, lParam);
}

} // namespace

BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The child list of the "Window" menu belongs to the MDI client (and so
  // does its Select Window box, opened from the item after the ninth
  // child's).
  if (LOWORD(wParam) >= AF_FIRST_MDI_CHILD && lParam == 0) {
    // The earlier handle is kept and put back at the end, so a nested call does not lose the outer
    // call's hook.
    HHOOK outer = af_select_window_hook;
    af_select_window_hook = ::SetWindowsHookExW(WH_CBT, af_select_window_cbt, nullptr, ::GetCurrentThreadId());
    // The Select Window box is modal and runs inside this call, so the hook is in place just for
    // its lifetime. If the hook could not be set, the command still works, with the box in its
    // usual font.
    DefWindowProc(WM_COMMAND, wParam, lParam);
    if (af_select_window_hook)
      ::UnhookWindowsHookEx(af_select_window_hook);
    af_select_window_hook = outer;
    return TRUE;
  }
  return CFrameWnd::OnCommand(wParam, lParam);
}

// The active child gets the command before the main frame, so a document's handler takes
// precedence over the program's general one.
int CMDIFrameWnd::OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) {
  CMDIChildWnd *child = MDIGetActive();
  if (child && child->OnCmdMsg(id, code, extra, info))
    return 1;
  return CFrameWnd::OnCmdMsg(id, code, extra, info);
}

// Asks the MDI client rather than keeping a pointer of its own, so the answer cannot go stale.
// Null means no child, no client yet, or a window not bound to a CMDIChildWnd; the maximized flag
// is written in those cases too.
CMDIChildWnd *CMDIFrameWnd::MDIGetActive(BOOL *maximized) const {
  BOOL max = FALSE;
  HWND h = m_hWndMDIClient
               ? reinterpret_cast<HWND>(::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0,
                                                       reinterpret_cast<LPARAM>(&max)))
               : nullptr;
  if (maximized)
    *maximized = max;
  CWnd *w = h ? CWnd::FromHandlePermanent(h) : nullptr;
  return w && w->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? static_cast<CMDIChildWnd *>(w) : nullptr;
}

void CMDIFrameWnd::MDIActivate(CWnd *wnd) {
  if (wnd && m_hWndMDIClient)
    ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(wnd->m_hWnd), 0);
}
// A null window in WM_MDINEXT means to start from the active child; the last parameter picks the
// direction, 0 for the next and nonzero for the previous.
void CMDIFrameWnd::MDINext() { ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
void CMDIFrameWnd::MDIPrev() { ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 1); }
void CMDIFrameWnd::MDICascade() { ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }
void CMDIFrameWnd::MDITile(int how) { ::SendMessageA(m_hWndMDIClient, WM_MDITILE, static_cast<WPARAM>(how), 0); }
void CMDIFrameWnd::MDIIconArrange() { ::SendMessageA(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0); }

// Falls back on the main frame itself, so callers get a frame even with no document open.
CFrameWnd *CMDIFrameWnd::GetActiveFrame() {
  CMDIChildWnd *child = MDIGetActive();
  return child ? static_cast<CFrameWnd *>(child) : this;
}

CView *CMDIFrameWnd::GetActiveView() const {
  CMDIChildWnd *child = MDIGetActive();
  return child ? child->GetActiveView() : nullptr;
}

// Puts up the given menu, or the program's default for null. The "Window" menu is found by the
// same last-but-one rule as in LoadFrame, so a template's menu must keep that order. WM_MDISETMENU
// does not redraw the bar, hence the DrawMenuBar after it.
void CMDIFrameWnd::OnUpdateFrameMenu(HMENU alternate) {
  HMENU menu = alternate ? alternate : m_hMenuDefault;
  if (!menu || !m_hWndMDIClient)
    return;
  int count = ::GetMenuItemCount(menu);
  HMENU window_menu = count >= 2 ? ::GetSubMenu(menu, count - 2) : nullptr;
  ::SendMessageA(m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu),
                 reinterpret_cast<LPARAM>(window_menu));
  ::DrawMenuBar(m_hWnd);
}

void CMDIFrameWnd::OnClose() {
  CWinApp *app = AfxGetApp();
  // Only the program's main window asks about unsaved documents. A refusal returns before anything
  // is closed, and the documents are closed while the frame still exists.
  if (app && app->m_pMainWnd == this) {
    if (!app->SaveAllModified())
      return;
    app->CloseAllDocuments(TRUE);
  }
  DestroyWindow();
}

void CMDIFrameWnd::OnSize(UINT type, int, int) {
  // The message is not passed to DefFrameProc, which would stretch the MDI client over the whole
  // frame and under the bars.
  if (type != SIZE_MINIMIZED)
    RecalcLayout();
}

// Slot 0 is the tool bar and slot 1 the status bar; RecalcLayout, OnNotify and OnMenuSelect depend
// on that order.
CWnd *CMDIFrameWnd::GetControlBar(UINT id) const {
  return id == ID_VIEW_TOOLBAR ? m_bars[0] : id == ID_VIEW_STATUS_BAR ? m_bars[1] : nullptr;
}

void CMDIFrameWnd::SetControlBar(UINT id, CWnd *bar) {
  if (id == ID_VIEW_TOOLBAR)
    m_bars[0] = bar;
  else if (id == ID_VIEW_STATUS_BAR)
    m_bars[1] = bar;
}

// Gives each visible bar its strip and the MDI client the rest. In a client area 600 high, a tool
// bar of 28 and a status bar of 20 leave the client 552, starting at 28.
void CMDIFrameWnd::RecalcLayout(BOOL) {
  if (!m_hWnd || !m_hWndMDIClient)
    return;
  CRect client;
  GetClientRect(&client);
  // Bars keep their height: the tool bar along the top, the status bar at
  // the bottom.
  for (int i = 0; i < 2; ++i) {
    CWnd *bar = m_bars[i];
    // A hidden bar takes no room, which is why OnBarCheck lays out again after toggling one.
    if (!bar || !bar->m_hWnd || !bar->IsWindowVisible())
      continue;
    CRect r;
    bar->GetWindowRect(&r);
    int h = r.Height();
    if (i == 0) {
      bar->MoveWindow(client.left, client.top, client.Width(), h);
      client.top += h;
    } else {
      bar->MoveWindow(client.left, client.bottom - h, client.Width(), h);
      client.bottom -= h;
    }
  }
  ::MoveWindow(m_hWndMDIClient, client.left, client.top, client.Width(), std::max(0, client.Height()), TRUE);
}

// Opens a second frame on the active child's document, made by the document's template; the
// document itself is shared, not copied. Without an active document nothing happens.
void CMDIFrameWnd::OnWindowNew() {
  CMDIChildWnd *child = MDIGetActive();
  CDocument *doc = child ? child->GetActiveDocument() : nullptr;
  if (!doc || !doc->GetDocTemplate())
    return;
  CFrameWnd *frame = doc->GetDocTemplate()->CreateNewFrame(doc, child);
  if (frame)
    doc->GetDocTemplate()->InitialUpdateFrame(frame, doc);
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT id) {
  switch (id) {
  case ID_WINDOW_ARRANGE: MDIIconArrange(); return TRUE;
  case ID_WINDOW_CASCADE: MDICascade(); return TRUE;
  case ID_WINDOW_TILE_HORZ: MDITile(MDITILE_HORIZONTAL); return TRUE;
  // FALSE tells the command map that the command was not handled, so routing goes on.
  default: return FALSE;
  }
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI *ui) { ui->Enable(MDIGetActive() != nullptr); }

BOOL CMDIFrameWnd::OnBarCheck(UINT id) {
  CWnd *bar = GetControlBar(id);
  if (!bar || !bar->m_hWnd)
    return FALSE;
  // SW_SHOWNA shows the bar without activating it, so the focus stays where the user was working.
  bar->ShowWindow(bar->IsWindowVisible() ? SW_HIDE : SW_SHOWNA);
  RecalcLayout();
  return TRUE;
}

void CMDIFrameWnd::OnUpdateControlBarMenu(CCmdUI *ui) {
  CWnd *bar = GetControlBar(ui->m_nID);
  if (!bar || !bar->m_hWnd) {
    // With no such bar here, another target in the route may still set the state of the item.
    ui->ContinueRouting();
    return;
  }
  ui->SetCheck(bar->IsWindowVisible() ? 1 : 0);
}

// The slots hold plain windows, so the kind is checked before the cast.
void CMDIFrameWnd::OnIdleUpdateBars() {
  for (CWnd *bar : m_bars)
    if (bar && bar->m_hWnd && bar->IsKindOf(RUNTIME_CLASS(CControlBar)))
      static_cast<CControlBar *>(bar)->OnUpdateCmdUI(this, TRUE);
}

// Answers two notices itself: the tool bar's request for a tip text, and the move of the hot
// button, which shows that command's message in the status bar. Everything else goes to the base
// class.
BOOL CMDIFrameWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  auto *nm = reinterpret_cast<NMHDR *>(lParam);
  CWnd *tool_bar = m_bars[0];
  if (nm && nm->code == TTN_GETDISPINFOA && tool_bar && tool_bar->IsKindOf(RUNTIME_CLASS(CToolBar))) {
    *result = 0;
    return static_cast<CToolBar *>(tool_bar)->OnToolTipText(static_cast<UINT>(nm->idFrom), nm, result);
  }
  if (nm && nm->code == static_cast<UINT>(TBN_HOTITEMCHANGE) && m_bars[1] &&
      m_bars[1]->IsKindOf(RUNTIME_CLASS(CStatusBar))) {
    auto *hot = reinterpret_cast<NMTBHOTITEM *>(lParam);
    // When the pointer leaves the buttons, id 0 takes the command's message away again.
    static_cast<CStatusBar *>(m_bars[1])->SetMessageFor((hot->dwFlags & HICF_LEAVING) ? 0 : hot->idNew);
    *result = 0;
    return TRUE;
  }
  return CFrameWnd::OnNotify(wParam, lParam, result);
}

void CMDIFrameWnd::OnMenuSelect(UINT id, UINT flags, HMENU menu) {
  CWnd *bar = m_bars[1];
  if (!bar || !bar->IsKindOf(RUNTIME_CLASS(CStatusBar)))
    return;
  // The system reports a closed menu with flags of 0xFFFF and no menu handle.
  bool closed = flags == 0xFFFF && !menu;
  // For an item that opens a submenu the id is its position in the menu, not a command, so it must
  // not be looked up as a message.
  bool popup = (flags & MF_POPUP) != 0 || (flags & MF_SEPARATOR) != 0;
  static_cast<CStatusBar *>(bar)->SetMessageFor(closed || popup ? 0 : id);
}

void CMDIFrameWnd::OnNextPane() { MDINext(); }
void CMDIFrameWnd::OnPrevPane() { MDIPrev(); }

// ---- MDI child frames ------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
  ON_WM_CLOSE()
  ON_WM_SIZE()
  ON_WM_SETFOCUS()
  AF_WM(WM_MDIACTIVATE, t->OnMDIActivate(reinterpret_cast<HWND>(AF_LP) == t->m_hWnd,
                                         CWnd::FromHandle(reinterpret_cast<HWND>(AF_LP)),
                                         CWnd::FromHandle(reinterpret_cast<HWND>(AF_WP)));
        return 1;)
END_MESSAGE_MAP()

CMDIFrameWnd *CMDIChildWnd::GetMDIFrame() const {
  // The direct parent of a child frame is the MDI client, and the main frame is one step further
  // up.
  HWND client = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  HWND frame = client ? ::GetParent(client) : nullptr;
  CWnd *w = frame ? CWnd::FromHandlePermanent(frame) : nullptr;
  return w && w->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd *>(w) : nullptr;
}

// Creates the child inside the main frame's MDI client and then, if the context names a view
// class, the view inside it. Returns FALSE if there is no main frame to hold it or the child
// window could not be made.
BOOL CMDIChildWnd::LoadFrame(UINT id_resource, DWORD style, CWnd *parent, CCreateContext *context) {
  CWnd *main = parent ? parent : AfxGetMainWnd();
  if (!main || !main->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
    return FALSE;
  auto *frame = static_cast<CMDIFrameWnd *>(main);
  CString title;
  title.LoadString(id_resource);
  int nl = title.Find('\n');
  if (nl >= 0)
    title = title.Left(nl);
  const char *cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                        reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1),
                                        AfxGetApp() ? AfxGetApp()->LoadIcon(id_resource) : nullptr);
  // WS_POPUP and WS_CHILD exclude each other, so the first is removed. WS_EX_MDICHILD needs the
  // MDI client as parent, and the default values leave place and size to it.
  if (!CreateEx(WS_EX_MDICHILD, cls, title, (style & ~WS_POPUP) | WS_CHILD | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW,
                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, frame->m_hWndMDIClient, nullptr))
    return FALSE;
  if (context && context->m_pNewViewClass) {
    // The class comes from the document template at run time, so the object is checked to be a
    // view before the cast.
    CObject *obj = context->m_pNewViewClass->CreateObject();
    if (!obj || !obj->IsKindOf(RUNTIME_CLASS(CView))) {
      delete obj;
      return TRUE; // a frame without a view
    }
    auto *view = static_cast<CView *>(obj);
    CRect client;
    GetClientRect(&client);
    // The context travels on as the creation parameter, by which CView::OnCreate finds the
    // document to join.
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, client, this,
                      AFX_IDW_PANE_FIRST, context)) {
      delete view;
      return TRUE;
    }
    // Set directly rather than by SetActiveView, so the view gets no activation notice during
    // creation.
    m_pActiveView = view;
  }
  return TRUE;
}

// MDI children must end in DefMDIChildProc; it handles maximizing, activation and the system menu
// keys, which the plain default procedure does not know.
LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefMDIChildProcA(m_hWnd, message, wParam, lParam);
}
LRESULT CMDIChildWnd::AfDefProcW(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefMDIChildProcW(m_hWnd, message, wParam, lParam);
}

int CMDIChildWnd::OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) {
  // The active view (and through it the document and template) first, then
  // this frame; the main frame and the application come after the caller.
  if (m_pActiveView && m_pActiveView->OnCmdMsg(id, code, extra, info))
    return 1;
  return CWnd::OnCmdMsg(id, code, extra, info);
}

void CMDIChildWnd::PostNcDestroy() {
  // The view's window was destroyed before this one's last message, and the view deleted itself
  // then, so the pointer no longer leads anywhere.
  m_pActiveView = nullptr;
  delete this;
}

void CMDIChildWnd::ActivateFrame(int cmd_show) {
  CMDIFrameWnd *frame = GetMDIFrame();
  // The value -1 stands for no particular state and shows the window as it is.
  ShowWindow(cmd_show == -1 ? SW_SHOW : cmd_show);
  if (frame)
    frame->MDIActivate(this);
}

void CMDIChildWnd::MDIActivate() {
  if (CMDIFrameWnd *frame = GetMDIFrame())
    frame->MDIActivate(this);
}

// Goes through the MDI client, which then activates another child and removes this one from the
// "Window" menu.
void CMDIChildWnd::MDIDestroy() {
  if (m_hWnd)
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// The new view is stored before the notices go out, so a handler that asks for the active view
// gets the new one. The old view hears of it first; choosing the view already active sends
// nothing.
void CMDIChildWnd::SetActiveView(CView *view, BOOL notify) {
  CView *old = m_pActiveView;
  m_pActiveView = view;
  if (notify && old != view) {
    if (old)
      old->OnActivateView(FALSE, view, old);
    if (view)
      view->OnActivateView(TRUE, view, old);
  }
}

CDocument *CMDIChildWnd::GetActiveDocument() const {
  return m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL) {
  CDocument *doc = GetActiveDocument();
  if (!doc || !m_hWnd)
    return;
  SetWindowText(doc->GetTitle());
  // The "Window" menu lists the children by their captions as they were
  // when it was last made: made again with this one.
  if (CMDIFrameWnd *frame = GetMDIFrame())
    if (frame->m_hWndMDIClient) {
      ::SendMessageA(frame->m_hWndMDIClient, WM_MDIREFRESHMENU, 0, 0);
      ::DrawMenuBar(frame->m_hWnd);
    }
}

// Both the child losing activation and the one gaining it get this message. In a switch between
// children just the gaining one sets the menu, which avoids showing the default menu in between.
void CMDIChildWnd::OnMDIActivate(BOOL activate, CWnd *activate_wnd, CWnd *) {
  CMDIFrameWnd *frame = GetMDIFrame();
  if (frame) {
    if (activate)
      frame->OnUpdateFrameMenu(m_pTemplate ? m_pTemplate->m_hMenuShared : nullptr);
    else if (!activate_wnd)
      frame->OnUpdateFrameMenu(nullptr); // the last document's frame went
  }
  if (m_pActiveView)
    m_pActiveView->OnActivateView(activate, activate ? m_pActiveView : nullptr, activate ? nullptr : m_pActiveView);
}

// The document may refuse the closing. Otherwise the frame goes alone while another frame still
// shows the document: with two frames open, closing the first destroys that frame, and closing the
// second closes the document.
void CMDIChildWnd::OnClose() {
  CDocument *doc = GetActiveDocument();
  if (doc && !doc->CanCloseFrame(this))
    return;
  CDocument *only = nullptr;
  if (doc) {
    // Closing the last frame of a document closes the document.
    POSITION pos = doc->GetFirstViewPosition();
    bool other = false;
    while (pos) {
      CView *v = doc->GetNextView(pos);
      // Several views within this same frame do not count as another frame.
      if (v->GetParentFrame() != this)
        other = true;
    }
    if (!other)
      only = doc;
  }
  if (only) {
    only->OnCloseDocument();
    // Nothing of this frame is used once the document has been told to close, as the frame can go
    // with it.
    return;
  }
  MDIDestroy();
}

void CMDIChildWnd::OnSize(UINT type, int cx, int cy) {
  // DefMDIChildProc must see the size first, as maximizing and restoring a child depend on it.
  Default();
  if (type != SIZE_MINIMIZED && m_pActiveView && m_pActiveView->m_hWnd)
    m_pActiveView->MoveWindow(0, 0, cx, cy);
}

// The frame takes no typing itself, so the focus is handed on to the view.
void CMDIChildWnd::OnSetFocus(CWnd *) {
  if (m_pActiveView && m_pActiveView->m_hWnd)
    m_pActiveView->SetFocus();
}
