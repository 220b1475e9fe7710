// Windowed checks of the Motif-level base classes, the shells and keyboard
// traversal: system colours of a primitive, shell titles and moves, dialog
// modality by style with the focus given back, one child per dialog or
// menu shell, and traversal by posted keys across and inside tab groups.
#include "wtest_xm.h"

#include <cstring>
#include <string>

namespace {

// --- Test classes ------------------------------------------------------------

// A focusable primitive over a native button, not a tab group itself.
int focus_initialize(Widget w) {
  w->tab_group = 0;
  return 1;
}
int focus_realize(Widget w) { return XtCreateMSWindow(w, "BUTTON", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON); }

_WidgetClassRec focus_class = {"TestFocus", nullptr, nullptr, 0, focus_initialize, nullptr, nullptr, nullptr,
                               nullptr, focus_realize, nullptr, nullptr, nullptr, nullptr, nullptr};

// Stands in for the bulletin board a dialog shell reads its style from.
struct BoardPart {
  int dialog_style;
  Widget default_button;
  XtCallbackList map_callbacks, unmap_callbacks;
};
BoardPart *board_part(Widget w) { return static_cast<BoardPart *>(XtFindClassPart(w, "XmBulletinBoard")); }
unsigned board_set(Widget, void *part, XtResourceId id, XtArgVal v) {
  if (id == XmNdialogStyle)
    static_cast<BoardPart *>(part)->dialog_style = static_cast<int>(v);
  else if (id == XmNdefaultButton)
    static_cast<BoardPart *>(part)->default_button = reinterpret_cast<Widget>(v);
  else
    return 0;
  return 1;
}
int board_get(Widget, void *part, XtResourceId id, XtArgVal a) {
  BoardPart *p = static_cast<BoardPart *>(part);
  if (id == XmNdialogStyle)
    XtStoreInt(a, p->dialog_style);
  else if (id == XmNdefaultButton)
    XtStorePointer(a, p->default_button);
  else if (id == XmNmapCallback)
    XtStorePointer(a, &p->map_callbacks);
  else if (id == XmNunmapCallback)
    XtStorePointer(a, &p->unmap_callbacks);
  else
    return 0;
  return 1;
}
void board_destroy(Widget w) {
  XtFreeCallbackList(&board_part(w)->map_callbacks);
  XtFreeCallbackList(&board_part(w)->unmap_callbacks);
}
_WidgetClassRec board_class = {"XmBulletinBoard", nullptr, nullptr, sizeof(BoardPart), nullptr, board_destroy,
                               board_set, board_get, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void map_cb(Widget w, XtPointer, XtPointer data) {
  note(std::string(w->name) + ":" + std::to_string(static_cast<XmAnyCallbackStruct *>(data)->reason));
}

void key_handler(Widget w, XtPointer, XEvent *event, Boolean *) {
  if (event->type == KeyPress)
    note(std::string(w->name) + ":key:" + std::to_string(event->xkey.keycode));
}

Widget shell, form;

Widget focusable(const char *name, Widget parent, int x, int y) {
  return XtVaCreateManagedWidget(name, &focus_class, parent, XtNx, (XtArgVal)x, XtNy, (XtArgVal)y, XtNwidth,
                                 (XtArgVal)40, XtNheight, (XtArgVal)24, 0);
}

Widget group(const char *name, Widget parent, int x, int y) {
  return XtVaCreateManagedWidget(name, xmManagerWidgetClass, parent, XtNx, (XtArgVal)x, XtNy, (XtArgVal)y,
                                 XtNwidth, (XtArgVal)180, XtNheight, (XtArgVal)50, 0);
}

Widget focused_widget() {
  Window d = XtDrawableOfWindow(GetFocus());
  return d ? d->widget : nullptr;
}

// --- Checks --------------------------------------------------------------------

void check_primitive_colours() {
  Widget p = XtVaCreateWidget("plain", &focus_class, form, 0);
  XmPrimitivePart *part = XmPrimitivePartOf(p);
  CHECK(part && part->top_shadow_color == GetSysColor(COLOR_BTNHIGHLIGHT));
  CHECK(part && part->highlight_color == GetSysColor(COLOR_BTNHIGHLIGHT));
  CHECK(part && part->bottom_shadow_color == GetSysColor(COLOR_BTNSHADOW));
  CHECK(part && part->highlight_thickness == 2 && part->shadow_thickness == 2);
  Pixel fg = 0;
  unsigned char unit = 9;
  XtVaGetValues(p, XmNforeground, &fg, XmNunitType, &unit, 0);
  CHECK(fg == GetSysColor(COLOR_BTNTEXT) && unit == 0);
  XtVaSetValues(p, XmNhelpCallback, (XtArgVal)0, 0);
  CHECK(std::strstr(XtLastMessage(), "helpCallback: read-only") != nullptr);
  XmManagerPart *mp = XmManagerPartOf(form);
  CHECK(mp && mp->foreground == GetSysColor(COLOR_BTNTEXT) && mp->shadow_thickness == 2 && form->tab_group);
  XtDestroyWidget(p);
}

void check_shell_title_and_move() {
  Widget untitled = XtVaCreatePopupShell("untitledShell", topLevelShellWidgetClass, form, XtNwidth, (XtArgVal)120,
                                         XtNheight, (XtArgVal)60, 0);
  XtPopup(untitled, 0);
  pump_idle(100);
  char text[64] = "";
  GetWindowTextA(XtWidgetHwnd(untitled), text, sizeof text);
  CHECK(std::strcmp(text, "untitledShell") == 0);
  // Moved by someone else (the user, a window manager): the widget follows.
  HWND hwnd = XtWidgetHwnd(untitled);
  SetWindowPos(hwnd, nullptr, 333, 222, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  pump_idle(100);
  POINT origin = {0, 0};
  ClientToScreen(hwnd, &origin);
  CHECK(untitled->x == origin.x && untitled->y == origin.y);
  CHECK(untitled->x > 333 && untitled->y > 222);
  // Setting a title shows it at once.
  XtVaSetValues(untitled, XtNtitle, (XtArgVal) "Now titled", 0);
  GetWindowTextA(hwnd, text, sizeof text);
  CHECK(std::strcmp(text, "Now titled") == 0);
  // The shell takes the size its only child asks for.
  Widget inside = XtVaCreateManagedWidget("inside", xmManagerWidgetClass, untitled, 0);
  Dimension rw = 0, rh = 0;
  CHECK(XtMakeResizeRequest(inside, 150, 70, &rw, &rh) == XtGeometryYes);
  CHECK(untitled->width == 150 && untitled->height == 70 && inside->width == 150);
  // The WMShell defaults.
  int min_width = 0, timeout = 0;
  XtVaGetValues(untitled, XtNminWidth, &min_width, XtNwmTimeout, &timeout, 0);
  CHECK(min_width == -1 && timeout == 5000);
  XtDestroyWidget(untitled);
}

Widget make_dialog(const char *name, Widget parent, int style, Widget *board) {
  Widget d = XtVaCreatePopupShell(name, xmDialogShellWidgetClass, parent, XtNwidth, (XtArgVal)160, XtNheight,
                                  (XtArgVal)80, 0);
  *board = XtVaCreateWidget((std::string(name) + "Board").c_str(), &board_class, d, XmNdialogStyle,
                            (XtArgVal)style, 0);
  return d;
}

void check_modality() {
  Widget in_main = focusable("inMain", form, 10, 250);
  pump_idle(50);
  Widget board_a, board_b, board_c;
  Widget dlg_a = make_dialog("dlgA", form, 1, &board_a);
  Widget dlg_b = make_dialog("dlgB", form, 2, &board_b);
  CHECK(dlg_a && dlg_b && board_a && board_b);
  // One child only.
  CHECK(XtVaCreateWidget("second", &board_class, dlg_a, 0) == nullptr);
  XtWMShellPart *wm = XtWMShellPartOf(dlg_a);
  CHECK(wm && wm->transient && wm->input && XtVendorShellPartOf(dlg_a)->delete_response == XmUNMAP);
  XtAddCallback(board_b, XmNmapCallback, map_cb, nullptr);
  XtAddCallback(board_b, XmNunmapCallback, map_cb, nullptr);

  HWND main_hwnd = XtWidgetHwnd(shell);
  XtManageChild(board_a); // modeless: nothing disabled
  pump_idle(100);
  CHECK(IsWindowVisible(XtWidgetHwnd(dlg_a)) && IsWindowEnabled(main_hwnd));
  // Owned by the main window, not a child of it.
  CHECK(GetParent(XtWidgetHwnd(dlg_a)) == nullptr || !(GetWindowLongA(XtWidgetHwnd(dlg_a), GWL_STYLE) & WS_CHILD));
  char text[64] = "";
  GetWindowTextA(XtWidgetHwnd(dlg_a), text, sizeof text);
  CHECK(std::strcmp(text, "dlgA") == 0);
  CHECK(!(GetWindowLongA(XtWidgetHwnd(dlg_a), GWL_STYLE) & WS_MINIMIZEBOX));
  if (XtGetPlatform()->new_shell) {
    CHECK(!(GetWindowLongA(XtWidgetHwnd(dlg_a), GWL_EXSTYLE) & WS_EX_CLIENTEDGE));
    CHECK(GetWindowLongA(main_hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  }

  SetFocus(XtWidgetHwnd(in_main));
  pump_idle(50);
  CHECK(GetFocus() == XtWidgetHwnd(in_main));
  events.clear();
  XtManageChild(board_b); // style 2: every other shell
  pump_idle(100);
  CHECK(IsWindowVisible(XtWidgetHwnd(dlg_b)) && IsWindowEnabled(XtWidgetHwnd(dlg_b)));
  CHECK(!IsWindowEnabled(main_hwnd) && !IsWindowEnabled(XtWidgetHwnd(dlg_a)));
  XtUnmanageChild(board_b);
  pump_idle(100);
  CHECK(!IsWindowVisible(XtWidgetHwnd(dlg_b)));
  CHECK(IsWindowEnabled(main_hwnd) && IsWindowEnabled(XtWidgetHwnd(dlg_a)));
  CHECK(GetFocus() == XtWidgetHwnd(in_main));
  CHECK_EVENTS("dlgBBoard:37", "dlgBBoard:38");

  // Style 0: only the parent shell (here the first dialog).
  Widget dlg_c = make_dialog("dlgC", board_a, 0, &board_c);
  XtManageChild(board_c);
  pump_idle(100);
  CHECK(!IsWindowEnabled(XtWidgetHwnd(dlg_a)) && IsWindowEnabled(main_hwnd));
  CHECK(IsWindowEnabled(XtWidgetHwnd(dlg_c)));
  save_screenshot(XtWidgetHwnd(dlg_c), "gui_xmdialogshell.bmp");
  XtUnmanageChild(board_c);
  pump_idle(50);
  CHECK(IsWindowEnabled(XtWidgetHwnd(dlg_a)));
  XtDestroyWidget(dlg_c);
  // Destroyed while shown: everything it disabled is enabled again.
  XtManageChild(board_b);
  pump_idle(50);
  CHECK(!IsWindowEnabled(main_hwnd));
  XtDestroyWidget(dlg_b);
  pump_idle(50);
  CHECK(IsWindowEnabled(main_hwnd) && IsWindowEnabled(XtWidgetHwnd(dlg_a)));
  XtDestroyWidget(dlg_a);
  XtDestroyWidget(in_main);
  pump_idle(50);
}

void check_menu_shell() {
  Widget ms = XmCreateMenuShell(form, "menuShell", nullptr, 0);
  CHECK(ms && XtRecompute(ms) == 0 && !XtWidgetHwnd(ms)); // no window of its own
  Widget first = XtVaCreateWidget("first", xmManagerWidgetClass, ms, 0);
  CHECK(first && XtVaCreateWidget("second", xmManagerWidgetClass, ms, 0) == nullptr);
  XtShellPart *sp = XtShellPartOf(ms);
  CHECK(sp && sp->override_redirect && sp->save_under);
  XtDestroyWidget(ms);
}

Widget g1, g2, g3, a1, a2, a3, b1, b2, c1, typist;

void check_traversal() {
  g1 = group("g1", form, 10, 10);
  a1 = focusable("a1", g1, 10, 10);
  a2 = focusable("a2", g1, 60, 10);
  a3 = focusable("a3", g1, 60, 10); // same place as a2: distance 0 to the right
  g3 = group("g3", form, 10, 70);
  c1 = focusable("c1", g3, 10, 10);
  XtSetSensitive(c1, 0);
  g2 = group("g2", form, 10, 130);
  b1 = focusable("b1", g2, 10, 10);
  b2 = focusable("b2", g2, 60, 10);
  pump_idle(100);

  CHECK(XmTabGroupOf(a1) == g1 && XmShellChildOf(a1) == form && XmPrevSibling(a2) == a1);
  CHECK(XmIsTraversable(g1) && XmIsTraversable(g2) && !XmIsTraversable(g3));
  CHECK(XmTraversalNext(form, a3) == g3 && XmTraversalPrev(form, g2) == b2);
  CHECK(XmNearestInDirection(a1, XmTRAVERSE_RIGHT) == a2);

  CHECK(XmSetFocusWidget(a1) == 1);
  pump_idle(50);
  CHECK(focused_widget() == a1 && g1->focus_widget == a1);
  post_key(XtWidgetHwnd(a1), VK_RIGHT); // a2 and a3 tie at 50: the first
  CHECK(focused_widget() == a2);
  post_key(XtWidgetHwnd(a2), VK_RIGHT); // a3 at distance 0
  CHECK(focused_widget() == a3);
  post_key(XtWidgetHwnd(a3), VK_LEFT); // left of a3: a2 at distance 0
  CHECK(focused_widget() == a2);
  post_key(XtWidgetHwnd(a2), VK_TAB); // g3 has only insensitive children
  CHECK(focused_widget() == b1);
  post_key(XtWidgetHwnd(b1), VK_TAB); // wraps; g1 gives back a2
  CHECK(focused_widget() == a2);
  // Shift+Tab from the first group goes to the last traversable one.
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  post_key(XtWidgetHwnd(a2), VK_TAB);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  CHECK(focused_widget() == b1);
  post_key(XtWidgetHwnd(b1), VK_HOME); // home: the shell child's first child
  CHECK(focused_widget() == g1 || focused_widget() == a2);

  // A widget whose keys lack the Tab bit gets Tab as a key.
  typist = focusable("typist", g2, 110, 10);
  typist->traversal_keys = 127 & ~1u;
  XtAddEventHandler(typist, KeyPressMask, 0, key_handler, nullptr);
  pump_idle(50);
  XmSetFocusWidget(typist);
  pump_idle(50);
  events.clear();
  post_key(XtWidgetHwnd(typist), VK_TAB);
  CHECK(focused_widget() == typist);
  CHECK_EVENTS("typist:key:9");
  post_key(XtWidgetHwnd(typist), VK_LEFT); // other keys still traverse
  CHECK(focused_widget() == b2);
  events.clear();

  // A destroyed remembered widget is forgotten: Tab lands on a live one.
  XmSetFocusWidget(b1);
  XmSetFocusWidget(a1);
  pump_idle(50);
  CHECK(g2->focus_widget == b1);
  XtDestroyWidget(b1);
  pump_idle(50);
  CHECK(g2->focus_widget == nullptr);
  post_key(XtWidgetHwnd(a1), VK_TAB);
  CHECK(focused_widget() == b2);
  save_screenshot(XtWidgetHwnd(shell), "gui_xmmanager.bmp");
}

// A bulletin board taking the focus passes it to its default button (or
// the first usable one after it), and later back to the widget its group
// remembers.
void check_board_focus() {
  Widget board = XtVaCreateManagedWidget("focusBoard", &board_class, form, XtNx, (XtArgVal)10, XtNy, (XtArgVal)200,
                                         XtNwidth, (XtArgVal)200, XtNheight, (XtArgVal)40, 0);
  Widget first = focusable("first", board, 10, 8);
  Widget off = focusable("off", board, 60, 8);
  Widget after = focusable("after", board, 110, 8);
  XtSetSensitive(off, 0);
  XtVaSetValues(board, XmNdefaultButton, off, 0);
  pump_idle(50);
  board->focus_widget = nullptr;
  SetFocus(XtWidgetHwnd(board));
  pump_idle(50);
  CHECK(focused_widget() == after);
  XmSetFocusWidget(first);
  SetFocus(XtWidgetHwnd(shell));
  pump_idle(50);
  SetFocus(XtWidgetHwnd(board));
  pump_idle(50);
  CHECK(focused_widget() == first);
  XtDestroyWidget(board);
}

} // namespace

int main() {
  focus_class.superclass = xmPrimitiveWidgetClass;
  board_class.superclass = xmManagerWidgetClass;
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)40, XtNy,
                            (XtArgVal)40, XtNwidth, (XtArgVal)300, XtNheight, (XtArgVal)300, XtNtitle,
                            (XtArgVal) "Base classes", 0);
  form = XtVaCreateManagedWidget("form", xmManagerWidgetClass, shell, 0);
  XtRealizeWidget(shell);
  pump_idle(200);
  check_primitive_colours();
  check_shell_title_and_move();
  check_modality();
  check_menu_shell();
  check_traversal();
  check_board_focus();
  if (failures)
    dprintf(report_fd, "base class checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
