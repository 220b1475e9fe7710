// The scroll bar over the native "SCROLLBAR" control: its range, slider
// and arrows, values in scaled control units when the range is wider than
// the control's, and the control's notifications turned into callbacks.
// The bar never moves itself: its owner sets value when it accepts one.
#include "xtintern.h"

#include <cstring>

static XmScrollBarPart *scrollbar_part(Widget w) {
  return static_cast<XmScrollBarPart *>(XtFindClassPart(w, "XmScrollBar"));
}

static const XtPlainField scrollbar_fields[] = {
    XT_FIELD(XmScrollBarPart, XmNinitialDelay, initial_delay),
    XT_FIELD(XmScrollBarPart, XmNorientation, orientation),
    XT_FIELD(XmScrollBarPart, XmNpageIncrement, page_increment),
    XT_FIELD(XmScrollBarPart, XmNprocessingDirection, processing_direction),
    XT_FIELD(XmScrollBarPart, XmNrepeatDelay, repeat_delay),
    XT_FIELD(XmScrollBarPart, XmNshowArrows, show_arrows),
    XT_FIELD(XmScrollBarPart, XmNsliderSize, slider_size),
    XT_FIELD(XmScrollBarPart, XmNtroughColor, trough_color),
    XT_FIELD(XmScrollBarPart, XmNvalue, value),
    XT_FIELD(XmScrollBarPart, XmNincrement, increment),
    XT_FIELD(XmScrollBarPart, XmNmaximum, maximum),
    XT_FIELD(XmScrollBarPart, XmNminimum, minimum),
};

static XtCallbackList *scrollbar_list(XmScrollBarPart *p, XtResourceId id) {
  return id == XmNdecrementCallback       ? &p->decrement_callbacks
         : id == XmNdragCallback          ? &p->drag_callbacks
         : id == XmNincrementCallback     ? &p->increment_callbacks
         : id == XmNpageDecrementCallback ? &p->page_decrement_callbacks
         : id == XmNpageIncrementCallback ? &p->page_increment_callbacks
         : id == XmNtoBottomCallback      ? &p->to_bottom_callbacks
         : id == XmNtoTopCallback         ? &p->to_top_callbacks
         : id == XmNvalueChangedCallback  ? &p->value_changed_callbacks
                                          : nullptr;
}

static int scrollbar_initialize(Widget w) {
  XmScrollBarPart *p = scrollbar_part(w);
  p->increment = 1;
  p->initial_delay = 250;
  p->maximum = 100;
  p->minimum = 0;
  p->orientation = XmVERTICAL;
  p->page_increment = 10;
  p->repeat_delay = 50;
  p->show_arrows = 1;
  p->slider_size = 10;
  p->highest = 90;
  w->tab_group = 1;
  return 1;
}

static unsigned scrollbar_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XmScrollBarPart *p = static_cast<XmScrollBarPart *>(part);
  if (scrollbar_list(p, id)) {
    XtWarnReadOnly(w, id);
    return 1;
  }
  if (!XtPlainSetValue(scrollbar_fields, XtNumber(scrollbar_fields), part, id, v))
    return 0;
  if (id == XmNincrement && p->increment <= 0)
    p->increment = 1;
  if (id == XmNmaximum || id == XmNminimum)
    p->slider_size = static_cast<int>(XmScrollDefaultSliderSize(p->minimum, p->maximum));
  return 1;
}

// The control's current position in bar units.
static int scrollbar_position(Widget w, XmScrollBarPart *p) {
  int pos = GetScrollPos(XtWidgetHwnd(w), SB_CTL);
  return p->scaled ? static_cast<int>(XmUnscaledPosition(pos, p->minimum, p->maximum)) : pos;
}

static int scrollbar_get_values(Widget w, void *part, XtResourceId id, XtArgVal a) {
  XmScrollBarPart *p = static_cast<XmScrollBarPart *>(part);
  if (XtCallbackList *list = scrollbar_list(p, id)) {
    XtStorePointer(a, list);
    return 1;
  }
  if (id == XmNvalue && XtWidgetHwnd(w))
    p->value = scrollbar_position(w, p);
  return XtPlainGetValue(scrollbar_fields, XtNumber(scrollbar_fields), part, id, a);
}

// Puts range, slider, position and arrows into the control.
static void scrollbar_apply(Widget w, XmScrollBarPart *p) {
  p->highest = static_cast<int>(XmScrollHighestValue(p->minimum, p->maximum, p->slider_size));
  if (p->value < p->minimum)
    p->value = p->minimum;
  if (p->value > p->highest)
    p->value = p->highest;
  HWND hwnd = XtWidgetHwnd(w);
  if (!hwnd)
    return;
  long minimum = p->minimum, maximum = p->maximum, page = p->slider_size, pos = p->value, highest = p->highest;
  p->scaled = XmScrollNeedsScaling(p->minimum, p->maximum);
  if (p->scaled) {
    page = XmScaledPosition(p->minimum + static_cast<long>(p->slider_size), p->minimum, p->maximum) -
           XmScaledPosition(p->minimum, p->minimum, p->maximum);
    pos = XmScaledPosition(p->value, p->minimum, p->maximum);
    highest = XmScaledPosition(p->highest, p->minimum, p->maximum);
    minimum = 0;
    maximum = XM_SCALED_RANGE;
  }
  const XtPlatform *platform = XtGetPlatform();
  if (!platform || platform->new_shell) {
    SCROLLINFO si;
    std::memset(&si, 0, sizeof si);
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = static_cast<int>(minimum);
    si.nMax = static_cast<int>(maximum);
    si.nPage = static_cast<UINT>(page);
    si.nPos = static_cast<int>(pos);
    SetScrollInfo(hwnd, SB_CTL, &si, TRUE);
  } else {
    SetScrollRange(hwnd, SB_CTL, static_cast<int>(minimum), static_cast<int>(highest), FALSE);
    SetScrollPos(hwnd, SB_CTL, static_cast<int>(pos), TRUE);
  }
  SendMessageA(hwnd, SBM_ENABLE_ARROWS, p->show_arrows ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH, 0);
}

static void scrollbar_recompute(Widget w, void *part, unsigned) {
  scrollbar_apply(w, static_cast<XmScrollBarPart *>(part));
}

static int scrollbar_realize(Widget w) {
  XmScrollBarPart *p = scrollbar_part(w);
  const bool horizontal = p->orientation == XmHORIZONTAL;
  if (w->width <= 0 && w->height <= 0) {
    if (horizontal)
      w->height = GetSystemMetrics(SM_CYHSCROLL);
    else
      w->width = GetSystemMetrics(SM_CXVSCROLL);
  }
  if (!XtCreateMSWindow(w, "SCROLLBAR", WS_CHILD | (horizontal ? SBS_HORZ : SBS_VERT)))
    return 0;
  scrollbar_apply(w, p);
  return 1;
}

static XtGeometryResult scrollbar_query_geometry(Widget w, XtWidgetGeometry *intention, XtWidgetGeometry *preferred) {
  XmScrollBarPart *p = scrollbar_part(w);
  if (p->orientation == XmHORIZONTAL) {
    const int least = GetSystemMetrics(SM_CYHSCROLL);
    if (intention->height < least) {
      preferred->height = least;
      preferred->request_mode |= CWHeight;
    }
  } else {
    const int least = GetSystemMetrics(SM_CXVSCROLL);
    if (intention->width < least) {
      preferred->width = least;
      preferred->request_mode |= CWWidth;
    }
  }
  return preferred->request_mode ? XtGeometryAlmost : XtGeometryYes;
}

static int scrollbar_event(Widget w, XEvent *event) {
  if (event->type != XtOtherMessage)
    return 0;
  const UINT message = event->xany.msg.message;
  if (message != WM_HSCROLL && message != WM_VSCROLL)
    return 0;
  XmScrollBarPart *p = scrollbar_part(w);
  const int code = LOWORD(event->xany.msg.wParam);
  long p_now;
  if (code == XM_SB_THUMBPOSITION || code == XM_SB_THUMBTRACK) {
    long reported = HIWORD(event->xany.msg.wParam);
    if (!p->scaled && p->minimum < 0)
      reported = static_cast<short>(reported);
    p_now = p->scaled ? XmUnscaledPosition(reported, p->minimum, p->maximum) : reported;
  } else {
    p_now = XtWidgetHwnd(w) ? scrollbar_position(w, p) : p->value;
  }
  const XmScrollRange range = {p->minimum, p->maximum, p->increment, p->page_increment, p->slider_size};
  const XmScrollNotice notice = XmScrollBarNotice(range, code, p_now);
  if (!notice.handled)
    return 0;
  XmScrollBarCallbackStruct cbs = {notice.reason, event, static_cast<int>(notice.value), 0};
  XtCallbackList *list = nullptr;
  switch (notice.reason) {
  case XmCR_DECREMENT:
    list = &p->decrement_callbacks;
    break;
  case XmCR_INCREMENT:
    list = &p->increment_callbacks;
    break;
  case XmCR_PAGE_DECREMENT:
    list = &p->page_decrement_callbacks;
    break;
  case XmCR_PAGE_INCREMENT:
    list = &p->page_increment_callbacks;
    break;
  case XmCR_DRAG:
    list = &p->drag_callbacks;
    break;
  case XmCR_TO_TOP:
    list = &p->to_top_callbacks;
    break;
  case XmCR_TO_BOTTOM:
    list = &p->to_bottom_callbacks;
    break;
  default:
    list = &p->value_changed_callbacks;
    break;
  }
  if (!*list && notice.fallback) {
    list = &p->value_changed_callbacks;
    cbs.reason = XmCR_VALUE_CHANGED;
  }
  if (*list)
    XtCallCallbackList(w, *list, &cbs);
  return 1;
}

static int scrollbar_update(Widget, int, Widget child) { return child ? 0 : 1; }

static void scrollbar_destroy(Widget w) {
  XmScrollBarPart *p = scrollbar_part(w);
  XtCallbackList *lists[] = {&p->decrement_callbacks,      &p->drag_callbacks,      &p->increment_callbacks,
                             &p->page_decrement_callbacks, &p->page_increment_callbacks, &p->to_bottom_callbacks,
                             &p->to_top_callbacks,         &p->value_changed_callbacks};
  for (XtCallbackList *list : lists)
    XtFreeCallbackList(list);
}

static _WidgetClassRec scrollbar_class = {"XmScrollBar", xmPrimitiveWidgetClass, nullptr, sizeof(XmScrollBarPart),
                                          scrollbar_initialize, scrollbar_destroy, scrollbar_set_values,
                                          scrollbar_get_values, scrollbar_recompute, scrollbar_realize,
                                          scrollbar_event, nullptr, scrollbar_query_geometry, nullptr,
                                          scrollbar_update};
WidgetClass xmScrollBarWidgetClass = &scrollbar_class;

Widget XmCreateScrollBar(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmScrollBarWidgetClass, parent, args, n);
}

void XmScrollBarGetValues(Widget w, int *value, int *slider_size, int *increment, int *page_increment) {
  if (!w)
    return;
  XtVaGetValues(w, XmNvalue, value, XmNsliderSize, slider_size, XmNincrement, increment, XmNpageIncrement,
                page_increment, 0);
}

void XmScrollBarSetValues(Widget w, int value, int slider_size, int increment, int page_increment) {
  if (!w)
    return;
  XtVaSetValues(w, XmNvalue, static_cast<XtArgVal>(value), XmNsliderSize, static_cast<XtArgVal>(slider_size),
                XmNincrement, static_cast<XtArgVal>(increment), XmNpageIncrement,
                static_cast<XtArgVal>(page_increment), 0);
}
