// Widget records and their life: creation with the parent's consent, the
// class-part table and lookups by class and by name, managing, mapping,
// sensitivity, realization over Win32 windows (bound by the window
// properties "WM_WIDGET" and "WM_PROC"), geometry requests, the two-phase
// destroy with its pending queue, and the maps from command ids and menu
// handles back to widgets. Resources and callbacks are in xtresource.cpp.
#include "xtintern.h"

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// Builds a widget as one zeroed block holding record, class-part table, parts and name, so a
// single free releases it. Creation initializes the parts, applies arguments, asks the parent,
// links the widget and lets XtRecompute make its window. Geometry requests go to the parent's
// manager and end in xt_place_window. Destruction runs the handlers of a whole subtree before it
// frees anything; inside a dispatch the widget waits in xt_destroy_queue for a later
// XtDestroyWidget call outside one. Command ids and menu handles lead back to widgets through two
// hash tables of 32 buckets, chained through the widgets themselves.
Widget xt_destroy_queue;

// Consulted by XtCreateWindow alone; XtCreateMSWindowEx subclasses its windows whatever this says.
static int xt_subclassing = 1;
static Widget xt_command_map[32];
static Widget xt_menu_map[32];
// The id handed out last; XtNewCommandId goes on from here.
static unsigned xt_command_counter;

static size_t xt_align(size_t n) {
  // Rounds up to a multiple of the strictest alignment, which has to be a power of two for the
  // mask to work: with 16, a size of 17 gives 32 and 16 stays 16.
  const size_t a = alignof(std::max_align_t);
  return (n + a - 1) & ~(a - 1);
}

static bool xt_has_class_named(Widget w, const char *name) {
  for (Cardinal i = 0; w && i < w->entry_count; i++)
    if (std::strcmp(w->table[i].widget_class->name, name) == 0)
      return true;
  return false;
}

HWND XtWidgetHwnd(Widget w) { return w && w->window ? w->window->hwnd : nullptr; }

// --- Strings and memory -------------------------------------------------

char *XtNewString(const char *text) {
  // Null gives null. Running out of memory ends in XtFatalError, so callers don't test for it.
  if (!text)
    return nullptr;
  size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (!copy) {
    XtSetOperationName("XtNewString()");
    XtFatalError(nullptr, "no core");
  }
  std::memcpy(copy, text, n);
  return copy;
}

void XtFree(void *memory) { std::free(memory); }

// Zero counts and sizes become 1, so null can only mean that memory ran out.
void *XtCalloc(size_t count, size_t size) { return std::calloc(count ? count : 1, size ? size : 1); }

// --- Creation -----------------------------------------------------------

static void xt_apply_va(Widget w, va_list *va) {
  if (!va)
    return;
  va_list ap;
  // Works on a copy, which leaves the caller's list where it was.
  va_copy(ap, *va);
  for (;;) {
    Arg arg;
    arg.name = va_arg(ap, XtResourceId);
    if (arg.name == 0)
      break;
    arg.value = va_arg(ap, XtArgVal);
    XtSetResource(w, &arg);
  }
  va_end(ap);
}

// Common ground of the creation functions. Arguments from va are applied before those in args, so
// args win where both name a resource. The app parameter counts only for a widget without a
// parent; others take their parent's.
Widget XtCreateWidgetRec(WidgetClass widget_class, Widget parent, const char *name, int popup, va_list *va,
                         ArgList args, Cardinal n, XtAppContext app) {
  if (!widget_class)
    return nullptr;
  if (!name)
    name = "";
  Cardinal entries = 0;
  size_t parts = 0;
  for (WidgetClass c = widget_class; c; c = c->superclass) {
    entries++;
    parts += xt_align(c->part_size);
  }
  // The parent's class may ask for a part of its own in its children; it becomes one more table
  // entry after the widget's own classes.
  WidgetClass constraint = parent ? parent->widget_class->constraint_class : nullptr;
  if (constraint) {
    entries++;
    parts += xt_align(constraint->part_size);
  }
  // Each piece is rounded up so that the next starts aligned. The name comes last and needs no
  // alignment.
  size_t head = xt_align(sizeof(_WidgetRec));
  size_t table = xt_align(entries * sizeof(XtClassPartEntry));
  size_t name_len = std::strlen(name) + 1;
  char *block = static_cast<char *>(std::calloc(1, head + table + parts + name_len));
  if (!block) {
    XtFormatWarning(parent, "no core to create widget: %s", name);
    return nullptr;
  }
  Widget w = reinterpret_cast<Widget>(block);
  w->entry_count = entries;
  w->widget_class = widget_class;
  w->parent = parent;
  w->app = parent ? parent->app : app;
  if (parent)
    w->colormap = parent->colormap;
  else if (app && app->display)
    w->colormap = app->display->colormap;
  w->table = reinterpret_cast<XtClassPartEntry *>(block + head);
  char *part = block + head + table;
  Cardinal i = 0;
  // Entry 0 is the widget's own class and its superclasses follow. The first-match loops in this
  // toolkit rely on that order to let a subclass override.
  for (WidgetClass c = widget_class; c; c = c->superclass, i++) {
    w->table[i].widget_class = c;
    w->table[i].part = part;
    part += xt_align(c->part_size);
  }
  if (constraint) {
    w->table[i].widget_class = constraint;
    w->table[i].part = part;
    part += xt_align(constraint->part_size);
  }
  // After the loops the pointer stands just past the last part, where name_len bytes were set
  // aside.
  std::memcpy(part, name, name_len);
  w->name = part;

  // From the root class down to the widget's own, so an initialize finds its superclasses' parts
  // filled. A result of 0 abandons the creation.
  for (Cardinal k = entries; k-- > 0;) {
    XtInitProc init = w->table[k].widget_class->initialize;
    if (init && !init(w)) {
      XtFormatWarning(parent, "failure: %s", w->table[k].widget_class->name);
      std::free(block);
      return nullptr;
    }
  }

  xt_apply_va(w, va);
  for (Cardinal k = 0; args && k < n; k++)
    XtSetResource(w, &args[k]);

  // A widget without a parent ends here: it gets no command id and no recompute, and so no window
  // from this function.
  if (!parent)
    return w;

  if (!popup) {
    // The insert operation may give the widget another parent, so the question is repeated until
    // the one asked is still the parent afterwards. A parent whose classes have no update
    // operation consents, as XtCallClassUpdate then returns 1.
    Widget asked = parent;
    for (;;) {
      if (XtCallClassUpdate(asked, XtUpdateInsertChild, w) != 1) {
        XtSetOperationName("create");
        XtFormatWarning(asked, "parent widget '%s' refused a '%s' named '%s'", asked->name,
                        widget_class->name, w->name);
        // The parts are initialized by now, so the full destroy runs. The widget is in no child
        // list yet, and the unlinking searches simply find nothing.
        XtPhase2Destroy(w);
        return nullptr;
      }
      if (w->parent == asked)
        break;
      asked = w->parent; // moved under another parent: ask that one too
    }
  }

  // Read again, because an insert operation may have changed it from the parent argument.
  Widget p = w->parent;
  if (popup) {
    w->next_popup = p->popup_list;
    p->popup_list = w;
    p->num_popups++;
  } else {
    // Children are appended and so keep creation order, on which XtManagedChildIndex rests; popups
    // go in at the front.
    if (p->last_child)
      p->last_child->next_sibling = w;
    else
      p->first_child = w;
    p->last_child = w;
    p->num_children++;
  }
  // Has to come before the recompute, since XtCreateMSWindowEx passes command_id on as the control
  // id.
  XtNewCommandId(w);
  // The parent goes first: its window has to exist when the child's is made inside it.
  XtRecompute(p);
  XtRecompute(w);
  return w;
}

Widget XtCreateWidget(const char *name, WidgetClass widget_class, Widget parent, ArgList args, Cardinal n) {
  return XtCreateWidgetRec(widget_class, parent, name, 0, nullptr, args, n, nullptr);
}

Widget XtVaCreateWidget(const char *name, WidgetClass widget_class, Widget parent, ...) {
  va_list ap;
  va_start(ap, parent);
  Widget w = XtCreateWidgetRec(widget_class, parent, name, 0, &ap, nullptr, 0, nullptr);
  va_end(ap);
  return w;
}

Widget XtCreateManagedWidget(const char *name, WidgetClass widget_class, Widget parent, ArgList args,
                             Cardinal n) {
  Widget w = XtCreateWidget(name, widget_class, parent, args, n);
  // A failed creation gives null, which XtManageChild skips.
  XtManageChild(w);
  return w;
}

Widget XtVaCreateManagedWidget(const char *name, WidgetClass widget_class, Widget parent, ...) {
  va_list ap;
  va_start(ap, parent);
  Widget w = XtCreateWidgetRec(widget_class, parent, name, 0, &ap, nullptr, 0, nullptr);
  va_end(ap);
  XtManageChild(w);
  return w;
}

Widget XtVaCreateArgsWidget(const char *name, WidgetClass widget_class, Widget parent, ArgList args,
                            Cardinal n, ...) {
  va_list ap;
  va_start(ap, n);
  Widget w = XtCreateWidgetRec(widget_class, parent, name, 0, &ap, args, n, nullptr);
  va_end(ap);
  return w;
}

Widget XtCreatePopupShell(const char *name, WidgetClass widget_class, Widget parent, ArgList args,
                          Cardinal n) {
  // The popup flag of 1 puts the shell in the parent's popup list, and the parent's insert
  // operation is not asked.
  return XtCreateWidgetRec(widget_class, parent, name, 1, nullptr, args, n, nullptr);
}

Widget XtVaCreatePopupShell(const char *name, WidgetClass widget_class, Widget parent, ...) {
  va_list ap;
  va_start(ap, parent);
  Widget w = XtCreateWidgetRec(widget_class, parent, name, 1, &ap, nullptr, 0, nullptr);
  va_end(ap);
  return w;
}

// --- Class parts and classes ---------------------------------------------

void *XtFindClassPart(Widget w, const char *class_name) {
  for (Cardinal i = 0; w && class_name && i < w->entry_count; i++)
    if (std::strcmp(w->table[i].widget_class->name, class_name) == 0)
      return w->table[i].part;
  return nullptr;
}

void *XtClassPart(Widget w, const char *class_name) {
  void *part = XtFindClassPart(w, class_name);
  if (!part && w)
    XtFormatWarning(w, "unknown part: %s", class_name ? class_name : "");
  return part;
}

// Returns the part of the first class name that fits, from a list closed by a null pointer. Only
// when none fits is the list read a second time, to warn about each name.
void *XtGetClassPart(Widget w, const char *class_name, ...) {
  if (!w)
    return nullptr;
  va_list ap;
  va_start(ap, class_name);
  for (const char *name = class_name; name; name = va_arg(ap, const char *)) {
    void *part = XtFindClassPart(w, name);
    if (part) {
      va_end(ap);
      return part;
    }
  }
  va_end(ap);
  va_start(ap, class_name);
  for (const char *name = class_name; name; name = va_arg(ap, const char *))
    XtFormatWarning(w, "unknown part: %s", name);
  va_end(ap);
  return nullptr;
}

int XtIsSubclass(Widget w, WidgetClass widget_class) {
  // A null class fits any widget, even a null one.
  if (!widget_class)
    return 1;
  if (!w)
    return 0;
  // Compares class pointers over the whole table, so the constraint class of the parent counts as
  // well as the superclasses.
  for (Cardinal i = 0; i < w->entry_count; i++)
    if (w->table[i].widget_class == widget_class)
      return 1;
  return 0;
}

void XtCheckSubclass(Widget w, WidgetClass widget_class, const char *message) {
  if (XtIsSubclass(w, widget_class))
    return;
  XtSetOperationName("XtCheckSubclass()");
  XtFatalError(w, "%s: failed: %s", w ? w->widget_class->name : "", message ? message : "");
}

Widget XtFindAncestorOfClass(Widget w, WidgetClass widget_class, ...) {
  if (!w)
    return nullptr;
  // Starts at the parent, so the widget itself never matches. The class list, closed by null, is
  // read afresh for each ancestor, and the nearest ancestor of any listed class wins.
  for (Widget p = w->parent; p; p = p->parent) {
    va_list ap;
    va_start(ap, widget_class);
    for (WidgetClass c = widget_class; c; c = va_arg(ap, WidgetClass)) {
      if (XtIsSubclass(p, c)) {
        va_end(ap);
        return p;
      }
    }
    va_end(ap);
  }
  return nullptr;
}

// Only the first class with an update operation is called, so an override that wants its
// superclass's behaviour has to call it itself. Without such an operation the answer is 1, which
// creation takes as consent.
int XtCallClassUpdate(Widget w, int code, Widget child) {
  if (!w)
    return 0;
  XtSetOperationName("update");
  for (Cardinal i = 0; i < w->entry_count; i++) {
    XtUpdateProc op = w->table[i].widget_class->update;
    if (op)
      return op(w, code, child);
  }
  return 1;
}

// --- Names and navigation ------------------------------------------------

#define XT_PATH_SIZE 1024
#define XT_FULL_NAME_SIZE 512

// Appends ".name" at path[len]; false when it would not fit (the path is
// then left unchanged: such deep paths are not searched).
static bool xt_path_append(char *path, size_t len, const char *name, size_t *new_len) {
  size_t n = std::strlen(name);
  // Counts the dot and the closing null: at len 1018 a name of 4 bytes needs exactly 1024 and
  // fits, one of 5 does not.
  if (len + 1 + n + 1 > XT_PATH_SIZE)
    return false;
  path[len] = '.';
  std::memcpy(path + len + 1, name, n + 1);
  *new_len = len + 1 + n;
  return true;
}

// Tests all direct children and popups before it goes deeper, so a near match beats a far one in
// the same branch. The path starts below the widget searched from, as in ".form.ok", and one
// buffer serves the whole recursion, each level writing from its own len.
static Widget xt_name_search(Widget w, char *path, size_t len, const char *pattern) {
  size_t n;
  for (Widget c = w->first_child; c; c = c->next_sibling)
    if (xt_path_append(path, len, c->name, &n) && XtMatchWidgetPath(path, pattern))
      return c;
  for (Widget c = w->popup_list; c; c = c->next_popup)
    if (xt_path_append(path, len, c->name, &n) && XtMatchWidgetPath(path, pattern))
      return c;
  for (Widget c = w->first_child; c; c = c->next_sibling) {
    if (!xt_path_append(path, len, c->name, &n))
      continue;
    Widget found = xt_name_search(c, path, n, pattern);
    if (found)
      return found;
  }
  for (Widget c = w->popup_list; c; c = c->next_popup) {
    if (!xt_path_append(path, len, c->name, &n))
      continue;
    Widget found = xt_name_search(c, path, n, pattern);
    if (found)
      return found;
  }
  // Cuts the path back to what the caller passed in.
  path[len] = '\0';
  return nullptr;
}

Widget XtNameToWidget(Widget w, const char *pattern) {
  if (!w || !pattern)
    return nullptr;
  char path[XT_PATH_SIZE];
  path[0] = '\0';
  return xt_name_search(w, path, 0, pattern);
}

// Goes up to the root first, so the names come out from the top down, as in ".main.form.ok".
static void xt_full_name(Widget w, char *buf, size_t *len) {
  if (w->parent)
    xt_full_name(w->parent, buf, len);
  size_t n = std::strlen(w->name);
  // Keeps one byte back for the closing null.
  size_t room = XT_FULL_NAME_SIZE - 1 - *len;
  if (room == 0)
    return;
  buf[(*len)++] = '.';
  room--;
  if (n > room)
    n = room; // a name too long for the buffer is cut
  std::memcpy(buf + *len, w->name, n);
  *len += n;
  buf[*len] = '\0';
}

const char *XtWidgetFullName(Widget w) {
  // Shared by all calls: the text holds only until the next call, so a caller that needs two names
  // has to copy the first.
  static char buf[XT_FULL_NAME_SIZE];
  size_t len = 0;
  buf[0] = '\0';
  if (w)
    xt_full_name(w, buf, &len);
  return buf;
}

XtAppContext XtWidgetToApplicationContext(Widget w) { return w ? w->app : nullptr; }

Window XtWindowOfWidget(Widget w) {
  // The widget's own window if it has one, otherwise that of the nearest ancestor with one.
  for (Widget p = w; p; p = p->parent)
    if (p->window)
      return p->window;
  return nullptr;
}

int XtManagedChildIndex(Widget parent, Widget child) {
  if (!parent || !child)
    return -1;
  int index = 0;
  for (Widget c = parent->first_child; c; c = c->next_sibling) {
    // Counts managed siblings only; an unmanaged child has no index and gives -1.
    if (c == child)
      return c->managed ? index : -1;
    if (c->managed)
      index++;
  }
  return -1;
}

// Where an unmanaged child would go among the managed ones. With A and C managed and B between
// them, B gives 1; with nothing managed after it, 0x7FFF stands for the end. A child that is
// managed or not found gives -1.
int XtManagedInsertIndex(Widget parent, Widget child) {
  if (!parent || !child)
    return -1;
  if (child->managed)
    return -1;
  int before = 0;
  Widget c = parent->first_child;
  for (; c && c != child; c = c->next_sibling)
    if (c->managed)
      before++;
  if (!c)
    return -1;
  for (c = c->next_sibling; c; c = c->next_sibling)
    if (c->managed)
      return before;
  return 0x7FFF;
}

// --- Managing, mapping, sensitivity ----------------------------------------

void XtChangeManagedSet(Widget *widgets, Cardinal n, int code) {
  // Any code other than XtUpdateManage counts as unmanaging.
  Boolean want = code == XtUpdateManage;
  for (Cardinal i = 0; widgets && i < n; i++) {
    Widget w = widgets[i];
    // Widgets already in the wanted state are passed over, so a repeated call sends no second
    // update.
    if (!w || w->managed == want)
      continue;
    // Changed before the updates go out, so the classes see the new state. The widget's own class
    // hears first, then the parent's, and only then does the window show or hide, after the parent
    // could lay it out.
    w->managed = want;
    XtCallClassUpdate(w, code, nullptr);
    if (w->parent)
      XtCallClassUpdate(w->parent, code, w);
    if (!w->managed)
      XtUnmapWidget(w);
    else if (w->mapped_when_managed)
      XtMapWidget(w);
  }
}

void XtManageChildren(Widget *widgets, Cardinal n) { XtChangeManagedSet(widgets, n, XtUpdateManage); }
void XtManageChild(Widget w) { XtChangeManagedSet(&w, 1, XtUpdateManage); }

void XtUnmanageChildren(Widget *widgets, Cardinal n) {
  // Goes one by one through XtUnmanageChild, which also pops down a dialog shell.
  for (Cardinal i = 0; widgets && i < n; i++)
    XtUnmanageChild(widgets[i]);
}

void XtUnmanageChild(Widget w) {
  if (!w)
    return;
  XtChangeManagedSet(&w, 1, XtUpdateUnmanage);
  // Compares the parent's own class name alone, so a class derived from "XmDialogShell" is not
  // popped down.
  if (w->parent && std::strcmp(w->parent->widget_class->name, "XmDialogShell") == 0)
    XtPopdown(w->parent);
}

void XtMapWidget(Widget w) {
  if (!w || w->mapped)
    return;
  w->mapped = 1;
  HWND hwnd = XtWidgetHwnd(w);
  if (hwnd) {
    if (GetMenu(hwnd))
      DrawMenuBar(hwnd);
    ShowWindow(hwnd, SW_SHOW);
  }
}

static bool xt_is_self_or_descendant(Widget w, Widget of) {
  for (Widget p = w; p; p = p->parent)
    if (p == of)
      return true;
  return false;
}

void XtUnmapWidget(Widget w) {
  if (!w || !w->mapped)
    return;
  w->mapped = 0;
  // When the active window is hidden, Windows chooses the next one and may choose another
  // program's. If the active window lies in this subtree, the nearest shell above that has a
  // window is therefore activated first.
  HWND active = GetActiveWindow();
  Window ad = active ? XtDrawableOfWindow(active) : nullptr;
  if (ad && ad->widget && xt_is_self_or_descendant(ad->widget, w)) {
    for (Widget p = w->parent; p; p = p->parent) {
      if (p->window && XtShellPartOf(p)) {
        SetActiveWindow(p->window->hwnd);
        break;
      }
    }
  }
  HWND hwnd = XtWidgetHwnd(w);
  if (hwnd)
    ShowWindow(hwnd, SW_HIDE);
}

void XtSetMappedWhenManaged(Widget w, Boolean flag) {
  if (!w)
    return;
  w->mapped_when_managed = flag ? 1 : 0;
  // Setting the flag shows a managed widget at once; clearing it leaves a mapped one as it is.
  if (flag && w->managed && !w->mapped)
    XtMapWidget(w);
}

// A widget with a window is switched through Win32; one without is told through its class's update
// operation.
static void xt_apply_sensitivity(Widget w) {
  HWND hwnd = XtWidgetHwnd(w);
  if (hwnd)
    EnableWindow(hwnd, w->sensitive ? TRUE : FALSE);
  else
    XtCallClassUpdate(w, w->sensitive ? XtUpdateSensitive : XtUpdateInsensitive, nullptr);
}

// own_sensitive holds what was asked for the widget, sensitive what holds once its ancestors are
// counted in. When a parent is switched off, a child with own_sensitive 1 goes off and comes back
// with it, while one with 0 stays off throughout. Branches whose effective state does not change
// are skipped.
void XtPropagateSensitive(Widget w) {
  if (!w)
    return;
  for (Widget c = w->first_child; c; c = c->next_sibling) {
    Boolean effective = c->own_sensitive && w->sensitive;
    if (effective != c->sensitive) {
      c->sensitive = effective;
      XtPropagateSensitive(c);
      xt_apply_sensitivity(c);
    }
  }
}

void XtSetSensitive(Widget w, Boolean flag) {
  if (!w)
    return;
  w->own_sensitive = flag ? 1 : 0;
  Boolean effective = w->own_sensitive && (w->parent ? w->parent->sensitive : 1);
  if (effective == w->sensitive)
    return;
  w->sensitive = effective;
  XtPropagateSensitive(w);
  xt_apply_sensitivity(w);
}

// --- Windows -------------------------------------------------------------

void XtSetWindowSubclassing(int on) { xt_subclassing = on ? 1 : 0; }
int XtWindowSubclassing(void) { return xt_subclassing; }

// Reads a widget's geometry back from its window: the client area of a
// top-level window (origin in screen coordinates), the window rectangle
// (in the parent's client coordinates) of a child.
static void xt_read_geometry(Widget w) {
  HWND hwnd = XtWidgetHwnd(w);
  RECT r;
  if (!hwnd || !GetWindowRect(hwnd, &r))
    return;
  if (!(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) {
    GetClientRect(hwnd, &r);
    // The client rectangle starts at 0, 0, so it is shifted by the screen position of that corner.
    POINT o = {0, 0};
    ClientToScreen(hwnd, &o);
    OffsetRect(&r, o.x, o.y);
  } else {
    // Only the origin changes: a child at screen 130, 90 whose parent's client area starts at 100,
    // 50 gets 30, 40 and keeps its size.
    POINT o = {r.left, r.top};
    HWND parent = GetParent(hwnd);
    if (parent)
      ScreenToClient(parent, &o);
    OffsetRect(&r, o.x - r.left, o.y - r.top);
  }
  w->x = r.left;
  w->y = r.top;
  w->width = r.right - r.left;
  w->height = r.bottom - r.top;
}

// Puts a widget's window at the widget's position and size. A top-level
// window's widget geometry is its client area.
static void xt_place_window(Widget w, bool move, bool size) {
  HWND hwnd = XtWidgetHwnd(w);
  if (!hwnd)
    return;
  // A position never set counts as 0 here, though the widget keeps its mark.
  int x = w->x == XT_POSITION_UNSET ? 0 : w->x;
  int y = w->y == XT_POSITION_UNSET ? 0 : w->y;
  int width = w->width > 0 ? w->width : 0;
  int height = w->height > 0 ? w->height : 0;
  LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  if (!(style & WS_CHILD)) {
    // Grows the client area to the outer window, the inverse of xt_read_geometry. With a frame of
    // 4 and a caption of 20, a client origin of 100, 100 puts the window at 96, 76.
    RECT r = {x, y, x + width, y + height};
    AdjustWindowRectEx(&r, static_cast<DWORD>(style), GetMenu(hwnd) != nullptr,
                       static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE)));
    x = r.left;
    y = r.top;
    width = r.right - r.left;
    height = r.bottom - r.top;
  }
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (!move)
    flags |= SWP_NOMOVE;
  if (!size)
    flags |= SWP_NOSIZE;
  SetWindowPos(hwnd, nullptr, x, y, width, height, flags);
}

static int xt_bind_window(Widget w, Window window, bool subclass) {
  window->widget = w;
  w->window = window;
  HWND hwnd = window->hwnd;
  // Windows may have settled on another place or size than the one asked for, so the widget takes
  // over the real one.
  xt_read_geometry(w);
  SetPropA(hwnd, "WM_WIDGET", reinterpret_cast<HANDLE>(w));
  // The old procedure has to be saved before it is replaced; the other way round the property
  // would name XtControlWndProc itself.
  SetPropA(hwnd, "WM_PROC", reinterpret_cast<HANDLE>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)));
  if (subclass)
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(XtControlWndProc));
  return 1;
}

void XtCreateWindow(Widget w, unsigned window_class, void *visual, unsigned long mask,
                    XSetWindowAttributes *attributes) {
  if (!w)
    return;
  Window parent = w->parent ? w->parent->window : nullptr;
  XtWMShellPart *wm = XtWMShellPartOf(w);
  // A shell window is top-level; a transient one is owned by the window of
  // its parent.
  HWND owner = nullptr;
  if (wm) {
    // An owner has to be a top-level window, hence the root of the parent's window.
    if (wm->transient && XtWindowOfWidget(w->parent))
      owner = GetAncestor(XtWindowOfWidget(w->parent)->hwnd, GA_ROOT);
    parent = nullptr;
  }
  // The widget's background is filled in only when the caller gave neither a background nor a
  // class name. This writes into the caller's own structure.
  if (attributes && !(mask & (XtWABackPixel | XtWAClassName))) {
    attributes->background_pixel = w->background;
    mask |= XtWABackPixel;
  }
  // Noted before the new window exists, while the old focus is still in place.
  if (!w->saved_focus)
    w->saved_focus = GetFocus();
  Display *display = w->app ? w->app->display : nullptr;
  Window window = XCreateWindow(display, parent, w->x, w->y, w->width, w->height, w->border_width,
                                display ? display->depth : 0, window_class, static_cast<Visual *>(visual), mask,
                                attributes);
  // Leaves the widget without a window, so XtRealizeWindowOf reports failure and a later
  // XtRecompute tries again.
  if (!window) {
    XtSetOperationName("XtCreateWindow()");
    XtFormatWarning(w, "failed: %d %d %d %d %d", w->x, w->y, w->width, w->height, w->border_width);
    return;
  }
  // For a top-level window this index sets the owner, not a parent.
  if (owner)
    SetWindowLongPtrA(window->hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  xt_bind_window(w, window, xt_subclassing != 0);
}

int XtCreateMSWindow(Widget w, const char *win32_class, DWORD style) {
  return XtCreateMSWindowText(w, win32_class, style, nullptr, nullptr);
}

int XtCreateMSWindowText(Widget w, const char *win32_class, DWORD style, const char *title, HFONT font) {
  return XtCreateMSWindowEx(w, win32_class, style, XT_NO_EX_STYLE, title, font);
}

int XtCreateMSWindowEx(Widget w, const char *win32_class, DWORD style, DWORD ex_style, const char *title,
                       HFONT font) {
  if (!w)
    return 0;
  XSetWindowAttributes attrs;
  std::memset(&attrs, 0, sizeof attrs);
  unsigned long mask = XtWATitle | XtWAControlId;
  // The marker means that no extended style was given, which lets a caller ask for 0 itself. For
  // the plain style 0 means not given.
  if (ex_style != XT_NO_EX_STYLE) {
    attrs.ex_style = ex_style;
    mask |= XtWAExStyle;
  }
  // Falls back to the widget's name, so the title is never null when its length is taken below.
  attrs.title = title ? title : w->name;
  if (font) {
    attrs.font = font;
    mask |= XtWAFont;
  }
  // Lets XtWidgetOfCommandId find the widget from the id of a control's message.
  attrs.control_id = w->command_id;
  if (win32_class) {
    attrs.class_name = win32_class;
    mask |= XtWAClassName;
  }
  if (style) {
    attrs.style = style;
    mask |= XtWAStyle;
  }
  // A null class name or "X" is the toolkit's own class, which gets the widget's background; other
  // controls are not given one.
  if (!win32_class || std::strcmp(win32_class, "X") == 0) {
    attrs.background_pixel = w->background;
    mask |= XtWABackPixel;
  }
  Window parent = w->parent ? w->parent->window : nullptr;
  Display *display = w->app ? w->app->display : nullptr;
  Window window = XCreateWindow(display, parent, w->x, w->y, w->width, w->height, w->border_width,
                                display ? display->depth : 0, 0, nullptr, mask, &attrs);
  if (!window) {
    XtSetOperationName("XtCreateMSWindow()");
    XtFormatWarning(w, "failed: %d %d %d %d %d", w->x, w->y, w->width, w->height, w->border_width);
    return 0;
  }
  const int bound = xt_bind_window(w, window, true);
  // The window was made by the A call: a UTF-8 title goes in again wide.
  if (bound && XtTextIsUtf8(attrs.title, static_cast<int>(std::strlen(attrs.title))))
    XtSetControlText(window->hwnd, attrs.title);
  return bound;
}

int XtRealizeWindowOf(Widget w) {
  if (!w)
    return 0;
  if (w->window)
    return 1;
  XtSetOperationName("realize");
  bool made = false;
  // Only the most derived realize operation runs; a widget whose classes have none gets a plain
  // toolkit window.
  for (Cardinal i = 0; i < w->entry_count; i++) {
    XtRealizeProc op = w->table[i].widget_class->realize;
    if (op) {
      op(w);
      made = true;
      break;
    }
  }
  if (!made)
    XtCreateMSWindow(w, nullptr, 0);
  if (w->window)
    w->window->widget = w;
  return w->window ? 1 : 0;
}

void XtRealizeWidget(Widget w) {
  if (!w)
    return;
  if (!w->window_made)
    XtRecompute(w); // a shell without children has no window yet
  // Children are realized while this widget's realized flag may still be 0. Their geometry
  // requests are then granted without asking its manager, since XtMakeGeometryRequest asks only a
  // realized parent.
  for (Widget c = w->first_child; c; c = c->next_sibling)
    XtRealizeWidget(c);
  w->realized = 1;
  if (XtShellPartOf(w)) {
    XtWidgetGeometry intention, preferred;
    std::memset(&intention, 0, sizeof intention);
    // All five fields are flagged, so the shell's current geometry stands as the proposal and its
    // class answers with what it prefers.
    intention.request_mode = CWX | CWY | CWWidth | CWHeight | CWBorderWidth;
    intention.x = w->x;
    intention.y = w->y;
    intention.width = w->width;
    intention.height = w->height;
    intention.border_width = w->border_width;
    XtQueryGeometry(w, &intention, &preferred);
    if (xt_has_class_named(w, "TopLevelShell")) {
      if (xt_has_class_named(w, "ApplicationShell") && w->first_child)
        XtConfigureWidget(w->first_child, 0, 0, preferred.width, preferred.height, preferred.border_width);
      XtConfigureWidget(w, preferred.x, preferred.y, preferred.width, preferred.height,
                        preferred.border_width);
      XtMapWidget(w);
    } else {
      HWND hwnd = XtWidgetHwnd(w);
      RECT outer = {0, 0, preferred.width, preferred.height};
      if (hwnd)
        AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)),
                           GetMenu(hwnd) != nullptr, static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE)));
      int ow = outer.right - outer.left, oh = outer.bottom - outer.top;
      POINT cursor = {0, 0};
      GetCursorPos(&cursor);
      int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
      // Centres a window that is no TopLevelShell on the cursor, at least 5 pixels inside the
      // screen. A 300 by 200 window with the cursor at 1000, 50 on 1024 by 768 starts at 850, -50
      // and ends at 719, 5.
      int x = cursor.x - ow / 2, y = cursor.y - oh / 2;
      if (x + ow > sw - 5)
        x = sw - 5 - ow;
      if (y + oh > sh - 5)
        y = sh - 5 - oh;
      // Left and top are checked last, so a window larger than the screen still shows its upper
      // left corner.
      if (x < 5)
        x = 5;
      if (y < 5)
        y = 5;
      // Widget positions mean the client area. The left and top of the outer rectangle are zero or
      // negative, so subtracting them steps inside the frame.
      XtMoveWidget(w, x - outer.left, y - outer.top);
      XtResizeWidget(w, preferred.width, preferred.height, preferred.border_width);
      XtMapWidget(w);
    }
  } else if (w->managed) {
    XtMapWidget(w);
  }
}

// Takes windows away from the bottom up but keeps the records. Clearing window_made lets a later
// XtRecompute make a new window; the widget comes back unmanaged.
void XtUnrealizeWidget(Widget w) {
  if (!w || !w->window)
    return;
  for (Widget c = w->first_child; c; c = c->next_sibling)
    XtUnrealizeWidget(c);
  if (w->managed)
    XtUnmanageChild(w);
  Window window = w->window;
  // Both links are cut before the window goes, so messages sent during its destruction don't lead
  // back through it to the widget.
  w->window = nullptr;
  w->window_made = 0;
  w->realized = 0;
  window->widget = nullptr;
  XDestroyWindow(w->app ? w->app->display : nullptr, window);
}

// --- Geometry --------------------------------------------------------------

void XtMoveWidget(Widget w, Position x, Position y) {
  if (!w || w->being_destroyed || (w->x == x && w->y == y))
    return;
  w->x = x;
  w->y = y;
  xt_place_window(w, true, false);
}

// Calls the first resize operation from the widget's own class upwards and no other.
static void xt_call_resize(Widget w) {
  for (Cardinal i = 0; i < w->entry_count; i++) {
    XtWidgetProc op = w->table[i].widget_class->resize;
    if (op) {
      op(w);
      break;
    }
  }
}

void XtResizeWidget(Widget w, Dimension width, Dimension height, Dimension border_width) {
  if (!w || w->being_destroyed || (w->width == width && w->height == height))
    return;
  w->width = width;
  w->height = height;
  w->border_width = border_width;
  xt_place_window(w, false, true);
  xt_call_resize(w);
}

void XtConfigureWidget(Widget w, Position x, Position y, Dimension width, Dimension height,
                       Dimension border_width) {
  if (!w || w->being_destroyed)
    return;
  const bool move = w->x != x || w->y != y;
  const bool size = w->width != width || w->height != height;
  // When at most one of the two changes, the narrower functions do the work and the one with
  // nothing to do returns at once.
  if (!move || !size) {
    XtMoveWidget(w, x, y);
    XtResizeWidget(w, width, height, border_width);
    return;
  }
  // Moved and sized: one window change, then the class's resize.
  w->x = x;
  w->y = y;
  w->width = width;
  w->height = height;
  w->border_width = border_width;
  xt_place_window(w, true, true);
  xt_call_resize(w);
}

// Brings the window to the recorded size without calling the class's resize.
void XtResizeWindow(Widget w) {
  if (w)
    xt_place_window(w, false, true);
}

// Fields whose bit is missing from request_mode take the widget's current values, so later code
// can read all five.
static void xt_fill_geometry(Widget w, XtWidgetGeometry *g) {
  if (!(g->request_mode & CWX))
    g->x = w->x;
  if (!(g->request_mode & CWY))
    g->y = w->y;
  if (!(g->request_mode & CWWidth))
    g->width = w->width;
  if (!(g->request_mode & CWHeight))
    g->height = w->height;
  if (!(g->request_mode & CWBorderWidth))
    g->border_width = w->border_width;
}

static bool xt_geometry_differs(Widget w, const XtWidgetGeometry &g) {
  return g.x != w->x || g.y != w->y || g.width != w->width || g.height != w->height ||
         g.border_width != w->border_width;
}

XtGeometryResult XtMakeGeometryRequest(Widget w, XtWidgetGeometry *request, XtWidgetGeometry *reply) {
  if (!w || !request || w->being_destroyed)
    return XtGeometryNo;
  XtSetOperationName("request");
  // Filled in on a copy, so the caller's request stays as it was unless reply points to it.
  XtWidgetGeometry req = *request;
  xt_fill_geometry(w, &req);
  XtWidgetGeometry rep = req;
  XtGeometryResult result = XtGeometryYes;
  // The parent has a say only if the widget is managed, the parent is realized and something would
  // change. Otherwise the request is granted as it stands.
  if (w->managed && w->parent && w->parent->realized && xt_geometry_differs(w, req)) {
    for (Cardinal i = 0; i < w->parent->entry_count; i++) {
      XtGeometryManagerProc op = w->parent->table[i].widget_class->geometry_manager;
      if (op) {
        result = op(w, &req, &rep);
        break;
      }
    }
    // The manager has already placed the widget itself, so nothing is applied here and the caller
    // just sees a yes.
    if (result == XtGeometryDone) {
      if (reply)
        *reply = rep;
      return XtGeometryYes;
    }
  }
  // Applies the manager's reply, which may differ from the request. The class's resize is not
  // called, so the requester has to lay itself out. On XtGeometryAlmost nothing changes and the
  // reply is a counter-offer.
  if (result == XtGeometryYes && xt_geometry_differs(w, rep)) {
    w->x = rep.x;
    w->y = rep.y;
    w->width = rep.width;
    w->height = rep.height;
    w->border_width = rep.border_width;
    xt_place_window(w, true, true);
  }
  if (reply)
    *reply = rep;
  return result;
}

XtGeometryResult XtMakeResizeRequest(Widget w, Dimension width, Dimension height, Dimension *width_return,
                                     Dimension *height_return) {
  XtWidgetGeometry req, rep;
  std::memset(&req, 0, sizeof req);
  req.request_mode = CWWidth | CWHeight;
  req.width = width;
  req.height = height;
  XtGeometryResult result = XtMakeGeometryRequest(w, &req, &rep);
  // On a refusal the reply may never have been written, so the caller's variables are left alone.
  if (result != XtGeometryNo) {
    if (width_return)
      *width_return = rep.width;
    if (height_return)
      *height_return = rep.height;
  }
  return result;
}

XtGeometryResult XtQueryGeometry(Widget w, XtWidgetGeometry *intention, XtWidgetGeometry *preferred) {
  if (!w || !preferred || w->being_destroyed)
    return XtGeometryNo;
  XtSetOperationName("query");
  XtWidgetGeometry in;
  std::memset(&in, 0, sizeof in);
  if (intention)
    in = *intention;
  xt_fill_geometry(w, &in);
  *preferred = in;
  // The answer starts as the proposal with no bits set. A class changes the fields it wants
  // otherwise and flags them; without a query operation the proposal is accepted.
  preferred->request_mode = 0;
  for (Cardinal i = 0; i < w->entry_count; i++) {
    XtQueryGeometryProc op = w->table[i].widget_class->query_geometry;
    if (op)
      return op(w, &in, preferred);
  }
  return XtGeometryYes;
}

// Asks for more room only where the proposal is too small. For a need of 80 by 20, a proposal of
// 100 by 15 keeps its width, gets height 20 with CWHeight set and gives XtGeometryAlmost. Without
// a proposal each size asked for is filled in. Bits are only added, so request_mode has to start
// at 0.
XtGeometryResult XmAnswerGeometry(int width, int height, const XtWidgetGeometry *proposed,
                                  XtWidgetGeometry *preferred, unsigned asked) {
  if ((asked & CWWidth) && (!proposed || proposed->width < width)) {
    preferred->width = width;
    preferred->request_mode |= CWWidth;
  }
  if ((asked & CWHeight) && (!proposed || proposed->height < height)) {
    preferred->height = height;
    preferred->request_mode |= CWHeight;
  }
  return preferred->request_mode & (CWWidth | CWHeight) ? XtGeometryAlmost : XtGeometryYes;
}

XtGeometryResult XtMakePreferredResizeRequest(Widget w) {
  XtWidgetGeometry preferred = {};
  XtQueryGeometry(w, nullptr, &preferred);
  Dimension rw = preferred.width, rh = preferred.height;
  XtGeometryResult r = XtMakeResizeRequest(w, preferred.width, preferred.height, &rw, &rh);
  // Accepts the counter-offer by asking once more for exactly that size; what comes back then is
  // final.
  if (r == XtGeometryAlmost)
    r = XtMakeResizeRequest(w, rw, rh, &rw, &rh);
  return r;
}

// --- Popups --------------------------------------------------------------

static bool xt_is_selection_box(Widget w) {
  return w && (xt_has_class_named(w, "XmFileSelectionBox") || xt_has_class_named(w, "XqmFontSelection"));
}

void XtPopup(Widget shell, int) {
  if (!shell)
    return;
  XtCallClassUpdate(shell, XtUpdatePopup, nullptr);
  Widget w = shell;
  // A selection box as first child takes the shell's place: the innermost one is realized and
  // raised instead. XtPopdown follows the same path, so the two have to change together.
  while (xt_is_selection_box(w->first_child)) {
    w = w->first_child;
    XtCallClassUpdate(w, XtUpdatePopup, nullptr);
  }
  XtRealizeWidget(w);
  HWND hwnd = XtWidgetHwnd(w);
  if (hwnd)
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void XtPopdown(Widget shell) {
  if (!shell)
    return;
  XtCallClassUpdate(shell, XtUpdatePopdown, nullptr);
  Widget w = shell;
  while (xt_is_selection_box(w->first_child)) {
    w = w->first_child;
    XtCallClassUpdate(w, XtUpdatePopdown, nullptr);
  }
  XtUnmapWidget(w);
}

// --- Destruction -----------------------------------------------------------

static bool xt_is_queued(Widget w) { return w->prev_queued || w->next_queued || xt_destroy_queue == w; }

static void xt_unqueue(Widget w) {
  if (!xt_is_queued(w))
    return;
  if (w->prev_queued)
    w->prev_queued->next_queued = w->next_queued;
  else
    xt_destroy_queue = w->next_queued;
  if (w->next_queued)
    w->next_queued->prev_queued = w->prev_queued;
  w->prev_queued = w->next_queued = nullptr;
}

// The ancestor's destroy frees these widgets, so entries left in the queue would point to freed
// memory.
static void xt_unqueue_descendants(Widget w) {
  for (Widget c = w->first_child; c; c = c->next_sibling) {
    xt_unqueue(c);
    xt_unqueue_descendants(c);
  }
  for (Widget c = w->popup_list; c; c = c->next_popup) {
    xt_unqueue(c);
    xt_unqueue_descendants(c);
  }
}

// The mark covers the whole subtree. It makes moves, resizes and geometry requests return early
// and keeps a second destroy from queueing the widget again.
void XtMarkBeingDestroyed(Widget w) {
  if (!w)
    return;
  w->being_destroyed = 1;
  for (Widget c = w->first_child; c; c = c->next_sibling)
    XtMarkBeingDestroyed(c);
  for (Widget c = w->popup_list; c; c = c->next_popup)
    XtMarkBeingDestroyed(c);
}

static void xt_hide_for_destroy(Widget w) {
  // Unmanaging also tells the parent and hides the window; a widget mapped without being managed
  // needs only the hiding.
  if (w->managed)
    XtUnmanageChild(w);
  else if (w->mapped)
    XtUnmapWidget(w);
}

static void xt_destroy_now(Widget w) {
  xt_unqueue(w);
  XtMarkBeingDestroyed(w);
  xt_hide_for_destroy(w);
  // Read before the widget is freed, since the parent is recomputed afterwards.
  Widget parent = w->parent;
  if (!parent && w->app) {
    // The destroy of the application's last top-level widget ends the message loop.
    if (w->app->top_level_count-- == 1)
      PostQuitMessage(0);
  }
  XtPhase2Destroy(w);
  XtRecompute(parent);
}

void XtDestroyWidget(Widget w) {
  // Within a dispatch, callers further up may still hold the widget, so it is only marked, hidden
  // and queued. The next call outside a dispatch empties the queue, even with a null widget.
  if (XtDispatchDepth() > 0) {
    if (!w || w->being_destroyed)
      return;
    XtMarkBeingDestroyed(w);
    xt_hide_for_destroy(w);
    if (xt_destroy_queue) {
      for (Widget p = w->parent; p; p = p->parent)
        if (p->being_destroyed)
          return; // the ancestor's destroy covers it
      xt_unqueue_descendants(w);
      w->prev_queued = nullptr;
      w->next_queued = xt_destroy_queue;
      if (xt_destroy_queue)
        xt_destroy_queue->prev_queued = w;
      xt_destroy_queue = w;
    } else {
      xt_destroy_queue = w;
      w->prev_queued = w->next_queued = nullptr;
    }
    return;
  }
  // A widget already marked is queued or lies under a queued ancestor:
  // emptying the queue destroys it.
  if (w && w->being_destroyed)
    w = nullptr;
  Widget queue = xt_destroy_queue;
  // The queue is taken over whole, so widgets queued by callbacks during these destroys start a
  // new one.
  xt_destroy_queue = nullptr;
  while (queue) {
    Widget next = queue->next_queued;
    queue->prev_queued = queue->next_queued = nullptr;
    if (next)
      next->prev_queued = nullptr;
    xt_destroy_now(queue);
    queue = next;
  }
  if (w)
    xt_destroy_now(w);
}

int XtIsPopupOf(Widget w) {
  if (!w || !w->parent)
    return 0;
  for (Widget p = w->parent->popup_list; p; p = p->next_popup)
    if (p == w)
      return 1;
  return 0;
}

// First phase: runs popups, children, then the widget's own callbacks, with all records still
// allocated so that handlers can look at relatives. The window goes after the class destroy
// operations, which can therefore still use it.
Widget XtDestroyHandlers(Widget w) {
  if (!w)
    return nullptr;
  w->being_destroyed = 1;
  for (Widget c = w->popup_list; c;) {
    Widget next = c->next_popup;
    XtDestroyHandlers(c);
    c = next;
  }
  for (Widget c = w->first_child; c;) {
    Widget next = c->next_sibling;
    XtDestroyHandlers(c);
    c = next;
  }
  XtCallCallbackList(w, w->destroy_callbacks, nullptr);
  // Popups were never offered to the parent's insert operation, so their removal is not announced
  // either.
  if (w->parent && !XtIsPopupOf(w))
    XtCallClassUpdate(w->parent, XtUpdateRemoveChild, w);
  // Goes from the widget's own class up to the root, the reverse of initialize, and calls each
  // destroy operation, not just the first.
  for (Cardinal i = 0; i < w->entry_count; i++) {
    XtWidgetProc op = w->table[i].widget_class->destroy;
    if (op)
      op(w);
  }
  if (w->window) {
    Window window = w->window;
    window->widget = nullptr;
    w->window = nullptr;
    XDestroyWindow(w->app ? w->app->display : nullptr, window);
  }
  return w->parent;
}

// Second phase: no callbacks, only links and memory. The recursive call takes its widget out of
// this list, which is what ends the two loops.
void XtUnlinkAndFree(Widget w) {
  if (!w)
    return;
  while (w->popup_list)
    XtUnlinkAndFree(w->popup_list);
  while (w->first_child)
    XtUnlinkAndFree(w->first_child);
  Widget p = w->parent;
  if (p) {
    Widget prev = nullptr;
    // The widget sits in the child list, the popup list or neither, so both are searched; prev is
    // the new last child when the last one goes.
    for (Widget c = p->first_child; c; prev = c, c = c->next_sibling) {
      if (c == w) {
        if (prev)
          prev->next_sibling = w->next_sibling;
        else
          p->first_child = w->next_sibling;
        if (p->last_child == w)
          p->last_child = prev;
        p->num_children--;
        break;
      }
    }
    prev = nullptr;
    for (Widget c = p->popup_list; c; prev = c, c = c->next_popup) {
      if (c == w) {
        if (prev)
          prev->next_popup = w->next_popup;
        else
          p->popup_list = w->next_popup;
        p->num_popups--;
        break;
      }
    }
  }
  if (w->app && w->app->top_widget == w)
    w->app->top_widget = nullptr;
  // The queue and both maps hold bare pointers, so the widget has to leave them before it is
  // freed.
  xt_unqueue(w);
  XtRemoveCommandId(w);
  XtRemoveMenuHandle(w);
  std::free(w);
}

Widget XtPhase2Destroy(Widget w) {
  Widget parent = XtDestroyHandlers(w);
  XtUnlinkAndFree(w);
  return parent;
}

void XtPhase2DestroyUnlink(Widget w) { XtPhase2Destroy(w); }

// --- Command ids and menus ---------------------------------------------

Widget XtWidgetOfCommandId(unsigned id) {
  if (id == 0)
    return nullptr;
  // The low five bits pick the bucket: ids 3, 35 and 67 share bucket 3, so the full id is
  // compared. An id of 0 means none.
  for (Widget w = xt_command_map[id & 31]; w; w = w->next_in_command_bucket)
    if (w->command_id == id)
      return w;
  return nullptr;
}

void XtAddCommandId(Widget w, unsigned id) {
  if (!w)
    return;
  // The widget has a single bucket link, so one that already has an id must leave its bucket
  // first, as XtNewCommandId sees to.
  w->command_id = static_cast<uint16_t>(id);
  w->next_in_command_bucket = xt_command_map[id & 31];
  xt_command_map[id & 31] = w;
}

void XtRemoveCommandId(Widget w) {
  if (!w || w->command_id == 0)
    return;
  Widget *link = &xt_command_map[w->command_id & 31];
  while (*link && *link != w)
    link = &(*link)->next_in_command_bucket;
  if (*link)
    *link = w->next_in_command_bucket;
  w->next_in_command_bucket = nullptr;
  w->command_id = 0;
}

unsigned XtNewCommandId(Widget w) {
  if (!w)
    return 0;
  // At most one pass over the 65535 ids; with every id taken the widget
  // keeps none.
  for (unsigned tries = 0; tries < 65535; tries++) {
    // Runs from 1 to 65535 and back to 1, leaving out 0. Going on from the last id means a freed
    // one is not reused until the counter comes round.
    xt_command_counter = xt_command_counter >= 65535 ? 1 : xt_command_counter + 1;
    if (!XtWidgetOfCommandId(xt_command_counter)) {
      XtRemoveCommandId(w);
      XtAddCommandId(w, xt_command_counter);
      return xt_command_counter;
    }
  }
  return w->command_id;
}

static unsigned xt_menu_bucket(HMENU menu) {
  // Handles are cut to five bits only to choose a bucket; the lookup compares the whole handle.
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(menu) & 31);
}

Widget XtWidgetOfMenu(HMENU menu) {
  if (!menu)
    return nullptr;
  for (Widget w = xt_menu_map[xt_menu_bucket(menu)]; w; w = w->next_in_menu_bucket)
    if (w->menu == menu)
      return w;
  return nullptr;
}

void XtAddMenuHandle(Widget w, HMENU menu) {
  if (!w || !menu)
    return;
  // Has to run while w->menu still holds the old handle, which tells it the bucket to search.
  XtRemoveMenuHandle(w);
  w->menu = menu;
  w->next_in_menu_bucket = xt_menu_map[xt_menu_bucket(menu)];
  xt_menu_map[xt_menu_bucket(menu)] = w;
}

void XtRemoveMenuHandle(Widget w) {
  if (!w || !w->menu)
    return;
  Widget *link = &xt_menu_map[xt_menu_bucket(w->menu)];
  while (*link && *link != w)
    link = &(*link)->next_in_menu_bucket;
  if (*link)
    *link = w->next_in_menu_bucket;
  w->next_in_menu_bucket = nullptr;
  w->menu = nullptr;
}
