// Commands per second: WM_COMMAND sent to a frame window and routed through
// the message maps (the frame's command handling, the state query of the
// command, the frame's map and its bases) against the same command sent to
// a window whose plain window procedure switches on the id. Both count the
// calls and add up the ids they saw, printed as a checksum.
#include <benchmark/benchmark.h>

#include "appframe.h"

#include <cstdio>

namespace {

constexpr UINT kBenchCmd = 32770;

struct BenchCounts {
  uint64_t calls = 0;
  uint64_t checksum = 0;
};

BenchCounts routed_counts, plain_counts;

class BenchFrame : public CFrameWnd {
public:
  afx_msg void OnOther() {}
  afx_msg void OnBenchCmd() {
    routed_counts.calls++;
    routed_counts.checksum += kBenchCmd;
  }
  DECLARE_MESSAGE_MAP()
};

// A map of the size the program's frames have, the command last.
BEGIN_MESSAGE_MAP(BenchFrame, CFrameWnd)
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_COMMAND(32800, OnOther)
  ON_COMMAND(32801, OnOther)
  ON_COMMAND(32802, OnOther)
  ON_COMMAND(32803, OnOther)
  ON_COMMAND(32804, OnOther)
  ON_COMMAND(32805, OnOther)
  ON_COMMAND(kBenchCmd, OnBenchCmd)
END_MESSAGE_MAP()

LRESULT CALLBACK bench_plain_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    switch (LOWORD(wp)) {
    case kBenchCmd:
      plain_counts.calls++;
      plain_counts.checksum += kBenchCmd;
      return 0;
    default:
      break;
    }
  }
  return DefWindowProcA(h, msg, wp, lp);
}

HWND bench_routed_window() {
  static BenchFrame *frame = nullptr;
  if (!frame) {
    frame = new BenchFrame;
    frame->Create(nullptr, "routed", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100));
  }
  return frame->m_hWnd;
}

HWND bench_plain_window() {
  static HWND h = nullptr;
  if (!h) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = bench_plain_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BenchPlain";
    RegisterClassA(&wc);
    h = CreateWindowExA(0, "BenchPlain", "plain", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                        wc.hInstance, nullptr);
  }
  return h;
}

void bench_send(benchmark::State &state, HWND h, BenchCounts &counts) {
  counts = BenchCounts();
  for (auto _ : state)
    SendMessageA(h, WM_COMMAND, MAKEWPARAM(kBenchCmd, 0), 0);
  state.SetItemsProcessed(state.iterations());
  state.counters["checksum"] = static_cast<double>(counts.checksum);
  if (counts.calls != static_cast<uint64_t>(state.iterations()))
    state.SkipWithError("a command was lost");
}

void BM_CommandPlainWindowProc(benchmark::State &state) { bench_send(state, bench_plain_window(), plain_counts); }
BENCHMARK(BM_CommandPlainWindowProc);

void BM_CommandMessageMaps(benchmark::State &state) { bench_send(state, bench_routed_window(), routed_counts); }
BENCHMARK(BM_CommandMessageMaps);

} // namespace
