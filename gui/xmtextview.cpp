// The toolkit's own text view control, "XmTextViewControl": a multi-line
// text kept as one string with an index of line starts (XmTextLines), that
// lays out and paints only the lines in sight, so that a report of tens of
// thousands of lines is shown in time growing with its length alone (the
// system's edit control lays out every line when its text is set).
//
// It answers the edit-control messages the text class sends (WM_SETTEXT,
// WM_GETTEXT, EM_GETSEL, EM_SETSEL, EM_REPLACESEL, EM_SCROLLCARET,
// EM_SETREADONLY, WM_COPY / WM_CUT / WM_PASTE, the line queries...) and
// notifies its parent with EN_UPDATE, EN_CHANGE, EN_SETFOCUS and
// EN_KILLFOCUS as that control does. Positions count bytes of the text,
// whose line ends are "\n" (CR LF on the clipboard). It scrolls with its
// scroll bars, the wheel and the keys (arrows, Home / End, Page Up / Down,
// Ctrl+Home / End), selects with the mouse and with Shift and the keys,
// copies with Ctrl+C or Ctrl+Insert, and finds text: Ctrl+F opens the
// system's find box, F3 and Shift+F3 find the next and the previous match,
// and XM_TEXTVIEW_FIND finds for a program. Not done: undo, word wrap.
#include "xtintern.h"
#include "xmtextlines.h"
#include "textenc.h"
#include "wlglyph.h"

#include <commdlg.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

static const char xm_view_class[] = "XmTextViewControl";

namespace {

const int margin_x = 2, margin_y = 1;
const UINT_PTR drag_timer = 1;

struct ViewControl {
  XmTextLines lines;
  size_t anchor = 0, caret = 0; // the selection is between them
  size_t top = 0;               // first line in sight
  int left = 0;                 // pixels scrolled to the right
  int goal_x = -1;              // where Up and Down keep the caret, -1 none
  HFONT font = nullptr;
  int line_height = 16, average_width = 8;
  int widest_px = 0; // widest line measured so far
  bool read_only = false, modified = false, focused = false, dragging = false;
  int wheel = 0; // wheel movement not yet turned into lines
  size_t limit = 0;
  // The toolkit's scroll bars, children of the control (the system's
  // bars cost a frame redraw whenever they turn used or unused).
  HWND vbar = nullptr, hbar = nullptr;
  DWORD want_bars = 0; // WS_VSCROLL and WS_HSCROLL of the style made with
  // The find box: its window, its record and the text it looks for.
  HWND find_box = nullptr;
  FINDREPLACEA find = {};
  char find_text[256] = "";
  DWORD find_flags = FR_DOWN;
};

UINT find_message() {
  static UINT message = RegisterWindowMessageA(FINDMSGSTRINGA);
  return message;
}

size_t selection_start(const ViewControl *c) { return std::min(c->anchor, c->caret); }
size_t selection_end(const ViewControl *c) { return std::max(c->anchor, c->caret); }

void notify(HWND hwnd, WORD code) {
  SendMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// A device context of the control with its font selected.
class FontDC {
public:
  FontDC(HWND hwnd, const ViewControl *c) : hwnd_(hwnd), dc_(GetDC(hwnd)) {
    if (dc_ && c->font)
      old_ = SelectObject(dc_, c->font);
  }
  ~FontDC() {
    if (dc_) {
      if (old_)
        SelectObject(dc_, old_);
      ReleaseDC(hwnd_, dc_);
    }
  }
  FontDC(const FontDC &) = delete;
  FontDC &operator=(const FontDC &) = delete;
  HDC dc() const { return dc_; }

private:
  HWND hwnd_;
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// One line as drawn: its text with tabs expanded, and the x (from the
// line's left edge, unscrolled) of each byte and of its end. A byte inside
// a character of several bytes has the x of the character's start.
struct LineLayout {
  size_t start = 0, length = 0;
  std::string shown;
  std::vector<size_t> columns;
  std::vector<int> x;
};

// The bytes of the character at text[pos] (1 for a byte that starts no
// UTF-8 character of several bytes).
size_t char_bytes(const char *text, size_t size, size_t pos) {
  uint32_t cp;
  const size_t n = pos < size ? textenc_utf8_char(text + pos, size - pos, &cp) : 0;
  return n > 1 ? n : 1;
}

// The position after and before the character at pos, stepping whole UTF-8
// characters (any other byte is a character of its own).
size_t next_char(const std::string &text, size_t pos) { return pos + char_bytes(text.data(), text.size(), pos); }
size_t previous_char(const std::string &text, size_t pos) {
  for (size_t back = 2; back <= 4 && back <= pos; back++)
    if (char_bytes(text.data(), pos, pos - back) == back)
      return pos - back;
  return pos ? pos - 1 : 0;
}

void layout_line(HDC dc, const ViewControl *c, size_t line, LineLayout *out) {
  out->start = c->lines.line_start(line);
  out->length = c->lines.line_length(line);
  XmTextExpandTabs(c->lines.text().data() + out->start, out->length, &out->shown, &out->columns);
  const size_t n = std::min<size_t>(out->shown.size(), INT_MAX / 2);
  // Measured as drawn, in UTF-16: at[k] is the x after the first k bytes.
  std::vector<int> at(n + 1, 0);
  if (n > 0 && dc) {
    const char *text = out->shown.data();
    const UINT codepage = XtCodePageOfDC(dc);
    const std::u16string wide = XtWideText(text, static_cast<int>(n), codepage);
    std::vector<int> extents(wide.size() + 1, 0);
    SIZE size = {};
    XtGlyphFont glyphs(dc, wide);
    wl_text_extents(dc, wide, extents.data(), &size);
    const bool utf8 = XtTextIsUtf8(text, static_cast<int>(n));
    size_t unit = 0, i = 0;
    while (i < n && unit < wide.size()) {
      size_t bytes = 1, units = 1;
      if (utf8) {
        uint32_t cp = 0;
        bytes = char_bytes(text, n, i);
        textenc_utf8_char(text + i, n - i, &cp);
        units = cp >= 0x10000 ? 2 : 1;
      } else if (i + 1 < n && IsDBCSLeadByteEx(codepage, static_cast<BYTE>(text[i]))) {
        bytes = 2;
      }
      unit = std::min(unit + units, wide.size());
      for (size_t k = 1; k < bytes && i + k < n; k++)
        at[i + k] = at[i];
      i += bytes;
      at[std::min(i, n)] = extents[unit - 1];
    }
    for (size_t k = i + 1; k <= n; k++) // bytes the conversion did not cover
      at[k] = at[std::min(i, n)];
  }
  out->x.resize(out->length + 1);
  for (size_t i = 0; i <= out->length; i++)
    out->x[i] = at[std::min<size_t>(out->columns[i], n)];
}

// The first character start of the line whose middle is right of x.
size_t hit_position(const LineLayout &l, int x) {
  const char *text = l.shown.data();
  size_t i = 0;
  while (i < l.length) {
    size_t next = i + 1;
    while (next < l.length && l.x[next] == l.x[i] && l.columns[next] < l.shown.size() &&
           (static_cast<unsigned char>(text[l.columns[next]]) & 0xC0) == 0x80)
      next++;
    if ((l.x[i] + l.x[next]) / 2 > x)
      break;
    i = next;
  }
  return i;
}

// The text's part of the client area: all of it but the scroll bars.
RECT client(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  if (const ViewControl *c = reinterpret_cast<const ViewControl *>(GetWindowLongPtrA(hwnd, 0))) {
    if (c->vbar)
      r.right = std::max<LONG>(r.left, r.right - GetSystemMetrics(SM_CXVSCROLL));
    if (c->hbar)
      r.bottom = std::max<LONG>(r.top, r.bottom - GetSystemMetrics(SM_CYHSCROLL));
  }
  return r;
}

// Makes or removes the bars the style asks for and puts them in place.
void layout_bars(HWND hwnd, ViewControl *c, bool vertical, bool horizontal) {
  const char *bar_class = XmScrollBarControlClassName();
  auto make = [&](HWND *bar, bool wanted, DWORD kind) {
    if (wanted && !*bar && bar_class)
      *bar = CreateWindowExA(0, bar_class, "", WS_CHILD | WS_VISIBLE | kind, 0, 0, 0, 0, hwnd, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    else if (!wanted && *bar) {
      DestroyWindow(*bar);
      *bar = nullptr;
    }
  };
  make(&c->vbar, vertical, SBS_VERT);
  make(&c->hbar, horizontal, SBS_HORZ);
  RECT all;
  GetClientRect(hwnd, &all);
  const RECT text = client(hwnd);
  if (c->vbar)
    MoveWindow(c->vbar, text.right, 0, all.right - text.right, text.bottom, TRUE);
  if (c->hbar)
    MoveWindow(c->hbar, 0, text.bottom, text.right, all.bottom - text.bottom, TRUE);
}

size_t lines_in_sight(HWND hwnd, const ViewControl *c) {
  const RECT r = client(hwnd);
  const int h = r.bottom - margin_y;
  return static_cast<size_t>(std::max(1, h / std::max(1, c->line_height)));
}

size_t highest_top(HWND hwnd, const ViewControl *c) {
  const size_t count = c->lines.line_count(), page = lines_in_sight(hwnd, c);
  return count > page ? count - page : 0;
}

int text_width(const ViewControl *c) {
  const long by_columns = static_cast<long>(c->lines.widest_columns()) * c->average_width;
  return static_cast<int>(std::min<long>(std::max<long>(by_columns, c->widest_px) + 2 * margin_x, INT_MAX / 2));
}

int highest_left(HWND hwnd, const ViewControl *c) {
  return std::max(0, text_width(c) - static_cast<int>(client(hwnd).right));
}

void update_bars(HWND hwnd, const ViewControl *c) {
  if (c->vbar) {
    const size_t count = c->lines.line_count();
    SCROLLINFO si = {sizeof si, SIF_ALL | SIF_DISABLENOSCROLL, 0,
                     static_cast<int>(std::min<size_t>(count - 1, INT_MAX)),
                     static_cast<UINT>(std::min<size_t>(lines_in_sight(hwnd, c), INT_MAX)),
                     static_cast<int>(std::min<size_t>(c->top, INT_MAX)), 0};
    SendMessageA(c->vbar, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
  }
  if (c->hbar) {
    const RECT r = client(hwnd);
    SCROLLINFO si = {sizeof si, SIF_ALL | SIF_DISABLENOSCROLL, 0, std::max(0, text_width(c) - 1),
                     static_cast<UINT>(std::max<LONG>(r.right, 0)), c->left, 0};
    SendMessageA(c->hbar, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
  }
}

void place_caret(HWND hwnd, const ViewControl *c) {
  if (!c->focused)
    return;
  const size_t line = c->lines.line_of(c->caret);
  if (line < c->top || line > c->top + lines_in_sight(hwnd, c)) {
    SetCaretPos(-100, -100);
    return;
  }
  FontDC fdc(hwnd, c);
  LineLayout l;
  layout_line(fdc.dc(), c, line, &l);
  SetCaretPos(margin_x + l.x[c->caret - l.start] - c->left,
              margin_y + static_cast<int>(line - c->top) * c->line_height);
}

// Scrolls to show line top first and x left (both clamped).
void scroll_to(HWND hwnd, ViewControl *c, size_t top, long left) {
  top = std::min(top, highest_top(hwnd, c));
  left = std::max(0L, std::min<long>(left, highest_left(hwnd, c)));
  if (top == c->top && left == c->left)
    return;
  c->top = top;
  c->left = static_cast<int>(left);
  InvalidateRect(hwnd, nullptr, FALSE);
  update_bars(hwnd, c);
  place_caret(hwnd, c);
}

// Scrolls as little as needed for position to be in sight.
void show_position(HWND hwnd, ViewControl *c, size_t position) {
  const size_t line = c->lines.line_of(position);
  const size_t page = lines_in_sight(hwnd, c);
  size_t top = c->top;
  if (line < top)
    top = line;
  else if (line >= top + page)
    top = line - page + 1;
  FontDC fdc(hwnd, c);
  LineLayout l;
  layout_line(fdc.dc(), c, line, &l);
  const int x = l.x[std::min(position, l.start + l.length) - l.start];
  c->widest_px = std::max(c->widest_px, l.x[l.length]);
  const int width = static_cast<int>(client(hwnd).right) - 2 * margin_x;
  long left = c->left;
  if (x < left)
    left = std::max(0, x - width / 4);
  else if (x >= left + width)
    left = x - width * 3 / 4;
  scroll_to(hwnd, c, top, left);
}

// The position nearest the client point (x, y).
size_t position_at(HWND hwnd, const ViewControl *c, int x, int y) {
  long line = y < margin_y ? -1 : (y - margin_y) / std::max(1, c->line_height);
  line += static_cast<long>(c->top);
  if (line < 0)
    return 0;
  if (static_cast<size_t>(line) >= c->lines.line_count())
    return c->lines.size();
  FontDC fdc(hwnd, c);
  LineLayout l;
  layout_line(fdc.dc(), c, static_cast<size_t>(line), &l);
  // The first character whose middle is right of the point.
  return l.start + hit_position(l, x - margin_x + c->left);
}

void repaint(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

// Moves the caret; without extend the selection goes.
void move_caret(HWND hwnd, ViewControl *c, size_t position, bool extend, bool keep_goal = false) {
  position = std::min(position, c->lines.size());
  if (!keep_goal)
    c->goal_x = -1;
  const bool had_selection = c->anchor != c->caret;
  c->caret = position;
  if (!extend)
    c->anchor = position;
  show_position(hwnd, c, position);
  if (had_selection || c->anchor != c->caret)
    repaint(hwnd);
  place_caret(hwnd, c);
}

// The caret's x on its line (the goal of Up and Down).
int caret_x(HWND hwnd, const ViewControl *c) {
  FontDC fdc(hwnd, c);
  LineLayout l;
  layout_line(fdc.dc(), c, c->lines.line_of(c->caret), &l);
  return l.x[c->caret - l.start];
}

// The position on line nearest x.
size_t position_on_line(HWND hwnd, const ViewControl *c, size_t line, int x) {
  FontDC fdc(hwnd, c);
  LineLayout l;
  layout_line(fdc.dc(), c, line, &l);
  return l.start + hit_position(l, x);
}

// Moves the caret by lines lines (negative: up), keeping its x.
void move_lines(HWND hwnd, ViewControl *c, long lines, bool extend) {
  if (c->goal_x < 0)
    c->goal_x = caret_x(hwnd, c);
  const long line = static_cast<long>(c->lines.line_of(c->caret)) + lines;
  const long last = static_cast<long>(c->lines.line_count()) - 1;
  const size_t target = static_cast<size_t>(std::max(0L, std::min(line, last)));
  move_caret(hwnd, c, position_on_line(hwnd, c, target, c->goal_x), extend, true);
}

// Replaces [start, end) by text, as the user's edit: refused (a bell) on a
// read-only control. Notifies the parent last: its callbacks may destroy
// the control. 1 when changed.
int edit(HWND hwnd, ViewControl *c, size_t start, size_t end, const char *text, size_t length) {
  if (c->read_only) {
    MessageBeep(MB_OK);
    return 0;
  }
  if (c->limit && c->lines.size() - (end - start) + length > c->limit) {
    notify(hwnd, EN_MAXTEXT);
    return 0;
  }
  if (start == end && length == 0)
    return 0;
  const size_t taken = c->lines.replace(start, end, text, length);
  c->anchor = c->caret = start + taken;
  c->goal_x = -1;
  c->modified = true;
  update_bars(hwnd, c);
  repaint(hwnd);
  show_position(hwnd, c, c->caret);
  place_caret(hwnd, c);
  notify(hwnd, EN_UPDATE);
  if (IsWindow(hwnd))
    notify(hwnd, EN_CHANGE);
  return 1;
}

void set_text(HWND hwnd, ViewControl *c, const char *text) {
  c->lines.assign(text, text ? std::strlen(text) : 0);
  c->anchor = c->caret = 0;
  c->top = 0;
  c->left = 0;
  c->goal_x = -1;
  c->widest_px = 0;
  c->modified = false;
  update_bars(hwnd, c);
  repaint(hwnd);
  place_caret(hwnd, c);
}

// The selection on the clipboard as text with CR LF line ends.
bool copy_selection(HWND hwnd, const ViewControl *c) {
  const size_t a = selection_start(c), b = selection_end(c);
  if (a == b)
    return false;
  std::string out;
  out.reserve(b - a + (b - a) / 16 + 1);
  for (size_t i = a; i < b; i++) {
    const char ch = c->lines.text()[i];
    if (ch == '\n')
      out.push_back('\r');
    out.push_back(ch);
  }
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, out.size() + 1);
  if (!memory)
    return false;
  if (char *p = static_cast<char *>(GlobalLock(memory))) {
    std::memcpy(p, out.c_str(), out.size() + 1);
    GlobalUnlock(memory);
  }
  if (!OpenClipboard(hwnd)) {
    GlobalFree(memory);
    return false;
  }
  EmptyClipboard();
  const bool set = SetClipboardData(CF_TEXT, memory) != nullptr;
  CloseClipboard();
  if (!set)
    GlobalFree(memory);
  return set;
}

void paste(HWND hwnd, ViewControl *c) {
  if (c->read_only) {
    MessageBeep(MB_OK);
    return;
  }
  std::string text;
  if (!OpenClipboard(hwnd))
    return;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char *p = static_cast<const char *>(GlobalLock(data))) {
      text = p;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  if (!text.empty())
    edit(hwnd, c, selection_start(c), selection_end(c), text.data(), text.size());
}

// Finds what from the caret (forward: from the selection's end), selects
// the match and scrolls it into sight; the match or -1.
long find_and_select(HWND hwnd, ViewControl *c, const char *what, bool forward, bool match_case) {
  const size_t from = forward ? selection_end(c) : selection_start(c);
  const long at = c->lines.find(what, from, forward, match_case);
  if (at < 0)
    return -1;
  const size_t first = static_cast<size_t>(at), last = first + std::strlen(what);
  show_position(hwnd, c, last);
  c->anchor = first;
  move_caret(hwnd, c, last, true);
  show_position(hwnd, c, first);
  repaint(hwnd);
  return at;
}

void open_find_box(HWND hwnd, ViewControl *c) {
  if (c->find_box && IsWindow(c->find_box)) {
    SetActiveWindow(c->find_box);
    return;
  }
  // A one-line selection is what to look for.
  const size_t a = selection_start(c), b = selection_end(c);
  if (b > a && b - a < sizeof c->find_text && c->lines.line_of(a) == c->lines.line_of(b)) {
    std::memcpy(c->find_text, c->lines.text().data() + a, b - a);
    c->find_text[b - a] = '\0';
  }
  std::memset(&c->find, 0, sizeof c->find);
  c->find.lStructSize = sizeof c->find;
  c->find.hwndOwner = hwnd;
  c->find.Flags = (c->find_flags & (FR_DOWN | FR_MATCHCASE)) | FR_HIDEWHOLEWORD;
  c->find.lpstrFindWhat = c->find_text;
  c->find.wFindWhatLen = sizeof c->find_text;
  c->find_box = FindTextA(&c->find);
  if (c->find_box)
    XtAddModelessDialog(c->find_box);
}

void find_again(HWND hwnd, ViewControl *c, bool forward) {
  if (!c->find_text[0]) {
    open_find_box(hwnd, c);
    return;
  }
  if (find_and_select(hwnd, c, c->find_text, forward, (c->find_flags & FR_MATCHCASE) != 0) < 0)
    MessageBeep(MB_OK);
}

void on_find_message(HWND hwnd, ViewControl *c, const FINDREPLACEA *fr) {
  if (!fr)
    return;
  if (fr->Flags & FR_DIALOGTERM) {
    XtRemoveModelessDialog(c->find_box);
    c->find_box = nullptr;
    return;
  }
  if (fr->Flags & FR_FINDNEXT) {
    c->find_flags = fr->Flags & (FR_DOWN | FR_MATCHCASE);
    find_again(hwnd, c, (fr->Flags & FR_DOWN) != 0);
  }
}

bool key_down(HWND hwnd, ViewControl *c, WPARAM key) {
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const size_t line = c->lines.line_of(c->caret);
  const bool selected = c->anchor != c->caret;
  switch (key) {
  case VK_LEFT:
    if (selected && !shift)
      move_caret(hwnd, c, selection_start(c), false);
    else
      move_caret(hwnd, c, ctrl ? c->lines.previous_word(c->caret) : previous_char(c->lines.text(), c->caret), shift);
    return true;
  case VK_RIGHT:
    if (selected && !shift)
      move_caret(hwnd, c, selection_end(c), false);
    else
      move_caret(hwnd, c, ctrl ? c->lines.next_word(c->caret) : next_char(c->lines.text(), c->caret), shift);
    return true;
  case VK_UP:
    move_lines(hwnd, c, -1, shift);
    return true;
  case VK_DOWN:
    move_lines(hwnd, c, 1, shift);
    return true;
  case VK_PRIOR:
  case VK_NEXT: {
    // A page of lines: the text and the caret move alike.
    const long page = static_cast<long>(lines_in_sight(hwnd, c));
    const long by = key == VK_NEXT ? page : -page;
    const long top = std::max(0L, static_cast<long>(c->top) + by);
    scroll_to(hwnd, c, static_cast<size_t>(top), c->left);
    move_lines(hwnd, c, by, shift);
    return true;
  }
  case VK_HOME:
    move_caret(hwnd, c, ctrl ? 0 : c->lines.line_start(line), shift);
    return true;
  case VK_END:
    move_caret(hwnd, c, ctrl ? c->lines.size() : c->lines.line_end(line), shift);
    return true;
  case VK_DELETE:
    if (shift) {
      if (copy_selection(hwnd, c))
        edit(hwnd, c, selection_start(c), selection_end(c), "", 0);
    } else if (selected) {
      edit(hwnd, c, selection_start(c), selection_end(c), "", 0);
    } else if (c->caret < c->lines.size()) {
      edit(hwnd, c, c->caret, next_char(c->lines.text(), c->caret), "", 0);
    }
    return true;
  case VK_INSERT:
    if (ctrl)
      copy_selection(hwnd, c);
    else if (shift)
      paste(hwnd, c);
    return true;
  case VK_F3:
    find_again(hwnd, c, !shift);
    return true;
  default:
    break;
  }
  if (!ctrl)
    return false;
  switch (key) {
  case 'A':
    c->anchor = 0;
    move_caret(hwnd, c, c->lines.size(), true);
    repaint(hwnd);
    return true;
  case 'C':
    copy_selection(hwnd, c);
    return true;
  case 'X':
    if (!c->read_only && copy_selection(hwnd, c))
      edit(hwnd, c, selection_start(c), selection_end(c), "", 0);
    return true;
  case 'V':
    paste(hwnd, c);
    return true;
  case 'F':
    open_find_box(hwnd, c);
    return true;
  default:
    return false;
  }
}

void on_char(HWND hwnd, ViewControl *c, WPARAM ch) {
  if (ch == '\b') {
    if (c->anchor != c->caret)
      edit(hwnd, c, selection_start(c), selection_end(c), "", 0);
    else if (c->caret > 0)
      edit(hwnd, c, previous_char(c->lines.text(), c->caret), c->caret, "", 0);
    return;
  }
  char typed = static_cast<char>(ch);
  if (ch == '\r')
    typed = '\n';
  else if ((ch < 32 && ch != '\t') || ch == 127 || ch > 255)
    return; // control characters (Ctrl+letters come as keys)
  edit(hwnd, c, selection_start(c), selection_end(c), &typed, 1);
}

void mouse_select(HWND hwnd, ViewControl *c, int x, int y) {
  const RECT r = client(hwnd);
  // Past the top or the bottom: the text runs a line the other way.
  if (y < 0 && c->top > 0)
    scroll_to(hwnd, c, c->top - 1, c->left);
  else if (y >= r.bottom)
    scroll_to(hwnd, c, c->top + 1, c->left);
  const size_t at = position_at(hwnd, c, std::max<int>(std::min<int>(x, r.right), -8),
                                std::max<int>(std::min<int>(y, r.bottom - 1), 0));
  if (at != c->caret)
    move_caret(hwnd, c, at, true);
}

void paint(HWND hwnd, ViewControl *c, HDC dc, const RECT &area) {
  const RECT r = client(hwnd);
  HGDIOBJ old_font = c->font ? SelectObject(dc, c->font) : nullptr;
  // The parent chooses the colours, as for the system's edit control.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  const bool dim = c->read_only || !IsWindowEnabled(hwnd);
  HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessageA(GetParent(hwnd), dim ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                       reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  COLORREF ink = IsWindowEnabled(hwnd) ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  COLORREF paper = GetSysColor(dim ? COLOR_3DFACE : COLOR_WINDOW);
  LOGBRUSH lb;
  if (brush && GetObjectA(brush, sizeof lb, &lb) == sizeof lb && lb.lbStyle == BS_SOLID)
    paper = lb.lbColor;
  else if (!brush)
    paper = GetSysColor(COLOR_WINDOW);
  const COLORREF mark_ink = GetSysColor(COLOR_HIGHLIGHTTEXT), mark_paper = GetSysColor(COLOR_HIGHLIGHT);
  const size_t sel_a = selection_start(c), sel_b = selection_end(c);
  auto fill = [&](RECT box, COLORREF colour) {
    if (box.right <= box.left || box.bottom <= box.top)
      return;
    SetBkColor(dc, colour);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr);
  };
  // The top margin, and the left margin when not scrolled.
  fill(RECT{r.left, r.top, r.right, margin_y}, paper);
  const int first_row = std::max(0, static_cast<int>((area.top - margin_y) / std::max(1, c->line_height)));
  const int last_row = static_cast<int>((area.bottom - margin_y) / std::max(1, c->line_height));
  LineLayout l;
  int y = margin_y + first_row * c->line_height;
  for (int row = first_row; row <= last_row && y < r.bottom; row++, y += c->line_height) {
    const size_t line = c->top + static_cast<size_t>(row);
    RECT band = {r.left, y, r.right, y + c->line_height};
    if (line >= c->lines.line_count()) {
      fill(band, paper);
      continue;
    }
    layout_line(dc, c, line, &l);
    c->widest_px = std::max(c->widest_px, l.x[l.length]);
    const int origin = margin_x - c->left;
    fill(RECT{r.left, y, std::max<int>(r.left, origin), y + c->line_height}, paper);
    // Three runs: before, inside and after the selection.
    const size_t cut[4] = {0, std::min(std::max(sel_a, l.start), l.start + l.length) - l.start,
                           std::min(std::max(sel_b, l.start), l.start + l.length) - l.start, l.length};
    for (int run = 0; run < 3; run++) {
      if (cut[run + 1] <= cut[run])
        continue;
      const bool marked = run == 1;
      RECT box = {origin + l.x[cut[run]], y, origin + l.x[cut[run + 1]], y + c->line_height};
      if (box.right < r.left || box.left > r.right)
        continue;
      SetTextColor(dc, marked ? mark_ink : ink);
      SetBkColor(dc, marked ? mark_paper : paper);
      const size_t from = l.columns[cut[run]], to = l.columns[cut[run + 1]];
      const char *run_text = l.shown.data() + from;
      const int run_length = static_cast<int>(to - from);
      XtExtTextOut(dc, box.left, y, ETO_OPAQUE | ETO_CLIPPED, &box, run_text, run_length);
      XtTellDrawnText(hwnd, dc, XtWideText(run_text, run_length, XtCodePageOfDC(dc)), box.right - box.left);
    }
    // The rest of the band; a selected line end shows as a blank's width.
    int end_x = origin + l.x[l.length];
    const size_t line_end = l.start + l.length;
    if (sel_a <= line_end && sel_b > line_end) {
      fill(RECT{end_x, y, end_x + c->average_width, y + c->line_height}, mark_paper);
      end_x += c->average_width;
    }
    fill(RECT{std::max<int>(end_x, r.left), y, r.right, y + c->line_height}, paper);
  }
  if (y < r.bottom && y <= area.bottom)
    fill(RECT{r.left, y, r.right, r.bottom}, paper);
  if (c->vbar && c->hbar) { // the corner between the bars
    RECT all;
    GetClientRect(hwnd, &all);
    fill(RECT{r.right, r.bottom, all.right, all.bottom}, GetSysColor(COLOR_BTNFACE));
  }
  if (old_font)
    SelectObject(dc, old_font);
}

void set_font(HWND hwnd, ViewControl *c, HFONT font) {
  c->font = font;
  FontDC fdc(hwnd, c);
  TEXTMETRICA tm;
  if (fdc.dc() && GetTextMetricsA(fdc.dc(), &tm)) {
    c->line_height = std::max<int>(1, tm.tmHeight);
    c->average_width = std::max<int>(1, tm.tmAveCharWidth);
  }
  c->widest_px = 0;
  if (c->focused) {
    DestroyCaret();
    CreateCaret(hwnd, nullptr, 1, c->line_height);
    ShowCaret(hwnd);
  }
}

void on_scroll(HWND hwnd, ViewControl *c, bool vertical, WORD code) {
  SCROLLINFO si = {sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  if (HWND bar = vertical ? c->vbar : c->hbar)
    SendMessageA(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
  if (vertical) {
    const long page = static_cast<long>(lines_in_sight(hwnd, c)), top = static_cast<long>(c->top);
    long to = top;
    switch (code) {
    case SB_LINEUP: to = top - 1; break;
    case SB_LINEDOWN: to = top + 1; break;
    case SB_PAGEUP: to = top - page; break;
    case SB_PAGEDOWN: to = top + page; break;
    case SB_TOP: to = 0; break;
    case SB_BOTTOM: to = LONG_MAX / 2; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = si.nTrackPos; break;
    default: return;
    }
    scroll_to(hwnd, c, static_cast<size_t>(std::max(0L, to)), c->left);
    return;
  }
  const long width = client(hwnd).right;
  long to = c->left;
  switch (code) {
  case SB_LINELEFT: to -= c->average_width; break;
  case SB_LINERIGHT: to += c->average_width; break;
  case SB_PAGELEFT: to -= width; break;
  case SB_PAGERIGHT: to += width; break;
  case SB_LEFT: to = 0; break;
  case SB_RIGHT: to = LONG_MAX / 2; break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: to = si.nTrackPos; break;
  default: return;
  }
  scroll_to(hwnd, c, c->top, to);
}

LRESULT get_text(const ViewControl *c, WPARAM size, char *out) {
  if (!out || size == 0)
    return 0;
  const size_t n = std::min<size_t>(c->lines.size(), size - 1);
  std::memcpy(out, c->lines.text().data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT CALLBACK view_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) noexcept;

// Everything but creation and destruction; exceptions (out of memory in a
// text too long) end here as a bell.
LRESULT view_message(HWND hwnd, ViewControl *c, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    if (HDC dc = BeginPaint(hwnd, &ps)) {
      paint(hwnd, c, dc, ps.rcPaint);
      EndPaint(hwnd, &ps);
    }
    return 0;
  }
  case WM_SIZE:
    layout_bars(hwnd, c, c->vbar != nullptr, c->hbar != nullptr);
    scroll_to(hwnd, c, c->top, c->left); // clamped to the new size
    update_bars(hwnd, c);
    repaint(hwnd);
    return 0;
  case WM_SETFONT:
    set_font(hwnd, c, reinterpret_cast<HFONT>(wp));
    update_bars(hwnd, c);
    if (LOWORD(lp))
      repaint(hwnd);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(c->font);
  case WM_SETTEXT:
    set_text(hwnd, c, reinterpret_cast<const char *>(lp));
    return TRUE;
  case WM_GETTEXT:
    return get_text(c, wp, reinterpret_cast<char *>(lp));
  case WM_GETTEXTLENGTH:
    return static_cast<LRESULT>(c->lines.size());
  case WM_ENABLE:
    for (HWND bar : {c->vbar, c->hbar})
      if (bar)
        EnableWindow(bar, wp ? TRUE : FALSE);
    repaint(hwnd);
    return 0;
  case WM_STYLECHANGING:
    // Scroll bars asked for by style are the control's own children.
    if (wp == static_cast<WPARAM>(GWL_STYLE) && lp) {
      STYLESTRUCT *st = reinterpret_cast<STYLESTRUCT *>(lp);
      const DWORD bars = WS_VSCROLL | WS_HSCROLL;
      if (st->styleNew & bars) {
        layout_bars(hwnd, c, (st->styleNew & WS_VSCROLL) != 0 || c->vbar, (st->styleNew & WS_HSCROLL) != 0 || c->hbar);
        st->styleNew &= ~bars;
        update_bars(hwnd, c);
      }
    }
    return 0;
  case WM_GETDLGCODE:
    return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
  case WM_SETFOCUS:
    c->focused = true;
    CreateCaret(hwnd, nullptr, 1, c->line_height);
    place_caret(hwnd, c);
    ShowCaret(hwnd);
    notify(hwnd, EN_SETFOCUS);
    return 0;
  case WM_KILLFOCUS:
    c->focused = false;
    DestroyCaret();
    notify(hwnd, EN_KILLFOCUS);
    return 0;
  case WM_KEYDOWN:
    if (key_down(hwnd, c, wp))
      return 0;
    break;
  case WM_CHAR:
    on_char(hwnd, c, wp);
    return 0;
  case WM_LBUTTONDOWN: {
    SetFocus(hwnd);
    const size_t at = position_at(hwnd, c, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
    move_caret(hwnd, c, at, (wp & MK_SHIFT) != 0);
    c->dragging = true;
    SetCapture(hwnd);
    SetTimer(hwnd, drag_timer, 60, nullptr);
    return 0;
  }
  case WM_LBUTTONDBLCLK: {
    size_t first = 0, last = 0;
    c->lines.word_at(position_at(hwnd, c, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))), &first,
                     &last);
    c->anchor = first;
    move_caret(hwnd, c, last, true);
    repaint(hwnd);
    return 0;
  }
  case WM_MOUSEMOVE:
    if (c->dragging)
      mouse_select(hwnd, c, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
    return 0;
  case WM_TIMER:
    if (wp == drag_timer && c->dragging) {
      POINT m;
      GetCursorPos(&m);
      ScreenToClient(hwnd, &m);
      const RECT r = client(hwnd);
      if (m.y < 0 || m.y >= r.bottom) // held past the edge: scrolling on
        mouse_select(hwnd, c, m.x, m.y);
    }
    return 0;
  case WM_LBUTTONUP:
  case WM_CAPTURECHANGED:
  case WM_CANCELMODE:
    if (c->dragging) {
      c->dragging = false;
      KillTimer(hwnd, drag_timer);
      if (message != WM_CAPTURECHANGED && GetCapture() == hwnd)
        ReleaseCapture();
    }
    return 0;
  case WM_MOUSEWHEEL: {
    UINT per_notch = 3;
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &per_notch, 0);
    c->wheel += static_cast<short>(HIWORD(wp));
    const long lines = static_cast<long>(c->wheel) * static_cast<long>(per_notch) / WHEEL_DELTA;
    if (lines != 0) {
      c->wheel -= static_cast<int>(lines * WHEEL_DELTA / static_cast<long>(std::max(per_notch, 1u)));
      scroll_to(hwnd, c, static_cast<size_t>(std::max(0L, static_cast<long>(c->top) - lines)), c->left);
    }
    return 0;
  }
  case WM_VSCROLL:
  case WM_HSCROLL:
    on_scroll(hwnd, c, message == WM_VSCROLL, LOWORD(wp));
    return 0;
  case WM_COPY:
    copy_selection(hwnd, c);
    return 0;
  case WM_CUT:
    if (!c->read_only && copy_selection(hwnd, c))
      edit(hwnd, c, selection_start(c), selection_end(c), "", 0);
    return 0;
  case WM_PASTE:
    paste(hwnd, c);
    return 0;
  case WM_CLEAR:
    edit(hwnd, c, selection_start(c), selection_end(c), "", 0);
    return 0;
  case EM_GETSEL: {
    const size_t a = selection_start(c), b = selection_end(c);
    if (wp)
      *reinterpret_cast<DWORD *>(wp) = static_cast<DWORD>(a);
    if (lp)
      *reinterpret_cast<DWORD *>(lp) = static_cast<DWORD>(b);
    return b > 0xFFFF ? -1 : MAKELRESULT(a, b);
  }
  case EM_SETSEL: {
    const long start = static_cast<long>(static_cast<int>(wp)), end = static_cast<long>(static_cast<int>(lp));
    const size_t n = c->lines.size();
    if (start == -1) { // the selection goes, the caret stays
      move_caret(hwnd, c, c->caret, false);
      return TRUE;
    }
    const size_t a = start < 0 ? n : std::min<size_t>(static_cast<size_t>(start), n);
    const size_t b = end < 0 ? n : std::min<size_t>(static_cast<size_t>(end), n);
    const bool had = c->anchor != c->caret;
    c->anchor = a;
    c->caret = b;
    c->goal_x = -1;
    if (had || a != b)
      repaint(hwnd);
    place_caret(hwnd, c);
    return TRUE;
  }
  case EM_REPLACESEL: {
    const char *text = reinterpret_cast<const char *>(lp);
    const bool was = c->read_only;
    c->read_only = false; // the program may replace what the user may not
    edit(hwnd, c, selection_start(c), selection_end(c), text ? text : "", text ? std::strlen(text) : 0);
    if (IsWindow(hwnd))
      c->read_only = was;
    return 0;
  }
  case EM_SCROLLCARET:
    show_position(hwnd, c, c->caret);
    return TRUE;
  case XM_TEXTVIEW_BARS: {
    const bool on = lp != 0;
    layout_bars(hwnd, c, wp == WS_VSCROLL ? on : c->vbar != nullptr, wp == WS_HSCROLL ? on : c->hbar != nullptr);
    update_bars(hwnd, c);
    scroll_to(hwnd, c, c->top, c->left);
    repaint(hwnd);
    return TRUE;
  }
  case XM_TEXTVIEW_SHOW:
    show_position(hwnd, c, static_cast<size_t>(wp));
    return TRUE;
  case XM_TEXTVIEW_FIND: {
    const XmTextViewFind *f = reinterpret_cast<const XmTextViewFind *>(lp);
    if (!f || !f->what)
      return -1;
    return find_and_select(hwnd, c, f->what, f->forward != 0, f->match_case != 0);
  }
  case EM_SETREADONLY: {
    c->read_only = wp != 0;
    const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    SetWindowLongA(hwnd, GWL_STYLE, c->read_only ? (style | ES_READONLY) : (style & ~ES_READONLY));
    repaint(hwnd);
    return TRUE;
  }
  case EM_GETLINECOUNT:
    return static_cast<LRESULT>(c->lines.line_count());
  case EM_LINEFROMCHAR:
    return static_cast<LRESULT>(c->lines.line_of(static_cast<int>(wp) < 0 ? c->caret : wp));
  case EM_LINEINDEX: {
    const size_t line = static_cast<int>(wp) < 0 ? c->lines.line_of(c->caret) : wp;
    return line < c->lines.line_count() ? static_cast<LRESULT>(c->lines.line_start(line)) : -1;
  }
  case EM_LINELENGTH:
    return static_cast<LRESULT>(c->lines.line_length(c->lines.line_of(static_cast<int>(wp) < 0 ? c->caret : wp)));
  case EM_GETFIRSTVISIBLELINE:
    return static_cast<LRESULT>(c->top);
  case EM_LINESCROLL:
    scroll_to(hwnd, c, static_cast<size_t>(std::max(0L, static_cast<long>(c->top) + static_cast<long>(lp))),
              c->left + static_cast<long>(static_cast<int>(wp)) * c->average_width);
    return TRUE;
  case EM_POSFROMCHAR: {
    const size_t position = std::min<size_t>(wp, c->lines.size());
    const size_t line = c->lines.line_of(position);
    FontDC fdc(hwnd, c);
    LineLayout l;
    layout_line(fdc.dc(), c, line, &l);
    const long x = margin_x + l.x[position - l.start] - c->left;
    const long y = margin_y + (static_cast<long>(line) - static_cast<long>(c->top)) * c->line_height;
    return MAKELRESULT(static_cast<short>(x), static_cast<short>(y));
  }
  case EM_CHARFROMPOS: {
    const size_t at = position_at(hwnd, c, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
    return MAKELRESULT(at, c->lines.line_of(at));
  }
  case EM_GETMODIFY:
    return c->modified ? TRUE : FALSE;
  case EM_SETMODIFY:
    c->modified = wp != 0;
    return 0;
  case EM_SETLIMITTEXT:
    c->limit = wp;
    return 0;
  case EM_GETLIMITTEXT:
    return c->limit ? static_cast<LRESULT>(c->limit) : 0x7FFFFFFE;
  case EM_CANUNDO:
  case EM_UNDO:
  case EM_EMPTYUNDOBUFFER:
    return 0;
  default:
    if (message == find_message() && message != 0) {
      on_find_message(hwnd, c, reinterpret_cast<const FINDREPLACEA *>(lp));
      return 0;
    }
    break;
  }
  return DefWindowProcA(hwnd, message, wp, lp);
}

// Nothing throws out of it: the state is made with nothrow new and a
// failure inside a message (a text too long for memory) ends as a bell.
LRESULT CALLBACK view_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) noexcept {
  ViewControl *c = reinterpret_cast<ViewControl *>(GetWindowLongPtrA(hwnd, 0));
  if (message == WM_NCCREATE) {
    c = new (std::nothrow) ViewControl;
    if (!c)
      return FALSE;
    SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(c));
    const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lp);
    try {
      if (cs && cs->lpszName)
        c->lines.assign(cs->lpszName, std::strlen(cs->lpszName));
    } catch (...) {
      c->lines.assign("", 0);
    }
    c->read_only = cs && (cs->style & ES_READONLY);
    // The window's own title stays empty: the text lives here. Its scroll
    // bars are made at WM_CREATE, as children.
    CREATESTRUCTA copy = cs ? *cs : CREATESTRUCTA{};
    copy.lpszName = "";
    const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    c->want_bars = static_cast<DWORD>(style) & (WS_VSCROLL | WS_HSCROLL);
    SetWindowLongA(hwnd, GWL_STYLE, (style & ~static_cast<LONG>(WS_VSCROLL | WS_HSCROLL)) | WS_CLIPCHILDREN);
    copy.style &= ~static_cast<LONG>(WS_VSCROLL | WS_HSCROLL);
    return DefWindowProcA(hwnd, message, wp, reinterpret_cast<LPARAM>(&copy));
  }
  if (!c)
    return DefWindowProcA(hwnd, message, wp, lp);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, 0, 0);
    if (c->find_box) {
      XtRemoveModelessDialog(c->find_box);
      DestroyWindow(c->find_box);
    }
    delete c;
    return DefWindowProcA(hwnd, message, wp, lp);
  }
  if (message == WM_CREATE) {
    layout_bars(hwnd, c, (c->want_bars & WS_VSCROLL) != 0, (c->want_bars & WS_HSCROLL) != 0);
    update_bars(hwnd, c);
    return 0;
  }
  try {
    return view_message(hwnd, c, message, wp, lp);
  } catch (...) {
    MessageBeep(MB_ICONHAND);
    return 0;
  }
}

} // namespace

const char *XmTextViewClassName(void) {
  static bool registered = false;
  if (!registered)
    registered = XtRegisterControlClass(xm_view_class, view_proc, reinterpret_cast<LPCSTR>(IDC_IBEAM)) != 0;
  return registered ? xm_view_class : nullptr;
}
