// Scrolling a tree window against redrawing it whole, in one run: a real
// tree window (wad) shows a synthetic tree of 10,000 nodes (full ternary,
// every node showing its statistics table); a half-page scroll down and
// back up (the canvas moves, only the uncovered strips are drawn through
// the expose callback) against a whole-tree redraw (layout, erase and every
// node drawn). Items are scrolls or redraws; the counter "nodes" is the
// size of the tree.
#include <benchmark/benchmark.h>

#include "ui_bench_window.h"

namespace {

constexpr int kNodes = 10000;

using ui_bench::Fixture;

Fixture &fixture()
{
    static Fixture f;
    if (!f.w)
        ui_bench::open(f, UI_HOME, kNodes, nullptr);
    return f;
}

void BM_HalfPageScroll(benchmark::State &state)
{
    Fixture &f = fixture();
    wad *w = f.w;
    HWND area = XtWidgetHwnd(w->work_area);
    wad_set_scroll(w, w->canvas_width / 2, w->canvas_height / 2);
    UpdateWindow(area);
    int flip = 0;
    for (auto _ : state) {
        wad_scroll_by(w, flip ? 1 : 2); // half a page down, then back up
        UpdateWindow(area);
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["nodes"] = f.nodes;
}

} // namespace

BENCHMARK(BM_HalfPageScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(ui_bench::whole_redraw<fixture>)->Name("BM_WholeRedraw")->Unit(benchmark::kMillisecond);
