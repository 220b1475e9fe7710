// The row column: one class for five containers chosen by rowColumnType.
// A work area (also the radio box) lays its children out in rows or
// columns (gui/logic/xmrclayout.cpp). A menu bar, pop-up or pull-down owns
// a Win32 menu whose items are its managed label, button, cascade-button
// and separator children, inserted in managed-child order when they are
// managed and removed when they are unmanaged; the bar is redrawn once
// after a burst of changes. An option menu is a drop-down combo box that
// lists the items of its pull-down, with an optional label beside it.
// Not here: the items' own texts and callbacks (xmlabel.cpp).
#include "xmlists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Counted from the last change, since schedule_bar_redraw restarts the timer each time.
const int kBarRedrawDelay = 250; // ms

// Compares the class exactly, without looking at superclasses, so a push button does not pass as a
// label although it has a label part.
bool is_class(Widget w, WidgetClass c) { return w && w->widget_class == c; }

// Extra pixels added to a line of text: 2 with the new shell, 8 without it or when no platform
// record exists.
int vertical_allowance() { return XtGetPlatform() && XtGetPlatform()->new_shell ? 2 : 8; }

XFontStruct *display_font(Widget w) {
  Display *d = w && w->app ? w->app->display : nullptr;
  return d ? d->default_font : nullptr;
}

// Zero without a font, which leaves field_height with only the allowance and the frame.
int line_height(Widget w) {
  XFontStruct *f = display_font(w);
  return f ? f->ascent + f->descent : 0;
}

// The display font's line with the vertical allowance and the frame a
// bordered control adds.
int field_height(Widget w) {
  RECT r = {0, 0, 0, line_height(w) + vertical_allowance()};
  const int new_shell = XtGetPlatform() ? XtGetPlatform()->new_shell : 0;
  // The rectangle grows outwards on both sides, so its top turns negative and the height is the
  // difference. A 16 pixel line without the new shell starts as 0 to 24; a border of one pixel
  // makes it -1 to 25, which is 26.
  AdjustWindowRectEx(&r, WS_BORDER, FALSE, new_shell ? WS_EX_CLIENTEDGE : 0);
  return r.bottom - r.top;
}

int average_width(XFontStruct *f) { return f ? f->avg_bounds.width : 0; }

// Both the filling of the combo box and the search in select_history use this text, so an item
// without a label string is entered and found under its widget name.
const char *item_label_text(Widget w) {
  XmLabelPart *lp = XmLabelPartOf(w);
  const char *text = lp && lp->label_string ? XmStringGetTextStatic(lp->label_string) : nullptr;
  return text ? text : w->name;
}

XtWidgetGeometry preferred_of(Widget w) {
  // Starts from zeros, so whatever the query leaves unset reads as 0.
  XtWidgetGeometry g = {};
  XtQueryGeometry(w, nullptr, &g);
  return g;
}

// --- Resources ------------------------------------------------------------------

const XmListField rc_lists[] = {
    {XmNentryCallback, offsetof(XmRowColumnPart, entry_callbacks)},
    {XmNmapCallback, offsetof(XmRowColumnPart, map_callbacks)},
    {XmNtearOffMenuActivateCallback, offsetof(XmRowColumnPart, tear_off_menu_activate_callbacks)},
    {XmNtearOffMenuDeactivateCallback, offsetof(XmRowColumnPart, tear_off_menu_deactivate_callbacks)},
    {XmNunmapCallback, offsetof(XmRowColumnPart, unmap_callbacks)},
};

// The help widget and the history widget are listed for reading only in effect: rc_set_values
// handles both before it gets to this table, because setting them has side effects.
const XtPlainField rc_fields[] = {
    XT_FIELD(XmRowColumnPart, XmNadjustLast, adjust_last),
    XT_FIELD(XmRowColumnPart, XmNadjustMargin, adjust_margin),
    XT_FIELD(XmRowColumnPart, XmNentryAlignment, entry_alignment),
    XT_FIELD(XmRowColumnPart, XmNentryBorder, entry_border),
    XT_FIELD(XmRowColumnPart, XmNentryClass, entry_class),
    XT_FIELD(XmRowColumnPart, XmNentryVerticalAlignment, entry_vertical_alignment),
    XT_FIELD(XmRowColumnPart, XmNisAligned, is_aligned),
    XT_FIELD(XmRowColumnPart, XmNisHomogeneous, is_homogeneous),
    XT_FIELD(XmRowColumnPart, XmNmarginHeight, margin_height),
    XT_FIELD(XmRowColumnPart, XmNmarginWidth, margin_width),
    XT_FIELD(XmRowColumnPart, XmNmenuHelpWidget, menu_help_widget),
    XT_FIELD(XmRowColumnPart, XmNmenuHistory, menu_history),
    XT_FIELD(XmRowColumnPart, XmNmnemonic, mnemonic),
    XT_FIELD(XmRowColumnPart, XmNorientation, orientation),
    XT_FIELD(XmRowColumnPart, XmNpacking, packing),
    XT_FIELD(XmRowColumnPart, XmNpopupEnabled, popup_enabled),
    XT_FIELD(XmRowColumnPart, XmNradioAlwaysOne, radio_always_one),
    XT_FIELD(XmRowColumnPart, XmNradioBehavior, radio_behavior),
    XT_FIELD(XmRowColumnPart, XmNresizeHeight, resize_height),
    XT_FIELD(XmRowColumnPart, XmNresizeWidth, resize_width),
    XT_FIELD(XmRowColumnPart, XmNrowColumnType, row_column_type),
    XT_FIELD(XmRowColumnPart, XmNspacing, spacing),
    XT_FIELD(XmRowColumnPart, XmNsubMenuId, sub_menu_id),
    XT_FIELD(XmRowColumnPart, XmNtearOffModel, tear_off_model),
    XT_FIELD(XmRowColumnPart, XmNwhichButton, which_button),
};

// Returns the address of the slot, so that one lookup serves setting and reading. The strings
// belong to the part and are freed in rc_destroy.
char **rc_text(XmRowColumnPart *p, XtResourceId id) {
  return id == XmNmenuAccelerator    ? &p->menu_accelerator
         : id == XmNmenuPost         ? &p->menu_post
         : id == XmNmnemonicCharSet  ? &p->mnemonic_char_set
                                     : nullptr;
}

// Relies on the bar, the pop-up and the pull-down having consecutive values. The option menu lies
// outside the range, as its window is a combo box.
bool is_menu_type(const XmRowColumnPart *p) {
  return p->row_column_type >= XmMENU_BAR && p->row_column_type <= XmMENU_PULLDOWN;
}

// --- Menu bar redraw ---------------------------------------------------------------

Widget bar_shell(Widget w) {
  // The nearest shell that can carry a menu bar; the argument list has to end with null.
  return XtFindAncestorOfClass(w, applicationShellWidgetClass, topLevelShellWidgetClass, xmDialogShellWidgetClass,
                               transientShellWidgetClass, nullptr);
}

void bar_redraw(XtPointer closure, XtIntervalId *) {
  Widget w = static_cast<Widget>(closure);
  XmRowColumnPart *p = XmRowColumnPartOf(w);
  if (!p)
    return;
  // The timer has fired and its id is spent; clearing it first keeps schedule_bar_redraw and
  // rc_destroy from removing it again.
  p->bar_redraw_timer = nullptr;
  Widget shell = bar_shell(w);
  // The state is looked at when the timer fires, not when it was set, as the bar may have been
  // unmanaged or the shell's window lost in between.
  if (w->managed && shell && XtWidgetHwnd(shell))
    DrawMenuBar(XtWidgetHwnd(shell));
}

// A burst of item changes redraws the bar once, after the last change.
void schedule_bar_redraw(Widget w, XmRowColumnPart *p) {
  // No timer may be started for a bar that is going away, since it would fire with a pointer to a
  // freed widget.
  if (w->being_destroyed || !w->app)
    return;
  // Restarts the wait: changes at 0, 100 and 200 ms lead to one redraw at about 450 ms.
  if (p->bar_redraw_timer)
    XtRemoveTimeOut(p->bar_redraw_timer);
  p->bar_redraw_timer = XtAppAddTimeOut(w->app, kBarRedrawDelay, bar_redraw, w);
}

// --- Option menu ---------------------------------------------------------------------

HWND combo_of(Widget option) { return XtWidgetHwnd(option); }

// Does nothing before the combo box exists; XmCreateOptionMenu calls it again once the entries are
// in.
void select_history(Widget option, XmRowColumnPart *p) {
  HWND combo = combo_of(option);
  if (!combo || !p->menu_history)
    return;
  // A start index of -1 searches from the first entry. The whole text must match, though not its
  // case, and of two equal entries the first is chosen. Without a match the selection stays as it
  // was.
  LRESULT found = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                               reinterpret_cast<LPARAM>(item_label_text(p->menu_history)));
  if (found != CB_ERR)
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
}

// The label is a child of the option menu in the widget tree, but its window is not.
Widget make_option_label(Widget w, XtArgVal label_string, bool managed) {
  Widget label = XtVaCreateWidget("optionLabel", xmLabelWidgetClass, w, XmNlabelString, label_string, 0);
  if (!label)
    return nullptr;
  Window parent = w->parent ? XtWindowOfWidget(w->parent) : nullptr;
  // The option menu's window is the combo box itself, so the label's window is moved to the parent
  // to stand beside it. Its position is therefore in the parent's coordinates, the same as those
  // of the option menu.
  if (XtWidgetHwnd(label) && parent)
    SetParent(XtWidgetHwnd(label), parent->hwnd);
  if (managed)
    XtManageChild(label);
  return label;
}

// Splits the widget's area between the label on the left and the combo box on the right. Called
// when the size, the position or the number of entries changes.
void option_layout(Widget w, XmRowColumnPart *p) {
  HWND combo = combo_of(w);
  if (!combo)
    return;
  int x = w->x == XT_POSITION_UNSET ? 0 : w->x;
  const int y = w->y == XT_POSITION_UNSET ? 0 : w->y;
  int width = w->width;
  if (Widget label = p->option_label) {
    XtWidgetGeometry g = preferred_of(label);
    // Centres the label vertically: in a height of 24, a label 16 high starts 4 pixels down.
    XtConfigureWidget(label, x, y + (w->height - g.height) / 2, g.width, g.height, label->border_width);
    XmLabelPart *lp = XmLabelPartOf(label);
    // The label's width plus one average character as a gap. At x 10 and width 200, a label of 50
    // with a 7 pixel average gives a shift of 57: the combo box starts at 67 and is 143 wide.
    const int shift = g.width + average_width(lp ? XmFontListGetDefaultFont(lp->font_list) : nullptr);
    x += shift;
    width -= shift;
  }
  const int entries = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  // For a drop-down combo box the height given to the window includes the open list, so it is
  // worked out from the number of entries rather than taken from w->height. A label wider than the
  // widget leaves a width of 0.
  SetWindowPos(combo, nullptr, x, y, width > 0 ? width : 0,
               XmOptionDropDownHeight(w->height, entries < 0 ? 0 : entries, line_height(w)),
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Item -1 is the selection field, the part visible while the list is closed; it is what gets the
  // widget's height.
  SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), w->height);
}

// --- Menu items ---------------------------------------------------------------------

bool is_option_separator(Widget rc, XmRowColumnPart *p, Widget child) {
  // Only a pull-down that XmCreateOptionMenu has taken over has an option_owner; in other menus
  // separators are ordinary items.
  return rc && p && p->option_owner && XmSeparatorPartOf(child);
}

// Whether a child is an item of its row column's menu (or combo box) while
// it is managed: everything but the separators of an option menu's
// pull-down.
bool becomes_item(Widget rc, XmRowColumnPart *p, Widget child) { return !is_option_separator(rc, p, child); }

// The position of a child among the managed items before it.
int items_before(Widget rc, XmRowColumnPart *p, Widget child, bool *found, bool *follows) {
  // The child itself is skipped whatever its managed flag says, so the count is the same before
  // and after the flag changes. With A managed, B unmanaged, then the child, then D managed, the
  // result is 1 with follows set; without D, follows stays false.
  int before = 0;
  *found = false;
  *follows = false;
  for (Widget c = rc->first_child; c; c = c->next_sibling) {
    if (c == child) {
      *found = true;
      continue;
    }
    if (!c->managed || !becomes_item(rc, p, c))
      continue;
    // Past the child the loop only wants to know whether one more item exists, so it stops at the
    // first.
    if (*found) {
      *follows = true;
      break;
    }
    before++;
  }
  return before;
}

// Repeats a change of the pull-down's menu in the combo box. The position holds for both because
// separators of such a pull-down enter neither.
void update_owner_combo(Widget rc, XmRowColumnPart *p, int code, Widget child, int position) {
  Widget owner = p->option_owner;
  HWND combo = combo_of(owner);
  if (!combo)
    return;
  // A position of -1, which menu_update passes for a last item, makes CB_INSERTSTRING append.
  if (code == XtUpdateManage)
    SendMessageA(combo, CB_INSERTSTRING, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(item_label_text(child)));
  else
    SendMessageA(combo, CB_DELETESTRING, static_cast<WPARAM>(position), 0);
  (void)rc;
  // The number of entries decides the height of the open list, so the box is laid out again.
  if (owner->managed)
    option_layout(owner, XmRowColumnPartOf(owner));
}

// Returns 1 when the update was carried out or needs nothing done, and 0 when it was refused. A
// null child means that the update concerns the menu itself.
int menu_update(Widget w, XmRowColumnPart *p, int code, Widget child) {
  // The Win32 menu is made in rc_realize; items cannot be entered before that.
  if (!w->menu) {
    XtFormatWarning(w, "widget lacks HMENU binding");
    return 0;
  }
  if (!child || child == w) {
    if (code == XtUpdatePopup && p->row_column_type == XmMENU_POPUP) {
      // Cleared before the menu opens, because TrackPopupMenu returns only when the menu has
      // closed again. The widget then already counts as unmanaged and can be managed for the next
      // pop-up.
      w->managed = 0;
      w->mapped = 0;
      Window owner = XtWindowOfWidget(w);
      // Opens at the screen position that XmMenuPosition stored last.
      TrackPopupMenu(w->menu, 0, p->popup_x, p->popup_y, 0, owner ? owner->hwnd : nullptr, nullptr);
    }
    return 1;
  }
  // From here exactly one of sp and lp is set, or the child is refused; the later branches on lp
  // depend on that.
  XmSeparatorPart *sp = XmSeparatorPartOf(child);
  XmLabelPart *lp = sp ? nullptr : XmLabelPartOf(child);
  unsigned flags;
  if (sp) {
    // Accepted but left out, to keep menu positions and combo box entries in step.
    if (p->option_owner)
      return 1;
    flags = MF_SEPARATOR;
  } else if (lp) {
    // A plain label is text that cannot be chosen. The exact class test keeps the buttons, which
    // have a label part too, enabled.
    flags = is_class(child, xmLabelWidgetClass) || is_class(child, xmLabelGadgetClass) ? MF_DISABLED : 0;
  } else {
    XtFormatWarning(w, "invalid child: %s", child->name);
    return 0;
  }
  bool found = false, follows = false;
  switch (code) {
  case XtUpdateInsertChild:
    // Nothing to do yet: the item is made when the child is managed.
    return 1;
  case XtUpdateRemoveChild:
    // The child is leaving, so neither pointer may go on referring to it.
    if (p->menu_help_widget == child)
      p->menu_help_widget = nullptr;
    if (p->menu_history == child)
      p->menu_history = nullptr;
    return 1;
  case XtUpdateManage: {
    // The item gets a new command id; its accelerator, entered in the
    // shell's table under the old one, moves with it.
    char *accel = lp && lp->accelerator ? XtNewString(lp->accelerator) : nullptr;
    // Must come before the new id, while the table entry can still be found under the old one. The
    // text is copied first because the removal and the entry work on the child's own accelerator.
    if (accel)
      XtRemoveAccelerator(child, accel);
    XtNewCommandId(child);
    if (accel) {
      XtAddAccelerator(child, accel);
      XtFree(accel);
    }
    const int before = items_before(w, p, child, &found, &follows);
    // With no managed item after the child the position is -1, which InsertMenuA with
    // MF_BYPOSITION takes as the end of the menu.
    const int position = follows ? before : -1;
    UINT_PTR id = child->command_id;
    if (lp) {
      lp->item_menu = w->menu;
      // A nonzero item_id stands for a sub-menu: with MF_POPUP, InsertMenuA reads the id argument
      // as the handle of the menu to open.
      if (lp->item_id) {
        flags |= MF_POPUP;
        id = lp->item_id;
      }
      // An insensitive or set item shows as such from the start.
      if (!child->sensitive)
        flags |= MF_GRAYED;
      // Stored before the check mark is added, so item_flags never holds MF_CHECKED from here; the
      // set state stays in the toggle part.
      lp->item_flags = flags;
      XmToggleButtonPart *tp = XmToggleButtonPartOf(child);
      if (tp && tp->set)
        flags |= MF_CHECKED;
    } else {
      sp->item_menu = w->menu;
    }
    InsertMenuA(w->menu, static_cast<UINT>(position), flags | MF_BYPOSITION, id,
                lp ? XmMenuItemTextOf(child) : nullptr);
    // Windows does not repaint a visible bar when its items change, whereas a drop-down is drawn
    // anew each time it opens.
    if (p->row_column_type == XmMENU_BAR)
      schedule_bar_redraw(w, p);
    else if (p->row_column_type == XmMENU_PULLDOWN && p->option_owner)
      update_owner_combo(w, p, code, child, position);
    return 1;
  }
  case XtUpdateUnmanage: {
    // The menu the item was entered in, as remembered when it was managed; null means that it is
    // in no menu.
    HMENU holder = lp ? lp->item_menu : sp->item_menu;
    const int position = items_before(w, p, child, &found, &follows);
    if (!holder || !found) {
      XtFormatWarning(w, "%s: unknown position", child->name);
      return 0;
    }
    // RemoveMenu only detaches the item. DeleteMenu would destroy an attached sub-menu, which
    // belongs to another row column.
    RemoveMenu(holder, static_cast<UINT>(position), MF_BYPOSITION);
    // Marks the child as being in no menu, so a second unmanage ends in the warning above instead
    // of removing the neighbour that moved into its place.
    if (lp)
      lp->item_menu = nullptr;
    else
      sp->item_menu = nullptr;
    if (p->row_column_type == XmMENU_BAR)
      schedule_bar_redraw(w, p);
    else if (p->row_column_type == XmMENU_PULLDOWN && p->option_owner)
      update_owner_combo(w, p, code, child, position);
    return 1;
  }
  default:
    XtFormatWarning(w, "invalid XtUpdateType: %d", code);
    return 0;
  }
}

bool is_button_class(Widget c) {
  return is_class(c, xmToggleButtonWidgetClass) || is_class(c, xmToggleButtonGadgetClass) ||
         is_class(c, xmPushButtonWidgetClass) || is_class(c, xmPushButtonGadgetClass);
}

// --- Work area -----------------------------------------------------------------------

XmWorkArea work_area_of(Widget w, XmRowColumnPart *p) {
  // Passes the current size along with the resources, so the result holds only until the next
  // resize.
  return XmWorkArea{p->orientation == XmHORIZONTAL, p->packing, p->num_columns, p->margin_width,
                    p->margin_height, p->spacing, w->width, w->height};
}

// Returns one entry per child, unmanaged ones included, so that index i means the same child here
// and in work_area_layout.
std::vector<XmWorkChild> work_children(Widget w) {
  std::vector<XmWorkChild> kids;
  for (Widget c = w->first_child; c; c = c->next_sibling) {
    XmWorkChild k = {c->managed ? 1 : 0, 0, 0, 0};
    if (c->managed) {
      XtWidgetGeometry g = {};
      // A managed child that answers XtGeometryNo stays in the list but is not counted.
      k.counted = XtQueryGeometry(c, nullptr, &g) != XtGeometryNo;
      k.pref_width = g.width;
      k.pref_height = g.height;
    }
    kids.push_back(k);
  }
  return kids;
}

// Asks the layout code for one cell per child and then moves the children. The widgets are
// gathered in the same order as work_children walks them, which is what pairs a cell with its
// child.
void work_area_layout(Widget w, XmRowColumnPart *p) {
  std::vector<Widget> children;
  for (Widget c = w->first_child; c; c = c->next_sibling)
    children.push_back(c);
  const std::vector<XmWorkCell> cells = XmWorkAreaLayout(work_area_of(w, p), work_children(w));
  for (size_t i = 0; i < children.size() && i < cells.size(); i++) {
    // A child without a placed cell keeps its old position and size.
    if (!cells[i].placed || !children[i]->managed)
      continue;
    XtMoveWidget(children[i], cells[i].x, cells[i].y);
    XtResizeWidget(children[i], cells[i].width, cells[i].height, children[i]->border_width);
  }
}

// --- Class operations -------------------------------------------------------------------

int rc_initialize(Widget w) {
  // Sets the starting values; the creation functions below override some of them through
  // resources, above all the type.
  XmRowColumnPart *p = XmRowColumnPartOf(w);
  p->adjust_last = p->adjust_margin = p->is_aligned = 1;
  p->num_columns = 1;
  p->popup_enabled = p->radio_always_one = p->resize_height = p->resize_width = 1;
  p->entry_vertical_alignment = 1;
  p->entry_alignment = 0;
  p->radio_behavior = 0;
  p->row_column_type = XmWORK_AREA;
  p->tear_off_model = 0;
  p->margin_height = p->margin_width = p->spacing = 3;
  p->option_owner = p->option_label = nullptr;
  return 1;
}

// Copies before it frees, so the new value may be the very string held in the slot.
void replace_xmstring(XmString *slot, XtArgVal v) {
  XmString copy = v ? XmStringCopy(reinterpret_cast<const unsigned char *>(v)) : nullptr;
  XmStringFree(*slot);
  *slot = copy;
}

// Reads the mnemonic and writes the same value back, so that the label's own handling of a
// mnemonic runs again for an item that became or ceased to be the help item.
void reset_mnemonic(Widget item) {
  if (!item || !XmLabelPartOf(item))
    return;
  // Zeroed first because the getter may fill only part of an XtArgVal; the remaining bytes would
  // otherwise be arbitrary.
  XtArgVal mnemonic = 0;
  XtVaGetValues(item, XmNmnemonic, &mnemonic, 0);
  XtVaSetValues(item, XmNmnemonic, static_cast<XtArgVal>(static_cast<unsigned>(mnemonic)), 0);
}

unsigned rc_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XmRowColumnPart *p = static_cast<XmRowColumnPart *>(part);
  if (XmSetList(w, rc_lists, p, id))
    return 1;
  if (char **text = rc_text(p, id)) {
    XtReplaceString(text, v);
    return 1;
  }
  if (id == XmNnumColumns) {
    // Kept in 16 bits, so larger values are cut down to their low half.
    p->num_columns = static_cast<int16_t>(v);
    return 1;
  }
  if (id == XmNlabelString) {
    replace_xmstring(&p->label_string, v);
    // Before the option menu is realized only the string is kept, and rc_realize makes the label
    // from it. Afterwards the label is updated, or made here if there was none, in which case it
    // is not managed.
    if (p->row_column_type == XmMENU_OPTION && w->window) {
      if (p->option_label)
        XtVaSetValues(p->option_label, XmNlabelString, p->label_string, 0);
      else
        p->option_label = make_option_label(w, reinterpret_cast<XtArgVal>(p->label_string), false);
    }
    return 1;
  }
  if (id == XmNmenuHelpWidget) {
    // Saved before it is overwritten, since the old help item needs its mnemonic reset as well as
    // the new one.
    Widget previous = p->menu_help_widget;
    p->menu_help_widget = reinterpret_cast<Widget>(v);
    if (p->row_column_type == XmMENU_BAR) {
      reset_mnemonic(previous);
      reset_mnemonic(p->menu_help_widget);
      schedule_bar_redraw(w, p);
    }
    return 1;
  }
  if (id == XmNmenuHistory) {
    p->menu_history = reinterpret_cast<Widget>(v);
    // Only an option menu shows its history; for the other types the value is merely stored.
    if (p->row_column_type == XmMENU_OPTION)
      select_history(w, p);
    return 1;
  }
  return XtPlainSetValue(rc_fields, XtNumber(rc_fields), part, id, v);
}

// Texts and the label string are handed out as copies, so the caller owns them and has to free
// them.
int rc_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XmRowColumnPart *p = static_cast<XmRowColumnPart *>(part);
  if (XmGetList(rc_lists, p, id, a))
    return 1;
  if (char **text = rc_text(p, id))
    XtStorePointer(a, XtNewString(*text));
  else if (id == XmNnumColumns)
    XtStoreInt(a, p->num_columns);
  else if (id == XmNlabelString)
    XtStorePointer(a, p->label_string ? XmStringCopy(p->label_string) : nullptr);
  else
    return XtPlainGetValue(rc_fields, XtNumber(rc_fields), part, id, a);
  return 1;
}

// Gives the widget its Win32 side: a window for a work area or an option menu, a menu handle for
// the other types. Returns 0 when neither came about.
int rc_realize(Widget w) {
  XmRowColumnPart *p = XmRowColumnPartOf(w);
  switch (p->row_column_type) {
  case XmWORK_AREA:
    XtCreateMSWindow(w, nullptr, 0);
    break;
  case XmMENU_BAR: {
    // An existing menu is kept, so realizing the bar twice does not attach a second one.
    if (w->menu)
      return 1;
    Widget shell = bar_shell(w);
    // The bar has no window of its own and is attached to the shell's, which must therefore exist
    // first.
    HWND hwnd = XtWidgetHwnd(shell);
    if (!hwnd)
      return 0;
    HMENU menu = CreateMenu();
    if (!menu)
      return 0;
    XtAddMenuHandle(w, menu);
    SetMenu(hwnd, menu);
    // Taken back in rc_destroy when the bar goes.
    shell->window->menu_flag = 1;
    break;
  }
  case XmMENU_POPUP:
    if (!w->menu)
      w->menu = CreatePopupMenu();
    break;
  case XmMENU_PULLDOWN:
    if (!w->menu)
      XtAddMenuHandle(w, CreateMenu());
    break;
  case XmMENU_OPTION: {
    w->tab_group = 0;
    // A drop-down list uses Up and Down itself to step through its entries, so they must not move
    // the focus to another widget.
    w->traversal_keys &= ~static_cast<unsigned>(XM_TRAVERSE_KEY_UP | XM_TRAVERSE_KEY_DOWN);
    // Without a height from the application the field gets one line of text plus its frame.
    if (w->height == 0)
      w->height = field_height(w);
    // CBS_NOINTEGRALHEIGHT keeps Windows from rounding the list to whole entries, so the height
    // set in option_layout stands.
    if (!XtCreateMSWindow(w, "COMBOBOX",
                          WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_NOINTEGRALHEIGHT | CBS_DROPDOWNLIST))
      return 0;
    HWND combo = XtWidgetHwnd(w);
    SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), w->height);
    if (p->label_string && !p->option_label) {
      p->option_label = make_option_label(w, reinterpret_cast<XtArgVal>(p->label_string), true);
      // A label taller than the field raises the selection field to the label's height.
      if (p->option_label && p->option_label->height > w->height)
        SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), p->option_label->height);
    }
    break;
  }
  default:
    XtFormatWarning(w, "invalid XmNrowColumnType: %d", p->row_column_type);
    return 0;
  }
  return w->window || w->menu ? 1 : 0;
}

int rc_update(Widget w, int code, Widget child) {
  XmRowColumnPart *p = XmRowColumnPartOf(w);
  if (!p) {
    XtFormatWarning(w, "update: not a XmRowColumn");
    return 0;
  }
  // The option menu has the highest type value, so anything above it is not a row column type.
  if (p->row_column_type > XmMENU_OPTION) {
    XtFormatWarning(w, "invalid XmNrowColumnType: %d", p->row_column_type);
    return 0;
  }
  // Null and the widget itself both mean that the update is about the row column and not about one
  // of its children.
  const bool about_child = child && child != w;
  if (p->row_column_type == XmWORK_AREA) {
    if (code == XtUpdateInsertChild && about_child) {
      if (is_button_class(child))
        child->tab_group = 0;
      XmToggleButtonPart *tp = XmToggleButtonPartOf(child);
      // Toggles added to a radio box get the radio look as they are inserted, so radio_behavior
      // must be set before the children are made.
      if (p->radio_behavior && tp && (is_class(child, xmToggleButtonWidgetClass) ||
                                      is_class(child, xmToggleButtonGadgetClass))) {
        tp->indicator_kind = 1;
        tp->visible_when_off = 1;
      }
    } else if (code == XtUpdateManage) {
      XtWidgetGeometry g = {};
      // XtGeometryAlmost means that the preferred size differs from the present one, so it is
      // asked for. The children are placed afterwards in either case, with the size that was
      // granted.
      if (XtQueryGeometry(w, nullptr, &g) == XtGeometryAlmost)
        XtMakeGeometryRequest(w, &g, nullptr);
      work_area_layout(w, p);
    }
    return 1;
  }
  if (p->row_column_type == XmMENU_OPTION) {
    // There is room for one child, the option label; an insert is refused once num_children is
    // above 0.
    if (code == XtUpdateInsertChild && about_child && w->num_children > 0)
      return 0;
    if (code == XtUpdateManage && !about_child) {
      // Managed on its own (not by a form): it takes its preferred size.
      XtWidgetGeometry g = {};
      // Only a width of 0 is replaced, so a size given by the application stays.
      if (XtQueryGeometry(w, nullptr, &g) == XtGeometryAlmost && w->width == 0)
        XtMakeGeometryRequest(w, &g, nullptr);
      option_layout(w, p);
    }
    return 1;
  }
  return menu_update(w, p, code, about_child ? child : nullptr);
}

int rc_event(Widget w, XEvent *event) {
  XmRowColumnPart *p = XmRowColumnPartOf(w);
  const XtWin32Message &m = event->xany.msg;
  // Windows sends these just before a menu opens, with its handle in wParam. The last test keeps a
  // message without a handle from matching a widget without a menu.
  if (event->type == XtOtherMessage && (m.message == WM_INITMENU || m.message == WM_INITMENUPOPUP) &&
      reinterpret_cast<HMENU>(m.wParam) == w->menu && w->menu) {
    if (XmCascadeButtonPart *cp = XmCascadeButtonPartOf(p->posting_cascade)) {
      // The cascade button's callbacks run before the menu is drawn, so they can still change its
      // items.
      XmAnyCallbackStruct cbs = {XmCR_CASCADING, event};
      if (cp->cascading_callbacks)
        XtCallCallbackList(p->posting_cascade, cp->cascading_callbacks, &cbs);
    }
    return 0;
  }
  if (p->row_column_type != XmMENU_OPTION)
    return 0;
  if (event->type == ConfigureNotify) {
    // Moved without a new size (a form placing it): the label beside the
    // combo box follows, and the box keeps its room right of the label.
    static bool laying_out = false;
    Widget label = p->option_label;
    const int x = w->x == XT_POSITION_UNSET ? 0 : w->x, y = w->y == XT_POSITION_UNSET ? 0 : w->y;
    // The same position as option_layout computes; a label already there needs no new layout.
    if (!laying_out && label && (label->x != x || label->y != y + (w->height - label->height) / 2)) {
      laying_out = true;
      option_layout(w, p);
      laying_out = false;
    }
    event->type = XtConfigureHandled;
    return 0;
  }
  // CBN_SELENDOK comes when the user has accepted an entry, not while moving through the list.
  if (event->type != XtOtherMessage || m.message != WM_COMMAND || HIWORD(m.wParam) != CBN_SELENDOK)
    return 0;
  HWND combo = combo_of(w);
  const LRESULT sel = combo ? SendMessageA(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (sel == CB_ERR || !p->sub_menu_id)
    return 0;
  const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
  if (length == CB_ERR)
    return 0;
  // The reported length leaves out the terminating zero that CB_GETLBTEXT also writes, hence one
  // byte more.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&text[0]));
  XmString chosen = XmStringCreate(text.c_str(), XmFONTLIST_DEFAULT_TAG);
  // The combo box knows only texts, so the item is found again by comparing them. The first push
  // button with an equal text wins; labels and cascade buttons are passed over.
  Widget match = nullptr;
  for (Widget c = p->sub_menu_id->first_child; c && !match; c = c->next_sibling) {
    XmLabelPart *lp = XmLabelPartOf(c);
    if (!lp || !XmPushButtonPartOf(c))
      continue;
    // An item without a label string was listed under its name, so a string is built from the name
    // with the same tag as the chosen text.
    XmString own = lp->label_string ? nullptr : XmStringCreate(c->name, XmFONTLIST_DEFAULT_TAG);
    if (XmStringByteCompare(chosen, lp->label_string ? lp->label_string : own))
      match = c;
    XmStringFree(own);
  }
  XmStringFree(chosen);
  if (!match)
    return 0;
  // Stored before the callbacks run, so that they already read the new choice from the option
  // menu.
  p->menu_history = match;
  XmPushButtonCallbackStruct cbs = {XmCR_ACTIVATE, event, 0};
  XmPushButtonPart *pp = XmPushButtonPartOf(match);
  // The item's own activate list is called, as if it had been chosen in an ordinary menu.
  if (pp->activate_callbacks)
    XtCallCallbackList(match, pp->activate_callbacks, &cbs);
  return 1;
}

void rc_resize(Widget w) {
  XmRowColumnPart *p = XmRowColumnPartOf(w);
  if (p->row_column_type == XmMENU_OPTION)
    option_layout(w, p);
  else if (p->row_column_type == XmWORK_AREA)
    work_area_layout(w, p);
}

XtGeometryResult rc_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  XmRowColumnPart *p = XmRowColumnPartOf(w);
  switch (p->row_column_type) {
  // The bar lies outside the shell's client area, so it asks for no room there.
  case XmMENU_BAR:
    preferred->width = preferred->height = 0;
    preferred->request_mode |= CWWidth | CWHeight;
    return XtGeometryAlmost;
  case XmMENU_POPUP:
  case XmMENU_PULLDOWN:
    return XtGeometryYes;
  case XmMENU_OPTION: {
    XFontStruct *font = display_font(w);
    int height = field_height(w);
    int widest = 0;
    for (Widget c = p->sub_menu_id ? p->sub_menu_id->first_child : nullptr; c; c = c->next_sibling)
      if (c->managed)
        widest = std::max(widest, preferred_of(c).width);
    // One average character, the scroll bar's width for the arrow, and the widest managed item: 7,
    // 17 and 60 give 84. A label of 50 with the same font adds 57, making 141; option_layout takes
    // the same 57 off again, which leaves 84 for the combo box.
    int width = average_width(font) + GetSystemMetrics(SM_CXVSCROLL) + widest;
    if (Widget label = p->option_label) {
      XtWidgetGeometry g = preferred_of(label);
      height = std::max(height, g.height);
      XmLabelPart *lp = XmLabelPartOf(label);
      width += g.width + average_width(lp ? XmFontListGetDefaultFont(lp->font_list) : nullptr);
    }
    preferred->width = width;
    preferred->height = height;
    preferred->request_mode |= CWWidth | CWHeight;
    return XtGeometryAlmost;
  }
  default: {
    XmWorkSize s = XmWorkAreaPreferred(work_area_of(w, p), work_children(w));
    return XmAnswerGeometry(s.width, s.height, proposed, preferred);
  }
  }
}

// Takes sub-menus out of a menu first, so that destroying it leaves the
// sub-menus to their own row columns.
void destroy_menu(HMENU menu) {
  // Runs from the last item down because each removal shifts the items after it. DestroyMenu would
  // also destroy sub-menus that are still attached.
  for (int i = GetMenuItemCount(menu) - 1; i >= 0; i--)
    if (GetSubMenu(menu, i))
      RemoveMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
  DestroyMenu(menu);
}

// Cuts the links from other widgets and menus before the menu handle is destroyed, and frees the
// part's own data last.
void rc_destroy(Widget w) {
  XmRowColumnPart *p = XmRowColumnPartOf(w);
  // A pending redraw would otherwise fire with a pointer to the destroyed widget.
  if (p->bar_redraw_timer) {
    XtRemoveTimeOut(p->bar_redraw_timer);
    p->bar_redraw_timer = nullptr;
  }
  // No widget keeps pointing at this one.
  if (XmCascadeButtonPart *cp = XmCascadeButtonPartOf(p->posting_cascade)) {
    // The cascade button may have been given another menu since; only a link to this one is cut.
    if (cp->sub_menu_id == w) {
      cp->sub_menu_id = nullptr;
      XmLabelPart *lp = XmLabelPartOf(p->posting_cascade);
      // With item_id at 0, menu_update would enter the cascade button as a plain item and not with
      // the handle of a destroyed menu.
      lp->item_id = 0;
      lp->item_flags &= ~static_cast<unsigned>(MF_POPUP);
    }
  }
  if (XmRowColumnPart *owner = XmRowColumnPartOf(p->option_owner))
    if (owner->sub_menu_id == w)
      owner->sub_menu_id = nullptr;
  if (p->row_column_type == XmMENU_OPTION)
    if (XmRowColumnPart *sub = XmRowColumnPartOf(p->sub_menu_id))
      if (sub->option_owner == w)
        sub->option_owner = nullptr;
  if (HMENU menu = w->menu) {
    // A pull-down sits in its own menu shell, so the menu that may hold it belongs to the shell's
    // parent.
    Widget shell = w->parent;
    Widget holder = shell ? shell->parent : nullptr;
    // An item that opens a sub-menu is looked up by that menu's handle in place of a command id;
    // -1 means that the holder has no such item.
    if (p->row_column_type == XmMENU_PULLDOWN && XmRowColumnPartOf(holder) && holder->menu &&
        GetMenuState(holder->menu, static_cast<UINT>(reinterpret_cast<UINT_PTR>(menu)), MF_BYCOMMAND) !=
            static_cast<UINT>(-1))
      RemoveMenu(holder->menu, static_cast<UINT>(reinterpret_cast<UINT_PTR>(menu)), MF_BYCOMMAND);
    if (p->row_column_type == XmMENU_BAR) {
      Widget bar = bar_shell(w);
      if (HWND hwnd = XtWidgetHwnd(bar)) {
        // Detached only if the window still shows this menu, so that a bar put there later is left
        // alone.
        if (GetMenu(hwnd) == menu)
          SetMenu(hwnd, nullptr);
        bar->window->menu_flag = 0;
      }
    }
    XtRemoveMenuHandle(w);
    // Cleared before the handle is destroyed, so that the widget never holds a dead one.
    w->menu = nullptr;
    destroy_menu(menu);
  }
  XmStringFree(p->label_string);
  p->label_string = nullptr;
  for (char **text : {&p->menu_accelerator, &p->menu_post, &p->mnemonic_char_set}) {
    std::free(*text);
    *text = nullptr;
  }
  XmFreeLists(rc_lists, p);
}

// --- Constraints -----------------------------------------------------------------------

int rcc_initialize(Widget w) {
  auto *c = static_cast<XmRowColumnConstraintPart *>(XtFindClassPart(w, "XmRowColumnConstraints"));
  // -1 stands for a position that was not set.
  if (c)
    c->position_index = -1;
  return 1;
}

unsigned rcc_set_values(Widget, void *part, XtResourceId id, XtArgVal v) {
  if (id != XmNpositionIndex)
    return 0;
  static_cast<XmRowColumnConstraintPart *>(part)->position_index = static_cast<int16_t>(v);
  return 1;
}

int rcc_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  if (id != XmNpositionIndex)
    return 0;
  XtStoreInt(a, static_cast<XmRowColumnConstraintPart *>(part)->position_index);
  return 1;
}

// The record each child of a row column carries for its parent; it has a single resource, the
// position index.
_WidgetClassRec rc_constraint_class = {"XmRowColumnConstraints", nullptr, nullptr, sizeof(XmRowColumnConstraintPart),
                                       rcc_initialize, nullptr, rcc_set_values, rcc_get_values, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr};

_WidgetClassRec rc_class = {"XmRowColumn", xmManagerWidgetClass, &rc_constraint_class, sizeof(XmRowColumnPart),
                            rc_initialize, rc_destroy, rc_set_values, rc_get_values, nullptr, rc_realize, rc_event,
                            rc_resize, rc_query_geometry, nullptr, rc_update};

// Creates a row column in a new menu shell named name + "_popup"; the
// shell goes again when the row column cannot be made.
Widget menu_in_shell(Widget parent, const char *name, ArgList args, Cardinal n, int type) {
  // Returns the row column, not the shell, which is reached as its parent. The same arguments go
  // to both, so each sees resources meant for the other.
  if (!parent)
    return nullptr;
  Widget shell = XtCreatePopupShell(XmPopupShellName(name).c_str(), xmMenuShellWidgetClass, parent, args, n);
  if (!shell)
    return nullptr;
  Widget rc = type == XmMENU_POPUP
                  ? XtVaCreateArgsWidget(name, xmRowColumnWidgetClass, shell, args, n, XmNmenuAccelerator, "KMenu",
                                         XmNmenuPost, "BMenu Press", XmNpopupEnabled, (XtArgVal)1,
                                         XmNrowColumnType, (XtArgVal)XmMENU_POPUP, 0)
                  : XtVaCreateArgsWidget(name, xmRowColumnWidgetClass, shell, args, n, XmNrowColumnType,
                                         (XtArgVal)XmMENU_PULLDOWN, 0);
  if (!rc)
    XtDestroyWidget(shell);
  return rc;
}

} // namespace

WidgetClass xmRowColumnWidgetClass = &rc_class;

XmRowColumnPart *XmRowColumnPartOf(Widget w) {
  return w && XtIsSubclass(w, xmRowColumnWidgetClass) ? static_cast<XmRowColumnPart *>(XtFindClassPart(w, "XmRowColumn"))
                                                      : nullptr;
}

// False for a menu that has not been realized yet, as it has no handle.
int XmIsMenuRowColumn(Widget w) {
  XmRowColumnPart *p = XmRowColumnPartOf(w);
  return p && is_menu_type(p) && w->menu ? 1 : 0;
}

// The link lets rc_event run the cascade button's callbacks, and lets rc_destroy clear the
// button's pointer to the menu.
void XmRowColumnSetPostingCascade(Widget menu, Widget cascade) {
  if (XmRowColumnPart *p = XmRowColumnPartOf(menu))
    p->posting_cascade = cascade;
}

void XmRowColumnForgetCascade(Widget menu, Widget cascade) {
  XmRowColumnPart *p = XmRowColumnPartOf(menu);
  // Another cascade button may have taken the menu over, and its link must survive.
  if (p && p->posting_cascade == cascade)
    p->posting_cascade = nullptr;
}

// "file" becomes "file_popup"; a null name gives just "_popup".
std::string XmPopupShellName(const char *name) { return std::string(name ? name : "") + "_popup"; }

Widget XmCreateRowColumn(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmRowColumnWidgetClass, parent, args, n);
}

Widget XmCreateMenuBar(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtVaCreateArgsWidget(name, xmRowColumnWidgetClass, parent, args, n, XmNentryClass,
                              xmCascadeButtonWidgetClass, XmNisHomogeneous, (XtArgVal)1, XmNmenuAccelerator,
                              "KMenuBar", XmNmenuPost, "BSelect Press", XmNorientation, (XtArgVal)XmHORIZONTAL,
                              XmNrowColumnType, (XtArgVal)XmMENU_BAR, 0);
}

Widget XmCreatePopupMenu(Widget parent, const char *name, ArgList args, Cardinal n) {
  return menu_in_shell(parent, name, args, n, XmMENU_POPUP);
}

Widget XmCreatePulldownMenu(Widget parent, const char *name, ArgList args, Cardinal n) {
  return menu_in_shell(parent, name, args, n, XmMENU_PULLDOWN);
}

Widget XmCreateOptionMenu(Widget parent, const char *name, ArgList args, Cardinal n) {
  // The pull-down has to be among the arguments, since it is checked straight after creation.
  Widget w = XtVaCreateArgsWidget(name, xmRowColumnWidgetClass, parent, args, n, XmNmenuPost, "BSelect Press",
                                  XmNorientation, (XtArgVal)XmHORIZONTAL, XmNrowColumnType,
                                  (XtArgVal)XmMENU_OPTION, 0);
  if (!w)
    return nullptr;
  XmRowColumnPart *p = XmRowColumnPartOf(w);
  XmRowColumnPart *sub = XmRowColumnPartOf(p->sub_menu_id);
  // Without a pull-down there would be no items to list, so the half-made widget is taken down
  // again.
  if (!sub || sub->row_column_type != XmMENU_PULLDOWN) {
    XtDestroyWidget(w);
    return nullptr;
  }
  // From here on menu_update passes item changes of the pull-down on to the combo box and leaves
  // its separators out.
  sub->option_owner = w;
  // The combo box lists the items the pull-down already has.
  if (HWND combo = combo_of(w)) {
    // Follows the rule menu_update uses, managed labels and buttons without separators, so later
    // positions match the entries made here.
    for (Widget c = p->sub_menu_id->first_child; c; c = c->next_sibling)
      if (c->managed && XmLabelPartOf(c) && !XmSeparatorPartOf(c))
        XtSendControlString(combo, CB_ADDSTRING, 0, item_label_text(c));
    // Without a history the first entry is selected, so the closed field shows a text; with an
    // empty list nothing is selected.
    if (p->menu_history)
      select_history(w, p);
    else
      SendMessageA(combo, CB_SETCURSEL, 0, 0);
  }
  return w;
}

// An ordinary work area with radio behaviour switched on from the start, so that rc_update marks
// each toggle as it is inserted.
Widget XmCreateRadioBox(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtVaCreateArgsWidget(name, xmRowColumnWidgetClass, parent, args, n, XmNentryClass,
                              xmToggleButtonWidgetClass, XmNisHomogeneous, (XtArgVal)1, XmNnavigationType,
                              (XtArgVal)1, XmNradioAlwaysOne, (XtArgVal)1, XmNradioBehavior, (XtArgVal)1,
                              XmNrowColumnType, (XtArgVal)XmWORK_AREA, XmNtraversalOn, (XtArgVal)1, 0);
}

// Must be called before the pop-up is managed, because menu_update opens it at the point stored
// here. Root coordinates are used, as TrackPopupMenu expects a screen position.
void XmMenuPosition(Widget menu, XButtonEvent *event) {
  XmRowColumnPart *p = XmRowColumnPartOf(menu);
  if (!p || !event)
    return;
  p->popup_x = event->x_root;
  p->popup_y = event->y_root;
}
