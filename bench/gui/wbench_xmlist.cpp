// Items added to a list per second: 10,000 compound strings added at the
// end of a toolkit list (each copied, kept in the list's array and inserted
// into its "LISTBOX" control) against the baseline of 10,000 LB_ADDSTRING
// of the same texts to a list box made directly. The strings are made
// once; each list is made before and destroyed after the timed part.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "Xt.h"

namespace {

constexpr int kItems = 10000;

struct Fixture {
  XtAppContext app = nullptr;
  Widget shell = nullptr;
  Widget box = nullptr;
  std::vector<XmString> items;
  std::vector<std::string> texts;
};

Fixture &fixture() {
  static Fixture f;
  if (!f.shell) {
    XtRegisterWindowClass(GetModuleHandleA(nullptr));
    f.shell = XtVaAppInitialize(&f.app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNwidth, (XtArgVal)400,
                                XtNheight, (XtArgVal)300, 0);
    f.box = XtVaCreateManagedWidget("box", xmManagerWidgetClass, f.shell, 0);
    XtRealizeWidget(f.shell);
    char text[32];
    for (int i = 0; i < kItems; i++) {
      std::snprintf(text, sizeof text, "item %05d\tvalue %d", i, (i * 7919) % 10007);
      f.texts.emplace_back(text);
      f.items.push_back(XmStringCreateLocalized(text));
    }
  }
  return f;
}

void BM_ListAddItemUnselected(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.box) {
    state.SkipWithError("no display");
    return;
  }
  uint64_t checksum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Widget list = XtVaCreateWidget("list", xmListWidgetClass, f.box, XmNvisibleItemCount, (XtArgVal)10, XtNwidth,
                                   (XtArgVal)200, 0);
    state.ResumeTiming();
    for (XmString item : f.items)
      XmListAddItemUnselected(list, item, 0);
    state.PauseTiming();
    checksum += static_cast<uint64_t>(SendMessageA(XtWidgetHwnd(list), LB_GETCOUNT, 0, 0));
    XtDestroyWidget(list);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_ListAddItemUnselected)->Unit(benchmark::kMillisecond);

void BM_Win32AddString(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.box) {
    state.SkipWithError("no display");
    return;
  }
  HINSTANCE instance = GetModuleHandleA(nullptr);
  const DWORD style = WS_CHILD | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_USETABSTOPS |
                      LBS_NOINTEGRALHEIGHT | LBS_DISABLENOSCROLL;
  uint64_t checksum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    HWND list = CreateWindowExA(0, "LISTBOX", "list", style, 0, 0, 200, 150, XtWidgetHwnd(f.box), nullptr, instance,
                                nullptr);
    state.ResumeTiming();
    for (const std::string &text : f.texts)
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    state.PauseTiming();
    checksum += static_cast<uint64_t>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    DestroyWindow(list);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_Win32AddString)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
