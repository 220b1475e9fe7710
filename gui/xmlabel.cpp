// Labels and buttons: the label (a "STATIC" control, a plain window for a
// pixmap), the push, toggle and owner-drawn buttons ("BUTTON" controls),
// the cascade button (a menu item only) and the separator, each also as a
// gadget record with the same parts and operations. Under a menu row
// column none of them has a window: the label part then carries the menu
// item (text, mnemonic, accelerator text, menu handle and flags). Also the
// process-wide armed menu buttons and the drawn buttons' shared pens.
#include "xtintern.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Process-wide state (one thread).
Widget armed_push;
// The toggle whose menu item was last highlighted, set on WM_MENUSELECT and cleared by its command
// or its destruction. While it is set, toggle_event knows the arm callbacks have already run and
// does not run them again for the command.
Widget armed_toggle;
// One set of pens serves all drawn buttons. The pens belong to the colours stored beside them, so
// painting a button with other colours rebuilds the set, and the last drawn-button window to be
// destroyed frees it.
struct PenCache {
  HPEN pens[XM_PEN_COUNT];
  COLORREF colours[XM_PEN_COUNT];
  int valid;
  int windows; // drawn-button windows alive
} pen_cache;
// Backing store for the pointer that XmMenuItemTextOf returns. The next call for any widget
// overwrites it, so a caller must use or copy the text before asking for another.
std::string menu_text;

// --- Parts and classes -------------------------------------------------------

void *either_part(Widget w, const char *a, const char *b) {
  // Widget and gadget classes hold the same part struct under two class names, so the second name
  // is tried when the first is not found. The result is null when the widget has neither.
  void *p = XtFindClassPart(w, a);
  return p ? p : XtFindClassPart(w, b);
}

// An exact match that does not look at superclasses: a push button is not a label here, although
// its class derives from the label's. Several branches below depend on that.
bool class_is(Widget w, WidgetClass c) { return w && w->widget_class == c; }
bool is_push_class(Widget w) { return class_is(w, xmPushButtonWidgetClass) || class_is(w, xmPushButtonGadgetClass); }
bool is_toggle_class(Widget w) {
  return class_is(w, xmToggleButtonWidgetClass) || class_is(w, xmToggleButtonGadgetClass);
}

// A row column with a menu handle makes its children menu items. The realize functions test this
// first and report success without creating a window, while the item's text and state go through
// the label part.
bool in_menu(Widget w) {
  Widget p = w ? w->parent : nullptr;
  return p && p->menu && XtFindClassPart(p, "XmRowColumn");
}

// Asks the parent through its resource, since its part is not accessed here. The variable starts
// at zero and only the low byte is tested, so the answer holds even when the get stores a single
// byte.
bool radio_parent(Widget w) {
  Widget p = w ? w->parent : nullptr;
  if (!p || !XtFindClassPart(p, "XmRowColumn"))
    return false;
  XtArgVal radio = 0;
  Arg arg = {XmNradioBehavior, reinterpret_cast<XtArgVal>(&radio)};
  XtGetValues(p, &arg, 1);
  return (radio & 0xFF) != 0;
}

// Falls back to the widget's name when there is no label part, no label string or no text in it,
// so callers can take the length without a null test.
const char *label_text(Widget w, XmLabelPart *p) {
  const char *text = p && p->label_string ? XmStringGetTextStatic(p->label_string) : nullptr;
  return text ? text : w->name;
}

XFontStruct *label_font(XmLabelPart *p) { return XmFontListGetDefaultFont(p->font_list); }

// Callback list resources: read-only for set, the list's address for get.
struct ListField {
  // Pairs a callback resource with the offset of its list inside a part, so one set of helpers can
  // find, read and free the lists of every button class.
  XtResourceId id;
  size_t offset;
};

// Returns the address of the list field, not the list itself. Null means the resource is not a
// callback list of this part, and the callers then try the plain fields.
XtCallbackList *list_of(const ListField *fields, size_t n, void *part, XtResourceId id) {
  for (size_t i = 0; i < n; i++)
    if (fields[i].id == id)
      return reinterpret_cast<XtCallbackList *>(static_cast<char *>(part) + fields[i].offset);
  return nullptr;
}

// A nonzero result means the resource was recognised. Trying to set a callback list also returns
// 1, after a warning, because the resource is known even though its value is left alone.
unsigned set_list_or_plain(Widget w, const ListField *lists, size_t nl, const XtPlainField *fields, size_t nf,
                           void *part, XtResourceId id, XtArgVal v) {
  if (list_of(lists, nl, part, id)) {
    XtWarnReadOnly(w, id);
    return 1;
  }
  return XtPlainSetValue(fields, nf, part, id, v);
}

// For a callback list the caller receives the address of the field in the part, so changes made
// through that pointer act on the widget's live list.
int get_list_or_plain(const ListField *lists, size_t nl, const XtPlainField *fields, size_t nf, void *part,
                      XtResourceId id, XtArgVal a) {
  if (XtCallbackList *list = list_of(lists, nl, part, id)) {
    XtStorePointer(a, list);
    return 1;
  }
  return XtPlainGetValue(fields, nf, part, id, a);
}

void free_lists(const ListField *lists, size_t n, void *part) {
  for (size_t i = 0; i < n; i++)
    XtFreeCallbackList(reinterpret_cast<XtCallbackList *>(static_cast<char *>(part) + lists[i].offset));
}

// An empty list is skipped here, so the event handlers can pass whatever the part holds.
void call_list(Widget w, XtCallbackList list, void *data) {
  if (list)
    XtCallCallbackList(w, list, data);
}

// --- Label sizes --------------------------------------------------------------------

int vertical_allowance() { return XtGetPlatform() && XtGetPlatform()->new_shell ? 2 : 8; }

// Sizes a push button from its text, font and border, without using the margins. For text 40 wide,
// average character width 6, ascent 10 and descent 3 under the new shell, the rectangle starts as
// 40 by 15. If the border adds 2 on each side, the result is 12 + 44 = 56 wide and 19 high.
void push_size(Widget w, XmLabelPart *p, int *width, int *height) {
  XFontStruct *font = label_font(p);
  const char *text = label_text(w, p);
  int direction = 0, ascent = 0, descent = 0;
  XCharStruct overall = {};
  XTextExtents(font, text, static_cast<int>(std::strlen(text)), &direction, &ascent, &descent, &overall);
  RECT r = {0, 0, overall.width, ascent + descent + vertical_allowance()};
  const int new_shell = XtGetPlatform() ? XtGetPlatform()->new_shell : 0;
  // Grows the rectangle outwards by the border, moving left and top below zero. This is why the
  // size is taken afterwards as right minus left and bottom minus top.
  AdjustWindowRectEx(&r, WS_BORDER, FALSE, new_shell ? WS_EX_CLIENTEDGE : 0);
  const int average = font ? font->avg_bounds.width : 0;
  *width = 2 * average + (r.right - r.left);
  *height = r.bottom - r.top;
}

// Adds the margins to the measured string. margin_width and margin_height count once, so with the
// defaults of 2 and no other margins a string of 40 by 13 gives 42 by 15. label_resize counts the
// height the same way, and the two must stay in step.
void extent_size(XmLabelPart *p, int *width, int *height) {
  Dimension w = 0, h = 0;
  XmStringExtent(p->font_list, p->label_string, &w, &h);
  *width = p->margin_left + p->margin_right + p->margin_width + w;
  *height = p->margin_top + p->margin_bottom + p->margin_height + h;
}

// --- Menu items ----------------------------------------------------------------------

bool is_help_widget(Widget w) {
  // Only the row column knows which child is its help item, so it is asked through the resource.
  // Outside a row column the answer is false.
  Widget p = w->parent;
  if (!p || !XtFindClassPart(p, "XmRowColumn"))
    return false;
  Widget help = nullptr;
  Arg arg = {XmNmenuHelpWidget, reinterpret_cast<XtArgVal>(&help)};
  XtGetValues(p, &arg, 1);
  return help == w;
}

// Puts the widget's text into its control or its menu item.
void show_text(Widget w, XmLabelPart *p) {
  // A widget with a window shows the bare label text. The mnemonic and accelerator text are only
  // put into menu items, further down.
  if (HWND hwnd = XtWidgetHwnd(w)) {
    XtSetControlText(hwnd, label_text(w, p));
    return;
  }
  // An unmanaged item has no position in the menu, so nothing is changed; the new text stays in
  // the label part.
  if (!p->item_menu || !w->managed)
    return;
  // The menu position is the index among the managed children, so the menu must hold its items in
  // exactly that order. Addressing by position also reaches pop-up items, whose id is a menu
  // handle.
  int position = XtManagedChildIndex(w->parent, w);
  if (position < 0)
    return;
  // A cascade button bound to a sub-menu keeps that menu's handle in item_id, which ModifyMenu
  // expects together with MF_POPUP. Other items have 0 there and use their command id.
  const UINT_PTR id = p->item_id ? p->item_id : w->command_id;
  // ModifyMenu replaces the item's flags as well as its text. Passing item_flags keeps a greyed
  // item grey and a pop-up item a pop-up.
  ModifyMenuA(p->item_menu, static_cast<UINT>(position), p->item_flags | MF_BYPOSITION, id, XmMenuItemTextOf(w));
}

} // namespace

// Also works for the buttons, since their classes derive from the label classes. A separator has
// no label part and gives null.
XmLabelPart *XmLabelPartOf(Widget w) { return static_cast<XmLabelPart *>(either_part(w, "XmLabel", "XmLabelGadget")); }
XmPushButtonPart *XmPushButtonPartOf(Widget w) {
  return static_cast<XmPushButtonPart *>(either_part(w, "XmPushButton", "XmPushButtonGadget"));
}
XmCascadeButtonPart *XmCascadeButtonPartOf(Widget w) {
  return static_cast<XmCascadeButtonPart *>(either_part(w, "XmCascadeButton", "XmCascadeButtonGadget"));
}
XmToggleButtonPart *XmToggleButtonPartOf(Widget w) {
  return static_cast<XmToggleButtonPart *>(either_part(w, "XmToggleButton", "XmToggleButtonGadget"));
}
XmDrawnButtonPart *XmDrawnButtonPartOf(Widget w) {
  return static_cast<XmDrawnButtonPart *>(XtFindClassPart(w, "XmDrawnButton"));
}
// One lookup is enough because the widget and gadget records of the separator carry the same class
// name.
XmSeparatorPart *XmSeparatorPartOf(Widget w) { return static_cast<XmSeparatorPart *>(XtFindClassPart(w, "XmSeparator")); }

int XmIsMenuItem(Widget w) { return in_menu(w) ? 1 : 0; }

const char *XmMenuItemTextOf(Widget w) {
  XmLabelPart *p = XmLabelPartOf(w);
  // Separators end here: they can be menu children but have no label part, so their text is empty
  // rather than null.
  if (!p)
    return "";
  const char *accel = p->accelerator_text ? XmStringGetTextStatic(p->accelerator_text) : nullptr;
  std::string accel_copy = accel ? accel : ""; // the static text is overwritten below
  menu_text = XmMenuItemText(label_text(w, p), is_help_widget(w), p->mnemonic, accel_copy.c_str());
  return menu_text.c_str();
}

Widget XmArmedMenuPushButton(void) { return armed_push; }
Widget XmArmedMenuToggleButton(void) { return armed_toggle; }
// Null for an index out of range or before any frame has been drawn. The cache keeps ownership:
// callers must not delete the pen or hold on to it, because a draw with other colours destroys it.
HPEN XmDrawnButtonPen(int pen) { return pen >= 0 && pen < XM_PEN_COUNT && pen_cache.valid ? pen_cache.pens[pen] : nullptr; }

// --- Label ------------------------------------------------------------------------------

namespace {

// Resources that are stored as they come. Strings, font lists and the accelerator are left out
// because they own memory or are registered elsewhere, so label_set_values and label_get_values
// treat them one by one.
const XtPlainField label_fields[] = {
    XT_FIELD(XmLabelPart, XmNlabelInsensitivePixmap, label_insensitive_pixmap),
    XT_FIELD(XmLabelPart, XmNlabelType, label_type),
    XT_FIELD(XmLabelPart, XmNrecomputeSize, recompute_size),
    XT_FIELD(XmLabelPart, XmNstringDirection, string_direction),
    XT_FIELD(XmLabelPart, XmNmnemonic, mnemonic),
    XT_FIELD(XmLabelPart, XmNalignment, alignment),
    XT_FIELD(XmLabelPart, XmNlabelPixmap, label_pixmap),
    XT_FIELD(XmLabelPart, XmNmarginBottom, margin_bottom),
    XT_FIELD(XmLabelPart, XmNmarginHeight, margin_height),
    XT_FIELD(XmLabelPart, XmNmarginLeft, margin_left),
    XT_FIELD(XmLabelPart, XmNmarginRight, margin_right),
    XT_FIELD(XmLabelPart, XmNmarginTop, margin_top),
    XT_FIELD(XmLabelPart, XmNmarginWidth, margin_width),
};

// The resources that enter extent_size, whose change therefore asks for a new size.
bool is_margin(XtResourceId id) {
  return id == XmNmarginBottom || id == XmNmarginHeight || id == XmNmarginLeft || id == XmNmarginRight ||
         id == XmNmarginTop || id == XmNmarginWidth;
}

// The copy is made before the old string is freed, so passing the string already in the slot
// works. A value of 0 just clears the slot.
void replace_string(XmString *slot, XtArgVal v) {
  XmString copy = v ? XmStringCopy(reinterpret_cast<const unsigned char *>(v)) : nullptr;
  XmStringFree(*slot);
  *slot = copy;
}

// Also runs for widgets of derived classes, hence the test for a push button. It makes the label
// string from the widget's name, takes over a font list and computes a first size. It returns 0
// when no font list could be inherited.
int label_initialize(Widget w) {
  XmLabelPart *p = XmLabelPartOf(w);
  p->label_string = XmStringCreate(w->name, XmFONTLIST_DEFAULT_TAG);
  p->margin_height = p->margin_width = 2;
  // This is the shared constant, not a heap copy. Every place that frees mnemonic_char_set has to
  // test for the default tag first.
  p->mnemonic_char_set = XmFONTLIST_DEFAULT_TAG;
  p->alignment = XmALIGNMENT_CENTER;
  p->label_type = XmSTRING;
  w->traversal_on = 0;
  w->tab_group = 0;
  XmFontListRec *button = nullptr, *label = nullptr;
  Widget from = XtInheritFontLists(w, &button, &label, nullptr);
  // The exact class test means that a push button gadget takes the label font and the label size,
  // and only the widget takes the button ones.
  const bool push = class_is(w, xmPushButtonWidgetClass);
  p->font_list = push ? button : label;
  // Two font lists were handed out but the label keeps one, so the other is released at once.
  XtReplaceFontList(push ? &label : &button, 0);
  // Without a font list the label cannot be measured. What has been set up so far is undone before
  // the failure is reported.
  if (!from) {
    XtReplaceFontList(&p->font_list, 0);
    XmStringFree(p->label_string);
    p->label_string = nullptr;
    return 0;
  }
  w->x = w->y = 0;
  if (push)
    push_size(w, p, &w->width, &w->height);
  else
    extent_size(p, &w->width, &w->height);
  return 1;
}

// Resources with owned memory or outside registration are handled first, one by one, and the rest
// go through the table. It returns 1 for a resource it knows and 0 for one it does not, so a new
// special case must return 1 itself.
unsigned label_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XmLabelPart *p = static_cast<XmLabelPart *>(part);
  if (id == XmNaccelerator) {
    // The old accelerator is withdrawn while its text still exists, since the removal needs that
    // text. Replacing the string first would leave the old key registered.
    if (p->accelerator)
      XtRemoveAccelerator(w, p->accelerator);
    XtReplaceString(&p->accelerator, v);
    if (p->accelerator)
      XtAddAccelerator(w, p->accelerator);
    return 1;
  }
  if (id == XmNacceleratorText) {
    replace_string(&p->accelerator_text, v);
    // Accelerator text appears only in a menu item. A control does not show it, so a widget with a
    // window needs no update.
    if (!XtWidgetHwnd(w))
      show_text(w, p);
    return 1;
  }
  if (id == XmNfontList) {
    XtReplaceFontList(&p->font_list, v);
    // Must follow the replacement, because label_font reads the font list just stored.
    XmSetWidgetFont(w, label_font(p));
    return 1;
  }
  if (id == XmNlabelString) {
    replace_string(&p->label_string, v);
    show_text(w, p);
    // Only marks the size as stale. label_recompute clears the mark later and asks the parent for
    // the preferred size.
    w->pending_geometry |= XmLabelRecomputeSize;
    return 1;
  }
  if (id == XmNmnemonicCharSet) {
    // The default tag is a shared constant and must not reach free; any other value is a copy made
    // by XtNewString below.
    if (p->mnemonic_char_set && !XmIsDefaultTag(p->mnemonic_char_set))
      std::free(p->mnemonic_char_set);
    p->mnemonic_char_set = XtNewString(reinterpret_cast<const char *>(v));
    return 1;
  }
  if (!XtPlainSetValue(label_fields, XtNumber(label_fields), part, id, v))
    return 0;
  // The mnemonic is part of the composed menu text, so a menu item is rewritten. A control shows
  // only the label text and stays as it is.
  if (id == XmNmnemonic && !XtWidgetHwnd(w))
    show_text(w, p);
  if (is_margin(id))
    w->pending_geometry |= XmLabelRecomputeSize;
  // The exact classes matter: the low style bits select the text alignment on a STATIC control but
  // the kind of button on a BUTTON control, so buttons must not get here.
  if (id == XmNalignment && (class_is(w, xmLabelWidgetClass) || class_is(w, xmLabelGadgetClass))) {
    if (HWND hwnd = XtWidgetHwnd(w)) {
      // The old alignment has to be cleared before the new one is set. Going from SS_CENTER (1) to
      // SS_RIGHT (2) without the mask would give 3, which is SS_ICON, another kind of control.
      LONG style = GetWindowLongA(hwnd, GWL_STYLE) & ~static_cast<LONG>(SS_TYPEMASK);
      style |= p->alignment == XmALIGNMENT_CENTER ? SS_CENTER : p->alignment == XmALIGNMENT_END ? SS_RIGHT : SS_LEFT;
      SetWindowLongA(hwnd, GWL_STYLE, style);
      // Changing the style bits does not repaint the control by itself, so the new alignment would
      // not show until something else caused a repaint.
      InvalidateRect(hwnd, nullptr, TRUE);
    }
  }
  // A new pixmap sets the widget's size to its own through the ordinary resources. A null pixmap,
  // or one without a readable bitmap, leaves the size alone.
  if (id == XmNlabelPixmap && p->label_pixmap) {
    BITMAP bm;
    HBITMAP bitmap = XtPixmapBitmap(p->label_pixmap);
    if (bitmap && GetObjectA(bitmap, sizeof bm, &bm)) {
      Arg size[] = {{XtNwidth, bm.bmWidth}, {XtNheight, bm.bmHeight}};
      XtSetResource(w, &size[0]);
      XtSetResource(w, &size[1]);
    }
  }
  return 1;
}

// The current text: the control's, the menu item's, or the stored one.
XmString current_label_string(Widget w, XmLabelPart *p) {
  // Text read back from a menu is cut to 255 characters plus the terminating null by this buffer.
  char text[256] = "";
  if (HWND hwnd = XtWidgetHwnd(w)) {
    // Read back in the encoding the label was given.
    const char *given = label_text(w, p);
    const std::string shown = XtControlText(hwnd, XtTextIsUtf8(given, static_cast<int>(std::strlen(given))));
    return XmStringCreate(shown.c_str(), XmFONTLIST_DEFAULT_TAG);
  }
  // An item outside a menu, or not currently managed, has no position to read from and falls
  // through to the stored string.
  int position = p->item_menu ? XtManagedChildIndex(w->parent, w) : -1;
  if (position >= 0) {
    GetMenuStringA(p->item_menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return XmStringCreate(text, XmFONTLIST_DEFAULT_TAG);
  }
  return p->label_string ? XmStringCopy(p->label_string) : nullptr;
}

// The accelerator, the accelerator text, the label string and the mnemonic character set are
// handed out as copies that the caller must free. The font list is the widget's own pointer and
// must not be freed.
int label_get_values(Widget w, void *part, XtResourceId id, XtArgVal a) {
  XmLabelPart *p = static_cast<XmLabelPart *>(part);
  if (id == XmNaccelerator)
    XtStorePointer(a, XtNewString(p->accelerator));
  else if (id == XmNacceleratorText)
    XtStorePointer(a, p->accelerator_text ? XmStringCopy(p->accelerator_text) : nullptr);
  else if (id == XmNfontList)
    XtStorePointer(a, p->font_list);
  else if (id == XmNlabelString)
    XtStorePointer(a, current_label_string(w, p));
  else if (id == XmNmnemonicCharSet)
    XtStorePointer(a, XtNewString(p->mnemonic_char_set));
  else
    return XtPlainGetValue(label_fields, XtNumber(label_fields), part, id, a);
  return 1;
}

// Releases what the label part owns and clears each slot as it goes. The accelerator is
// unregistered before its string is freed, since the removal reads that string.
void label_destroy(Widget w) {
  XmLabelPart *p = XmLabelPartOf(w);
  if (p->accelerator) {
    XtRemoveAccelerator(w, p->accelerator);
    std::free(p->accelerator);
    p->accelerator = nullptr;
  }
  if (p->mnemonic_char_set && !XmIsDefaultTag(p->mnemonic_char_set))
    std::free(p->mnemonic_char_set);
  p->mnemonic_char_set = nullptr;
  XtReplaceFontList(&p->font_list, 0);
  replace_string(&p->accelerator_text, 0);
  replace_string(&p->label_string, 0);
}

XtGeometryResult label_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  XmLabelPart *p = XmLabelPartOf(w);
  int width = 0, height = 0;
  // These bits name the dimensions the widget has an opinion on. A pixmap label whose bitmap
  // cannot be read clears them and so expresses no preference.
  unsigned asked = CWWidth | CWHeight;
  if (p->label_type == XmPIXMAP) {
    BITMAP bm;
    HBITMAP bitmap = XtPixmapBitmap(p->label_pixmap);
    if (bitmap && GetObjectA(bitmap, sizeof bm, &bm)) {
      width = bm.bmWidth;
      height = bm.bmHeight;
    } else {
      asked = 0;
    }
  } else if (is_push_class(w)) {
    // Push buttons, gadgets included, are measured with the border formula rather than the
    // margins.
    push_size(w, p, &width, &height);
  } else {
    extent_size(p, &width, &height);
    // Toggles ask for 16 more than a label with the same text: a string 40 wide with the default
    // margin gives 40 + 2 + 16 = 58.
    if (is_toggle_class(w))
      width += 16;
  }
  return XmAnswerGeometry(width, height, proposed, preferred, asked);
}

// Acts only when something changed and a size resource left its mark. Changes that do not affect
// the size cause no request to the parent.
void label_recompute(Widget w, void *, unsigned changed) {
  if (!changed || !(w->pending_geometry & XmLabelRecomputeSize))
    return;
  // Cleared before the request, so that a nested change of values during it does not find the old
  // mark and ask again.
  w->pending_geometry &= ~static_cast<unsigned>(XmLabelRecomputeSize);
  XtMakePreferredResizeRequest(w);
}

// A native control with its text and the label's font.
int create_control(Widget w, const char *win32_class, DWORD style, const char *text) {
  // Separators come through here too and have no label part, so the font may be null and is then
  // passed on as none.
  XmLabelPart *p = XmLabelPartOf(w);
  XFontStruct *font = p ? label_font(p) : nullptr;
  return XtCreateMSWindowText(w, win32_class, style, text ? text : "", font ? font->fid : nullptr);
}

// A menu item needs no window, and 1 reports that as success. Otherwise the result tells whether a
// window was made.
int label_realize(Widget w) {
  if (in_menu(w))
    return 1;
  XmLabelPart *p = XmLabelPartOf(w);
  if (p->label_type == XmPIXMAP) {
    // A pixmap label gets a plain window without a control class, so nothing paints it but the
    // Expose branch of label_event.
    XtCreateMSWindow(w, nullptr, 0);
  } else {
    // Has to agree with the mapping in label_set_values, which changes the same bits on a live
    // control.
    const DWORD align = p->alignment == XmALIGNMENT_CENTER ? SS_CENTER
                        : p->alignment == XmALIGNMENT_END   ? SS_RIGHT
                                                            : SS_LEFT;
    create_control(w, "STATIC", WS_CHILD | align, label_text(w, p));
  }
  return w->window != nullptr;
}

int label_event(Widget w, XEvent *event) {
  if (event->type == ConfigureNotify) {
    // The event is altered in place while 0 is returned, so whoever reads it afterwards sees
    // XtConfigureHandled instead of ConfigureNotify.
    event->type = XtConfigureHandled;
    return 0;
  }
  XmLabelPart *p = XmLabelPartOf(w);
  // Only a pixmap label paints itself; a STATIC control draws its own text. The copy starts at the
  // top left corner and is as large as the widget.
  if (event->type == Expose && p->label_type == XmPIXMAP && p->label_pixmap && w->window) {
    Display *display = w->app ? w->app->display : nullptr;
    GC gc = XCreateGC(display, w->window, 0, nullptr);
    XCopyArea(display, p->label_pixmap, w->window, gc, 0, 0, w->width, w->height, 0, 0);
    XFreeGC(display, gc);
    return 1;
  }
  return 0;
}

// Makes the control just as high as its text and centres it in the widget's area, leaving
// w->height untouched. With height 30, a string 13 high and a margin of 2, the control is 15 high
// and starts (30 - 15) / 2 = 7 below w->y. A widget of height 10 gives -2, so the control then
// starts above it.
void label_resize(Widget w) {
  XmLabelPart *p = XmLabelPartOf(w);
  HWND hwnd = XtWidgetHwnd(w);
  if (!class_is(w, xmLabelWidgetClass) || p->label_type != XmSTRING || !hwnd)
    return;
  const int h = XmStringHeight(p->font_list, p->label_string);
  const int height = p->margin_height + p->margin_top + p->margin_bottom + h;
  SetWindowPos(hwnd, nullptr, w->x == XT_POSITION_UNSET ? 0 : w->x,
               (w->y == XT_POSITION_UNSET ? 0 : w->y) + (w->height - height) / 2, w->width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sensitivity of a menu item; 0 for a notice about a child.
int item_update(Widget w, int code, Widget child, const char *warning) {
  // Tells the caller that a notice about some other widget was not handled here. Null or the
  // widget itself counts as its own.
  if (child && child != w)
    return 0;
  XmLabelPart *p = XmLabelPartOf(w);
  if ((code == XtUpdateInsensitive || code == XtUpdateSensitive) && p && p->item_menu) {
    // The state is kept in item_flags as well as in the menu, because show_text passes these flags
    // whenever it rewrites the item.
    if (code == XtUpdateInsensitive)
      p->item_flags |= MF_GRAYED;
    else
      p->item_flags &= ~static_cast<unsigned>(MF_GRAYED);
    // The item is addressed by its command id, as MF_BYCOMMAND is 0. The mask leaves either
    // MF_GRAYED or 0, which is MF_ENABLED. The call returns -1 when the menu has no such item.
    DWORD r = EnableMenuItem(p->item_menu, w->command_id, p->item_flags & MF_GRAYED);
    if (r == static_cast<DWORD>(-1) && warning)
      XtFormatWarning(w, "%s", warning);
  }
  return 1;
}

// Shared by labels and toggles. A missing menu item goes unreported, while push_update supplies a
// warning text.
int label_update(Widget w, int code, Widget child) { return item_update(w, code, child, nullptr); }

// --- Push button ----------------------------------------------------------------------

const ListField push_lists[] = {
    {XmNactivateCallback, offsetof(XmPushButtonPart, activate_callbacks)},
    {XmNarmCallback, offsetof(XmPushButtonPart, arm_callbacks)},
    {XmNdisarmCallback, offsetof(XmPushButtonPart, disarm_callbacks)},
};
const XtPlainField push_fields[] = {
    XT_FIELD(XmPushButtonPart, XmNarmColor, arm_color),
    XT_FIELD(XmPushButtonPart, XmNarmPixmap, arm_pixmap),
    XT_FIELD(XmPushButtonPart, XmNdefaultButtonShadowThickness, default_button_shadow_thickness),
    XT_FIELD(XmPushButtonPart, XmNfillOnArm, fill_on_arm),
    XT_FIELD(XmPushButtonPart, XmNmultiClick, multi_click),
    XT_FIELD(XmPushButtonPart, XmNshowAsDefault, show_as_default),
};

int push_initialize(Widget w) {
  XmPushButtonPart *p = XmPushButtonPartOf(w);
  w->traversal_on = 1;
  w->tab_group = 1;
  p->fill_on_arm = 1;
  // Outside a menu a double click is reported as two clicks; with 0, push_click always gets a
  // count of 1.
  p->multi_click = in_menu(w) ? 0 : 1;
  return 1;
}

unsigned push_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  unsigned r = set_list_or_plain(w, push_lists, XtNumber(push_lists), push_fields, XtNumber(push_fields), part, id, v);
  // The default look is part of the button style, so a live control is restyled and redrawn at
  // once. Without a window the stored value is enough, because push_realize reads it.
  if (r && id == XmNshowAsDefault)
    if (HWND hwnd = XtWidgetHwnd(w))
      SendMessageA(hwnd, BM_SETSTYLE, v ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  return r;
}

int push_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  return get_list_or_plain(push_lists, XtNumber(push_lists), push_fields, XtNumber(push_fields), part, id, a);
}

void push_destroy(Widget w) {
  free_lists(push_lists, XtNumber(push_lists), XmPushButtonPartOf(w));
  // Keeps XmArmedMenuPushButton from handing out a destroyed widget, and keeps a later widget at
  // the same address from passing as already armed.
  if (armed_push == w)
    armed_push = nullptr;
}

int push_realize(Widget w) {
  if (in_menu(w))
    return 1;
  XmLabelPart *lp = XmLabelPartOf(w);
  XmPushButtonPart *p = XmPushButtonPartOf(w);
  // Measured again from the current text and font, which may have changed since initialisation.
  // This replaces whatever width and height were set before.
  push_size(w, lp, &w->width, &w->height);
  DWORD style = WS_CHILD | WS_TABSTOP | (p->show_as_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  create_control(w, "BUTTON", style, label_text(w, lp));
  return w->window != nullptr;
}

// Arm, activate, disarm of a click or a menu command.
void push_click(Widget w, XmPushButtonPart *p, XEvent *event, int clicks) {
  // One callback record serves all three calls, with only the reason changed between them. The arm
  // callbacks are skipped when highlighting the menu item has already run them. armed_push is
  // cleared last, so the callbacks can still ask which item is armed.
  XmPushButtonCallbackStruct cbs = {XmCR_ARM, event, clicks};
  if (armed_push != w)
    call_list(w, p->arm_callbacks, &cbs);
  cbs.reason = XmCR_ACTIVATE;
  call_list(w, p->activate_callbacks, &cbs);
  cbs.reason = XmCR_DISARM;
  call_list(w, p->disarm_callbacks, &cbs);
  armed_push = nullptr;
}

int push_event(Widget w, XEvent *event) {
  XmPushButtonPart *p = XmPushButtonPartOf(w);
  const XtWin32Message &m = event->xany.msg;
  // A key press is a KeyPress event; the other messages come as type 35.
  if (event->type != XtOtherMessage && !(event->type == KeyPress && m.message == WM_KEYDOWN))
    return 0;
  XmPushButtonCallbackStruct cbs = {XmCR_ACTIVATE, event, 1};
  switch (m.message) {
  case WM_KEYDOWN:
    // Return activates the button directly, without arm or disarm callbacks. Other keys are left
    // unhandled.
    if (m.wParam != VK_RETURN)
      return 0;
    call_list(w, p->activate_callbacks, &cbs);
    return 1;
  case WM_COMMAND: {
    const int code = HIWORD(m.wParam);
    // A WM_COMMAND with no control handle and a high word of 1 comes from an accelerator key. Only
    // activation is reported, and only while the widget is sensitive, but the message counts as
    // handled either way.
    if (m.lParam == 0 && code == 1) {
      if (w->sensitive)
        call_list(w, p->activate_callbacks, &cbs);
      return 1;
    }
    // The button notifications 1 to 4, BN_PAINT to BN_DISABLE, are not clicks. Menu commands and
    // BN_CLICKED arrive with 0 and go on to push_click.
    if (code >= 1 && code <= 4)
      return 0;
    // Code 5 is BN_DOUBLECLICKED. It gives a count of 2 when multi_click is 1, and any other
    // combination gives 1.
    push_click(w, p, event, code == 5 && p->multi_click == 1 ? 2 : 1);
    return 1;
  }
  case WM_MENUSELECT:
    if (armed_push) {
      cbs.reason = XmCR_DISARM;
      call_list(w, p->disarm_callbacks, &cbs);
    }
    cbs.reason = XmCR_ARM;
    call_list(w, p->arm_callbacks, &cbs);
    // Remembered so that the command following the highlight does not run the arm callbacks a
    // second time.
    armed_push = w;
    return 1;
  default:
    return 0;
  }
}

int push_update(Widget w, int code, Widget child) {
  return item_update(w, code, child, "EnableMenuItem(): not found");
}

// --- Cascade button -------------------------------------------------------------------

const ListField cascade_lists[] = {
    {XmNactivateCallback, offsetof(XmCascadeButtonPart, activate_callbacks)},
    {XmNcascadingCallback, offsetof(XmCascadeButtonPart, cascading_callbacks)},
};
const XtPlainField cascade_fields[] = {
    XT_FIELD(XmCascadeButtonPart, XmNcascadePixmap, cascade_pixmap),
    XT_FIELD(XmCascadeButtonPart, XmNmappingDelay, mapping_delay),
    XT_FIELD(XmCascadeButtonPart, XmNsubMenuId, sub_menu_id),
};

int cascade_initialize(Widget w) {
  w->traversal_on = 1;
  XmCascadeButtonPartOf(w)->mapping_delay = 180;
  return 1;
}

// A cascade button exists only as a menu item, so realizing it succeeds without a window.
int no_window(Widget) { return 1; }

// Binds the sub-menu S: the item becomes a pop-up of S's menu.
void bind_sub_menu(Widget w, Widget sub) {
  XmLabelPart *lp = XmLabelPartOf(w);
  const bool row_column = sub && XtFindClassPart(sub, "XmRowColumn");
  if (row_column)
    XmRowColumnSetPostingCascade(sub, w);
  // With MF_POPUP Windows takes the sub-menu's handle in place of a command id, so the handle is
  // stored as the item id. Anything that is not a row column unbinds the item and gives 0.
  lp->item_id = row_column ? reinterpret_cast<uintptr_t>(sub->menu) : 0;
  if (lp->item_id)
    lp->item_flags |= MF_POPUP;
  else
    lp->item_flags &= ~static_cast<unsigned>(MF_POPUP);
  // An item not yet in a menu keeps only the new id and flags; there is nothing to modify yet.
  int position = lp->item_menu && w->managed ? XtManagedChildIndex(w->parent, w) : -1;
  if (position < 0)
    return;
  char text[256] = "";
  // ModifyMenu replaces the whole item, text included, so the present text is read first and put
  // back.
  GetMenuStringA(lp->item_menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
  if (lp->item_id)
    ModifyMenuA(lp->item_menu, static_cast<UINT>(position), MF_BYPOSITION | MF_POPUP, lp->item_id, text);
  else
    ModifyMenuA(lp->item_menu, static_cast<UINT>(position), MF_BYPOSITION, w->command_id, text);
}

unsigned cascade_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  unsigned r =
      set_list_or_plain(w, cascade_lists, XtNumber(cascade_lists), cascade_fields, XtNumber(cascade_fields), part, id, v);
  // Runs after the value has been stored, so the part and the menu item refer to the same
  // sub-menu.
  if (r && id == XmNsubMenuId)
    bind_sub_menu(w, reinterpret_cast<Widget>(v));
  return r;
}

int cascade_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  return get_list_or_plain(cascade_lists, XtNumber(cascade_lists), cascade_fields, XtNumber(cascade_fields), part, id,
                           a);
}

void cascade_destroy(Widget w) {
  XmCascadeButtonPart *p = XmCascadeButtonPartOf(w);
  // The sub-menu was told of this widget in bind_sub_menu. That link is dropped here so it does
  // not keep a pointer to a destroyed cascade button.
  XmRowColumnForgetCascade(p->sub_menu_id, w);
  free_lists(cascade_lists, XtNumber(cascade_lists), p);
}

// Cascade buttons and separators react to no notice. The result only separates their own notices
// (1) from those about a child (0).
int child_update(Widget, int, Widget child) { return child ? 0 : 1; }

// --- Toggle button --------------------------------------------------------------------

const ListField toggle_lists[] = {
    {XmNarmCallback, offsetof(XmToggleButtonPart, arm_callbacks)},
    {XmNdisarmCallback, offsetof(XmToggleButtonPart, disarm_callbacks)},
    {XmNvalueChangedCallback, offsetof(XmToggleButtonPart, value_changed_callbacks)},
};
const XtPlainField toggle_fields[] = {
    XT_FIELD(XmToggleButtonPart, XmNfillOnSelect, fill_on_select),
    XT_FIELD(XmToggleButtonPart, XmNindicatorOn, indicator_on),
    XT_FIELD(XmToggleButtonPart, XmNindicatorSize, indicator_size),
    XT_FIELD(XmToggleButtonPart, XmNselectColor, select_color),
    XT_FIELD(XmToggleButtonPart, XmNselectInsensitivePixmap, select_insensitive_pixmap),
    XT_FIELD(XmToggleButtonPart, XmNselectPixmap, select_pixmap),
    XT_FIELD(XmToggleButtonPart, XmNspacing, spacing),
    XT_FIELD(XmToggleButtonPart, XmNvisibleWhenOff, visible_when_off),
    XT_FIELD(XmToggleButtonPart, XmNset, set),
};

int toggle_initialize(Widget w) {
  XmToggleButtonPart *p = XmToggleButtonPartOf(w);
  w->traversal_on = 1;
  w->tab_group = 1;
  p->fill_on_select = 1;
  p->indicator_on = 1;
  p->spacing = 4;
  return 1;
}

// Shows the stored state wherever the toggle is visible: as a check mark found by command id in a
// menu, or as the check state of a control. CheckMenuItem returns -1 when the item is not in the
// menu.
void show_check(Widget w, XmToggleButtonPart *p) {
  XmLabelPart *lp = XmLabelPartOf(w);
  if (lp && lp->item_menu) {
    if (CheckMenuItem(lp->item_menu, w->command_id, p->set ? MF_CHECKED : MF_UNCHECKED) == static_cast<DWORD>(-1))
      XtFormatWarning(w, "CheckMenuItem(): failed");
  }
  if (HWND hwnd = XtWidgetHwnd(w))
    SendMessageA(hwnd, BM_SETCHECK, p->set ? BST_CHECKED : BST_UNCHECKED, 0);
}

unsigned toggle_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  unsigned r =
      set_list_or_plain(w, toggle_lists, XtNumber(toggle_lists), toggle_fields, XtNumber(toggle_fields), part, id, v);
  if (!r || id != XmNset)
    return r;
  XmToggleButtonPart *p = static_cast<XmToggleButtonPart *>(part);
  show_check(w, p);
  // Switching a toggle on in a radio group switches the other toggles off. Switching one off
  // changes no sibling.
  if (p->set && radio_parent(w)) {
    for (Widget c = w->parent->first_child; c; c = c->next_sibling) {
      if (c == w || !is_toggle_class(c))
        continue;
      // The field is written directly rather than through the set-values path, so clearing a
      // sibling neither recurses into this function nor runs its callbacks.
      XmToggleButtonPartOf(c)->set = 0;
      if (HWND hwnd = XtWidgetHwnd(c))
        SendMessageA(hwnd, BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
  return r;
}

int toggle_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  return get_list_or_plain(toggle_lists, XtNumber(toggle_lists), toggle_fields, XtNumber(toggle_fields), part, id, a);
}

void toggle_destroy(Widget w) {
  free_lists(toggle_lists, XtNumber(toggle_lists), XmToggleButtonPartOf(w));
  if (armed_toggle == w)
    armed_toggle = nullptr;
}

int toggle_realize(Widget w) {
  if (in_menu(w))
    return 1;
  XmLabelPart *lp = XmLabelPartOf(w);
  XmToggleButtonPart *p = XmToggleButtonPartOf(w);
  // These are the styles without automatic checking: Windows reports the click but leaves the mark
  // alone. toggle_event flips the state, so the automatic styles would change it twice.
  DWORD style = WS_CHILD | WS_TABSTOP | (p->indicator_kind == 1 ? BS_RADIOBUTTON : BS_CHECKBOX);
  // The state may have been set before there was a window to show it, so it is sent to the new
  // control here.
  if (create_control(w, "BUTTON", style, label_text(w, lp)))
    SendMessageA(XtWidgetHwnd(w), BM_SETCHECK, p->set ? BST_CHECKED : BST_UNCHECKED, 0);
  return w->window != nullptr;
}

int toggle_event(Widget w, XEvent *event) {
  if (event->type != XtOtherMessage)
    return 0;
  XmToggleButtonPart *p = XmToggleButtonPartOf(w);
  const XtWin32Message &m = event->xany.msg;
  if (m.message == WM_COMMAND) {
    const int code = HIWORD(m.wParam);
    // As with push buttons, the notifications 1 to 4 are not clicks.
    if (code >= 1 && code <= 4)
      return 0;
    // Clicking the chosen button of a radio group leaves it chosen. The message counts as handled
    // and no callback runs.
    if (radio_parent(w) && p->set)
      return 1;
    // Going through the resource runs toggle_set_values, which updates the mark and clears the
    // radio siblings. The callback record is filled afterwards, so a toggle going from 0 to 1
    // reports 1.
    XtVaSetValues(w, XmNset, static_cast<XtArgVal>(!p->set), 0);
    XmToggleButtonCallbackStruct cbs = {XmCR_ARM, event, p->set};
    // Skipped when WM_MENUSELECT has already armed this item. The order is then value changed,
    // disarm, and armed_toggle is cleared last.
    if (armed_toggle != w)
      call_list(w, p->arm_callbacks, &cbs);
    cbs.reason = XmCR_VALUE_CHANGED;
    call_list(w, p->value_changed_callbacks, &cbs);
    cbs.reason = XmCR_DISARM;
    call_list(w, p->disarm_callbacks, &cbs);
    armed_toggle = nullptr;
    return 1;
  }
  if (m.message == WM_MENUSELECT) {
    XmToggleButtonCallbackStruct cbs = {XmCR_DISARM, event, p->set};
    if (armed_toggle)
      call_list(w, p->disarm_callbacks, &cbs);
    cbs.reason = XmCR_ARM;
    call_list(w, p->arm_callbacks, &cbs);
    armed_toggle = w;
    return 1;
  }
  return 0;
}

// --- Drawn button ----------------------------------------------------------------------

const ListField drawn_lists[] = {
    {XmNactivateCallback, offsetof(XmDrawnButtonPart, activate_callbacks)},
    {XmNarmCallback, offsetof(XmDrawnButtonPart, arm_callbacks)},
    {XmNdisarmCallback, offsetof(XmDrawnButtonPart, disarm_callbacks)},
    {XmNexposeCallback, offsetof(XmDrawnButtonPart, expose_callbacks)},
    {XmNresizeCallback, offsetof(XmDrawnButtonPart, resize_callbacks)},
};
const XtPlainField drawn_fields[] = {
    XT_FIELD(XmDrawnButtonPart, XmNmultiClick, multi_click),
    XT_FIELD(XmDrawnButtonPart, XmNpushButtonEnabled, push_button_enabled),
    XT_FIELD(XmDrawnButtonPart, XmNshadowType, shadow_type),
};

int drawn_initialize(Widget w) {
  XmDrawnButtonPart *p = XmDrawnButtonPartOf(w);
  w->traversal_on = 1;
  w->tab_group = 1;
  p->shadow_type = 2;
  p->push_button_enabled = 1;
  p->multi_click = in_menu(w) ? 0 : 1;
  return 1;
}

unsigned drawn_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  return set_list_or_plain(w, drawn_lists, XtNumber(drawn_lists), drawn_fields, XtNumber(drawn_fields), part, id, v);
}

int drawn_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  return get_list_or_plain(drawn_lists, XtNumber(drawn_lists), drawn_fields, XtNumber(drawn_fields), part, id, a);
}

// Leaves null handles and a cleared valid mark, so the next draw makes new pens. No pen may be
// selected into a device context at this point, as GDI does not delete a selected one.
void free_pens() {
  for (HPEN &pen : pen_cache.pens) {
    if (pen)
      DeleteObject(pen);
    pen = nullptr;
  }
  pen_cache.valid = 0;
}

void drawn_destroy(Widget w) {
  free_lists(drawn_lists, XtNumber(drawn_lists), XmDrawnButtonPartOf(w));
  // Only buttons that got a window were counted. With two of them the first destruction takes the
  // count from 2 to 1 and keeps the pens; the second reaches 0 and frees them.
  if (w->window_made && pen_cache.windows > 0 && --pen_cache.windows == 0)
    free_pens();
}

// Does nothing, where label_recompute would request the preferred size. Changing the label or
// margins of a drawn button therefore does not resize it.
void drawn_recompute(Widget, void *, unsigned) {}

int drawn_realize(Widget w) {
  if (in_menu(w))
    return 1;
  w->x = w->y = 0;
  // The control gets the widget's name, not its label string. With BS_OWNERDRAW Windows paints no
  // text, and the look comes from the frame and the expose callbacks.
  if (!create_control(w, "BUTTON", WS_CHILD | WS_TABSTOP | BS_OWNERDRAW, w->name))
    return 0;
  // Counted only after the control was made, to match the window_made test in drawn_destroy.
  // Counting a failed attempt would keep the pens from being freed.
  pen_cache.windows++;
  return 1;
}

// Agrees to any size offered and names no preference of its own, since the callbacks draw the
// contents.
XtGeometryResult drawn_query_geometry(Widget, XtWidgetGeometry *, XtWidgetGeometry *) { return XtGeometryYes; }

int drawn_event(Widget w, XEvent *event) {
  if (event->type != XtOtherMessage)
    return 0;
  XmDrawnButtonPart *p = XmDrawnButtonPartOf(w);
  const XtWin32Message &m = event->xany.msg;
  XmDrawnButtonCallbackStruct cbs = {XmCR_ACTIVATE, event, w->window, 1};
  if (m.message == WM_COMMAND) {
    const int code = HIWORD(m.wParam);
    // Accepts an accelerator, a single click or menu command (0) and a double click (5). Other
    // notifications are left unhandled.
    if (!(m.lParam == 0 && code == 1) && code != 0 && code != 5)
      return 0;
    // Without activate callbacks the command is reported as unhandled.
    if (!p->activate_callbacks)
      return 0;
    cbs.click_count = code == 5 && p->multi_click == 1 ? 2 : 1;
    call_list(w, p->activate_callbacks, &cbs);
    return 1;
  }
  if (m.message != WM_DRAWITEM)
    return 0;
  const DRAWITEMSTRUCT *item = reinterpret_cast<const DRAWITEMSTRUCT *>(m.lParam);
  XtCallbackList list;
  // A full repaint is tested first and always draws the raised frame, even when a selection change
  // comes in the same message. The frame goes first so that the expose callbacks draw over it.
  if (item->itemAction & ODA_DRAWENTIRE) {
    XmDrawnButtonDrawFrame(w, item->hDC, 0);
    cbs.reason = XmCR_EXPOSE;
    list = p->expose_callbacks;
  } else if (item->itemAction & ODA_SELECT) {
    // ODA_SELECT says only that the pressed state changed; itemState tells which way, and so
    // chooses between the arm and disarm callbacks.
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    XmDrawnButtonDrawFrame(w, item->hDC, pressed);
    cbs.reason = pressed ? XmCR_ARM : XmCR_DISARM;
    list = pressed ? p->arm_callbacks : p->disarm_callbacks;
  } else {
    return 0;
  }
  if (!list)
    return 0;
  // While the callbacks run, X drawing to this window goes into the device context Windows
  // supplied. That context is good only for this message, so the link must be removed afterwards.
  XSetDrawableDC(w->window, item->hDC);
  call_list(w, list, &cbs);
  // Tested again because a callback may have taken the window away.
  if (w->window)
    XSetDrawableDC(w->window, nullptr);
  return 1;
}

int drawn_update(Widget w, int code, Widget child) {
  if (child && child != w)
    return 0;
  HWND hwnd = XtWidgetHwnd(w);
  // A change of focus repaints the frame at once, outside WM_DRAWITEM, so a device context has to
  // be fetched and released here.
  if ((code == XtUpdateFocusIn || code == XtUpdateFocusOut) && hwnd) {
    HDC dc = GetDC(hwnd);
    XmDrawnButtonDrawFrame(w, dc, 0);
    ReleaseDC(hwnd, dc);
  }
  return 1;
}

// --- Separator -------------------------------------------------------------------------

const XtPlainField separator_fields[] = {
    XT_FIELD(XmSeparatorPart, XmNmargin, margin),
    XT_FIELD(XmSeparatorPart, XmNorientation, orientation),
    XT_FIELD(XmSeparatorPart, XmNseparatorType, separator_type),
};

int separator_initialize(Widget w) {
  XmSeparatorPart *p = XmSeparatorPartOf(w);
  p->orientation = XmHORIZONTAL;
  p->separator_type = 2;
  w->width = 0;
  w->height = 3;
  w->traversal_on = 0;
  w->tab_group = 0;
  return 1;
}

unsigned separator_set_values(Widget, void *part, XtResourceId id, XtArgVal v) {
  return XtPlainSetValue(separator_fields, XtNumber(separator_fields), part, id, v);
}

int separator_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  return XtPlainGetValue(separator_fields, XtNumber(separator_fields), part, id, a);
}

int separator_realize(Widget w) {
  if (in_menu(w))
    return 1;
  const int new_shell = XtGetPlatform() ? XtGetPlatform()->new_shell : 0;
  // The control is all frame and no text. The new shell gets an etched line and the older one a
  // black line.
  create_control(w, "STATIC", WS_CHILD | (new_shell ? SS_ETCHEDFRAME : SS_BLACKFRAME), "");
  return w->window != nullptr;
}

// States a preference only across the line: a horizontal separator asks for height 3 and leaves
// its width open, a vertical one asks for width 3.
XtGeometryResult separator_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  const bool horizontal = XmSeparatorPartOf(w)->orientation == XmHORIZONTAL;
  return XmAnswerGeometry(3, 3, proposed, preferred, horizontal ? CWHeight : CWWidth);
}

// --- Class records ------------------------------------------------------------------------

#define XM_RECORD(name, super, part, init, destroy, set, get, recompute, realize, event, resize, query, update) \
  {name, super, nullptr, sizeof(part), init, destroy, set, get, recompute, realize, event, resize, query, nullptr, update}

// The button widget classes point to this record as their superclass. That link is what lets the
// label part be found by name on any of them.
_WidgetClassRec label_class =
    XM_RECORD("XmLabel", xmPrimitiveWidgetClass, XmLabelPart, label_initialize, label_destroy, label_set_values,
              label_get_values, label_recompute, label_realize, label_event, label_resize, label_query_geometry,
              label_update);
// Uses the label's functions under another class name, which is why the part accessors try two
// names. It has no recompute or resize function of its own.
_WidgetClassRec label_gadget_class =
    XM_RECORD("XmLabelGadget", xmPrimitiveWidgetClass, XmLabelPart, label_initialize, label_destroy,
              label_set_values, label_get_values, nullptr, label_realize, label_event, nullptr,
              label_query_geometry, label_update);
_WidgetClassRec push_class = XM_RECORD("XmPushButton", &label_class, XmPushButtonPart, push_initialize, push_destroy,
                                       push_set_values, push_get_values, nullptr, push_realize, push_event, nullptr,
                                       nullptr, push_update);
_WidgetClassRec push_gadget_class =
    XM_RECORD("XmPushButtonGadget", &label_gadget_class, XmPushButtonPart, push_initialize, push_destroy,
              push_set_values, push_get_values, nullptr, push_realize, push_event, nullptr, nullptr, push_update);
_WidgetClassRec cascade_class =
    XM_RECORD("XmCascadeButton", &label_class, XmCascadeButtonPart, cascade_initialize, cascade_destroy,
              cascade_set_values, cascade_get_values, nullptr, no_window, nullptr, nullptr, nullptr, child_update);
_WidgetClassRec cascade_gadget_class =
    XM_RECORD("XmCascadeButtonGadget", &label_gadget_class, XmCascadeButtonPart, cascade_initialize, cascade_destroy,
              cascade_set_values, cascade_get_values, nullptr, no_window, nullptr, nullptr, nullptr, child_update);
// Uses label_update, as a toggle's sensitivity in a menu works just like a label's.
_WidgetClassRec toggle_class =
    XM_RECORD("XmToggleButton", &label_class, XmToggleButtonPart, toggle_initialize, toggle_destroy,
              toggle_set_values, toggle_get_values, nullptr, toggle_realize, toggle_event, nullptr, nullptr,
              label_update);
_WidgetClassRec toggle_gadget_class =
    XM_RECORD("XmToggleButtonGadget", &label_gadget_class, XmToggleButtonPart, toggle_initialize, toggle_destroy,
              toggle_set_values, toggle_get_values, nullptr, toggle_realize, toggle_event, nullptr, nullptr,
              label_update);
// Fills the recompute and geometry slots with its own functions so that the label's sizing rules
// do not apply to a button drawn by callbacks.
_WidgetClassRec drawn_class =
    XM_RECORD("XmDrawnButton", &label_class, XmDrawnButtonPart, drawn_initialize, drawn_destroy, drawn_set_values,
              drawn_get_values, drawn_recompute, drawn_realize, drawn_event, nullptr, drawn_query_geometry,
              drawn_update);
_WidgetClassRec separator_class =
    XM_RECORD("XmSeparator", xmPrimitiveWidgetClass, XmSeparatorPart, separator_initialize, nullptr,
              separator_set_values, separator_get_values, nullptr, separator_realize, nullptr, nullptr,
              separator_query_geometry, child_update);
// Repeats the widget record, class name included. Being a separate record, it still has its own
// address, so the two classes can be told apart by pointer.
_WidgetClassRec separator_gadget_class =
    XM_RECORD("XmSeparator", xmPrimitiveWidgetClass, XmSeparatorPart, separator_initialize, nullptr,
              separator_set_values, separator_get_values, nullptr, separator_realize, nullptr, nullptr,
              separator_query_geometry, child_update);

} // namespace

WidgetClass xmLabelWidgetClass = &label_class;
WidgetClass xmLabelGadgetClass = &label_gadget_class;
WidgetClass xmPushButtonWidgetClass = &push_class;
WidgetClass xmPushButtonGadgetClass = &push_gadget_class;
WidgetClass xmCascadeButtonWidgetClass = &cascade_class;
WidgetClass xmCascadeButtonGadgetClass = &cascade_gadget_class;
WidgetClass xmToggleButtonWidgetClass = &toggle_class;
WidgetClass xmToggleButtonGadgetClass = &toggle_gadget_class;
WidgetClass xmDrawnButtonWidgetClass = &drawn_class;
WidgetClass xmSeparatorWidgetClass = &separator_class;
WidgetClass xmSeparatorGadgetClass = &separator_gadget_class;

// --- Drawn-button frame -----------------------------------------------------------------------

void XmDrawnButtonDrawFrame(Widget w, HDC dc, int pressed) {
  XmPrimitivePart *pp = XmPrimitivePartOf(w);
  if (!w || !dc || !pp)
    return;
  Display *display = w->app ? w->app->display : nullptr;
  // The order must match the XM_PEN_ indices, since the pens are later chosen by XM_PEN_BACKGROUND
  // and by the pen number in each frame line.
  const Pixel pixels[XM_PEN_COUNT] = {pp->top_shadow_color, pp->bottom_shadow_color, w->background, pp->foreground,
                                      pp->highlight_color};
  COLORREF colours[XM_PEN_COUNT];
  for (int i = 0; i < XM_PEN_COUNT; i++)
    colours[i] = XtPixelRGB(display, pixels[i]);
  // Buttons with equal colours share the pens and skip this step. The valid mark is tested too,
  // because free_pens leaves the old colours in place and a match alone would then select null
  // pens.
  if (!pen_cache.valid || std::memcmp(colours, pen_cache.colours, sizeof colours) != 0) {
    free_pens();
    for (int i = 0; i < XM_PEN_COUNT; i++)
      pen_cache.pens[i] = CreatePen(PS_SOLID, 1, colours[i]);
    std::memcpy(pen_cache.colours, colours, sizeof colours);
    pen_cache.valid = 1;
  }
  // The previous pen and brush are kept and put back at the end. The context belongs to the
  // caller, and a cached pen left selected in it could not be deleted later.
  HGDIOBJ old_pen = SelectObject(dc, pen_cache.pens[XM_PEN_BACKGROUND]);
  // With no brush the rectangles draw only outlines and leave the contents of the button
  // untouched.
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  POINT origin;
  // Frame coordinates count from the corner of the window, so any origin set by the caller is put
  // aside and restored below.
  SetViewportOrgEx(dc, 0, 0, &origin);
  // Rubs out the two outermost rings of pixels before the new frame is drawn. Rectangle leaves out
  // the right and bottom edge, so at 60 by 20 the first ring runs from 0,0 to 59,19 and the second
  // from 1,1 to 58,18.
  Rectangle(dc, 0, 0, w->width, w->height);
  Rectangle(dc, 1, 1, w->width - 1, w->height - 1);
  XmFrameLine lines[4];
  XmDrawnFrameLines(w->width, w->height, pp->highlight_thickness, pressed, lines);
  // Each entry is a path of two strokes through three points, drawn with its own pen. LineTo does
  // not draw the final point.
  for (const XmFrameLine &l : lines) {
    SelectObject(dc, pen_cache.pens[l.pen]);
    MoveToEx(dc, l.x0, l.y0, nullptr);
    LineTo(dc, l.x1, l.y1);
    LineTo(dc, l.x2, l.y2);
  }
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
}

// --- Creation functions and toggle state --------------------------------------------------------

Widget XmCreatePushButton(Widget parent, const char *name, ArgList args, Cardinal n) {
  // The creation functions differ only in the class they pass on. The new widget is returned as
  // XtCreateWidget made it.
  return XtCreateWidget(name, xmPushButtonWidgetClass, parent, args, n);
}
Widget XmCreatePushButtonGadget(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmPushButtonGadgetClass, parent, args, n);
}
Widget XmCreateCascadeButton(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmCascadeButtonWidgetClass, parent, args, n);
}
Widget XmCreateCascadeButtonGadget(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmCascadeButtonGadgetClass, parent, args, n);
}
Widget XmCreateToggleButton(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmToggleButtonWidgetClass, parent, args, n);
}
Widget XmCreateToggleButtonGadget(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmToggleButtonGadgetClass, parent, args, n);
}
Widget XmCreateDrawnButton(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmDrawnButtonWidgetClass, parent, args, n);
}
Widget XmCreateSeparator(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmSeparatorWidgetClass, parent, args, n);
}
Widget XmCreateSeparatorGadget(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmSeparatorGadgetClass, parent, args, n);
}

int XmToggleButtonGetState(Widget w) {
  XmToggleButtonPart *p = XmToggleButtonPartOf(w);
  // A widget that is not a toggle has no such part and reads as off.
  return p && p->set ? 1 : 0;
}

void XmToggleButtonSetState(Widget w, int state, int notify) {
  XmToggleButtonPart *p = XmToggleButtonPartOf(w);
  if (!p)
    return;
  // Any nonzero state becomes 1. The resource path updates the mark and, in a radio group, clears
  // the siblings.
  XtVaSetValues(w, XmNset, static_cast<XtArgVal>(state != 0), 0);
  // Runs the value-changed callbacks even if the state was already the same, without arm or
  // disarm. The event is null, so callbacks must not rely on it.
  if (notify) {
    XmToggleButtonCallbackStruct cbs = {XmCR_VALUE_CHANGED, nullptr, state != 0};
    call_list(w, p->value_changed_callbacks, &cbs);
  }
}
