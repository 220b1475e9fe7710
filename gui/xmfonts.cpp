// Font lists that shells, labels and scales inherit from their ancestors.
#include "xtintern.h"

Widget XtInheritFontLists(Widget w, XmFontListRec **button, XmFontListRec **label, XmFontListRec **text) {
  (void)w;
  if (button)
    *button = nullptr;
  if (label)
    *label = nullptr;
  if (text)
    *text = nullptr;
  return nullptr;
}

void XtReplaceFontList(XmFontListRec **slot, XtArgVal) { *slot = nullptr; }

HBITMAP XtPixmapBitmap(struct _XDrawable *) { return nullptr; }
