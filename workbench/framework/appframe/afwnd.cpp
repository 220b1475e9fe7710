// Windows: the handle map, the window procedure and creation hook, message
// dispatch with reflection and command routing, and the window calls.
#include "afintern.h"
#include "wlglyph.h"

#include "textenc.h"

namespace {

// Maps a window handle to the CWnd bound to it; AfWndProc finds its target here. The map is
// allocated once and not freed, so objects destroyed during program exit can still look themselves
// up.
std::unordered_map<HWND, CWnd *> &af_permanent() {
  static auto *map = new std::unordered_map<HWND, CWnd *>;
  return *map;
}

// Holds the wrappers that CWnd::FromHandle hands out for handles with no bound object.
// af_delete_temp_maps clears them, so such a pointer must not be kept beyond the current piece of
// work.
AfTempMap<CWnd, HWND> &af_temp_windows() {
  static auto *map = new AfTempMap<CWnd, HWND>;
  return *map;
}

// The object waiting for its window, set just before CreateWindowExA and taken by the first window
// creation the hook sees.
CWnd *af_creating = nullptr;
HHOOK af_cbt_hook = nullptr;

// Binds the object while the system is still creating the window, before the window gets its first
// message. Waiting for CreateWindowExA to return would be too late, since WM_NCCREATE and
// WM_CREATE are sent inside that call and would find no object.
LRESULT af_cbt_proc_body(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && af_creating) {
    CWnd *wnd = af_creating;
    // Cleared before anything else, so that a child window created from within the object's
    // WM_CREATE handler is not bound to the parent's object.
    af_creating = nullptr;
    HWND h = reinterpret_cast<HWND>(wParam);
    wnd->AfBindHandle(h);
    WNDPROC old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfWndProc)));
    // A window class may already use AfWndProc. Keeping that as the previous procedure would make
    // DefWindowProc call back into AfWndProc without end.
    if (old != &AfWndProc)
      wnd->m_pfnSuper = old;
  }
  return ::CallNextHookEx(af_cbt_hook, code, wParam, lParam);
}

// No exception leaves for the system's code: a program error is counted and
// the message answered as below.
LRESULT CALLBACK af_cbt_proc(int code, WPARAM wParam, LPARAM lParam) {
  try {
    return af_cbt_proc_body(code, wParam, lParam);
  } catch (...) {
    af_exception_caught();
    // For this hook zero means that the window operation may go on.
    return 0;
  }
}

} // namespace

// The message being handled now, shared by AfWndProc_body, which fills it in, and CWnd::Default,
// which sends it on to the default procedure.
AfCurrentMessage &af_current_message() {
  static AfCurrentMessage current;
  return current;
}

// Arms the hook for the next window created on this thread. Each call needs a matching
// af_unhook_window_create once CreateWindowExA returns, whether it succeeded or not. A hook that
// is still installed from an outer creation is used again.
void af_hook_window_create(CWnd *wnd) {
  if (!af_cbt_hook)
    af_cbt_hook = ::SetWindowsHookExA(WH_CBT, af_cbt_proc, nullptr, ::GetCurrentThreadId());
  af_creating = wnd;
}

// Also drops the waiting object: if creation failed before the hook ran, the next unrelated window
// would otherwise be bound to it. When windows are created inside one another, the inner call
// removes the hook and the outer one finds it null, which does no harm because the outer window
// was bound at its start.
void af_unhook_window_create() {
  af_creating = nullptr;
  if (af_cbt_hook) {
    ::UnhookWindowsHookEx(af_cbt_hook);
    af_cbt_hook = nullptr;
  }
}

// Invalidates pointers obtained from FromHandle for unbound windows. Bound objects are not
// touched.
void af_delete_temp_maps() {
  af_temp_windows().clear(&CWnd::m_hWnd);
  af_delete_gdi_temp_maps();
}

// Read in UTF-16 (a caption the system composed, as the MDI frame's, holds
// letters the ANSI call would squeeze into code page 1252).
std::string af_window_text(HWND hwnd) { return AfWindowBytes(hwnd); }

static LRESULT AfWndProc_body(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Looks in the permanent map alone, so temporary wrappers do not receive messages.
  CWnd *wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd)
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
  AfCurrentMessage &cur = af_current_message();
  // Handlers can cause further messages before they return, and these overwrite the shared record.
  // Restoring the copy afterwards lets the outer handler still call Default() with its own
  // message.
  AfCurrentMessage saved = cur;
  cur.hwnd = hwnd;
  cur.message = message;
  cur.wParam = wParam;
  cur.lParam = lParam;
  LRESULT r = 0;
  // Caught here as well as in AfWndProc, so that the record is restored and the clean-up for
  // WM_NCDESTROY still runs after a handler has thrown. The message is then answered with 0.
  try {
    r = wnd->WindowProc(message, wParam, lParam);
  } catch (...) {
    af_exception_caught();
  }
  cur = saved;
  if (message == WM_NCDESTROY) {
    // The window is gone: the object lets go of it and may delete itself.
    af_text_forget(hwnd);
    // Must come before PostNcDestroy: an object that deletes itself there reaches its destructor
    // with m_hWnd already null, and so does not try to destroy the window again.
    wnd->AfUnbindHandle();
    CWinApp *app = AfxGetApp();
    // Losing the main window ends the program's message loop. The pointer is cleared first so that
    // it does not dangle.
    if (app && app->m_pMainWnd == wnd) {
      app->m_pMainWnd = nullptr;
      ::PostQuitMessage(0);
    }
    // The last use of wnd, as an override may delete the object; CFrameWnd does.
    wnd->PostNcDestroy();
  }
  return r;
}

// No exception leaves for the system's code: a program error is counted and
// the message answered as below.
LRESULT CALLBACK AfWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return AfWndProc_body(hwnd, message, wParam, lParam);
  } catch (...) {
    af_exception_caught();
    return 0;
  }
}

// Lets an optional window be passed straight to the system, a null object becoming a null handle.
HWND AfSafeHwnd(const CWnd *wnd) { return wnd ? wnd->m_hWnd : nullptr; }

// ---- CWnd: binding ------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
  // A temporary wrapper also carries a handle but is not in the permanent map, so deleting one
  // leaves the real window alone.
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    HWND h = m_hWnd;
    // Destroyed with its object: unbind first, so that no message reaches
    // an object being torn down.
    AfUnbindHandle();
    // m_pfnSuper survives AfUnbindHandle, so the previous procedure can be given back and receives
    // the destruction messages. As the object is unbound, its own handlers and PostNcDestroy do
    // not run on this path, which keeps a self-deleting class from being deleted twice.
    if (m_pfnSuper)
      ::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    ::DestroyWindow(h);
  }
}

// Replaces an existing entry for the handle without asking; Attach checks for one beforehand.
void CWnd::AfBindHandle(HWND h) {
  m_hWnd = h;
  af_permanent()[h] = this;
}

// Can be called repeatedly. The entry is erased just when it still names this object, so one that
// another object has taken over stays. The window and its procedure are not changed.
void CWnd::AfUnbindHandle() {
  if (m_hWnd) {
    auto it = af_permanent().find(m_hWnd);
    if (it != af_permanent().end() && it->second == this)
      af_permanent().erase(it);
  }
  m_hWnd = nullptr;
}

CWnd *CWnd::FromHandlePermanent(HWND h) {
  if (!h)
    return nullptr;
  // Uses find rather than the index operator, which would add an empty entry for each foreign
  // handle looked up.
  auto it = af_permanent().find(h);
  return it == af_permanent().end() ? nullptr : it->second;
}

// Returns the bound object if there is one, otherwise a temporary wrapper, and null for a null
// handle. Casting the result to a derived class is sound just for bound objects.
CWnd *CWnd::FromHandle(HWND h) {
  if (!h)
    return nullptr;
  if (CWnd *w = FromHandlePermanent(h))
    return w;
  return af_temp_windows().get(h, &CWnd::m_hWnd);
}

// Binds without replacing the window procedure, so messages do not start to flow to the object;
// SubclassWindow is for that. Refuses a null handle, an object that already has a window and a
// window that already has an object.
BOOL CWnd::Attach(HWND h) {
  if (!h || m_hWnd || FromHandlePermanent(h))
    return FALSE;
  AfBindHandle(h);
  return TRUE;
}

// Gives the handle back to the caller, and the window lives on. The window procedure stays as it
// is; UnsubclassWindow restores it as well.
HWND CWnd::Detach() {
  HWND h = m_hWnd;
  AfUnbindHandle();
  return h;
}

BOOL CWnd::SubclassWindow(HWND h) {
  // Binding comes before the procedure is swapped, so the first message through AfWndProc already
  // finds its object.
  if (!Attach(h))
    return FALSE;
  WNDPROC old = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfWndProc)));
  // As in the creation hook, AfWndProc must not become its own predecessor.
  if (old != &AfWndProc)
    m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd *parent) {
  // The control must already exist, so this is for use after the dialog has created its controls.
  HWND h = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return h ? SubclassWindow(h) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  // The procedure goes back while m_hWnd is still known, because Detach clears it.
  if (m_pfnSuper && m_hWnd)
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

// ---- CWnd: creation and destruction ----------------------------------------------------------------

BOOL CWnd::PreCreateWindow(CREATESTRUCTA &cs) {
  // Runs just when the caller gave no class. CS_DBLCLKS is what makes the system send double-click
  // messages, and a background brush given as a system colour must be the colour index plus one.
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                       reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  return TRUE;
}

// Collects the arguments in a CREATESTRUCTA that PreCreateWindow may change, then creates the
// window with the hook armed so that binding happens inside the system call. By the time this
// returns TRUE, WM_CREATE has been handled.
BOOL CWnd::CreateEx(DWORD ex_style, const char *class_name, const char *window_name, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu_or_id, void *param) {
  if (m_hWnd)
    return FALSE;
  CREATESTRUCTA cs = {};
  cs.dwExStyle = ex_style;
  cs.lpszClass = class_name;
  cs.lpszName = window_name;
  cs.style = style;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.hwndParent = parent;
  cs.hMenu = menu_or_id;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = param;
  // Called before the hook is armed, so an override that refuses leaves nothing to undo. The
  // values in cs, not the arguments, are used from here on.
  if (!PreCreateWindow(cs))
    return FALSE;
  af_hook_window_create(this);
  HWND h = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                             cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  af_unhook_window_create();
  if (!h) {
    AfUnbindHandle();
    return FALSE;
  }
  // The handle must also be bound to this object; a window that was created but is no longer bound
  // counts as failure.
  return m_hWnd == h;
}

BOOL CWnd::CreateEx(DWORD ex_style, const char *class_name, const char *window_name, DWORD style,
                    const RECT &rect, CWnd *parent, UINT id, void *param) {
  // Turns edges into position and size: (10,20,110,50) becomes x 10, y 20, width 100, height 30.
  // For a child window the system reads the menu argument as the control id, hence the cast.
  return CreateEx(ex_style, class_name, window_name, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::Create(const char *class_name, const char *window_name, DWORD style, const RECT &rect, CWnd *parent,
                  UINT id, void *context) {
  // WS_CHILD is added whatever the caller's style, so this overload cannot make a top-level
  // window.
  return CreateEx(0, class_name, window_name, style | WS_CHILD, rect, parent, id, context);
}

// WM_NCDESTROY is handled before this returns, so m_hWnd is null afterwards. A class that deletes
// itself in PostNcDestroy is gone by then, and the caller must not touch it.
BOOL CWnd::DestroyWindow() {
  if (!m_hWnd)
    return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// Empty, so a plain CWnd outlives its window. Classes living on the heap can override it to delete
// themselves.
void CWnd::PostNcDestroy() {}

BOOL CWnd::PreTranslateMessage(MSG *) { return FALSE; }

// ---- CWnd: dispatch ----------------------------------------------------------------------------------

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  // The message map goes first, and a message nobody handled goes to the default procedure. An
  // override should pass what it does not handle to this method, or the default behaviour is lost.
  if (!OnWndMsg(message, wParam, lParam, &r))
    r = DefWindowProc(message, wParam, lParam);
  return r;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  // Commands and notifications are routed by control id and code through OnCmdMsg, not by message
  // number, so they branch off before the general dispatch.
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam))
      return FALSE;
    *result = 0;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    // A local result is used so that the caller's value changes just when a handler took the
    // message.
    LRESULT r = 0;
    if (!OnNotify(wParam, lParam, &r))
      return FALSE;
    *result = r;
    return TRUE;
  }
  intptr_t r = 0;
  if (!AfDispatchMessage(message, wParam, lParam, &r))
    return FALSE;
  *result = r;
  return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed window has to go on through the procedure it had before, or a standard control
  // would stop behaving like one. CallWindowProcA is needed because the stored value may be a
  // special handle instead of a plain function address.
  if (m_pfnSuper)
    return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Repeats the message with the parameters it arrived with, so changes a handler made to its typed
// arguments have no effect. Call it only while handling a message for this window, since the
// record is shared and the handle used is this object's own.
LRESULT CWnd::Default() {
  const AfCurrentMessage &cur = af_current_message();
  return DefWindowProc(cur.message, cur.wParam, cur.lParam);
}

namespace {

void af_fit_edit_font(HWND edit) {
  char cls[16] = "";
  // The notification code is just a number that other control classes may use too, so the class
  // name is checked. A longer name cut to fit the buffer still differs from "Edit".
  if (!::GetClassNameA(edit, cls, sizeof cls) || lstrcmpiA(cls, "Edit") != 0)
    return;
  const LRESULT n = AfCallW(edit, WM_GETTEXTLENGTH, 0, 0);
  if (n <= 0)
    return;
  // One more unit than the text length, for the terminating zero that WM_GETTEXT writes: three
  // units of text need a buffer of four.
  std::u16string w(static_cast<size_t>(n) + 1, u'\0');
  const LRESULT got = AfCallW(edit, WM_GETTEXT, w.size(), reinterpret_cast<LPARAM>(&w[0]));
  // The reported length may be more than what is copied, so the string is cut to the count
  // actually received, which also drops the terminator.
  w.resize(static_cast<size_t>(got > 0 ? got : 0));
  wl_fit_control_font(edit, w);
}

} // namespace

// lParam tells the two sources apart: a control sends its handle, while a menu or an accelerator
// sends zero. TRUE means handled, so the default procedure does not see the message.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  HWND control = reinterpret_cast<HWND>(lParam);
  int code = HIWORD(wParam);
  if (control) {
    // A text typed or pasted into an edit field (not given through the
    // framework, which fits the font then) is shown in a face with all its
    // glyphs before the field draws it: an emoji as one glyph, not boxes.
    if (code == EN_UPDATE)
      af_fit_edit_font(control);
    // The control's own object gets the first chance at its notification. The parent's handlers
    // run just when the child declines.
    CWnd *child = FromHandlePermanent(control);
    LRESULT r = 0;
    if (child && child != this && child->OnChildNotify(WM_COMMAND, wParam, lParam, &r))
      return TRUE;
  } else {
    // Menu item or accelerator: refused while its state handler disables it.
    code = CN_COMMAND;
    // Asks the state handler at the moment of the command, because an accelerator can arrive
    // without the menu having been opened and its items refreshed.
    CCmdUI state;
    state.m_nID = id;
    state.DoUpdate(this, FALSE);
    // Reported as handled, so a disabled command is dropped instead of travelling on to the
    // default procedure.
    if (state.m_enabled == 0)
      return TRUE;
  }
  // Reached by control notifications with their own code and by menu commands with CN_COMMAND, so
  // both use the same routing. A frame extends it to the application.
  return OnCmdMsg(id, code, nullptr, nullptr);
}

// Offers the notification to the sending control first and then routes it by id and code, like
// OnCommand. The result pointer travels along so that a handler can set the value returned to the
// control.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT *result) {
  NMHDR *nm = reinterpret_cast<NMHDR *>(lParam);
  if (!nm)
    return FALSE;
  CWnd *child = FromHandlePermanent(nm->hwndFrom);
  if (child && child != this && child->OnChildNotify(WM_NOTIFY, 0, lParam, result))
    return TRUE;
  // Bundles the header and the result pointer, because OnCmdMsg has a single extra argument to
  // carry them.
  AfNotifyArgs args{nm, reinterpret_cast<intptr_t *>(result)};
  return OnCmdMsg(static_cast<unsigned>(nm->idFrom), AfNotifyCode(static_cast<int>(nm->code)), &args, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

// Looks for a handler in the control's own class for a message its parent received. The map
// entries carry the message number raised by AF_MSG_REFLECT, which keeps them apart from ordinary
// handlers for notifications arriving from the control's children.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  unsigned want;
  int code;
  if (message == WM_COMMAND) {
    want = AF_MSG_REFLECT + AF_MSG_COMMAND;
    code = HIWORD(wParam);
  } else if (message == WM_NOTIFY && lParam) {
    want = AF_MSG_REFLECT + AF_MSG_NOTIFY;
    code = static_cast<int>(reinterpret_cast<NMHDR *>(lParam)->code);
  } else {
    return FALSE;
  }
  // Gives the handler a place to write when the caller passed no result pointer.
  intptr_t dummy = 0;
  for (const AfMsgMap *m = GetMessageMap(); m; m = m->base ? m->base() : nullptr)
    for (const AfMsgEntry *e = m->entries; e->thunk; e++) {
      // The maps are walked from the most derived class to its bases, so an override is found
      // before the handler it replaces. A handler that returns false does not end the search;
      // later entries and base classes still get their turn.
      if (e->message != want || e->code != code)
        continue;
      AfMsgCall call{};
      call.message = message;
      call.wParam = wParam;
      call.lParam = lParam;
      call.code = code;
      call.result = result ? reinterpret_cast<intptr_t *>(result) : &dummy;
      if (e->thunk(this, call))
        return TRUE;
    }
  return FALSE;
}

void CWnd::WinHelp(DWORD_PTR data, UINT command) {
  if (CWinApp *app = AfxGetApp())
    app->WinHelp(data, command);
}

void CWnd::UpdateDialogControls(CCmdTarget *target, BOOL disable_if_no_handler) {
  // Visits direct children and not windows nested inside them.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // Carries the answers of an update handler over to a real control: the base call keeps the
    // state in the object and the system call shows it. A fresh object is made for each child, so
    // no state passes from one control to the next.
    class ControlUI : public CCmdUI {
    public:
      HWND control;
      void Enable(int on) override {
        CCmdUI::Enable(on);
        ::EnableWindow(control, on);
      }
      void SetCheck(int check) override {
        CCmdUI::SetCheck(check);
        ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(check), 0);
      }
      void SetText(const char *text) override {
        CCmdUI::SetText(text);
        ::SetWindowTextA(control, text);
      }
    } ui;
    ui.control = child;
    ui.m_nID = static_cast<unsigned>(::GetDlgCtrlID(child));
    // May be a temporary wrapper, so a handler should not store it.
    ui.m_pOther = FromHandle(child);
    ui.DoUpdate(target, disable_if_no_handler);
  }
}

// ---- CWnd: default handlers ---------------------------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCTA) { return static_cast<int>(Default()); }
// These defaults ignore their arguments and forward the original message through Default(). A
// derived handler that calls its base class with altered values therefore changes nothing; it must
// call DefWindowProc with the new values itself.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC *) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd *) { Default(); }
void CWnd::OnKillFocus(CWnd *) { Default(); }
void CWnd::OnActivate(UINT, CWnd *, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO *) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar *) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar *) { Default(); }
// The default procedure's answer is a brush handle, so it is cast back and not interpreted.
HBRUSH CWnd::OnCtlColor(CDC *, CWnd *, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnContextMenu(CWnd *, CPoint) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO *) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnSetCursor(CWnd *, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnInitMenuPopup(CMenu *, UINT, BOOL) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS *) { Default(); }
BOOL CWnd::OnQueryNewPalette() { return static_cast<BOOL>(Default()); }
void CWnd::OnPaletteChanged(CWnd *) { Default(); }
int CWnd::OnMouseActivate(CWnd *, UINT, UINT) { return static_cast<int>(Default()); }
void CWnd::OnCaptureChanged(CWnd *) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }

// ---- CWnd: window calls ----------------------------------------------------------------------------------

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // From here on most methods pass m_hWnd straight to the system call of the same name, so they
  // need a live window. The comments below cover those that add something or return something
  // unexpected.
  return ::SendMessageA(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageA(m_hWnd, message, wParam, lParam);
}
LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendDlgItemMessageA(m_hWnd, id, message, wParam, lParam);
}
CWnd *CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
int CWnd::SetDlgCtrlID(int id) {
  // Returns the previous id.
  return static_cast<int>(::SetWindowLongPtrA(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(id)));
}
void CWnd::SetDlgItemText(int id, const char *text) { AfSendTextW(::GetDlgItem(m_hWnd, id), WM_SETTEXT, 0, text); }
int CWnd::GetDlgItemText(int id, char *buffer, int max) const {
  return static_cast<int>(::GetDlgItemTextA(m_hWnd, id, buffer, max));
}
int CWnd::GetDlgItemText(int id, CString &text) const {
  HWND h = ::GetDlgItem(m_hWnd, id);
  // A missing control gives an empty text and length zero, the same as a control without text.
  text = h ? CString(AfWindowBytes(h)) : CString();
  return text.GetLength();
}
void CWnd::SetDlgItemInt(int id, UINT value, BOOL is_signed) { ::SetDlgItemInt(m_hWnd, id, value, is_signed); }
UINT CWnd::GetDlgItemInt(int id, BOOL *translated, BOOL is_signed) const {
  return ::GetDlgItemInt(m_hWnd, id, translated, is_signed);
}
void CWnd::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
void CWnd::CheckRadioButton(int first, int last, int checked) { ::CheckRadioButton(m_hWnd, first, last, checked); }
// Tries the ids upwards from first to last, both included, and returns the first one checked. Zero
// means none, so an id of zero could not be told from that answer.
int CWnd::GetCheckedRadioButton(int first, int last) {
  for (int id = first; id <= last; id++)
    if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED)
      return id;
  return 0;
}
CWnd *CWnd::GetNextDlgTabItem(CWnd *control, BOOL previous) const {
  // A null control is allowed and starts the search from the beginning of the dialog.
  return FromHandle(::GetNextDlgTabItem(m_hWnd, AfSafeHwnd(control), previous));
}
CWnd *CWnd::GetNextDlgGroupItem(CWnd *control, BOOL previous) const {
  return FromHandle(::GetNextDlgGroupItem(m_hWnd, AfSafeHwnd(control), previous));
}
void CWnd::SetWindowText(const char *text) { AfSendTextW(m_hWnd, WM_SETTEXT, 0, text); }
// Copies at most max - 1 bytes plus the terminating zero and returns the number of bytes without
// it. With no buffer or no room it returns 0 and writes nothing.
int CWnd::GetWindowText(char *buffer, int max) const {
  if (!buffer || max <= 0)
    return 0;
  // Cut on a character boundary, as the bytes read.
  const std::string bytes = AfWindowBytes(m_hWnd);
  size_t n = textenc_prefix_bytes(bytes.data(), bytes.size(), bytes.size());
  // Drops one character per pass until the terminator fits. Two one-byte characters followed by a
  // three-byte one make 5 bytes; with max 4 the last character goes as a whole, leaving 2 bytes
  // instead of a broken third character.
  while (n >= static_cast<size_t>(max))
    n = textenc_prefix_bytes(bytes.data(), n, textenc_char_count(bytes.data(), n) - 1);
  std::memcpy(buffer, bytes.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}
void CWnd::GetWindowText(CString &text) const { text = CString(AfWindowBytes(m_hWnd)); }
// Counts bytes of the same conversion GetWindowText uses, so a buffer of this length plus one
// holds the whole text. It reads the text each time, so avoid calling it in a loop.
int CWnd::GetWindowTextLength() const { return static_cast<int>(AfWindowBytes(m_hWnd).size()); }
void CWnd::SetFont(CFont *font, BOOL redraw) {
  ::SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(AfSafeHandle(font)), redraw);
}
CFont *CWnd::GetFont() const {
  HFONT f = reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
  // Null means the control draws with the system font, not that the call failed.
  return f ? CFont::FromHandle(f) : nullptr;
}
// The result tells whether the window was disabled before, not whether the call succeeded.
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
// Returns whether the window was visible before.
BOOL CWnd::ShowWindow(int show) { return ::ShowWindow(m_hWnd, show); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
// The system wants a size, not edges, so the differences are passed. For a child window the
// rectangle is in the parent's client coordinates.
void CWnd::MoveWindow(LPCRECT r, BOOL repaint) {
  ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd *after, int x, int y, int cx, int cy, UINT flags) {
  return ::SetWindowPos(m_hWnd, AfSafeHwnd(after), x, y, cx, cy, flags);
}
void CWnd::GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
void CWnd::GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
void CWnd::ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
// A RECT is laid out as two points in a row, so each corner is converted in place as a POINT.
void CWnd::ClientToScreen(LPRECT r) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}
void CWnd::ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
void CWnd::ScreenToClient(LPRECT r) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}
void CWnd::CenterWindow(CWnd *alternate) {
  RECT me, area;
  ::GetWindowRect(m_hWnd, &me);
  // Centres over the given window or else the owner. When there is neither, or it is hidden, the
  // desktop's work area is used, which leaves out the taskbar.
  HWND around = alternate ? alternate->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
  if (!around || !::IsWindowVisible(around))
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  else
    ::GetWindowRect(around, &area);
  int w = me.right - me.left, h = me.bottom - me.top;
  // Example: a 300 by 200 window in the area (0,0,1000,700) goes to (350,250). One wider than the
  // area gets a position left of it; nothing is clamped.
  int x = (area.left + area.right - w) / 2, y = (area.top + area.bottom - h) / 2;
  // The position was worked out in screen coordinates, but a child is placed relative to its
  // parent's client area.
  if (::GetWindowLongA(m_hWnd, GWL_STYLE) & WS_CHILD) {
    POINT p = {x, y};
    ::ScreenToClient(::GetParent(m_hWnd), &p);
    x = p.x;
    y = p.y;
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT r, BOOL erase) { ::InvalidateRect(m_hWnd, r, erase); }
void CWnd::ValidateRect(LPCRECT r) { ::ValidateRect(m_hWnd, r); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT r, HRGN region, UINT flags) { return ::RedrawWindow(m_hWnd, r, region, flags); }
void CWnd::SetRedraw(BOOL redraw) { ::SendMessageA(m_hWnd, WM_SETREDRAW, redraw, 0); }
// Returns the window that had the focus before, or null if none did. As with the other getters
// built on FromHandle, the result may be a temporary wrapper.
CWnd *CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd *CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd *CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd *CWnd::GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
CWnd *CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
CWnd *CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
CWnd *CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
// For a top-level popup the system returns the owner here rather than a parent.
CWnd *CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd *CWnd::SetParent(CWnd *parent) { return FromHandle(::SetParent(m_hWnd, AfSafeHwnd(parent))); }
// A child window has no owner, so this gives null for one.
CWnd *CWnd::GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
// Follows parents but not owners, so an owned dialog yields itself and not the frame that owns it.
CWnd *CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
CWnd *CWnd::GetWindow(UINT command) const { return FromHandle(::GetWindow(m_hWnd, command)); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  // Bits are removed before others are added, so a bit named in both ends up set. Example: old 5,
  // remove 1, add 2 gives 6.
  DWORD old = GetStyle(), now = (old & ~remove) | add;
  // FALSE means that nothing had to change, which is not an error.
  if (old == now)
    return FALSE;
  ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(now));
  // The system caches parts of the frame, so a changed border shows just after a SetWindowPos with
  // SWP_FRAMECHANGED, which the caller passes in flags. The fixed flags keep size, position, order
  // and activation as they are.
  if (flags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}
// Works like ModifyStyle, including the order of removing and adding, but on the extended style
// bits.
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  DWORD old = GetExStyle(), now = (old & ~remove) | add;
  if (old == now)
    return FALSE;
  ::SetWindowLongA(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(now));
  if (flags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
CMenu *CWnd::GetMenu() const {
  HMENU m = ::GetMenu(m_hWnd);
  return m ? CMenu::FromHandle(m) : nullptr;
}
BOOL CWnd::SetMenu(CMenu *menu) { return ::SetMenu(m_hWnd, AfSafeHmenu(menu)); }
void CWnd::DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
CMenu *CWnd::GetSystemMenu(BOOL revert) const {
  // With revert set, the system resets the menu to its default and returns no handle, so the
  // result is null.
  HMENU m = ::GetSystemMenu(m_hWnd, revert);
  return m ? CMenu::FromHandle(m) : nullptr;
}
// Returns the icon used before. Neither icon is destroyed here; both stay the caller's concern.
HICON CWnd::SetIcon(HICON icon, BOOL big) {
  return reinterpret_cast<HICON>(
      ::SendMessageA(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}
// Each DC obtained here or from GetWindowDC must go back through ReleaseDC on the same window.
CDC *CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC *CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC *dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }
// The modal hook is asked first and may supply the answer, in which case no box appears and its
// result is returned as the button pressed. Otherwise a missing caption is replaced by the
// application's name.
int CWnd::MessageBox(const char *text, const char *caption, UINT type) {
  AfModalRun run;
  run.kind = AF_RUN_MESSAGE_BOX;
  run.text = text ? text : "";
  run.type = type;
  if (AfCallModalHook(&run, AF_PHASE_BEFORE) == AF_HOOK_ANSWER)
    return static_cast<int>(run.result);
  return ::MessageBoxA(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}
int CWnd::GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
void CWnd::SetScrollRange(int bar, int min, int max, BOOL redraw) { ::SetScrollRange(m_hWnd, bar, min, max, redraw); }
void CWnd::GetScrollRange(int bar, LPINT min, LPINT max) const { ::GetScrollRange(m_hWnd, bar, min, max); }
BOOL CWnd::SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw) {
  // Filled in here because the system rejects the structure without its size; the caller has to
  // set just fMask and the fields it names.
  info->cbSize = sizeof(SCROLLINFO);
  ::SetScrollInfo(m_hWnd, bar, info, redraw);
  // The system call returns the scroll box position, which can rightly be zero, so it is not
  // passed on as success.
  return TRUE;
}
BOOL CWnd::GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask) {
  info->cbSize = sizeof(SCROLLINFO);
  // Overwrites whatever mask the caller left in the structure.
  info->fMask = mask;
  return ::GetScrollInfo(m_hWnd, bar, info);
}
void CWnd::ShowScrollBar(UINT bar, BOOL show) { ::ShowScrollBar(m_hWnd, static_cast<int>(bar), show); }
void CWnd::ScrollWindow(int dx, int dy, LPCRECT rect, LPCRECT clip) { ::ScrollWindow(m_hWnd, dx, dy, rect, clip); }
void CWnd::DragAcceptFiles(BOOL accept) { ::DragAcceptFiles(m_hWnd, accept); }

IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

// ---- CFrameWnd ---------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_INITMENUPOPUP()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BOOL CFrameWnd::Create(const char *class_name, const char *title, DWORD style, const RECT &rect, CWnd *parent,
                       const char *menu_name, DWORD ex_style) {
  HMENU menu = nullptr;
  // Loaded before the window, so a missing menu resource fails the call without a window
  // appearing.
  if (menu_name && !(menu = ::LoadMenuA(AfxGetResourceHandle(), menu_name)))
    return FALSE;
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // In rectDefault the right and bottom are zero and give no usable size, so both sizes are left
  // to the system as well.
  if (rect.left == CW_USEDEFAULT)
    w = h = CW_USEDEFAULT;
  if (!CreateEx(ex_style, class_name, title, style, rect.left, rect.top, w, h, AfSafeHwnd(parent), menu)) {
    // The system destroys a menu together with the window it is set on, so a successful create
    // hands the menu over.
    if (menu)
      ::DestroyMenu(menu);
    return FALSE;
  }
  return TRUE;
}

// Works once per frame: a second call returns FALSE and keeps the first table. It also returns
// FALSE when the resource cannot be loaded, and may then be tried again.
BOOL CFrameWnd::LoadAccelTable(const char *name) {
  if (m_hAccelTable)
    return FALSE;
  m_hAccelTable = ::LoadAcceleratorsA(AfxGetResourceHandle(), name);
  return m_hAccelTable != nullptr;
}

// Extends the route of a command: the frame's own handlers first, then the application's.
// Commands, their state queries and notifications that pass through here can thus be handled in
// either place.
int CFrameWnd::OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) {
  if (CWnd::OnCmdMsg(id, code, extra, info))
    return 1;
  CWinApp *app = AfxGetApp();
  return app ? app->OnCmdMsg(id, code, extra, info) : 0;
}

BOOL CFrameWnd::PreTranslateMessage(MSG *msg) { return TranslateAccelerators(msg); }

BOOL CFrameWnd::TranslateAccelerators(MSG *msg) {
  // A match sends WM_COMMAND to this frame, where OnCommand checks whether the command is enabled.
  // TRUE means the key was used, so the message loop must not translate or dispatch it too.
  if (m_hAccelTable && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST)
    return ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, msg) != 0;
  return FALSE;
}

// Frames must therefore be created with new, and nobody else may delete one after its window is
// gone. AfWndProc_body calls this as its last step with the object.
void CFrameWnd::PostNcDestroy() { delete this; }

// Does not call Default(). Since the frame deletes itself during this call, an override must not
// use its members after calling it.
void CFrameWnd::OnClose() { DestroyWindow(); }

// Refreshes a menu just before it is shown, so enabled and checked states need not be kept up to
// date in between. The system menu is left alone, as its items are not program commands.
void CFrameWnd::OnInitMenuPopup(CMenu *popup, UINT, BOOL system_menu) {
  if (system_menu || !popup)
    return;
  // The recent files take the place of their items as the popup opens.
  if (CWinApp *app = AfxGetApp())
    for (UINT i = 0, n = popup->GetMenuItemCount(); i < n; i++) {
      UINT id = popup->GetMenuItemID(static_cast<int>(i));
      if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE4) {
        // One call serves the whole group of recent files, so the search stops at the first id
        // found. Going on would be wrong, as the call may change the items being counted.
        app->UpdateRecentFileMenu(popup);
        break;
      }
    }
  // Counted again because the recent files may have added or removed items.
  UINT count = popup->GetMenuItemCount();
  for (UINT i = 0; i < count; i++) {
    UINT id = popup->GetMenuItemID(static_cast<int>(i));
    if (id == 0 || id == static_cast<UINT>(-1))
      continue; // separator or submenu
    if (id >= AF_FIRST_MDI_CHILD)
      continue; // the MDI client's list of its windows: always there to choose
    // A new object per item keeps the state set for one command from carrying over to the next.
    AfMenuCmdUI ui;
    ui.m_nID = id;
    ui.m_nIndex = i;
    ui.m_nIndexMax = count;
    ui.m_pMenu = popup;
    // m_bAutoMenuEnable is passed as the choice to disable commands that have no handler, like the
    // second argument of UpdateDialogControls.
    ui.DoUpdate(this, m_bAutoMenuEnable);
  }
}
