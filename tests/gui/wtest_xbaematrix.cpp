// Windowed checks of the matrix grid on a 200 rows x 12 columns matrix with
// row and column labels and one fixed column: tables kept or discarded by
// rows, consumed table resources, write callbacks without a table, entering
// and leaving cells with vetoes, the arrow walks, commit and cancel, the
// current cell, selection counts, deleting and adding rows, the mouse
// callbacks, the preferred size of an empty matrix, and the pixels of a
// scrolled window against a full redraw of the same view; screenshots.
#include "wtest_xm.h"
#include "Xbae.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

Widget shell, board;
constexpr int kRows = 200, kColumns = 12;

std::vector<std::string> cell_texts;   // "r<i>c<j>"
std::vector<String> cell_rows_storage; // column pointers of every row
std::vector<String *> cell_rows;
std::vector<std::string> row_label_texts, column_label_texts;
std::vector<String> row_labels, column_labels;

void build_texts() {
  cell_texts.resize(kRows * kColumns);
  cell_rows_storage.resize(kRows * kColumns);
  cell_rows.resize(kRows);
  for (int r = 0; r < kRows; r++) {
    for (int c = 0; c < kColumns; c++) {
      cell_texts[r * kColumns + c] = "r" + std::to_string(r) + "c" + std::to_string(c);
      cell_rows_storage[r * kColumns + c] = const_cast<char *>(cell_texts[r * kColumns + c].c_str());
    }
    cell_rows[r] = &cell_rows_storage[r * kColumns];
    row_label_texts.push_back(std::to_string(r + 1));
  }
  for (int c = 0; c < kColumns; c++)
    column_label_texts.push_back(c % 3 == 0 ? "Col " + std::to_string(c) + "\nunits" : "Col " + std::to_string(c));
  for (auto &t : row_label_texts)
    row_labels.push_back(const_cast<char *>(t.c_str()));
  for (auto &t : column_label_texts)
    column_labels.push_back(const_cast<char *>(t.c_str()));
}

Widget make_matrix(bool with_cells, const char *name = "matrix") {
  Widget m = XtVaCreateManagedWidget(name, xbaeMatrixWidgetClass, board, XtNx, (XtArgVal)10, XtNy, (XtArgVal)10,
                                     XtNwidth, (XtArgVal)560, XtNheight, (XtArgVal)330, XmNrows, (XtArgVal)kRows,
                                     XmNcolumns, (XtArgVal)kColumns, XmNrowLabels, row_labels.data(),
                                     XmNcolumnLabels, column_labels.data(), XmNfixedColumns, (XtArgVal)1, 0);
  if (m && with_cells)
    XtVaSetValues(m, XmNcells, cell_rows.data(), 0);
  pump_idle(150);
  return m;
}

std::string cell(Widget m, int r, int c) {
  const char *t = XbaeMatrixGetCell(m, r, c);
  return t ? t : "(none)";
}

HWND edit_hwnd(Widget m) { return XtWidgetHwnd(XbaeMatrixPartOf(m)->text_field); }

void set_shift(bool down) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

void key(Widget m, unsigned vk, bool shift = false) {
  set_shift(shift);
  SendMessageA(edit_hwnd(m), WM_KEYDOWN, vk, 1);
  set_shift(false);
}

// Callbacks recording what they saw.
std::vector<int> refused_rows;
bool refuse_leave;
Widget enter_widget;

void on_enter(Widget w, XtPointer, XtPointer data) {
  auto *cbs = static_cast<XbaeMatrixEnterCellCallbackStruct *>(data);
  enter_widget = w;
  note("enter:" + std::to_string(cbs->row) + ":" + std::to_string(cbs->column));
  for (int r : refused_rows)
    if (r == cbs->row)
      cbs->doit = 0;
}
void on_leave(Widget, XtPointer, XtPointer data) {
  auto *cbs = static_cast<XbaeMatrixLeaveCellCallbackStruct *>(data);
  note("leave:" + std::to_string(cbs->row) + ":" + std::to_string(cbs->column) + ":" + (cbs->value ? cbs->value : ""));
  if (refuse_leave)
    cbs->doit = 0;
}
void on_write(Widget, XtPointer, XtPointer data) {
  auto *cbs = static_cast<XbaeMatrixWriteCellCallbackStruct *>(data);
  note("write:" + std::to_string(cbs->reason) + ":" + std::to_string(cbs->row) + ":" + std::to_string(cbs->column) +
       ":" + cbs->string);
}
void on_select(Widget, XtPointer, XtPointer data) {
  auto *cbs = static_cast<XbaeMatrixSelectCellCallbackStruct *>(data);
  note("select:" + std::to_string(cbs->row) + ":" + std::to_string(cbs->column) + ":" + std::to_string(cbs->count));
}
void on_default(Widget, XtPointer, XtPointer data) {
  auto *cbs = static_cast<XbaeMatrixDefaultActionCallbackStruct *>(data);
  note("default:" + std::to_string(cbs->row) + ":" + std::to_string(cbs->column));
}
void on_verify(Widget, XtPointer, XtPointer data) {
  auto *cbs = static_cast<XbaeMatrixModifyVerifyCallbackStruct *>(data);
  const XmTextVerifyCallbackStruct *v = cbs->verify;
  note("verify:" + std::to_string(cbs->reason) + ":" + std::to_string(cbs->row) + ":" + std::to_string(cbs->column) +
       ":" + std::string(v && v->text && v->text->ptr ? std::string(v->text->ptr, v->text->length) : ""));
}
void on_draw(Widget, XtPointer, XtPointer data) {
  auto *cbs = static_cast<XbaeMatrixDrawCellCallbackStruct *>(data);
  static std::string text;
  text = "d" + std::to_string(cbs->row) + "." + std::to_string(cbs->column);
  cbs->string = const_cast<char *>(text.c_str());
}
void on_button3(Widget, XtPointer, XEvent *event, Boolean *) {
  if (event->type == ButtonPress)
    note("handler:button" + std::to_string(event->xbutton.button));
}

// The client-area pixels of a window, read from its own device context.
std::vector<uint32_t> grab(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  const int w = r.right, h = r.bottom;
  std::vector<uint32_t> out(static_cast<size_t>(w > 0 && h > 0 ? w * h : 0));
  if (out.empty())
    return out;
  HDC dc = GetDC(hwnd);
  HDC mem = CreateCompatibleDC(dc);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  GdiFlush();
  std::memcpy(out.data(), bits, out.size() * 4);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(hwnd, dc);
  return out;
}

int differing(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
  if (a.size() != b.size())
    return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); i++)
    n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
  return n;
}

void check_layout_and_tables() {
  Widget m = make_matrix(true);
  CHECK(m != nullptr);
  if (!m)
    return;
  XbaeMatrixPart *p = XbaeMatrixPartOf(m);
  CHECK(XbaeMatrixNumRows(m) == kRows && XbaeMatrixNumColumns(m) == kColumns);
  // The table resources are consumed: getting them yields none.
  String **cells = reinterpret_cast<String **>(1);
  XtVaGetValues(m, XmNcells, &cells, 0);
  CHECK(cells == nullptr);
  CHECK(cell(m, 7, 3) == "r7c3");
  // Children: bars, fifteen clip windows, the edit field in the central one.
  CHECK(XtNameToWidget(m, "hsb") == p->horizontal_scroll_bar && XtNameToWidget(m, "vsb") == p->vertical_scroll_bar);
  int views = 0;
  for (Widget c = m->first_child; c; c = c->next_sibling)
    views += std::strcmp(c->name, "view") == 0;
  CHECK(views == 15);
  CHECK(p->text_field && p->text_field->parent == p->clips[2][2].window);
  CHECK(p->clips[0][0].window == nullptr);
  CHECK((GetWindowLongA(XtWidgetHwnd(p->clips[2][2].window), GWL_STYLE) & 0x8) != 0);
  XtPointer band = nullptr;
  XtVaGetValues(p->clips[2][3].window, XmNuserData, &band, 0);
  CHECK(reinterpret_cast<intptr_t>(band) == 2 * 4 + 3);
  XtVaSetValues(p->clips[2][2].window, XmNexposeCallback, (XtArgVal)0, 0);
  CHECK(std::strstr(XtLastMessage(), "exposeCallback: read-only") != nullptr);
  // 200 rows do not fit: the vertical bar shows, beside the scrolling band.
  CHECK(IsWindowVisible(XtWidgetHwnd(p->vertical_scroll_bar)));
  CHECK(p->layout.band_width[1] == p->column_positions[1] - p->column_positions[0]);
  // Automatic widths grew to the drawn texts: at least the widest label.
  XFontStruct *f = p->font;
  CHECK(p->automatic_widths && p->widths[0] >= XTextWidth(f, "units", 5));
  int bar = -1;
  XtVaGetValues(p->vertical_scroll_bar, XmNmaximum, &bar, 0);
  CHECK(bar == p->clips[2][2].range_height);
  // rows set to the same value keeps the tables and labels; another value
  // discards them.
  XtVaSetValues(m, XmNrows, (XtArgVal)kRows, 0);
  CHECK(p->cell_table && p->row_label_copy && cell(m, 7, 3) == "r7c3");
  XtVaSetValues(m, XmNrows, (XtArgVal)150, 0);
  CHECK(!p->cell_table && !p->row_label_copy && p->column_label_copy && cell(m, 7, 3).empty());
  CHECK(XbaeMatrixNumRows(m) == 150);
  // Callbacks cannot be set.
  XtVaSetValues(m, XmNdrawCellCallback, (XtArgVal)0, 0);
  CHECK(std::strstr(XtLastMessage(), "drawCellCallback: read-only") != nullptr);
  // Without a cell table a written text goes to the write callback only.
  XtAddCallback(m, XmNwriteCellCallback, on_write, nullptr);
  events.clear();
  XbaeMatrixSetCellValue(m, 3, 4, "hello");
  CHECK_EVENTS("write:108:3:4:hello");
  CHECK(cell(m, 3, 4).empty());
  // A draw-cell callback supplies the texts.
  XtAddCallback(m, XmNdrawCellCallback, on_draw, nullptr);
  CHECK(cell(m, 2, 5) == "d2.5");
  XtDestroyWidget(m);
  pump_idle(50);
}

void check_editing() {
  Widget m = make_matrix(true);
  if (!m)
    return;
  XbaeMatrixPart *p = XbaeMatrixPartOf(m);
  int r = -1, c = -1;
  XbaeMatrixGetCurrentCell(m, &r, &c);
  CHECK(r == 0 && c == 0); // none edited
  XtAddCallback(m, XmNenterCellCallback, on_enter, nullptr);
  XtAddCallback(m, XmNleaveCellCallback, on_leave, nullptr);
  XtAddCallback(m, XmNmodifyVerifyCallback, on_verify, nullptr);
  events.clear();
  CHECK(XbaeMatrixEditCell(m, 5, kColumns - 1));
  CHECK(enter_widget == board); // the enter callback gets the matrix's parent
  pump_idle(50);
  CHECK(IsWindowVisible(edit_hwnd(m)));
  char *value = XmTextGetString(p->text_field);
  CHECK(value && std::strcmp(value, "r5c11") == 0);
  XtFree(value);
  // The edit field lies inside the cell, in the central clip window.
  RECT er, vr;
  GetWindowRect(edit_hwnd(m), &er);
  GetWindowRect(XtWidgetHwnd(p->clips[2][2].window), &vr);
  CHECK(er.left >= vr.left && er.right <= vr.right + 1 && er.top >= vr.top);
  // Typing goes through the matrix's modify-verify callback.
  SendMessageA(edit_hwnd(m), EM_SETSEL, 5, 5);
  SendMessageA(edit_hwnd(m), WM_CHAR, 'z', 1);
  CHECK_EVENTS("enter:5:11", "verify:102:5:11:z");
  // Shift+Right on the last column: committed and entered again.
  key(m, VK_RIGHT, true);
  CHECK_EVENTS("leave:5:11:r5c11z", "enter:5:11");
  CHECK(cell(m, 5, kColumns - 1) == "r5c11z");
  // Plain Left and Right move the caret: no walk.
  key(m, VK_LEFT);
  CHECK_EVENTS();
  // Down past refused rows enters the first accepted one.
  CHECK(XbaeMatrixEditCell(m, 5, 3));
  events.clear();
  refused_rows = {6, 7};
  key(m, VK_DOWN);
  CHECK_EVENTS("leave:5:3:r5c3", "enter:6:3", "enter:7:3", "enter:8:3");
  XbaeMatrixGetCurrentCell(m, &r, &c);
  CHECK(r == 8 && c == 3);
  refused_rows.clear();
  // Commit with unmap while the leave callback refuses: false, field kept.
  XmTextSetString(p->text_field, "kept");
  refuse_leave = true;
  CHECK(!XbaeMatrixCommitEdit(m, 1));
  CHECK_EVENTS("leave:8:3:kept");
  XbaeMatrixGetCurrentCell(m, &r, &c);
  CHECK(r == 8 && c == 3 && IsWindowVisible(edit_hwnd(m)));
  value = XmTextGetString(p->text_field);
  CHECK(value && std::strcmp(value, "kept") == 0);
  XtFree(value);
  // Cancel without unmap reloads the cell's text; with unmap forgets it.
  XbaeMatrixCancelEdit(m, 0);
  value = XmTextGetString(p->text_field);
  CHECK(value && std::strcmp(value, "r8c3") == 0);
  XtFree(value);
  refuse_leave = false;
  CHECK(XbaeMatrixCommitEdit(m, 1));
  CHECK_EVENTS("leave:8:3:r8c3");
  CHECK(!IsWindowVisible(edit_hwnd(m)));
  XbaeMatrixGetCurrentCell(m, &r, &c);
  CHECK(r == 0 && c == 0);
  CHECK(XbaeMatrixCommitEdit(m, 0)); // nothing edited
  // Entering a cell far below scrolls it into the central window.
  CHECK(XbaeMatrixEditCell(m, 150, 6));
  const XbaeClip &central = p->clips[2][2];
  CHECK(p->row_positions[150] >= central.view_y &&
        p->row_positions[151] <= central.view_y + p->layout.band_height[2]);
  // A cell of the fixed column is edited in the fixed band's window.
  CHECK(XbaeMatrixEditCell(m, 150, 0));
  pump_idle(30);
  CHECK(IsWindowVisible(edit_hwnd(m)) && GetParent(edit_hwnd(m)) == XtWidgetHwnd(p->clips[2][1].window));
  CHECK(XbaeMatrixEditCell(m, 150, 6));
  pump_idle(30);
  CHECK(IsWindowVisible(edit_hwnd(m)) && GetParent(edit_hwnd(m)) == XtWidgetHwnd(central.window));
  // A dragged scroll bar hides the editor; the next report brings it back.
  HWND vsb = XtWidgetHwnd(p->vertical_scroll_bar);
  const int y_before = central.view_y;
  SendMessageA(XtWidgetHwnd(m), WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, central.view_y - central.min_y + 3),
               reinterpret_cast<LPARAM>(vsb));
  CHECK(p->editor_hidden && !IsWindowVisible(edit_hwnd(m)) && central.view_y == y_before + 3);
  SendMessageA(XtWidgetHwnd(m), WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(vsb));
  SendMessageA(XtWidgetHwnd(m), WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), reinterpret_cast<LPARAM>(vsb));
  CHECK(!p->editor_hidden && IsWindowVisible(edit_hwnd(m)));
  XbaeMatrixCancelEdit(m, 1);
  XbaeMatrixGetCurrentCell(m, &r, &c);
  CHECK(r == 0 && c == 0 && !IsWindowVisible(edit_hwnd(m)));
  XtDestroyWidget(m);
  pump_idle(50);
}

void check_mouse_and_selection() {
  Widget m = make_matrix(true);
  if (!m)
    return;
  XbaeMatrixPart *p = XbaeMatrixPartOf(m);
  XtAddCallback(m, XmNselectCellCallback, on_select, nullptr);
  XtAddCallback(m, XmNdefaultActionCallback, on_default, nullptr);
  XtAddEventHandler(m, ButtonPressMask, 0, on_button3, nullptr);
  XbaeMatrixMakeCellVisible(m, 40, 4);
  pump_idle(50);
  const XbaeClip &central = p->clips[2][2];
  HWND view = XtWidgetHwnd(central.window);
  const int x = p->column_positions[4] - central.view_x + 4, y = p->row_positions[40] - central.view_y + 4;
  events.clear();
  PostMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y + p->row_height));
  PostMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(x, y + p->row_height));
  PostMessageA(view, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  PostMessageA(view, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
  PostMessageA(view, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
  pump_idle(120);
  CHECK_EVENTS("select:40:4:1", "select:41:4:0", "default:40:4", "handler:button3");
  // Selection: one cell twice counts once; rows and columns; clearing.
  XbaeMatrixSelectCell(m, 2, 2);
  XbaeMatrixSelectCell(m, 2, 2);
  CHECK(XbaeMatrixGetNumSelected(m) == 1 && XbaeMatrixIsCellSelected(m, 2, 2));
  XbaeMatrixSelectRow(m, 3);
  CHECK(XbaeMatrixGetNumSelected(m) == 1 + kColumns && XbaeMatrixIsRowSelected(m, 3));
  CHECK(!XbaeMatrixIsColumnSelected(m, 2) && XbaeMatrixFirstSelectedRow(m) == 3);
  int fr = -1, fc = -1;
  XbaeMatrixFirstSelectedCell(m, &fr, &fc);
  CHECK(fr == 2 && fc == 2);
  XbaeMatrixDeselectCell(m, 3, 0);
  CHECK(XbaeMatrixGetNumSelected(m) == kColumns);
  CHECK(XbaeMatrixIsSelected(m, -1, -1) == 0 && XbaeMatrixIsSelected(m, kRows, 0) == 0);
  XbaeMatrixDeselectAll(m);
  CHECK(XbaeMatrixGetNumSelected(m) == 0 && !p->selection_table);
  XbaeMatrixFirstSelectedCell(m, &fr, &fc);
  CHECK(fr == -1 && fc == -1);
  XbaeMatrixSelectAll(m);
  CHECK(XbaeMatrixGetNumSelected(m) == kRows * kColumns);
  // Deleting every row empties the matrix and frees its tables.
  XbaeMatrixDeleteRows(m, 0, XbaeMatrixNumRows(m));
  CHECK(XbaeMatrixNumRows(m) == 0 && !p->cell_table && !p->selection_table && !p->row_label_copy);
  CHECK(XbaeMatrixGetNumSelected(m) == 0);
  pump_idle(50);
  XtDestroyWidget(m);
  pump_idle(50);
}

void check_add_rows_and_columns() {
  Widget m = make_matrix(true);
  if (!m)
    return;
  XbaeMatrixPart *p = XbaeMatrixPartOf(m);
  std::vector<unsigned char> shadows(kRows, 0);
  XtVaSetValues(m, XmNrowShadowTypes, shadows.data(), XmNgridType, (XtArgVal)2, 0);
  CHECK(p->row_shadows != nullptr);
  String texts[kColumns];
  for (int c = 0; c < kColumns; c++)
    texts[c] = const_cast<char *>("new");
  XbaeMatrixAddRows(m, kRows, texts, nullptr, nullptr, 3);
  CHECK(XbaeMatrixNumRows(m) == kRows + 3);
  CHECK(p->row_label_copy && std::strcmp(p->row_label_copy[kRows + 2], "") == 0 &&
        std::strcmp(p->row_label_copy[kRows - 1], "200") == 0);
  CHECK(cell(m, kRows + 1, 5) == "new" && cell(m, kRows - 1, 5) == "r199c5");
  // Drawing straight away, the new rows in view.
  XbaeMatrixMakeCellVisible(m, kRows + 2, 0);
  XbaeMatrixRefresh(m);
  pump_idle(50);
  CHECK(p->clips[2][2].view_y + p->layout.band_height[2] == p->total_height);
  // Inserted before a selection and given foregrounds: the selection moves
  // with its row, the new row takes the colours.
  XbaeMatrixSelectCell(m, 5, 1);
  Pixel red[kColumns];
  for (Pixel &px : red)
    px = RGB(200, 0, 0);
  XbaeMatrixAddRows(m, 0, nullptr, nullptr, red, 1);
  CHECK(cell(m, 0, 3).empty() && cell(m, 1, 3) == "r0c3");
  CHECK(XbaeMatrixIsCellSelected(m, 6, 1) && !XbaeMatrixIsCellSelected(m, 5, 1) && XbaeMatrixGetNumSelected(m) == 1);
  CHECK(p->foreground_table && p->foreground_table[0][2] == RGB(200, 0, 0) &&
        p->foreground_table[1][2] == XmManagerPartOf(m)->foreground);
  XbaeMatrixDeselectAll(m);
  // Deleting columns drops their texts, widths and labels.
  XbaeMatrixDeleteColumns(m, 1, 2);
  CHECK(XbaeMatrixNumColumns(m) == kColumns - 2 && cell(m, 1, 1) == "r0c3");
  CHECK(std::strcmp(p->column_label_copy[1], "Col 3\nunits") == 0);
  XbaeMatrixDeleteRows(m, 1, 1);
  CHECK(cell(m, 1, 1) == "r1c3" && std::strcmp(p->row_label_copy[1], "2") == 0);
  pump_idle(50);
  // Every shown band still draws its cells.
  for (int cb = 1; cb <= 2; cb++) {
    const auto px = grab(XtWidgetHwnd(p->clips[2][cb].window));
    int colours = 0;
    std::vector<uint32_t> seen;
    for (uint32_t v : px)
      if (std::find(seen.begin(), seen.end(), v & 0xFFFFFF) == seen.end() && seen.size() < 8)
        seen.push_back(v & 0xFFFFFF);
    colours = static_cast<int>(seen.size());
    CHECK(colours >= 3);
  }
  save_screenshot(XtWidgetHwnd(shell), "gui_xbaematrix_added.bmp");
  XtDestroyWidget(m);
  pump_idle(50);
}

// After a scroll by the bar (one row, then a few pixels sideways) every
// window of the scrolled bands shows what a full redraw of the same view
// shows.
void check_scroll_pixels() {
  Widget m = make_matrix(true);
  if (!m)
    return;
  XbaeMatrixPart *p = XbaeMatrixPartOf(m);
  XbaeMatrixRefresh(m); // automatic widths settled
  pump_idle(100);
  const int y0 = p->clips[2][2].view_y, x0 = p->clips[2][2].view_x;
  HWND vsb = XtWidgetHwnd(p->vertical_scroll_bar), hsb = XtWidgetHwnd(p->horizontal_scroll_bar);
  CHECK(vsb && hsb && IsWindowVisible(hsb));
  SendMessageA(XtWidgetHwnd(m), WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(vsb));
  SendMessageA(XtWidgetHwnd(m), WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(vsb));
  CHECK(p->clips[2][2].view_y == y0 + 2 * p->row_height);
  SendMessageA(XtWidgetHwnd(m), WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(hsb));
  CHECK(p->clips[2][2].view_x > x0 && p->clips[0][2].view_x == p->clips[2][2].view_x);
  XbaeMatrixScrollTo(m, p->clips[2][2].view_x + 7, p->clips[2][2].view_y + 5);
  pump_idle(100);
  const int windows[][2] = {{2, 0}, {2, 1}, {2, 2}, {0, 2}, {2, 3}};
  std::vector<std::vector<uint32_t>> scrolled;
  for (const auto &rc : windows)
    scrolled.push_back(grab(XtWidgetHwnd(p->clips[rc[0]][rc[1]].window)));
  save_screenshot(XtWidgetHwnd(shell), "gui_xbaematrix.bmp");
  XbaeMatrixRefresh(m);
  pump_idle(100);
  for (size_t k = 0; k < scrolled.size(); k++) {
    const auto full = grab(XtWidgetHwnd(p->clips[windows[k][0]][windows[k][1]].window));
    const int diff = differing(scrolled[k], full);
    CHECK(!full.empty() || p->clips[windows[k][0]][windows[k][1]].window->width == 0);
    CHECK(diff == 0);
    if (diff)
      dprintf(report_fd, "window %d,%d: %d pixels differ\n", windows[k][0], windows[k][1], diff);
  }
  // The scroll clamps at the end: the last column meets the band's edge
  // (twice: the columns first drawn by the first scroll widen to their texts).
  XbaeMatrixScrollTo(m, 1 << 20, 1 << 20);
  XbaeMatrixScrollTo(m, 1 << 20, 1 << 20);
  const XbaeClip &c = p->clips[2][2];
  CHECK(c.view_x + p->layout.band_width[2] == p->total_width - p->layout.band_width[3]);
  CHECK(c.view_y + p->layout.band_height[2] == p->total_height);
  int value = -1;
  XtVaGetValues(p->vertical_scroll_bar, XmNvalue, &value, 0);
  CHECK(value == c.view_y - c.min_y);
  XtDestroyWidget(m);
  pump_idle(50);
}

void on_resize(Widget, XtPointer, XtPointer data) {
  auto *cbs = static_cast<XbaeMatrixResizeCallbackStruct *>(data);
  note("resize:" + std::to_string(cbs->reason) + ":" + std::to_string(cbs->width) + "x" + std::to_string(cbs->height));
}

// Widths given in characters beyond the old 113-character sample, fixed
// columns beyond the columns, and the resize notice.
void check_widths_and_resize() {
  Widget m = make_matrix(true, "wide");
  if (!m)
    return;
  XbaeMatrixPart *p = XbaeMatrixPartOf(m);
  std::vector<uint16_t> widths(kColumns, 4);
  widths[2] = 150;
  XtVaSetValues(m, XmNcolumnWidths, widths.data(), 0);
  const int pad = 2 * (p->cell_margin_width + p->cell_shadow_thickness + p->cell_highlight_thickness);
  CHECK(!p->automatic_widths);
  CHECK(p->column_positions[3] - p->column_positions[2] == 150 * XTextWidth(p->font, "x", 1) + pad);
  XtVaSetValues(m, XmNfixedColumns, (XtArgVal)20, XmNtrailingFixedColumns, (XtArgVal)5, 0);
  CHECK(p->fixed_columns_used == kColumns && p->trailing_columns_used == 0);
  CHECK(p->layout.band_width[2] == 0 && p->layout.band_width[3] == 0);
  XbaeMatrixRefresh(m);
  XtVaSetValues(m, XmNfixedColumns, (XtArgVal)1, XmNtrailingFixedColumns, (XtArgVal)1, 0);
  CHECK(p->layout.band_width[3] == p->column_positions[kColumns] - p->column_positions[kColumns - 1]);
  XtAddCallback(m, XmNresizeCallback, on_resize, nullptr);
  events.clear();
  XtResizeWidget(m, 500, 300, m->border_width);
  pump_idle(50);
  CHECK(!events.empty() && events.front() == "resize:109:500x300");
  events.clear();
  CHECK(p->layout.frame_x + p->layout.frame_width + p->space + p->layout.v_bar_width <= 500);
  XtDestroyWidget(m);
  pump_idle(50);
}

// While redisplay is blocked nothing changes on the screen; releasing the
// last block with the flag redraws what was deferred.
void check_redisplay_block() {
  Widget m = make_matrix(true, "blocked");
  if (!m)
    return;
  XbaeMatrixPart *p = XbaeMatrixPartOf(m);
  XbaeMatrixRefresh(m);
  pump_idle(50);
  HWND central = XtWidgetHwnd(p->clips[2][2].window);
  const auto before = grab(central);
  const int row = XbaeFirstSpan(p->row_positions, p->rows, p->clips[2][2].view_y) + 1;
  const int column = XbaeFirstSpan(p->column_positions, p->columns, p->clips[2][2].view_x);
  XbaeMatrixDisableRedisplay(m);
  XbaeMatrixDisableRedisplay(m);
  XbaeMatrixSetCell(m, row, column, "###");
  XbaeMatrixScrollTo(m, p->clips[2][2].view_x, p->clips[2][2].view_y + 4);
  pump_idle(50);
  CHECK(differing(before, grab(central)) == 0);
  CHECK(p->deferred_redraws > 0);
  XbaeMatrixEnableRedisplay(m, 1);
  CHECK(differing(before, grab(central)) == 0); // one block left
  XbaeMatrixEnableRedisplay(m, 1);
  pump_idle(50);
  CHECK(differing(before, grab(central)) > 0);
  CHECK(cell(m, row, column) == "###");
  XtDestroyWidget(m);
  pump_idle(50);
}

// A matrix destroyed while its edit field sits in a fixed band's window.
void check_destroy_while_editing() {
  Widget m = make_matrix(true, "doomed");
  if (!m)
    return;
  CHECK(XbaeMatrixEditCell(m, 3, 0));
  pump_idle(30);
  XtDestroyWidget(m);
  pump_idle(80);
  CHECK(XtNameToWidget(board, "doomed") == nullptr);
}

void check_empty_matrix() {
  Widget m = XtVaCreateManagedWidget("empty", xbaeMatrixWidgetClass, board, 0);
  CHECK(m != nullptr);
  if (!m)
    return;
  XtWidgetGeometry in = {}, out = {};
  XtQueryGeometry(m, &in, &out);
  CHECK(out.width == 100 && out.height == 100);
  XbaeMatrixPart *p = XbaeMatrixPartOf(m);
  CHECK(!p->cell_table && p->current_row == -1 && XbaeMatrixGetCell(m, 0, 0) == nullptr);
  XbaeMatrixRefresh(m);
  XbaeMatrixSelectAll(m);
  CHECK(XbaeMatrixGetNumSelected(m) == 0);
  XtDestroyWidget(m);
  pump_idle(50);
}

} // namespace

int main() {
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)40, XtNy,
                            (XtArgVal)40, XtNwidth, (XtArgVal)600, XtNheight, (XtArgVal)380, XtNtitle,
                            (XtArgVal) "Matrix", 0);
  board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, shell, 0);
  build_texts();
  XtRealizeWidget(shell);
  pump_idle(200);
  check_layout_and_tables();
  check_editing();
  check_mouse_and_selection();
  check_add_rows_and_columns();
  check_scroll_pixels();
  check_widths_and_resize();
  check_redisplay_block();
  check_destroy_while_editing();
  check_empty_matrix();
  if (failures)
    dprintf(report_fd, "matrix checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
