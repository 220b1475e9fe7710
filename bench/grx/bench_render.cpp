// A 3D bar chart of 50 rows and 10 columns (fixed-seed values) drawn into
// the raster test device at 400 x 400: a slider turn, which changes the
// view and replays the recorded drawing, against a data refresh, which
// copies the data, rebuilds the objects and replays; both turn the view
// between the same two angles. Charts per second and a checksum of the
// last picture are reported. The same pair again on a device that draws
// no pixels times the chart code and the library alone.
#include "grx_test_chart.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

std::vector<double> values()
{
    std::mt19937 rng(4321);
    std::uniform_int_distribution<int> u(0, 500);
    std::vector<double> v(50 * 10);
    for (double &x : v)
        x = u(rng);
    return v;
}

uint64_t checksum()
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : vgl_raster::front().px)
        h = (h ^ p) * 1099511628211ull;
    return h;
}

void BM_SliderTurnReplay(benchmark::State &state)
{
    grx_test::data d(GA_3DBAR, 50, 10, values());
    grx_test::chart c(d.dta, 400, 400);
    c.draw(1);
    int angle = 10;
    for (auto _ : state) {
        c.ctl->view3d.angle1 = angle++ % 2 ? 30 : 60; // the vertical slider, to and fro
        grxRender(c.ctl, 1);
    }
    if (c.ctl->draws != 1)
        state.SkipWithError("the slider rebuilt the objects");
    state.SetItemsProcessed(state.iterations());
    state.counters["checksum"] = (double)(checksum() % 1000000);
}

void BM_RebuildAndReplay(benchmark::State &state)
{
    grx_test::data d(GA_3DBAR, 50, 10, values());
    grx_test::chart c(d.dta, 400, 400);
    c.draw(1);
    int angle = 10;
    for (auto _ : state) {
        c.ctl->view3d.angle1 = angle++ % 2 ? 30 : 60;
        grxDataCopyUpdate(c.ctl, &d.dta); // the node's data changed
        c.ctl->flags &= ~GRX_CURRENT;
        grxUpdate(c.ctl);
        grxRender(c.ctl, 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["checksum"] = (double)(checksum() % 1000000);
}

BENCHMARK(BM_SliderTurnReplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildAndReplay)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The same two operations on a device that takes the library's device
// calls and draws nothing, so that only the chart code and the library
// (transformations, clipping, polygons) are timed.
int nop() { return 1; }
int nop_i(int) { return 1; }
int nop_ii(int, int) { return 1; }
int nop_fill(int, int[], int[]) { return 1; }
int nop_s(const char *) { return 1; }
int nop_sat(const char *, int, int) { return 1; }
int nop_font(const char *) { return 0; }
int nop_loc(int *, int *) { return 0; }
int nop_map(int, int, int, int) { return 0; }
int nop_set(int i, const vgl_color *e)
{
    vgl_current()->colors[i] = *e;
    return 0;
}

void use_null_device(grx_test::chart &c)
{
    static const vgl_driver t = {"null",   "large", "small", nop,     nop_i,  nop,     nop,    nop_i,
                                 nop_ii,   nop,     nop_fill, nop_font, nop,    nop,     nop,    nop_loc,
                                 nop_map,  nop_set, nop_i,   nop_s,   nop_sat, nop,     nop};
    c.dev->dev = t;
}

void BM_SliderTurnReplayNoPixels(benchmark::State &state)
{
    grx_test::data d(GA_3DBAR, 50, 10, values());
    grx_test::chart c(d.dta, 400, 400);
    use_null_device(c);
    c.draw(1);
    int angle = 10;
    for (auto _ : state) {
        c.ctl->view3d.angle1 = angle++ % 2 ? 30 : 60;
        grxRender(c.ctl, 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RebuildAndReplayNoPixels(benchmark::State &state)
{
    grx_test::data d(GA_3DBAR, 50, 10, values());
    grx_test::chart c(d.dta, 400, 400);
    use_null_device(c);
    c.draw(1);
    int angle = 10;
    for (auto _ : state) {
        c.ctl->view3d.angle1 = angle++ % 2 ? 30 : 60;
        grxDataCopyUpdate(c.ctl, &d.dta);
        c.ctl->flags &= ~GRX_CURRENT;
        grxUpdate(c.ctl);
        grxRender(c.ctl, 1);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SliderTurnReplayNoPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildAndReplayNoPixels)->Unit(benchmark::kMillisecond);

} // namespace
