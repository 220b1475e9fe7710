// Text and list helpers of the shared utilities: a text widget's value in
// the display code set, the selected positions of a selection box's list
// and of a list one by one, and the numeric-field check as a modify-verify
// callback.
#include "gutil.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

void gu_text_set(Widget w, const char *text) {
  if (!w)
    return;
  if (gu_display_is_euc()) {
    char *shown = gu_to_display(text ? text : "");
    XmTextSetString(w, shown ? shown : "");
    std::free(shown);
  } else {
    XmTextSetString(w, text ? text : "");
  }
}

char *gu_text_get(Widget w, char **text) {
  char *value = w ? XmTextGetString(w) : nullptr;
  if (value && gu_display_is_euc()) {
    char *converted = gu_strdup_display(value);
    if (converted) {
      XtFree(value);
      value = converted;
    }
  }
  if (text)
    *text = value;
  return value;
}

int gu_list_selected(Widget box, XmString item, char **text) {
  if (!XmSelectionBoxPartOf(box)) {
    errno = 22;
    return -1;
  }
  int *positions = nullptr, count = 0;
  if (!XmListGetSelectedPos(XmSelectionBoxGetChild(box, XmDIALOG_LIST), &positions, &count) || count < 1) {
    XtFree(positions);
    errno = 2;
    return -1;
  }
  const int first = positions[0] - 1;
  XtFree(positions);
  if (text) {
    *text = item ? XmStringGetText(item) : nullptr;
    if (!*text) {
      errno = 12;
      return -1;
    }
  }
  return first;
}

namespace {

// The list of the previous call and copies of its selected items still to
// be counted off.
Widget next_list;
std::vector<XmString> next_items;

void forget_next_items() {
  for (XmString s : next_items)
    XmStringFree(s);
  next_items.clear();
  next_list = nullptr;
}

} // namespace

int gu_list_next_selected(Widget list) {
  if (list != next_list) {
    forget_next_items();
    next_list = list;
    XmString *items = nullptr;
    XtArgVal count = 0;
    if (list)
      XtVaGetValues(list, XmNselectedItems, &items, XmNselectedItemCount, &count, 0);
    for (int i = 0; items && i < static_cast<int>(count); i++)
      if (XmString copy = XmStringCopy(items[i]))
        next_items.push_back(copy);
  }
  if (next_items.empty()) {
    // Counted off: the next call on this list starts again from its
    // current selection.
    forget_next_items();
    errno = 0;
    return -1;
  }
  XmString last = next_items.back();
  next_items.pop_back();
  const int position = XmListItemPos(list, last);
  XmStringFree(last);
  return position - 1;
}

void gu_number_verify(Widget w, XtPointer flags, XtPointer call_data) {
  XmTextVerifyCallbackStruct *cbs = static_cast<XmTextVerifyCallbackStruct *>(call_data);
  if (!cbs)
    return;
  const char *block = cbs->text && cbs->text->ptr ? cbs->text->ptr : nullptr;
  std::string inserted;
  if (block && cbs->text->length >= 0)
    inserted.assign(block, static_cast<size_t>(cbs->text->length));
  char *value = XmTextGetString(w);
  cbs->doit = gu_number_check(value ? value : "", block ? inserted.c_str() : nullptr, cbs->startPos, cbs->endPos,
                              cbs->currInsert, cbs->event != nullptr,
                              static_cast<int>(reinterpret_cast<intptr_t>(flags)));
  XtFree(value);
}

void gu_numeric_verify(Widget w, XtPointer flags, XtPointer call_data) { gu_number_verify(w, flags, call_data); }
