// The message box: a symbol, a message and OK/Cancel/Help buttons over a
// separator, in seven dialog types (error, information, message, question,
// template, warning, working) with the type's system icon as symbol; its
// creation functions and pop-down callback.
#include "xmdlgcommon.h"

namespace {

// Maps each callback resource to the offset of its list in the part, for XmSetList, XmGetList and
// XmFreeLists alike. The help list is absent because message_button reaches it by resource name
// instead.
const XmListField message_lists[] = {
    {XmNcancelCallback, offsetof(XmMessageBoxPart, cancel_callbacks)},
    {XmNokCallback, offsetof(XmMessageBoxPart, ok_callbacks)},
};

// Resources that need no more than a store or a load. A resource that must also reach a child has
// its own branch in message_set_values and message_get_values.
const XtPlainField message_fields[] = {
    XT_FIELD(XmMessageBoxPart, XmNdialogType, dialog_type),
    XT_FIELD(XmMessageBoxPart, XmNminimizeButtons, minimize_buttons),
};

// Makes no class check, so w must already be a message box; XmMessageBoxPartOf is the checked form
// for widgets handed in from outside.
XmMessageBoxPart *part_of(Widget w) { return static_cast<XmMessageBoxPart *>(XtFindClassPart(w, "XmMessageBox")); }

// Finds the role by comparing c with the child pointers in the part. A child the box did not make
// itself matches none of them and gets XM_DLG_OTHER.
int role_of(Widget box, Widget c) {
  XmMessageBoxPart *p = part_of(box);
  return c == p->ok_button          ? XM_DLG_OK
         : c == p->cancel_button    ? XM_DLG_CANCEL
         : c == p->help_button      ? XM_DLG_HELP
         : c == p->separator        ? XM_DLG_SEPARATOR
         : c == p->symbol_label     ? XM_DLG_SYMBOL
         : c == p->message_label    ? XM_DLG_MESSAGE
                                    : XM_DLG_OTHER;
}

// Adds the one value that lives in the message box's own part to what XmDialogBoxOf collects.
XmDialogBox message_box_of(Widget w) {
  XmDialogBox box = XmDialogBoxOf(w);
  box.minimize_buttons = part_of(w)->minimize_buttons;
  return box;
}

// Layout, preferred size and updates all go through this one table, so they work from the same
// roles and the same box values.
const XmDialogRules message_rules = {role_of, XmMessageBoxLayout, XmMessageBoxPreferred, message_box_of};

// OK, Cancel and Help of the box: the box's list of the button's reason.
void message_button(Widget button, XtPointer closure, XtPointer call_data) {
  // The closure is the box that message_initialize registered; the widget passed in is the button,
  // so the part must come from the closure.
  Widget box = static_cast<Widget>(closure);
  XmMessageBoxPart *p = part_of(box);
  const XmAnyCallbackStruct *from = static_cast<const XmAnyCallbackStruct *>(call_data);
  // The reason is filled in by the branch that matches. The button's event is passed on, or null
  // when there was no call data.
  XmAnyCallbackStruct cbs = {0, from ? from->event : nullptr};
  if (button == p->ok_button) {
    cbs.reason = XmCR_OK;
    XtCallCallbackList(box, p->ok_callbacks, &cbs);
  } else if (button == p->cancel_button) {
    cbs.reason = XmCR_CANCEL;
    XtCallCallbackList(box, p->cancel_callbacks, &cbs);
  } else if (button == p->help_button) {
    cbs.reason = XmCR_HELP;
    // Called by name, since the help list is not a field of the message box part.
    XtCallCallbacks(box, XmNhelpCallback, &cbs);
  }
}

// Returns 1 with all six children made, or 0 with none left.
int message_initialize(Widget w) {
  XmMessageBoxPart *p = part_of(w);
  // Must agree with the showAsDefault given to the Ok button below: message_set_values relies on
  // this field to know which button to unmark.
  p->default_button_type = XmDIALOG_OK_BUTTON;
  p->dialog_type = XmDIALOG_MESSAGE;
  const Arg as_default[] = {{XmNshowAsDefault, 1}};
  const Arg left[] = {{XmNalignment, XmALIGNMENT_BEGINNING}};
  const Arg pixmap[] = {{XmNlabelType, XmPIXMAP}};
  // The chain stops at the first child that cannot be made, which leaves the remaining pointers
  // unassigned.
  bool ok = (p->ok_button = XmDialogMakeChild(w, "Ok", xmPushButtonWidgetClass, as_default, 1)) != nullptr &&
            (p->cancel_button = XmDialogMakeChild(w, "Cancel", xmPushButtonWidgetClass, nullptr, 0)) != nullptr &&
            (p->help_button = XmDialogMakeChild(w, "Help", xmPushButtonWidgetClass, nullptr, 0)) != nullptr &&
            (p->separator = XmDialogMakeChild(w, "Separator", xmSeparatorWidgetClass, nullptr, 0)) != nullptr &&
            (p->message_label = XmDialogMakeChild(w, "message", xmLabelWidgetClass, left, 1)) != nullptr &&
            (p->symbol_label = XmDialogMakeChild(w, "Symbol", xmLabelWidgetClass, pixmap, 1)) != nullptr;
  if (!ok) {
    // Takes the head of the list anew each round, so it needs XtDestroyWidget to unlink the child
    // at once.
    while (w->first_child)
      XtDestroyWidget(w->first_child);
    return 0;
  }
  // Attached only when all children exist, because message_button tells the buttons apart by the
  // pointers in the part.
  for (Widget b : {p->ok_button, p->cancel_button, p->help_button})
    XtAddCallback(b, XmNactivateCallback, message_button, w);
  return 1;
}

// Gives null for a type that names no button, so callers must test the result.
Widget button_of_type(XmMessageBoxPart *p, int type) {
  return type == XmDIALOG_CANCEL_BUTTON ? p->cancel_button
         : type == XmDIALOG_OK_BUTTON   ? p->ok_button
         : type == XmDIALOG_HELP_BUTTON ? p->help_button
                                        : nullptr;
}

Widget label_child(XmMessageBoxPart *p, XtResourceId id) {
  return id == XmNokLabelString       ? p->ok_button
         : id == XmNcancelLabelString ? p->cancel_button
         : id == XmNhelpLabelString   ? p->help_button
                                      : nullptr;
}

// Returns nonzero when the resource was taken. Labels, message text and alignment are handed
// straight to the child that shows them; the box keeps no copy, so message_get_values has to ask
// the same child.
unsigned message_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XmMessageBoxPart *p = static_cast<XmMessageBoxPart *>(part);
  if (XmSetList(w, message_lists, p, id))
    return 1;
  if (Widget b = label_child(p, id)) {
    XtVaSetValues(b, XmNlabelString, v, 0);
    return 1;
  }
  if (id == XmNmessageString) {
    XtVaSetValues(p->message_label, XmNlabelString, v, 0);
    return 1;
  }
  if (id == XmNmessageAlignment) {
    XtVaSetValues(p->message_label, XmNalignment, v, 0);
    return 1;
  }
  if (id == XmNsymbolPixmap) {
    // Kept in the part as well as in the label, since message_get_values answers from here and
    // message_destroy frees from here.
    p->symbol_pixmap = reinterpret_cast<Pixmap>(v);
    XtVaSetValues(p->symbol_label, XmNlabelPixmap, v, 0);
    return 1;
  }
  if (id == XmNdefaultButtonType) {
    // The old button loses its mark before the new one gets it, so at most one is marked. Going
    // from OK to Cancel sends 0 to ok_button and then 1 to cancel_button; setting OK again sends 0
    // and then 1 to the same button, which ends up marked. A type without a button leaves none
    // marked.
    if (Widget old = button_of_type(p, p->default_button_type))
      XtVaSetValues(old, XmNshowAsDefault, (XtArgVal)0, 0);
    p->default_button_type = static_cast<unsigned char>(v);
    if (Widget now = button_of_type(p, p->default_button_type))
      XtVaSetValues(now, XmNshowAsDefault, (XtArgVal)1, 0);
    return 1;
  }
  return XtPlainSetValue(message_fields, XtNumber(message_fields), part, id, v);
}

// Mirrors message_set_values branch by branch; a resource added to one needs its counterpart in
// the other.
int message_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XmMessageBoxPart *p = static_cast<XmMessageBoxPart *>(part);
  if (XmGetList(message_lists, p, id, a))
    return 1;
  if (Widget b = label_child(p, id)) {
    XtVaGetValues(b, XmNlabelString, a, 0);
    return 1;
  }
  if (id == XmNmessageString) {
    XtVaGetValues(p->message_label, XmNlabelString, a, 0);
    return 1;
  }
  if (id == XmNmessageAlignment) {
    XtVaGetValues(p->message_label, XmNalignment, a, 0);
    return 1;
  }
  if (id == XmNsymbolPixmap) {
    XtStorePointer(a, p->symbol_pixmap);
    return 1;
  }
  if (id == XmNdefaultButtonType) {
    // Writes a single byte, so the caller must pass the address of an unsigned char. With a null
    // address nothing is written, yet the resource still counts as known.
    if (a)
      *reinterpret_cast<unsigned char *>(a) = p->default_button_type;
    return 1;
  }
  return XtPlainGetValue(message_fields, XtNumber(message_fields), part, id, a);
}

void message_recompute(Widget w, void *, unsigned changed) {
  // Only zero or nonzero matters here: a new text or pixmap can change a child's size, so the
  // children are placed again.
  if (changed)
    XmDialogRelayout(w, message_rules);
}

void message_destroy(Widget w) {
  XmMessageBoxPart *p = part_of(w);
  // The types whose creation function made the symbol.
  const int type = p->dialog_type;
  // A template gets no icon from icon_of_type, so a pixmap found there was set by the application
  // and is left to it.
  if (p->symbol_pixmap && type >= XmDIALOG_ERROR && type <= XmDIALOG_WORKING && type != XmDIALOG_TEMPLATE)
    XFreePixmap(w->app ? w->app->display : nullptr, p->symbol_pixmap);
  p->symbol_pixmap = nullptr;
  // Releases the two lists named in message_lists.
  XmFreeLists(message_lists, p);
}

void message_resize(Widget w) { XmDialogLayout(w, message_rules); }

XtGeometryResult message_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  return XmDialogQueryGeometry(w, message_rules, proposed, preferred);
}

int message_update(Widget w, int code, Widget child) { return XmDialogUpdate(w, code, child, message_rules); }

// The two null slots after message_recompute are the ones rc_class in gui/xmrowcol.cpp fills with
// realize and event; this class adds neither.
_WidgetClassRec message_class = {"XmMessageBox", xmBulletinBoardWidgetClass, nullptr, sizeof(XmMessageBoxPart),
                                 message_initialize, message_destroy, message_set_values, message_get_values,
                                 message_recompute, nullptr, nullptr, message_resize, message_query_geometry,
                                 nullptr, message_update};

// The message dialogs' pop-down: OK and Cancel with autoUnmanage exactly 1.
void message_popdown(Widget w, XtPointer, XtPointer call_data) {
  const XmAnyCallbackStruct *cbs = static_cast<const XmAnyCallbackStruct *>(call_data);
  XmBulletinBoardPart *board = XmBulletinBoardPartOf(w);
  // The callback is also on the Help list, but Help's reason fails this test, so the box stays up
  // while help is shown.
  if (cbs && (cbs->reason == XmCR_OK || cbs->reason == XmCR_CANCEL) && board && board->auto_unmanage == 1)
    XmPopdownBox(w);
}

// Information, message and working share one icon. Zero, for a template or an unknown type, means
// that no symbol is made.
int icon_of_type(int type) {
  switch (type) {
  case XmDIALOG_ERROR:
    return 32513; // IDI_HAND
  case XmDIALOG_QUESTION:
    return 32514; // IDI_QUESTION
  case XmDIALOG_WARNING:
    return 32515; // IDI_EXCLAMATION
  case XmDIALOG_INFORMATION:
  case XmDIALOG_MESSAGE:
  case XmDIALOG_WORKING:
    return 32516; // IDI_ASTERISK
  default:
    return 0;
  }
}

} // namespace

WidgetClass xmMessageBoxWidgetClass = &message_class;

// Accepts null and widgets of other classes and answers null for them.
XmMessageBoxPart *XmMessageBoxPartOf(Widget w) {
  return w && XtIsSubclass(w, xmMessageBoxWidgetClass) ? part_of(w) : nullptr;
}

// Makes the bare box: no dialog shell, no system icon and no pop-down callback, which
// XmCreateMessageDialogOfType adds.
Widget XmCreateMessageBox(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmMessageBoxWidgetClass, parent, args, n);
}

Widget XmCreateMessageDialogOfType(Widget parent, const char *name, ArgList args, Cardinal n, int type) {
  const Arg added[] = {{XmNdialogType, type}};
  // The type goes in a list of its own, apart from the caller's arguments.
  Widget box = XmCreateBoxDialog(parent, name, xmMessageBoxWidgetClass, added, 1, args, n);
  if (!box)
    return nullptr;
  for (XtResourceId id : {XmNokCallback, XmNcancelCallback, XmNhelpCallback})
    XtAddCallback(box, id, message_popdown, nullptr);
  if (const int icon = icon_of_type(type)) {
    XmMessageBoxPart *p = part_of(box);
    Display *display = box->app ? box->app->display : nullptr;
    // The icon pixmap needs a window to be made for; the box's window stands in when the label has
    // none.
    Window drawable = XtWindowOfWidget(p->symbol_label);
    if (!drawable)
      drawable = XtWindowOfWidget(box);
    // Drawn over the label's background colour so that it blends in. Setting it through the
    // resource stores it in the part, where message_destroy finds it. If no pixmap is made, the
    // dialog is still returned, without a symbol.
    if (Pixmap symbol = XCreateIconPixmap(display, drawable, icon, p->symbol_label->background))
      XtVaSetValues(box, XmNsymbolPixmap, symbol, 0);
  }
  return box;
}

// This and the creation functions below differ only in the type they pass on, which decides the
// icon and later who frees the symbol.
Widget XmCreateErrorDialog(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XmCreateMessageDialogOfType(parent, name, args, n, XmDIALOG_ERROR);
}
Widget XmCreateInformationDialog(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XmCreateMessageDialogOfType(parent, name, args, n, XmDIALOG_INFORMATION);
}
Widget XmCreateMessageDialog(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XmCreateMessageDialogOfType(parent, name, args, n, XmDIALOG_MESSAGE);
}
Widget XmCreateQuestionDialog(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XmCreateMessageDialogOfType(parent, name, args, n, XmDIALOG_QUESTION);
}
Widget XmCreateTemplateDialog(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XmCreateMessageDialogOfType(parent, name, args, n, XmDIALOG_TEMPLATE);
}
Widget XmCreateWarningDialog(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XmCreateMessageDialogOfType(parent, name, args, n, XmDIALOG_WARNING);
}
Widget XmCreateWorkingDialog(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XmCreateMessageDialogOfType(parent, name, args, n, XmDIALOG_WORKING);
}

Widget XmMessageBoxGetChild(Widget box, int code) {
  XmMessageBoxPart *p = XmMessageBoxPartOf(box);
  if (!p)
    return nullptr;
  // Turned into the real button first, so the switch needs no case for it: with
  // default_button_type at XmDIALOG_OK_BUTTON the answer is ok_button.
  if (code == XmDIALOG_DEFAULT_BUTTON)
    code = p->default_button_type;
  switch (code) {
  case XmDIALOG_CANCEL_BUTTON:
    return p->cancel_button;
  case XmDIALOG_OK_BUTTON:
    return p->ok_button;
  case XmDIALOG_HELP_BUTTON:
    return p->help_button;
  case XmDIALOG_SEPARATOR:
    return p->separator;
  case XmDIALOG_MESSAGE_LABEL:
    return p->message_label;
  case XmDIALOG_SYMBOL_LABEL:
    return p->symbol_label;
  default:
    return nullptr;
  }
}
