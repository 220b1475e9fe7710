// The list over a native "LISTBOX" control and the scrolled window.
// The list keeps its items as compound-string copies next to the control's
// strings, takes items set as resources over when it recomputes, and keeps
// a cache of the control's selection (item pointers and 1-based positions
// in one block) that is refreshed before every selection callback and after
// every change through the functions. The scrolled window sorts its
// children into slots (two bars, the clip window, a frame viewport, one
// work window): a list, text or text field work window scrolls by itself
// and gets the whole area (direct mode); any other is moved inside the
// clip window when a bar moves.
#include "xmlists.h"
#include "textenc.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// --- List --------------------------------------------------------------------------------

enum { ListItemsSet = 2, ListCountSet = 4 }; // changed bits of set values

// Looks up the part without testing the class first. Functions that take a widget from outside go
// through XmListPartOf, which tests it and answers null for null or for another class.
XmListPart *list_part(Widget w) { return static_cast<XmListPart *>(XtFindClassPart(w, "XmList")); }

// Values that are just stored and read. The table is reached from the default branches of
// list_set_values and list_get_values, so an id with a case there, such as XmNtopItemPosition,
// does not use its entry in that direction.
const XtPlainField list_fields[] = {
    XT_FIELD(XmListPart, XmNautomaticSelection, automatic_selection),
    XT_FIELD(XmListPart, XmNdoubleClickInterval, double_click_interval),
    XT_FIELD(XmListPart, XmNlistMarginHeight, list_margin_height),
    XT_FIELD(XmListPart, XmNlistMarginWidth, list_margin_width),
    XT_FIELD(XmListPart, XmNlistSizePolicy, list_size_policy),
    XT_FIELD(XmListPart, XmNlistSpacing, list_spacing),
    XT_FIELD(XmListPart, XmNscrollBarDisplayPolicy, scroll_bar_display_policy),
    XT_FIELD(XmListPart, XmNselectionPolicy, selection_policy),
    XT_FIELD(XmListPart, XmNstringDirection, string_direction),
    XT_FIELD(XmListPart, XmNtopItemPosition, top_item_position),
    XT_FIELD(XmListPart, XmNvisibleItemCount, visible_item_count),
};

// Pairs each callback resource with the offset of its list in the part. Setting, getting and the
// final freeing all walk this table, so a new callback list needs an entry here to be released.
const XmListField list_lists[] = {
    {XmNbrowseSelectionCallback, offsetof(XmListPart, browse_selection_callbacks)},
    {XmNdefaultActionCallback, offsetof(XmListPart, default_action_callbacks)},
    {XmNextendedSelectionCallback, offsetof(XmListPart, extended_selection_callbacks)},
    {XmNmultipleSelectionCallback, offsetof(XmListPart, multiple_selection_callbacks)},
    {XmNsingleSelectionCallback, offsetof(XmListPart, single_selection_callbacks)},
};

// Decides which family of messages works: the control takes LB_SETSEL, LB_GETSELCOUNT and
// LB_GETSELITEMS in these two modes, and LB_SETCURSEL in the others. It must agree with the style
// chosen in list_realize.
bool multiple(XmListPart *p) {
  return p->selection_policy == XmMULTIPLE_SELECT || p->selection_policy == XmEXTENDED_SELECT;
}

// Only reports an unknown selection policy. Each caller still has to give up by itself with 0 or
// null.
void policy_assertion() { XtAssertReport("FALSE", "gui/listgui", __LINE__); }

// Null when there is no font list; callers then create the control without a font and count item
// heights as 0.
XFontStruct *list_font(XmListPart *p) { return p->font_list ? XmFontListGetDefaultFont(p->font_list) : nullptr; }
// Height of one text line: an ascent of 12 and a descent of 4 give 16. Without a font it is 0, so
// sizes built from it shrink to the border alone.
int item_height(XmListPart *p) {
  XFontStruct *f = list_font(p);
  return f ? f->ascent + f->descent : 0;
}

// A size grown by the border of a WS_CHILD | WS_BORDER control.
void grow_by_border(int *width, int *height) {
  // The rectangle starts at the origin and grows outwards, so left and top turn negative and the
  // size has to be taken as differences. With a border of one pixel, 0 by 16 becomes 2 by 18.
  RECT r = {0, 0, *width, *height};
  AdjustWindowRectEx(&r, WS_CHILD | WS_BORDER, FALSE, 0);
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

// Always gives a string the control can take: a null item or one without text becomes an empty
// entry, so the control's indexes stay in step with the items array.
const char *item_text(XmString item) {
  const char *text = item ? XmStringGetTextStatic(item) : nullptr;
  return text ? text : "";
}

void free_selection(XmListPart *p);
int refresh_selection(Widget w, XmListPart *p);

// Puts the items into the control in order.
void fill_control(HWND hwnd, XmListPart *p) {
  // Appends without clearing, so the control must be empty beforehand. Entry i of the control then
  // matches items[i], which all position arithmetic here relies on.
  for (int i = 0; i < p->item_count; i++)
    XtSendControlString(hwnd, LB_ADDSTRING, 0, item_text(p->items[i]));
}

// Gives the control its vertical scroll bar or takes it away: the list box
// reads its scroll style only when it is made, so a control of the new
// style takes the old one's place (bound to the widget like every control),
// with the items, the selection, the caret and the first visible item.
// Answers 1 when the control was made again (and filled).
int set_vscroll(Widget w, XmListPart *p, bool on) {
  // The items array and the old control must already agree when this is called: the new control is
  // filled from the array, while selection, caret and first item are read from the old control. A
  // handle fetched before the call is stale after an answer of 1.
  Window old = w->window;
  HWND old_hwnd = old ? old->hwnd : nullptr;
  if (!old_hwnd)
    return 0;
  // The style is taken from the live control, so the selection mode and other bits carry over to
  // the new one unchanged.
  const DWORD style = static_cast<DWORD>(GetWindowLongA(old_hwnd, GWL_STYLE));
  if (((style & WS_VSCROLL) != 0) == on)
    return 0;
  RECT r = {};
  GetWindowRect(old_hwnd, &r);
  // GetWindowRect answers screen coordinates, but a child window is placed in its parent's client
  // coordinates.
  MapWindowPoints(nullptr, GetParent(old_hwnd), reinterpret_cast<POINT *>(&r), 2);
  // The control's own style says whether it is shown: a list filled before
  // its dialog pops up is not visible on the screen yet, and the new control
  // must still show when the dialog does.
  const bool visible = (style & WS_VISIBLE) != 0, focused = GetFocus() == old_hwnd;
  const LRESULT top = SendMessageA(old_hwnd, LB_GETTOPINDEX, 0, 0);
  const LRESULT caret = SendMessageA(old_hwnd, LB_GETCARETINDEX, 0, 0);
  // Brings the cache up to date, so that the copy made next holds what the user sees selected now.
  refresh_selection(w, p);
  // A copy of its own is needed because the cache block may be freed or rewritten by the refresh
  // at the end.
  std::vector<int> selected(p->selected_positions, p->selected_positions + p->selected_item_count);
  XFontStruct *f = list_font(p);
  // Both links are cut before the new control is made, since creation binds a new window to the
  // widget. The old one is kept in a local so that a failure can put it back.
  old->widget = nullptr;
  w->window = nullptr;
  // WS_VISIBLE is left out so the control is placed and filled while hidden, and shown only when
  // complete.
  const DWORD new_style = (on ? (style | WS_VSCROLL) : (style & ~static_cast<DWORD>(WS_VSCROLL))) & ~WS_VISIBLE;
  if (!XtCreateMSWindowText(w, "LISTBOX", new_style, w->name, f ? f->fid : nullptr)) {
    // With the links restored the answer is 0, so a caller such as list_recompute goes on with the
    // handle it already has.
    old->widget = w; // keep the old control
    w->window = old;
    return 0;
  }
  HWND hwnd = XtWidgetHwnd(w);
  // Passing the old control as the window to insert after puts the new one next to it in the
  // sibling order, which is also the dialog's tab order. That is why the old control is destroyed
  // only afterwards.
  SetWindowPos(hwnd, old_hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
  XDestroyWindow(w->app ? w->app->display : nullptr, old);
  fill_control(hwnd, p);
  // Saved positions are 1-based and the control counts from 0. LB_SETSEL takes the index as its
  // last argument, LB_SETCURSEL as its first.
  for (int position : selected) {
    if (multiple(p))
      SendMessageA(hwnd, LB_SETSEL, TRUE, position - 1);
    else
      SendMessageA(hwnd, LB_SETCURSEL, static_cast<WPARAM>(position - 1), 0);
  }
  // Set after the selection, as selecting entries can move the caret.
  if (caret >= 0)
    SendMessageA(hwnd, LB_SETCARETINDEX, static_cast<WPARAM>(caret), FALSE);
  // The first visible item comes last because selecting and moving the caret may both scroll the
  // list.
  if (top >= 0)
    SendMessageA(hwnd, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
  if (visible)
    ShowWindow(hwnd, SW_SHOW);
  // The focus is handed over only after the control is shown.
  if (focused)
    SetFocus(hwnd);
  // Builds the cache again from the new control, so that it matches whatever was actually restored
  // there.
  refresh_selection(w, p);
  return 1;
}

// Acts only under XmAS_NEEDED. With 5 visible items a sixth entry brings the bar, and going back
// to 5 takes it away. An answer of 1 means the control was replaced and filled, so the caller must
// not fill it again.
int update_vscroll(Widget w, XmListPart *p) {
  if (p->scroll_bar_display_policy == XmAS_NEEDED)
    return set_vscroll(w, p, p->visible_item_count < p->item_count);
  return 0;
}

// Room for at least n items in the array (grown by doubling).
bool reserve(XmListPart *p, int n) {
  // Changes only the capacity, not item_count. Starting empty, a request for 40 goes 16, 32, 64.
  if (n <= p->item_capacity)
    return true;
  int capacity = std::max(16, p->item_capacity);
  while (capacity < n)
    capacity *= 2;
  void *grown = std::realloc(p->items, static_cast<size_t>(capacity) * sizeof(XmString));
  // A failed realloc leaves the old block valid, so the pointer and capacity stay untouched and
  // the list keeps its items.
  if (!grown)
    return false;
  p->items = static_cast<XmString *>(grown);
  p->item_capacity = capacity;
  return true;
}

// Frees the strings and the array but leaves the control and the selection cache alone. The cached
// pointers refer to these strings, so callers drop or refresh the cache as well.
void free_items(XmListPart *p) {
  for (int i = 0; i < p->item_count; i++)
    XmStringFree(p->items[i]);
  std::free(p->items);
  p->items = nullptr;
  p->item_count = 0;
  p->item_capacity = 0;
}

// One free is enough: selected_positions points into the same block as selection and must not be
// freed by itself.
void free_selection(XmListPart *p) {
  std::free(p->selection);
  p->selection = nullptr;
  p->selected_positions = nullptr;
  p->selected_item_count = 0;
}

// Refreshes the selection cache from the control; answers the current
// position (1-based) or 0.
int refresh_selection(Widget w, XmListPart *p) {
  // The control is the authority on what is selected; the cache is only a copy of its answer. Any
  // change to the control or the items array has to be followed by this call before the cached
  // pointers are used.
  HWND hwnd = XtWidgetHwnd(w);
  if (!hwnd) {
    free_selection(p);
    return 0;
  }
  // In the multiple modes this message answers the entry with the focus rectangle, so the returned
  // position is then the current entry and need not be a selected one.
  const LRESULT current = SendMessageA(hwnd, LB_GETCURSEL, 0, 0);
  int n = 0;
  if (multiple(p)) {
    const LRESULT count = SendMessageA(hwnd, LB_GETSELCOUNT, 0, 0);
    n = count > 0 ? static_cast<int>(count) : 0;
  } else {
    n = current >= 0 ? 1 : 0;
  }
  // The block is reused when the number of selected entries is unchanged, and replaced otherwise.
  // Its contents are rewritten below in both cases.
  if (n != p->selected_item_count || (n && !p->selection)) {
    free_selection(p);
    if (n) {
      // The pointers come first and the positions follow, which keeps the pointers aligned. For 3
      // entries with 8-byte pointers and 4-byte ints that is 36 bytes, with the positions starting
      // at byte 24.
      p->selection = std::malloc(static_cast<size_t>(n) * (sizeof(XmString) + sizeof(int)));
      // Out of memory leaves an empty cache with a count of 0, while the current position is still
      // answered.
      if (!p->selection)
        return current >= 0 ? static_cast<int>(current) + 1 : 0;
      p->selected_positions = reinterpret_cast<int *>(static_cast<XmString *>(p->selection) + n);
      p->selected_item_count = n;
    }
  }
  if (n) {
    XmString *pointers = static_cast<XmString *>(p->selection);
    int *positions = p->selected_positions;
    if (multiple(p))
      n = static_cast<int>(SendMessageA(hwnd, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(positions)));
    else
      positions[0] = static_cast<int>(current);
    // An error answer is negative and is treated as nothing selected, so the loop and the count
    // stay valid.
    if (n < 0)
      n = 0;
    p->selected_item_count = n;
    for (int i = 0; i < n; i++) {
      // Turns the control's 0-based index into a position. Index 4 becomes 5 and points at
      // items[4]; a position outside the array gets a null pointer, which readers of the cache
      // have to expect.
      positions[i] += 1;
      pointers[i] = positions[i] >= 1 && positions[i] <= p->item_count ? p->items[positions[i] - 1] : nullptr;
    }
  }
  return current >= 0 ? static_cast<int>(current) + 1 : 0;
}

int list_initialize(Widget w) {
  XmListPart *p = list_part(w);
  // These defaults are in place before the height is worked out below, which needs
  // visible_item_count.
  w->traversal_keys = XM_TRAVERSE_KEY_TAB | XM_TRAVERSE_KEY_SHIFT_TAB;
  p->scroll_bar_display_policy = XmAS_NEEDED;
  p->selection_policy = XmBROWSE_SELECT;
  p->top_item_position = 1;
  p->visible_item_count = 1;
  // Without a font list the widget cannot be sized, so whatever was stored is released and
  // initialization fails.
  if (!XtInheritFontLists(w, nullptr, &p->font_list, nullptr)) {
    XtReplaceFontList(&p->font_list, 0);
    return 0;
  }
  w->x = w->y = 0;
  // The first height holds one line of text plus the border; the width starts from 0 and is the
  // border alone.
  int width = 0, height = p->visible_item_count * item_height(p);
  grow_by_border(&width, &height);
  w->width = width;
  w->height = height;
  return 1;
}

// Position 0 means the last item, and other values are brought into range: with 10 items, 15
// becomes 10 and -3 becomes 1. An empty list gives 1. Answers the position actually used.
int list_set_top(Widget w, XmListPart *p, int position) {
  if (position == 0)
    position = p->item_count;
  position = std::max(1, std::min(position, p->item_count));
  p->top_item_position = position;
  if (HWND hwnd = XtWidgetHwnd(w))
    SendMessageA(hwnd, LB_SETTOPINDEX, static_cast<WPARAM>(position - 1), 0);
  return position;
}

// Most values take effect here and answer 1. Items and their count are only noted and answer a
// changed bit, so that list_recompute can apply both together, whatever order they were set in.
unsigned list_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XmListPart *p = static_cast<XmListPart *>(part);
  if (XmSetList(w, list_lists, part, id))
    return 1;
  switch (id) {
  case XmNitems:
    // Only the caller's pointer is kept. The strings are copied in list_recompute, so the array
    // has to stay valid until then.
    p->pending_items = reinterpret_cast<XmString *>(v);
    return ListItemsSet;
  case XmNitemCount:
    p->pending_item_count = static_cast<int>(v);
    return ListCountSet;
  case XmNselectedItems:
  case XmNselectedItemCount:
    // The selection belongs to the control and is changed through the select and deselect
    // functions; setting it here warns and changes nothing.
    XtWarnReadOnly(w, id);
    return 1;
  case XmNfontList:
    XtReplaceFontList(&p->font_list, v);
    // The part's font list is replaced first, because list_font reads the font for the control
    // from it.
    XmSetWidgetFont(w, list_font(p));
    return 1;
  case XmNtopItemPosition:
    list_set_top(w, p, static_cast<int>(v));
    return 1;
  case XmNvisibleItemCount: {
    p->visible_item_count = static_cast<int>(v);
    // The width is only there for the helper. The request carries the new height, which is the
    // lines plus the border: 5 lines of 16 with a one-pixel border ask for 82.
    int width = 0, height = p->visible_item_count * item_height(p);
    grow_by_border(&width, &height);
    XtRequestSize(w, -1, height);
    return 1;
  }
  default:
    return XtPlainSetValue(list_fields, XtNumber(list_fields), part, id, v);
  }
}

int list_get_values(Widget w, void *part, XtResourceId id, XtArgVal a) {
  XmListPart *p = static_cast<XmListPart *>(part);
  if (XmGetList(list_lists, part, id, a))
    return 1;
  switch (id) {
  case XmNitems:
    // Hands out the list's own array, not a copy. The caller must not free it, and it may move or
    // vanish with the next change of the items.
    XtStorePointer(a, p->items);
    return 1;
  case XmNitemCount:
    XtStoreInt(a, p->item_count);
    return 1;
  case XmNfontList:
    XtStorePointer(a, p->font_list);
    return 1;
  case XmNtopItemPosition:
    // The user may have scrolled since the position was last stored, so it is read from the
    // control when there is one: a top index of 4 is stored and answered as 5.
    if (HWND hwnd = XtWidgetHwnd(w))
      p->top_item_position = static_cast<int>(SendMessageA(hwnd, LB_GETTOPINDEX, 0, 0)) + 1;
    XtStoreInt(a, p->top_item_position);
    return 1;
  case XmNselectedItems:
    // The cache block begins with the item pointers, so its address serves as the array of
    // selected items. It stays owned by the list and is overwritten by the next refresh.
    refresh_selection(w, p);
    XtStorePointer(a, p->selection);
    return 1;
  case XmNselectedItemCount:
    refresh_selection(w, p);
    XtStoreInt(a, p->selected_item_count);
    return 1;
  default:
    return XtPlainGetValue(list_fields, XtNumber(list_fields), part, id, a);
  }
}

void list_recompute(Widget w, void *part, unsigned changed) {
  XmListPart *p = static_cast<XmListPart *>(part);
  HWND hwnd = XtWidgetHwnd(w);
  // Without a control nothing is applied and the noted values stay in the part.
  if (!hwnd || !(changed & (ListItemsSet | ListCountSet)))
    return;
  // Replaces the whole contents: the control is emptied, the old strings and cache are dropped,
  // and the new items are copied before anything is filled in again.
  if (changed & ListItemsSet) {
    SendMessageA(hwnd, LB_RESETCONTENT, 0, 0);
    // Items set without a count use the current number of items. With 4 items in the list, a new
    // array must therefore hold at least 4.
    const int count = changed & ListCountSet ? p->pending_item_count : p->item_count;
    free_items(p);
    free_selection(p);
    if (count > 0 && p->pending_items && reserve(p, count)) {
      for (int i = 0; i < count; i++) {
        XmString copy = XmStringCopy(p->pending_items[i]);
        // When memory runs out the list keeps the copies made so far, and item_count says how many
        // there are.
        if (!copy)
          break;
        p->items[p->item_count++] = copy;
      }
    }
    // The array belongs to the caller and may go away after this, so the pointer is not kept.
    p->pending_items = nullptr;
    if (!update_vscroll(w, p)) // a control made again is filled already
      fill_control(hwnd, p);
    // A count set alone can only shorten the list; one that is not smaller removes nothing. Going
    // from 5 items to 3 deletes index 3 twice, as the entry behind it moves up each time.
    return;
  } else if (p->pending_item_count >= 0 && p->pending_item_count < p->item_count) {
    while (p->item_count > p->pending_item_count) {
      SendMessageA(hwnd, LB_DELETESTRING, static_cast<WPARAM>(p->pending_item_count), 0);
      XmStringFree(p->items[p->pending_item_count]);
      std::memmove(p->items + p->pending_item_count, p->items + p->pending_item_count + 1,
                   static_cast<size_t>(p->item_count - p->pending_item_count - 1) * sizeof(XmString));
      p->item_count--;
    }
    // Cached pointers may refer to strings just freed, so they are taken again before anyone reads
    // them.
    refresh_selection(w, p);
  }
  p->pending_items = nullptr;
  update_vscroll(w, p);
}

int list_realize(Widget w) {
  XmListPart *p = list_part(w);
  // LBS_NOTIFY makes the control send the WM_COMMAND messages list_event waits for.
  // LBS_NOINTEGRALHEIGHT keeps the requested height instead of cutting it to whole lines, and
  // LBS_DISABLENOSCROLL greys an unneeded bar rather than hiding it, so removing the bar takes a
  // new control.
  DWORD style = WS_CHILD | WS_BORDER | WS_TABSTOP | LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT |
                LBS_DISABLENOSCROLL;
  // The same comparison as in update_vscroll: under XmAS_NEEDED the bar is there only when there
  // are more items than visible lines.
  if (p->scroll_bar_display_policy == XmSTATIC ||
      (p->scroll_bar_display_policy == XmAS_NEEDED && p->visible_item_count < p->item_count))
    style |= WS_VSCROLL;
  if (p->selection_policy == XmMULTIPLE_SELECT)
    style |= LBS_MULTIPLESEL;
  else if (p->selection_policy == XmEXTENDED_SELECT)
    style |= LBS_MULTIPLESEL | LBS_EXTENDEDSEL;
  else if (p->selection_policy > XmEXTENDED_SELECT) {
    // Values above XmEXTENDED_SELECT name no policy; no control is made for them.
    policy_assertion();
    return 0;
  }
  XFontStruct *f = list_font(p);
  return XtCreateMSWindowText(w, "LISTBOX", style, w->name, f ? f->fid : nullptr);
}

// Answers the address of the callback list that matches the policy and stores the reason that goes
// with it. For an unknown policy it answers null and leaves the reason alone.
XtCallbackList *policy_list(XmListPart *p, int *reason) {
  switch (p->selection_policy) {
  case XmSINGLE_SELECT:
    *reason = XmCR_SINGLE_SELECT;
    return &p->single_selection_callbacks;
  case XmMULTIPLE_SELECT:
    *reason = XmCR_MULTIPLE_SELECT;
    return &p->multiple_selection_callbacks;
  case XmBROWSE_SELECT:
    *reason = XmCR_BROWSE_SELECT;
    return &p->browse_selection_callbacks;
  case XmEXTENDED_SELECT:
    *reason = XmCR_EXTENDED_SELECT;
    return &p->extended_selection_callbacks;
  default:
    policy_assertion();
    return nullptr;
  }
}

// Calls a selection list with the item at position (none for 0).
void call_selection(Widget w, XmListPart *p, XtCallbackList list, int reason, XEvent *event, int position) {
  // A position outside the items, such as 0, gives a call with a null item, length 0 and position
  // 0, but still with the cached selection.
  XmString item = position >= 1 && position <= p->item_count ? p->items[position - 1] : nullptr;
  // The structure points straight at the item and the cache. A callback that changes the list
  // makes these pointers stale, so it has to copy what it needs first.
  XmListCallbackStruct cbs = {reason,
                              event,
                              item,
                              item ? XmStringLength(item) : 0,
                              item ? position : 0,
                              static_cast<XmString *>(p->selection),
                              p->selected_item_count,
                              p->selected_positions,
                              1};
  if (list)
    XtCallCallbackList(w, list, &cbs);
}

// Turns a notification from the control or a released key into one callback. Answers 1 when the
// event was used, and 0 for everything else.
int list_event(Widget w, XEvent *event) {
  HWND hwnd = XtWidgetHwnd(w);
  if (!hwnd)
    return 0;
  bool default_action = false;
  if (event->type == XtOtherMessage) {
    // The message carries the control's handle in lParam and the notification code in the high
    // word of wParam; commands from other controls are passed over.
    const XtWin32Message &m = event->xany.msg;
    if (m.message != WM_COMMAND || reinterpret_cast<HWND>(m.lParam) != hwnd)
      return 0;
    const int code = HIWORD(m.wParam);
    if (code == LBN_DBLCLK)
      default_action = true;
    else if (code != LBN_SELCHANGE && code != LBN_SELCANCEL)
      return 0;
  } else if (event->type == KeyRelease) {
    // Key 0xFF0D runs the default action like a double click, and key 32 reports the selection
    // like a change. Other keys are left unhandled.
    const KeySym key = XLookupKeysym(&event->xkey, 0);
    if (key == 0xFF0D)
      default_action = true;
    else if (key != 32)
      return 0;
  } else {
    return 0;
  }
  XmListPart *p = list_part(w);
  int reason = 0;
  // Asked even for a default action, so an unknown policy stops both kinds of callback. The
  // default action then replaces the list and the reason.
  XtCallbackList *list = policy_list(p, &reason);
  if (!list)
    return 0;
  if (default_action) {
    list = &p->default_action_callbacks;
    reason = XmCR_DEFAULT_ACTION;
  }
  // The control has already changed its selection by now, so the cache is renewed before the
  // callback gets pointers into it.
  const int current = refresh_selection(w, p);
  call_selection(w, p, *list, reason, event, current);
  return 1;
}

// The preferred size is the visible lines high and the longest item wide, plus the bar and the
// border. An empty list asks for no text width.
XtGeometryResult list_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  XmListPart *p = list_part(w);
  int height = p->visible_item_count * item_height(p);
  int width = 0;
  size_t longest = 0;
  XmString widest = nullptr;
  for (int i = 0; i < p->item_count; i++) {
    const char *text = item_text(p->items[i]);
    // Counts characters rather than bytes, so text in a multi-byte encoding is not taken for
    // longer than it is. Only the item with the most characters is measured, the first one on a
    // tie: of "ab", "wxyz" and "iiii", that is "wxyz".
    const size_t n = textenc_char_count(text, std::strlen(text));
    if (!widest || n > longest) {
      widest = p->items[i];
      longest = n;
    }
  }
  if (widest) {
    Dimension ew = 0, eh = 0;
    XmStringExtent(p->font_list, widest, &ew, &eh);
    width = ew;
  }
  HWND hwnd = XtWidgetHwnd(w);
  // The bar takes its room inside the control, so its width is added when the present control has
  // one.
  if (hwnd && (GetWindowLongA(hwnd, GWL_STYLE) & WS_VSCROLL))
    width += GetSystemMetrics(SM_CXVSCROLL);
  grow_by_border(&width, &height);
  return XmAnswerGeometry(width, height, proposed, preferred);
}

// Answers 0 as soon as a child is involved, and 1 otherwise.
int list_update(Widget, int, Widget child) { return child ? 0 : 1; }

// Releases what the part owns: the font list, the item copies, the selection cache and the
// callback lists.
void list_destroy(Widget w) {
  XmListPart *p = list_part(w);
  XtReplaceFontList(&p->font_list, 0);
  free_items(p);
  free_selection(p);
  XmFreeLists(list_lists, p);
}

// Adds a copy of item at a 1-based position (0: the end); answers the
// position it took, 0 when the position is not valid or memory ran out.
int add_item(Widget w, XmListPart *p, XmString item, int position) {
  // Room is made before the copy, so every refusal leaves both the array and the control as they
  // were. With 3 items, positions 0 to 4 are accepted and 5 is not.
  if (position < 0 || position > p->item_count + 1 || !reserve(p, p->item_count + 1))
    return 0;
  XmString copy = XmStringCopy(item);
  if (!copy)
    return 0;
  // With 3 items, position 2 gives index 1: items 1 and 2 move up to 2 and 3, and 2 is answered.
  // Position 0 gives index 3, the end, and answers 4.
  const int at = position == 0 ? p->item_count : position - 1;
  if (at < p->item_count)
    std::memmove(p->items + at + 1, p->items + at, static_cast<size_t>(p->item_count - at) * sizeof(XmString));
  p->items[at] = copy;
  p->item_count++;
  // An index of -1 appends. LB_INSERTSTRING never sorts, so the entry lands at the same index as
  // in the array.
  if (HWND hwnd = XtWidgetHwnd(w))
    XtSendControlString(hwnd, LB_INSERTSTRING, position == 0 ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(at),
                        item_text(copy));
  // Adding can only make the bar necessary, never superfluous, so it is only switched on here. The
  // control may be replaced by this, so callers fetch the handle again afterwards.
  if (p->scroll_bar_display_policy == XmAS_NEEDED && p->item_count > p->visible_item_count)
    set_vscroll(w, p, true);
  // An entry put before others moves their selected positions.
  if (at < p->item_count - 1 && p->selected_item_count)
    refresh_selection(w, p);
  return at + 1;
}

// Compares the contents, not the pointers, so another string with the same bytes counts as
// selected. It relies on the cache being fresh; null entries are skipped.
bool is_selected_item(XmListPart *p, XmString item) {
  XmString *pointers = static_cast<XmString *>(p->selection);
  for (int i = 0; i < p->selected_item_count; i++)
    if (pointers[i] && XmStringByteCompare(pointers[i], item))
      return true;
  return false;
}

// Selects the entry at a 0-based index without inverting it.
void select_index(HWND hwnd, XmListPart *p, int index) {
  // The single modes have one selection, so selecting an entry there drops the previous one, while
  // LB_SETSEL adds to what is selected.
  if (multiple(p))
    SendMessageA(hwnd, LB_SETSEL, TRUE, index);
  else
    SendMessageA(hwnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// The list's part and a position with 0 turned into the last item; none
// when the position is not one of an item.
XmListPart *at_position(Widget w, int *position) {
  // The position is changed in place, so the caller goes on with the resolved value. In an empty
  // list 0 stays 0 and the answer is null.
  XmListPart *p = w ? XmListPartOf(w) : nullptr;
  if (!p)
    return nullptr;
  if (*position == 0)
    *position = p->item_count;
  return *position >= 1 && *position <= p->item_count ? p : nullptr;
}

_WidgetClassRec list_class = {"XmList", xmPrimitiveWidgetClass, nullptr, sizeof(XmListPart), list_initialize,
                              list_destroy, list_set_values, list_get_values, list_recompute, list_realize,
                              list_event, nullptr, list_query_geometry, nullptr, list_update};

} // namespace

WidgetClass xmListWidgetClass = &list_class;

XmListPart *XmListPartOf(Widget w) {
  return w && XtIsSubclass(w, xmListWidgetClass) ? list_part(w) : nullptr;
}

Widget XmCreateList(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmListWidgetClass, parent, args, n);
}

// An added item equal to a selected one becomes selected too. XmListAddItemUnselected leaves this
// step out.
void XmListAddItem(Widget w, XmString item, int position) {
  XmListPart *p = XmListPartOf(w);
  if (!p || !item)
    return;
  // Must come before the insertion, because the question is whether an equal item is selected at
  // this moment.
  refresh_selection(w, p);
  const bool selected = is_selected_item(p, item);
  const int at = add_item(w, p, item, position);
  // Fetched only after add_item, which may have replaced the control to give it a scroll bar.
  HWND hwnd = XtWidgetHwnd(w);
  if (at && selected && hwnd) {
    select_index(hwnd, p, at - 1);
    refresh_selection(w, p);
  }
}

void XmListAddItemUnselected(Widget w, XmString item, int position) {
  XmListPart *p = XmListPartOf(w);
  if (p && item)
    add_item(w, p, item, position);
}

// Keeps the order of the array: three items at position 2 go to 2, 3 and 4. Position 0 is not
// advanced, so each one is appended behind the last.
void XmListAddItems(Widget w, XmString *items, int count, int position) {
  for (int i = 0; items && i < count; i++) {
    XmListAddItem(w, items[i], position);
    if (position)
      position++;
  }
}

// Advances the position in the same way as XmListAddItems, but no added item takes over a
// selection.
void XmListAddItemsUnselected(Widget w, XmString *items, int count, int position) {
  for (int i = 0; items && i < count; i++) {
    XmListAddItemUnselected(w, items[i], position);
    if (position)
      position++;
  }
}

void XmListDeleteAllItems(Widget w) {
  XmListPart *p = XmListPartOf(w);
  if (!p)
    return;
  // The control is emptied first, then the strings and the cache that points at them are dropped,
  // and last the bar is judged again for 0 items.
  if (HWND hwnd = XtWidgetHwnd(w))
    SendMessageA(hwnd, LB_RESETCONTENT, 0, 0);
  free_items(p);
  free_selection(p);
  update_vscroll(w, p);
}

// Removes up to count items from position on; position 0 starts at the last item.
void XmListDeleteItemsPos(Widget w, int count, int position) {
  XmListPart *p = at_position(w, &position);
  if (!p || count <= 0)
    return;
  const int at = position - 1;
  // The count is cut at the end of the list: with 5 items, position 4 and a count of 10 remove 2.
  const int n = std::min(count, p->item_count - at);
  HWND hwnd = XtWidgetHwnd(w);
  for (int i = 0; i < n; i++) {
    // The control closes the gap after each deletion, so the same index is deleted again. The
    // array is closed only once after the loop, so there the index moves on with i.
    if (hwnd)
      SendMessageA(hwnd, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
    XmStringFree(p->items[at + i]);
  }
  std::memmove(p->items + at, p->items + at + n, static_cast<size_t>(p->item_count - at - n) * sizeof(XmString));
  p->item_count -= n;
  // Runs after the array is closed, so that positions and pointers are matched against the
  // remaining items.
  refresh_selection(w, p);
  update_vscroll(w, p);
}

void XmListDeletePos(Widget w, int position) { XmListDeleteItemsPos(w, 1, position); }

// Searches from the start by content and answers the first match, so a later duplicate is not
// found. 0 means no such item, which the functions taking an item use as their test.
int XmListItemPos(Widget w, XmString item) {
  XmListPart *p = XmListPartOf(w);
  if (!p || !item)
    return 0;
  for (int i = 0; i < p->item_count; i++)
    if (XmStringByteCompare(p->items[i], item))
      return i + 1;
  return 0;
}

int XmListItemExists(Widget w, XmString item) { return XmListItemPos(w, item) != 0; }

// In the multiple modes this inverts the entry: selecting a position that is already selected
// turns it off. In the single modes it becomes the one selection.
void XmListSelectPos(Widget w, int position, int notify) {
  XmListPart *p = at_position(w, &position);
  HWND hwnd = XtWidgetHwnd(w);
  if (!p || !hwnd)
    return;
  const int index = position - 1;
  if (multiple(p)) {
    const LRESULT on = SendMessageA(hwnd, LB_GETSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(hwnd, LB_SETSEL, on > 0 ? FALSE : TRUE, index);
  } else {
    SendMessageA(hwnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  // Refreshed before the callback so that it sees the new selection.
  refresh_selection(w, p);
  // The control sends no notification for a selection made by message, so the callback is called
  // from here, with a null event. It gets the given position even when the entry has just been
  // turned off.
  if (notify) {
    int reason = 0;
    if (XtCallbackList *list = policy_list(p, &reason))
      call_selection(w, p, *list, reason, nullptr, position);
  }
}

// Works on the first item with equal contents and does nothing when there is none.
void XmListSelectItem(Widget w, XmString item, int notify) {
  if (const int position = XmListItemPos(w, item))
    XmListSelectPos(w, position, notify);
}

void XmListDeselectPos(Widget w, int position) {
  XmListPart *p = at_position(w, &position);
  HWND hwnd = XtWidgetHwnd(w);
  if (!p || !hwnd)
    return;
  // In the single modes the selection is cleared only when it is at this very position; another
  // selected entry is left alone. An index of -1 means none.
  if (multiple(p))
    SendMessageA(hwnd, LB_SETSEL, FALSE, position - 1);
  else if (SendMessageA(hwnd, LB_GETCURSEL, 0, 0) == position - 1)
    SendMessageA(hwnd, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  refresh_selection(w, p);
}

void XmListDeselectItem(Widget w, XmString item) {
  if (const int position = XmListItemPos(w, item))
    XmListDeselectPos(w, position);
}

void XmListDeselectAllItems(Widget w) {
  XmListPart *p = XmListPartOf(w);
  HWND hwnd = XtWidgetHwnd(w);
  if (!p || !hwnd)
    return;
  if (multiple(p)) {
    // The loop walks the cached positions while it changes the control. That works because the
    // cache is only rewritten by a refresh, which follows after the loop.
    refresh_selection(w, p);
    for (int i = 0; i < p->selected_item_count; i++)
      SendMessageA(hwnd, LB_SETSEL, FALSE, p->selected_positions[i] - 1);
  } else {
    SendMessageA(hwnd, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }
  refresh_selection(w, p);
}

void XmListSetPos(Widget w, int position) {
  // Goes through the resource, so list_set_top applies its rules: 0 shows the last item and values
  // out of range are cut.
  if (XmListPartOf(w))
    XtVaSetValues(w, XmNtopItemPosition, static_cast<XtArgVal>(position), 0);
}

void XmListSetItem(Widget w, XmString item) {
  if (const int position = XmListItemPos(w, item))
    XmListSetPos(w, position);
}

// Asks the control directly and leaves the cache alone. On an answer of 1 the array in positions
// belongs to the caller, who releases it with free. On 0 the outputs given are null and 0.
int XmListGetSelectedPos(Widget w, int **positions, int *count) {
  if (positions)
    *positions = nullptr;
  if (count)
    *count = 0;
  XmListPart *p = XmListPartOf(w);
  if (!p)
    return 0;
  if (p->selection_policy > XmEXTENDED_SELECT) {
    policy_assertion();
    return 0;
  }
  HWND hwnd = XtWidgetHwnd(w);
  if (!hwnd)
    return 0;
  int n = 0;
  int *array = nullptr;
  if (multiple(p)) {
    // An error answer is negative and counts as nothing selected.
    const LRESULT selected = SendMessageA(hwnd, LB_GETSELCOUNT, 0, 0);
    n = selected > 0 ? static_cast<int>(selected) : 0;
    if (n) {
      array = static_cast<int *>(std::malloc(static_cast<size_t>(n) * sizeof(int)));
      if (array)
        n = static_cast<int>(SendMessageA(hwnd, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(array)));
    }
  } else {
    const LRESULT current = SendMessageA(hwnd, LB_GETCURSEL, 0, 0);
    if (current >= 0) {
      n = 1;
      array = static_cast<int *>(std::malloc(sizeof(int)));
      if (array)
        array[0] = static_cast<int>(current);
    }
  }
  // Entries are selected but there was no memory for them; this warns and answers 0 like an empty
  // selection.
  if (n > 0 && !array) {
    XtSetOperationName("XmListGetSelectedPos()");
    XtFormatWarning(w, "no core");
    return 0;
  }
  if (n <= 0) {
    std::free(array);
    return 0;
  }
  // The control's indexes 0, 3 and 4 are handed out as positions 1, 4 and 5.
  for (int i = 0; i < n; i++)
    array[i] += 1;
  // A caller who only wants the count passes null, and the array is released here instead.
  if (positions)
    *positions = array;
  else
    std::free(array);
  if (count)
    *count = n;
  return 1;
}

int XmListGetKbdItemPos(Widget w) {
  HWND hwnd = XmListPartOf(w) ? XtWidgetHwnd(w) : nullptr;
  if (!hwnd)
    return 0;
  // The caret is the entry with the keyboard focus and can differ from the selection. Index 2 is
  // answered as 3; 0 stands for none.
  const LRESULT caret = SendMessageA(hwnd, LB_GETCARETINDEX, 0, 0);
  return caret >= 0 ? static_cast<int>(caret) + 1 : 0;
}

int XmListSetKbdItemPos(Widget w, int position) {
  XmListPart *p = at_position(w, &position);
  HWND hwnd = XtWidgetHwnd(w);
  if (!p || !hwnd)
    return 0;
  // FALSE asks the control to scroll until the entry is fully visible.
  return SendMessageA(hwnd, LB_SETCARETINDEX, static_cast<WPARAM>(position - 1), FALSE) != LB_ERR ? 1 : 0;
}

int XmListPosToBounds(Widget w, int position, Position *x, Position *y, Dimension *width, Dimension *height) {
  XmListPart *p = at_position(w, &position);
  HWND hwnd = XtWidgetHwnd(w);
  if (!p || !hwnd)
    return 0;
  RECT r = {};
  // The rectangle is in the control's client coordinates, so it moves as the list scrolls. Each
  // output may be null and is then skipped.
  if (SendMessageA(hwnd, LB_GETITEMRECT, static_cast<WPARAM>(position - 1), reinterpret_cast<LPARAM>(&r)) == LB_ERR)
    return 0;
  if (x)
    *x = r.left;
  if (y)
    *y = r.top;
  if (width)
    *width = r.right - r.left;
  if (height)
    *height = r.bottom - r.top;
  return 1;
}

int XmListYToPos(Widget w, Position y) {
  XmListPart *p = XmListPartOf(w);
  HWND hwnd = XtWidgetHwnd(w);
  // A y outside the widget's height answers -1, which cannot be mistaken for a position.
  if (!p || !hwnd || y < 0 || y > w->height)
    return -1;
  const LRESULT h = SendMessageA(hwnd, LB_GETITEMHEIGHT, 0, 0);
  const int top = static_cast<int>(SendMessageA(hwnd, LB_GETTOPINDEX, 0, 0)) + 1;
  return h > 0 ? y / static_cast<int>(h) + top : top;
}

// Pairs positions[i] with items[i]. Pairs with an invalid position or a null item are skipped, and
// position 0 replaces the last item.
void XmListReplacePositions(Widget w, int *positions, XmString *items, int count) {
  XmListPart *p = XmListPartOf(w);
  if (!p || !positions || !items)
    return;
  HWND hwnd = XtWidgetHwnd(w);
  refresh_selection(w, p);
  // Deleting an entry loses its selected state in the control, so the indexes to select again are
  // collected and handled after all replacements.
  std::vector<int> reselect;
  for (int i = 0; i < count; i++) {
    int position = positions[i];
    if (!at_position(w, &position) || !items[i])
      continue;
    XmString copy = XmStringCopy(items[i]);
    if (!copy)
      continue;
    const int at = position - 1;
    // The test is on the new contents: the entry is selected again only if it equals an item that
    // was selected, so replacing a selected item with a different text drops its selection.
    const bool selected = is_selected_item(p, copy);
    if (hwnd) {
      SendMessageA(hwnd, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
      XtSendControlString(hwnd, LB_INSERTSTRING, static_cast<WPARAM>(at), item_text(copy));
    }
    // The selection cache may point at the old item: the positions are
    // kept, the pointer is taken again at the refresh below.
    XmString *pointers = static_cast<XmString *>(p->selection);
    // Without this, is_selected_item would read a freed string in a later round of the loop.
    for (int k = 0; k < p->selected_item_count; k++)
      if (pointers[k] == p->items[at])
        pointers[k] = nullptr;
    XmStringFree(p->items[at]);
    p->items[at] = copy;
    if (selected)
      reselect.push_back(at);
  }
  if (hwnd)
    for (int at : reselect)
      select_index(hwnd, p, at);
  refresh_selection(w, p);
}

// --- Scrolled window ----------------------------------------------------------------------

namespace {

XmScrolledWindowPart *sw_part(Widget w) {
  return static_cast<XmScrolledWindowPart *>(XtFindClassPart(w, "XmScrolledWindow"));
}

// Values stored and read directly. sw_set_values refuses the clip window before it gets to this
// table, so that entry only serves reading.
const XtPlainField sw_fields[] = {
    XT_FIELD(XmScrolledWindowPart, XmNhorizontalScrollBar, horizontal_scroll_bar),
    XT_FIELD(XmScrolledWindowPart, XmNverticalScrollBar, vertical_scroll_bar),
    XT_FIELD(XmScrolledWindowPart, XmNworkWindow, work_window),
    XT_FIELD(XmScrolledWindowPart, XmNscrollingPolicy, scrolling_policy),
    XT_FIELD(XmScrolledWindowPart, XmNspacing, spacing),
    XT_FIELD(XmScrolledWindowPart, XmNvisualPolicy, visual_policy),
    XT_FIELD(XmScrolledWindowPart, XmNclipWindow, clip_window),
    XT_FIELD(XmScrolledWindowPart, XmNscrollBarDisplayPolicy, scroll_bar_display_policy),
    XT_FIELD(XmScrolledWindowPart, XmNscrollBarPlacement, scroll_bar_placement),
    XT_FIELD(XmScrolledWindowPart, XmNscrolledWindowMarginHeight, scrolled_window_margin_height),
    XT_FIELD(XmScrolledWindowPart, XmNscrolledWindowMarginWidth, scrolled_window_margin_width),
};

// Set while realize makes the bars and the clip window, so that managing
// the clip window does not manage the scrolled window.
int sw_realizing;

// Sets the defaults and a starting size of 250 by 250. The slots stay empty until children arrive
// through insert_child.
int sw_initialize(Widget w) {
  XmScrolledWindowPart *p = sw_part(w);
  p->scroll_bar_placement = XmBOTTOM_RIGHT;
  p->scrolling_policy = XmAPPLICATION_DEFINED;
  p->spacing = 8;
  w->width = w->height = 250;
  return 1;
}

XmScrollBarPart *bar_part(Widget bar) {
  return bar ? static_cast<XmScrollBarPart *>(XtFindClassPart(bar, "XmScrollBar")) : nullptr;
}

// Asks the child without proposing a size. The answer is cleared first, so a field the child
// leaves alone reads as 0.
void preferred_size(Widget w, int *width, int *height) {
  XtWidgetGeometry preferred = {};
  XtQueryGeometry(w, nullptr, &preferred);
  *width = preferred.width;
  *height = preferred.height;
}

// The cells of the viewport and the bars for a size.
void compute_cells(XmScrolledWindowPart *p, int width, int height) {
  // Only calculates and stores the cells; sw_resize moves the widgets. The work window and bar
  // sizes start at 0, which stands for a child that is not there.
  XmSWLayoutInput in = {width, height, p->spacing, p->scrolled_window_margin_width,
                        p->scrolled_window_margin_height, p->scroll_bar_placement, p->scroll_bar_display_policy,
                        0, 0, 0, 0};
  if (p->work_window)
    preferred_size(p->work_window, &in.work_width, &in.work_height);
  int unused = 0;
  // A bar takes room only while it is managed. Its width matters for the vertical bar and its
  // height for the horizontal one; the other measure is thrown away.
  if (Widget bar = p->vertical_scroll_bar; bar && bar->managed)
    preferred_size(bar, &in.vbar_width, &unused);
  if (Widget bar = p->horizontal_scroll_bar; bar && bar->managed)
    preferred_size(bar, &unused, &in.hbar_height);
  p->cells = XmScrolledWindowLayout(in);
}

void place_bar(Widget bar, const XmSWCell &c) {
  if (!bar)
    return;
  // An empty cell means that no bar is shown. It is unmapped rather than unmanaged, because
  // compute_cells counts only managed bars and has to find it again at the next size.
  if (c.width > 0 && c.height > 0) {
    XtMapWidget(bar);
    XtConfigureWidget(bar, c.x, c.y, c.width, c.height, bar->border_width);
  } else {
    XtUnmapWidget(bar);
  }
}

void sw_resize(Widget w) {
  XmScrolledWindowPart *p = sw_part(w);
  // In direct mode the work window covers the whole area from the corner, and no cells are worked
  // out.
  if (p->direct) {
    if (Widget work = p->work_window)
      XtConfigureWidget(work, 0, 0, w->width, w->height, work->border_width);
    return;
  }
  compute_cells(p, w->width, w->height);
  const XmSWCell &vp = p->cells.viewport;
  // With an empty viewport cell the viewport keeps its last size instead of being set to nothing.
  if (p->viewport && vp.width > 0 && vp.height > 0)
    XtConfigureWidget(p->viewport, vp.x, vp.y, vp.width, vp.height, w->border_width);
  place_bar(p->vertical_scroll_bar, p->cells.vertical);
  place_bar(p->horizontal_scroll_bar, p->cells.horizontal);
}

// A bar moved: the work window follows inside the clip window.
void scroll_callback(Widget bar, XtPointer closure, XtPointer data) {
  Widget w = static_cast<Widget>(closure);
  XmScrolledWindowPart *p = sw_part(w);
  Widget clip = p->clip_window, work = p->work_window;
  const XmScrollBarCallbackStruct *cbs = static_cast<XmScrollBarCallbackStruct *>(data);
  if (!clip || !work || !cbs)
    return;
  const bool horizontal = bar == p->horizontal_scroll_bar;
  // The bar's value is adjusted to the sizes of the work and clip windows, and the result is
  // written back to the bar so that it and the work window agree.
  const int value = horizontal ? XmScrolledWindowScrollValue(cbs->value, work->width, clip->width)
                               : XmScrolledWindowScrollValue(cbs->value, work->height, clip->height);
  XtVaSetValues(bar, XmNvalue, static_cast<XtArgVal>(value), 0);
  // Scrolling forward moves the work window backward: a value of 120 on the horizontal bar puts it
  // at x -120 and leaves y as it is.
  if (horizontal)
    XtMoveWidget(work, static_cast<Position>(-value), work->y);
  else
    XtMoveWidget(work, work->x, static_cast<Position>(-value));
}

// Keeps the bars in step with the visible area: the slider is as long as the area and a page is
// half of it. A height of 300 gives a slider of 300 and a page of 150; neither goes below 1.
void clip_resize_callback(Widget, XtPointer closure, XtPointer) {
  Widget w = static_cast<Widget>(closure);
  XmScrolledWindowPart *p = sw_part(w);
  Widget clip = p->clip_window;
  if (!clip || !p->work_window)
    return;
  if (Widget bar = p->vertical_scroll_bar)
    XtVaSetValues(bar, XmNpageIncrement, static_cast<XtArgVal>(clip->height < 2 ? 1 : clip->height / 2),
                  XmNsliderSize, static_cast<XtArgVal>(std::max(clip->height, 1)), 0);
  if (Widget bar = p->horizontal_scroll_bar)
    XtVaSetValues(bar, XmNpageIncrement, static_cast<XtArgVal>(clip->width < 2 ? 1 : clip->width / 2),
                  XmNsliderSize, static_cast<XtArgVal>(std::max(clip->width, 1)), 0);
}

// Forgets a work window that is going away, so scrolling does not touch it. The comparison leaves
// the slot alone if another child has taken it by then.
void work_destroyed(Widget work, XtPointer closure, XtPointer) {
  XmScrolledWindowPart *p = sw_part(static_cast<Widget>(closure));
  if (p && p->work_window == work)
    p->work_window = nullptr;
}

// A bar's range follows the work window (scrolling policy 0).
void set_bar_range(XmScrolledWindowPart *p, Widget bar, Widget clip) {
  XmScrollBarPart *bp = bar_part(bar);
  Widget work = p->work_window;
  // Under the other policy the range is left to the application.
  if (!bp || !work || p->scrolling_policy != XmAUTOMATIC)
    return;
  // A work window 600 high gives the range 0 to 600, and a clip window 200 high a page of 100.
  // Without a clip window the page is left as it is.
  const bool horizontal = bp->orientation == XmHORIZONTAL;
  const int extent = horizontal ? work->width : work->height;
  int page = 0;
  if (clip)
    page = (horizontal ? clip->width : clip->height) / 2;
  // A bar that has its window is changed through its resources; before that the values are written
  // straight into its part.
  if (bar->window) {
    XtVaSetValues(bar, XmNminimum, static_cast<XtArgVal>(0), XmNmaximum, static_cast<XtArgVal>(extent), 0);
    if (clip)
      XtVaSetValues(bar, XmNpageIncrement, static_cast<XtArgVal>(page ? page : 1), 0);
  } else {
    bp->minimum = 0;
    bp->maximum = extent;
    if (clip)
      bp->page_increment = page ? page : 1;
  }
}

// These classes scroll their own contents, so moving them inside a clip window would serve no
// purpose; they switch the scrolled window to direct mode.
bool is_self_scrolling(Widget child) {
  return XtIsSubclass(child, xmListWidgetClass) || XtIsSubclass(child, xmTextWidgetClass) ||
         XtIsSubclass(child, xmTextFieldWidgetClass);
}

// Sorts a new child into a slot by its class and by what is already there, so the order of
// creation matters. Answers 0 when the slot it needs is taken.
int insert_child(Widget w, XmScrolledWindowPart *p, Widget child) {
  if (XtIsSubclass(child, xmScrollBarWidgetClass)) {
    XmScrollBarPart *bp = bar_part(child);
    Widget *slot = bp && bp->orientation == XmHORIZONTAL ? &p->horizontal_scroll_bar : &p->vertical_scroll_bar;
    // One bar for each direction; a second one is refused and the first stays.
    if (*slot)
      return 0;
    *slot = child;
    // Only with automatic scrolling do the bars move the work window. Both callbacks are needed to
    // follow the slider while it is dragged and when it comes to rest.
    if (p->scrolling_policy == XmAUTOMATIC) {
      set_bar_range(p, child, nullptr);
      XtAddCallback(child, XmNdragCallback, scroll_callback, w);
      XtAddCallback(child, XmNvalueChangedCallback, scroll_callback, w);
    }
    return 1;
  }
  // A frame is taken as the viewport only while that slot is empty. A clip window made without a
  // frame fills the slot itself, so a frame added after it goes on to become the work window.
  if (XtIsSubclass(child, xmFrameWidgetClass) && !p->viewport) {
    p->viewport = child;
    return 1;
  }
  // Once there is a clip window, a child that got no slot above becomes the work window, and there
  // can be only one.
  if (p->clip_window) {
    if (p->work_window)
      return 0;
    p->work_window = child;
    if (is_self_scrolling(child)) {
      // Set before the others are unmanaged: sw_update would otherwise take the unmanaged clip
      // window as a reason to unmanage the whole scrolled window.
      p->direct = 1;
      Widget others[] = {p->clip_window, p->viewport, p->vertical_scroll_bar, p->horizontal_scroll_bar};
      for (Widget other : others)
        if (other)
          XtUnmanageChild(other);
      return 1;
    }
    // The bars were made before the work window, so their range is set now that its size can be
    // read.
    set_bar_range(p, p->vertical_scroll_bar, p->clip_window);
    set_bar_range(p, p->horizontal_scroll_bar, p->clip_window);
    XtAddCallback(child, XtNdestroyCallback, work_destroyed, w);
    // The work window moves under the clip window, which cuts it to the visible area and makes its
    // coordinates relative to it, as scroll_callback expects. The destroy callback added above
    // clears the slot when it goes.
    child->parent = p->clip_window;
    return 1;
  }
  if (XtIsSubclass(child, xmDrawingAreaWidgetClass) || XtIsSubclass(child, xmClipWindowWidgetClass)) {
    p->clip_window = child;
    XtAddCallback(child, XmNresizeCallback, clip_resize_callback, w);
    // Inside a frame the clip window becomes the frame's child. Without one it is its own
    // viewport, so both slots hold the same widget, which later code has to allow for.
    if (p->viewport)
      child->parent = p->viewport;
    else
      p->viewport = child;
    return 1;
  }
  return 1;
}

// Follows changes among the children. An answer of 0 comes only from insert_child, when a child is
// refused.
int sw_update(Widget w, int code, Widget child) {
  if (!child)
    return 1;
  XmScrolledWindowPart *p = sw_part(w);
  switch (code) {
  case XtUpdateInsertChild:
    return insert_child(w, p, child);
  case XtUpdateRemoveChild: {
    bool cleared = false;
    Widget *slots[] = {&p->clip_window, &p->horizontal_scroll_bar, &p->vertical_scroll_bar, &p->viewport,
                       &p->work_window};
    // Every slot is checked, because the clip window may also be in the viewport slot and both
    // must be cleared. Losing the work window ends direct mode as well.
    for (Widget *slot : slots) {
      if (*slot == child) {
        if (slot == &p->work_window)
          p->direct = 0;
        *slot = nullptr;
        cleared = true;
      }
    }
    // The cells are worked out again for the remaining children, but not while the whole widget is
    // being destroyed.
    if (cleared && !w->being_destroyed && !p->direct)
      compute_cells(p, w->width, w->height);
    return 1;
  }
  case XtUpdateManage:
    // In direct mode the bars and the clip window must stay hidden, so managing one of them is
    // undone at once.
    if (p->direct && child != p->work_window) {
      child->managed = 0;
      return 1;
    }
    // The scrolled window is shown and hidden together with its main child: the work window in
    // direct mode, the clip window otherwise. The unmanage case below mirrors this.
    if (!sw_realizing && (p->direct ? child == p->work_window : child == p->clip_window))
      XtManageChild(w);
    return 1;
  case XtUpdateUnmanage:
    if (p->direct ? child == p->work_window : child == p->clip_window)
      XtUnmanageChild(w);
    return 1;
  default:
    return 1;
  }
}

int sw_realize(Widget w) {
  XmScrolledWindowPart *p = sw_part(w);
  if (!XtCreateMSWindow(w, nullptr, 0))
    return 0;
  // A counter rather than a flag, so one realize running inside another does not clear the outer
  // one's mark.
  sw_realizing++;
  // Each child made here passes through sw_update into insert_child, which fills the slots. The
  // bars come before the clip window, since a child that follows it may be taken as the work
  // window.
  XtVaCreateWidget("HorScrollBar", xmScrollBarWidgetClass, w, XmNorientation, static_cast<XtArgVal>(XmHORIZONTAL), 0);
  XtVaCreateWidget("VertScrollBar", xmScrollBarWidgetClass, w, XmNorientation, static_cast<XtArgVal>(XmVERTICAL), 0);
  XtVaCreateManagedWidget("ClipWindow", xmClipWindowWidgetClass, w, 0);
  sw_realizing--;
  p->work_window = nullptr;
  // The parts are complete only when all four slots are filled; the clip window usually stands for
  // the viewport too.
  if (p->horizontal_scroll_bar && p->vertical_scroll_bar && p->clip_window && p->viewport) {
    if (p->scrolling_policy == XmAUTOMATIC) {
      XtManageChild(p->horizontal_scroll_bar);
      XtManageChild(p->vertical_scroll_bar);
    }
    return 1;
  }
  // The slots are emptied before anything is destroyed, so that sw_update finds nothing to clear
  // for the widgets going away.
  Widget made[] = {p->horizontal_scroll_bar, p->vertical_scroll_bar, p->clip_window, p->viewport};
  p->horizontal_scroll_bar = p->vertical_scroll_bar = p->clip_window = p->viewport = nullptr;
  // The clip window and the viewport can be the same widget, so each one is destroyed only at its
  // first place in the array.
  for (size_t i = 0; i < XtNumber(made); i++)
    if (made[i] && std::find(made, made + i, made[i]) == made + i)
      XtDestroyWidget(made[i]);
  return 0;
}

unsigned sw_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XmScrolledWindowPart *p = static_cast<XmScrolledWindowPart *>(part);
  if (id == XmNclipWindow || id == XmNtraverseObscuredCallback) {
    XtWarnReadOnly(w, id);
    return 1;
  }
  if (!XtPlainSetValue(sw_fields, XtNumber(sw_fields), part, id, v))
    return 0;
  // These values change the layout, so the children are placed again at once, provided there is
  // something to place.
  if (id == XmNscrollBarDisplayPolicy || id == XmNscrollBarPlacement || id == XmNscrolledWindowMarginHeight ||
      id == XmNscrolledWindowMarginWidth) {
    if (p->clip_window || p->direct)
      sw_resize(w);
  }
  return 1;
}

int sw_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XmScrolledWindowPart *p = static_cast<XmScrolledWindowPart *>(part);
  if (id == XmNtraverseObscuredCallback) {
    // Answers the address of the callback list, not the list itself, so the caller can add to it.
    XtStorePointer(a, &p->traverse_obscured_callbacks);
    return 1;
  }
  return XtPlainGetValue(sw_fields, XtNumber(sw_fields), part, id, a);
}

// In direct mode the question goes to the work window, whose size is the one that counts.
// Otherwise the present size is the preferred one.
XtGeometryResult sw_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  XmScrolledWindowPart *p = sw_part(w);
  if (p->direct) {
    if (!p->work_window)
      return XtGeometryYes;
    return XtQueryGeometry(p->work_window, proposed, preferred);
  }
  return XmAnswerGeometry(w->width, w->height, proposed, preferred);
}

void sw_destroy(Widget w) { XtFreeCallbackList(&sw_part(w)->traverse_obscured_callbacks); }

_WidgetClassRec sw_class = {"XmScrolledWindow", xmManagerWidgetClass, nullptr, sizeof(XmScrolledWindowPart),
                            sw_initialize, sw_destroy, sw_set_values, sw_get_values, nullptr, sw_realize, nullptr,
                            sw_resize, sw_query_geometry, nullptr, sw_update};

// The scrolled window named name + "SW" with its one child.
Widget create_scrolled(Widget parent, const char *name, ArgList args, Cardinal n, WidgetClass child_class) {
  if (!parent)
    return nullptr;
  const std::string sw_name = std::string(name ? name : "") + "SW";
  // The caller's arguments go to both widgets. The three values added here stand behind them in
  // the copy, so the caller's own array is not changed.
  std::vector<Arg> sw_args(args, args + (args ? n : 0));
  sw_args.push_back({XmNscrollBarDisplayPolicy, 0});
  sw_args.push_back({XmNscrollingPolicy, 1});
  sw_args.push_back({XmNvisualPolicy, 0});
  Widget sw = XtCreateWidget(sw_name.c_str(), xmScrolledWindowWidgetClass, parent, sw_args.data(),
                             static_cast<Cardinal>(sw_args.size()));
  if (!sw)
    return nullptr;
  Widget child = XtCreateWidget(name, child_class, sw, args, n);
  // Without its child the scrolled window is of no use and the caller has no pointer to it, so it
  // is destroyed here.
  if (!child)
    XtDestroyWidget(sw);
  return child;
}

} // namespace

WidgetClass xmScrolledWindowWidgetClass = &sw_class;

// Tests the class before the part is looked up, and answers null for null or for any other widget.
XmScrolledWindowPart *XmScrolledWindowPartOf(Widget w) {
  return w && XtIsSubclass(w, xmScrolledWindowWidgetClass) ? sw_part(w) : nullptr;
}

Widget XmCreateScrolledWindow(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmScrolledWindowWidgetClass, parent, args, n);
}

Widget XmCreateScrolledList(Widget parent, const char *name, ArgList args, Cardinal n) {
  return create_scrolled(parent, name, args, n, xmListWidgetClass);
}

Widget XmCreateScrolledText(Widget parent, const char *name, ArgList args, Cardinal n) {
  return create_scrolled(parent, name, args, n, xmTextWidgetClass);
}
