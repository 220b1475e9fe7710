// The matrix grid widget: a manager that shows a table of text cells with
// optional row labels and multi-line column labels, fixed leading and
// trailing rows and columns, per-cell colours and shadows, a selection
// table and one text field moved over the cell being edited; and its clip
// window class. Its plain logic (sizes, layout, clamps, borders, tables) is
// gui/logic/xbaelogic.h.
// Windowed code only (Winelib).
#ifndef GUI_XBAE_H
#define GUI_XBAE_H

#include "Xt.h"
#include "xbaelogic.h"

extern WidgetClass xbaeMatrixWidgetClass;
extern WidgetClass xbaeWindowWidgetClass;

// Callback reasons of the matrix.
enum {
  XbaeModifyVerifyReason = 102,
  XbaeEnterCellReason = 103,
  XbaeLeaveCellReason = 104,
  XbaeSelectCellReason = 106,
  XbaeDrawCellReason = 107,
  XbaeWriteCellReason = 108,
  XbaeResizeReason = 109,
  XbaeDefaultActionReason = 110
};
enum { XbaeString = 1 };

struct XbaeMatrixModifyVerifyCallbackStruct {
  int reason;
  int row, column;
  XmTextVerifyCallbackStruct *verify;
};
struct XbaeMatrixEnterCellCallbackStruct {
  int reason;
  int row, column;
  int doit;
};
struct XbaeMatrixLeaveCellCallbackStruct {
  int reason;
  int row, column;
  char *value; // the handler may replace it
  int doit;
};
struct XbaeMatrixSelectCellCallbackStruct {
  int reason;
  int row, column;
  int count; // 1 press, 0 drag
  XEvent *event;
};
struct XbaeMatrixDrawCellCallbackStruct {
  int reason;
  int row, column;
  int width, height;
  int type;
  char *string;
  Pixel foreground, background;
  unsigned char shadow;
};
struct XbaeMatrixWriteCellCallbackStruct {
  int reason;
  int row, column;
  int type;
  char *string;
};
struct XbaeMatrixResizeCallbackStruct {
  int reason;
  int width, height;
};
struct XbaeMatrixDefaultActionCallbackStruct {
  int reason;
  int row, column;
  XEvent *event;
};

// One clip window: its widget, full-redraw mark and the canvas point shown
// at its top left; the central one also keeps the scroll limits.
struct XbaeClip {
  Widget window;
  int full_redraw;
  int view_x, view_y;
  int min_x, min_y, range_width, range_height;
};

// The matrix part: resources in the alphabetical order of their names,
// then the widget's own state.
struct XbaeMatrixPart {
  Boolean allow_column_resize;
  int alt_row_count;
  Boolean bold_labels;
  Pixel **cell_backgrounds;
  int cell_highlight_thickness;
  int cell_margin_height;
  int cell_margin_width;
  int cell_shadow_thickness;
  unsigned char cell_shadow_type;
  unsigned char **cell_shadow_types;
  XtPointer cell_user_data;
  Widget clip_window;
  String **cells;
  Pixel **colors;
  unsigned char *column_alignments;
  unsigned char *column_label_alignments;
  Pixel column_label_color;
  String *column_labels;
  XtPointer column_max_lengths;
  unsigned char *column_shadow_types;
  XtPointer column_user_data;
  uint16_t *column_widths;
  int columns;
  XtCallbackList default_action_callbacks;
  int double_click_interval;
  XtCallbackList draw_cell_callbacks;
  XtCallbackList enter_cell_callbacks;
  Pixel even_row_background;
  Boolean fill;
  int fixed_columns;
  int fixed_rows;
  XmFontListRec *font_list;
  Pixel grid_line_color;
  int grid_type;
  unsigned char **highlighted_cells;
  Widget horizontal_scroll_bar;
  unsigned char horizontal_scroll_bar_display_policy;
  XmFontListRec *label_font;
  XtCallbackList leave_cell_callbacks;
  int left_column;
  XtCallbackList modify_verify_callbacks;
  Pixel odd_row_background;
  XtCallbackList process_drag_callbacks;
  XtCallbackList resize_callbacks;
  Boolean reverse_select;
  unsigned char row_label_alignment;
  Pixel row_label_color;
  int16_t row_label_width;
  String *row_labels;
  unsigned char *row_shadow_types;
  XtPointer row_user_data;
  int rows;
  unsigned char scroll_bar_placement;
  XtCallbackList select_cell_callbacks;
  int select_scroll_visible;
  Pixel selected_background;
  unsigned char **selected_cells;
  Pixel selected_foreground;
  unsigned char shadow_type;
  int space;
  Pixel text_background;
  Widget text_field;
  int utf8_input; // what is typed into a cell comes back as UTF-8
  XtPointer text_translations;
  int top_row;
  int trailing_fixed_columns;
  int trailing_fixed_rows;
  XtCallbackList traverse_cell_callbacks;
  Widget vertical_scroll_bar;
  unsigned char vertical_scroll_bar_display_policy;
  int visible_columns;
  int visible_rows;
  XtCallbackList write_cell_callbacks;

  // --- State ---
  int skip_resize_notices;
  Widget self;
  int redisplay_blocks, deferred_redraws;
  Boolean focus_wanted;
  Boolean automatic_widths;
  Boolean relayout_needed;
  int current_row, current_column;
  int last_rows, last_columns;
  uint16_t *widths;                  // characters, or pixels when automatic
  char **row_label_copy;             // one allocation: pointers, then texts
  char **column_label_copy;
  char ***cell_table;                // texts owned by the matrix
  Pixel **foreground_table, **background_table;
  unsigned char **cell_shadow_table;
  unsigned char *row_shadows, *column_shadows;
  unsigned char **selection_table, **highlight_table;
  unsigned char *column_alignment_copy, *column_label_alignment_copy;
  int selected_count;
  Boolean editor_hidden;
  int total_height, total_width;
  int row_height, row_label_width_px, column_label_height;
  int *column_positions, *row_positions;
  XbaeLayout layout;
  XbaeClip clips[4][4];               // row band, column band
  XbaeSizes sizes;
  XFontStruct *font;
  int ascent;
  GC top_shadow_gc, bottom_shadow_gc, normal_gc, inverse_gc;
  int fixed_rows_used, trailing_rows_used, fixed_columns_used, trailing_columns_used; // clamped
  int row_shadow_count, row_label_count;                                                // their lengths
};

struct XbaeWindowPart {
  XtCallbackList expose_callbacks, resize_callbacks;
};

XbaeMatrixPart *XbaeMatrixPartOf(Widget w);

Widget XbaeCreateMatrix(Widget parent, const char *name, ArgList args, Cardinal n);

// Cells, refresh and redisplay blocking.
void XbaeMatrixSetCell(Widget w, int row, int column, const char *value);
// What the user types into a cell comes back as UTF-8 (XmTextSetUtf8Input).
void XbaeMatrixSetUtf8Input(Widget w, int on);
void XbaeMatrixSetCellValue(Widget w, int row, int column, const char *value);
String XbaeMatrixGetCell(Widget w, int row, int column);
void XbaeMatrixRefreshCell(Widget w, int row, int column);
void XbaeMatrixRefresh(Widget w);
void XbaeMatrixDisableRedisplay(Widget w);
void XbaeMatrixEnableRedisplay(Widget w, Boolean redisplay);
int XbaeMatrixNumRows(Widget w);
int XbaeMatrixNumColumns(Widget w);
int XbaeMatrixVisibleRows(Widget w);
int XbaeMatrixVisibleColumns(Widget w);
int XbaeMatrixIsRowVisible(Widget w, int row);
void XbaeMatrixResetColumnWidths(Widget w);

// Colours.
void XbaeMatrixSetCellColor(Widget w, int row, int column, Pixel color);
void XbaeMatrixSetCellBackground(Widget w, int row, int column, Pixel color);
void XbaeMatrixSetRowColors(Widget w, int position, const Pixel *colors, int count);
void XbaeMatrixSetRowBackgrounds(Widget w, int position, const Pixel *colors, int count);
void XbaeMatrixSetColumnColors(Widget w, int position, const Pixel *colors, int count);
void XbaeMatrixSetColumnBackgrounds(Widget w, int position, const Pixel *colors, int count);

// Rows and columns.
void XbaeMatrixAddRows(Widget w, int position, String *rows, String *labels, Pixel *colors, int count);
void XbaeMatrixDeleteRows(Widget w, int position, int count);
void XbaeMatrixDeleteColumns(Widget w, int position, int count);

// Editing and traversal.
int XbaeMatrixEditCellInternal(Widget w, int row, int column);
Boolean XbaeMatrixEditCell(Widget w, int row, int column);
Boolean XbaeMatrixCommitEdit(Widget w, Boolean unmap);
void XbaeMatrixCancelEdit(Widget w, Boolean unmap);
void XbaeMatrixGetCurrentCell(Widget w, int *row, int *column);
void XbaeMatrixMakeCellVisible(Widget w, int row, int column);
int XbaeMatrixGetEventRowColumn(Widget w, XEvent *event, int *row, int *column);

// Selection.
void XbaeMatrixSelectCells(Widget w, int row, int column, Boolean select);
void XbaeMatrixSelectCell(Widget w, int row, int column);
void XbaeMatrixSelectRow(Widget w, int row);
void XbaeMatrixSelectColumn(Widget w, int column);
void XbaeMatrixSelectAll(Widget w);
void XbaeMatrixDeselectAll(Widget w);
void XbaeMatrixDeselectCell(Widget w, int row, int column);
void XbaeMatrixDeselectRow(Widget w, int row);
void XbaeMatrixDeselectColumn(Widget w, int column);
int XbaeMatrixIsSelected(Widget w, int row, int column);
int XbaeMatrixIsCellSelected(Widget w, int row, int column);
int XbaeMatrixIsRowSelected(Widget w, int row);
int XbaeMatrixIsColumnSelected(Widget w, int column);
void XbaeMatrixFirstSelectedCell(Widget w, int *row, int *column);
int XbaeMatrixFirstSelectedRow(Widget w);
int XbaeMatrixFirstSelectedColumn(Widget w);
int XbaeMatrixGetNumSelected(Widget w);

// Scrolls the central view to canvas position (x, y) (clamped); the
// horizontal and vertical scroll positions of the matrix.
void XbaeMatrixScrollTo(Widget w, int x, int y);

#endif
