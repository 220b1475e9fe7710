// Form resizes per second: a form of 50 chained children (each one's left
// side attached to the right side of the one before, its right side at a
// fiftieth more of the form's width) is resized between two widths, so
// that every resize solves the attachments and moves all 50 windows; the baseline moves the same 50
// windows to the same places with SetWindowPos alone. The form is built
// once, outside the timed loops.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "Xt.h"

namespace {

constexpr int kChildren = 50;
constexpr int kWidths[2] = {900, 1000};

struct Fixture {
  XtAppContext app = nullptr;
  Widget shell = nullptr;
  Widget form = nullptr;
  std::vector<Widget> kids;
  std::vector<RECT> places[2]; // where each width puts the children
};

// Dispatches what the moves left in the queue (outside the timed part).
void drain() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageA(&msg);
}

Fixture &fixture() {
  static Fixture f;
  if (f.shell)
    return f;
  XtRegisterWindowClass(GetModuleHandleA(nullptr));
  f.shell = XtVaAppInitialize(&f.app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNwidth, (XtArgVal)1000,
                              XtNheight, (XtArgVal)200, 0);
  Widget board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, f.shell, 0);
  f.form = XtVaCreateWidget("form", xmFormWidgetClass, board, XtNwidth, (XtArgVal)1000, XtNheight, (XtArgVal)100, 0);
  char name[16];
  for (int i = 0; i < kChildren; i++) {
    std::snprintf(name, sizeof name, "c%d", i);
    Widget previous = i ? f.kids.back() : nullptr;
    Widget c = XtVaCreateWidget(name, xmDrawingAreaWidgetClass, f.form, XtNwidth, (XtArgVal)10, XtNheight,
                                (XtArgVal)20, XmNtopAttachment, (XtArgVal)XmATTACH_FORM, XmNbottomAttachment,
                                (XtArgVal)XmATTACH_FORM, XmNleftAttachment,
                                (XtArgVal)(previous ? XmATTACH_WIDGET : XmATTACH_FORM), XmNleftWidget, previous,
                                XmNleftOffset, (XtArgVal)2, XmNrightAttachment, (XtArgVal)XmATTACH_POSITION,
                                XmNrightPosition, (XtArgVal)(2 * (i + 1)), 0);
    f.kids.push_back(c);
  }
  XtManageChildren(f.kids.data(), static_cast<Cardinal>(f.kids.size()));
  XtManageChild(f.form);
  XtRealizeWidget(f.shell);
  drain();
  for (int k = 0; k < 2; k++) {
    XtResizeWidget(f.form, kWidths[k], 100, f.form->border_width);
    for (Widget c : f.kids)
      f.places[k].push_back(RECT{c->x, c->y, c->x + c->width, c->y + c->height});
  }
  return f;
}

void BM_FormResize(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.form) {
    state.SkipWithError("no display");
    return;
  }
  uint64_t checksum = 0;
  int k = 0;
  for (auto _ : state) {
    k ^= 1;
    XtResizeWidget(f.form, kWidths[k], 100, f.form->border_width);
    checksum += static_cast<uint64_t>(f.kids.back()->width);
    state.PauseTiming();
    drain();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kChildren);
  state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_FormResize)->Unit(benchmark::kMicrosecond);

void BM_SetWindowPosOnly(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.form) {
    state.SkipWithError("no display");
    return;
  }
  std::vector<HWND> windows;
  for (Widget c : f.kids)
    windows.push_back(XtWidgetHwnd(c));
  uint64_t checksum = 0;
  int k = 0;
  for (auto _ : state) {
    k ^= 1;
    for (int i = 0; i < kChildren; i++) {
      const RECT &r = f.places[k][i];
      SetWindowPos(windows[i], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    checksum += static_cast<uint64_t>(f.places[k].back().right - f.places[k].back().left);
    state.PauseTiming();
    drain();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kChildren);
  state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_SetWindowPosOnly)->Unit(benchmark::kMicrosecond);

} // namespace
