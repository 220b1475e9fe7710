// The base classes the toolkit core needs: Core (the core fields as
// resources, geometry recompute), Composite (window moves, one-child
// layout), and the shell chain Shell, WMShell, VendorShell, TopLevelShell
// and ApplicationShell that owns top-level windows, their accelerators and
// their close behaviour. The Motif-level classes derive from these.
#include "xtintern.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

// --- Core ------------------------------------------------------------------

static int core_initialize(Widget w) {
  w->traversal_on = 1;
  // A new widget starts as its own tab group: XmTabGroupOf returns the widget itself, and the
  // sibling walk does not accept it as a candidate until this flag is cleared.
  w->tab_group = 1;
  w->border_width = 1;
  w->initial_resources_persistent = 1;
  w->mapped_when_managed = 1;
  w->ancestor_sensitive = 1;
  w->traversal_keys = 127;
  // A child created under an insensitive parent starts insensitive as well; a widget without a
  // parent starts sensitive. The next line copies the result, so both fields agree at the start.
  w->sensitive = w->parent ? w->parent->sensitive : 1;
  w->own_sensitive = w->sensitive;
  if (w->app && w->app->display)
    w->colormap = w->app->display->colormap;
  w->background = GetSysColor(COLOR_BTNFACE);
  // The position starts at a marker, because 0 is an ordinary coordinate and could not be told
  // apart from a position that was asked for.
  w->x = w->y = XT_POSITION_UNSET;
  w->width = w->height = 0;
  return 1;
}

// Remembers the size to fall back on if core_recompute is refused. It has to run before the new
// value and its pending bit are stored, and it records only at the first change of a batch. For a
// 100x50 widget, setting width 200 saves 100x50; setting height 80 afterwards finds CWWidth
// pending and keeps 100x50, not 200x50.
static void core_note_size(Widget w) {
  if (!(w->pending_geometry & (CWWidth | CWHeight | CWBorderWidth))) {
    w->previous_width = w->width;
    w->previous_height = w->height;
  }
}

// Returns 1 when the id belongs to Core and 0 when it does not. Position, size and border are only
// stored and flagged in pending_geometry here; core_recompute applies them later, so several
// changes in one call become one move and one resize request.
static unsigned core_set_values(Widget w, void *, XtResourceId id, XtArgVal v) {
  const int iv = static_cast<int>(v);
  switch (id) {
  case XtNx:
    w->x = iv;
    w->pending_geometry |= CWX;
    return 1;
  case XtNy:
    w->y = iv;
    w->pending_geometry |= CWY;
    return 1;
  case XtNwidth:
    core_note_size(w);
    w->width = iv;
    w->pending_geometry |= CWWidth;
    return 1;
  case XtNheight:
    core_note_size(w);
    w->height = iv;
    w->pending_geometry |= CWHeight;
    return 1;
  case XtNborderWidth:
    core_note_size(w);
    w->border_width = iv;
    w->pending_geometry |= CWBorderWidth;
    return 1;
  case XtNsensitive:
    // Sensitivity also concerns the descendants, so it goes through XtSetSensitive and not through
    // a plain store in this widget.
    XtSetSensitive(w, v != 0);
    return 1;
  // A read-only id still returns 1: it is known and has been dealt with by the warning, although
  // nothing is stored.
  case XtNchildren:
  case XtNnumChildren:
  case XtNdestroyCallback:
    XtWarnReadOnly(w, id);
    return 1;
  case XtNaccelerators:
    w->accelerators = v;
    return 1;
  case XtNancestorSensitive:
    w->ancestor_sensitive = v != 0;
    return 1;
  case XtNbackground:
    w->background = static_cast<Pixel>(v);
    return 1;
  case XtNbackgroundPixmap:
    w->background_pixmap = v;
    return 1;
  case XtNborderColor:
    w->border_color = v;
    return 1;
  case XtNborderPixmap:
    w->border_pixmap = v;
    return 1;
  case XtNcolormap:
    w->colormap = reinterpret_cast<Colormap>(v);
    return 1;
  case XtNdepth:
    w->depth = iv;
    return 1;
  case XtNinitialResourcesPersistent:
    w->initial_resources_persistent = v != 0;
    return 1;
  case XtNinsertPosition:
    w->insert_position = v;
    return 1;
  case XtNmappedWhenManaged:
    w->mapped_when_managed = v != 0;
    return 1;
  case XtNscreen:
    w->screen = v;
    return 1;
  case XtNtranslations:
    w->translations = v;
    return 1;
  case XmNtraversalOn:
    w->traversal_on = v != 0;
    return 1;
  default:
    return 0;
  }
}

// The argument a is the address that receives the value. As in the setter, 0 means that the id is
// not one of Core's.
static int core_get_values(Widget w, void *, XtResourceId id, XtArgVal a) {
  switch (id) {
  case XtNx:
    XtStoreInt(a, w->x);
    return 1;
  case XtNy:
    XtStoreInt(a, w->y);
    return 1;
  case XtNwidth:
    XtStoreInt(a, w->width);
    return 1;
  case XtNheight:
    XtStoreInt(a, w->height);
    return 1;
  case XtNborderWidth:
    XtStoreInt(a, w->border_width);
    return 1;
  case XtNsensitive:
    XtStoreInt(a, w->sensitive);
    return 1;
  case XtNchildren: {
    // The array belongs to the widget and is rebuilt on each query, so a pointer from an earlier
    // query of the same widget is dead after this line. The caller must not free it; core_destroy
    // does.
    std::free(w->children_array);
    Cardinal n = w->num_children + w->num_popups;
    // At least one element is allocated, so a widget without children does not depend on what
    // calloc returns for a zero count. If the allocation fails, both loops are skipped and a null
    // pointer is stored.
    w->children_array = static_cast<Widget *>(std::calloc(n ? n : 1, sizeof(Widget)));
    Cardinal i = 0;
    for (Widget c = w->first_child; c && w->children_array; c = c->next_sibling)
      w->children_array[i++] = c;
    // Popups follow the ordinary children, which matches XtNnumChildren counting both. The two
    // counters must agree with the two lists, since the loops fill the array without checking its
    // size.
    for (Widget c = w->popup_list; c && w->children_array; c = c->next_popup)
      w->children_array[i++] = c;
    XtStorePointer(a, w->children_array);
    return 1;
  }
  case XtNnumChildren:
    XtStoreInt(a, static_cast<int>(w->num_children + w->num_popups));
    return 1;
  case XtNdestroyCallback:
    // This hands out the address of the list field inside the widget, so it is valid only as long
    // as the widget exists.
    XtStorePointer(a, &w->destroy_callbacks);
    return 1;
  case XtNaccelerators:
    XtStorePointer(a, reinterpret_cast<void *>(w->accelerators));
    return 1;
  case XtNancestorSensitive:
    XtStoreInt(a, w->ancestor_sensitive);
    return 1;
  case XtNbackground:
    XtStoreInt(a, static_cast<int>(w->background));
    return 1;
  case XtNcolormap:
    XtStorePointer(a, w->colormap);
    return 1;
  case XtNdepth:
    XtStoreInt(a, w->depth);
    return 1;
  case XtNmappedWhenManaged:
    XtStoreInt(a, w->mapped_when_managed);
    return 1;
  case XmNtraversalOn:
    XtStoreInt(a, w->traversal_on);
    return 1;
  case XtNbackgroundPixmap:
  case XtNborderColor:
  case XtNborderPixmap:
  case XtNinitialResourcesPersistent:
  case XtNinsertPosition:
  case XtNscreen:
  case XtNtranslations: {
    // The last arm takes whatever id is left, which is XtNtranslations. A new case label added
    // above needs its own arm here, or it would report the translations.
    XtArgVal v = id == XtNbackgroundPixmap             ? w->background_pixmap
                 : id == XtNborderColor                ? w->border_color
                 : id == XtNborderPixmap               ? w->border_pixmap
                 : id == XtNinitialResourcesPersistent ? w->initial_resources_persistent
                 : id == XtNinsertPosition             ? w->insert_position
                 : id == XtNscreen                     ? w->screen
                                                       : w->translations;
    XtStorePointer(a, reinterpret_cast<void *>(v));
    return 1;
  }
  default:
    return 0;
  }
}

// Applies what core_set_values left in pending_geometry, the position first and then the size.
// When nothing changed it returns at once and leaves the pending bits as they are.
static void core_recompute(Widget w, void *, unsigned changed) {
  if (!changed)
    return;
  if (w->pending_geometry & (CWX | CWY)) {
    int x = w->x, y = w->y;
    // The setter has already written the new position into the widget. Without overwriting it,
    // XtMoveWidget would be asked to move the widget to where its fields say it already is.
    w->x = w->y = -1;
    XtMoveWidget(w, x, y);
    w->pending_geometry &= ~static_cast<unsigned>(CWX | CWY);
  }
  if (w->pending_geometry & (CWWidth | CWHeight | CWBorderWidth)) {
    int width = w->width, height = w->height;
    // The same device as for the position: the wanted size is kept in locals and the fields are
    // made to differ from it before the request is made.
    w->width = w->height = -1;
    Dimension rw = width, rh = height;
    XtGeometryResult r = XtMakeResizeRequest(w, width, height, &rw, &rh);
    // On XtGeometryAlmost, rw and rh hold the compromise, which is asked for once more. The answer
    // to that second request is final: another XtGeometryAlmost counts as a refusal below.
    if (r == XtGeometryAlmost)
      r = XtMakeResizeRequest(w, rw, rh, &rw, &rh);
    if (r == XtGeometryYes) {
      XtResizeWidget(w, rw, rh, w->border_width);
    } else {
      // Refused: the size saved by core_note_size before the first change of the batch comes back,
      // replacing the -1 placeholders.
      w->width = w->previous_width;
      w->height = w->previous_height;
    }
    // The bits are cleared after a refusal too. Otherwise core_note_size would take the next
    // change for part of this batch and keep an outdated size.
    w->pending_geometry &= ~static_cast<unsigned>(CWWidth | CWHeight | CWBorderWidth);
  }
}

static void core_destroy(Widget w) {
  // This walks up the parent links and clears each focus_widget that points at w, so it needs
  // those links intact. If an entry stayed behind, XmProcessTraversal would start its next walk
  // from a destroyed widget.
  XmForgetFocusWidget(w);
  XmFreeWMProtocolCallbacks(w);
  XtFreeCallbackList(&w->destroy_callbacks);
  XtRemoveEventHandler(w, 0xFFFFFFFFu, 0, nullptr, nullptr);
  std::free(w->children_array);
  w->children_array = nullptr;
}

// The slots are positional. After the name, the superclass, an unused slot and the part size come
// initialize, destroy, set values, get values, recompute, realize, event, resize, query geometry
// and geometry manager. Core's part size is 0 because its fields lie in the widget itself.
static _WidgetClassRec core_class = {"Core", nullptr, nullptr, 0, core_initialize, core_destroy,
                                     core_set_values, core_get_values, core_recompute, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr};
WidgetClass coreWidgetClass = &core_class;

// --- Composite ---------------------------------------------------------------

static int composite_event(Widget w, XEvent *event) {
  if (event->type != ConfigureNotify)
    return 0;
  const XConfigureEvent &e = event->xconfigure;
  // An event that repeats the geometry already held is left unhandled; without this test,
  // XtConfigureWidget would run again for a size that has been applied.
  if (e.x == w->x && e.y == w->y && e.width == w->width && e.height == w->height)
    return 0;
  XtConfigureWidget(w, e.x, e.y, e.width, e.height, w->border_width);
  return 1;
}

static void composite_resize(Widget w) {
  // A single child fills the parent. With none, or with two or more, the layout is left to derived
  // classes. Popups are counted apart in num_popups, so an open popup does not disturb this.
  if (w->num_children == 1)
    XtResizeWidget(w->first_child, w->width, w->height, w->border_width);
}

// Passes the question on to a single child, since the parent takes its size from it. If that child
// uses this same procedure, the question goes one level further down.
static XtGeometryResult composite_query_geometry(Widget w, XtWidgetGeometry *intention,
                                                 XtWidgetGeometry *preferred) {
  if (w->num_children != 1)
    return XtGeometryNo;
  Widget child = w->first_child;
  // The first class entry in table order that has a query procedure answers for the child. If
  // there is none, the result is XtGeometryYes with preferred untouched, so the caller has to
  // initialise it.
  for (Cardinal i = 0; i < child->entry_count; i++) {
    XtQueryGeometryProc op = child->table[i].widget_class->query_geometry;
    if (op)
      return op(child, intention, preferred);
  }
  return XtGeometryYes;
}

static _WidgetClassRec composite_class = {"Composite", &core_class, nullptr, 0, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, composite_event, composite_resize,
                                          composite_query_geometry, nullptr, nullptr};
WidgetClass compositeWidgetClass = &composite_class;

// --- Shell -------------------------------------------------------------------

XtShellPart *XtShellPartOf(Widget w) { return static_cast<XtShellPart *>(XtFindClassPart(w, "Shell")); }
XtWMShellPart *XtWMShellPartOf(Widget w) { return static_cast<XtWMShellPart *>(XtFindClassPart(w, "WMShell")); }
XtVendorShellPart *XtVendorShellPartOf(Widget w) {
  return static_cast<XtVendorShellPart *>(XtFindClassPart(w, "VendorShell"));
}

static unsigned shell_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XtShellPart *p = static_cast<XtShellPart *>(part);
  switch (id) {
  case XtNallowShellResize:
    p->allow_shell_resize = v != 0;
    return 1;
  case XtNcreatePopupChildProc:
    p->create_popup_child_proc = v;
    return 1;
  case XtNgeometry:
    XtReplaceString(&p->geometry, v);
    return 1;
  case XtNoverrideRedirect:
    p->override_redirect = v != 0;
    return 1;
  case XtNpopdownCallback:
  case XtNpopupCallback:
    XtWarnReadOnly(w, id);
    return 1;
  case XtNsaveUnder:
    p->save_under = v != 0;
    return 1;
  case XtNvisual:
    p->visual = v;
    return 1;
  default:
    return 0;
  }
}

static int shell_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XtShellPart *p = static_cast<XtShellPart *>(part);
  switch (id) {
  case XtNallowShellResize:
    XtStoreInt(a, p->allow_shell_resize);
    return 1;
  case XtNgeometry:
    // The caller receives its own copy of the string and has to free it. The callback lists below
    // are different: they are addresses inside the shell's part.
    XtStorePointer(a, XtNewString(p->geometry));
    return 1;
  case XtNoverrideRedirect:
    XtStoreInt(a, p->override_redirect);
    return 1;
  case XtNpopdownCallback:
    XtStorePointer(a, &p->popdown_callbacks);
    return 1;
  case XtNpopupCallback:
    XtStorePointer(a, &p->popup_callbacks);
    return 1;
  case XtNsaveUnder:
    XtStoreInt(a, p->save_under);
    return 1;
  default:
    return 0;
  }
}

// Releases what the Shell part owns: the accelerator list, the system table, both callback lists
// and the geometry string. The string goes through std::free, so whatever is stored in that field
// must come from malloc.
static void shell_destroy(Widget w) {
  XtShellPart *p = XtShellPartOf(w);
  if (!p)
    return;
  XtAccelListFree(&p->accel);
  if (p->accel_table)
    DestroyAcceleratorTable(p->accel_table);
  p->accel_table = nullptr;
  XtFreeCallbackList(&p->popdown_callbacks);
  XtFreeCallbackList(&p->popup_callbacks);
  std::free(p->geometry);
  p->geometry = nullptr;
}

static _WidgetClassRec shell_class = {"Shell", &composite_class, nullptr, sizeof(XtShellPart), nullptr,
                                      shell_destroy, shell_set_values, shell_get_values, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr};
WidgetClass shellWidgetClass = &shell_class;

// --- WMShell -------------------------------------------------------------------

static int xt_plain_set(const XtPlainField *fields, size_t n, void *part, XtResourceId id, XtArgVal v) {
  // Finds the row for the id and writes the value with the width given there. One-byte fields keep
  // just the low byte, so 256 is stored as 0, and flags are not reduced to 0 or 1. A size other
  // than 1 or 4 is written as a full XtArgVal, so a row for a two-byte field would overwrite its
  // neighbours.
  for (size_t i = 0; i < n; i++) {
    if (fields[i].id != id)
      continue;
    char *at = static_cast<char *>(part) + fields[i].offset;
    if (fields[i].size == 1)
      *reinterpret_cast<unsigned char *>(at) = static_cast<unsigned char>(v);
    else if (fields[i].size == 4)
      *reinterpret_cast<int *>(at) = static_cast<int>(v);
    else
      *reinterpret_cast<XtArgVal *>(at) = v;
    return 1;
  }
  return 0;
}

static int xt_plain_get(const XtPlainField *fields, size_t n, void *part, XtResourceId id, XtArgVal a) {
  for (size_t i = 0; i < n; i++) {
    if (fields[i].id != id)
      continue;
    const char *at = static_cast<const char *>(part) + fields[i].offset;
    // A null address still counts as handled: the id was found, there is just nowhere to store the
    // value.
    if (!a)
      return 1;
    if (fields[i].size == 1)
      *reinterpret_cast<unsigned char *>(a) = *reinterpret_cast<const unsigned char *>(at);
    else if (fields[i].size == 4)
      XtStoreInt(a, *reinterpret_cast<const int *>(at));
    else
      *reinterpret_cast<XtArgVal *>(a) = *reinterpret_cast<const XtArgVal *>(at);
    return 1;
  }
  return 0;
}

// These two wrappers give other widget classes the same table lookup for their own parts; the
// shells here call the static functions directly.
int XtPlainSetValue(const XtPlainField *fields, size_t n, void *part, XtResourceId id, XtArgVal v) {
  return xt_plain_set(fields, n, part, id, v);
}
int XtPlainGetValue(const XtPlainField *fields, size_t n, void *part, XtResourceId id, XtArgVal a) {
  return xt_plain_get(fields, n, part, id, a);
}

// One row makes a plain value both settable and readable. XtNtitle is left out on purpose: it is
// an owned string that also has to reach the window, so the two procedures below treat it before
// they consult this table.
static const XtPlainField wmshell_fields[] = {
    XT_FIELD(XtWMShellPart, XtNbaseHeight, base_height),
    XT_FIELD(XtWMShellPart, XtNbaseWidth, base_width),
    XT_FIELD(XtWMShellPart, XtNheightInc, height_inc),
    XT_FIELD(XtWMShellPart, XtNiconMask, icon_mask),
    XT_FIELD(XtWMShellPart, XtNiconPixmap, icon_pixmap),
    XT_FIELD(XtWMShellPart, XtNiconWindow, icon_window),
    XT_FIELD(XtWMShellPart, XtNiconX, icon_x),
    XT_FIELD(XtWMShellPart, XtNiconY, icon_y),
    XT_FIELD(XtWMShellPart, XtNinitialState, initial_state),
    XT_FIELD(XtWMShellPart, XtNinput, input),
    XT_FIELD(XtWMShellPart, XtNmaxAspectX, max_aspect_x),
    XT_FIELD(XtWMShellPart, XtNmaxAspectY, max_aspect_y),
    XT_FIELD(XtWMShellPart, XtNmaxHeight, max_height),
    XT_FIELD(XtWMShellPart, XtNmaxWidth, max_width),
    XT_FIELD(XtWMShellPart, XtNminAspectX, min_aspect_x),
    XT_FIELD(XtWMShellPart, XtNminAspectY, min_aspect_y),
    XT_FIELD(XtWMShellPart, XtNminHeight, min_height),
    XT_FIELD(XtWMShellPart, XtNminWidth, min_width),
    XT_FIELD(XtWMShellPart, XtNtitleEncoding, title_encoding),
    XT_FIELD(XtWMShellPart, XtNtransient, transient),
    XT_FIELD(XtWMShellPart, XtNwaitforwm, waitforwm),
    XT_FIELD(XtWMShellPart, XtNwidthInc, width_inc),
    XT_FIELD(XtWMShellPart, XtNwindowGroup, window_group),
    XT_FIELD(XtWMShellPart, XtNwinGravity, win_gravity),
    XT_FIELD(XtWMShellPart, XtNwmTimeout, wm_timeout),
};

static int wmshell_initialize(Widget w) {
  XtWMShellPart *p = XtWMShellPartOf(w);
  p->base_height = p->base_width = p->height_inc = -1;
  p->icon_x = p->icon_y = -1;
  p->initial_state = 0;
  p->input = 0;
  p->max_aspect_x = p->max_aspect_y = p->max_height = p->max_width = -1;
  // -1 stands for a hint that was not given. XtShellLeastSize takes the larger of hint and content
  // size, so an unset minimum loses even against 0.
  p->min_aspect_x = p->min_aspect_y = p->min_height = p->min_width = -1;
  p->title = nullptr;
  p->transient = 0;
  p->waitforwm = 1;
  p->width_inc = -1;
  p->wm_timeout = 5000;
  return 1;
}

static unsigned wmshell_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XtWMShellPart *p = static_cast<XtWMShellPart *>(part);
  if (id == XtNtitle) {
    XtReplaceString(&p->title, v);
    // Before the shell has a window the title is only stored, and vendor_realize picks it up.
    // Afterwards it goes to the window at once, and a null title becomes an empty caption, not the
    // widget's name.
    if (XtWidgetHwnd(w))
      XtSetControlText(XtWidgetHwnd(w), p->title ? p->title : "");
    return 1;
  }
  return xt_plain_set(wmshell_fields, XtNumber(wmshell_fields), part, id, v);
}

static int wmshell_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XtWMShellPart *p = static_cast<XtWMShellPart *>(part);
  if (id == XtNtitle) {
    XtStorePointer(a, XtNewString(p->title));
    return 1;
  }
  return xt_plain_get(wmshell_fields, XtNumber(wmshell_fields), part, id, a);
}

// An iconic shell with an icon pixmap paints it into the icon area:
// centred when smaller, else its centre part.
static int wmshell_event(Widget w, XEvent *event) {
  XtWMShellPart *p = XtWMShellPartOf(w);
  HWND hwnd = XtWidgetHwnd(w);
  // All conditions are tested before BeginPaint, because that call validates the update region.
  // When 0 is returned the paint request is still intact for whoever handles it next.
  if (event->type != XtOtherMessage || event->xany.msg.message != WM_PAINT || !p || !p->icon_pixmap || !hwnd ||
      !IsIconic(hwnd))
    return 0;
  HBITMAP bitmap = XtPixmapBitmap(p->icon_pixmap);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  BITMAP bm;
  if (dc && bitmap && GetObjectA(bitmap, sizeof bm, &bm)) {
    const int cw = GetSystemMetrics(SM_CXICON), ch = GetSystemMetrics(SM_CYICON);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    // With a 32 pixel icon area, a bitmap 16 wide gives dx 8 and sx 0 and is copied whole, while
    // one 48 wide gives dx 0 and sx 8, so its middle 32 pixels are shown. Width and height are
    // worked out separately.
    const int dx = bm.bmWidth < cw ? (cw - bm.bmWidth) / 2 : 0, dy = bm.bmHeight < ch ? (ch - bm.bmHeight) / 2 : 0;
    const int sx = bm.bmWidth > cw ? (bm.bmWidth - cw) / 2 : 0, sy = bm.bmHeight > ch ? (bm.bmHeight - ch) / 2 : 0;
    BitBlt(dc, dx, dy, bm.bmWidth < cw ? bm.bmWidth : cw, bm.bmHeight < ch ? bm.bmHeight : ch, mem, sx, sy, SRCCOPY);
    // The bitmap belongs to the pixmap and must be selected out before the memory context is
    // deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  // This runs even if there was no bitmap to draw: each BeginPaint needs its EndPaint.
  EndPaint(hwnd, &ps);
  return 1;
}

static void wmshell_destroy(Widget w) {
  XtWMShellPart *p = XtWMShellPartOf(w);
  // The title is the one string this part owns. Pixmaps and windows set through the table are
  // plain values and are not released here.
  std::free(p->title);
  p->title = nullptr;
}

static _WidgetClassRec wmshell_class = {"WMShell", &shell_class, nullptr, sizeof(XtWMShellPart),
                                        wmshell_initialize, wmshell_destroy, wmshell_set_values,
                                        wmshell_get_values, nullptr, nullptr, wmshell_event, nullptr,
                                        nullptr, nullptr, nullptr};
WidgetClass wmShellWidgetClass = &wmshell_class;

// --- VendorShell -----------------------------------------------------------------

static const XtPlainField vendor_fields[] = {
    XT_FIELD(XtVendorShellPart, XmNaudibleWarning, audible_warning),
    XT_FIELD(XtVendorShellPart, XmNdeleteResponse, delete_response),
    XT_FIELD(XtVendorShellPart, XmNkeyboardFocusPolicy, keyboard_focus_policy),
    XT_FIELD(XtVendorShellPart, XmNmwmDecorations, mwm_decorations),
    XT_FIELD(XtVendorShellPart, XmNmwmFunctions, mwm_functions),
    XT_FIELD(XtVendorShellPart, XmNmwmInputMode, mwm_input_mode),
    XT_FIELD(XtVendorShellPart, XmNshellUnitType, shell_unit_type),
    XT_FIELD(XtVendorShellPart, XmNuseAsyncGeometry, use_async_geometry),
};

static int vendor_initialize(Widget w) {
  XtVendorShellPart *p = XtVendorShellPartOf(w);
  p->mwm_decorations = p->mwm_functions = p->mwm_input_mode = -1;
  // vendor_destroy releases these three lists just like lists set later, so what is filled in here
  // must belong to this shell. The default list is not inherited and starts empty.
  XtInheritFontLists(w, &p->button_font_list, &p->label_font_list, &p->text_font_list);
  p->default_font_list = nullptr;
  return 1;
}

// Maps an id to the string field behind it, or to null if the id is not a text resource. Setter
// and getter share it and so cannot disagree. A string added here must also be added to the array
// in vendor_destroy, or it leaks.
static char **vendor_text(XtVendorShellPart *p, XtResourceId id) {
  return id == XmNinputMethod ? &p->input_method
         : id == XmNmwmMenu   ? &p->mwm_menu
         : id == XmNpreeditType ? &p->preedit_type
                                : nullptr;
}

static XmFontListRec **vendor_font_list(XtVendorShellPart *p, XtResourceId id) {
  return id == XmNbuttonFontList    ? &p->button_font_list
         : id == XmNdefaultFontList ? &p->default_font_list
         : id == XmNlabelFontList   ? &p->label_font_list
         : id == XmNtextFontList    ? &p->text_font_list
                                    : nullptr;
}

static unsigned vendor_set_values(Widget, void *part, XtResourceId id, XtArgVal v) {
  XtVendorShellPart *p = static_cast<XtVendorShellPart *>(part);
  if (char **text = vendor_text(p, id)) {
    XtReplaceString(text, v);
    return 1;
  }
  if (XmFontListRec **list = vendor_font_list(p, id)) {
    XtReplaceFontList(list, v);
    return 1;
  }
  return xt_plain_set(vendor_fields, XtNumber(vendor_fields), part, id, v);
}

static int vendor_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XtVendorShellPart *p = static_cast<XtVendorShellPart *>(part);
  if (char **text = vendor_text(p, id)) {
    XtStorePointer(a, XtNewString(*text));
    return 1;
  }
  if (XmFontListRec **list = vendor_font_list(p, id)) {
    // Unlike the strings above, the list is handed out without a copy. The caller must not free it
    // and may use it only while the shell keeps it.
    XtStorePointer(a, *list);
    return 1;
  }
  return xt_plain_get(vendor_fields, XtNumber(vendor_fields), part, id, a);
}

static void vendor_destroy(Widget w) {
  XtVendorShellPart *p = XtVendorShellPartOf(w);
  XmFontListRec **lists[] = {&p->button_font_list, &p->default_font_list, &p->label_font_list,
                             &p->text_font_list};
  // Setting a list to 0 is how it is released, so the fields go through the same routine as a
  // change by the setter.
  for (XmFontListRec **list : lists)
    XtReplaceFontList(list, 0);
  char **texts[] = {&p->input_method, &p->mwm_menu, &p->preedit_type};
  for (char **text : texts) {
    std::free(*text);
    *text = nullptr;
  }
}

// A top-level window of class "X" titled by the shell's title or, without
// one, its name. Dialog and transient shells get a frame without a
// minimize box; a transient shell is owned by its parent's window.
static int vendor_realize(Widget w) {
  XtWMShellPart *wm = XtWMShellPartOf(w);
  const bool dialog = XtIsSubclass(w, transientShellWidgetClass) != 0;
  // Without platform information the shell gets the plain frame, with no extended style.
  const int new_shell = XtGetPlatform() ? XtGetPlatform()->new_shell : 0;
  XSetWindowAttributes attrs;
  std::memset(&attrs, 0, sizeof attrs);
  // The name is the fallback caption and is measured with strlen below, so a shell without a title
  // needs a name that is not null.
  attrs.title = wm && wm->title ? wm->title : w->name;
  attrs.style = dialog ? WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN
                       : WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  unsigned long mask = XtWATitle | XtWAStyle;
  if (new_shell) {
    attrs.ex_style = dialog ? WS_EX_WINDOWEDGE : WS_EX_OVERLAPPEDWINDOW;
    // The mask tells XtCreateWindow which attributes are filled in, so the bit is set together
    // with the field.
    mask |= XtWAExStyle;
  }
  XtCreateWindow(w, 0, nullptr, mask, &attrs);
  // Made by the A call: a UTF-8 title goes in again wide.
  if (w->window && XtTextIsUtf8(attrs.title, static_cast<int>(std::strlen(attrs.title))))
    XtSetControlText(XtWidgetHwnd(w), attrs.title);
  return w->window != nullptr;
}

// Serves the first child only: the shell takes the requested size.
static XtGeometryResult vendor_geometry_manager(Widget child, XtWidgetGeometry *request, XtWidgetGeometry *reply) {
  Widget shell = child ? child->parent : nullptr;
  if (!shell || shell->first_child != child)
    return XtGeometryNo;
  // Width and height are used whatever request_mode says, so the child has to fill in both even if
  // it wants to change just one.
  XtResizeWidget(shell, request->width, request->height, shell->border_width);
  reply->x = request->x;
  reply->y = request->y;
  reply->width = request->width;
  reply->height = request->height;
  // The reply echoes the request, and XtCompareGeometry turns the pair into the result. The flags
  // are added to request_mode, so the caller must have initialised it.
  reply->request_mode |= CWX | CWY | CWWidth | CWHeight;
  return XtCompareGeometry(request, reply);
}

static _WidgetClassRec vendor_class = {"VendorShell", &wmshell_class, nullptr, sizeof(XtVendorShellPart),
                                       vendor_initialize, vendor_destroy, vendor_set_values, vendor_get_values,
                                       nullptr, vendor_realize, nullptr, nullptr, nullptr, vendor_geometry_manager,
                                       nullptr};
WidgetClass vendorShellWidgetClass = &vendor_class;

// --- TopLevelShell and ApplicationShell ----------------------------------------------

static unsigned toplevel_set_values(Widget, void *part, XtResourceId id, XtArgVal v) {
  XtTopLevelShellPart *p = static_cast<XtTopLevelShellPart *>(part);
  if (id == XtNiconic) {
    // Only the wish is recorded; a window that already exists is not minimized here.
    p->iconic = v != 0;
    return 1;
  }
  if (id == XtNiconName) {
    XtReplaceString(&p->icon_name, v);
    return 1;
  }
  if (id == XtNiconNameEncoding) {
    p->icon_name_encoding = v;
    return 1;
  }
  return 0;
}

static int toplevel_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XtTopLevelShellPart *p = static_cast<XtTopLevelShellPart *>(part);
  if (id == XtNiconic) {
    XtStoreInt(a, p->iconic);
    return 1;
  }
  if (id == XtNiconName) {
    XtStorePointer(a, XtNewString(p->icon_name));
    return 1;
  }
  if (id == XtNiconNameEncoding) {
    XtStorePointer(a, reinterpret_cast<void *>(p->icon_name_encoding));
    return 1;
  }
  return 0;
}

static void toplevel_destroy(Widget w) {
  // Frees just the string of this class's own part; the title, the geometry and the font lists are
  // released by the destroy procedures of the superclasses.
  XtTopLevelShellPart *p = static_cast<XtTopLevelShellPart *>(XtFindClassPart(w, "TopLevelShell"));
  std::free(p->icon_name);
  p->icon_name = nullptr;
}

// Finds the smallest useful client size from the content and the minimum hints, turns it into an
// outer window size and raises the limits in info to it. Windows also sends WM_GETMINMAXINFO while
// a window is being created, so a shell without a child must pass through here; then the hints
// alone count.
void XtShellLeastSize(Widget shell, HWND hwnd, MINMAXINFO *info) {
  Widget child = shell->first_child;
  int width = 0, height = 0;
  if (child && child->managed && !child->being_destroyed) {
    const auto saved_width = child->width, saved_height = child->height;
    // With its size set to 0 the child cannot answer with the size it happens to have now, which
    // would keep the user from shrinking the window again. The real size is put back right after
    // the query.
    child->width = child->height = 0;
    XtWidgetGeometry preferred = {};
    XtQueryGeometry(child, nullptr, &preferred);
    child->width = saved_width;
    child->height = saved_height;
    width = preferred.width;
    height = preferred.height;
  }
  if (XtWMShellPart *wm = XtWMShellPartOf(shell)) {
    // With a preferred width of 300, a hint of 400 gives 400, and an unset hint of -1 leaves 300.
    width = wm->min_width > width ? wm->min_width : width;
    height = wm->min_height > height ? wm->min_height : height;
  }
  // If either dimension is unknown, neither limit is touched and the system's values stay.
  if (width <= 0 || height <= 0 || !info)
    return;
  RECT r = {0, 0, width, height};
  // Tracking limits are for the whole window, so the frame and caption are added; FALSE means no
  // menu bar. The rectangle grows to negative left and top values, hence the differences below:
  // with a frame of 8 on each side, a width of 300 becomes -8 to 308, that is 316.
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE)));
  // The limit is only ever raised, so a larger minimum already in info stays.
  if (info->ptMinTrackSize.x < r.right - r.left)
    info->ptMinTrackSize.x = r.right - r.left;
  if (info->ptMinTrackSize.y < r.bottom - r.top)
    info->ptMinTrackSize.y = r.bottom - r.top;
}

// A top-level window opened by another (not the application's own) has
// the least size of its content, as a dialog has.
static int toplevel_event(Widget w, XEvent *event) {
  if (event->type != XtOtherMessage || event->xany.msg.message != WM_GETMINMAXINFO ||
      XtIsSubclass(w, applicationShellWidgetClass))
    return 0;
  XtShellLeastSize(w, event->xany.msg.hwnd, reinterpret_cast<MINMAXINFO *>(event->xany.msg.lParam));
  return 1;
}

static _WidgetClassRec toplevel_class = {"TopLevelShell", &vendor_class, nullptr, sizeof(XtTopLevelShellPart),
                                         nullptr, toplevel_destroy, toplevel_set_values, toplevel_get_values,
                                         nullptr, nullptr, toplevel_event, nullptr, nullptr, nullptr, nullptr};
WidgetClass topLevelShellWidgetClass = &toplevel_class;

static unsigned appshell_set_values(Widget, void *part, XtResourceId id, XtArgVal v) {
  XtApplicationShellPart *p = static_cast<XtApplicationShellPart *>(part);
  if (id == XtNargc) {
    p->argc = static_cast<int>(v);
    return 1;
  }
  if (id == XtNargv) {
    // The pointer is stored as it is, so the array must outlive the shell. The count is set
    // separately and not checked against it.
    p->argv = reinterpret_cast<char **>(v);
    return 1;
  }
  return 0;
}

static int appshell_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XtApplicationShellPart *p = static_cast<XtApplicationShellPart *>(part);
  if (id == XtNargc) {
    XtStoreInt(a, p->argc);
    return 1;
  }
  if (id == XtNargv) {
    XtStorePointer(a, p->argv);
    return 1;
  }
  return 0;
}

// The class needs no destroy procedure, since its part holds a count and a borrowed pointer.
static _WidgetClassRec appshell_class = {"ApplicationShell", &toplevel_class, nullptr,
                                         sizeof(XtApplicationShellPart), nullptr, nullptr, appshell_set_values,
                                         appshell_get_values, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr};
WidgetClass applicationShellWidgetClass = &appshell_class;
