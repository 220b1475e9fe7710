// 10,000 random 3D lines, most crossing the view volume, drawn through the
// library (transform, homogeneous clipping, mapping to pixels) into the
// raster test device, against handing the device the same clipped device
// lines straight to its dev_draw. Fixed seed; lines per second and a
// checksum of the picture are reported.
#include "vgl_test_raster.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kLines = 10000;

struct line3 {
    double a[3], b[3];
};
struct dline {
    int x0, y0, x1, y1;
};

std::vector<line3> make_lines()
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> u(-1.6, 1.6);
    std::vector<line3> out(kLines);
    for (line3 &l : out)
        for (int k = 0; k < 3; ++k)
            l.a[k] = u(rng), l.b[k] = u(rng);
    return out;
}

std::vector<dline> *recording;
int (*device_draw)(int, int);
int record_draw(int x, int y)
{
    vgl_device *d = vgl_current();
    recording->push_back({d->cpVx, d->cpVy, x, y});
    return device_draw(x, y);
}

uint64_t checksum()
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : vgl_raster::front().px)
        h = (h ^ p) * 1099511628211ull;
    return h;
}

void scene_setup()
{
    ortho(-1, 1, -1, 1, -1, 1);
    rotate(25, 'x');
    rotate(-30, 'y');
}

void BM_ClippedLines(benchmark::State &state)
{
    std::vector<line3> lines = make_lines();
    vgl_device *d = vgl_raster::open(512, 512);
    vgl_raster::the().logging = false;
    scene_setup();
    for (auto _ : state) {
        for (const line3 &l : lines) {
            move(l.a[0], l.a[1], l.a[2]);
            draw(l.b[0], l.b[1], l.b[2]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["checksum"] = (double)(checksum() % 1000000007);
    vgl_raster::close(d);
}
BENCHMARK(BM_ClippedLines);

void BM_DeviceLinesStraight(benchmark::State &state)
{
    std::vector<line3> lines = make_lines();
    vgl_device *d = vgl_raster::open(512, 512);
    vgl_raster::the().logging = false;
    scene_setup();
    std::vector<dline> dev;
    recording = &dev;
    device_draw = d->dev.dev_draw;
    d->dev.dev_draw = record_draw;
    for (const line3 &l : lines) {
        move(l.a[0], l.a[1], l.a[2]);
        draw(l.b[0], l.b[1], l.b[2]);
    }
    d->dev.dev_draw = device_draw;
    for (auto _ : state) {
        for (const dline &l : dev) {
            d->cpVx = l.x0;
            d->cpVy = l.y0;
            d->dev.dev_draw(l.x1, l.y1);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["checksum"] = (double)(checksum() % 1000000007);
    state.counters["visible"] = (double)dev.size();
    vgl_raster::close(d);
}
BENCHMARK(BM_DeviceLinesStraight);

} // namespace
