// The grid control's window: the "GXWND" class, drawing, mouse and keys,
// editing in place, clipboard, printing and the page set-up dialog.
#include "gxwnd.h"

#include <unordered_map>

#include "afscript.h"
#include "textenc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Set once the window class is registered. CreateGrid refuses to work without it, and it keeps
// GxInitLibrary from registering the class and the script steps twice.
bool gx_registered = false;
WORD gx_version = 0;
// The settings a new grid starts with: the constructor copies them, and PageSetup replaces them
// when the user asks to keep the choice. Grids that already exist keep their own.
GxPrintProps gx_default_props;

// The child id of the editor in a cell, whether edit field or drop-down. WindowProc and OnCommand
// recognise the editor's messages by it.
constexpr int kGxEditorId = 0x7F01;
// Pixels to either side of a column's right edge that still grab it: with the edge at 140,
// positions 137 to 143 do.
constexpr int kGxSizeSlop = 3;

// The plain window procedure of "GXWND": a control nobody attached yet is
// an empty white box that passes everything else on.
LRESULT CALLBACK gx_plain_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETDLGCODE)
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The editor's subclass: keys and the loss of focus go to the grid.
LRESULT CALLBACK gx_editor_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // StartEditing hangs the grid on the editor as a window property. destroy_editor puts the
  // editor's own procedure back before it removes the property, so the fallback below is for a
  // window without a grid.
  auto *grid = reinterpret_cast<GxGridWnd *>(GetPropA(hwnd, "GxGrid"));
  if (!grid)
    return DefWindowProcA(hwnd, message, wParam, lParam);
  try {
    return grid->AfEditorMessage(hwnd, message, wParam, lParam);
  } catch (...) { // nothing crosses the window procedure
    return 0;
  }
}

// The grid of a script step: the control (by the decimal id in id_text)
// of the active window; null (*error set) when it is no grid.
GxGridWnd *gx_script_grid(const std::string &id_text, std::string *error) {
  // Text that is no number becomes id 0.
  unsigned long id = std::strtoul(id_text.c_str(), nullptr, 10);
  HWND active = GetActiveWindow();
  HWND control = active ? GetDlgItem(active, static_cast<int>(id)) : nullptr;
  // The cast is the test that the control is a grid: a window of another class gives null and the
  // error below.
  auto *grid = dynamic_cast<GxGridWnd *>(CWnd::FromHandlePermanent(control));
  if (!grid)
    *error = "no grid " + id_text + " in the active window";
  return grid;
}

// The script step "cell <control> <row> <column> [double]": clicks a cell
// of a grid of the active window.
int gx_script_cell(const afl_step &step, std::string *error) {
  if (step.args.size() < 3) {
    *error = "cell needs a control, a row and a column";
    return -1;
  }
  unsigned long row = std::strtoul(step.args[1].c_str(), nullptr, 10);
  unsigned long col = std::strtoul(step.args[2].c_str(), nullptr, 10);
  GxGridWnd *grid = gx_script_grid(step.args[0], error);
  if (!grid)
    return -1;
  // A fourth word other than "double" means a single click.
  BOOL twice = step.args.size() > 3 && step.args[3] == "double";
  // The click is posted and not carried out here, so the step can succeed before the grid has
  // handled it.
  if (!grid->ClickCell(static_cast<GXROWCOL>(row), static_cast<GXROWCOL>(col), twice)) {
    *error = "no cell " + step.args[1] + " " + step.args[2] + " in grid " + step.args[0];
    return -1;
  }
  return 0;
}

// The UTF-16 a value is drawn in (AfDrawTextW), in UTF-8.
std::string gx_drawn_utf8(const std::string &value) {
  // Going through UTF-16 and back shows what reaches the drawing code, which can differ from the
  // stored bytes.
  const std::u16string w = AfUtf16(value.c_str(), static_cast<int>(value.size()));
  return textenc_from_utf16(reinterpret_cast<const uint16_t *>(w.data()), w.size(), 1);
}

// gridtext <control> <path>: every cell of a grid of the active window,
// one row a line, the columns separated by tabs (the header row first).
// gridtextw <control> <path>: the same, each cell as the grid draws it:
// the UTF-16 it hands to the system, written in UTF-8.
int gx_script_gridtext_as(const afl_step &step, std::string *error, bool drawn) {
  if (step.args.size() != 2) {
    *error = step.op + " needs a control and a file";
    return -1;
  }
  GxGridWnd *grid = gx_script_grid(step.args[0], error);
  if (!grid)
    return -1;
  FILE *f = std::fopen(step.args[1].c_str(), "w");
  if (!f) {
    *error = "cannot write " + step.args[1];
    return -1;
  }
  // Row 0 is the header row. Column 0, the row headers, is left out, while columns of zero width
  // are written too, unlike in Copy.
  for (GXROWCOL r = 0; r <= grid->GetRowCount(); ++r) {
    // The temporary strings live until the fprintf call has ended, so their c_str pointers hold
    // for the whole call.
    for (GXROWCOL c = 1; c <= grid->GetColCount(); ++c)
      std::fprintf(f, "%s%s", c > 1 ? "\t" : "",
                   drawn ? gx_drawn_utf8(grid->GetValueRowCol(r, c)).c_str() : grid->GetValueRowCol(r, c).c_str());
    std::fputc('\n', f);
  }
  std::fclose(f);
  return 0;
}

int gx_script_gridtext(const afl_step &step, std::string *error) { return gx_script_gridtext_as(step, error, false); }
int gx_script_gridtextw(const afl_step &step, std::string *error) { return gx_script_gridtext_as(step, error, true); }

// ---- the page set-up dialog (a template made in memory) -------------------------------------------

struct GxPageSetupState {
  // The dialog changes these settings when OK is pressed; Cancel leaves them as they were.
  GxPrintProps *props;
  // Null unless a hook drives the dialog.
  AfModalRun *run;
};

void gx_add_text(std::vector<WORD> &t, const char *s) {
  // The detour over unsigned char keeps a byte from 0x80 up from being sign-extended: 0xE9 must
  // become 0x00E9, not 0xFFE9.
  for (; *s; ++s)
    t.push_back(static_cast<WORD>(static_cast<unsigned char>(*s)));
  t.push_back(0);
}

// Appends one control to the template. The number of calls must match the cdit field of the
// template's head, which PageSetup sets by hand.
void gx_add_item(std::vector<WORD> &t, DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls,
                 const char *text) {
  // An item must start on a DWORD boundary. The vector counts 16-bit words, so an odd length means
  // one word of padding.
  if (t.size() % 2)
    t.push_back(0); // DWORD boundary
  DLGITEMTEMPLATE item = {};
  item.style = style | WS_CHILD | WS_VISIBLE;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.id = id;
  const WORD *w = reinterpret_cast<const WORD *>(&item);
  t.insert(t.end(), w, w + sizeof item / sizeof(WORD));
  // 0xFFFF announces that the class follows as a number and not as a name.
  t.push_back(0xFFFF);
  t.push_back(cls);
  gx_add_text(t, text);
  t.push_back(0); // no creation data
}

INT_PTR gx_page_setup_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

INT_PTR CALLBACK gx_page_setup_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return gx_page_setup_message(hwnd, message, wParam, lParam);
  } catch (...) { // nothing crosses the dialog procedure
    return FALSE;
  }
}

INT_PTR gx_page_setup_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored the pointer. Messages can arrive before that, hence the
  // test under WM_COMMAND.
  auto *st = reinterpret_cast<GxPageSetupState *>(GetWindowLongPtrA(hwnd, DWLP_USER));
  switch (message) {
  case WM_INITDIALOG:
    st = reinterpret_cast<GxPageSetupState *>(lParam);
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    // Three boxes show the current settings. The box for keeping the choice as default is not set
    // here, so it opens unchecked.
    CheckDlgButton(hwnd, GX_IDC_PS_ROW_HEADERS, st->props->print_row_headers ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, GX_IDC_PS_COL_HEADERS, st->props->print_col_headers ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, GX_IDC_PS_GRID_LINES, st->props->print_grid_lines ? BST_CHECKED : BST_UNCHECKED);
    // The hook runs after the boxes have been set, so that it finds the dialog in its opening
    // state with a known window handle.
    if (st->run) {
      st->run->hwnd = hwnd;
      AfCallModalHook(st->run, AF_PHASE_OPEN);
    }
    return TRUE;
  case WM_COMMAND:
    if (!st)
      return FALSE;
    if (LOWORD(wParam) == IDOK) {
      // The settings are read back before EndDialog, while the controls still exist.
      st->props->print_row_headers = IsDlgButtonChecked(hwnd, GX_IDC_PS_ROW_HEADERS) == BST_CHECKED;
      st->props->print_col_headers = IsDlgButtonChecked(hwnd, GX_IDC_PS_COL_HEADERS) == BST_CHECKED;
      st->props->print_grid_lines = IsDlgButtonChecked(hwnd, GX_IDC_PS_GRID_LINES) == BST_CHECKED;
      st->props->store_as_default = IsDlgButtonChecked(hwnd, GX_IDC_PS_STORE) == BST_CHECKED;
      EndDialog(hwnd, IDOK);
      return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
      EndDialog(hwnd, IDCANCEL);
      return TRUE;
    }
    return FALSE;
  default:
    return FALSE;
  }
}

} // namespace

// ---- the library --------------------------------------------------------------------------------

BOOL GxInitLibrary(WORD framework_version) {
  if (framework_version < 0x0400)
    return FALSE;
  gx_version = framework_version;
  // A second call updates the version and stops here, since registering the same class again would
  // fail.
  if (gx_registered)
    return TRUE;
  WNDCLASSA wc = {};
  // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and double clicks could not start
  // an edit. The redraw styles repaint the whole window when its size changes.
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = gx_plain_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = GX_WNDCLASS;
  if (!RegisterClassA(&wc))
    return FALSE;
  gx_registered = true;
  // The script steps become available together with the window class, after its registration has
  // succeeded.
  AfScriptAddOp("cell", gx_script_cell);
  AfScriptAddOp("gridtext", gx_script_gridtext);
  AfScriptAddOp("gridtextw", gx_script_gridtextw);
  return TRUE;
}

void GxTerminateLibrary() {
  if (!gx_registered)
    return;
  UnregisterClassA(GX_WNDCLASS, GetModuleHandleA(nullptr));
  gx_registered = false;
}

BOOL GxIsLibraryInitialised() { return gx_registered; }

const GxPrintProps &GxDefaultPrintProps() { return gx_default_props; }

// ---- the grid window ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(GxGridWnd, CWnd)

BEGIN_MESSAGE_MAP(GxGridWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_MOUSEMOVE()
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
  ON_WM_VSCROLL()
  ON_WM_HSCROLL()
  ON_WM_GETDLGCODE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

GxGridWnd::GxGridWnd() { SetPrintProps(gx_default_props); }

// The cached fonts are GDI objects owned by the grid.
GxGridWnd::~GxGridWnd() { release_fonts(); }

// Attaches the grid to a control that a dialog has already created. Initialize has to follow,
// because it measures with the window's device context.
BOOL GxGridWnd::SubclassGrid(UINT id, CWnd *parent) {
  if (!parent || !SubclassDlgItem(id, parent))
    return FALSE;
  Initialize();
  return TRUE;
}

BOOL GxGridWnd::CreateGrid(const RECT &rect, CWnd *parent, UINT id, DWORD style) {
  if (!gx_registered)
    return FALSE;
  // A style of 0 selects this set. Another value replaces the whole set, so the caller must then
  // ask for the scroll bars and the border himself; WS_CHILD is added in both cases.
  if (!style)
    style = WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL | WS_TABSTOP;
  if (!CreateEx(0, GX_WNDCLASS, "", style | WS_CHILD, rect, parent, id))
    return FALSE;
  Initialize();
  return TRUE;
}

// Takes the character width and the row height from the system's dialog font: a font 13 pixels
// high gives rows of 19. If the measuring fails, the zeroed metrics leave the sizes as they are.
void GxGridWnd::Initialize() {
  if (!m_hWnd)
    return;
  HDC dc = ::GetDC(m_hWnd);
  TEXTMETRICA tm = {};
  HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  ::GetTextMetricsA(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  if (tm.tmAveCharWidth > 0)
    SetCharWidth(tm.tmAveCharWidth);
  if (tm.tmHeight > 0)
    SetRowHeight(tm.tmHeight + 6);
  ::ShowScrollBar(m_hWnd, SB_BOTH, TRUE);
  update_scroll_bars();
}

void GxGridWnd::FitToContents(const GxRange &range) {
  // FitColumns asks the lambda below for the width of a cell's style. One device context serves
  // all the measuring, and a stock font is selected at the end so that no cached font stays in
  // use.
  HDC dc = ::GetDC(m_hWnd);
  // Cells often repeat a text in the same font (counts, percentages): each
  // text is measured once per font.
  std::unordered_map<std::string, int> measured;
  std::string key;
  auto width_of = [&](const GxStyle &s, const std::string &v) {
    // The parts are divided by a NUL so that they cannot run together: 1 point with weight 1400
    // and 11 points with weight 400 would otherwise both read 11400.
    key.assign(s.GetFaceName()).push_back('\0');
    key.append(std::to_string(s.GetPoints())).push_back('\0');
    key.append(std::to_string(s.GetWeight())).push_back('\0');
    key.append(v);
    auto it = measured.find(key);
    if (it != measured.end())
      return it->second;
    ::SelectObject(dc, font_for(s, 96));
    SIZE size = AfTextExtentW(dc, v.c_str(), static_cast<int>(v.size()));
    int cx = static_cast<int>(size.cx);
    measured.emplace(key, cx);
    return cx;
  };
  FitColumns(range, [&](const GxStyle &s) {
    int cx = width_of(s, s.GetValue());
    // A drop-down cell shows any of its choices.
    if (s.GetControl() == GX_CONTROL_DROPDOWN)
      for (const auto &c : s.GetChoices())
        cx = std::max(cx, width_of(s, c));
    // The box or the drop-down button needs room beside the text, about as wide as a row is high:
    // a text of 40 pixels in rows of 19 asks for 59.
    int extra = s.GetControl() == GX_CONTROL_CHECKBOX || s.GetControl() == GX_CONTROL_DROPDOWN ? GetRowHeight() : 0;
    return cx + extra;
  });
  ::SelectObject(dc, ::GetStockObject(SYSTEM_FONT));
  ::ReleaseDC(m_hWnd, dc);
}

void GxGridWnd::OnCoreChanged() {
  // While updates are locked nothing is adjusted or invalidated.
  if (IsLockUpdate() || !m_hWnd)
    return;
  // Rows may have been removed: with 5 left and the view starting at 20, it starts at 5. An empty
  // grid keeps 1, since row 0 is the fixed header. The columns are treated alike.
  if (top_row_ > std::max<GXROWCOL>(1, GetRowCount()))
    top_row_ = std::max<GXROWCOL>(1, GetRowCount());
  if (left_col_ > std::max<GXROWCOL>(1, GetColCount()))
    left_col_ = std::max<GXROWCOL>(1, GetColCount());
  // Many changes come in a row: the window is invalidated once and the
  // scroll bars follow at the next paint.
  if (!pending_paint_) {
    // OnPaint or Redraw clears this again. As long as it is set, further changes cost no more than
    // the tests above.
    pending_paint_ = true;
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
  }
}

void GxGridWnd::Redraw() {
  if (!m_hWnd)
    return;
  // Redraw paints before it returns. Clearing the flag first saves OnPaint from updating the
  // scroll bars a second time.
  pending_paint_ = false;
  update_scroll_bars();
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

int GxGridWnd::visible_rows() const {
  RECT r;
  ::GetClientRect(m_hWnd, &r);
  // The header takes one row off: 200 pixels at 19 a row leave 9 whole rows. The result is at
  // least 1, so paging moves even in a tiny window.
  return std::max(1, static_cast<int>((r.bottom - GetRowHeight()) / GetRowHeight()));
}

// Finds the furthest useful scroll position by adding widths leftwards from the last column. With
// 300 pixels, a row header of 40 and five columns of 100, the room is 260: columns 5 and 4 fit, 3
// does not, and the answer is 4.
GXROWCOL GxGridWnd::last_left_col() const {
  const GXROWCOL last = std::max<GXROWCOL>(1, GetColCount());
  if (!m_hWnd)
    return last;
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const int room = client.right - GetColWidth(0);
  GXROWCOL left = last;
  // The last column is counted without a test, so one that is wider than the room is itself the
  // answer.
  int used = GetColWidth(last);
  while (left > 1 && used + GetColWidth(left - 1) <= room)
    used += GetColWidth(--left);
  return left;
}

void GxGridWnd::update_scroll_bars() {
  if (!m_hWnd)
    return;
  // The range runs from 1 to the row count, as the rows are numbered. SIF_DISABLENOSCROLL greys a
  // bar that is not needed instead of hiding it, which would change the client area.
  SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 1, static_cast<int>(std::max<GXROWCOL>(1, GetRowCount())),
                   static_cast<UINT>(visible_rows()), static_cast<int>(top_row_), 0};
  ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
  // The page is the columns past the last first column, so the thumb
  // stops where the last column reaches the right edge; a grid that grew
  // wider shows from further left.
  const GXROWCOL cols = std::max<GXROWCOL>(1, GetColCount());
  if (left_col_ > last_left_col()) {
    left_col_ = last_left_col();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
  }
  // With five columns and 4 as the last first column, the page is 2. The thumb can then go no
  // further than 5 - 2 + 1 = 4.
  SCROLLINFO sh = {sizeof sh, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 1, static_cast<int>(cols),
                   static_cast<UINT>(cols - last_left_col() + 1), static_cast<int>(left_col_), 0};
  ::SetScrollInfo(m_hWnd, SB_HORZ, &sh, TRUE);
}

// ---- geometry -------------------------------------------------------------------------------------

BOOL GxGridWnd::GetCellRect(GXROWCOL row, GXROWCOL col, RECT *out) const {
  // FALSE means that the cell has no place in the window at present: outside the grid, scrolled
  // away, hidden or beyond the edges.
  if (row > GetRowCount() || col > GetColCount() || !m_hWnd)
    return FALSE;
  if ((row != 0 && row < top_row_) || (col != 0 && col < left_col_) || IsColHidden(col))
    return FALSE;
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  int h = GetRowHeight();
  // Row 0 stays at the top and the others count from top_row_: with rows of 19 and row 10 on top,
  // row 12 starts at 19 + 2 * 19 = 57.
  int y = row == 0 ? 0 : h + static_cast<int>(row - top_row_) * h;
  int x = 0;
  if (col != 0) {
    x = GetColWidth(0);
    for (GXROWCOL c = left_col_; c < col; ++c) {
      x += GetColWidth(c);
      if (x > client.right)
        return FALSE;
    }
  }
  // A cell that starts inside the window counts even when it is cut off, and its full rectangle is
  // returned. ScrollCellInView therefore compares the right edge itself.
  if (y > client.bottom || x > client.right)
    return FALSE;
  ::SetRect(out, x, y, x + GetColWidth(col), y + h);
  return TRUE;
}

BOOL GxGridWnd::HitTest(POINT p, GXROWCOL *row, GXROWCOL *col) const {
  if (p.x < 0 || p.y < 0)
    return FALSE;
  int h = GetRowHeight();
  // The reverse of GetCellRect: y = 57 with rows of 19 and row 10 on top gives 10 + (57 - 19) / 19
  // = 12.
  GXROWCOL r = p.y < h ? 0 : top_row_ + static_cast<GXROWCOL>((p.y - h) / h);
  if (r > GetRowCount())
    return FALSE;
  GXROWCOL c = 0;
  int x = GetColWidth(0);
  if (p.x >= x) {
    c = left_col_;
    while (c <= GetColCount()) {
      int w = GetColWidth(c);
      // A column of width 0 cannot satisfy this, as p.x is at least x here, so hidden columns are
      // passed over.
      if (p.x < x + w)
        break;
      x += w;
      ++c;
    }
    // To the right of the last column there is no cell, and the outputs are left untouched.
    if (c > GetColCount())
      return FALSE;
  }
  *row = r;
  *col = c;
  return TRUE;
}

void GxGridWnd::ScrollCellInView(GXROWCOL row, GXROWCOL col) {
  if (!m_hWnd)
    return;
  bool moved = false;
  int vis = visible_rows();
  if (row >= 1 && row < top_row_) {
    top_row_ = row;
    moved = true;
  } else if (row >= 1 && row >= top_row_ + static_cast<GXROWCOL>(vis)) {
    // Puts the row at the bottom of the view: for row 30 with 9 visible rows the top becomes 22,
    // which shows 22 to 30.
    top_row_ = row - static_cast<GXROWCOL>(vis) + 1;
    moved = true;
  }
  RECT client, r;
  ::GetClientRect(m_hWnd, &client);
  if (col >= 1 && col < left_col_) {
    left_col_ = col;
    moved = true;
  }
  // Scrolls one column at a time until the cell is visible in full. The loop stops when the column
  // is the leftmost, so one that is wider than the window ends it too.
  while (col >= 1 && col > left_col_ && !(GetCellRect(row, col, &r) && r.right <= client.right)) {
    ++left_col_;
    moved = true;
  }
  if (moved) {
    // The editor is a child window placed over the cell's old position, so scrolling ends the
    // edit.
    if (IsEditing())
      EndEditing();
    update_scroll_bars();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
  }
}

BOOL GxGridWnd::ClickCell(GXROWCOL row, GXROWCOL col, BOOL double_click) {
  if (row > GetRowCount() || col > GetColCount() || !m_hWnd)
    return FALSE;
  // The cell must be in view before its rectangle can be asked for. A hidden column still has
  // none, and the click then fails.
  ScrollCellInView(row, col);
  RECT r;
  if (!GetCellRect(row, col, &r))
    return FALSE;
  // The middle of the cell keeps clear of the edges that resize columns. The messages are posted,
  // so the ordinary mouse handlers see the same as from a real mouse.
  LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ::PostMessageA(m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageA(m_hWnd, WM_LBUTTONUP, 0, at);
  // Windows reports a double click as down, up, double click, up; the first pair has been posted
  // above.
  if (double_click) {
    ::PostMessageA(m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::PostMessageA(m_hWnd, WM_LBUTTONUP, 0, at);
  }
  return TRUE;
}

// ---- drawing --------------------------------------------------------------------------------------

HFONT GxGridWnd::font_for(const GxStyle &s, int dpi_y) {
  // Neighbouring cells mostly share a font, so the last one is tried before a key is built and the
  // map searched.
  if (last_font_ && last_dpi_ == dpi_y && last_points_ == s.GetPoints() && last_weight_ == s.GetWeight() &&
      last_face_ == s.GetFaceName())
    return last_font_;
  char key[160];
  std::snprintf(key, sizeof key, "%s|%d|%d|%d", s.GetFaceName().c_str(), s.GetPoints(), s.GetWeight(), dpi_y);
  last_dpi_ = dpi_y;
  last_points_ = s.GetPoints();
  last_weight_ = s.GetWeight();
  last_face_ = s.GetFaceName();
  auto it = fonts_.find(key);
  if (it != fonts_.end())
    return last_font_ = it->second;
  LOGFONTA lf = {};
  // A negative height asks for the height of the characters without the internal leading: 9 points
  // at 96 dpi give -12. A style without a size is drawn in 9 points.
  lf.lfHeight = -MulDiv(s.GetPoints() > 0 ? s.GetPoints() : 9, dpi_y, 72);
  lf.lfWeight = s.GetWeight() > 0 ? s.GetWeight() : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", s.GetFaceName().c_str());
  HFONT f = ::CreateFontIndirectA(&lf);
  if (fonts_.size() > 64)
    release_fonts();
  fonts_[key] = f;
  return last_font_ = f;
}

void GxGridWnd::release_fonts() {
  for (auto &f : fonts_)
    if (f.second)
      ::DeleteObject(f.second);
  fonts_.clear();
  // Without this the shortcut at the start of font_for would return a handle that has been
  // deleted.
  last_font_ = nullptr;
}

// Draws one cell for the screen or for paper. On screen DrawGrid has already drawn the white
// ground and the grid lines; on paper the cell fills itself and draws its own lines.
void GxGridWnd::draw_cell(HDC dc, const RECT &r, const GxStyle &s, bool selected, bool current, int dpi_y,
                          bool screen) {
  const bool header = s.GetControl() == GX_CONTROL_HEADER;
  COLORREF back = header ? (screen ? ::GetSysColor(COLOR_BTNFACE) : RGB(224, 224, 224)) : gx_plain_rgb(s.GetInterior());
  COLORREF fore = gx_plain_rgb(s.GetTextColor());
  // The current cell keeps its own colours within a selection and is marked by the frame at the
  // end. Paper shows neither selection nor frame.
  if (selected && !current && screen) {
    back = ::GetSysColor(COLOR_HIGHLIGHT);
    fore = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  // On screen the area starts white and the grid lines are drawn across
  // it once: a white cell needs no filling.
  if (!screen || back != RGB(255, 255, 255)) {
    ::SetBkColor(dc, back);
    RECT fill = r;
    // The last pixel column and row belong to the grid lines that DrawGrid has drawn, so the
    // filling leaves them out.
    if (screen)
      fill.right -= 1, fill.bottom -= 1;
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &fill, nullptr, 0, nullptr);
  }
  if (header && screen) {
    RECT e = r;
    ::DrawEdge(dc, &e, BDR_RAISEDINNER, BF_RECT);
  }
  RECT t = r;
  ::InflateRect(&t, -3, -1);
  if (s.GetControl() == GX_CONTROL_CHECKBOX) {
    // The box is 13 pixels at 96 dpi, scaled to the device, but stays 4 below the row height: rows
    // of 19 allow 15, so 13 holds.
    int side = std::min<int>(r.bottom - r.top - 4, 13 * dpi_y / 96);
    RECT box = {r.left + 3, (r.top + r.bottom - side) / 2, r.left + 3 + side, (r.top + r.bottom + side) / 2};
    ::DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (s.GetValue() == "1" ? DFCS_CHECKED : 0));
  } else {
    if (s.GetControl() == GX_CONTROL_DROPDOWN && current && screen) {
      int side = r.bottom - r.top - 2;
      RECT btn = {r.right - side - 1, r.top + 1, r.right - 1, r.bottom - 1};
      ::DrawFrameControl(dc, &btn, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
      // The text is cut off before the button instead of running under it.
      t.right = btn.left - 1;
    }
    HFONT font = font_for(s, dpi_y);
    // selected_font_ and text_colour_ remember what the device context holds, to save repeated
    // calls. They hold for one context, so whoever starts on another must reset them, as DrawGrid
    // and OnGridPrint do.
    if (font != selected_font_) {
      ::SelectObject(dc, font);
      selected_font_ = font;
    }
    if (fore != text_colour_) {
      ::SetTextColor(dc, fore);
      text_colour_ = fore;
    }
    UINT fmt = DT_SINGLELINE | DT_NOPREFIX;
    fmt |= s.GetHorizontalAlignment() == GX_ALIGN_RIGHT ? DT_RIGHT
           : s.GetHorizontalAlignment() == GX_ALIGN_CENTER ? DT_CENTER
                                                          : DT_LEFT;
    fmt |= s.GetVerticalAlignment() == GX_VALIGN_BOTTOM ? DT_BOTTOM
           : s.GetVerticalAlignment() == GX_VALIGN_MIDDLE ? DT_VCENTER
                                                          : DT_TOP;
    // The reference avoids a copy; it stays valid because the style outlives the call.
    const std::string &v = s.GetValue();
    AfDrawTextW(dc, v.c_str(), static_cast<int>(v.size()), &t, fmt);
  }
  // Grid lines (printing: each cell's right and bottom); the style's
  // borders over them.
  RECT line;
  // An opaque ExtTextOutA without text fills its rectangle with the background colour, which is
  // how lines are drawn throughout.
  if (!screen) {
    ::SetBkColor(dc, RGB(192, 192, 192));
    line = {r.right - 1, r.top, r.right, r.bottom};
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
    line = {r.left, r.bottom - 1, r.right, r.bottom};
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
  }
  // The four borders share this black, so it is set once before them.
  if (s.Has(GxStyle::HAS_BORDERS))
    ::SetBkColor(dc, RGB(0, 0, 0));
  // The border's value is its thickness in device pixels, measured inwards from the cell's edge; 0
  // means no border.
  if (int w = s.GetBorder(GX_SIDE_TOP)) {
    line = {r.left, r.top, r.right, r.top + w};
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
  }
  if (int w = s.GetBorder(GX_SIDE_RIGHT)) {
    line = {r.right - w, r.top, r.right, r.bottom};
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
  }
  if (int w = s.GetBorder(GX_SIDE_BOTTOM)) {
    line = {r.left, r.bottom - w, r.right, r.bottom};
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
  }
  if (int w = s.GetBorder(GX_SIDE_LEFT)) {
    line = {r.left, r.top, r.left + w, r.bottom};
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
  }
  // Two frames, one inside the other, make a line two pixels thick that starts one pixel inside
  // the cell.
  if (current && screen) {
    RECT f = r;
    ::InflateRect(&f, -1, -1);
    ::FrameRect(dc, &f, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::InflateRect(&f, -1, -1);
    ::FrameRect(dc, &f, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  }
}

void GxGridWnd::DrawGrid(HDC dc, const RECT &rect) {
  // The saved state brings back the font and the colours that the drawing changes.
  int saved = ::SaveDC(dc);
  ::SetBkMode(dc, TRANSPARENT);
  HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  ::FillRect(dc, &rect, white);
  ::SetBkMode(dc, TRANSPARENT); // texts over their cells' backgrounds
  const int h = GetRowHeight();
  GXROWCOL cur_r = 0, cur_c = 0;
  bool has_cur = GetCurrentCell(&cur_r, &cur_c);
  // Rows: the header, then from the top row while they fit.
  std::vector<GXROWCOL> rows{0};
  // A row is taken as soon as its top edge lies inside the rectangle, so the last one may be cut
  // off.
  for (GXROWCOL r = top_row_; r <= GetRowCount() && h + static_cast<int>(r - top_row_) * h < rect.bottom; ++r)
    rows.push_back(r);
  std::vector<std::pair<GXROWCOL, int>> cols{{0, 0}};
  int x = GetColWidth(0);
  for (GXROWCOL c = left_col_; c <= GetColCount() && x < rect.right; ++c) {
    // Leaving hidden columns out of the list also keeps them from producing a line of their own.
    if (GetColWidth(c) <= 0)
      continue;
    cols.emplace_back(c, x);
    x += GetColWidth(c);
  }
  // Grid lines across the drawn part, once.
  ::SetBkColor(dc, RGB(192, 192, 192));
  // The lines end with the last drawn row and column, so the space beyond the grid stays white: 10
  // rows of 19 end at 190.
  const int bottom = std::min<int>(rect.bottom, static_cast<int>(rows.size()) * h);
  const int right = std::min<int>(rect.right, x);
  for (size_t i = 1; i <= rows.size(); ++i) {
    // The line lies in the last pixel of its row, which draw_cell leaves free: for the header with
    // rows of 19 that is y = 18.
    RECT line = {0, static_cast<int>(i) * h - 1, right, static_cast<int>(i) * h};
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
  }
  for (const auto &col : cols) {
    int edge = col.second + GetColWidth(col.first);
    RECT line = {edge - 1, 0, edge, bottom};
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
  }
  selected_font_ = nullptr;
  // No text colour equals CLR_INVALID, so the first cell sets its own; the null font above works
  // the same way.
  text_colour_ = CLR_INVALID;
  int y = 0;
  for (GXROWCOL r : rows) {
    for (const auto &col : cols) {
      RECT cell = {col.second, y, col.second + GetColWidth(col.first), y + h};
      if (cell.right <= cell.left)
        continue;
      GxStyle s = ComposeStyleRowCol(r, col.first);
      if (col.first == 0 && r > 0 && s.GetValue().empty())
        s.SetValue(std::to_string(r)); // row headers number their rows
      // Header cells are not framed, even when the current cell's position names one.
      bool current = has_cur && cur_r == r && cur_c == col.first && r != 0 && col.first != 0;
      draw_cell(dc, cell, s, IsCellSelected(r, col.first), current, 96, true);
    }
    y += h;
  }
  ::RestoreDC(dc, saved);
}

void GxGridWnd::OnPaint() {
  // The scroll bars come first, because updating them can move left_col_, which the drawing reads.
  // An invalidation they cause is still covered by the BeginPaint below.
  if (pending_paint_) {
    pending_paint_ = false;
    update_scroll_bars();
  }
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  // Drawn into a memory context first: no flicker.
  HDC mem = ::CreateCompatibleDC(dc);
  // An empty client area still asks for a bitmap of one pixel.
  HBITMAP bmp = ::CreateCompatibleBitmap(dc, std::max<int>(1, client.right), std::max<int>(1, client.bottom));
  // The old bitmap must be selected back before the new one is deleted, since GDI does not delete
  // a bitmap that is selected in a context.
  HGDIOBJ old = ::SelectObject(mem, bmp);
  DrawGrid(mem, client);
  ::BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased, because OnPaint covers the whole client area and erasing first
// would flicker.
BOOL GxGridWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void GxGridWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  update_scroll_bars();
}

// ---- scrolling ------------------------------------------------------------------------------------

void GxGridWnd::OnVScroll(UINT code, UINT pos, CScrollBar *) {
  GXROWCOL last = std::max<GXROWCOL>(1, GetRowCount());
  // Counting in a signed type lets the position go below zero: paging up by 9 from row 4 gives -5,
  // which the clamp turns into 1.
  long top = static_cast<long>(top_row_);
  switch (code) {
  case SB_LINEUP: top -= 1; break;
  case SB_LINEDOWN: top += 1; break;
  case SB_PAGEUP: top -= visible_rows(); break;
  case SB_PAGEDOWN: top += visible_rows(); break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: {
    // The message carries 16 bits of the position: the bar has all of it.
    SCROLLINFO si = {sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, static_cast<int>(pos)};
    ::GetScrollInfo(m_hWnd, SB_VERT, &si);
    top = si.nTrackPos;
    break;
  }
  case SB_TOP: top = 1; break;
  case SB_BOTTOM: top = static_cast<long>(last); break;
  // The other codes, such as the one at the end of a scroll, move nothing.
  default: return;
  }
  top = std::clamp(top, 1L, static_cast<long>(last));
  if (static_cast<GXROWCOL>(top) != top_row_) {
    // The edit is ended before the rows move, because the editor was placed by the cell's old
    // rectangle.
    EndEditing();
    top_row_ = static_cast<GXROWCOL>(top);
    update_scroll_bars();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
  }
}

void GxGridWnd::OnHScroll(UINT code, UINT pos, CScrollBar *) {
  GXROWCOL last = std::max<GXROWCOL>(1, GetColCount());
  long left = static_cast<long>(left_col_);
  switch (code) {
  case SB_LINELEFT: left -= 1; break;
  case SB_LINERIGHT: left += 1; break;
  // Columns differ in width, so a page sideways is a fixed step of three columns.
  case SB_PAGELEFT: left -= 3; break;
  case SB_PAGERIGHT: left += 3; break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: left = static_cast<long>(pos); break;
  default: return;
  }
  // The limit is the position at which the last column is in full view, the same one
  // update_scroll_bars gives the thumb.
  left = std::clamp(left, 1L, static_cast<long>(std::min(last, last_left_col())));
  if (static_cast<GXROWCOL>(left) != left_col_) {
    EndEditing();
    left_col_ = static_cast<GXROWCOL>(left);
    update_scroll_bars();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
  }
}

// Claims all the keys, so that a dialog leaves Tab and Enter to the grid. WindowProc makes the
// exception for Escape.
UINT GxGridWnd::OnGetDlgCode() { return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS; }

namespace {

// A choice of the drop-down cell editor (its list or its selection field),
// drawn as a cell's value is: in the editor's font, or a face that has the
// choice's glyphs (AfDrawTextW).
void gx_draw_choice(const DRAWITEMSTRUCT &d) {
  HDC dc = d.hDC;
  const bool selected = (d.itemState & ODS_SELECTED) != 0;
  // The same colours serve the list and the closed selection field, since Windows asks for both
  // through WM_DRAWITEM.
  const COLORREF back = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  const COLORREF fore = ::GetSysColor(d.itemState & ODS_DISABLED ? COLOR_GRAYTEXT
                                      : selected                  ? COLOR_HIGHLIGHTTEXT
                                                                  : COLOR_WINDOWTEXT);
  const COLORREF old_back = ::SetBkColor(dc, back), old_fore = ::SetTextColor(dc, fore);
  ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &d.rcItem, nullptr, 0, nullptr);
  std::string text;
  // An item id of -1 stands for an empty selection field: the background is drawn and the text
  // left out.
  if (d.itemID != static_cast<UINT>(-1) &&
      AfItemBytes(d.hwndItem, CB_GETLBTEXTLEN, CB_GETLBTEXT, static_cast<int>(d.itemID), text) > 0) {
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(d.hwndItem, WM_GETFONT, 0, 0));
    // Without a font of its own the control's context keeps the one it came with, and nothing has
    // to be put back.
    HGDIOBJ old_font = font ? ::SelectObject(dc, font) : nullptr;
    const int old_mode = ::SetBkMode(dc, TRANSPARENT);
    RECT t = d.rcItem;
    t.left += 2;
    AfDrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    ::SetBkMode(dc, old_mode);
    if (old_font)
      ::SelectObject(dc, old_font);
  }
  if (d.itemState & ODS_FOCUS)
    ::DrawFocusRect(dc, &d.rcItem);
  ::SetBkColor(dc, old_back);
  ::SetTextColor(dc, old_fore);
}

} // namespace

// Escape pressed on the grid (no cell being edited: the editor has the
// focus then) is its dialog's, as Cancel: the grid has no use for it.
LRESULT GxGridWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // An owner-drawn control sends WM_DRAWITEM to its parent, here the grid, so the editor's choices
  // are drawn in this procedure.
  if (message == WM_DRAWITEM && wParam == kGxEditorId && lParam &&
      reinterpret_cast<const DRAWITEMSTRUCT *>(lParam)->CtlType == ODT_COMBOBOX) {
    gx_draw_choice(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
    return TRUE;
  }
  // The dialog passes the key message in lParam when it asks about a certain key. For Escape the
  // answer leaves out DLGC_WANTALLKEYS, so the dialog handles it; a null lParam is the general
  // question.
  if (message == WM_GETDLGCODE && lParam) {
    const MSG *msg = reinterpret_cast<const MSG *>(lParam);
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

void GxGridWnd::OnDestroy() {
  // The editor goes first, while the grid's window still exists to take the focus and be
  // invalidated.
  destroy_editor();
  CWnd::OnDestroy();
}

// ---- mouse ----------------------------------------------------------------------------------------

int GxGridWnd::border_hit(POINT p) const {
  if (p.y >= GetRowHeight())
    return -1;
  int x = GetColWidth(0);
  for (GXROWCOL c = left_col_; c <= GetColCount(); ++c) {
    x += GetColWidth(c);
    // A hidden column shares its edge with the column before it and is skipped, so the visible one
    // is resized.
    if (GetColWidth(c) > 0 && std::abs(p.x - x) <= kGxSizeSlop)
      return static_cast<int>(c);
    if (x > p.x + kGxSizeSlop)
      break;
  }
  return -1;
}

// Replaces the whole selection by the range from the anchor to the given cell and reports it. An
// anchor in column 0 stands for a selection of whole rows.
void GxGridWnd::select_from_anchor(GXROWCOL row, GXROWCOL col, BOOL dragging, BOOL by_key) {
  GxRange changed;
  if (anchor_col_ == 0 && anchor_row_ > 0)
    changed = GxRange::Rows(anchor_row_, row);
  else
    changed = GxRange::Cells(anchor_row_, anchor_col_, row, col);
  ClearSelection();
  SelectRange(changed);
  OnChangedSelection(&changed, dragging, by_key);
}

void GxGridWnd::move_current(GXROWCOL row, GXROWCOL col, BOOL by_key) {
  // When validation refuses the edited value, the current cell stays where it is.
  if (!EndEditing())
    return;
  SetCurrentCell(row, col);
  ScrollCellInView(row, col);
  // A move without Shift starts a new selection, so the anchor follows the current cell.
  anchor_row_ = row;
  anchor_col_ = col;
  select_from_anchor(row, col, FALSE, by_key);
}

void GxGridWnd::OnLButtonDown(UINT flags, CPoint p) {
  // While a cell is being edited the editor holds the focus. Taking it here would end the edit
  // before the checks below.
  if (::GetFocus() != m_hWnd && !IsEditing())
    ::SetFocus(m_hWnd);
  // Tested before the cell, because the strip around an edge lies inside header cells and would
  // otherwise count as a click on them.
  int border = border_hit(p);
  if (border > 0) {
    sizing_col_ = border;
    sizing_start_x_ = p.x;
    // Kept to work out the width during the drag and to report old and new when it ends. The
    // capture brings the moves and the release here even from outside the window.
    sizing_old_width_ = GetColWidth(static_cast<GXROWCOL>(border));
    ::SetCapture(m_hWnd);
    return;
  }
  GXROWCOL row, col;
  if (!HitTest(p, &row, &col))
    return;
  // A click on another cell first has to end the edit. If the value is refused, the click is
  // dropped and the editor stays.
  if (IsEditing() && (row != edit_row_ || col != edit_col_) && !EndEditing())
    return;
  mouse_down_ = true;
  dragged_ = false;
  // OnLButtonUp compares these with the cell under the release: a click counts only when both are
  // the same.
  down_row_ = row;
  down_col_ = col;
  ::SetCapture(m_hWnd);
  if (row == 0)
    return; // a header click selects nothing: its owner may sort
  if (col == 0) {
    // With Shift the old anchor stays, and the selection stretches from it to this row.
    if (!(flags & MK_SHIFT))
      anchor_row_ = row, anchor_col_ = 0;
    select_from_anchor(row, 0, FALSE, FALSE);
    return;
  }
  // Shift moves the current cell but not the anchor, so the selection grows from where it began.
  if (flags & MK_SHIFT) {
    SetCurrentCell(row, col);
    select_from_anchor(row, col, FALSE, FALSE);
  } else {
    SetCurrentCell(row, col);
    anchor_row_ = row;
    anchor_col_ = col;
    select_from_anchor(row, col, FALSE, FALSE);
  }
}

void GxGridWnd::OnMouseMove(UINT flags, CPoint p) {
  if (sizing_col_ > 0) {
    // Worked out from the start of the drag, so rounding cannot add up: width 80 grabbed at 200
    // and dragged to 150 gives 30. Dragging further left stops at 0.
    int w = std::max(0, sizing_old_width_ + static_cast<int>(p.x) - sizing_start_x_);
    SetColWidth(static_cast<GXROWCOL>(sizing_col_), static_cast<GXROWCOL>(sizing_col_), w);
    return;
  }
  if (!mouse_down_ || !(flags & MK_LBUTTON) || down_row_ == 0)
    return;
  GXROWCOL row, col;
  if (!HitTest(p, &row, &col) || row == 0)
    return;
  // Small movements inside the pressed cell are no drag. Once a drag has begun, coming back to
  // that cell counts again, so the selection can shrink to it.
  if (row == down_row_ && col == down_col_ && !dragged_)
    return;
  dragged_ = true;
  // A drag begun on a row header keeps selecting whole rows. One begun in a cell stays out of
  // column 0, even with the mouse over it.
  select_from_anchor(row, anchor_col_ == 0 ? 0 : std::max<GXROWCOL>(col, 1), TRUE, FALSE);
}

void GxGridWnd::OnLButtonUp(UINT flags, CPoint p) {
  if (::GetCapture() == m_hWnd)
    ::ReleaseCapture();
  if (sizing_col_ > 0) {
    GXROWCOL c = static_cast<GXROWCOL>(sizing_col_);
    sizing_col_ = -1;
    int now = GetColWidth(c);
    // The owner is told once, at the end of the drag, and not at all when the width is back where
    // it began.
    if (now != sizing_old_width_)
      OnChangedColWidth(c, c, sizing_old_width_, now, TRUE);
    return;
  }
  if (!mouse_down_)
    return;
  mouse_down_ = false;
  GXROWCOL row, col;
  // A click needs press and release in one cell with no drag between. Header cells pass this test
  // too, so their clicks reach the handler.
  if (!HitTest(p, &row, &col) || row != down_row_ || col != down_col_ || dragged_)
    return;
  OnLButtonClickedRowCol(row, col, flags, p);
}

void GxGridWnd::OnLButtonDblClk(UINT flags, CPoint p) {
  GXROWCOL row, col;
  if (!HitTest(p, &row, &col))
    return;
  mouse_down_ = false; // the release after a double click is no click
  OnLButtonDblClkRowCol(row, col, flags, p);
}

// ---- default event handling -------------------------------------------------------------------------

BOOL GxGridWnd::OnValidateCell(GXROWCOL, GXROWCOL) { return TRUE; }

BOOL GxGridWnd::OnLButtonClickedRowCol(GXROWCOL row, GXROWCOL col, UINT, CPoint) {
  if (row == 0 || col == 0)
    return TRUE;
  GxStyle s = ComposeStyleRowCol(row, col);
  if (IsReadOnly() || s.GetReadOnly())
    return TRUE;
  // One click is enough for a check box and a drop-down. A text cell is merely selected and waits
  // for a double click or a key.
  if (s.GetControl() == GX_CONTROL_CHECKBOX)
    ToggleCheckBox(row, col);
  else if (s.GetControl() == GX_CONTROL_DROPDOWN && !IsEditing())
    StartEditing(row, col);
  return TRUE;
}

// The three notifications do nothing by default; validation, too, accepts every value unless it is
// overridden.
void GxGridWnd::OnModifyCell(GXROWCOL, GXROWCOL) {}
void GxGridWnd::OnChangedSelection(const GxRange *, BOOL, BOOL) {}
void GxGridWnd::OnChangedColWidth(GXROWCOL, GXROWCOL, int, int, int) {}

BOOL GxGridWnd::OnLButtonDblClkRowCol(GXROWCOL row, GXROWCOL col, UINT, CPoint) {
  if (row == 0 || col == 0)
    return FALSE;
  GxStyle s = ComposeStyleRowCol(row, col);
  // A check box is left out: the single clicks already toggle it, and it has no text to edit.
  if (IsReadOnly() || s.GetReadOnly() || s.GetControl() == GX_CONTROL_CHECKBOX)
    return FALSE;
  return StartEditing(row, col);
}

// TRUE means that the key has been dealt with. Keys from the grid and from its editor both pass
// through here, told apart by the sender.
BOOL GxGridWnd::ProcessKeys(CWnd *sender, UINT message, UINT key, UINT, UINT) {
  if (sender != this)
    return FALSE; // the editor handles its own keys
  if (message == WM_KEYDOWN) {
    default_key(key);
    return TRUE;
  }
  // Control characters and Delete (0x7F) start no edit.
  if (message == WM_CHAR && key >= 0x20 && key != 0x7F) {
    GXROWCOL r, c;
    if (GetCurrentCell(&r, &c) && r > 0 && c > 0) {
      GxStyle s = ComposeStyleRowCol(r, c);
      if (s.GetControl() == GX_CONTROL_CHECKBOX && key == ' ')
        return ToggleCheckBox(r, c);
      char text[2] = {static_cast<char>(key), 0};
      // In a text cell the typed character becomes the editor's first content and replaces the old
      // value. Other controls open with their present value.
      return StartEditing(r, c, s.GetControl() == GX_CONTROL_EDIT ? text : nullptr);
    }
  }
  return FALSE;
}

void GxGridWnd::default_key(UINT key) {
  // The high bit of the key state makes the value negative while the key is down.
  const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
  if (ctrl && (key == 'C' || key == VK_INSERT)) {
    Copy();
    return;
  }
  if (ctrl && key == 'V') {
    Paste();
    return;
  }
  if (ctrl && key == 'Z') {
    if (Undo())
      Redraw();
    return;
  }
  GXROWCOL r = 1, c = 1;
  // Without a current cell the first key press only chooses cell 1, 1, provided the grid has
  // cells.
  if (!GetCurrentCell(&r, &c)) {
    if (GetRowCount() && GetColCount())
      move_current(1, 1, TRUE);
    return;
  }
  switch (key) {
  case VK_UP: if (r > 1) move_current(r - 1, c, TRUE); break;
  case VK_DOWN: if (r < GetRowCount()) move_current(r + 1, c, TRUE); break;
  case VK_LEFT: {
    GXROWCOL n = c;
    // Steps left over hidden columns: from 5 with 4 and 3 hidden it stops at 2. If all to the left
    // are hidden it ends on a hidden column 1, and the test below prevents the move.
    while (n > 1 && IsColHidden(--n)) {}
    if (n >= 1 && !IsColHidden(n) && n != c)
      move_current(r, n, TRUE);
    break;
  }
  case VK_RIGHT:
  case VK_TAB: {
    GXROWCOL n = c;
    // The same to the right, for Tab as well. In the last column n stays equal to c and nothing
    // moves, so Tab does not wrap to the next row.
    while (n < GetColCount() && IsColHidden(++n)) {}
    if (!IsColHidden(n) && n != c)
      move_current(r, n, TRUE);
    break;
  }
  // The comparison comes first because row numbers are unsigned: 12 with 9 visible rows goes to 3,
  // while 5 goes to 1 instead of wrapping round.
  case VK_PRIOR: move_current(r > static_cast<GXROWCOL>(visible_rows()) ? r - visible_rows() : 1, c, TRUE); break;
  case VK_NEXT: move_current(std::min<GXROWCOL>(GetRowCount(), r + visible_rows()), c, TRUE); break;
  case VK_F2:
  case VK_RETURN:
    if (r > 0 && c > 0 && ComposeStyleRowCol(r, c).GetControl() != GX_CONTROL_CHECKBOX)
      StartEditing(r, c);
    break;
  default: break;
  }
}

// Both key handlers go through ProcessKeys with the grid as sender, so one function decides about
// key presses and characters.
void GxGridWnd::OnKeyDown(UINT ch, UINT repeat, UINT flags) { ProcessKeys(this, WM_KEYDOWN, ch, repeat, flags); }

void GxGridWnd::OnChar(UINT ch, UINT repeat, UINT flags) { ProcessKeys(this, WM_CHAR, ch, repeat, flags); }

// ---- editing ----------------------------------------------------------------------------------------

BOOL GxGridWnd::StartEditing(GXROWCOL row, GXROWCOL col, const char *initial) {
  if (!m_hWnd || row == 0 || col == 0 || row > GetRowCount() || col > GetColCount())
    return FALSE;
  if (IsEditing()) {
    // Asking again for the cell that is open succeeds and keeps what has been typed so far.
    if (edit_row_ == row && edit_col_ == col)
      return TRUE;
    if (!EndEditing())
      return FALSE;
  }
  GxStyle s = ComposeStyleRowCol(row, col);
  if (IsReadOnly() || s.GetReadOnly() || s.GetControl() == GX_CONTROL_CHECKBOX)
    return FALSE;
  // The scrolling has to come before GetCellRect, which gives no rectangle for a cell out of view,
  // and the editor is placed by that rectangle.
  ScrollCellInView(row, col);
  SetCurrentCell(row, col);
  RECT r;
  if (!GetCellRect(row, col, &r))
    return FALSE;
  HWND editor;
  if (s.GetControl() == GX_CONTROL_DROPDOWN) {
    auto choices = s.GetChoices();
    // Owner-drawn: the grid draws each choice as it draws cells, in a face
    // that has its glyphs (Wine's own list draws an emoji as two boxes).
    editor = ::CreateWindowExA(0, "COMBOBOX", "",
                               WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED |
                                   CBS_HASSTRINGS,
                               r.left, r.top, r.right - r.left, (r.bottom - r.top) * 8, m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kGxEditorId)), AfxGetInstanceHandle(),
                               nullptr);
    if (!editor)
      return FALSE;
    // The font first: a choice its glyphs lack makes the list take a face
    // that has them (AfSendTextW).
    ::SendMessageA(editor, WM_SETFONT, reinterpret_cast<WPARAM>(font_for(s, 96)), FALSE);
    // The list opens as wide as its widest choice, however narrow the cell.
    HDC dc = ::GetDC(editor);
    HGDIOBJ old_font = ::SelectObject(dc, font_for(s, 96));
    TEXTMETRICA tm;
    // Starts from the cell font's height. A choice drawn in another face can be taller and raises
    // it in the loop.
    int widest = 0, tallest = ::GetTextMetricsA(dc, &tm) ? tm.tmHeight : 0;
    for (const auto &c : choices) {
      AfSendTextW(editor, CB_ADDSTRING, 0, c.c_str());
      SIZE size = AfTextExtentW(dc, c.c_str(), static_cast<int>(c.size()));
      widest = std::max(widest, static_cast<int>(size.cx));
      tallest = std::max(tallest, static_cast<int>(size.cy));
    }
    // The choices as tall as the tallest face they are drawn in; the
    // selection field fills the cell.
    ::SendMessageA(editor, CB_SETITEMHEIGHT, 0, tallest + 2);
    ::SendMessageA(editor, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                   std::max(tallest, static_cast<int>(r.bottom - r.top) - 6));
    ::SelectObject(dc, old_font);
    ::ReleaseDC(editor, dc);
    ::SendMessageA(editor, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + ::GetSystemMetrics(SM_CXVSCROLL) + 8), 0);
    AfSendTextW(editor, CB_SELECTSTRING, static_cast<WPARAM>(-1), s.GetValue().c_str());
  } else {
    // The edit field is one pixel smaller on each side, so the cell's edge stays visible around
    // it.
    editor = ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, r.left + 1, r.top + 1,
                               r.right - r.left - 2, r.bottom - r.top - 2, m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kGxEditorId)), AfxGetInstanceHandle(),
                               nullptr);
    if (!editor)
      return FALSE;
    ::SendMessageA(editor, WM_SETFONT, reinterpret_cast<WPARAM>(font_for(s, 96)), FALSE);
    AfSendTextW(editor, WM_SETTEXT, 0, initial ? initial : s.GetValue().c_str());
  }
  // EndEditing compares with this value to see whether something changed, and puts it back when
  // validation refuses.
  edit_original_ = GetValueRowCol(row, col);
  edit_row_ = row;
  edit_col_ = col;
  ::SetPropA(editor, "GxGrid", this);
  // The property is set before the procedure is exchanged, because gx_editor_proc looks the grid
  // up in it. The old procedure is kept for the messages the grid does not treat.
  edit_proc_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gx_editor_proc)));
  // Must be known before the focus moves, since AfEditorMessage compares against it when focus is
  // lost.
  edit_hwnd_ = editor;
  ::SetFocus(editor);
  // An existing value is selected whole, so typing replaces it. After a typed first character the
  // caret goes behind it, so that the next one follows on.
  if (!initial)
    ::SendMessageA(editor, EM_SETSEL, 0, -1);
  else
    ::SendMessageA(editor, EM_SETSEL, 1, 1);
  return TRUE;
}

void GxGridWnd::destroy_editor() {
  if (!edit_hwnd_)
    return;
  HWND e = edit_hwnd_;
  // Taking the focus away sends WM_KILLFOCUS to the editor, which would call EndEditing again. The
  // flag and the cleared handle make that inner call return at once.
  destroying_editor_ = true;
  edit_hwnd_ = nullptr;
  // The grid takes the focus back only if the editor had it, so a focus that has gone to another
  // window is left there.
  if (::GetFocus() == e)
    ::SetFocus(m_hWnd);
  ::SetWindowLongPtrA(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_proc_));
  ::RemovePropA(e, "GxGrid");
  ::DestroyWindow(e);
  destroying_editor_ = false;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// TRUE means that no edit stands in the way any more, also when none was open. FALSE means the
// value was refused, and callers then give up their move.
BOOL GxGridWnd::EndEditing() {
  if (!edit_hwnd_ || destroying_editor_)
    return TRUE;
  // Copied because validation may run code that starts or ends an edit and so changes the members.
  const GXROWCOL row = edit_row_, col = edit_col_;
  HWND e = edit_hwnd_;
  std::string text;
  char cls[16] = "";
  ::GetClassNameA(e, cls, sizeof cls);
  if (lstrcmpiA(cls, "COMBOBOX") == 0) {
    LRESULT i = ::SendMessageA(e, CB_GETCURSEL, 0, 0);
    // With nothing chosen, or a choice that cannot be read, the old value is taken and the edit
    // ends as unchanged.
    if (i < 0 || AfItemBytes(e, CB_GETLBTEXTLEN, CB_GETLBTEXT, static_cast<int>(i), text) < 0)
      text = edit_original_;
  } else {
    text = AfWindowBytes(e); // typed: in the encoding of the value it edits
  }
  // An unchanged value is neither validated nor reported, and leaves nothing to undo.
  if (text == edit_original_) {
    destroy_editor();
    return TRUE;
  }
  // The new value stands in the cell while it is validated.
  const GxRange cell = GxRange::Cell(row, col);
  SetValueRange(cell, text);
  ++validate_depth_;
  BOOL ok = OnValidateCell(row, col);
  --validate_depth_;
  // The old value goes back whether or not the new one was accepted. SetValueByUser then starts
  // from the original, which is what an undo has to restore.
  SetValueRange(cell, edit_original_);
  if (!ok) {
    // Refused: the editor stays open (focus back unless this validation
    // ran inside another one).
    if (validate_depth_ == 0 && edit_hwnd_ == e && ::IsWindow(e))
      ::SetFocus(e);
    return FALSE;
  }
  SetValueByUser(row, col, text); // kept, recorded for undo
  // Validation may have closed this editor already, so it is destroyed here only if it is still
  // the current one.
  if (edit_hwnd_ == e)
    destroy_editor();
  // The owner hears of the change last, when the value is in place and the editor gone.
  OnModifyCell(row, col);
  return TRUE;
}

void GxGridWnd::CancelEditing() { destroy_editor(); }

BOOL GxGridWnd::ToggleCheckBox(GXROWCOL row, GXROWCOL col) {
  GxStyle s = ComposeStyleRowCol(row, col);
  if (row == 0 || col == 0 || IsReadOnly() || s.GetReadOnly() || s.GetControl() != GX_CONTROL_CHECKBOX)
    return FALSE;
  const std::string old = GetValueRowCol(row, col);
  // Whatever is not "1" counts as unchecked, so an empty cell becomes "1" at the first toggle.
  const std::string now = old == "1" ? "0" : "1";
  SetValueByUser(row, col, now);
  ++validate_depth_;
  BOOL ok = OnValidateCell(row, col);
  --validate_depth_;
  if (!ok) {
    // A refused toggle puts the old text back, which may be empty and not "0".
    SetValueRange(GxRange::Cell(row, col), old);
    return FALSE;
  }
  OnModifyCell(row, col);
  return TRUE;
}

LRESULT GxGridWnd::AfEditorMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Taken before the message is handled, because the calls below can destroy this editor.
  WNDPROC proc = edit_proc_;
  switch (message) {
  case WM_GETDLGCODE:
    // Makes the dialog hand over Enter, Tab and Escape, which would otherwise work its buttons and
    // move its focus.
    return ::CallWindowProcA(proc, hwnd, message, wParam, lParam) | DLGC_WANTALLKEYS;
  case WM_KEYDOWN: {
    CWnd *sender = CWnd::FromHandle(hwnd);
    // ProcessKeys gets the key first, so an override can claim it. The default declines because
    // the sender is not the grid.
    if (ProcessKeys(sender, message, static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)))
      return 0;
    if (wParam == VK_RETURN || wParam == VK_TAB) {
      // Tab goes on to the next cell if the value was accepted, and Enter stays in the cell. Both
      // are swallowed, even when the edit remains open.
      if (EndEditing() && wParam == VK_TAB)
        default_key(VK_TAB);
      return 0;
    }
    if (wParam == VK_ESCAPE) {
      CancelEditing();
      return 0;
    }
    break;
  }
  case WM_CHAR:
    if (wParam == '\r' || wParam == '\t' || wParam == 27)
      return 0; // no beep
    break;
  case WM_KILLFOCUS: {
    // The control finishes its own handling first, because EndEditing may destroy it. The result
    // is kept to be returned afterwards.
    LRESULT r = ::CallWindowProcA(proc, hwnd, message, wParam, lParam);
    HWND to = reinterpret_cast<HWND>(wParam);
    // The drop-down list of a combo box takes no focus from it.
    if (hwnd == edit_hwnd_ && !destroying_editor_ && !(to && ::IsChild(hwnd, to)))
      EndEditing();
    return r;
  }
  default:
    break;
  }
  return ::CallWindowProcA(proc, hwnd, message, wParam, lParam);
}

BOOL GxGridWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kGxEditorId && reinterpret_cast<HWND>(lParam) == edit_hwnd_) {
    // The posted Enter arrives in AfEditorMessage and ends the edit just as a key pressed there
    // would.
    if (HIWORD(wParam) == CBN_SELENDOK) {
      // The choice is taken once the list has closed.
      ::PostMessageA(edit_hwnd_, WM_KEYDOWN, VK_RETURN, 0);
    }
    return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}

// ---- clipboard ----------------------------------------------------------------------------------------

BOOL GxClipboardPutText(const char *bytes, size_t length, size_t block_size) {
  // CF_TEXT goes first: the system makes its other text forms from the
  // first one placed, and these bytes are in the program's code page.
  BOOL any = FALSE;
  // The clipboard must be open, and emptied by the caller. A block larger than the text is filled
  // up with zeros, and one given too small is raised to the text's length.
  block_size = std::max(block_size, length);
  for (UINT format : {static_cast<UINT>(CF_TEXT), static_cast<UINT>(CF_OEMTEXT)}) {
    // Each format needs a block of its own, because the system takes ownership of a block it
    // accepts. One it refuses is still ours and is freed below.
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, std::max<size_t>(1, block_size));
    if (!mem)
      continue;
    if (char *p = static_cast<char *>(::GlobalLock(mem))) {
      std::memset(p, 0, block_size);
      std::memcpy(p, bytes, length);
      ::GlobalUnlock(mem);
    }
    if (::SetClipboardData(format, mem))
      any = TRUE;
    else
      ::GlobalFree(mem);
  }
  return any;
}

namespace {
// The CF_TEXT of the open clipboard, up to its NUL.
std::string gx_clipboard_text() {
  std::string text;
  if (HANDLE h = ::GetClipboardData(CF_TEXT)) {
    if (const char *p = static_cast<const char *>(::GlobalLock(h))) {
      // The block may be larger than its text, or lack a NUL; its size bounds the search.
      text.assign(p, strnlen(p, ::GlobalSize(h)));
      ::GlobalUnlock(h);
    }
  }
  return text;
}
} // namespace

BOOL GxGridWnd::Copy() {
  GxRangeList ranges;
  // Without a selection the current cell alone is copied.
  if (!Selection().IsEmpty()) {
    ranges = Selection();
  } else {
    GXROWCOL r, c;
    if (!GetCurrentCell(&r, &c))
      return FALSE;
    ranges.Add(GxRange::Cell(r, c));
  }
  std::string text;
  // Starts at the headers, which are copied when the selection includes them. Lines without a
  // selected visible cell are left out, so separate ranges close up.
  for (GXROWCOL r = 0; r <= GetRowCount(); ++r) {
    std::string line;
    bool any = false;
    for (GXROWCOL c = 0; c <= GetColCount(); ++c) {
      if (!ranges.IsCellInList(r, c) || GetColWidth(c) <= 0)
        continue;
      if (any)
        line += '\t';
      line += GetValueRowCol(r, c);
      any = true;
    }
    if (any)
      text += line + "\r\n";
  }
  // The terminator becomes part of the string, so that text.size() counts it as well.
  text += '\0';
  if (!::OpenClipboard(m_hWnd))
    return FALSE;
  ::EmptyClipboard();
  BOOL ok = GxClipboardPutText(text.data(), text.size(), text.size());
  ::CloseClipboard();
  return ok;
}

BOOL GxGridWnd::Paste() {
  GXROWCOL r, c;
  if (!GetCurrentCell(&r, &c) || r == 0 || c == 0 || IsReadOnly())
    return FALSE;
  if (!::OpenClipboard(m_hWnd))
    return FALSE;
  std::string text = gx_clipboard_text();
  ::CloseClipboard();
  if (text.empty())
    return FALSE;
  // Measures the block to be pasted. "a", tab, "b", line end, "c" gives 2 lines and a widest line
  // of 2 cells.
  GXROWCOL lines = 0, widest = 0, cells = 1;
  for (char ch : text) {
    if (ch == '\t')
      ++cells;
    else if (ch == '\n') {
      ++lines;
      widest = std::max(widest, cells);
      cells = 1;
    }
  }
  // The last line counts even without a line end; with one, no empty line is added.
  if (text.back() != '\n') {
    ++lines;
    widest = std::max(widest, cells);
  }
  // Cut to the grid, so pasting near its edge adds no rows or columns: 2 lines of 2 cells at row
  // 3, column 2 cover rows 3 to 4 and columns 2 to 3.
  GxRange range = GxRange::Cells(r, c, std::min<GXROWCOL>(GetRowCount(), r + lines - 1),
                                 std::min<GXROWCOL>(GetColCount(), c + widest - 1));
  // The clipboard is closed by now, because the callee opens it again and reads the text for
  // itself.
  BOOL ok = OnPasteFromClipboard(range);
  Redraw();
  return ok;
}

BOOL GxGridWnd::OnPasteFromClipboard(const GxRange &range) {
  if (IsReadOnly() || !::OpenClipboard(m_hWnd))
    return FALSE;
  std::string text = gx_clipboard_text();
  ::CloseClipboard();
  GXROWCOL row = range.top, col = range.left;
  BOOL any = FALSE;
  std::string cell;
  // Writes the collected text into the present cell. Read-only cells and those outside the range
  // are passed over, but their text is used up, so the rest keeps its place.
  auto put = [&] {
    if (row <= range.bottom && col <= range.right && row <= GetRowCount() && col <= GetColCount() &&
        !ComposeStyleRowCol(row, col).GetReadOnly()) {
      SetValueByUser(row, col, cell);
      any = TRUE;
    }
    cell.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '\t') {
      put();
      ++col;
    } else if (ch == '\n' || ch == '\r') {
      // Carriage return and line feed together are one line end; a carriage return alone counts as
      // one too.
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      put();
      ++row;
      col = range.left;
    } else {
      cell += ch;
    }
  }
  // Text without a final line end leaves its last cell unwritten until here.
  if (!cell.empty())
    put();
  return any;
}

// ---- printing -------------------------------------------------------------------------------------------

void GxGridWnd::SetPrintTime(const struct tm *when) {
  // A given time is used for all header and footer lines. A null pointer goes back to the time at
  // which a line is drawn.
  fixed_time_ = when != nullptr;
  if (when)
    print_time_ = *when;
}

// One and a half times the largest font of the line's cells, 8 points if none is set: 10 points at
// 600 dpi are 83 pixels, which gives a line of 124.
int GxGridWnd::header_line_height(const GxHeaderLine &line, int dpi_y) const {
  int points = 0;
  for (const auto &c : line.cell)
    points = std::max(points, c.points);
  return MulDiv(points > 0 ? points : 8, dpi_y, 72) * 3 / 2;
}

void GxGridWnd::draw_header_line(HDC dc, const GxHeaderLine &line, int top, int left, int right, int dpi_y,
                                 unsigned page) {
  struct tm when = print_time_;
  if (!fixed_time_) {
    time_t now = std::time(nullptr);
    localtime_r(&now, &when);
  }
  const int h = header_line_height(line, dpi_y);
  // The three cells share the line's full width and differ in alignment alone, so long texts can
  // overlap.
  const UINT align[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
  for (int i = 0; i < 3; ++i) {
    const GxHeaderCell &cell = line.cell[i];
    if (cell.text.empty())
      continue;
    GxStyle s;
    s.SetFaceName(cell.face).SetPoints(cell.points).SetWeight(cell.bold ? FW_BOLD : FW_NORMAL);
    // Kept in step with the device context, because draw_cell skips selecting a font that it finds
    // here.
    selected_font_ = font_for(s, dpi_y);
    ::SelectObject(dc, selected_font_);
    std::string text = gx_expand_tokens(cell.text, page, when);
    RECT r = {left, top, right, top + h};
    AfDrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, align[i] | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
  }
}

void GxGridWnd::OnGridBeginPrinting(CDC *dc, CPrintInfo *info) {
  HDC h = dc->GetSafeHdc();
  int dpi_x = ::GetDeviceCaps(h, LOGPIXELSX), dpi_y = ::GetDeviceCaps(h, LOGPIXELSY);
  if (dpi_x <= 0 || dpi_y <= 0)
    dpi_x = dpi_y = 96;
  // Turns the grid's sizes, which are pixels at 96 dpi, into device pixels: 6.25 at 600 dpi.
  print_scale_ = dpi_y / 96.0;
  const GxPrintProps &p = PrintProps();
  // The heights of the header and footer are needed before paging, since they take room from the
  // rows.
  print_head_h_ = print_foot_h_ = 0;
  for (const auto &l : p.header)
    print_head_h_ += header_line_height(l, dpi_y);
  for (const auto &l : p.footer)
    print_foot_h_ += header_line_height(l, dpi_y);
  // The margins are in hundredths of an inch: 100 at 600 dpi takes off 600 pixels.
  int page_w = ::GetDeviceCaps(h, HORZRES) - (p.margin_left + p.margin_right) * dpi_x / 100;
  int page_h = ::GetDeviceCaps(h, VERTRES) - (p.margin_top + p.margin_bottom) * dpi_y / 100 - print_head_h_ -
               print_foot_h_ - dpi_y / 8;
  // Paginate works in the grid's own pixels, so the area is scaled back: 4800 device pixels at
  // 6.25 are 768. Margins wider than the paper still leave one pixel.
  pages_ = Paginate(static_cast<int>(std::max(1, page_w) / print_scale_), static_cast<int>(std::max(1, page_h) / print_scale_));
  if (info)
    info->SetMaxPage(static_cast<UINT>(pages_.size()));
}

void GxGridWnd::OnGridPrepareDC(CDC *, CPrintInfo *info) {
  // Pages count from 1. Past the last one printing stops here, also when there are no pages at
  // all.
  if (info && (info->m_nCurPage < 1 || info->m_nCurPage > pages_.size()))
    info->m_bContinuePrinting = FALSE;
}

void GxGridWnd::OnGridPrint(CDC *dc, CPrintInfo *info) {
  // pages_ comes from OnGridBeginPrinting, which must have run for this job.
  if (!info || info->m_nCurPage < 1 || info->m_nCurPage > pages_.size())
    return;
  HDC h = dc->GetSafeHdc();
  int saved = ::SaveDC(h);
  int dpi_x = ::GetDeviceCaps(h, LOGPIXELSX), dpi_y = ::GetDeviceCaps(h, LOGPIXELSY);
  if (dpi_x <= 0 || dpi_y <= 0)
    dpi_x = dpi_y = 96;
  const GxPrintProps &p = PrintProps();
  const GxPage &page = pages_[info->m_nCurPage - 1];
  RECT area = info->m_rectDraw;
  area.left += p.margin_left * dpi_x / 100;
  area.right -= p.margin_right * dpi_x / 100;
  area.top += p.margin_top * dpi_y / 100;
  area.bottom -= p.margin_bottom * dpi_y / 100;
  ::SetBkMode(h, TRANSPARENT);
  ::SetTextColor(h, RGB(0, 0, 0));
  ::SetBkColor(h, RGB(255, 255, 255));
  // The null font makes the first cell select one, whatever an earlier context held. The colour
  // matches the black just set, so black text needs no further call.
  selected_font_ = nullptr;
  text_colour_ = RGB(0, 0, 0);
  int y = area.top;
  for (const auto &l : p.header) {
    draw_header_line(h, l, y, area.left, area.right, dpi_y, info->m_nCurPage);
    y += header_line_height(l, dpi_y);
  }
  y += dpi_y / 16;
  const int rh = static_cast<int>(GetRowHeight() * print_scale_);
  std::vector<GXROWCOL> rows;
  // Row 0 is repeated on each page, and column 0 likewise, when the settings ask for headers.
  if (p.print_col_headers)
    rows.push_back(0);
  for (GXROWCOL r = page.first_row; r <= page.last_row; ++r)
    rows.push_back(r);
  std::vector<GXROWCOL> cols;
  if (p.print_row_headers)
    cols.push_back(0);
  for (GXROWCOL c = page.first_col; c <= page.last_col; ++c)
    if (GetColWidth(c) > 0)
      cols.push_back(c);
  for (GXROWCOL r : rows) {
    int x = area.left;
    for (GXROWCOL c : cols) {
      // The width is cut to whole pixels, 85 at 6.25 giving 531, and x advances by the same
      // number, so neighbouring cells touch without a gap.
      int w = static_cast<int>(GetColWidth(c) * print_scale_);
      RECT cell = {x, y, x + w, y + rh};
      draw_cell(h, cell, ComposeStyleRowCol(r, c), false, false, dpi_y, false);
      x += w;
    }
    y += rh;
  }
  // The footer is placed from the bottom margin upwards, so it stands at the same height on a page
  // that is only partly filled.
  int fy = area.bottom - print_foot_h_;
  for (const auto &l : p.footer) {
    draw_header_line(h, l, fy, area.left, area.right, dpi_y, info->m_nCurPage);
    fy += header_line_height(l, dpi_y);
  }
  ::RestoreDC(h, saved);
  release_fonts(); // printer fonts are not wanted on screen
}

void GxGridWnd::OnGridEndPrinting(CDC *, CPrintInfo *) {
  // The page list belongs to one print job; the next one pages anew with its own printer and
  // settings.
  pages_.clear();
  release_fonts();
}

BOOL GxGridWnd::PageSetup(GxPrintProps *props) {
  if (!props)
    return FALSE;
  AfModalRun run;
  run.kind = AF_RUN_DIALOG;
  run.id = GX_IDD_PAGE_SETUP;
  run.wnd = this;
  // A hook may answer in place of the user: no dialog is shown, and the hook's result decides
  // alone. If it wants to drive the dialog instead, the run is handed to the dialog's state.
  int how = AfCallModalHook(&run, AF_PHASE_BEFORE);
  INT_PTR result;
  if (how == AF_HOOK_ANSWER) {
    result = run.result;
  } else {
    std::vector<WORD> t;
    DLGTEMPLATE head = {};
    head.style = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
    // Must equal the number of gx_add_item calls below.
    head.cdit = 6;
    head.cx = 180;
    head.cy = 92;
    const WORD *w = reinterpret_cast<const WORD *>(&head);
    t.insert(t.end(), w, w + sizeof head / sizeof(WORD));
    t.push_back(0); // no menu
    t.push_back(0); // the dialog class
    gx_add_text(t, "Page Setup");
    // The point size and the face name are expected here because the style has DS_SETFONT; without
    // that flag they would be read as the first control.
    t.push_back(8);
    gx_add_text(t, "MS Shell Dlg");
    gx_add_item(t, BS_AUTOCHECKBOX | WS_TABSTOP, 8, 8, 160, 12, GX_IDC_PS_ROW_HEADERS, 0x0080, "Print &row headers");
    gx_add_item(t, BS_AUTOCHECKBOX | WS_TABSTOP, 8, 22, 160, 12, GX_IDC_PS_COL_HEADERS, 0x0080, "Print &column headers");
    gx_add_item(t, BS_AUTOCHECKBOX | WS_TABSTOP, 8, 36, 160, 12, GX_IDC_PS_GRID_LINES, 0x0080, "Print &grid lines");
    gx_add_item(t, BS_AUTOCHECKBOX | WS_TABSTOP, 8, 50, 160, 12, GX_IDC_PS_STORE, 0x0080, "&Keep as default");
    gx_add_item(t, BS_DEFPUSHBUTTON | WS_TABSTOP, 70, 70, 50, 14, IDOK, 0x0080, "OK");
    gx_add_item(t, BS_PUSHBUTTON | WS_TABSTOP, 124, 70, 50, 14, IDCANCEL, 0x0080, "Cancel");
    // A local variable is enough, since the call below returns only when the dialog has closed.
    GxPageSetupState st = {props, how == AF_HOOK_DRIVE ? &run : nullptr};
    // The top-level window becomes the owner, so the whole window is disabled while the dialog is
    // open, not just the grid.
    CWnd *top = GetTopLevelParent();
    result = ::DialogBoxIndirectParamA(AfxGetInstanceHandle(), reinterpret_cast<LPCDLGTEMPLATEA>(t.data()),
                                       top ? top->m_hWnd : m_hWnd, gx_page_setup_proc, reinterpret_cast<LPARAM>(&st));
  }
  if (result != IDOK)
    return FALSE;
  // Grids made from now on start with these settings.
  if (props->store_as_default)
    gx_default_props = *props;
  return TRUE;
}
