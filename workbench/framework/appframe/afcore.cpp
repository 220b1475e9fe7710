// Strings, geometry, standard texts, the modal seam, message boxes and the
// application-wide services of the framework.
#include "afintern.h"
#include "wlglyph.h"
#include "wlshot.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

// ---- standard texts -------------------------------------------------------------------------

namespace {
// Fallback texts for ids the program's resources do not define: CString::LoadString asks the
// resources first, so a program replaces an entry by having a string of the same id. %1 and %2 are
// places for AfxFormatString1 and AfxFormatString2, while %u is in printf form.
const struct {
  UINT id;
  const char *text;
} af_standard_texts[] = {
    {AF_IDS_PAGE_DESCRIPTION, "Page %u"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {AF_IDS_PRINT_DEFAULT_EXT, "prn"},
    {AF_IDS_PRINT_DEFAULT_NAME, "Output.prn"},
    {AF_IDS_PRINT_FILTER, "Printer Files (*.prn)|*.prn|All Files (*.*)|*.*||"},
    {AF_IDS_PRINT_CAPTION, "Print to File"},
    {AF_IDP_ASK_TO_SAVE, "Save changes to %1?"},
    {AF_IDP_FAILED_TO_START_PRINT, "The document could not be printed: printing could not be started."},
    {AF_IDP_FAILED_TO_LAUNCH_HELP, "Help could not be started."},
    {AF_IDP_PARSE_INT, "Enter a whole number."},
    {AF_IDP_PARSE_UINT, "Enter a whole number of 0 or more."},
    {AF_IDP_PARSE_REAL, "Enter a number."},
    {AF_IDP_PARSE_INT_RANGE, "Enter a whole number from %1 to %2."},
    {AF_IDP_PARSE_REAL_RANGE, "Enter a number from %1 to %2."},
    {AF_IDP_PARSE_STRING_SIZE, "Enter at most %1 characters."},
};
} // namespace

const char *AfStandardText(UINT id) {
  for (const auto &t : af_standard_texts)
    if (t.id == id)
      return t.text;
  return afa_prompt_text(id); // the archive's prompts
}

// ---- CString ----------------------------------------------------------------------------------

int CString::Compare(const char *s) const { return std::strcmp(s_.c_str(), s ? s : ""); }

// Compares byte by byte; the cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF. The end mark takes part, so "ab" against "ABC" compares 0 with
// 'c' and gives -1. Null counts as "".
int CString::CompareNoCase(const char *s) const {
  const char *a = s_.c_str(), *b = s ? s : "";
  for (;; a++, b++) {
    int ca = std::tolower(static_cast<unsigned char>(*a)), cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb || !ca)
      return ca < cb ? -1 : ca > cb ? 1 : 0;
  }
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// A negative first becomes 0 without shortening count: Mid(-2, 3) of "abcdef" is "abc". The test
// against the length keeps substr from throwing, and substr itself cuts a count that runs past the
// end.
CString CString::Mid(int first, int count) const {
  if (first < 0)
    first = 0;
  if (count < 0 || first >= GetLength())
    return CString();
  return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  if (count <= 0)
    return CString();
  if (count >= GetLength())
    return *this;
  return Mid(GetLength() - count);
}

CString CString::SpanIncluding(const char *set) const {
  return Left(static_cast<int>(std::strspn(s_.c_str(), set ? set : "")));
}

CString CString::SpanExcluding(const char *set) const {
  return Left(static_cast<int>(std::strcspn(s_.c_str(), set ? set : "")));
}

// A start equal to the length is allowed and simply finds nothing; one beyond it is refused.
int CString::Find(char ch, int start) const {
  if (start < 0 || start > GetLength())
    return -1;
  size_t p = s_.find(ch, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

// An empty sub is found at start itself, even when start is the length.
int CString::Find(const char *sub, int start) const {
  if (!sub || start < 0 || start > GetLength())
    return -1;
  size_t p = s_.find(sub, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const {
  size_t p = s_.rfind(ch);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char *set) const {
  size_t p = s_.find_first_of(set ? set : "");
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

void CString::MakeUpper() {
  for (char &c : s_)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void CString::MakeLower() {
  for (char &c : s_)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void CString::MakeReverse() { s_.assign(s_.rbegin(), s_.rend()); }

void CString::TrimLeft() {
  size_t i = 0;
  while (i < s_.size() && std::isspace(static_cast<unsigned char>(s_[i])))
    i++;
  s_.erase(0, i);
}

void CString::TrimRight() {
  while (!s_.empty() && std::isspace(static_cast<unsigned char>(s_.back())))
    s_.pop_back();
}

void CString::TrimLeft(char ch) {
  size_t i = 0;
  while (i < s_.size() && s_[i] == ch)
    i++;
  s_.erase(0, i);
}

void CString::TrimRight(char ch) {
  while (!s_.empty() && s_.back() == ch)
    s_.pop_back();
}

int CString::Replace(char from, char to) {
  int n = 0;
  for (char &c : s_)
    if (c == from) {
      c = to;
      n++;
    }
  return n;
}

// An empty from is refused, as it would match at every position. The search goes on behind the
// inserted text, so replacing "a" by "aa" ends, and "aaa" with "aa" to "b" gives "ba" and a count
// of 1. Copies are taken first because either argument may point into this string.
int CString::Replace(const char *from, const char *to) {
  if (!from || !*from)
    return 0;
  const std::string f = from, r = to ? to : "";
  int n = 0;
  for (size_t p = s_.find(f); p != std::string::npos; p = s_.find(f, p + r.size())) {
    s_.replace(p, f.size(), r);
    n++;
  }
  return n;
}

int CString::Remove(char ch) {
  size_t before = s_.size();
  s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
  return static_cast<int>(before - s_.size());
}

// The character goes through a C string, so inserting '\0' adds nothing.
int CString::Insert(int index, char ch) { return Insert(index, std::string(1, ch).c_str()); }

// The index is brought into 0..length, so a large one appends. The result is the new length, not
// the position.
int CString::Insert(int index, const char *s) {
  if (index < 0)
    index = 0;
  if (index > GetLength())
    index = GetLength();
  s_.insert(static_cast<size_t>(index), s ? s : "");
  return GetLength();
}

// A bad index or count changes nothing; a count past the end deletes up to the end. The length is
// returned in both cases.
int CString::Delete(int index, int count) {
  if (index >= 0 && index < GetLength() && count > 0)
    s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  return GetLength();
}

// Formats twice: the first pass only measures, the second writes. "Page %u" with 12 measures 7, so
// the buffer has 8 bytes and is cut back to 7. A null format or a formatting error leaves the
// string empty.
void CString::FormatV(const char *format, va_list args) {
  if (!format) {
    s_.clear();
    return;
  }
  // vsnprintf uses up the list it is given, so the measuring pass works on a copy and args is
  // still whole for the second pass.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    s_.clear();
    return;
  }
  // The text is built apart from s_, because an argument may point into this very string, as in
  // s.Format("%s!", s.GetString()).
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  s_ = out;
}

void CString::Format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

// An id without any text gives an empty format and so an empty string.
void CString::Format(UINT format_id, ...) {
  CString f;
  f.LoadString(format_id);
  va_list args;
  va_start(args, format_id);
  FormatV(f, args);
  va_end(args);
}

// LoadStringA gives 0 for a missing string, and the standard texts are tried next. With no text
// there either, the string is emptied and FALSE returned. A resource longer than 1023 bytes is
// cut.
BOOL CString::LoadString(UINT id) {
  char buf[1024];
  int n = ::LoadStringA(AfxGetResourceHandle(), id, buf, sizeof buf);
  if (n > 0) {
    s_.assign(buf, static_cast<size_t>(n));
    return TRUE;
  }
  const char *t = AfStandardText(id);
  s_ = t ? t : "";
  return t != nullptr;
}

// Growing the buffer also grows the length: the added part is '\0' bytes that count as text until
// ReleaseBuffer. The pointer holds only until the string is next changed.
char *CString::GetBuffer(int min_length) {
  if (min_length > GetLength())
    s_.resize(static_cast<size_t>(min_length));
  return s_.data();
}

char *CString::GetBufferSetLength(int length) {
  s_.resize(static_cast<size_t>(length > 0 ? length : 0));
  return s_.data();
}

// A negative length means up to the first '\0': after GetBuffer(260) and writing "abc",
// ReleaseBuffer(-1) leaves 3 characters. A larger length than the buffer's is cut, so it cannot
// grow the string.
void CString::ReleaseBuffer(int new_length) {
  if (new_length < 0)
    new_length = static_cast<int>(std::strlen(s_.c_str()));
  if (new_length > GetLength())
    new_length = GetLength();
  s_.resize(static_cast<size_t>(new_length));
}

// The pattern is loaded into a string of its own and out is assigned last, so arg1 may point into
// out.
void AfxFormatString1(CString &out, UINT id, const char *arg1) {
  CString f;
  f.LoadString(id);
  const char *args[] = {arg1};
  out = afl_insert_args(f, args, 1);
}

void AfxFormatString2(CString &out, UINT id, const char *arg1, const char *arg2) {
  CString f;
  f.LoadString(id);
  const char *args[] = {arg1, arg2};
  out = afl_insert_args(f, args, 2);
}

// ---- geometry -----------------------------------------------------------------------------------

void CRect::NormalizeRect() {
  if (left > right)
    std::swap(left, right);
  if (top > bottom)
    std::swap(top, bottom);
}

BOOL CRect::IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
BOOL CRect::UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }

// ---- the modal seam -------------------------------------------------------------------------------

namespace {
// One hook with its context serves the whole program; null means that every call runs for real.
AfModalHook af_hook = nullptr;
void *af_hook_context = nullptr;
} // namespace

// The old pair is handed out before the new one is stored, so a caller can put it back afterwards
// and hooks can nest. Either output may be null.
void AfSetModalHook(AfModalHook hook, void *context, AfModalHook *old_hook, void **old_context) {
  if (old_hook)
    *old_hook = af_hook;
  if (old_context)
    *old_context = af_hook_context;
  af_hook = hook;
  af_hook_context = context;
}

// Without a hook, or with a result that is neither AF_HOOK_ANSWER nor AF_HOOK_DRIVE, the answer is
// AF_HOOK_RUN. The callers here stop only for AF_HOOK_ANSWER and take run.result as the outcome;
// otherwise they go on to the system call.
int AfCallModalHook(AfModalRun *run, int phase) {
  if (!af_hook)
    return AF_HOOK_RUN;
  int r = af_hook(run, phase, af_hook_context);
  return r == AF_HOOK_ANSWER || r == AF_HOOK_DRIVE ? r : AF_HOOK_RUN;
}

BOOL AfWinHelp(HWND hwnd, const char *help_file, UINT command, ULONG_PTR data) {
  AfModalRun run;
  run.kind = AF_RUN_HELP;
  run.id = static_cast<UINT>(data);
  run.text = help_file ? help_file : "";
  run.type = command;
  if (AfCallModalHook(&run, AF_PHASE_BEFORE) == AF_HOOK_ANSWER)
    return run.result != 0;
  return ::WinHelpA(hwnd, help_file, command, data);
}

// The hook sees the file and the show mode only. Its result is returned as the HINSTANCE, so by
// the rule of ShellExecute a value above 32 means success.
HINSTANCE AfShellExecute(HWND hwnd, const char *operation, const char *file, const char *parameters,
                         const char *directory, int show) {
  AfModalRun run;
  run.kind = AF_RUN_SHELL;
  run.text = file ? file : "";
  run.type = static_cast<UINT>(show);
  if (AfCallModalHook(&run, AF_PHASE_BEFORE) == AF_HOOK_ANSWER)
    return reinterpret_cast<HINSTANCE>(run.result);
  return ::ShellExecuteA(hwnd, operation, file, parameters, directory, show);
}

HINSTANCE AfOpenInBrowser(const char *file) {
  AfModalRun run;
  run.kind = AF_RUN_SHELL;
  run.text = file ? file : "";
  run.type = SW_SHOWNORMAL;
  if (AfCallModalHook(&run, AF_PHASE_BEFORE) == AF_HOOK_ANSWER)
    return reinterpret_cast<HINSTANCE>(run.result);
  // The hook has already been asked by now, so it sees empty names too. SE_ERR_FNF is below 33 and
  // reads as a failure to the caller.
  if (!file || !*file)
    return reinterpret_cast<HINSTANCE>(SE_ERR_FNF);
  // A prefix made without Wine's own web browser has no association for
  // ".htm" at all, and the one it may have names that browser: the bridge
  // reaches the browser of the desktop the program runs on.
  const std::string quoted = std::string("\"") + file + "\"";
  // The quotes keep a path with spaces together as one argument.
  HINSTANCE bridge = ::ShellExecuteA(nullptr, "open", "winebrowser.exe", quoted.c_str(), nullptr, SW_SHOWNORMAL);
  // At 32 or less the bridge did not start, and the file's own association is tried.
  if (reinterpret_cast<INT_PTR>(bridge) > 32)
    return bridge;
  return ::ShellExecuteA(nullptr, "open", file, nullptr, nullptr, SW_SHOWNORMAL);
}

// An answer from the hook counts as accepted only when it is IDOK, and PrintDlgA is then not
// called. A null pd still reaches the hook, with flags 0, and fails afterwards.
BOOL AfPrintDlg(PRINTDLGA *pd) {
  AfModalRun run;
  run.kind = AF_RUN_PRINT_DIALOG;
  run.type = pd ? pd->Flags : 0;
  if (AfCallModalHook(&run, AF_PHASE_BEFORE) == AF_HOOK_ANSWER)
    return run.result == IDOK;
  return pd && ::PrintDlgA(pd);
}

// ---- repainting what a closed window uncovered -------------------------------------------------------

namespace {
BOOL CALLBACK af_paint_top(HWND h, LPARAM) {
  if (::IsWindowVisible(h))
    ::RedrawWindow(h, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  return TRUE;
}
} // namespace

void AfPaintUncovered() {
  // The paint messages go straight to the windows with pending updates;
  // a look at the queue that removes nothing then lets Wine put the
  // windows' new pictures on the screen.
  ::EnumThreadWindows(::GetCurrentThreadId(), af_paint_top, 0);
  MSG msg;
  ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD);
}

// ---- message boxes -----------------------------------------------------------------------------------

HWND AfSafeOwner(HWND start) {
  HWND root = start ? ::GetAncestor(start, GA_ROOT) : nullptr;
  if (!root || ::IsWindowEnabled(root))
    return root;
  // A modal window of the program (a running task's dialog, a question)
  // is on top of it: a new one goes on top of that.
  HWND popup = ::GetLastActivePopup(root);
  return popup && ::IsWindowVisible(popup) && ::IsWindowEnabled(popup) ? popup : root;
}

namespace {

// The text of the message box being opened, and the hook that gives its
// static text a face with every glyph of it once the box is laid out.
const std::u16string *af_box_text = nullptr;
HHOOK af_box_hook = nullptr;

// The box's text in a stand-in face when its font lacks some of its
// glyphs (misc/wlglyph); the text grows (and the box and the buttons below
// it with it) when the face wraps it to more lines.
void af_box_fit(HWND box) {
  // The box's text is looked up as the control with id 0xFFFF. Without it, or with no text
  // waiting, the box stays as the system laid it out.
  HWND label = ::GetDlgItem(box, 0xFFFF);
  if (!label || !af_box_text)
    return;
  wl_fit_control_font(label, *af_box_text);
  RECT rc;
  ::GetWindowRect(label, &rc);
  HDC dc = ::GetDC(label);
  if (!dc)
    return;
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
  // The width stays the label's own and only the height is asked for: DT_CALCRECT measures without
  // drawing. If the label is 48 high and the text needs 64, grow is 16.
  RECT need = {0, 0, rc.right - rc.left, 0};
  ::DrawTextW(dc, reinterpret_cast<LPCWSTR>(af_box_text->c_str()), -1, &need,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  ::SelectObject(dc, old);
  ::ReleaseDC(label, dc);
  const int grow = need.bottom - (rc.bottom - rc.top);
  if (grow <= 0)
    return;
  // The children are placed in the box's client coordinates, while GetWindowRect gives screen
  // ones, hence the ScreenToClient calls.
  POINT top = {rc.left, rc.top};
  ::ScreenToClient(box, &top);
  ::SetWindowPos(label, nullptr, 0, 0, rc.right - rc.left, need.bottom, SWP_NOMOVE | SWP_NOZORDER);
  for (HWND c = ::GetWindow(box, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    RECT cr;
    ::GetWindowRect(c, &cr);
    POINT at = {cr.left, cr.top};
    ::ScreenToClient(box, &at);
    // Only controls that start below the label's top edge move down; an icon level with it or
    // higher stays. With grow 16, the buttons go down by 16 and the box gets 16 taller, which
    // keeps the space under them.
    if (c != label && at.y > top.y)
      ::SetWindowPos(c, nullptr, at.x, at.y + grow, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  RECT br;
  ::GetWindowRect(box, &br);
  ::SetWindowPos(box, nullptr, 0, 0, br.right - br.left, br.bottom - br.top + grow, SWP_NOMOVE | SWP_NOZORDER);
}

// Activation comes after the dialog has been built, so the label has its final place and font. The
// class "#32770" is that of every system dialog, so the 0xFFFF control is asked for as well.
LRESULT CALLBACK af_box_cbt(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && af_box_text) {
    HWND box = reinterpret_cast<HWND>(wParam);
    char cls[16] = "";
    ::GetClassNameA(box, cls, sizeof cls);
    if (std::strcmp(cls, "#32770") == 0 && ::GetDlgItem(box, 0xFFFF)) {
      try {
        af_box_fit(box);
      } catch (...) {
        af_exception_caught(); // no exception goes back to the system
      }
      af_box_text = nullptr; // once: the box's own text only
    }
  }
  return ::CallNextHookEx(af_box_hook, code, wParam, lParam);
}

} // namespace

// The one way to a message box for the functions below: the modal hook may answer in its place;
// otherwise an owner and an icon are chosen, the box is shown through MessageBoxW, and the windows
// under it are repainted before the answer is returned.
int af_message_box(const char *text, UINT prompt_id, UINT type) {
  AfModalRun run;
  run.kind = AF_RUN_MESSAGE_BOX;
  run.id = prompt_id;
  run.text = text ? text : "";
  run.type = type;
  if (AfCallModalHook(&run, AF_PHASE_BEFORE) == AF_HOOK_ANSWER)
    return static_cast<int>(run.result);
  CWnd *main = AfxGetMainWnd();
  HWND owner = AfSafeOwner(main ? main->m_hWnd : nullptr);
  // A disabled main window with no usable window over it owns no box.
  if (!owner || !::IsWindowEnabled(owner))
    owner = ::GetActiveWindow();
  if (!(type & MB_ICONMASK)) {
    // A caller's own icon is kept. Without one, OK and OK/Cancel boxes get the exclamation mark,
    // Yes/No and Yes/No/Cancel the question mark, and others, such as Retry/Cancel, none.
    UINT buttons = type & MB_TYPEMASK;
    type |= buttons == MB_OK || buttons == MB_OKCANCEL ? MB_ICONEXCLAMATION
            : buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? MB_ICONQUESTION
                                                               : 0;
  }
  // Through the wide call, so a text naming a file or folder in any script
  // shows its letters (the ANSI call reads UTF-8 bytes in code page 1252).
  const std::u16string wide_text = AfUtf16(text ? text : ""), wide_caption = AfUtf16(AfxGetAppName());
  // MessageBoxW runs its own message loop, in which another box can be opened. The outer box's
  // text and hook are saved here and put back after the call, so each box works with its own.
  const std::u16string *outer_text = af_box_text;
  HHOOK outer_hook = af_box_hook;
  // This points at a local string, so it must be replaced before the function returns. The hook
  // covers this thread only; if it cannot be set, the box still appears, just without the fitting.
  af_box_text = &wide_text;
  af_box_hook = ::SetWindowsHookExW(WH_CBT, af_box_cbt, nullptr, ::GetCurrentThreadId());
  int answer = ::MessageBoxW(owner, reinterpret_cast<const WCHAR *>(wide_text.c_str()),
                             reinterpret_cast<const WCHAR *>(wide_caption.c_str()), type);
  if (af_box_hook)
    ::UnhookWindowsHookEx(af_box_hook);
  af_box_text = outer_text;
  af_box_hook = outer_hook;
  AfPaintUncovered();
  return answer;
}

int AfxMessageBox(const char *text, UINT type, UINT) { return af_message_box(text, 0, type); }

int AfPromptBox(UINT prompt_id, const char *text, UINT type) { return af_message_box(text ? text : "", prompt_id, type); }

// The text comes from the program's resources or the standard texts, and the id goes along so that
// a modal hook can tell the prompts apart. The unnamed last argument is not used.
int AfxMessageBox(UINT prompt_id, UINT type, UINT) {
  CString text;
  text.LoadString(prompt_id);
  return af_message_box(text, prompt_id, type);
}

namespace {
int af_exceptions = 0;
} // namespace

// Meant for catch blocks at the border to system callbacks, such as af_box_cbt: the exception ends
// there, and the count is the trace it leaves.
void af_exception_caught() { af_exceptions++; }
int AfCaughtExceptions() { return af_exceptions; }

// ---- application-wide services ------------------------------------------------------------------------

CWnd *AfxGetMainWnd() {
  CWinApp *app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}

// Before start-up has filled in m_hInstance, or with no application object, the module of the
// running program is used.
HINSTANCE AfxGetInstanceHandle() {
  CWinApp *app = AfxGetApp();
  return app && app->m_hInstance ? app->m_hInstance : ::GetModuleHandleA(nullptr);
}

namespace {
// The module whose resources dialogs and strings come from while a module's
// state is in force (AFX_MANAGE_STATE); null: the program's.
HINSTANCE af_resource_override = nullptr;
} // namespace

HINSTANCE AfxGetResourceHandle() { return af_resource_override ? af_resource_override : AfxGetInstanceHandle(); }

// Returns the override itself, which may be null, and not the handle in effect. Passing that value
// back later restores the earlier state exactly, including "the program's own".
HINSTANCE AfxSetResourceHandle(HINSTANCE resources) {
  HINSTANCE previous = af_resource_override;
  af_resource_override = resources;
  return previous;
}

const char *AfxGetAppName() {
  CWinApp *app = AfxGetApp();
  return app && app->m_pszAppName ? app->m_pszAppName : "";
}

// The class name is built from the arguments, so equal arguments give the same name and the class
// is registered on the first call only. Different styles, cursors, brushes or icons give classes
// of their own.
const char *AfxRegisterWndClass(UINT class_style, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::map<std::string, std::string> registered;
  char key[160];
  std::snprintf(key, sizeof key, "Af:%p:%x:%p:%p:%p", static_cast<void *>(AfxGetInstanceHandle()), class_style,
                static_cast<void *>(cursor), static_cast<void *>(background), static_cast<void *>(icon));
  auto it = registered.find(key);
  if (it != registered.end())
    return it->second.c_str();
  // A std::map does not move its entries as it grows, so the returned pointer stays valid while
  // later classes are added.
  std::string &name = registered[key];
  name = key;
  WNDCLASSA wc = {};
  wc.style = class_style;
  wc.lpfnWndProc = ::DefWindowProcA;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name.c_str();
  ::RegisterClassA(&wc);
  return name.c_str();
}

// The application counts its wait cursors, so nested objects bring the old cursor back only when
// the last one goes. Without an application the cursor is just set, and the destructor restores
// nothing.
CWaitCursor::CWaitCursor() {
  if (CWinApp *app = AfxGetApp())
    app->BeginWaitCursor();
  else
    ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
}

CWaitCursor::~CWaitCursor() {
  if (CWinApp *app = AfxGetApp())
    app->EndWaitCursor();
}

void CWaitCursor::Restore() {
  if (CWinApp *app = AfxGetApp())
    app->RestoreWaitCursor();
}

// Estimates the window width that shows the whole title. 0 means there is nothing to fit: no
// caption, a child window, an empty title, or metrics that cannot be read.
int AfCaptionWidth(HWND hwnd) {
  const LONG style = ::GetWindowLongA(hwnd, GWL_STYLE);
  const LONG ex_style = ::GetWindowLongA(hwnd, GWL_EXSTYLE);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole value is compared; a plain
  // border has one of them and no title bar.
  if ((style & WS_CAPTION) != WS_CAPTION || (style & WS_CHILD))
    return 0;
  char title[512] = "";
  const int length = ::GetWindowTextA(hwnd, title, sizeof title);
  if (length <= 0)
    return 0;
  const bool tool = (ex_style & WS_EX_TOOLWINDOW) != 0;
  NONCLIENTMETRICSA metrics = {};
  metrics.cbSize = sizeof metrics;
  if (!::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    return 0;
  HFONT font = ::CreateFontIndirectA(tool ? &metrics.lfSmCaptionFont : &metrics.lfCaptionFont);
  HDC dc = ::GetDC(hwnd);
  // If the font could not be made, the text is measured in the DC's current one. A selected font
  // must not be deleted, so the old one goes back before DeleteObject.
  HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
  SIZE text = {0, 0};
  ::GetTextExtentPoint32A(dc, title, length, &text);
  if (old)
    ::SelectObject(dc, old);
  ::ReleaseDC(hwnd, dc);
  if (font)
    ::DeleteObject(font);
  int buttons = 0;
  // The caption buttons depend on WS_SYSMENU: close counts as one, and the minimize and maximize
  // boxes add one each.
  if (style & WS_SYSMENU)
    buttons = 1 + ((style & WS_MINIMIZEBOX) ? 1 : 0) + ((style & WS_MAXIMIZEBOX) ? 1 : 0);
  const bool icon = (style & WS_SYSMENU) && !(ex_style & WS_EX_DLGMODALFRAME) && !tool;
  const int button = std::max(::GetSystemMetrics(tool ? SM_CXSMSIZE : SM_CXSIZE), 28);
  const int frame = std::max(::GetSystemMetrics(SM_CXFRAME), ::GetSystemMetrics(SM_CXDLGFRAME));
  // The text gets half its width again as room. A title of 200 with three buttons of 30, a 16
  // pixel icon and a frame of 4 needs 300 + 90 + 24 + 8 + 16 = 438.
  return text.cx * 3 / 2 + buttons * button + (icon ? ::GetSystemMetrics(SM_CXSMICON) + 8 : 0) + 2 * frame + 16;
}

// Only ever widens the window: one already wide enough, or without a measurable title, is left
// alone. Position, height, stacking order and activation stay as they are.
void AfFitCaption(HWND hwnd) {
  const int need = AfCaptionWidth(hwnd);
  RECT r;
  if (need <= 0 || !::GetWindowRect(hwnd, &r) || r.right - r.left >= need)
    return;
  ::SetWindowPos(hwnd, nullptr, 0, 0, need, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL AfSaveWindowBitmap(HWND hwnd, const char *path) {
  return wl_save_window_bmp(hwnd, path, WL_SHOT_WINDOW) ? TRUE : FALSE;
}
