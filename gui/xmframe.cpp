// The frame (a 3-D border around one work-area child, with an optional
// title child set into the border) and the drawing area (the canvas of the
// tree and chart windows: key, button, expose and resize events become
// callbacks), with the drawing area's second record that serves as the
// scrolled window's clip window.
#include "xmlists.h"

#include <algorithm>

namespace {

// --- Frame ---------------------------------------------------------------------------

const XtPlainField frame_fields[] = {
    XT_FIELD(XmFramePart, XmNmarginHeight, margin_height),
    XT_FIELD(XmFramePart, XmNmarginWidth, margin_width),
    XT_FIELD(XmFramePart, XmNshadowType, shadow_type),
};

const XtPlainField framec_fields[] = {
    XT_FIELD(XmFrameConstraintPart, XmNchildType, child_type),
    XT_FIELD(XmFrameConstraintPart, XmNchildHorizontalAlignment, child_horizontal_alignment),
    XT_FIELD(XmFrameConstraintPart, XmNchildHorizontalSpacing, child_horizontal_spacing),
    XT_FIELD(XmFrameConstraintPart, XmNchildVerticalAlignment, child_vertical_alignment),
};

int frame_initialize(Widget w) {
  XmFramePart *p = XmFramePartOf(w);
  p->margin_width = p->margin_height = 2;
  w->tab_group = 0;
  w->traversal_on = 0;
  return 1;
}

unsigned frame_set_values(Widget, void *part, XtResourceId id, XtArgVal v) {
  return XtPlainSetValue(frame_fields, XtNumber(frame_fields), part, id, v);
}

int frame_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  return XtPlainGetValue(frame_fields, XtNumber(frame_fields), part, id, a);
}

// Tries the default font of the label's font list, then the display's default font. Null remains
// possible, and the callers count its measures as 0.
XFontStruct *title_font(Widget title) {
  XmLabelPart *lp = XmLabelPartOf(title);
  XFontStruct *f = lp ? XmFontListGetDefaultFont(lp->font_list) : nullptr;
  if (!f && title && title->app && title->app->display)
    f = title->app->display->default_font;
  return f;
}

XtWidgetGeometry preferred_of(Widget w) {
  XtWidgetGeometry g = {};
  XtQueryGeometry(w, nullptr, &g);
  return g;
}

unsigned char vertical_alignment(Widget child) {
  XmFrameConstraintPart *c = XmFrameConstraintPartOf(child);
  return c ? c->child_vertical_alignment : 1;
}

// Where the border, the work area and the title go.
struct FramePlaces {
  // Measured down from the frame's top edge: the border's upper line, the first row of the work
  // area, and the title's own top.
  int border_y, work_top, title_y;
};

FramePlaces frame_places(Widget title, int mh) {
  if (!title)
    return {0, mh + 2, 0};
  // The 2 in these sums is the thickness of the border. With a title 16 high, a font descent of 4
  // and a margin of 2, alignment 1 puts the border at 7 (rows 7 and 8, the title's middle) and the
  // work area at 18. Alignment 3 puts the border at 12. Alignment 5 puts it at 16, under the
  // title, with the work area at 20; alignment 6 leaves it at 0 and moves the title down to 2.
  const int th = preferred_of(title).height;
  XFontStruct *f = title_font(title);
  switch (vertical_alignment(title)) {
  case 1:
    return {th / 2 - 1, mh + th, 0};
  case 3:
    return {th - (f ? f->descent : 0), mh + th, 0};
  case 4:
    return {f ? f->ascent : 0, mh + th, 0};
  case 5:
    return {th, mh + th + 2, 0};
  case 6:
    return {0, mh + th + 2, 2};
  default:
    return {0, mh + 2, 0};
  }
}

// Pens of the oldest platform, which has no DrawEdge: a sunken frame.
void draw_sunken_lines(Widget w, HDC dc, const RECT &r) {
  XmManagerPart *mp = XmManagerPartOf(w);
  Display *display = w->app ? w->app->display : nullptr;
  const COLORREF top = XtPixelRGB(display, mp->top_shadow_color);
  const COLORREF bottom = XtPixelRGB(display, mp->bottom_shadow_color);
  const COLORREF background = XtPixelRGB(display, w->background);
  const COLORREF foreground = XtPixelRGB(display, mp->foreground);
  HPEN pens[4] = {CreatePen(PS_SOLID, 1, foreground), CreatePen(PS_SOLID, 1, bottom),
                  CreatePen(PS_SOLID, 1, background), CreatePen(PS_SOLID, 1, top)};
  HGDIOBJ old = SelectObject(dc, pens[0]);
  // rr and b are the last column and row. LineTo leaves out its end pixel, so end points lie one
  // further on: for a width of 100, rr is 99 and the top line runs to x 100 to colour pixel 99.
  const int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
  // Outer left and top, inner left and top, inner right and bottom, outer
  // right and bottom.
  const int lines[4][6] = {{l, b, l, t, rr + 1, t},
                           {l + 1, b - 1, l + 1, t + 1, rr, t + 1},
                           {l + 1, b - 1, rr - 1, b - 1, rr - 1, t},
                           {l, b, rr, b, rr, t - 1}};
  // Order matters at the corners: the last pair draws over the bottom left and top right pixels
  // that the first pair coloured.
  for (int i = 0; i < 4; i++) {
    SelectObject(dc, pens[i]);
    MoveToEx(dc, lines[i][0], lines[i][1], nullptr);
    LineTo(dc, lines[i][2], lines[i][3]);
    LineTo(dc, lines[i][4], lines[i][5]);
  }
  // A pen must not be deleted while it is selected, so the old one goes back first.
  SelectObject(dc, old);
  for (HPEN pen : pens)
    DeleteObject(pen);
}

Widget managed_or_none(Widget w) { return w && w->managed ? w : nullptr; }

// Places the title and the work area, and with draw set paints the border first. Expose passes
// true; resizes and size requests pass false.
void frame_layout(Widget w, bool draw) {
  XmFramePart *p = XmFramePartOf(w);
  const int mw = p->margin_width, mh = p->margin_height;
  Widget title = managed_or_none(p->title_child);
  const FramePlaces at = frame_places(title, mh);
  if (draw && w->window) {
    HDC dc = XGetDrawableDC(w->window);
    if (dc) {
      RECT r = {0, at.border_y, w->width, w->height};
      const XtPlatform *platform = XtGetPlatform();
      if (platform && platform->platform == 0) {
        draw_sunken_lines(w, dc, r);
      } else {
        // The mask keeps the index inside the four styles: a shadow_type of 5 picks entry 1.
        static const UINT edges[4] = {EDGE_SUNKEN, EDGE_RAISED, EDGE_ETCHED, EDGE_BUMP};
        DrawEdge(dc, &r, edges[p->shadow_type & 3], BF_RECT);
      }
      XReleaseDrawableDC(w->window, dc);
    }
  }
  if (title) {
    XFontStruct *f = title_font(title);
    const int average = f ? f->avg_bounds.width : 0;
    XmFrameConstraintPart *c = XmFrameConstraintPartOf(title);
    int x = 0;
    // In a frame 200 wide with a margin of 2, a title of 60 and an average character of 6, the
    // title starts at 8 for alignment 0, at 70 for 1 and at 132 for 2. A title without a
    // constraint record counts as 0; an unknown value puts it at the left edge.
    switch (c ? c->child_horizontal_alignment : 0) {
    case 0:
      x = mw + average;
      break;
    case 1:
      x = (w->width - title->width) / 2;
      break;
    case 2:
      x = w->width - average - mw - title->width;
      break;
    default:
      break;
    }
    XtMoveWidget(title, x, at.title_y);
    // Repaints the title at once, after the border, whose line can run through the title's rows.
    if (HWND hwnd = XtWidgetHwnd(title)) {
      InvalidateRect(hwnd, nullptr, TRUE);
      UpdateWindow(hwnd);
    }
  }
  Widget work = managed_or_none(p->work_area_child);
  // Below the work area lie the margin and 2 rows of border. A frame of 200x100 with margins of 2
  // and no title gives the work area 192x92 at 4,4. A frame too small for its margins and border
  // leaves the work area as it was.
  const int height = w->height - at.work_top - mh - 2;
  if (work && w->width >= 2 * mw + 4 && height >= 0)
    XtConfigureWidget(work, mw + 2, at.work_top, w->width - 2 * mw - 4, height, work->border_width);
}

int frame_event(Widget w, XEvent *event) {
  if (event->type != Expose)
    return 0;
  frame_layout(w, true);
  return 1;
}

void frame_resize(Widget w) { frame_layout(w, false); }

XtGeometryResult frame_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  XmFramePart *p = XmFramePartOf(w);
  const int mw = p->margin_width, mh = p->margin_height;
  // The layout's sums in reverse: with margins of 2, a work area of 100x50 asks for 108x58.
  int width = 2 * mw + 4, height = 2 * mh + 4;
  if (Widget work = managed_or_none(p->work_area_child)) {
    XtWidgetGeometry g = preferred_of(work);
    width += g.width;
    height += g.height;
  }
  if (Widget title = managed_or_none(p->title_child)) {
    XtWidgetGeometry g = preferred_of(title);
    XFontStruct *f = title_font(title);
    // The title needs the margin and one average character on both sides, so 120 wide asks for 136
    // with a margin of 2 and a character of 6, and the wider of title and work area wins.
    width = std::max(width, g.width + 2 * (mw + (f ? f->avg_bounds.width : 0)));
    switch (vertical_alignment(title)) {
    case 5:
    case 6:
      height += g.height + 2;
      break;
    case 1:
    case 3:
    case 4:
      // The title stands across the border here, so 2 of its rows are already counted: a title of
      // 16 turns 58 into 72, and frame_layout gets 72 - 18 - 4 = 50 rows back for the work area.
      height += g.height - 2;
      break;
    default:
      height -= mh + 2;
      break;
    }
  }
  return XmAnswerGeometry(width, height, proposed, preferred);
}

// A child's size request: the frame asks its parent for the size it then
// prefers (the child's border, margins and title added, as the layout puts
// them) and lays its children out again; the child gets its place in the
// frame.
XtGeometryResult frame_geometry_manager(Widget child, XtWidgetGeometry *request, XtWidgetGeometry *reply) {
  Widget frame = child->parent;
  XmFramePart *p = XmFramePartOf(frame);
  // Generic children are refused, since the frame neither measures nor places them.
  if (!p || !request || (child != p->work_area_child && child != p->title_child))
    return XtGeometryNo;
  // The child carries the requested size while the frame asks its parent, because
  // frame_query_geometry measures the child through its own answer, which may come from these
  // fields.
  const int saved[2] = {child->width, child->height};
  if (request->request_mode & CWWidth)
    child->width = request->width;
  if (request->request_mode & CWHeight)
    child->height = request->height;
  const XtGeometryResult r = XtMakePreferredResizeRequest(frame);
  // Unlike the form, the frame restores the fields before its layout: frame_layout sizes the work
  // area from the frame's size and not from the child's.
  child->width = saved[0];
  child->height = saved[1];
  if (r != XtGeometryYes)
    return XtGeometryNo;
  frame_layout(frame, false);
  reply->request_mode = CWX | CWY | CWWidth | CWHeight | CWBorderWidth;
  reply->x = child->x;
  reply->y = child->y;
  reply->width = child->width;
  reply->height = child->height;
  reply->border_width = child->border_width;
  if (child == p->title_child) {
    // The title keeps the size it asked for; the layout only moves it.
    if (request->request_mode & CWWidth)
      reply->width = request->width;
    if (request->request_mode & CWHeight)
      reply->height = request->height;
  }
  return XtCompareGeometry(request, reply);
}

int frame_update(Widget w, int code, Widget child) {
  XmFramePart *p = XmFramePartOf(w);
  if (!child || child == w)
    return 1;
  // The childType is read when the child is inserted and fixes its slot, so it has to be set by
  // then; a later change stores the value but moves no slot. Returning 0 refuses the child: a
  // second title, a second work area or an unknown type.
  if (code == XtUpdateInsertChild) {
    XmFrameConstraintPart *c = XmFrameConstraintPartOf(child);
    switch (c ? static_cast<int>(c->child_type) : static_cast<int>(XmFRAME_WORKAREA_CHILD)) {
    case XmFRAME_TITLE_CHILD:
      if (p->title_child) {
        XtFormatWarning(w, "already have XmFRAME_TITLE_CHILD");
        return 0;
      }
      p->title_child = child;
      return 1;
    case XmFRAME_WORKAREA_CHILD:
      if (p->work_area_child) {
        XtFormatWarning(w, "already have XmFRAME_WORKAREA_CHILD");
        return 0;
      }
      p->work_area_child = child;
      return 1;
    case XmFRAME_GENERIC_CHILD:
      return 1;
    default:
      XtFormatWarning(w, "%s: unknown childType for XmFrame", child->name);
      return 0;
    }
  }
  // Clears the slot, so the layout does not use the child afterwards and a new one of that type
  // can be inserted.
  if (code == XtUpdateRemoveChild) {
    if (p->title_child == child)
      p->title_child = nullptr;
    if (p->work_area_child == child)
      p->work_area_child = nullptr;
  }
  return 1;
}

int framec_initialize(Widget w) {
  if (XmFrameConstraintPart *c = XmFrameConstraintPartOf(w)) {
    c->child_type = XmFRAME_WORKAREA_CHILD;
    c->child_horizontal_alignment = 0;
    c->child_vertical_alignment = 1;
  }
  return 1;
}

unsigned framec_set_values(Widget, void *part, XtResourceId id, XtArgVal v) {
  return XtPlainSetValue(framec_fields, XtNumber(framec_fields), part, id, v);
}

int framec_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  return XtPlainGetValue(framec_fields, XtNumber(framec_fields), part, id, a);
}

// --- Drawing area ----------------------------------------------------------------------

const XmListField area_lists[] = {
    {XmNexposeCallback, offsetof(XmDrawingAreaPart, expose_callbacks)},
    {XmNinputCallback, offsetof(XmDrawingAreaPart, input_callbacks)},
    {XmNresizeCallback, offsetof(XmDrawingAreaPart, resize_callbacks)},
};

const XtPlainField area_fields[] = {
    XT_FIELD(XmDrawingAreaPart, XmNmarginHeight, margin_height),
    XT_FIELD(XmDrawingAreaPart, XmNmarginWidth, margin_width),
    XT_FIELD(XmDrawingAreaPart, XmNresizePolicy, resize_policy),
};

int area_initialize(Widget w) {
  XmDrawingAreaPart *p = XmDrawingAreaPartOf(w);
  p->margin_width = p->margin_height = 10;
  p->resize_policy = 2;
  // Arrows and Home reach the program; only Tab moves the focus away.
  w->traversal_keys = XM_TRAVERSE_KEY_TAB | XM_TRAVERSE_KEY_SHIFT_TAB;
  return 1;
}

unsigned area_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  if (XmSetList(w, area_lists, part, id))
    return 1;
  return XtPlainSetValue(area_fields, XtNumber(area_fields), part, id, v);
}

int area_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  if (XmGetList(area_lists, part, id, a))
    return 1;
  return XtPlainGetValue(area_fields, XtNumber(area_fields), part, id, a);
}

void area_destroy(Widget w) { XmFreeLists(area_lists, XmDrawingAreaPartOf(w)); }

// The event type picks a callback list and a reason. A known event counts as handled even when its
// list is empty; others return 0.
int area_event(Widget w, XEvent *event) {
  XmDrawingAreaPart *p = XmDrawingAreaPartOf(w);
  XtCallbackList list;
  int reason;
  switch (event->type) {
  case KeyPress:
  case KeyRelease:
    list = p->input_callbacks;
    reason = XmCR_INPUT;
    break;
  case ButtonPress:
  case ButtonRelease:
    // A click takes the keyboard focus before the callbacks run, so that the keys that follow come
    // to this window.
    if (HWND hwnd = XtWidgetHwnd(w))
      SetFocus(hwnd);
    list = p->input_callbacks;
    reason = XmCR_INPUT;
    break;
  case Expose:
    list = p->expose_callbacks;
    reason = XmCR_EXPOSE;
    break;
  case ConfigureNotify:
    list = p->resize_callbacks;
    reason = XmCR_RESIZE;
    break;
  default:
    return 0;
  }
  XmDrawingAreaCallbackStruct cbs = {reason, event, w->window};
  if (list)
    XtCallCallbackList(w, list, &cbs);
  return 1;
}

void area_resize(Widget) {}

// Prefers the size it has. At 300x200 a proposal of 300x150 sets CWHeight alone and answers
// XtGeometryAlmost. The bits are added to request_mode, so the caller has to pass it in cleared.
XtGeometryResult area_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  preferred->width = w->width;
  preferred->height = w->height;
  if (proposed->width != w->width)
    preferred->request_mode |= CWWidth;
  if (proposed->height != w->height)
    preferred->request_mode |= CWHeight;
  return preferred->request_mode & (CWWidth | CWHeight) ? XtGeometryAlmost : XtGeometryYes;
}

// Declared ahead because the class records below point to it, while its body compares against
// clip_class.
int area_update(Widget w, int code, Widget child);

_WidgetClassRec frame_constraint_class = {"XmFrameConstraints", nullptr, nullptr, sizeof(XmFrameConstraintPart),
                                          framec_initialize, nullptr, framec_set_values, framec_get_values, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

_WidgetClassRec frame_class = {"XmFrame", xmManagerWidgetClass, &frame_constraint_class, sizeof(XmFramePart),
                               frame_initialize, nullptr, frame_set_values, frame_get_values, nullptr, nullptr,
                               frame_event, frame_resize, frame_query_geometry, frame_geometry_manager,
                               frame_update};

_WidgetClassRec area_class = {"XmDrawingArea", xmManagerWidgetClass, nullptr, sizeof(XmDrawingAreaPart),
                              area_initialize, area_destroy, area_set_values, area_get_values, nullptr, nullptr,
                              area_event, area_resize, area_query_geometry, nullptr, area_update};

// Shares the name XmDrawingArea with area_class, so XmDrawingAreaPartOf finds its record too. The
// two are told apart by address, as area_update does.
_WidgetClassRec clip_class = {"XmDrawingArea", xmManagerWidgetClass, nullptr, sizeof(XmDrawingAreaPart),
                              area_initialize, area_destroy, area_set_values, area_get_values, nullptr, nullptr,
                              area_event, area_resize, area_query_geometry, nullptr, area_update};

// The clip window passes the managing of its child on to its parent, as if
// it were managed or unmanaged itself.
int area_update(Widget w, int code, Widget child) {
  if (w->widget_class == &clip_class && child && child != w &&
      (code == XtUpdateManage || code == XtUpdateUnmanage))
    return XtCallClassUpdate(w->parent, code, w);
  return 1;
}

} // namespace

WidgetClass xmFrameWidgetClass = &frame_class;
WidgetClass xmDrawingAreaWidgetClass = &area_class;
WidgetClass xmClipWindowWidgetClass = &clip_class;

XmFramePart *XmFramePartOf(Widget w) {
  return w && XtIsSubclass(w, xmFrameWidgetClass) ? static_cast<XmFramePart *>(XtFindClassPart(w, "XmFrame"))
                                                  : nullptr;
}
XmFrameConstraintPart *XmFrameConstraintPartOf(Widget w) {
  return w && XtIsSubclass(w->parent, xmFrameWidgetClass)
             ? static_cast<XmFrameConstraintPart *>(XtFindClassPart(w, "XmFrameConstraints"))
             : nullptr;
}
// Looks up by name without a subclass test, because clip_class is not derived from area_class and
// would fail one.
XmDrawingAreaPart *XmDrawingAreaPartOf(Widget w) {
  return static_cast<XmDrawingAreaPart *>(XtFindClassPart(w, "XmDrawingArea"));
}

Widget XmCreateFrame(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmFrameWidgetClass, parent, args, n);
}
