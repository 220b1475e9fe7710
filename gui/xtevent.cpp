// The toolkit's application context and event loop: contexts and the
// application shell, reading and dispatching Win32 messages, one-shot timer
// dispatch, the window procedure XtWndProc that turns messages into events
// for handlers and class event operations (traversal's subclass procedure
// XtControlWndProc is in xmtraverse.cpp), event
// handlers, accelerators, key lookup, the dispatch depth, how the program
// ends, and the bounded message buffer of warnings and fatal errors.
// Widgets are in xtwidget.cpp, resources and timers in xtresource.cpp.
#include "xtintern.h"
#include "wlexit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Timer dispatch takes its timers from this context, and shells created without a display belong
// to it. The event loop functions set it from their argument. XtDestroyApplicationContext clears
// it only when it is the context being freed, so it never points to freed memory.
XtAppContext xt_current_app;

// How many dispatches are nested at the moment. XtAppNextEvent leaves the destroy queue alone
// unless this is zero, because an outer dispatch may still hold a pointer to a queued widget.
static int xt_depth;
static uint32_t xt_serial;
// Never null, since XtSetOperationName stores "" for null. Only the pointer is kept, so the name
// must stay valid until the next one is set.
static const char *xt_operation = "";
// The one buffer all messages share: each new warning or fatal error overwrites the last.
static char xt_message[XT_MESSAGE_SIZE];

// xt_build_table casts the entry array straight to ACCEL for Win32. These checks stop the build if
// size or field offsets ever differ.
static_assert(sizeof(ACCEL) == sizeof(XtAccelEntry), "accelerator entries share the ACCEL layout");

static HWND xt_shell_hwnd(Widget w);
static_assert(offsetof(ACCEL, key) == offsetof(XtAccelEntry, key), "ACCEL key");
static_assert(offsetof(ACCEL, cmd) == offsetof(XtAccelEntry, cmd), "ACCEL cmd");

// --- Dispatch depth ---------------------------------------------------

int XtDispatchDepth(void) { return xt_depth; }
// Each call needs its XtLeaveDispatch. A missing one keeps the depth above zero, and
// XtAppNextEvent would no longer run the destroy queue.
void XtEnterDispatch(void) { xt_depth++; }
void XtLeaveDispatch(void) { xt_depth--; }

// --- Messages ---------------------------------------------------------

void XtSetOperationName(const char *name) { xt_operation = name ? name : ""; }

// Gives the shared buffer itself, not a copy, so the text changes with the next message.
const char *XtLastMessage(void) { return xt_message; }

// Appends formatted text at *at without passing the buffer's end; a text
// too long is cut.
static void xt_append(char **at, const char *format, ...) {
  // *at must point into xt_message, at the zero that ends the text so far.
  size_t used = static_cast<size_t>(*at - xt_message);
  if (used >= sizeof xt_message - 1)
    return;
  va_list ap;
  va_start(ap, format);
  // vsnprintf returns the length the whole text would have had, even when it stored less.
  int n = std::vsnprintf(*at, sizeof xt_message - used, format, ap);
  va_end(ap);
  if (n < 0)
    return;
  // Advancing by n alone could leave the buffer after a cut. With 100 bytes and 90 used, room is
  // 9: a text of 20 characters moves *at by 9, onto the final zero.
  size_t room = sizeof xt_message - used - 1;
  *at += static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
}

// Starts a new message: empties the buffer, writes the widget's name and the operation where
// present, and returns the place for the text itself. With no widget and the operation
// "XtAddEventHandler()", the buffer holds "XtAddEventHandler(): " and the result points 21
// characters in.
char *XtMessagePrefix(Widget w) {
  char *at = xt_message;
  *at = '\0';
  if (w)
    xt_append(&at, "%s: ", XtWidgetFullName(w));
  if (xt_operation && *xt_operation)
    xt_append(&at, "%s: ", xt_operation);
  return at;
}

// A prefix that already fills the buffer leaves no room, and the message text is then dropped.
static void xt_vformat(Widget w, const char *format, va_list ap) {
  char *at = XtMessagePrefix(w);
  size_t used = static_cast<size_t>(at - xt_message);
  if (used < sizeof xt_message - 1)
    std::vsnprintf(at, sizeof xt_message - used, format, ap);
}

// Only formats into the shared buffer. Nothing is shown and the caller carries on; XtLastMessage
// reads the text.
void XtFormatWarning(Widget w, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  xt_vformat(w, format, ap);
  va_end(ap);
}

// Shows the message and ends the process with code 1, without the clean-up XtAppExit does.
// XtDispatchEvent and XtWndProc have no return value after calling it, so it must not come back.
void XtFatalError(Widget w, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  xt_vformat(w, format, ap);
  va_end(ap);
  MessageBoxA(nullptr, xt_message, XT_FATAL_TITLE, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
  wl_exit_process(1);
}

// --- Application context ----------------------------------------------

XtAppContext XtCreateApplicationContext(void) {
  // Zeroed memory is a valid empty context: no timers, no display, no top widget. The result is
  // null when memory runs out.
  return static_cast<XtAppContext>(std::calloc(1, sizeof(_XtAppStruct)));
}

// Frees the context alone. Timers and the display must be dealt with first, as XtAppExit does,
// because they are reached through it.
void XtDestroyApplicationContext(XtAppContext app) {
  if (xt_current_app == app)
    xt_current_app = nullptr;
  std::free(app);
}

void XtToolkitInitialize(void) {}
void XtSetLanguageProc(XtAppContext, void *, XtPointer) {}

// Links display and context both ways: shells find their context through display->app, and
// XtAppExit closes app->display. Arguments after app are ignored.
Display *XtOpenDisplay(XtAppContext app, ...) {
  if (!app)
    return nullptr;
  Display *display = XOpenDisplay("DISPLAY");
  if (!display)
    return nullptr;
  app->display = display;
  display->app = app;
  return display;
}

// Shared by both initialize calls; resources come either from va or from args, and the other is
// empty. The caller's context is set to null first and filled in only after everything worked, so
// a failure never leaves a stale pointer there.
static Widget xt_app_initialize(XtAppContext *app_return, const char *application_class, va_list *va,
                                ArgList args, Cardinal num_args) {
  if (app_return)
    *app_return = nullptr;
  XtAppContext app = XtCreateApplicationContext();
  if (!app) {
    XtFormatWarning(nullptr, "no core for application context");
    return nullptr;
  }
  if (!XtOpenDisplay(app)) {
    XtFormatWarning(nullptr, "could not open display");
    XtDestroyApplicationContext(app);
    return nullptr;
  }
  // Current already while the shell is being created; if that fails, XtDestroyApplicationContext
  // takes it back.
  xt_current_app = app;
  Widget shell =
      XtCreateWidgetRec(applicationShellWidgetClass, nullptr, application_class, 0, va, args, num_args, app);
  if (!shell) {
    // The display goes first, because its pointer is read from the context freed next.
    XCloseDisplay(app->display);
    XtDestroyApplicationContext(app);
    XtFormatWarning(nullptr, "could not create toplevel widget");
    return nullptr;
  }
  app->top_widget = shell;
  // Counts this first shell; xt_app_create_shell adds one for each further shell.
  app->top_level_count = 1;
  shell->colormap = app->display->colormap;
  if (app_return)
    *app_return = app;
  return shell;
}

// The option table, the argument count and vector and the fallback resources are ignored: only
// args reaches the shell.
Widget XtAppInitialize(XtAppContext *app, const char *application_class, XrmOptionDescRec *, Cardinal,
                       int *, char **, String *, ArgList args, Cardinal num_args) {
  return xt_app_initialize(app, application_class, nullptr, args, num_args);
}

Widget XtVaAppInitialize(XtAppContext *app, const char *application_class, XrmOptionDescRec *, Cardinal,
                         int *, char **, String *fallback, ...) {
  va_list ap;
  va_start(ap, fallback);
  Widget shell = xt_app_initialize(app, application_class, &ap, nullptr, 0);
  va_end(ap);
  return shell;
}

// Without a display the shell joins the current context. With no context at all it is still
// created, but not counted.
static Widget xt_app_create_shell(const char *name, WidgetClass widget_class, Display *display, va_list *va,
                                  ArgList args, Cardinal num_args) {
  XtAppContext app = display ? display->app : xt_current_app;
  Widget shell = XtCreateWidgetRec(widget_class, nullptr, name, 0, va, args, num_args, app);
  if (shell && app)
    app->top_level_count++;
  return shell;
}

// The second string is ignored; the shell is created from name and widget_class alone.
Widget XtAppCreateShell(const char *name, const char *, WidgetClass widget_class, Display *display,
                        ArgList args, Cardinal num_args) {
  return xt_app_create_shell(name, widget_class, display, nullptr, args, num_args);
}

Widget XtVaAppCreateShell(const char *name, const char *, WidgetClass widget_class, Display *display, ...) {
  va_list ap;
  va_start(ap, display);
  Widget shell = xt_app_create_shell(name, widget_class, display, &ap, nullptr, 0);
  va_end(ap);
  return shell;
}

// --- Event loop -------------------------------------------------------

static void xt_event_from_msg(XEvent *event, const MSG &m) {
  // Leaves event->type alone. The callers set it to 0, which tells XEventFromMessage that the
  // event does not come from a window procedure.
  event->xany.msg.hwnd = m.hwnd;
  event->xany.msg.message = m.message;
  event->xany.msg.wParam = m.wParam;
  event->xany.msg.lParam = m.lParam;
  event->xany.msg.time = m.time;
  event->xany.msg.x = m.pt.x;
  event->xany.msg.y = m.pt.y;
}

// Looks without waiting and leaves the message in the queue.
int XtAppPending(XtAppContext app) {
  xt_current_app = app;
  MSG m;
  return PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) ? 1 : 0;
}

// Waits by looking every 10 ms and does not remove the message, so a following XtAppNextEvent can
// still fetch it. With a null event it only waits.
int XtAppPeekEvent(XtAppContext app, XEvent *event) {
  xt_current_app = app;
  MSG m;
  while (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE))
    Sleep(10);
  if (event) {
    event->type = 0;
    xt_event_from_msg(event, m);
  }
  return 1;
}

void XtAppNextEvent(XtAppContext app, XEvent *event) {
  xt_current_app = app;
  event->type = 0;
  MSG m;
  // Queued destroys run only when the loop is idle: no dispatch under way and no message waiting.
  // It happens here because GetMessageA below may block for a long time.
  if (xt_depth == 0 && xt_destroy_queue && !PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE))
    XtDestroyWidget(nullptr);
  BOOL got = GetMessageA(&m, nullptr, 0, 0);
  // GetMessageA returns -1 on failure and may leave m unset. Cleared, it becomes message 0 without
  // a window, which dispatches harmlessly.
  if (got == -1) {
    std::memset(&m, 0, sizeof m);
  } else if (got == 0) {
    // Zero means WM_QUIT, whose wParam is the exit code. XtAppExit ends the process, so the quit
    // message is not turned into an event.
    XtAppExit(app, static_cast<int>(m.wParam));
  }
  xt_event_from_msg(event, m);
}

// Esc pressed in the window hwnd: in a dialog with a Cancel button it
// presses that button (1, consumed). A combo box whose list is open keeps
// the key to close its list; a control without a widget of its own (the
// edit part of a combo box) belongs to the nearest window that has one.
static int xt_dialog_escape(HWND hwnd, XEvent *event) {
  for (HWND h = hwnd; h; h = GetParent(h)) {
    char name[16] = "";
    GetClassNameA(h, name, sizeof name);
    // A class name longer than 15 characters is cut, but still cannot equal "ComboBox".
    if (lstrcmpiA(name, "ComboBox") == 0 && SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0))
      return 0;
    Window d = XtDrawableOfWindow(h);
    // The nearest window with a widget decides; its parents are not asked, even when the answer is
    // 0.
    if (d && d->widget)
      return XmDialogEscape(d->widget, event);
  }
  return 0;
}

// Modeless boxes of the system (a text's find box): their keys (Tab,
// Enter, Esc) are theirs, as the box's own message loop would give them.
static HWND xt_modeless[8];

// Takes the first slot that is empty or whose window no longer exists, so a box that was never
// removed does not hold its slot for good. With eight live boxes a further one is not entered.
void XtAddModelessDialog(HWND dialog) {
  for (HWND &h : xt_modeless)
    if (!h || !IsWindow(h)) {
      h = dialog;
      return;
    }
}

// Clears every matching slot, because adding does not check for duplicates.
void XtRemoveModelessDialog(HWND dialog) {
  for (HWND &h : xt_modeless)
    if (h == dialog)
      h = nullptr;
}

// IsDialogMessageA translates and dispatches a message it accepts, so after a 1 the caller must
// not dispatch it again.
static int xt_modeless_message(MSG *m) {
  for (HWND h : xt_modeless)
    if (h && m->hwnd && (m->hwnd == h || IsChild(h, m->hwnd)) && IsDialogMessageA(h, m))
      return 1;
  return 0;
}

// Offers the message in a fixed order: timers, modeless boxes, Esc in a dialog, accelerators, then
// normal dispatch. The first taker ends it.
static int xt_dispatch_event(XEvent *event) {
  MSG m;
  m.hwnd = event->xany.msg.hwnd;
  m.message = event->xany.msg.message;
  m.wParam = event->xany.msg.wParam;
  m.lParam = event->xany.msg.lParam;
  m.time = event->xany.msg.time;
  m.pt.x = event->xany.msg.x;
  m.pt.y = event->xany.msg.y;
  if (m.message == WM_TIMER) {
    XtAppContext app = xt_current_app;
    // link points at the pointer that leads to the record, so the first timer is unlinked in the
    // same way as a later one. Without a context the loop does not run.
    for (XtTimerRec **link = app ? &app->timers : nullptr; link && *link; link = &(*link)->next) {
      XtTimerRec *t = *link;
      if (t->timer_id != m.wParam)
        continue;
      // Removed before the call (timers fire once) but freed only after
      // it, so a timer added by the procedure gets another id.
      *link = t->next;
      // A Win32 timer repeats until it is killed; this call is what makes it fire once.
      KillTimer(nullptr, t->timer_id);
      XtIntervalId id = t;
      if (t->callback)
        t->callback(t->closure, &id);
      std::free(t);
      // The procedure may have changed the list and t is freed, so the walk must not go on.
      break;
    }
    return 1; // timer messages are never dispatched
  }
  if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST && xt_modeless_message(&m))
    return 1;
  Window d = m.hwnd ? XtDrawableOfWindow(m.hwnd) : nullptr;
  Widget w = d ? d->widget : nullptr;
  if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE && xt_dialog_escape(m.hwnd, event))
    return 1;
  HACCEL table = w ? XtShellAcceleratorTable(w) : nullptr;
  // The command goes to the shell's window, whose procedure runs the menu
  // items, not to the child that has the focus.
  HWND top = table ? xt_shell_hwnd(w) : nullptr;
  // TranslateAcceleratorA sends the command itself, so the key must not be dispatched as well.
  // Without a shell window the message's own window receives it.
  if (table && TranslateAcceleratorA(top ? top : m.hwnd, table, &m))
    return 1;
  // Posts the character message for a key press. Keys taken above never get here and so produce no
  // character.
  TranslateMessage(&m);
  DispatchMessageA(&m);
  return 1;
}

// XtWndProc stops exceptions from window procedures itself, which leaves mainly the timer
// procedures called directly from xt_dispatch_event.
int XtDispatchEvent(XEvent *event) {
  try {
    return xt_dispatch_event(event);
  } catch (...) {
    XtFatalError(nullptr, "unexpected exception in a timer procedure");
  }
}

// Blocks until a message arrives and handles just that one. The mask is ignored, so any kind of
// event counts.
void XtAppProcessEvent(XtAppContext app, unsigned) {
  XEvent event;
  XtAppNextEvent(app, &event);
  XtDispatchEvent(&event);
}

// The loop has no exit of its own: the program ends when XtAppNextEvent meets WM_QUIT and calls
// XtAppExit.
void XtAppMainLoop(XtAppContext app) {
  if (xt_splash_window)
    DestroyWindow(xt_splash_window);
  for (;;)
    XtAppProcessEvent(app, 0);
}

// Does not return. The order matters: widgets go while the display is still open, then timers and
// display are released through app, and app itself is freed last.
void XtAppExit(XtAppContext app, int code) {
  xt_current_app = app;
  if (app) {
    if (app->top_widget)
      XtDestroyWidget(app->top_widget);
    else
      XtDestroyWidget(nullptr);
    XtRemoveAllTimeOuts(app);
    XCloseDisplay(app->display);
    XtDestroyApplicationContext(app);
  } else {
    XtDestroyWidget(nullptr);
  }
  wl_exit_process(static_cast<UINT>(code));
}

// --- Events from messages ---------------------------------------------

static unsigned xt_key_state(void) {
  unsigned state = 0;
  // GetKeyState is negative while a key is down. It reports the state belonging to the message
  // being handled, not that of the keyboard right now.
  if (GetKeyState(VK_SHIFT) < 0)
    state |= ShiftMask;
  if (GetKeyState(VK_CONTROL) < 0)
    state |= ControlMask;
  // VK_MENU is the Alt key.
  if (GetKeyState(VK_MENU) < 0)
    state |= Mod1Mask;
  return state;
}

// Turns the raw message in event->xany.msg into a typed event and returns the window it concerns,
// or null. A type of 1 on entry means the call comes from a window procedure: time and position
// are then fetched here, and WM_PAINT is consumed. With another type they are taken as the caller
// filled them in.
Window XEventFromMessage(XEvent *event) {
  XAnyEvent &any = event->xany;
  // Must be read before the type is overwritten below.
  const int in_proc = event->type == 1;
  HWND hwnd = any.msg.hwnd;
  if (in_proc) {
    DWORD pos = GetMessagePos();
    any.msg.time = GetMessageTime();
    // The cast keeps the sign. On a screen left of the primary one, 0xFFF6 means -10, not 65526.
    any.msg.x = static_cast<short>(LOWORD(pos));
    any.msg.y = static_cast<short>(HIWORD(pos));
    any.send_event = InSendMessage() ? 1 : 0;
  } else {
    any.send_event = 0;
  }
  any.serial = xt_serial++;
  any.display = nullptr;
  // Messages without a case below, or whose case declines them, keep this type.
  any.type = XtOtherMessage;
  RECT wr;
  // Thread messages have no window, and a window may already be gone. The key and configure cases
  // need wr.
  if (!hwnd || !GetWindowRect(hwnd, &wr)) {
    any.window = nullptr;
    return nullptr;
  }
  Window d = XtDrawableOfWindow(hwnd);
  any.window = d;
  const WPARAM wp = any.msg.wParam;
  const LPARAM lp = any.msg.lParam;
  switch (any.msg.message) {
  case WM_CREATE: {
    const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lp);
    XCreateWindowEvent &e = event->xcreatewindow;
    e.type = CreateNotify;
    e.window = cs && cs->hwndParent ? XtDrawableOfWindow(cs->hwndParent) : nullptr;
    e.window_created = d;
    e.x = cs ? cs->x : 0;
    e.y = cs ? cs->y : 0;
    e.width = cs ? cs->cx : 0;
    e.height = cs ? cs->cy : 0;
    e.border_width = 0;
    e.override_redirect = 0;
    break;
  }
  case WM_DESTROY:
    event->xdestroywindow.type = DestroyNotify;
    event->xdestroywindow.window_destroyed = d;
    break;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    event->xfocus.type = any.msg.message == WM_SETFOCUS ? FocusIn : FocusOut;
    event->xfocus.mode = 0;
    event->xfocus.detail = 7;
    break;
  case WM_PAINT:
    // Native controls are left out because their own procedure must still find the area to paint.
    if (in_proc && d && d->is_x_class && !IsIconic(hwnd)) {
      RECT u = {0, 0, 0, 0};
      // Must come before BeginPaint, which marks the area as painted and would leave nothing to
      // read. The BeginPaint and EndPaint pair draws nothing, but without it Windows would keep
      // sending WM_PAINT. An area from left 10 to right 50 gives x 10 and width 40.
      GetUpdateRect(hwnd, &u, FALSE);
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      XExposeEvent &e = event->xexpose;
      e.type = Expose;
      e.x = u.left;
      e.y = u.top;
      e.width = u.right - u.left;
      e.height = u.bottom - u.top;
      e.count = 0;
    }
    break;
  case WM_SHOWWINDOW:
    // lp is zero when ShowWindow caused the message. Otherwise a parent was minimized or restored,
    // for example, and no map event is made.
    if (lp == 0) {
      event->xmap.type = wp ? MapNotify : UnmapNotify;
      event->xmap.window_mapped = d;
      event->xmap.from_configure = 0;
    }
    break;
  case WM_WINDOWPOSCHANGED: {
    XConfigureEvent &e = event->xconfigure;
    e.type = ConfigureNotify;
    e.above = nullptr;
    e.override_redirect = 0;
    RECT r = wr;
    bool fill = true;
    // A top-level window reports its client area without frame and title, a child its whole
    // rectangle. With a 300 by 200 client area whose corner is at 104,123 on the screen, r becomes
    // 104,123,404,323; without a parent the event then has x 104, y 123, width 300 and height 200.
    // An iconic window gets no position or size.
    if (d && !(d->style & WS_CHILD)) {
      if (IsIconic(hwnd)) {
        fill = false;
      } else {
        GetClientRect(hwnd, &r);
        POINT o = {0, 0};
        ClientToScreen(hwnd, &o);
        OffsetRect(&r, o.x, o.y);
      }
    }
    if (fill) {
      POINT o = {r.left, r.top};
      HWND parent = GetParent(hwnd);
      if (parent)
        ScreenToClient(parent, &o);
      e.x = o.x;
      e.y = o.y;
      e.width = r.right - r.left;
      e.height = r.bottom - r.top;
    }
    break;
  }
  case WM_KEYDOWN:
  case WM_KEYUP: {
    XKeyEvent &e = event->xkey;
    e.type = any.msg.message == WM_KEYDOWN ? KeyPress : KeyRelease;
    e.root = e.subwindow = nullptr;
    e.time = any.msg.time;
    e.x_root = any.msg.x;
    e.y_root = any.msg.y;
    // The position comes from the screen position minus the window's outer corner, since key
    // messages carry none.
    e.x = any.msg.x - wr.left;
    e.y = any.msg.y - wr.top;
    e.state = xt_key_state();
    // This is the Win32 virtual key code; XLookupString relies on that.
    e.keycode = static_cast<unsigned>(wp);
    e.same_screen = 1;
    break;
  }
  case WM_MOUSEMOVE: {
    XMotionEvent &e = event->xmotion;
    e.type = MotionNotify;
    e.root = e.subwindow = nullptr;
    e.time = any.msg.time;
    // Signed, because a window that has captured the mouse also gets positions left of or above
    // itself.
    e.x = static_cast<short>(LOWORD(lp));
    e.y = static_cast<short>(HIWORD(lp));
    e.x_root = any.msg.x;
    e.y_root = any.msg.y;
    unsigned state = 0;
    if (wp & MK_SHIFT)
      state |= ShiftMask;
    if (wp & MK_CONTROL)
      state |= ControlMask;
    if (wp & MK_LBUTTON)
      state |= Button1Mask;
    if (wp & MK_MBUTTON)
      state |= Button2Mask;
    if (wp & MK_RBUTTON)
      state |= Button3Mask;
    e.state = state;
    e.is_hint = 0;
    e.same_screen = 1;
    break;
  }
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_RBUTTONDBLCLK:
  case WM_MBUTTONDOWN:
  case WM_MBUTTONUP:
  case WM_MBUTTONDBLCLK: {
    // A native control does its own mouse capture, so its clicks stay XtOtherMessage and the
    // capture is not touched.
    if (!d || !d->is_x_class)
      break;
    XButtonEvent &e = event->xbutton;
    UINT m = any.msg.message;
    bool press = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN;
    bool dbl = m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK;
    // Windows sends the double click in place of the second press, so the sequence is ButtonPress,
    // ButtonRelease, XtButtonDoubleClick, ButtonRelease.
    e.type = dbl ? XtButtonDoubleClick : press ? ButtonPress : ButtonRelease;
    // X numbering: left 1, middle 2, right 3.
    e.button = (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK)   ? 1
               : (m == WM_RBUTTONDOWN || m == WM_RBUTTONUP || m == WM_RBUTTONDBLCLK) ? 3
                                                                                     : 2;
    e.root = e.subwindow = nullptr;
    e.time = any.msg.time;
    e.x = LOWORD(lp);
    e.y = HIWORD(lp);
    e.x_root = any.msg.x;
    e.y_root = any.msg.y;
    e.state = xt_key_state();
    e.same_screen = 1;
    // With the capture, the release reaches this window even if the pointer has left it by then.
    if (press)
      SetCapture(hwnd);
    else if (!dbl)
      ReleaseCapture();
    break;
  }
  case WM_DRAWITEM: {
    // The parent receives this message, but the event is meant for the control whose id is in wp.
    // For a menu wp is zero, and the event has no window.
    Widget owner = wp ? XtWidgetOfCommandId(static_cast<unsigned>(wp)) : nullptr;
    any.window = owner ? owner->window : nullptr;
    break;
  }
  case WM_HSCROLL:
  case WM_VSCROLL:
    // lp is the scroll bar control that moved. It is null for a window's own scroll bars, and the
    // event then stays with the window.
    if (lp)
      any.window = XtDrawableOfWindow(reinterpret_cast<HWND>(lp));
    break;
  default:
    break;
  }
  return any.window;
}

// --- Window procedures ------------------------------------------------

static LRESULT xt_default(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  // Looked up from hwnd again, because the event may have been directed to another widget. A
  // native control's original procedure is kept in previous_proc and must handle what the toolkit
  // does not.
  Window own = XtDrawableOfWindow(hwnd);
  if (own && own->previous_proc)
    return CallWindowProcA(own->previous_proc, hwnd, message, wp, lp);
  return DefWindowProcA(hwnd, message, wp, lp);
}

static LRESULT xt_query_new_palette(Widget w, Window, HWND hwnd) {
  if (!w || !w->colormap || !XtColormapPalette(w->colormap))
    return 0;
  HPALETTE palette = XtColormapPalette(w->colormap);
  HDC dc = GetDC(hwnd);
  HPALETTE old = SelectPalette(dc, palette, FALSE);
  // Returns how many palette entries changed. If any did, the window's colours are out of date and
  // it is repainted.
  UINT changed = RealizePalette(dc);
  if (changed)
    InvalidateRect(hwnd, nullptr, TRUE);
  // The old palette must be back in the device context before that is released.
  SelectPalette(dc, old, FALSE);
  ReleaseDC(hwnd, dc);
  return changed ? 1 : 0;
}

// Handles one message in stages: the splash window, conversion to an event, then the switch, which
// either finishes the message or picks another widget for it. What remains goes to the widget's
// event handlers, its class event operations and last the default procedure.
static LRESULT xt_window_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  LRESULT result;
  if (xt_splash_window && hwnd == xt_splash_window && XtSplashWndProc(hwnd, message, wp, lp, &result))
    return result;

  XEvent event;
  std::memset(&event, 0, sizeof event);
  // Marks the event as coming from a window procedure for XEventFromMessage.
  event.type = 1;
  event.xany.msg.hwnd = hwnd;
  event.xany.msg.message = message;
  event.xany.msg.wParam = wp;
  event.xany.msg.lParam = lp;
  Window d = XEventFromMessage(&event);
  Widget w = d ? d->widget : nullptr;

  switch (message) {
  case WM_DESTROY: {
    // Everything needed later is read now, since own must not be used after XDestroyDrawableRec.
    // WM_DESTROY ends in this case and does not reach the event handlers or class operations.
    Window own = XtDrawableOfWindow(hwnd);
    WNDPROC previous = own ? own->previous_proc : nullptr;
    Widget owner = own ? own->widget : nullptr;
    if (owner) {
      XtCallClassUpdate(owner, XtUpdatePopdown, nullptr);
      // owner is still written to after XtDestroyWidget, so its record has to outlast the call.
      // The raised depth shows that a dispatch is running.
      xt_depth++;
      XtDestroyWidget(owner);
      xt_depth--;
      owner->window = nullptr;
    }
    if (own)
      XDestroyDrawableRec(own);
    // Win32 wants a window's properties removed before the window is gone.
    RemovePropA(hwnd, "WM_WIDGET");
    RemovePropA(hwnd, "WM_PROC");
    // A native control still gets its own cleanup.
    if (previous)
      return CallWindowProcA(previous, hwnd, message, wp, lp);
    return DefWindowProcA(hwnd, message, wp, lp);
  }
  case WM_CLOSE: {
    XtVendorShellPart *vendor = w ? XtVendorShellPartOf(w) : nullptr;
    if (!vendor)
      break;
    // Protocol callbacks come first; if at least one ran, it has decided and the window stays.
    // Otherwise the message goes on, and DefWindowProcA destroys the window, which leads to
    // WM_DESTROY above. XmUNMAP only hides the shell, and with any other response the close
    // request is dropped.
    if (vendor->delete_response == XmDESTROY) {
      // The 1 asks for an existing atom only. If the name was never interned, the result is zero
      // and there is nothing to call.
      Atom atom = XmInternAtom(nullptr, "WM_DELETE_WINDOW", 1);
      if (atom && XmCallWMProtocolCallbacks(w, atom) > 0)
        return 0;
      break;
    }
    if (vendor->delete_response == XmUNMAP) {
      XtPopdown(w);
      XtUnmanageChild(w);
    }
    return 0;
  }
  case WM_ERASEBKGND:
    if (d && d->is_x_class && w && !IsIconic(hwnd)) {
      RECT r;
      // The clip box limits the fill to the part being redrawn. Returning 1 tells Windows the
      // background is done.
      if (GetClipBox(reinterpret_cast<HDC>(wp), &r) == ERROR)
        GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, XtDrawableBackgroundBrush(d));
      return 1;
    }
    break;
  case WM_SYSCOLORCHANGE:
    if (w && xt_platform.Ctl3dColorChange)
      xt_platform.Ctl3dColorChange();
    break;
  case WM_ENDSESSION:
    // wp is zero when the end of the session was called off.
    if (wp && w && XtVendorShellPartOf(w)) {
      Atom atom = XmInternAtom(nullptr, "WM_SHUTDOWN", 1);
      if (atom && XmCallWMProtocolCallbacks(w, atom) > 0)
        return 0;
    }
    break;
  case WM_INITMENU:
  case WM_INITMENUPOPUP:
    // The menu's own widget gets the event, not the window that shows the menu. If none is found,
    // w is null and only the default procedure runs.
    w = XtWidgetOfMenu(reinterpret_cast<HMENU>(wp));
    break;
  case WM_MENUSELECT:
    // For an item that opens a submenu the low word is a position, not a command id, and must not
    // be looked up.
    if (!(HIWORD(wp) & MF_POPUP))
      w = XtWidgetOfCommandId(LOWORD(wp));
    break;
  case WM_COMMAND:
    // Menu items, accelerators and control notifications all carry the id in the low word, so all
    // three reach their widget this way.
    w = XtWidgetOfCommandId(LOWORD(wp));
    break;
  case WM_CTLCOLORMSGBOX:
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSCROLLBAR:
  case WM_CTLCOLORSTATIC:
    if (w && xt_platform.Ctl3dCtlColorEx) {
      HBRUSH brush = xt_platform.Ctl3dCtlColorEx(message, wp, lp);
      // Windows paints the control's background with the returned brush. Without one, the message
      // takes the normal path.
      if (brush)
        return reinterpret_cast<LRESULT>(brush);
    }
    break;
  case WM_PALETTECHANGED:
    // wp names the window that caused the change. Reacting to its own change would make the window
    // realize its palette over and over.
    if (reinterpret_cast<HWND>(wp) == hwnd)
      return 0;
    return xt_query_new_palette(w, d, hwnd);
  case WM_QUERYNEWPALETTE:
    return xt_query_new_palette(w, d, hwnd);
  default:
    break;
  }

  if (w) {
    xt_depth++;
    // Handlers run before the class operations. One that clears its continue flag stops only the
    // handlers after it, as the result is not used here.
    if (w->event_handlers)
      XtDispatchEventToHandlers(w, &event);
    for (Cardinal i = 0; i < w->entry_count; i++) {
      XtEventProc op = w->table[i].widget_class->event;
      // The first operation returning 1 has consumed the message: later classes and the default
      // procedure are skipped. The depth must come down on this way out too.
      if (op && op(w, &event) == 1) {
        xt_depth--;
        return 0;
      }
    }
    xt_depth--;
  }
  return xt_default(hwnd, message, wp, lp);
}

LRESULT CALLBACK XtWndProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  // No exception may unwind into the system's frames.
  try {
    return xt_window_proc(hwnd, message, wp, lp);
  } catch (...) {
    XtFatalError(nullptr, "unexpected exception in a window procedure");
  }
}

// --- Event handlers ---------------------------------------------------

void XtAddEventHandler(Widget w, EventMask mask, Boolean nonmaskable, XtEventHandler proc, XtPointer closure) {
  if (!w)
    return;
  // The same procedure and closure share one record: adding mask 0x4 to 0x1 gives 0x5, so the
  // procedure still runs once per event. The nonmaskable flag is replaced, not merged.
  for (XtEventHandlerRec *h = w->event_handlers; h; h = h->next) {
    if (h->handler == proc && h->closure == closure) {
      h->mask |= mask;
      h->nonmaskable = nonmaskable;
      return;
    }
  }
  XtEventHandlerRec *h = static_cast<XtEventHandlerRec *>(std::calloc(1, sizeof *h));
  if (!h) {
    XtSetOperationName("XtAddEventHandler()");
    XtFormatWarning(w, "no core");
    return;
  }
  h->handler = proc;
  h->mask = mask;
  h->nonmaskable = nonmaskable;
  h->closure = closure;
  // New handlers go to the front, so the latest added is called first.
  h->next = w->event_handlers;
  w->event_handlers = h;
}

void XtRemoveEventHandler(Widget w, EventMask mask, Boolean, XtEventHandler proc, XtPointer closure) {
  if (!w)
    return;
  XtEventHandlerRec **link = &w->event_handlers;
  while (*link) {
    XtEventHandlerRec *h = *link;
    bool all = mask == 0xFFFFFFFFu;
    if (all || (h->handler == proc && h->closure == closure && (h->mask & mask) == mask)) {
      if (all || h->mask == mask) {
        *link = h->next;
        std::free(h);
        // link already leads to the next record, so it must not advance.
        continue;
      }
      // Some bits remain and the handler stays: removing 0x4 from 0x5 leaves 0x1.
      h->mask &= ~mask;
    }
    link = &h->next;
  }
}

Boolean XtDispatchEventToHandlers(Widget w, XEvent *event) {
  Boolean cont = 1;
  if (!w || !event)
    return cont;
  // Only motion events need the state, as their mask depends on the buttons held.
  unsigned state = event->type == MotionNotify ? event->xmotion.state : 0;
  EventMask emask = XtEventMaskOf(event->type, state);
  for (XtEventHandlerRec *h = w->event_handlers; h && cont;) {
    // Read before the call, so a handler may remove itself.
    XtEventHandlerRec *next = h->next;
    // A nonmaskable handler gets only events that have no mask of their own; other handlers need
    // one bit in common with the event.
    bool call = h->nonmaskable ? emask == XT_NONMASKABLE : (h->mask & emask) != 0;
    if (call)
      h->handler(w, h->closure, event, &cont);
    h = next;
  }
  return cont;
}

// --- Accelerators -----------------------------------------------------

XtShellPart *XtFindShellPart(Widget w) {
  // Starts at w itself and passes over shells that have no window yet.
  for (Widget p = w; p; p = p->parent) {
    if (p->window) {
      XtShellPart *part = XtShellPartOf(p);
      if (part)
        return part;
    }
  }
  return nullptr;
}

// The window of the shell whose accelerators serve w.
static HWND xt_shell_hwnd(Widget w) {
  for (Widget p = w; p; p = p->parent)
    if (p->window && XtShellPartOf(p))
      return XtWidgetHwnd(p);
  return nullptr;
}

HACCEL XtShellAcceleratorTable(Widget w) {
  XtShellPart *part = XtFindShellPart(w);
  // Null for an empty list, so xt_dispatch_event skips the translation.
  return part && part->accel.count > 0 ? part->accel_table : nullptr;
}

int XtParseAccelerator(ACCEL *entry, Widget w, const char *text) {
  XtAccelEntry parsed;
  // On failure entry is left untouched. Without a widget the command id is 0.
  if (!XtParseAcceleratorText(&parsed, text, w ? w->command_id : 0))
    return 0;
  entry->fVirt = parsed.fVirt;
  entry->key = parsed.key;
  entry->cmd = parsed.cmd;
  return 1;
}

// Null has two meanings, an empty list or a failure; callers tell them apart by the count.
static HACCEL xt_build_table(const XtAccelList &list) {
  if (list.count == 0)
    return nullptr;
  return CreateAcceleratorTableA(reinterpret_cast<ACCEL *>(list.entries), static_cast<int>(list.count));
}

void XtAddAccelerator(Widget w, const char *text) {
  XtShellPart *part = XtFindShellPart(w);
  if (!part)
    return;
  XtAccelEntry entry;
  if (!XtParseAcceleratorText(&entry, text, w->command_id)) {
    XtFormatWarning(w, "could not parse accelerator: %s", text ? text : "");
    return;
  }
  if (!XtAccelListAppend(&part->accel, &entry)) {
    XtFormatWarning(w, "no core for accelerator table");
    return;
  }
  // A Win32 table cannot grow, so a new one is built from the whole list. The old one is destroyed
  // only once the new one exists; if building fails, the added entry is dropped again and list and
  // table still agree.
  HACCEL table = xt_build_table(part->accel);
  if (!table) {
    XtAccelListDropLast(&part->accel);
    return;
  }
  if (part->accel_table)
    DestroyAcceleratorTable(part->accel_table);
  part->accel_table = table;
}

void XtRemoveAccelerator(Widget w, const char *text) {
  XtShellPart *part = XtFindShellPart(w);
  if (!part)
    return;
  XtAccelEntry entry;
  if (!XtParseAcceleratorText(&entry, text, w->command_id)) {
    XtFormatWarning(w, "could not parse accelerator: %s", text ? text : "");
    return;
  }
  if (!XtAccelListRemove(&part->accel, &entry)) {
    XtFormatWarning(w, "accelerator not found: %s", text ? text : "");
    return;
  }
  HACCEL table = xt_build_table(part->accel);
  // For an empty list null is the right result: the old table goes and none replaces it.
  if (table || part->accel.count == 0) {
    if (part->accel_table)
      DestroyAcceleratorTable(part->accel_table);
    part->accel_table = table;
  }
}

// --- Keys -------------------------------------------------------------

int XLookupString(XKeyEvent *event, char *buffer, int length, KeySym *keysym, void *) {
  BYTE keys[256];
  GetKeyboardState(keys);
  UINT vk = event->keycode;
  // Bits 16 to 23 of lParam hold the scan code: 0x001E0001 gives 0x1E.
  UINT scan = static_cast<UINT>((event->msg.lParam >> 16) & 0xFF);
  WORD chars = 0;
  // Gives the number of characters stored, or a negative number for a dead key. Zero and negative
  // results take the last branch.
  int n = ToAscii(vk, scan, keys, &chars, 0);
  KeySym sym = 0;
  int count = 0;
  if (n == 1) {
    unsigned char c = static_cast<unsigned char>(chars & 0xFF);
    sym = XtKeysymOfChar(c);
    // The character needs a second byte for the zero. A shorter buffer gets nothing, yet the count
    // is still 1.
    if (length > 1) {
      buffer[count++] = static_cast<char>(c);
      buffer[count] = '\0';
    }
    count = 1;
  } else if (n == 2) {
    sym = chars;
    if (length > 1)
      buffer[0] = static_cast<char>(chars >> 8);
    if (length > 2) {
      buffer[1] = static_cast<char>(chars & 0xFF);
      buffer[2] = '\0';
    } else if (length > 1) {
      buffer[1] = '\0';
    }
    count = 2;
  } else {
    int ch = 0;
    // Keys without a character get their keysym from the virtual key code. An unknown key gives
    // keysym 0 and count 0.
    sym = XtKeysymOfVirtualKey(vk, &ch);
    if (!sym) {
      count = 0;
    } else {
      if (ch && length > 1) {
        buffer[0] = static_cast<char>(ch);
        buffer[1] = '\0';
      }
      count = 1;
    }
  }
  if (keysym)
    *keysym = sym;
  return count;
}

KeySym XLookupKeysym(XKeyEvent *event, int) {
  char buffer[1];
  KeySym sym = 0;
  // Every store in XLookupString requires a length above 1, so this buffer is never written; only
  // the keysym is wanted.
  XLookupString(event, buffer, 1, &sym, nullptr);
  return sym;
}
