/* afwnd.h - windows, the plain frame window and the application object
 * (included by appframe.h).
 *
 * A CWnd is bound to its window from the first message on (creation goes
 * through a creation hook that subclasses the new window with the
 * framework's window procedure) until WM_NCDESTROY, after which
 * PostNcDestroy runs: the place where objects that own themselves delete
 * themselves. Messages go through WindowProc -> OnWndMsg -> the message map
 * of the class and its bases; what no entry handles goes to the window's
 * previous procedure (DefWindowProc). WM_COMMAND first goes back to the
 * control that sent it (OnChildNotify, reflected entries), then through
 * OnCmdMsg along the window's route.
 */
#ifndef AFWND_H
#define AFWND_H

HWND AfSafeHwnd(const CWnd *wnd);

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
public:
  HWND m_hWnd = nullptr;

  CWnd() = default;
  ~CWnd() override;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return AfSafeHwnd(this); }

  /* The framework's object of a window: the permanent one, else a temporary
   * object freed at the next idle time. Null for a null handle. */
  static CWnd *FromHandle(HWND h);
  /* The object bound by the program, or null. */
  static CWnd *FromHandlePermanent(HWND h);
  BOOL Attach(HWND h);
  HWND Detach();
  /* Binds an existing window and routes its messages through this object
   * (its previous procedure is kept for default handling). */
  BOOL SubclassWindow(HWND h);
  BOOL SubclassDlgItem(UINT id, CWnd *parent);
  HWND UnsubclassWindow();

  virtual BOOL CreateEx(DWORD ex_style, const char *class_name, const char *window_name, DWORD style, int x,
                        int y, int width, int height, HWND parent, HMENU menu_or_id, void *param = nullptr);
  BOOL CreateEx(DWORD ex_style, const char *class_name, const char *window_name, DWORD style,
                const RECT &rect, CWnd *parent, UINT id, void *param = nullptr);
  virtual BOOL Create(const char *class_name, const char *window_name, DWORD style, const RECT &rect,
                      CWnd *parent, UINT id, void *context = nullptr);
  virtual BOOL DestroyWindow();
  virtual BOOL PreCreateWindow(CREATESTRUCTA &cs);
  virtual BOOL PreTranslateMessage(MSG *msg);
  virtual void PostNcDestroy();

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  /* DefWindowProc for a message whose texts are UTF-16 (see AfCallW):
   * the procedure below the framework's ANSI one, called as Unicode. */
  virtual LRESULT AfDefProcW(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result);
  /* A control's chance to handle its own notification (reflected map
   * entries); TRUE handled. */
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
  /* The default handling of the message being handled now. */
  LRESULT Default();

  virtual void DoDataExchange(CDataExchange *) {}
  /* Data exchange: TRUE reads the controls into the members (and checks
   * them), FALSE shows the members. FALSE returned when a check failed: the
   * prompt was shown and the focus put back on the field. */
  BOOL UpdateData(BOOL save_and_validate = TRUE);
  virtual void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT);

  /* Window calls. */
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  CWnd *GetDlgItem(int id) const;
  void GetDlgItem(int id, HWND *out) const { *out = ::GetDlgItem(m_hWnd, id); }
  int GetDlgCtrlID() const;
  int SetDlgCtrlID(int id);
  void SetDlgItemText(int id, const char *text);
  int GetDlgItemText(int id, char *buffer, int max) const;
  int GetDlgItemText(int id, CString &text) const;
  void SetDlgItemInt(int id, UINT value, BOOL is_signed = TRUE);
  UINT GetDlgItemInt(int id, BOOL *translated = nullptr, BOOL is_signed = TRUE) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int first, int last, int checked);
  int GetCheckedRadioButton(int first, int last);
  CWnd *GetNextDlgTabItem(CWnd *control, BOOL previous = FALSE) const;
  CWnd *GetNextDlgGroupItem(CWnd *control, BOOL previous = FALSE) const;
  void SetWindowText(const char *text);
  int GetWindowText(char *buffer, int max) const;
  void GetWindowText(CString &text) const;
  int GetWindowTextLength() const;
  void SetFont(CFont *font, BOOL redraw = TRUE);
  CFont *GetFont() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL ShowWindow(int show);
  BOOL IsWindowVisible() const;
  BOOL IsIconic() const;
  BOOL IsZoomed() const;
  BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd *after, int x, int y, int cx, int cy, UINT flags);
  void GetClientRect(LPRECT rect) const;
  void GetWindowRect(LPRECT rect) const;
  void ClientToScreen(LPPOINT p) const;
  void ClientToScreen(LPRECT r) const;
  void ScreenToClient(LPPOINT p) const;
  void ScreenToClient(LPRECT r) const;
  void CenterWindow(CWnd *alternate = nullptr);
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
  void ValidateRect(LPCRECT rect);
  void UpdateWindow();
  BOOL RedrawWindow(LPCRECT rect = nullptr, HRGN region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  void SetRedraw(BOOL redraw = TRUE);
  CWnd *SetFocus();
  static CWnd *GetFocus();
  static CWnd *GetActiveWindow();
  static CWnd *GetDesktopWindow();
  static CWnd *GetForegroundWindow();
  CWnd *SetActiveWindow();
  BOOL SetForegroundWindow();
  void BringWindowToTop();
  CWnd *SetCapture();
  CWnd *GetParent() const;
  CWnd *SetParent(CWnd *parent);
  CWnd *GetOwner() const;
  CWnd *GetTopLevelParent() const;
  CWnd *GetWindow(UINT command) const;
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
  BOOL KillTimer(UINT_PTR id);
  CMenu *GetMenu() const;
  BOOL SetMenu(CMenu *menu);
  void DrawMenuBar();
  CMenu *GetSystemMenu(BOOL revert) const;
  HICON SetIcon(HICON icon, BOOL big);
  CDC *GetDC();
  CDC *GetWindowDC();
  int ReleaseDC(CDC *dc);
  int MessageBox(const char *text, const char *caption = nullptr, UINT type = MB_OK);
  int GetScrollPos(int bar) const;
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
  void SetScrollRange(int bar, int min, int max, BOOL redraw = TRUE);
  void GetScrollRange(int bar, LPINT min, LPINT max) const;
  BOOL SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE);
  BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL);
  void ShowScrollBar(UINT bar, BOOL show = TRUE);
  void ScrollWindow(int dx, int dy, LPCRECT rect = nullptr, LPCRECT clip = nullptr);
  void DragAcceptFiles(BOOL accept = TRUE);
  /* Asks the state handlers of the controls of this window (dialog bars,
   * dialogs): each control id is asked along target's route. */
  void UpdateDialogControls(CCmdTarget *target, BOOL disable_if_no_handler);

  /* Message handlers: by default each passes its message on (Default). */
  afx_msg int OnCreate(LPCREATESTRUCTA cs);
  afx_msg void OnDestroy();
  afx_msg void OnNcDestroy();
  afx_msg void OnClose();
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnLButtonUp(UINT flags, CPoint p);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
  afx_msg void OnRButtonDown(UINT flags, CPoint p);
  afx_msg void OnRButtonUp(UINT flags, CPoint p);
  afx_msg void OnRButtonDblClk(UINT flags, CPoint p);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnSetFocus(CWnd *old);
  afx_msg void OnKillFocus(CWnd *next);
  afx_msg void OnActivate(UINT state, CWnd *other, BOOL minimized);
  afx_msg void OnActivateApp(BOOL active, DWORD thread);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *mmi);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar *bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar *bar);
  afx_msg HBRUSH OnCtlColor(CDC *dc, CWnd *wnd, UINT ctl_type);
  afx_msg void OnContextMenu(CWnd *wnd, CPoint p);
  afx_msg BOOL OnHelpInfo(HELPINFO *info);
  afx_msg BOOL OnSetCursor(CWnd *wnd, UINT hit_test, UINT message);
  afx_msg void OnInitMenuPopup(CMenu *popup, UINT index, BOOL system_menu);
  afx_msg void OnSysCommand(UINT id, LPARAM lParam);
  afx_msg void OnDropFiles(HDROP drop);
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
  afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
  afx_msg void OnSysColorChange();
  afx_msg void OnEnable(BOOL enable);
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnCancelMode();
  afx_msg void OnWindowPosChanged(WINDOWPOS *pos);
  afx_msg BOOL OnQueryNewPalette();
  afx_msg void OnPaletteChanged(CWnd *focus);
  afx_msg int OnMouseActivate(CWnd *top, UINT hit_test, UINT message);
  afx_msg void OnCaptureChanged(CWnd *wnd);
  afx_msg LRESULT OnNcHitTest(CPoint p);

  /* Framework internals (used by the window procedure and dialogs). */
  WNDPROC m_pfnSuper = nullptr;
  void AfBindHandle(HWND h);
  void AfUnbindHandle();

  DECLARE_MESSAGE_MAP()
};

/* A window's handle map entry by handle (null: none), for the library's
 * own modules. */
LRESULT CALLBACK AfWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

/* ---- text in UTF-16 where it is shown ----------------------------------------------------------
 * Text is kept as the bytes its file holds, UTF-8 or code page 1252
 * (textenc.h), and turned into UTF-16 only where a window draws it or a
 * control is given it, through Win32's W calls; every other call stays
 * ANSI. The framework subclasses its windows with an ANSI procedure, which
 * would squeeze a W message through the ANSI code page: AfCallW hands such
 * a message to the procedure below it, called as Unicode.
 *
 * A text read back from a control in UTF-16 becomes bytes again: the very
 * bytes it was given through these calls when it still reads the same;
 * else (the user typed it) the encoding of the text last given to that
 * window, UTF-8 or 1252 (UTF-8 when 1252 lacks a character); else code
 * page 1252 when it holds every character, UTF-8 otherwise. */
std::u16string AfUtf16(const char *bytes, int count = -1);
/* Names of files and folders through the system's wide calls (afpath.cpp):
 * the given bytes read as UTF-8, else 1252; names given back in UTF-8. */
std::string AfFullPathName(const char *path);
DWORD AfFileAttributes(const char *path);
BOOL AfSetCurrentDirectory(const char *dir);
std::string AfCurrentDirectory();
/* The program's arguments (the command line after its name), in UTF-8. */
std::string AfCommandLineArguments();
std::string AfBytesOf(HWND hwnd, const std::u16string &text);
/* Sends a message whose lParam is UTF-16 (a text, or a buffer) to hwnd's
 * own procedure, past the framework's ANSI one. */
LRESULT AfCallW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/* Sends message with lParam the UTF-16 of bytes (AfCallW); the bytes are
 * remembered for reading back. */
LRESULT AfSendTextW(HWND hwnd, UINT message, WPARAM wParam, const char *bytes);
/* Gives hwnd the text of bytes as a keyboard would have typed it: the
 * characters, with no memory of the bytes they came from. */
void AfTypeText(HWND hwnd, const char *bytes);
/* The window's text (AfCallW with WM_GETTEXT) as bytes (AfBytesOf). */
std::string AfWindowBytes(HWND hwnd);
/* Item index's text of a list or combo box (LB_GETTEXTLEN, LB_GETTEXT or
 * the CB_ pair) read in UTF-16, as bytes: their length, or the length
 * message's error (LB_ERR, CB_ERR). */
int AfItemBytes(HWND hwnd, UINT length_message, UINT text_message, int index, std::string &bytes);
/* Draws or measures bytes in UTF-16 (count -1: up to the terminating 0). */
int AfDrawTextW(HDC dc, const char *bytes, int count, RECT *rect, UINT format);
BOOL AfTextOutW(HDC dc, int x, int y, const char *bytes, int count);
SIZE AfTextExtentW(HDC dc, const char *bytes, int count);

class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)
public:
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
  void SetScrollRange(int min, int max, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, min, max, redraw); }
};

/* ---- message-map entries with Win32 parameters ---------------------------------------- */
#define AF_WM(af_msg, af_body) {static_cast<unsigned>(af_msg), 0, 0, 0, AF_THUNK(af_body)},
#define AF_WM_RESULT(af_expr) *c.result = static_cast<intptr_t>(af_expr); return 1;
#define AF_WP c.wParam
#define AF_LP c.lParam
#define AF_LO_LP static_cast<int>(static_cast<short>(LOWORD(c.lParam)))
#define AF_HI_LP static_cast<int>(static_cast<short>(HIWORD(c.lParam)))

#define ON_WM_CREATE() AF_WM(WM_CREATE, AF_WM_RESULT(t->OnCreate(reinterpret_cast<LPCREATESTRUCTA>(AF_LP))))
#define ON_WM_DESTROY() AF_WM(WM_DESTROY, t->OnDestroy(); return 1;)
#define ON_WM_NCDESTROY() AF_WM(WM_NCDESTROY, t->OnNcDestroy(); return 1;)
#define ON_WM_CLOSE() AF_WM(WM_CLOSE, t->OnClose(); return 1;)
#define ON_WM_PAINT() AF_WM(WM_PAINT, t->OnPaint(); return 1;)
#define ON_WM_ERASEBKGND()                                                                         \
  AF_WM(WM_ERASEBKGND, AF_WM_RESULT(t->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(AF_WP)))))
#define ON_WM_SIZE() AF_WM(WM_SIZE, t->OnSize(static_cast<UINT>(AF_WP), AF_LO_LP, AF_HI_LP); return 1;)
#define ON_WM_MOVE() AF_WM(WM_MOVE, t->OnMove(AF_LO_LP, AF_HI_LP); return 1;)
#define ON_WM_TIMER() AF_WM(WM_TIMER, t->OnTimer(static_cast<UINT_PTR>(AF_WP)); return 1;)
#define AF_WM_MOUSE(af_msg, fn)                                                                    \
  AF_WM(af_msg, t->fn(static_cast<UINT>(AF_WP), CPoint(AF_LO_LP, AF_HI_LP)); return 1;)
#define ON_WM_LBUTTONDOWN() AF_WM_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AF_WM_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AF_WM_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AF_WM_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AF_WM_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AF_WM_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MOUSEMOVE() AF_WM_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define AF_WM_KEY(af_msg, fn)                                                                      \
  AF_WM(af_msg, t->fn(static_cast<UINT>(AF_WP), LOWORD(AF_LP), HIWORD(AF_LP)); return 1;)
#define ON_WM_KEYDOWN() AF_WM_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AF_WM_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AF_WM_KEY(WM_CHAR, OnChar)
#define ON_WM_SETFOCUS()                                                                           \
  AF_WM(WM_SETFOCUS, t->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(AF_WP))); return 1;)
#define ON_WM_KILLFOCUS()                                                                          \
  AF_WM(WM_KILLFOCUS, t->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(AF_WP))); return 1;)
#define ON_WM_ACTIVATE()                                                                           \
  AF_WM(WM_ACTIVATE, t->OnActivate(LOWORD(AF_WP), CWnd::FromHandle(reinterpret_cast<HWND>(AF_LP)),  \
                                   HIWORD(AF_WP));                                                 \
        return 1;)
#define ON_WM_ACTIVATEAPP()                                                                        \
  AF_WM(WM_ACTIVATEAPP, t->OnActivateApp(static_cast<BOOL>(AF_WP), static_cast<DWORD>(AF_LP)); return 1;)
#define ON_WM_SHOWWINDOW()                                                                         \
  AF_WM(WM_SHOWWINDOW, t->OnShowWindow(static_cast<BOOL>(AF_WP), static_cast<UINT>(AF_LP)); return 1;)
#define ON_WM_GETMINMAXINFO()                                                                      \
  AF_WM(WM_GETMINMAXINFO, t->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO *>(AF_LP)); return 1;)
#define AF_WM_SCROLL(af_msg, fn)                                                                   \
  AF_WM(af_msg, t->fn(LOWORD(AF_WP), HIWORD(AF_WP),                                                \
                      reinterpret_cast<CScrollBar *>(CWnd::FromHandle(reinterpret_cast<HWND>(AF_LP)))); \
        return 1;)
#define ON_WM_HSCROLL() AF_WM_SCROLL(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() AF_WM_SCROLL(WM_VSCROLL, OnVScroll)
/* One entry for every WM_CTLCOLOR message; the control type is the
 * message's distance from WM_CTLCOLORMSGBOX (CTLCOLOR_ values). */
#define ON_WM_CTLCOLOR()                                                                           \
  {0, 0, 0, 0,                                                                                     \
   AF_THUNK(if (c.message < WM_CTLCOLORMSGBOX || c.message > WM_CTLCOLORSTATIC) return 0;           \
            *c.result = reinterpret_cast<intptr_t>(                                                \
                t->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(AF_WP)),                       \
                              CWnd::FromHandle(reinterpret_cast<HWND>(AF_LP)),                     \
                              c.message - WM_CTLCOLORMSGBOX));                                     \
            return 1;)},
#define ON_WM_CONTEXTMENU()                                                                        \
  AF_WM(WM_CONTEXTMENU, t->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(AF_WP)),           \
                                         CPoint(AF_LO_LP, AF_HI_LP));                              \
        return 1;)
#define ON_WM_HELPINFO()                                                                           \
  AF_WM(WM_HELP, AF_WM_RESULT(t->OnHelpInfo(reinterpret_cast<HELPINFO *>(AF_LP))))
#define ON_WM_SETCURSOR()                                                                          \
  AF_WM(WM_SETCURSOR, AF_WM_RESULT(t->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(AF_WP)),  \
                                                  LOWORD(AF_LP), HIWORD(AF_LP))))
#define ON_WM_INITMENUPOPUP()                                                                      \
  AF_WM(WM_INITMENUPOPUP, t->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(AF_WP)),     \
                                             LOWORD(AF_LP), HIWORD(AF_LP));                        \
        return 1;)
#define ON_WM_SYSCOMMAND()                                                                         \
  AF_WM(WM_SYSCOMMAND, t->OnSysCommand(static_cast<UINT>(AF_WP), AF_LP); return 1;)
#define ON_WM_DROPFILES() AF_WM(WM_DROPFILES, t->OnDropFiles(reinterpret_cast<HDROP>(AF_WP)); return 1;)
#define ON_WM_DRAWITEM()                                                                           \
  AF_WM(WM_DRAWITEM, t->OnDrawItem(static_cast<int>(AF_WP), reinterpret_cast<LPDRAWITEMSTRUCT>(AF_LP)); \
        *c.result = TRUE; return 1;)
#define ON_WM_MEASUREITEM()                                                                        \
  AF_WM(WM_MEASUREITEM,                                                                            \
        t->OnMeasureItem(static_cast<int>(AF_WP), reinterpret_cast<LPMEASUREITEMSTRUCT>(AF_LP));    \
        *c.result = TRUE; return 1;)
#define ON_WM_SYSCOLORCHANGE() AF_WM(WM_SYSCOLORCHANGE, t->OnSysColorChange(); return 1;)
#define ON_WM_ENABLE() AF_WM(WM_ENABLE, t->OnEnable(static_cast<BOOL>(AF_WP)); return 1;)
#define ON_WM_GETDLGCODE() AF_WM(WM_GETDLGCODE, AF_WM_RESULT(t->OnGetDlgCode()))
#define ON_WM_CANCELMODE() AF_WM(WM_CANCELMODE, t->OnCancelMode(); return 1;)
#define ON_WM_WINDOWPOSCHANGED()                                                                   \
  AF_WM(WM_WINDOWPOSCHANGED, t->OnWindowPosChanged(reinterpret_cast<WINDOWPOS *>(AF_LP)); return 1;)
#define ON_WM_QUERYNEWPALETTE() AF_WM(WM_QUERYNEWPALETTE, AF_WM_RESULT(t->OnQueryNewPalette()))
#define ON_WM_PALETTECHANGED()                                                                     \
  AF_WM(WM_PALETTECHANGED, t->OnPaletteChanged(CWnd::FromHandle(reinterpret_cast<HWND>(AF_WP))); return 1;)
#define ON_WM_MOUSEACTIVATE()                                                                      \
  AF_WM(WM_MOUSEACTIVATE, AF_WM_RESULT(t->OnMouseActivate(CWnd::FromHandle(reinterpret_cast<HWND>(AF_WP)), \
                                                          LOWORD(AF_LP), HIWORD(AF_LP))))
#define ON_WM_CAPTURECHANGED()                                                                     \
  AF_WM(WM_CAPTURECHANGED, t->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(AF_LP))); return 1;)
#define ON_WM_NCHITTEST() AF_WM(WM_NCHITTEST, AF_WM_RESULT(t->OnNcHitTest(CPoint(AF_LO_LP, AF_HI_LP))))

/* Notifications (WM_NOTIFY): void fn(NMHDR*, LRESULT*); the _EX forms
 * BOOL fn(UINT id, NMHDR*, LRESULT*) may answer FALSE to pass it on. */
#define ON_NOTIFY(af_code, af_id, fn)                                                              \
  {AF_MSG_NOTIFY, static_cast<int>(af_code), static_cast<unsigned>(af_id), static_cast<unsigned>(af_id), \
   AF_THUNK(t->fn(static_cast<NMHDR *>(c.extra), c.result); return 1;)},
#define ON_NOTIFY_RANGE(af_code, af_first, af_last, fn)                                            \
  {AF_MSG_NOTIFY, static_cast<int>(af_code), static_cast<unsigned>(af_first),                      \
   static_cast<unsigned>(af_last), AF_THUNK(t->fn(c.id, static_cast<NMHDR *>(c.extra), c.result); return 1;)},
#define ON_NOTIFY_EX(af_code, af_id, fn)                                                           \
  {AF_MSG_NOTIFY, static_cast<int>(af_code), static_cast<unsigned>(af_id), static_cast<unsigned>(af_id), \
   AF_THUNK(return t->fn(c.id, static_cast<NMHDR *>(c.extra), c.result) ? 1 : 0;)},
#define ON_NOTIFY_EX_RANGE(af_code, af_first, af_last, fn)                                         \
  {AF_MSG_NOTIFY, static_cast<int>(af_code), static_cast<unsigned>(af_first),                      \
   static_cast<unsigned>(af_last), AF_THUNK(return t->fn(c.id, static_cast<NMHDR *>(c.extra), c.result) ? 1 : 0;)},
#define ON_NOTIFY_REFLECT(af_code, fn)                                                             \
  {AF_MSG_REFLECT + AF_MSG_NOTIFY, static_cast<int>(af_code), 0, 0,                                \
   AF_THUNK(t->fn(reinterpret_cast<NMHDR *>(c.lParam), c.result); return 1;)},

/* Control notifications. */
#define ON_BN_CLICKED(af_id, fn) ON_CONTROL(BN_CLICKED, af_id, fn)
#define ON_BN_DOUBLECLICKED(af_id, fn) ON_CONTROL(BN_DOUBLECLICKED, af_id, fn)
#define ON_EN_CHANGE(af_id, fn) ON_CONTROL(EN_CHANGE, af_id, fn)
#define ON_EN_UPDATE(af_id, fn) ON_CONTROL(EN_UPDATE, af_id, fn)
#define ON_EN_SETFOCUS(af_id, fn) ON_CONTROL(EN_SETFOCUS, af_id, fn)
#define ON_EN_KILLFOCUS(af_id, fn) ON_CONTROL(EN_KILLFOCUS, af_id, fn)
#define ON_EN_MAXTEXT(af_id, fn) ON_CONTROL(EN_MAXTEXT, af_id, fn)
#define ON_CBN_SELCHANGE(af_id, fn) ON_CONTROL(CBN_SELCHANGE, af_id, fn)
#define ON_CBN_EDITCHANGE(af_id, fn) ON_CONTROL(CBN_EDITCHANGE, af_id, fn)
#define ON_CBN_EDITUPDATE(af_id, fn) ON_CONTROL(CBN_EDITUPDATE, af_id, fn)
#define ON_CBN_DROPDOWN(af_id, fn) ON_CONTROL(CBN_DROPDOWN, af_id, fn)
#define ON_CBN_CLOSEUP(af_id, fn) ON_CONTROL(CBN_CLOSEUP, af_id, fn)
#define ON_CBN_SELENDOK(af_id, fn) ON_CONTROL(CBN_SELENDOK, af_id, fn)
#define ON_CBN_SETFOCUS(af_id, fn) ON_CONTROL(CBN_SETFOCUS, af_id, fn)
#define ON_CBN_KILLFOCUS(af_id, fn) ON_CONTROL(CBN_KILLFOCUS, af_id, fn)
#define ON_CBN_DBLCLK(af_id, fn) ON_CONTROL(CBN_DBLCLK, af_id, fn)
#define ON_LBN_SELCHANGE(af_id, fn) ON_CONTROL(LBN_SELCHANGE, af_id, fn)
#define ON_LBN_DBLCLK(af_id, fn) ON_CONTROL(LBN_DBLCLK, af_id, fn)
#define ON_STN_CLICKED(af_id, fn) ON_CONTROL(STN_CLICKED, af_id, fn)

/* ---- a plain frame window ---------------------------------------------------------------
 * A top-level window with a menu and accelerators that routes commands it
 * does not handle to the application, keeps its menu items' states through
 * the state handlers (items without any handler are shown disabled), and
 * deletes itself when destroyed. */
class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
public:
  static const CRect rectDefault;
  BOOL m_bAutoMenuEnable = TRUE;
  HACCEL m_hAccelTable = nullptr;

  CFrameWnd() = default;
  virtual BOOL Create(const char *class_name, const char *title, DWORD style = WS_OVERLAPPEDWINDOW,
                      const RECT &rect = rectDefault, CWnd *parent = nullptr, const char *menu_name = nullptr,
                      DWORD ex_style = 0);
  BOOL LoadAccelTable(const char *name);
  BOOL LoadAccelTable(UINT id) { return LoadAccelTable(MAKEINTRESOURCEA(id)); }
  int OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) override;
  BOOL PreTranslateMessage(MSG *msg) override;
  /* A key message translated by the frame's accelerator tables (the
   * command goes to this frame, whatever window the key was for); TRUE
   * when one took it. */
  virtual BOOL TranslateAccelerators(MSG *msg);
  void PostNcDestroy() override;
  afx_msg void OnInitMenuPopup(CMenu *popup, UINT index, BOOL system_menu);
  afx_msg void OnClose();

protected:
  DECLARE_MESSAGE_MAP()
};

/* ---- the application ------------------------------------------------------------------------ */
class CCommandLineInfo : public CObject {
public:
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppAutomation, FileNothing = -1 };
  int m_nShellCommand = FileNew;
  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  CString m_strFileName;
  CString m_strPrinterName;
  CString m_strDriverName;
  CString m_strPortName;
  CString m_strError; /* why the line was refused (empty when it was not) */
};

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
public:
  const char *m_pszAppName = nullptr;
  const char *m_pszExeName = nullptr;
  const char *m_pszHelpFilePath = nullptr;
  const char *m_pszProfileName = nullptr; /* null: the user profile */
  HINSTANCE m_hInstance = nullptr;
  HINSTANCE m_hPrevInstance = nullptr;
  LPSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  CWnd *m_pMainWnd = nullptr;
  int m_nWaitCursorCount = 0;

  explicit CWinApp(const char *app_name = nullptr);
  ~CWinApp() override;

  virtual BOOL InitApplication() { return TRUE; }
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance();
  virtual int Run();
  /* Idle work between messages; TRUE asks for more idle calls. */
  virtual BOOL OnIdle(LONG count);
  virtual BOOL PreTranslateMessage(MSG *msg);
  /* Help: goes through the modal seam; when the help program cannot be
   * started the standard prompt 61703 is shown. */
  virtual void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT);
  /* ---- documents ----
   * Templates belong to the application (deleted with it). */
  void AddDocTemplate(class CDocTemplate *doc_template);
  int GetDocTemplateCount() const { return static_cast<int>(m_templates.size()); }
  class CDocTemplate *GetDocTemplate(int index) const;
  /* Opens path with the first template (a document already open on it is
   * activated instead); null when it fails. */
  virtual class CDocument *OpenDocumentFile(const char *file_name);
  /* A new document of the first template. */
  virtual void OnFileNew();
  /* The open dialog (filter and extension from the templates), then
   * OpenDocumentFile. */
  virtual void OnFileOpen();
  /* Recent file 57616-57619: opens it; a file that does not open leaves
   * the list. */
  virtual BOOL OnOpenRecentFile(UINT id);
  /* The save question of every modified document; FALSE when one was
   * cancelled or failed to save. */
  virtual BOOL SaveAllModified();
  void CloseAllDocuments(BOOL ending);
  /* Puts the recent files into a menu in place of the "Recent File" item
   * (57616; left disabled when the list is empty). Frames do it whenever a
   * popup holding those items opens. */
  void UpdateRecentFileMenu(CMenu *menu);
  /* The menu text of recent file index (without its "&n " number): the
   * file's name; an application whose files share a name shows more. */
  virtual CString GetRecentFileMenuText(int index) const;
  int OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) override;
  void RemoveFromRecentFileList(int index);

  HCURSOR LoadCursor(UINT id) const;
  HCURSOR LoadCursor(const char *name) const;
  HCURSOR LoadStandardCursor(const char *name) const;
  HICON LoadIcon(UINT id) const;
  HICON LoadIcon(const char *name) const;
  HICON LoadStandardIcon(const char *name) const;
  /* Three-dimensional controls are what the system draws anyway. */
  BOOL Enable3dControls() { return TRUE; }
  BOOL Enable3dControlsStatic() { return TRUE; }
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

  /* Settings of the application's profile (m_pszProfileName, else the
   * user profile). */
  UINT GetProfileInt(const char *section, const char *entry, int deflt);
  CString GetProfileString(const char *section, const char *entry, const char *deflt = nullptr);
  BOOL WriteProfileInt(const char *section, const char *entry, int value);
  BOOL WriteProfileString(const char *section, const char *entry, const char *value);
  /* Recent files ("Recent File List", "File1".."FileN"). */
  void LoadStdProfileSettings(UINT max_recent = 4);
  void SaveStdProfileSettings();
  virtual void AddToRecentFileList(const char *path);
  int GetRecentFileCount() const { return static_cast<int>(m_recent.size()); }
  CString GetRecentFile(int index) const;

  void ParseCommandLine(CCommandLineInfo &info);
  BOOL ProcessShellCommand(CCommandLineInfo &info);

private:
  std::vector<class CDocTemplate *> m_templates;
  std::vector<CString> m_recent;
  UINT m_max_recent = 0;
  HCURSOR m_saved_cursor = nullptr;
  std::string m_exe_name, m_help_path;
};

#endif
