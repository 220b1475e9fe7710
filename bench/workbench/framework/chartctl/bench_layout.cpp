// A bar chart of 1,000 points laid out and drawn on the raster device of
// 600 x 400 pixels (the component's own work without a device context).
// Charts per second and a checksum of the pixels.
#include <benchmark/benchmark.h>

#include "xrtdevice.h"

#include <random>

namespace {

void BM_RasterBars(benchmark::State &state) {
  XrtHandle chart = XrtCreate();
  XrtData *data = XrtDataCreate(XRT_DATA_ARRAY, 1, 0);
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  for (int i = 0; i < 1000; ++i) {
    double v = u(rng);
    XrtArrDataAppendPts(data, i + 1.0, &v);
  }
  XrtSetValues(chart, XRTN_TYPE, XRT_TYPE_BAR, XRTN_DATA, data, XRTN_LEGEND_SHOW, 0, 0);
  XrtRasterDevice dev(600, 400);
  for (auto _ : state)
    benchmark::DoNotOptimize(XrtDrawToDevice(chart, dev, 600, 400));
  unsigned long long sum = 0;
  for (uint32_t p : dev.pixels())
    sum = sum * 31 + p;
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["checksum"] = static_cast<double>(sum % 1000000007ULL);
  XrtDestroy(chart);
  XrtDataDestroy(data);
}
BENCHMARK(BM_RasterBars)->Unit(benchmark::kMicrosecond);

} // namespace
