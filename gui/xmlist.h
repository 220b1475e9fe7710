// The list over a native "LISTBOX" control (four selection policies, items
// held as compound strings, the functions that add, delete, select and
// scroll by position) and the scrolled window (clip window, two scroll
// bars and one work window; a list, text or text field work window scrolls
// by itself), with the creation functions of scrolled lists and texts.
// Included by Xt.h.
#ifndef GUI_XMLIST_H
#define GUI_XMLIST_H

#include "xmswlayout.h"

extern WidgetClass xmListWidgetClass;
extern WidgetClass xmScrolledWindowWidgetClass;

enum { XmSINGLE_SELECT = 0, XmMULTIPLE_SELECT = 1, XmBROWSE_SELECT = 2, XmEXTENDED_SELECT = 3 };
enum { XmSTATIC = 0, XmAS_NEEDED = 1 };                 // list scrollBarDisplayPolicy
enum { XmAUTOMATIC = 0, XmAPPLICATION_DEFINED = 1 };    // scrollingPolicy
enum { XmVARIABLE = 0, XmCONSTANT = 1, XmRESIZE_IF_POSSIBLE = 2 }; // listSizePolicy

struct XmListPart {
  int automatic_selection;
  int double_click_interval;
  XmFontListRec *font_list;
  int list_margin_height, list_margin_width;
  unsigned char list_size_policy;
  int list_spacing;
  unsigned char scroll_bar_display_policy;
  unsigned char selection_policy;
  int string_direction;
  int top_item_position;
  int visible_item_count;
  XmString *items;
  XmString *pending_items; // the caller's array, taken over by recompute
  int item_count;
  int pending_item_count;
  void *selection;        // one block: n item pointers, then n positions
  int selected_item_count;
  int *selected_positions; // the positions half of the block
  XtCallbackList browse_selection_callbacks, default_action_callbacks, extended_selection_callbacks,
      multiple_selection_callbacks, single_selection_callbacks;
  int item_capacity; // slots of the items array
};

struct XmListCallbackStruct {
  int reason;
  XEvent *event;
  XmString item;
  int item_length;
  int item_position;
  XmString *selected_items;
  int selected_item_count;
  int *selected_item_positions;
  int selection_type; // always 1
};

struct XmScrolledWindowPart {
  Widget clip_window;
  Widget horizontal_scroll_bar;
  unsigned char scroll_bar_display_policy;
  unsigned char scroll_bar_placement;
  int scrolled_window_margin_height;
  int scrolled_window_margin_width;
  unsigned char scrolling_policy;
  int spacing;
  Widget vertical_scroll_bar;
  unsigned char visual_policy;
  Widget work_window;
  XtCallbackList traverse_obscured_callbacks;
  int direct; // the work window is a list, text or text field
  Widget viewport;
  XmSWLayout cells; // the viewport's and the bars' cells last computed
};

XmListPart *XmListPartOf(Widget w);
XmScrolledWindowPart *XmScrolledWindowPartOf(Widget w);

Widget XmCreateList(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateScrolledWindow(Widget parent, const char *name, ArgList args, Cardinal n);
// The list (text) inside a new scrolled window named name + "SW"; none
// when either cannot be made.
Widget XmCreateScrolledList(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateScrolledText(Widget parent, const char *name, ArgList args, Cardinal n);

// List functions: positions are 1-based, 0 means the last item (adding: the
// end); other positions out of range do nothing.
void XmListAddItem(Widget w, XmString item, int position);
void XmListAddItemUnselected(Widget w, XmString item, int position);
void XmListAddItems(Widget w, XmString *items, int count, int position);
void XmListAddItemsUnselected(Widget w, XmString *items, int count, int position);
void XmListDeleteAllItems(Widget w);
void XmListDeleteItemsPos(Widget w, int count, int position);
void XmListDeletePos(Widget w, int position);
int XmListItemPos(Widget w, XmString item);
int XmListItemExists(Widget w, XmString item);
void XmListSelectPos(Widget w, int position, int notify);
void XmListSelectItem(Widget w, XmString item, int notify);
void XmListDeselectPos(Widget w, int position);
void XmListDeselectItem(Widget w, XmString item);
void XmListDeselectAllItems(Widget w);
void XmListSetPos(Widget w, int position);
void XmListSetItem(Widget w, XmString item);
// positions: a new array the caller frees (XtFree); 1 when at least one.
int XmListGetSelectedPos(Widget w, int **positions, int *count);
int XmListGetKbdItemPos(Widget w);
int XmListSetKbdItemPos(Widget w, int position);
int XmListPosToBounds(Widget w, int position, Position *x, Position *y, Dimension *width, Dimension *height);
int XmListYToPos(Widget w, Position y);
void XmListReplacePositions(Widget w, int *positions, XmString *items, int count);

#endif
