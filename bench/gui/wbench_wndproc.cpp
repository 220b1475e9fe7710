// Messages per second through the toolkit's window procedure to a widget's
// callback: a WM_COMMAND sent to the shell's window is mapped to the widget
// owning the command id, turned into an event and handed to the widget's
// class event operation, which calls its activate callbacks. The second
// benchmark posts the message and takes it through the event loop
// (XtAppNextEvent, XtDispatchEvent) as the program does.
#include <benchmark/benchmark.h>

#include "Xt.h"

namespace {

struct BenchButtonPart {
  XtCallbackList activate;
};

unsigned bench_set(Widget, void *, XtResourceId, XtArgVal) { return 0; }

int bench_get(Widget, void *part, XtResourceId id, XtArgVal a) {
  if (id != XmNactivateCallback)
    return 0;
  XtStorePointer(a, &static_cast<BenchButtonPart *>(part)->activate);
  return 1;
}

int bench_event(Widget w, XEvent *event) {
  if (event->type != XtOtherMessage || event->xany.msg.message != WM_COMMAND)
    return 0;
  XmAnyCallbackStruct cbs = {10, event};
  BenchButtonPart *p = static_cast<BenchButtonPart *>(XtFindClassPart(w, "BenchButton"));
  XtCallCallbackList(w, p->activate, &cbs);
  return 1;
}

void bench_destroy(Widget w) { XtRemoveAllCallbacks(w, XmNactivateCallback); }

_WidgetClassRec bench_button_class = {"BenchButton", nullptr, nullptr, sizeof(BenchButtonPart), nullptr,
                                      bench_destroy, bench_set, bench_get, nullptr, nullptr, bench_event,
                                      nullptr, nullptr, nullptr, nullptr};

struct Fixture {
  XtAppContext app = nullptr;
  Widget shell = nullptr;
  Widget button = nullptr;
  uint64_t calls = 0;   // activate callbacks seen
  uint64_t checksum = 0; // sum of the command ids the callbacks saw
};

void count_cb(Widget w, XtPointer closure, XtPointer call_data) {
  Fixture *f = static_cast<Fixture *>(closure);
  XmAnyCallbackStruct *cbs = static_cast<XmAnyCallbackStruct *>(call_data);
  f->calls++;
  f->checksum += LOWORD(cbs->event->xany.msg.wParam) + w->command_id;
}

Fixture &fixture() {
  static Fixture f;
  if (!f.shell) {
    bench_button_class.superclass = coreWidgetClass;
    XtRegisterWindowClass(GetModuleHandleA(nullptr));
    f.shell = XtVaAppInitialize(&f.app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNwidth, (XtArgVal)200,
                                XtNheight, (XtArgVal)100, 0);
    f.button = XtVaCreateManagedWidget("button", &bench_button_class, f.shell, XtNwidth, (XtArgVal)80, XtNheight,
                                       (XtArgVal)30, 0);
    XtAddCallback(f.button, XmNactivateCallback, count_cb, &f);
  }
  return f;
}

// The fixture with its counts reset, or none (the benchmark is skipped).
Fixture *start(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.button) {
    state.SkipWithError("no display");
    return nullptr;
  }
  f.calls = f.checksum = 0;
  return &f;
}

void report(benchmark::State &state, const Fixture &f) {
  state.SetItemsProcessed(static_cast<int64_t>(f.calls));
  state.counters["callbacks"] = static_cast<double>(f.calls);
  state.counters["checksum"] = static_cast<double>(f.checksum);
  if (f.calls != static_cast<uint64_t>(state.iterations()))
    state.SkipWithError("a message missed its callback");
}

void BM_SendToCallback(benchmark::State &state) {
  Fixture *f = start(state);
  if (!f)
    return;
  HWND hwnd = XtWidgetHwnd(f->shell);
  WPARAM wp = MAKEWPARAM(f->button->command_id, 0);
  for (auto _ : state)
    SendMessageA(hwnd, WM_COMMAND, wp, 0);
  report(state, *f);
}
BENCHMARK(BM_SendToCallback);

void BM_PostThroughLoop(benchmark::State &state) {
  Fixture *f = start(state);
  if (!f)
    return;
  HWND hwnd = XtWidgetHwnd(f->shell);
  WPARAM wp = MAKEWPARAM(f->button->command_id, 0);
  for (auto _ : state) {
    PostMessageA(hwnd, WM_COMMAND, wp, 0);
    uint64_t before = f->calls;
    while (f->calls == before)
      XtAppProcessEvent(f->app, 0);
  }
  report(state, *f);
}
BENCHMARK(BM_PostThroughLoop);

} // namespace
