// Font lists that shells, labels and scales take from their ancestors, and
// the system colours the Motif classes start with.
#include "xtintern.h"

#include <cstring>

static XmFontListRec *xm_copy(XmFontListRec *list) { return list ? XmFontListCopy(list) : nullptr; }

// Hands out copies that the caller owns and must free; a null out pointer skips that list. Returns
// the ancestor the lists came from, or null when they were built from the display's default font.
Widget XtInheritFontLists(Widget w, XmFontListRec **button, XmFontListRec **label, XmFontListRec **text) {
  WidgetClass board = nullptr;
  for (Widget p = w ? w->parent : nullptr; p && !board; p = p->parent)
    for (Cardinal i = 0; i < p->entry_count; i++)
      if (std::strcmp(p->table[i].widget_class->name, "XmBulletinBoard") == 0)
        board = p->table[i].widget_class;
  // When no board was found, board is null and ends the argument list early, so the search is then
  // for the two shell classes alone.
  Widget from = XtFindAncestorOfClass(w, vendorShellWidgetClass, xmMenuShellWidgetClass, board, nullptr);
  XtVendorShellPart *vendor = from ? XtVendorShellPartOf(from) : nullptr;
  XmMenuShellPart *menu = from ? static_cast<XmMenuShellPart *>(XtFindClassPart(from, "XmMenuShell")) : nullptr;
  if (from && !vendor && !menu) {
    // A bulletin board: read its lists as resources.
    XmFontListRec *b = nullptr, *l = nullptr, *t = nullptr;
    XtVaGetValues(from, XmNbuttonFontList, &b, XmNlabelFontList, &l, XmNtextFontList, &t, 0);
    if (button)
      *button = xm_copy(b);
    if (label)
      *label = xm_copy(l);
    // A board without a text list lends its label list for text.
    if (text)
      *text = xm_copy(t ? t : l);
    return from;
  }
  if (vendor || menu) {
    XmFontListRec *b = vendor ? vendor->button_font_list : menu->button_font_list;
    XmFontListRec *l = vendor ? vendor->label_font_list : menu->label_font_list;
    // No text list is read from a menu shell, so text gets a copy of the label list, as it does
    // when the vendor shell's text list is null.
    XmFontListRec *t = vendor && vendor->text_font_list ? vendor->text_font_list : l;
    if (button)
      *button = xm_copy(b);
    if (label)
      *label = xm_copy(l);
    if (text)
      *text = xm_copy(t);
    return from;
  }
  // No such ancestor: one-entry lists of the display's default font.
  Display *display = w && w->app ? w->app->display : nullptr;
  XmFontListEntry entry =
      display && display->default_font
          ? XmFontListEntryCreate(XmFONTLIST_DEFAULT_TAG, XmFONT_IS_FONT, display->default_font)
          : nullptr;
  if (button)
    *button = entry ? XmFontListAppendEntry(nullptr, entry) : nullptr;
  if (label)
    *label = entry ? XmFontListAppendEntry(nullptr, entry) : nullptr;
  if (text)
    *text = entry ? XmFontListAppendEntry(nullptr, entry) : nullptr;
  if (entry)
    XmFontListEntryFree(&entry);
  return nullptr;
}

// Copies before freeing, so passing the list already in the slot works. A value of 0 empties the
// slot, which is how board_destroy uses it.
void XtReplaceFontList(XmFontListRec **slot, XtArgVal v) {
  XmFontListRec *copy = xm_copy(reinterpret_cast<XmFontListRec *>(v));
  if (*slot)
    XmFontListFree(*slot);
  *slot = copy;
}

HBITMAP XtPixmapBitmap(struct _XDrawable *pixmap) { return pixmap ? pixmap->bitmap : nullptr; }

Pixel XtSystemPixel(Widget w, int index) {
  COLORREF rgb = GetSysColor(index);
  XColor c = {};
  // Widens 8 bits to the 16 of an XColor: 0xC0 becomes 0xC000.
  c.red = static_cast<uint16_t>(GetRValue(rgb) << 8);
  c.green = static_cast<uint16_t>(GetGValue(rgb) << 8);
  c.blue = static_cast<uint16_t>(GetBValue(rgb) << 8);
  c.flags = DoRed | DoGreen | DoBlue;
  Display *display = w && w->app ? w->app->display : nullptr;
  // If the allocation fails, the raw COLORREF serves as the pixel.
  if (!XAllocColor(display, w ? w->colormap : nullptr, &c))
    return rgb;
  return c.pixel;
}
