// Windowed checks of the text view control under a scrolled text: a long
// text shows its first lines and only those are drawn; Ctrl+End and the
// scroll bar bring the last line to the bottom; Page Down moves text and
// caret by a page; the wheel; a selection made with the mouse and with
// Shift and the keys copied to the system's clipboard exactly; the find
// message and the Ctrl+F find box select the match and scroll it into
// sight; typing into an editable text and its callbacks, a read-only text
// refusing it; the log's way of showing its end. Screenshot artefact.
#include "wtest_xm.h"

#include <commdlg.h>
#include <dlgs.h>

#include <cstring>
#include <string>

namespace {

Widget tv_shell, tv_form;
const std::string tv_changed = "notes:changed:" + std::to_string(XmCR_VALUE_CHANGED);

const int tv_lines = 5000;

std::string tv_line(int i) { return "line " + std::to_string(i) + " of the report\tcolumn"; }

std::string tv_long_text() {
  std::string text;
  for (int i = 0; i < tv_lines; i++)
    text += tv_line(i) + "\n";
  return text;
}

std::string tv_value(Widget w) {
  char *text = XmTextGetString(w);
  std::string s = text ? text : "";
  XtFree(text);
  return s;
}

void tv_record(Widget w, XtPointer closure, XtPointer data) {
  const XmAnyCallbackStruct *cbs = static_cast<XmAnyCallbackStruct *>(data);
  note(std::string(w->name) + ":" + static_cast<const char *>(closure) + ":" +
       (cbs ? std::to_string(cbs->reason) : std::string("-")));
}

// Sets or clears the thread's Shift and Ctrl keys as GetKeyState sees them.
void tv_modifiers(bool shift, bool ctrl) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  keys[VK_CONTROL] = ctrl ? 0x80 : 0;
  SetKeyboardState(keys);
}

void tv_key(HWND hwnd, unsigned vk, bool shift = false, bool ctrl = false) {
  tv_modifiers(shift, ctrl);
  SendMessageA(hwnd, WM_KEYDOWN, vk, 1);
  SendMessageA(hwnd, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
  tv_modifiers(false, false);
}

long tv_top(HWND hwnd) { return static_cast<long>(SendMessageA(hwnd, EM_GETFIRSTVISIBLELINE, 0, 0)); }

void tv_selection(HWND hwnd, DWORD *a, DWORD *b) {
  SendMessageA(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(a), reinterpret_cast<LPARAM>(b));
}

POINT tv_point_of(HWND hwnd, size_t position) {
  const LRESULT r = SendMessageA(hwnd, EM_POSFROMCHAR, position, 0);
  return POINT{static_cast<short>(LOWORD(r)), static_cast<short>(HIWORD(r))};
}

int tv_line_height(HWND hwnd) {
  return tv_point_of(hwnd, SendMessageA(hwnd, EM_LINEINDEX, 1, 0)).y - tv_point_of(hwnd, 0).y;
}

// The control's own scroll bar (the toolkit's bar class, a child).
HWND tv_bar(HWND hwnd, bool vertical) {
  for (HWND h = FindWindowExA(hwnd, nullptr, "XmScrollBarControl", nullptr); h;
       h = FindWindowExA(hwnd, h, "XmScrollBarControl", nullptr))
    if (((GetWindowLongA(h, GWL_STYLE) & SBS_VERT) != 0) == vertical)
      return h;
  return nullptr;
}

// The bottom of the text's part of the control (above its lower bar).
int tv_text_bottom(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  if (HWND bar = tv_bar(hwnd, false)) {
    RECT b;
    GetWindowRect(bar, &b);
    r.bottom -= b.bottom - b.top;
  }
  return r.bottom;
}

long tv_rows(HWND hwnd) { return (tv_text_bottom(hwnd) - 1) / std::max(1, tv_line_height(hwnd)); }

std::string tv_clipboard(HWND hwnd) {
  std::string text;
  if (!OpenClipboard(hwnd))
    return "(not opened)";
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char *p = static_cast<const char *>(GlobalLock(data))) {
      text = p;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void tv_clear_clipboard(HWND hwnd) {
  if (OpenClipboard(hwnd)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

// The text from a to b as the clipboard holds it (CR LF line ends).
std::string tv_crlf(const std::string &text, size_t a, size_t b) {
  std::string out;
  for (size_t i = a; i < b; i++) {
    if (text[i] == '\n')
      out += '\r';
    out += text[i];
  }
  return out;
}

// Whether the client band [y0, y1) has a pixel of other colour than the
// paper (the colour at the text's right edge, where no line reaches).
bool tv_band_has_ink(HWND hwnd, int y0, int y1) {
  RECT r;
  GetClientRect(hwnd, &r);
  if (HWND bar = tv_bar(hwnd, true)) {
    RECT b;
    GetWindowRect(bar, &b);
    r.right -= b.right - b.left;
  }
  HDC dc = GetDC(hwnd);
  const COLORREF paper = GetPixel(dc, r.right - 2, y0 + 1);
  bool ink = false;
  for (int y = y0; y < y1 && !ink; y++)
    for (int x = 0; x < r.right / 2 && !ink; x++)
      ink = GetPixel(dc, x, y) != paper;
  ReleaseDC(hwnd, dc);
  return ink;
}

Widget tv_make(const char *name, int y, int editable) {
  Arg args[] = {{XmNeditMode, XmMULTI_LINE_EDIT}, {XmNeditable, editable}, {XtNx, 10}, {XtNy, y},
                {XtNwidth, 360}, {XtNheight, 150}};
  Widget text = XmCreateScrolledText(tv_form, name, args, XtNumber(args));
  CHECK(text != nullptr);
  if (!text)
    return nullptr;
  CHECK(XmTextUseViewControl(text) == 1);
  XtManageChild(text);
  pump_idle(100);
  return text;
}

void check_view_shows_and_scrolls() {
  Widget text = tv_make("report", 10, 0);
  if (!text)
    return;
  HWND hwnd = XtWidgetHwnd(text);
  char cls[64] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  CHECK(std::strcmp(cls, "XmTextViewControl") == 0);
  CHECK(XmTextUseViewControl(text) == 1 && XtWidgetHwnd(text) == hwnd); // once is enough
  const std::string long_text = tv_long_text();
  XmTextSetString(text, long_text.c_str());
  pump_idle(100);
  CHECK(tv_value(text) == long_text);
  CHECK(XmTextGetLastPosition(text) == static_cast<XmTextPosition>(long_text.size()));
  CHECK(SendMessageA(hwnd, EM_GETLINECOUNT, 0, 0) == tv_lines + 1);
  // The first lines in sight, one under the other from the top.
  const int lh = tv_line_height(hwnd);
  const long rows = tv_rows(hwnd);
  CHECK(lh > 4 && rows >= 5);
  CHECK(tv_top(hwnd) == 0);
  CHECK(tv_point_of(hwnd, 0).y >= 0 && tv_point_of(hwnd, 0).y < lh);
  UpdateWindow(hwnd);
  CHECK(tv_band_has_ink(hwnd, 1, 1 + lh));
  // Ctrl+End: the caret at the end and the last line at the bottom.
  tv_key(hwnd, VK_END, false, true);
  DWORD a = 0, b = 0;
  tv_selection(hwnd, &a, &b);
  CHECK(a == long_text.size() && b == long_text.size());
  CHECK(tv_top(hwnd) == tv_lines + 1 - rows);
  const POINT last = tv_point_of(hwnd, long_text.size());
  CHECK(last.y + lh <= tv_text_bottom(hwnd) && last.y + 2 * lh > tv_text_bottom(hwnd));
  HWND vbar = tv_bar(hwnd, true);
  CHECK(vbar != nullptr && tv_bar(hwnd, false) != nullptr);
  CHECK(!(GetWindowLongA(hwnd, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)));
  SCROLLINFO si = {sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(vbar, SB_CTL, &si);
  CHECK(si.nMax == tv_lines && si.nPos == tv_top(hwnd) && static_cast<long>(si.nPage) == rows);
  // The bar beside the text, the text's lines left of it.
  RECT bar_box, text_box;
  GetWindowRect(vbar, &bar_box);
  GetWindowRect(hwnd, &text_box);
  CHECK(bar_box.right <= text_box.right && bar_box.left > text_box.left + 100);
  // Ctrl+Home, then the bar's own codes.
  tv_key(hwnd, VK_HOME, false, true);
  CHECK(tv_top(hwnd) == 0);
  SendMessageA(hwnd, WM_VSCROLL, SB_BOTTOM, 0);
  CHECK(tv_top(hwnd) == tv_lines + 1 - rows);
  SendMessageA(hwnd, WM_VSCROLL, SB_LINEUP, 0);
  CHECK(tv_top(hwnd) == tv_lines - rows);
  SendMessageA(hwnd, WM_VSCROLL, SB_TOP, 0);
  CHECK(tv_top(hwnd) == 0);
  // A click on the bar's lower arrow: a line down.
  RECT arrow;
  GetClientRect(vbar, &arrow);
  SendMessageA(vbar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(arrow.right / 2, arrow.bottom - 3));
  SendMessageA(vbar, WM_LBUTTONUP, 0, MAKELPARAM(arrow.right / 2, arrow.bottom - 3));
  CHECK(tv_top(hwnd) == 1);
  SCROLLINFO moved = {sizeof moved, SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(vbar, SB_CTL, &moved);
  CHECK(moved.nPos == 1);
  SendMessageA(hwnd, WM_VSCROLL, SB_TOP, 0);
  // Page Down: text and caret a page further; Page Up back.
  SendMessageA(hwnd, EM_SETSEL, 0, 0);
  tv_key(hwnd, VK_NEXT);
  CHECK(tv_top(hwnd) == rows);
  tv_selection(hwnd, &a, &b);
  CHECK(SendMessageA(hwnd, EM_LINEFROMCHAR, b, 0) == rows && a == b);
  tv_key(hwnd, VK_NEXT);
  CHECK(tv_top(hwnd) == 2 * rows);
  tv_key(hwnd, VK_PRIOR);
  CHECK(tv_top(hwnd) == rows);
  // The wheel: a notch down is three lines.
  SendMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  CHECK(tv_top(hwnd) == rows + 3);
  // The program shows a position (the log shows its end so).
  XmTextShowPosition(text, static_cast<XmTextPosition>(long_text.size()));
  CHECK(tv_top(hwnd) == tv_lines + 1 - rows);
  pump_idle(50);
  save_screenshot(XtWidgetHwnd(tv_shell), "gui_xmtextview.bmp");
  // The horizontal bar taken away and given back.
  XtVaSetValues(text, XmNscrollHorizontal, 0, 0);
  CHECK(tv_bar(hwnd, false) == nullptr && tv_bar(hwnd, true) == vbar);
  XtVaSetValues(text, XmNscrollHorizontal, 1, 0);
  CHECK(tv_bar(hwnd, false) != nullptr);
  XtDestroyWidget(text->parent);
}

void check_view_selects_and_copies() {
  Widget text = tv_make("select", 10, 0);
  if (!text)
    return;
  HWND hwnd = XtWidgetHwnd(text);
  const std::string long_text = tv_long_text();
  XmTextSetString(text, long_text.c_str());
  // The mouse: pressed at the start of line 1, dragged to the 4th byte of
  // line 3, let go.
  const size_t from = long_text.find("line 1 "), to = long_text.find("line 3 ") + 4;
  const POINT p = tv_point_of(hwnd, from), q = tv_point_of(hwnd, to);
  const int lh = tv_line_height(hwnd);
  SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y + lh / 2));
  SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(q.x, q.y + lh / 2));
  SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(q.x, q.y + lh / 2));
  DWORD a = 0, b = 0;
  tv_selection(hwnd, &a, &b);
  CHECK(a == from && b == to);
  XmTextPosition first = 0, last = 0;
  CHECK(XmTextGetSelectionPosition(text, &first, &last) && first == static_cast<int>(from) &&
        last == static_cast<int>(to));
  // Ctrl+C puts exactly that text there, with the system's line ends.
  tv_clear_clipboard(hwnd);
  tv_key(hwnd, 'C', false, true);
  CHECK(tv_clipboard(hwnd) == tv_crlf(long_text, from, to));
  // Shift and the keys: from the caret two lines down and to the line's end.
  SendMessageA(hwnd, EM_SETSEL, 0, 0);
  tv_key(hwnd, VK_DOWN, true);
  tv_key(hwnd, VK_DOWN, true);
  tv_key(hwnd, VK_END, true);
  tv_selection(hwnd, &a, &b);
  const size_t end2 = long_text.find('\n', long_text.find("line 2 "));
  CHECK(a == 0 && b == end2);
  // The program's Edit/Copy.
  tv_clear_clipboard(hwnd);
  XmTextCopy(text, 0);
  CHECK(tv_clipboard(hwnd) == tv_crlf(long_text, 0, end2));
  // Shift+Left takes one back; Left alone drops the selection at its start.
  tv_key(hwnd, VK_LEFT, true);
  tv_selection(hwnd, &a, &b);
  CHECK(a == 0 && b == end2 - 1);
  tv_key(hwnd, VK_LEFT);
  tv_selection(hwnd, &a, &b);
  CHECK(a == 0 && b == 0);
  // A double click takes a word; Ctrl+A everything.
  const size_t word = long_text.find("report");
  const POINT w = tv_point_of(hwnd, word + 2);
  SendMessageA(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(w.x, w.y + lh / 2));
  SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(w.x, w.y + lh / 2));
  tv_selection(hwnd, &a, &b);
  CHECK(a == word && b == word + 6);
  tv_key(hwnd, 'A', false, true);
  tv_selection(hwnd, &a, &b);
  CHECK(a == 0 && b == long_text.size());
  // Read-only: typing, cutting and pasting change nothing.
  events.clear();
  XtAddCallback(text, XmNvalueChangedCallback, tv_record, const_cast<char *>("changed"));
  SendMessageA(hwnd, WM_CHAR, 'x', 1);
  tv_key(hwnd, 'X', false, true);
  SendMessageA(hwnd, WM_PASTE, 0, 0);
  CHECK(tv_value(text) == long_text);
  CHECK_EVENTS();
  XtDestroyWidget(text->parent);
}

void check_view_finds() {
  Widget text = tv_make("find", 10, 0);
  if (!text)
    return;
  HWND hwnd = XtWidgetHwnd(text);
  const std::string long_text = tv_long_text();
  XmTextSetString(text, long_text.c_str());
  const long rows = tv_rows(hwnd);
  // The find message: selected, and its line in sight.
  const size_t at = long_text.find("line 4321 ");
  XmTextViewFind f = {"LINE 4321 ", 1, 0};
  CHECK(SendMessageA(hwnd, XM_TEXTVIEW_FIND, 0, reinterpret_cast<LPARAM>(&f)) == static_cast<LRESULT>(at));
  DWORD a = 0, b = 0;
  tv_selection(hwnd, &a, &b);
  CHECK(a == at && b == at + 10);
  const long line = static_cast<long>(SendMessageA(hwnd, EM_LINEFROMCHAR, at, 0));
  CHECK(line == 4321 && tv_top(hwnd) <= line && line < tv_top(hwnd) + rows);
  // Case matters when asked; backward finds the one before.
  f.match_case = 1;
  CHECK(SendMessageA(hwnd, XM_TEXTVIEW_FIND, 0, reinterpret_cast<LPARAM>(&f)) == -1);
  tv_selection(hwnd, &a, &b);
  CHECK(a == at); // a search that fails leaves the selection
  XmTextViewFind back = {"of the report", 0, 1};
  const long before = static_cast<long>(SendMessageA(hwnd, XM_TEXTVIEW_FIND, 0, reinterpret_cast<LPARAM>(&back)));
  CHECK(before == static_cast<long>(long_text.rfind("of the report", at)));
  // The program's search in the value.
  XmTextPosition found = -1;
  CHECK(XmTextFindString(text, 0, "line 99 ", XmTEXT_FORWARD, &found) == 1 &&
        found == static_cast<int>(long_text.find("line 99 ")));
  CHECK(XmTextFindString(text, 0, "line 99 ", XmTEXT_BACKWARD, &found) == 0);
  CHECK(XmTextFindString(text, 0, "nowhere", XmTEXT_FORWARD, &found) == 0);
  // Ctrl+F: the find box; its Find Next finds the next "line 12" after
  // the selection, F3 the one after that.
  SendMessageA(hwnd, EM_SETSEL, 0, 0);
  tv_key(hwnd, VK_HOME, false, true);
  tv_key(hwnd, 'F', false, true);
  pump_idle(100);
  HWND box = nullptr;
  for (HWND h = FindWindowA("#32770", nullptr); h; h = FindWindowExA(nullptr, h, "#32770", nullptr))
    if (GetDlgItem(h, edt1) && IsWindowVisible(h))
      box = h;
  CHECK(box != nullptr);
  if (box) {
    SetDlgItemTextA(box, edt1, "line 12");
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(edt1, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(box, edt1)));
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    pump_idle(50);
    tv_selection(hwnd, &a, &b);
    CHECK(a == long_text.find("line 12") && b == a + 7);
    tv_key(hwnd, VK_F3);
    tv_selection(hwnd, &a, &b);
    CHECK(a == long_text.find("line 12", long_text.find("line 12") + 1) && b == a + 7);
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    pump_idle(50);
    CHECK(!IsWindow(box) || !IsWindowVisible(box));
  }
  XtDestroyWidget(text->parent);
}

void check_view_edits() {
  Widget text = tv_make("notes", 10, 1);
  if (!text)
    return;
  HWND hwnd = XtWidgetHwnd(text);
  XmTextSetString(text, "ab\r\ncd");
  CHECK(tv_value(text) == "ab\ncd");
  CHECK(XmTextGetLastPosition(text) == 5);
  events.clear();
  XtAddCallback(text, XmNvalueChangedCallback, tv_record, const_cast<char *>("changed"));
  SendMessageA(hwnd, EM_SETSEL, 2, 2);
  SendMessageA(hwnd, WM_CHAR, 'x', 1);
  CHECK(tv_value(text) == "abx\ncd");
  SendMessageA(hwnd, WM_CHAR, '\r', 1);
  CHECK(tv_value(text) == "abx\n\ncd");
  SendMessageA(hwnd, WM_CHAR, '\b', 1);
  SendMessageA(hwnd, WM_CHAR, '\b', 1);
  CHECK(tv_value(text) == "ab\ncd");
  tv_key(hwnd, VK_DELETE);
  CHECK(tv_value(text) == "abcd");
  CHECK_EVENTS(tv_changed, tv_changed, tv_changed, tv_changed, tv_changed);
  // Cut and paste through the clipboard; a value set is reported once.
  SendMessageA(hwnd, EM_SETSEL, 0, 2);
  XmTextCut(text, 0);
  CHECK(tv_value(text) == "cd" && tv_clipboard(hwnd) == "ab");
  SendMessageA(hwnd, EM_SETSEL, 2, 2);
  XmTextPaste(text);
  CHECK(tv_value(text) == "cdab");
  XmTextSetString(text, "new");
  CHECK_EVENTS(tv_changed, tv_changed, tv_changed);
  // The insertion point is the caret: set, typed at, read back.
  XmTextSetInsertionPosition(text, 2);
  DWORD a = 0, b = 0;
  tv_selection(hwnd, &a, &b);
  CHECK(a == 2 && b == 2);
  SendMessageA(hwnd, WM_CHAR, 'X', 1);
  CHECK(tv_value(text) == "neXw");
  int position = -1;
  XtVaGetValues(text, XmNcursorPosition, (XtArgVal)&position, 0);
  CHECK(position == 3);
  CHECK_EVENTS(tv_changed);
  // Made not editable: typing refused.
  XtVaSetValues(text, XmNeditable, 0, 0);
  SendMessageA(hwnd, WM_CHAR, 'z', 1);
  CHECK(tv_value(text) == "neXw");
  CHECK_EVENTS();
  XtDestroyWidget(text->parent);
  // A single-line text keeps its system control.
  Widget line = XtVaCreateManagedWidget("line", xmTextWidgetClass, tv_form, 0);
  CHECK(XmTextUseViewControl(line) == 0);
  CHECK(XmTextUseViewControl(tv_form) == 0);
  XtDestroyWidget(line);
}

} // namespace

int main() {
  tv_shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)80, XtNy,
                               (XtArgVal)80, XtNwidth, (XtArgVal)400, XtNheight, (XtArgVal)200, XtNtitle,
                               (XtArgVal) "Text view", 0);
  tv_form = XtVaCreateManagedWidget("form", xmManagerWidgetClass, tv_shell, 0);
  XtRealizeWidget(tv_shell);
  pump_idle(200);
  check_view_shows_and_scrolls();
  check_view_selects_and_copies();
  check_view_finds();
  check_view_edits();
  if (failures)
    dprintf(report_fd, "text view checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
