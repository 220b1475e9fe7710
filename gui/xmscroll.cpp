// The scroll bar and the scale over the native "SCROLLBAR" control: the
// bar's range, slider and arrows, values in scaled control units when the
// range is wider than the control's, and the control's notifications turned
// into callbacks (the bar never moves itself: its owner sets value when it
// accepts one); the scale's value and title labels, inversion and layout.
#include "xtintern.h"

#include <algorithm>
#include <cstring>
#include <string>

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

// Puts range, slider, position and arrows into the control; without
// redraw the control only repaints with the next paint messages.
static void scrollbar_apply(Widget w, XmScrollBarPart *p, bool redraw = true) {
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
    SetScrollInfo(hwnd, SB_CTL, &si, redraw ? TRUE : FALSE);
  } else {
    SetScrollRange(hwnd, SB_CTL, static_cast<int>(minimum), static_cast<int>(highest), FALSE);
    SetScrollPos(hwnd, SB_CTL, static_cast<int>(pos), redraw ? TRUE : FALSE);
  }
  if (!redraw) {
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  // The arrow message repaints the control even when it changes nothing
  // (a repaint of a native bar costs more than many drawing calls): it is
  // left out when arrows and window already are as it would make them.
  SCROLLBARINFO info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  if (GetScrollBarInfo(hwnd, OBJID_CLIENT, &info)) {
    const bool first_off = (info.rgstate[1] & STATE_SYSTEM_UNAVAILABLE) != 0;
    const bool last_off = (info.rgstate[5] & STATE_SYSTEM_UNAVAILABLE) != 0;
    const bool enabled = IsWindowEnabled(hwnd) != 0;
    if (p->show_arrows ? (!first_off && !last_off && enabled) : (first_off && last_off && !enabled))
      return;
  }
  SendMessageA(hwnd, SBM_ENABLE_ARROWS, p->show_arrows ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH, 0);
}

static void scrollbar_recompute(Widget w, void *part, unsigned) {
  scrollbar_apply(w, static_cast<XmScrollBarPart *>(part));
}

static int scrollbar_realize(Widget w) {
  XmScrollBarPart *p = scrollbar_part(w);
  const bool horizontal = p->orientation == XmHORIZONTAL;
  // A bar without a thickness takes the system's.
  if (horizontal && w->height <= 0)
    w->height = GetSystemMetrics(SM_CYHSCROLL);
  else if (!horizontal && w->width <= 0)
    w->width = GetSystemMetrics(SM_CXVSCROLL);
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

void XmScrollBarSetValueDeferred(Widget w, int value) {
  XmScrollBarPart *p = w ? scrollbar_part(w) : nullptr;
  if (!p)
    return;
  p->value = value;
  scrollbar_apply(w, p, false);
}

void XmScrollBarSetValues(Widget w, int value, int slider_size, int increment, int page_increment) {
  if (!w)
    return;
  XtVaSetValues(w, XmNvalue, static_cast<XtArgVal>(value), XmNsliderSize, static_cast<XtArgVal>(slider_size),
                XmNincrement, static_cast<XtArgVal>(increment), XmNpageIncrement,
                static_cast<XtArgVal>(page_increment), 0);
}

// --- Scale ---------------------------------------------------------------------
//
// A manager whose own window is the slider (a native "SCROLLBAR" control),
// with an optional value label centred on the thumb and an optional title
// label; the labels' windows live in the scale's parent's window, laid out
// from the scale's position. A vertical scale with processingDirection 0
// (or a horizontal one with 1) is inverted: its control shows minimum +
// maximum - value, so that the maximum is at the top.

static XmScalePart *scale_part(Widget w) { return static_cast<XmScalePart *>(XtFindClassPart(w, "XmScale")); }

static const XtPlainField scale_fields[] = {
    XT_FIELD(XmScalePart, XmNdecimalPoints, decimal_points),
    XT_FIELD(XmScalePart, XmNhighlightOnEnter, highlight_on_enter),
    XT_FIELD(XmScalePart, XmNhighlightThickness, highlight_thickness),
    XT_FIELD(XmScalePart, XmNprocessingDirection, processing_direction),
    XT_FIELD(XmScalePart, XmNscaleHeight, scale_height),
    XT_FIELD(XmScalePart, XmNscaleMultiple, scale_multiple),
    XT_FIELD(XmScalePart, XmNscaleWidth, scale_width),
    XT_FIELD(XmScalePart, XmNmaximum, maximum),
    XT_FIELD(XmScalePart, XmNminimum, minimum),
    XT_FIELD(XmScalePart, XmNorientation, orientation),
    XT_FIELD(XmScalePart, XmNshowValue, show_value),
    XT_FIELD(XmScalePart, XmNvalue, value),
};

static bool scale_horizontal(XmScalePart *p) { return p->orientation == XmHORIZONTAL; }
static bool scale_inverted(XmScalePart *p) {
  return XmScaleInverted(scale_horizontal(p), p->processing_direction) != 0;
}
static int slider_thickness(XmScalePart *p) {
  if (scale_horizontal(p))
    return p->scale_height > 0 ? p->scale_height : GetSystemMetrics(SM_CYHSCROLL);
  return p->scale_width > 0 ? p->scale_width : GetSystemMetrics(SM_CXVSCROLL);
}
static int thumb_size(XmScalePart *p) {
  return GetSystemMetrics(scale_horizontal(p) ? SM_CXHTHUMB : SM_CYVTHUMB);
}

static std::string scale_text(XmScalePart *p, int value) { return XmScaleValueText(value, p->decimal_points); }

static long scale_offset(Widget w, XmScalePart *p) {
  const bool h = scale_horizontal(p);
  return XmScaleThumbOffset(h, p->processing_direction, h ? w->width : w->height,
                            GetSystemMetrics(h ? SM_CXHSCROLL : SM_CYVSCROLL), thumb_size(p), p->value, p->minimum,
                            p->maximum);
}

// Width of the value label: room for the maximum's text in the widest
// character, plus the label's margins.
static int value_label_width(XmScalePart *p) {
  XFontStruct *font = XmFontListGetDefaultFont(p->font_list);
  const int widest = font ? font->max_bounds.width : 8;
  XmLabelPart *lp = XmLabelPartOf(p->value_label);
  const int margins = lp ? 2 * lp->margin_width + lp->margin_left + lp->margin_right : 0;
  return static_cast<int>(scale_text(p, p->maximum).size()) * widest + margins;
}

static bool shown(Widget label) { return label && label->managed; }

static void scale_set_control(Widget w, XmScalePart *p) {
  if (HWND hwnd = XtWidgetHwnd(w)) {
    SetScrollRange(hwnd, SB_CTL, p->minimum, p->maximum, FALSE);
    SetScrollPos(hwnd, SB_CTL,
                 static_cast<int>(XmScaleControlPosition(p->value, p->minimum, p->maximum, scale_inverted(p))), TRUE);
  }
}

static void move_value_label(Widget w, XmScalePart *p) {
  Widget label = p->value_label;
  if (!label)
    return;
  const int x = w->x == XT_POSITION_UNSET ? 0 : w->x, y = w->y == XT_POSITION_UNSET ? 0 : w->y;
  const long offset = scale_offset(w, p);
  if (scale_horizontal(p))
    XtMoveWidget(label, static_cast<Position>(x + offset - label->width / 2), y);
  else
    XtMoveWidget(label, x, static_cast<Position>(y + offset - label->height / 2));
}

static void update_value_label(Widget w, XmScalePart *p) {
  if (!p->value_label)
    return;
  XmString text = XmStringCreate(scale_text(p, p->value).c_str(), XmFONTLIST_DEFAULT_TAG);
  XtVaSetValues(p->value_label, XmNlabelString, text, 0);
  XmStringFree(text);
  move_value_label(w, p);
}

// A label of the scale whose window lives in the scale's parent's window.
static Widget make_label(Widget w, const char *name, XmString text, int alignment) {
  Widget label = XtVaCreateWidget(name, xmLabelWidgetClass, w, XmNlabelString, text, XmNalignment,
                                  static_cast<XtArgVal>(alignment), 0);
  HWND hwnd = XtWidgetHwnd(label);
  Window parent = XtWindowOfWidget(w->parent);
  if (hwnd && parent)
    SetParent(hwnd, parent->hwnd);
  if (label)
    XtManageChild(label);
  return label;
}

static Widget make_value_label(Widget w, XmScalePart *p) {
  XmString text = XmStringCreate(scale_text(p, p->value).c_str(), XmFONTLIST_DEFAULT_TAG);
  Widget label = make_label(w, "ValueLabel", text, scale_horizontal(p) ? XmALIGNMENT_CENTER : XmALIGNMENT_END);
  XmStringFree(text);
  return label;
}

static int scale_initialize(Widget w) {
  XmScalePart *p = scale_part(w);
  p->highlight_thickness = 2;
  p->maximum = 100;
  if (!XtInheritFontLists(w, nullptr, &p->font_list, nullptr)) {
    XtReplaceFontList(&p->font_list, 0);
    return 0;
  }
  return 1;
}

static int scale_create_slider(Widget w, XmScalePart *p) {
  const DWORD style = WS_CHILD | (scale_horizontal(p) ? SBS_HORZ : SBS_VERT);
  if (!XtCreateMSWindow(w, "SCROLLBAR", style))
    return 0;
  scale_set_control(w, p);
  return 1;
}

static int scale_realize(Widget w) {
  XmScalePart *p = scale_part(w);
  if (scale_horizontal(p))
    w->height = slider_thickness(p);
  else
    w->width = slider_thickness(p);
  if (!scale_create_slider(w, p))
    return 0;
  p->scale_multiple = (p->maximum - p->minimum) / 10;
  bool ok = true;
  if (p->show_value == 1 && !p->value_label)
    ok = (p->value_label = make_value_label(w, p)) != nullptr;
  if (p->title_string && !p->title_label)
    ok = (p->title_label = make_label(w, "TitleLabel", p->title_string, XmALIGNMENT_CENTER)) != nullptr && ok;
  return ok ? 1 : 0;
}

// Re-creates the native control with the other orientation at the same place.
static void scale_reorient(Widget w, XmScalePart *p) {
  Window old = w->window;
  if (!old)
    return;
  RECT r = {};
  GetWindowRect(old->hwnd, &r);
  MapWindowPoints(nullptr, GetParent(old->hwnd), reinterpret_cast<POINT *>(&r), 2);
  const bool visible = IsWindowVisible(old->hwnd) != 0;
  old->widget = nullptr;
  w->window = nullptr;
  XDestroyWindow(w->app ? w->app->display : nullptr, old);
  if (!scale_create_slider(w, p))
    return;
  SetWindowPos(XtWidgetHwnd(w), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (visible)
    ShowWindow(XtWidgetHwnd(w), SW_SHOW);
}

static unsigned scale_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XmScalePart *p = static_cast<XmScalePart *>(part);
  if (id == XmNdragCallback || id == XmNvalueChangedCallback) {
    XtWarnReadOnly(w, id);
    return 1;
  }
  if (id == XmNfontList) {
    XtReplaceFontList(&p->font_list, v);
    XmSetWidgetFont(w, XmFontListGetDefaultFont(p->font_list));
    return 1;
  }
  const bool realized = w->window != nullptr;
  if (id == XmNtitleString) {
    XmStringFree(p->title_string);
    p->title_string = v ? XmStringCopy(reinterpret_cast<const unsigned char *>(v)) : nullptr;
    if (p->title_label)
      XtVaSetValues(p->title_label, XmNlabelString, p->title_string, 0);
    else if (realized && p->title_string)
      p->title_label = make_label(w, "TitleLabel", p->title_string, XmALIGNMENT_CENTER);
    return 1;
  }
  const int old_show = p->show_value, old_orientation = p->orientation, old_value = p->value;
  if (!XtPlainSetValue(scale_fields, XtNumber(scale_fields), part, id, v))
    return 0;
  if (id == XmNmaximum || id == XmNminimum) {
    p->scale_multiple = (p->maximum - p->minimum) / 10;
    scale_set_control(w, p);
  } else if (id == XmNshowValue && p->show_value != old_show) {
    if (p->show_value == 1) {
      if (!p->value_label && realized)
        p->value_label = make_value_label(w, p);
      else
        XtManageChild(p->value_label);
    } else if (p->show_value == 0) {
      XtUnmanageChild(p->value_label);
    }
  } else if (id == XmNorientation && p->orientation != old_orientation) {
    p->processing_direction = 0;
    scale_reorient(w, p);
    if (p->value_label)
      XtVaSetValues(p->value_label, XmNalignment,
                    static_cast<XtArgVal>(scale_horizontal(p) ? XmALIGNMENT_CENTER : XmALIGNMENT_END), 0);
  } else if (id == XmNvalue && p->value != old_value) {
    update_value_label(w, p);
    scale_set_control(w, p);
  }
  return 1;
}

static int scale_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XmScalePart *p = static_cast<XmScalePart *>(part);
  if (id == XmNdragCallback || id == XmNvalueChangedCallback) {
    XtStorePointer(a, id == XmNdragCallback ? &p->drag_callbacks : &p->value_changed_callbacks);
    return 1;
  }
  if (id == XmNfontList) {
    XtStorePointer(a, p->font_list);
    return 1;
  }
  if (id == XmNtitleString) {
    XtStorePointer(a, p->title_string ? XmStringCopy(p->title_string) : nullptr);
    return 1;
  }
  return XtPlainGetValue(scale_fields, XtNumber(scale_fields), part, id, a);
}

static int scale_event(Widget w, XEvent *event) {
  if (event->type == ConfigureNotify) {
    event->type = XtConfigureHandled;
    return 0;
  }
  if (event->type != XtOtherMessage)
    return 0;
  const UINT message = event->xany.msg.message;
  if (message != WM_HSCROLL && message != WM_VSCROLL)
    return 0;
  XmScalePart *p = scale_part(w);
  const int code = LOWORD(event->xany.msg.wParam);
  const long reported = static_cast<short>(HIWORD(event->xany.msg.wParam));
  long value = 0;
  if (!XmScaleStep(code, p->value, p->minimum, p->maximum, p->scale_multiple, scale_inverted(p), reported, &value))
    return 1; // beyond the range: ignored
  p->value = static_cast<int>(value);
  update_value_label(w, p);
  XmScaleCallbackStruct cbs = {code == XM_SB_THUMBTRACK ? XmCR_DRAG : XmCR_VALUE_CHANGED, event, p->value};
  if (code == XM_SB_THUMBTRACK) {
    if (p->drag_callbacks)
      XtCallCallbackList(w, p->drag_callbacks, &cbs);
    return 1;
  }
  if (p->value_changed_callbacks)
    XtCallCallbackList(w, p->value_changed_callbacks, &cbs);
  scale_set_control(w, p);
  return 1;
}

static void scale_resize(Widget w) {
  XmScalePart *p = scale_part(w);
  const int x = w->x == XT_POSITION_UNSET ? 0 : w->x, y = w->y == XT_POSITION_UNSET ? 0 : w->y;
  const int border = w->border_width;
  const int thickness = slider_thickness(p);
  Widget value = shown(p->value_label) ? p->value_label : nullptr;
  Widget title = shown(p->title_label) ? p->title_label : nullptr;
  const int vw = value ? value_label_width(p) : 0, vh = value ? value->height : 0;
  const long offset = scale_offset(w, p);
  HWND slider = XtWidgetHwnd(w);
  if (scale_horizontal(p)) {
    if (value) {
      XtResizeWidget(value, vw, vh, value->border_width);
      XtMoveWidget(value, static_cast<Position>(x + offset - vw / 2), y);
    }
    const int sy = y + (value ? vh + border : 0);
    if (slider)
      SetWindowPos(slider, nullptr, x, sy, w->width, thickness, SWP_NOZORDER | SWP_NOACTIVATE);
    if (title)
      XtMoveWidget(title, x, sy + thickness + border);
  } else {
    if (value) {
      XtResizeWidget(value, vw, vh, value->border_width);
      XtMoveWidget(value, x, static_cast<Position>(y + offset - vh / 2));
    }
    const int sx = x + (value ? vw + border : 0);
    if (slider)
      SetWindowPos(slider, nullptr, sx, y, thickness, w->height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (title)
      XtMoveWidget(title, sx + thickness + border, y);
  }
}

static XtGeometryResult scale_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  XmScalePart *p = scale_part(w);
  const int border = w->border_width;
  Widget value = shown(p->value_label) ? p->value_label : nullptr;
  Widget title = shown(p->title_label) ? p->title_label : nullptr;
  XtWidgetGeometry tp = {};
  if (title)
    XtQueryGeometry(title, nullptr, &tp);
  const int vw = value ? value_label_width(p) : 0, vh = value ? value->height : 0;
  const int tw = title ? tp.width : 0, th = title ? tp.height : 0;
  const int ten_thumbs = 10 * thumb_size(p);
  int width, height;
  if (scale_horizontal(p)) {
    width = std::max({vw, tw, ten_thumbs});
    height = (value ? vh + border : 0) + slider_thickness(p) + (title ? th + border : 0);
  } else {
    width = (value ? vw + border : 0) + slider_thickness(p) + (title ? tw + border : 0);
    height = std::max({vh, th, ten_thumbs});
  }
  if (proposed->width < width) {
    preferred->width = width;
    preferred->request_mode |= CWWidth;
  }
  if (proposed->height < height) {
    preferred->height = height;
    preferred->request_mode |= CWHeight;
  }
  return preferred->request_mode ? XtGeometryAlmost : XtGeometryYes;
}

static int scale_update(Widget, int, Widget) { return 1; }

static void scale_destroy(Widget w) {
  XmScalePart *p = scale_part(w);
  XtReplaceFontList(&p->font_list, 0);
  XmStringFree(p->title_string);
  p->title_string = nullptr;
  XtFreeCallbackList(&p->drag_callbacks);
  XtFreeCallbackList(&p->value_changed_callbacks);
}

static _WidgetClassRec scale_class = {"XmScale", xmManagerWidgetClass, nullptr, sizeof(XmScalePart),
                                      scale_initialize, scale_destroy, scale_set_values, scale_get_values, nullptr,
                                      scale_realize, scale_event, scale_resize, scale_query_geometry, nullptr,
                                      scale_update};
WidgetClass xmScaleWidgetClass = &scale_class;

Widget XmCreateScale(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmScaleWidgetClass, parent, args, n);
}

void XmScaleGetValue(Widget w, int *value) {
  if (w && value)
    XtVaGetValues(w, XmNvalue, value, 0);
}

void XmScaleSetValue(Widget w, int value) {
  if (w)
    XtVaSetValues(w, XmNvalue, static_cast<XtArgVal>(value), 0);
}
