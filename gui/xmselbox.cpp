// The selection box: a list with its label, a text field with its label, a
// separator and OK, Apply, Cancel and Help; the multi-selection record
// (several items selected) and the prompt dialog (no list); their creation
// functions and the dialogs' pop-down on OK and Cancel.
#include "xmdlgcommon.h"

#include <cstdlib>

namespace {

// Builds a composite box out of ordinary child widgets and makes it act as one: initialization
// creates the children and stores them in the part, and their activation and selection callbacks
// come back here with the box as closure. Those handlers gather the answer, call the box's own
// callback lists and may then pop the dialog down. Resources of the box are either kept in its
// part or forwarded to the child that owns them. Sizing and layout go to the shared dialog code
// through a table of rules, and only when the children exist. A null OK button stands for a box
// without children, so that field must stay null unless they were made.
const XmListField selection_lists[] = {
    {XmNapplyCallback, offsetof(XmSelectionBoxPart, apply_callbacks)},
    {XmNcancelCallback, offsetof(XmSelectionBoxPart, cancel_callbacks)},
    {XmNnoMatchCallback, offsetof(XmSelectionBoxPart, no_match_callbacks)},
    {XmNokCallback, offsetof(XmSelectionBoxPart, ok_callbacks)},
};

// Plain values that are stored and read back with no further action at the moment of setting;
// selection_recompute does the layout afterwards.
const XtPlainField selection_fields[] = {
    XT_FIELD(XmSelectionBoxPart, XmNchildPlacement, child_placement),
    XT_FIELD(XmSelectionBoxPart, XmNdialogType, dialog_type),
    XT_FIELD(XmSelectionBoxPart, XmNminimizeButtons, minimize_buttons),
    XT_FIELD(XmSelectionBoxPart, XmNmustMatch, must_match),
};

// The part is looked up by class name, and both class records below carry the same name, so this
// one lookup serves both.
XmSelectionBoxPart *part_of(Widget w) {
  return static_cast<XmSelectionBoxPart *>(XtFindClassPart(w, "XmSelectionBox"));
}

// Children are told apart by pointer, not by name or class. A child the program adds itself
// matches no field and gets XM_DLG_OTHER.
int role_of(Widget box, Widget c) {
  XmSelectionBoxPart *p = part_of(box);
  return c == p->ok_button          ? XM_DLG_OK
         : c == p->apply_button     ? XM_DLG_APPLY
         : c == p->cancel_button    ? XM_DLG_CANCEL
         : c == p->help_button      ? XM_DLG_HELP
         : c == p->separator        ? XM_DLG_SEPARATOR
         : c == p->text             ? XM_DLG_TEXT
         : c == p->selection_label  ? XM_DLG_SELECTION_LABEL
         : c == p->list             ? XM_DLG_LIST
         : c == p->list_label       ? XM_DLG_LIST_LABEL
                                    : XM_DLG_OTHER;
}

// Adds what only this box knows to the general dialog description. Without a list part the size
// policy falls back to XmVARIABLE, so the layout code has a value in either case.
XmDialogBox box_of(Widget w) {
  XmSelectionBoxPart *p = part_of(w);
  XmDialogBox box = XmDialogBoxOf(w);
  box.minimize_buttons = p->minimize_buttons;
  XmListPart *lp = XmListPartOf(p->list);
  box.list_size_policy = lp ? lp->list_size_policy : static_cast<int>(XmVARIABLE);
  return box;
}

// The hooks the shared dialog functions use for this box; layout, preferred size and updates all
// go through this one table, so they agree on the children's roles.
const XmDialogRules selection_rules = {role_of, XmSelectionBoxLayout, XmSelectionBoxPreferred, box_of};

// 0 for the file selection box, which has none.
bool has_children(Widget w) { return part_of(w)->ok_button != nullptr; }

// The text field's text as a new compound string (default tag).
XmString text_string(XmSelectionBoxPart *p) {
  // XmTextGetString gives an allocated copy, freed below once the compound string is made. A
  // missing field or text gives an empty compound string, and the caller owns the result.
  char *text = p->text ? XmTextGetString(p->text) : nullptr;
  XmString s = XmStringCreate(text ? text : "", XmFONTLIST_DEFAULT_TAG);
  XtFree(text);
  return s;
}

void set_text_string(XmSelectionBoxPart *p, const unsigned char *string) {
  if (!p->text)
    return;
  // A null string, or one that yields no text, clears the field instead of leaving the old text
  // there.
  char *text = string ? XmStringGetText(string) : nullptr;
  XmTextSetString(p->text, text ? text : "");
  std::free(text);
}

// A dialog pops down on OK and Cancel when autoUnmanage is set, after the
// box's callbacks ran.
void popdown_after(Widget box, XmSelectionBoxPart *p, int reason) {
  XmBulletinBoardPart *board = XmBulletinBoardPartOf(box);
  // The being_destroyed test is needed because the callbacks have already run and one of them may
  // have destroyed the box. Apply, Help and a reason of 0 leave the dialog up.
  if (p->popdown_on_answer && (reason == XmCR_OK || reason == XmCR_CANCEL) && board && board->auto_unmanage &&
      !box->being_destroyed)
    XmPopdownBox(box);
}

// Shared by the four buttons; the widget that was pressed selects the reason and the list. With
// "abc" in the field, OK calls the ok callbacks with a compound string of "abc" and its length,
// frees that string and then tries the pop-down.
void selection_button(Widget button, XtPointer closure, XtPointer call_data) {
  Widget box = static_cast<Widget>(closure);
  XmSelectionBoxPart *p = part_of(box);
  const XmAnyCallbackStruct *from = static_cast<const XmAnyCallbackStruct *>(call_data);
  XmSelectionBoxCallbackStruct cbs = {0, from ? from->event : nullptr, nullptr, 0};
  // The text is read once, before any callback runs. The string is freed after the callbacks
  // return, so one that wants to keep the value must copy it.
  cbs.value = text_string(p);
  cbs.length = XmStringLength(cbs.value);
  if (button == p->apply_button) {
    cbs.reason = XmCR_APPLY;
    XtCallCallbackList(box, p->apply_callbacks, &cbs);
  } else if (button == p->cancel_button) {
    cbs.reason = XmCR_CANCEL;
    XtCallCallbackList(box, p->cancel_callbacks, &cbs);
  } else if (button == p->ok_button) {
    cbs.reason = XmCR_OK;
    XtCallCallbackList(box, p->ok_callbacks, &cbs);
  } else if (button == p->help_button) {
    cbs.reason = XmCR_HELP;
    // Help is called by resource name because its list is not among this part's own callback
    // lists.
    XtCallCallbacks(box, XmNhelpCallback, &cbs);
  }
  XmStringFree(cbs.value);
  popdown_after(box, p, cbs.reason);
}

void selection_list(Widget, XtPointer closure, XtPointer call_data) {
  Widget box = static_cast<Widget>(closure);
  XmSelectionBoxPart *p = part_of(box);
  const XmListCallbackStruct *from = static_cast<const XmListCallbackStruct *>(call_data);
  if (!from)
    return;
  // A single selection only copies the item into the text field; the program hears of it when a
  // button is pressed.
  if (from->reason == XmCR_BROWSE_SELECT || from->reason == XmCR_SINGLE_SELECT) {
    set_text_string(p, from->item);
  } else if (from->reason == XmCR_DEFAULT_ACTION) {
    // A default action on an item answers as OK would, but with the list's item as the value, not
    // the field's text. Item and length are borrowed from the list's callback data, so nothing is
    // freed here.
    XmSelectionBoxCallbackStruct cbs = {XmCR_OK, from->event, from->item, from->item_length};
    XtCallCallbackList(box, p->ok_callbacks, &cbs);
    popdown_after(box, p, XmCR_OK);
  }
}

int selection_initialize(Widget w) {
  // The file selection box shares the part but has no children.
  if (XtIsSubclass(w, xmFileSelectionBoxWidgetClass))
    return 1;
  XmSelectionBoxPart *p = part_of(w);
  const Arg left[] = {{XmNalignment, XmALIGNMENT_BEGINNING}};
  const Arg multiple[] = {{XmNselectionPolicy, XmMULTIPLE_SELECT}};
  // Compares the exact class, since both records share this initializer and part name.
  const bool multi = w->widget_class == xmMultiSelectionBoxWidgetClass;
  // The chain stops at the first child that cannot be made, leaving the later fields null. The
  // list receives its multiple-select argument only in the multi-selection class; otherwise the
  // count is 0 and it keeps its own default policy.
  bool ok = (p->ok_button = XmDialogMakeChild(w, "Ok", xmPushButtonWidgetClass, nullptr, 0)) != nullptr &&
            (p->apply_button = XmDialogMakeChild(w, "Apply", xmPushButtonWidgetClass, nullptr, 0)) != nullptr &&
            (p->cancel_button = XmDialogMakeChild(w, "Cancel", xmPushButtonWidgetClass, nullptr, 0)) != nullptr &&
            (p->help_button = XmDialogMakeChild(w, "Help", xmPushButtonWidgetClass, nullptr, 0)) != nullptr &&
            (p->separator = XmDialogMakeChild(w, "Separator", xmSeparatorWidgetClass, nullptr, 0)) != nullptr &&
            (p->text = XmDialogMakeChild(w, "Items", xmTextFieldWidgetClass, nullptr, 0)) != nullptr &&
            (p->selection_label = XmDialogMakeChild(w, "Selection", xmLabelWidgetClass, left, 1)) != nullptr &&
            (p->list = XmDialogMakeChild(w, "ItemsList", xmListWidgetClass, multiple, multi ? 1 : 0)) != nullptr &&
            (p->list_label = XmDialogMakeChild(w, "Text", xmLabelWidgetClass, left, 1)) != nullptr;
  if (!ok) {
    // Takes the first child again each time, because destroying it changes the chain being walked.
    // The part is then cleared so that no pointer to a destroyed child remains and has_children
    // reports none.
    while (w->first_child)
      XtDestroyWidget(w->first_child);
    *p = XmSelectionBoxPart{};
    return 0;
  }
  // Callbacks are attached only once every child exists, so the handlers can rely on all the
  // fields.
  for (Widget b : {p->ok_button, p->apply_button, p->cancel_button, p->help_button})
    XtAddCallback(b, XmNactivateCallback, selection_button, w);
  for (XtResourceId id : {XmNbrowseSelectionCallback, XmNdefaultActionCallback, XmNsingleSelectionCallback})
    XtAddCallback(p->list, id, selection_list, w);
  return 1;
}

// Null means either that the resource is not a label or that the box has no such child; the
// callers then go on to the plain fields.
Widget label_child(XmSelectionBoxPart *p, XtResourceId id) {
  return id == XmNokLabelString          ? p->ok_button
         : id == XmNapplyLabelString     ? p->apply_button
         : id == XmNcancelLabelString    ? p->cancel_button
         : id == XmNhelpLabelString      ? p->help_button
         : id == XmNselectionLabelString ? p->selection_label
         : id == XmNlistLabelString      ? p->list_label
                                         : nullptr;
}

// Resources passed on to the list or the text field, by their own names.
XtResourceId list_resource(XtResourceId id) {
  // 0 means that the resource does not belong to the list, which the callers test directly. For
  // example, XmNlistVisibleItemCount becomes XmNvisibleItemCount.
  return id == XmNlistItems              ? XmNitems
         : id == XmNlistItemCount        ? XmNitemCount
         : id == XmNlistVisibleItemCount ? XmNvisibleItemCount
                                         : 0;
}
XtResourceId text_resource(XtResourceId id) {
  return id == XmNtextColumns ? XmNcolumns : id == XmNtextAccelerators ? XtNaccelerators : 0;
}

// Tries callback lists, forwarded resources, the text, the labels and then plain fields. A list or
// text resource is accepted without effect when that child does not exist.
unsigned selection_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XmSelectionBoxPart *p = static_cast<XmSelectionBoxPart *>(part);
  if (XmSetList(w, selection_lists, p, id))
    return 1;
  if (XtResourceId own = list_resource(id)) {
    if (p->list) {
      const Arg arg = {own, v};
      // Sets the value on the list but leaves its recompute to selection_recompute, so items and
      // item count given together are worked in once, when both are there.
      XtSetResource(p->list, &arg);
      p->list_changed = 1;
    }
    return 1;
  }
  if (XtResourceId own = text_resource(id)) {
    if (p->text)
      XtVaSetValues(p->text, own, v, 0);
    return 1;
  }
  if (id == XmNtextString) {
    set_text_string(p, reinterpret_cast<const unsigned char *>(v));
    return 1;
  }
  if (Widget c = label_child(p, id)) {
    XtVaSetValues(c, XmNlabelString, v, 0);
    return 1;
  }
  return XtPlainSetValue(selection_fields, XtNumber(selection_fields), part, id, v);
}

int selection_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XmSelectionBoxPart *p = static_cast<XmSelectionBoxPart *>(part);
  if (XmGetList(selection_lists, p, id, a))
    return 1;
  if (XtResourceId own = list_resource(id)) {
    if (p->list)
      XtVaGetValues(p->list, own, a, 0);
    else
      XtStorePointer(a, nullptr);
    return 1;
  }
  if (XtResourceId own = text_resource(id)) {
    if (p->text)
      XtVaGetValues(p->text, own, a, 0);
    else
      XtStorePointer(a, nullptr);
    return 1;
  }
  if (id == XmNtextString) {
    // Each query makes a new compound string, which the caller has to free; without a text field
    // the answer is null.
    XtStorePointer(a, p->text ? text_string(p) : nullptr);
    return 1;
  }
  if (Widget c = label_child(p, id)) {
    XtVaGetValues(c, XmNlabelString, a, 0);
    return 1;
  }
  return XtPlainGetValue(selection_fields, XtNumber(selection_fields), part, id, a);
}

// The list goes first, so that the relayout works with a list that has already taken in its new
// items. The flag is cleared before the call, and a change to the box without any to the list
// skips that step.
void selection_recompute(Widget w, void *part, unsigned changed) {
  XmSelectionBoxPart *p = static_cast<XmSelectionBoxPart *>(part);
  if (p->list_changed && p->list) {
    p->list_changed = 0;
    XtRecompute(p->list);
  }
  if (changed && has_children(w))
    XmDialogRelayout(w, selection_rules);
}

void selection_destroy(Widget w) { XmFreeLists(selection_lists, part_of(w)); }

void selection_resize(Widget w) {
  if (has_children(w))
    XmDialogLayout(w, selection_rules);
}

// A box without children has nothing to measure and accepts any proposal.
XtGeometryResult selection_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  return has_children(w) ? XmDialogQueryGeometry(w, selection_rules, proposed, preferred) : XtGeometryYes;
}

int selection_update(Widget w, int code, Widget child) {
  return has_children(w) ? XmDialogUpdate(w, code, child, selection_rules) : 1;
}

// Both records have the bulletin board as superclass and share every method; the address of the
// record is what tells the two kinds apart.
_WidgetClassRec selection_class = {"XmSelectionBox", xmBulletinBoardWidgetClass, nullptr, sizeof(XmSelectionBoxPart),
                                   selection_initialize, selection_destroy, selection_set_values,
                                   selection_get_values, selection_recompute, nullptr, nullptr, selection_resize,
                                   selection_query_geometry, nullptr, selection_update};
// The second record: its list takes several selected items.
_WidgetClassRec multi_selection_class = {
    "XmSelectionBox", xmBulletinBoardWidgetClass, nullptr, sizeof(XmSelectionBoxPart), selection_initialize,
    selection_destroy, selection_set_values, selection_get_values, selection_recompute, nullptr, nullptr,
    selection_resize, selection_query_geometry, nullptr, selection_update};

Widget selection_dialog(Widget parent, const char *name, WidgetClass c, ArgList args, Cardinal n) {
  const Arg added[] = {{XmNdialogType, XmDIALOG_SELECTION}, {XmNlistVisibleItemCount, 8}};
  Widget box = XmCreateBoxDialog(parent, name, c, added, XtNumber(added), args, n);
  // Set only after creation succeeded; this is the flag that popdown_after requires.
  if (box)
    part_of(box)->popdown_on_answer = 1;
  return box;
}

} // namespace

WidgetClass xmSelectionBoxWidgetClass = &selection_class;
WidgetClass xmMultiSelectionBoxWidgetClass = &multi_selection_class;

// Tests both classes because neither record derives from the other. Null and other widgets give
// null, so callers need no check of their own.
XmSelectionBoxPart *XmSelectionBoxPartOf(Widget w) {
  return w && (XtIsSubclass(w, xmSelectionBoxWidgetClass) || XtIsSubclass(w, xmMultiSelectionBoxWidgetClass))
             ? part_of(w)
             : nullptr;
}

Widget XmCreateSelectionBox(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmSelectionBoxWidgetClass, parent, args, n);
}

Widget XmCreateSelectionDialog(Widget parent, const char *name, ArgList args, Cardinal n) {
  return selection_dialog(parent, name, xmSelectionBoxWidgetClass, args, n);
}

Widget XmCreateMultiSelectionDialog(Widget parent, const char *name, ArgList args, Cardinal n) {
  return selection_dialog(parent, name, xmMultiSelectionBoxWidgetClass, args, n);
}

Widget XmCreatePromptDialog(Widget parent, const char *name, ArgList args, Cardinal n) {
  const Arg added[] = {{XmNdialogType, XmDIALOG_SELECTION}, {XmNlistLabelString, 0}, {XmNlistVisibleItemCount, 0}};
  Widget box = XmCreateBoxDialog(parent, name, xmSelectionBoxWidgetClass, added, XtNumber(added), args, n);
  // The list is created like the others and only unmanaged, so it takes no part in the display but
  // XmSelectionBoxGetChild can still return it.
  if (box)
    XtUnmanageChild(XmSelectionBoxGetChild(box, XmDIALOG_LIST));
  return box;
}

// Returns the box's own child, not a copy. A widget of another class or an unknown code gives
// null.
Widget XmSelectionBoxGetChild(Widget box, int code) {
  XmSelectionBoxPart *p = XmSelectionBoxPartOf(box);
  if (!p)
    return nullptr;
  switch (code) {
  case XmDIALOG_CANCEL_BUTTON:
    return p->cancel_button;
  case XmDIALOG_OK_BUTTON:
    return p->ok_button;
  case XmDIALOG_HELP_BUTTON:
    return p->help_button;
  case XmDIALOG_LIST:
    return p->list;
  case XmDIALOG_LIST_LABEL:
    return p->list_label;
  case XmDIALOG_SELECTION_LABEL:
    return p->selection_label;
  case XmDIALOG_SEPARATOR:
    return p->separator;
  case XmDIALOG_TEXT:
    return p->text;
  case XmDIALOG_APPLY_BUTTON:
    return p->apply_button;
  default:
    return nullptr;
  }
}
