// The matrix grid widget and its clip window class: resources and the
// tables recompute consumes into the matrix's own copies, sizes and band
// layout (through gui/logic/xbaelogic.cpp), the fifteen clip windows and
// their views, drawing of labels, cells, borders and the frame, scrolling
// by copying the still-visible part, the public cell, colour, row and
// column functions, and selection. Editing, keyboard traversal and the
// mouse are in xbaeedit.cpp.
//
// Canvas: one virtual surface; row labels at x 0..row-label width, column
// labels at y 0..column-label height, column j from column position j to
// j + 1, row i from row position i to i + 1. Bands: 4 column bands (row
// labels, fixed, scrolling, trailing fixed) times 4 row bands (column
// labels, fixed, scrolling, trailing fixed); each but the top-left corner
// has a clip window showing the canvas from its view point.
#include "xbaeintern.h"
#include "textenc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// --- Part, resources ------------------------------------------------------------

XbaeMatrixPart *XbaeMatrixPartOf(Widget w) {
  // Gives null for a null widget and for one of another class, so the public functions use the
  // result as their argument check.
  return w && XtIsSubclass(w, xbaeMatrixWidgetClass)
             ? static_cast<XbaeMatrixPart *>(XtFindClassPart(w, "XbaeMatrix"))
             : nullptr;
}

namespace {

// The callback list resources and where each is kept. The set and get functions try this table
// before the plain fields, and matrix_destroy frees the lists through it.
const XmListField matrix_lists[] = {
    {XmNdefaultActionCallback, offsetof(XbaeMatrixPart, default_action_callbacks)},
    {XmNdrawCellCallback, offsetof(XbaeMatrixPart, draw_cell_callbacks)},
    {XmNenterCellCallback, offsetof(XbaeMatrixPart, enter_cell_callbacks)},
    {XmNleaveCellCallback, offsetof(XbaeMatrixPart, leave_cell_callbacks)},
    {XmNmodifyVerifyCallback, offsetof(XbaeMatrixPart, modify_verify_callbacks)},
    {XmNprocessDragCallback, offsetof(XbaeMatrixPart, process_drag_callbacks)},
    {XmNresizeCallback, offsetof(XbaeMatrixPart, resize_callbacks)},
    {XmNselectCellCallback, offsetof(XbaeMatrixPart, select_cell_callbacks)},
    {XmNtraverseCellCallback, offsetof(XbaeMatrixPart, traverse_cell_callbacks)},
    {XmNwriteCellCallback, offsetof(XbaeMatrixPart, write_cell_callbacks)},
};

// Resources stored as plain values. Table resources such as XmNcells, XmNcolors or XmNcolumnWidths
// hold the caller's pointer just until the next XbaeRecompute, which copies the data and sets the
// field back to null.
const XtPlainField matrix_fields[] = {
    XT_FIELD(XbaeMatrixPart, XmNallowColumnResize, allow_column_resize),
    XT_FIELD(XbaeMatrixPart, XmNaltRowCount, alt_row_count),
    XT_FIELD(XbaeMatrixPart, XmNboldLabels, bold_labels),
    XT_FIELD(XbaeMatrixPart, XmNcellBackgrounds, cell_backgrounds),
    XT_FIELD(XbaeMatrixPart, XmNcellHighlightThickness, cell_highlight_thickness),
    XT_FIELD(XbaeMatrixPart, XmNcellMarginHeight, cell_margin_height),
    XT_FIELD(XbaeMatrixPart, XmNcellMarginWidth, cell_margin_width),
    XT_FIELD(XbaeMatrixPart, XmNcellShadowThickness, cell_shadow_thickness),
    XT_FIELD(XbaeMatrixPart, XmNcellShadowType, cell_shadow_type),
    XT_FIELD(XbaeMatrixPart, XmNcellShadowTypes, cell_shadow_types),
    XT_FIELD(XbaeMatrixPart, XmNcellUserData, cell_user_data),
    XT_FIELD(XbaeMatrixPart, XmNclipWindow, clip_window),
    XT_FIELD(XbaeMatrixPart, XmNcells, cells),
    XT_FIELD(XbaeMatrixPart, XmNcolors, colors),
    XT_FIELD(XbaeMatrixPart, XmNcolumnAlignments, column_alignments),
    XT_FIELD(XbaeMatrixPart, XmNcolumnLabelAlignments, column_label_alignments),
    XT_FIELD(XbaeMatrixPart, XmNcolumnLabelColor, column_label_color),
    XT_FIELD(XbaeMatrixPart, XmNcolumnLabels, column_labels),
    XT_FIELD(XbaeMatrixPart, XmNcolumnMaxLengths, column_max_lengths),
    XT_FIELD(XbaeMatrixPart, XmNcolumnShadowTypes, column_shadow_types),
    XT_FIELD(XbaeMatrixPart, XmNcolumnUserData, column_user_data),
    XT_FIELD(XbaeMatrixPart, XmNcolumnWidths, column_widths),
    XT_FIELD(XbaeMatrixPart, XmNcolumns, columns),
    XT_FIELD(XbaeMatrixPart, XmNdoubleClickInterval, double_click_interval),
    XT_FIELD(XbaeMatrixPart, XmNevenRowBackground, even_row_background),
    XT_FIELD(XbaeMatrixPart, XmNfill, fill),
    XT_FIELD(XbaeMatrixPart, XmNfixedColumns, fixed_columns),
    XT_FIELD(XbaeMatrixPart, XmNfixedRows, fixed_rows),
    XT_FIELD(XbaeMatrixPart, XmNgridLineColor, grid_line_color),
    XT_FIELD(XbaeMatrixPart, XmNgridType, grid_type),
    XT_FIELD(XbaeMatrixPart, XmNhighlightedCells, highlighted_cells),
    XT_FIELD(XbaeMatrixPart, XmNhorizontalScrollBar, horizontal_scroll_bar),
    XT_FIELD(XbaeMatrixPart, XmNhorizontalScrollBarDisplayPolicy, horizontal_scroll_bar_display_policy),
    XT_FIELD(XbaeMatrixPart, XmNleftColumn, left_column),
    XT_FIELD(XbaeMatrixPart, XmNoddRowBackground, odd_row_background),
    XT_FIELD(XbaeMatrixPart, XmNreverseSelect, reverse_select),
    XT_FIELD(XbaeMatrixPart, XmNrowLabelAlignment, row_label_alignment),
    XT_FIELD(XbaeMatrixPart, XmNrowLabelColor, row_label_color),
    XT_FIELD(XbaeMatrixPart, XmNrowLabels, row_labels),
    XT_FIELD(XbaeMatrixPart, XmNrowShadowTypes, row_shadow_types),
    XT_FIELD(XbaeMatrixPart, XmNrowUserData, row_user_data),
    XT_FIELD(XbaeMatrixPart, XmNrows, rows),
    XT_FIELD(XbaeMatrixPart, XmNscrollBarPlacement, scroll_bar_placement),
    XT_FIELD(XbaeMatrixPart, XmNselectScrollVisible, select_scroll_visible),
    XT_FIELD(XbaeMatrixPart, XmNselectedBackground, selected_background),
    XT_FIELD(XbaeMatrixPart, XmNselectedCells, selected_cells),
    XT_FIELD(XbaeMatrixPart, XmNselectedForeground, selected_foreground),
    XT_FIELD(XbaeMatrixPart, XmNshadowType, shadow_type),
    XT_FIELD(XbaeMatrixPart, XmNspace, space),
    XT_FIELD(XbaeMatrixPart, XmNtextBackground, text_background),
    XT_FIELD(XbaeMatrixPart, XmNtextField, text_field),
    XT_FIELD(XbaeMatrixPart, XmNtextTranslations, text_translations),
    XT_FIELD(XbaeMatrixPart, XmNtopRow, top_row),
    XT_FIELD(XbaeMatrixPart, XmNtrailingFixedColumns, trailing_fixed_columns),
    XT_FIELD(XbaeMatrixPart, XmNtrailingFixedRows, trailing_fixed_rows),
    XT_FIELD(XbaeMatrixPart, XmNverticalScrollBar, vertical_scroll_bar),
    XT_FIELD(XbaeMatrixPart, XmNverticalScrollBarDisplayPolicy, vertical_scroll_bar_display_policy),
    XT_FIELD(XbaeMatrixPart, XmNvisibleColumns, visible_columns),
    XT_FIELD(XbaeMatrixPart, XmNvisibleRows, visible_rows),
};

int matrix_initialize(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // Defaults in place before resource values arrive through matrix_set_values. Margin 5, shadow 2
  // and highlight 2 add up to 9 pixels on each side of a cell's text.
  p->alt_row_count = 1;
  p->cell_highlight_thickness = 2;
  p->cell_margin_height = 5;
  p->cell_margin_width = 5;
  p->cell_shadow_thickness = 2;
  p->cell_shadow_type = 1;
  p->grid_type = 1;
  p->horizontal_scroll_bar_display_policy = 1;
  p->row_label_alignment = 2;
  p->scroll_bar_placement = 3;
  p->select_scroll_visible = 1;
  p->shadow_type = 1;
  p->space = 6;
  p->vertical_scroll_bar_display_policy = 1;
  p->self = w;
  // No cell is being edited; 0 would name the first row and column.
  p->current_row = p->current_column = -1;
  w->tab_group = 1;
  // The cell font list is required: without one the creation fails. The label font list is
  // inherited too, but its result does not decide anything.
  if (!XtInheritFontLists(w, nullptr, &p->font_list, nullptr)) {
    XtReplaceFontList(&p->font_list, 0);
    return 0;
  }
  XtInheritFontLists(w, nullptr, &p->label_font, nullptr);
  return 1;
}

// Tries the callback lists first, then the resources that need more than a plain store, then the
// field table. Font lists go through XtReplaceFontList, so the field must not be assigned
// directly.
unsigned matrix_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XbaeMatrixPart *p = static_cast<XbaeMatrixPart *>(part);
  if (XmSetList(w, matrix_lists, part, id))
    return 1;
  if (id == XmNfontList) {
    XtReplaceFontList(&p->font_list, v);
    XmSetWidgetFont(w, XmFontListGetDefaultFont(p->font_list));
    return 1;
  }
  if (id == XmNlabelFont) {
    XtReplaceFontList(&p->label_font, v);
    return 1;
  }
  if (id == XmNrowLabelWidth) {
    // Kept in 16 bits, so the value is cut to that range here, and the get function writes back an
    // int16_t.
    p->row_label_width = static_cast<int16_t>(v);
    return 1;
  }
  return XtPlainSetValue(matrix_fields, XtNumber(matrix_fields), part, id, v);
}

int matrix_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XbaeMatrixPart *p = static_cast<XbaeMatrixPart *>(part);
  if (XmGetList(matrix_lists, part, id, a))
    return 1;
  if (id == XmNfontList || id == XmNlabelFont) {
    // Hands out the pointer to the matrix's own list, so the caller must not free it.
    XtStorePointer(a, id == XmNfontList ? p->font_list : p->label_font);
    return 1;
  }
  if (id == XmNrowLabelWidth) {
    if (a)
      *reinterpret_cast<int16_t *>(a) = p->row_label_width;
    return 1;
  }
  return XtPlainGetValue(matrix_fields, XtNumber(matrix_fields), part, id, a);
}

} // namespace

// --- Copies and tables ------------------------------------------------------------

namespace xbae {

// Takes the pointer by reference so that the table slot is null after the free. The row and column
// deletions pass it along to release the texts they remove.
void drop_text(char *&text) {
  std::free(text);
  text = nullptr;
}

// A null text is copied as an empty string, so a null result means the memory ran out. Callers own
// the copy and release it with free.
char *copy_text(const char *text) {
  const char *t = text ? text : "";
  const size_t n = std::strlen(t) + 1;
  char *c = static_cast<char *>(std::malloc(n));
  if (c)
    std::memcpy(c, t, n);
  return c;
}

// Labels: one allocation, the pointers then the texts ("" for a missing one).
char **copy_labels(const char *const *labels, int n) {
  if (!labels || n <= 0)
    return nullptr;
  // Two labels "ab" and null, with 8-byte pointers, need 16 + 3 + 1 = 20 bytes. The sizes must be
  // taken with the same "" replacement as the copy below, or the texts would not fit.
  size_t bytes = static_cast<size_t>(n) * sizeof(char *);
  for (int i = 0; i < n; i++)
    bytes += std::strlen(labels[i] ? labels[i] : "") + 1;
  char **copy = static_cast<char **>(std::malloc(bytes));
  if (!copy)
    return nullptr;
  // The texts start right behind the n pointers. One free of the array therefore releases
  // everything, and a single label must not be freed.
  char *at = reinterpret_cast<char *>(copy + n);
  for (int i = 0; i < n; i++) {
    const char *t = labels[i] ? labels[i] : "";
    const size_t len = std::strlen(t) + 1;
    std::memcpy(at, t, len);
    copy[i] = at;
    at += len;
  }
  return copy;
}

// Copies the elements byte by byte, so T must be a plain value type. An empty source or count
// gives null, which the drawing code reads as "use the default".
template <typename T> T *copy_array(const T *source, int n) {
  if (!source || n <= 0)
    return nullptr;
  T *copy = static_cast<T *>(std::malloc(static_cast<size_t>(n) * sizeof(T)));
  if (copy)
    std::memcpy(copy, source, static_cast<size_t>(n) * sizeof(T));
  return copy;
}

// rows and columns must be the size the table was allocated with, not the size wanted next,
// because the loop reads a slot for each of them.
void free_cell_table(XbaeMatrixPart *p, int rows, int columns) {
  if (!p->cell_table)
    return;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < columns; c++)
      std::free(p->cell_table[r][c]);
  XbaeTableFree(p->cell_table);
  p->cell_table = nullptr;
}

// Used when the number of rows or columns changed without the add or delete functions: the old
// tables no longer fit, so the contents are dropped and the selection count goes with them.
void free_cell_tables(XbaeMatrixPart *p, int rows, int columns) {
  free_cell_table(p, rows, columns);
  XbaeTableFree(p->foreground_table);
  XbaeTableFree(p->background_table);
  XbaeTableFree(p->cell_shadow_table);
  XbaeTableFree(p->selection_table);
  XbaeTableFree(p->highlight_table);
  p->foreground_table = p->background_table = nullptr;
  p->cell_shadow_table = p->selection_table = p->highlight_table = nullptr;
  p->selected_count = 0;
}

// After this the rows have no labels, and shadow_code falls through to the column shadows or the
// default type.
void free_row_arrays(XbaeMatrixPart *p) {
  std::free(p->row_label_copy);
  std::free(p->row_shadows);
  p->row_label_copy = nullptr;
  p->row_shadows = nullptr;
}

// automatic_widths is cleared along with the widths, because XbaeRecompute makes a fresh automatic
// array only when both are unset.
void free_column_arrays(XbaeMatrixPart *p) {
  std::free(p->column_label_copy);
  std::free(p->widths);
  std::free(p->column_shadows);
  std::free(p->column_alignment_copy);
  std::free(p->column_label_alignment_copy);
  p->column_label_copy = nullptr;
  p->widths = nullptr;
  p->column_shadows = p->column_alignment_copy = p->column_label_alignment_copy = nullptr;
  p->automatic_widths = 0;
}

// A full scan, for use after the selection table was replaced or changed shape.
// XbaeMatrixSelectCells keeps the count up to date by itself.
int count_selected(XbaeMatrixPart *p) {
  int n = 0;
  for (int r = 0; p->selection_table && r < p->rows; r++)
    for (int c = 0; c < p->columns; c++)
      n += p->selection_table[r][c] ? 1 : 0;
  return n;
}

// The edit field goes away without any callback.
void forget_current_cell(Widget w, XbaeMatrixPart *p) {
  // For a cell that is deleted or no longer exists: its typed text is dropped, since there is no
  // place left to store it. The cell is reset first, so nothing that runs while the field is
  // hidden still sees it as current.
  p->current_row = p->current_column = -1;
  p->editor_hidden = 0;
  XbaeHideEditField(w);
}

// --- Sizes and layout -----------------------------------------------------------------

int font_width(const void *font, const char *text, int length) {
  // Fits XTextWidth to the untyped measuring hook in XbaeMeasure. The cast drops const just for
  // the call.
  return XTextWidth(static_cast<XFontStruct *>(const_cast<void *>(font)), text, length);
}

XbaeMeasure measure(XbaeMatrixPart *p) {
  XbaeMeasure m;
  m.font = p->font;
  m.text_width = font_width;
  // The font is loaded in matrix_realize. A recompute before that leaves ascent and descent at the
  // defaults of the structure.
  if (p->font) {
    m.ascent = p->font->ascent;
    m.descent = p->font->descent;
  }
  return m;
}

Display *display_of(Widget w) { return w->app ? w->app->display : nullptr; }

// The frame's thickness lives in the manager part, and a widget without one counts as having no
// shadow.
int shadow_of(Widget w) {
  XmManagerPart *mp = XmManagerPartOf(w);
  return mp ? mp->shadow_thickness : 0;
}

void compute_sizes(XbaeMatrixPart *p) {
  // Both arrays must exist with one entry more than there are columns and rows, since they receive
  // the end edge of the last one as well.
  if (!p->column_positions || !p->row_positions)
    return;
  XbaeSizeInput in;
  in.rows = p->rows;
  in.columns = p->columns;
  in.row_labels = p->row_label_copy;
  in.column_labels = p->column_label_copy;
  in.widths = p->widths;
  in.automatic = p->automatic_widths;
  in.margin_width = p->cell_margin_width;
  in.margin_height = p->cell_margin_height;
  in.shadow_thickness = p->cell_shadow_thickness;
  in.highlight_thickness = p->cell_highlight_thickness;
  // The fixed counts are clamped in separate fields. The resources keep what the application set,
  // so the full count applies again once there are enough rows or columns.
  p->fixed_rows_used = p->fixed_rows;
  p->trailing_rows_used = p->trailing_fixed_rows;
  p->fixed_columns_used = p->fixed_columns;
  p->trailing_columns_used = p->trailing_fixed_columns;
  XbaeClampFixed(p->rows, &p->fixed_rows_used, &p->trailing_rows_used);
  XbaeClampFixed(p->columns, &p->fixed_columns_used, &p->trailing_columns_used);
  in.fixed_rows = p->fixed_rows_used;
  in.trailing_fixed_rows = p->trailing_rows_used;
  in.fixed_columns = p->fixed_columns_used;
  in.trailing_fixed_columns = p->trailing_columns_used;
  XbaeComputeSizes(in, measure(p), p->column_positions, p->row_positions, &p->sizes);
  // The results are also kept as single fields, which the drawing, scroll bar and band view code
  // reads. They must be refreshed with every change of the sizes.
  p->total_width = p->sizes.total_width;
  p->total_height = p->sizes.total_height;
  p->row_height = p->sizes.row_height;
  p->row_label_width_px = p->sizes.row_label_width;
  p->column_label_height = p->sizes.column_label_height;
}

bool window_shown(Widget view) {
  HWND hwnd = XtWidgetHwnd(view);
  // IsWindowVisible also looks at the parents, so a clip window of a hidden matrix counts as not
  // shown and no drawing is spent on it.
  return hwnd && IsWindowVisible(hwnd);
}

// Asks the bar for its preferred size and takes that thickness when the answer carries the
// matching bit; otherwise the present size is used. A missing bar takes no room.
int bar_thickness(Widget bar, bool vertical) {
  if (!bar)
    return 0;
  XtWidgetGeometry intention = {}, preferred = {};
  XtQueryGeometry(bar, &intention, &preferred);
  if (vertical)
    return preferred.request_mode & CWWidth ? preferred.width : bar->width;
  return preferred.request_mode & CWHeight ? preferred.height : bar->height;
}

void set_bar(Widget bar, int range, int page, int value, int increment) {
  if (!bar)
    return;
  // maximum first: setting it resets the slider size.
  XtVaSetValues(bar, XmNminimum, (XtArgVal)0, XmNmaximum, (XtArgVal)std::max(range, 1), XmNsliderSize,
                (XtArgVal)std::max(std::min(page, std::max(range, 1)), 1), XmNpageIncrement,
                (XtArgVal)std::max(page, 1), XmNincrement, (XtArgVal)std::max(increment, 1), XmNvalue,
                (XtArgVal)value, 0);
}

// A bar is mapped when it has both thickness and length in the layout. This is separate from
// managing it, as both bars stay managed the whole time.
void show_bars(Widget w, XbaeMatrixPart *p) {
  const XbaeLayout &l = p->layout;
  Widget vsb = p->vertical_scroll_bar, hsb = p->horizontal_scroll_bar;
  if (vsb) {
    if (l.v_bar_width > 0 && l.vsb_height > 0)
      XtMapWidget(vsb);
    else
      XtUnmapWidget(vsb);
  }
  if (hsb) {
    if (l.h_bar_height > 0 && l.hsb_width > 0)
      XtMapWidget(hsb);
    else
      XtUnmapWidget(hsb);
  }
  (void)w;
}

void update_bars(XbaeMatrixPart *p) {
  const XbaeClip &c = p->clips[2][2];
  // One arrow click moves by the average column or row. With a total width of 680, row labels of
  // 80 and 6 columns the step is 600 / 6 = 100.
  const int columns_inc = p->columns > 0 ? (p->total_width - p->row_label_width_px) / p->columns : 1;
  const int rows_inc = p->rows > 0 ? (p->total_height - p->column_label_height) / p->rows : 1;
  const XbaeLayout &l = p->layout;
  // The bars count from 0, so the view position is given relative to the minimum. scroll_handler
  // adds the same minimum back; the two must stay in step.
  if (p->vertical_scroll_bar && l.v_bar_width > 0 && l.vsb_height > 0)
    set_bar(p->vertical_scroll_bar, c.range_height, l.band_height[2], c.view_y - c.min_y, rows_inc);
  if (p->horizontal_scroll_bar && l.h_bar_height > 0 && l.hsb_width > 0)
    set_bar(p->horizontal_scroll_bar, c.range_width, l.band_width[2], c.view_x - c.min_x, columns_inc);
}

// Scroll limits and clamped positions; the band views follow.
void apply_limits(XbaeMatrixPart *p) {
  // Runs after the sizes or the layout changed: a view position that was valid before may now lie
  // past the end.
  const XbaeScrollLimits m = XbaeComputeScrollLimits(p->sizes, p->layout);
  XbaeClip &c = p->clips[2][2];
  c.min_x = m.min_x;
  c.min_y = m.min_y;
  c.range_width = m.range_width;
  c.range_height = m.range_height;
  // x and y are worked out before the loop, which also overwrites the central clip's own view
  // position.
  const int x = XbaeClampScroll(c.view_x, p->layout.band_width[2], m.min_x, m.range_width);
  const int y = XbaeClampScroll(c.view_y, p->layout.band_height[2], m.min_y, m.range_height);
  for (int rb = 0; rb < 4; rb++)
    for (int cb = 0; cb < 4; cb++) {
      XbaeClip &k = p->clips[rb][cb];
      // All windows get their view from the same central x and y, which keeps the labels and the
      // fixed bands lined up with the scrolling cells.
      k.view_x = XbaeBandView(cb, p->row_label_width_px, p->total_width, p->layout.band_width[3], x);
      k.view_y = XbaeBandView(rb, p->column_label_height, p->total_height, p->layout.band_height[3], y);
    }
}

} // namespace xbae

using namespace xbae;

void XbaeDrawFrame(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // The graphics contexts are made during realize, so there is nothing to draw with before that.
  if (!p || !w->window || !p->top_shadow_gc)
    return;
  const int thickness = shadow_of(w);
  const int type = p->shadow_type;
  if (type > 3 || thickness <= 0)
    return;
  Display *d = display_of(w);
  // Types 0 and 2 begin with the top shadow colour on the upper and left edges, types 1 and 3 with
  // the bottom shadow colour there.
  GC tl = type == 0 || type == 2 ? p->top_shadow_gc : p->bottom_shadow_gc;
  GC br = type == 0 || type == 2 ? p->bottom_shadow_gc : p->top_shadow_gc;
  int x = p->layout.frame_x, y = p->layout.frame_y;
  int fw = p->layout.frame_width, fh = p->layout.frame_height;
  // Draws one pixel ring per pass, moving in by one pixel on all sides, so width and height shrink
  // by 2. It stops early when the frame is too small for the full thickness.
  for (int k = 0; k < thickness && fw > 0 && fh > 0; k++) {
    // Types 2 and 3 swap colours halfway, which makes a groove or a ridge: at thickness 4 the
    // third ring starts the second half. At thickness 1 the middle would be ring 0, and k > 0
    // prevents a swap there.
    if ((type == 2 || type == 3) && k == thickness / 2 && k > 0)
      std::swap(tl, br);
    XDrawLine(d, w->window, tl, x, y, x + fw - 1, y);
    XDrawLine(d, w->window, tl, x, y, x, y + fh - 1);
    XDrawLine(d, w->window, br, x, y + fh - 1, x + fw - 1, y + fh - 1);
    XDrawLine(d, w->window, br, x + fw - 1, y, x + fw - 1, y + fh - 1);
    x++;
    y++;
    fw -= 2;
    fh -= 2;
  }
}

// The layout for a size (the widget's own for negative values), then
// limits, clip windows, bars and frame.
void XbaeLayoutMatrix(Widget w, int width, int height) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p)
    return;
  // Gathers all that the layout depends on. The sizes come from the last compute_sizes, so callers
  // that changed widths or counts must run that first.
  XbaeLayoutInput in;
  in.width = width >= 0 ? width : w->width;
  in.height = height >= 0 ? height : w->height;
  in.shadow = shadow_of(w);
  in.space = p->space;
  in.v_policy = p->vertical_scroll_bar_display_policy;
  in.h_policy = p->horizontal_scroll_bar_display_policy;
  Widget vsb = p->vertical_scroll_bar, hsb = p->horizontal_scroll_bar;
  in.v_managed = vsb && vsb->managed;
  in.h_managed = hsb && hsb->managed;
  in.v_bar_width = bar_thickness(vsb, true);
  in.h_bar_height = bar_thickness(hsb, false);
  in.placement = p->scroll_bar_placement;
  in.sizes = p->sizes;
  p->layout = XbaeComputeLayout(in);
  const XbaeLayout &l = p->layout;
  // The views must be right before the windows are configured below, since a size change can make
  // a window draw itself.
  apply_limits(p);
  p->skip_resize_notices = 0;
  // Clip windows follow the origin for every bar placement.
  const int ox = l.origin_x, oy = l.origin_y;
  for (int rb = 0; rb < 4; rb++) {
    for (int cb = 0; cb < 4; cb++) {
      XbaeClip &k = p->clips[rb][cb];
      if (!k.window)
        continue;
      const int bw = l.band_width[cb], bh = l.band_height[rb];
      // A band without width or height, such as one with no fixed rows, has its window unmapped.
      // to_canvas relies on this when it skips unmapped windows.
      if (bw > 0 && bh > 0) {
        const int x = ox + XbaeBandOrigin(cb, in.shadow, p->row_label_width_px, l.band_width);
        const int y = oy + XbaeBandOrigin(rb, in.shadow, p->column_label_height, l.band_height);
        // Set before the window is configured, so that whichever draw comes first repaints the
        // whole window and not just the part it was asked for.
        k.full_redraw = 1;
        XtConfigureWidget(k.window, x, y, bw, bh, 0);
        XtMapWidget(k.window);
      } else {
        XtUnmapWidget(k.window);
      }
    }
  }
  // Bars without room keep their old geometry. Those with room get position and size here, before
  // show_bars maps them and update_bars sets their range.
  if (vsb && l.v_bar_width > 0 && l.vsb_height > 0)
    XtConfigureWidget(vsb, l.vsb_x, l.vsb_y, l.v_bar_width, l.vsb_height, vsb->border_width);
  if (hsb && l.h_bar_height > 0 && l.hsb_width > 0)
    XtConfigureWidget(hsb, l.hsb_x, l.hsb_y, l.hsb_width, l.h_bar_height, hsb->border_width);
  show_bars(w, p);
  update_bars(p);
  if (l.v_bar_width > 0 || l.h_bar_height > 0)
    XbaeDrawFrame(w);
}

// Recompute: the table resources consumed into the matrix's own copies,
// sizes and positions, layout.
void XbaeRecompute(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p)
    return;
  // Negative counts from the resources are taken as 0, which the allocations and loops below
  // depend on.
  p->rows = std::max(p->rows, 0);
  p->columns = std::max(p->columns, 0);
  // last_rows and last_columns are the size the present tables were made for. The add and delete
  // functions update them along with the counts, so their reshaped tables do not look stale here.
  const bool rows_changed = p->rows != p->last_rows, columns_changed = p->columns != p->last_columns;
  if (rows_changed)
    free_row_arrays(p);
  if (columns_changed)
    free_column_arrays(p);
  if (rows_changed || columns_changed) {
    // Freed with the old size, because the new counts could run past the old tables or leave texts
    // behind.
    free_cell_tables(p, p->last_rows, p->last_columns);
    // The edited cell no longer exists in the smaller matrix, so its edit is dropped without a
    // leave callback.
    if (p->current_row >= p->rows || p->current_column >= p->columns)
      forget_current_cell(w, p);
  }
  std::free(p->column_positions);
  std::free(p->row_positions);
  p->column_positions = p->row_positions = nullptr;
  const int rows = p->rows, columns = p->columns;
  // Each table resource is taken over in the same way: the old copy is freed, the caller's data
  // copied and the resource set to null. Null then means "unchanged" at the next recompute, and
  // the caller's array is not read again.
  if (p->row_labels) {
    std::free(p->row_label_copy);
    p->row_label_copy = copy_labels(p->row_labels, rows);
    p->row_labels = nullptr;
  }
  if (p->column_labels) {
    std::free(p->column_label_copy);
    p->column_label_copy = copy_labels(p->column_labels, columns);
    p->column_labels = nullptr;
  }
  if (p->colors) {
    XbaeTableFree(p->foreground_table);
    p->foreground_table = XbaeTableCopy<Pixel>(p->colors, rows, columns);
    p->colors = nullptr;
  }
  if (p->cell_backgrounds) {
    XbaeTableFree(p->background_table);
    p->background_table = XbaeTableCopy<Pixel>(p->cell_backgrounds, rows, columns);
    p->cell_backgrounds = nullptr;
  }
  if (p->cells) {
    // The present counts are right here: a table of another size was already freed above.
    free_cell_table(p, rows, columns);
    p->cell_table = XbaeTableAlloc<char *>(rows, columns, nullptr);
    // A null row pointer gives a row of null texts, and a null text within a row becomes an empty
    // string. XbaeLookupCell treats both as empty.
    for (int r = 0; p->cell_table && r < rows; r++)
      for (int c = 0; c < columns; c++)
        p->cell_table[r][c] = p->cells[r] ? copy_text(p->cells[r][c]) : nullptr;
    p->cells = nullptr;
  }
  if (p->cell_shadow_types) {
    XbaeTableFree(p->cell_shadow_table);
    p->cell_shadow_table = XbaeTableCopy<unsigned char>(p->cell_shadow_types, rows, columns);
    p->cell_shadow_types = nullptr;
  }
  if (p->column_shadow_types) {
    std::free(p->column_shadows);
    p->column_shadows = copy_array(p->column_shadow_types, columns);
    p->column_shadow_types = nullptr;
  }
  if (p->row_shadow_types) {
    std::free(p->row_shadows);
    p->row_shadows = copy_array(p->row_shadow_types, rows);
    p->row_shadow_types = nullptr;
  }
  if (p->column_widths) {
    std::free(p->widths);
    p->widths = copy_array(p->column_widths, columns);
    // Widths given by the application are fixed: drawing a longer text no longer widens the
    // column.
    p->automatic_widths = 0;
    p->column_widths = nullptr;
  }
  if (p->selected_cells) {
    XbaeTableFree(p->selection_table);
    p->selection_table = XbaeTableCopy<unsigned char>(p->selected_cells, rows, columns);
    p->selected_cells = nullptr;
    // The application's table may mark any cells, so the count is taken from the new copy.
    p->selected_count = count_selected(p);
  }
  if (p->highlighted_cells) {
    XbaeTableFree(p->highlight_table);
    p->highlight_table = XbaeTableCopy<unsigned char>(p->highlighted_cells, rows, columns);
    p->highlighted_cells = nullptr;
  }
  if (p->column_label_alignments) {
    std::free(p->column_label_alignment_copy);
    p->column_label_alignment_copy = copy_array(p->column_label_alignments, columns);
    p->column_label_alignments = nullptr;
  }
  if (p->column_alignments) {
    std::free(p->column_alignment_copy);
    p->column_alignment_copy = copy_array(p->column_alignments, columns);
    p->column_alignments = nullptr;
  }
  // Without given widths the columns start at 0 and grow to the widest text as XbaeDrawCell meets
  // it.
  if (!p->widths && !p->automatic_widths && columns > 0) {
    p->widths = static_cast<uint16_t *>(std::calloc(static_cast<size_t>(columns), sizeof(uint16_t)));
    p->automatic_widths = p->widths != nullptr;
  }
  // One entry more than the count, because cell j reaches from position j to j + 1. Even an empty
  // matrix therefore has position 0, where its labels end.
  p->column_positions = static_cast<int *>(std::calloc(static_cast<size_t>(columns) + 1, sizeof(int)));
  p->row_positions = static_cast<int *>(std::calloc(static_cast<size_t>(rows) + 1, sizeof(int)));
  // Either both arrays exist or neither does. The users of the positions test for null and then do
  // nothing.
  if (!p->column_positions || !p->row_positions) {
    std::free(p->column_positions);
    std::free(p->row_positions);
    p->column_positions = p->row_positions = nullptr;
    return;
  }
  // Order matters: the positions come from the copies made above, and the layout needs the totals
  // computed here.
  compute_sizes(p);
  p->last_rows = rows;
  p->last_columns = columns;
  XbaeLayoutMatrix(w, -1, -1);
  // What the windows show may have changed with any resource.
  XbaeMatrixRefresh(w);
}

// --- Drawing ----------------------------------------------------------------------------

namespace xbae {

// The process-wide draw-cell record.
XbaeMatrixDrawCellCallbackStruct draw_record;
// A writable buffer rather than a literal, as the record hands out a plain char pointer. It is
// emptied again at each lookup in case a callback wrote to it.
char empty_text[1] = "";

// The most specific setting wins: the cell's own type, then the row's, then the column's, then the
// default for the matrix.
int shadow_code(XbaeMatrixPart *p, int row, int column) {
  if (p->cell_shadow_table)
    return p->cell_shadow_table[row][column];
  if (p->row_shadows)
    return p->row_shadows[row];
  if (p->column_shadows)
    return p->column_shadows[column];
  return p->cell_shadow_type;
}

} // namespace xbae

// row and column must be in range, since the tables are indexed unchecked. The record is shared by
// all matrices, and a draw callback that looks up another cell overwrites it.
XbaeMatrixDrawCellCallbackStruct *XbaeLookupCell(Widget w, int row, int column) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  XbaeMatrixDrawCellCallbackStruct &r = draw_record;
  // Margin, shadow and highlight count on both sides. With the defaults that is 2 * (5 + 2 + 2) =
  // 18, so a column 100 pixels wide reports 82 for its text.
  const int inset = 2 * (p->cell_margin_width + p->cell_shadow_thickness + p->cell_highlight_thickness);
  const int inset_y = 2 * (p->cell_margin_height + p->cell_shadow_thickness + p->cell_highlight_thickness);
  r.reason = XbaeDrawCellReason;
  r.row = row;
  r.column = column;
  r.width = p->column_positions ? p->column_positions[column + 1] - p->column_positions[column] - inset : 0;
  r.height = p->row_height - inset_y;
  r.type = XbaeString;
  XmManagerPart *mp = XmManagerPartOf(w);
  // Starting colours: a table when there is one, otherwise the matrix's own. Callbacks may replace
  // them, and XbaeDrawCell uses what is in the record afterwards.
  r.foreground = p->foreground_table ? p->foreground_table[row][column] : mp->foreground;
  r.background = p->background_table ? p->background_table[row][column] : w->background;
  r.shadow = static_cast<unsigned char>(shadow_code(p, row, column));
  // With draw callbacks the cell table is not consulted: the string starts out empty and the
  // callback supplies it. A callback that sets null gets the empty text, so callers can measure
  // the string without a test.
  if (p->draw_cell_callbacks) {
    empty_text[0] = 0;
    r.string = empty_text;
    XtCallCallbackList(w, p->draw_cell_callbacks, &r);
    if (!r.string)
      r.string = empty_text;
  } else {
    char *t = p->cell_table ? p->cell_table[row][column] : nullptr;
    empty_text[0] = 0;
    r.string = t ? t : empty_text;
  }
  return &r;
}

namespace xbae {

// Turns the code of a border plan into a graphics context; a code that is neither shadow gives the
// inverse one.
GC gc_of(XbaeMatrixPart *p, int which) {
  return which == XBAE_GC_TOP_SHADOW ? p->top_shadow_gc : which == XBAE_GC_BOTTOM_SHADOW ? p->bottom_shadow_gc
                                                                                          : p->inverse_gc;
}

// A text drawn with its top at y, cut to the characters that fit in avail.
void draw_text(Display *d, Window win, XbaeMatrixPart *p, int x, int y, int avail, int alignment, const char *text,
               int length) {
  if (!text || length <= 0 || avail <= 0)
    return;
  int width = XTextWidth(p->font, text, length);
  // Cut a character at a time, never inside a UTF-8 sequence.
  size_t chars = textenc_char_count(text, static_cast<size_t>(length));
  // Each round drops one whole character and measures again, until the text fits or nothing is
  // left. A text with no room for its first character is not drawn.
  while (length > 0 && width > avail && chars > 0) {
    length = static_cast<int>(textenc_prefix_bytes(text, static_cast<size_t>(length), --chars));
    width = XTextWidth(p->font, text, length);
  }
  if (length <= 0)
    return;
  // XDrawString takes the baseline, so the ascent is added to the top. The width used for
  // alignment is that of the text after cutting.
  XDrawString(d, win, p->normal_gc, x + XbaeAlignOffset(alignment, avail, width), y + p->ascent, text, length);
}

unsigned char column_alignment(XbaeMatrixPart *p, int column) {
  return p->column_alignment_copy ? p->column_alignment_copy[column] : 0;
}

} // namespace xbae

// One cell into one clip window (view: the canvas point at its top left).
void XbaeDrawCell(Widget w, XbaeClip &clip, int row, int column) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  Widget view = clip.window;
  if (!view || !view->window)
    return;
  // The strings and colours are read from the shared record, so no other lookup may come between
  // this call and their last use below.
  XbaeMatrixDrawCellCallbackStruct *cell = XbaeLookupCell(w, row, column);
  const char *text = cell->string;
  const int length = static_cast<int>(std::strlen(text));
  const int text_width = XTextWidth(p->font, text, length);
  // An automatic column that is too narrow for this text takes its width, limited to what 16 bits
  // hold. Moving the columns is left to XbaeRelayoutCheck, since callers are in the middle of a
  // loop over them.
  if (p->automatic_widths && p->widths && text_width > p->widths[column]) {
    p->widths[column] = static_cast<uint16_t>(std::min(text_width, 0xFFFF));
    p->relayout_needed = 1;
  }
  // The positions are out of date from here on. The remaining cells are still looked up and
  // measured, so one pass finds the widths of all visible texts, but nothing is drawn until the
  // new layout.
  if (p->relayout_needed)
    return;
  Display *d = display_of(w);
  Window win = view->window;
  // From canvas to window coordinates: a column at 300 in a window whose view starts at 220 is
  // drawn at x 80. Parts outside are cut off by the window.
  int x = p->column_positions[column] - clip.view_x;
  int y = p->row_positions[row] - clip.view_y;
  int cw = p->column_positions[column + 1] - p->column_positions[column];
  int ch = p->row_positions[row + 1] - p->row_positions[row];
  const XbaeBorderPlan plan = XbaeCellBorder(p->grid_type, cell->shadow, row, column, p->rows, p->columns);
  const int thickness = p->cell_shadow_thickness;
  // One ring of border per pass, moving inward. The plan names the sides to draw, but the cell
  // shrinks on all four, so the contents sit in the same place whichever sides are drawn.
  for (int pass = 0; pass < thickness && cw > 0 && ch > 0; pass++) {
    GC tl = gc_of(p, plan.top_left_gc), br = gc_of(p, plan.bottom_right_gc);
    if (XbaeEtchedSwapped(plan.code, thickness, pass))
      std::swap(tl, br);
    if (plan.sides & XBAE_SIDE_TOP)
      XDrawLine(d, win, tl, x, y, x + cw - 1, y);
    if (plan.sides & XBAE_SIDE_LEFT)
      XDrawLine(d, win, tl, x, y, x, y + ch - 1);
    if (plan.sides & XBAE_SIDE_BOTTOM)
      XDrawLine(d, win, br, x, y + ch - 1, x + cw - 1, y + ch - 1);
    if (plan.sides & XBAE_SIDE_RIGHT)
      XDrawLine(d, win, br, x + cw - 1, y, x + cw - 1, y + ch - 1);
    x++;
    y++;
    cw -= 2;
    ch -= 2;
  }
  if (cw <= 0 || ch <= 0)
    return;
  Pixel fg = cell->foreground, bg = cell->background;
  // Selection replaces the colours of the tables and of the draw callback, so a selected cell
  // looks the same whatever its own colours are.
  if (p->selection_table && p->selection_table[row][column]) {
    fg = p->selected_foreground;
    bg = p->selected_background;
  }
  // The normal context serves both the fill and the text, so its foreground is set each time. Code
  // that uses it later must not expect an earlier colour.
  XSetForeground(d, p->normal_gc, bg);
  XFillRectangle(d, win, p->normal_gc, x, y, static_cast<unsigned>(cw), static_cast<unsigned>(ch));
  XSetForeground(d, p->normal_gc, fg);
  const int hl = p->cell_highlight_thickness;
  // The current cell shows the edit field instead of its text. While a scroll bar drags,
  // editor_hidden makes this false and the text is drawn like that of the other cells.
  const bool edited = row == p->current_row && column == p->current_column && !p->editor_hidden && p->text_field;
  if (!edited) {
    draw_text(d, win, p, x + hl + p->cell_margin_width, y + hl + p->cell_margin_height,
              cw - 2 * (hl + p->cell_margin_width), column_alignment(p, column), text, length);
    return;
  }
  Widget tf = p->text_field;
  // The edit field is a child of the central clip window; over a cell of a
  // fixed band its control moves into that band's window.
  HWND field = XtWidgetHwnd(tf);
  if (field && GetParent(field) != win->hwnd)
    SetParent(field, win->hwnd);
  // The field covers the cell inside the border and highlight: with 96 pixels left and a highlight
  // of 2 it gets 92. The floor of 1 keeps the size positive in tiny cells.
  XtConfigureWidget(tf, x + hl, y + hl, std::max(cw - 2 * hl, 1), std::max(ch - 2 * hl, 1), 0);
  XtMapWidget(tf);
  if (HWND hwnd = XtWidgetHwnd(tf)) {
    // The focus is taken once after the cell was entered. Later refreshes, for example while
    // scrolling, must not pull it back from another window.
    if (p->focus_wanted) {
      p->focus_wanted = 0;
      SetFocus(hwnd);
    }
    // The clip window is made without WS_CLIPCHILDREN, so the fill above can paint over the
    // control; it is repainted at once.
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
  }
}

// A rectangle of one clip window in window coordinates (0 width or height:
// to the window's edge).
void XbaeDrawRect(Widget w, XbaeClip &clip, int x, int y, int width, int height) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // While redisplay is disabled the request is just counted. XbaeMatrixEnableRedisplay then
  // repaints everything instead of replaying single rectangles.
  if (p->redisplay_blocks > 0) {
    p->deferred_redraws++;
    return;
  }
  Widget view = clip.window;
  if (!view || !view->window || !p->normal_gc)
    return;
  // The flag means the contents no longer fit the layout, so any request grows to the whole
  // window: the zeros are widened to the edges just below.
  if (clip.full_redraw) {
    clip.full_redraw = 0;
    x = y = width = height = 0;
  }
  if (width == 0)
    width = view->width - x;
  if (height == 0)
    height = view->height - y;
  if (width <= 0 || height <= 0)
    return;
  Display *d = display_of(w);
  Window win = view->window;
  // From here on cx and cy are canvas coordinates, so one routine serves label, fixed and
  // scrolling windows alike; the view decides what each of them shows.
  int cx = x + clip.view_x, cy = y + clip.view_y;
  XSetForeground(d, p->normal_gc, XmManagerPartOf(w)->foreground);
  const int inset = p->cell_shadow_thickness + p->cell_highlight_thickness + p->cell_margin_width;
  const int rlw = p->row_label_width_px, clh = p->column_label_height;
  if (!p->row_positions || !p->column_positions)
    return;
  if (cx < rlw && p->row_label_copy) {
    // Starts at the first row that reaches into the rectangle and stops at the first one below it,
    // so the cost depends on the visible rows and not on the total.
    for (int i = XbaeFirstSpan(p->row_positions, p->rows, cy); i < p->rows && p->row_positions[i] < cy + height;
         i++) {
      const char *label = p->row_label_copy[i];
      // Each label repaints its own area, so that drawing it again leaves
      // the same pixels.
      XClearArea(d, win, -clip.view_x, p->row_positions[i] - clip.view_y, static_cast<unsigned>(std::max(rlw, 1)),
                 static_cast<unsigned>(std::max(p->row_height, 1)), 0);
      draw_text(d, win, p, inset - clip.view_x, p->row_positions[i] - clip.view_y, rlw - 2 * inset,
                p->row_label_alignment, label, static_cast<int>(std::strlen(label)));
    }
  }
  // Takes the label strip off the rectangle. With labels 80 wide, cx 0 and width 200 become cx 80
  // and width 120. A rectangle wholly inside the strip is done.
  if (cx < rlw) {
    if (cx + width <= rlw)
      return;
    width -= rlw - cx;
    cx = rlw;
  }
  if (cy < clh && p->column_label_copy) {
    const int line_height = p->font ? p->font->ascent + p->font->descent : 0;
    for (int j = XbaeFirstSpan(p->column_positions, p->columns, cx);
         j < p->columns && p->column_positions[j] < cx + width; j++) {
      // The text keeps the inset of a cell on its left, so that label and cell text line up. Just
      // one inset is taken from the room, which lets a label run up to the right edge.
      const int left = p->column_positions[j] + inset - clip.view_x;
      const int avail = p->column_positions[j + 1] - p->column_positions[j] - inset;
      const unsigned char align = p->column_label_alignment_copy ? p->column_label_alignment_copy[j] : 0;
      int top = -clip.view_y;
      // Clears the full height of the label strip, because a label can have several lines and is
      // drawn again even when a part of it was exposed.
      XClearArea(d, win, p->column_positions[j] - clip.view_x, top,
                 static_cast<unsigned>(std::max(p->column_positions[j + 1] - p->column_positions[j], 1)),
                 static_cast<unsigned>(std::max(clh, 1)), 0);
      // Draws one line per newline-separated part, moving down by the font height. "Net\nweight"
      // gives two lines; an empty label still runs once, with length 0, and draws nothing.
      for (const char *line = p->column_label_copy[j];;) {
        const char *end = std::strchr(line, '\n');
        const int len = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
        draw_text(d, win, p, left, top, avail, align, line, len);
        top += line_height;
        if (!end)
          break;
        line = end + 1;
      }
    }
  }
  // The same cut for the column labels. What remains of the rectangle contains cells only.
  if (cy < clh) {
    if (cy + height <= clh)
      return;
    height -= clh - cy;
    cy = clh;
  }
  for (int i = XbaeFirstSpan(p->row_positions, p->rows, cy); i < p->rows && p->row_positions[i] < cy + height; i++)
    for (int j = XbaeFirstSpan(p->column_positions, p->columns, cx);
         j < p->columns && p->column_positions[j] < cx + width; j++)
      XbaeDrawCell(w, clip, i, j);
}

// Clears before drawing, since places without a cell or label are not filled by XbaeDrawRect. The
// block test comes first, so that a disabled matrix keeps its old picture instead of going blank.
void XbaeRedrawWindow(Widget w, XbaeClip &clip) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!window_shown(clip.window))
    return;
  if (p->redisplay_blocks > 0) {
    p->deferred_redraws++;
    return;
  }
  XClearWindow(display_of(w), clip.window->window);
  clip.full_redraw = 1;
  XbaeDrawRect(w, clip, 0, 0, 0, 0);
}

void XbaeRelayoutCheck(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // Widths only grow: a few rounds settle every drawn text.
  for (int round = 0; p && p->relayout_needed && round < 8; round++) {
    // Cleared before the redraw, because the redraw may meet a still wider text and ask for
    // another round.
    p->relayout_needed = 0;
    // Turns the grown widths into new positions, then new windows, and only then draws again. Each
    // step reads the result of the one before.
    compute_sizes(p);
    XbaeLayoutMatrix(w, -1, -1);
    for (auto &band : p->clips)
      for (XbaeClip &clip : band)
        XbaeRedrawWindow(w, clip);
  }
}

void XbaeMatrixRefreshCell(Widget w, int row, int column) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // Callers may pass the current cell without a test: -1, -2 and indexes past the end are ignored.
  if (!p || row < 0 || column < 0 || row >= p->rows || column >= p->columns || !p->column_positions)
    return;
  const int left = p->column_positions[column], right = p->column_positions[column + 1];
  const int top = p->row_positions[row], bottom = p->row_positions[row + 1];
  for (auto &band : p->clips) {
    for (XbaeClip &clip : band) {
      Widget view = clip.window;
      if (!window_shown(view))
        continue;
      // Edges that merely touch do not overlap: a cell that ends at 200 is not visible in a view
      // that starts at 200.
      if (right <= clip.view_x || left >= clip.view_x + view->width || bottom <= clip.view_y ||
          top >= clip.view_y + view->height)
        continue;
      // A window that still waits for its full redraw is drawn as a whole, since a single cell
      // would leave the rest stale.
      if (clip.full_redraw)
        XbaeDrawRect(w, clip, 0, 0, 0, 0);
      else if (p->redisplay_blocks > 0)
        p->deferred_redraws++;
      else
        XbaeDrawCell(w, clip, row, column);
    }
  }
  XbaeRelayoutCheck(w);
}

void XbaeMatrixRefresh(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p)
    return;
  // One deferred request is enough to bring a full refresh later, whatever was asked for in
  // between.
  if (p->redisplay_blocks > 0) {
    p->deferred_redraws++;
    return;
  }
  for (auto &band : p->clips)
    for (XbaeClip &clip : band)
      XbaeRedrawWindow(w, clip);
  XbaeRelayoutCheck(w);
}

// --- Scrolling ----------------------------------------------------------------------------

namespace xbae {

// Moves the band's windows by the distance along one axis: the still-visible
// part copied, the uncovered strip cleared and drawn.
void scroll_band(Widget w, XbaeMatrixPart *p, bool horizontal, int position) {
  const int band = horizontal ? p->layout.band_width[2] : p->layout.band_height[2];
  // Read from a label window, but valid for the whole band, as its windows share the position. It
  // is taken before the loop because the loop changes it.
  const int old = horizontal ? p->clips[0][2].view_x : p->clips[2][0].view_y;
  const int distance = position - old;
  Display *d = display_of(w);
  for (int k = 0; k < 4; k++) {
    XbaeClip &clip = horizontal ? p->clips[k][2] : p->clips[2][k];
    const bool shown = window_shown(clip.window);
    // Copying needs old pixels that are visible, current and still partly in view. Otherwise the
    // window takes the new position and is redrawn, and a hidden one just remembers the position.
    if (!shown || std::abs(distance) > band || p->redisplay_blocks > 0 || clip.full_redraw) {
      if (horizontal)
        clip.view_x = position;
      else
        clip.view_y = position;
      XbaeRedrawWindow(w, clip);
      continue;
    }
    Widget view = clip.window;
    Window win = view->window;
    UpdateWindow(view->window->hwnd); // pending paints first, so that what is copied is current
    const int ww = view->width, wh = view->height, a = std::abs(distance);
    if (horizontal) {
      // For distance 30 in a window 200 wide, the pixels from x 30 move to 0 and the strip
      // 170..199 is new. For -30 the pixels from 0 move to 30 and the strip is 0..29.
      XCopyArea(d, win, win, p->normal_gc, distance > 0 ? a : 0, 0, static_cast<unsigned>(std::max(ww - a, 0)),
                static_cast<unsigned>(wh), distance > 0 ? 0 : a, 0);
      // Set after the copy and before the strip is drawn: pending paints above had to use the old
      // position, the strip needs the new one.
      clip.view_x = position;
      const int sx = distance > 0 ? ww - a : 0;
      XClearArea(d, win, sx, 0, static_cast<unsigned>(a), static_cast<unsigned>(wh), 0);
      XbaeDrawRect(w, clip, sx, 0, a, wh);
    } else {
      XCopyArea(d, win, win, p->normal_gc, 0, distance > 0 ? a : 0, static_cast<unsigned>(ww),
                static_cast<unsigned>(std::max(wh - a, 0)), 0, distance > 0 ? 0 : a);
      clip.view_y = position;
      const int sy = distance > 0 ? wh - a : 0;
      XClearArea(d, win, 0, sy, static_cast<unsigned>(ww), static_cast<unsigned>(a), 0);
      XbaeDrawRect(w, clip, 0, sy, ww, a);
    }
  }
}

} // namespace xbae

void XbaeMatrixScrollTo(Widget w, int x, int y) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p)
    return;
  XbaeClip &c = p->clips[2][2];
  // Any position may be asked for; it is brought into the scroll range first. A request that ends
  // up at the present position does no drawing.
  x = XbaeClampScroll(x, p->layout.band_width[2], c.min_x, c.range_width);
  y = XbaeClampScroll(y, p->layout.band_height[2], c.min_y, c.range_height);
  if (x == c.view_x && y == c.view_y)
    return;
  // The axes move one after the other, so a diagonal move copies twice. The bar is set to the
  // position less its minimum, as in update_bars.
  if (x != c.view_x) {
    scroll_band(w, p, true, x);
    XmScrollBarSetValueDeferred(p->horizontal_scroll_bar, x - c.min_x);
  }
  if (y != c.view_y) {
    scroll_band(w, p, false, y);
    XmScrollBarSetValueDeferred(p->vertical_scroll_bar, y - c.min_y);
  }
  // The edit field is a child window: it follows its cell.
  if (p->current_row >= 0 && !p->editor_hidden)
    XbaeMatrixRefreshCell(w, p->current_row, p->current_column);
  // The uncovered cells may hold texts wider than their automatic columns, so the layout is
  // checked once the scrolling is finished.
  XbaeRelayoutCheck(w);
}

// --- Class operations ---------------------------------------------------------------------

namespace {

void matrix_recompute(Widget w, void *, unsigned changed) {
  // Nothing is copied or laid out again when no resource changed.
  if (changed)
    XbaeRecompute(w);
}

int matrix_event(Widget w, XEvent *event) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  switch (event->type) {
  case Expose:
    XbaeDrawFrame(w);
    return 1;
  case MapNotify:
    // Realizing the tree maps every managed child: only the bars the
    // layout shows stay.
    show_bars(w, p);
    return 0;
  case ConfigureNotify: {
    // Tells the application the new size from the event. The layout itself follows in
    // matrix_resize.
    XbaeMatrixResizeCallbackStruct cbs = {XbaeResizeReason, event->xconfigure.width, event->xconfigure.height};
    if (p->resize_callbacks)
      XtCallCallbackList(w, p->resize_callbacks, &cbs);
    return 0;
  }
  case FocusIn:
    // Focus given to the matrix goes on to the edit field; with no cell being edited the call does
    // nothing.
    XbaeFocusEditField(w);
    return 0;
  default:
    return 0;
  }
}

void matrix_resize(Widget w) { XbaeLayoutMatrix(w, -1, -1); }

XtGeometryResult matrix_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  const int shadow = shadow_of(w);
  // Without positions the count is passed as 0, so that XbaePreferredSize does not read a missing
  // array.
  const int width = XbaePreferredSize(p->column_positions, p->column_positions ? p->columns : 0,
                                      p->visible_columns, shadow);
  const int height = XbaePreferredSize(p->row_positions, p->row_positions ? p->rows : 0, p->visible_rows, shadow);
  return XmAnswerGeometry(width, height, proposed, preferred);
}

int matrix_update(Widget, int, Widget) { return 1; }

void matrix_destroy(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  XtReplaceFontList(&p->font_list, 0);
  XtReplaceFontList(&p->label_font, 0);
  XmFreeLists(matrix_lists, p);
  // Freed with the counts of the last recompute, since the rows and columns resources may have
  // been changed after the tables were made.
  free_cell_tables(p, p->last_rows, p->last_columns);
  free_row_arrays(p);
  free_column_arrays(p);
  std::free(p->column_positions);
  std::free(p->row_positions);
  p->column_positions = p->row_positions = nullptr;
  Display *d = display_of(w);
  for (GC *gc : {&p->top_shadow_gc, &p->bottom_shadow_gc, &p->normal_gc, &p->inverse_gc}) {
    // The contexts go first and the font after them, as they were set up to use it. The fields are
    // nulled so that the drawing functions find nothing to use.
    XFreeGC(d, *gc);
    *gc = nullptr;
  }
  XFreeFont(d, p->font);
  p->font = nullptr;
}

void clip_expose(Widget view, XtPointer closure, XtPointer data) {
  Widget w = static_cast<Widget>(closure);
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  XmDrawingAreaCallbackStruct *cbs = static_cast<XmDrawingAreaCallbackStruct *>(data);
  XbaeClip *clip = XbaeClipOf(p, view);
  // The callback also needs its event, for the exposed rectangle.
  if (!clip || !cbs->event)
    return;
  const XExposeEvent &e = cbs->event->xexpose;
  // XbaeDrawRect reads a zero width or height as "to the edge", so an empty exposure must stop
  // here or it would repaint the window.
  if (e.width > 0 && e.height > 0)
    XbaeDrawRect(w, *clip, e.x, e.y, e.width, e.height);
  XbaeRelayoutCheck(w);
}

void clip_resize(Widget view, XtPointer closure, XtPointer) {
  Widget w = static_cast<Widget>(closure);
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // Lets a number of notices pass without drawing; each one used up lowers the counter.
  // XbaeLayoutMatrix sets it to 0.
  if (p->skip_resize_notices > 0) {
    p->skip_resize_notices--;
    return;
  }
  XbaeClip *clip = XbaeClipOf(p, view);
  if (!clip || !window_shown(view))
    return;
  // The whole window is drawn again, because the layout may have changed its view position as well
  // as its size.
  XbaeRedrawWindow(w, *clip);
  XbaeRelayoutCheck(w);
}

void scroll_handler(Widget bar, XtPointer closure, XtPointer data) {
  Widget w = static_cast<Widget>(closure);
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  const XmScrollBarCallbackStruct *cbs = static_cast<XmScrollBarCallbackStruct *>(data);
  // Before the scroll: during a drag the field is then already hidden and does not have to follow.
  // The final value change brings it back.
  XbaeEditorOnScroll(w, cbs->reason == XmCR_DRAG);
  const XbaeClip &c = p->clips[2][2];
  // Each bar moves its own axis and passes the present position for the other one.
  if (bar == p->horizontal_scroll_bar)
    XbaeMatrixScrollTo(w, cbs->value + c.min_x, c.view_y);
  else
    XbaeMatrixScrollTo(w, c.view_x, cbs->value + c.min_y);
}

// Children, colours, font and graphics contexts.
int matrix_realize(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!XtCreateMSWindow(w, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN))
    return 0;
  Display *d = display_of(w);
  bool ok = true;
  const char *names[2] = {"hsb", "vsb"};
  Widget *bars[2] = {&p->horizontal_scroll_bar, &p->vertical_scroll_bar};
  // The bars are made first and managed, but not mapped: the layout decides later which of them is
  // shown.
  for (int k = 0; k < 2; k++) {
    Widget bar = XtVaCreateWidget(names[k], xmScrollBarWidgetClass, w, XmNorientation,
                                  (XtArgVal)(k == 0 ? XmHORIZONTAL : XmVERTICAL), XmNminimum, (XtArgVal)0,
                                  XmNmaximum, (XtArgVal)1, XmNsliderSize, (XtArgVal)1, XtNmappedWhenManaged,
                                  (XtArgVal)0, 0);
    *bars[k] = bar;
    if (!bar) {
      ok = false;
      break;
    }
    XtAddCallback(bar, XmNdragCallback, scroll_handler, w);
    XtAddCallback(bar, XmNvalueChangedCallback, scroll_handler, w);
    XtManageChild(bar);
  }
  for (int rb = 0; ok && rb < 4; rb++) {
    for (int cb = 0; ok && cb < 4; cb++) {
      // The top-left corner, where row and column labels meet, has no window, which leaves
      // fifteen.
      if (rb == 0 && cb == 0)
        continue;
      Widget view = XtVaCreateWidget("view", xbaeWindowWidgetClass, w, XtNmappedWhenManaged, (XtArgVal)0,
                                     XmNuserData, (XtArgVal)(rb * 4 + cb), 0);
      // Stored before the test, and the number handed over as user data is row band times 4 plus
      // column band: the central window gets 2 * 4 + 2 = 10.
      p->clips[rb][cb].window = view;
      if (!view) {
        ok = false;
        break;
      }
      XtAddCallback(view, XmNexposeCallback, clip_expose, w);
      XtAddCallback(view, XmNresizeCallback, clip_resize, w);
    }
  }
  // Comes after the clip windows, because the field is a child of the central one and creation
  // fails without it.
  if (ok)
    ok = XbaeCreateEditField(w);
  if (ok) {
    XmPrimitivePart *tp = XmPrimitivePartOf(p->text_field);
    // The colours are taken from the edit field, so that drawn cells match the edited one.
    // Selected cells use the same pair the other way round.
    const Pixel fg = tp->foreground, bg = p->text_field->background;
    p->selected_foreground = bg;
    p->selected_background = fg;
    p->font = XLoadQueryFont(d, nullptr);
    ok = p->font != nullptr;
    if (ok) {
      p->ascent = p->font->ascent;
      XGCValues v = {};
      v.foreground = fg;
      v.background = bg;
      p->normal_gc = XCreateGC(d, w->window, GCForeground | GCBackground, &v);
      v.foreground = bg;
      v.background = fg;
      p->inverse_gc = XCreateGC(d, w->window, GCForeground | GCBackground, &v);
      v.foreground = tp->top_shadow_color;
      // The background of a shadow context is kept different from its foreground: when the shadow
      // colour equals the background, the text colour takes its place.
      v.background = tp->top_shadow_color == bg ? fg : bg;
      p->top_shadow_gc = XCreateGC(d, w->window, GCForeground | GCBackground, &v);
      v.foreground = tp->bottom_shadow_color;
      v.background = tp->bottom_shadow_color == bg ? fg : bg;
      p->bottom_shadow_gc = XCreateGC(d, w->window, GCForeground | GCBackground, &v);
      ok = p->normal_gc && p->inverse_gc && p->top_shadow_gc && p->bottom_shadow_gc;
    }
    if (ok) {
      // All contexts share the one loaded font, and the edit field gets it too, so a text keeps
      // its look when its cell is opened for editing.
      for (GC gc : {p->normal_gc, p->inverse_gc, p->top_shadow_gc, p->bottom_shadow_gc})
        XSetFont(d, gc, p->font->fid);
      if (HWND hwnd = XtWidgetHwnd(p->text_field))
        SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(p->font->fid), TRUE);
    }
  }
  if (!ok) {
    // Undoes whatever was made before the failure: contexts, font and then the children. The
    // children are destroyed one at a time from the front until the list is empty.
    for (GC *gc : {&p->top_shadow_gc, &p->bottom_shadow_gc, &p->normal_gc, &p->inverse_gc}) {
      XFreeGC(d, *gc);
      *gc = nullptr;
    }
    XFreeFont(d, p->font);
    p->font = nullptr;
    while (w->first_child)
      XtDestroyWidget(w->first_child);
    XtFormatWarning(w, "cannot make the matrix's children");
    return 0;
  }
  // Comes last, as the sizes need the font and the layout needs the windows. Resources set before
  // realize have their first real effect on the screen here.
  XbaeRecompute(w);
  return 1;
}

// The entries are matched by position, so a new operation must go in the place that
// _WidgetClassRec gives it; null marks one the class does not supply.
_WidgetClassRec matrix_class = {"XbaeMatrix", xmManagerWidgetClass, nullptr, sizeof(XbaeMatrixPart),
                                matrix_initialize, matrix_destroy, matrix_set_values, matrix_get_values,
                                matrix_recompute, matrix_realize, matrix_event, matrix_resize,
                                matrix_query_geometry, nullptr, matrix_update};

// --- Clip window ----------------------------------------------------------------------------

const XmListField window_lists[] = {
    {XmNexposeCallback, offsetof(XbaeWindowPart, expose_callbacks)},
    {XmNresizeCallback, offsetof(XbaeWindowPart, resize_callbacks)},
};

XbaeWindowPart *window_part(Widget w) { return static_cast<XbaeWindowPart *>(XtFindClassPart(w, "XbaeWindow")); }

int window_initialize(Widget w) {
  // Clip windows are no stops for keyboard traversal. Without a border, the size given by the
  // layout is all drawing area.
  w->traversal_on = 0;
  w->tab_group = 0;
  w->border_width = 0;
  return 1;
}

unsigned window_set_values(Widget w, void *part, XtResourceId id, XtArgVal) {
  return XmSetList(w, window_lists, part, id);
}

int window_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  return XmGetList(window_lists, part, id, a);
}

void window_destroy(Widget w) { XmFreeLists(window_lists, window_part(w)); }

int window_realize(Widget w) {
  XSetWindowAttributes a;
  std::memset(&a, 0, sizeof a);
  a.style = WS_CHILD | WS_CLIPSIBLINGS | 0x8;
  XtCreateWindow(w, 0, nullptr, XtWAStyle, &a);
  // The result of the creation is judged by whether the widget now has a window.
  return w->window ? 1 : 0;
}

int window_event(Widget w, XEvent *event) {
  XbaeWindowPart *p = window_part(w);
  // Both events leave as callbacks with the same record and differ in reason and list. The matrix
  // hooks clip_expose and clip_resize to them, so this class knows nothing about cells.
  if (event->type == Expose || event->type == ConfigureNotify) {
    XmDrawingAreaCallbackStruct cbs = {event->type == Expose ? XmCR_EXPOSE : XmCR_RESIZE, event, w->window};
    XtCallbackList list = event->type == Expose ? p->expose_callbacks : p->resize_callbacks;
    if (list)
      XtCallCallbackList(w, list, &cbs);
    return 1;
  }
  return 0;
}

// The edit field is a child of the central clip window.
int window_update(Widget, int, Widget) { return 1; }

_WidgetClassRec window_class = {"XbaeWindow", xmPrimitiveWidgetClass, nullptr, sizeof(XbaeWindowPart),
                                window_initialize, window_destroy, window_set_values, window_get_values, nullptr,
                                window_realize, window_event, nullptr, nullptr, nullptr, window_update};

} // namespace

WidgetClass xbaeMatrixWidgetClass = &matrix_class;
WidgetClass xbaeWindowWidgetClass = &window_class;

// Finds the record by comparing windows. The corner has no window, and a null view was turned away
// first, so it cannot match.
XbaeClip *XbaeClipOf(XbaeMatrixPart *p, Widget view) {
  if (!p || !view)
    return nullptr;
  for (auto &band : p->clips)
    for (XbaeClip &clip : band)
      if (clip.window == view)
        return &clip;
  return nullptr;
}

Widget XbaeCreateMatrix(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xbaeMatrixWidgetClass, parent, args, n);
}

// --- Cells, refresh, counts ---------------------------------------------------------------

namespace {
bool in_range(XbaeMatrixPart *p, int row, int column) {
  // Tests the part pointer too, so callers can pass the result of XbaeMatrixPartOf unchecked.
  return p && row >= 0 && column >= 0 && row < p->rows && column < p->columns;
}
} // namespace

void XbaeMatrixSetCellValue(Widget w, int row, int column, const char *value) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!in_range(p, row, column))
    return;
  // The matrix's own table takes the value when there is one; otherwise the application keeps the
  // data and is told through the write callbacks. Nothing is redrawn here, that is left to the
  // caller.
  if (p->cell_table) {
    // The copy is made before the old text is freed. If memory runs out the old text stays, and a
    // value that points into the old text is still read correctly.
    char *copy = copy_text(value);
    if (!copy)
      return;
    std::free(p->cell_table[row][column]);
    p->cell_table[row][column] = copy;
    return;
  }
  XbaeMatrixWriteCellCallbackStruct cbs = {XbaeWriteCellReason, row, column, XbaeString, const_cast<char *>(value)};
  if (p->write_cell_callbacks)
    XtCallCallbackList(w, p->write_cell_callbacks, &cbs);
}

void XbaeMatrixSetUtf8Input(Widget w, int on) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p)
    return;
  // Remembered in the part, because XbaeCreateEditField applies it to a field that does not exist
  // yet.
  p->utf8_input = on ? 1 : 0;
  if (p->text_field)
    XmTextSetUtf8Input(p->text_field, p->utf8_input);
}

void XbaeMatrixSetCell(Widget w, int row, int column, const char *value) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!in_range(p, row, column))
    return;
  // Stored first, so that the refresh looks up the new value.
  XbaeMatrixSetCellValue(w, row, column, value);
  XbaeMatrixRefreshCell(w, row, column);
}

String XbaeMatrixGetCell(Widget w, int row, int column) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!in_range(p, row, column))
    return nullptr;
  // The pointer is the matrix's own text or the draw callback's, not a copy. The next change of
  // the cell can free it, so a caller that keeps the text must copy it.
  return XbaeLookupCell(w, row, column)->string;
}

void XbaeMatrixDisableRedisplay(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p)
    return;
  // Calls nest. The count of deferred requests starts anew with the outermost one, so that older
  // requests cause no refresh.
  if (p->redisplay_blocks++ == 0)
    p->deferred_redraws = 0;
}

void XbaeMatrixEnableRedisplay(Widget w, Boolean redisplay) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // An enable without a matching disable is ignored, which keeps the block count from going below
  // 0.
  if (!p || p->redisplay_blocks <= 0)
    return;
  // The outermost enable decides: it repaints once if asked to and if something was held back.
  // With redisplay 0 the requests are dropped, and the caller must refresh later.
  if (--p->redisplay_blocks == 0 && redisplay && p->deferred_redraws > 0)
    XbaeMatrixRefresh(w);
}

int XbaeMatrixNumRows(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  return p ? p->rows : 0;
}
int XbaeMatrixNumColumns(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  return p ? p->columns : 0;
}
int XbaeMatrixVisibleRows(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // The value of the resource, not the number of rows that the present window has room for.
  return p ? p->visible_rows : 0;
}
int XbaeMatrixVisibleColumns(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  return p ? p->visible_columns : 0;
}
int XbaeMatrixIsRowVisible(Widget, int) { return 1; }

void XbaeMatrixResetColumnWidths(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p || !p->widths)
    return;
  // With no widths and the automatic flag off, XbaeRecompute makes a new zeroed automatic array.
  // Widths given by the application are lost as well, and the columns then grow to fit their
  // texts.
  std::free(p->widths);
  p->widths = nullptr;
  p->automatic_widths = 0;
  XbaeRecompute(w);
  XbaeMatrixRefresh(w);
}

// --- Colours ---------------------------------------------------------------------------------

namespace {

Pixel **colour_table(Widget w, XbaeMatrixPart *p, bool foreground) {
  // A reference to the field in the part, so that a table made here stays with the matrix.
  Pixel **&table = foreground ? p->foreground_table : p->background_table;
  if (!table)
    table = XbaeTableAlloc<Pixel>(p->rows, p->columns, foreground ? XmManagerPartOf(w)->foreground : w->background);
  return table;
}

void set_cell_colour(Widget w, int row, int column, Pixel color, bool foreground) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!in_range(p, row, column))
    return;
  Pixel **table = colour_table(w, p, foreground);
  if (!table)
    return;
  // The table is written before the refresh, which reads it through XbaeLookupCell.
  table[row][column] = color;
  XbaeMatrixRefreshCell(w, row, column);
}

void set_row_colours(Widget w, int position, const Pixel *colors, int count, bool foreground) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p || !colors || position < 0 || position >= p->rows || count <= 0)
    return;
  Pixel **table = colour_table(w, p, foreground);
  if (!table)
    return;
  // One colour per row, used for all its columns. With 10 rows, position 8 and 5 colours, just the
  // first 2 are used.
  for (int k = 0; k < count && position + k < p->rows; k++)
    for (int c = 0; c < p->columns; c++)
      table[position + k][c] = colors[k];
  XbaeMatrixRefresh(w);
}

void set_column_colours(Widget w, int position, const Pixel *colors, int count, bool foreground) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p || !colors || position < 0 || position >= p->columns || count <= 0)
    return;
  Pixel **table = colour_table(w, p, foreground);
  if (!table)
    return;
  // One colour per column, repeated in each row; colours past the last column are ignored. One
  // refresh at the end replaces a redraw per cell.
  for (int r = 0; r < p->rows; r++)
    for (int k = 0; k < count && position + k < p->columns; k++)
      table[r][position + k] = colors[k];
  XbaeMatrixRefresh(w);
}

} // namespace

void XbaeMatrixSetCellColor(Widget w, int row, int column, Pixel color) { set_cell_colour(w, row, column, color, true); }
void XbaeMatrixSetCellBackground(Widget w, int row, int column, Pixel color) {
  set_cell_colour(w, row, column, color, false);
}
void XbaeMatrixSetRowColors(Widget w, int position, const Pixel *colors, int count) {
  set_row_colours(w, position, colors, count, true);
}
void XbaeMatrixSetRowBackgrounds(Widget w, int position, const Pixel *colors, int count) {
  set_row_colours(w, position, colors, count, false);
}
void XbaeMatrixSetColumnColors(Widget w, int position, const Pixel *colors, int count) {
  set_column_colours(w, position, colors, count, true);
}
void XbaeMatrixSetColumnBackgrounds(Widget w, int position, const Pixel *colors, int count) {
  set_column_colours(w, position, colors, count, false);
}

// --- Rows and columns -------------------------------------------------------------------------

void XbaeMatrixAddRows(Widget w, int position, String *texts, String *, Pixel *colors, int count) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // position may equal the number of rows, which appends. Other positions put the new rows in
  // front of the row now there.
  if (!p || position < 0 || position > p->rows || count <= 0)
    return;
  const int rows = p->rows, columns = p->columns;
  bool ok = true;
  // Without a table and without texts the cells come from the draw callbacks, so no table is made.
  // When texts are given, one is made.
  if ((p->cell_table || texts) && columns > 0) {
    // Every new text is the matrix's own copy.
    char ***grown = XbaeTableInsertRows<char *>(p->cell_table, rows, columns, position, count, nullptr, nullptr, &ok);
    // The cell table is grown first, so a failure here returns with the matrix unchanged.
    if (!ok)
      return;
    p->cell_table = grown;
    // texts holds one row of strings, one per column, and each new row gets its own copies of the
    // same strings.
    for (int r = position; texts && r < position + count; r++)
      for (int c = 0; c < columns; c++)
        p->cell_table[r][c] = texts[c] ? copy_text(texts[c]) : nullptr;
  }
  XmManagerPart *mp = XmManagerPartOf(w);
  // A table that cannot grow is dropped (drawing then uses the defaults),
  // so that none is left short.
  auto grow = [&](auto **table, auto fill, const auto *values) {
    bool grown = true;
    auto **result = XbaeTableInsertRows(table, rows, columns, position, count, fill, values, &grown);
    if (grown)
      return result;
    XbaeTableFree(table);
    return static_cast<decltype(result)>(nullptr);
  };
  if ((p->foreground_table || colors) && columns > 0) {
    // Given colours need a table, so one in the default colour is made for the existing rows. had
    // is noted beforehand: if that allocation fails while there are rows, the new colours are left
    // out.
    const bool had = p->foreground_table != nullptr || rows == 0;
    if (!p->foreground_table)
      p->foreground_table = XbaeTableAlloc<Pixel>(rows, columns, mp->foreground);
    if (p->foreground_table || had)
      p->foreground_table = grow(p->foreground_table, static_cast<Pixel>(mp->foreground),
                                 static_cast<const Pixel *>(colors));
  }
  if (p->background_table)
    p->background_table =
        grow(p->background_table, static_cast<Pixel>(w->background), static_cast<const Pixel *>(nullptr));
  const unsigned char zero = 0;
  // The new rows start with zero in these tables, so they are neither selected nor highlighted. A
  // table that does not exist is not created.
  for (unsigned char ***table : {&p->cell_shadow_table, &p->selection_table, &p->highlight_table})
    if (*table)
      *table = grow(*table, zero, static_cast<const unsigned char *>(nullptr));
  p->selected_count = 0;
  // The row labels and row shadows grow with the rows (empty labels, the
  // default cell shadow), so that drawing never reads past them.
  if (p->row_label_copy) {
    const char **labels = static_cast<const char **>(std::malloc(static_cast<size_t>(rows + count) * sizeof(char *)));
    char **copy = nullptr;
    if (labels) {
      // With 3 rows and 2 added at position 1, row 0 keeps its label, rows 1 and 2 get empty ones,
      // and rows 3 and 4 take the old labels 1 and 2.
      for (int r = 0; r < rows + count; r++)
        labels[r] = r < position ? p->row_label_copy[r] : r < position + count ? "" : p->row_label_copy[r - count];
      // The pointers still lead into the old block, so the new copy must be complete before that
      // block is freed below.
      copy = copy_labels(labels, rows + count);
      std::free(labels);
    }
    std::free(p->row_label_copy);
    p->row_label_copy = copy;
  }
  if (p->row_shadows) {
    unsigned char *grown = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(rows + count)));
    if (grown) {
      for (int r = 0; r < rows + count; r++)
        grown[r] = r < position ? p->row_shadows[r]
                   : r < position + count ? p->cell_shadow_type
                                          : p->row_shadows[r - count];
    }
    std::free(p->row_shadows);
    p->row_shadows = grown;
  }
  // The edited cell moves with its row: row 4 becomes 7 when 3 rows go in at position 2. With no
  // cell current the value is negative and stays as it is.
  if (p->current_row >= position)
    p->current_row += count;
  // Both counts are set together, so XbaeRecompute sees no change and keeps the tables that were
  // just grown.
  p->rows = rows + count;
  p->last_rows = p->rows;
  p->selected_count = count_selected(p);
  XbaeRecompute(w);
}

void XbaeMatrixDeleteRows(Widget w, int position, int count) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p || position < 0 || position >= p->rows || count <= 0)
    return;
  // Cut to the rows that exist: with 10 rows, position 8 and count 5, two rows go.
  count = std::min(count, p->rows - position);
  const int rows = p->rows, columns = p->columns;
  // An edit in a deleted row is dropped without callbacks; one below the gap moves up with its
  // row. A cell above it is not touched.
  if (p->current_row >= position && p->current_row < position + count)
    forget_current_cell(w, p);
  else if (p->current_row >= position + count)
    p->current_row -= count;
  bool ok = true;
  // The texts of the deleted rows belong to the matrix, so drop_text frees them. The other tables
  // hold plain values and pass no release function.
  p->cell_table = XbaeTableDeleteRows<char *>(p->cell_table, rows, columns, position, count, drop_text, &ok);
  p->foreground_table = XbaeTableDeleteRows<Pixel>(p->foreground_table, rows, columns, position, count, nullptr, &ok);
  p->background_table = XbaeTableDeleteRows<Pixel>(p->background_table, rows, columns, position, count, nullptr, &ok);
  p->cell_shadow_table =
      XbaeTableDeleteRows<unsigned char>(p->cell_shadow_table, rows, columns, position, count, nullptr, &ok);
  p->selection_table =
      XbaeTableDeleteRows<unsigned char>(p->selection_table, rows, columns, position, count, nullptr, &ok);
  p->highlight_table =
      XbaeTableDeleteRows<unsigned char>(p->highlight_table, rows, columns, position, count, nullptr, &ok);
  // Takes pointers out of the array only. The label texts share one block with it and are freed
  // together with the array.
  XbaeArrayRemove(p->row_label_copy, rows, position, count);
  XbaeArrayRemove(p->row_shadows, rows, position, count);
  p->rows = rows - count;
  p->last_rows = p->rows;
  // With no rows left the row arrays serve no purpose. Rows added later start without labels or
  // row shadows.
  if (p->rows == 0)
    free_row_arrays(p);
  // The table lost rows, so the count is taken again; the recompute then rebuilds the positions
  // and redraws.
  p->selected_count = count_selected(p);
  XbaeRecompute(w);
}

void XbaeMatrixDeleteColumns(Widget w, int position, int count) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p || position < 0 || position >= p->columns || count <= 0)
    return;
  // Cut in the same way as for rows, so the range deleted below lies inside the tables.
  count = std::min(count, p->columns - position);
  const int rows = p->rows, columns = p->columns;
  // The edited cell is dropped with its column, or moves left by the number of columns removed in
  // front of it.
  if (p->current_column >= position && p->current_column < position + count)
    forget_current_cell(w, p);
  else if (p->current_column >= position + count)
    p->current_column -= count;
  bool ok = true;
  p->cell_table = XbaeTableDeleteColumns<char *>(p->cell_table, rows, columns, position, count, drop_text, &ok);
  p->foreground_table =
      XbaeTableDeleteColumns<Pixel>(p->foreground_table, rows, columns, position, count, nullptr, &ok);
  p->background_table =
      XbaeTableDeleteColumns<Pixel>(p->background_table, rows, columns, position, count, nullptr, &ok);
  p->cell_shadow_table =
      XbaeTableDeleteColumns<unsigned char>(p->cell_shadow_table, rows, columns, position, count, nullptr, &ok);
  p->selection_table =
      XbaeTableDeleteColumns<unsigned char>(p->selection_table, rows, columns, position, count, nullptr, &ok);
  p->highlight_table =
      XbaeTableDeleteColumns<unsigned char>(p->highlight_table, rows, columns, position, count, nullptr, &ok);
  XbaeArrayRemove(p->column_label_copy, columns, position, count);
  // The widths of the remaining columns are kept, whether given or automatic, so columns do not
  // change size when a neighbour is deleted.
  XbaeArrayRemove(p->widths, columns, position, count);
  XbaeArrayRemove(p->column_shadows, columns, position, count);
  XbaeArrayRemove(p->column_alignment_copy, columns, position, count);
  XbaeArrayRemove(p->column_label_alignment_copy, columns, position, count);
  p->columns = columns - count;
  p->last_columns = p->columns;
  // Also clears the automatic flag, so that columns set later get new automatic widths.
  if (p->columns == 0)
    free_column_arrays(p);
  p->selected_count = count_selected(p);
  XbaeRecompute(w);
}

// --- Selection ---------------------------------------------------------------------------------

void XbaeMatrixSelectCells(Widget w, int row, int column, Boolean select) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // An index of -1 stands for all rows or all columns; anything lower or past the end is ignored.
  if (!p || row < -1 || row >= p->rows || column < -1 || column >= p->columns)
    return;
  const unsigned char flag = select ? 1 : 0;
  // The whole matrix is handled apart: one refresh instead of one per cell. Deselecting drops the
  // table, as a missing table already means that nothing is selected.
  if (row == -1 && column == -1) {
    if (flag) {
      if (!p->selection_table)
        p->selection_table = XbaeTableAlloc<unsigned char>(p->rows, p->columns, 0);
      if (!p->selection_table)
        return;
      for (int r = 0; r < p->rows; r++)
        for (int c = 0; c < p->columns; c++)
          p->selection_table[r][c] = 1;
      p->selected_count = p->rows * p->columns;
    } else {
      XbaeTableFree(p->selection_table);
      p->selection_table = nullptr;
      p->selected_count = 0;
    }
    XbaeMatrixRefresh(w);
    return;
  }
  if (!p->selection_table) {
    p->selection_table = XbaeTableAlloc<unsigned char>(p->rows, p->columns, 0);
    p->selected_count = 0;
    if (!p->selection_table)
      return;
  }
  // Half-open ranges: row 3 gives 3..4 and runs once, row -1 gives 0 up to the number of rows.
  // Column -1 works the same way.
  const int r0 = row < 0 ? 0 : row, r1 = row < 0 ? p->rows : row + 1;
  const int c0 = column < 0 ? 0 : column, c1 = column < 0 ? p->columns : column + 1;
  for (int r = r0; r < r1; r++)
    for (int c = c0; c < c1; c++) {
      // Counted only when the flag really changes, so selecting a selected cell again does not
      // raise the count.
      if (p->selection_table[r][c] != flag)
        p->selected_count += flag ? 1 : -1;
      p->selection_table[r][c] = flag;
      XbaeMatrixRefreshCell(w, r, c);
    }
}

void XbaeMatrixSelectCell(Widget w, int row, int column) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!in_range(p, row, column))
    return;
  // Scrolled into view first, so that the following refresh already draws the cell where it stays.
  XbaeMatrixMakeCellVisible(w, row, column);
  XbaeMatrixSelectCells(w, row, column, 1);
}
void XbaeMatrixSelectRow(Widget w, int row) {
  // The -1 leaves the horizontal position alone; the row is just brought into the window
  // vertically.
  XbaeMatrixMakeCellVisible(w, row, -1);
  XbaeMatrixSelectCells(w, row, -1, 1);
}
void XbaeMatrixSelectColumn(Widget w, int column) {
  XbaeMatrixMakeCellVisible(w, -1, column);
  XbaeMatrixSelectCells(w, -1, column, 1);
}
void XbaeMatrixSelectAll(Widget w) { XbaeMatrixSelectCells(w, -1, -1, 1); }
void XbaeMatrixDeselectAll(Widget w) { XbaeMatrixSelectCells(w, -1, -1, 0); }
void XbaeMatrixDeselectCell(Widget w, int row, int column) {
  // Negative indexes stop here, because for XbaeMatrixSelectCells a -1 would clear a whole row, a
  // column or everything.
  if (row >= 0 && column >= 0)
    XbaeMatrixSelectCells(w, row, column, 0);
}
void XbaeMatrixDeselectRow(Widget w, int row) {
  if (row >= 0)
    XbaeMatrixSelectCells(w, row, -1, 0);
}
void XbaeMatrixDeselectColumn(Widget w, int column) {
  if (column >= 0)
    XbaeMatrixSelectCells(w, -1, column, 0);
}

int XbaeMatrixIsSelected(Widget w, int row, int column) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // Asking with -1 for both is not supported here and gives 0. Without a table nothing is
  // selected.
  if (!p || !p->selection_table || (row == -1 && column == -1) || row < -1 || column < -1 || row >= p->rows ||
      column >= p->columns)
    return 0;
  // -1 as row asks for a whole column: the first cell that is not selected settles it. A column of
  // -1 asks the same about a row.
  if (row == -1) {
    for (int r = 0; r < p->rows; r++)
      if (!p->selection_table[r][column])
        return 0;
    return 1;
  }
  if (column == -1) {
    for (int c = 0; c < p->columns; c++)
      if (!p->selection_table[row][c])
        return 0;
    return 1;
  }
  return p->selection_table[row][column];
}
int XbaeMatrixIsCellSelected(Widget w, int row, int column) {
  // Keeps a -1 from being taken as a question about a whole row or column.
  return row >= 0 && column >= 0 ? XbaeMatrixIsSelected(w, row, column) : 0;
}
int XbaeMatrixIsRowSelected(Widget w, int row) { return row >= 0 ? XbaeMatrixIsSelected(w, row, -1) : 0; }
int XbaeMatrixIsColumnSelected(Widget w, int column) {
  return column >= 0 ? XbaeMatrixIsSelected(w, -1, column) : 0;
}

void XbaeMatrixFirstSelectedCell(Widget w, int *row, int *column) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  int fr = -1, fc = -1;
  // Searches row by row from the top, and from the left within a row. With (1, 4) and (2, 0)
  // selected the answer is (1, 4); with nothing selected both stay -1.
  for (int r = 0; p && p->selection_table && r < p->rows && fr < 0; r++)
    for (int c = 0; c < p->columns; c++)
      if (p->selection_table[r][c]) {
        fr = r;
        fc = c;
        break;
      }
  if (row)
    *row = fr;
  if (column)
    *column = fc;
}

// The first row (column) that is wholly selected; -1 when none is. (What
// these two report is this toolkit's choice: nothing else calls them.)
int XbaeMatrixFirstSelectedRow(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p || !p->selection_table || p->rows <= 0)
    return -1;
  for (int r = 0; r < p->rows; r++)
    if (XbaeMatrixIsSelected(w, r, -1))
      return r;
  return -1;
}
int XbaeMatrixFirstSelectedColumn(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p || !p->selection_table || p->columns <= 0)
    return -1;
  for (int c = 0; c < p->columns; c++)
    if (XbaeMatrixIsSelected(w, -1, c))
      return c;
  return -1;
}

int XbaeMatrixGetNumSelected(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // The count is kept up to date by the selection, add, delete and recompute functions, so no scan
  // is needed. New code that writes the selection table must keep it right too.
  return p ? p->selected_count : 0;
}
