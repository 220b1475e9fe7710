// The Motif-level base classes and the remaining shells: Constraint,
// XmPrimitive and XmManager (system colours, shadows, help callback),
// OverrideShell, XmMenuShell (one child, no window of its own),
// TransientShell and XmDialogShell (one child, focus saving, modality by
// the child's dialogStyle), with their creation functions. The Xt-level
// shells they derive from are in xtbase.cpp.
#include "xtintern.h"

#include <cstdlib>
#include <cstring>

// The record of OverrideShell below reads this pointer to fill its superclass slot.
extern WidgetClass shellWidgetClass;

// A null widget counts as having no class, so callers may pass a shell's first_child without
// checking that there is one.
static bool xm_has_class(Widget w, const char *name) { return w && XtFindClassPart(w, name) != nullptr; }


// --- Constraint ----------------------------------------------------------------

// Class records that name a superclass of another file read its class
// pointer, which is constant-initialized: they are set up before any
// widget exists.
static _WidgetClassRec constraint_class = {"Constraint", compositeWidgetClass, nullptr, 0, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
// Constraint adds no part and no methods of its own; it is only a link in the superclass chain
// between Composite and XmManager.
WidgetClass constraintWidgetClass = &constraint_class;

// --- XmPrimitive and XmManager -----------------------------------------------------

XmPrimitivePart *XmPrimitivePartOf(Widget w) {
  return static_cast<XmPrimitivePart *>(XtFindClassPart(w, "XmPrimitive"));
}
XmManagerPart *XmManagerPartOf(Widget w) { return static_cast<XmManagerPart *>(XtFindClassPart(w, "XmManager")); }

// helpCallback has no row here, because motif_set_values and motif_get_values deal with it before
// they search the table. The table's address is a template argument, so it has to keep static
// storage.
static const XtPlainField primitive_fields[] = {
    XT_FIELD(XmPrimitivePart, XmNbottomShadowColor, bottom_shadow_color),
    XT_FIELD(XmPrimitivePart, XmNbottomShadowPixmap, bottom_shadow_pixmap),
    XT_FIELD(XmPrimitivePart, XmNforeground, foreground),
    XT_FIELD(XmPrimitivePart, XmNhighlightColor, highlight_color),
    XT_FIELD(XmPrimitivePart, XmNhighlightPixmap, highlight_pixmap),
    XT_FIELD(XmPrimitivePart, XmNtopShadowColor, top_shadow_color),
    XT_FIELD(XmPrimitivePart, XmNtopShadowPixmap, top_shadow_pixmap),
    XT_FIELD(XmPrimitivePart, XmNnavigationType, navigation_type),
    XT_FIELD(XmPrimitivePart, XmNhighlightThickness, highlight_thickness),
    XT_FIELD(XmPrimitivePart, XmNshadowThickness, shadow_thickness),
    XT_FIELD(XmPrimitivePart, XmNhighlightOnEnter, highlight_on_enter),
    XT_FIELD(XmPrimitivePart, XmNunitType, unit_type),
    XT_FIELD(XmPrimitivePart, XmNuserData, user_data),
};

// Unlike the primitive table this one has initialFocus and stringDirection, but no
// highlightThickness or highlightOnEnter: a new row needs a field of that name in XmManagerPart.
static const XtPlainField manager_fields[] = {
    XT_FIELD(XmManagerPart, XmNbottomShadowColor, bottom_shadow_color),
    XT_FIELD(XmManagerPart, XmNbottomShadowPixmap, bottom_shadow_pixmap),
    XT_FIELD(XmManagerPart, XmNforeground, foreground),
    XT_FIELD(XmManagerPart, XmNhighlightColor, highlight_color),
    XT_FIELD(XmManagerPart, XmNhighlightPixmap, highlight_pixmap),
    XT_FIELD(XmManagerPart, XmNinitialFocus, initial_focus),
    XT_FIELD(XmManagerPart, XmNnavigationType, navigation_type),
    XT_FIELD(XmManagerPart, XmNshadowThickness, shadow_thickness),
    XT_FIELD(XmManagerPart, XmNstringDirection, string_direction),
    XT_FIELD(XmManagerPart, XmNtopShadowColor, top_shadow_color),
    XT_FIELD(XmManagerPart, XmNtopShadowPixmap, top_shadow_pixmap),
    XT_FIELD(XmManagerPart, XmNunitType, unit_type),
    XT_FIELD(XmManagerPart, XmNuserData, user_data),
};

// A template because the two parts are separate types that merely share these field names. The
// highlight colour is copied from the top shadow, so that one has to be fetched first.
template <typename Part> static void xm_system_colours(Widget w, Part *p) {
  p->top_shadow_color = XtSystemPixel(w, COLOR_BTNHIGHLIGHT);
  p->highlight_color = p->top_shadow_color;
  p->bottom_shadow_color = XtSystemPixel(w, COLOR_BTNSHADOW);
  p->foreground = XtSystemPixel(w, COLOR_BTNTEXT);
}

static int primitive_initialize(Widget w) {
  XmPrimitivePart *p = XmPrimitivePartOf(w);
  xm_system_colours(w, p);
  p->highlight_thickness = 2;
  p->shadow_thickness = 2;
  return 1;
}

static int manager_initialize(Widget w) {
  XmManagerPart *p = XmManagerPartOf(w);
  xm_system_colours(w, p);
  p->shadow_thickness = 2;
  // The flag sits in the widget itself, not in the manager part, so it is set here beside the
  // part's own defaults.
  w->tab_group = 1;
  return 1;
}

// Set and get of the two Motif parts: helpCallback is read-only, the rest
// plain fields.
template <typename Part, const XtPlainField *Fields, size_t N>
static unsigned motif_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  // Returning 1 claims the resource as dealt with, although the list is left as it was and only a
  // warning is given.
  if (id == XmNhelpCallback) {
    XtWarnReadOnly(w, id);
    return 1;
  }
  return XtPlainSetValue(Fields, N, part, id, v);
}

template <typename Part, const XtPlainField *Fields, size_t N>
static int motif_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  if (id == XmNhelpCallback) {
    // The caller gets the address of the list field inside the part, not the field's content, so
    // the pointer must not be used after the widget is gone.
    XtStorePointer(a, &static_cast<Part *>(part)->help_callbacks);
    return 1;
  }
  return XtPlainGetValue(Fields, N, part, id, a);
}

// These four names bind the templates to a part type, its table and the table's length, so that
// the class records can list them like ordinary functions. The length is computed from the array,
// so an added row needs no change here.
#define primitive_set_values motif_set_values<XmPrimitivePart, primitive_fields, XtNumber(primitive_fields)>
#define primitive_get_values motif_get_values<XmPrimitivePart, primitive_fields, XtNumber(primitive_fields)>
#define manager_set_values motif_set_values<XmManagerPart, manager_fields, XtNumber(manager_fields)>
#define manager_get_values motif_get_values<XmManagerPart, manager_fields, XtNumber(manager_fields)>

// The help callback list is all that is released; colours, pixmaps and userData in the part are
// left alone.
static void primitive_destroy(Widget w) { XtFreeCallbackList(&XmPrimitivePartOf(w)->help_callbacks); }
static void manager_destroy(Widget w) { XtFreeCallbackList(&XmManagerPartOf(w)->help_callbacks); }

// The record is filled by position: name, superclass, an entry left null, part size, initialize,
// destroy, set, get. Realize comes tenth, event eleventh and update last, as the shell records
// below show, so an entry added or dropped shifts each method after it.
static _WidgetClassRec primitive_class = {"XmPrimitive", coreWidgetClass, nullptr, sizeof(XmPrimitivePart),
                                          primitive_initialize, primitive_destroy, primitive_set_values,
                                          primitive_get_values, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr};
WidgetClass xmPrimitiveWidgetClass = &primitive_class;

static _WidgetClassRec manager_class = {"XmManager", &constraint_class, nullptr, sizeof(XmManagerPart),
                                        manager_initialize, manager_destroy, manager_set_values,
                                        manager_get_values, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr};
WidgetClass xmManagerWidgetClass = &manager_class;

// --- OverrideShell ---------------------------------------------------------------

static int override_initialize(Widget w) {
  XtShellPart *p = XtShellPartOf(w);
  // Both flags live in the part of the Shell superclass. In X terms override_redirect keeps the
  // window manager from decorating or placing the window.
  p->override_redirect = 1;
  p->save_under = 1;
  return 1;
}

// The part size is 0 because this class only changes defaults in a part it inherits.
static _WidgetClassRec override_class = {"OverrideShell", shellWidgetClass, nullptr, 0, override_initialize, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr};
WidgetClass overrideShellWidgetClass = &override_class;

// --- XmMenuShell -------------------------------------------------------------------

static XmMenuShellPart *menushell_part(Widget w) {
  return static_cast<XmMenuShellPart *>(XtFindClassPart(w, "XmMenuShell"));
}

// Gives the address of the field, so that one lookup serves both reading and replacing. Null means
// the id is no font list of this class, which the set and get methods pass on as 0.
static XmFontListRec **menushell_list(XmMenuShellPart *p, XtResourceId id) {
  return id == XmNbuttonFontList    ? &p->button_font_list
         : id == XmNdefaultFontList ? &p->default_font_list
         : id == XmNlabelFontList   ? &p->label_font_list
                                    : nullptr;
}

static int menushell_initialize(Widget w) {
  XmMenuShellPart *p = menushell_part(w);
  // Only the button and label lists are handed over to be inherited; default_font_list stays as it
  // was until it is set as a resource.
  XtInheritFontLists(w, &p->button_font_list, &p->label_font_list, nullptr);
  return 1;
}

static unsigned menushell_set_values(Widget, void *part, XtResourceId id, XtArgVal v) {
  XmFontListRec **list = menushell_list(static_cast<XmMenuShellPart *>(part), id);
  if (!list)
    return 0;
  // Goes through the same helper that menushell_destroy calls with 0 to drop a list; a plain
  // assignment would leave the old list unhandled.
  XtReplaceFontList(list, v);
  return 1;
}

static int menushell_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XmFontListRec **list = menushell_list(static_cast<XmMenuShellPart *>(part), id);
  if (!list)
    return 0;
  // This is the pointer the shell itself holds, so a later set or the shell's destruction makes it
  // stale for the caller.
  XtStorePointer(a, *list);
  return 1;
}

static void menushell_destroy(Widget w) {
  XmMenuShellPart *p = menushell_part(w);
  XtReplaceFontList(&p->button_font_list, 0);
  XtReplaceFontList(&p->default_font_list, 0);
  XtReplaceFontList(&p->label_font_list, 0);
}

// Menus are Win32 menus: the shell has no window.
static int menushell_realize(Widget) { return 1; }

// With no window to show, the shell passes managing and popping up on to the menu that is its
// child. Only for an insertion does the result vary: it says whether the child is accepted.
static int menushell_update(Widget w, int code, Widget child) {
  switch (code) {
  case XtUpdateInsertChild:
    // The first child arrives while the count is still 0 and is accepted; a second finds 1 and is
    // refused.
    return w->num_children == 0 ? 1 : 0;
  case XtUpdateManage:
  case XtUpdatePopup: {
    // A call about the shell itself, or with no child named, means its first child. An empty shell
    // has no target, and the request then counts as done.
    Widget target = child && child != w ? child : w->first_child;
    if (target)
      XtPopup(target, 0);
    return 1;
  }
  case XtUpdateUnmanage:
  case XtUpdatePopdown: {
    // Chosen by the same rule as for popping up, so that hiding reaches the menu that was shown.
    Widget target = child && child != w ? child : w->first_child;
    if (target)
      XtPopdown(target);
    return 1;
  }
  default:
    return 1;
  }
}

static _WidgetClassRec menushell_class = {"XmMenuShell", &override_class, nullptr, sizeof(XmMenuShellPart),
                                          menushell_initialize, menushell_destroy, menushell_set_values,
                                          menushell_get_values, nullptr, menushell_realize, nullptr, nullptr,
                                          nullptr, nullptr, menushell_update};
WidgetClass xmMenuShellWidgetClass = &menushell_class;

// --- TransientShell ------------------------------------------------------------------

static unsigned transient_set_values(Widget, void *part, XtResourceId id, XtArgVal v) {
  // Returning 0 leaves any other resource unclaimed by this class.
  if (id != XtNtransientFor)
    return 0;
  // Only the pointer is recorded here; an existing window is not touched.
  static_cast<XtTransientShellPart *>(part)->transient_for = reinterpret_cast<Widget>(v);
  return 1;
}

static int transient_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  if (id != XtNtransientFor)
    return 0;
  XtStorePointer(a, static_cast<XtTransientShellPart *>(part)->transient_for);
  return 1;
}

static _WidgetClassRec transient_class = {"TransientShell", vendorShellWidgetClass, nullptr,
                                          sizeof(XtTransientShellPart), nullptr, nullptr, transient_set_values,
                                          transient_get_values, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr};
WidgetClass transientShellWidgetClass = &transient_class;

// --- XmDialogShell ---------------------------------------------------------------------

static XmDialogShellPart *dialog_part(Widget w) {
  return static_cast<XmDialogShellPart *>(XtFindClassPart(w, "XmDialogShell"));
}

static int dialog_initialize(Widget w) {
  // In Motif, XmUNMAP means that closing the window from its frame hides the dialog and does not
  // destroy it, so it can be shown again.
  XtVendorShellPartOf(w)->delete_response = XmUNMAP;
  XtWMShellPart *wm = XtWMShellPartOf(w);
  wm->input = 1;
  wm->transient = 1;
  return 1;
}

// Map and unmap of the shell's window reach its child's callbacks; the
// window's least size is the dialog's.
static int dialog_event(Widget w, XEvent *event) {
  // This message arrives as a raw Win32 one, whose lParam points to a MINMAXINFO to be filled in
  // place before the handler returns.
  if (event->type == XtOtherMessage && event->xany.msg.message == WM_GETMINMAXINFO) {
    XtShellLeastSize(w, event->xany.msg.hwnd, reinterpret_cast<MINMAXINFO *>(event->xany.msg.lParam));
    return 1;
  }
  if (event->type != MapNotify && event->type != UnmapNotify)
    return 0;
  Widget child = w->first_child;
  const XtResourceId id = event->type == MapNotify ? XmNmapCallback : XmNunmapCallback;
  // In Xt's callback status, 2 means that the list has entries, while 0 means no such list and 1
  // an empty one. The struct is therefore built only when someone will receive it.
  if (child && XtHasCallbacks(child, id) == 2) {
    XmAnyCallbackStruct cbs = {event->type == MapNotify ? XmCR_MAP : XmCR_UNMAP, event};
    XtCallCallbacks(child, id, &cbs);
  }
  return 1;
}

// dialog_update neither fits nor pops up or down the shell when the managed widget is one of
// these.
static bool xm_is_selection_box(Widget w) {
  return xm_has_class(w, "XmFileSelectionBox") || xm_has_class(w, "XqmFontSelection");
}

// The shell takes the size its child has laid itself out to, or the size
// the child prefers when that is larger: a shell realized at its own size
// would ask its child for a layout within that size and show a collapsed
// window.
static void dialog_fit_child(Widget shell, Widget child) {
  if (!child || child->being_destroyed)
    return;
  XtWidgetGeometry preferred = {};
  XtQueryGeometry(child, nullptr, &preferred);
  // Each direction takes its own maximum: a child of 200 by 100 that prefers 300 by 80 ends at 300
  // by 100.
  const Dimension width = preferred.width > child->width ? preferred.width : child->width;
  const Dimension height = preferred.height > child->height ? preferred.height : child->height;
  // A child with no extent yet would collapse the shell, so both keep their sizes.
  if (width <= 0 || height <= 0)
    return;
  // The child is sized last, so it ends at exactly this size whatever the shell's own resize did
  // to it.
  XtResizeWidget(shell, width, height, shell->border_width);
  XtResizeWidget(child, width, height, child->border_width);
}

// Calls come either for the shell itself or for its child. Saving focus and switching modality
// belong to the shell's own calls, apart from a popup, which saves focus in both cases; managing
// the child fits the shell to it and pops the shell up.
static int dialog_update(Widget w, int code, Widget child) {
  const bool self = !child || child == w;
  const Widget managed = self ? w : child;
  switch (code) {
  case XtUpdateInsertChild:
    return w->num_children == 0 ? 1 : 0;
  case XtUpdatePopup:
  case XtUpdateManage:
    // A popup overwrites the saved focus, while managing the shell keeps one already saved. It is
    // read before modality disables other windows, since the focus may move after that.
    if (code == XtUpdatePopup || (self && !w->saved_focus))
      w->saved_focus = GetFocus();
    if (self)
      XmDialogShellModality(w, 1);
    if (code == XtUpdateManage && !xm_is_selection_box(managed)) {
      // The fit comes before the popup, so the window first appears at its final size.
      if (!self)
        dialog_fit_child(w, child);
      XtPopup(w, 0);
    }
    return 1;
  case XtUpdatePopdown:
  case XtUpdateUnmanage:
    if (self)
      XmDialogShellModality(w, 0);
    // Unmanaging the child hides the whole dialog. A plain popdown does not call XtPopdown again,
    // as it is already under way.
    if (code == XtUpdateUnmanage && !xm_is_selection_box(managed))
      XtPopdown(w);
    return 1;
  default:
    return 1;
  }
}

// A dialog destroyed while shown gives back what its modality took.
static void dialog_destroy(Widget w) {
  XmDialogShellPart *p = dialog_part(w);
  // modal_on is set for each shown dialog, modeless ones included, and cleared when modality is
  // switched off, so a dialog already popped down skips this.
  if (p && p->modal_on)
    XmDialogShellModality(w, 0);
}

static _WidgetClassRec dialog_class = {"XmDialogShell", &transient_class, nullptr, sizeof(XmDialogShellPart),
                                       dialog_initialize, dialog_destroy, nullptr, nullptr, nullptr, nullptr,
                                       dialog_event, nullptr, nullptr, nullptr, dialog_update};
WidgetClass xmDialogShellWidgetClass = &dialog_class;

// --- Modality -------------------------------------------------------------------------

static Widget xm_parent_shell(Widget w) {
  // The search starts above w, so a shell never finds itself; null means that no shell encloses
  // it.
  for (Widget p = w ? w->parent : nullptr; p; p = p->parent)
    if (XtShellPartOf(p))
      return p;
  return nullptr;
}

static void xm_enable(Widget shell, bool enable) {
  // A shell not yet realized has no window, and there is nothing to switch.
  HWND hwnd = XtWidgetHwnd(shell);
  if (hwnd)
    EnableWindow(hwnd, enable ? TRUE : FALSE);
}

static int xm_dialog_style(Widget child) {
  if (!xm_has_class(child, "XmBulletinBoard"))
    return 1; // no bulletin board: modeless
  // Starting from zero and masking to the low byte gives the same result whether the get stores
  // one byte or a whole word.
  XtArgVal style = 0;
  Arg arg = {XmNdialogStyle, reinterpret_cast<XtArgVal>(&style)};
  XtGetValues(child, &arg, 1);
  return static_cast<int>(style & 0xFF);
}

// Called with 1 when the dialog is shown and 0 when it goes; the second call walks the same
// widgets and undoes the first. Styles 1 and 5 leave other windows alone, style 2 blocks the
// parent shell, the top shell and the other popups, and the remaining values block just the parent
// shell.
void XmDialogShellModality(Widget shell, int shown) {
  if (!shell)
    return;
  const bool on = shown != 0;
  if (XtWidgetHwnd(shell) && shell->sensitive)
    xm_enable(shell, on);
  const int style = xm_dialog_style(shell->first_child);
  XmDialogShellPart *own = dialog_part(shell);
  if (own)
    own->modal_on = on;
  if (style != 1 && style != 5) {
    Widget parent = xm_parent_shell(shell);
    // An insensitive shell is skipped in both directions, so hiding the dialog does not enable a
    // window that the program itself has turned off.
    if (parent && parent != shell && parent->sensitive)
      xm_enable(parent, !on);
    if (own)
      own->disabled_shell = on ? parent : nullptr;
    // The dialog remembers whom it disabled, to give it back if it goes.
    if (XmBulletinBoardPart *board = XmBulletinBoardPartOf(shell->first_child))
      board->disabled_owner = on ? parent : nullptr;
  }
  if (style == 2) {
    Widget root = shell;
    while (root->parent)
      root = root->parent;
    // The topmost widget counts only if it is a shell other than this one. It may be the parent
    // shell handled above, in which case the same state is simply set twice.
    if (root != shell && XtShellPartOf(root) && root->sensitive)
      xm_enable(root, !on);
    // The other popups are looked up on the root's first child, so shells hung on other widgets
    // are not reached.
    for (Widget p = root->first_child ? root->first_child->popup_list : nullptr; p; p = p->next_popup) {
      if (p == shell || !XtShellPartOf(p) || !p->sensitive)
        continue;
      xm_enable(p, !on);
      if (XmDialogShellPart *other = dialog_part(p))
        other->disabled_shell = nullptr;
    }
  }
  // This has to come last: Win32 refuses the focus to a disabled window, and the owner has only
  // now been enabled again.
  if (!on && shell->saved_focus) {
    HWND focus = shell->saved_focus;
    // Cleared before SetFocus, which sends messages at once and may lead back here; an empty field
    // also lets the next managing save a new focus.
    shell->saved_focus = nullptr;
    // The window that had the focus may have been destroyed while the dialog was up.
    if (IsWindow(focus))
      SetFocus(focus);
  }
}

// --- Creation functions -------------------------------------------------------------------

Widget XmCreateDialogShell(Widget parent, const char *name, ArgList args, Cardinal n) {
  // Creation alone shows nothing: the shell pops up through dialog_update once it or its child is
  // managed.
  return XtCreateWidget(name, xmDialogShellWidgetClass, parent, args, n);
}

Widget XmCreateMenuShell(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmMenuShellWidgetClass, parent, args, n);
}
