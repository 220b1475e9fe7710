// Windowed checks of the list and the scrolled window: adding at the end
// with the scroll bar coming once the items outnumber the visible ones,
// items and itemCount applied together and alone, selecting by position on
// multiple and single lists, the selected positions, released keys and
// control notifications turned into the policy's and the default-action
// callbacks, topItemPosition, replacing and deleting; a scrolled list in
// direct mode and a drawing area scrolled inside the clip window;
// screenshots.
#include "wtest_xm.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

Widget shell, form;

XmString str(const char *text) { return XmStringCreateLocalized(text); }

std::string control_item(Widget list, int index) {
  char buffer[128] = "";
  SendMessageA(XtWidgetHwnd(list), LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

std::string item_text(Widget list, int position) {
  XmListPart *p = XmListPartOf(list);
  const char *t = position >= 1 && position <= p->item_count ? XmStringGetTextStatic(p->items[position - 1]) : "";
  return t ? t : "";
}

int control_count(Widget list) { return static_cast<int>(SendMessageA(XtWidgetHwnd(list), LB_GETCOUNT, 0, 0)); }

bool has_vscroll(Widget w) { return (GetWindowLongA(XtWidgetHwnd(w), GWL_STYLE) & WS_VSCROLL) != 0; }

void on_select(Widget w, XtPointer closure, XtPointer data) {
  const XmListCallbackStruct *cbs = static_cast<XmListCallbackStruct *>(data);
  const char *item = cbs->item ? XmStringGetTextStatic(cbs->item) : "-";
  std::string positions;
  for (int i = 0; i < cbs->selected_item_count; i++)
    positions += "," + std::to_string(cbs->selected_item_positions[i]);
  note(std::string(w->name) + ":" + static_cast<const char *>(closure) + ":" + std::to_string(cbs->reason) + ":" +
       (item ? item : "?") + ":" + std::to_string(cbs->item_position) + ":" + std::to_string(cbs->selected_item_count) +
       positions + (cbs->event ? ":event" : ""));
}

void check_adding_and_items() {
  Widget list = XtVaCreateManagedWidget("multi", xmListWidgetClass, form, XmNselectionPolicy,
                                        (XtArgVal)XmMULTIPLE_SELECT, XmNvisibleItemCount, (XtArgVal)2, XtNx,
                                        (XtArgVal)10, XtNy, (XtArgVal)10, XtNwidth, (XtArgVal)120, 0);
  CHECK(list != nullptr);
  if (!list)
    return;
  char cls[32] = "";
  GetClassNameA(XtWidgetHwnd(list), cls, sizeof cls);
  CHECK(strcasecmp(cls, "ListBox") == 0 && (GetWindowLongA(XtWidgetHwnd(list), GWL_STYLE) & LBS_MULTIPLESEL));
  const char *names[] = {"alpha", "beta", "gamma"};
  for (int i = 0; i < 3; i++) {
    XmString s = str(names[i]);
    XmListAddItemUnselected(list, s, 0);
    XmStringFree(s);
    CHECK(has_vscroll(list) == (i == 2)); // once the count exceeds two
  }
  XmListPart *p = XmListPartOf(list);
  CHECK(p->item_count == 3 && control_count(list) == 3);
  // The control with the bar took the old one's place, bound to the list.
  HWND hwnd = XtWidgetHwnd(list);
  CHECK(GetPropA(hwnd, "WM_WIDGET") == reinterpret_cast<HANDLE>(list) && IsWindowVisible(hwnd));
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  GetScrollInfo(hwnd, SB_VERT, &si);
  CHECK(si.nMin == 0 && si.nMax == 2); // the bar scrolls the three items
  CHECK(item_text(list, 1) == "alpha" && item_text(list, 3) == "gamma" && control_item(list, 2) == "gamma");
  // In front, and a position beyond count + 1 does nothing.
  XmString first = str("first");
  XmListAddItemUnselected(list, first, 1);
  XmListAddItemUnselected(list, first, 9);
  CHECK(p->item_count == 4 && control_item(list, 0) == "first" && XmListItemPos(list, first) == 1);
  XmStringFree(first);

  // Position 0 selects the last item; twice on a multiple list deselects it.
  XmListSelectPos(list, 0, 0);
  int *positions = nullptr, count = 0;
  CHECK(XmListGetSelectedPos(list, &positions, &count) == 1 && count == 1 && positions[0] == 4);
  XtFree(positions);
  XmListSelectPos(list, 2, 0);
  int selected = 0;
  XtVaGetValues(list, XmNselectedItemCount, &selected, 0);
  CHECK(selected == 2 && p->selected_positions[0] == 2 && p->selected_positions[1] == 4);
  CHECK(XmStringGetTextStatic(static_cast<XmString *>(p->selection)[1]) == std::string("gamma"));
  XmListSelectPos(list, 4, 0);
  CHECK(XmListGetSelectedPos(list, &positions, &count) == 1 && count == 1 && positions[0] == 2);
  XtFree(positions);
  // An added item equal to a selected one ("alpha" at 2) is selected too.
  XmString beta = str("beta"), alpha = str("alpha");
  XmListAddItem(list, beta, 0);
  XmListAddItem(list, alpha, 0);
  XmStringFree(beta);
  XmStringFree(alpha);
  CHECK(SendMessageA(hwnd, LB_GETSEL, 4, 0) == 0 && SendMessageA(hwnd, LB_GETSEL, 5, 0) > 0);
  CHECK(XmListGetSelectedPos(list, &positions, &count) == 1 && count == 2 && positions[1] == 6);
  XtFree(positions);
  // An entry in front moves the selected positions along.
  XmString zero = str("zero");
  XmListAddItemUnselected(list, zero, 1);
  XmStringFree(zero);
  CHECK(p->selected_item_count == 2 && p->selected_positions[0] == 3 && p->selected_positions[1] == 7);
  XmListDeselectAllItems(list);
  CHECK(XmListGetSelectedPos(list, &positions, &count) == 0 && !positions && count == 0);

  // items with itemCount replace the list; itemCount alone cuts the end.
  XmString set[] = {str("one"), str("two"), str("three"), str("four")};
  XtVaSetValues(list, XmNitems, (XtArgVal)set, XmNitemCount, (XtArgVal)3, 0);
  CHECK(p->item_count == 3 && control_count(list) == 3 && control_item(list, 2) == "three");
  XtVaSetValues(list, XmNitemCount, (XtArgVal)2, 0);
  CHECK(p->item_count == 2 && control_count(list) == 2 && item_text(list, 2) == "two");
  CHECK(!has_vscroll(list));
  XtVaSetValues(list, XmNitemCount, (XtArgVal)5, 0); // larger alone: nothing
  CHECK(p->item_count == 2);
  XtVaSetValues(list, XmNitems, (XtArgVal)set, XmNitemCount, (XtArgVal)4, 0);
  for (XmString s : set)
    XmStringFree(s); // the list keeps its own copies
  CHECK(item_text(list, 4) == "four" && has_vscroll(list));
  // Replacing and deleting.
  int where[] = {2, 7};
  XmString news[] = {str("TWO"), str("none")};
  XmListReplacePositions(list, where, news, 2);
  for (XmString s : news)
    XmStringFree(s);
  CHECK(control_item(list, 1) == "TWO" && item_text(list, 2) == "TWO" && p->item_count == 4);
  XmListDeleteItemsPos(list, 5, 3); // stops at the end
  CHECK(p->item_count == 2 && control_count(list) == 2 && item_text(list, 2) == "TWO");
  XmListDeletePos(list, 0);
  CHECK(p->item_count == 1 && item_text(list, 1) == "one");
  XmListDeleteAllItems(list);
  CHECK(p->item_count == 0 && control_count(list) == 0 && !p->items);
  XtVaSetValues(list, XmNselectedItemCount, (XtArgVal)1, 0);
  CHECK(std::strstr(XtLastMessage(), "selectedItemCount: read-only") != nullptr);
  XtDestroyWidget(list);
}

void check_browse_and_callbacks() {
  XmString items[] = {str("red"), str("green"), str("blue"), str("cyan"), str("magenta"), str("yellow")};
  Widget list = XtVaCreateManagedWidget("colours", xmListWidgetClass, form, XmNitems, (XtArgVal)items, XmNitemCount,
                                        (XtArgVal)6, XmNvisibleItemCount, (XtArgVal)3, XtNx, (XtArgVal)150, XtNy,
                                        (XtArgVal)10, XtNwidth, (XtArgVal)120, 0);
  for (XmString s : items)
    XmStringFree(s);
  HWND hwnd = XtWidgetHwnd(list);
  CHECK(control_count(list) == 6 && has_vscroll(list));
  int *positions = reinterpret_cast<int *>(1), count = -1;
  CHECK(XmListGetSelectedPos(list, &positions, &count) == 0 && !positions && count == 0);
  XtAddCallback(list, XmNbrowseSelectionCallback, on_select, const_cast<char *>("browse"));
  XtAddCallback(list, XmNdefaultActionCallback, on_select, const_cast<char *>("default"));
  events.clear();
  XmListSelectPos(list, 3, 1);
  CHECK_EVENTS("colours:browse:8:blue:3:1,3");
  CHECK(XmListGetSelectedPos(list, &positions, &count) == 1 && count == 1 && positions[0] == 3);
  XtFree(positions);
  // Released keys: Return is the default action, space the policy's.
  SetFocus(hwnd);
  SendMessageA(hwnd, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001u));
  SendMessageA(hwnd, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0000001u));
  SendMessageA(hwnd, WM_KEYUP, 'A', static_cast<LPARAM>(0xC0000001u));
  CHECK_EVENTS("colours:default:9:blue:3:1,3:event", "colours:browse:8:blue:3:1,3:event");
  // The control's notifications as a click would send them.
  SendMessageA(hwnd, LB_SETCURSEL, 1, 0);
  SendMessageA(XtWidgetHwnd(form), WM_COMMAND, MAKEWPARAM(list->command_id, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(hwnd));
  SendMessageA(XtWidgetHwnd(form), WM_COMMAND, MAKEWPARAM(list->command_id, LBN_DBLCLK),
               reinterpret_cast<LPARAM>(hwnd));
  CHECK_EVENTS("colours:browse:8:green:2:1,2:event", "colours:default:9:green:2:1,2:event");
  // An unknown policy is reported and calls nothing.
  XtVaSetValues(list, XmNselectionPolicy, (XtArgVal)7, 0);
  CHECK(XmListGetSelectedPos(list, &positions, &count) == 0 && !positions && count == 0);
  CHECK(std::strstr(XtLastMessage(), "FALSE") != nullptr && std::strstr(XtLastMessage(), "gui/listgui"));
  SendMessageA(hwnd, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0000001u));
  CHECK_EVENTS();
  XtVaSetValues(list, XmNselectionPolicy, (XtArgVal)XmBROWSE_SELECT, 0);
  XmListDeselectPos(list, 2);
  CHECK(SendMessageA(hwnd, LB_GETCURSEL, 0, 0) == LB_ERR);
  // topItemPosition: 0 puts the last item at the top; beyond is clamped.
  XtVaSetValues(list, XmNtopItemPosition, (XtArgVal)0, 0);
  // (The control may stop scrolling once its last page is full.)
  const LRESULT top_index = SendMessageA(hwnd, LB_GETTOPINDEX, 0, 0);
  CHECK(top_index == 5 || top_index == 3);
  XmListPart *p = XmListPartOf(list);
  CHECK(p->top_item_position == 6);
  XmListSetPos(list, 40);
  CHECK(p->top_item_position == 6);
  XmListSetPos(list, 2);
  int top = 0;
  XtVaGetValues(list, XmNtopItemPosition, &top, 0);
  CHECK(top == 2);
  Position y = 0;
  Dimension h = 0;
  CHECK(XmListPosToBounds(list, 3, nullptr, &y, nullptr, &h) == 1 && h > 0 && y == h);
  CHECK(XmListYToPos(list, static_cast<Position>(h + 1)) == 3 && XmListYToPos(list, -1) == -1);
  CHECK(XmListSetKbdItemPos(list, 4) == 1 && XmListGetKbdItemPos(list) == 4);
  // The preferred size: the widest item and the scroll bar.
  XtWidgetGeometry in = {}, out = {};
  in.request_mode = CWWidth | CWHeight;
  XtQueryGeometry(list, &in, &out);
  XmString widest = str("magenta");
  const int extent = XmStringWidth(p->font_list, widest);
  XmStringFree(widest);
  CHECK(out.width > extent + GetSystemMetrics(SM_CXVSCROLL) && out.height > 0);
  pump_idle(50);
  save_screenshot(XtWidgetHwnd(shell), "gui_xmlist.bmp");
  XtDestroyWidget(list);
}

void check_scrolled_list() {
  // Any length of name: the scrolled window is the name with "SW".
  const std::string long_name(300, 'f');
  Widget big = XmCreateScrolledList(form, long_name.c_str(), nullptr, 0);
  CHECK(big && XtParent(big) && std::string(XtName(XtParent(big))) == long_name + "SW");
  if (big)
    XtDestroyWidget(XtParent(big));

  Arg args[] = {{XmNvisibleItemCount, 4}};
  Widget list = XmCreateScrolledList(form, "files", args, 1);
  CHECK(list != nullptr);
  if (!list)
    return;
  Widget sw = XtParent(list);
  CHECK(std::strcmp(XtName(sw), "filesSW") == 0 && XtIsSubclass(sw, xmScrolledWindowWidgetClass));
  XmScrolledWindowPart *p = XmScrolledWindowPartOf(sw);
  CHECK(p->direct && p->work_window == list && p->clip_window && !p->clip_window->managed);
  CHECK(!XtIsManaged(list) && !XtIsManaged(sw));
  XtManageChild(list); // managing the list manages its scrolled window
  CHECK(XtIsManaged(sw));
  XtConfigureWidget(sw, 10, 150, 180, 90, 0);
  CHECK(list->x == 0 && list->y == 0 && list->width == 180 && list->height == 90);
  RECT r;
  GetClientRect(XtWidgetHwnd(sw), &r);
  RECT lr;
  GetWindowRect(XtWidgetHwnd(list), &lr);
  CHECK(lr.right - lr.left == 180 && lr.bottom - lr.top == 90);
  // Asked for its size, the scrolled window answers its list's.
  XtWidgetGeometry in = {}, out = {}, lout = {};
  XtQueryGeometry(sw, &in, &out);
  XtQueryGeometry(list, &in, &lout);
  CHECK(out.height == lout.height && out.width == lout.width);
  for (const char *t : {"a.txt", "b.txt"}) {
    XmString s = str(t);
    XmListAddItemUnselected(list, s, 0);
    XmStringFree(s);
  }
  pump_idle(50);
  save_screenshot(XtWidgetHwnd(shell), "gui_xmscrolledlist.bmp");
  XtDestroyWidget(sw);

  Widget text = XmCreateScrolledText(form, "memo", nullptr, 0);
  CHECK(text && std::strcmp(XtName(XtParent(text)), "memoSW") == 0 && XmScrolledWindowPartOf(XtParent(text))->direct);
  if (text)
    XtDestroyWidget(XtParent(text));
}

void on_drag(Widget, XtPointer, XtPointer data) {
  note("drag:" + std::to_string(static_cast<XmScrollBarCallbackStruct *>(data)->value));
}

void check_scrolled_area() {
  Widget sw = XtVaCreateManagedWidget("view", xmScrolledWindowWidgetClass, form, XmNscrollingPolicy,
                                      (XtArgVal)XmAUTOMATIC, XtNx, (XtArgVal)200, XtNy, (XtArgVal)150, 0);
  CHECK(sw != nullptr);
  if (!sw)
    return;
  XmScrolledWindowPart *p = XmScrolledWindowPartOf(sw);
  CHECK(p->clip_window && p->viewport == p->clip_window && p->vertical_scroll_bar && p->horizontal_scroll_bar);
  CHECK(std::strcmp(XtName(p->clip_window), "ClipWindow") == 0 && p->vertical_scroll_bar->managed);
  CHECK(sw->width == 250 && sw->height == 250);
  Widget area = XtVaCreateManagedWidget("canvas", xmDrawingAreaWidgetClass, sw, XtNwidth, (XtArgVal)400,
                                        XtNheight, (XtArgVal)300, 0);
  CHECK(area && p->work_window == area && XtParent(area) == p->clip_window && !p->direct);
  CHECK(GetParent(XtWidgetHwnd(area)) == XtWidgetHwnd(p->clip_window));
  XmScrollBarPart *vb = static_cast<XmScrollBarPart *>(XtFindClassPart(p->vertical_scroll_bar, "XmScrollBar"));
  CHECK(vb->minimum == 0 && vb->maximum == 300);
  // Cells: bars at the bottom and right, 8 pixels apart.
  XtConfigureWidget(sw, 200, 150, 200, 120, 0);
  const int v = p->vertical_scroll_bar->width, h = p->horizontal_scroll_bar->height;
  Widget clip = p->clip_window;
  CHECK(clip->x == 8 && clip->y == 8 && clip->width == 200 - 16 - (v + 8) && clip->height == 120 - 16 - (h + 8));
  CHECK(p->vertical_scroll_bar->x == clip->x + clip->width + 8 && p->vertical_scroll_bar->y == 8);
  CHECK(p->horizontal_scroll_bar->y == clip->y + clip->height + 8 && p->horizontal_scroll_bar->width == clip->width);
  // Bars on the top and left.
  XtVaSetValues(sw, XmNscrollBarPlacement, (XtArgVal)XmTOP_LEFT, 0);
  CHECK(clip->x == 8 + v + 8 && clip->y == 8 + h + 8 && p->vertical_scroll_bar->x == 8);
  XtVaSetValues(sw, XmNscrollBarPlacement, (XtArgVal)XmBOTTOM_RIGHT, 0);

  // Dragging the vertical bar to 30 moves the area up by 30.
  XtAddCallback(p->vertical_scroll_bar, XmNdragCallback, on_drag, nullptr);
  events.clear();
  HWND bar = XtWidgetHwnd(p->vertical_scroll_bar);
  SendMessageA(XtWidgetHwnd(sw), WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 30), reinterpret_cast<LPARAM>(bar));
  CHECK(area->y == -30 && area->x == 0);
  RECT ar;
  GetWindowRect(XtWidgetHwnd(area), &ar);
  MapWindowPoints(nullptr, XtWidgetHwnd(clip), reinterpret_cast<POINT *>(&ar), 2);
  CHECK(ar.top == -30);
  int value = -1;
  XtVaGetValues(p->vertical_scroll_bar, XmNvalue, &value, 0);
  CHECK(value == 30);
  CHECK_EVENTS("drag:30");
  // At or beyond the difference of the extents: held at the difference - 1.
  const int d = area->height - clip->height;
  SendMessageA(XtWidgetHwnd(sw), WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 290), reinterpret_cast<LPARAM>(bar));
  CHECK(area->y == -(d - 1));
  // The horizontal bar moves the other axis only.
  HWND hbar = XtWidgetHwnd(p->horizontal_scroll_bar);
  SendMessageA(XtWidgetHwnd(sw), WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 20), reinterpret_cast<LPARAM>(hbar));
  CHECK(area->x == -20 && area->y == -(d - 1));
  pump_idle(50);
  save_screenshot(XtWidgetHwnd(shell), "gui_xmscrolledwindow.bmp");
  XtVaSetValues(sw, XmNclipWindow, (XtArgVal)0, 0);
  CHECK(std::strstr(XtLastMessage(), "clipWindow: read-only") != nullptr);
  // A second work window is refused; the work window going clears the slot.
  Widget second = XtVaCreateWidget("second", xmDrawingAreaWidgetClass, sw, 0);
  CHECK(second == nullptr);
  XtDestroyWidget(area);
  pump_idle(30);
  CHECK(p->work_window == nullptr);
  XtDestroyWidget(sw);
}

} // namespace

int main() {
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)80, XtNy,
                            (XtArgVal)80, XtNwidth, (XtArgVal)480, XtNheight, (XtArgVal)320, XtNtitle,
                            (XtArgVal) "Lists and scrolled windows", 0);
  form = XtVaCreateManagedWidget("form", xmManagerWidgetClass, shell, 0);
  XtRealizeWidget(shell);
  pump_idle(200);
  check_adding_and_items();
  check_browse_and_callbacks();
  check_scrolled_list();
  check_scrolled_area();
  if (failures)
    dprintf(report_fd, "list and scrolled window checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
