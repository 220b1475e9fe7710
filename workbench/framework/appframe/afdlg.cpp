// Dialogs on templates (modal in the framework's own loop, and modeless)
// and dialog data exchange.
#include "afintern.h"

#include <cstdio>
#include <cstring>

namespace {

// The dialog procedure of framework dialogs: binds the object at
// WM_INITDIALOG and subclasses the dialog with the framework's window
// procedure, which handles every later message; all else is default.
INT_PTR af_dialog_proc_body(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  // FALSE tells the dialog manager to do its default handling. Messages such as WM_SETFONT can
  // come before WM_INITDIALOG, when the object is not yet known here.
  if (message != WM_INITDIALOG)
    return FALSE;
  CDialog *dlg = reinterpret_cast<CDialog *>(lParam);
  // lParam is the object AfCreateFromTemplate passed in. The result goes back to the system: TRUE
  // lets it set the initial focus, FALSE keeps the focus OnInitDialog chose.
  return dlg ? dlg->AfInitDialogFromProc(hwnd) : TRUE;
}

// No exception leaves for the system's code: a program error is counted and
// the message answered as below.
INT_PTR CALLBACK af_dialog_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return af_dialog_proc_body(hwnd, message, wParam, lParam);
  } catch (...) {
    af_exception_caught();
    return FALSE;
  }
}

} // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CDialog::CDialog(UINT template_id, CWnd *parent)
    : m_lpszTemplateName(MAKEINTRESOURCEA(template_id)), m_nIDHelp(template_id), m_pParentWnd(parent) {}

CDialog::CDialog(const char *template_name, CWnd *parent)
    : m_lpszTemplateName(template_name), m_pParentWnd(parent) {}

BOOL CDialog::AfInitDialogFromProc(HWND hwnd) {
  if (!m_hWnd) {
    AfBindHandle(hwnd);
    WNDPROC old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfWndProc)));
    // If AfWndProc was already installed, recording it as the previous procedure would make it its
    // own predecessor.
    if (old != &AfWndProc)
      m_pfnSuper = old;
  }
  // This call comes from the dialog procedure, so the current-message record is filled in by hand
  // for OnInitDialog. The old record is put back afterwards because the dialog may be created
  // inside another message's handler.
  AfCurrentMessage &cur = af_current_message();
  AfCurrentMessage saved = cur;
  cur.hwnd = hwnd;
  cur.message = WM_INITDIALOG;
  cur.wParam = 0;
  cur.lParam = 0;
  BOOL r = OnInitDialog();
  cur = saved;
  return r;
}

HWND CDialog::AfCreateFromTemplate(HWND parent) {
  HINSTANCE inst = AfxGetResourceHandle();
  HRSRC res = m_lpszTemplateName ? ::FindResourceA(inst, m_lpszTemplateName, reinterpret_cast<LPCSTR>(RT_DIALOG))
                                 : nullptr;
  HGLOBAL loaded = res ? ::LoadResource(inst, res) : nullptr;
  const DLGTEMPLATE *tmpl = loaded ? static_cast<const DLGTEMPLATE *>(::LockResource(loaded)) : nullptr;
  if (!tmpl)
    return nullptr;
  // Modal dialogs are created this way too, since DoModal runs its own loop. WM_INITDIALOG, and
  // with it OnInitDialog, runs before this call returns.
  HWND h = ::CreateDialogIndirectParamA(inst, tmpl, parent, af_dialog_proc, reinterpret_cast<LPARAM>(this));
  // Creation can fail after WM_INITDIALOG has bound the object, which would then keep a dead
  // handle.
  if (!h)
    AfUnbindHandle();
  return h;
}

BOOL CDialog::Create(UINT template_id, CWnd *parent) {
  // An id set earlier, as by the constructor, is kept.
  if (!m_nIDHelp)
    m_nIDHelp = template_id;
  return Create(MAKEINTRESOURCEA(template_id), parent);
}

BOOL CDialog::Create(const char *template_name, CWnd *parent) {
  // Only the pointer is kept, so a name string has to live until the template has been looked up.
  m_lpszTemplateName = template_name;
  if (parent)
    m_pParentWnd = parent;
  m_bModal = FALSE;
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner && AfxGetMainWnd())
    owner = AfxGetMainWnd()->m_hWnd;
  return AfCreateFromTemplate(owner) != nullptr;
}

INT_PTR CDialog::DoModal() {
  AfModalRun run;
  run.kind = AF_RUN_DIALOG;
  run.id = IS_INTRESOURCE(m_lpszTemplateName) ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(m_lpszTemplateName)) : 0;
  run.wnd = this;
  // The hook can answer in the dialog's place: its result is returned and no window is created.
  // AF_HOOK_DRIVE instead calls it again once the dialog is open.
  int answer = AfCallModalHook(&run, AF_PHASE_BEFORE);
  if (answer == AF_HOOK_ANSWER)
    return run.result;

  // The owner: the given parent's top-level window, else the main window;
  // when a modal window of the program already covers it, that window.
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner && AfxGetMainWnd())
    owner = AfxGetMainWnd()->m_hWnd;
  owner = AfSafeOwner(owner);
  // Remembered so that an owner someone else had disabled stays disabled afterwards.
  BOOL owner_was_enabled = owner && ::IsWindowEnabled(owner);
  if (owner_was_enabled)
    ::EnableWindow(owner, FALSE);

  // These are set before creation because OnInitDialog may already call EndDialog; resetting them
  // later would lose its result and leave the loop waiting.
  m_bModal = TRUE;
  m_bEndModal = FALSE;
  m_nModalResult = -1;
  HWND h = AfCreateFromTemplate(owner);
  if (h) {
    if (!m_bEndModal && !::IsWindowVisible(h)) {
      ::ShowWindow(h, SW_SHOWNORMAL);
      ::UpdateWindow(h);
    }
    if (answer == AF_HOOK_DRIVE && !m_bEndModal) {
      run.hwnd = h;
      AfCallModalHook(&run, AF_PHASE_OPEN);
    }
    AfRunModalLoop();
  }
  // The owner is enabled before the dialog goes away; otherwise Windows could not activate it and
  // might bring another program's window forward.
  if (owner_was_enabled)
    ::EnableWindow(owner, TRUE);
  // The handle is null here if the window was destroyed while the loop ran.
  if (m_hWnd) {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    if (owner && ::GetActiveWindow() == m_hWnd)
      ::SetActiveWindow(owner);
    DestroyWindow();
    AfPaintUncovered();
  }
  m_bModal = FALSE;
  return h ? m_nModalResult : -1;
}

BOOL CDialog::AfRunModalLoop() {
  if (!m_bEndModal && m_hWnd && !::IsWindowVisible(m_hWnd))
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
  MSG msg;
  while (!m_bEndModal && m_hWnd) {
    BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
      // Quitting: leave the dialog and let the outer loop see the quit.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      m_nModalResult = IDCANCEL;
      break;
    }
    // GetMessage reports an error as -1, which a plain test for non-zero would take for a message.
    // The result stays as it was.
    if (got == -1)
      break;
    // The application's PreTranslateMessage gets the message first; without an application the
    // dialog translates its own keys. TRUE means it is dealt with and must not be dispatched
    // again.
    CWinApp *app = AfxGetApp();
    if (app ? app->PreTranslateMessage(&msg) : PreTranslateMessage(&msg))
      continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return TRUE;
}

void CDialog::EndDialog(int result) {
  // A modal dialog is not destroyed here: the flag ends the loop and DoModal destroys the window
  // afterwards. The posted WM_NULL wakes GetMessage, which could otherwise wait for the next input
  // before the flag is looked at.
  if (m_bModal) {
    m_nModalResult = result;
    m_bEndModal = TRUE;
    ::PostMessageA(m_hWnd, WM_NULL, 0, 0);
  } else if (m_hWnd) {
    ::EndDialog(m_hWnd, result);
  }
}

BOOL CDialog::PreTranslateMessage(MSG *msg) {
  // Only keyboard messages are of interest, for Tab, Enter, Esc and the arrow keys; mouse and
  // other messages take the normal path.
  if (!m_hWnd || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
    return FALSE;
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))
    return FALSE;
  // IsDialogMessage also dispatches what it accepts, so TRUE must keep the caller from doing so
  // again.
  return ::IsDialogMessageA(m_hWnd, msg);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed check leaves the dialog open, with the focus on the field at fault.
  if (!UpdateData(TRUE))
    return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

int CDialog::OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) {
  if (CWnd::OnCmdMsg(id, code, extra, info))
    return 1;
  // Commands the dialog leaves go to the application.
  CWinApp *app = AfxGetApp();
  // Control notifications with other codes stop here, so an application command that shares a
  // control's id is not set off by them.
  return app && (code == CN_COMMAND || code == CN_UPDATE_COMMAND_UI) ? app->OnCmdMsg(id, code, extra, info) : 0;
}

BOOL CDialog::OnHelpInfo(HELPINFO *) {
  AfCmdHandlerInfo info{nullptr};
  // This only asks whether the dialog has an IDHELP handler; the WM_COMMAND sent below runs it.
  if (CWnd::OnCmdMsg(IDHELP, CN_COMMAND, nullptr, &info)) {
    SendMessage(WM_COMMAND, IDHELP, 0);
    return TRUE;
  }
  if (m_nIDHelp)
    WinHelp(AF_HELP_DIALOG_BASE + m_nIDHelp, HELP_CONTEXT);
  return TRUE;
}

// With lParam 0, wParam gives the direction: 0 for next, 1 for previous. With lParam 1, as in
// GotoDlgCtrl, wParam is the control's handle.
void CDialog::NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
void CDialog::GotoDlgCtrl(CWnd *control) {
  ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(AfSafeHwnd(control)), 1);
}
void CDialog::SetDefID(UINT id) { ::SendMessageA(m_hWnd, DM_SETDEFID, id, 0); }
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }
void CDialog::MapDialogRect(LPRECT rect) const { ::MapDialogRect(m_hWnd, rect); }

// ---- data exchange --------------------------------------------------------------------------------------

BOOL CWnd::UpdateData(BOOL save_and_validate) {
  if (!m_hWnd)
    return FALSE;
  // One DoDataExchange serves both directions: TRUE reads the controls into variables, FALSE shows
  // the variables in the controls.
  CDataExchange dx(this, save_and_validate);
  DoDataExchange(&dx);
  return !dx.m_bFailed;
}

HWND CDataExchange::PrepareCtrl(int id) {
  HWND h = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
  m_hWndLastControl = h;
  m_bEditLastControl = FALSE;
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND h = PrepareCtrl(id);
  // Set after PrepareCtrl, which clears it.
  m_bEditLastControl = TRUE;
  return h;
}

void CDataExchange::Fail() {
  // The first failure keeps the focus. Nothing is thrown, so the remaining exchange calls still
  // run, and each has to test m_bFailed itself before touching a control or prompting.
  if (m_bFailed)
    return;
  m_bFailed = TRUE;
  // Back to the field that failed, its text selected for typing over.
  if (m_hWndLastControl) {
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl)
      ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
}

namespace {

// Declared ahead because DDX_Check and DDX_Radio use it before its definition further down.
HWND af_ddx_list(CDataExchange *dx, int id);

// Prompts a failed check and fails the exchange.
void af_ddx_fail(CDataExchange *dx, UINT prompt, const char *arg1 = nullptr, const char *arg2 = nullptr) {
  // The prompt comes before Fail, so the focus is set on the field after the message box has
  // closed.
  CString text;
  AfxFormatString2(text, prompt, arg1, arg2);
  af_message_box(text, prompt, MB_OK | MB_ICONEXCLAMATION);
  dx->Fail();
}

// A control's text, or failure when the dialog has no such control.
bool af_ddx_text(CDataExchange *dx, int id, bool edit, std::string *text) {
  HWND h = edit ? dx->PrepareEditCtrl(id) : dx->PrepareCtrl(id);
  if (!h) {
    dx->Fail();
    return false;
  }
  if (dx->m_bSaveAndValidate)
    *text = AfWindowBytes(h); // what the user typed, in the encoding of what it edits
  return true;
}

void af_ddx_show(CDataExchange *dx, const std::string &text) {
  // Relies on the preceding Prepare call having recorded the control.
  AfSendTextW(dx->m_hWndLastControl, WM_SETTEXT, 0, text.c_str());
}

template <class T>
void af_ddx_number(CDataExchange *dx, int id, T &value, int (*parse)(const char *, T *), std::string (*format)(T),
                   UINT prompt) {
  if (dx->m_bFailed)
    return;
  std::string text;
  if (!af_ddx_text(dx, id, true, &text))
    return;
  if (!dx->m_bSaveAndValidate) {
    af_ddx_show(dx, format(value));
    return;
  }
  // Parsed into a local, so a text that is no number leaves the caller's value as it was.
  T v;
  if (!parse(text.c_str(), &v)) {
    af_ddx_fail(dx, prompt);
    return;
  }
  value = v;
}

} // namespace

void DDX_Text(CDataExchange *dx, int id, CString &value) {
  if (dx->m_bFailed)
    return;
  std::string text;
  if (!af_ddx_text(dx, id, true, &text))
    return;
  if (dx->m_bSaveAndValidate)
    value = CString(text);
  else
    af_ddx_show(dx, value.str());
}

void DDX_Text(CDataExchange *dx, int id, int &value) {
  af_ddx_number<int>(dx, id, value, afl_parse_int, afl_format_int, AF_IDP_PARSE_INT);
}
void DDX_Text(CDataExchange *dx, int id, UINT &value) {
  af_ddx_number<unsigned>(dx, id, value, afl_parse_uint, afl_format_uint, AF_IDP_PARSE_UINT);
}
void DDX_Text(CDataExchange *dx, int id, long &value) {
  af_ddx_number<long>(dx, id, value, afl_parse_long, afl_format_long, AF_IDP_PARSE_INT);
}
void DDX_Text(CDataExchange *dx, int id, double &value) {
  af_ddx_number<double>(dx, id, value, afl_parse_double, afl_format_double, AF_IDP_PARSE_REAL);
}

// Values outside 0 to 2 show as unchecked: 2 gives the indeterminate state, 5 gives 0.
void DDX_Check(CDataExchange *dx, int id, int &value) {
  HWND h = af_ddx_list(dx, id);
  if (!h)
    return;
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageA(h, BM_GETCHECK, 0, 0));
  else
    ::SendMessageA(h, BM_SETCHECK, static_cast<WPARAM>(value >= 0 && value <= 2 ? value : 0), 0);
}

void DDX_Radio(CDataExchange *dx, int first_id, int &value) {
  HWND h = af_ddx_list(dx, first_id);
  if (!h)
    return;
  // The group: the first button and the ones after it up to the next
  // control that starts a group.
  if (dx->m_bSaveAndValidate)
    value = -1;
  // index counts every control from the first button on, in dialog order. With three buttons and
  // the second checked, saving gives 1; with none checked, the -1 set above remains. Showing -1
  // unchecks them all.
  int index = 0;
  for (HWND b = h; b; b = ::GetWindow(b, GW_HWNDNEXT), index++) {
    // The first button normally has WS_GROUP itself, so it must not end its own group.
    if (b != h && (::GetWindowLongA(b, GWL_STYLE) & WS_GROUP))
      break;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessageA(b, BM_GETCHECK, 0, 0) == BST_CHECKED)
        value = index;
    } else {
      ::SendMessageA(b, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

void DDX_Control(CDataExchange *dx, int id, CWnd &control) {
  // An attached control is skipped, so later UpdateData calls do not subclass it a second time.
  if (dx->m_bFailed || control.m_hWnd)
    return;
  if (!control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd))
    dx->Fail();
}

namespace {

// The selected item's text of a list or combo box (empty: none).
std::string af_selected_text(HWND h, UINT get_cur, UINT get_len, UINT get_text) {
  LRESULT sel = ::SendMessageA(h, get_cur, 0, 0);
  // Negative means nothing is selected.
  if (sel < 0)
    return std::string();
  std::string s;
  AfItemBytes(h, get_len, get_text, static_cast<int>(sel), s);
  return s;
}

// The control of a list exchange, or failure.
HWND af_ddx_list(CDataExchange *dx, int id) {
  // Null stands for an earlier failure as well as a missing control, so callers just return on it.
  if (dx->m_bFailed)
    return nullptr;
  HWND h = dx->PrepareCtrl(id);
  if (!h)
    dx->Fail();
  return h;
}

void af_ddx_index(CDataExchange *dx, int id, int &index, UINT get_cur, UINT set_cur) {
  HWND h = af_ddx_list(dx, id);
  if (!h)
    return;
  // No selection is -1 in both directions: it is read as that, and setting it clears the
  // selection.
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessageA(h, get_cur, 0, 0));
  else
    ::SendMessageA(h, set_cur, static_cast<WPARAM>(index), 0);
}

} // namespace

void DDX_CBString(CDataExchange *dx, int id, CString &value) {
  HWND h = af_ddx_list(dx, id);
  if (!h)
    return;
  // The drop-down list kind is 3, the bits of simple (1) and drop-down (2) together, so the test
  // below compares the whole masked value instead of testing a bit.
  if (dx->m_bSaveAndValidate) {
    // The selected item's text of a drop-down list, else the edit part's.
    if ((::GetWindowLongA(h, GWL_STYLE) & AF_CBS_KIND) == CBS_DROPDOWNLIST)
      value = CString(af_selected_text(h, CB_GETCURSEL, CB_GETLBTEXTLEN, CB_GETLBTEXT));
    else
      value = CString(AfWindowBytes(h));
  } else {
    // An item starting with the text is selected; else the edit part shows it.
    if (AfSendTextW(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), value.GetString()) == CB_ERR)
      AfSendTextW(h, WM_SETTEXT, 0, value.GetString());
  }
}

void DDX_CBIndex(CDataExchange *dx, int id, int &index) { af_ddx_index(dx, id, index, CB_GETCURSEL, CB_SETCURSEL); }

void DDX_LBString(CDataExchange *dx, int id, CString &value) {
  HWND h = af_ddx_list(dx, id);
  if (!h)
    return;
  // A list box has no edit part to fall back on: when no item starts with the value, the selection
  // stays as it was.
  if (dx->m_bSaveAndValidate)
    value = CString(af_selected_text(h, LB_GETCURSEL, LB_GETTEXTLEN, LB_GETTEXT));
  else
    AfSendTextW(h, LB_SELECTSTRING, static_cast<WPARAM>(-1), value.GetString());
}

void DDX_LBIndex(CDataExchange *dx, int id, int &index) { af_ddx_index(dx, id, index, LB_GETCURSEL, LB_SETCURSEL); }

void DDV_MaxChars(CDataExchange *dx, const CString &value, int max_chars) {
  // Call this straight after the DDX_Text of the same field, since the limit and the focus on
  // failure go to the last prepared control.
  if (dx->m_bFailed)
    return;
  if (!dx->m_bSaveAndValidate) {
    // Showing: the field takes no more than that many characters typed.
    if (dx->m_hWndLastControl && dx->m_bEditLastControl)
      ::SendMessageA(dx->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(max_chars), 0);
    return;
  }
  if (!afl_fits_chars(value, max_chars)) {
    // The longest int, -2147483648, takes 11 characters and the zero, so 16 bytes suffice.
    char n[16];
    std::snprintf(n, sizeof n, "%d", max_chars);
    af_ddx_fail(dx, AF_IDP_PARSE_STRING_SIZE, n);
  }
}

void DDV_MinMaxInt(CDataExchange *dx, int value, int min, int max) {
  DDV_MinMaxLong(dx, value, min, max);
}

void DDV_MinMaxLong(CDataExchange *dx, long value, long min, long max) {
  // Both bounds are allowed: with 1 and 10, 10 passes and 11 prompts. The check follows DDX_Text,
  // so on failure the variable already holds the rejected number, and UpdateData's FALSE is the
  // sign not to use it.
  if (dx->m_bFailed || !dx->m_bSaveAndValidate || (value >= min && value <= max))
    return;
  af_ddx_fail(dx, AF_IDP_PARSE_INT_RANGE, afl_format_long(min).c_str(), afl_format_long(max).c_str());
}

void DDV_MinMaxUInt(CDataExchange *dx, UINT value, UINT min, UINT max) {
  if (dx->m_bFailed || !dx->m_bSaveAndValidate || afl_in_range_uint(value, min, max))
    return;
  // The formatted bounds are temporaries that live until this call returns, long enough for the
  // prompt to be built from them.
  af_ddx_fail(dx, AF_IDP_PARSE_INT_RANGE, afl_format_uint(min).c_str(), afl_format_uint(max).c_str());
}

void DDV_MinMaxDouble(CDataExchange *dx, const double &value, double min, double max) {
  if (dx->m_bFailed || !dx->m_bSaveAndValidate || afl_in_range_double(value, min, max))
    return;
  af_ddx_fail(dx, AF_IDP_PARSE_REAL_RANGE, afl_format_double(min).c_str(), afl_format_double(max).c_str());
}
