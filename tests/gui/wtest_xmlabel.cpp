// Windowed checks of labels and buttons: controls and their texts, sizes,
// the arm/activate/disarm sequences of clicks, double clicks, accelerators
// and menu selection, toggles with radio clearing, menu-item texts, the
// drawn button's frame and shared pens, separators, and a screenshot of
// every class that has a window.
#include "wtest_xm.h"

#include <cstring>
#include <string>

namespace {

// Stands in for the row column: radioBehavior and menuHelpWidget as
// resources, a Win32 menu when asked for.
struct RowPart {
  // Nonzero makes the row a radio group, in which setting one toggle clears the others.
  int radio;
  Widget help;
};
// Returns 1 when the id is one of the two this part stores and 0 for any other. An id added here
// needs its twin in row_get, or it can be set but not read back.
unsigned row_set(Widget, void *part, XtResourceId id, XtArgVal v) {
  RowPart *p = static_cast<RowPart *>(part);
  if (id == XmNradioBehavior)
    p->radio = static_cast<int>(v);
  else if (id == XmNmenuHelpWidget)
    p->help = reinterpret_cast<Widget>(v);
  else
    return 0;
  return 1;
}
// Here the argument value is the address to store into, not a value, so each branch must write
// with the width of its field: an int for the flag, a pointer for the widget.
int row_get(Widget, void *part, XtResourceId id, XtArgVal a) {
  RowPart *p = static_cast<RowPart *>(part);
  if (id == XmNradioBehavior)
    XtStoreInt(a, p->radio);
  else if (id == XmNmenuHelpWidget)
    XtStorePointer(a, p->help);
  else
    return 0;
  return 1;
}
// The superclass stays null in this table. main fills it in, and must do so before the first
// widget of the class is created.
_WidgetClassRec row_class = {"XmRowColumn", nullptr, nullptr, sizeof(RowPart), nullptr, nullptr, row_set, row_get,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Set once in main and used by all the checks. The shell receives the menu and accelerator
// messages, the form the control notifications and draw requests.
Widget shell, form;

// Turns one callback into one text, name:label:reason plus a detail that depends on the class: the
// click count, the toggle's new state, or whether the drawn button passed its own window. A double
// click on "push" arms it as "push:arm:5:2".
void record(Widget w, XtPointer closure, XtPointer data) {
  // Reading the reason through the common struct is valid for every class here. The longer structs
  // are only used after the class part has shown which one was passed.
  const XmAnyCallbackStruct *any = static_cast<XmAnyCallbackStruct *>(data);
  std::string what = std::string(w->name) + ":" + static_cast<const char *>(closure) + ":" + std::to_string(any->reason);
  if (XmPushButtonPartOf(w))
    what += ":" + std::to_string(static_cast<XmPushButtonCallbackStruct *>(data)->click_count);
  else if (XmToggleButtonPartOf(w))
    what += ":" + std::to_string(static_cast<XmToggleButtonCallbackStruct *>(data)->set);
  else if (XmDrawnButtonPartOf(w))
    what += static_cast<XmDrawnButtonCallbackStruct *>(data)->window == w->window ? ":own" : ":other";
  note(what);
}

// The label pointer itself becomes the closure, so it must outlive the widget; the callers pass
// string literals. The const_cast is harmless because record only reads the text.
void watch(Widget w, std::initializer_list<std::pair<XtResourceId, const char *>> lists) {
  for (const auto &l : lists)
    XtAddCallback(w, l.first, record, const_cast<char *>(l.second));
}

// Without a text the control shows the widget's name, which check_labels relies on. The label
// string is set before the widget is managed and freed at once, so the widget must not depend on
// the caller's copy.
Widget make(const char *name, WidgetClass c, Widget parent, int x, int y, const char *text = nullptr) {
  // The casts to XtArgVal matter: a variable argument list passes a plain int in its own size,
  // while the reader takes a full XtArgVal. The final 0 ends the list.
  Widget w = XtVaCreateWidget(name, c, parent, XtNx, (XtArgVal)x, XtNy, (XtArgVal)y, 0);
  if (w && text) {
    XmString s = XmStringCreateLocalized(text);
    XtVaSetValues(w, XmNlabelString, s, 0);
    XmStringFree(s);
  }
  XtManageChild(w);
  return w;
}

// Reads what the Win32 control holds, not what the widget has stored. Texts longer than 255
// characters are cut, and a failed call gives an empty string.
std::string window_text(Widget w) {
  char text[256] = "";
  GetWindowTextA(XtWidgetHwnd(w), text, sizeof text);
  return text;
}

std::string class_of(Widget w) {
  char cls[32] = "";
  GetClassNameA(XtWidgetHwnd(w), cls, sizeof cls);
  return cls;
}

// The string obtained from the widget belongs to the caller and is freed here. Its text is copied
// into a std::string first, since the pointer leads into the string being freed.
std::string label_string_text(Widget w) {
  XmString s = nullptr;
  XtVaGetValues(w, XmNlabelString, &s, 0);
  const char *t = s ? XmStringGetTextStatic(s) : nullptr;
  std::string text = t ? t : "";
  XmStringFree(s);
  return text;
}

// Sends the parent a control notification of a button.
void notify(Widget w, int code) {
  // The low word carries the command id and the high word the notification code. SendMessage
  // returns only after the message is handled, so the caller can check the events straight away.
  // The form gets it even for buttons that sit in a row.
  SendMessageA(XtWidgetHwnd(form), WM_COMMAND, MAKEWPARAM(w->command_id, code),
               reinterpret_cast<LPARAM>(XtWidgetHwnd(w)));
}

// Both size bits are set in the request with zero sizes. In the reply, request_mode tells which
// dimensions the widget has a preference for, and check_separators tests those bits.
XtWidgetGeometry preferred_of(Widget w) {
  XtWidgetGeometry in = {}, out = {};
  in.request_mode = CWWidth | CWHeight;
  XtQueryGeometry(w, &in, &out);
  return out;
}

// --- Checks ------------------------------------------------------------------------

void check_labels() {
  Widget orphan = XtVaCreateWidget("orphan", xmLabelWidgetClass, nullptr, 0);
  CHECK(orphan == nullptr); // no shell or bulletin board above

  Widget lbl = make("lbl", xmLabelWidgetClass, form, 10, 10);
  // Win32 class names ignore case, so either spelling may come back.
  CHECK(class_of(lbl) == "Static" || class_of(lbl) == "STATIC");
  CHECK(window_text(lbl) == "lbl");
  CHECK(!lbl->traversal_on && !lbl->tab_group);
  XmLabelPart *lp = XmLabelPartOf(lbl);
  CHECK(lp && lp->alignment == XmALIGNMENT_CENTER && lp->margin_width == 2 && lp->font_list);
  CHECK(GetWindowLongA(XtWidgetHwnd(lbl), GWL_STYLE) & SS_CENTER);
  // Kept before the text changes, to compare with the width after it.
  const int short_width = lbl->width;
  XmString s = XmStringCreateLocalized("A much longer label text");
  XtVaSetValues(lbl, XmNlabelString, s, 0);
  XmStringFree(s);
  CHECK(window_text(lbl) == "A much longer label text");
  CHECK(lbl->width > short_width); // the size follows the text
  // The control's current text, not the stored one.
  SetWindowTextA(XtWidgetHwnd(lbl), "Changed behind its back");
  CHECK(label_string_text(lbl) == "Changed behind its back");
  XtVaSetValues(lbl, XmNalignment, (XtArgVal)XmALIGNMENT_END, 0);
  // The alignment styles are numbers, not separate bits: SS_CENTER is 1 and SS_RIGHT is 2. If the
  // old value were left in, the field would read 3, which a plain bit test for SS_RIGHT would
  // accept.
  CHECK((GetWindowLongA(XtWidgetHwnd(lbl), GWL_STYLE) & SS_TYPEMASK) == SS_RIGHT);
  // A label has no activate list, so the resource is unknown to it. A push button knows the same
  // resource but refuses to have it set, with a different message.
  XtVaSetValues(lbl, XmNactivateCallback, (XtArgVal)0, 0);
  CHECK(std::strstr(XtLastMessage(), "unknown resource") != nullptr);
  save_screenshot(XtWidgetHwnd(lbl), "gui_xmlabel.bmp");

  Widget gadget = make("lblGadget", xmLabelGadgetClass, form, 10, 40, "Gadget");
  CHECK(XtWidgetHwnd(gadget) && XmLabelPartOf(gadget) && XtFindClassPart(gadget, "XmLabelGadget"));
  save_screenshot(XtWidgetHwnd(gadget), "gui_xmlabelgadget.bmp");

  // Labels copy the label font list of the shell above them.
  XmFontList shell_list = nullptr;
  XtVaGetValues(shell, XmNlabelFontList, &shell_list, 0);
  // The two lists must be different objects that lead to the same default font.
  CHECK(shell_list && lp->font_list != shell_list &&
        XmFontListGetDefaultFont(lp->font_list) == XmFontListGetDefaultFont(shell_list));

  // A pixmap label: a plain window of the pixmap's size showing it.
  Display *display = shell->app->display;
  Pixmap pm = XCreatePixmap(display, XtWindow(form), 20, 10, display->depth);
  XGCValues values = {};
  values.foreground = RGB(200, 30, 30);
  GC gc = XCreateGC(display, pm, GCForeground, &values);
  XFillRectangle(display, pm, gc, 0, 0, 20, 10);
  XFreeGC(display, gc);
  Widget pix = XtVaCreateManagedWidget("pix", xmLabelWidgetClass, form, XmNlabelType, (XtArgVal)XmPIXMAP,
                                       XmNlabelPixmap, pm, XtNx, (XtArgVal)300, XtNy, (XtArgVal)200, 0);
  // Such a label is not a Static control but a window of class "X".
  CHECK(pix && class_of(pix) == "X" && pix->width == 20 && pix->height == 10);
  XtWidgetGeometry pg = preferred_of(pix);
  CHECK(pg.width == 20 && pg.height == 10);
  // Forces a repaint and lets it run before the pixel is read. The point (10, 5) is the middle of
  // the 20 by 10 pixmap, away from its edges.
  InvalidateRect(XtWidgetHwnd(pix), nullptr, TRUE);
  pump_idle(100);
  HDC dc = GetDC(XtWidgetHwnd(pix));
  CHECK(GetPixel(dc, 10, 5) == RGB(200, 30, 30));
  ReleaseDC(XtWidgetHwnd(pix), dc);
  // The widget goes before the pixmap it draws from.
  XtDestroyWidget(pix);
  XFreePixmap(display, pm);

  // A toggle prefers 16 more width than a label with the same text.
  Widget same_label = make("Same", xmLabelWidgetClass, form, 200, 10);
  // Both widgets get the same name and no text, so both show "Same" and only the class can make
  // the widths differ.
  Widget same_toggle = make("Same", xmToggleButtonWidgetClass, form, 200, 40);
  CHECK(preferred_of(same_toggle).width == preferred_of(same_label).width + 16);
  XtDestroyWidget(same_label);
  XtDestroyWidget(same_toggle);
}

void check_push_buttons() {
  Widget pb = make("push", xmPushButtonWidgetClass, form, 10, 70, "Push me");
  CHECK(class_of(pb) == "Button" || class_of(pb) == "BUTTON");
  CHECK(window_text(pb) == "Push me" && pb->traversal_on && pb->tab_group);
  CHECK(pb->width > 0 && pb->height > 0);
  watch(pb, {{XmNarmCallback, "arm"}, {XmNactivateCallback, "activate"}, {XmNdisarmCallback, "disarm"}});
  events.clear();
  // BM_CLICK goes through the real control, which then notifies its parent; the later notify calls
  // skip the control and test the handling of the notification alone.
  SendMessageA(XtWidgetHwnd(pb), BM_CLICK, 0, 0);
  pump_idle(50);
  // The reasons are 5 for arm, 0 for activate and 6 for disarm; the last number is the click
  // count. Each expected list holds only what came since the previous check.
  CHECK_EVENTS("push:arm:5:1", "push:activate:0:1", "push:disarm:6:1");
  notify(pb, BN_DOUBLECLICKED);
  CHECK_EVENTS("push:arm:5:2", "push:activate:0:2", "push:disarm:6:2");
  // With multiClick at 0 a double click no longer counts as two: the same notification now reports
  // a count of 1.
  XtVaSetValues(pb, XmNmultiClick, (XtArgVal)0, 0);
  notify(pb, BN_DOUBLECLICKED);
  CHECK_EVENTS("push:arm:5:1", "push:activate:0:1", "push:disarm:6:1");
  notify(pb, BN_PUSHED); // codes 1 to 4 are the control's
  CHECK_EVENTS();
  // Return activates the button without arming or disarming it.
  SendMessageA(XtWidgetHwnd(pb), WM_KEYDOWN, VK_RETURN, 1);
  CHECK_EVENTS("push:activate:0:1");
  XtVaSetValues(pb, XmNshowAsDefault, (XtArgVal)1, 0);
  // The low four bits hold the button type as a number. BS_DEFPUSHBUTTON is 1, a bit that other
  // types also contain, so the whole field is compared.
  CHECK((GetWindowLongA(XtWidgetHwnd(pb), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON);
  XtVaSetValues(pb, XmNactivateCallback, (XtArgVal)0, 0);
  CHECK(std::strstr(XtLastMessage(), "activateCallback: read-only") != nullptr);
  save_screenshot(XtWidgetHwnd(pb), "gui_xmpushbutton.bmp");

  Widget gadget = make("pushGadget", xmPushButtonGadgetClass, form, 120, 70, "Gadget");
  CHECK(class_of(gadget) == "Button" || class_of(gadget) == "BUTTON");
  CHECK(XmPushButtonPartOf(gadget) && XmLabelPartOf(gadget));
  save_screenshot(XtWidgetHwnd(gadget), "gui_xmpushbuttongadget.bmp");
  XtDestroyWidget(gadget);
}

void check_menu_items() {
  Widget bar = XtVaCreateManagedWidget("bar", &row_class, form, 0);
  HMENU menu = CreateMenu();
  // The menu must be attached before children are created. Under a row with a menu they become
  // menu items without a window, while the toggles in the radio row of check_toggles, which has no
  // menu, get real controls.
  XtAddMenuHandle(bar, menu);
  Widget open = XtVaCreateWidget("open", xmPushButtonWidgetClass, bar, 0);
  CHECK(open && !XtWidgetHwnd(open) && XmIsMenuItem(open));
  // Menu items start with multi-click off.
  CHECK(XmPushButtonPartOf(open)->multi_click == 0);
  XmLabelPart *lp = XmLabelPartOf(open);
  // The command id ties the menu entry to its widget; the messages sent below find the widget by
  // that id.
  AppendMenuA(menu, MF_STRING, open->command_id, "open");
  // Tells the label which menu holds its entry. The text and greying checks below read the
  // widget's changes back from this menu.
  lp->item_menu = menu;
  XtManageChild(open);
  XmString text = XmStringCreateLocalized("Open");
  XmString accel = XmStringCreateLocalized("Ctrl+O");
  XtVaSetValues(open, XmNlabelString, text, XmNmnemonic, (XtArgVal)'p', XmNacceleratorText, accel, 0);
  XmStringFree(text);
  XmStringFree(accel);
  // The mnemonic puts an & before the first 'p' of "Open", giving "O&pen"; a tab and the
  // accelerator text follow.
  CHECK(std::strcmp(XmMenuItemTextOf(open), "O&pen\tCtrl+O") == 0);
  char shown[64] = "";
  GetMenuStringA(menu, 0, shown, sizeof shown, MF_BYPOSITION);
  CHECK(std::string(shown) == "O&pen\tCtrl+O");
  CHECK(label_string_text(open) == "O&pen\tCtrl+O"); // the item as shown
  // Only the row is told which item is the help item, yet the item's own text gains a leading \b.
  XtVaSetValues(bar, XmNmenuHelpWidget, open, 0);
  CHECK(std::strcmp(XmMenuItemTextOf(open), "\bO&pen\tCtrl+O") == 0);
  // Clears the pointer in the row, which would otherwise still name the item after it is destroyed
  // below.
  XtVaSetValues(bar, XmNmenuHelpWidget, (XtArgVal)0, 0);

  watch(open, {{XmNarmCallback, "arm"}, {XmNactivateCallback, "activate"}, {XmNdisarmCallback, "disarm"}});
  events.clear();
  // Chosen from the menu, from an accelerator, and an accelerator while
  // insensitive.
  SendMessageA(XtWidgetHwnd(shell), WM_COMMAND, MAKEWPARAM(open->command_id, 0), 0);
  CHECK_EVENTS("open:arm:5:1", "open:activate:0:1", "open:disarm:6:1");
  // A high word of 1 marks an accelerator, and 0 a menu choice. An accelerator only activates; it
  // neither arms nor disarms.
  SendMessageA(XtWidgetHwnd(shell), WM_COMMAND, MAKEWPARAM(open->command_id, 1), 0);
  CHECK_EVENTS("open:activate:0:1");
  XtSetSensitive(open, 0);
  CHECK(GetMenuState(menu, open->command_id, MF_BYCOMMAND) & MF_GRAYED);
  SendMessageA(XtWidgetHwnd(shell), WM_COMMAND, MAKEWPARAM(open->command_id, 1), 0);
  CHECK_EVENTS();
  XtSetSensitive(open, 1);
  CHECK(!(GetMenuState(menu, open->command_id, MF_BYCOMMAND) & MF_GRAYED));
  // Highlighted in an open menu: armed, until activated or destroyed.
  SendMessageA(XtWidgetHwnd(shell), WM_MENUSELECT, MAKEWPARAM(open->command_id, 0), reinterpret_cast<LPARAM>(menu));
  CHECK_EVENTS("open:arm:5:1");
  CHECK(XmArmedMenuPushButton() == open);
  SendMessageA(XtWidgetHwnd(shell), WM_COMMAND, MAKEWPARAM(open->command_id, 0), 0);
  // The item was already armed by the highlight, so choosing it adds no second arm.
  CHECK_EVENTS("open:activate:0:1", "open:disarm:6:1");
  CHECK(XmArmedMenuPushButton() == nullptr);
  // Arms the item once more, so that it is destroyed while armed. The record of the armed item
  // must be cleared then, or it would point to a destroyed widget.
  SendMessageA(XtWidgetHwnd(shell), WM_MENUSELECT, MAKEWPARAM(open->command_id, 0), reinterpret_cast<LPARAM>(menu));
  events.clear();
  XtDestroyWidget(open);
  CHECK(XmArmedMenuPushButton() == nullptr);

  Widget check = XtVaCreateManagedWidget("check", xmToggleButtonWidgetClass, bar, 0);
  SendMessageA(XtWidgetHwnd(shell), WM_MENUSELECT, MAKEWPARAM(check->command_id, 0), reinterpret_cast<LPARAM>(menu));
  // Armed toggles are tracked apart from armed push buttons, so this record needs its own check on
  // destruction.
  CHECK(XmArmedMenuToggleButton() == check);
  XtDestroyWidget(check);
  CHECK(XmArmedMenuToggleButton() == nullptr);

  // A cascade button is a menu item only; its sub-menu makes it a pop-up.
  Widget cascade = XtVaCreateManagedWidget("cascade", xmCascadeButtonWidgetClass, form, 0);
  CHECK(cascade && !XtWidgetHwnd(cascade) && cascade->traversal_on);
  Widget sub = XtVaCreateWidget("sub", &row_class, form, 0);
  HMENU sub_menu = CreatePopupMenu();
  XtAddMenuHandle(sub, sub_menu);
  // The resource takes the row widget, not the menu handle. The row must therefore have its menu
  // attached by now, because the handle becomes the item id, as Win32 expects of pop-up entries.
  XtVaSetValues(cascade, XmNsubMenuId, sub, 0);
  CHECK(XmLabelPartOf(cascade)->item_id == reinterpret_cast<uintptr_t>(sub_menu));
  CHECK(XmCascadeButtonPartOf(cascade)->mapping_delay == 180);
  Widget cascade_gadget = XtVaCreateWidget("cascadeGadget", xmCascadeButtonGadgetClass, form, 0);
  CHECK(cascade_gadget && !XtWidgetHwnd(cascade_gadget) && XmCascadeButtonPartOf(cascade_gadget));
  XtDestroyWidget(cascade_gadget);
  XtDestroyWidget(cascade);
  XtDestroyWidget(sub);
  XtDestroyWidget(bar);
  // Neither menu is inside the other, so destroying one does not destroy the other and both need
  // their own call. The widgets that use them are gone by now.
  DestroyMenu(sub_menu);
  DestroyMenu(menu);
}

// Reads the check mark from the control itself, so that it can be compared with the state the
// widget reports.
int checked(Widget w) { return static_cast<int>(SendMessageA(XtWidgetHwnd(w), BM_GETCHECK, 0, 0)); }

void check_toggles() {
  Widget t = make("toggle", xmToggleButtonWidgetClass, form, 10, 110, "Toggle");
  CHECK(GetWindowLongA(XtWidgetHwnd(t), GWL_STYLE) & BS_CHECKBOX);
  watch(t, {{XmNarmCallback, "arm"}, {XmNvalueChangedCallback, "changed"}, {XmNdisarmCallback, "disarm"}});
  events.clear();
  SendMessageA(XtWidgetHwnd(t), BM_CLICK, 0, 0);
  pump_idle(50);
  CHECK_EVENTS("toggle:arm:5:1", "toggle:changed:22:1", "toggle:disarm:6:1");
  CHECK(XmToggleButtonGetState(t) == 1 && checked(t) == BST_CHECKED);
  // The last argument asks for notification. With 1 the value-changed callback runs, without arm
  // or disarm; with 0, as below, the state and the check mark change silently.
  XmToggleButtonSetState(t, 0, 1);
  CHECK_EVENTS("toggle:changed:22:0");
  CHECK(XmToggleButtonGetState(t) == 0 && checked(t) == BST_UNCHECKED);
  XmToggleButtonSetState(t, 1, 0);
  CHECK_EVENTS();
  CHECK(checked(t) == BST_CHECKED);
  save_screenshot(XtWidgetHwnd(t), "gui_xmtogglebutton.bmp");

  // In a radio row column: clicking a set toggle does nothing, an unset one
  // clears the others.
  Widget radio = XtVaCreateManagedWidget("radio", &row_class, form, XtNx, (XtArgVal)150, XtNy, (XtArgVal)110,
                                         XtNwidth, (XtArgVal)200, XtNheight, (XtArgVal)30, XmNradioBehavior,
                                         (XtArgVal)1, 0);
  // One is a gadget and the other a widget, so the radio clearing is tested across both classes.
  Widget r1 = make("r1", xmToggleButtonGadgetClass, radio, 0, 0, "One");
  Widget r2 = make("r2", xmToggleButtonWidgetClass, radio, 70, 0, "Two");
  CHECK(XmToggleButtonPartOf(r1) && XtFindClassPart(r1, "XmToggleButtonGadget"));
  save_screenshot(XtWidgetHwnd(r1), "gui_xmtogglebuttongadget.bmp");
  watch(r1, {{XmNvalueChangedCallback, "changed"}});
  watch(r2, {{XmNvalueChangedCallback, "changed"}});
  events.clear();
  notify(r1, BN_CLICKED);
  CHECK_EVENTS("r1:changed:22:1");
  notify(r1, BN_CLICKED);
  CHECK_EVENTS();
  CHECK(XmToggleButtonGetState(r1) == 1);
  notify(r2, BN_CLICKED);
  // r1 is watched too, so this also shows that being cleared by another toggle runs no callback.
  CHECK_EVENTS("r2:changed:22:1");
  CHECK(XmToggleButtonGetState(r1) == 0 && checked(r1) == BST_UNCHECKED && checked(r2) == BST_CHECKED);
  XtDestroyWidget(radio);
}

// Pixel of a memory bitmap after a WM_DRAWITEM of the drawn button.
struct Canvas {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  // The bitmap is made to match the screen, not the new memory DC. A fresh memory DC holds a
  // monochrome bitmap, and one made to match it would lose the colours the checks compare.
  Canvas(int w, int h) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
  }
  // The old bitmap goes back first, because a bitmap cannot be deleted while it is selected into a
  // DC.
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

// Plays the part of Windows asking the parent to paint an owner-drawn button, but with the
// caller's DC, so the result can be read back pixel by pixel. The action and state choose between
// pressing, releasing and a full draw.
void draw_item(Widget w, HDC dc, UINT action, UINT state) {
  DRAWITEMSTRUCT dis = {};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = w->command_id;
  dis.itemAction = action;
  dis.itemState = state;
  dis.hwndItem = XtWidgetHwnd(w);
  dis.hDC = dc;
  // Starts at the origin, so button and canvas coordinates are the same. The canvas should be as
  // large as the widget.
  dis.rcItem = {0, 0, w->width, w->height};
  SendMessageA(XtWidgetHwnd(form), WM_DRAWITEM, w->command_id, reinterpret_cast<LPARAM>(&dis));
}

void check_drawn_buttons() {
  Widget d = XtVaCreateManagedWidget("drawn", xmDrawnButtonWidgetClass, form, XtNwidth, (XtArgVal)40, XtNheight,
                                     (XtArgVal)24, 0);
  XtMoveWidget(d, 10, 150);
  CHECK(GetWindowLongA(XtWidgetHwnd(d), GWL_STYLE) & BS_OWNERDRAW);
  watch(d, {{XmNarmCallback, "arm"}, {XmNdisarmCallback, "disarm"}, {XmNexposeCallback, "expose"},
            {XmNactivateCallback, "activate"}});
  // Lets the window's own first paint happen now. Its expose callback would otherwise mix with the
  // events counted below.
  pump_idle(100);
  events.clear();
  XmPrimitivePart *pp = XmPrimitivePartOf(d);
  const COLORREF top = XtPixelRGB(nullptr, pp->top_shadow_color), fg = XtPixelRGB(nullptr, pp->foreground);
  const COLORREF bottom = XtPixelRGB(nullptr, pp->bottom_shadow_color);
  // The checks below tell pressed from released by which colour a line has, so they mean something
  // only if these differ.
  CHECK(top != fg && bottom != fg);
  {
    Canvas c(40, 24);
    // t = 2, l = 2, b = 21, r = 37: the outer left line at x 2 and the
    // outer bottom line at y 21; the inner bottom line at y 20.
    draw_item(d, c.dc, ODA_SELECT, ODS_SELECTED);
    // Pressed, the outer left line takes the foreground and the outer bottom line the top shadow;
    // the inner top line, at y 3, takes the bottom shadow. Released, the two outer colours swap
    // and the bottom shadow moves to the inner bottom line.
    CHECK(GetPixel(c.dc, 2, 10) == fg && GetPixel(c.dc, 20, 21) == top && GetPixel(c.dc, 20, 3) == bottom);
    draw_item(d, c.dc, ODA_SELECT, 0);
    CHECK(GetPixel(c.dc, 2, 10) == top && GetPixel(c.dc, 20, 21) == fg && GetPixel(c.dc, 20, 20) == bottom);
    draw_item(d, c.dc, ODA_DRAWENTIRE, 0);
    CHECK(GetPixel(c.dc, 2, 10) == top);
  }
  // Arm and disarm come from the selection changes, and expose from the full draw alone. No
  // messages are pumped since the list was cleared, so the window's own painting adds nothing.
  CHECK_EVENTS("drawn:arm:5:own", "drawn:disarm:6:own", "drawn:expose:2:own");
  // The notification brings only the activation, since arming and disarming come with the draw
  // requests.
  notify(d, BN_DOUBLECLICKED);
  CHECK_EVENTS("drawn:activate:0:own");
  CHECK(static_cast<XmDrawnButtonPart *>(XmDrawnButtonPartOf(d))->multi_click == 1);
  InvalidateRect(XtWidgetHwnd(d), nullptr, TRUE);
  pump_idle(100);
  save_screenshot(XtWidgetHwnd(d), "gui_xmdrawnbutton.bmp");
  events.clear();
  CHECK(XmDrawnButtonPen(XM_PEN_TOP_SHADOW) != nullptr);
  // The last drawn button frees the pens; a new one makes them again.
  XtDestroyWidget(d);
  CHECK(XmDrawnButtonPen(XM_PEN_TOP_SHADOW) == nullptr);
  Widget again = XtVaCreateManagedWidget("again", xmDrawnButtonWidgetClass, form, XtNwidth, (XtArgVal)30, XtNheight,
                                         (XtArgVal)20, 0);
  {
    Canvas c(30, 20);
    draw_item(again, c.dc, ODA_DRAWENTIRE, 0);
  }
  // Looked up after a draw, so the check holds whether creating the button or drawing it makes the
  // pens.
  CHECK(XmDrawnButtonPen(XM_PEN_TOP_SHADOW) != nullptr);
  XtDestroyWidget(again);
}

void check_separators() {
  Widget h = make("hsep", xmSeparatorWidgetClass, form, 10, 190);
  Widget v = XtVaCreateManagedWidget("vsep", xmSeparatorGadgetClass, form, XmNorientation, (XtArgVal)XmVERTICAL, 0);
  CHECK(h && v && h->height == 3 && !h->traversal_on && XmSeparatorPartOf(v));
  XtWidgetGeometry ph = preferred_of(h), pv = preferred_of(v);
  // A horizontal separator asks only for its thickness, a height of 3, and leaves the width open.
  // The vertical one asks for a width of 3.
  CHECK((ph.request_mode & CWHeight) && ph.height == 3 && !(ph.request_mode & CWWidth));
  CHECK((pv.request_mode & CWWidth) && pv.width == 3);
  XtResizeWidget(h, 200, 3, 0); // keeps the length its parent gives it
  CHECK(h->width == 200);
  CHECK(class_of(h) == "Static" || class_of(h) == "STATIC");
  pump_idle(50);
  save_screenshot(XtWidgetHwnd(h), "gui_xmseparator.bmp");
  // Gives the vertical separator a length before its picture is taken.
  XtResizeWidget(v, 3, 40, 0);
  XtMoveWidget(v, 250, 150);
  pump_idle(50);
  save_screenshot(XtWidgetHwnd(v), "gui_xmseparatorgadget.bmp");
  // A separator needs no shell above it.
  Widget loose = XtVaCreateWidget("loose", xmSeparatorWidgetClass, nullptr, 0);
  CHECK(loose != nullptr);
  XtDestroyWidget(loose);
}

} // namespace

int main() {
  // Must come before check_menu_items and check_toggles create widgets of this class.
  row_class.superclass = xmManagerWidgetClass;
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)60, XtNy,
                            (XtArgVal)60, XtNwidth, (XtArgVal)420, XtNheight, (XtArgVal)260, XtNtitle,
                            (XtArgVal) "Labels and buttons", 0);
  form = XtVaCreateManagedWidget("form", xmManagerWidgetClass, shell, 0);
  // The checks need the windows of shell and form to exist, both as parents for new controls and
  // as targets for messages.
  XtRealizeWidget(shell);
  pump_idle(200);
  check_labels();
  check_push_buttons();
  check_menu_items();
  check_toggles();
  check_drawn_buttons();
  check_separators();
  pump_idle(100);
  // Shows the controls the checks left alive, among them the labels, the push button, the toggle
  // and both separators. The drawn buttons are already destroyed.
  save_screenshot(XtWidgetHwnd(shell), "gui_xmlabel_all.bmp");
  if (failures)
    dprintf(report_fd, "label and button checks: %d failed\n", failures);
  // The exit code tells the caller whether any check failed.
  return failures ? 1 : 0;
}
