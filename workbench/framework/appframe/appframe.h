/* appframe.h - the workbench's application framework over Win32.
 *
 * Owns: strings (CString), geometry (CRect, CPoint, CSize), the wait cursor,
 * the application object (CWinApp: start-up, message loop with idle work and
 * accelerators, profile settings, command line, help), windows with message
 * maps (CWnd, a plain CFrameWnd), dialogs on .rc templates with data
 * exchange (CDialog, DDX_ and DDV_ functions), the common controls (CButton,
 * CStatic, CEdit, CComboBox, CListBox, CTreeCtrl), property sheets, file
 * dialogs, message boxes with the standard prompts, device contexts and
 * drawing objects (CDC, CPen, CBrush, CFont, CBitmap), menus (CMenu), and
 * the seam every modal run passes (AfSetModalHook) with the script runner
 * that drives a program through it (afscript.h), and OLE automation: COM
 * start-up, module state and the dispatch driver (afole.h).
 * Does not own: documents, views, MDI frames, archives, printing.
 *
 * Rules of this layer: ANSI ("A") calls only; no C++ exception leaves a
 * window procedure or callback (data exchange reports failure through
 * CDataExchange, never by throwing); windows made by the framework are
 * found from their handle through one handle map.
 *
 * How errors travel in the framework: a call that makes or runs something
 * (Create, a modal run, a file dialog, loading a resource) returns FALSE,
 * 0 or null to its caller, which decides what to show; the framework shows
 * a message itself only where the user can put it right, when data
 * exchange refuses a field (a message box with the standard prompt, then
 * CDataExchange::Fail takes the focus back to the field and UpdateData
 * returns FALSE). An exception reaching a window procedure, dialog
 * procedure or callback is a program error: it is stopped there, counted
 * (AfCaughtExceptions) and the message answered with 0.
 */
#ifndef APPFRAME_H
#define APPFRAME_H

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "afarchive.h"
#include "afcmd.h"
#include "aflogic.h"

/* ---- standard prompts and strings -------------------------------------------
 * Texts the framework shows itself; a program's own string table may
 * replace any of them (the program's string of the same id wins). */
enum : UINT {
  AF_IDS_PAGE_DESCRIPTION = 61508,   /* "Page %u" */
  AF_IDS_PRINT_DEFAULT_EXT = 61509,  /* "prn" */
  AF_IDS_PRINT_DEFAULT_NAME = 61510, /* "Output.prn" */
  AF_IDS_PRINT_FILTER = 61511,       /* "Printer Files (*.prn)|*.prn|All Files (*.*)|*.*||" */
  AF_IDS_PRINT_CAPTION = 61512,      /* "Print to File" */
  AF_IDP_ASK_TO_SAVE = 61699,        /* "Save changes to %1?" */
  AF_IDP_FAILED_TO_START_PRINT = 61702,
  AF_IDP_FAILED_TO_LAUNCH_HELP = 61703,
  AF_IDP_PARSE_INT = 61720,
  AF_IDP_PARSE_UINT = 61721,
  AF_IDP_PARSE_REAL = 61722,
  AF_IDP_PARSE_INT_RANGE = 61723,
  AF_IDP_PARSE_REAL_RANGE = 61724,
  AF_IDP_PARSE_STRING_SIZE = 61725,
  AF_HELP_DIALOG_BASE = 0x20000      /* help context of a dialog: base + template id */
};

/* Text of a framework string or prompt id, or null for an unknown id. */
const char *AfStandardText(UINT id);

class CWnd;
class CDC;
class CMenu;
class CWinApp;
class CDataExchange;
class CScrollBar;

/* ---- strings ------------------------------------------------------------------ */
class CString {
public:
  CString() = default;
  CString(const char *s) : s_(s ? s : "") {}
  CString(const char *s, int len) : s_(s ? std::string(s, len > 0 ? static_cast<size_t>(len) : 0) : "") {}
  CString(char ch, int repeat = 1) : s_(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}
  CString(const std::string &s) : s_(s) {}
  CString &operator=(const char *s) {
    s_ = s ? s : "";
    return *this;
  }
  CString &operator=(char ch) {
    s_.assign(1, ch);
    return *this;
  }

  operator const char *() const { return s_.c_str(); }
  const char *GetString() const { return s_.c_str(); }
  const std::string &str() const { return s_; }
  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  char GetAt(int i) const { return i >= 0 && i < GetLength() ? s_[static_cast<size_t>(i)] : '\0'; }
  void SetAt(int i, char ch) {
    if (i >= 0 && i < GetLength())
      s_[static_cast<size_t>(i)] = ch;
  }
  char operator[](int i) const { return GetAt(i); }

  CString &operator+=(const char *s) {
    s_ += s ? s : "";
    return *this;
  }
  CString &operator+=(const CString &s) {
    s_ += s.s_;
    return *this;
  }
  CString &operator+=(char ch) {
    s_ += ch;
    return *this;
  }
  friend CString operator+(const CString &a, const CString &b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString &a, const char *b) { return CString(a.s_ + (b ? b : "")); }
  friend CString operator+(const char *a, const CString &b) { return CString((a ? a : "") + b.s_); }
  friend CString operator+(const CString &a, char b) { return CString(a.s_ + b); }
  friend bool operator==(const CString &a, const CString &b) { return a.s_ == b.s_; }
  friend bool operator==(const CString &a, const char *b) { return a.s_ == (b ? b : ""); }
  friend bool operator==(const char *a, const CString &b) { return b == a; }
  friend bool operator!=(const CString &a, const CString &b) { return !(a == b); }
  friend bool operator!=(const CString &a, const char *b) { return !(a == b); }
  friend bool operator!=(const char *a, const CString &b) { return !(b == a); }
  friend bool operator<(const CString &a, const CString &b) { return a.s_ < b.s_; }

  int Compare(const char *s) const;
  int CompareNoCase(const char *s) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(const char *set) const;
  CString SpanExcluding(const char *set) const;
  int Find(char ch, int start = 0) const;
  int Find(const char *sub, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char *set) const;
  void MakeUpper();
  void MakeLower();
  void MakeReverse();
  void TrimLeft();
  void TrimRight();
  void TrimLeft(char ch);
  void TrimRight(char ch);
  void Trim() {
    TrimRight();
    TrimLeft();
  }
  int Replace(char from, char to);
  int Replace(const char *from, const char *to);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, const char *s);
  int Delete(int index, int count = 1);

  /* printf-style formatting; pass strings as const char* (GetString()). */
  void Format(const char *format, ...);
  void Format(UINT format_id, ...);
  void FormatV(const char *format, va_list args);
  /* The program's string, else the framework's; FALSE (and empty) when
   * neither has the id. */
  BOOL LoadString(UINT id);

  /* Direct access: room for at least min_length characters and the NUL. */
  char *GetBuffer(int min_length);
  char *GetBufferSetLength(int length);
  void ReleaseBuffer(int new_length = -1);

private:
  std::string s_;
};

/* Strings in the archive: stored as its strings are. */
inline CArchive &operator>>(CArchive &ar, CString &s) {
  std::string v;
  ar >> v;
  s = CString(v);
  return ar;
}

/* "%1" (and "%2") of the string id replaced. */
void AfxFormatString1(CString &out, UINT id, const char *arg1);
void AfxFormatString2(CString &out, UINT id, const char *arg1, const char *arg2);

/* ---- geometry ------------------------------------------------------------------ */
class CSize : public SIZE {
public:
  CSize() { cx = cy = 0; }
  CSize(int x, int y) {
    cx = x;
    cy = y;
  }
  CSize(SIZE s) {
    cx = s.cx;
    cy = s.cy;
  }
  bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
  bool operator!=(SIZE s) const { return !(*this == s); }
  CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
  CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
};

class CPoint : public POINT {
public:
  CPoint() { x = y = 0; }
  CPoint(int px, int py) {
    x = px;
    y = py;
  }
  CPoint(POINT p) {
    x = p.x;
    y = p.y;
  }
  /* From a mouse message's LPARAM (signed words). */
  explicit CPoint(LPARAM lp) {
    x = static_cast<short>(LOWORD(lp));
    y = static_cast<short>(HIWORD(lp));
  }
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
  bool operator==(POINT p) const { return x == p.x && y == p.y; }
  bool operator!=(POINT p) const { return !(*this == p); }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
  CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
  CPoint &operator+=(SIZE s) {
    x += s.cx;
    y += s.cy;
    return *this;
  }
};

class CRect : public RECT {
public:
  CRect() { left = top = right = bottom = 0; }
  CRect(int l, int t, int r, int b) { SetRect(l, t, r, b); }
  CRect(const RECT &r) { CopyRect(&r); }
  CRect(const RECT *r) { CopyRect(r); }
  CRect(POINT tl, POINT br) { SetRect(tl.x, tl.y, br.x, br.y); }
  CRect(POINT tl, SIZE s) { SetRect(tl.x, tl.y, tl.x + s.cx, tl.y + s.cy); }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint &TopLeft() { return *reinterpret_cast<CPoint *>(&left); }
  CPoint &BottomRight() { return *reinterpret_cast<CPoint *>(&right); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
  void SetRect(int l, int t, int r, int b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void CopyRect(const RECT *r) {
    if (r)
      SetRect(r->left, r->top, r->right, r->bottom);
    else
      SetRectEmpty();
  }
  BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
  BOOL IsRectNull() const { return !left && !top && !right && !bottom; }
  BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void OffsetRect(int dx, int dy) { SetRect(left + dx, top + dy, right + dx, bottom + dy); }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
  void InflateRect(int dx, int dy) { SetRect(left - dx, top - dy, right + dx, bottom + dy); }
  void InflateRect(int l, int t, int r, int b) { SetRect(left - l, top - t, right + r, bottom + b); }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
  void NormalizeRect();
  BOOL IntersectRect(LPCRECT a, LPCRECT b);
  BOOL UnionRect(LPCRECT a, LPCRECT b);
  bool operator==(const RECT &r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  bool operator!=(const RECT &r) const { return !(*this == r); }
};

/* ---- the seam of modal runs ------------------------------------------------------
 * Every modal run (dialogs, property sheets, message boxes, file and print
 * dialogs, help, shell "open") first asks the hook. The hook sees what is
 * about to run and answers:
 *   AF_HOOK_RUN     the real window runs as usual;
 *   AF_HOOK_ANSWER  nothing is shown: the run returns run->result (a file
 *                   dialog takes run->answer_text as the chosen path);
 *   AF_HOOK_DRIVE   the real window is made; once it is ready the hook is
 *                   called again with phase AF_PHASE_OPEN and run->hwnd set,
 *                   to fill controls and press a button (by posting, so the
 *                   window's own loop does the work).
 * Message boxes, help and shell runs have no window of ours to drive:
 * DRIVE runs them as RUN. A popup menu (CMenu::TrackPopupMenu) is a run
 * whose id is its first item's command id and whose answer is the command
 * chosen (0: none); only an enabled command item of the menu is taken. */
enum AfModalKind {
  AF_RUN_DIALOG = 1,
  AF_RUN_SHEET,
  AF_RUN_MESSAGE_BOX,
  AF_RUN_FILE_DIALOG,
  AF_RUN_PRINT_DIALOG,
  AF_RUN_HELP,
  AF_RUN_SHELL,
  AF_RUN_POPUP_MENU
};
enum { AF_HOOK_RUN = 0, AF_HOOK_ANSWER = 1, AF_HOOK_DRIVE = 2 };
enum { AF_PHASE_BEFORE = 0, AF_PHASE_OPEN = 1 };

struct AfModalRun {
  AfModalKind kind = AF_RUN_DIALOG;
  UINT id = 0;             /* template id; prompt id (0: text given); help context; sheet: first page's template;
                              popup menu: its first item's command id */
  const char *text = "";   /* message box text, help file, shell file, file dialog's first name */
  UINT type = 0;           /* message box style, help command, file dialog: 1 open, 0 save; popup: TPM_ flags */
  CWnd *wnd = nullptr;     /* the dialog, sheet or file dialog object; popup menu: its owner */
  HWND hwnd = nullptr;     /* AF_PHASE_OPEN: the open window */
  INT_PTR result = 0;      /* the answer */
  std::string answer_text; /* file dialogs: the chosen path */
};

typedef int (*AfModalHook)(AfModalRun *run, int phase, void *context);
/* Installs hook (null: none); the previous one is returned through the
 * out-pointers when given. */
void AfSetModalHook(AfModalHook hook, void *context, AfModalHook *old_hook = nullptr,
                    void **old_context = nullptr);
/* Asks the hook; AF_HOOK_RUN when none is installed. */
int AfCallModalHook(AfModalRun *run, int phase);
/* Paints at once what a window that went away uncovered on this thread's
 * windows and puts it on the screen, without dispatching any message: a
 * closed dialog leaves no picture behind while its caller still works
 * before returning to the message loop. */
void AfPaintUncovered();

/* The seam's forms of the system calls. */
BOOL AfWinHelp(HWND hwnd, const char *help_file, UINT command, ULONG_PTR data);
HINSTANCE AfShellExecute(HWND hwnd, const char *operation, const char *file, const char *parameters,
                         const char *directory, int show);
BOOL AfPrintDlg(PRINTDLGA *pd);
/* Shows a local page (a DOS path) in the desktop's web browser: through
 * Wine's browser bridge (winebrowser, which hands the page's file URL to
 * xdg-open or the first browser its settings name), else through the
 * shell's association of the file's type. A shell run (AF_RUN_SHELL, the
 * file as its text) for the test hook. Above 32 when a browser was
 * started, as ShellExecute answers. */
HINSTANCE AfOpenInBrowser(const char *file);

/* ---- message boxes ---------------------------------------------------------------- */
int AfxMessageBox(const char *text, UINT type = MB_OK, UINT help_id = 0);
int AfxMessageBox(UINT prompt_id, UINT type = MB_OK, UINT help_id = static_cast<UINT>(-1));
/* A prompt whose text the caller has made (the prompt's own text with the
 * details of this case): shown like AfxMessageBox(prompt_id), and the modal
 * seam sees the prompt's id. */
int AfPromptBox(UINT prompt_id, const char *text, UINT type = MB_OK);

/* ---- application globals ------------------------------------------------------------- */
CWinApp *AfxGetApp();
CWnd *AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
/* Makes resources (null: the program's) the module that templates, strings
 * and pictures are loaded from; returns the one set before (null: the
 * program's). */
HINSTANCE AfxSetResourceHandle(HINSTANCE resources);
const char *AfxGetAppName();
/* Registers (once) a window class with these traits and returns its name;
 * the name stays valid for the program's life. */
const char *AfxRegisterWndClass(UINT class_style, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                HICON icon = nullptr);
/* The entry: sets the application up, runs InitInstance, the message loop
 * and ExitInstance. */
int AfRunApplication(HINSTANCE instance, HINSTANCE previous, LPSTR cmdline, int show);
/* Exceptions stopped at the framework's window procedures and callbacks
 * (each one a program error: the message was answered with 0 and the
 * program went on). */
int AfCaughtExceptions();
/* Writes the screen area of a window as a 24-bit BMP file; TRUE written. */
BOOL AfSaveWindowBitmap(HWND hwnd, const char *path);
/* The width a captioned top-level window needs for its title to be read
 * whole: the title in the caption font and half as wide again, for a
 * desktop that draws titles in a larger font of its own (a window manager's
 * bold 11-point title font), beside the icon and the
 * caption buttons (each as wide as a desktop's may be) and inside the
 * frame. 0 for a window without a caption or title. */
int AfCaptionWidth(HWND hwnd);
/* Widens the window to AfCaptionWidth, never narrows it; its left edge
 * stays. */
void AfFitCaption(HWND hwnd);

class CWaitCursor {
public:
  CWaitCursor();
  ~CWaitCursor();
  void Restore();
  CWaitCursor(const CWaitCursor &) = delete;
  CWaitCursor &operator=(const CWaitCursor &) = delete;
};

#include "afgdi.h"
#include "afwnd.h"
#include "afdoc.h"
#include "aftrack.h"
#include "afbars.h"
#include "afdlg.h"
#include "afprint.h"
#include "afole.h"

#endif
