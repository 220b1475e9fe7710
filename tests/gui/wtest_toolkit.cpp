// Windowed checks of the toolkit core under Wine: a shell with children
// realizes real windows, resources and callbacks, command ids, accelerators,
// timers, event handlers, the deferred destroy, protocol callbacks, the
// bounded message buffer, and a screenshot of the test shell. The extra
// runs below check how the program ends.
// wtest-run: close 0 close
// wtest-run: fatal 1 fatal
#include "wtest_util.h"
#include "xtintern.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using wtest::failures;
using wtest::report_fd;
// The checks share this log. CHECK_EVENTS empties it, so a wait on its size counts from the last
// such check, and a note left behind turns up in the next one.
std::vector<std::string> events; // what callbacks, handlers and timers saw, in order

// Compares the whole log, order included, and empties it even after a mismatch, so one failure
// doesn't spoil the following checks. Without arguments the expected list is empty, which asserts
// that nothing was noted. Being a macro, it reports the caller's line.
#define CHECK_EVENTS(...)                                                                        \
  do {                                                                                           \
    const std::vector<std::string> expected = {__VA_ARGS__};                                     \
    if (events != expected) {                                                                    \
      failures++;                                                                                \
      std::string got, want;                                                                     \
      for (const auto &e : events)                                                               \
        got += e + " ";                                                                          \
      for (const auto &e : expected)                                                             \
        want += e + " ";                                                                         \
      dprintf(report_fd, "%s:%d: events [%s] expected [%s]\n", __FILE__, __LINE__, got.c_str(),  \
              want.c_str());                                                                     \
    }                                                                                            \
    events.clear();                                                                              \
  } while (0)

void note(const std::string &what) { events.push_back(what); }

// --- A push-button-like test class -------------------------------------

struct TestButtonPart {
  // button_get hands out the address of this field, not its value. button_event runs the list on a
  // command and button_destroy empties it.
  XtCallbackList activate;
  // Read again at each Expose. Setting it through button_set stores the colour without asking for
  // a repaint.
  COLORREF fill;
};

const int XmCR_ACTIVATE = 10;

// The lookup goes by class name, so the string must match the one in test_button_class. Callers
// dereference the result directly, so w must be a test button.
TestButtonPart *button_part(Widget w) { return static_cast<TestButtonPart *>(XtFindClassPart(w, "TestButton")); }

// Returns 1 for a resource this class knows and 0 otherwise. check_resources depends on the 0:
// setting labelString on a button must end in an "unknown resource" warning.
unsigned button_set(Widget w, void *part, XtResourceId id, XtArgVal v) {
  TestButtonPart *p = static_cast<TestButtonPart *>(part);
  // The id is known but may not be set this way, so it warns and still reports the id as handled.
  // Callbacks are added through XtAddCallback instead.
  if (id == XmNactivateCallback) {
    XtWarnReadOnly(w, id);
    return 1;
  }
  if (id == XmNforeground) {
    p->fill = static_cast<COLORREF>(v);
    return 1;
  }
  return 0;
}

// The counterpart of button_set, with the same return convention. The value is written through the
// address the caller passed in a.
int button_get(Widget, void *part, XtResourceId id, XtArgVal a) {
  TestButtonPart *p = static_cast<TestButtonPart *>(part);
  if (id == XmNactivateCallback) {
    XtStorePointer(a, &p->activate);
    return 1;
  }
  if (id == XmNforeground) {
    XtStoreInt(a, static_cast<int>(p->fill));
    return 1;
  }
  return 0;
}

// Returns 1 when the event was dealt with. A Windows message without an X event type of its own
// arrives as XtOtherMessage, with the raw message in xany.msg, which is how WM_COMMAND is
// recognized.
int button_event(Widget w, XEvent *event) {
  if (event->type == XtOtherMessage && event->xany.msg.message == WM_COMMAND) {
    // This lives on the stack, so callbacks may use it only until they return. Passing the event
    // along lets activate_cb tell a real command from a plain XtCallCallbacks with null data.
    XmAnyCallbackStruct cbs = {XmCR_ACTIVATE, event};
    XtCallCallbackList(w, button_part(w)->activate, &cbs);
    return 1;
  }
  // A DC from GetDC is not clipped to the update region, so the whole client area is painted again
  // whatever part was exposed.
  if (event->type == Expose) {
    HWND hwnd = XtWidgetHwnd(w);
    HDC dc = GetDC(hwnd);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH brush = CreateSolidBrush(button_part(w)->fill);
    FillRect(dc, &r, brush);
    // The brush was passed to FillRect and not selected into the DC, so it can be deleted before
    // the DC is released.
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    // The name is drawn near the top left corner, which keeps the centre of the button in the
    // plain fill colour that check_screenshot samples.
    TextOutA(dc, 4, 4, w->name, static_cast<int>(std::strlen(w->name)));
    ReleaseDC(hwnd, dc);
    return 1;
  }
  return 0;
}

void button_destroy(Widget w) { XtRemoveAllCallbacks(w, XmNactivateCallback); }

// The entries are positional, so a hook in the wrong slot would be taken for another one. The
// superclass is set later, by init_classes.
_WidgetClassRec test_button_class = {"TestButton", nullptr, nullptr, sizeof(TestButtonPart), nullptr,
                                     button_destroy, button_set, button_get, nullptr, nullptr, button_event,
                                     nullptr, nullptr, nullptr, nullptr};

// A manager that refuses children, and one that hands them to its first child.
int refuse_update(Widget, int code, Widget) { return code == XtUpdateInsertChild ? 0 : 1; }
// refuse_update answers 0 to XtUpdateInsertChild and 1 to other codes. That 0 makes creating a
// child fail in check_parents.
_WidgetClassRec refuser_class = {"Refuser", nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, refuse_update};

// The first child stays where it is; a later one gets that child as its parent. In check_parents
// "work" stays under "mover", and "moved", created with "mover" as parent, ends up under "work".
int mover_update(Widget w, int code, Widget child) {
  if (code == XtUpdateInsertChild && w->first_child && child != w->first_child)
    child->parent = w->first_child;
  return 1;
}
_WidgetClassRec mover_class = {"Mover", nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, mover_update};

// Must run before a widget of these classes is created. main calls it ahead of both the normal
// checks and the ending runs.
void init_classes() {
  test_button_class.superclass = coreWidgetClass;
  refuser_class.superclass = compositeWidgetClass;
  mover_class.superclass = compositeWidgetClass;
}

// --- Helpers -----------------------------------------------------------

XtAppContext app;

// Runs the loop until done() or the time runs out.
void wake(XtPointer, XtIntervalId *) {}

// One turn of the loop that never blocks for long: with nothing waiting,
// the loop empties the pending-destroy queue and then waits for a short
// timer.
void pump_once() {
  // Waiting messages go first, one per call, so the caller's condition is tested again between two
  // events.
  if (XtAppPending(app)) {
    XtAppProcessEvent(app, 0);
  } else if (xt_destroy_queue) {
    // The blocking call below needs something to return for. The timer's expiry is enough, which
    // is why wake does nothing.
    XtAppAddTimeOut(app, 10, wake, nullptr);
    XtAppProcessEvent(app, 0);
  } else {
    // Nothing is waiting and nothing is queued for destruction, so a short sleep keeps the polling
    // loops from using a whole processor.
    Sleep(5);
  }
}

// The condition is tested before the time, so one that already holds returns true without handling
// an event. The unsigned subtraction stays right when the tick count wraps past zero.
template <typename F> bool pump_until(F done, DWORD ms = 3000) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms)
      return false;
    pump_once();
  }
  return true;
}

// Runs for the full time even when nothing arrives. It serves to let painting settle and to show
// that an unwanted event does not come.
void pump_idle(DWORD ms = 200) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms)
    pump_once();
}

// The casts matter: these are variable arguments, which the compiler does not convert to the type
// the callee reads. The final 0 ends the list.
Widget make_button(const char *name, Widget parent, int x, int y, COLORREF fill) {
  return XtVaCreateManagedWidget(name, &test_button_class, parent, XtNx, (XtArgVal)x, XtNy, (XtArgVal)y,
                                 XtNwidth, (XtArgVal)100, XtNheight, (XtArgVal)60, XmNforeground,
                                 (XtArgVal)fill, 0);
}

// The closure must be a C string that outlives the registration. check_callbacks passes local
// arrays and therefore clears the list before it returns.
void record_cb(Widget w, XtPointer closure, XtPointer) {
  note(std::string(w->name) + ":" + static_cast<const char *>(closure));
}

// Removes its own registration while the list is being walked. The entry behind it must still run
// in that same pass, which check_callbacks verifies.
void self_removing_cb(Widget w, XtPointer closure, XtPointer) {
  note(std::string(w->name) + ":" + static_cast<const char *>(closure));
  XtRemoveCallback(w, XmNactivateCallback, self_removing_cb, closure);
}

// The tests are ordered so that null call data or a null event is caught before it is
// dereferenced. A call that did not come from WM_COMMAND is noted with a question mark, so it
// fails the comparison.
void activate_cb(Widget w, XtPointer, XtPointer call_data) {
  XmAnyCallbackStruct *cbs = static_cast<XmAnyCallbackStruct *>(call_data);
  bool from_command = cbs && cbs->reason == XmCR_ACTIVATE && cbs->event &&
                      cbs->event->xany.msg.message == WM_COMMAND;
  note(std::string(w->name) + (from_command ? ":activate" : ":activate?"));
}

// Relies on running inside a dispatched event, where destruction is deferred. That is why
// check_deferred_destroy triggers it with a WM_COMMAND.
void destroy_self_cb(Widget w, XtPointer, XtPointer) {
  note(std::string(w->name) + ":destroy-self");
  XtDestroyWidget(w);
  // Still a valid record until the callback chain has returned.
  note(w->being_destroyed && !w->managed ? "marked" : "not-marked");
}

void destroyed_cb(Widget w, XtPointer, XtPointer) { note(std::string(w->name) + ":destroyed"); }

void timer_cb(XtPointer closure, XtIntervalId *) { note(static_cast<const char *>(closure)); }

XtIntervalId chained_id;
// Starts a timer from within a timer callback. The new id must be nonzero and differ from the id
// of the timer now expiring, so an id is not reused while its callback still runs.
void chaining_timer_cb(XtPointer, XtIntervalId *id) {
  note("chain-1");
  chained_id = XtAppAddTimeOut(app, 10, timer_cb, const_cast<char *>("chain-2"));
  note(chained_id && chained_id != *id ? "new-id" : "same-id");
}

// The closure names the handler in the log, so one function can be registered several times and
// told apart. The name "stop" also clears *cont. Events of other kinds leave no note.
void handler(Widget, XtPointer closure, XEvent *event, Boolean *cont) {
  const char *name = static_cast<const char *>(closure);
  if (event->type == MotionNotify)
    note(std::string(name) + ":motion:" + std::to_string(event->xmotion.state) + ":" +
         std::to_string(event->xmotion.x) + "," + std::to_string(event->xmotion.y));
  else if (event->type == Expose)
    note(std::string(name) + ":expose");
  else if (event->type == XtOtherMessage && event->xany.msg.message == WM_TIMER)
    note(std::string(name) + ":wm-timer");
  if (std::strcmp(name, "stop") == 0)
    *cont = 0;
}

void protocol_cb(Widget w, XtPointer, XtPointer) { note(std::string(w->name) + ":delete-window"); }

// --- Checks ------------------------------------------------------------

Widget shell, box, b1, b2, b3;

// Builds the shell, box and buttons that the later checks work on, so it has to run first.
void check_realize() {
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)300, XtNy,
                            (XtArgVal)200, XtNwidth, (XtArgVal)400, XtNheight, (XtArgVal)240, XtNtitle,
                            (XtArgVal) "Toolkit test", 0);
  CHECK(shell != nullptr);
  CHECK(app && app->top_widget == shell && app->top_level_count == 1);
  box = XtVaCreateManagedWidget("box", compositeWidgetClass, shell, 0);
  b1 = make_button("b1", box, 10, 10, RGB(200, 40, 40));
  b2 = make_button("b2", box, 140, 10, RGB(40, 160, 40));
  b3 = make_button("b3", box, 270, 10, RGB(40, 40, 200));
  CHECK(box && b1 && b2 && b3);
  CHECK(box->num_children == 3 && box->first_child == b1 && box->last_child == b3);
  XtRealizeWidget(shell);
  // Gives the queued show and paint messages time to be handled before the window state is read.
  pump_idle(300);

  Widget all[] = {shell, box, b1, b2, b3};
  for (Widget w : all) {
    HWND hwnd = XtWidgetHwnd(w);
    CHECK(hwnd && IsWindow(hwnd) && IsWindowVisible(hwnd));
    // The window must lead back to its widget through this property.
    CHECK(GetPropA(hwnd, "WM_WIDGET") == reinterpret_cast<HANDLE>(w));
    CHECK(GetPropA(hwnd, "WM_PROC") != nullptr);
    char cls[16] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    CHECK(std::strcmp(cls, "X") == 0);
    CHECK(w->realized);
  }
  CHECK(GetParent(XtWidgetHwnd(b1)) == XtWidgetHwnd(box));
  CHECK(GetParent(XtWidgetHwnd(box)) == XtWidgetHwnd(shell));
  char title[64] = "";
  GetWindowTextA(XtWidgetHwnd(shell), title, sizeof title);
  CHECK(std::strcmp(title, "Toolkit test") == 0);
  // The application shell gives its first child its own size.
  CHECK(box->width == 400 && box->height == 240);
  RECT r;
  // The rectangle is in screen coordinates, so only the size is compared here. The position inside
  // the box is checked on the widget's own fields.
  GetWindowRect(XtWidgetHwnd(b2), &r);
  CHECK(r.right - r.left == 100 && r.bottom - r.top == 60);
  CHECK(b2->x == 140 && b2->y == 10);
}

// A leading star searches at any depth, while a dotted path must match level by level from the
// given widget. "b3" alone therefore fails from the shell, since b3 is a child of box, and a star
// without a name finds nothing.
void check_names() {
  CHECK(std::strcmp(XtWidgetFullName(b2), ".Xqz.box.b2") == 0);
  CHECK(std::strcmp(XtWidgetFullName(nullptr), "") == 0);
  CHECK(XtNameToWidget(shell, "*b2") == b2);
  CHECK(XtNameToWidget(shell, "box.b3") == b3);
  CHECK(XtNameToWidget(shell, "b3") == nullptr);
  CHECK(XtNameToWidget(shell, "*") == nullptr);
  // Popups are searched as well as children.
  Widget popup = XtCreatePopupShell("popup", topLevelShellWidgetClass, b1, nullptr, 0);
  Widget in_popup = XtVaCreateWidget("inPopup", &test_button_class, popup, 0);
  // A popup hangs on its own list and does not count as a child, yet it takes part in full names
  // and name searches.
  CHECK(popup && b1->popup_list == popup && b1->num_popups == 1 && b1->num_children == 0);
  CHECK(XtNameToWidget(shell, "*inPopup") == in_popup);
  CHECK(XtNameToWidget(shell, "box.b1.popup") == popup);
  CHECK(std::strcmp(XtWidgetFullName(in_popup), ".Xqz.box.b1.popup.inPopup") == 0);
  // No callback is running, so the destruction takes effect at once and the next line can already
  // see the list empty.
  XtDestroyWidget(popup);
  CHECK(b1->popup_list == nullptr && b1->num_popups == 0);

  // A popup shell that is not a top-level shell is placed round the cursor,
  // at least 5 pixels inside the screen.
  Widget dialog = XtVaCreatePopupShell("dialog", vendorShellWidgetClass, b1, XtNwidth, (XtArgVal)150, XtNheight,
                                       (XtArgVal)90, 0);
  // The X server takes the pointer move in its own time: wait until the
  // cursor is really there before the popup reads it. Other tests share the
  // display and may move the pointer meanwhile: the placement counts only
  // when the cursor stood still at (2, 2) across the popup.
  // Another test may move the pointer for a while (a drag, say): keep
  // trying for some seconds; should it never stand still, the popup is still
  // shown and checked, only its place round the cursor is not.
  HWND dh = nullptr;
  RECT dr = {};
  bool settled = false;
  const DWORD settle_start = GetTickCount();
  while (!settled && GetTickCount() - settle_start < 20000) {
    SetCursorPos(2, 2);
    // The condition has a side effect: it sets the cursor again on each failed turn, in case
    // something else moved it.
    pump_until([] {
      POINT p = {};
      if (GetCursorPos(&p) && p.x == 2 && p.y == 2)
        return true;
      SetCursorPos(2, 2);
      return false;
    });
    XtPopup(dialog, 0);
    dh = XtWidgetHwnd(dialog);
    GetWindowRect(dh, &dr);
    // Reads the cursor a second time, after the popup. Had it moved in between, the placement
    // might be based on another point, so the attempt is dropped.
    POINT after = {};
    if (GetCursorPos(&after) && after.x == 2 && after.y == 2) {
      settled = true;
      break;
    }
    // Takes the dialog down so that the next turn pops it up, and places it, afresh.
    XtPopdown(dialog);
  }
  if (!settled) {
    std::fprintf(stderr, "toolkit: the pointer never stood still; the popup's place is not checked\n");
    XtPopup(dialog, 0);
    dh = XtWidgetHwnd(dialog);
  }
  CHECK(dh && IsWindowVisible(dh) && dialog->mapped && dialog->realized);
  // Centred on (2, 2), a 150 by 90 window would start at (-73, -43), so the 5 pixel margin decides
  // both coordinates.
  CHECK(!settled || (dr.left == 5 && dr.top == 5));
  CHECK(dialog->width == 150 && dialog->height == 90);
  XtPopdown(dialog);
  CHECK(!IsWindowVisible(dh) && !dialog->mapped);
  XtDestroyWidget(dialog);
  CHECK(XtManagedChildIndex(box, b2) == 1);
  CHECK(XtWidgetOfCommandId(b1->command_id) == b1);
  CHECK(b1->command_id != b2->command_id && b1->command_id != 0);
  CHECK(XtClassPart(b1, "NoSuchClass") == nullptr);
  // XtLastMessage gives the latest message, so this test must directly follow the call that warns.
  CHECK(std::strstr(XtLastMessage(), "unknown part: NoSuchClass") != nullptr);
  CHECK(XtIsSubclass(b1, coreWidgetClass) && !XtIsSubclass(b1, shellWidgetClass));
  // The search goes up through box, which is not a shell, and ends at the application shell.
  CHECK(XtFindAncestorOfClass(b1, shellWidgetClass, nullptr) == shell);
}

void check_resources() {
  int width = 0, height = 0;
  XtVaGetValues(b1, XtNwidth, (XtArgVal)&width, XtNheight, (XtArgVal)&height, 0);
  CHECK(width == 100 && height == 60);
  // b1 is not set back afterwards: it goes on 80 wide, and at x 20 from the next change. Later
  // checks must not count on the original geometry.
  XtVaSetValues(b1, XtNwidth, (XtArgVal)80, 0);
  RECT r;
  GetWindowRect(XtWidgetHwnd(b1), &r);
  CHECK(r.right - r.left == 80 && b1->width == 80);
  XtVaSetValues(b1, XtNx, (XtArgVal)20, 0);
  CHECK(b1->x == 20);
  XtVaSetValues(b1, XmNlabelString, (XtArgVal) "x", 0);
  CHECK(std::strstr(XtLastMessage(), ".Xqz.box.b1: set: labelString: unknown resource") != nullptr);
  XtVaSetValues(b1, XtNdestroyCallback, (XtArgVal)0, 0);
  CHECK(std::strstr(XtLastMessage(), "destroyCallback: read-only") != nullptr);
  XtVaSetValues(b1, 0); // sets nothing, still recomputes
  int n = 0;
  Widget *children = nullptr;
  XtVaGetValues(box, XtNnumChildren, (XtArgVal)&n, XtNchildren, (XtArgVal)&children, 0);
  CHECK(n == 3 && children && children[0] == b1 && children[2] == b3);
  char *title = nullptr;
  XtVaGetValues(shell, XtNtitle, (XtArgVal)&title, 0);
  CHECK(title && std::strcmp(title, "Toolkit test") == 0);
  // The title was handed out as memory that the caller must free.
  XtFree(title);
  // The result has three values: 0 when the widget has no such list or is null, 1 when the list
  // exists but is empty, and 2 when it holds callbacks.
  CHECK(XtHasCallbacks(b1, XmNactivateCallback) == 1);
  CHECK(XtHasCallbacks(box, XmNactivateCallback) == 0);
  CHECK(XtHasCallbacks(nullptr, XmNactivateCallback) == 0);
}

void check_callbacks() {
  char a[] = "A", b[] = "B", c[] = "C";
  // The same function and closure are registered twice on purpose, here and three lines on.
  // Duplicates are kept and both run, in order of registration.
  XtAddCallback(b1, XmNactivateCallback, record_cb, a);
  XtAddCallback(b1, XmNactivateCallback, self_removing_cb, c);
  XtAddCallback(b1, XmNactivateCallback, record_cb, b);
  XtAddCallback(b1, XmNactivateCallback, record_cb, a);
  CHECK(XtHasCallbacks(b1, XmNactivateCallback) == 2);
  XtCallCallbacks(b1, XmNactivateCallback, nullptr);
  CHECK_EVENTS("b1:A", "b1:C", "b1:B", "b1:A");
  XtCallCallbacks(b1, XmNactivateCallback, nullptr); // C removed itself
  CHECK_EVENTS("b1:A", "b1:B", "b1:A");
  XtRemoveCallback(b1, XmNactivateCallback, record_cb, a); // the first registration only
  XtCallCallbacks(b1, XmNactivateCallback, nullptr);
  CHECK_EVENTS("b1:B", "b1:A");
  // Both function and closure must match. record_cb was not registered with c, so this warns and
  // changes nothing.
  XtRemoveCallback(b1, XmNactivateCallback, record_cb, c);
  CHECK(std::strstr(XtLastMessage(), "activateCallback: callback not set") != nullptr);
  // box has no activate list, so adding returns null and warns.
  CHECK(XtAddCallback(box, XmNactivateCallback, record_cb, a) == nullptr);
  CHECK(std::strstr(XtLastMessage(), "XtAddCallback(): activateCallback: unknown callback") != nullptr);
  // Also drops the registrations that point to the local arrays, which go out of scope here. The
  // list itself still exists, hence the 1 below.
  XtRemoveAllCallbacks(b1, XmNactivateCallback);
  CHECK(XtHasCallbacks(b1, XmNactivateCallback) == 1);
}

void check_command_ids() {
  XtAddCallback(b1, XmNactivateCallback, activate_cb, nullptr);
  XtAddCallback(b2, XmNactivateCallback, activate_cb, nullptr);
  // A command sent to the shell's window reaches the widget owning the id.
  SendMessageA(XtWidgetHwnd(shell), WM_COMMAND, MAKEWPARAM(b2->command_id, 0), 0);
  // Sent to the box this time: the id alone selects the button, not the window that gets the
  // command.
  SendMessageA(XtWidgetHwnd(box), WM_COMMAND, MAKEWPARAM(b1->command_id, 0), 0);
  CHECK_EVENTS("b2:activate", "b1:activate");
  // An accelerator of the shell, typed in a child window.
  XtAddAccelerator(b2, "<Key>q");
  // The table belongs to the shell, so it is found from b1 although the accelerator was added for
  // b2.
  CHECK(XtShellAcceleratorTable(b1) != nullptr);
  // Posted rather than sent, because accelerators are translated in the message loop and a sent
  // message would go straight to the window procedure. The last argument holds a repeat count of 1
  // and scan code 0x10.
  PostMessageA(XtWidgetHwnd(b1), WM_KEYDOWN, 'Q', 0x00100001);
  CHECK(pump_until([] { return !events.empty(); }));
  CHECK_EVENTS("b2:activate");
  XtAddAccelerator(b2, "Bad<Key>q");
  CHECK(std::strstr(XtLastMessage(), "could not parse accelerator: Bad<Key>q") != nullptr);
  // An accelerator is removed by its owner. This one belongs to b2, so asking through b1 finds
  // nothing and leaves it working.
  XtRemoveAccelerator(b1, "<Key>q");
  CHECK(std::strstr(XtLastMessage(), "accelerator not found: <Key>q") != nullptr);
  XtRemoveAccelerator(b2, "<Key>q");
  // Removing the last accelerator drops the whole table. The same key press must then leave the
  // log empty.
  CHECK(XtShellAcceleratorTable(b1) == nullptr);
  PostMessageA(XtWidgetHwnd(b1), WM_KEYDOWN, 'Q', 0x00100001);
  pump_idle(100);
  CHECK_EVENTS();
}

void check_timers() {
  // Far enough apart that a loaded machine, pausing the test for a while,
  // still sees them expire one by one.
  XtAppAddTimeOut(app, 600, timer_cb, const_cast<char *>("t600"));
  // The timers are created out of order, so the log shows that they run by expiry time and not by
  // creation.
  XtAppAddTimeOut(app, 200, timer_cb, const_cast<char *>("t200"));
  XtIntervalId removed = XtAppAddTimeOut(app, 300, timer_cb, const_cast<char *>("removed"));
  XtAppAddTimeOut(app, 400, timer_cb, const_cast<char *>("t400"));
  XtAppAddTimeOut(app, 800, chaining_timer_cb, nullptr);
  XtRemoveTimeOut(removed);
  // A timer of a window, not made by the toolkit, is swallowed.
  XtAddEventHandler(b3, XtOtherMessageMask, 0, handler, const_cast<char *>("h"));
  // Ticks every 10 ms during the whole wait. If one tick reached the handler, "h:wm-timer" would
  // appear in the log and break the exact comparison.
  SetTimer(XtWidgetHwnd(b3), 77, 10, nullptr);
  // Six notes are due: three from plain timers, two from the chaining one and one from the timer
  // it starts. The extra idle time afterwards catches a note too many.
  CHECK(pump_until([] { return events.size() >= 6; }));
  pump_idle(100);
  KillTimer(XtWidgetHwnd(b3), 77);
  XtRemoveEventHandler(b3, XtOtherMessageMask, 0, handler, const_cast<char *>("h"));
  CHECK_EVENTS("t200", "t400", "t600", "chain-1", "new-id", "chain-2");
  // Expired and removed timers must both have left the list.
  CHECK(app->timers == nullptr);
}

void check_handlers() {
  XtAddEventHandler(b3, PointerMotionMask, 0, handler, const_cast<char *>("motion"));
  XtAddEventHandler(b3, Button3MotionMask, 0, handler, const_cast<char *>("button3"));
  XtAddEventHandler(b3, ButtonMotionMask, 0, handler, const_cast<char *>("buttons"));
  // Newest first: "buttons" runs before "button3" (not called) and "motion".
  PostMessageA(XtWidgetHwnd(b3), WM_MOUSEMOVE, MK_CONTROL | MK_LBUTTON, MAKELPARAM(5, 6));
  CHECK(pump_until([] { return events.size() >= 2; }));
  // The state 260 is ControlMask (4) plus Button1Mask (256), translated from MK_CONTROL and
  // MK_LBUTTON. With only the left button down, the Button3 handler does not match.
  CHECK_EVENTS("buttons:motion:260:5,6", "motion:motion:260:5,6");
  // All mask bits with a null handler and closure clear the complete list, whatever was
  // registered.
  XtRemoveEventHandler(b3, 0xFFFFFFFFu, 0, nullptr, nullptr);
  CHECK(b3->event_handlers == nullptr);
  // A handler that clears continue stops the ones behind it.
  XtAddEventHandler(b3, ExposureMask, 0, handler, const_cast<char *>("later"));
  XtAddEventHandler(b3, ExposureMask, 0, handler, const_cast<char *>("stop"));
  InvalidateRect(XtWidgetHwnd(b3), nullptr, TRUE);
  // UpdateWindow delivers the paint message directly, so the log can be checked without running
  // the loop.
  UpdateWindow(XtWidgetHwnd(b3));
  CHECK_EVENTS("stop:expose");
  XtRemoveEventHandler(b3, ExposureMask, 0, handler, const_cast<char *>("stop"));
  InvalidateRect(XtWidgetHwnd(b3), nullptr, TRUE);
  UpdateWindow(XtWidgetHwnd(b3));
  CHECK_EVENTS("later:expose");
  XtRemoveEventHandler(b3, ExposureMask, 0, handler, const_cast<char *>("later"));
}

void check_sensitivity_and_geometry() {
  XtSetSensitive(box, 0);
  // The effective flag depends on the parents too, while own_sensitive keeps the widget's own
  // setting for when the parent is enabled again.
  CHECK(!b1->sensitive && b1->own_sensitive && !IsWindowEnabled(XtWidgetHwnd(b1)));
  // Switched off while the box is off as well. Enabling the box must then bring back b2 but leave
  // b1 disabled.
  XtSetSensitive(b1, 0);
  XtSetSensitive(box, 1);
  CHECK(!b1->sensitive && b2->sensitive && IsWindowEnabled(XtWidgetHwnd(b2)));
  CHECK(!IsWindowEnabled(XtWidgetHwnd(b1)));
  XtSetSensitive(b1, 1);
  CHECK(b1->sensitive && IsWindowEnabled(XtWidgetHwnd(b1)));

  Widget loose = XtVaCreateWidget("loose", &test_button_class, box, XtNwidth, (XtArgVal)30, XtNheight,
                                  (XtArgVal)30, 0);
  CHECK(loose && !loose->managed && !IsWindowVisible(XtWidgetHwnd(loose)));
  // An unmanaged child has no place among the managed ones, and 0x7FFF is the index returned for
  // it.
  CHECK(XtManagedInsertIndex(box, loose) == 0x7FFF);
  XtWidgetGeometry req = {}, rep = {};
  // Only the fields named in request_mode count. The height left at 0 in req is ignored, and the
  // reply reports the current 30.
  req.request_mode = CWWidth;
  req.width = 55;
  CHECK(XtMakeGeometryRequest(loose, &req, &rep) == XtGeometryYes);
  CHECK(loose->width == 55 && rep.width == 55 && rep.height == 30);
  // Brings the box back to three children, the count that check_deferred_destroy starts from.
  XtDestroyWidget(loose);
  CHECK(box->num_children == 3);
}

void check_deferred_destroy() {
  XtAddCallback(b3, XmNactivateCallback, destroy_self_cb, nullptr);
  XtAddCallback(b3, XtNdestroyCallback, destroyed_cb, nullptr);
  // Saved now, because the widget record is gone by the time the window is checked again.
  HWND b3_hwnd = XtWidgetHwnd(b3);
  // Sent, so the callback has finished when this returns, but the queue is emptied later, from the
  // loop.
  SendMessageA(XtWidgetHwnd(shell), WM_COMMAND, MAKEWPARAM(b3->command_id, 0), 0);
  CHECK_EVENTS("b3:destroy-self", "marked");
  // Unmanaged at once, freed only once no callback runs.
  CHECK(box->num_children == 3 && xt_destroy_queue == b3 && !IsWindowVisible(b3_hwnd));
  CHECK(pump_until([] { return !events.empty(); }));
  CHECK_EVENTS("b3:destroyed");
  CHECK(box->num_children == 2 && box->last_child == b2 && !IsWindow(b3_hwnd));
  CHECK(xt_destroy_queue == nullptr);
  // The record has been freed. Checks that need b3 must therefore run before this one.
  b3 = nullptr;

  // A child and then its parent destroyed in one callback: only the parent
  // stays queued, and the child goes with it.
  Widget inner = XtVaCreateManagedWidget("inner", compositeWidgetClass, box, 0);
  Widget leaf = make_button("leaf", inner, 0, 0, RGB(0, 0, 0));
  XtAddCallback(leaf, XtNdestroyCallback, destroyed_cb, nullptr);
  XtAddCallback(inner, XtNdestroyCallback, destroyed_cb, nullptr);
  // Acts as if a callback were running, so the two calls below queue their widgets. Leaving the
  // dispatch empties the queue at once, without a turn of the loop.
  XtEnterDispatch();
  XtDestroyWidget(leaf);
  XtDestroyWidget(inner);
  CHECK(xt_destroy_queue == inner && inner->next_queued == nullptr && leaf->next_queued == nullptr);
  XtLeaveDispatch();
  // Null is accepted and adds nothing to the log, which the next line confirms along with the
  // child going before its parent.
  XtDestroyWidget(nullptr);
  CHECK_EVENTS("leaf:destroyed", "inner:destroyed");
  CHECK(box->num_children == 2);
}

void check_parents() {
  Widget refuser = XtVaCreateManagedWidget("refuser", &refuser_class, box, 0);
  // A refused child makes creation return null, leaves the parent's list untouched and warns with
  // the parent, class and name.
  CHECK(XtVaCreateWidget("child", &test_button_class, refuser, 0) == nullptr);
  CHECK(refuser->num_children == 0 && refuser->first_child == nullptr);
  CHECK(std::strstr(XtLastMessage(), "parent widget 'refuser' refused a 'TestButton' named 'child'") != nullptr);
  XtDestroyWidget(refuser);

  Widget mover = XtVaCreateManagedWidget("mover", &mover_class, box, 0);
  Widget work = XtVaCreateManagedWidget("work", compositeWidgetClass, mover, 0);
  Widget moved = XtVaCreateWidget("moved", &test_button_class, mover, 0);
  CHECK(moved && moved->parent == work && work->first_child == moved && mover->num_children == 1);
  // The window must follow the new parent too, not just the widget record.
  CHECK(GetParent(XtWidgetHwnd(moved)) == XtWidgetHwnd(work));
  XtDestroyWidget(mover);
}

void check_protocols_and_close() {
  char atom_name[64];
  // Global atoms are shared between processes, so the process id keeps parallel runs apart.
  // Otherwise the lookup below, which must not create the atom, could find one made by another
  // run.
  std::snprintf(atom_name, sizeof atom_name, "xt-test-atom-%u", static_cast<unsigned>(GetCurrentProcessId()));
  CHECK(XmInternAtom(nullptr, atom_name, 1) == 0);
  Atom atom = XmInternAtom(nullptr, atom_name, 0);
  CHECK(atom != 0 && XmInternAtom(nullptr, atom_name, 1) == atom);
  GlobalDeleteAtom(static_cast<ATOM>(atom));

  Widget second = XtVaAppCreateShell("second", "Xqz", topLevelShellWidgetClass, app->display, XtNx,
                                     (XtArgVal)460, XtNy, (XtArgVal)40, XtNwidth, (XtArgVal)120, XtNheight,
                                     (XtArgVal)80, 0);
  CHECK(second && app->top_level_count == 2);
  XtRealizeWidget(second);
  HWND hwnd = XtWidgetHwnd(second);
  CHECK(hwnd && IsWindowVisible(hwnd));
  Atom delete_window = XmInternAtom(nullptr, "WM_DELETE_WINDOW", 0);
  XmAddWMProtocolCallback(second, delete_window, protocol_cb, nullptr);
  // With a protocol callback set, closing calls it and leaves the window alone.
  SendMessageA(hwnd, WM_CLOSE, 0, 0);
  CHECK_EVENTS("second:delete-window");
  CHECK(IsWindow(hwnd));
  // Now closing hides the window instead. The callback must not run this time: a second note would
  // fail the empty CHECK_EVENTS further down.
  XtVaSetValues(second, XmNdeleteResponse, (XtArgVal)XmUNMAP, 0);
  SendMessageA(hwnd, WM_CLOSE, 0, 0);
  CHECK(IsWindow(hwnd) && !IsWindowVisible(hwnd) && !second->mapped);
  XtDestroyWidget(second);
  CHECK(!IsWindow(hwnd) && app->top_level_count == 1);

  // Without protocol callbacks the window is destroyed; the widget tree
  // goes once the window procedure has returned.
  Widget third = XtVaAppCreateShell("third", "Xqz", topLevelShellWidgetClass, app->display, XtNx,
                                    (XtArgVal)460, XtNy, (XtArgVal)40, XtNwidth, (XtArgVal)120, XtNheight,
                                    (XtArgVal)80, 0);
  Widget inside = make_button("inside", third, 0, 0, RGB(10, 10, 10));
  XtAddCallback(inside, XtNdestroyCallback, destroyed_cb, nullptr);
  XtAddCallback(third, XtNdestroyCallback, destroyed_cb, nullptr);
  XtRealizeWidget(third);
  hwnd = XtWidgetHwnd(third);
  SendMessageA(hwnd, WM_CLOSE, 0, 0);
  // The windows of the shell and its child are gone already, so both window fields must be null
  // while the widgets wait in the queue.
  CHECK(!IsWindow(hwnd) && xt_destroy_queue == third && third->window == nullptr && inside->window == nullptr);
  CHECK_EVENTS();
  CHECK(pump_until([] { return xt_destroy_queue == nullptr; }));
  CHECK_EVENTS("inside:destroyed", "third:destroyed");
  CHECK(app->top_level_count == 1);
  MSG m;
  // Closing one of several top-level shells must not end the program, so no quit message may be
  // waiting. It is looked for without being removed.
  CHECK(!PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

void check_bounded_buffers() {
  std::string long_name(700, 'n');
  Widget w = XtVaCreateWidget(long_name.c_str(), &test_button_class, box, 0);
  CHECK(w != nullptr);
  const char *full = XtWidgetFullName(w);
  // The 700 character name is cut to 511 characters, leaving room for the terminating zero in 512.
  CHECK(std::strlen(full) == 511 && std::strncmp(full, ".Xqz.box.nnn", 12) == 0);
  std::string long_text(2000, 't');
  XtFormatWarning(w, "%s", long_text.c_str());
  CHECK(std::strlen(XtLastMessage()) == XT_MESSAGE_SIZE - 1);
  // Paths beyond the search buffer are not searched, and nothing overruns.
  CHECK(XtNameToWidget(shell, ("*" + long_name).c_str()) == w);
  Widget deep = box;
  // Builds four nested levels with names of 300 times a, b, c and d. The path "box.a.b" is then
  // 605 characters long and the one down to d 1207, so b is still found and d is not.
  for (int i = 0; i < 4; i++)
    deep = XtVaCreateWidget(std::string(300, 'a' + i).c_str(), compositeWidgetClass, deep, 0);
  CHECK(XtNameToWidget(shell, ("*" + std::string(300, 'd')).c_str()) == nullptr);
  CHECK(XtNameToWidget(shell, ("*" + std::string(300, 'b')).c_str()) != nullptr);
  XtDestroyWidget(w);
  // The last child is the outermost of the nested widgets, and destroying it takes the inner three
  // along.
  XtDestroyWidget(box->last_child);
}

void check_command_id_wrap() {
  Widget w = XtVaCreateWidget("ids", &test_button_class, box, 0);
  unsigned first = w->command_id;
  bool wrapped = false, clash = false, zero = false;
  // A command id travels in the low 16 bits of WM_COMMAND's wParam. 70000 requests exceed the
  // 65536 possible values, so the counter must wrap, and an id below the first one shows that it
  // did.
  for (int i = 0; i < 70000; i++) {
    unsigned id = XtNewCommandId(w);
    if (id == 0)
      zero = true;
    if (id < first)
      wrapped = true;
    // After wrapping, ids still held by live widgets have to be skipped, or a command could reach
    // the wrong one.
    if (id == b1->command_id || id == b2->command_id || id == box->command_id)
      clash = true;
  }
  CHECK(wrapped && !clash && !zero);
  CHECK(XtWidgetOfCommandId(w->command_id) == w && XtWidgetOfCommandId(b1->command_id) == b1);
  XtDestroyWidget(w);
}

// The shell's screen area as a BMP file (a real window was drawn), and the
// colour at the centre of b1.
bool screenshot(HWND hwnd, const char *path, COLORREF *center_of_b1) {
  RECT r, b;
  GetWindowRect(hwnd, &r);
  GetWindowRect(XtWidgetHwnd(b1), &b);
  // Both rectangles are in screen coordinates, so subtracting the shell's corner turns the centre
  // of b1 into a point within the saved picture.
  return wtest_save_window_bmp(hwnd, path, (b.left + b.right) / 2 - r.left, (b.top + b.bottom) / 2 - r.top,
                               center_of_b1);
}

void check_screenshot() {
  InvalidateRect(XtWidgetHwnd(shell), nullptr, TRUE);
  pump_idle(300);
  // Fails when the directory already exists, which does not matter here.
  CreateDirectoryA(TEST_ARTEFACT_DIR, nullptr);
  const char *path = TEST_ARTEFACT_DIR "/gui_shell.bmp";
  COLORREF center = 0;
  CHECK(screenshot(XtWidgetHwnd(shell), path, &center));
  // The colour given to b1 in check_realize. It shows that the Expose code really painted, not
  // just that a file was written.
  CHECK(center == RGB(200, 40, 40));
  dprintf(report_fd, "screenshot: %s\n", path);
}

// --- How the program ends ----------------------------------------------

void close_soon(XtPointer closure, XtIntervalId *) {
  // Posted, so the timer callback returns before the close is handled.
  PostMessageA(XtWidgetHwnd(static_cast<Widget>(closure)), WM_CLOSE, 0, 0);
}

// The number shows up in the box only if the message was formatted, and find_text looks for the
// finished text.
void fail_soon(XtPointer closure, XtIntervalId *) { XtFatalError(static_cast<Widget>(closure), "fatal-test %d", 42); }

// Called for each child window of the box. The address of the caller's flag comes in as the
// LPARAM, and returning TRUE continues the search, so the flag is set but not cleared here.
BOOL CALLBACK find_text(HWND child, LPARAM found) {
  char text[256] = "";
  GetWindowTextA(child, text, sizeof text);
  // The widget's full name, then the last operation name set (never
  // cleared), then the message.
  if (std::strncmp(text, ".Xqz: ", 6) == 0 && std::strstr(text, ": fatal-test 42"))
    *reinterpret_cast<bool *>(found) = true;
  return TRUE;
}

// Plays the user: waits for the fatal error box, checks its text, presses OK.
DWORD WINAPI answer_box(void *) {
  // Tries for about 20 seconds, 400 times 50 ms, before giving up.
  for (int i = 0; i < 400; i++) {
    HWND box_hwnd = FindWindowA(nullptr, XT_FATAL_TITLE);
    if (box_hwnd) {
      bool found = false;
      for (int k = 0; k < 40 && !found; k++) { // the box may still be filling in
        EnumChildWindows(box_hwnd, find_text, reinterpret_cast<LPARAM>(&found));
        if (!found)
          Sleep(50);
      }
      if (!found) {
        dprintf(report_fd, "fatal error box without the expected text\n");
        // Ends the whole process from this thread, since the main thread is held by the box. The
        // codes 2 and 3 differ from the 1 that the fatal run expects.
        ExitProcess(2);
      }
      PostMessageA(box_hwnd, WM_COMMAND, IDOK, 0);
      return 0;
    }
    Sleep(50);
  }
  dprintf(report_fd, "no fatal error box appeared\n");
  ExitProcess(3);
}

// A mode other than "close" takes the fatal path. top is the only top-level shell here, so closing
// it ends the program, unlike the extra shells in check_protocols_and_close.
int run_ending(const char *mode) {
  Widget top = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)60, XtNy,
                                 (XtArgVal)60, XtNwidth, (XtArgVal)200, XtNheight, (XtArgVal)100, 0);
  if (!top)
    return 4;
  make_button("only", top, 0, 0, RGB(90, 90, 90));
  XtRealizeWidget(top);
  if (std::strcmp(mode, "close") == 0) {
    XtAppAddTimeOut(app, 100, close_soon, top);
  } else {
    // The box blocks the main thread, so another thread has to answer it. It polls for the box, so
    // it may start well before the error happens.
    CreateThread(nullptr, 0, answer_box, nullptr, 0, nullptr);
    XtAppAddTimeOut(app, 100, fail_soon, top);
  }
  XtAppMainLoop(app); // ends the program
}

} // namespace

// The order of the checks matters: they share one widget tree and one log, and some change the
// buttons or destroy b3. An argument selects one of the ending runs instead.
int main(int argc, char **argv) {
  init_classes();
  if (argc > 1)
    return run_ending(argv[1]);
  check_realize();
  check_names();
  check_resources();
  check_callbacks();
  check_command_ids();
  check_timers();
  check_handlers();
  check_sensitivity_and_geometry();
  check_deferred_destroy();
  check_parents();
  check_protocols_and_close();
  check_bounded_buffers();
  check_command_id_wrap();
  check_screenshot();
  if (failures)
    dprintf(report_fd, "toolkit checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
