// What the dialog-box classes share: their children as layout records, the
// layout put into effect, and the dialog forms of their creation functions.
#include "xmdlgcommon.h"

#include <algorithm>

// Lays out and creates the dialog boxes, with the rules of each box class passed in as function
// pointers. A layout measures the children into records, lets the class's rule fill in positions,
// then moves the widgets from those records. The widget list and the record list are built
// together, one entry per child whether managed or not, so that an index means the same child in
// both. Growing a box comes before placing its children, because the placement reads the box's
// size afresh. The Esc functions at the end find the Cancel button around a widget and run its
// callbacks.
std::vector<XmDialogWidget> XmDialogChildren(Widget box, int (*role_of)(Widget box, Widget child),
                                             std::vector<XmDialogChild> *records) {
  std::vector<XmDialogWidget> widgets;
  records->clear();
  for (Widget c = box->first_child; c; c = c->next_sibling) {
    XmDialogChild r;
    r.role = role_of(box, c);
    r.managed = c->managed != 0;
    r.button = c->widget_class == xmPushButtonWidgetClass;
    if (r.managed) {
      XtWidgetGeometry g = {};
      XtQueryGeometry(c, nullptr, &g);
      r.width = g.width > 0 ? g.width : c->width;
      r.height = g.height > 0 ? g.height : c->height;
    }
    widgets.push_back({c, r.role});
    records->push_back(r);
  }
  return widgets;
}

void XmDialogApplyLayout(const std::vector<XmDialogWidget> &widgets, const std::vector<XmDialogChild> &records) {
  for (size_t i = 0; i < widgets.size() && i < records.size(); i++) {
    const XmDialogChild &r = records[i];
    // A child the rule did not place keeps its position and size.
    if (!r.placed)
      continue;
    Widget c = widgets[i].widget;
    XtMoveWidget(c, r.x, r.y);
    // A width or height of 0 or less becomes 1, so the child never gets an empty size.
    XtResizeWidget(c, r.width > 0 ? r.width : 1, r.height > 0 ? r.height : 1, c->border_width);
  }
}

XmDialogBox XmDialogBoxOf(Widget box) {
  XmDialogBox b;
  b.width = box->width;
  b.height = box->height;
  if (XmBulletinBoardPart *p = XmBulletinBoardPartOf(box)) {
    b.margin_width = p->margin_width;
    b.margin_height = p->margin_height;
  }
  return b;
}

Widget XmCreateBoxDialog(Widget parent, const char *name, WidgetClass box_class, const Arg *added,
                         Cardinal added_count, ArgList args, Cardinal n) {
  if (!parent)
    return nullptr;
  Widget shell = XtCreatePopupShell(XmPopupShellName(name).c_str(), xmDialogShellWidgetClass, parent, args, n);
  if (!shell)
    return nullptr;
  std::vector<Arg> all(added, added + added_count);
  for (Cardinal i = 0; args && i < n; i++)
    all.push_back(args[i]);
  Widget box = XtCreateWidget(name, box_class, shell, all.data(), static_cast<Cardinal>(all.size()));
  // Without its box the shell would be left behind empty, so it goes too.
  if (!box)
    XtDestroyWidget(shell);
  return box;
}

// Unmanaging the box pops its shell down and lets a later manage show it
// again.
void XmPopdownBox(Widget box) {
  // Only a box directly inside a dialog shell is unmanaged; one built into another window stays as
  // it is.
  if (box && box->parent && XtIsSubclass(box->parent, xmDialogShellWidgetClass))
    XtUnmanageChild(box);
}

void XmDialogLayout(Widget box, const XmDialogRules &rules) {
  std::vector<XmDialogChild> records;
  std::vector<XmDialogWidget> widgets = XmDialogChildren(box, rules.role_of, &records);
  rules.layout(rules.box_of(box), records);
  XmDialogApplyLayout(widgets, records);
}

// Measures only: the records are dropped afterwards and no child moves.
static void dialog_preferred(Widget box, const XmDialogRules &rules, int *width, int *height) {
  std::vector<XmDialogChild> records;
  XmDialogChildren(box, rules.role_of, &records);
  rules.preferred(rules.box_of(box), records, width, height);
}

void XmDialogRelayout(Widget box, const XmDialogRules &rules) {
  // An unmanaged box is skipped here; XmDialogUpdate lays it out once it is managed.
  if (!box->managed || box->being_destroyed)
    return;
  int width = 0, height = 0;
  dialog_preferred(box, rules, &width, &height);
  // The box grows but does not shrink: at 300 x 200 with a preferred size of 250 x 240 it asks for
  // 300 x 240. The answer is not examined, since the layout below works with whatever size the box
  // then has.
  if (width > box->width || height > box->height) {
    Dimension rw = 0, rh = 0;
    XtMakeResizeRequest(box, std::max(width, box->width), std::max(height, box->height), &rw, &rh);
  }
  XmDialogLayout(box, rules);
}

XtGeometryResult XmDialogQueryGeometry(Widget box, const XmDialogRules &rules, XtWidgetGeometry *proposed,
                                       XtWidgetGeometry *preferred) {
  int width = 0, height = 0;
  dialog_preferred(box, rules, &width, &height);
  return XmAnswerGeometry(width, height, proposed, preferred);
}

// The box itself managed, or a child managed or unmanaged: laid out again.
int XmDialogUpdate(Widget box, int code, Widget child, const XmDialogRules &rules) {
  const bool self = !child || child == box;
  if ((code == XtUpdateManage && self) || ((code == XtUpdateManage || code == XtUpdateUnmanage) && !self))
    XmDialogRelayout(box, rules);
  return 1;
}

Widget XmDialogMakeChild(Widget box, const char *name, WidgetClass widget_class, const Arg *args, Cardinal n) {
  Widget w = XtCreateWidget(name, widget_class, box, const_cast<ArgList>(args), n);
  if (w)
    XtManageChild(w);
  return w;
}

// --- Esc in a dialog -------------------------------------------------------------------

Widget XmDialogCancelButton(Widget w) {
  // The search stops at the first shell, so Esc in a dialog does not reach a box in the window
  // behind it.
  for (Widget p = w; p && !XtShellPartOf(p); p = p->parent) {
    Widget cancel = nullptr;
    if (XmMessageBoxPart *m = XmMessageBoxPartOf(p))
      cancel = m->cancel_button;
    else if (XmSelectionBoxPart *s = XmSelectionBoxPartOf(p))
      cancel = s->cancel_button;
    else if (XmBulletinBoardPart *b = XmBulletinBoardPartOf(p))
      cancel = b->cancel_button;
    if (cancel == nullptr)
      continue; // an inner board without one: the box around it may have one
    // The nearest Cancel button decides: when it cannot be used, the search ends instead of trying
    // an outer box.
    if (cancel->being_destroyed || !cancel->managed || !cancel->sensitive)
      return nullptr;
    return cancel;
  }
  return nullptr;
}

int XmDialogEscape(Widget w, XEvent *event) {
  Widget cancel = XmDialogCancelButton(w);
  if (cancel == nullptr)
    return 0;
  // The callbacks get the Esc event with a click count of one, as for a single click. The answer
  // is 1 even when the button has no callbacks.
  XmPushButtonCallbackStruct cbs = {XmCR_ACTIVATE, event, 1};
  XtCallCallbacks(cancel, XmNactivateCallback, &cbs);
  return 1;
}
