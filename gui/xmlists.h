// Callback-list resources of the container classes: read-only for set
// (the "%s: read-only" warning), the list's address for get, freed on
// destroy.
#ifndef GUI_XMLISTS_H
#define GUI_XMLISTS_H

#include "xtintern.h"

#include <cstddef>

struct XmListField {
  XtResourceId id;
  size_t offset;
};

template <size_t N> XtCallbackList *XmListOf(const XmListField (&fields)[N], void *part, XtResourceId id) {
  for (const XmListField &f : fields)
    if (f.id == id)
      return reinterpret_cast<XtCallbackList *>(static_cast<char *>(part) + f.offset);
  return nullptr;
}

// 1 when id is one of the lists: set warns, get stores the list's address.
template <size_t N> int XmSetList(Widget w, const XmListField (&fields)[N], void *part, XtResourceId id) {
  if (!XmListOf(fields, part, id))
    return 0;
  XtWarnReadOnly(w, id);
  return 1;
}
template <size_t N> int XmGetList(const XmListField (&fields)[N], void *part, XtResourceId id, XtArgVal a) {
  XtCallbackList *list = XmListOf(fields, part, id);
  if (!list)
    return 0;
  XtStorePointer(a, list);
  return 1;
}
template <size_t N> void XmFreeLists(const XmListField (&fields)[N], void *part) {
  for (const XmListField &f : fields)
    XtFreeCallbackList(reinterpret_cast<XtCallbackList *>(static_cast<char *>(part) + f.offset));
}

#endif
