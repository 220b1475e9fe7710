// Editing in the matrix grid: one text field ("textField", a child of the
// central clip window) moved over the cell being edited; entering and
// leaving cells with the application's vetoes, commit and cancel; the
// arrow-key walks through the edit field's replaced window procedure (the
// old one kept in the window property "WM_PROC_X"); focus; button presses,
// drags and double clicks on the central clip window, handed on to the
// matrix's own event handlers; the editor hidden while a scroll bar drags.
//
// Current cell: -1, -1 when none is edited; -2, -2 while an edit is being
// committed (the old cell then draws its text).
#include "xbaeintern.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Above 0 while a cell is being left or entered: the focus moving off the
// edit field as it is hidden then enters no cell.
int editing_depth;

bool in_range(XbaeMatrixPart *p, int row, int column) {
  return row >= 0 && column >= 0 && row < p->rows && column < p->columns;
}

// New view position along one axis so that first..last is inside the window.
int view_to_show(int position, int size, int first, int last) {
  // Scrolls no further than needed. With position 100 and size 200, a span 350..420 ends past 300,
  // so the new position is 420 - 200 = 220; a span starting at 40 gives 40.
  if (first < position)
    return first;
  if (last > position + size)
    return size >= last ? first : last - size;
  return position;
}

// An index out of range leaves its axis where it is, so a caller can pass -1 to bring just a row
// or just a column into view.
void show_cell(Widget w, XbaeMatrixPart *p, int row, int column) {
  if (!p->column_positions || !p->row_positions)
    return;
  const XbaeClip &c = p->clips[2][2];
  int x = c.view_x, y = c.view_y;
  if (column >= 0 && column < p->columns)
    x = view_to_show(x, p->layout.band_width[2], p->column_positions[column], p->column_positions[column + 1]);
  if (row >= 0 && row < p->rows)
    y = view_to_show(y, p->layout.band_height[2], p->row_positions[row], p->row_positions[row + 1]);
  XbaeMatrixScrollTo(w, x, y);
}

Widget matrix_of_edit_field(HWND hwnd) {
  // The field's widget parent is the central clip window and that one's parent is the matrix. The
  // widget tree is used because XbaeDrawCell may give the control another Windows parent.
  Window d = XtDrawableOfWindow(hwnd);
  Widget tf = d ? d->widget : nullptr;
  Widget w = tf && tf->parent ? tf->parent->parent : nullptr;
  return XbaeMatrixPartOf(w) ? w : nullptr;
}

// The walk of an arrow key from the current cell.
void walk(Widget w, XbaeMatrixPart *p, int row_step, int column_step) {
  const int r0 = p->current_row, c0 = p->current_column;
  int r = r0, c = c0, result = 0;
  // The first call commits the current cell; later calls only try to enter the next one. Just one
  // axis moves, so a step off the grid such as (-1, 3) is not the -1, -1 request and gives 0,
  // which ends the loop.
  while (in_range(p, r, c)) {
    r += row_step;
    c += column_step;
    result = XbaeMatrixEditCellInternal(w, r, c);
    if (result != 0)
      break;
  }
  // No cell on the way could be entered, so the starting cell is opened again. A result of -1
  // means the leave was refused and that cell is still current.
  if (result == 0)
    XbaeMatrixEditCellInternal(w, r0, c0);
}

LRESULT edit_proc_body(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  // Read before anything else, because WM_NCDESTROY removes the property below and that last
  // message must still reach the old procedure.
  WNDPROC old = reinterpret_cast<WNDPROC>(GetPropA(hwnd, "WM_PROC_X"));
  if (message == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN || wp == VK_LEFT || wp == VK_RIGHT)) {
    const bool alt = GetKeyState(VK_MENU) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    int dr = 0, dc = 0;
    // Rows change with plain Up and Down, columns with Shift+Left and Shift+Right. Plain Left and
    // Right go on to the old procedure, which moves the caret.
    if ((wp == VK_UP || wp == VK_DOWN) && !alt && !ctrl && !shift)
      dr = wp == VK_UP ? -1 : 1;
    if ((wp == VK_LEFT || wp == VK_RIGHT) && shift && !alt && !ctrl)
      dc = wp == VK_LEFT ? -1 : 1;
    Widget w = matrix_of_edit_field(hwnd);
    XbaeMatrixPart *p = XbaeMatrixPartOf(w);
    if ((dr || dc) && p && p->current_row >= 0) {
      walk(w, p, dr, dc);
      return 0;
    }
  }
  if (message == WM_NCDESTROY)
    RemovePropA(hwnd, "WM_PROC_X");
  return old ? CallWindowProcA(old, hwnd, message, wp, lp) : DefWindowProcA(hwnd, message, wp, lp);
}

LRESULT CALLBACK edit_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  // No exception may unwind into the system's frames.
  try {
    return edit_proc_body(hwnd, message, wp, lp);
  } catch (...) {
    XtFatalError(nullptr, "unexpected exception in a window procedure");
  }
}

void modify_verify(Widget, XtPointer closure, XtPointer data) {
  Widget w = static_cast<Widget>(closure);
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // The text field's own verify record is passed by pointer, so what a callback changes in it is
  // seen by the text field.
  XbaeMatrixModifyVerifyCallbackStruct cbs = {XbaeModifyVerifyReason, p->current_row, p->current_column,
                                              static_cast<XmTextVerifyCallbackStruct *>(data)};
  if (p->modify_verify_callbacks)
    XtCallCallbackList(w, p->modify_verify_callbacks, &cbs);
}

void forward_keys(Widget, XtPointer closure, XEvent *event, Boolean *) {
  XtDispatchEventToHandlers(static_cast<Widget>(closure), event);
}

void clip_input(Widget view, XtPointer closure, XEvent *event, Boolean *) {
  Widget w = static_cast<Widget>(closure);
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // Works on a copy: the event arrives in clip window coordinates, and the offset of the window
  // turns it into matrix coordinates, which both the cell lookup and the matrix's handlers expect.
  XEvent e = *event;
  const int ox = view->x == XT_POSITION_UNSET ? 0 : view->x, oy = view->y == XT_POSITION_UNSET ? 0 : view->y;
  switch (e.type) {
  case ButtonPress:
  case ButtonRelease:
  case XtButtonDoubleClick:
    e.xbutton.x += ox;
    e.xbutton.y += oy;
    break;
  case MotionNotify:
    e.xmotion.x += ox;
    e.xmotion.y += oy;
    break;
  case KeyPress:
  case KeyRelease:
    e.xkey.x += ox;
    e.xkey.y += oy;
    break;
  default:
    break;
  }
  // Preset because the lookup leaves both untouched when it fails.
  int row = -1, column = -1;
  XbaeMatrixGetEventRowColumn(w, &e, &row, &column);
  bool handled = false;
  // Selection callbacks take the place of editing. Without them the press goes straight to the
  // edit, and a press that yields no cell still commits the one being edited.
  if (e.type == ButtonPress && e.xbutton.button == 1) {
    if (p->select_cell_callbacks) {
      XbaeMatrixSelectCellCallbackStruct cbs = {XbaeSelectCellReason, row, column, 1, &e};
      XtCallCallbackList(w, p->select_cell_callbacks, &cbs);
      handled = true;
    } else {
      XbaeMatrixEditCellInternal(w, row, column);
    }
  } else if (e.type == MotionNotify && (e.xmotion.state & Button1Mask)) {
    if (p->select_cell_callbacks) {
      XbaeMatrixSelectCellCallbackStruct cbs = {XbaeSelectCellReason, row, column, 0, &e};
      XtCallCallbackList(w, p->select_cell_callbacks, &cbs);
      handled = true;
    }
  } else if (e.type == XtButtonDoubleClick && e.xbutton.button == 1) {
    if (p->default_action_callbacks) {
      XbaeMatrixDefaultActionCallbackStruct cbs = {XbaeDefaultActionReason, row, column, &e};
      XtCallCallbackList(w, p->default_action_callbacks, &cbs);
      handled = true;
    }
  }
  if (!handled)
    XtDispatchEventToHandlers(w, &e);
}

// The central clip window got the focus: with no cell current, the first
// cells (at most the first 10 rows) are tried until one is entered.
void clip_focus(Widget, XtPointer closure, XEvent *event, Boolean *) {
  if (event->type != FocusIn)
    return;
  Widget w = static_cast<Widget>(closure);
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // The test for -1 also turns away -2, the state during a commit.
  if (editing_depth > 0 || p->current_row != -1)
    return;
  for (int r = 0; p->current_row < 0 && r < std::min(p->rows, 10); r++)
    for (int c = 0; c < p->columns; c++)
      if (XbaeMatrixEditCellInternal(w, r, c) == 1)
        break;
  XbaeFocusEditField(w);
}

} // namespace

int XbaeCreateEditField(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  Widget central = p->clips[2][2].window;
  if (!central)
    return 0;
  Widget tf = XtVaCreateWidget("textField", xmTextFieldWidgetClass, central, XtNmappedWhenManaged, (XtArgVal)0,
                               XmNshadowThickness, (XtArgVal)0, XmNmarginHeight, (XtArgVal)0, XmNmarginWidth,
                               (XtArgVal)0, 0);
  HWND hwnd = XtWidgetHwnd(tf);
  if (!tf || !hwnd)
    return 0;
  p->text_field = tf;
  XmTextSetUtf8Input(tf, p->utf8_input);
  XtAddCallback(tf, XmNmodifyVerifyCallback, modify_verify, w);
  XtAddEventHandler(tf, KeyPressMask | KeyReleaseMask, 0, forward_keys, w);
  // The old procedure must be stored before the new one is installed, since edit_proc looks it up
  // for each message it gets.
  SetPropA(hwnd, "WM_PROC_X", reinterpret_cast<HANDLE>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)));
  SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_proc));
  XtAddEventHandler(central,
                    KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                        ButtonMotionMask | XtDoubleClickMask,
                    0, clip_input, w);
  XtAddEventHandler(central, FocusChangeMask, 0, clip_focus, w);
  return 1;
}

void XbaeHideEditField(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p || !p->text_field)
    return;
  // Hiding the focused field can move the focus to the central clip window, where clip_focus would
  // enter a cell. A counter is used because edit_cell calls this with the depth already raised.
  editing_depth++;
  XtUnmapWidget(p->text_field);
  editing_depth--;
}

void XbaeFocusEditField(Widget w) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  HWND hwnd = p ? XtWidgetHwnd(p->text_field) : nullptr;
  if (hwnd && p->current_row >= 0 && GetFocus() != hwnd)
    SetFocus(hwnd);
}

void XbaeEditorOnScroll(Widget w, bool dragging) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // The first drag notice hides the field and later ones find editor_hidden set. Nothing is
  // committed: the cell draws its stored value meanwhile, and the typed text stays in the field.
  if (dragging) {
    if (p->current_row >= 0 && !p->editor_hidden) {
      p->editor_hidden = 1;
      XbaeHideEditField(w);
      XbaeMatrixRefreshCell(w, p->current_row, p->current_column);
    }
  } else if (p->editor_hidden) {
    // Cleared before the refresh, because XbaeDrawCell maps the field again only when the flag is
    // 0.
    p->editor_hidden = 0;
    XbaeMatrixRefreshCell(w, p->current_row, p->current_column);
  }
}

static int edit_cell(Widget w, XbaeMatrixPart *p, int row, int column);

// Gives 1 when the cell was entered, or the edit ended for -1, -1; 0 when no cell was entered; -1
// when a leave callback refused and the old cell stays current.
int XbaeMatrixEditCellInternal(Widget w, int row, int column) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p || !p->text_field)
    return 0;
  editing_depth++;
  const int result = edit_cell(w, p, row, column);
  editing_depth--;
  return result;
}

static int edit_cell(Widget w, XbaeMatrixPart *p, int row, int column) {
  if (p->current_row >= 0 && p->current_column >= 0) {
    const int r = p->current_row, c = p->current_column;
    char *value = XmTextGetString(p->text_field);
    XbaeMatrixLeaveCellCallbackStruct cbs = {XbaeLeaveCellReason, r, c, value, 1};
    if (p->leave_cell_callbacks)
      XtCallCallbackList(w, p->leave_cell_callbacks, &cbs);
    // A refusal keeps the field, its text and the current cell as they are.
    if (!cbs.doit) {
      XtFree(value);
      return -1;
    }
    // A callback may have put another string in cbs.value, and that one is stored. The string
    // fetched from the field is what gets freed.
    XbaeMatrixSetCellValue(w, r, c, cbs.value);
    // With -2 the old cell no longer matches the current cell, so the refresh draws its new text
    // instead of mapping the field there again.
    p->current_row = p->current_column = -2;
    XbaeHideEditField(w);
    XbaeMatrixRefreshCell(w, r, c);
    p->current_row = p->current_column = -1;
    XtFree(value);
  }
  if (row < 0 && column < 0) {
    p->current_row = p->current_column = -1;
    XbaeHideEditField(w);
    return 1;
  }
  // The old cell has been left by now, so a failure from here on leaves no cell current.
  if (!in_range(p, row, column))
    return 0;
  XbaeMatrixEnterCellCallbackStruct enter = {XbaeEnterCellReason, row, column, 1};
  if (p->enter_cell_callbacks)
    XtCallCallbackList(w->parent, p->enter_cell_callbacks, &enter);
  if (!enter.doit)
    return 0;
  XmTextSetString(p->text_field, XbaeLookupCell(w, row, column)->string);
  // Scrolls while no cell is current, so XbaeMatrixScrollTo does not try to move the field along.
  show_cell(w, p, row, column);
  p->current_row = row;
  p->current_column = column;
  p->editor_hidden = 0;
  // The refresh places and maps the field through XbaeDrawCell, which then takes the focus and
  // clears this request. If redisplay is blocked, both wait for the later redraw.
  p->focus_wanted = 1;
  XbaeMatrixRefreshCell(w, row, column);
  return 1;
}

Boolean XbaeMatrixEditCell(Widget w, int row, int column) {
  return XbaeMatrixEditCellInternal(w, row, column) == 1 ? 1 : 0;
}

Boolean XbaeMatrixCommitEdit(Widget w, Boolean unmap) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p)
    return 0;
  if (unmap)
    return XbaeMatrixEditCellInternal(w, -1, -1) == 1 ? 1 : 0;
  // With nothing being edited there is nothing to commit, and that counts as success.
  if (p->current_row < 0)
    return 1;
  // Entering the current cell again runs the whole leave and enter sequence: the value is stored
  // and the field reopened with it. A refusal by either callback gives 0.
  return XbaeMatrixEditCellInternal(w, p->current_row, p->current_column) == 1 ? 1 : 0;
}

void XbaeMatrixCancelEdit(Widget w, Boolean unmap) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p || !p->text_field)
    return;
  // Drops the typed text without calling the leave callbacks or storing anything; without unmap
  // the field is refilled with the stored value instead.
  if (unmap) {
    XbaeHideEditField(w);
    p->current_row = p->current_column = -1;
    return;
  }
  if (in_range(p, p->current_row, p->current_column))
    XmTextSetString(p->text_field, XbaeLookupCell(w, p->current_row, p->current_column)->string);
}

void XbaeMatrixGetCurrentCell(Widget w, int *row, int *column) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  // Without a current cell both results are 0, the same as for the first cell.
  if (row)
    *row = p && p->current_row > 0 ? p->current_row : 0;
  if (column)
    *column = p && p->current_column > 0 ? p->current_column : 0;
}

void XbaeMatrixMakeCellVisible(Widget w, int row, int column) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (p)
    show_cell(w, p, row, column);
}

// Matrix coordinates to canvas coordinates along one axis: through the
// band whose clip window holds the position (the scrolling band's
// otherwise).
static int to_canvas(XbaeMatrixPart *p, bool horizontal, int v) {
  for (int b = 0; b < 4; b++) {
    const XbaeClip &k = horizontal ? p->clips[2][b] : p->clips[b][2];
    Widget view = k.window;
    if (!view || !view->mapped)
      continue;
    // A central window at x 80 with view_x 200 turns matrix x 100 into 100 - 80 + 200 = 220. Bands
    // without room are unmapped and were skipped above.
    const int at = horizontal ? view->x : view->y, size = horizontal ? view->width : view->height;
    if (v >= at && v < at + size)
      return v - at + (horizontal ? k.view_x : k.view_y);
  }
  const XbaeClip &c = p->clips[2][2];
  Widget view = c.window;
  const int at = view ? (horizontal ? view->x : view->y) : 0;
  return v - at + (horizontal ? c.view_x : c.view_y);
}

int XbaeMatrixGetEventRowColumn(Widget w, XEvent *event, int *row, int *column) {
  XbaeMatrixPart *p = XbaeMatrixPartOf(w);
  if (!p || !event || !p->row_positions || !p->column_positions)
    return 0;
  int x, y;
  switch (event->type) {
  case KeyPress:
  case KeyRelease:
    x = event->xkey.x;
    y = event->xkey.y;
    break;
  case ButtonPress:
  case ButtonRelease:
  case XtButtonDoubleClick:
    x = event->xbutton.x;
    y = event->xbutton.y;
    break;
  case MotionNotify:
    x = event->xmotion.x;
    y = event->xmotion.y;
    break;
  default:
    return 0;
  }
  const int cx = to_canvas(p, true, x), cy = to_canvas(p, false, y);
  // The first position is the end of the label strip, so a point on the labels gives -1 for that
  // axis.
  if (row)
    *row = cy < p->row_positions[0] ? -1 : XbaeSpanAt(p->row_positions, p->rows, cy);
  if (column)
    *column = cx < p->column_positions[0] ? -1 : XbaeSpanAt(p->column_positions, p->columns, cx);
  return 1;
}
