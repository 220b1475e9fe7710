// Resources of widgets: set and get requests through the class-part table,
// recomputing changed parts, the helpers class operations share; callback
// lists, window-manager protocol callbacks, atoms, and one-shot timers.
#include "xtintern.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Routes set and get requests through the widget's class-part table. A set leaves change bits in
// the entry whose class took the value, and XtRecompute later hands the collected bits to that
// class, so several sets cost it one recompute. Callback lists are reached by a get that yields
// the address of the list head, which the add, call and remove functions then work on. Protocol
// callbacks hang off the shell and timers off the application context; xt_timer_app remembers the
// context of the latest timer, since XtRemoveTimeOut is given only an id.
static XtAppContext xt_timer_app;

// --- Set and get ---------------------------------------------------------

static int xt_set_resource(Widget w, const Arg *arg, bool warn) {
  XtSetOperationName("set");
  // The table starts with the widget's own class and goes up to the root, with the parent's
  // constraint class last, so a subclass gets first refusal of a resource.
  for (Cardinal i = 0; i < w->entry_count; i++) {
    XtClassPartEntry &e = w->table[i];
    XtSetValuesFunc op = e.widget_class->set_values;
    if (!op)
      continue;
    // A result of 0 means the class does not know the resource. One that accepts a value must
    // return some bit, or the search goes on and may end in the warning.
    unsigned bits = op(w, e.part, arg->name, arg->value);
    if (bits) {
      e.changed |= bits;
      return 1;
    }
  }
  if (warn)
    XtFormatWarning(w, "%s: unknown resource", XtResourceNameText(arg->name));
  return 0;
}

static int xt_get_resource(Widget w, const Arg *arg, bool warn) {
  XtSetOperationName("get");
  for (Cardinal i = 0; i < w->entry_count; i++) {
    XtClassPartEntry &e = w->table[i];
    XtGetValuesFunc op = e.widget_class->get_values;
    if (op && op(w, e.part, arg->name, arg->value))
      return 1;
  }
  if (warn)
    XtFormatWarning(w, "%s: unknown resource", XtResourceNameText(arg->name));
  return 0;
}

int XtSetResource(Widget w, const Arg *arg) { return w && arg ? xt_set_resource(w, arg, true) : 0; }

int XtGetResource(Widget w, const Arg *arg) { return w && arg ? xt_get_resource(w, arg, true) : 0; }

// Makes the window on the first call, then lets the classes react to the bits that sets have left.
// If the window can't be made it returns 0 and the bits stay for a later call.
int XtRecompute(Widget w) {
  if (!w)
    return 0;
  if (!w->window_made) {
    if (!XtRealizeWindowOf(w))
      return 0;
    w->window_made = 1;
  }
  XtSetOperationName("calc");
  // Runs backwards, constraint class first and then from the root down to the widget's own class,
  // so a subclass works on what its superclasses have computed. With three entries the order is 2,
  // 1, 0.
  for (Cardinal i = w->entry_count; i-- > 0;) {
    XtClassPartEntry &e = w->table[i];
    if (e.widget_class->recompute && e.changed) {
      unsigned changed = e.changed;
      // Cleared before the call, so that bits set by the recompute itself are not wiped but wait
      // for the next pass.
      e.changed = 0;
      e.widget_class->recompute(w, e.part, changed);
    }
  }
  return 1;
}

void XtSetValues(Widget w, ArgList args, Cardinal n) {
  if (!w)
    return;
  for (Cardinal i = 0; args && i < n; i++)
    XtSetResource(w, &args[i]);
  XtRecompute(w);
}

void XtVaSetValues(Widget w, ...) {
  if (!w)
    return;
  va_list ap;
  va_start(ap, w);
  for (;;) {
    Arg arg;
    // Names and values come in pairs up to a name of 0. They are read as XtResourceId and
    // XtArgVal, so callers have to pass exactly these types and the closing 0.
    arg.name = va_arg(ap, XtResourceId);
    if (arg.name == 0)
      break;
    arg.value = va_arg(ap, XtArgVal);
    XtSetResource(w, &arg);
  }
  va_end(ap);
  XtRecompute(w);
}

void XtGetValues(Widget w, ArgList args, Cardinal n) {
  if (!w)
    return;
  for (Cardinal i = 0; args && i < n; i++)
    XtGetResource(w, &args[i]);
}

void XtVaGetValues(Widget w, ...) {
  if (!w)
    return;
  va_list ap;
  va_start(ap, w);
  for (;;) {
    Arg arg;
    arg.name = va_arg(ap, XtResourceId);
    if (arg.name == 0)
      break;
    arg.value = va_arg(ap, XtArgVal);
    XtGetResource(w, &arg);
  }
  va_end(ap);
}

void XtStoreInt(XtArgVal address, int value) {
  if (address)
    *reinterpret_cast<int *>(address) = value;
}

void XtStorePointer(XtArgVal address, const void *value) {
  if (address)
    *reinterpret_cast<const void **>(address) = value;
}

void XtReplaceString(char **slot, XtArgVal value) {
  // Copied before the old string is freed, so the value may be the slot's own string. A null value
  // leaves the slot null.
  char *copy = XtNewString(reinterpret_cast<const char *>(value));
  std::free(*slot);
  *slot = copy;
}

void XtWarnReadOnly(Widget w, XtResourceId id) { XtFormatWarning(w, "%s: read-only", XtResourceNameText(id)); }

// --- Callbacks -----------------------------------------------------------

// The address of a callback list head, or none when the widget has no such
// callback resource.
static XtCallbackList *xt_callback_head(Widget w, XtResourceId id) {
  // The class's get operation stores the address of its list head here. The lookup is silent
  // because callers word their own warning.
  XtCallbackList *head = nullptr;
  Arg arg = {id, reinterpret_cast<XtArgVal>(&head)};
  if (!xt_get_resource(w, &arg, false))
    return nullptr;
  return head;
}

XtCallbackRec *XtAddCallback(Widget w, XtResourceId id, XtCallbackProc proc, XtPointer closure) {
  if (!w || id == 0)
    return nullptr;
  XtCallbackList *head = xt_callback_head(w, id);
  // Set after the lookup, which has itself set the operation name to "get".
  XtSetOperationName("XtAddCallback()");
  if (!head) {
    XtFormatWarning(w, "%s: unknown callback", XtResourceNameText(id));
    return nullptr;
  }
  XtCallbackRec *rec = static_cast<XtCallbackRec *>(std::calloc(1, sizeof *rec));
  if (!rec) {
    XtFormatWarning(w, "%s: no core", XtResourceNameText(id));
    return nullptr;
  }
  rec->callback = proc;
  rec->closure = closure;
  // Walks the links themselves, so an empty list needs no special case. Appending makes the
  // procedures run in the order they were added.
  XtCallbackRec **link = head;
  while (*link)
    link = &(*link)->next;
  *link = rec;
  return rec;
}

void XtCallCallbackList(Widget w, XtCallbackList list, XtPointer call_data) {
  if (!w)
    return;
  // Marks the calls as a dispatch, in which XtDestroyWidget only queues a widget, so the record is
  // still there for the next procedure.
  XtEnterDispatch();
  for (XtCallbackRec *rec = list; rec;) {
    XtCallbackRec *next = rec->next; // the procedure may remove its own record
    if (rec->callback)
      rec->callback(w, rec->closure, call_data);
    rec = next;
  }
  XtLeaveDispatch();
}

void XtCallCallbacks(Widget w, XtResourceId id, XtPointer call_data) {
  if (!w || id == 0)
    return;
  XtCallbackList *head = xt_callback_head(w, id);
  if (!head) {
    XtSetOperationName("XtCallCallbacks()");
    XtFormatWarning(w, "%s: unknown callback", XtResourceNameText(id));
    return;
  }
  XtCallCallbackList(w, *head, call_data);
}

void XtRemoveCallback(Widget w, XtResourceId id, XtCallbackProc proc, XtPointer closure) {
  if (!w || id == 0)
    return;
  XtCallbackList *head = xt_callback_head(w, id);
  XtSetOperationName("XtRemoveCallback()");
  if (!head) {
    XtFormatWarning(w, "%s: unknown callback", XtResourceNameText(id));
    return;
  }
  for (XtCallbackRec **link = head; *link; link = &(*link)->next) {
    XtCallbackRec *rec = *link;
    // Both procedure and closure have to match, and one record goes per call: a pair added twice
    // has to be removed twice.
    if (rec->callback == proc && rec->closure == closure) {
      *link = rec->next;
      std::free(rec);
      return;
    }
  }
  XtFormatWarning(w, "%s: callback not set", XtResourceNameText(id));
}

void XtFreeCallbackList(XtCallbackList *list) {
  if (!list)
    return;
  while (*list) {
    XtCallbackRec *rec = *list;
    *list = rec->next;
    std::free(rec);
  }
}

static void xt_remove_all(Widget w, XtResourceId id, const char *operation) {
  XtCallbackList *head = xt_callback_head(w, id);
  if (!head) {
    XtSetOperationName(operation);
    XtFormatWarning(w, "%s: unknown callback", XtResourceNameText(id));
    return;
  }
  XtFreeCallbackList(head);
}

void XtRemoveAllCallbacks(Widget w, XtResourceId id) {
  if (w && id)
    xt_remove_all(w, id, "XtRemoveAllCallbacks()");
}

void XtVaRemoveAllCallbacks(Widget w, ...) {
  if (!w)
    return;
  va_list ap;
  va_start(ap, w);
  for (XtResourceId id = va_arg(ap, XtResourceId); id; id = va_arg(ap, XtResourceId))
    xt_remove_all(w, id, "XtVaRemoveAllCallbacks()");
  va_end(ap);
}

int XtHasCallbacks(Widget w, XtResourceId id) {
  if (!w || id == 0)
    return 0;
  XtCallbackList *head = xt_callback_head(w, id);
  if (!head)
    return 0;
  // 0 means no such callback resource, 1 an empty list and 2 at least one record.
  return *head ? 2 : 1;
}

// --- Protocol callbacks and atoms ---------------------------------------

XtProtocolRec *XmAddWMProtocolCallback(Widget shell, Atom atom, XtCallbackProc proc, XtPointer closure) {
  if (!shell || atom == 0)
    return nullptr;
  XtProtocolRec *rec = static_cast<XtProtocolRec *>(std::calloc(1, sizeof *rec));
  if (!rec)
    return nullptr;
  rec->atom = atom;
  rec->callback = proc;
  rec->closure = closure;
  // New records go in at the front, so protocol procedures run latest first, unlike those of
  // XtAddCallback.
  rec->next = shell->protocols;
  shell->protocols = rec;
  return rec;
}

XtProtocolRec *XmAddProtocolCallbackEntry(Widget shell, Atom atom, XtCallbackProc proc, XtPointer closure) {
  return XmAddWMProtocolCallback(shell, atom, proc, closure);
}

int XmCallWMProtocolCallbacks(Widget shell, Atom atom) {
  if (!shell)
    return 0;
  int count = 0;
  XtEnterDispatch();
  for (XtProtocolRec *rec = shell->protocols; rec;) {
    XtProtocolRec *next = rec->next;
    if (rec->atom == atom && rec->callback) {
      rec->callback(shell, rec->closure, nullptr);
      count++;
    }
    rec = next;
  }
  XtLeaveDispatch();
  return count;
}

void XmFreeWMProtocolCallbacks(Widget shell) {
  if (!shell)
    return;
  while (shell->protocols) {
    XtProtocolRec *rec = shell->protocols;
    shell->protocols = rec->next;
    std::free(rec);
  }
}

Atom XmInternAtom(Display *, const char *name, Boolean only_if_exists) {
  if (!name || !*name)
    return 0;
  // Looked up first because GlobalAddAtomA raises the reference count of an atom that exists,
  // while GlobalFindAtomA does not.
  ATOM atom = GlobalFindAtomA(name);
  if (atom || only_if_exists)
    return atom;
  return GlobalAddAtomA(name);
}

Atom XInternAtom(Display *display, const char *name, Boolean only_if_exists) {
  return XmInternAtom(display, name, only_if_exists);
}

// --- Timers --------------------------------------------------------------

XtIntervalId XtAppAddTimeOut(XtAppContext app, unsigned long interval, XtTimerCallbackProc proc,
                             XtPointer closure) {
  if (!app)
    return nullptr;
  XtTimerRec *rec = static_cast<XtTimerRec *>(std::calloc(1, sizeof *rec));
  if (!rec)
    return nullptr;
  // With no window SetTimer ignores the id passed in and returns a new one, which KillTimer needs
  // later.
  UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(interval), nullptr);
  if (!id) {
    std::free(rec);
    return nullptr;
  }
  rec->timer_id = id;
  rec->callback = proc;
  rec->closure = closure;
  rec->next = app->timers;
  app->timers = rec;
  xt_timer_app = app;
  return rec;
}

void XtRemoveTimeOut(XtIntervalId id) {
  XtAppContext app = xt_timer_app;
  if (!app || !id)
    return;
  for (XtTimerRec **link = &app->timers; *link; link = &(*link)->next) {
    // The id is only compared until it is found in the list, so one that has already been removed
    // is not read through.
    if (*link == id) {
      XtTimerRec *rec = *link;
      *link = rec->next;
      KillTimer(nullptr, rec->timer_id);
      std::free(rec);
      return;
    }
  }
}

void XtRemoveAllTimeOuts(XtAppContext app) {
  while (app && app->timers) {
    XtTimerRec *rec = app->timers;
    app->timers = rec->next;
    KillTimer(nullptr, rec->timer_id);
    std::free(rec);
  }
}

void *XtParseTranslationTable(const char *) { return nullptr; }
