// Push buttons created and realized per second: 200 toolkit push buttons
// (each a native "BUTTON" control with its label, font, size and command
// id, subclassed for traversal) against the baseline of 200 "BUTTON"
// controls made directly with CreateWindowExA. Both build under a fresh
// parent that is destroyed outside the timed part.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "Xt.h"

namespace {

// Two benchmarks share one realized shell, built on the first call to the fixture and kept for the
// whole run. Each iteration makes its own container beneath the shell's first child with the clock
// stopped, fills it with the clock running, and stops the clock again to tear it down. Buttons
// therefore never pile up from one iteration to the next.
constexpr int kButtons = 200;

struct Fixture {
  XtAppContext app = nullptr;
  Widget shell = nullptr;
};

Fixture &fixture() {
  static Fixture f;
  if (!f.shell) {
    XtRegisterWindowClass(GetModuleHandleA(nullptr));
    f.shell = XtVaAppInitialize(&f.app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNwidth, (XtArgVal)600,
                                XtNheight, (XtArgVal)400, 0);
    // Made before the shell is realized; both benchmarks reach it as the shell's first_child and
    // hang their boxes under it.
    Widget keep = XtVaCreateManagedWidget("keep", xmManagerWidgetClass, f.shell, 0);
    (void)keep;
    XtRealizeWidget(f.shell);
  }
  return f;
}

void BM_ToolkitPushButtons(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.shell) {
    state.SkipWithError("no display");
    return;
  }
  uint64_t checksum = 0;
  char name[16];
  for (auto _ : state) {
    state.PauseTiming();
    Widget box = XtVaCreateManagedWidget("box", xmManagerWidgetClass, f.shell->first_child, 0);
    state.ResumeTiming();
    for (int i = 0; i < kButtons; i++) {
      std::snprintf(name, sizeof name, "b%d", i);
      Widget b = XmCreatePushButton(box, name, nullptr, 0);
      XtManageChild(b);
      // Counts the buttons that have a window once managed: 3 iterations with none failing give 3
      // * 200 = 600, the same as the items processed.
      checksum += XtWidgetHwnd(b) ? 1 : 0;
    }
    state.PauseTiming();
    XtDestroyWidget(box);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kButtons);
  state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_ToolkitPushButtons)->Unit(benchmark::kMillisecond);

void BM_Win32Buttons(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.shell) {
    state.SkipWithError("no display");
    return;
  }
  HINSTANCE instance = GetModuleHandleA(nullptr);
  HWND owner = XtWidgetHwnd(f.shell->first_child);
  uint64_t checksum = 0;
  char name[16];
  for (auto _ : state) {
    state.PauseTiming();
    HWND box = CreateWindowExA(0, "X", "box", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 600, 400, owner, nullptr,
                               instance, nullptr);
    state.ResumeTiming();
    for (int i = 0; i < kButtons; i++) {
      std::snprintf(name, sizeof name, "b%d", i);
      // Created without WS_VISIBLE and shown by a separate call, as the toolkit loop creates and
      // then manages. Control ids run from 1 to 200.
      HWND b = CreateWindowExA(0, "BUTTON", name, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 60, 24, box,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(i + 1)), instance, nullptr);
      ShowWindow(b, SW_SHOW);
      checksum += b ? 1 : 0;
    }
    state.PauseTiming();
    // Destroying the box also destroys its 200 child buttons, so their handles need no cleanup of
    // their own.
    DestroyWindow(box);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kButtons);
  state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_Win32Buttons)->Unit(benchmark::kMillisecond);

} // namespace
