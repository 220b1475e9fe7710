// Drawing-layer cost against the bare GDI calls it wraps, in one run:
// XPutImage of a 1024 x 768 x 24 image into a pixmap against
// SetDIBitsToDevice of the same pixels into the same memory context (and
// an image that needs converting), and
// 10,000 XDrawLine calls with one GC against MoveToEx/LineTo with a
// pre-selected pen. Data are made once from a fixed seed; each benchmark
// reports a checksum of pixels read back after its last iteration.
#include <benchmark/benchmark.h>

#include "Xt.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768, kLines = 10000;

struct Fixture {
  Display *dpy = nullptr;
  Pixmap target = nullptr;
  GC gc = nullptr;
  XImage *image = nullptr;
  std::vector<POINT> ends; // 2 * kLines points
};

Fixture &fixture() {
  static Fixture f;
  if (f.dpy)
    return f;
  f.dpy = XOpenDisplay(nullptr);
  if (!f.dpy)
    return f;
  f.target = XCreatePixmap(f.dpy, f.dpy->root, kWidth, kHeight, 24);
  XGCValues v = {};
  v.foreground = RGB(200, 30, 60);
  f.gc = XCreateGC(f.dpy, f.target, GCForeground, &v);
  std::mt19937 rng(20261216);
  size_t row = (kWidth * 3 + 3) / 4 * 4;
  char *data = static_cast<char *>(std::malloc(row * kHeight));
  for (size_t i = 0; i < row * kHeight; i++)
    data[i] = static_cast<char>(rng() & 0xFF);
  f.image = XCreateImage(f.dpy, f.dpy->default_visual, 24, ZPixmap, 0, data, kWidth, kHeight, 32, 0);
  std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1);
  for (int i = 0; i < 2 * kLines; i++)
    f.ends.push_back(POINT{x(rng), y(rng)});
  return f;
}

uint64_t checksum(Pixmap p) {
  HDC dc = XGetDrawableDC(p);
  uint64_t sum = 0;
  for (int i = 0; i < 64; i++)
    sum += GetPixel(dc, (i * 97) % kWidth, (i * 53) % kHeight);
  return sum;
}

Fixture *start(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.target || !f.gc || !f.image) {
    state.SkipWithError("no display");
    return nullptr;
  }
  return &f;
}

void BM_XPutImage24(benchmark::State &state) {
  Fixture *f = start(state);
  if (!f)
    return;
  for (auto _ : state)
    XPutImage(f->dpy, f->target, f->gc, f->image, 0, 0, 0, 0, kWidth, kHeight);
  GdiFlush();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
  state.counters["checksum"] = static_cast<double>(checksum(f->target));
}
BENCHMARK(BM_XPutImage24)->Unit(benchmark::kMillisecond);

// The same pixels stored most significant byte first: every row is
// converted into a DIB before the transfer.
void BM_XPutImage24Converted(benchmark::State &state) {
  Fixture *f = start(state);
  if (!f)
    return;
  XImage swapped = *f->image;
  swapped.byte_order = MSBFirst;
  for (auto _ : state)
    XPutImage(f->dpy, f->target, f->gc, &swapped, 0, 0, 0, 0, kWidth, kHeight);
  GdiFlush();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
  state.counters["checksum"] = static_cast<double>(checksum(f->target));
}
BENCHMARK(BM_XPutImage24Converted)->Unit(benchmark::kMillisecond);

void BM_SetDIBitsToDevice24(benchmark::State &state) {
  Fixture *f = start(state);
  if (!f)
    return;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = kWidth;
  bi.bmiHeader.biHeight = -kHeight; // the image's rows, top first
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC dc = XGetDrawableDC(f->target);
  for (auto _ : state)
    SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, f->image->data, &bi, DIB_RGB_COLORS);
  GdiFlush();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
  state.counters["checksum"] = static_cast<double>(checksum(f->target));
}
BENCHMARK(BM_SetDIBitsToDevice24)->Unit(benchmark::kMillisecond);

void BM_XDrawLine(benchmark::State &state) {
  Fixture *f = start(state);
  if (!f)
    return;
  const POINT *e = f->ends.data();
  for (auto _ : state)
    for (int i = 0; i < kLines; i++)
      XDrawLine(f->dpy, f->target, f->gc, e[2 * i].x, e[2 * i].y, e[2 * i + 1].x, e[2 * i + 1].y);
  GdiFlush();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLines);
  state.counters["checksum"] = static_cast<double>(checksum(f->target));
}
BENCHMARK(BM_XDrawLine)->Unit(benchmark::kMillisecond);

void BM_LineTo(benchmark::State &state) {
  Fixture *f = start(state);
  if (!f)
    return;
  HDC dc = XGetDrawableDC(f->target);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 30, 60));
  HGDIOBJ old = SelectObject(dc, pen);
  const POINT *e = f->ends.data();
  for (auto _ : state)
    for (int i = 0; i < kLines; i++) {
      MoveToEx(dc, e[2 * i].x, e[2 * i].y, nullptr);
      LineTo(dc, e[2 * i + 1].x, e[2 * i + 1].y);
    }
  GdiFlush();
  SelectObject(dc, old);
  DeleteObject(pen);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLines);
  state.counters["checksum"] = static_cast<double>(checksum(f->target));
}
BENCHMARK(BM_LineTo)->Unit(benchmark::kMillisecond);

} // namespace
