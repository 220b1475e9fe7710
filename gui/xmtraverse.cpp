// Keyboard traversal and focus: the subclass procedure XtControlWndProc
// that catches the focus message and the traversal keys of every toolkit
// window before the window sees them, the ten traversal directions between
// and inside tab groups, and the walks over the widget tree they use. Each
// tab group remembers the widget that last had the focus inside it; a
// destroyed widget is forgotten there.
#include "xtintern.h"

#include <unordered_map>

namespace {

bool qualifies(Widget c) {
  return c && c->traversal_on && !c->tab_group && c->sensitive && c->mapped && c->managed && !c->being_destroyed;
}

Widget last_child(Widget w) { return w ? w->last_child : nullptr; }

Widget widget_of_hwnd(HWND hwnd) {
  Window d = hwnd ? XtDrawableOfWindow(hwnd) : nullptr;
  return d ? d->widget : nullptr;
}

// The walk of direction 5 (forward) or 6 (backward) among the siblings of
// start, wrapping inside the same parent; the start itself when the walk
// comes back to it.
Widget sibling_walk(Widget start, bool forward) {
  if (!start || !start->parent)
    return nullptr;
  Widget parent = start->parent;
  Widget c = start;
  for (Cardinal guard = 0; guard <= parent->num_children; guard++) {
    if (forward)
      c = c->next_sibling ? c->next_sibling : parent->first_child;
    else
      c = XmPrevSibling(c) ? XmPrevSibling(c) : parent->last_child;
    if (c == start)
      return start;
    if (qualifies(c))
      return c;
  }
  return start;
}

// Number of widgets below root (bounds the tab-group walks).
Cardinal count_below(Widget root) {
  Cardinal n = 0;
  for (Widget c = root->first_child; c; c = c->next_sibling)
    n += 1 + count_below(c);
  return n;
}

// The next (or previous) traversable tab group after current, in depth-first
// order below the shell child, starting over at the end; current when the
// walk comes back to it.
Widget tab_group_walk(Widget shell_child, Widget current, bool forward) {
  const Cardinal limit = 2 * (count_below(shell_child) + 2);
  Widget w = current;
  for (Cardinal i = 0; i < limit; i++) {
    Widget next = forward ? XmTraversalNext(shell_child, w) : XmTraversalPrev(shell_child, w);
    if (!next)
      next = forward ? shell_child->first_child : shell_child->last_child;
    if (!next || next == current)
      return current;
    w = next;
    if (w->tab_group && XmIsTraversable(w))
      return w;
  }
  return current;
}

} // namespace

Widget XmTabGroupOf(Widget w) {
  for (Widget p = w; p; p = p->parent)
    if (p->tab_group)
      return p;
  return nullptr;
}

Widget XmShellChildOf(Widget w) {
  for (Widget p = w; p; p = p->parent)
    if (XtShellPartOf(p))
      return p->first_child;
  return nullptr;
}

Widget XmPrevSibling(Widget w) {
  if (!w || !w->parent)
    return nullptr;
  Widget prev = nullptr;
  for (Widget c = w->parent->first_child; c && c != w; c = c->next_sibling)
    prev = c;
  return prev;
}

Widget XmTraversalNext(Widget root, Widget w) {
  if (!w)
    return nullptr;
  if (w->first_child)
    return w->first_child;
  for (Widget p = w; p && p != root; p = p->parent)
    if (p->next_sibling)
      return p->next_sibling;
  return nullptr;
}

Widget XmTraversalPrev(Widget root, Widget w) {
  if (!w)
    return nullptr;
  if (w->last_child)
    return w->last_child;
  for (Widget p = w; p && p != root; p = p->parent)
    if (Widget prev = XmPrevSibling(p))
      return prev;
  return nullptr;
}

int XmIsTraversable(Widget w) {
  if (!w || !w->sensitive || !w->tab_group)
    return 0;
  if (!w->first_child)
    return w->traversal_on && w->mapped && w->managed;
  for (Widget c = w->first_child; c; c = c->next_sibling)
    if (c->sensitive && c->window && !c->tab_group && c->traversal_on)
      return 1;
  return 0;
}

Widget XmNearestInDirection(Widget w, int direction) {
  if (!w || !w->parent || direction < XmTRAVERSE_UP || direction > XmTRAVERSE_RIGHT)
    return w;
  Cardinal n = w->parent->num_children;
  Widget *kids = static_cast<Widget *>(XtCalloc(n, sizeof(Widget)));
  XmBox *boxes = static_cast<XmBox *>(XtCalloc(n, sizeof(XmBox)));
  int *eligible = static_cast<int *>(XtCalloc(n, sizeof(int)));
  Widget found = w;
  if (kids && boxes && eligible) {
    int i = 0;
    for (Widget c = w->parent->first_child; c && i < static_cast<int>(n); c = c->next_sibling, i++) {
      kids[i] = c;
      boxes[i] = {c->x, c->y, c->width, c->height};
      eligible[i] = c != w && !c->tab_group && c->sensitive && c->traversal_on;
    }
    const XmBox self = {w->x, w->y, w->width, w->height};
    int best = XmNearestBox(self, boxes, eligible, i, direction);
    if (best >= 0)
      found = kids[best];
  }
  XtFree(kids);
  XtFree(boxes);
  XtFree(eligible);
  return found;
}

int XmSetFocusWidget(Widget w) {
  HWND hwnd = XtWidgetHwnd(w);
  if (!hwnd || !w->mapped || !w->sensitive)
    return 0;
  if (Widget group = XmTabGroupOf(w))
    group->focus_widget = w;
  SetFocus(hwnd);
  return 1;
}

int XmProcessTraversal(Widget w, int direction) {
  if (!w || direction < 0 || direction > XmTRAVERSE_PREV_TAB_GROUP)
    return 0;
  Widget group = XmTabGroupOf(w);
  Widget shell_child = XmShellChildOf(w);
  if (!group || !shell_child)
    return 0;
  Widget start = group->focus_widget ? group->focus_widget : group->first_child ? group->first_child : group;
  if (!start->parent)
    return 0;
  Widget chosen = nullptr;
  switch (direction) {
  case XmTRAVERSE_CURRENT: {
    Widget focused = widget_of_hwnd(GetFocus());
    chosen = focused && XmTabGroupOf(focused) != group ? focused : w;
    break;
  }
  case XmTRAVERSE_UP:
  case XmTRAVERSE_DOWN:
  case XmTRAVERSE_LEFT:
  case XmTRAVERSE_RIGHT:
    chosen = XmNearestInDirection(w, direction);
    break;
  case XmTRAVERSE_NEXT:
  case XmTRAVERSE_PREV:
    chosen = sibling_walk(start, direction == XmTRAVERSE_NEXT);
    break;
  case XmTRAVERSE_HOME:
    chosen = shell_child->first_child;
    break;
  case XmTRAVERSE_NEXT_TAB_GROUP:
  case XmTRAVERSE_PREV_TAB_GROUP: {
    const bool forward = direction == XmTRAVERSE_NEXT_TAB_GROUP;
    group = tab_group_walk(shell_child, group, forward);
    if (group->focus_widget) {
      chosen = group->focus_widget;
    } else if (group->first_child) {
      Widget from = forward ? last_child(group)
                            : group->first_child->next_sibling ? group->first_child->next_sibling
                                                               : group->first_child;
      chosen = sibling_walk(from, forward);
      if (chosen && !qualifies(chosen))
        chosen = nullptr; // the walk came back without a candidate
    }
    break;
  }
  default:
    break;
  }
  if (!chosen) {
    if (!group->first_child)
      return XmSetFocusWidget(group);
    return 0;
  }
  group->focus_widget = chosen;
  return XmSetFocusWidget(chosen);
}

void XmUpdateDisplay(Widget w) {
  if (HWND hwnd = XtWidgetHwnd(w))
    UpdateWindow(hwnd);
}

void XmForgetFocusWidget(Widget w) {
  for (Widget p = w; p; p = p->parent)
    if (p->focus_widget == w)
      p->focus_widget = nullptr;
}

// --- The subclass procedure ---------------------------------------------------

static LRESULT xm_set_focus(Widget w, HWND hwnd, WPARAM wp, LPARAM lp, WNDPROC next) {
  if (XtShellPartOf(w)) {
    if (HWND child = XtWidgetHwnd(w->first_child))
      SetFocus(child);
    return 0;
  }
  if (XtFindClassPart(w, "XmBulletinBoard")) {
    Widget group = XmTabGroupOf(w);
    if (group && group->focus_widget) {
      // Back to the widget that last had the focus in the group.
      Widget last = group->focus_widget;
      if (last != w && XtWidgetHwnd(last) && last->sensitive && last->mapped)
        SetFocus(XtWidgetHwnd(last));
      return 0;
    }
    Widget def = nullptr;
    Arg arg = {XmNdefaultButton, reinterpret_cast<XtArgVal>(&def)};
    XtGetValues(w, &arg, 1);
    if (XtWidgetHwnd(def)) {
      for (Widget c = def; c; c = c->next_sibling) {
        if (c->sensitive && c->mapped && c->managed && XtWidgetHwnd(c)) {
          SetFocus(XtWidgetHwnd(c));
          break;
        }
      }
      return 0;
    }
  }
  if (Widget group = XmTabGroupOf(w))
    group->focus_widget = w;
  Widget losing = widget_of_hwnd(reinterpret_cast<HWND>(wp));
  if (losing)
    XtCallClassUpdate(losing, XtUpdateFocusOut, nullptr);
  XtCallClassUpdate(w, XtUpdateFocusIn, nullptr);
  return CallWindowProcA(next, hwnd, WM_SETFOCUS, wp, lp);
}

// The window properties "WM_WIDGET" and "WM_PROC" of subclassed windows,
// read once per window (they are set once, when the window is bound) and
// forgotten when the window goes.
struct XmBinding {
  Widget widget;
  WNDPROC next;
};
static std::unordered_map<HWND, XmBinding> *xm_bindings;

static XmBinding xm_binding(HWND hwnd, UINT message) {
  if (!xm_bindings)
    xm_bindings = new std::unordered_map<HWND, XmBinding>();
  auto it = xm_bindings->find(hwnd);
  XmBinding b;
  if (it != xm_bindings->end()) {
    b = it->second;
  } else {
    b.widget = reinterpret_cast<Widget>(GetPropA(hwnd, "WM_WIDGET"));
    b.next = reinterpret_cast<WNDPROC>(GetPropA(hwnd, "WM_PROC"));
    if (b.next && message != WM_NCDESTROY)
      (*xm_bindings)[hwnd] = b;
  }
  if (message == WM_NCDESTROY || message == WM_DESTROY)
    xm_bindings->erase(hwnd);
  return b;
}

static LRESULT xm_control_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  const XmBinding b = xm_binding(hwnd, message);
  WNDPROC next = b.next;
  Widget w = b.widget;
  if (!next)
    return DefWindowProcA(hwnd, message, wp, lp);
  if (message == WM_DESTROY) // the widget may go with its window
    w = nullptr;
  if (w && !w->being_destroyed) {
    switch (message) {
    case WM_SETFOCUS:
      return xm_set_focus(w, hwnd, wp, lp, next);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: {
      const int shift = GetKeyState(VK_SHIFT) < 0;
      const int direction =
          XmTraversalDirectionOfKey(static_cast<unsigned>(wp), shift, message == WM_CHAR, w->traversal_keys);
      if (direction < 0)
        break;
      if (message == WM_KEYDOWN)
        XmProcessTraversal(w, direction);
      return 0;
    }
    default:
      break;
    }
  }
  return CallWindowProcA(next, hwnd, message, wp, lp);
}

LRESULT CALLBACK XtControlWndProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  // No exception may unwind into the system's frames.
  try {
    return xm_control_proc(hwnd, message, wp, lp);
  } catch (...) {
    XtFatalError(nullptr, "unexpected exception in a window procedure");
  }
}
