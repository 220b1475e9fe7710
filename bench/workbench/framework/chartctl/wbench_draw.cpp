// A bar chart of 1,000 points (one set, fixed-seed values) drawn by the
// chart component into a 600 x 400 memory context, against 1,000 filled
// rectangles of the same bars drawn with plain GDI calls (a brush made once,
// FillRect per bar) into the same context. Charts (or rectangle sets) per
// second, and a checksum of the picture's pixels.
#include <benchmark/benchmark.h>

#include "xrtwin.h"

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 600, kHeight = 400, kPoints = 1000;

struct WbFixture {
  HDC mem = nullptr;
  HBITMAP bmp = nullptr;
  void *bits = nullptr;
  XrtHandle chart = nullptr;
  XrtData *data = nullptr;
  std::vector<double> values;
};

WbFixture &wb_fixture() {
  static WbFixture f;
  if (f.mem)
    return f;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = kWidth;
  bi.bmiHeader.biHeight = -kHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  f.mem = CreateCompatibleDC(nullptr);
  f.bmp = CreateDIBSection(f.mem, &bi, DIB_RGB_COLORS, &f.bits, nullptr, 0);
  SelectObject(f.mem, f.bmp);
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  f.chart = XrtCreate();
  f.data = XrtDataCreate(XRT_DATA_ARRAY, 1, 0);
  for (int i = 0; i < kPoints; ++i) {
    double v = u(rng);
    f.values.push_back(v);
    XrtArrDataAppendPts(f.data, i + 1.0, &v);
  }
  XrtSetValues(f.chart, XRTN_TYPE, XRT_TYPE_BAR, XRTN_DATA, f.data, XRTN_WIDTH, kWidth, XRTN_HEIGHT, kHeight,
               XRTN_LEGEND_SHOW, 0, 0);
  return f;
}

uint64_t wb_checksum(const WbFixture &f) {
  GdiFlush();
  const uint32_t *p = static_cast<const uint32_t *>(f.bits);
  uint64_t sum = 0;
  for (int i = 0; i < kWidth * kHeight; ++i)
    sum = sum * 31 + (p[i] & 0xFFFFFF);
  return sum;
}

void BM_ChartBars(benchmark::State &state) {
  WbFixture &f = wb_fixture();
  for (auto _ : state) {
    XrtGdiDevice dev(f.mem);
    benchmark::DoNotOptimize(XrtDrawToDevice(f.chart, dev, kWidth, kHeight));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.counters["checksum"] = static_cast<double>(wb_checksum(f) % 1000000007ULL);
}
BENCHMARK(BM_ChartBars)->Unit(benchmark::kMicrosecond);

void BM_PlainRectangles(benchmark::State &state) {
  WbFixture &f = wb_fixture();
  // The same bars: the plot area of the chart, one bar per point.
  const int left = 30, right = kWidth - 10, top = 10, bottom = kHeight - 30;
  for (auto _ : state) {
    RECT all = {0, 0, kWidth, kHeight};
    FillRect(f.mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH brush = CreateSolidBrush(RGB(135, 206, 235));
    for (int i = 0; i < kPoints; ++i) {
      RECT r = {left + (right - left) * i / kPoints, bottom - static_cast<int>((bottom - top) * f.values[i] / 100.0),
                left + (right - left) * (i + 1) / kPoints, bottom};
      FillRect(f.mem, &r, brush);
    }
    DeleteObject(brush);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.counters["checksum"] = static_cast<double>(wb_checksum(f) % 1000000007ULL);
}
BENCHMARK(BM_PlainRectangles)->Unit(benchmark::kMicrosecond);

} // namespace
