// What the dialog-box classes share (not for program code): laying out a
// box through gui/logic/xmdlglayout, and their dialog shells.
#ifndef GUI_XMDLGCOMMON_H
#define GUI_XMDLGCOMMON_H

#include "xmdlglayout.h"
#include "xmlists.h"

#include <vector>

// How a box class lays itself out: the role of each child, the layout and
// preferred-size rules of gui/logic/xmdlglayout, and the box's geometry.
struct XmDialogRules {
  int (*role_of)(Widget box, Widget child);
  void (*layout)(const XmDialogBox &box, std::vector<XmDialogChild> &children);
  void (*preferred)(const XmDialogBox &box, const std::vector<XmDialogChild> &children, int *width,
                    int *height);
  XmDialogBox (*box_of)(Widget box);
};
// Places the box's children.
void XmDialogLayout(Widget box, const XmDialogRules &rules);
// Grows a managed box to its preferred size when it is smaller, then
// places its children.
void XmDialogRelayout(Widget box, const XmDialogRules &rules);
// The box's query geometry and update operations.
XtGeometryResult XmDialogQueryGeometry(Widget box, const XmDialogRules &rules, XtWidgetGeometry *proposed,
                                       XtWidgetGeometry *preferred);
int XmDialogUpdate(Widget box, int code, Widget child, const XmDialogRules &rules);
// A managed child made by a box's initialize; none on failure.
Widget XmDialogMakeChild(Widget box, const char *name, WidgetClass widget_class, const Arg *args, Cardinal n);

// A child of a box with its role, in child order.
struct XmDialogWidget {
  Widget widget;
  int role;
};

// The box's children with their roles (role_of answers the role of one)
// and their sizes: push buttons report their preferred size, the others
// their current size (height) or preferred size (width, for the box's
// own preferred size).
std::vector<XmDialogWidget> XmDialogChildren(Widget box, int (*role_of)(Widget box, Widget child),
                                             std::vector<XmDialogChild> *records);
// Moves and resizes every placed child.
void XmDialogApplyLayout(const std::vector<XmDialogWidget> &widgets, const std::vector<XmDialogChild> &records);
// The box geometry of a bulletin board (size and margins).
XmDialogBox XmDialogBoxOf(Widget box);
// The dialog form of a creation: a dialog shell named name + "_popup" with
// the caller's arguments, then the box in it with the added resources
// first and the caller's after them. None (and no shell) on failure.
Widget XmCreateBoxDialog(Widget parent, const char *name, WidgetClass box_class, const Arg *added,
                         Cardinal added_count, ArgList args, Cardinal n);
// Pops the box's dialog shell down.
void XmPopdownBox(Widget box);

#endif
