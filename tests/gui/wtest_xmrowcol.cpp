// Windowed checks of the row column: pull-down items by managed position
// with new command ids, label, separator and cascade items read back
// through Win32, menu commands and accelerators, the cascading callback,
// one bar redraw after a burst of changes, the option menu's combo box,
// a pop-up menu closed from a timer, a radio box, a work area in columns,
// and a screenshot of a menu bar window.
#include "wtest_xm.h"

#include <cstring>
#include <set>
#include <string>

namespace {

Widget shell, area;

void record(Widget w, XtPointer closure, XtPointer data) {
  note(std::string(w->name) + ":" + static_cast<const char *>(closure) + ":" +
       std::to_string(static_cast<XmAnyCallbackStruct *>(data)->reason));
}

void watch(Widget w, std::initializer_list<std::pair<XtResourceId, const char *>> lists) {
  for (const auto &l : lists)
    XtAddCallback(w, l.first, record, const_cast<char *>(l.second));
}

Widget item(const char *name, WidgetClass c, Widget parent, const char *text = nullptr) {
  Widget w = XtVaCreateWidget(name, c, parent, 0);
  if (w && text) {
    XmString s = XmStringCreateLocalized(text);
    XtVaSetValues(w, XmNlabelString, s, 0);
    XmStringFree(s);
  }
  XtManageChild(w);
  return w;
}

std::string item_text(HMENU menu, int position) {
  char text[64] = "";
  GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
  return text;
}

bool last_message_has(const char *text) { return std::strstr(XtLastMessage(), text) != nullptr; }

HWND shell_hwnd() { return XtWidgetHwnd(shell); }

// --- Menu bar and pull-down ------------------------------------------------------------

Widget bar, file_menu, file_cascade;

void check_pulldown_items() {
  bar = XmCreateMenuBar(area, "bar", nullptr, 0);
  XtManageChild(bar);
  CHECK(bar && bar->menu && GetMenu(shell_hwnd()) == bar->menu && shell->window->menu_flag);
  CHECK(XmIsMenuRowColumn(bar) && !XtWidgetHwnd(bar));
  file_menu = XmCreatePulldownMenu(bar, "file", nullptr, 0);
  CHECK(file_menu && file_menu->menu && std::strcmp(file_menu->parent->name, "file_popup") == 0);
  CHECK(XtIsSubclass(file_menu->parent, xmMenuShellWidgetClass));
  file_cascade = XtVaCreateManagedWidget("File", xmCascadeButtonWidgetClass, bar, XmNsubMenuId, file_menu, 0);
  // A cascade with a sub-menu is a pop-up item holding the sub-menu.
  CHECK(GetMenuItemCount(bar->menu) == 1 && GetSubMenu(bar->menu, 0) == file_menu->menu);
  CHECK(GetMenuState(bar->menu, 0, MF_BYPOSITION) & MF_POPUP);
  CHECK(XmRowColumnPartOf(file_menu)->posting_cascade == file_cascade);

  Widget a = item("a", xmPushButtonWidgetClass, file_menu, "Open");
  Widget b = item("b", xmPushButtonWidgetClass, file_menu, "Save");
  Widget c = item("c", xmPushButtonWidgetClass, file_menu, "Close");
  CHECK(GetMenuItemCount(file_menu->menu) == 3 && item_text(file_menu->menu, 1) == "Save");
  XtVaSetValues(b, XmNaccelerator, "Ctrl<Key>S", 0);
  const unsigned old_id = b->command_id;
  XtUnmanageChild(b);
  CHECK(GetMenuItemCount(file_menu->menu) == 2 && item_text(file_menu->menu, 1) == "Close");
  CHECK(XmLabelPartOf(b)->item_menu == nullptr);
  XtManageChild(b);
  CHECK(GetMenuItemCount(file_menu->menu) == 3 && item_text(file_menu->menu, 1) == "Save");
  CHECK(b->command_id != old_id && GetMenuItemID(file_menu->menu, 1) == b->command_id);
  // Its accelerator moved with it: the shell's table sends Ctrl+S as the
  // new id, and no entry keeps the old one.
  {
    HACCEL table = XtShellAcceleratorTable(b);
    ACCEL entries[16];
    const int n = table ? CopyAcceleratorTableA(table, entries, 16) : 0;
    bool found = false, stale = false;
    for (int i = 0; i < n; i++) {
      found = found || (entries[i].key == 'S' && entries[i].cmd == b->command_id);
      stale = stale || entries[i].cmd == old_id;
    }
    CHECK(found && !stale);
  }
  CHECK(GetMenuItemID(file_menu->menu, 0) == a->command_id && GetMenuItemID(file_menu->menu, 2) == c->command_id);

  // A plain label is a disabled title line, a separator a menu separator.
  Widget title = item("title", xmLabelWidgetClass, file_menu, "Recent");
  Widget sep = item("sep", xmSeparatorGadgetClass, file_menu);
  CHECK(GetMenuState(file_menu->menu, 3, MF_BYPOSITION) & MF_DISABLED);
  CHECK(GetMenuState(file_menu->menu, 4, MF_BYPOSITION) & MF_SEPARATOR);
  CHECK(XmSeparatorPartOf(sep)->item_menu == file_menu->menu && !XtWidgetHwnd(title));
  // A toggle item shows its state; an insensitive item stays grayed when
  // managed again.
  Widget t = XtVaCreateWidget("t", xmToggleButtonGadgetClass, file_menu, XmNset, (XtArgVal)1, 0);
  XtManageChild(t);
  CHECK(GetMenuState(file_menu->menu, t->command_id, MF_BYCOMMAND) & MF_CHECKED);
  XtSetSensitive(c, 0);
  XtUnmanageChild(c);
  XtManageChild(c);
  CHECK(GetMenuState(file_menu->menu, c->command_id, MF_BYCOMMAND) & MF_GRAYED);
  XtSetSensitive(c, 1);

  // A menu command runs arm, activate, disarm; an accelerator activate
  // alone, and nothing while the item is insensitive.
  watch(a, {{XmNarmCallback, "arm"}, {XmNactivateCallback, "activate"}, {XmNdisarmCallback, "disarm"}});
  events.clear();
  SendMessageA(shell_hwnd(), WM_COMMAND, MAKEWPARAM(a->command_id, 0), 0);
  CHECK_EVENTS("a:arm:5", "a:activate:0", "a:disarm:6");
  SendMessageA(shell_hwnd(), WM_COMMAND, MAKEWPARAM(a->command_id, 1), 0);
  CHECK_EVENTS("a:activate:0");
  XtSetSensitive(a, 0);
  SendMessageA(shell_hwnd(), WM_COMMAND, MAKEWPARAM(a->command_id, 1), 0);
  CHECK_EVENTS();
  XtSetSensitive(a, 1);

  // The pull-down is about to open: its cascade button hears of it.
  watch(file_cascade, {{XmNcascadingCallback, "cascading"}});
  SendMessageA(shell_hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file_menu->menu), 0);
  CHECK_EVENTS("File:cascading:1");

  // Wrong children and wrong codes.
  Widget nested = XtVaCreateWidget("nested", xmRowColumnWidgetClass, file_menu, 0);
  CHECK(nested == nullptr && last_message_has("invalid child: nested"));
  XtUnmanageChild(sep);
  XtUnmanageChild(title);
  XtUnmanageChild(t);
  CHECK(GetMenuItemCount(file_menu->menu) == 3);
}

int frame_changes;
void count_frame_changes(Widget, XtPointer, XEvent *event, Boolean *) {
  if (event->type == XtOtherMessage && event->xany.msg.message == WM_NCCALCSIZE)
    frame_changes++;
}

void check_bar_redraw() {
  pump_idle(400);
  XtAddEventHandler(shell, XtOtherMessageMask, 0, count_frame_changes, nullptr);
  frame_changes = 0;
  Widget edit = XtVaCreateManagedWidget("Edit", xmCascadeButtonWidgetClass, bar, 0);
  Widget view = XtVaCreateManagedWidget("View", xmCascadeButtonWidgetClass, bar, 0);
  Widget help = XtVaCreateManagedWidget("Help", xmCascadeButtonWidgetClass, bar, 0);
  XtUnmanageChild(view);
  XtManageChild(view);
  XtVaSetValues(bar, XmNmenuHelpWidget, help, 0);
  // The help item moves to the right end (the system keeps the mark as a
  // flag or in the text).
  CHECK(item_text(bar->menu, 3) == "\bHelp" ||
        (item_text(bar->menu, 3) == "Help" && (GetMenuState(bar->menu, 3, MF_BYPOSITION) & MF_RIGHTJUSTIFY)));
  CHECK(XmRowColumnPartOf(bar)->bar_redraw_timer != nullptr);
  CHECK(frame_changes == 0);
  pump_idle(120); // well within 250 ms of the last change
  CHECK(frame_changes == 0);
  pump_idle(600);
  CHECK(frame_changes == 1);
  CHECK(XmRowColumnPartOf(bar)->bar_redraw_timer == nullptr);
  XtRemoveEventHandler(shell, XtOtherMessageMask, 0, count_frame_changes, nullptr);
  CHECK(GetMenuItemCount(bar->menu) == 4 && item_text(bar->menu, 2) == "View");
  (void)edit;
}

// --- Option menu ---------------------------------------------------------------------------

void check_option_menu() {
  Widget choices = XmCreatePulldownMenu(area, "choices", nullptr, 0);
  Widget one = item("one", xmPushButtonGadgetClass, choices, "One");
  item("sep", xmSeparatorGadgetClass, choices);
  Widget two = item("two", xmPushButtonGadgetClass, choices, "Two");
  Widget again = item("again", xmPushButtonGadgetClass, choices, "Two");
  watch(one, {{XmNactivateCallback, "activate"}});
  watch(two, {{XmNactivateCallback, "activate"}});
  watch(again, {{XmNactivateCallback, "activate"}});
  XmString label = XmStringCreateLocalized("Pick");
  Arg args[] = {{XmNsubMenuId, reinterpret_cast<XtArgVal>(choices)},
                {XmNlabelString, reinterpret_cast<XtArgVal>(label)},
                {XtNx, 10},
                {XtNy, 160}};
  Widget option = XmCreateOptionMenu(area, "option", args, XtNumber(args));
  XmStringFree(label);
  CHECK(option && XmRowColumnPartOf(choices)->option_owner == option);
  XtManageChild(option);
  HWND combo = XtWidgetHwnd(option);
  char cls[32] = "";
  GetClassNameA(combo, cls, sizeof cls);
  CHECK(std::string(cls) == "ComboBox" || std::string(cls) == "COMBOBOX");
  CHECK(!option->tab_group && !(option->traversal_keys & (XM_TRAVERSE_KEY_UP | XM_TRAVERSE_KEY_DOWN)));
  // Exactly the non-separator items, in order.
  CHECK(SendMessageA(combo, CB_GETCOUNT, 0, 0) == 3);
  Widget label_widget = XmRowColumnPartOf(option)->option_label;
  CHECK(label_widget && std::strcmp(label_widget->name, "optionLabel") == 0);
  CHECK(label_widget && GetParent(XtWidgetHwnd(label_widget)) == XtWidgetHwnd(area));
  CHECK(option->width > 0 && label_widget && label_widget->x == option->x);
  RECT field;
  GetWindowRect(combo, &field);
  MapWindowPoints(nullptr, XtWidgetHwnd(area), reinterpret_cast<POINT *>(&field), 2);
  CHECK(label_widget && field.left > label_widget->x + label_widget->width);
  // Three items: the drop-down shows the field and four lines; ten items
  // six lines.
  XFontStruct *font = shell->app->display->default_font;
  const int line = font->ascent + font->descent;
  RECT dropped = {};
  SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  // (The system reports the list's part of the drop-down, less its frame.)
  const int three = dropped.bottom - dropped.top;
  CHECK(three >= 4 * line - 8 && three <= option->height + 4 * line + 4);
  // Items managed later join the list; a separator does not.
  for (int i = 0; i < 7; i++)
    item("more", xmPushButtonGadgetClass, choices, "More");
  item("sep2", xmSeparatorGadgetClass, choices);
  CHECK(SendMessageA(combo, CB_GETCOUNT, 0, 0) == 10);
  SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  CHECK(dropped.bottom - dropped.top - three == 2 * line);
  XtUnmanageChild(two);
  CHECK(SendMessageA(combo, CB_GETCOUNT, 0, 0) == 9);
  XtManageChild(two);
  char text[32] = "";
  SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
  CHECK(std::string(text) == "Two");

  // A choice activates the first item with the same text.
  events.clear();
  SendMessageA(combo, CB_SETCURSEL, 2, 0);
  SendMessageA(XtWidgetHwnd(area), WM_COMMAND, MAKEWPARAM(option->command_id, CBN_SELENDOK),
               reinterpret_cast<LPARAM>(combo));
  CHECK_EVENTS("two:activate:0");
  CHECK(XmRowColumnPartOf(option)->menu_history == two);
  XtVaSetValues(option, XmNmenuHistory, one, 0);
  CHECK(SendMessageA(combo, CB_GETCURSEL, 0, 0) == 0);

  // A label given later is made then, unmanaged; the text reads back.
  Widget other_choices = XmCreatePulldownMenu(area, "others", nullptr, 0);
  item("only", xmPushButtonGadgetClass, other_choices, "Only");
  Arg plain[] = {{XmNsubMenuId, reinterpret_cast<XtArgVal>(other_choices)}, {XtNx, 200}, {XtNy, 160}};
  Widget bare = XmCreateOptionMenu(area, "bare", plain, XtNumber(plain));
  CHECK(bare && XmRowColumnPartOf(bare)->option_label == nullptr);
  XmString later = XmStringCreateLocalized("Later");
  XtVaSetValues(bare, XmNlabelString, later, 0);
  Widget made = XmRowColumnPartOf(bare)->option_label;
  CHECK(made && !made->managed && std::strcmp(made->name, "optionLabel") == 0);
  XmString back = nullptr;
  XtVaGetValues(bare, XmNlabelString, &back, 0);
  CHECK(back && back != XmRowColumnPartOf(bare)->label_string && XmStringByteCompare(back, later));
  XmStringFree(back);
  XmStringFree(later);
  CHECK(SendMessageA(XtWidgetHwnd(bare), CB_GETCOUNT, 0, 0) == 1);
  XtDestroyWidget(bare);
  CHECK(XmRowColumnPartOf(other_choices)->option_owner == nullptr);
  XtDestroyWidget(other_choices->parent);

  // One child only; no option menu without a pull-down.
  CHECK(XtVaCreateWidget("extra", xmPushButtonWidgetClass, option, 0) == nullptr);
  CHECK(XmCreateOptionMenu(area, "lonely", nullptr, 0) == nullptr);
  Arg wrong[] = {{XmNsubMenuId, reinterpret_cast<XtArgVal>(bar)}};
  CHECK(XmCreateOptionMenu(area, "wrong", wrong, 1) == nullptr);
  save_screenshot(combo, "gui_xmoptionmenu.bmp");
}

// --- Pop-up menu ---------------------------------------------------------------------------

bool menu_seen, menu_closed;
void CALLBACK close_menu(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  menu_seen = FindWindowA("#32768", nullptr) != nullptr;
  menu_closed = EndMenu() != 0;
}

void check_popup_menu() {
  Widget popup = XmCreatePopupMenu(area, "context", nullptr, 0);
  CHECK(popup && std::strcmp(popup->parent->name, "context_popup") == 0 && popup->menu);
  CHECK(XtWidgetOfMenu(popup->menu) == nullptr); // pop-ups are not in the menu map
  item("cut", xmPushButtonGadgetClass, popup, "Cut");
  item("paste", xmPushButtonGadgetClass, popup, "Paste");
  CHECK(GetMenuItemCount(popup->menu) == 2);
  RECT r;
  GetWindowRect(XtWidgetHwnd(area), &r);
  XButtonEvent press = {};
  press.type = ButtonPress;
  press.x_root = r.left + 40;
  press.y_root = r.top + 40;
  XmMenuPosition(popup, &press);
  CHECK(XmRowColumnPartOf(popup)->popup_x == r.left + 40);
  SetForegroundWindow(shell_hwnd());
  SetTimer(nullptr, 0, 300, close_menu);
  const DWORD start = GetTickCount();
  XtManageChild(popup); // returns when the menu closes
  CHECK(menu_seen && menu_closed);
  CHECK(GetTickCount() - start >= 250);
  CHECK(!popup->managed);
  // A very long name makes a shell name of any length.
  std::string long_name(300, 'm');
  Widget long_popup = XmCreatePopupMenu(area, long_name.c_str(), nullptr, 0);
  CHECK(long_popup && std::string(long_popup->parent->name) == long_name + "_popup");
  XtDestroyWidget(long_popup->parent);
}

// --- Work areas ------------------------------------------------------------------------------

void check_radio_box() {
  Arg args[] = {{XtNx, 300}, {XtNy, 10}};
  Widget radio = XmCreateRadioBox(area, "radio", args, XtNumber(args));
  Widget r1 = item("r1", xmToggleButtonWidgetClass, radio, "One");
  Widget r2 = item("r2", xmToggleButtonWidgetClass, radio, "Two");
  Widget r3 = item("r3", xmToggleButtonGadgetClass, radio, "Three");
  XtManageChild(radio);
  CHECK(XmToggleButtonPartOf(r1)->indicator_kind == 1 && XmToggleButtonPartOf(r3)->visible_when_off == 1);
  CHECK((GetWindowLongA(XtWidgetHwnd(r2), GWL_STYLE) & 0xF) == BS_RADIOBUTTON);
  CHECK(!r1->tab_group && radio->tab_group);
  // One column: the same x, growing y.
  CHECK(r1->x == r2->x && r2->x == r3->x && r1->y < r2->y && r2->y < r3->y);
  watch(r1, {{XmNvalueChangedCallback, "changed"}});
  watch(r2, {{XmNvalueChangedCallback, "changed"}});
  events.clear();
  auto click = [&](Widget t) {
    SendMessageA(XtWidgetHwnd(radio), WM_COMMAND, MAKEWPARAM(t->command_id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(XtWidgetHwnd(t)));
  };
  click(r1);
  CHECK_EVENTS("r1:changed:22");
  click(r1); // already set: nothing
  CHECK_EVENTS();
  click(r2);
  CHECK_EVENTS("r2:changed:22");
  CHECK(!XmToggleButtonGetState(r1) && XmToggleButtonGetState(r2) && !XmToggleButtonGetState(r3));
  save_screenshot(XtWidgetHwnd(radio), "gui_xmradiobox.bmp");
}

void check_work_area_columns() {
  Widget grid = XtVaCreateWidget("grid", xmRowColumnWidgetClass, area, XmNpacking, (XtArgVal)XmPACK_COLUMN,
                                 XmNnumColumns, (XtArgVal)2, XtNx, (XtArgVal)300, XtNy, (XtArgVal)120, 0);
  Widget kids[5];
  for (int i = 0; i < 5; i++)
    kids[i] = item(("k" + std::to_string(i)).c_str(), xmPushButtonWidgetClass, grid, "Cell");
  XtManageChild(grid);
  XtResizeWidget(grid, 400, 200, grid->border_width);
  std::set<int> columns;
  for (Widget k : kids)
    columns.insert(k->x);
  CHECK(columns.size() == 3);
  CHECK(kids[0]->x == kids[1]->x && kids[1]->y > kids[0]->y && kids[2]->y == kids[0]->y);
  // The cells from the third child on reach the right margin.
  CHECK(kids[2]->x + kids[2]->width == grid->width - 3 && kids[0]->width < kids[2]->width);
  XtVaSetValues(grid, XmNnumColumns, (XtArgVal)0, 0);
  XtUnmanageChild(grid);
  XtManageChild(grid); // 0 columns count as 1
  CHECK(kids[4]->x == kids[0]->x);
  XtDestroyWidget(grid);
}

void check_destroy() {
  // Destroying a pull-down takes its item out of the bar and its cascade
  // forgets it; destroying the bar takes the menu off the shell.
  XtDestroyWidget(file_menu->parent);
  pump_idle(50);
  CHECK(GetMenuItemCount(bar->menu) == 3);
  CHECK(XmCascadeButtonPartOf(file_cascade)->sub_menu_id == nullptr);
  XtDestroyWidget(bar);
  pump_idle(50);
  CHECK(GetMenu(shell_hwnd()) == nullptr && !shell->window->menu_flag);
}

} // namespace

int main() {
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)40, XtNy,
                            (XtArgVal)40, XtNwidth, (XtArgVal)520, XtNheight, (XtArgVal)320, XtNtitle,
                            (XtArgVal) "Menus and row columns", 0);
  area = XtVaCreateManagedWidget("area", xmBulletinBoardWidgetClass, shell, 0);
  XtRealizeWidget(shell);
  pump_idle(200);
  check_pulldown_items();
  check_bar_redraw();
  check_option_menu();
  check_radio_box();
  check_work_area_columns();
  pump_idle(200);
  save_screenshot(shell_hwnd(), "gui_xmmenubar.bmp");
  check_popup_menu();
  check_destroy();
  if (failures)
    dprintf(report_fd, "row column checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
