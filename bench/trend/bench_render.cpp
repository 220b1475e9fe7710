// The tree renderer on trees of 1,000 and 10,000 nodes in three shapes
// (bushy: three children a node; chain: one child a node; comb: a spine
// whose every node also has a leaf): the layout pass alone, a whole drawing
// to the recording driver (counting, not keeping, its calls), and a redraw
// of a 1000 x 800 region in the middle of the bushy tree. Nodes per second
// are reported; the counter "ops" is the number of driver calls issued, the
// same on every run.
#include "trend_int.h"
#include "trend_test_trees.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace trt;

namespace {

enum shape { BUSHY, CHAIN, COMB };

struct bench_tree {
    std::unique_ptr<synth_tree> tree;
    recorder rec;
    trendi *r = nullptr;
    bench_tree(shape s, int n)
    {
        open_catalogue();
        static bool registered = false;
        if (!registered) {
            register_test_drivers();
            registered = true;
        }
        tree = std::make_unique<synth_tree>();
        if (s == BUSHY)
            tree->bushy(n, 3);
        else if (s == CHAIN)
            tree->chain(n);
        else
            tree->comb(n);
        rec.record = false;
        recorder::next = &rec;
        r = trend_create(nullptr, &tree->win, 0);
        // The nodes' client data is made on first use: make it here, not
        // in the first timed pass.
        tr_layout_pass(r, tree->win.root, -1);
    }
    ~bench_tree() { trend_destroy(r); }
};

bench_tree &tree_of(shape s, int n)
{
    static std::unique_ptr<bench_tree> cache[3][2];
    auto &slot = cache[s][n >= 10000];
    if (!slot)
        slot = std::make_unique<bench_tree>(s, n);
    return *slot;
}

void BM_Layout(benchmark::State &state)
{
    bench_tree &t = tree_of((shape)state.range(0), (int)state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(tr_layout_pass(t.r, t.tree->win.root, -1));
    state.SetItemsProcessed(state.iterations() * state.range(1));
    state.counters["width"] = (double)t.r->total_width;
}

void BM_Draw(benchmark::State &state)
{
    bench_tree &t = tree_of((shape)state.range(0), (int)state.range(1));
    long before = t.rec.ops;
    for (auto _ : state)
        benchmark::DoNotOptimize(trend_draw(t.r, nullptr, nullptr));
    state.SetItemsProcessed(state.iterations() * state.range(1));
    state.counters["ops"] = (double)(t.rec.ops - before) / (double)state.iterations();
}

void BM_RegionRedraw(benchmark::State &state)
{
    bench_tree &t = tree_of(BUSHY, 10000);
    trend_draw(t.r, nullptr, nullptr);
    long w = trend_query(t.r, TREND_Q_WIDTH), h = trend_query(t.r, TREND_Q_HEIGHT);
    int region[4] = {(int)(w / 2 - 500), (int)(h / 2 - 400), 1000, 800};
    if (region[1] + 800 > 0x7FFF)
        region[1] = 0x7FFF - 1600; // inside the drawable part
    long before = t.rec.ops;
    for (auto _ : state)
        benchmark::DoNotOptimize(trend_draw(t.r, nullptr, region));
    state.counters["ops"] = (double)(t.rec.ops - before) / (double)state.iterations();
}

} // namespace

BENCHMARK(BM_Layout)->ArgsProduct({{BUSHY, CHAIN, COMB}, {1000, 10000}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw)->ArgsProduct({{BUSHY, CHAIN, COMB}, {1000, 10000}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegionRedraw)->Unit(benchmark::kMicrosecond);
