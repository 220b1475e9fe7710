// Redrawing the visible part of a 1,000 x 50 grid into a memory context
// (styles composed per cell, backgrounds, grid lines, texts, headers)
// against drawing the same texts at the same places with DrawText alone.
// Both report the cells drawn per second and a checksum of the bitmap.
#include <benchmark/benchmark.h>

#include "gxwnd.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRedrawW = 800, kRedrawH = 600;

struct RedrawFixture {
  GxGridWnd grid;
  HDC mem = nullptr;
  HBITMAP bmp = nullptr;
  void *bits = nullptr;
  HFONT font = nullptr;
  struct Text {
    std::string s;
    RECT r;
  };
  std::vector<Text> texts; // what the grid shows, where it shows it

  RedrawFixture() {
    grid.SetRowCount(1000);
    grid.SetColCount(50);
    grid.SetRowHeight(20);
    grid.SetColWidth(1, 50, 90);
    for (GXROWCOL r = 0; r <= 1000; ++r)
      for (GXROWCOL c = 0; c <= 50; ++c) {
        std::string text = "r";
        text += std::to_string(r);
        text += " c";
        text += std::to_string(c);
        grid.SetValueRange(GxRange::Cell(r, c), text);
      }
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = kRedrawW;
    bi.bmiHeader.biHeight = kRedrawH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    mem = CreateCompatibleDC(nullptr);
    bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(mem, bmp);
    LOGFONTA lf = {};
    lf.lfHeight = -MulDiv(9, 96, 72);
    lf.lfWeight = FW_NORMAL;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
    font = CreateFontIndirectA(&lf);
    // The cells the grid draws: header row and rows from the top while
    // they fit, header column and columns while they fit.
    for (int y = 0, r = 0; y < kRedrawH && r <= 1000; y += 20, ++r)
      for (int x = 0, c = 0; x < kRedrawW && c <= 50; ++c) {
        int w = grid.GetColWidth(static_cast<GXROWCOL>(c));
        RECT t = {x + 3, y + 1, x + w - 3, y + 19};
        texts.push_back({grid.GetValueRowCol(static_cast<GXROWCOL>(r), static_cast<GXROWCOL>(c)), t});
        x += w;
      }
  }
  ~RedrawFixture() {
    DeleteDC(mem);
    DeleteObject(bmp);
    DeleteObject(font);
  }
  uint64_t checksum() const {
    GdiFlush();
    uint64_t sum = 0;
    const uint32_t *p = static_cast<const uint32_t *>(bits);
    for (int i = 0; i < kRedrawW * kRedrawH; ++i)
      sum = sum * 31 + p[i];
    return sum;
  }
};

RedrawFixture &redraw_fixture() {
  static RedrawFixture f;
  return f;
}

void BM_GridRedrawVisible(benchmark::State &state) {
  RedrawFixture &f = redraw_fixture();
  RECT all = {0, 0, kRedrawW, kRedrawH};
  for (auto _ : state)
    f.grid.DrawGrid(f.mem, all);
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(f.texts.size() * state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.counters["checksum"] = static_cast<double>(f.checksum() % 1000000007ULL);
}
BENCHMARK(BM_GridRedrawVisible)->Unit(benchmark::kMicrosecond);

void BM_DrawTextSameTexts(benchmark::State &state) {
  RedrawFixture &f = redraw_fixture();
  RECT all = {0, 0, kRedrawW, kRedrawH};
  for (auto _ : state) {
    FillRect(f.mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HGDIOBJ old = SelectObject(f.mem, f.font);
    SetBkMode(f.mem, TRANSPARENT);
    for (auto &t : f.texts)
      DrawTextA(f.mem, t.s.c_str(), static_cast<int>(t.s.size()), &t.r, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    SelectObject(f.mem, old);
  }
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(f.texts.size() * state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.counters["checksum"] = static_cast<double>(f.checksum() % 1000000007ULL);
}
BENCHMARK(BM_DrawTextSameTexts)->Unit(benchmark::kMicrosecond);

} // namespace
